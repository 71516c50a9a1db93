/*
 * Runs the formatter runner end to end, against a deployed indent and a fake formatter whose
 * behaviour each test picks through the FAKE_INDENT_MODE environment variable. Most tests create
 * fresh files under one scratch directory with makeDirectory. They hand the files to
 * FormatterRunner through runOver or a hand-built FormatterRequest. Then they compare each file
 * with what formatDirectly gets by running indent itself on a copy. The tests share the scratch
 * directory, the working directory scratch/cwd and the process environment; cleanup restores the
 * last two after every test. initTestCase must run first, because it sets m_indent to the deployed
 * formatter.
 */
#include "CellTable.h"
#include "ChildProcesses.h"
#include "FormatterDeployment.h"
#include "FormatterRun.h"
#include "HangLimit.h"
#include "LineEnds.h"
#include "OptionCatalogue.h"
#include "SmallFileSystem.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Outcome = FormatterProcessResult::Outcome;

namespace {

// Tabs, braces on their own lines, a boxed comment and a declaration: most options change something.
const QByteArray Sample = "#include <stdio.h>\n"
                          "struct point { int x; int y; };\n"
                          "static int add(int a,int b) { return a+b; }\n"
                          "int main(int argc, char **argv)\n"
                          "{\n"
                          "\tint i; char *name = argv[0];\t/* the program */\n"
                          "\t/*-\n"
                          "\t *\tboxed\n"
                          "\t */\n"
                          "\tfor (i=0;i<argc;i++)\n"
                          "\t{\n"
                          "\t\tif (i>0 && argv[i][0]=='-' || sizeof(int)>2)\n"
                          "\t\t{\n"
                          "\t\t\tprintf(\"%d %s\\n\", add(i,1), name);\n"
                          "\t\t}\n"
                          "\t\telse { switch (i) { case 0: { break; } default: break; } }\n"
                          "\t}\n"
                          "\treturn 0;\n"
                          "}\n";

// The recommended style as the option text a user would type; options_data expects it to split
// into a list ending with a bare -T followed by -ts4.
QString recommendedParameterText()
{
    return ParameterTextOf(recommendedStyle());
}

// Builds one line per formatter process for QVERIFY2 failure messages, so a failed check shows
// every run's outcome, exit code, file count, error string and captured standard error.
QString describe(const FormatterRunResult &result)
{
    QStringList lines;
    for (const FormatterProcessResult &run : result.runs)
        lines << QStringLiteral("outcome %1 exit %2 files %3 error %4 stderr %5")
                     .arg(int(run.outcome))
                     .arg(run.exitCode)
                     .arg(run.files.size())
                     .arg(run.errorString, QString::fromLocal8Bit(run.standardError));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// QtTest runs the private slots in declaration order, between initTestCase and cleanupTestCase,
// and calls cleanup after each one.
class TestFormatterRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void options_data();
    void options();
    void batches_data();
    void batches();
    void patternExpansion();

    void catalogueOptionAlone_data();
    void catalogueOptionAlone();
    void laterOptionWins_data();
    void laterOptionWins();
    void bareTypeNameIsPassedOn();
    void profileInWorkingDirectory_data();
    void profileInWorkingDirectory();
    void standardOutputOption();
    void awkwardNames();
    void largeDirectoryStaysBelowArgumentLimit();
    void backupRules_data();
    void backupRules();

    void noFilesStartsNothing();
    void exitStatuses_data();
    void exitStatuses();
    void crash();
    void standardErrorIsCaptured();
    void outputPastItsLimitStopsTheRunAtOnce();
    void formatterThatCannotStart_data();
    void formatterThatCannotStart();
    void progressReachesTheTotal();
    void cancelEndsRunningFormatters();
    void fullFileSystemNeverPassesForFormatted_data();
    void fullFileSystemNeverPassesForFormatted();
    void wholeBlockOutputIsCheckedNotRewritten();
    void crLfFilesKeepTheirLineEnds();
    void fileSwappedForAFifoFailsAlone();

private:
    // A fresh directory holding the given files, each with content.
    QString makeDirectory(const QStringList &names, const QByteArray &content = Sample);
    // Runs the deployed indent directly on a copy of content with exactly the given options, and
    // returns the file afterwards. This is the reference the runner's output is compared against.
    // The copy gets a new directory of its own, so no other test's files are touched; exitCode is
    // filled only when a pointer is given.
    QByteArray formatDirectly(const QStringList &options, const QByteArray &content = Sample,
                              int *exitCode = nullptr);
    // Formats files through FormatterRunner without a progress callback. maxParallel 0 is passed
    // on unchanged; formatterBatches gives a parallel count of 0 the same batch count as 1, as the
    // "no core count" row shows.
    FormatterRunResult runOver(const QStringList &files, const QString &parameterText, int maxParallel = 0);

    // Every directory makeDirectory creates, and the deployed formatter, live below it.
    QTemporaryDir m_scratch;
    // Path of the formatter deployed into m_scratch; set once in initTestCase.
    QString m_indent;
    // The working directory before initTestCase switched it; cleanupTestCase restores it.
    QString m_originalDirectory;
    // Counter behind the dir1, dir2, … names, so each makeDirectory call gets a directory no
    // earlier call used.
    int m_directoryCount = 0;
};

void TestFormatterRun::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // Deploys the formatter under the scratch directory; an empty path means no test can run.
    m_indent = deployedFormatter(m_scratch.path());
    QVERIFY(!m_indent.isEmpty());

    // No profile of the person running the tests may leak in.
    QVERIFY(isolateFromIndentSettings(m_scratch.path()));
    // A working directory of its own: tests that write .indent.pro into the current directory put
    // it here, never into the directory the tests were started from.
    QVERIFY(QDir().mkpath(m_scratch.filePath(QStringLiteral("cwd"))));
    // Starting with the variable unset means tests that use the real indent see no mode left over
    // from the caller's environment.
    qunsetenv("FAKE_INDENT_MODE");
    m_originalDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_scratch.filePath(QStringLiteral("cwd"))));
}

void TestFormatterRun::cleanupTestCase()
{
    // Puts back the directory the tests were started from, once all tests are done.
    QDir::setCurrent(m_originalDirectory);
}

// Also runs after a test that stopped early at a failed QVERIFY, before that test could undo its
// own changes.
void TestFormatterRun::cleanup()
{
    // make sure we *always* restore what a test changed
    QDir::setCurrent(m_scratch.filePath(QStringLiteral("cwd")));
    qunsetenv("FAKE_INDENT_MODE");
}

QString TestFormatterRun::makeDirectory(const QStringList &names, const QByteArray &content)
{
    // Pre-increment: the first directory is dir1, and every call gets a new number even if an
    // earlier call failed.
    const QString directory = m_scratch.filePath(QStringLiteral("dir%1").arg(++m_directoryCount));
    // An empty return tells callers the setup failed. An empty names list still gives an empty
    // directory.
    if (!QDir().mkpath(directory))
        return {};
    for (const QString &name : names) {
        if (!writeAll(directory + QLatin1Char('/') + name, content))
            return {};
    }
    return directory;
}

QByteArray TestFormatterRun::formatDirectly(const QStringList &options, const QByteArray &content,
                                            int *exitCode)
{
    const QString directory = makeDirectory({QStringLiteral("direct.c")}, content);
    const QString file = directory + QStringLiteral("/direct.c");
    QProcess indent;
    // With standard input on the null device, indent never waits for input that will not come.
    indent.setStandardInputFile(QProcess::nullDevice());
    // The file first, so that a bare "-T" at the end is really last.
    indent.start(m_indent, QStringList{file} + options);
    // The wait is bounded by HangMilliseconds. The file is read in any case, so a formatter that
    // did not finish shows up as a mismatch in the caller's comparison.
    indent.waitForFinished(HangMilliseconds);
    if (exitCode)
        *exitCode = indent.exitCode();
    return readAll(file);
}

FormatterRunResult TestFormatterRun::runOver(const QStringList &files, const QString &parameterText,
                                             int maxParallel)
{
    // Only the path, files, option text and parallelism are set; every other request field keeps
    // its default.
    FormatterRequest request;
    request.formatterPath = m_indent;
    request.files = files;
    request.parameterText = parameterText;
    request.maxParallel = maxParallel;
    // A new runner for each call, so no runner object is shared between runs.
    return FormatterRunner().run(request);
}

void TestFormatterRun::options_data()
{
    // Each row maps the text a user types to the argument list formatterOptions must produce. The
    // text is split on any whitespace, -st is dropped, and a bare -T stays an argument of its own,
    // whatever follows it.
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one blank after each") << "-bad -i4 " << QStringList{"-bad", "-i4"};
    QTest::newRow("stray whitespace") << "  -bad \t -i4\n" << QStringList{"-bad", "-i4"};
    QTest::newRow("bare -T before -ts4") << "-nut -T -ts4 " << QStringList{"-nut", "-T", "-ts4"};
    QTest::newRow("bare -T last") << "-bad -T " << QStringList{"-bad", "-T"};
    QTest::newRow("-T with a type name kept") << "-Tsize_t " << QStringList{"-Tsize_t"};
    QTest::newRow("-st left out") << "-npro -st -v " << QStringList{"-npro", "-v"};
    QTest::newRow("-pmt passed on") << "-pmt " << QStringList{"-pmt"};
    // The recommended style comes out in the order of its text, ending with the bare -T and -ts4
    // as two separate arguments.
    QTest::newRow("recommended style")
        << recommendedParameterText()
        << QStringList{"-bap",  "-bbb",   "-bbo", "-bli0", "-br",    "-brs",  "-bs",   "-c41", "-cbi4",
                       "-cd41", "-cdb",   "-cdw", "-ce",   "-ci0",   "-cs",   "-fc1",  "-i4",  "-ip4",
                       "-l120", "-lc120", "-lp",  "-nbc",  "-nbfda", "-ncdb", "-npsl", "-nut", "-pcs",
                       "-saf",  "-sai",   "-saw", "-sbi4", "-sc",    "-sob",  "-ss",   "-T",   "-ts4"};
}

void TestFormatterRun::options()
{
    QFETCH(QString, parameterText);
    QFETCH(QStringList, expected);
    // Only the splitting is checked here; bareTypeNameIsPassedOn and catalogueOptionAlone test how
    // indent reads the result.
    QCOMPARE(formatterOptions(parameterText), expected);
}

void TestFormatterRun::batches_data()
{
    // The rows follow eight batches per parallel process, with no core count treated as one. 1000
    // files with 2 processes give 16 batches, and with 1 or 0 they give 8. 10 files give 10
    // batches, because a batch never holds fewer than one file.
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("parallel");
    QTest::addColumn<qsizetype>("budget");
    QTest::addColumn<int>("expectedBatches"); // -1: only the budget decides

    QTest::newRow("one file") << 1 << 10 << 2 << qsizetype(1 << 20) << 1;
    QTest::newRow("fewer files than wanted batches") << 10 << 10 << 2 << qsizetype(1 << 20) << 10;
    QTest::newRow("eight per process") << 1000 << 10 << 2 << qsizetype(1 << 20) << 16;
    QTest::newRow("one process") << 1000 << 10 << 1 << qsizetype(1 << 20) << 8;
    QTest::newRow("no core count") << 1000 << 10 << 0 << qsizetype(1 << 20) << 8;
    // On a 64-bit build each name costs about 7 + 100 + 1 + 8 = 116 bytes. 1000 of them against a
    // 10000-byte budget need at least 12 batches on budget alone, so the exact count is left to
    // the checks in batches.
    QTest::newRow("budget splits further") << 1000 << 100 << 2 << qsizetype(10000) << -1;
    // Each name alone costs more than the 100-byte budget, so each of the 3 files gets a batch of
    // its own.
    QTest::newRow("a name above the budget") << 3 << 300 << 2 << qsizetype(100) << 3;
}

void TestFormatterRun::batches()
{
    QFETCH(int, fileCount);
    QFETCH(int, nameLength);
    QFETCH(int, parallel);
    QFETCH(qsizetype, budget);
    QFETCH(int, expectedBatches);

    QStringList files;
    for (int i = 0; i < fileCount; ++i)
        files << QStringLiteral("/d/%1-").arg(i) + QString(nameLength, QLatin1Char('x'));

    const QVector<QStringList> batches = formatterBatches(files, parallel, budget);
    if (expectedBatches >= 0)
        QCOMPARE(batches.size(), expectedBatches);
    QStringList together;
    for (const QStringList &batch : batches) {
        QVERIFY(!batch.isEmpty());
        qsizetype bytes = 0;
        for (const QString &file : batch)
            bytes += file.toUtf8().size() + 1 + qsizetype(sizeof(char *));
        // A single file may exceed the budget, since it cannot be split further; any larger batch
        // must fit.
        QVERIFY2(batch.size() == 1 || bytes <= budget, qPrintable(QString::number(bytes)));
        together += batch;
    }
    // Sorting both lists makes the comparison prove that every file lands in exactly one batch,
    // lost or duplicated nowhere, whatever the batch order.
    together.sort();
    files.sort();
    QCOMPARE(together, files);
}

void TestFormatterRun::patternExpansion()
{
    // Every regular file counts, whatever its name or extension, hidden files and backups
    // included. sub.c is a directory named like a source file and must be left out.
    const QString directory = makeDirectory({"a.c", "MAIN.C", ".hidden.h", "notes.txt", "x.test.c", "a.c~"});
    QVERIFY(QDir(directory).mkpath(QStringLiteral("sub.c")));
    QVERIFY(writeAll(directory + QStringLiteral("/sub.c/inner.c"), Sample));
    // A link to a file is kept like a file. A link to a directory is left out, and nothing below
    // sub.c is reached.
    QVERIFY(QFile::link(directory + QStringLiteral("/a.c"), directory + QStringLiteral("/link-to-file.c")));
    QVERIFY(QFile::link(directory + QStringLiteral("/sub.c"), directory + QStringLiteral("/link-to-dir.c")));

    QStringList expected;
    for (const char *name : {".hidden.h", "MAIN.C", "a.c", "a.c~", "link-to-file.c", "notes.txt", "x.test.c"})
        expected << directory + QLatin1Char('/') + QLatin1String(name);
    // The order is not part of what is checked, so the result is sorted before comparing.
    QStringList found = expandFormatterPattern(directory);
    found.sort();
    QCOMPARE(found, expected);

    // An empty directory and a path that does not exist both give an empty list.
    QVERIFY(expandFormatterPattern(makeDirectory({})).isEmpty());
    QVERIFY(expandFormatterPattern(m_scratch.filePath(QStringLiteral("missing"))).isEmpty());
}

void TestFormatterRun::catalogueOptionAlone_data()
{
    QTest::addColumn<QString>("optionText");
    // One row per catalogue entry, named by its option text, so the test output names any option
    // that fails.
    for (const OptionRow &row : OptionCatalogue)
        QTest::newRow(row.optionText) << QString::fromUtf8(row.optionText);
}

void TestFormatterRun::catalogueOptionAlone()
{
    QFETCH(QString, optionText);

    const QString file = makeDirectory({QStringLiteral("a.c")}) + QStringLiteral("/a.c");
    // The trailing blank matches how option text is written everywhere else: one blank after each
    // option.
    const FormatterRunResult result = runOver({file}, optionText + QLatin1Char(' '));
    QCOMPARE(result.runs.size(), 1);
    QCOMPARE(result.runs.at(0).files, QStringList{file});
    // No tilde backup is left beside the file, whatever the option.
    QVERIFY(!QFileInfo::exists(file + QLatin1Char('~')));

    // Alone, a bare -T has no type name: indent refuses, as it does when typed.
    if (optionText == QLatin1String("-T")) {
        QCOMPARE(result.runs.at(0).exitCode, 1);
        QCOMPARE(readAll(file), Sample);
        return;
    }
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // -st is left out: the file is formatted as with no option at all.
    const QStringList direct = optionText == QLatin1String("-st") ? QStringList() : QStringList{optionText};
    int directExit = -1;
    // The runner's output must equal indent's own for the same option, and indent must exit 0 on
    // that run.
    QCOMPARE(readAll(file), formatDirectly(direct, Sample, &directExit));
    QCOMPARE(directExit, 0);
    // The option must change the sample; otherwise the equality above would not show that the
    // option was passed at all.
    QVERIFY(readAll(file) != Sample);
}

void TestFormatterRun::laterOptionWins_data()
{
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<QStringList>("winner");
    QTest::addColumn<QStringList>("loser");

    // winner is what indent gets from the later option alone, and loser from the earlier one. For
    // -gnu -i4 the winner keeps -gnu, because -i4 only overrides its indent width.
    QTest::newRow("-bl -br") << "-bl -br " << QStringList{"-br"} << QStringList{"-bl"};
    QTest::newRow("-bli0 -bli4") << "-bli0 -bli4 " << QStringList{"-bli4"} << QStringList{"-bli0"};
    QTest::newRow("-gnu -i4") << "-gnu -i4 " << QStringList{"-gnu", "-i4"} << QStringList{"-gnu"};
    QTest::newRow("-nsaf -saf") << "-nsaf -saf " << QStringList{"-saf"} << QStringList{"-nsaf"};
}

void TestFormatterRun::laterOptionWins()
{
    QFETCH(QString, parameterText);
    QFETCH(QStringList, winner);
    QFETCH(QStringList, loser);

    const QString file = makeDirectory({QStringLiteral("a.c")}) + QStringLiteral("/a.c");
    const FormatterRunResult result = runOver({file}, parameterText);
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    const QByteArray formatted = readAll(file);
    // Equal to the winner and different from the loser: equality alone would also pass if both
    // options gave the same text.
    QCOMPARE(formatted, formatDirectly(winner));
    QVERIFY(formatted != formatDirectly(loser));

    // A concrete trace: with -br the if's brace ends the condition line instead of standing on a
    // line of its own.
    if (parameterText.startsWith(QLatin1String("-bl -br")))
        QVERIFY(formatted.contains("if (i > 0 && argv[i][0] == '-' || sizeof (int) > 2) {"));
    // -gnu indents by two; a four-blank "int i;" shows that -i4 took over.
    if (parameterText.startsWith(QLatin1String("-gnu -i4")))
        QVERIFY(formatted.contains("\n    int i;"));
}

void TestFormatterRun::bareTypeNameIsPassedOn()
{
    // Recommended: ends "-T -ts4 "; "-ts4" becomes a type name, so tabs stay at indent's 8.
    const QString recommended = recommendedParameterText();
    // The rest of the test relies on this ending.
    QVERIFY(recommended.endsWith(QLatin1String("-T -ts4 ")));
    const QStringList options = formatterOptions(recommended);
    const QString file = makeDirectory({QStringLiteral("a.c")}) + QStringLiteral("/a.c");
    FormatterRunResult result = runOver({file}, recommended);
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    const QByteArray formatted = readAll(file);
    // The runner passes the options on unchanged, so indent sees the same trailing -T -ts4 pair.
    QCOMPARE(formatted, formatDirectly(options));
    // options.mid drops the last two arguments, -T and -ts4. Adding back a real -ts4 gives
    // different output, which shows that -ts4 above was taken as a type name.
    QVERIFY(formatted != formatDirectly(options.mid(0, options.size() - 2) + QStringList{"-ts4"}));

    // Last: the files come first, so indent finds no type name and refuses the whole run.
    const QString another = makeDirectory({QStringLiteral("b.c")}) + QStringLiteral("/b.c");
    result = runOver({another}, QStringLiteral("-kr -T "));
    QVERIFY(!result.succeeded());
    // The refused run counts the file as failed, indent's message reaches the combined standard
    // error, and the file keeps its original bytes.
    QCOMPARE(result.failedFiles(), QStringList{another});
    QVERIFY(result.standardErrorText().contains(QLatin1String("missing argument to parameter T")));
    QCOMPARE(readAll(another), Sample);
}

void TestFormatterRun::profileInWorkingDirectory_data()
{
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<QStringList>("sameAs");

    // The profile counts as explicit: it beats a preset, and an explicit option beats it.
    QTest::newRow("profile beats -kr") << "-kr " << QStringList{"-kr", "-i8"};
    QTest::newRow("explicit beats profile") << "-kr -i2 " << QStringList{"-kr", "-i2"};
    // -npro, first or last, keeps the profile out entirely and leaves plain -kr.
    QTest::newRow("-npro") << "-kr -npro " << QStringList{"-kr"};
    QTest::newRow("-npro first") << "-npro -kr " << QStringList{"-kr"};
}

void TestFormatterRun::profileInWorkingDirectory()
{
    QFETCH(QString, parameterText);
    QFETCH(QStringList, sameAs);

    const QString workingDirectory = makeDirectory({});
    // The profile sets -i8. The file to format lives in another directory, so only the working
    // directory can bring the profile in.
    QVERIFY(writeAll(workingDirectory + QStringLiteral("/.indent.pro"), "-i8\n"));
    const QString file = makeDirectory({QStringLiteral("a.c")}) + QStringLiteral("/a.c");
    // The runner works while the profile's directory is current. The shared working directory is
    // restored before any check can end the test early.
    QVERIFY(QDir::setCurrent(workingDirectory));
    const FormatterRunResult result = runOver({file}, parameterText);
    QVERIFY(QDir::setCurrent(m_scratch.filePath(QStringLiteral("cwd"))));
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // The reference uses -npro so that no profile in formatDirectly's own working directory adds
    // anything; sameAs spells out what the profile should have contributed.
    QCOMPARE(readAll(file), formatDirectly(QStringList{"-npro"} + sameAs));
}

void TestFormatterRun::standardOutputOption()
{
    // Formatting always goes to the files: with one file as with many, -st changes nothing.
    const QStringList oneFile = {makeDirectory({QStringLiteral("one.c")}) + QStringLiteral("/one.c")};
    FormatterRunResult result = runOver(oneFile, QStringLiteral("-kr -st "));
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // Nothing comes back on standard output: -st was dropped, so indent wrote to the file.
    QVERIFY(result.runs.at(0).standardOutput.isEmpty());
    QCOMPARE(readAll(oneFile.at(0)), formatDirectly({"-kr"}));

    const QString directory = makeDirectory({QStringLiteral("one.c"), QStringLiteral("two.c")});
    const QStringList twoFiles = expandFormatterPattern(directory);
    QCOMPARE(twoFiles.size(), 2);
    // With one process, two files make two batches of one file each, so -st is also checked across
    // several runs.
    result = runOver(twoFiles, QStringLiteral("-kr -st "), 1);
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    QCOMPARE(result.runs.size(), 2); // batches of one file each
    for (const QString &file : twoFiles)
        QCOMPARE(readAll(file), formatDirectly({"-kr"}));
    for (const FormatterProcessResult &run : result.runs)
        QVERIFY(run.standardOutput.isEmpty());
}

void TestFormatterRun::awkwardNames()
{
    // Names with blanks, quotes, shell syntax, a newline and non-ASCII letters, and names that
    // look like options, one of them exactly -T.
    const QStringList names = {"with space.c",
                               "quote'single.c",
                               "quote\"double.c",
                               "-npro.c",
                               "-st.c",
                               "--help.c",
                               "line\nbreak.c",
                               "back\\slash.c",
                               "star*.c",
                               "ünïcödé.c",
                               "$(touch injected).c",
                               "semi;colon.c",
                               "-T"};
    const QString directory = makeDirectory(names);
    QVERIFY(!directory.isEmpty());
    // A profile in the working directory shows whether "-npro.c" was read as an option.
    QVERIFY(writeAll(QDir::current().filePath(QStringLiteral(".indent.pro")), "-i8\n"));
    // The profile is removed straight after the run, so later tests do not pick up -i8.
    const FormatterRunResult result = runOver(expandFormatterPattern(directory), QStringLiteral("-kr "));
    QFile::remove(QDir::current().filePath(QStringLiteral(".indent.pro")));
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));

    // Every file must match -kr plus the profile's -i8. A name read as -npro would drop -i8, and
    // names read as -T or --help would change the run.
    const QByteArray expected = formatDirectly({"-npro", "-kr", "-i8"});
    for (const QString &name : names)
        QVERIFY2(readAll(directory + QLatin1Char('/') + name) == expected, qPrintable(name));
    // No shell saw the names: the command substitution in one name created nothing, either beside
    // the files or in the working directory.
    QVERIFY(!QFileInfo::exists(directory + QStringLiteral("/injected")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("injected")));

    // Relative names are handed over as full paths too.
    const QString relativeDirectory = makeDirectory({QStringLiteral("-npro.c"), QStringLiteral("-v")});
    QVERIFY(QDir::setCurrent(relativeDirectory));
    const FormatterRunResult relative = runOver({"-npro.c", "-v"}, QStringLiteral("-kr "));
    QVERIFY2(relative.succeeded(), qPrintable(describe(relative)));
    // The run records the absolute path.
    QCOMPARE(relative.runs.at(0).files.at(0), relativeDirectory + QStringLiteral("/-npro.c"));
    // No profile here, so both files match -kr alone, and the file named -v is formatted like any
    // other.
    QCOMPARE(readAll(relativeDirectory + QStringLiteral("/-npro.c")), formatDirectly({"-npro", "-kr"}));
    QCOMPARE(readAll(relativeDirectory + QStringLiteral("/-v")), formatDirectly({"-npro", "-kr"}));
}

void TestFormatterRun::largeDirectoryStaysBelowArgumentLimit()
{
    // Long names: all of them on one command line would be several times the argument limit.
    const QByteArray tiny = "int  f(){return 0;}\n";
    const QString directory = makeDirectory({});
    const QString padding(180, QLatin1Char('n'));
    // At about two hundred bytes or more per full path, 20500 names run to several megabytes of
    // arguments.
    constexpr int FileCount = 20500;
    for (int i = 0; i < FileCount; ++i)
        QVERIFY(writeAll(QStringLiteral("%1/%2-%3.c").arg(directory, padding).arg(i), tiny));
    const QStringList files = expandFormatterPattern(directory);
    QCOMPARE(files.size(), FileCount);

    // A bulky environment leaves less room for arguments; each string stays below the per-string limit.
    QList<QByteArray> ballastNames;
    // Eighteen variables of 100 KiB each add about 1.8 MB to the process environment while the run
    // lasts.
    for (int i = 0; i < 18; ++i) {
        ballastNames << QByteArray("ZABO_TEST_BALLAST_") + QByteArray::number(i);
        qputenv(ballastNames.last().constData(), QByteArray(100 * 1024, 'b'));
    }
    const FormatterRunResult result = runOver(files, QStringLiteral("-npro -kr "));
    // Unset straight after the run, before any check can end the test early; cleanup does not
    // touch these variables.
    for (const QByteArray &name : ballastNames)
        qunsetenv(name.constData());
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // At least two runs show that the list was split.
    QVERIFY(result.runs.size() >= 2);

    QSet<QString> handedOver;
    for (const FormatterProcessResult &run : result.runs)
        for (const QString &file : run.files)
            handedOver.insert(file);
    // Every name in the directory reached some run, and no other name did.
    QCOMPARE(handedOver.size(), FileCount);
    QCOMPARE(handedOver, QSet<QString>(files.cbegin(), files.cend()));

    const QByteArray expected = formatDirectly({"-npro", "-kr"}, tiny);
    // The tiny source really changes under -kr, so matching files show that each one was
    // formatted.
    QVERIFY(expected != tiny);
    for (const QString &file : files)
        QVERIFY2(readAll(file) == expected, qPrintable(file));
}

void TestFormatterRun::backupRules_data()
{
    QTest::addColumn<QByteArray>("versionControl");
    QTest::addColumn<QByteArray>("suffix");

    // Whatever the user's backup rule, indent writes no backup for a job that would only delete it.
    QTest::newRow("no rule") << QByteArray() << QByteArray();
    QTest::newRow("simple") << QByteArray("simple") << QByteArray();
    QTest::newRow("numbered") << QByteArray("numbered") << QByteArray();
    QTest::newRow("existing") << QByteArray("existing") << QByteArray();
    // A .c suffix would name a simple backup of a.c "a.c.c", which itself looks like a source
    // file.
    QTest::newRow("suffix that looks like a source") << QByteArray("simple") << QByteArray(".c");
}

void TestFormatterRun::backupRules()
{
    QFETCH(QByteArray, versionControl);
    QFETCH(QByteArray, suffix);
    // Only the two files made before the run may remain. A new backup would add a.c~, a.c.~2~ or
    // a.c.c to the listing.
    const QStringList expectedEntries = {"a.c", "a.c.~1~"};

    const QString directory = makeDirectory({QStringLiteral("a.c"), QStringLiteral("a.c.~1~")});
    // An empty row value leaves the variable unset for that row.
    if (!versionControl.isEmpty())
        qputenv("VERSION_CONTROL", versionControl);
    if (!suffix.isEmpty())
        qputenv("SIMPLE_BACKUP_SUFFIX", suffix);
    const FormatterRunResult result =
        runOver({directory + QStringLiteral("/a.c")}, QStringLiteral("-npro -kr "));
    // Cleared before any check, since cleanup only resets FAKE_INDENT_MODE.
    qunsetenv("VERSION_CONTROL");
    qunsetenv("SIMPLE_BACKUP_SUFFIX");
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // Files only, sorted by name, so the comparison is exact.
    QCOMPARE(QDir(directory).entryList(QDir::Files, QDir::Name), expectedEntries);
}

void TestFormatterRun::noFilesStartsNothing()
{
    // The fake is set to exit 1, so any formatter process started by mistake would make the result
    // fail.
    qputenv("FAKE_INDENT_MODE", "exit:1");
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    request.parameterText = QStringLiteral("-kr ");
    int progressCalls = 0;
    const FormatterRunResult result =
        FormatterRunner().run(request, [&](int, int) { return ++progressCalls, true; });
    // With no files there are no runs, the result succeeds and is not cancelled, and progress is
    // never reported, not even as 0 of 0.
    QVERIFY(result.runs.isEmpty());
    QVERIFY(result.succeeded());
    QVERIFY(!result.cancelled);
    QCOMPARE(progressCalls, 0);
}

void TestFormatterRun::exitStatuses_data()
{
    QTest::addColumn<int>("status");
    // Status 2 is expected to count as warnings, while 1 and 4 count as failures; the checks in
    // exitStatuses hold this.
    QTest::newRow("1: an unknown option") << 1;
    QTest::newRow("2: a file did not parse cleanly") << 2;
    QTest::newRow("4: a file could not be written") << 4;
}

void TestFormatterRun::exitStatuses()
{
    QFETCH(int, status);
    qputenv("FAKE_INDENT_MODE", "exit:" + QByteArray::number(status));
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    // Five files are fewer than the batches wanted, so each runs alone and each run names one
    // file.
    request.files = expandFormatterPattern(makeDirectory({"a.c", "b.c", "c.c", "d.c", "e.c"}));
    const FormatterRunResult result = FormatterRunner().run(request);

    QVERIFY(!result.succeeded());
    QCOMPARE(result.runs.size(), 5);
    for (const FormatterProcessResult &run : result.runs) {
        QCOMPARE(run.outcome, Outcome::Finished);
        QCOMPARE(run.exitCode, status);
        // The fake's standard error names the file it was given, which ties each run to its file.
        QCOMPARE(run.standardError, "fake indent: failed on " + QFile::encodeName(run.files.at(0)) + '\n');
    }
    QStringList warned = result.filesWithWarnings();
    QStringList failed = result.failedFiles();
    warned.sort();
    failed.sort();
    QStringList all = request.files;
    all.sort();
    // Status 2 puts all five files among the warnings and none among the failures; 1 and 4 do the
    // opposite.
    QCOMPARE(warned, status == 2 ? all : QStringList());
    QCOMPARE(failed, status == 2 ? QStringList() : all);
    // The combined text includes the fifth run's message, so no run's standard error is dropped.
    QVERIFY(result.standardErrorText().contains(QStringLiteral("fake indent: failed on ") +
                                                result.runs.at(4).files.at(0)));
}

void TestFormatterRun::crash()
{
    qputenv("FAKE_INDENT_MODE", "crash");
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    request.files = expandFormatterPattern(makeDirectory({"a.c", "b.c"}));
    const FormatterRunResult result = FormatterRunner().run(request);

    QVERIFY(!result.succeeded());
    // Every run reports a crash with an error string, and crashed files count as failed, never as
    // warnings.
    for (const FormatterProcessResult &run : result.runs) {
        QCOMPARE(run.outcome, Outcome::Crashed);
        QVERIFY(!run.errorString.isEmpty());
    }
    QCOMPARE(result.failedFiles().size(), 2);
    QVERIFY(result.filesWithWarnings().isEmpty());
}

// A layout gone wild writes without end: the file stops growing at its limit, and the run is named for
// it; so does the second run through a pipe.
void TestFormatterRun::outputPastItsLimitStopsTheRunAtOnce()
{
    qputenv("FAKE_INDENT_MODE", "flood");
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    request.files = expandFormatterPattern(makeDirectory({"a.c"}));
    const FormatterRunResult result = FormatterRunner().run(request);
    QCOMPARE(result.runs.size(), 1);
    const FormatterProcessResult &run = result.runs.first();
    // Output that grows past its limit is reported as a crash with outputTooLarge set, and the
    // error string says so.
    QCOMPARE(run.outcome, Outcome::Crashed);
    QVERIFY(run.outputTooLarge);
    QVERIFY2(run.errorString.contains("grew past"), qPrintable(run.errorString));
    // The file ends no larger than the limit formatterOutputLimit derives from the input's size.
    QVERIFY(QFileInfo(request.files.first()).size() <= formatterOutputLimit(Sample.size()));

    // The same limit holds when formatting through a pipe with -st: format returns false and gives
    // the reason in why.
    const PipeFormatter pipe{
        QStringLiteral(FAKE_INDENT_PATH), {"-st"}, QProcessEnvironment::systemEnvironment()};
    QByteArray text;
    QString why;
    QVERIFY(!pipe.format(Sample, &text, &why));
    QVERIFY2(why.contains("grew past"), qPrintable(why));
}

void TestFormatterRun::standardErrorIsCaptured()
{
    // In this mode the fake writes one warning line to standard error, and the tests expect the
    // run to succeed.
    qputenv("FAKE_INDENT_MODE", "stderr");
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    request.files = expandFormatterPattern(makeDirectory({"a.c", "b.c", "c.c"}));
    const FormatterRunResult result = FormatterRunner().run(request);

    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    QCOMPARE(result.runs.size(), 3);
    // Three runs, one per file, with their standard error joined: the same line three times.
    QCOMPARE(result.standardErrorText(),
             QStringLiteral("fake indent: a warning on standard error\n").repeated(3));
    QVERIFY(result.failedFiles().isEmpty());
}

void TestFormatterRun::formatterThatCannotStart_data()
{
    QTest::addColumn<QString>("formatterPath");
    // Three ways for a start to fail: a path that does not exist, a file without execute
    // permission, and a directory.
    QTest::newRow("missing") << m_scratch.filePath(QStringLiteral("no-such-indent"));
    const QString notExecutable = m_scratch.filePath(QStringLiteral("not-executable"));
    // Filled with FormatterImage(), then left readable and writable by its owner only, with no
    // execute bit.
    writeAll(notExecutable, FormatterImage());
    QFile::setPermissions(notExecutable, QFile::ReadOwner | QFile::WriteOwner);
    QTest::newRow("not executable") << notExecutable;
    // The scratch directory itself, which cannot be executed.
    QTest::newRow("a directory") << m_scratch.path();
}

void TestFormatterRun::formatterThatCannotStart()
{
    QFETCH(QString, formatterPath);
    FormatterRequest request;
    request.formatterPath = formatterPath;
    request.files = expandFormatterPattern(makeDirectory({"a.c", "b.c", "c.c"}));
    const FormatterRunResult result = FormatterRunner().run(request);

    QVERIFY(!result.succeeded());
    // At least one run is recorded even though none started, and each carries FailedToStart and a
    // reason.
    QVERIFY(!result.runs.isEmpty());
    for (const FormatterProcessResult &run : result.runs) {
        QCOMPARE(run.outcome, Outcome::FailedToStart);
        QVERIFY(!run.errorString.isEmpty());
    }
    QStringList failed = result.failedFiles();
    failed.sort();
    QStringList all = request.files;
    all.sort();
    QCOMPARE(failed, all);
    // Nothing started, so every file still holds the sample.
    for (const QString &file : request.files)
        QCOMPARE(readAll(file), Sample);
}

void TestFormatterRun::progressReachesTheTotal()
{
    FormatterRequest request;
    request.formatterPath = m_indent;
    QStringList names;
    // 100 files with two processes give 8 × 2 = 16 batches.
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("f%1.c").arg(i);
    request.files = expandFormatterPattern(makeDirectory(names));
    request.parameterText = QStringLiteral("-npro ");
    request.maxParallel = 2;

    QList<int> reported;
    // The callback continues only while the total reported is 100. A wrong total would stop the
    // run early, and the checks below would fail.
    const FormatterRunResult result = FormatterRunner().run(request, [&](int done, int total) {
        reported << done;
        return total == 100;
    });
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    QCOMPARE(result.runs.size(), 16);
    QVERIFY(!reported.isEmpty());
    // Progress only grows, and the last report equals the total: all 100 files done.
    QVERIFY(std::is_sorted(reported.cbegin(), reported.cend()));
    QCOMPARE(reported.last(), 100);
}

void TestFormatterRun::cancelEndsRunningFormatters()
{
    // In hang mode no started formatter finishes, so progress stays at 0 and only cancelling can
    // end the run.
    qputenv("FAKE_INDENT_MODE", "hang");
    FormatterRequest request;
    request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("f%1.c").arg(i);
    request.files = expandFormatterPattern(makeDirectory(names));
    request.maxParallel = 2;

    int calls = 0;
    const FormatterRunResult result = FormatterRunner().run(request, [&](int done, int total) {
        // On failure QCOMPARE returns without a value, so it needs a void function; the inner
        // lambda provides one, and the callback still gives its answer.
        [&] {
            QCOMPARE(done, 0);
            QCOMPARE(total, 40);
        }();
        // True for the first two calls and false on the third, which asks the runner to stop.
        return ++calls < 3;
    });
    QCOMPARE(calls, 3);
    // No child process is left behind once run returns.
    QCOMPARE(childProcessCount(), 0);
    QVERIFY(result.cancelled);
    QVERIFY(!result.succeeded());
    // 40 files with two processes make 16 batches; every one ends as Cancelled, and all 40 files
    // count as failed.
    QCOMPARE(result.runs.size(), 16);
    for (const FormatterProcessResult &run : result.runs)
        QCOMPARE(run.outcome, Outcome::Cancelled);
    QCOMPARE(result.failedFiles().size(), 40);
}

namespace {

// Nested blocks that "-nut -i8" spreads over indented lines: the text grows about three times.
QByteArray growingSource()
{
    QByteArray deep;
    for (int line = 0; line < 300; ++line)
        deep += "if(a){if(b){if(c){if(d){x=1;}}}}\n";
    // Wrapped in a function body so that the text parses as C.
    return "void f(void)\n{\n" + deep + "}\n";
}

// No profile, no tabs and an indent of eight: blanks only, so the output grows by the full indent
// of every line.
const QStringList GrowingOptions = {"-npro", "-nut", "-i8"};

} // namespace

void TestFormatterRun::fullFileSystemNeverPassesForFormatted_data()
{
    QTest::addColumn<QString>("filler"); // "" for none, "keep" or "free": another writer during the run
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("maxParallel");
    QTest::addColumn<bool>("byDescriptor");
    QTest::addColumn<bool>("allWhole"); // every file can be made whole
    QTest::addColumn<qint64>("size");   // of the file system

    // The copies fit, indent's longer texts do not: it exits 0 with files cut at a block boundary.
    const qint64 small = 1024 * 1024;
    QTest::newRow("too small for the results") << "" << 40 << 0 << false << false << small;
    QTest::newRow("too small, through a directory handle") << "" << 40 << 0 << true << false << small;
    // Another program fills the file system while each batch runs, then frees the room again: only
    // the sizes of the cut files tell.
    QTest::newRow("filled during the run, freed after") << "free" << 4 << 1 << true << true << 4 * small;
    // ... or keeps it full: nothing can be written whole any more.
    QTest::newRow("filled during the run, kept full") << "keep" << 4 << 1 << false << false << small;
}

void TestFormatterRun::fullFileSystemNeverPassesForFormatted()
{
    QFETCH(QString, filler);
    QFETCH(int, files);
    QFETCH(int, maxParallel);
    QFETCH(bool, byDescriptor);
    QFETCH(bool, allWhole);
    QFETCH(qint64, size);

    const QByteArray source = growingSource();
    const QByteArray expected = formatDirectly(GrowingOptions, source);
    // The output must be more than twice the source, so that the copies fit where the results
    // cannot.
    QVERIFY(expected.size() > 2 * source.size());

    const QString mountPoint = makeDirectory({});
    // A tmpfs of the given size over the new directory; without permission to mount one, the row
    // is skipped.
    SmallFileSystem small(mountPoint, size);
    if (!small.isMounted())
        QSKIP("cannot mount a small tmpfs here");
    QStringList names;
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("f%1.c").arg(i);
        QVERIFY(writeAll(mountPoint + QLatin1Char('/') + names.last(), source));
    }

    FormatterRequest request;
    request.formatterPath = m_indent;
    request.parameterText = GrowingOptions.join(QLatin1Char(' '));
    request.maxParallel = maxParallel;
    // O_CLOEXEC keeps formatter children from inheriting the handle; it stays open for the whole
    // run.
    const int directory =
        ::open(QFile::encodeName(mountPoint).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(directory >= 0);
    // By descriptor, the request holds bare names resolved against the handle; otherwise it holds
    // full paths.
    if (byDescriptor) {
        request.directoryDescriptor = directory;
        request.files = names;
    } else {
        for (const QString &name : names)
            request.files << mountPoint + QLatin1Char('/') + name;
    }
    if (!filler.isEmpty()) {
        // With a filler, the fake formatter is started instead of indent; the variables give it
        // the filler file, the real indent and, for "free", the request to free the room again.
        request.formatterPath = QStringLiteral(FAKE_INDENT_PATH);
        qputenv("FAKE_INDENT_MODE", "fill-then-run");
        qputenv("FAKE_INDENT_FILL", QFile::encodeName(mountPoint + QStringLiteral("/filler")));
        qputenv("FAKE_INDENT_REAL", QFile::encodeName(m_indent));
        if (filler == QLatin1String("free"))
            qputenv("FAKE_INDENT_FREE", "1");
    }
    const FormatterRunResult result = FormatterRunner().run(request);
    // In the "free" row the room must really be back after the run, above the runner's low-space
    // threshold; otherwise the row would not test the case it names.
    QVERIFY(filler != QLatin1String("free") || small.freeBytes() > FormatterRunner::LowSpaceBytes);
    // Cleared at once; cleanup only resets FAKE_INDENT_MODE.
    qunsetenv("FAKE_INDENT_FILL");
    qunsetenv("FAKE_INDENT_REAL");
    qunsetenv("FAKE_INDENT_FREE");
    ::close(directory);

    // Whatever is not reported as failed holds indent's whole text.
    const QStringList failed = result.failedFiles();
    for (int i = 0; i < files; ++i) {
        // The name as the request gave it, bare or full, since failedFiles is compared against
        // request names elsewhere in this file.
        const QString name = request.files.at(i);
        if (!failed.contains(name))
            QVERIFY2(readAll(mountPoint + QLatin1Char('/') + names.at(i)) == expected, qPrintable(name));
    }
    // A run may finish or fail on a file, and a file failure must name the lack of space; a crash
    // or a failed start fails the test.
    for (const FormatterProcessResult &run : result.runs) {
        QVERIFY2(run.outcome == Outcome::Finished || run.outcome == Outcome::FileFailed,
                 qPrintable(describe(result)));
        if (run.outcome == Outcome::FileFailed)
            QVERIFY2(run.errorString.contains(QLatin1String("No space left")), qPrintable(run.errorString));
    }
    // The runner found at least one file that needed checking again.
    QVERIFY(!result.checkedFiles.isEmpty());
    // Where room came back, every cut file was repaired and the run succeeds. Where it did not, at
    // least one file is reported as failed.
    if (allWhole) {
        QVERIFY2(result.succeeded(), qPrintable(describe(result)));
        QCOMPARE(result.repairedFiles.size(), files);
    } else {
        QVERIFY(!result.succeeded());
        QVERIFY(!failed.isEmpty());
    }
    // No formatter process outlives the run, even after write errors.
    QCOMPARE(childProcessCount(), 0);
}

// A text that really is a whole number of blocks long is formatted once more to be sure, and left as
// indent wrote it.
void TestFormatterRun::wholeBlockOutputIsCheckedNotRewritten()
{
    const QStringList options = {"-npro", "-kr"};
    QByteArray source;
    QByteArray expected;
    int padding = 0;
    // Pads a string literal until indent's output is a whole number of CutGranularity blocks. For
    // example, an output one block plus 100 bytes long gets CutGranularity − 100 more x's on the
    // next attempt. Up to eight attempts are made, in case one padding does not land exactly.
    for (int attempt = 0; attempt < 8; ++attempt) {
        source = Sample + "char pad[] = \"" + QByteArray(padding, 'x') + "\";\n";
        expected = formatDirectly(options, source);
        if (expected.size() % FormatterRunner::CutGranularity == 0)
            break;
        padding += int(FormatterRunner::CutGranularity - expected.size() % FormatterRunner::CutGranularity);
    }
    // Without a whole-block output the test would not reach the case it is about.
    QCOMPARE(expected.size() % FormatterRunner::CutGranularity, 0);

    const QString file = makeDirectory({QStringLiteral("a.c")}, source) + QStringLiteral("/a.c");
    const FormatterRunResult result = runOver({file}, options.join(QLatin1Char(' ')));
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    // Such a file is checked, yet not repaired, and it keeps indent's exact text.
    QCOMPARE(result.checkedFiles, QStringList{file});
    QVERIFY(result.repairedFiles.isEmpty());
    QCOMPARE(readAll(file), expected);
}

void TestFormatterRun::crLfFilesKeepTheirLineEnds()
{
    const QStringList options = {"-npro", "-kr"};
    // crLf is the sample passed through withCrLf. mixed gets CRLF only where a line ends in an
    // opening brace, which lineEndsOf reports as Mixed.
    const QByteArray crLf = withCrLf(Sample);
    QByteArray mixed = Sample;
    mixed.replace("{\n", "{\r\n");
    QCOMPARE(lineEndsOf(mixed), LineEnds::Mixed);
    const QString directory = makeDirectory({});
    QVERIFY(writeAll(directory + QStringLiteral("/crlf.c"), crLf));
    QVERIFY(writeAll(directory + QStringLiteral("/mixed.c"), mixed));
    QVERIFY(writeAll(directory + QStringLiteral("/lf.c"), Sample));
    const QStringList files = {directory + QStringLiteral("/crlf.c"), directory + QStringLiteral("/mixed.c"),
                               directory + QStringLiteral("/lf.c")};

    // One process and three files: one batch each.
    FormatterRunResult result = runOver(files, options.join(QLatin1Char(' ')), 1);
    QVERIFY2(result.succeeded(), qPrintable(describe(result)));
    const QByteArray formatted = formatDirectly(options, Sample);
    // indent's own output holds no carriage return, so any in the CRLF file's result come from the
    // runner.
    QVERIFY(!formatted.contains('\r'));
    QCOMPARE(readAll(files.at(0)), withCrLf(formatted));
    // Only the pure CRLF file is listed in crLfFiles.
    QCOMPARE(result.crLfFiles, QStringList{files.at(0)});
    // left as indent makes it, with the carriage returns where indent puts them, and named
    QCOMPARE(readAll(files.at(1)), formatDirectly(options, mixed));
    QCOMPARE(result.mixedLineEnds, QStringList{files.at(1)});
    QCOMPARE(readAll(files.at(2)), formatted);

    // A run that fails leaves the CRLF file as it was, not as its LF twin.
    QVERIFY(writeAll(files.at(0), crLf));
    // A trailing bare -T makes indent refuse the run, as in bareTypeNameIsPassedOn.
    result = runOver({files.at(0)}, QStringLiteral("-npro -kr -T "));
    QVERIFY(!result.succeeded());
    QCOMPARE(readAll(files.at(0)), crLf);
    QVERIFY(result.crLfFiles.isEmpty());
}

// The runner reads a file before indent does: a FIFO swapped in for a copy is refused at once, alone,
// instead of hanging indent and the run.
void TestFormatterRun::fileSwappedForAFifoFailsAlone()
{
    // a.c and c.c are ordinary files. b.c is a FIFO with no writer, so opening it for reading
    // would block.
    const QString directory = makeDirectory({QStringLiteral("a.c"), QStringLiteral("c.c")});
    QCOMPARE(::mkfifo(QFile::encodeName(directory + QStringLiteral("/b.c")).constData(), 0644), 0);
    const QStringList files = {directory + QStringLiteral("/a.c"), directory + QStringLiteral("/b.c"),
                               directory + QStringLiteral("/c.c")};
    FormatterRunResult result;
    {
        // The guard covers the run alone; formatDirectly below is outside it.
        const HangGuard guard("a FIFO among the files to format");
        // With one process, each of the three files runs in a batch of its own.
        result = runOver(files, QStringLiteral("-npro -kr "), 1);
    }
    // Only the FIFO fails; the files before and after it are formatted normally.
    QCOMPARE(result.failedFiles(), QStringList{files.at(1)});
    const QByteArray formatted = formatDirectly({"-npro", "-kr"});
    QCOMPARE(readAll(files.at(0)), formatted);
    QCOMPARE(readAll(files.at(2)), formatted);
    // The last run is the FIFO's, since only b.c failed: a file failure that never started a
    // formatter.
    QCOMPARE(result.runs.last().outcome, Outcome::FileFailed);
    QVERIFY(!result.runs.last().started);
    QCOMPARE(childProcessCount(), 0);
}

// Defines main with a QCoreApplication and no GUI, and runs the slots of TestFormatterRun.
QTEST_GUILESS_MAIN(TestFormatterRun)
#include "tst_formatterrun.moc"
