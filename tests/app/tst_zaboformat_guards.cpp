// zabo-format as a process where an editor, a hook or a hostile repository meets it: a buffer that
// always comes back, profiles that cannot hang a run or leak a file, colours as the user asks, and
// --in-place that keeps what it promises.
#include "ChildProcesses.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The formatter under test, whose path the build supplies as ZABO_FORMAT_PATH; every run in this
// file starts it.
const QString Program = QStringLiteral(ZABO_FORMAT_PATH);
// Far beyond any run of these tests; only a real hang reaches it.
constexpr int HangMilliseconds = 600 * 1000;

using Run = ChildRun;

// Reads a file by name from the benchmark directory the build supplies as ZABO_BENCH_DATA.
QByteArray benchFile(const QString &name)
{
    return readAll(QStringLiteral(ZABO_BENCH_DATA) + QLatin1Char('/') + name);
}

// A source that keeps indent busy for many seconds with SlowProfile (about 15 s on a quiet machine):
// a real file many times over.
QByteArray largeSource()
{
    // 400 copies of the same file back to back, so the size and the time indent needs both grow
    // with the count.
    return benchFile(QStringLiteral("gun.c")).repeated(400);
}

// The widest columns a profile may ask for: indent pads every declaration and comment to them.
const QByteArray SlowProfile = "-kr -di1000 -c1000 -cd1000";

} // namespace

// Before each test, init gives a fresh scratch tree: src as every run's working directory, home
// and home/.config as HOME and XDG_CONFIG_HOME, and an empty .git so the tree reads as a
// repository's top. A second temporary directory holds a file outside that tree. Tests write
// sources and profiles with write(), start the formatter through format(), and check the exit
// code, standard error and the bytes that come back.
class TestZaboFormatGuards : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;
    // Holds the file named secrets that a linked profile points at; no run may echo its contents.
    std::unique_ptr<QTemporaryDir> m_elsewhere; // outside the scratch repository

    QString path(const QString &relative) const { return m_work->filePath(relative); }
    // Creates the parent directories first, so nested names such as src/.indent.pro work. A failed
    // QVERIFY here returns from this helper only, and the calling test goes on.
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        QVERIFY(writeAll(path(relative), bytes));
    }
    // HOME and XDG_CONFIG_HOME point into the scratch tree, so the user's own configuration takes
    // no part. NO_COLOR is removed so every colour case starts from unset.
    QProcessEnvironment scratchEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        environment.remove(QStringLiteral("NO_COLOR"));
        return environment;
    }

    // An empty environment stands for scratchEnvironment(). Callers pass one only to override it,
    // and one built from scratchEnvironment() is never empty.
    Run format(const QStringList &arguments, const QByteArray &input = QByteArray(),
               const QProcessEnvironment &environment = QProcessEnvironment())
    {
        QProcess process;
        // From src, relative names such as a.c and the profile src/.indent.pro are what the
        // formatter finds.
        process.setWorkingDirectory(path(QStringLiteral("src")));
        process.setProcessEnvironment(environment.isEmpty() ? scratchEnvironment() : environment);
        process.start(Program, arguments);
        // QProcess buffers the input until the child reads it. Closing the write channel gives the
        // formatter its end of input, so a run that reads "-" can finish.
        process.write(input);
        process.closeWriteChannel();
        // HangMilliseconds is the limit for the whole run.
        return finishedRun(process, HangMilliseconds);
    }

private slots:
    // Runs before every test function. Resetting the unique_ptr removes the previous test's tree,
    // so no profile or leftover carries over.
    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(path(QStringLiteral("home/.config"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("src"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral(".git")))); // the scratch tree is a repository's top
        m_elsewhere = std::make_unique<QTemporaryDir>();
        // A known text, so a test can check that standard error never carries it.
        QVERIFY(writeAll(m_elsewhere->filePath(QStringLiteral("secrets")), "hunter2-password-of-root\n"));
    }

    // Every row must end with status 2, carry its reason on standard error, and give the input
    // back byte for byte.
    void everyFailureGivesTheBufferBack_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("profile"); // "dir": a directory at the profile's name
        QTest::addColumn<QByteArray>("input");   // empty: an untidy source
        QTest::addColumn<QByteArray>("reason");

        // With --style file the formatter reads src/.indent.pro. --stdin-name names the piped
        // buffer a.c, so messages can name it.
        const QStringList file{"--style", "file", "--stdin-name", "a.c"};
        QTest::newRow("an unknown option") << QStringList{"--bogus", "-"} << QByteArray("-kr") << QByteArray()
                                           << QByteArray("unknown option \"--bogus\"");
        QTest::newRow("an unknown style") << QStringList{"--style", "nope", "-"} << QByteArray("-kr")
                                          << QByteArray() << QByteArray("no style is named \"nope\"");
        QTest::newRow("a missing --config")
            << QStringList{"--config", "/nonexistent/styles.dat", "-"} << QByteArray("-kr") << QByteArray()
            << QByteArray("cannot read the style file");
        // A file name among the profile's words is refused rather than taken as a file to format.
        QTest::newRow("a bad word in the profile") << file + QStringList{"-"} << QByteArray("-kr victim.c")
                                                   << QByteArray() << QByteArray("is not an option");
        QTest::newRow("a profile ending in -T") << file + QStringList{"-"} << QByteArray("-kr -T")
                                                << QByteArray() << QByteArray("\"-T\" at the end");
        QTest::newRow("a profile ending in -l") << file + QStringList{"-"} << QByteArray("-kr -l")
                                                << QByteArray() << QByteArray("\"-l\" at the end");
        QTest::newRow("a profile that is a directory") << file + QStringList{"-"} << QByteArray("dir")
                                                       << QByteArray() << QByteArray("not a regular file");
        QTest::newRow("a profile linked to secrets")
            << file + QStringList{"-"} << QByteArray("link") << QByteArray()
            << QByteArray("a link to a file outside");
        // 2000000000 still fits in a 32-bit int, so this row is refused for its layout width, not
        // for a number that cannot be read.
        QTest::newRow("a profile beyond any layout")
            << file + QStringList{"-"} << QByteArray("-kr -di2000000000") << QByteArray()
            << QByteArray("is beyond any sensible layout");
        // The argument to -l is written in non-ASCII digit characters, which must be refused with
        // a call for ASCII digits.
        QTest::newRow("Unicode digits") << file + QStringList{"-"} << QByteArray("-kr -l \xd9\xa8\xd9\xa0")
                                        << QByteArray() << QByteArray("ASCII digits");
        // The test removes .git for this row only, so the scratch tree is no longer a repository's
        // top.
        QTest::newRow("--since outside a git repository")
            << file + QStringList{"--since", "HEAD", "-"} << QByteArray("-kr") << QByteArray()
            << QByteArray("--since needs a git work tree");
        QTest::newRow("no option of indent") << file + QStringList{"-"} << QByteArray("-kr --no-such-option")
                                             << QByteArray() << QByteArray("is no option of indent (word 2)");
        // One second against the roughly fifteen seconds SlowProfile needs on largeSource().
        QTest::newRow("indent out of time")
            << file + QStringList{"--time-limit", "1", "-"} << SlowProfile << largeSource()
            << QByteArray("a.c: not formatted: indent ran longer than the time limit of 1 s on it");
        // "int  x;\n" is 8 bytes, and 8 × 9 × 1024 × 1024 bytes is 72 MiB, past the 64 MiB limit.
        QTest::newRow("more than 64 MiB") << file + QStringList{"-"} << QByteArray("-kr")
                                          << QByteArray("int  x;\n").repeated(9 * 1024 * 1024)
                                          << QByteArray("more than 64 MiB on standard input");
    }

    // An editor that pipes its buffer through gets it back unchanged, whatever went wrong.
    void everyFailureGivesTheBufferBack()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, reason);
        // Matched by the row's tag, because that row differs only in its arguments.
        if (QTest::currentDataTag() == QByteArrayLiteral("--since outside a git repository"))
            QVERIFY(QDir(path(QStringLiteral(".git"))).removeRecursively());
        // "dir" puts a directory where the profile should be, "link" makes the profile a symbolic
        // link to the secrets file outside the tree, and any other value is written as the
        // profile's text plus a newline.
        if (profile == "dir")
            QVERIFY(QDir().mkpath(path(QStringLiteral("src/.indent.pro"))));
        else if (profile == "link")
            QVERIFY(::symlink(QFile::encodeName(m_elsewhere->filePath(QStringLiteral("secrets"))).constData(),
                              QFile::encodeName(path(QStringLiteral("src/.indent.pro"))).constData()) == 0);
        else
            write(QStringLiteral("src/.indent.pro"), profile + '\n');
        // An empty input stands for an untidy one-line function, so a formatter that did run would
        // change it and the comparison below would catch it.
        if (input.isEmpty())
            input = "static int count(const char*s){int n=0;while(*s++)n++;return n;}\n";
        const Run run = format(arguments, input);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(reason), run.err.constData());
        // Holds even for the linked profile: reading a file through the link must not print its
        // contents.
        QVERIFY2(!run.err.contains("hunter2"), run.err.constData());
        // Sizes go through QCOMPARE and the bytes through QVERIFY, so a mismatch in the 72 MiB row
        // reports two sizes rather than the buffers.
        QCOMPARE(run.out.size(), input.size());
        QVERIFY(run.out == input);
    }

    // No scratch space at all: not even the formatter can be put in place, and the buffer comes back.
    void aFullScratchSpaceGivesTheBufferBack()
    {
        // Skips rather than replacing /dev/shm for the whole machine.
        if (!SmallFileSystem::hasPrivateMounts())
            QSKIP("no mount namespace of our own: /dev/shm cannot be replaced for this test alone");
        const SmallFileSystem shm(QStringLiteral("/dev/shm"), 64 * 1024);
        QVERIFY(QDir().mkpath(path(QStringLiteral("tmp"))));
        const SmallFileSystem scratch(path(QStringLiteral("tmp")), 64 * 1024);
        if (!shm.isMounted() || !scratch.isMounted())
            QSKIP("cannot mount a small tmpfs here");
        // Both places the formatter could put scratch files are filled before it starts.
        SmallFileSystem::fill(shm.path());
        SmallFileSystem::fill(scratch.path());
        QProcessEnvironment environment = scratchEnvironment();
        // TMPDIR names the full mount. XDG_RUNTIME_DIR is removed, so no runtime directory offers
        // another place.
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        const QByteArray input = "int  main(){return 0;}\n";
        const Run run = format({"--style", "GNU", "-"}, input, environment);
        // Only the message prefix is required, not which step could not be done.
        QVERIFY2(run.exitCode == 2 && run.err.contains("zabo-format: cannot "), run.err.constData());
        QCOMPARE(run.out, input);
    }

    // The README's vim line saves the buffer as it was when zabo-format refuses to format it.
    void vimKeepsItsBufferWhenFormattingFails_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::newRow("a bad word") << QByteArray("-kr victim.c\n");
        QTest::newRow("a profile ending in -l") << QByteArray("-kr -l\n");
        // With no profile at all, the formatter must still give the buffer back.
        QTest::newRow("no profile at all") << QByteArray();
    }

    void vimKeepsItsBufferWhenFormattingFails()
    {
        QFETCH(QByteArray, profile);
        // vim.tiny is preferred, and a full vim is the fallback.
        QString vim = QStandardPaths::findExecutable(QStringLiteral("vim.tiny"));
        if (vim.isEmpty())
            vim = QStandardPaths::findExecutable(QStringLiteral("vim"));
        // what the README promises is tested wherever tools/install-deps.sh ran: no silent skip
        QVERIFY2(!vim.isEmpty(), "vim is needed: tools/install-deps.sh installs vim-tiny");
        // Without a profile of its own, a .indent.pro in any parent of the scratch tree would be
        // found instead, so the row is skipped rather than testing another profile.
        if (profile.isEmpty()) {
            for (QDir up(m_work->path()); !up.isRoot(); up.cdUp()) {
                if (QFileInfo::exists(up.filePath(QStringLiteral(".indent.pro"))))
                    QSKIP("a .indent.pro above the temporary directory");
            }
        } else {
            write(QStringLiteral("src/.indent.pro"), profile);
        }
        const QByteArray source = "int  main(){return 0;}\n";
        write(QStringLiteral("src/a.c"), source);
        QProcessEnvironment environment = scratchEnvironment();
        // The formatter's own directory goes first on PATH, so vim's command line finds
        // zabo-format by name.
        environment.insert(QStringLiteral("PATH"), QFileInfo(Program).absolutePath() + QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        QProcess editor;
        editor.setProcessEnvironment(environment);
        editor.setWorkingDirectory(path(QStringLiteral("src")));
        // Standard input from the null device, so vim in -Es mode never waits on the test's input.
        editor.setStandardInputFile(QProcess::nullDevice());
        // the README's line, as printed
        editor.start(vim, {"-u", "NONE", "-i", "NONE", "-N", "-n", "-Es", "-c",
                           "%!zabo-format --style file --stdin-name % - 2>/dev/null", "-c", "wq", "a.c"});
        QVERIFY(editor.waitForFinished(HangMilliseconds));
        // vim writes the buffer after the filter ran, so the file still holding the source proves
        // the filter gave back exactly its input.
        QCOMPARE(readAll(path(QStringLiteral("src/a.c"))), source);
    }

    // A stored "K&&R" is "K&R" to a person typing it.
    void kAndRIsNamedAsWritten()
    {
        write(QStringLiteral("src/a.c"), "int  main(){return 0;}\n");
        // Both spellings must be accepted and give the same output.
        const Run stored = format({"--style", "K&&R", "a.c"});
        const Run written = format({"--style", "K&R", "a.c"});
        QCOMPARE(stored.exitCode, 0);
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.out, stored.out);
    }

    // The rows cover terminal against pipe, NO_COLOR set, empty or unset, and each form of
    // --color.
    void colourAsAsked_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("noColour"); // "-": unset
        QTest::addColumn<QString>("choice");   // empty: no --color
        QTest::addColumn<bool>("coloured");
        QTest::newRow("a terminal") << true << "-" << QString() << true;
        QTest::newRow("a terminal, NO_COLOR") << true << "1" << QString() << false;
        // An empty NO_COLOR counts as unset, so a terminal still gets colour.
        QTest::newRow("a terminal, NO_COLOR empty") << true << "" << QString() << true;
        // An explicit --color=always outranks NO_COLOR.
        QTest::newRow("a terminal, NO_COLOR, always") << true << "1"
                                                      << "--color=always" << true;
        QTest::newRow("a terminal, never") << true << "-"
                                           << "--color=never" << false;
        QTest::newRow("a terminal, auto") << true << "-"
                                          << "--color=auto" << true;
        QTest::newRow("a pipe") << false << "-" << QString() << false;
        QTest::newRow("a pipe, always") << false << "-"
                                        << "--color=always" << true;
        // A bare --color acts as --color=always, even on a pipe.
        QTest::newRow("a pipe, --color alone") << false << "-"
                                               << "--color" << true;
    }

    void colourAsAsked()
    {
        QFETCH(bool, terminal);
        QFETCH(QString, noColour);
        QFETCH(QString, choice);
        QFETCH(bool, coloured);
        write(QStringLiteral("src/a.c"), "int  main(){return 0;}\n");
        QProcessEnvironment environment = scratchEnvironment();
        // "-" leaves NO_COLOR removed, as scratchEnvironment() left it; an empty string sets it to
        // an empty value.
        if (noColour != QLatin1String("-"))
            environment.insert(QStringLiteral("NO_COLOR"), noColour);
        // A --diff of the untidy file always has hunk headers, where colour can show.
        QStringList arguments{"--style", "GNU", "--diff", "a.c"};
        if (!choice.isEmpty())
            arguments.prepend(choice);
        Run run;
        // script runs the command under a pseudo-terminal, so the formatter's standard output is a
        // terminal. -q keeps script quiet, -e returns the child's status, -c gives the command,
        // and /dev/null takes the typescript. The command is joined with spaces, which holds only
        // while no argument contains one.
        if (terminal) {
            const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
            if (script.isEmpty())
                QSKIP("script(1) is needed to give zabo-format a terminal");
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setWorkingDirectory(path(QStringLiteral("src")));
            process.start(
                script, {"-qec", Program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')), "/dev/null"});
            QVERIFY(process.waitForFinished(HangMilliseconds));
            // Only the output is kept; run.exitCode stays at its default in this branch.
            run.out = process.readAllStandardOutput();
        } else {
            run = format(arguments, {}, environment);
        }
        // "@@" shows a diff was printed at all; ESC followed by '[' starts an ANSI colour
        // sequence.
        QVERIFY2(run.out.contains("@@"), run.out.constData());
        QCOMPARE(run.out.contains("\033["), coloured);
    }

    // A run that outlasts the time limit names the file indent was formatting and leaves the rest whole.
    void theTimeLimitNamesTheFile()
    {
        // One run formats a file too large for the limit and a small one, in that order.
        write(QStringLiteral("src/.indent.pro"), SlowProfile + '\n');
        write(QStringLiteral("src/big.c"), largeSource());
        write(QStringLiteral("src/small.c"), "int  x;\n");
        // One second against the roughly fifteen seconds that big.c needs.
        const Run run = format({"--style", "file", "--in-place", "--time-limit", "1", "big.c", "small.c"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("big.c: not formatted: indent ran longer than the time limit of 1 s on it"),
                 run.err.constData());
        QVERIFY2(run.err.contains("reformatted small.c"), run.err.constData());
        // big.c must be untouched and small.c reformatted, even though the run as a whole ends
        // with status 2.
        QCOMPARE(readAll(path(QStringLiteral("src/big.c"))), largeSource());
        QVERIFY(readAll(path(QStringLiteral("src/small.c"))) != "int  x;\n");
    }

    // A non-root user's set-user-ID and set-group-ID bits outlive --in-place: the mode is set after
    // the bytes, which would clear them.
    void inPlaceKeepsSetIdBitsForAnyUser()
    {
        // 65534 below is the user and group nobody, as the skip message says.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (::geteuid() != 0 || setpriv.isEmpty())
            QSKIP("needs root and setpriv to run zabo-format as the user nobody");
        // QTemporaryDir creates its directory for its owner only. 0755 lets nobody reach src.
        QVERIFY(::chmod(QFile::encodeName(m_work->path()).constData(), 0755) == 0);
        write(QStringLiteral("src/a.c"), "int  main(){return 0;}\n");
        const QByteArray directory = QFile::encodeName(path(QStringLiteral("src")));
        const QByteArray file = QFile::encodeName(path(QStringLiteral("src/a.c")));
        // nobody owns the directory and the file, so the run as nobody can write beside a.c and
        // set the file's mode.
        QVERIFY(::chown(directory.constData(), 65534, 65534) == 0);
        QVERIFY(::chown(file.constData(), 65534, 65534) == 0);
        // 06755 is set-user-ID (04000) plus set-group-ID (02000) plus rwxr-xr-x (0755).
        QVERIFY(::chmod(file.constData(), 06755) == 0);
        QProcess process;
        QProcessEnvironment environment = scratchEnvironment();
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path(QStringLiteral("src")));
        // setpriv sets the real and effective user and group to nobody and drops supplementary
        // groups before starting the formatter.
        process.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", Program, "--style", "GNU",
                                "--in-place", "a.c"});
        QVERIFY(process.waitForFinished(HangMilliseconds));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        struct stat status;
        QVERIFY(::stat(file.constData(), &status) == 0);
        // The 07777 mask keeps the permission and special bits and drops the file-type bits, so
        // exactly 06755 must remain.
        QCOMPARE(status.st_mode & 07777, mode_t(06755));
        QVERIFY(readAll(path(QStringLiteral("src/a.c"))) != "int  main(){return 0;}\n");
    }

    // What a killed run left beside a source goes with the next run; nothing else does.
    void aKilledRunsFileBesideASourceIsRemoved()
    {
        write(QStringLiteral("src/a.c"), "int  main(){return 0;}\n");
        // The child forked here is killed and reaped below, which gives the pid of a process that
        // no longer runs.
        const pid_t killed = ::fork();
        // The child only waits for a signal. _exit skips the parent's exit handlers and Qt state
        // in the copy.
        if (killed == 0) {
            ::pause();
            ::_exit(0);
        }
        QVERIFY(killed > 0);
        QVERIFY(::kill(killed, SIGKILL) == 0);
        QCOMPARE(::waitpid(killed, nullptr, 0), killed);
        // A leftover named after the dead pid must go; the same name with this test's pid belongs
        // to a live process and must stay.
        const QString dead = QStringLiteral("src/.a.c.zabo-%1-00000000k3x9z").arg(killed);
        const QString alive = QStringLiteral("src/.a.c.zabo-%1-00000000k3x9z").arg(::getpid());
        // These only look like leftovers and must survive: one has no pid at all, one has "backup"
        // where the random part goes, and one sits beside b.c, which does not exist.
        const QStringList others = {
            QStringLiteral("src/.a.c.zabo-k3x9"),
            // a user's own files that only look like it: a short random part, no file they replace
            QStringLiteral("src/.config.zabo-%1-backup").arg(killed),
            QStringLiteral("src/.b.c.zabo-%1-00000000k3x9z").arg(killed),
        };
        // Every candidate gets the same partial content.
        for (const QString &leftover : QStringList{dead, alive} + others)
            write(leftover, "half a file");
        const Run run = format({"--style", "GNU", "--in-place", "a.c"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(!QFileInfo::exists(path(dead)));
        QVERIFY(QFileInfo::exists(path(alive)));
        for (const QString &other : others)
            QVERIFY2(QFileInfo::exists(path(other)), qPrintable(other));
    }
};

// A QCoreApplication main, with no GUI.
QTEST_GUILESS_MAIN(TestZaboFormatGuards)
#include "tst_zaboformat_guards.moc"
