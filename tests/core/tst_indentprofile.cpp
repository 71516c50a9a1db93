/*
 * Tests the indent profile import and export. parseIndentProfile turns an indent command line or
 * profile text into catalogue check states, plus lists of unmapped options, ignored file words,
 * and overridden and changed options. profileImportReport summarises those lists, and
 * indentProfileText writes a selection back as a profile. Import rows compare ParameterTextFor of
 * the resulting checks, which lists the selected options in the catalogue's order rather than the
 * input's. The round trip feeds the export straight back into the import and expects the same
 * selection with nothing left over, and profileWithShortLines must rewrap long lines without
 * changing what they mean.
 */
#include "CellTable.h"
#include "IndentProfile.h"
#include "OptionCatalogue.h"
#include "StyleStore.h"
#include "UiText.h"

#include <QRegularExpression>
#include <QTest>

namespace {} // namespace

// Each _data slot fills rows, and the test slot of the same name runs once for every row.
class TestIndentProfile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void importsWhatIndentReads_data();
    void importsWhatIndentReads();
    void importKeepsTheInputsOrder_data();
    void importKeepsTheInputsOrder();
    void shortForms_data();
    void shortForms();
    void reportNamesWhatDidNotMap();
    void reportStaysShortWhateverTheInput_data();
    void reportStaysShortWhateverTheInput();
    void exportWritesOneOptionPerLine_data();
    void exportWritesOneOptionPerLine();
    void exportThenImportGivesTheSelection_data();
    void exportThenImportGivesTheSelection();
    void longLinesBrokenAtBlanksMeanTheSame_data();
    void longLinesBrokenAtBlanksMeanTheSame();
};

void TestIndentProfile::importsWhatIndentReads_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expectedOptions"); // the parameter text of the imported selection
    // unmapped lists option words with no catalogue row, with a separate number word kept
    // alongside (as -i 8); files lists the words that are not options.
    QTest::addColumn<QStringList>("unmapped");
    QTest::addColumn<QStringList>("files");

    // The leading indent is dropped, -i8 and -ts8 are values with no row and are reported as
    // unmapped, and *.c is a file word.
    QTest::newRow("makefile line") << "indent -kr -i8 -ts8 -sob -l80 -ss -bs -psl *.c"
                                   << "-bs -kr -l80 -psl -sob -ss " << QStringList{"-i8", "-ts8"}
                                   << QStringList{"*.c"};
    // Block comments, even across lines, and // up to the line end are removed before the text is
    // split, so the -br inside a comment is not read; CR counts as a blank.
    QTest::newRow("comments and CRLF")
        << "/* team style */\r\n-bl // braces below\r\n-bli0\r\n/* two\r\nlines -br */ -nut\r\n"
        << "-bl -bli0 -nut " << QStringList() << QStringList();
    QTest::newRow("tabs and blank lines") << "\t-i4\t\t-ci4\n\n\n   -lp"
                                          << "-ci4 -i4 -lp " << QStringList() << QStringList();
    // Long forms and the '+' prefix map to short names, and --Bill-Shannon maps to -bs;
    // --indent-level8 is reported under the spelling it was given.
    QTest::newRow("long forms")
        << "--braces-on-if-line --line-length120 --comment-line-length 80 +cuddle-else "
           "--indent-level8 --Bill-Shannon --no-parameter-indentation"
        << "-br -bs -ce -l120 -lc80 -nip " << QStringList{"--indent-level8"} << QStringList();
    // A bare numeric option takes the next word as its number: -l 100 becomes -l100 and -bli 4
    // becomes -bli4, while -i 8 is unmapped as one entry.
    QTest::newRow("numbers as the next word") << "-l 100 -bli 4 -i 8"
                                              << "-bli4 -l100 " << QStringList{"-i 8"} << QStringList();
    // -T takes the next word as a type name. -T size_t has no row and is unmapped as a pair, while
    // -T -ts4 selects both rows, because -T is written just before -ts4 and so reads it as its
    // name.
    QTest::newRow("-T pairs") << "-T size_t -npro -T -ts4"
                              << "-npro -T -ts4 " << QStringList{"-T size_t"} << QStringList();
    // With -ts2 also selected, the written text would be -T -ts2 -ts4, pairing -T with -ts2
    // instead, so the pair is left unmapped.
    QTest::newRow("-T pair that the selection cannot keep")
        << "-ts2 -T -ts4"
        << "-ts2 " << QStringList{"-T -ts4"} << QStringList();
    // -ut is already an option earlier in the input; selecting -T would turn it into a type name,
    // so the pair is unmapped.
    QTest::newRow("-T partner that is also an option") << "-ut -T -ut"
                                                       << "-ut " << QStringList{"-T -ut"} << QStringList();
    // A trailing -T with no word after it is kept when it is also last in the written text, where
    // it pairs with nothing.
    QTest::newRow("-T at the end, last of the selection too") << "-bad -T"
                                                              << "-bad -T " << QStringList() << QStringList();
    // Here the kept -T would be written just before -ts4 and swallow it as a type name, so the -T
    // is unmapped instead.
    QTest::newRow("-T at the end after a row it would take")
        << "-ts4 -bad -T"
        << "-bad -ts4 " << QStringList{"-T"} << QStringList();
    // A path to the program is dropped like the bare name; -o takes out.c with it, and -Tlist is
    // not read as the -T pair.
    QTest::newRow("unknown options and files")
        << "/usr/bin/indent -xyz -o out.c main.c -linux --no-such-thing -Tlist src/x.h"
        << "" << QStringList{"-xyz", "-o out.c", "-linux", "--no-such-thing", "-Tlist"}
        << QStringList{"main.c", "src/x.h"};
    QTest::newRow("unterminated comment") << "-bad /* the rest -br"
                                          << "-bad " << QStringList() << QStringList();
    // The repeated -bad selects its row once and is not reported; -nbad is a separate row, so both
    // end up selected.
    QTest::newRow("repeated option") << "-bad -bad -nbad"
                                     << "-bad -nbad " << QStringList() << QStringList();
    QTest::newRow("nothing") << "  \r\n // only a comment\n"
                             << "" << QStringList() << QStringList();
}

void TestIndentProfile::importsWhatIndentReads()
{
    QFETCH(QString, input);
    QFETCH(QString, expectedOptions);
    QFETCH(QStringList, unmapped);
    QFETCH(QStringList, files);

    const ProfileImport import = parseIndentProfile(input);
    QCOMPARE(ParameterTextFor(import.checks), expectedOptions);
    QCOMPARE(import.unmapped, unmapped);
    QCOMPARE(import.files, files);
}

void TestIndentProfile::importKeepsTheInputsOrder_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expectedOptions");
    QTest::addColumn<QStringList>("overridden");
    QTest::addColumn<QStringList>("changed");

    // The selection is written in catalogue order, so the input -br -bl would come out as -bl -br
    // and let -br win. The earlier -br is therefore dropped and listed as overridden. When the
    // input already follows catalogue order, as in the next row, both can stay.
    QTest::newRow("later switch wins in the input") << "-br -bl"
                                                    << "-bl " << QStringList{"-br"} << QStringList();
    QTest::newRow("same order as the catalogue") << "-bl -br"
                                                 << "-bl -br " << QStringList() << QStringList();
    QTest::newRow("-nut after -ut") << "-ut -nut"
                                    << "-nut " << QStringList{"-ut"} << QStringList();
    // -l120 is dropped as overridden; -l80 and -l100 both stay, because the written text still
    // ends with -l100, the input's last.
    QTest::newRow("three line lengths") << "-l120 -l80 -l100"
                                        << "-l80 -l100 " << QStringList{"-l120"} << QStringList();
    QTest::newRow("explicit before a preset") << "-i4 -gnu"
                                              << "-gnu -i4 " << QStringList() << QStringList();
    // Written preset-first, the selection reads parameter indentation differently from the input
    // order, and changed reports that difference.
    QTest::newRow("preset after -nip")
        << "-nip -gnu"
        << "-gnu -nip " << QStringList() << QStringList{uiText("-ip5 变为 -ip0")};
    // -T pairs with -ts2, and -ts4 stays; written as -T -ts2 -ts4, -T still reads -ts2 as its
    // name, so nothing is lost.
    QTest::newRow("type name pair after its partner's twin")
        << "-ts4 -T -ts2"
        << "-T -ts2 -ts4 " << QStringList() << QStringList();
}

void TestIndentProfile::importKeepsTheInputsOrder()
{
    QFETCH(QString, input);
    QFETCH(QString, expectedOptions);
    QFETCH(QStringList, overridden);
    QFETCH(QStringList, changed);

    const ProfileImport import = parseIndentProfile(input);
    QCOMPARE(ParameterTextFor(import.checks), expectedOptions);
    QCOMPARE(import.overridden, overridden);
    QCOMPARE(import.changed, changed);
    // These rows only reorder or drop known options, so nothing may be unmapped.
    QVERIFY(import.unmapped.isEmpty());
}

void TestIndentProfile::shortForms_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("shortForm");
    // shortOptionForm returns the short spelling, keeping any number after it, or an empty string
    // for a word it does not know.
    QTest::newRow("short") << "-bad"
                           << "-bad";
    QTest::newRow("long switch") << "--braces-on-if-line"
                                 << "-br";
    QTest::newRow("plus prefix") << "+braces-on-if-line"
                                 << "-br";
    QTest::newRow("long number") << "--brace-indent4"
                                 << "-bli4";
    // indent reads the manual's "-end" form as the shorter name before it
    QTest::newRow("-end form read as the shorter name") << "--break-function-decl-args-end"
                                                        << "-bfda";
    QTest::newRow("unknown long") << "--no-such-option"
                                  << "";
    QTest::newRow("not an option") << "main.c"
                                   << "";
}

void TestIndentProfile::shortForms()
{
    QFETCH(QString, option);
    QFETCH(QString, shortForm);
    QCOMPARE(shortOptionForm(option), shortForm);
}

void TestIndentProfile::reportNamesWhatDidNotMap()
{
    // The report has one line for unmapped options and one for ignored file words, each
    // space-separated; with nothing unmapped, a single all-mapped line is left.
    QCOMPARE(profileImportReport(parseIndentProfile(QStringLiteral("indent -kr -i8 -ts8 *.c"))),
             uiText("未收录的参数：-i8 -ts8\n已忽略的文件参数：*.c"));
    QCOMPARE(profileImportReport(parseIndentProfile(QStringLiteral("-kr"))),
             uiText("所有参数均已对应到参数表。"));
}

void TestIndentProfile::reportStaysShortWhateverTheInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("report");

    QStringList thirty;
    for (int file = 1; file <= 30; ++file)
        thirty.append(QStringLiteral("f%1.c").arg(file));
    // Thirty words are listed in full; with 32, only the first thirty are shown and the total of
    // 32 follows.
    QTest::newRow("a few dozen words are all shown")
        << thirty.join(QLatin1Char(' '))
        << uiText("所有参数均已对应到参数表；另有 30 个词不是参数，已忽略。\n已忽略的文件参数：") +
               thirty.join(QLatin1Char(' '));
    QTest::newRow("beyond that they are counted")
        << thirty.join(QLatin1Char(' ')) + QStringLiteral(" f31.c f32.c")
        << uiText("所有参数均已对应到参数表；另有 32 个词不是参数，已忽略。\n已忽略的文件参数：") +
               thirty.join(QLatin1Char(' ')) + uiText(" …（共 32 个）");
    // Repeated words are listed once, with a total and a distinct count: -zz three times gives 3
    // and 1, and a.c twice plus b.c once give 3 and 2.
    QTest::newRow("each word once, counted")
        << QStringLiteral("-zz a.c -zz a.c -zz b.c")
        << uiText("未收录的参数：-zz（共 3 个，不同的 1 个）\n已忽略的文件参数：a.c b.c（共 3 个，不同的 2 "
                  "个）");
    // 200,000 copies of -x still give one short line: only the count grows, not the list.
    QTest::newRow("200,000 unknown options")
        << QStringLiteral("-x ").repeated(200000) << uiText("未收录的参数：-x（共 200000 个，不同的 1 个）");
    QTest::newRow("a bare -T kept") << "-bad -T"
                                    << uiText(
                                           "所有参数均已对应到参数表。\n最后的 -T "
                                           "后面没有类型名：已照原样选中，indent 读取这样的配置会报错退出。");
    // Here the trailing -T is not selected and goes to unmapped, and the added line says it would
    // have taken -ts2 as its type name.
    QTest::newRow("a bare -T that would take a row")
        << "-T -ts2 -v -T"
        << uiText("未收录的参数：-T\n最后的 -T 后面没有类型名，未选中：选中后它会把 -ts2 当作类型名。");
    // One word of 1,048,576 characters (256 Ki copies of the 4-character -bad) is cut after 60
    // characters, fifteen copies, and the report gives its full length.
    QTest::newRow("a megabyte without blanks")
        << QStringLiteral("-bad").repeated(256 * 1024)
        << uiText("未收录的参数：") + QStringLiteral("-bad").repeated(15) + uiText("…（共 1048576 个字符）");
}

void TestIndentProfile::reportStaysShortWhateverTheInput()
{
    QFETCH(QString, input);
    QFETCH(QString, report);
    QCOMPARE(profileImportReport(parseIndentProfile(input)), report);
}

void TestIndentProfile::exportWritesOneOptionPerLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<QString>("profile");

    // The recommended style, one option per line under a header comment with the style name; -T
    // shares its line with -ts4, so indent reads the pair together.
    QTest::newRow("recommended")
        << uiText("Zabo推荐风格") << ParameterTextFor(checkStatesOf(recommendedStyle()))
        << uiText("/* Zabo 风格：Zabo推荐风格 */\n-bap\n-bbb\n-bbo\n-bli0\n-br\n-brs\n-bs\n"
                  "-c41\n-cbi4\n-cd41\n-cdb\n-cdw\n-ce\n-ci0\n-cs\n-fc1\n-i4\n-ip4\n-l120\n"
                  "-lc120\n-lp\n-nbc\n-nbfda\n-ncdb\n-npsl\n-nut\n-pcs\n-saf\n-sai\n-saw\n"
                  "-sbi4\n-sc\n-sob\n-ss\n-T -ts4\n");
    // -npro and -st are not written, and a comment line says so; the other options follow as
    // usual.
    QTest::newRow("-npro and -st left out")
        << "mine"
        << "-bad -npro -st -T -v "
        << uiText("/* Zabo 风格：mine */\n/* 未写入 -npro -st：它们在配置文件中没有意义 */\n"
                  "-bad\n-T -v\n");
    // A -T with nothing after it in the selection is written on a line of its own.
    QTest::newRow("-T at the end stays alone") << "last"
                                               << "-bad -T " << uiText("/* Zabo 风格：last */\n-bad\n-T\n");
    QTest::newRow("a name that would end the comment")
        << "a */ -br\nb"
        << "-bl " << uiText("/* Zabo 风格：a * / -br b */\n-bl\n");
    // With nothing ticked, only the header line is written.
    QTest::newRow("nothing ticked") << "empty"
                                    << "" << uiText("/* Zabo 风格：empty */\n");
}

void TestIndentProfile::exportWritesOneOptionPerLine()
{
    QFETCH(QString, name);
    QFETCH(QString, parameterText);
    QFETCH(QString, profile);
    // indentProfileText returns bytes, which are decoded as UTF-8 to compare with uiText.
    QCOMPARE(QString::fromUtf8(indentProfileText(name, parameterText)), profile);
}

void TestIndentProfile::exportThenImportGivesTheSelection_data()
{
    QTest::addColumn<CheckStates>("checks");
    // Every built-in style is a row, named after the style.
    const QVector<StyleRecord> builtIns = builtInStyles();
    for (const StyleRecord &style : builtIns)
        QTest::newRow(style.Name) << checkStatesOf(style);
    // Contradicting rows are all ticked, to check that the written order makes the import tick
    // exactly the same set.
    QTest::newRow("contradicting rows")
        << checkStatesFor(QStringLiteral("-bl -br -bli0 -bli4 -nsaf -saf -T -ut"));
    QTest::newRow("presets and explicit rows")
        << checkStatesFor(QStringLiteral("-gnu -i4 -kr -nip -ip4 -orig -T -v"));
    // Every row is ticked except -npro and -st, which the export leaves out, so the import could
    // not bring them back.
    CheckStates everyRow{};
    everyRow.fill(true);
    everyRow[size_t(catalogueRowOf("-npro"))] = false;
    everyRow[size_t(catalogueRowOf("-st"))] = false;
    QTest::newRow("every row a profile can hold") << everyRow;
    // indent refuses the profile, as the export warns; the selection comes back all the same
    QTest::newRow("-T as the last row") << checkStatesFor(QStringLiteral("-bad -kr -T"));
    QTest::newRow("-T alone") << checkStatesFor(QStringLiteral("-T"));
}

void TestIndentProfile::exportThenImportGivesTheSelection()
{
    QFETCH(CheckStates, checks);
    // Exports under a fixed name and imports the text straight back; parameter texts are compared,
    // so the catalogue order of rows decides equality.
    const ProfileImport import = parseIndentProfile(
        QString::fromUtf8(indentProfileText(QStringLiteral("style"), ParameterTextFor(checks))));
    QCOMPARE(ParameterTextFor(import.checks), ParameterTextFor(checks));
    // Whatever the export writes must map back, leaving no unmapped option and no file word.
    QVERIFY(import.unmapped.isEmpty());
    QVERIFY(import.files.isEmpty());
}

void TestIndentProfile::longLinesBrokenAtBlanksMeanTheSame_data()
{
    QTest::addColumn<QString>("input");
    QString options;
    // Appends the same 14-word option line until the text passes a million characters, giving one
    // line far longer than the 100-character limit.
    while (options.size() < 1000000)
        options += QStringLiteral("-bad -bap -nbc -bbo -hnl -br -brs -c33 -cd33 -ncdb -ce -ci4 -T size_t ");
    QTest::newRow("a megabyte on one line") << options;
    QTest::newRow("a long comment line") << "-kr /* " + options + "*/ -nut";
    // A // comment runs to the line end, so breaking it would turn its words into options; it must
    // stay on one line even past the limit.
    QTest::newRow("a // comment stays whole")
        << "-kr -i2 " + options.left(300) + "// -br -ce " + options.left(300);
    QTest::newRow("CRLF and tabs")
        << QString(options.left(500)).replace(QLatin1Char(' '), QLatin1Char('\t')) + "\r\n-lp";
    // A 400-character word has no blank to break at and must stay whole.
    QTest::newRow("a word longer than a line") << "-kr " + QString(400, QLatin1Char('x')) + " -nut";
    QTest::newRow("short lines unchanged") << QStringLiteral("-kr\n-nut -i4\n");
}

void TestIndentProfile::longLinesBrokenAtBlanksMeanTheSame()
{
    QFETCH(QString, input);
    const int longest = 100;
    const QString shortened = profileWithShortLines(input, longest);
    const QStringList lines = shortened.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // The part from // onward is exempt from the limit, since that comment must stay on one
        // line.
        const qsizetype comment = line.indexOf(QLatin1String("//"));
        const QString broken = comment < 0 ? line : line.left(comment);
        // a line is cut only at a blank; a word longer than a line stays whole
        QVERIFY2(broken.size() <= longest || !broken.contains(QRegularExpression(QStringLiteral("[ \\t]"))),
                 qPrintable(broken.left(200)));
    }
    // blanks became line ends and nothing else changed, so indent and the import read the same
    const auto blanks = [](QString text) {
        // Newlines and tabs become spaces on both sides, so the only difference allowed is which
        // blanks were turned into line ends.
        return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
    };
    QCOMPARE(blanks(shortened), blanks(input));
    // Both texts are parsed too, so any break that changed the meaning would show as a different
    // selection or a different unmapped list.
    const ProfileImport before = parseIndentProfile(input);
    const ProfileImport after = parseIndentProfile(shortened);
    QCOMPARE(after.checks, before.checks);
    QCOMPARE(after.unmapped, before.unmapped);
}

// Runs without a GUI application object; the moc include supplies the Q_OBJECT code for the class
// declared in this file.
QTEST_GUILESS_MAIN(TestIndentProfile)
#include "tst_indentprofile.moc"
