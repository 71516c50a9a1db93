/*
 * Tests the guard that checks a formatter run keeps the code's tokens. It covers firstCodeChange
 * on hand-made pairs, literals run through the formatter in every built-in style, the quick scan
 * mayHoldShieldedLiteral, and the character walk onlyLayoutDiffers measured against
 * firstTokenChange. It also checks installed headers formatted in each style against the
 * compiler's own lexer. initTestCase deploys the formatter into m_scratch once, and every test
 * that formats files does so through formatCopies. Those tests take a fresh subdirectory numbered
 * by m_directories, so one run's files never meet another's.
 */
#include "CellTable.h"
#include "CodeGuard.h"
#include "CompilerLexer.h"
#include "FormatterRun.h"
#include "LayoutChange.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the compiler's lexer says a text holds: its tokens, and its comments' words less the runs of
// stars that lead comment lines.
QByteArrayList compilerView(const CompilerLexing &lexing)
{
    // Tokens come first, as kind and text, then comment words prefixed with "word ", so two views
    // match only when both sequences match in order and a word can never pass for a token.
    QByteArrayList view;
    for (const CompilerToken &token : lexing.tokens)
        view.append(token.kind + ' ' + token.text);
    for (const CompilerToken &comment : lexing.comments) {
        QByteArray body = comment.text.mid(2);
        if (comment.text.startsWith("/*"))
            body.chop(2);
        for (const QByteArray &word : body.simplified().split(' ')) {
            if (!word.isEmpty() && word.count('*') != word.size())
                view.append("word " + word);
        }
    }
    return view;
}

// A blank put in, taken away, or turned from a space into a line end or back, at offset.
QByteArray withBlankChanged(const QByteArray &text, qsizetype offset, int how)
{
    QByteArray changed = text;
    // blank is false at the end of the text, so removing or swapping there leaves the text as it
    // was, while inserting appends.
    const bool blank = offset < text.size() && QByteArrayView(" \t\n").contains(text.at(offset));
    // how 0 inserts a space and 1 a line end; 2 removes the blank found at offset; any other value
    // turns a line end into a space and a space or tab into a line end, e.g. "a b" at offset 1
    // becomes "a\nb".
    switch (how) {
    case 0:
        return changed.insert(offset, ' ');
    case 1:
        return changed.insert(offset, '\n');
    case 2:
        return blank ? changed.remove(offset, 1) : changed;
    default:
        if (blank)
            changed[offset] = text.at(offset) == '\n' ? ' ' : '\n';
        return changed;
    }
}

} // namespace

// QTest runs these private slots as test functions, calling initTestCase once before the rest;
// each *_data slot supplies the rows of the slot named after it.
class TestCodeGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void changes_data();
    void changes();
    void shieldedLiteralsComeBackWhole_data();
    void shieldedLiteralsComeBackWhole();
    void theScanMissesNoShieldedLiteral();
    void layoutWalkAcceptsNoTokenChange_data();
    void layoutWalkAcceptsNoTokenChange();
    void layoutWalkMatchesTheLexerOnRealHeaders();
    void realHeadersKeepTheirTokens_data();
    void realHeadersKeepTheirTokens();

private:
    // Formats the named files of directory in place and returns the runner's report of failed,
    // kept and shielded files.
    FormatterRunResult formatCopies(const QString &directory, const QStringList &names, const QString &style);

    // Holds the deployed formatter and every per-test subdirectory; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_scratch;
    // Path of the deployed formatter; initTestCase fails if it is empty.
    QString m_indent;
    // Incremented before each use, so subdirectory names such as shield1 and headers2 never repeat
    // within a run.
    int m_directories = 0;
};

void TestCodeGuard::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_indent = deployedFormatter(m_scratch.path());
    QVERIFY(!m_indent.isEmpty());
    // Must succeed before any test starts the formatter, since every later run shares this scratch
    // directory.
    QVERIFY(isolateFromIndentSettings(m_scratch.path()));
}

FormatterRunResult TestCodeGuard::formatCopies(const QString &directory, const QStringList &names,
                                               const QString &style)
{
    FormatterRequest request;
    request.formatterPath = m_indent;
    for (const QString &name : names)
        request.files.append(QDir(directory).filePath(name));
    // "-npro" keeps indent from reading a profile file, so only the style's own parameters shape
    // the output.
    request.parameterText = QStringLiteral("-npro ") + style;
    // The limit covers the whole request, which in realHeadersKeepTheirTokens is more than sixty
    // headers at once.
    request.timeLimitMilliseconds = 300 * 1000;
    return FormatterRunner().run(request);
}

void TestCodeGuard::changes_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("change"); // empty: the code is the same
    // Line of the first change, counted from 1; rows with no change give 0, which changes() never
    // checks.
    QTest::addColumn<int>("line");

    QTest::newRow("blanks only") << QByteArray("int  x=1;\nint f(){return x;}\n")
                                 << QByteArray("int x = 1;\nint\nf ()\n{\n  return x;\n}\n") << QByteArray()
                                 << 0;
    // A block comment rewrapped with leading stars keeps the same words, so it is no change.
    QTest::newRow("comment reflowed")
        << QByteArray("/* one two\n   three */ int x;\n") << QByteArray("/*\n * one two three\n */\nint x;\n")
        << QByteArray() << 0;
    QTest::newRow("prefix split") << QByteArray("int a;\nchar *s = u8\"caf\xc3\xa9\";\n")
                                  << QByteArray("int a;\nchar *s = u8 \"caf\xc3\xa9\";\n")
                                  << QByteArray("u8\"caf\xc3\xa9\" would become u8 \"caf\xc3\xa9\"") << 2;
    QTest::newRow("digit separators")
        << QByteArray("long big = 1'000'000;") << QByteArray("long big = 1 '000' 000;")
        << QByteArray("1'000'000 would become 1 '000' 000") << 1;
    // Two closing ">" tokens joined into one ">>" token change the token sequence even though no
    // character was lost.
    QTest::newRow("closing templates joined")
        << QByteArray("std::vector<std::vector<int> > v;")
        << QByteArray("std::vector < std::vector < int >>v;") << QByteArray("> > would become >>") << 1;
    // Once the line end goes, the class head becomes words of the line comment, so the code is
    // reported as lost rather than changed.
    QTest::newRow("code swallowed by a comment")
        << QByteArray("// [cmp.partialord]\nclass QPartialOrdering {\n};\n")
        << QByteArray("// [cmp.partialord] class QPartialOrdering {\n};\n")
        << QByteArray("class QPartialOrdering { would be lost") << 2;
    QTest::newRow("a brace into a comment")
        << QByteArray("} // namespace std\n}\n") << QByteArray("}  // namespace std }\n")
        << QByteArray("} would be lost") << 2;
    QTest::newRow("function-like macro made object-like")
        << QByteArray("#define F(a) (a)\n") << QByteArray("#define F (a) (a)\n")
        << QByteArray("F( would become F (") << 1;
    QTest::newRow("a line joined to a directive")
        << QByteArray("#define A 1\nint x;\n") << QByteArray("#define A 1 int x;\n")
        << QByteArray("1\\nint would become 1 int") << 1;
    // Words inside comments are guarded too: joining "a" and "b" is a change even though no code
    // token moves.
    QTest::newRow("a word of a comment")
        << QByteArray("/* a b */ x;") << QByteArray("/* ab */ x;") << QByteArray("a would become ab") << 1;
    // Joining the lines puts the second "//!" inside the first comment, so the word "one" turns
    // into "one//!".
    QTest::newRow("comments joined") << QByteArray("//! one\n//! two\nx;") << QByteArray("//! one//! two\nx;")
                                     << QByteArray("one would become one//!") << 1;
    QTest::newRow("a token added at the end")
        << QByteArray("x;") << QByteArray("x;}") << QByteArray("} would be added") << 1;
}

void TestCodeGuard::changes()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, change);
    QFETCH(int, line);
    const std::optional<CodeChange> found = firstCodeChange(source, result);
    // An empty expected description means no change may be found, since a found change always
    // yields its description here.
    QCOMPARE(found ? found->description() : QByteArray(), change);
    if (found)
        QCOMPARE(found->line, line);
}

void TestCodeGuard::shieldedLiteralsComeBackWhole_data()
{
    QTest::addColumn<QByteArray>("literal");
    // Every literal here is written with a prefix, digit separators, a user-defined suffix or
    // raw-string delimiters; each row is named by the literal itself.
    for (const char *literal : {"u8\"caf\xc3\xa9\"", "u'='", "u'\\0'", "U'x'", "u8'a'", "u\"sixteen\"",
                                "U\"thirty-two\"", "1'000'000", "0x1'FF", "0b1010", "128ms", "1.5_km",
                                "\"abc\"sv", "\"abc\"_x", "R\"(a \"quoted\" \\n text)\"",
                                "R\"xy(multi\nline \"raw\" )\" string)xy\"", "u8R\"(x)\"", "12.5f16"})
        QTest::newRow(literal) << QByteArray(literal);
}

// Each literal that indent's lexer splits, in a function of every kind of statement, comes back exactly
// as written in every built-in style, and the code around it is formatted.
void TestCodeGuard::shieldedLiteralsComeBackWhole()
{
    QFETCH(QByteArray, literal);
    // The literal appears twice, at file scope and as an argument inside nested braces, next to a
    // switch and a "> >" template closer, so shielding must hold across the statements the
    // formatter reflows.
    const QByteArray source = "static const auto first = " + literal + ";\nint f(int a){if(a>1){return g(" +
                              literal +
                              ",a);}\nswitch(a){case 1:break;}\n"
                              "return 0;}\nstd::vector<std::vector<int> > v;\n";
    // Each data row gets its own directory, and the file is rewritten for every style because the
    // formatter changes it in place.
    const QString directory = m_scratch.filePath(QStringLiteral("shield%1").arg(++m_directories));
    QVERIFY(QDir().mkpath(directory));
    for (const StyleRecord &style : builtInStyles()) {
        QVERIFY(writeAll(directory + QStringLiteral("/literal.cpp"), source));
        const FormatterRunResult result =
            formatCopies(directory, {QStringLiteral("literal.cpp")}, ParameterTextOf(style));
        // A non-empty codeKept means the runner left the file unformatted to save its code; the
        // first change's description becomes the failure message.
        QVERIFY2(result.codeKept.isEmpty(),
                 result.codeKept.isEmpty() ? "" : result.codeKept.first().change.description().constData());
        QCOMPARE(result.failedFiles(), QStringList());
        const QByteArray formatted = readAll(directory + QStringLiteral("/literal.cpp"));
        QVERIFY2(formatted != source, "nothing was formatted");
        // Exactly two byte-for-byte copies must survive, one for each place the literal was
        // written.
        QCOMPARE(formatted.count(literal), 2);
        // The "> >" line checks that shielding the literal did not stop the guard from keeping the
        // template closers apart.
        QVERIFY(formatted.contains("> >"));
        const std::optional<CodeChange> change = firstCodeChange(source, formatted);
        QVERIFY2(!change, change ? change->description().constData() : "");
        // The file must be reported as shielded, proving the literal took the shielded path rather
        // than passing through by luck.
        QCOMPARE(result.shieldedFiles, QStringList{QDir(directory).filePath(QStringLiteral("literal.cpp"))});
    }
}

// The scan that lets most C go to indent unlexed never passes over a literal that needs shielding:
// over the literals of the rows above and over the headers installed on the machine.
void TestCodeGuard::theScanMissesNoShieldedLiteral()
{
    QByteArrayList texts;
    for (const char *literal :
         {"u8\"caf\xc3\xa9\"", "u'='", "U'x'", "L\"w\" u\"x\"", "R\"(a \"q\" b)\"", "1'000'000", "0b1010",
          "128ms", "1.5_km", "\"x\"sv", "\"a\\\nb\"", "12\\\n34"})
        texts << QByteArray("int a = ") + literal + ";\n";
    // These texts splice literals across lines with backslash-newline and put quotes, apostrophes
    // and digits inside header names and comments, where a scan that loses its place could skip a
    // real literal.
    texts << "#define S \\\n\"spliced\"\n"
          << "#define T \\\n  1'0\n"
          << "int e = 12\\\n  ;\n"
          << "int f = 0x\\\n\n;\n"
          << "char *g = \"a\\\n  b\";\n"
          << "#include <c++0xwarning.h>\nint h = 0b1;\n"
          << "#include <a\nint i = 0b1;>\n"
          << "wchar_t j = L'x'; char16_t k = uL'x';\n"
          << "/* it's */ int b = u8\"x\";\n"
          << "// don't\nint c = 1'0;\n"
          << "// a\\\n'x\nint d = 0b1;\n";
    // Installed headers add ordinary code, so the ratio check at the end measures how often the
    // scan can skip lexing.
    for (const QString &header : installedCHeaders(7, 400) + installedCppHeaders(5, 300))
        texts << readAll(header);
    int passed = 0;
    for (const QByteArray &text : std::as_const(texts)) {
        // A text the scan flags is lexed anyway, so only the texts it passes over need checking
        // for a missed literal.
        if (mayHoldShieldedLiteral(text))
            continue;
        ++passed;
        QVERIFY2(shieldedLiteralCount(text) == 0, text.left(200).constData());
    }
    // With 23 hand-made texts plus headers, more than a quarter must pass the scan, or a scan
    // flagging everything would satisfy the loop above.
    QVERIFY2(passed > texts.size() / 4, "the scan should spare most headers a lexing");
}

void TestCodeGuard::layoutWalkAcceptsNoTokenChange_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("result");
    // True when the lexer finds the same tokens in source and result.
    QTest::addColumn<bool>("same"); // for the lexer
    const struct
    {
        const char *name, *source, *result;
        bool same;
    } rows[] = {
        {"blanks around an operator", "x=a+b;", "x = a + b;", true},
        {"a brace moved down", "if(x){\n  y();}\n", "if (x)\n  {\n    y ();\n  }\n", true},
        {"a comment refilled", "/* a b\n c */ x;", "/* a\n b c */\nx;", true},
        {"directive indented after #", "#if A\n#define B 1\n#endif\n", "#if A\n# define B 1\n#endif\n", true},
        {"a spliced macro kept", "#define M(a) \\\n  f(a)\nM(1);\n", "#define M(a) \\\n  f(a)\nM (1);\n",
         true},
        {"words joined", "int x;", "intx;", false},
        {"a punctuator parted", "p->x;", "p- >x;", false},
        {"two punctuators joined", "a - -b;", "a --b;", false},
        {"an exponent's sign parted", "x = 1e+5;", "x = 1e +5;", false},
        {"a number's dot parted", "x = 1.5;", "x = 1 .5;", false},
        {"a prefix parted", "s = u8\"x\";", "s = u8 \"x\";", false},
        {"a suffix parted", "s = \"x\"_q;", "s = \"x\" _q;", false},
        {"a string's inside", "s = \"a b\";", "s = \"a  b\";", false},
        {"a comment opened", "x = a / *p;", "x = a /*p;", false},
        {"code into a line comment", "// c\nx;", "// c x;\n", false},
        {"a line comment ended early", "// a b\nx;", "// a\nb\nx;", false},
        {"a directive joined", "#define A 1\nx;", "#define A 1 x;", false},
        {"a directive parted", "#define A 1 + \\\n 2\nx;", "#define A 1 +\n 2\nx;", false},
        {"a function-like macro", "#define F(a) a\n", "#define F (a) a\n", false},
        {"a hash made first on its line", "x; #y\n", "x;\n#y\n", false},
        {"a header name's blanks", "#include <a b.h>\n", "#include <a  b.h>\n", false},
        {"blanks before a header name", "#include<a.h>\n", "#include <a.h>\n", true},
        {"a header name parted", "#include <ab.h>\n", "#include <a b.h>\n", false},
        {"a splice's next line", "in\\\nt x;", "in\\\n  t x;", false},
        {"a word of a comment", "/* ab */", "/* a b */", false},
        {"a digraph", "%:define A\n", "%: define A\n", true},
        {"a raw string", "s = R\"(a\n b)\";", "s = R\"(a\n b)\";", true},
        {"a closing comment parted", "/* a */ x;", "/* a * / x;", false},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QByteArray(row.source) << QByteArray(row.result) << row.same;
}

// The walk over characters only ever says "the same" where the lexer does.
void TestCodeGuard::layoutWalkAcceptsNoTokenChange()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, result);
    QFETCH(bool, same);
    // firstTokenChange must agree with the row, and where tokens differ the walk must reject;
    // where they agree the walk may still reject, since it is only required never to accept a real
    // change.
    QCOMPARE(!firstTokenChange(source, result).has_value(), same);
    if (!same)
        QVERIFY(!onlyLayoutDiffers(source, result));
    // For these rows firstCodeChange must find a change exactly when the token check does.
    QCOMPARE(firstCodeChange(source, result).has_value(), !same);
}

// Over headers installed on the machine, each with blanks put in, taken away and turned into line ends
// at random places: whenever the walk accepts a variant, the lexer finds the same tokens and words; and
// it accepts most of those the lexer finds the same, or the proof of indent's results would lex anyway.
void TestCodeGuard::layoutWalkMatchesTheLexerOnRealHeaders()
{
    // A fixed seed makes every run build the same variants, so a failure repeats.
    QRandomGenerator random(20261213);
    int same = 0;
    int accepted = 0;
    for (const QString &header : installedCHeaders(9, 120) + installedCppHeaders(7, 120)) {
        // Only the first 48 KiB of each header is used, which keeps the 40 trials per header
        // short.
        const QByteArray source = readAll(header).left(48 * 1024);
        // half of the edits next to a character where tokens, literals, comments or directives begin
        QList<qsizetype> marked;
        for (qsizetype at = 0; at < source.size(); ++at) {
            if (QByteArrayView("(#/\"'<>\\*.-+=:e").contains(source.at(at)))
                marked.append(at);
        }
        for (int trial = 0; trial < 40 && !marked.isEmpty(); ++trial) {
            QByteArray variant = source;
            // Trials make 1, 2 or 3 edits in turn; odd trials aim at a marked character and even
            // ones at any offset, and random.bounded(2) puts the edit just before or after it.
            for (int edit = 0; edit < 1 + trial % 3; ++edit) {
                const qsizetype at =
                    trial % 2 ? marked.at(random.bounded(marked.size())) : random.bounded(variant.size());
                variant = withBlankChanged(variant, at + random.bounded(2), random.bounded(4));
            }
            const std::optional<CodeChange> change = firstTokenChange(source, variant);
            // same counts the variants whose tokens the lexer finds unchanged, the pool the walk
            // ought to accept.
            same += change ? 0 : 1;
            // Only variants the walk accepts are checked; any accepted variant with a token change
            // fails at once, naming the header.
            if (!onlyLayoutDiffers(source, variant))
                continue;
            ++accepted;
            if (change)
                QFAIL(qPrintable(header + QLatin1String(": ") + QString::fromUtf8(change->description())));
        }
    }
    qInfo("the walk accepted %d of the %d variants that keep the tokens", accepted, same);
    // Since every accepted variant keeps its tokens, accepted is part of same; it must reach 80%,
    // e.g. 400 of 500.
    QVERIFY2(accepted * 10 >= same * 8, "the walk should accept most blank changes that keep the tokens");
}

void TestCodeGuard::realHeadersKeepTheirTokens_data()
{
    QTest::addColumn<int>("style");
    const QVector<StyleRecord> styles = builtInStyles();
    for (int index = 0; index < styles.size(); ++index)
        QTest::newRow(qPrintable(ParameterTextOf(styles.at(index)).left(24))) << index;
}

// Over headers of C and C++ installed on the machine, which nobody here chose: every result either keeps
// the source's tokens and comment words as the compiler's own lexer reads them, or is the source itself,
// named as kept.
void TestCodeGuard::realHeadersKeepTheirTokens()
{
    QFETCH(int, style);
    // The compiler's lexer is the reference for what counts as the same tokens, so the test cannot
    // run without it.
    QVERIFY2(!compilerLexer().isEmpty(), "clang is not installed: tools/install-deps.sh installs it");
    const QStringList headers = installedCHeaders(25, 60) + installedCppHeaders(15, 60);
    QVERIFY(headers.size() > 60);
    const QString directory = m_scratch.filePath(QStringLiteral("headers%1").arg(++m_directories));
    QVERIFY(QDir().mkpath(directory));
    QStringList names;
    QHash<QString, QByteArray> sources;
    for (const QString &header : headers) {
        // Copies are renamed h0.hpp, h1.hpp and so on, so headers that share a file name cannot
        // overwrite each other, and sources keeps the original bytes to compare with after
        // formatting in place.
        const QString name = QStringLiteral("h%1.hpp").arg(names.size());
        sources.insert(name, readAll(header));
        QVERIFY(writeAll(QDir(directory).filePath(name), sources.value(name)));
        names.append(name);
    }
    const FormatterRunResult result =
        formatCopies(directory, names, ParameterTextOf(builtInStyles().at(style)));
    QCOMPARE(result.failedFiles(), QStringList());
    QStringList kept;
    // Kept files are reported with full paths; only the file name is compared with names.
    for (const CodeKept &file : result.codeKept)
        kept.append(QFileInfo(file.name).fileName());
    QByteArrayList befores;
    QByteArrayList afters;
    QStringList changed;
    for (int index = 0; index < names.size(); ++index) {
        const QString &name = names.at(index);
        const QByteArray after = readAll(QDir(directory).filePath(name));
        const QByteArray &before = sources.value(name);
        // A file the runner reports as kept must come back byte for byte as it was.
        if (kept.contains(name))
            QVERIFY2(after == before, qPrintable(headers.at(index)));
        // Unchanged files need no lexing; befores, afters and changed grow together, so one index
        // names the same header in all three.
        if (after == before)
            continue;
        befores.append(before);
        afters.append(after);
        changed.append(headers.at(index));
    }
    const QList<CompilerLexing> was = compilerTokensOf(befores, directory);
    const QList<CompilerLexing> is = compilerTokensOf(afters, m_scratch.path());
    // Each batch must give one lexing per text, or the index pairing below would compare different
    // headers.
    QCOMPARE(was.size(), befores.size());
    QCOMPARE(is.size(), afters.size());
    for (qsizetype index = 0; index < changed.size(); ++index) {
        // A lexing error on either side fails the header rather than comparing partial views.
        QVERIFY2(was.at(index).error.isEmpty() && is.at(index).error.isEmpty(),
                 qPrintable(was.at(index).error + is.at(index).error));
        QVERIFY2(compilerView(was.at(index)) == compilerView(is.at(index)), qPrintable(changed.at(index)));
    }
    const qsizetype formatted = changed.size();
    // More than half the headers must actually change, so a run that kept everything cannot pass.
    QVERIFY2(formatted > names.size() / 2, "most headers should be formatted");
}

// Builds main with a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestCodeGuard)
#include "tst_codeguard.moc"
