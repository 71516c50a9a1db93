/*
 * Checks the code lexer two ways: small hand-written inputs whose tokens and comments are spelled
 * out, and real installed headers whose tokens and comments must match those that clang's
 * raw-lexing dump reports. Each of our tokens is shown as one kind letter, a space and its text,
 * so a whole lexing compares as a list of strings. For the headers, kinds from both lexers are
 * mapped onto that letter set, and the two sequences are walked side by side by line and column,
 * stopping at the first difference. Lines holding a header name are dropped from both sides before
 * any comparison.
 */
#include "CodeTokens.h"
#include "CompilerLexer.h"
#include "TestFiles.h"

#include <QSet>
#include <QTest>

namespace {

using Kind = CodeToken::Kind;

// One letter a kind: Identifier, Number, String, Character, Header name, Punctuator, Macro
// parameters, End of a directive, Other.
char letterOf(const CodeToken &token)
{
    // The letter at each index must follow the order of the Kind enumerators, since the kind is
    // used directly as the index.
    static const char letters[] = "INSCHPMEO";
    return letters[int(token.kind)];
}

QStringList described(const QByteArray &text)
{
    QStringList tokens;
    for (const CodeToken &token : lexCode(text).tokens)
        tokens.append(QString(QLatin1Char(letterOf(token))) + QLatin1Char(' ') +
                      QString::fromUtf8(tokenText(text, token)));
    return tokens;
}

// The kind the compiler's dump gives, as a letter of ours.
char compilerLetter(const QByteArray &kind)
{
    // Prefixes are matched by suffix: "utf8_string_literal" and "wide_char_constant" still give
    // 'S' and 'C'; every kind not listed here counts as a punctuator.
    if (kind == "raw_identifier")
        return 'I';
    if (kind == "numeric_constant")
        return 'N';
    if (kind.endsWith("string_literal"))
        return 'S';
    if (kind.endsWith("char_constant"))
        return 'C';
    if (kind == "unknown")
        return 'O';
    return 'P';
}

char ourLetter(const CodeToken &token)
{
    // The compiler's dump has no unterminated literal, so ours must be reported as an unknown
    // token to line up.
    if ((token.kind == Kind::String || token.kind == Kind::Character) && !token.terminated)
        return 'O'; // what a compiler calls an unknown token
    // The parenthesis opening macro parameters is a plain '(' to the compiler.
    return token.kind == Kind::MacroParameters ? 'P' : letterOf(token);
}

// A 1-based line and a 1-based byte column, as the compiler's dump gives them.
struct Place
{
    int line = 0;
    int column = 0;
};

QVector<qsizetype> lineStarts(const QByteArray &text)
{
    // Holds the offset of each line's first byte; "a\nb" gives {0, 2}.
    QVector<qsizetype> starts{0};
    for (qsizetype at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1))
        starts.append(at + 1);
    return starts;
}

Place placeOf(const QVector<qsizetype> &starts, qsizetype offset)
{
    const auto line = std::upper_bound(starts.cbegin(), starts.cend(), offset) - starts.cbegin();
    return {int(line), int(offset - starts.at(line - 1) + 1)};
}

// The first token or comment where our lexer and the compiler's disagree on a file, or empty. The
// compiler's raw dump knows no header names, so "#include <...>" lines are left out on both sides.
QString disagreement(const QString &path, const CompilerLexing &oracle)
{
    const QByteArray text = readAll(path);
    if (!oracle.error.isEmpty())
        return oracle.error;
    const CodeLexing ours = lexCode(text);
    const QVector<qsizetype> starts = lineStarts(text);
    // Lines that hold a header name, so include directives are skipped on both sides.
    QSet<int> includeLines;
    for (const CodeToken &token : ours.tokens) {
        if (token.kind == Kind::HeaderName)
            includeLines.insert(placeOf(starts, token.begin).line);
    }
    QList<CompilerToken> expected;
    for (const CompilerToken &token : oracle.tokens) {
        if (!includeLines.contains(token.line))
            expected.append(token);
    }
    qsizetype index = 0;
    for (const CodeToken &token : ours.tokens) {
        const Place place = placeOf(starts, token.begin);
        // The compiler has no token for the end of a directive, so ours is skipped rather than
        // paired.
        if (token.kind == Kind::DirectiveEnd || includeLines.contains(place.line))
            continue;
        const QString where = QStringLiteral("%1:%2:%3: ").arg(path).arg(place.line).arg(place.column);
        if (index == expected.size())
            return where + QStringLiteral("the compiler has no more tokens");
        // Tokens are paired strictly in order, so one extra or missing token shifts every later
        // pair and the first mismatch is reported.
        const CompilerToken &other = expected.at(index++);
        const QByteArray ourText = tokenText(text, token);
        if (other.line != place.line || other.column != place.column ||
            compilerLetter(other.kind) != ourLetter(token) ||
            (!other.text.isEmpty() && other.text != ourText))
            return where + QStringLiteral("%1 '%2', the compiler %3 '%4' at %5:%6")
                               .arg(QLatin1Char(ourLetter(token)))
                               .arg(QString::fromUtf8(ourText), QString::fromLatin1(other.kind),
                                    QString::fromUtf8(other.text))
                               .arg(other.line)
                               .arg(other.column);
    }
    // All of our tokens matched but the compiler still has some; the first one left names the
    // line.
    if (index != expected.size())
        return path +
               QStringLiteral(": the compiler has more tokens, from line %1").arg(expected.at(index).line);
    QList<Place> comments;
    for (const CompilerToken &comment : oracle.comments) {
        if (!includeLines.contains(comment.line))
            comments.append({comment.line, comment.column});
    }
    QList<Place> ourComments;
    for (const CodeComment &comment : ours.comments) {
        const Place place = placeOf(starts, comment.begin);
        if (!includeLines.contains(place.line))
            ourComments.append(place);
    }
    // Comments are compared by start place only, pairwise up to the longer list; when ours run out
    // first, the reported line is -1.
    for (qsizetype at = 0; at < std::max(comments.size(), ourComments.size()); ++at) {
        if (at >= comments.size() || at >= ourComments.size() ||
            comments.at(at).line != ourComments.at(at).line ||
            comments.at(at).column != ourComments.at(at).column)
            return path + QStringLiteral(": comment %1 differs (line %2 here)")
                              .arg(at + 1)
                              .arg(at < ourComments.size() ? ourComments.at(at).line : -1);
    }
    return QString();
}

} // namespace

// Each slot pair follows QTest's data-driven scheme: the _data slot adds the rows and the slot of
// the same name runs once per row.
class TestCodeTokens : public QObject
{
    Q_OBJECT

private slots:
    void tokens_data();
    void tokens();
    void comments_data();
    void comments();
    void agreesWithTheCompiler();
};

void TestCodeTokens::tokens_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("encoding prefixes")
        << QByteArray("u8\"caf\xc3\xa9\" u'=' U'x' L\"w\" u8'a' u\"s\"")
        << QStringList{"S u8\"café\"", "C u'='", "C U'x'", "S L\"w\"", "C u8'a'", "S u\"s\""};
    QTest::newRow("numbers") << QByteArray("1'000'000 0x1'FF 0b1010 128ms 1.5_km 1e+5 0x1p-3 .5E+2L 1..2")
                             << QStringList{"N 1'000'000", "N 0x1'FF", "N 0b1010", "N 128ms", "N 1.5_km",
                                            "N 1e+5",      "N 0x1p-3", "N .5E+2L", "N 1..2"};
    // A raw string keeps its newline and the quote-and-parenthesis pairs inside it; it ends only
    // at ")xy\"", its delimiter.
    QTest::newRow("raw strings") << QByteArray("R\"xy(multi\nline )\" \"q\" )xy\" u8R\"(x)\" LR\"(\\)\"")
                                 << QStringList{"S R\"xy(multi\nline )\" \"q\" )xy\"", "S u8R\"(x)\"",
                                                "S LR\"(\\)\""};
    // The rows expect the "sv" and "_x" suffixes to stay on their literals, but "PRIu64" after a
    // string and "b" after a character to be separate identifiers.
    QTest::newRow("suffixes") << QByteArray("\"abc\"sv \"a\"_x \"%\"PRIu64 'a'_b 'a'b")
                              << QStringList{"S \"abc\"sv", "S \"a\"_x", "S \"%\"", "I PRIu64",
                                             "C 'a'_b",     "C 'a'",     "I b"};
    // "<::>" becomes the digraphs "<:" and ":>", while "<::" followed by a space becomes "<" and
    // "::".
    QTest::newRow("longest punctuator")
        << QByteArray("> > >>= <=> ->* ... .* %:%: <::> <:: x")
        << QStringList{"P >",    "P >",  "P >>=", "P <=>", "P ->*", "P ...", "P .*",
                       "P %:%:", "P <:", "P :>",  "P <",   "P ::",  "I x"};
    // A header name is recognised only after include or include_next, so "//" inside it is no
    // comment and "<" in "#if a < b" stays a punctuator.
    QTest::newRow("header name") << QByteArray("#include <a//b.h>\n#  include_next <c.h>\n#if a < b\n")
                                 << QStringList{
                                        "P #",     "I include", "H <a//b.h>", "E ",   "P #", "I include_next",
                                        "H <c.h>", "E ",        "P #",        "I if", "I a", "P <",
                                        "I b",     "E "};
    // 'M' marks a "(" that touches the macro name; after a space it is a plain punctuator, and the
    // macro is object-like.
    QTest::newRow("function-like macro")
        << QByteArray("#define F(a) a\n#define G (a)\n")
        << QStringList{"P #", "I define", "I F", "M (", "I a", "P )", "I a", "E ",
                       "P #", "I define", "I G", "P (", "I a", "P )", "E "};
    // Token texts have their splices removed: "in\\\nt" reads "int", and a backslash followed by
    // blanks and then a newline also splices. The directive runs past the spliced line, so its end
    // comes after "2".
    QTest::newRow("line splices") << QByteArray("in\\\nt x = \"ab\\  \ncd\";\n#define A 1 \\\n + 2\nB")
                                  << QStringList{"I int", "I x",      "P =", "S \"abcd\"", "P ;",
                                                 "P #",   "I define", "I A", "N 1",        "P +",
                                                 "N 2",   "E ",       "I B"};
    // Quotes in skipped "#if 0" text still lex: "don't" gives an identifier and an unterminated
    // character running to the end of the line. The open string ends at the newline, so "x" is its
    // own token.
    QTest::newRow("unterminated quotes") << QByteArray("#if 0\ndon't\n#endif\n\"open\nx")
                                         << QStringList{"P #", "I if",    "N 0", "E ",       "I don", "C 't",
                                                        "P #", "I endif", "E ",  "S \"open", "I x"};
    // A dollar sign lexes as an identifier character, while "@" and a lone backslash are other
    // tokens.
    QTest::newRow("stray bytes") << QByteArray("@ \\ $a a$b") << QStringList{"O @", "O \\", "I $a", "I a$b"};
}

void TestCodeTokens::tokens()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, expected);
    QCOMPARE(described(text), expected);
}

void TestCodeTokens::comments_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("bodies");
    QTest::addColumn<QStringList>("tokens");

    // Comment bodies exclude their delimiters, and a line comment's body stops before the newline.
    QTest::newRow("both kinds") << QByteArray("/* a */ x // b\ny") << QStringList{" a ", " b"}
                                << QStringList{"I x", "I y"};
    // The splice continues the line comment onto the next line; the body shows the two blanks left
    // around the removed backslash-newline.
    QTest::newRow("a line comment spliced on")
        << QByteArray("// a \\\n b\nx") << QStringList{" a  b"} << QStringList{"I x"};
    QTest::newRow("no comment in a string")
        << QByteArray("\"/* no */\" '//'") << QStringList{} << QStringList{"S \"/* no */\"", "C '//'"};
    // A block comment before "#" still lets the line be lexed as a directive.
    QTest::newRow("a directive after a comment") << QByteArray("/* c */ #define X\n") << QStringList{" c "}
                                                 << QStringList{"P #", "I define", "I X", "E "};
    // An unterminated block comment runs to the end of the text.
    QTest::newRow("unterminated") << QByteArray("x /* open") << QStringList{" open"} << QStringList{"I x"};
}

void TestCodeTokens::comments()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, bodies);
    QFETCH(QStringList, tokens);
    const CodeLexing lexing = lexCode(text);
    QStringList found;
    for (const CodeComment &comment : lexing.comments)
        found.append(QString::fromUtf8(commentBody(text, comment)));
    QCOMPARE(found, bodies);
    QCOMPARE(described(text), tokens);
}

// Every token and comment of real headers, where it starts, its kind and its text, as the compiler's
// lexer finds them.
void TestCodeTokens::agreesWithTheCompiler()
{
    QVERIFY2(!compilerLexer().isEmpty(), "clang is not installed: tools/install-deps.sh installs it");
    // The C headers and C++ headers are compared in a single list, and each needs only one
    // compiler run.
    const QStringList files = installedCHeaders(20, 120) + installedCppHeaders(12, 150);
    QVERIFY2(files.size() > 100, "too few headers installed to compare");
    // All files are lexed by the compiler at once, then looked up by path.
    const QHash<QString, CompilerLexing> oracle = compilerTokens(files);
    QStringList problems;
    for (const QString &file : files) {
        if (const QString problem = disagreement(file, oracle.value(file)); !problem.isEmpty())
            problems.append(problem);
    }
    // Every file is checked before failing, so the message lists one disagreement per file.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCodeTokens)
#include "tst_codetokens.moc"
