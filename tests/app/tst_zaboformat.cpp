// zabo-format run as the process a shell, a CI job or a hook starts: arguments as bytes, no display.
#include "CellTable.h"
#include "FormatCommand.h"
#include "FormatterRun.h"
#include "FormattingJob.h"
#include "JobScript.h"
#include "ScriptedPrompts.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment as a null-terminated array of "NAME=value" strings, which startFormat
// walks to build the child's.
extern char **environ;

// Lets FormatStage be a QTest data column, filled in the _data function and read back with QFETCH.
Q_DECLARE_METATYPE(FormatStage)

namespace {

using FileMap = QMap<QString, QByteArray>;

// What runFormat gives back: exitCode stays -1 when the process could not start, its input could
// not be written, or a signal ended it.
struct Invocation
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Kept as bytes so it can go straight into argv and to posix_spawn.
const QByteArray Program = ZABO_FORMAT_PATH;

// The path below ZABO_TEST_DATA; with that variable unset it becomes "/" followed by name.
QString dataPath(const QString &name)
{
    return qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + name;
}

QByteArray fixture(const QString &name)
{
    return readAll(dataPath(name));
}

// How a test starts zabo-format beyond its arguments.
struct Launch
{
    // What posix_spawn executes and what the child sees as argv[0]; withProgram swaps it for a
    // copy of zabo-format or for setpriv.
    QByteArray program = Program;
    QByteArray standardInput;   // fed to it by runFormat; empty: /dev/null
    QByteArray standardOutput;  // a file to write to; empty: captured
    int standardOutputFd = -1;  // a descriptor instead, such as a pipe's end
    QByteArrayList environment; // "NAME=value" replaces the inherited NAME; "NAME" alone removes it
};
using RunInput = Launch;

// Starts zabo-format in workingDirectory with the arguments as bytes and without DISPLAY or
// QT_QPA_PLATFORM, the way a server starts it; -1 when it could not start.
pid_t startFormat(const QByteArray &workingDirectory, const QList<QByteArray> &arguments,
                  const Launch &launch, const QByteArray &outPath, const QByteArray &errPath,
                  const QByteArray &inPath = "/dev/null")
{
    // argumentStore owns the bytes and argv only points into them, so both must live until
    // posix_spawn returns, which they do as locals.
    QList<QByteArray> argumentStore{launch.program};
    argumentStore += arguments;
    std::vector<char *> argv;
    for (QByteArray &argument : argumentStore)
        argv.push_back(argument.data());
    // argv and envp each end with a null pointer, as the exec family needs.
    argv.push_back(nullptr);
    QList<QByteArray> environmentStore;
    // An inherited entry is dropped when a Launch entry has the same name. split('=').first()
    // gives the name of both "NAME=value" and a bare "NAME": "TMPDIR=/x" drops "TMPDIR=/tmp" but
    // not "TMPDIR2=/tmp".
    const auto replaced = [&](const QByteArray &entry) {
        for (const QByteArray &given : launch.environment) {
            if (entry.startsWith(given.split('=').first() + '='))
                return true;
        }
        return false;
    };
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        // The child sees no display variables, so a run that tried to reach one would fail as on a
        // server.
        if (!entry.startsWith("DISPLAY=") && !entry.startsWith("QT_QPA_PLATFORM=") &&
            !entry.startsWith("WAYLAND_DISPLAY=") && !replaced(entry))
            environmentStore.append(entry);
    }
    // Bare names were only for removal; entries with '=' are added after the inherited ones are
    // filtered.
    for (const QByteArray &given : launch.environment) {
        if (given.contains('='))
            environmentStore.append(given);
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environmentStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The file actions run in the child between fork and exec, so the test process's own
    // descriptors and directory stay as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.constData(), O_RDONLY, 0);
    // A descriptor given in Launch is duplicated onto standard output; otherwise outPath is opened
    // for writing, created with mode 0600 when missing.
    if (launch.standardOutputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, launch.standardOutputFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT,
                                         0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT, 0600);
    // posix_spawn_file_actions_addchdir_np is a glibc extension: the working directory changes in
    // the child only.
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.constData());
    pid_t child = -1;
    // posix_spawn returns 0 on success and an error number otherwise; a null attribute pointer
    // means default attributes.
    const int spawned =
        ::posix_spawn(&child, launch.program.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Each with... helper returns a Launch with that one field set and every other field at its
// default.
Launch withProgram(const QByteArray &program)
{
    Launch launch;
    launch.program = program;
    return launch;
}

Launch withOutputTo(const QByteArray &standardOutput)
{
    Launch launch;
    launch.standardOutput = standardOutput;
    return launch;
}

Launch withEnvironment(const QByteArrayList &environment)
{
    Launch launch;
    launch.environment = environment;
    return launch;
}

// Runs zabo-format to its end; see startFormat.
// Standard error that holds nothing but zabo-format's one warning about C++-looking files.
bool onlyCppWarning(const QByteArray &err)
{
    // True for empty standard error, or for exactly one line that starts with the warning prefix
    // and holds the C++ phrase; two lines, even two such warnings, give false.
    return err.isEmpty() || (err.count('\n') == 1 && err.startsWith("zabo-format: warning: ") &&
                             err.contains(" like C++; indent formats C"));
}

// streams is a scratch directory for in, out and err; it is removed on return, after both outputs
// have been read.
Invocation runFormat(const QByteArray &workingDirectory, const QList<QByteArray> &arguments,
                     const Launch &launch = {})
{
    Invocation result;
    QTemporaryDir streams;
    // When Launch names a file for standard output the run writes there, and streams/out, never
    // written, is what result.out is read from.
    const QByteArray outPath =
        launch.standardOutput.isEmpty() ? QFile::encodeName(streams.filePath("out")) : launch.standardOutput;
    // Empty input means /dev/null, so a run reading "-" sees end-of-file at once.
    const QByteArray inPath =
        launch.standardInput.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(streams.filePath("in"));
    if (!launch.standardInput.isEmpty() && !writeAll(streams.filePath("in"), launch.standardInput))
        return result;
    const pid_t child = startFormat(workingDirectory, arguments, launch, outPath,
                                    QFile::encodeName(streams.filePath("err")), inPath);
    // A failed spawn returns the untouched result with exitCode -1.
    if (child < 0)
        return result;
    // Waits without a limit, so a run that never ends keeps the test waiting too.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A normal exit gives its status 0 to 255; an end by a signal gives -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readAll(streams.filePath("out"));
    result.err = readAll(streams.filePath("err"));
    return result;
}

// Runs a helper program (git, vim, pre-commit) to its end, failing the test when it would hang.
QProcess::ExitStatus runTool(QProcess &process, const QString &program, const QStringList &arguments,
                             const QString &workingDirectory)
{
    // Helpers get two minutes; on timeout the process is killed, reaped and reported as CrashExit,
    // so a caller comparing with NormalExit fails instead of hanging.
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(-1);
        return QProcess::CrashExit;
    }
    return process.exitStatus();
}

// The part of the README or of a page of the manual under heading, up to the next heading of its
// level or above.
QString readmeSection(const QString &heading)
{
    // The README and the manual lie two levels above the test data directory; the pages follow the
    // README in name order.
    QString readme = QString::fromUtf8(readAll(dataPath(QStringLiteral("../../README.md"))));
    const QDir manual(dataPath(QStringLiteral("../../docs/manual")));
    for (const QString &page : manual.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        readme += QLatin1Char('\n') + QString::fromUtf8(readAll(manual.filePath(page)));
    // The heading must fill a whole line after a line feed, so a heading on the very first line of
    // the README is not found.
    const qsizetype start = readme.indexOf(QLatin1Char('\n') + heading + QLatin1Char('\n'));
    if (start < 0)
        return QString();
    // The level is the run of '#' before the first space: "### In CI" gives "###", size 3, and the
    // pattern "\n#{1,3} ". A "#### " sub-heading does not match it and stays inside the section.
    const QString level = heading.section(QLatin1Char(' '), 0, 0);
    const QRegularExpression next(QStringLiteral("\n#{1,%1} ").arg(level.size()));
    // The search starts one character past start, so the heading's own line cannot end its
    // section.
    const qsizetype end = readme.indexOf(next, start + 1);
    return readme.mid(start, end < 0 ? -1 : end - start);
}

// The message a failing QVERIFY2 shows: exit code, then standard output and standard error under
// separate markers.
QByteArray describe(const Invocation &invocation)
{
    return "exit " + QByteArray::number(invocation.exitCode) + "\n--- stdout\n" + invocation.out +
           "\n--- stderr\n" + invocation.err;
}

// Every file below directory by relative path, hidden ones included.
FileMap filesIn(const QString &directory)
{
    // Keys are paths relative to directory and values the contents; a QMap keeps the keys sorted,
    // which the key-list comparisons below rely on. Subdirectories reached through a symbolic link
    // are not entered, while a link to a file is listed with its target's contents.
    FileMap files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(directory).relativeFilePath(path), readAll(path));
    }
    return files;
}

StyleRecord styleWith(const QString &name, const QList<const char *> &options)
{
    // Every flag starts at zero; each named option's catalogue row is set to 1.
    StyleFlags flags{};
    for (const char *option : options)
        flags[catalogueRowOf(option)] = 1;
    return makeStyleRecord(name, flags);
}

// Nanoseconds since the epoch, seconds times 10^9 plus the nanosecond part: 1000000000 s with 0 ns
// gives 10^18.
qint64 modificationTime(const QString &path)
{
    struct stat status;
    ::stat(QFile::encodeName(path).constData(), &status);
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

void setModificationTime(const QString &path, qint64 seconds)
{
    // Sets access and modification time both to seconds with 0 ns; flag 0 follows a symbolic link
    // to its target.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// A file at a path of raw bytes, which QString could not carry.
bool writeNamed(const QByteArray &path, const QByteArray &bytes)
{
    // Creates or truncates with mode 0644 (less the umask); true only when one write took every
    // byte and the close succeeded.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Every entry's name counts, those QDir cannot decode included.
qsizetype entryCount(const QByteArray &directory)
{
    // Counts every entry but "." and "..", including names QDir could not decode; a directory that
    // cannot be opened counts 0.
    qsizetype count = 0;
    if (DIR *dir = ::opendir(directory.constData())) {
        while (const dirent *entry = ::readdir(dir))
            count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        ::closedir(dir);
    }
    return count;
}

// Reads until end of file or an error; a file that cannot be opened gives an empty array.
QByteArray readNamed(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QByteArray bytes;
    char buffer[65536];
    ssize_t got = 0;
    while (fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

// No byte of text can steer a terminal: no C0 control but the line feed, no DEL, no C1 control.
bool terminalSafeText(const QByteArray &text)
{
    // First pass on bytes: anything below 0x20 except the line feed, and 0x7f, fails.
    for (const char byte : text) {
        if ((quint8(byte) < 0x20 && byte != '\n') || quint8(byte) == 0x7f)
            return false;
    }
    // Second pass on the UTF-8 decoding: a code point from U+0080 to U+009F fails, so "\xc2\x9b"
    // is caught here.
    for (const QChar character : QString::fromUtf8(text)) {
        if (character.unicode() >= 0x80 && character.unicode() < 0xa0)
            return false;
    }
    // A lone 0x9b byte decodes as a replacement character, which the second pass cannot see, so
    // the raw form of that one test name is looked for as well.
    return !text.contains("lone\x9b");
}

// The directories below /proc/<pid>/fd whose names begin with prefix: what a run holds open.
QStringList heldDirectories(pid_t process, const QString &prefix)
{
    // Each entry of /proc/<pid>/fd is a link to what the process holds open; its target's path is
    // kept when it is a directory whose name starts with prefix.
    QStringList held;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process));
    for (const QFileInfo &entry :
         descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = entry.symLinkTarget();
        if (QFileInfo(target).fileName().startsWith(prefix) && QFileInfo(target).isDir())
            held.append(target);
    }
    return held;
}

mode_t modeOf(const QString &path)
{
    struct stat status;
    ::stat(QFile::encodeName(path).constData(), &status);
    // Only the permission bits, setuid, setgid and sticky included; the file type bits are masked
    // off.
    return status.st_mode & 07777;
}

} // namespace

// Every test function and every data row gets a fresh work directory and style file from init();
// initTestCase sets up the formatter once.
class TestZaboFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_formatterHome;
    // The formatter's path from deployedFormatter, used by windowJobOutput and to run indent
    // directly for comparison.
    QString m_indent;
    // A pointer so init() can replace it for each test, which deletes the previous directory.
    std::unique_ptr<QTemporaryDir> m_work;
    QByteArray m_dir;    // the working directory of every run, holding the files below
    QByteArray m_config; // built-in styles, "mine" (K&R with 2 columns) selected, "no type" (a bare -T)

    QString path(const QString &relative) const { return m_work->filePath(relative); }
    // A failing QVERIFY here returns from write() only; the test goes on but is recorded as
    // failed.
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        QVERIFY(writeAll(path(relative), bytes));
    }

    // An untidy tree with the things a real one holds beside its sources.
    void writeUntidyTree(const QString &root) const
    {
        // Sources of all four extensions at several depths, and next to them things a run must
        // skip: a non-source file, a name with an upper-case extension, a file inside .git and an
        // empty folder.
        write(root + "/main.c", fixture("untidy.c"));
        write(root + "/include/point.h", fixture("untidy.h"));
        write(root + "/lib/list.cpp", fixture("untidy.c"));
        write(root + "/lib/deep/er/list.hpp", fixture("untidy.h"));
        write(root + "/lib/deep/main.c", fixture("untidy.h")); // the name of another file, not its text
        write(root + "/docs/notes.txt", "not a source\n");
        write(root + "/MAIN.C", "int  x;\n");
        write(root + "/.git/objects/stash.c", fixture("untidy.c"));
        QVERIFY(QDir().mkpath(path(root + "/empty/folder")));
    }

    // What the window's directory job makes of directory's sources with parameterText.
    FileMap windowJobOutput(const QString &directory, const QString &parameterText)
    {
        // The job's program directory is a scratch directory, given with a trailing '/' as the
        // job's context and outputDirectoryPath both take it.
        QTemporaryDir program;
        ScriptedPrompts prompts;
        FormattingJob job(
            FormattingJob::Context{program.path() + "/", m_indent, [&] { return parameterText; }}, prompts);
        const QDateTime stamp(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        // A fixed clock makes the job's timestamped output directory predictable, so
        // outputDirectoryPath can name it afterwards.
        job.setClock([&] { return stamp; });
        // The prompt for a directory is answered from this queue instead of a dialog.
        prompts.queueDirectory(directory);
        job.IndentDirItemClick();
        // The files are read as soon as IndentDirItemClick returns.
        return filesIn(outputDirectoryPath(program.path() + "/", stamp));
    }

private slots:
    void initTestCase()
    {
        // The formatter must be in place before any test runs.
        m_indent = deployedFormatter(m_formatterHome.path());
        QVERIFY(!m_indent.isEmpty());
        // Every test runs this executable, so one that is missing fails here, once.
        QVERIFY(QFileInfo(QString::fromLocal8Bit(Program)).isExecutable());
    }

    void init()
    {
        m_work = std::make_unique<QTemporaryDir>();
        m_dir = QFile::encodeName(m_work->path());
        // The built-in styles first, then three more; "keep time" adds -pmt for the tests of
        // modification times.
        QVector<StyleRecord> styles = builtInStyles();
        styles.append(styleWith(QStringLiteral("mine"), {"-kr", "-i2"}));
        styles.append(styleWith(QStringLiteral("no type"), {"-T"}));
        styles.append(styleWith(QStringLiteral("keep time"), {"-kr", "-i2", "-pmt"}));
        // serializeStyleFile's second argument 4 selects "mine", which the "list styles" row
        // expects to be marked with "* ".
        write("styles.dat", serializeStyleFile(styles, 4));
        // Passed as --config by most runs, so they do not read the style file beside the
        // executable.
        m_config = QFile::encodeName(path("styles.dat"));
    }

    void invocations_data()
    {
        // The arguments after --config, as raw bytes.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArrayList>("outParts"); // each must appear; an empty list: no output at all
        QTest::addColumn<QByteArrayList>("errParts");

        // The start of count() in "mine", K&R with 2 columns; gnu is the same in GNU style, the
        // return type on its own line and braces indented.
        const QByteArray kr = "static int count(const char *s)\n{\n  int n = 0;\n  while (*s) {\n";
        const QByteArray gnu = "static int\ncount (const char *s)\n{\n  int n = 0;\n  while (*s)\n    {\n";
        QTest::newRow("help") << QByteArrayList{"--help"} << 0
                              << QByteArrayList{"Usage: zabo-format", "--check", "Exit status:"}
                              << QByteArrayList{};
        QTest::newRow("version") << QByteArrayList{"--version"} << 0 << QByteArrayList{"zabo-format 1."}
                                 << QByteArrayList{};
        // Each listed style is two spaces, or "* " for the selected one, then its name, a tab and
        // its options.
        QTest::newRow("list styles") << QByteArrayList{"--list-styles"} << 0
                                     << QByteArrayList{"  GNU\t-gnu\n", "  K&&R\t-kr\n", "* mine\t-i2 -kr\n",
                                                       "  no type\t-T\n"}
                                     << QByteArrayList{};
        // The options come out as "-i2 -kr", not in the order styleWith was given them.
        QTest::newRow("print profile") << QByteArrayList{"--print-profile", "--style", "mine"} << 0
                                       << QByteArrayList{"mine", "\n-i2\n-kr\n"} << QByteArrayList{};
        QTest::newRow("print profile takes no file")
            << QByteArrayList{"--print-profile", "untidy.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"--print-profile takes no file"};
        // Without --style the selected style, "mine", applies.
        QTest::newRow("one file, selected style")
            << QByteArrayList{"untidy.c"} << 0 << QByteArrayList{kr} << QByteArrayList{};
        QTest::newRow("one file, named style")
            << QByteArrayList{"--style", "GNU", "untidy.c"} << 0 << QByteArrayList{gnu} << QByteArrayList{};
        // Style names are matched exactly: "gnu" is not "GNU", and the error lists the names there
        // are, the Chinese one included.
        QTest::newRow("unknown style")
            << QByteArrayList{"--style", "gnu", "untidy.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"no style is named \"gnu\"", "  GNU\n", "  K&&R\n", "  mine\n",
                              QString::fromUtf8("  Zabo推荐风格\n").toUtf8()};
        // A style named in UTF-8 bytes; its output indents by 4 with a space before the
        // parenthesis.
        QTest::newRow("chinese style name")
            << QByteArrayList{"--style", QString::fromUtf8("Zabo推荐风格").toUtf8(), "untidy.c"} << 0
            << QByteArrayList{"static int count (const char *s)\n{\n    int n = 0;\n"} << QByteArrayList{};
        // A missing file makes the run exit 2 even though untidy.c alone would give 1.
        QTest::newRow("missing file")
            << QByteArrayList{"--check", "untidy.c", "missing.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"missing.c: No such file or directory"};
        // formatted.c is zabo-format's own output, written by invocations(), so only one of the
        // two files would change.
        QTest::newRow("check, would change")
            << QByteArrayList{"--check", "untidy.c", "formatted.c"} << 1 << QByteArrayList{}
            << QByteArrayList{"would reformat untidy.c\n",
                              "1 of 2 files would be reformatted (style \"mine\")"};
        QTest::newRow("check, clean")
            << QByteArrayList{"--check", "formatted.c"} << 0 << QByteArrayList{} << QByteArrayList{};
        // A unified diff with a/ and b/ prefixes; the hunk header says the 5 lines of the fixture
        // become 18.
        QTest::newRow("diff") << QByteArrayList{"--diff", "untidy.c"} << 1
                              << QByteArrayList{"--- a/untidy.c\n+++ b/untidy.c\n@@ -1,5 +1,18 @@\n"}
                              << QByteArrayList{"would reformat untidy.c"};
        // Standard output names the output directory, then the summary: 2 files formatted, 1 of
        // them changed because formatted.c already was.
        QTest::newRow("output")
            << QByteArrayList{"--output", "out", "untidy.c", "formatted.c"} << 0
            << QByteArrayList{"out\n2 files formatted, 1 of them changed (style \"mine\")\n"}
            << QByteArrayList{};
        QTest::newRow("in place") << QByteArrayList{"--in-place", "untidy.c", "formatted.c"} << 0
                                  << QByteArrayList{} << QByteArrayList{"reformatted untidy.c\n"};
        // "--" ends the options, so -dash.c is a file; without it the name is an unknown option
        // and the run exits 2 with a hint.
        QTest::newRow("dash name after --") << QByteArrayList{"--check", "--", "-dash.c"} << 1
                                            << QByteArrayList{} << QByteArrayList{"would reformat -dash.c"};
        QTest::newRow("dash name as an option")
            << QByteArrayList{"--check", "-dash.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"unknown option \"-dash.c\"", "Try 'zabo-format --help'"};
        // A name that is not valid UTF-8 is passed and reported with its bytes unchanged.
        QTest::newRow("undecodable name, check")
            << QByteArrayList{"--check", "caf\xe9.c"} << 1 << QByteArrayList{}
            << QByteArrayList{"would reformat caf\xe9.c\n"};
        QTest::newRow("undecodable name, standard output")
            << QByteArrayList{"caf\xe9.c"} << 0 << QByteArrayList{kr} << QByteArrayList{};
        QTest::newRow("undecodable name, in place")
            << QByteArrayList{"--in-place", "caf\xe9.c"} << 0 << QByteArrayList{}
            << QByteArrayList{"reformatted caf\xe9.c\n"};
        // A directory named without -r contributes the files directly in it, here x.c, and the
        // diff headers carry its name's bytes.
        QTest::newRow("undecodable directory")
            << QByteArrayList{"--diff", "d\xe9p\xf4t"} << 1
            << QByteArrayList{"--- a/d\xe9p\xf4t/x.c\n+++ b/d\xe9p\xf4t/x.c\n"}
            << QByteArrayList{"would reformat d\xe9p\xf4t/x.c"};
        // indent's own parse error is passed on with the file and line, zabo-format adds its
        // warning, and the run still exits 0 with output.
        QTest::newRow("parse warning")
            << QByteArrayList{"unbalanced.c"} << 0 << QByteArrayList{"int main(void)\n{\n"}
            << QByteArrayList{"indent: unbalanced.c:6: Error:Unexpected end of file",
                              "unbalanced.c: warning: indent could not parse it"};
        // Both C++-looking files are named in a single warning line; invocations() also checks
        // that no run warns twice.
        QTest::newRow("C++ named once")
            << QByteArrayList{"--check", "tmpl.h", "std.c", "untidy.c"} << 1 << QByteArrayList{}
            << QByteArrayList{"zabo-format: warning: tmpl.h, std.c look like C++; indent formats C"};
        // "no type" is a bare -T, so indent fails with status 1 and the run exits 2.
        QTest::newRow("formatter failure")
            << QByteArrayList{"--style", "no type", "--check", "untidy.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"missing argument to parameter T",
                              "untidy.c: not formatted: indent failed with status 1"};
        QTest::newRow("directory to standard output")
            << QByteArrayList{"sub"} << 2 << QByteArrayList{} << QByteArrayList{"sub: is a directory"};
        // docs/ holds only a text file: a warning, and exit 0.
        QTest::newRow("no source in a directory")
            << QByteArrayList{"--check", "docs"} << 0 << QByteArrayList{}
            << QByteArrayList{"docs: warning: no .c, .h, .cpp or .hpp file found (-r descends"};
        // --check cannot go with --output.
        QTest::newRow("bad arguments") << QByteArrayList{"--check", "--output", "out", "untidy.c"} << 2
                                       << QByteArrayList{} << QByteArrayList{"cannot be combined"};
        // Every name and pattern removes its match: sub, docs and the undecodable directory by
        // "d*", -dash.c, caf\xe9.c, two.c, unbalanced.c and formatted.c; only ./untidy.c is left.
        QTest::newRow("excludes in a tree")
            << QByteArrayList{"--check",   "-r",         ".",         "--exclude", "sub",
                              "--exclude", "d*",         "--exclude", "*dash*",    "--exclude",
                              "caf*",      "--exclude",  "two.c",     "--exclude", "unbalanced.c",
                              "--exclude", "formatted.c"}
            << 1 << QByteArrayList{} << QByteArrayList{"would reformat ./untidy.c\n", "1 of 1 file would"};
        // An exclude also applies to a file named on the command line, while sub/x.c is still
        // checked.
        QTest::newRow("exclude a named file")
            << QByteArrayList{"--check", "--exclude", "untidy.c", "untidy.c", "sub/x.c"} << 1
            << QByteArrayList{} << QByteArrayList{"would reformat sub/x.c\n", "1 of 1 file would"};
        QTest::newRow("only the lines asked for")
            << QByteArrayList{"--diff", "--lines", "3:3", "two.c"} << 1
            << QByteArrayList{" int  one(void){return 1;}\n \n-int  two(void){return 2;}\n+int two(void)\n"}
            << QByteArrayList{"would reformat two.c"};
        QTest::newRow("no change on the lines asked for")
            << QByteArrayList{"--check", "--lines", "2:2", "two.c"} << 0 << QByteArrayList{}
            << QByteArrayList{};
        // --style file finds no .indent.pro in the work directory or any directory above it.
        QTest::newRow("no profile for the tree")
            << QByteArrayList{"--check", "--style", "file", "untidy.c"} << 2 << QByteArrayList{}
            << QByteArrayList{"no .indent.pro here or in a directory above"};
    }

    void invocations()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArrayList, outParts);
        QFETCH(QByteArrayList, errParts);

        // init() runs before each row, so these files are written afresh for every row.
        write("untidy.c", fixture("untidy.c"));
        write("-dash.c", fixture("untidy.c"));
        write("unbalanced.c", fixture("unbalanced.c"));
        write("two.c", "int  one(void){return 1;}\n\nint  two(void){return 2;}\n");
        if (arguments.contains("tmpl.h")) { // C++ elsewhere would be named in every tree's run
            write("tmpl.h", "template <typename T> T twice(T x);\n");
            write("std.c", "int f(void) { std::size_t n = 0; return n; }\n");
        }
        write("sub/x.c", fixture("untidy.c"));
        write("docs/readme.txt", "no source here\n");
        // Names that are not valid UTF-8 are made with open() on bytes, since QString cannot carry
        // them.
        const QByteArray undecodable = m_dir + "/caf\xe9.c";
        const QByteArray undecodableDirectory = m_dir + "/d\xe9p\xf4t";
        QVERIFY(::mkdir(undecodableDirectory.constData(), 0755) == 0);
        for (const QByteArray &name : {undecodable, undecodableDirectory + "/x.c"}) {
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            const QByteArray text = fixture("untidy.c");
            // The whole fixture must go out in one write.
            QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
            ::close(fd);
        }
        // formatted.c is made by zabo-format itself with the selected style, so a check of it
        // finds nothing to change.
        const Invocation formatted = runFormat(m_dir, {"--config", m_config, "untidy.c"});
        QCOMPARE(formatted.exitCode, 0);
        write("formatted.c", formatted.out);

        // The row's arguments follow --config, so every row reads the test's style file.
        const Invocation run = runFormat(m_dir, QByteArrayList{"--config", m_config} + arguments);
        ::unlink(undecodable.constData());
        ::unlink((undecodableDirectory + "/x.c").constData());
        ::rmdir(undecodableDirectory.constData());

        // describe() puts both streams into the failure message.
        QVERIFY2(run.exitCode == exitCode, describe(run).constData());
        // An empty list of parts means the stream must be empty, not merely free of any part.
        if (outParts.isEmpty())
            QVERIFY2(run.out.isEmpty(), describe(run).constData());
        if (errParts.isEmpty())
            QVERIFY2(run.err.isEmpty(), describe(run).constData());
        // At most one warning about C++ files in any row.
        QVERIFY2(run.err.count("like C++") <= 1, describe(run).constData());
        // Each listed part must appear somewhere in its stream, in any order.
        for (const QByteArray &part : outParts)
            QVERIFY2(run.out.contains(part), describe(run).constData());
        for (const QByteArray &part : errParts)
            QVERIFY2(run.err.contains(part), describe(run).constData());
    }

    // indent would join code to a comment in the first file and split the literals of the second: the
    // first is never written, in any mode, and is named with its line; the second is formatted with
    // its literals whole.
    void codeIndentWouldChangeIsNeverWritten()
    {
        // A namespace whose function ends with a trailing comment, then a declaration after the
        // namespace closes.
        const QByteArray joined = "namespace n {\nint f() { return 1; } // one\n}\nint x;\n";
        // A UTF-8 string prefix and digit separators, which indent must leave whole.
        const QByteArray literals = "static const char *s=u8\"caf\xc3\xa9\";\nlong big=1'000'000;\n";
        write("src/a.hpp", joined);
        write("src/b.cpp", literals);
        // The style is named in UTF-8 bytes.
        const QByteArrayList style{"--config", m_config, "--style",
                                   QString::fromUtf8("Zabo推荐风格").toUtf8()};
        const QByteArray named =
            "src/a.hpp:3: not formatted: indent would change the code (}\\nint x; would be "
            "lost); left as it is\n";

        // --check counts a.hpp as a file that would change: exit 1, and a summary line for files
        // left as they are.
        const Invocation checked = runFormat(m_dir, style + QByteArrayList{"--check", "-r", "src"});
        QVERIFY2(checked.exitCode == 1 && checked.err.contains(named), checked.err.constData());
        QVERIFY2(checked.err.contains("1 file left as it is: indent would change its code"),
                 checked.err.constData());

        // --in-place writes b.cpp but leaves a.hpp byte for byte and still exits 1.
        const Invocation rewritten = runFormat(m_dir, style + QByteArrayList{"--in-place", "-r", "src"});
        QVERIFY2(rewritten.exitCode == 1 && rewritten.err.contains(named), rewritten.err.constData());
        QCOMPARE(readAll(path("src/a.hpp")), joined);
        const QByteArray formatted = readAll(path("src/b.cpp"));
        // The literals survive formatting unchanged.
        QVERIFY2(formatted != literals && formatted.contains("u8\"caf\xc3\xa9\"") &&
                     formatted.contains("1'000'000"),
                 formatted.constData());

        // From standard input the refusal is exit 2, with the buffer written back unchanged.
        Launch input;
        input.standardInput = joined;
        const Invocation filtered =
            runFormat(m_dir, style + QByteArrayList{"--stdin-name", "src/a.hpp", "-"}, input);
        QCOMPARE(filtered.exitCode, 2);
        QCOMPARE(filtered.out, joined);

        // --output copies a.hpp unchanged into out/ and exits 1.
        const Invocation copied = runFormat(m_dir, style + QByteArrayList{"--output", "out", "-r", "src"});
        QVERIFY2(copied.exitCode == 1 && copied.err.contains("a.hpp"), copied.err.constData());
        QCOMPARE(readAll(path("out/a.hpp")), joined);
    }

    // Without git's line diff the counts and the lines picked would be others: the modes that need it say
    // so before they touch anything; formatting alone goes on.
    void withoutLibgit2TheModesThatCountLinesStop()
    {
        const QByteArray original = "int  main(){return 0;}\n";
        write("src/a.c", original);
        // A text file under libgit2's library name in lib/; with LD_LIBRARY_PATH pointing there,
        // the loader finds it first and cannot load it.
        write("lib/" ZABO_LIBGIT2_SONAME, "not a library\n");
        Launch launch;
        launch.environment = {"LD_LIBRARY_PATH=" + QFile::encodeName(path("lib"))};
        const QByteArrayList config{"--config", m_config};
        // Each mode that counts or picks lines must refuse: exit 2, nothing on standard output,
        // both messages, and the file unchanged.
        for (const QByteArrayList &arguments :
             {config + QByteArrayList{"--check", "src/a.c"},
              config + QByteArrayList{"--check", "--diff", "src/a.c"},
              config + QByteArrayList{"--in-place", "--lines", "1:1", "src/a.c"},
              QByteArrayList{"--infer", "src/a.c"}}) {
            const Invocation run = runFormat(m_dir, arguments, launch);
            QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), run.err.constData());
            QVERIFY2(run.err.contains("libgit2 cannot be loaded (") && run.err.contains("nothing was done"),
                     run.err.constData());
            QCOMPARE(readAll(path("src/a.c")), original);
        }
        // Plain formatting with the same environment still works.
        const Invocation formatted =
            runFormat(m_dir, config + QByteArrayList{"--style", "GNU", "src/a.c"}, launch);
        QVERIFY2(formatted.exitCode == 0 && !formatted.out.isEmpty(), formatted.err.constData());
    }

    void anUnwritableStandardOutputIsAnError_data()
    {
        // Every row writes something to standard output.
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::newRow("help") << QByteArrayList{"--help"};
        QTest::newRow("version") << QByteArrayList{"--version"};
        QTest::newRow("list styles") << QByteArrayList{"--list-styles"};
        QTest::newRow("print profile") << QByteArrayList{"--print-profile"};
        QTest::newRow("one file") << QByteArrayList{"untidy.c"};
        QTest::newRow("diff") << QByteArrayList{"--diff", "untidy.c"};
        QTest::newRow("output summary") << QByteArrayList{"--output", "out", "untidy.c"};
    }

    // A full disk behind standard output (>/dev/full) is an error, never a quiet success.
    void anUnwritableStandardOutputIsAnError()
    {
        QFETCH(QByteArrayList, arguments);
        write("untidy.c", fixture("untidy.c"));
        // Writing to /dev/full fails with ENOSPC.
        const Invocation run =
            runFormat(m_dir, QByteArrayList{"--config", m_config} + arguments, withOutputTo("/dev/full"));
        // Exit 2 even in the --output row, where the files were written and only the summary could
        // not be.
        QVERIFY2(run.exitCode == 2, describe(run).constData());
        QVERIFY2(run.err.contains("cannot write to standard output: No space left on device"),
                 describe(run).constData());
        // The source is never changed by any of these rows.
        QCOMPARE(readAll(path("untidy.c")), fixture("untidy.c"));
    }

    // Names are bytes an attacker chooses; on a terminal every message shows them escaped.
    void controlCharactersInNamesAreEscaped()
    {
        const QList<QPair<QByteArray, QByteArray>> names = {
            {"e\x1b[31msc.c", "e\\x1b[31msc.c"}, {"new\nline.c", "new\\nline.c"},
            {"c1\xc2\x9bx.c", "c1\\u009bx.c"},   {"lone\x9bx.c", "lone\\x9bx.c"},
            {"del\x7f.c", "del\\x7f.c"},         {"caf\xc3\xa9.c", "caf\xc3\xa9.c"}};
        QVERIFY(::mkdir((m_dir + "/hostile").constData(), 0755) == 0);
        for (const auto &name : names)
            QVERIFY(writeNamed(m_dir + "/hostile/" + name.first, fixture("untidy.c")));
        // An unbalanced file with an ESC byte in its name, so indent's own error line must come
        // out escaped too.
        QVERIFY(writeNamed(m_dir + "/hostile/un\x1b" + "balanced.c", fixture("unbalanced.c")));

        // The directory is named without -r, so its files are checked.
        const Invocation check = runFormat(m_dir, {"--config", m_config, "--check", "hostile"});
        QVERIFY2(check.exitCode == 1, describe(check).constData());
        for (const auto &name : names)
            QVERIFY2(check.err.contains("would reformat hostile/" + name.second + "\n"),
                     describe(check).constData());
        QVERIFY2(check.err.contains("indent: hostile/un\\x1bbalanced.c:6: Error"),
                 describe(check).constData());
        // The name in "No such file or directory" is escaped as well.
        const Invocation missing = runFormat(m_dir, {"--config", m_config, "--check", "missing\x1b.c"});
        QVERIFY2(missing.err.contains("missing\\x1b.c: No such file or directory"),
                 describe(missing).constData());
        // --output prints the output directory's name on standard output, escaped.
        const Invocation output = runFormat(m_dir, {"--config", m_config, "--output", "out\x1b", "hostile"});
        QVERIFY2(output.exitCode == 0, describe(output).constData());
        QVERIFY2(output.out.startsWith("out\\x1b\n"), describe(output).constData());

        // Every stream of these runs must pass terminalSafeText.
        for (const QByteArray &said : {check.err, missing.err, output.err, output.out})
            QVERIFY2(terminalSafeText(said), said.constData());
    }

    void diffsApplyWithPatchWhateverTheNames_data()
    {
        // from is the working directory relative to the test's; in argument, ABS stands for the
        // test's directory.
        QTest::addColumn<QByteArray>("from");     // the working directory, below the test's
        QTest::addColumn<QByteArray>("argument"); // ABS: the test's directory
        QTest::addColumn<bool>("reachable");
        // From the test's directory the names are reachable however they are written; from sub/
        // they lie outside.
        QTest::newRow("relative") << QByteArray(".") << QByteArray("names") << true;
        QTest::newRow("dotted") << QByteArray(".") << QByteArray("./sub/../names/") << true;
        QTest::newRow("absolute") << QByteArray(".") << QByteArray("ABS/names") << true;
        QTest::newRow("from a directory above") << QByteArray("..") << QByteArray("ABS/names") << true;
        QTest::newRow("outside, by ../") << QByteArray("sub") << QByteArray("../names") << false;
        QTest::newRow("outside, absolute") << QByteArray("sub") << QByteArray("ABS/names") << false;
    }

    // A table of hostile names, diffed and applied with the real `patch -p1` where zabo-format ran:
    // the result is what --output makes; a file patch cannot reach from there is named, not diffed.
    void diffsApplyWithPatchWhateverTheNames()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, argument);
        QFETCH(bool, reachable);
        // Spaces, a tab, a line feed, quotes, a backslash, ESC, a byte that is not valid UTF-8, a
        // leading dash, a leading quote and a carriage return, beside one plain name.
        const QByteArrayList names = {"sp ace.c",      "tab\there.c", "new\nline.c", "q\"uote.c",
                                      "back\\slash.c", "e\x1bsc.c",   "caf\xe9.c",   "-dash.c",
                                      "\"lead.c",      "cr\rx.c",     "plain.c"};
        QVERIFY(::mkdir((m_dir + "/names").constData(), 0755) == 0);
        QVERIFY(::mkdir((m_dir + "/sub").constData(), 0755) == 0);
        for (const QByteArray &name : names)
            QVERIFY(writeNamed(m_dir + "/names/" + name, fixture("untidy.c")));
        // --output into expected/ gives the formatted text the patched files must match.
        const Invocation expected = runFormat(m_dir, {"--config", m_config, "--output", "expected", "names"});
        QVERIFY2(expected.exitCode == 0, describe(expected).constData());

        // The canonical path of the working directory: with from ".." it is the parent of the
        // test's directory.
        const QByteArray workingDirectory =
            QFileInfo(QFile::decodeName(m_dir + '/' + from)).canonicalFilePath().toLocal8Bit();
        // "ABS/names" becomes "<test directory>/names".
        argument.replace("ABS", m_dir);
        const Invocation diff = runFormat(workingDirectory, {"--config", m_config, "--diff", argument});
        QVERIFY2(diff.exitCode == 1, describe(diff).constData());
        // From sub/ nothing is diffed; each file is named with a warning, plain.c among them.
        if (!reachable) {
            QVERIFY2(diff.out.isEmpty(), describe(diff).constData());
            QVERIFY2(diff.err.contains("plain.c: warning: outside the working directory"),
                     describe(diff).constData());
            return;
        }
        QProcess patch;
        patch.setWorkingDirectory(QFile::decodeName(workingDirectory));
        // -p1 strips the a/ and b/ prefixes, --batch asks no questions, --forward skips a patch
        // that looks already applied.
        patch.start("patch", {"-p1", "--batch", "--forward"});
        patch.write(diff.out);
        patch.closeWriteChannel();
        QVERIFY(patch.waitForFinished(-1));
        // The message holds patch's output and the diff it was given.
        QVERIFY2(patch.exitCode() == 0,
                 patch.readAllStandardOutput() + patch.readAllStandardError() + diff.out);
        // Each file must match --output's result and differ from the fixture, so a patch that
        // applied nothing fails.
        for (const QByteArray &name : names) {
            const QByteArray patched = readNamed(m_dir + "/names/" + name);
            QVERIFY2(patched == readNamed(m_dir + "/expected/" + name) && patched != fixture("untidy.c"),
                     name.constData());
        }
        QCOMPARE(entryCount(m_dir + "/names"), names.size()); // nothing new: no .orig, no .rej
    }

    // A link found in a tree may lead anywhere: --in-place never writes through it.
    void inPlaceNeverWritesThroughALinkInATree()
    {
        // in-link.c leads to a file inside the tree, out-link.c to one outside it.
        write("tree/inner.c", fixture("untidy.c"));
        write("outside/far.c", fixture("untidy.c"));
        QVERIFY(QFile::link("inner.c", path("tree/in-link.c")));
        QVERIFY(QFile::link("../outside/far.c", path("tree/out-link.c")));
        // A recursive in-place run over a tree holding both links.
        const Invocation run = runFormat(m_dir, {"--config", m_config, "--in-place", "-r", "tree"});
        QVERIFY2(run.exitCode == 0, describe(run).constData());
        QVERIFY2(run.err.contains("reformatted tree/inner.c\n"), describe(run).constData());
        // The outside link is named with a warning and not written.
        QVERIFY2(run.err.contains("tree/out-link.c: warning: a symbolic link; --in-place does not write"),
                 describe(run).constData());
        // The inside link is neither written nor named; its target is formatted as tree/inner.c.
        QVERIFY2(!run.err.contains("in-link.c"), describe(run).constData());
        // The file behind the outside link is untouched.
        QCOMPARE(readAll(path("outside/far.c")), fixture("untidy.c"));
        QVERIFY(readAll(path("tree/inner.c")) != fixture("untidy.c"));
        // Both links are still links, not files that replaced them.
        QVERIFY(QFileInfo(path("tree/in-link.c")).isSymLink());
        QVERIFY(QFileInfo(path("tree/out-link.c")).isSymLink());

        // named on the command line, a link is followed as a person means it
        const Invocation named = runFormat(m_dir, {"--config", m_config, "--in-place", "tree/out-link.c"});
        QVERIFY2(named.exitCode == 0, describe(named).constData());
        // far.c, from the same fixture and style, now equals inner.c's formatted text.
        QCOMPARE(readAll(path("outside/far.c")), readAll(path("tree/inner.c")));
        QVERIFY(QFileInfo(path("tree/out-link.c")).isSymLink());
    }

    void inPlaceKeepsAFilesIdentity_data()
    {
        // kind sets up the file; exitCode, the text expected on standard error and whether the
        // content changes follow.
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("hard link") << QByteArray("hard link") << 2
                                   << QByteArray("x.c: not rewritten: it has 2 hard links") << false;
        QTest::newRow("read-only") << QByteArray("read-only") << 2
                                   << QByteArray("x.c: not rewritten: it is read-only") << false;
        QTest::newRow("read-only, forced")
            << QByteArray("forced") << 0 << QByteArray("reformatted x.c\n") << true;
        QTest::newRow("-pmt") << QByteArray("-pmt") << 0 << QByteArray("reformatted x.c\n") << true;
        // chown to 65534 needs root, so this row is skipped otherwise.
        QTest::newRow("another user's file, as root")
            << QByteArray("foreign") << 0 << QByteArray("reformatted x.c\n") << true;
    }

    // A rewrite gives the file a new inode: so a file with other names, or one its owner made
    // read-only, is left alone, and mode, owner, group and (with -pmt) the modification time go along.
    void inPlaceKeepsAFilesIdentity()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);
        QFETCH(bool, rewritten);
        if (kind == "foreign" && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        write("x.c", fixture("untidy.c"));
        const QByteArray file = QFile::encodeName(path("x.c"));
        // An old time of 10^9 s, so a rewrite's fresh time can be told from it.
        setModificationTime(path("x.c"), 1000000000);
        QByteArrayList arguments{"--config", m_config, "--in-place", "x.c"};
        mode_t mode = 0644;
        // A second name makes the link count 2.
        if (kind == "hard link")
            QVERIFY(::link(file.constData(), QFile::encodeName(path("other-name.c")).constData()) == 0);
        if (kind == "read-only" || kind == "forced")
            mode = 0444;
        // --force-read-only rewrites the 0444 file anyway.
        if (kind == "forced")
            arguments << "--force-read-only";
        if (kind == "-pmt")
            arguments << "--style"
                      << "keep time";
        if (kind == "foreign")
            QVERIFY(::chown(file.constData(), 65534, 65534) == 0);
        // The mode is set last, so before records it as the row intends.
        QVERIFY(::chmod(file.constData(), mode) == 0);
        struct stat before;
        QVERIFY(::stat(file.constData(), &before) == 0);

        const Invocation run = runFormat(m_dir, arguments);
        QVERIFY2(run.exitCode == exitCode, describe(run).constData());
        QVERIFY2(run.err.contains(said), describe(run).constData());
        // No row may warn, not even the rewrite of another user's file run as root.
        QVERIFY2(!run.err.contains("warning"), describe(run).constData());
        struct stat after;
        QVERIFY(::stat(file.constData(), &after) == 0);
        // The content changes exactly when the row says the file is rewritten.
        QCOMPARE(readAll(path("x.c")) != fixture("untidy.c"), rewritten);
        // A rewrite is a new file in the old one's place, so the inode changes exactly when the
        // file is rewritten.
        QCOMPARE(after.st_ino == before.st_ino, !rewritten);
        // Mode, owner and group are the same in every row, rewritten or not.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        // The modification time's seconds stay for a file left alone, and for a rewrite only with
        // -pmt.
        QCOMPARE(after.st_mtim.tv_sec == before.st_mtim.tv_sec, !rewritten || kind == "-pmt");
        // The other name still holds the original text.
        if (kind == "hard link")
            QCOMPARE(readAll(path("other-name.c")), fixture("untidy.c"));
        const QDir directory(m_work->path());
        // No hidden file whose name holds ".zabo-" is left in the directory.
        QVERIFY(directory.entryList(QDir::Hidden | QDir::Files).filter(".zabo-").isEmpty());
    }

    // With -pmt the copies --output writes keep their sources' modification times.
    void outputKeepsTheModificationTimeWithPmt()
    {
        write("src/a.c", fixture("untidy.c"));
        write("src/b.h", fixture("untidy.h"));
        // Two different old times, so each copy must carry its own source's.
        setModificationTime(path("src/a.c"), 1000000000);
        setModificationTime(path("src/b.h"), 1100000000);
        const Invocation kept =
            runFormat(m_dir, {"--config", m_config, "--style", "keep time", "--output", "kept", "src"});
        QVERIFY2(kept.exitCode == 0, describe(kept).constData());
        // Compared to the nanosecond; setModificationTime gave both sources 0 ns.
        QCOMPARE(modificationTime(path("kept/a.c")), modificationTime(path("src/a.c")));
        QCOMPARE(modificationTime(path("kept/b.h")), modificationTime(path("src/b.h")));
        QVERIFY(readAll(path("kept/a.c")) != fixture("untidy.c"));
        // Without -pmt a copy gets the time it was written.
        const Invocation fresh = runFormat(m_dir, {"--config", m_config, "--output", "fresh", "src"});
        QVERIFY2(fresh.exitCode == 0, describe(fresh).constData());
        QVERIFY(modificationTime(path("fresh/a.c")) != modificationTime(path("src/a.c")));
    }

    // Run by a user who may rewrite another user's file (through its group or other write bit) but
    // cannot give the new one back: the loss of owner and group is named.
    void aLostOwnerOrGroupIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("another user's file needs root to set up");
        write("shared/x.c", fixture("untidy.c"));
        const QByteArray file = QFile::encodeName(path("shared/x.c"));
        // Owner root and group 12345, a group with no name in the expected message.
        QVERIFY(::chown(file.constData(), 0, 12345) == 0);
        // 0666 on the file and 0777 on its directory let user 65534 read the file and put a new
        // one in its place.
        QVERIFY(::chmod(file.constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(path("shared")).constData(), 0777) == 0);
        // The run as user 65534 reads styles.dat, so this must succeed first.
        QVERIFY(makeReachable(path("styles.dat")));
        // as the other user entirely: Qt refuses to run with differing real and effective users
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("setpriv(1) is needed to run as another user");
        // setpriv switches to user and group 65534, clears the supplementary groups and runs
        // zabo-format with the rest of the arguments; withProgram makes setpriv the spawned
        // program.
        const Invocation run = runFormat(m_dir,
                                         {"--reuid=65534", "--regid=65534", "--clear-groups", Program,
                                          "--config", m_config, "--in-place", "shared/x.c"},
                                         withProgram(QFile::encodeName(setpriv)));
        // The lost owner and group are warnings, so the run still exits 0.
        QVERIFY2(run.exitCode == 0, describe(run).constData());
        QVERIFY2(run.err.contains("shared/x.c: warning: its owner is now nobody (65534) instead of root (0)"),
                 describe(run).constData());
        QVERIFY2(run.err.contains("shared/x.c: warning: its group is now nogroup (65534) instead of (12345)"),
                 describe(run).constData());
        // The file was rewritten under the new owner.
        QVERIFY(readAll(path("shared/x.c")) != fixture("untidy.c"));
    }

    void aDirectorySwappedMidRunIsNeverWrittenThrough_data()
    {
        QTest::addColumn<FormatStage>("stage");
        // A link to outside/, or outside/ itself moved to tree/zz.
        QTest::addColumn<bool>("byLink"); // else another directory moved into its place
        // SourcesFound comes before the file is read, Formatted before it is written.
        QTest::newRow("link, before reading") << FormatStage::SourcesFound << true;
        QTest::newRow("link, before writing") << FormatStage::Formatted << true;
        QTest::newRow("directory, before reading") << FormatStage::SourcesFound << false;
        QTest::newRow("directory, before writing") << FormatStage::Formatted << false;
    }

    // --in-place -r over a tree whose subdirectory is swapped, mid-run, for a link to a directory
    // outside it or for that directory itself: the outside file is never read or written, the file is
    // named, and the rest of the tree is formatted.
    void aDirectorySwappedMidRunIsNeverWrittenThrough()
    {
        QFETCH(FormatStage, stage);
        QFETCH(bool, byLink);
        write("tree/a.c", fixture("untidy.c"));
        write("tree/zz/x.c", fixture("untidy.c"));
        // outside/x.c holds the header fixture, so its text differs from every file in the tree.
        write("outside/x.c", fixture("untidy.h"));
        const QByteArray outsideBefore = readAll(path("outside/x.c"));
        const QByteArray tree = QFile::encodeName(path("tree"));

        // runFormatCommand is called in this process, so stageReached can swap directories between
        // stages.
        FormatOptions options;
        options.mode = FormatOptions::Mode::InPlace;
        options.recursive = true;
        options.configPath = m_config;
        options.paths = {tree};
        FormatSetup setup;
        bool swapped = false;
        // At the chosen stage tree/zz is moved aside and its name given to the link or to outside/
        // itself; the callback does nothing at other stages.
        setup.stageReached = [&](FormatStage reached) {
            if (reached != stage)
                return;
            // swapped records that both steps succeeded.
            swapped = QFile::rename(path("tree/zz"), path("tree/zz.old")) &&
                      (byLink ? QFile::link(path("outside"), path("tree/zz"))
                              : QFile::rename(path("outside"), path("tree/zz")));
        };
        // Standard output and error go to memory buffers.
        QBuffer out;
        QBuffer err;
        QVERIFY(out.open(QIODevice::WriteOnly) && err.open(QIODevice::WriteOnly));
        FormatStreams streams{out, err};
        const int status = runFormatCommand(options, setup, streams);
        const QByteArray said = err.data();

        // Without the swap the test would prove nothing.
        QVERIFY(swapped);
        QVERIFY2(status == 2, said.constData());
        // tree is an absolute path, so the message starts with the whole path of zz/x.c.
        QVERIFY2(said.contains(tree + "/zz/x.c: "), said.constData());
        QVERIFY2(said.contains("taken the place of its directory"), said.constData());
        QVERIFY2(!said.contains("reformatted " + tree + "/zz/x.c"), said.constData());
        QVERIFY2(said.contains("reformatted " + tree + "/a.c\n"), said.constData());
        // With a link, outside/x.c must be unchanged; with the move, the same directory now sits
        // at tree/zz.
        QCOMPARE(readAll(byLink ? path("outside/x.c") : path("tree/zz/x.c")), outsideBefore);
        // The moved-aside original is never written, even when it was read and formatted before
        // the swap.
        QCOMPARE(readAll(path("tree/zz.old/x.c")), fixture("untidy.c"));
        // The rest of the tree is still formatted.
        QVERIFY(readAll(path("tree/a.c")) != fixture("untidy.c"));
    }

    // A TMPDIR that names a missing folder falls back to a sound temporary directory, and another
    // user's directory at the name the formatter once had stops nothing. Nothing lands at the root.
    void aMissingTemporaryFolderIsNeverTheRoot()
    {
        write("untidy.c", fixture("untidy.c"));
        // The root's entries, hidden ones included, to compare with after the run.
        const QStringList rootBefore =
            QDir("/").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // TMPDIR names a missing directory and XDG_RUNTIME_DIR is removed.
        const Invocation missing =
            runFormat(m_dir, {"--config", m_config, "--in-place", "untidy.c"},
                      withEnvironment({"TMPDIR=/nonexistent/zabo", "XDG_RUNTIME_DIR"}));
        QVERIFY2(missing.exitCode == 0, describe(missing).constData());
        QCOMPARE(QDir("/").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), rootBefore);

        // A directory zabo-<euid> below tmp/, such as tmp/zabo-1000; as root it is given to user
        // 65534.
        QVERIFY(QDir().mkpath(path("tmp/zabo-%1").arg(::geteuid())));
        if (::geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(path("tmp/zabo-0")).constData(), 65534, 65534) == 0);
        write("untidy.c", fixture("untidy.c"));
        const Invocation squatted =
            runFormat(m_dir, {"--config", m_config, "--check", "untidy.c"},
                      withEnvironment({"TMPDIR=" + QFile::encodeName(path("tmp")), "XDG_RUNTIME_DIR"}));
        // Exit 1: the check still runs and finds untidy.c would change.
        QVERIFY2(squatted.exitCode == 1, describe(squatted).constData());
    }

    // kill -9 leaves the scratch copies and the formatter; the next run removes both.
    void whatAKilledRunLeftIsRemovedByTheNext()
    {
        // Copies of the fixture up to 400 KiB, far more formatted text than a pipe holds.
        QByteArray big;
        while (big.size() < 400 * 1024)
            big += fixture("untidy.c");
        write("big.c", big);
        // A private runtime directory, mode 0700.
        QVERIFY(::mkdir(QFile::encodeName(path("runtime")).constData(), 0700) == 0);
        const Launch launchWith = withEnvironment({"XDG_RUNTIME_DIR=" + QFile::encodeName(path("runtime"))});
        int output[2];
        // Both ends are close-on-exec; the child gets the write end only as its standard output,
        // since a duplicated descriptor does not keep that flag.
        QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
        Launch blocked = launchWith;
        blocked.standardOutputFd = output[1];
        // its formatted text fills the pipe, which nobody reads: the run waits with everything in place
        const pid_t run =
            startFormat(m_dir, {"--config", m_config, "big.c"}, blocked, {}, QFile::encodeName(path("err")));
        ::close(output[1]);
        QVERIFY(run > 0);
        // If a check below fails and returns early, the guard still kills and reaps the run and
        // closes the read end.
        auto ending = qScopeGuard([&] {
            ::kill(run, SIGKILL);
            ::waitpid(run, nullptr, 0);
            ::close(output[0]);
        });
        QStringList left;
        // Polls up to 60 s until the run holds exactly two directories, one zabo-format- and one
        // zabo-indent-.
        QTRY_VERIFY_WITH_TIMEOUT(
            (left = heldDirectories(run, "zabo-format-") + heldDirectories(run, "zabo-indent-")).size() == 2,
            60000);
        // From here the kill is done by hand, so the directories stay behind while the test goes
        // on.
        ending.dismiss();
        ::kill(run, SIGKILL);
        ::waitpid(run, nullptr, 0);
        ::close(output[0]);
        // Both directories outlive the killed run.
        for (const QString &directory : left)
            QVERIFY2(QFileInfo(directory).isDir(), qPrintable(directory));
        QVERIFY(left.filter(path("runtime")).size() ==
                1); // the formatter went to the private runtime directory

        // The next run, with the same runtime directory, finds big.c untidy and removes both
        // leftovers.
        const Invocation next = runFormat(m_dir, {"--config", m_config, "--check", "big.c"}, launchWith);
        QVERIFY2(next.exitCode == 1, describe(next).constData());
        for (const QString &directory : left)
            QVERIFY2(!QFileInfo::exists(directory), qPrintable(directory));
        // The runtime directory is empty, the next run's own directories included.
        QCOMPARE(QDir(path("runtime")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void styleFilesAreOnlyRead_data()
    {
        // The bytes written as Zabocfg.dat; the length 13 is given because the literal holds zero
        // bytes.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("errPart");
        QTest::newRow("damaged") << QByteArray("\x05\0\0\0\x01\0\0\0short", 13) << 2
                                 << QByteArray("the style file is damaged; it was left as it is");
        // Eight zero bytes: a file the row expects to be read without any message.
        QTest::newRow("without styles") << QByteArray(8, '\0') << 0 << QByteArray();
    }

    // The program's own Zabocfg.dat beside the executable: read, never repaired or rewritten.
    void styleFilesAreOnlyRead()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, errPart);
        // A copy of zabo-format in bin/, so the Zabocfg.dat beside it is the one read.
        const QString program = path("bin/zabo-format");
        QVERIFY(QDir().mkpath(path("bin")));
        QVERIFY(QFile::copy(QString::fromLocal8Bit(Program), program));
        write("bin/Zabocfg.dat", content);
        write("untidy.c", fixture("untidy.c"));

        // No --config, so the file beside the executable is used.
        const Invocation run = runFormat(m_dir, {"--list-styles"}, withProgram(QFile::encodeName(program)));
        QVERIFY2(run.exitCode == exitCode, describe(run).constData());
        QVERIFY2(run.err.contains(errPart), describe(run).constData());
        // The style file keeps every byte.
        QCOMPARE(readAll(path("bin/Zabocfg.dat")), content);
        QStringList files = QDir(path("bin")).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        // Nothing else appears in bin/, no backup and no new file.
        QCOMPARE(files, (QStringList{"Zabocfg.dat", "zabo-format"}));
        if (exitCode == 0) // what the program would create: the built-in styles, the fourth selected
            QVERIFY(run.out.endsWith(QString::fromUtf8("* Zabo推荐风格\t").toUtf8() +
                                     ParameterTextOf(recommendedStyle()).trimmed().toUtf8() + "\n"));

        // Without a style file beside it, the copy still checks, exiting 1, and creates none.
        QFile::remove(path("bin/Zabocfg.dat"));
        const Invocation missing =
            runFormat(m_dir, {"--check", "untidy.c"}, withProgram(QFile::encodeName(program)));
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(!QFileInfo::exists(path("bin/Zabocfg.dat")));
        // A style file named with --config must exist: exit 2 and a message naming it.
        const Invocation explicitMissing = runFormat(m_dir, {"--config", "none.dat", "untidy.c"});
        QCOMPARE(explicitMissing.exitCode, 2);
        QVERIFY(explicitMissing.err.contains("none.dat: cannot read the style file"));
    }

    void checkAndDiffTellTheTruthAboutATree()
    {
        // The tree holds five sources, an upper-case MAIN.C and a copy inside .git.
        writeUntidyTree("src");
        // The trailing slash does not double in the names reported.
        const Invocation untidy = runFormat(m_dir, {"--config", m_config, "--check", "-r", "src/"});
        QVERIFY2(untidy.exitCode == 1, describe(untidy).constData());
        for (const char *name : {"src/main.c", "src/include/point.h", "src/lib/list.cpp",
                                 "src/lib/deep/main.c", "src/lib/deep/er/list.hpp"})
            QVERIFY2(untidy.err.contains(QByteArray("would reformat ") + name + '\n'),
                     describe(untidy).constData());
        // Neither the file inside .git nor MAIN.C is checked.
        QVERIFY(!untidy.err.contains("stash.c"));
        QVERIFY(!untidy.err.contains("MAIN.C"));

        // The mirror of the formatted tree, to compare with the patched one.
        const Invocation formatted =
            runFormat(m_dir, {"--config", m_config, "--output", "formatted", "-r", "src"});
        QVERIFY2(formatted.exitCode == 0, describe(formatted).constData());

        const Invocation diff = runFormat(m_dir, {"--config", m_config, "--diff", "-r", "src"});
        QCOMPARE(diff.exitCode, 1);
        QVERIFY(!diff.out.contains("\033[")); // a file, not a terminal: no colour
        // patch -p1 in the work directory applies the a/ and b/ names to src/.
        QProcess patch;
        patch.setWorkingDirectory(m_work->path());
        patch.start("patch", {"-p1", "--batch", "--quiet"});
        patch.write(diff.out);
        patch.closeWriteChannel();
        QVERIFY(patch.waitForFinished(-1));
        QVERIFY2(patch.exitCode() == 0, patch.readAllStandardError().constData());
        // Every formatted file must equal its patched source; src/'s other files are not compared.
        FileMap patched = filesIn(path("src"));
        const FileMap expected = filesIn(path("formatted"));
        for (const QString &name : expected.keys())
            QCOMPARE(patched.value(name), expected.value(name));

        // After the patch the tree is clean.
        const Invocation clean = runFormat(m_dir, {"--config", m_config, "--check", "-r", "src"});
        QVERIFY2(clean.exitCode == 0, describe(clean).constData());
        // silent but for the one warning that the .cpp and .hpp files are formatted as C
        QVERIFY2(clean.out.isEmpty() && onlyCppWarning(clean.err), describe(clean).constData());
    }

    void inPlaceRewritesExactlyTheFilesThatDiffer()
    {
        // The tidy files are formatted by a first in-place run.
        write("tree/tidy.c", fixture("untidy.c"));
        write("tree/sub/tidy.h", fixture("untidy.h"));
        QVERIFY(runFormat(m_dir, {"--config", m_config, "--in-place", "-r", "tree"}).exitCode == 0);
        // The untidy files come after, beside a link to one of them.
        write("tree/untidy.c", fixture("untidy.c"));
        write("tree/sub/untidy.hpp", fixture("untidy.h"));
        QVERIFY(QFile::link("../untidy.c", path("tree/sub/link.c")));
        // Three different modes, each of which must survive.
        QVERIFY(::chmod(QFile::encodeName(path("tree/untidy.c")).constData(), 0751) == 0);
        QVERIFY(::chmod(QFile::encodeName(path("tree/sub/untidy.hpp")).constData(), 0604) == 0);
        QVERIFY(::chmod(QFile::encodeName(path("tree/tidy.c")).constData(), 0640) == 0);
        // All four get the old time of 10^9 s.
        for (const char *name : {"tree/tidy.c", "tree/sub/tidy.h", "tree/untidy.c", "tree/sub/untidy.hpp"})
            setModificationTime(path(name), 1000000000);
        const FileMap before = filesIn(path("tree"));
        const qint64 tidyTime = modificationTime(path("tree/tidy.c"));
        const qint64 tidyHeaderTime = modificationTime(path("tree/sub/tidy.h"));

        // The second in-place run must rewrite only the two untidy files.
        const Invocation run = runFormat(m_dir, {"--config", m_config, "--in-place", "-r", "tree"});
        QVERIFY2(run.exitCode == 0, describe(run).constData());
        QVERIFY(run.err.contains("reformatted tree/untidy.c\n"));
        QVERIFY(run.err.contains("reformatted tree/sub/untidy.hpp\n"));

        const FileMap after = filesIn(path("tree"));
        QCOMPARE(after.keys(), before.keys()); // no temporary file left behind
        // From the same fixture with the same style, untidy.c now equals tidy.c.
        QCOMPARE(after.value("untidy.c"), before.value("tidy.c"));
        QCOMPARE(after.value("sub/untidy.hpp"), before.value("sub/tidy.h"));
        QCOMPARE(after.value("tidy.c"), before.value("tidy.c"));
        // The tidy files' times did not move, so they were not rewritten.
        QCOMPARE(modificationTime(path("tree/tidy.c")), tidyTime);
        QCOMPARE(modificationTime(path("tree/sub/tidy.h")), tidyHeaderTime);
        // The modes survive the rewrite.
        QCOMPARE(modeOf(path("tree/untidy.c")), mode_t(0751));
        QCOMPARE(modeOf(path("tree/sub/untidy.hpp")), mode_t(0604));
        QCOMPARE(modeOf(path("tree/tidy.c")), mode_t(0640));
        QVERIFY(QFileInfo(path("tree/sub/link.c")).isSymLink()); // the link still leads to the rewritten file
        // 10^9 s is 10^18 ns, the unit of modificationTime.
        QVERIFY(modificationTime(path("tree/untidy.c")) != 1000000000LL * 1000000000);

        // A third run has nothing to write: exit 0, with at most the C++ warning.
        const Invocation again = runFormat(m_dir, {"--config", m_config, "--in-place", "-r", "tree"});
        QVERIFY2(again.exitCode == 0 && onlyCppWarning(again.err), describe(again).constData());
    }

    void everyStyleFormatsAsTheWindowsJobDoes_data()
    {
        QTest::addColumn<int>("style");
        const QVector<StyleRecord> styles = builtInStyles();
        // One row per built-in style, named after it, with its index.
        for (int index = 0; index < styles.size(); ++index)
            QTest::newRow(qPrintable(QString::fromUtf8(styles.at(index).Name))) << index;
        // Index 4 is taken to be "mine", which the body appends after the built-ins.
        QTest::newRow("mine") << 4;
    }

    // --single-pass is indent's one pass, exactly what the window's job writes, even for the files that
    // would settle only later, flip or grow.
    void everyStyleFormatsAsTheWindowsJobDoes()
    {
        QFETCH(int, style);
        // Untidy and unbalanced files, and the fixtures that settle late, flip or grow.
        write("src/a.c", fixture("untidy.c"));
        write("src/b.h", fixture("untidy.h"));
        write("src/c.cpp", fixture("unbalanced.c"));
        write("src/d.hpp", fixture("untidy.h"));
        write("src/flip.c", fixture("settle_flip.c"));
        write("src/grow.h", fixture("settle_grow.h"));
        write("src/second.h", fixture("settle_second.h"));
        QVector<StyleRecord> styles = builtInStyles();
        styles.append(styleWith(QStringLiteral("mine"), {"-kr", "-i2"}));
        // A style file in which the row's style is the selected one.
        write("one.dat", serializeStyleFile(styles, style));

        // --single-pass formats with one indent pass into out/.
        const Invocation run = runFormat(m_dir, {"--config", QFile::encodeName(path("one.dat")),
                                                 "--single-pass", "--output", "out", "src"});
        QVERIFY2(run.exitCode == 0, describe(run).constData());
        const FileMap ours = filesIn(path("out"));
        // The window's job with the same style's parameter text.
        const FileMap window = windowJobOutput(path("src"), ParameterTextOf(styles.at(style)));
        // Exactly the seven sources are written.
        QCOMPARE(ours.keys(), (QStringList{"a.c", "b.h", "c.cpp", "d.hpp", "flip.c", "grow.h", "second.h"}));
        // Byte for byte the same as the window's job.
        QCOMPARE(ours, window);
        // A check that formatting happened at all.
        QVERIFY(ours.value("a.c") != fixture("untidy.c"));
    }

    void settling_data()
    {
        // Each row names a fixture, the status of --check after --in-place, and whether one more
        // single pass leaves the result alone.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("checkStatus"); // of --check after --in-place
        QTest::addColumn<bool>("onePassStands");
        // Real behaviour of indent 2.2.12 under the ORIG style, found by running it again and again:
        // statements inside a macro's arguments are split and joined back in turn; a long declaration
        // takes a second pass to settle; an extern "C" block gains blank lines with every pass.
        QTest::newRow("flips between two texts") << "settle_flip.c" << 0 << false;
        QTest::newRow("settles on the second pass") << "settle_second.h" << 0 << true;
        QTest::newRow("grows with every pass") << "settle_grow.h" << 1 << false;
    }

    // --in-place writes the settled form, which --check then accepts; a file that never settles is
    // left as it is and named, and --check counts it as one that would change.
    void settling()
    {
        QFETCH(QString, fixture);
        QFETCH(int, checkStatus);
        QFETCH(bool, onePassStands);
        const QByteArray file = "src/" + fixture.toUtf8();
        write(QString::fromUtf8(file), ::fixture(fixture));
        // The ORIG style, under which the fixtures behave as the rows describe.
        const QByteArrayList orig{"--config", m_config, "--style", "ORIG"};
        // The warning a file that never settles gets, after 10 passes.
        const QByteArray warning = file +
                                   ": warning: indent still changes it after 10 passes; left as it is. "
                                   "Fence the region with /* *INDENT-OFF* */ and /* *INDENT-ON* */";

        // a file --in-place leaves unformatted because it never settles fails the run as --check does
        const Invocation inPlace = runFormat(m_dir, orig + QByteArrayList{"--in-place", file});
        // --in-place exits 1 exactly when the file never settles.
        QVERIFY2(inPlace.exitCode == checkStatus, describe(inPlace).constData());
        QCOMPARE(inPlace.err.contains(warning), checkStatus == 1);
        // A file that never settles is left byte for byte; the others are rewritten.
        if (checkStatus == 1)
            QCOMPARE(readAll(path(QString::fromUtf8(file))), ::fixture(fixture));
        else
            QVERIFY(readAll(path(QString::fromUtf8(file))) != ::fixture(fixture));

        // The settled files pass --check; the growing one would still change.
        const Invocation check = runFormat(m_dir, orig + QByteArrayList{"--check", file});
        QVERIFY2(check.exitCode == checkStatus, describe(check).constData());
        QCOMPARE(check.err.contains(warning), checkStatus == 1);
        QCOMPARE(check.err.contains("would reformat " + file + "\n"), checkStatus == 1);
        // where it keeps changing: the line, and with --diff the last two passes' difference
        QCOMPARE(check.err.contains("Its passes keep changing from line "), checkStatus == 1);
        // --check --diff puts the last two passes' difference on standard error, labelled pass 9
        // and pass 10.
        const Invocation diff = runFormat(m_dir, orig + QByteArrayList{"--check", "--diff", file});
        QVERIFY2(diff.exitCode == checkStatus, describe(diff).constData());
        QCOMPARE(diff.err.contains("--- " + file + " (pass 9)\n+++ " + file + " (pass 10)\n@@ "),
                 checkStatus == 1);
        QVERIFY2(diff.out.isEmpty(), describe(diff).constData()); // standard output stays a patch

        // what indent alone does once more to the result
        const Invocation onePass = runFormat(m_dir, orig + QByteArrayList{"--single-pass", "--check", file});
        // Only the file that settles on its second pass stays as it is under one more single pass.
        QVERIFY2(onePass.exitCode == (onePassStands ? 0 : 1), describe(onePass).constData());
        // A second --in-place writes nothing, and exits as before.
        const Invocation again = runFormat(m_dir, orig + QByteArrayList{"--in-place", file});
        QVERIFY2(again.exitCode == checkStatus, describe(again).constData());
        QVERIFY2(!again.err.contains("reformatted"), describe(again).constData());
    }

    void recursionMirrorsTheTreeAndNeverLoops()
    {
        // The tree, then three links: one up to the work directory, one back to src/ and one to a
        // directory outside it.
        writeUntidyTree("src");
        write("outside/far.c", fixture("untidy.c"));
        QVERIFY(QFile::link("../..", path("src/lib/loop")));
        QVERIFY(QFile::link(path("src"), path("src/include/self")));
        QVERIFY(QFile::link(path("outside"), path("src/elsewhere")));

        // The output goes into out/tree, inside the work directory the loop link reaches.
        const Invocation run = runFormat(m_dir, {"--config", m_config, "-r", "--output", "out/tree", "src"});
        QVERIFY2(run.exitCode == 0, describe(run).constData());
        // The summary: 5 sources, all changed; far.c is not among them, so no link was followed.
        QVERIFY(run.out.startsWith("out/tree\n5 files formatted, 5 of them changed"));
        const FileMap mirrored = filesIn(path("out/tree"));
        QCOMPARE(mirrored.keys(), (QStringList{"include/point.h", "lib/deep/er/list.hpp", "lib/deep/main.c",
                                               "lib/list.cpp", "main.c"}));
        // lib/deep/main.c holds the header fixture, so its copy equals point.h.
        QCOMPARE(mirrored.value("lib/deep/main.c"), mirrored.value("include/point.h"));
        // main.c and lib/list.cpp come from the same fixture.
        QCOMPARE(mirrored.value("main.c"), mirrored.value("lib/list.cpp"));
        // Folders without sources are not mirrored.
        QVERIFY(!QFileInfo::exists(path("out/tree/empty")));
        QVERIFY(!QFileInfo::exists(path("out/tree/docs")));

        // Without -r only src/'s own main.c goes into flat/; MAIN.C is not a source.
        const Invocation flat = runFormat(m_dir, {"--config", m_config, "--output", "flat", "src"});
        QVERIFY2(flat.exitCode == 0, describe(flat).constData());
        QCOMPARE(filesIn(path("flat")).keys(), QStringList{"main.c"});

        // flat/ is now filled, so the second run into it exits 2.
        const Invocation taken = runFormat(m_dir, {"--config", m_config, "--output", "flat", "src"});
        QCOMPARE(taken.exitCode, 2);
        QVERIFY(taken.err.contains("flat: the output directory must be new or empty"));

        // other/main.c and src/main.c would both become both/main.c: exit 2, and the directory is
        // never made.
        write("other/main.c", "int x;\n");
        const Invocation clash = runFormat(m_dir, {"--config", m_config, "--output", "both", "src", "other"});
        QCOMPARE(clash.exitCode, 2);
        QVERIFY(clash.err.contains("src/main.c and other/main.c would both be written to both/main.c"));
        QVERIFY(!QFileInfo::exists(path("both")));
    }

    void aFormatterFailureLeavesIntactCopies()
    {
        write("src/a.c", fixture("untidy.c"));
        write("src/b.h", fixture("untidy.h"));
        // "no type" makes indent fail.
        const Invocation run =
            runFormat(m_dir, {"--config", m_config, "--style", "no type", "--output", "out", "src"});
        QVERIFY2(run.exitCode == 2, describe(run).constData());
        QVERIFY(run.err.contains("src/a.c: not formatted: indent failed with status 1"));
        // out/ holds both files unformatted, exactly as in src/.
        QCOMPARE(filesIn(path("out")), filesIn(path("src")));
    }

    // A named style gives the same result on every machine: no profile of the working directory, of
    // HOME or of INDENT_PROFILE reaches indent.
    void aNamedStyleReadsNoProfile()
    {
        write("untidy.c", fixture("untidy.c"));
        // The reference: GNU style with no profile anywhere.
        const Invocation clean = runFormat(m_dir, {"--config", m_config, "--style", "GNU", "untidy.c"});
        QVERIFY2(clean.exitCode == 0, describe(clean).constData());
        // A profile in the working directory and one in the test's HOME.
        write(".indent.pro", "-i8 -nut\n");
        write("home/.indent.pro", "-bl -i3\n");
        RunInput profiles;
        profiles.environment = {"HOME=" + QFile::encodeName(path("home"))};
        const Invocation local =
            runFormat(m_dir, {"--config", m_config, "--style", "GNU", "untidy.c"}, profiles);
        QVERIFY2(local.exitCode == 0, describe(local).constData());
        // Neither profile changes the output.
        QCOMPARE(local.out, clean.out);
        // INDENT_PROFILE names a profile as well; the output still does not change.
        profiles.environment.append("INDENT_PROFILE=" + QFile::encodeName(path("home/.indent.pro")));
        const Invocation named =
            runFormat(m_dir, {"--config", m_config, "--style", "GNU", "untidy.c"}, profiles);
        QVERIFY2(named.exitCode == 0, describe(named).constData());
        QCOMPARE(named.out, clean.out);
    }

    // A style committed as .indent.pro formats alike from any working directory and whatever profile
    // the user keeps at home, with every option of indent as the profile states it.
    void aRepositoryProfileFormatsAlikeEverywhere()
    {
        // The root profile starts with a comment and -npro.
        write("repo/.indent.pro",
              "/* as the kernel's Lindent */\n-npro -kr -i8 -ts8 -sob -l80 -ss -ncs -cp1 -il0\n");
        // lib/ has its own profile, used for files below it.
        write("repo/lib/.indent.pro", "-gnu -T size_t\n");
        write("repo/main.c", fixture("untidy.c"));
        write("repo/lib/list.c", fixture("untidy.c"));
        write("repo/lib/deep/point.h", fixture("untidy.h"));
        // Profiles at home, in the directory above the repository and one with another name must
        // all be ignored.
        write("home/.indent.pro", "-bl -i3\n");
        write(".indent.pro", "-orig\n");
        write("repo/lib/deep/.indent.pro.txt", "not a profile\n");

        // From the repository's root, into ../out1.
        const Invocation fromRoot =
            runFormat(QFile::encodeName(path("repo")), {"--style", "file", "--output", "../out1", "-r", "."});
        QVERIFY2(fromRoot.exitCode == 0, describe(fromRoot).constData());
        // The summary lists both profiles, relative to the working directory.
        QVERIFY2(fromRoot.out.contains("3 files formatted, 3 of them changed (profiles .indent.pro, "
                                       "lib/.indent.pro)\n"),
                 describe(fromRoot).constData());
        RunInput elsewhere;
        elsewhere.environment = {"HOME=" + QFile::encodeName(path("home")),
                                 "INDENT_PROFILE=" + QFile::encodeName(path("home/.indent.pro"))};
        // From repo/lib/deep, naming the repository as ../.., with HOME and INDENT_PROFILE set.
        const Invocation fromBelow =
            runFormat(QFile::encodeName(path("repo/lib/deep")),
                      {"--style", "file", "--output", "../../../out2", "-r", "../.."}, elsewhere);
        QVERIFY2(fromBelow.exitCode == 0, describe(fromBelow).constData());
        // From outside the repository, named by its absolute path.
        const Invocation fromOutside = runFormat(
            m_dir, {"--style", "file", "--output", "out3", "-r", QFile::encodeName(path("repo"))}, elsewhere);
        QVERIFY2(fromOutside.exitCode == 0, describe(fromOutside).constData());
        QVERIFY2(fromOutside.out.contains("(profiles repo/.indent.pro, repo/lib/.indent.pro)\n"),
                 describe(fromOutside).constData());
        // above the working directory they are named in full
        QVERIFY2(fromBelow.out.contains("(profiles " + QFile::encodeName(path("repo/.indent.pro")) + ", " +
                                        QFile::encodeName(path("repo/lib/.indent.pro")) + ")\n"),
                 describe(fromBelow).constData());

        // The three sources, the deep header among them.
        const FileMap formatted = filesIn(path("out1"));
        QCOMPARE(formatted.keys(), (QStringList{"lib/deep/point.h", "lib/list.c", "main.c"}));
        // Every working directory gives the same files.
        QCOMPARE(filesIn(path("out2")), formatted);
        QCOMPARE(filesIn(path("out3")), formatted);

        // the options as they stand: indent's own result with the profile's words
        for (const auto &[file, options] :
             {std::pair<QString, QStringList>{
                  "main.c", {"-kr", "-i8", "-ts8", "-sob", "-l80", "-ss", "-ncs", "-cp1", "-il0"}},
              std::pair<QString, QStringList>{"lib/list.c", {"-gnu", "-T", "size_t"}}}) {
            QProcess indent;
            indent.setProcessChannelMode(QProcess::SeparateChannels);
            indent.start(m_indent, QStringList{"-npro", "-st"} + options + QStringList{path("repo/" + file)});
            QVERIFY(indent.waitForFinished(-1) && indent.exitCode() == 0);
            QCOMPARE(formatted.value(file), indent.readAllStandardOutput());
        }
        // -i8 -ts8 indents with a tab.
        QVERIFY(formatted.value("main.c").contains("\n\tint n = 0;\n"));

        // -ri joins -r and -i.
        const Invocation inPlace =
            runFormat(QFile::encodeName(path("repo")), {"--style", "file", "-ri", "."});
        QVERIFY2(inPlace.exitCode == 0, describe(inPlace).constData());
        // The rewritten repository checks clean and silent from lib/, with the home profile set.
        const Invocation check = runFormat(QFile::encodeName(path("repo/lib")),
                                           {"--style", "file", "--check", "-r", ".."}, elsewhere);
        QVERIFY2(check.exitCode == 0 && check.err.isEmpty(), describe(check).constData());
    }

    void aProfileThatWouldHarmIsRefused_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QByteArray>("problem");
        // A profile that names a file, one that sends output to a file, and a FIFO in the
        // profile's place.
        QTest::newRow("a file to rewrite")
            << QByteArray("-kr victim.c\n") << QByteArray("\"victim.c\" is not an option");
        QTest::newRow("an output file") << QByteArray("-kr -o victim.c\n") << QByteArray("\"-o\" sends");
        QTest::newRow("a FIFO") << QByteArray() << QByteArray(".indent.pro: not a regular file");
    }

    // Nothing is formatted and nothing else is written; a FIFO in the profile's place never blocks.
    void aProfileThatWouldHarmIsRefused()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QByteArray, problem);
        write("repo/a.c", fixture("untidy.c"));
        write("repo/victim.c", "keep me\n");
        // An empty row means a FIFO, which a blocking read would never get past.
        if (profile.isEmpty())
            QVERIFY(::mkfifo(QFile::encodeName(path("repo/.indent.pro")).constData(), 0600) == 0);
        else
            write("repo/.indent.pro", profile);
        // A rewrite of a.c with the repository's profile.
        const Invocation run = runFormat(QFile::encodeName(path("repo")), {"--style", "file", "-i", "a.c"});
        // Exit 2 with the problem named.
        QVERIFY2(run.exitCode == 2 && run.err.contains(problem), describe(run).constData());
        // Neither a.c nor victim.c is written.
        QCOMPARE(readAll(path("repo/a.c")), fixture("untidy.c"));
        QCOMPARE(readAll(path("repo/victim.c")), QByteArray("keep me\n"));
    }

    void standardInputAsAFile_data()
    {
        QTest::addColumn<QByteArray>("style");
        // Every built-in style and "file".
        for (const char *style : {"GNU", "K&&R", "ORIG", "Zabo推荐风格", "file"})
            QTest::newRow(style) << QByteArray(style);
    }

    // What an editor gets for its buffer is what the file itself would give, named after it.
    void standardInputAsAFile()
    {
        QFETCH(QByteArray, style);
        // The profile "file" finds, in src/, the directory of the named file.
        write("src/.indent.pro", "-kr -i3\n");
        write("src/untidy.c", fixture("untidy.c"));
        write("src/flip.c", fixture("settle_flip.c"));
        // untidy.c and flip.c, which takes passes to settle.
        for (const QByteArray &file : {QByteArray("src/untidy.c"), QByteArray("src/flip.c")}) {
            const QByteArrayList named{"--config", m_config, "--style", style};
            const Invocation direct = runFormat(m_dir, named + QByteArrayList{file});
            QVERIFY2(direct.exitCode == 0, describe(direct).constData());
            RunInput buffer;
            // The buffer is the file's text on disk.
            buffer.standardInput = readAll(path(QString::fromUtf8(file)));
            const Invocation piped =
                runFormat(m_dir, named + QByteArrayList{"--stdin-name", file, "-"}, buffer);
            QVERIFY2(piped.exitCode == 0, describe(piped).constData());
            // The buffer comes out as the file would.
            QCOMPARE(piped.out, direct.out);

            // --check on the buffer names the file as given.
            const Invocation check =
                runFormat(m_dir, named + QByteArrayList{"--stdin-name", file, "--check", "-"}, buffer);
            QVERIFY2(check.exitCode == 1 && check.err.contains("would reformat " + file + "\n"),
                     describe(check).constData());
            // The formatted text, sent back as a buffer, checks clean.
            buffer.standardInput = direct.out;
            const Invocation tidy =
                runFormat(m_dir, named + QByteArrayList{"--check", "--stdin-name", file, "-"}, buffer);
            QVERIFY2(tidy.exitCode == 0, describe(tidy).constData());
        }
    }

    // An editor's buffer is never emptied: on a failure, or when the name is excluded, it comes back.
    void standardInputComesBackWhenNotFormatted()
    {
        RunInput buffer;
        buffer.standardInput = fixture("untidy.c");
        // Without --stdin-name the buffer is <stdin>; indent fails, and the run exits 2.
        const Invocation failed = runFormat(m_dir, {"--config", m_config, "--style", "no type", "-"}, buffer);
        QVERIFY2(failed.exitCode == 2 && failed.err.contains("<stdin>: not formatted"),
                 describe(failed).constData());
        // The buffer comes back unchanged.
        QCOMPARE(failed.out, fixture("untidy.c"));
        // An excluded name: the buffer comes back silent, exit 0.
        const Invocation excluded = runFormat(
            m_dir, {"--config", m_config, "--exclude", "vendor", "--stdin-name", "vendor/z/inflate.c", "-"},
            buffer);
        QVERIFY2(excluded.exitCode == 0 && excluded.err.isEmpty(), describe(excluded).constData());
        QCOMPARE(excluded.out, fixture("untidy.c"));
    }

    // vim in Ex mode filters its buffer through the real executable, as the README sets it up.
    void vimFormatsItsBuffer()
    {
        // vim.tiny first, then vim.
        QString vim = QStandardPaths::findExecutable(QStringLiteral("vim.tiny"));
        if (vim.isEmpty())
            vim = QStandardPaths::findExecutable(QStringLiteral("vim"));
        // what the README promises is tested wherever tools/install-deps.sh ran: no silent skip
        QVERIFY2(!vim.isEmpty(), "vim is needed: tools/install-deps.sh installs vim-tiny");
        write("src/untidy.c", fixture("untidy.c"));
        // What the buffer must end up as.
        const Invocation expected =
            runFormat(m_dir, {"--config", m_config, "--style", "GNU", "src/untidy.c"});
        QVERIFY2(expected.exitCode == 0, describe(expected).constData());

        // vim replaces % with the current file's name; 2>/dev/null keeps messages on standard
        // error out of the buffer.
        const QString filter = QStringLiteral("%!") + QString::fromLocal8Bit(Program) + " --config " +
                               QString::fromLocal8Bit(m_config) + " --style GNU --stdin-name % - 2>/dev/null";
        QProcess editor;
        // HOME in the work directory, so no personal vim files are read.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("."));
        editor.setProcessEnvironment(environment);
        // vim reads no input from a terminal.
        editor.setStandardInputFile(QProcess::nullDevice());
        QCOMPARE(
            runTool(editor, vim,
                    {"-u", "NONE", "-i", "NONE", "-N", "-n", "-Es", "-c", filter, "-c", "wq", "src/untidy.c"},
                    path(".")),
            QProcess::NormalExit);
        // The message is vim's standard error.
        QVERIFY2(editor.exitCode() == 0, editor.readAllStandardError().constData());
        // The file written by wq equals zabo-format's output.
        QCOMPARE(readAll(path("src/untidy.c")), expected.out);
    }

    // Only what changed since a commit is formatted: a legacy file can adopt the style one commit at a time.
    void sinceFormatsOnlyWhatChanged()
    {
        // Three one-line functions, separated by blank lines, all untidy.
        const QByteArray legacy = "int  first(int a){return a+1;}\n\nint  second(int b){return b+2;}\n\n"
                                  "int  third(int c){return c+3;}\n";
        write("repo/src/legacy.c", legacy);
        // other.c has the same text and stays as committed.
        write("repo/src/other.c", legacy);
        // An identity given with -c, so the commit needs no configuration.
        const QStringList identity{"-c", "user.name=Zabo", "-c", "user.email=zabo@example.org"};
        for (const QStringList &command : {QStringList{"init", "-q"}, QStringList{"add", "."},
                                           identity + QStringList{"commit", "-qm", "legacy"}}) {
            QProcess git;
            QCOMPARE(runTool(git, QStringLiteral("git"), command, path("repo")), QProcess::NormalExit);
            QVERIFY2(git.exitCode() == 0, git.readAllStandardError().constData());
        }
        QByteArray touched = legacy;
        // Only the second function changes after the commit.
        touched.replace("b+2", "b*2");
        write("repo/src/legacy.c", touched);
        // new.c is new since HEAD, so all of it counts as changed.
        write("repo/src/new.c", "int  fresh(void){return 0;}\n");
        const QByteArray repo = QFile::encodeName(path("repo"));
        // The K&R style, named by its stored name.
        const QByteArrayList kr{"--config", m_config, "--style", "K&&R"};

        // --since HEAD checks legacy.c and new.c, never other.c.
        const Invocation check =
            runFormat(repo, kr + QByteArrayList{"--check", "--since", "HEAD", "-r", "src"});
        QVERIFY2(check.exitCode == 1, describe(check).constData());
        QVERIFY(check.err.contains("would reformat src/legacy.c\n") &&
                check.err.contains("would reformat src/new.c\n"));
        QVERIFY(!check.err.contains("other.c"));

        // Only the changed function is reformatted; the first and third stay untidy.
        const Invocation inPlace =
            runFormat(repo, kr + QByteArrayList{"--in-place", "--since", "HEAD", "-r", "src"});
        QVERIFY2(inPlace.exitCode == 0, describe(inPlace).constData());
        QCOMPARE(readAll(path("repo/src/legacy.c")),
                 QByteArray("int  first(int a){return a+1;}\n\nint second(int b)\n{\n    return b * 2;\n}\n\n"
                            "int  third(int c){return c+3;}\n"));
        // new.c is formatted whole and other.c stays as it was.
        QCOMPARE(readAll(path("repo/src/new.c")), QByteArray("int fresh(void)\n{\n    return 0;\n}\n"));
        QCOMPARE(readAll(path("repo/src/other.c")), legacy);

        // The changed lines check clean; the whole tree still would change.
        const Invocation clean =
            runFormat(repo, kr + QByteArrayList{"--check", "--since", "HEAD", "-r", "src"});
        QVERIFY2(clean.exitCode == 0, describe(clean).constData());
        const Invocation whole = runFormat(repo, kr + QByteArrayList{"--check", "-r", "src"});
        QVERIFY2(whole.exitCode == 1, describe(whole).constData());
        // A --since value that looks like an option is taken as the value and is no commit: exit
        // 2.
        const Invocation unknown =
            runFormat(repo, kr + QByteArrayList{"--check", "--since", "--output=x", "src"});
        QVERIFY2(unknown.exitCode == 2 && unknown.err.contains("is no commit"),
                 describe(unknown).constData());
        // From outside the repository, --since needs a git work tree: exit 2.
        const Invocation outside =
            runFormat(m_dir, kr + QByteArrayList{"--check", "--since", "HEAD", "repo"});
        QVERIFY2(outside.exitCode == 2 && outside.err.contains("--since needs a git work tree"),
                 describe(outside).constData());
    }

    // --annotate names each file at the line where its formatted text first differs, which the
    // diff's first hunk shows independently.
    void annotateNamesTheFirstChangedLineOfEachFile()
    {
        // The tree of five sources.
        writeUntidyTree("src");
        const Invocation annotated =
            runFormat(m_dir, {"--config", m_config, "--check", "--annotate", "--diff", "-r", "./src"});
        QVERIFY2(annotated.exitCode == 1, describe(annotated).constData());
        // --annotate replaces the "would reformat" lines with file:line ones.
        QVERIFY(!annotated.err.contains("would reformat src/"));
        QVERIFY(annotated.err.contains("5 of 5 files would be reformatted"));
        // Captures the file after "+++ b/", the old start line of the first hunk, and the context
        // lines before the first change.
        const QRegularExpression hunk(
            QStringLiteral("\\+\\+\\+ b/(\\S+)\\n@@ -(\\d+),\\d+ [^\\n]*\\n((?: [^\\n]*\\n)*)"));
        int files = 0;
        for (auto match = hunk.globalMatch(QString::fromUtf8(annotated.out)); match.hasNext(); ++files) {
            const QRegularExpressionMatch file = match.next();
            const int firstChanged =
                file.captured(2).toInt() + int(file.captured(3).count(QLatin1Char('\n')));
            // Such as "src/main.c:3: would reformat (-".
            const QByteArray expected =
                file.captured(1).toUtf8() + ':' + QByteArray::number(firstChanged) + ": would reformat (-";
            // At the start of a line, or at the very start of standard error.
            QVERIFY2(annotated.err.contains('\n' + expected) || annotated.err.startsWith(expected),
                     describe(annotated).constData());
        }
        // One hunk per file, five in all.
        QCOMPARE(files, 5);
        QCOMPARE(annotated.err.count(": would reformat (-"), 5);

        // --annotate alone: exit 1, nothing on standard output, five annotations.
        const Invocation quiet = runFormat(m_dir, {"--config", m_config, "--annotate", "-r", "src"});
        QVERIFY2(quiet.exitCode == 1 && quiet.out.isEmpty(), describe(quiet).constData());
        QCOMPARE(quiet.err.count(": would reformat (-"), 5);
    }

    // The zabo-format lines of the README's CI jobs and the GitHub problem matcher, as printed, in a
    // clone with a merge request's branch: the request's own lines are checked, annotated and, once
    // formatted with --since, pass; the whole legacy tree still would change.
    void ciJobsCheckAMergeRequest()
    {
        // The README's CI section.
        const QString section = readmeSection(QStringLiteral("### In CI"));
        QVERIFY(!section.isEmpty());
        QStringList githubCommands;
        // Each "run: zabo-format ..." line of the GitHub workflow.
        for (auto match =
                 QRegularExpression(QStringLiteral("\\n +run: (zabo-format [^\\n]*)")).globalMatch(section);
             match.hasNext();)
            githubCommands.append(match.next().captured(1));
        // The first checks the merge request, the last the whole tree.
        QCOMPARE(githubCommands.size(), 2);
        // a YAML plain scalar over several lines is one line with blanks between its parts
        const QString gitlabScript =
            section.section(QStringLiteral("- if "), 1)
                .section(QStringLiteral("\n          fi\n"), 0, 0)
                .prepend(QStringLiteral("if "))
                .append(QStringLiteral("\nfi"))
                .split(QLatin1Char('\n'))
                .replaceInStrings(QRegularExpression(QStringLiteral("^ +")), QString())
                .join(QLatin1Char(' '));
        // The GitLab script must pass the merge request's base with --since.
        QVERIFY2(gitlabScript.contains(QStringLiteral("--since \"$CI_MERGE_REQUEST_DIFF_BASE_SHA\"")),
                 qPrintable(gitlabScript));
        // The matcher is the one-line JSON after "<<'EOF'".
        const QString matcherText =
            section.section(QStringLiteral("<<'EOF'\n"), 1).section(QLatin1Char('\n'), 0, 0);
        // problemMatcher[0].pattern[0].
        const QJsonObject pattern =
            QJsonDocument::fromJson(matcherText.trimmed().toUtf8())
                .object()[QStringLiteral("problemMatcher")][0][QStringLiteral("pattern")][0]
                .toObject();
        const QRegularExpression matcher(pattern[QStringLiteral("regexp")].toString());
        // Groups 1 and 2 are the file and the line.
        QVERIFY2(matcher.isValid() && pattern[QStringLiteral("file")].toInt() == 1 &&
                     pattern[QStringLiteral("line")].toInt() == 2,
                 qPrintable(matcherText));

        const QByteArray legacy = "int  first(int a){return a+1;}\n\nint  second(int b){return b+2;}\n";
        write("upstream/.indent.pro", "-kr\n");
        write("upstream/src/legacy.c", legacy);
        write("upstream/src/other.c", legacy);
        // bin/ before PATH, so the commands' zabo-format is this build.
        QVERIFY(QDir().mkpath(path("bin")));
        QVERIFY(QFile::link(QString::fromLocal8Bit(Program), path("bin/zabo-format")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("."));
        environment.insert(QStringLiteral("PATH"),
                           path("bin") + ':' + environment.value(QStringLiteral("PATH")));
        for (const char *name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("Zabo"));
        for (const char *name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("zabo@example.org"));
        // Unset for the tree runs; the merge request's script sets it itself.
        environment.remove(QStringLiteral("CI_MERGE_REQUEST_DIFF_BASE_SHA"));
        // exitCode stays -1 when bash did not finish normally.
        struct Shell
        {
            int exitCode = -1;
            QByteArray out;
            QByteArray err;
        };
        // bash -e stops at the first failing command; environment is captured by reference, so
        // later insertions reach later runs.
        const auto shell = [&](const QString &command, const QString &directory) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setStandardInputFile(QProcess::nullDevice());
            Shell result;
            if (runTool(process, QStringLiteral("bash"), {QStringLiteral("-ec"), command}, path(directory)) ==
                QProcess::NormalExit)
                result.exitCode = process.exitCode();
            result.out = process.readAllStandardOutput();
            result.err = process.readAllStandardError();
            return result;
        };
        // upstream becomes a repository on main, cloned into work/ with a feature branch.
        for (const char *command : {"git init -q -b main && git add . && git commit -qm legacy",
                                    "git clone -q \"$PWD/../upstream\" ../work && cd ../work && "
                                    "git checkout -qb feature"}) {
            const Shell git = shell(QString::fromLatin1(command), "upstream");
            QVERIFY2(git.exitCode == 0, git.err.constData());
        }
        // The branch's changes: the second function, and a new file.
        QByteArray touched = legacy;
        touched.replace("b+2", "b*2");
        write("work/src/legacy.c", touched);
        write("work/src/new.c", "int  fresh(void){return 0;}\n");
        // The commit, then the merge base with origin/main on standard output.
        const Shell commit = shell(
            QStringLiteral("git add . && git commit -qm change && git merge-base HEAD origin/main"), "work");
        QVERIFY2(commit.exitCode == 0, commit.err.constData());
        // GITHUB_BASE_REF names the base branch, as for a pull request.
        environment.insert(QStringLiteral("GITHUB_BASE_REF"), QStringLiteral("main"));
        // The GitLab script runs with the merge base as its diff base.
        const QString mergeRequestScript = QStringLiteral("CI_MERGE_REQUEST_DIFF_BASE_SHA=%1; %2")
                                               .arg(QString::fromLatin1(commit.out.trimmed()), gitlabScript);
        // The first GitHub line and the script with the base; the last line and the script without
        // it.
        const QStringList mergeRequestChecks{githubCommands.first(), mergeRequestScript};
        const QStringList treeChecks{githubCommands.last(), gitlabScript};

        // Each merge-request check: exit 1, diffs of legacy.c and new.c, and annotations at
        // legacy.c:3 and new.c:1.
        for (const QString &command : mergeRequestChecks) {
            const Shell check = shell(command, "work");
            QVERIFY2(check.exitCode == 1, qPrintable(command + '\n' + check.err));
            QVERIFY2(check.out.contains("--- a/src/legacy.c\n") && check.out.contains("+++ b/src/new.c\n"),
                     check.out.constData());
            QStringList annotated;
            for (const QByteArray &line : check.err.split('\n')) {
                const QRegularExpressionMatch match = matcher.match(QString::fromUtf8(line));
                if (match.hasMatch())
                    annotated.append(match.captured(1) + ':' + match.captured(2));
            }
            QCOMPARE(annotated,
                     (QStringList{QStringLiteral("src/legacy.c:3"), QStringLiteral("src/new.c:1")}));
        }
        // The whole-tree checks also find other.c.
        for (const QString &command : treeChecks) {
            const Shell check = shell(command, "work");
            QVERIFY2(check.exitCode == 1 && check.err.contains("src/other.c:1: would reformat"),
                     qPrintable(command + '\n' + check.err));
        }

        // the README's line for adopting the style one merge request at a time
        const Shell adopt =
            shell(QStringLiteral("zabo-format --style file --in-place --since origin/main -r ."), "work");
        // The README's adoption line formats what changed.
        QVERIFY2(adopt.exitCode == 0, adopt.err.constData());
        // The line appears in the README exactly as run here.
        QVERIFY(readmeSection(QStringLiteral("### Excludes and gradual adoption"))
                    .contains(QStringLiteral(
                        "\n    zabo-format --style file --in-place --since origin/main -r .\n")));
        // After the adoption the merge-request checks pass silent.
        for (const QString &command : mergeRequestChecks) {
            const Shell check = shell(command, "work");
            QVERIFY2(check.exitCode == 0 && check.out.isEmpty(), qPrintable(command + '\n' + check.err));
        }
        // other.c stays as it was.
        QCOMPARE(readAll(path("work/src/other.c")), legacy);
    }

    // The hook as the pre-commit framework runs it, twice on an untidy repository: the first run
    // rewrites and fails the commit, the second passes.
    void preCommitHookSettles()
    {
        const QString preCommit = QStandardPaths::findExecutable(QStringLiteral("pre-commit"));
        QVERIFY2(!preCommit.isEmpty(), "pre-commit is needed: tools/install-deps.sh installs it");
        const QString sourceRoot = QFileInfo(dataPath(QStringLiteral("../.."))).canonicalFilePath();
        // The hooks repository holds only the hooks file of this source tree.
        write("hooks/.pre-commit-hooks.yaml", readAll(sourceRoot + "/.pre-commit-hooks.yaml"));
        // flip.c takes several passes to settle; vendor/z.c is excluded.
        write("project/.indent.pro", "-kr -i8 -ts8\n");
        write("project/src/a.c", fixture("untidy.c"));
        write("project/src/flip.c", fixture("settle_flip.c"));
        write("project/vendor/z.c", fixture("untidy.c"));
        QVERIFY(QDir().mkpath(path("bin")));
        QVERIFY(QFile::link(QString::fromLocal8Bit(Program), path("bin/zabo-format")));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path("."));
        environment.insert(QStringLiteral("PRE_COMMIT_HOME"), path("cache"));
        environment.insert(QStringLiteral("PATH"),
                           path("bin") + ':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Zabo"));
        environment.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("zabo@example.org"));
        environment.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Zabo"));
        environment.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("zabo@example.org"));
        // Merged output; -1 and "did not finish" when the tool did not end normally.
        const auto run = [&](const QString &program, const QStringList &arguments, const QString &directory) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.setStandardInputFile(QProcess::nullDevice());
            if (runTool(process, program, arguments, path(directory)) != QProcess::NormalExit)
                return std::pair<int, QByteArray>{-1, "did not finish"};
            return std::pair<int, QByteArray>{process.exitCode(), process.readAll()};
        };
        const QString git = QStringLiteral("git");
        for (const QStringList &command :
             {QStringList{"init", "-q"}, QStringList{"add", "."}, QStringList{"commit", "-qm", "hooks"}})
            QCOMPARE(run(git, command, "hooks").first, 0);
        // The commit is the rev, so no tag is needed.
        const QByteArray revision = run(git, {"rev-parse", "HEAD"}, "hooks").second.trimmed();
        // The hook's arguments end with "--", so the file names pre-commit adds are never options.
        write("project/.pre-commit-config.yaml",
              "repos:\n- repo: " + QFile::encodeName(path("hooks")) + "\n  rev: " + revision +
                  "\n  hooks:\n  - id: zabo-format\n    args: [--style, file, --exclude, vendor, --]\n");
        // Added, not committed, so --all-files sees the files.
        for (const QStringList &command : {QStringList{"init", "-q"}, QStringList{"add", "."}})
            QCOMPARE(run(git, command, "project").first, 0);

        // The first run rewrites: exit 1 with the modification message.
        const auto first = run(preCommit, {"run", "--all-files"}, "project");
        QVERIFY2(first.first == 1 && first.second.contains("files were modified by this hook"),
                 first.second.constData());
        QVERIFY(readAll(path("project/src/a.c")) != fixture("untidy.c"));
        // vendor/z.c is untouched.
        QCOMPARE(readAll(path("project/vendor/z.c")), fixture("untidy.c"));
        // The rewrites are staged, as before a retried commit.
        QCOMPARE(run(git, {"add", "."}, "project").first, 0);
        // The second run passes, flip.c having settled in the first.
        const auto second = run(preCommit, {"run", "--all-files"}, "project");
        QVERIFY2(second.first == 0 && second.second.contains("Passed"), second.second.constData());
    }

    void colourOnlyOnATerminal()
    {
        // script(1) gives zabo-format a terminal.
        const QString script = QStandardPaths::findExecutable("script");
        if (script.isEmpty())
            QSKIP("script(1) is needed to give zabo-format a terminal");
        write("untidy.c", fixture("untidy.c"));
        QProcess terminal;
        terminal.setWorkingDirectory(m_work->path());
        // -q is quiet, -e returns the command's status, -c runs the command; the typescript goes
        // to /dev/null.
        terminal.start(script, {"-qec",
                                QString::fromLocal8Bit(Program) + " --config " +
                                    QString::fromLocal8Bit(m_config) + " --diff untidy.c",
                                "/dev/null"});
        QVERIFY(terminal.waitForFinished(-1));
        const QByteArray shown = terminal.readAllStandardOutput();
        QCOMPARE(terminal.exitCode(), 1);
        // Removed lines in red, added lines in green.
        QVERIFY2(shown.contains("\033[31m-static int count(const char*s)"), shown.constData());
        QVERIFY(shown.contains("\033[32m+static int count(const char *s)"));
    }

    void noDisplayLibraryIsLoaded()
    {
        // ldd lists the shared libraries the loader would load.
        QProcess ldd;
        ldd.start("ldd", {QString::fromLocal8Bit(Program)});
        QVERIFY(ldd.waitForFinished(-1));
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY(libraries.contains("libQt6Core"));
        // None of the display or GUI libraries.
        for (const char *library : {"libQt6Gui", "libQt6Widgets", "libX11", "libxcb", "libGL", "libEGL"})
            QVERIFY2(!libraries.contains(library), libraries.constData());
    }
};

// QTEST_GUILESS_MAIN gives the test a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestZaboFormat)
#include "tst_zaboformat.moc"
