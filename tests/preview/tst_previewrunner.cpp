/*
 * Tests PreviewRunner, which formats a text in a child formatter process and emits finished with
 * the formatted text, then diffsReady with the same id plus the diffs. Its output is compared with
 * what a job makes of the same text through FormatterRunner, and with indent run directly. The
 * tests also check that a burst of requests ends with the latest one, that cancel kills and
 * reports nothing, and that crashes, hangs, failed exits and missing formatters get their
 * outcomes. Further tests cover reading a user's source file, line-end handling, the verbose
 * switch, a FIFO profile, a nearly full scratch file system and the names given to preview copies.
 * cleanup requires that no child process outlives a test.
 */
#include "CellTable.h"
#include "ChildProcesses.h"
#include "FormatterRun.h"
#include "HangLimit.h"
#include "LineEnds.h"
#include "PreviewRunner.h"
#include "SmallFileSystem.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Outcome = PreviewResult::Outcome;

namespace {

// ZABO_TEST_DATA names the directory holding fixtures such as tabs.c and unparsable.c.
QByteArray testData(const char *name)
{
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

PreviewRequest request(const QByteArray &source, const QString &fileName, const QString &parameterText)
{
    PreviewRequest request;
    request.source = source;
    request.fileName = fileName;
    request.parameterText = parameterText;
    return request;
}

PreviewResult formatAndWait(PreviewRunner &runner, const PreviewRequest &request)
{
    // The spy is created before format is called, so no emission can be missed.
    QSignalSpy spy(&runner, &PreviewRunner::finished);
    const quint64 id = runner.format(request);
    // After 60 seconds with no result, an empty PreviewResult is returned, which the callers'
    // checks on id or output reject.
    if (!spy.wait(60000))
        return {};
    const auto result = spy.takeFirst().at(0).value<PreviewResult>();
    // Only the first finished signal is examined; if it belongs to another request, the result
    // counts as missing.
    return result.id == id ? result : PreviewResult();
}

} // namespace

// Lets QSignalSpy arguments convert back with value<PreviewResult>(). qRegisterMetaType in
// initTestCase covers queued delivery.
Q_DECLARE_METATYPE(PreviewResult)

class TestPreviewRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void previewEqualsJobOutput_data();
    void previewEqualsJobOutput();
    void burstEndsWithTheLatestStyle();
    void cancelKillsAndReportsNothing();
    void failures_data();
    void failures();
    void userFileIsReadWholeByItsBytes();
    void onlyRegularFilesWithinTheLimitAreRead_data();
    void onlyRegularFilesWithinTheLimitAreRead();
    void lineEndsAsAJobKeepsThem_data();
    void lineEndsAsAJobKeepsThem();
    void verboseStyleGivesTheJobsText();
    void profileThatIsNoFileIsNamed();
    void fullScratchCannotCutTheText();
    void copyNames_data();
    void copyNames();

private:
    QByteArray formatLikeAJob(const QByteArray &source, const QString &parameterText,
                              int *exitCode = nullptr);
    QByteArray formatDirectly(const QByteArray &source, const QString &parameterText);

    QTemporaryDir m_scratch;
    QString m_indent;
    // Shared by both formatting helpers, so every call gets a fresh directory such as job1 or
    // direct2.
    int m_directoryCount = 0;
};

void TestPreviewRunner::initTestCase()
{
    qRegisterMetaType<PreviewResult>();
    QVERIFY(m_scratch.isValid());
    // An empty path stops the whole test case here.
    m_indent = deployedFormatter(m_scratch.path());
    QVERIFY(!m_indent.isEmpty());

    // No profile of the person running the tests may leak in.
    QVERIFY(isolateFromIndentSettings(m_scratch.path()));
    // The fake formatter's mode starts unset. Tests that need it set it, and cleanup clears it
    // again.
    qunsetenv("FAKE_INDENT_MODE");
    QVERIFY(!previewSample().isEmpty());
}

void TestPreviewRunner::cleanup()
{
    qunsetenv("FAKE_INDENT_MODE");
    // Killed children may take a moment to be reaped, so the check retries for up to
    // HangMilliseconds.
    QTRY_COMPARE_WITH_TIMEOUT(childProcessCount(), 0, HangMilliseconds);
}

// What a job makes of the text: FormatterRunner over a copy, inside the copy's directory by a
// directory handle and a relative name, as the job hands it over.
QByteArray TestPreviewRunner::formatLikeAJob(const QByteArray &source, const QString &parameterText,
                                             int *exitCode)
{
    // Writes the source as file.c in a fresh directory; an empty result means the setup itself
    // failed.
    const QString directory = m_scratch.filePath(QStringLiteral("job%1").arg(++m_directoryCount));
    if (!QDir().mkpath(directory) || !writeAll(directory + QStringLiteral("/file.c"), source))
        return {};
    // O_CLOEXEC keeps the directory handle from being inherited by the formatter process.
    const int handle = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FormatterRequest request;
    request.formatterPath = m_indent;
    request.files = {QStringLiteral("file.c")};
    request.parameterText = parameterText;
    request.directoryDescriptor = handle;
    const FormatterRunResult result = FormatterRunner().run(request);
    ::close(handle);
    if (exitCode)
        *exitCode = result.runs.value(0).exitCode;
    // The formatter rewrites file.c in place, so the file's content afterwards is the job's
    // output.
    return readAll(directory + QStringLiteral("/file.c"));
}

// indent <file> <options> in a scratch directory, no backups, nothing else in between.
QByteArray TestPreviewRunner::formatDirectly(const QByteArray &source, const QString &parameterText)
{
    const QString directory = m_scratch.filePath(QStringLiteral("direct%1").arg(++m_directoryCount));
    if (!QDir().mkpath(directory) || !writeAll(directory + QStringLiteral("/file.c"), source))
        return {};
    QProcess indent;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    indent.setProcessEnvironment(environment);
    indent.setWorkingDirectory(directory);
    // Standard input is the null device, so the formatter cannot wait on a terminal.
    indent.setStandardInputFile(QProcess::nullDevice());
    indent.start(m_indent, QStringList{QStringLiteral("file.c")} +
                               parameterText.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // The file is read whether or not the process finished in time, so a hang shows up as
    // unformatted text.
    indent.waitForFinished(HangMilliseconds);
    return readAll(directory + QStringLiteral("/file.c"));
}

void TestPreviewRunner::previewEqualsJobOutput_data()
{
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("exitCode");

    const QVector<StyleRecord> builtIns = builtInStyles();
    // The built-in styles are taken by index 0 to 3, and two hand-written pairs of options are
    // added. Six styles times three sources gives 18 rows.
    const QList<QPair<QByteArray, QString>> styles = {
        {"gnu", ParameterTextOf(builtIns.at(0))},     {"kr", ParameterTextOf(builtIns.at(1))},
        {"orig", ParameterTextOf(builtIns.at(2))},    {"recommended", ParameterTextOf(builtIns.at(3))},
        {"-T before -ut", QStringLiteral("-T -ut ")}, {"-bl with -br", QStringLiteral("-bl -br ")},
    };
    const QList<QPair<QByteArray, QByteArray>> sources = {
        {"sample", previewSample()},
        {"tabs", testData("tabs.c")},
        {"unparsable", testData("unparsable.c")},
    };
    for (const auto &style : styles) {
        for (const auto &source : sources) {
            QTest::addRow("%s, %s", style.first.constData(), source.first.constData())
                << style.second << source.second << (source.first == "unparsable" ? 2 : 0);
        }
    }
}

void TestPreviewRunner::previewEqualsJobOutput()
{
    QFETCH(QString, parameterText);
    QFETCH(QByteArray, source);
    QFETCH(int, exitCode);
    QVERIFY(!source.isEmpty());

    PreviewRunner runner(m_indent);
    QSignalSpy diffs(&runner, &PreviewRunner::diffsReady);
    // The previous text differs from the source by one added comment line, so previousDiff and
    // sourceDiff must be computed separately.
    const QByteArray previous = source + "/* before */\n";
    const PreviewResult result =
        formatAndWait(runner, {source, QStringLiteral("file.c"), parameterText, previous, true});
    QVERIFY(result.id != 0);
    QVERIFY(result.sourceDiff.isEmpty()); // the text first, so that it shows at once
    // a small text's diffs follow at once, a big one's from a worker thread
    QTRY_VERIFY_WITH_TIMEOUT(!diffs.isEmpty(), HangMilliseconds);
    const auto diffed = diffs.takeFirst().at(0).value<PreviewResult>();
    QCOMPARE(diffed.id, result.id);
    // The diffs arrive as a second result carrying the same id and the same formatted text.
    QCOMPARE(diffed.formatted, result.formatted);
    QCOMPARE(result.outcome, Outcome::Finished);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(result.hasOutput());
    // optionCount must match formatterOptions' count for the same parameter text.
    QCOMPARE(result.optionCount, int(formatterOptions(parameterText).size()));

    int jobExitCode = -1;
    // The preview must match both a job's output and a direct run of indent, exit code included.
    QCOMPARE(result.formatted, formatLikeAJob(source, parameterText, &jobExitCode));
    QCOMPARE(jobExitCode, exitCode);
    QCOMPARE(result.formatted, formatDirectly(source, parameterText));
    QVERIFY(result.formatted != source);
    // The diffs carried by diffsReady must change as many lines as diffs computed here from the
    // same texts.
    QCOMPARE(changedLineCount(diffed.sourceDiff), changedLineCount(diffLines(source, result.formatted)));
    QVERIFY(changedLineCount(diffed.sourceDiff) > 0);
    QCOMPARE(changedLineCount(diffed.previousDiff), changedLineCount(diffLines(previous, result.formatted)));
    if (exitCode == 2)
        QVERIFY(result.messages.contains("file.c:"));
}

void TestPreviewRunner::burstEndsWithTheLatestStyle()
{
    const QVector<StyleRecord> builtIns = builtInStyles();
    // 20 copies of the sample make each run long enough for the next request to find it still
    // running.
    const QByteArray source = previewSample().repeated(20); // long enough to be killed mid-run
    PreviewRunner runner(m_indent);
    QSignalSpy spy(&runner, &PreviewRunner::finished);
    QSignalSpy diffs(&runner, &PreviewRunner::diffsReady);
    QString last;
    quint64 lastId = 0;
    for (int toggle = 0; toggle < 30; ++toggle) {
        // Odd toggles add -i4, so consecutive requests differ even when the same built-in style
        // comes round again.
        last = ParameterTextOf(builtIns.at(toggle % builtIns.size())) +
               (toggle % 2 ? QStringLiteral("-i4 ") : QString());
        lastId = runner.format(request(source, QStringLiteral("burst.c"), last));
        // never more than the one current run alive
        QVERIFY(childProcessCount() <= 1);
        // A 2 ms wait lets the event loop start and kill runs between requests.
        QTest::qWait(2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!spy.isEmpty() && spy.last().at(0).value<PreviewResult>().id == lastId,
                             HangMilliseconds);
    // The extra 50 ms gives any stale result a chance to arrive after the latest one and show up
    // as spy.last().
    QTest::qWait(50);
    const auto final = spy.last().at(0).value<PreviewResult>();
    QCOMPARE(final.request.parameterText, last);
    QCOMPARE(final.formatted, formatLikeAJob(source, last));
    // results arrive in request order and only for the request that was the latest at the time
    for (int i = 1; i < spy.size(); ++i)
        QVERIFY(spy.at(i - 1).at(0).value<PreviewResult>().id < spy.at(i).at(0).value<PreviewResult>().id);
    // After the burst, no run remains and the runner reports no process id.
    QVERIFY(!runner.isRunning());
    QCOMPARE(runner.processId(), 0);
    QCOMPARE(childProcessCount(), 0);
    // the diffs that arrive last are the final result's
    QTRY_VERIFY_WITH_TIMEOUT(!diffs.isEmpty() && diffs.last().at(0).value<PreviewResult>().id == lastId,
                             HangMilliseconds);
}

void TestPreviewRunner::cancelKillsAndReportsNothing()
{
    qputenv("FAKE_INDENT_MODE", "hang");
    // FAKE_INDENT_PATH points at the fake formatter, which hangs in this mode.
    PreviewRunner runner(QStringLiteral(FAKE_INDENT_PATH));
    QSignalSpy spy(&runner, &PreviewRunner::finished);
    runner.format(request("int x;\n", QStringLiteral("a.c"), QString()));
    // A nonzero process id shows the child has started before cancel is tried.
    QTRY_VERIFY_WITH_TIMEOUT(runner.processId() != 0, HangMilliseconds);
    QCOMPARE(childProcessCount(), 1);
    runner.cancel();
    // cancel acts at once: right after it returns, nothing runs and no child is left.
    QVERIFY(!runner.isRunning());
    QCOMPARE(childProcessCount(), 0);
    QTest::qWait(100);
    // 100 ms later, a cancelled request must still have produced no finished signal.
    QVERIFY(spy.isEmpty());
}

void TestPreviewRunner::failures_data()
{
    QTest::addColumn<QString>("formatter");
    QTest::addColumn<QByteArray>("fakeMode");
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");

    const QString fake = QStringLiteral(FAKE_INDENT_PATH);
    // An empty formatter column means the real indent, and an empty message is contained in any
    // messages, so only the failing-exit and -T rows check text.
    QTest::newRow("crash") << fake << QByteArray("crash") << QString() << int(Outcome::Crashed) << 0
                           << QByteArray();
    QTest::newRow("hang") << fake << QByteArray("hang") << QString() << int(Outcome::TimedOut) << 0
                          << QByteArray();
    QTest::newRow("fails") << fake << QByteArray("exit:4") << QString() << int(Outcome::Finished) << 4
                           << QByteArray("failed on file.c");
    QTest::newRow("missing") << m_scratch.filePath(QStringLiteral("no-such-indent")) << QByteArray()
                             << QString() << int(Outcome::FailedToStart) << 0 << QByteArray();
    // -T at the end has no type name to take, so the real indent exits with 1 and a message.
    QTest::newRow("-T last") << QString() << QByteArray() << QStringLiteral("-kr -T ")
                             << int(Outcome::Finished) << 1 << QByteArray("missing argument to parameter T");
}

void TestPreviewRunner::failures()
{
    QFETCH(QString, formatter);
    QFETCH(QByteArray, fakeMode);
    QFETCH(QString, parameterText);
    QFETCH(int, outcome);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);

    if (!fakeMode.isEmpty())
        qputenv("FAKE_INDENT_MODE", fakeMode);
    PreviewRunner runner(formatter.isEmpty() ? m_indent : formatter);
    // short only where the formatter hangs for real; a loaded machine may start any other one slowly
    if (fakeMode == "hang")
        runner.setTimeLimit(300);
    const PreviewResult result =
        formatAndWait(runner, request(previewSample(), QStringLiteral("file.c"), parameterText));
    QVERIFY(result.id != 0);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.exitCode, exitCode);
    // No failure outcome may be presented as formatted output.
    QVERIFY(!result.hasOutput());
    QVERIFY2(result.messages.contains(message), result.messages.constData());
    QVERIFY(!runner.isRunning());
    QCOMPARE(childProcessCount(), 0);

    // the runner recovers: the next request gets its result
    qunsetenv("FAKE_INDENT_MODE");
    // A fresh runner with the real formatter must work once the fake mode is cleared.
    PreviewRunner good(m_indent);
    QVERIFY(formatAndWait(good, request(previewSample(), QStringLiteral("file.c"), QStringLiteral("-kr ")))
                .hasOutput());
}

void TestPreviewRunner::userFileIsReadWholeByItsBytes()
{
    // The name holds a non-UTF-8 byte, a space, a dash, a newline and quotes. It is written with
    // raw system calls so the bytes reach the file system unchanged.
    const QByteArray path = QFile::encodeName(m_scratch.path()) + "/caf\xe9 -\n'x'.c";
    // A NUL, two bytes that are not UTF-8 and a missing final line feed must all come back
    // unchanged.
    const QByteArray content = previewSample() + QByteArray(1, '\0') + "\xff\xfe tail without line feed";
    const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    QVERIFY(descriptor >= 0);
    QCOMPARE(::write(descriptor, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(descriptor);

    const PreviewSourceFile file = readPreviewSource(path);
    QVERIFY2(file.ok, qPrintable(file.error));
    QCOMPARE(file.text, content);

    const PreviewSourceFile missing = readPreviewSource(path + ".gone");
    QVERIFY(!missing.ok);
    QVERIFY(!missing.error.isEmpty());
    // A directory is refused; only the ok flag is checked here.
    const PreviewSourceFile directory = readPreviewSource(QFile::encodeName(m_scratch.path()));
    QVERIFY(!directory.ok);
    ::unlink(path.constData());
}

void TestPreviewRunner::onlyRegularFilesWithinTheLimitAreRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("problem");

    using Problem = PreviewSourceFile::Problem;
    QTest::newRow("FIFO") << "fifo" << int(Problem::NotRegular);
    // /dev/zero never ends, so reading it unchecked would not stop; a link to it must be judged by
    // its target.
    QTest::newRow("/dev/zero") << "zero" << int(Problem::NotRegular);
    QTest::newRow("link to /dev/zero") << "zero link" << int(Problem::NotRegular);
    QTest::newRow("directory") << "directory" << int(Problem::NotRegular);
    // Exactly MaximumBytes is accepted, and one byte more is TooLarge.
    QTest::newRow("one byte over the limit") << "over" << int(Problem::TooLarge);
    QTest::newRow("at the limit") << "limit" << int(Problem::None);
    QTest::newRow("missing") << "missing" << int(Problem::Failed);
}

void TestPreviewRunner::onlyRegularFilesWithinTheLimitAreRead()
{
    QFETCH(QString, kind);
    QFETCH(int, problem);

    const QTemporaryDir directory;
    QByteArray path = QFile::encodeName(directory.filePath(QStringLiteral("source.c")));
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    } else if (kind == QLatin1String("zero")) {
        path = "/dev/zero";
    } else if (kind == QLatin1String("zero link")) {
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    } else if (kind == QLatin1String("directory")) {
        path = QFile::encodeName(directory.path());
    } else if (kind != QLatin1String("missing")) {
        // truncate sets the size without writing data, so a file at the limit is cheap to make.
        const qint64 size = PreviewSourceFile::MaximumBytes + (kind == QLatin1String("over") ? 1 : 0);
        QVERIFY(writeAll(QFile::decodeName(path), QByteArray()));
        QCOMPARE(::truncate(path.constData(), size), 0);
    }
    // Guards against hangs on a FIFO with no writer or on /dev/zero.
    const HangGuard guard("reading a preview source that is no regular file");
    const PreviewSourceFile file = readPreviewSource(path);
    QCOMPARE(int(file.problem), problem);
    QCOMPARE(file.ok, problem == int(PreviewSourceFile::Problem::None));
    // An error text is expected only for the Failed problem, as for the missing file.
    QCOMPARE(file.error.isEmpty(), problem != int(PreviewSourceFile::Problem::Failed));
    if (file.ok)
        QCOMPARE(file.text.size(), PreviewSourceFile::MaximumBytes);
}

void TestPreviewRunner::lineEndsAsAJobKeepsThem_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<bool>("mixed");

    const QByteArray sample = previewSample();
    QByteArray mixed = sample;
    // Only lines ending in "{" get CRLF while the rest keep LF, which makes the line ends mixed.
    mixed.replace("{\n", "{\r\n");
    QTest::newRow("CRLF") << withCrLf(sample) << false;
    QTest::newRow("mixed") << mixed << true;
}

// A CRLF text is formatted as its LF twin and shown with CRLF, as a job writes it; a mixed one is
// formatted as it is and flagged.
void TestPreviewRunner::lineEndsAsAJobKeepsThem()
{
    QFETCH(QByteArray, source);
    QFETCH(bool, mixed);

    PreviewRunner runner(m_indent);
    const PreviewResult result =
        formatAndWait(runner, request(source, QStringLiteral("file.c"), QStringLiteral("-kr ")));
    QVERIFY(result.hasOutput());
    QCOMPARE(result.mixedLineEnds, mixed);
    // For both kinds, the preview must show exactly what a job would write.
    QCOMPARE(result.formatted, formatLikeAJob(source, QStringLiteral("-kr ")));
    if (!mixed) {
        QCOMPARE(result.formatted, withCrLf(formatDirectly(withLineFeeds(source), QStringLiteral("-kr "))));
        QVERIFY(!withLineFeeds(result.formatted).contains('\r')); // no "\r" left at a line's start
    }
}

// "-v" would add indent's counts to standard output, where the preview takes its text from.
void TestPreviewRunner::verboseStyleGivesTheJobsText()
{
    PreviewRunner runner(m_indent);
    const QString style = QStringLiteral("-kr -v ");
    const PreviewResult result =
        formatAndWait(runner, request(previewSample(), QStringLiteral("file.c"), style));
    QVERIFY(result.hasOutput());
    QCOMPARE(result.formatted, formatLikeAJob(previewSample(), style));
    // Looks for the start of indent's verbose summary, which must not reach the shown text.
    QVERIFY(!result.formatted.contains("There were"));
    // "-T -v": a type name, not the verbose switch
    const QString typeName = QStringLiteral("-kr -T -v ");
    // After -T, "-v" is taken as the type name, so the output is that of a plain -kr run with that
    // type.
    QCOMPARE(formatAndWait(runner, request(previewSample(), QStringLiteral("file.c"), typeName)).formatted,
             formatLikeAJob(previewSample(), typeName));
}

void TestPreviewRunner::profileThatIsNoFileIsNamed()
{
    const QString home = qEnvironmentVariable("HOME");
    const QString profile = home + QStringLiteral("/.indent.pro");
    // The FIFO sits where indent reads its profile; $HOME here is whatever
    // isolateFromIndentSettings left in place.
    QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0644), 0);
    PreviewResult result;
    {
        const HangGuard guard("a preview with a FIFO as ~/.indent.pro");
        PreviewRunner runner(m_indent);
        result =
            formatAndWait(runner, request(previewSample(), QStringLiteral("file.c"), QStringLiteral("-kr ")));
    }
    // The FIFO is removed before the comparisons, so a failing check cannot leave it behind.
    QFile::remove(profile);
    QCOMPARE(result.outcome, Outcome::FailedToStart);
    // The error string must name the profile's path, so the user can see which file is at fault.
    QVERIFY2(result.errorString.contains(profile), qPrintable(result.errorString));
    QCOMPARE(childProcessCount(), 0);
}

// The preview's scratch on a file system with room for the copy but not for indent's text: the text
// comes through a pipe, whole.
void TestPreviewRunner::fullScratchCannotCutTheText()
{
    QByteArray deep;
    // 1500 lines of nested ifs, indented by 8 spaces with no tabs, grow to more than three times
    // the source.
    for (int line = 0; line < 1500; ++line)
        deep += "if(a){if(b){if(c){if(d){x=1;}}}}\n";
    const QByteArray source = "void f(void)\n{\n" + deep + "}\n";
    const QString style = QStringLiteral("-nut -i8 ");
    const QByteArray expected = formatLikeAJob(source, style);
    QVERIFY(expected.size() > 3 * source.size());

    const QString mountPoint = m_scratch.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    // The file system holds twice the source: room for the copy, but not for a formatted file
    // written beside it.
    SmallFileSystem small(mountPoint, 2 * source.size());
    if (!small.isMounted())
        QSKIP("cannot mount a small tmpfs here");
    // the scratch directory is made by the first run, below XDG_RUNTIME_DIR or else TMPDIR
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    // The scratch directory must land in the small mount, so TMPDIR points there and
    // XDG_RUNTIME_DIR is removed.
    qputenv("TMPDIR", QFile::encodeName(mountPoint));
    qunsetenv("XDG_RUNTIME_DIR");
    PreviewRunner runner(m_indent);
    const PreviewResult result = formatAndWait(runner, request(source, QStringLiteral("deep.c"), style));
    // Both variables are restored right after the run, before any check can return early.
    for (const char *name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (before.contains(QLatin1String(name)))
            qputenv(name, QFile::encodeName(before.value(QLatin1String(name))));
        else
            qunsetenv(name);
    }
    // Confirms the run really used the small mount and could not pass by writing elsewhere.
    QVERIFY(runner.scratchDirectory().startsWith(mountPoint));
    QVERIFY(result.hasOutput());
    QCOMPARE(result.formatted, expected);
}

void TestPreviewRunner::copyNames_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QByteArray("/a/b/main.c") << QStringLiteral("main.c");
    // Names that decode as UTF-8 are kept as they are, spaces and a leading dash included.
    QTest::newRow("utf-8") << QByteArray("/a/示例 文件.cpp") << QString::fromUtf8("示例 文件.cpp");
    QTest::newRow("dash") << QByteArray("/a/-bad.c") << QStringLiteral("-bad.c");
    // A name with a Latin-1 byte becomes preview with its own suffix.
    QTest::newRow("latin-1") << QByteArray("/a/caf\xe9.h") << QStringLiteral("preview.h");
    // When the suffix itself is undecodable, the copy falls back to preview.c.
    QTest::newRow("latin-1 suffix") << QByteArray("/a/x.\xe9") << QStringLiteral("preview.c");
}

void TestPreviewRunner::copyNames()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, name);
    QCOMPARE(previewCopyName(path), name);
}

QTEST_GUILESS_MAIN(TestPreviewRunner)
#include "tst_previewrunner.moc"
