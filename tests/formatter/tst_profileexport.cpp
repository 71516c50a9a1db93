/*
 * Checks that a style's parameter text, written out by indentProfileText and read by indent
 * through INDENT_PROFILE, formats a sample exactly as a FormatterRunner job given the same text
 * does, and that parseIndentProfile turns command lines into selections with the same effect.
 * initTestCase must run first: it deploys the formatter into the scratch directory, loads the
 * sample and points INDENT_PROFILE at /dev/null, which every later run inherits unless it sets its
 * own. Each case copies the sample into the scratch directory, lets indent format that copy in
 * place and compares file contents.
 */
#include "AtomicFile.h"
#include "CellTable.h"
#include "FormatterRun.h"
#include "HangLimit.h"
#include "IndentProfile.h"
#include "OptionCatalogue.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {} // namespace

// A style handed out as a profile formats exactly as a job with that style does.
class TestProfileExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void profileFormatsAsTheJob_data();
    void profileFormatsAsTheJob();
    void importFormatsAsItsInput_data();
    void importFormatsAsItsInput();
    void longFormsAreIndentsOwn();
    void bareTypeNameIsRefusedByIndentAndReadBack();

private:
    // Writes the sample to name in the scratch directory, formats it in place with options and
    // returns the result; an empty array stands for any failure to write, start, finish in time or
    // exit with status zero.
    QByteArray formatted(const QStringList &options, const QString &name);

    QTemporaryDir m_scratch;
    QString m_formatter;
    QByteArray m_sample;
};

void TestProfileExport::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_formatter = deployedFormatter(m_scratch.path());
    QVERIFY(!m_formatter.isEmpty());
    // ZABO_TEST_DATA must name the directory holding options_sample.c; an empty read fails here
    // rather than letting every comparison pass on empty files.
    m_sample = readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QStringLiteral("/options_sample.c"));
    QVERIFY(!m_sample.isEmpty());
    // the job must read no profile of the person running the tests
    qputenv("INDENT_PROFILE", "/dev/null");
}

void TestProfileExport::profileFormatsAsTheJob_data()
{
    QTest::addColumn<QString>("parameterText");
    const QVector<StyleRecord> builtIns = builtInStyles();
    for (const StyleRecord &style : builtIns)
        QTest::newRow(style.Name) << ParameterTextFor(checkStatesOf(style));
    QTest::newRow("mixed") << QStringLiteral(
        "-bl -bli4 -br -gnu -i4 -l74 -lc74 -nip -npro -orig -sbi2 -st -T -ts2 -ts4 ");
    QTest::newRow("type name -ut") << QStringLiteral("-kr -nut -T -ut -v ");
}

void TestProfileExport::profileFormatsAsTheJob()
{
    QFETCH(QString, parameterText);

    const QString jobFile = m_scratch.filePath(QStringLiteral("job.c"));
    QVERIFY(writeAll(jobFile, m_sample));
    FormatterRequest request;
    request.formatterPath = m_formatter;
    request.files = {jobFile};
    request.parameterText = parameterText;
    const FormatterRunResult result = FormatterRunner().run(request);
    QVERIFY2(result.succeeded(), qPrintable(result.standardErrorText()));

    const QString profile = m_scratch.filePath(QStringLiteral("exported.pro"));
    QVERIFY(writeFileAtomically(profile, indentProfileText(QStringLiteral("style"), parameterText)));
    const QString profileFile = m_scratch.filePath(QStringLiteral("profile.c"));
    QVERIFY(writeAll(profileFile, m_sample));
    QProcess indent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The file is the only argument, so every option comes from the profile and any difference
    // from the job's output lies in how the profile is written.
    environment.insert(QStringLiteral("INDENT_PROFILE"), profile);
    // GNU indent reads VERSION_CONTROL for its backup naming; it is pinned so the caller's own
    // setting cannot change the run.
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    indent.setProcessEnvironment(environment);
    indent.start(m_formatter, {profileFile});
    // waitForFinished returns false once HangMilliseconds pass, so a hanging indent fails the row
    // instead of stalling it.
    QVERIFY(indent.waitForFinished(HangMilliseconds));
    QVERIFY2(indent.exitStatus() == QProcess::NormalExit && indent.exitCode() == 0,
             indent.readAllStandardError().constData());

    QCOMPARE(readAll(profileFile), readAll(jobFile));
    // If the style left the sample unchanged, both files would equal it whatever the profile said,
    // so the match above would prove nothing.
    QVERIFY(readAll(jobFile) != m_sample);
}

QByteArray TestProfileExport::formatted(const QStringList &options, const QString &name)
{
    const QString file = m_scratch.filePath(name);
    if (!writeAll(file, m_sample))
        return {};
    QProcess indent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // systemEnvironment is read at this call and already holds the /dev/null INDENT_PROFILE set in
    // initTestCase, so only the options passed here apply.
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    indent.setProcessEnvironment(environment);
    indent.start(m_formatter, formatterArguments({file}, options));
    if (!indent.waitForFinished(HangMilliseconds) || indent.exitStatus() != QProcess::NormalExit ||
        indent.exitCode() != 0)
        return {};
    return readAll(file);
}

void TestProfileExport::importFormatsAsItsInput_data()
{
    QTest::addColumn<QString>("input");
    // Each row must import with nothing unmapped and no change of order: a command line with
    // program and file, long and plus forms, repeated switches, and a preset after an explicit
    // option.
    QTest::newRow("makefile line") << "indent -kr -sob -l80 -ss -bs -psl main.c";
    QTest::newRow("long forms") << "--braces-on-if-line --line-length120 +cuddle-else --brace-indent 4";
    QTest::newRow("later switch wins") << "-br -bl -bli4";
    QTest::newRow("-nut after -ut") << "-ut -nut -ts2";
    QTest::newRow("three line lengths") << "-l120 -l80 -l100";
    QTest::newRow("explicit before a preset") << "-i4 -gnu";
    QTest::newRow("type name pair") << "-ts4 -T -ts2";
}

// An import that reports nothing unmapped and no change of order formats as indent reads the input.
void TestProfileExport::importFormatsAsItsInput()
{
    QFETCH(QString, input);
    const ProfileImport import = parseIndentProfile(input);
    QVERIFY(import.unmapped.isEmpty() && import.changed.isEmpty());
    // the input's own words, less the program and the file, as indent would get them after the file
    QStringList inputOptions = input.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // removeAll drops every copy; for the makefile row the words left are "-kr -sob -l80 -ss -bs
    // -psl".
    inputOptions.removeAll(QStringLiteral("indent"));
    inputOptions.removeAll(QStringLiteral("main.c"));
    const QByteArray asInput = formatted(inputOptions, QStringLiteral("input.c"));
    // formatted returns an empty array on failure, so this tells a run indent refused apart from a
    // mismatch below.
    QVERIFY(!asInput.isEmpty());
    // The import's checks go back to parameter text and then to options, so the whole round trip
    // through the selection is what gets compared.
    QCOMPARE(formatted(formatterOptions(ParameterTextFor(import.checks)), QStringLiteral("imported.c")),
             asInput);
}

// The parser's long forms, taken from indent's manual, each read by indent as its short form.
void TestProfileExport::longFormsAreIndentsOwn()
{
    const QStringList longOptions = knownLongOptions();
    QVERIFY(longOptions.contains(QStringLiteral("--braces-on-if-line")));
    int index = 0;
    for (const QString &longOption : longOptions) {
        const QString shortOption = shortOptionForm(longOption);
        QVERIFY2(!shortOption.isEmpty(), qPrintable(longOption));
        // index gives each pair its own files: long0.c with short0.c, then long1.c with short1.c,
        // and so on.
        const QByteArray asLong = formatted({longOption}, QStringLiteral("long%1.c").arg(index));
        QVERIFY2(!asLong.isEmpty(), qPrintable(longOption));
        QVERIFY2(formatted({shortOption}, QStringLiteral("short%1.c").arg(index)) == asLong,
                 qPrintable(longOption + QLatin1Char(' ') + shortOption));
        ++index;
    }
}

// The export's warning holds: indent stops on the profile of a selection whose last row is "-T". Read
// back, the profile gives that selection again and the report says why indent refuses it.
void TestProfileExport::bareTypeNameIsRefusedByIndentAndReadBack()
{
    const QString parameterText = QStringLiteral("-bad -kr -T ");
    const QByteArray profileText = indentProfileText(QStringLiteral("style"), parameterText);
    const QString profile = m_scratch.filePath(QStringLiteral("bare-T.pro"));
    QVERIFY(writeFileAtomically(profile, profileText));
    const QString file = m_scratch.filePath(QStringLiteral("bare-T.c"));
    QVERIFY(writeAll(file, m_sample));
    QProcess indent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("INDENT_PROFILE"), profile);
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    indent.setProcessEnvironment(environment);
    indent.start(m_formatter, {file});
    QVERIFY(indent.waitForFinished(HangMilliseconds));
    QCOMPARE(indent.exitStatus(), QProcess::NormalExit);
    // A normal exit with a non-zero status: indent refuses the profile without crashing, and the
    // file stays as it was written.
    QVERIFY(indent.exitCode() != 0);
    QCOMPARE(readAll(file), m_sample);

    const ProfileImport import = parseIndentProfile(QString::fromUtf8(profileText));
    // Read back, the profile yields the exact text it was written from, trailing space included.
    QCOMPARE(ParameterTextFor(import.checks), parameterText);
    QVERIFY(import.unmapped.isEmpty());
    // Kept: the bare -T stays in the selection rather than being dropped, and the report must
    // carry the sentence on it.
    QCOMPARE(import.bareTypeName, ProfileImport::BareTypeName::Kept);
    QVERIFY(profileImportReport(import).contains(QString::fromUtf8("最后的 -T 后面没有类型名")));
}

QTEST_GUILESS_MAIN(TestProfileExport)
#include "tst_profileexport.moc"
