// zabo-format --infer run as the process a script starts, and its engine stopped from within.
#include "CellTable.h"
#include "ChildProcesses.h"
#include "HangLimit.h"
#include "IndentProfile.h"
#include "InferCommand.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

namespace {

// exitCode stays -1 when the run timed out or did not exit normally, and out and err then stay
// empty after a timeout.
struct Invocation
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The directory comes from the ZABO_TEST_DATA environment variable at run time, unlike the
// benchmark directory, which the build supplies.
QByteArray fixture(const char *name)
{
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

// The display variables are removed so no graphical platform is reached. INDENT_PROFILE, the
// variable GNU indent reads for its profile, defaults to /dev/null, so no profile of the user's is
// read.
QProcessEnvironment serverEnvironment(const QString &profile = QStringLiteral("/dev/null"))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("INDENT_PROFILE"), profile);
    return environment;
}

// Exit code, standard output and standard error in one text, as the message of a failed QVERIFY2.
QByteArray describe(const Invocation &invocation)
{
    return "exit " + QByteArray::number(invocation.exitCode) + "\n--- stdout\n" + invocation.out +
           "\n--- stderr\n" + invocation.err;
}

} // namespace

// initTestCase deploys an indent once for the whole class into m_deployed; init gives each test a
// fresh m_work. infer() runs zabo-format in m_work and collects its status and streams;
// formatWith() runs the deployed indent directly, to check a learnt parameter line against a file.
class TestZaboFormatInfer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_deployed.isValid());
        // An empty path means the deployment failed.
        m_indent = deployedFormatter(m_deployed.path());
        QVERIFY(!m_indent.isEmpty());
    }

    void init()
    {
        m_work.reset(new QTemporaryDir);
        QVERIFY(m_work->isValid());
    }

    void itPrintsTheStyleAFileIsInAndWhatItStillChanges()
    {
        // kr.c is already in a style, since indent wrote it with -kr -nut -ncs.
        const QByteArray text = formatWith(fixture("options_sample.c"), "-kr -nut -ncs");
        QVERIFY(writeAll(m_work->filePath("kr.c"), text));
        const Invocation run = infer({"--infer", "kr.c"});
        QVERIFY2(run.exitCode == 0, describe(run));
        const QList<QByteArray> lines = run.out.split('\n');
        // One parameter line, one score line, and an empty third part after the final newline.
        QCOMPARE(lines.size(), 3);
        // The learnt parameters must leave the file exactly as it is.
        QCOMPARE(formatWith(text, QString::fromUtf8(lines.at(0))), text);
        QVERIFY2(lines.at(1).startsWith("0 changed lines in 1 file (best built-in style \""), lines.at(1));
        QVERIFY2(run.err.isEmpty(), run.err);
    }

    // An ordinary profile that disagrees with the file, and a FIFO, which blocks any reader until
    // a writer opens it.
    void aUsersProfileTakesNoPartInTheStyleLearnt_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a profile that would change every line") << false;
        QTest::newRow("a FIFO as the profile") << true;
    }

    void aUsersProfileTakesNoPartInTheStyleLearnt()
    {
        // the learnt style is written out as a profile of its own, where no other profile adds to it
        QFETCH(bool, fifo);
        const QString profile = m_work->filePath("user.pro");
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0600), 0);
        else
            QVERIFY(writeAll(profile, "-i8 -bl -bli4 -ut -ts8\n"));
        const QByteArray text = formatWith(fixture("options_sample.c"), "-kr -nut -ncs");
        QVERIFY(writeAll(m_work->filePath("kr.c"), text));
        // The profile reaches the formatter as INDENT_PROFILE.
        const Invocation run = infer({"--infer", "kr.c"}, profile);
        QVERIFY2(run.exitCode == 0, describe(run));
        QCOMPARE(formatWith(text, QString::fromUtf8(run.out.split('\n').at(0))), text);
        QVERIFY2(run.out.split('\n').at(1).startsWith("0 changed lines in 1 file"), describe(run));
    }

    void withPrintProfileItPrintsTheProposalAsAProfile()
    {
        QVERIFY(writeAll(m_work->filePath("a.c"), fixture("untidy.c")));
        // The same file learnt twice, once plain and once printed as a profile, so the two outputs
        // can be compared.
        const Invocation plain = infer({"--infer", "a.c"});
        const Invocation profile = infer({"--print-profile", "--infer", "a.c"});
        QVERIFY2(plain.exitCode == 0, describe(plain));
        QVERIFY2(profile.exitCode == 0, describe(profile));
        // The printed profile opens with its comment header.
        QVERIFY2(profile.out.startsWith(QString::fromUtf8("/* Zabo 风格：从代码推断，改动 ").toUtf8()),
                 profile.out);
        // The option states parsed from the printed profile must equal those of the plain run's
        // parameter line.
        const CheckStates proposed = checkStatesFor(QString::fromUtf8(plain.out.split('\n').first()));
        QCOMPARE(parseIndentProfile(QString::fromUtf8(profile.out)).checks, proposed);
        // the score goes to standard error, where it does not spoil the profile
        QVERIFY2(profile.err.contains(plain.out.split('\n').at(1)), profile.err);
    }

    // the whole profile, saved where --style file finds it, changes exactly the lines it promised
    void theWholeProfileRoundTripsThroughStyleFile()
    {
        // Two bench files go into the tree, one in a subdirectory; section(u'/', -1) keeps the
        // last part, so sub/gzlog.c is read as gzlog.c from the bench directory.
        QVERIFY(QDir(m_work->path()).mkpath("tree/sub"));
        for (const char *name : {"enough.c", "sub/gzlog.c"}) {
            const QString file = QString::fromLatin1(name);
            QVERIFY(writeAll(m_work->filePath("tree/" + file),
                             readAll(QStringLiteral(ZABO_BENCH_DATA "/") + file.section(u'/', -1))));
        }
        // -r takes in tree/sub as well.
        const Invocation learnt = infer({"--infer", "--all-options", "--print-profile", "-r", "tree"});
        QVERIFY2(learnt.exitCode == 0, describe(learnt));
        QVERIFY2(
            learnt.out.startsWith(QString::fromUtf8("/* Zabo 风格：从代码推断（全部选项），改动 ").toUtf8()),
            learnt.out);
        // The first capture is the promised number of changed lines, the second the catalogue-rows
        // figure; the promise must be below that figure.
        const QRegularExpression score(
            QStringLiteral("(\\d+) changed lines in 2 files \\(catalogue rows: (\\d+); best built-in"));
        const QRegularExpressionMatch scored = score.match(QString::fromUtf8(learnt.err));
        QVERIFY2(scored.hasMatch(), learnt.err);
        const int promised = scored.captured(1).toInt();
        QVERIFY2(promised < scored.captured(2).toInt(), learnt.err);
        // Saved as tree/.indent.pro, where --style file will find it.
        QVERIFY(writeAll(m_work->filePath("tree/.indent.pro"), learnt.out));

        // --check exits with status 1 when files would change, and must report exactly the
        // promised count.
        const Invocation checked = infer({"--style", "file", "--check", "-r", "tree"});
        QVERIFY2(checked.exitCode == 1, describe(checked));
        QVERIFY2(checked.err.contains("2 of 2 files would be reformatted (profile tree/.indent.pro), " +
                                      QByteArray::number(promised) + " changed lines"),
                 describe(checked));
    }

    // What --infer promises is what --check with the profile it prints then reports, to the line: for
    // every file of the benchmarks, and for a tree of installed headers large enough to be learnt from
    // a sample, whose largest files are heard through their leading parts.
    void thePromiseIsWhatCheckCounts_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("allOptions");
        // One row per benchmark .c file, one row with all three files and all options, and one
        // with installed headers.
        const QDir bench(QStringLiteral(ZABO_BENCH_DATA));
        for (const QString &name : bench.entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(name)) << QStringList{bench.filePath(name)} << false;
        QTest::newRow("every benchmark file, all options")
            << QStringList{bench.filePath("enough.c"), bench.filePath("gun.c"), bench.filePath("gzlog.c")}
            << true;
        // every third header of /usr/include, up to 300 KB: more than a sample reads
        QStringList headers;
        qint64 bytes = 0;
        const QDir include(QStringLiteral("/usr/include"));
        const QStringList names = include.entryList({QStringLiteral("*.h")}, QDir::Files, QDir::Name);
        // Indexes 0, 3, 6 and on, until the sizes reach 300 × 1024 = 307200 bytes; the last header
        // may carry the total past that.
        for (qsizetype index = 0; index < names.size() && bytes < 300 * 1024; index += 3) {
            headers.append(include.filePath(names.at(index)));
            bytes += QFileInfo(headers.last()).size();
        }
        QTest::newRow("a sampled tree of installed headers") << headers << false;
    }

    void thePromiseIsWhatCheckCounts()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, allOptions);
        QVERIFY(QDir(m_work->path()).mkpath("tree"));
        // Copied flat by file name into tree, so no -r is needed below.
        for (const QString &file : files)
            QVERIFY(QFile::copy(file, m_work->filePath("tree/" + QFileInfo(file).fileName())));
        QList<QByteArray> arguments{"--infer", "--print-profile", "tree"};
        if (allOptions)
            arguments.prepend("--all-options");
        const Invocation learnt = infer(arguments);
        QVERIFY2(learnt.exitCode == 0, describe(learnt));
        // The pattern allows "line" and "file" in the singular.
        const QRegularExpression score(QStringLiteral("(\\d+) changed lines? in (\\d+) files?"));
        const QRegularExpressionMatch scored = score.match(QString::fromUtf8(learnt.err));
        QVERIFY2(scored.hasMatch(), learnt.err);
        QCOMPARE(scored.captured(2).toInt(), files.size());
        QVERIFY(writeAll(m_work->filePath("tree/.indent.pro"), learnt.out));

        const Invocation checked = infer({"--style", "file", "--check", "tree"});
        const int promised = scored.captured(1).toInt();
        // A promise of 0 means --check must find nothing to change and exit 0; otherwise it must
        // exit 1 and cite the same count.
        if (promised == 0) {
            QVERIFY2(checked.exitCode == 0, describe(checked));
            return;
        }
        QVERIFY2(checked.exitCode == 1, describe(checked));
        // The count follows the closing parenthesis of the profile's name, as in "(profile
        // tree/.indent.pro), 5 changed lines".
        QVERIFY2(checked.err.contains("), " + QByteArray::number(promised) + " changed line"),
                 describe(checked));
    }

    void aDirectoryStandsForItsSourcesAndRDescends()
    {
        QVERIFY(QDir(m_work->path()).mkpath("tree/sub"));
        QVERIFY(writeAll(m_work->filePath("tree/sub/a.c"), fixture("untidy.c")));
        // The only source is in tree/sub, so without -r no file is found and the run fails with
        // status 2.
        const Invocation flat = infer({"--infer", "tree"});
        QCOMPARE(flat.exitCode, 2);
        QVERIFY2(flat.err.contains("tree: warning: no .c, .h, .cpp or .hpp file found (-r descends"),
                 flat.err);
        QVERIFY2(flat.err.contains("no source file to learn a style from"), flat.err);
        QVERIFY(flat.out.isEmpty());
        // With -r the same tree is learnt from.
        const Invocation deep = infer({"--infer", "-r", "tree"});
        QVERIFY2(deep.exitCode == 0, describe(deep));
    }

    void aFileIndentCannotParseIsNamedAndLeftOut_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("error");
        // Each row names a fixture and the start of indent's error for it, with its line number.
        QTest::newRow("it ends inside a block") << QByteArray("unparsable.c") << QByteArray(":7: Error:");
        QTest::newRow("else else") << QByteArray("else_else.c") << QByteArray(":6: Error:Unmatched 'else'");
        QTest::newRow("a stray #endif")
            << QByteArray("stray_endif.c") << QByteArray(":3: Error:Unmatched #endif");
    }

    void aFileIndentCannotParseIsNamedAndLeftOut()
    {
        // indent's output for such a file follows its confusion, not a style: it would only mislead
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, error);
        QVERIFY(QDir(m_work->path()).mkpath("tree"));
        // The tree holds one file that parses cleanly, beside the one that does not.
        const QByteArray text = formatWith(fixture("options_sample.c"), "-kr -nut -ncs");
        QVERIFY(writeAll(m_work->filePath("tree/kr.c"), text));
        QVERIFY(writeAll(m_work->filePath("tree/" + QString::fromLatin1(name)), fixture(name.constData())));
        const Invocation run = infer({"--infer", "tree"});
        QVERIFY2(run.exitCode == 0, describe(run));
        // learnt from the one clean file, which the answer leaves as it is; promised over both, as
        // --check counts them
        const QByteArray score = run.out.split('\n').at(1);
        // The score covers both files but says the style was learnt from one, with 0 changes
        // there.
        QVERIFY2(score.contains(" changed lines in 2 files (learnt from 1 of them: 0 there;"), describe(run));
        // A plain run prints a parameter line, not a profile, so its first line plus a newline is
        // saved as the profile.
        QVERIFY(writeAll(m_work->filePath("tree/.indent.pro"), run.out.split('\n').at(0) + '\n'));
        const Invocation checked = infer({"--style", "file", "--check", "tree"});
        // The score cut before " in 2 files", for example "5 changed lines", must appear in
        // --check's report after ", ".
        QVERIFY2(checked.err.contains(", " + score.left(score.indexOf(" in 2 files"))), describe(checked));
        // Removed again, leaving the tree as the first run saw it.
        QVERIFY(QFile::remove(m_work->filePath("tree/.indent.pro")));
        QVERIFY2(run.err.contains("tree/" + name + error), run.err);
        QVERIFY2(run.err.contains("tree/" + name +
                                  ": warning: indent could not parse it cleanly; left out of what is learnt"),
                 run.err);

        // with nothing else to learn from, it is learnt from all the same, and said so
        const Invocation alone = infer({"--infer", "tree/" + name});
        QVERIFY2(alone.exitCode == 0, describe(alone));
        QVERIFY2(alone.out.split('\n').at(1).contains(" in 1 file"), describe(alone));
        QVERIFY2(alone.err.contains("tree/" + name +
                                    ": warning: indent could not parse it cleanly; learnt from "
                                    "all the same, as no file parsed cleanly"),
                 alone.err);
    }

    // Each row must exit with status 2, name its problem on standard error and print nothing on
    // standard output.
    void badInputIsNamedWithStatusTwo_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("a missing file") << QList<QByteArray>{"--infer", "a.c", "missing.c"}
                                        << QByteArray("missing.c: No such file or directory");
        QTest::newRow("a pipe") << QList<QByteArray>{"--infer", "pipe.c"}
                                << QByteArray("pipe.c: warning: not a regular file, skipped");
        QTest::newRow("no path") << QList<QByteArray>{"--infer"} << QByteArray("no file or directory given");
        QTest::newRow("with a style") << QList<QByteArray>{"--infer", "--style", "GNU", "a.c"}
                                      << QByteArray("it takes no --style or --config");
        QTest::newRow("with another mode") << QList<QByteArray>{"--infer", "--check", "a.c"}
                                           << QByteArray("--infer and --check cannot be combined");
        QTest::newRow("all options without --infer") << QList<QByteArray>{"--all-options", "--check", "a.c"}
                                                     << QByteArray("--all-options goes with --infer");
    }

    void badInputIsNamedWithStatusTwo()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QByteArray, said);
        QVERIFY(writeAll(m_work->filePath("a.c"), fixture("untidy.c")));
        // The FIFO is made for every row, and only the "a pipe" row names it; reading it would
        // block, so it must be skipped.
        QVERIFY(::mkfifo(QFile::encodeName(m_work->filePath("pipe.c")).constData(), 0600) == 0);
        const Invocation run = infer(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said), describe(run));
        QVERIFY(run.out.isEmpty());
    }

    // A TMPDIR that names a missing directory, and one set to an empty value.
    void anyTmpdirLeavesAPlaceToLearnIn_data()
    {
        QTest::addColumn<QString>("temporary");
        QTest::newRow("a missing directory") << QStringLiteral("/nonexistent/zabo");
        QTest::newRow("empty") << QString();
    }

    // TMPDIR naming no directory, and no session runtime directory: /tmp and /dev/shm are still there
    void anyTmpdirLeavesAPlaceToLearnIn()
    {
        QFETCH(QString, temporary);
        QVERIFY(writeAll(m_work->filePath("a.c"), fixture("untidy.c")));
        QProcessEnvironment environment = serverEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_work->path());
        // Started directly rather than through infer(), which sets no TMPDIR or runtime directory
        // of its own.
        process.start(QStringLiteral(ZABO_FORMAT_PATH), {"--infer", "a.c"});
        QVERIFY(process.waitForFinished(HangMilliseconds));
        const QByteArray err = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, err.constData());
        QVERIFY(process.readAllStandardOutput().contains("changed line"));
    }

    void anInterruptedRunEndsWithStatus130()
    {
        QVERIFY(writeAll(m_work->filePath("a.c"), fixture("options_sample.c")));
        // its formatter, put in place in a runtime directory of this test's own, says the search begins
        const QString runtime = m_work->filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        // Owner-only permissions, as the XDG rules require of a session runtime directory.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = serverEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_work->path());
        process.start(QStringLiteral(ZABO_FORMAT_PATH), {"--infer", "a.c"});
        QVERIFY(process.waitForStarted());
        // A zabo-indent-* directory appearing in the runtime directory marks the moment to
        // interrupt.
        QVERIFY(
            QTest::qWaitFor([&] { return !QDir(runtime).entryList({"zabo-indent-*"}, QDir::Dirs).isEmpty(); },
                            HangMilliseconds));
        // a pid of 0 would signal this test's whole process group
        const qint64 pid = process.processId();
        // Checked before kill(), so the signal only goes to a running formatter.
        QVERIFY2(pid > 0 && process.state() == QProcess::Running, process.readAllStandardError());
        ::kill(pid_t(pid), SIGINT);
        QVERIFY(process.waitForFinished(HangMilliseconds));
        // 130 is 128 plus SIGINT's number, 2.
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(process.readAllStandardError().contains("interrupted; nothing was learnt"));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }

    // runInferCommand runs inside this process; stopRequested reports a stop once 500 ms have
    // passed, as a Ctrl-C would.
    void aStoppedRunLeavesNoProcessAndNoScratchCopy()
    {
        QVERIFY(writeAll(m_work->filePath("a.c"), fixture("options_sample.c")));
        QTemporaryDir scratch;
        FormatSetup setup;
        // Scratch files go under a directory the test can list afterwards.
        setup.scratchBase = scratch.path();
        QElapsedTimer clock;
        clock.start();
        // as after a Ctrl-C half a second in
        setup.stopRequested = [&clock] { return clock.elapsed() > 500; };
        FormatOptions options;
        options.mode = FormatOptions::Mode::Infer;
        options.paths = {QFile::encodeName(m_work->filePath("a.c"))};
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // Both streams write into in-memory buffers, so nothing reaches the terminal and the
        // output can be checked.
        FormatStreams streams{out, err};
        QCOMPARE(runInferCommand(options, setup, streams), 130);
        // No child process of this test may outlive the stopped run.
        QCOMPARE(childProcessCount(), 0);
        // Hidden entries are listed too, so no leftover escapes the check.
        QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(out.data().isEmpty());
    }

private:
    // Runs zabo-format in m_work with INDENT_PROFILE set to profile. Arguments are decoded with
    // the local 8-bit codec, as a shell would pass them.
    Invocation infer(const QList<QByteArray> &arguments,
                     const QString &profile = QStringLiteral("/dev/null")) const
    {
        QProcess process;
        process.setProcessEnvironment(serverEnvironment(profile));
        process.setWorkingDirectory(m_work->path());
        QStringList decoded;
        for (const QByteArray &argument : arguments)
            decoded.append(QString::fromLocal8Bit(argument));
        process.start(QStringLiteral(ZABO_FORMAT_PATH), decoded);
        Invocation result;
        // a run that blocks (a pipe read as a source) fails here instead of holding up the tests
        if (!process.waitForFinished(HangMilliseconds)) {
            // A run past the limit is killed and reaped, and the default Invocation, with exitCode
            // -1, is returned.
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash counts as -1, which no test expects.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // indent over a copy of text with parameterText, as the search runs it
    QByteArray formatWith(const QByteArray &text, const QString &parameterText) const
    {
        // Works on a copy in its own temporary directory, so the caller's text is never touched.
        QTemporaryDir directory;
        if (!writeAll(directory.filePath("copy.c"), text))
            return {};
        QProcess indent;
        indent.setWorkingDirectory(directory.path());
        QProcessEnvironment environment = serverEnvironment();
        // VERSION_CONTROL, read by GNU indent for its backups, is fixed here rather than left to
        // the caller's environment.
        environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
        indent.setProcessEnvironment(environment);
        // The file name comes first, then each word of parameterText, with empty words dropped.
        indent.start(m_indent, QStringList{"copy.c"} + parameterText.split(' ', Qt::SkipEmptyParts));
        // Any failure gives an empty array, which then fails the caller's comparison.
        if (!indent.waitForFinished(HangMilliseconds) || indent.exitCode() != 0)
            return {};
        return readAll(directory.filePath("copy.c"));
    }

    // Lives for the whole test class, so the path in m_indent stays valid for every test.
    QTemporaryDir m_deployed;
    QString m_indent;
    std::unique_ptr<QTemporaryDir> m_work;
};

// A QCoreApplication main, with no GUI.
QTEST_GUILESS_MAIN(TestZaboFormatInfer)
#include "tst_zaboformat_infer.moc"
