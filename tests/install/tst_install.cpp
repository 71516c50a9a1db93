#include "HangLimit.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The application id names the desktop entry, the metainfo and every icon file checked below.
const QString AppId = QStringLiteral(ZABO_APP_ID);

// Outcome of one child process; finished is false on a timeout or an abnormal exit, and exitCode
// is then of no use.
struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error
};

// Merged channels put standard error into output, so a failure message shows everything; a process
// still running after HangMilliseconds counts as not finished.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    result.finished =
        process.waitForFinished(HangMilliseconds) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QStringList installedPrograms()
{
    // The build passes the installed programs as one comma-separated list, which rows and loops
    // below split into names.
    return QStringLiteral(ZABO_INSTALLED_PROGRAMS).split(QLatin1Char(','));
}

// The binary packages, each named after the program it carries.
QStringList packageNames()
{
    // Order matters: the dpkg test installs debs.last() alone, expecting it to be the window
    // program's package, and debianPackageFile builds one .deb per name.
    return {QStringLiteral("zabo-format"), QStringLiteral("zabo")};
}

// Every entry under root with its size and modification time, to see that nothing changed.
QStringList snapshot(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included so no stray file escapes, and the walk goes through
    // all subdirectories.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Directories get size -1, so only their modification time can change their entry.
        entries.append(QStringLiteral("%1 %2 %3")
                           .arg(QDir(root).relativeFilePath(info.filePath()))
                           .arg(info.isDir() ? -1 : info.size())
                           .arg(info.lastModified().toMSecsSinceEpoch()));
    }
    // Sorted so that the comparison does not depend on the iterator's order.
    entries.sort();
    return entries;
}

// A fresh home for an installed program, as a new user has it: nothing under it yet.
class ScratchHome
{
public:
    ScratchHome()
    {
        // Each step is ANDed into m_valid after running, so one failed mkpath or permission change
        // invalidates the home without skipping the other steps.
        m_valid = m_scratch.isValid();
        for (const char *name : {"home", "runtime", "tmp"})
            m_valid = QDir().mkpath(m_scratch.filePath(QString::fromLatin1(name))) && m_valid;
        // The runtime directory is owner-only, as the XDG runtime directory must be.
        m_valid =
            QFile::setPermissions(m_scratch.filePath(QStringLiteral("runtime")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) &&
            m_valid;
    }
    bool isValid() const { return m_valid; }
    QString path() const { return m_scratch.filePath(QStringLiteral("home")); }
    QString configPath() const { return path() + QStringLiteral("/.config/zabo/Zabocfg.dat"); }

    // Removing the XDG overrides makes the program fall back to paths under the scratch HOME, and
    // the offscreen platform lets the window program start without a display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_DIRS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_scratch.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("TMPDIR"), m_scratch.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

private:
    QTemporaryDir m_scratch;
    bool m_valid = false;
};

// Every directory of a tree read-only while it lives: the prefix as an ordinary user finds /usr.
class ReadOnlyTree
{
public:
    // Collects the root and every subdirectory first, then wraps each in a ReadOnlyDirectory;
    // isReadOnly is false if any one of them did not become read-only.
    explicit ReadOnlyTree(const QString &root)
    {
        QStringList directories = {root};
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            directories.append(it.next());
        for (const QString &directory : directories) {
            m_directories.push_back(std::make_unique<ReadOnlyDirectory>(directory));
            m_readOnly = m_readOnly && m_directories.back()->isReadOnly();
        }
    }
    bool isReadOnly() const { return m_readOnly; }

private:
    std::vector<std::unique_ptr<ReadOnlyDirectory>> m_directories;
    bool m_readOnly = true;
};

// What the window program's first start from a fresh home did. It has no way to be told to quit: it is
// up once its first start has written the styles, and is then ended.
struct FirstStart
{
    bool started = false;
    bool stylesWritten = false;
    bool stillRunning = false; // after its styles were written, rather than ended on its own
};

// Starts the program in the scratch home with its output forwarded, waits for the styles file,
// then sends SIGTERM and reads how it ended.
FirstStart firstStart(const QString &program, const ScratchHome &home)
{
    FirstStart result;
    QProcess zabo;
    zabo.setProcessEnvironment(home.environment());
    zabo.setWorkingDirectory(home.path());
    zabo.setProcessChannelMode(QProcess::ForwardedChannels);
    zabo.start(program, QStringList());
    // If it never starts, the other fields stay false.
    result.started = zabo.waitForStarted();
    if (!result.started)
        return result;
    const QString config = home.configPath();
    // Polls until the styles file has exactly the size the test expects, so a file still being
    // written does not pass.
    result.stylesWritten =
        QTest::qWaitFor([&] { return QFileInfo(config).size() == 1400; }, HangMilliseconds);
    // a running window ends on SIGTERM with status 0; a failed start would have ended with another
    zabo.terminate();
    result.stillRunning = zabo.waitForFinished(HangMilliseconds) &&
                          zabo.exitStatus() == QProcess::NormalExit && zabo.exitCode() == 0;
    // If SIGTERM did not end it within the limit, it is killed so no process outlives the test.
    if (zabo.state() != QProcess::NotRunning) {
        zabo.kill();
        zabo.waitForFinished();
    }
    return result;
}

} // namespace

// QtTest runs the slots in declaration order after initTestCase; the package slots share one cpack
// run through debianPackageFile.
class TestInstall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installsProgramsAndDesktopFiles_data();
    void installsProgramsAndDesktopFiles();
    void desktopFilesValidate_data();
    void desktopFilesValidate();
    void menuEntryNamesTheInstalledProgramAndIcon();
    void installedProgramKeepsItsFilesInHome();
    void installedZaboFormatReadsTheUserStyles();
    void userInstallUnderLocalKeepsItsFilesInHome();
    void theReadmesUninstallTakesBackOneInstallOnly();
    void copyrightCoversZaboAndTheBuiltInIndent();
    void manualPagesComeFromTheProgramsHelp_data();
    void manualPagesComeFromTheProgramsHelp();
    void debianPackages_data();
    void debianPackages();
    void lintianFindsNothingToWarnAbout_data();
    void lintianFindsNothingToWarnAbout();
    void packagesInstallAndPurgeCleanly();

private:
    // A package's .deb; cpack builds both once from this tree.
    QString debianPackageFile(const QString &package);

    // DESTDIR of the install that initTestCase makes.
    QTemporaryDir m_destination;
    // Output directory for cpack's packages.
    QTemporaryDir m_packages;
    // Package name to .deb path, filled on the first successful call to debianPackageFile.
    QHash<QString, QString> m_debs;
    // Installed files land under DESTDIR plus /usr, because the install uses prefix /usr.
    QString prefix() const { return m_destination.filePath(QStringLiteral("usr")); }
};

// If this install fails, QtTest runs none of the other slots, since most of them read the prefix.
void TestInstall::initTestCase()
{
    QVERIFY(m_destination.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_destination.path());
    const Run install = run(QStringLiteral(ZABO_CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(ZABO_BUILD_DIR),
                             QStringLiteral("--prefix"), QStringLiteral("/usr")},
                            environment);
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
}

// One row per expected file, relative to the prefix: programs, preview module, menu entry,
// metainfo, icons, manual pages and each package's doc files.
void TestInstall::installsProgramsAndDesktopFiles_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &program : installedPrograms())
        QTest::newRow(qPrintable(program)) << QStringLiteral("bin/") + program;
    // where zabo looks for its preview window, relative to its bin directory
    QTest::newRow("preview module") << QStringLiteral(ZABO_MODULE_DIR "/zabo-preview.so");
    QTest::newRow("menu entry") << QStringLiteral("share/applications/%1.desktop").arg(AppId);
    QTest::newRow("metainfo") << QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId);
    QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId);
    for (const QString &program : installedPrograms())
        QTest::newRow(qPrintable(program + QStringLiteral(" manual page")))
            << QStringLiteral("share/man/man1/%1.1.gz").arg(program);
    for (const QString &package : packageNames())
        for (const char *file : {"copyright", "changelog.Debian.gz", "changelog.gz"})
            QTest::newRow(qPrintable(package + QLatin1Char(' ') + QLatin1String(file)))
                << QStringLiteral("share/doc/%1/%2").arg(package, QLatin1String(file));
    // Each PNG row names its size in the directory, which the test reads back to check the image
    // dimensions.
    for (const int size : {16, 32, 48, 64, 128, 256})
        QTest::newRow(qPrintable(QStringLiteral("%1 px icon").arg(size)))
            << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
}

void TestInstall::installsProgramsAndDesktopFiles()
{
    QFETCH(QString, path);
    const QFileInfo info(prefix() + QLatin1Char('/') + path);
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    // Programs must also carry an execute bit.
    if (path.startsWith(QStringLiteral("bin/")))
        QVERIFY(info.isExecutable());
    if (path.endsWith(QStringLiteral(".gz"))) {
        // gzip -9n as Debian wants it: no file name and no time stamp, so that builds agree
        const QByteArray gz = readAll(info.filePath());
        // Gzip magic followed by the deflate method byte.
        QVERIFY(gz.startsWith("\x1f\x8b\x08"));
        QCOMPARE(gz.at(3) & 0x08, 0);                                 // FNAME
        QCOMPARE(qFromLittleEndian<quint32>(gz.constData() + 4), 0u); // MTIME
        QCOMPARE(quint8(gz.at(8)), quint8(2));                        // XFL: maximum compression
    }
    if (path.endsWith(QStringLiteral(".png"))) {
        // The size comes from the directory: for share/icons/hicolor/48x48/apps/..., section 3 is
        // "48x48" and its part before the x is 48.
        const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        const QByteArray png = readAll(info.filePath());
        // PNG signature; the IHDR chunk follows the signature and its header, so width and height
        // sit at bytes 16 and 20, big-endian.
        QVERIFY(png.startsWith("\x89PNG"));
        // width and height of the IHDR chunk
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 16), quint32(size));
        QCOMPARE(qFromBigEndian<quint32>(png.constData() + 20), quint32(size));
    }
}

void TestInstall::desktopFilesValidate_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("menu entry") << QStringLiteral("desktop-file-validate")
                                << QStringList{prefix() +
                                               QStringLiteral("/share/applications/%1.desktop").arg(AppId)};
    QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                              << QStringList{
                                     QStringLiteral("validate"), QStringLiteral("--no-net"),
                                     QStringLiteral("--pedantic"),
                                     prefix() + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(AppId)};
}

// A missing validator fails the test rather than skipping it, and points at the dependency script.
void TestInstall::desktopFilesValidate()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    const QString path = QStandardPaths::findExecutable(validator);
    QVERIFY2(!path.isEmpty(),
             qPrintable(validator + QStringLiteral(" is missing: run tools/install-deps.sh")));
    const Run validation = run(path, arguments);
    QVERIFY2(validation.finished && validation.exitCode == 0, qPrintable(validation.output));
    // The one pedantic hint kept: the id's last part is the program's name, capitalised as desktops
    // show it. The id names the menu entry, the icons and the metainfo that desktops and software
    // centres remember (a pinned launcher, a default application); a new id would orphan them.
    for (const QString &line : validation.output.split(QLatin1Char('\n'))) {
        // Every line carrying a P:, I:, W: or E: prefix must be the one allowed hint; other lines
        // are ignored.
        if (line.startsWith(QLatin1String("P: ")) || line.startsWith(QLatin1String("I: ")) ||
            line.startsWith(QLatin1String("W: ")) || line.startsWith(QLatin1String("E: ")))
            QVERIFY2(line.contains(QLatin1String(" cid-contains-uppercase-letter ")), qPrintable(line));
    }
}

// Lines are compared whole, so each key must match exactly, both the default name and its English
// form.
void TestInstall::menuEntryNamesTheInstalledProgramAndIcon()
{
    const QStringList lines =
        QString::fromUtf8(readAll(prefix() + QStringLiteral("/share/applications/%1.desktop").arg(AppId)))
            .split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QString::fromUtf8("Name=Zabo 代码风格格式化工具")));
    QVERIFY(lines.contains(QStringLiteral("Name[en]=Zabo Code Style Formatter")));
    QVERIFY(lines.contains(QStringLiteral("Exec=zabo")));
    // The Exec line names the bare program, so it must be an executable in the prefix's bin.
    QVERIFY(QFileInfo(prefix() + QStringLiteral("/bin/zabo")).isExecutable());
    QVERIFY(lines.contains(QStringLiteral("Icon=") + AppId));
    QVERIFY(lines.contains(QStringLiteral("Categories=Development;Qt;")));

    const QString metainfo =
        QString::fromUtf8(readAll(prefix() + QStringLiteral("/share/metainfo/%1.metainfo.xml").arg(AppId)));
    QVERIFY(metainfo.contains(
        QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(AppId)));
    // The release entry must carry the version built into this test.
    QVERIFY(metainfo.contains(QStringLiteral("<release version=\"" ZABO_VERSION "\"")));
}

// Makes the whole install tree read-only, starts the window program from a fresh home and checks
// that the tree is unchanged and the styles file went to the home.
void TestInstall::installedProgramKeepsItsFilesInHome()
{
    ScratchHome home;
    QVERIFY(home.isValid());
    const ReadOnlyTree readOnly(m_destination.path());
    // A process that can still write read-only directories would make the comparison below prove
    // nothing.
    if (!readOnly.isReadOnly())
        QSKIP("this process cannot make the prefix read-only for itself (root without chattr +i)");
    // Taken before the start, so any file the program writes, resizes or touches under the tree
    // shows up in the comparison.
    const QStringList before = snapshot(m_destination.path());

    const FirstStart start = firstStart(prefix() + QStringLiteral("/bin/zabo"), home);
    QVERIFY(start.started);
    QVERIFY(start.stylesWritten);
    QVERIFY2(start.stillRunning, "the installed program ended on its own instead of showing its window");
    const QString config = home.configPath();

    QCOMPARE(snapshot(m_destination.path()), before);
    const QByteArray styles = readAll(config);
    QCOMPARE(styles.left(8), QByteArray("\x04\0\0\0\x03\0\0\0", 8)); // four built-ins, the fourth selected
    // the output folder is made by the first job, not at start
    QVERIFY(!QFileInfo::exists(home.path() + QStringLiteral("/Documents/Zabo")));
}

// Writes a styles file of the built-ins plus one user style, then checks that the installed
// command line lists that style.
void TestInstall::installedZaboFormatReadsTheUserStyles()
{
    if (!installedPrograms().contains(QStringLiteral("zabo-format")))
        QSKIP("zabo-format is not built");
    ScratchHome home;
    QVERIFY(home.isValid());
    // The config directory must exist before the styles file can be written.
    QVERIFY(QDir().mkpath(QFileInfo(home.configPath()).absolutePath()));
    StyleFlags flags{};
    flags[30] = 1; // -gnu
    QVector<StyleRecord> records = builtInStyles();
    records.append(makeStyleRecord(QStringLiteral("mine"), flags));
    QVERIFY(writeAll(home.configPath(), serializeStyleFile(records, 4)));
    const ReadOnlyTree readOnly(m_destination.path());
    if (!readOnly.isReadOnly())
        QSKIP("this process cannot make the prefix read-only for itself (root without chattr +i)");

    const Run list = run(prefix() + QStringLiteral("/bin/zabo-format"), {QStringLiteral("--list-styles")},
                         home.environment());
    QVERIFY2(list.finished && list.exitCode == 0, qPrintable(list.output));
    QVERIFY2(list.output.contains(QStringLiteral("mine")), qPrintable(list.output));
}

// Under ~/.local the bin directory is writable, so this checks that the program still writes its
// styles to the home and not beside its binary.
void TestInstall::userInstallUnderLocalKeepsItsFilesInHome()
{
    ScratchHome home;
    QVERIFY(home.isValid());
    const QString local = home.path() + QStringLiteral("/.local");
    const Run install =
        run(QStringLiteral(ZABO_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(ZABO_BUILD_DIR), QStringLiteral("--prefix"), local});
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
    const QString bin = local + QStringLiteral("/bin");
    // ~/.local/bin is the user's own and writable, yet the copy there is an installed one
    QVERIFY(canCreateFileIn(bin));

    const FirstStart start = firstStart(bin + QStringLiteral("/zabo"), home);
    QVERIFY(start.started);
    QVERIFY(start.stylesWritten);
    QVERIFY2(start.stillRunning, "the program ended on its own instead of showing its window");
    // No styles file next to the binary.
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/Zabocfg.dat")));
    // lintian's overrides go into packages only
    QVERIFY(!QFileInfo::exists(local + QStringLiteral("/share/lintian")));

    // The command-line check runs only when that program is built.
    if (installedPrograms().contains(QStringLiteral("zabo-format"))) {
        StyleFlags flags{};
        flags[30] = 1; // -gnu
        QVector<StyleRecord> records = builtInStyles();
        records.append(makeStyleRecord(QStringLiteral("mine"), flags));
        QVERIFY(writeAll(home.configPath(), serializeStyleFile(records, 4)));
        const Run list =
            run(bin + QStringLiteral("/zabo-format"), {QStringLiteral("--list-styles")}, home.environment());
        QVERIFY2(list.finished && list.exitCode == 0, qPrintable(list.output));
        QVERIFY2(list.output.contains(QStringLiteral("mine")), qPrintable(list.output));
    }
}

// Two installs, the whole program under ~/.local and the command line elsewhere: the README's line
// takes back the first, as printed, and leaves the second whole.
void TestInstall::theReadmesUninstallTakesBackOneInstallOnly()
{
    // Installs everything under ~/.local and only the cli component under ~/opt, then runs the
    // manual's uninstall line.
    ScratchHome home;
    QVERIFY(home.isValid());
    const QString local = home.path() + QStringLiteral("/.local");
    const QString other = home.path() + QStringLiteral("/opt");
    QVERIFY(
        run(QStringLiteral(ZABO_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(ZABO_BUILD_DIR), QStringLiteral("--prefix"), local})
            .exitCode == 0);
    QVERIFY(run(QStringLiteral(ZABO_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(ZABO_BUILD_DIR), QStringLiteral("--prefix"),
                 other, QStringLiteral("--component"), QStringLiteral("cli")})
                .exitCode == 0);
    // Lists regular and hidden files recursively and sorted, so empty directories left behind do
    // not count.
    const auto filesBelow = [](const QString &root) {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    };
    const QStringList otherFiles = filesBelow(other);
    QVERIFY(otherFiles.contains(other + QStringLiteral("/bin/zabo-format")));
    QVERIFY(filesBelow(local).contains(local + QStringLiteral("/bin/zabo")));

    const QStringList lines =
        QString::fromUtf8(readAll(QStringLiteral(ZABO_SOURCE_DIR "/docs/manual/installation.md"))).split('\n');
    // The manual marks the uninstall command with this comment; the next line must be an indented
    // code line, whose four-space indent is stripped before bash runs it.
    const qsizetype at = lines.indexOf(QStringLiteral("<!-- test: uninstall -->"));
    QVERIFY(at >= 0 && at + 1 < lines.size() && lines.at(at + 1).startsWith(QStringLiteral("    ")));
    QProcessEnvironment environment = home.environment();
    // HOME points at the scratch home so that ~ in the command resolves there.
    environment.insert(QStringLiteral("HOME"), home.path());
    const Run uninstall =
        run(QStringLiteral("bash"), {QStringLiteral("-c"), lines.at(at + 1).mid(4)}, environment);
    QVERIFY2(uninstall.finished && uninstall.exitCode == 0, qPrintable(uninstall.output));
    // ~/.local must hold no files afterwards, while the install under opt keeps exactly the files
    // it had.
    QCOMPARE(filesBelow(local), QStringList());
    QCOMPARE(filesBelow(other), otherFiles);
}

void TestInstall::copyrightCoversZaboAndTheBuiltInIndent()
{
    const QString copyright =
        QString::fromUtf8(readAll(prefix() + QStringLiteral("/share/doc/zabo/copyright")));
    // both packages carry indent, so both name it
    QCOMPARE(QString::fromUtf8(readAll(prefix() + QStringLiteral("/share/doc/zabo-format/copyright"))),
             copyright);
    QVERIFY(copyright.startsWith(
        QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
    QVERIFY(copyright.contains(QStringLiteral("License: GPL-3+\n")));
    QVERIFY(copyright.contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));
    // indent's holders and notice, as Debian's indent package states them
    for (const char *holder : {"Joseph Arceneaux", "Free Software Foundation", "Carlo Wood",
                               "The Regents of the University of California", "Sun Microsystems"})
        QVERIFY2(copyright.contains(QLatin1String(holder)), holder);
    QVERIFY(copyright.contains(QStringLiteral("License: indent-BSD\n")));
    QVERIFY(copyright.contains(QStringLiteral("https://ftp.gnu.org/gnu/indent/indent-")));
    // the very indent that was built in, where dpkg knows which it is
    const Run version =
        run(QStringLiteral("dpkg-query"),
            {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("indent")});
    // Checked only where dpkg-query knows an installed indent and its version.
    if (version.finished && version.exitCode == 0)
        QVERIFY2(
            copyright.contains(QStringLiteral("Debian source package indent ") + version.output.trimmed()),
            qPrintable(copyright));
    // a paragraph per file set, each with its licence text below
    for (const QString &paragraph : copyright.split(QStringLiteral("\n\n"))) {
        // Takes the rest of the first License: line in the paragraph, or an empty string if it has
        // none.
        const QString license =
            paragraph.section(QStringLiteral("License: "), 1, 1).section(QLatin1Char('\n'), 0, 0);
        // For each Files: paragraph, every licence named on its License line needs a standalone
        // paragraph of its own; "GPL-3+ and indent-BSD" needs both "\n\nLicense: GPL-3+\n" and
        // "\n\nLicense: indent-BSD\n".
        if (paragraph.startsWith(QStringLiteral("Files: ")))
            for (const QString &name : license.split(QStringLiteral(" and ")))
                QVERIFY2(copyright.contains(QStringLiteral("\n\nLicense: ") + name + QLatin1Char('\n')),
                         qPrintable(name));
    }
}

void TestInstall::manualPagesComeFromTheProgramsHelp_data()
{
    QTest::addColumn<QString>("program");
    for (const QString &program : installedPrograms())
        QTest::newRow(qPrintable(program)) << program;
}

// Renders each installed manual page with man and checks it is warning-free and names every long
// option the program's --help prints.
void TestInstall::manualPagesComeFromTheProgramsHelp()
{
    QFETCH(QString, program);
    const QString page = prefix() + QStringLiteral("/share/man/man1/%1.1.gz").arg(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A wide page keeps long option names from being broken across lines, and the C.UTF-8 locale
    // fixes the language of the output.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess man;
    man.setProcessEnvironment(environment);
    // --warnings makes groff report problems, and -l reads the given file instead of searching the
    // manual path.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
    QVERIFY(man.waitForFinished(HangMilliseconds));
    const QString rendered = QString::fromUtf8(man.readAllStandardOutput());
    // groff's warnings, if any, go to standard error
    QCOMPARE(QString::fromUtf8(man.readAllStandardError()), QString());
    QCOMPARE(man.exitCode(), 0);
    // every option that --help lists is in the page
    const Run help = run(prefix() + QStringLiteral("/bin/") + program, {QStringLiteral("--help")});
    QVERIFY2(help.finished && help.exitCode == 0, qPrintable(help.output));
    // Matches long options at the start of a line or after whitespace or a comma, so "  -h,
    // --help" yields --help.
    const QRegularExpression option(QStringLiteral("(?:^|[\\s,])(--[a-z][a-z-]+)"));
    int options = 0;
    // options counts the matches; at least two are required, so an empty or unparsed help text
    // cannot pass.
    for (auto match = option.globalMatch(help.output); match.hasNext(); ++options) {
        const QString name = match.next().captured(1);
        QVERIFY2(rendered.contains(name), qPrintable(name));
    }
    QVERIFY(options >= 2);
    QVERIFY(rendered.contains(QStringLiteral("REPORTING BUGS")));
    QVERIFY(rendered.contains(QStringLiteral("SEE ALSO")));
}

// Builds both packages with cpack on the first call and caches their paths; it returns an empty
// path if dpkg, cpack or an expected file fails, and an empty cache makes the next call try again.
QString TestInstall::debianPackageFile(const QString &package)
{
    if (m_debs.isEmpty()) {
        const Run architecture = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        if (!architecture.finished || architecture.exitCode != 0)
            return {};
        const Run cpack = run(QStringLiteral(ZABO_CPACK_COMMAND),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                               QStringLiteral(ZABO_BUILD_DIR "/CPackConfig.cmake"), QStringLiteral("-B"),
                               m_packages.path()});
        if (!cpack.finished || cpack.exitCode != 0) {
            qWarning().noquote() << cpack.output;
            return {};
        }
        for (const QString &name : packageNames()) {
            const QString deb = m_packages.filePath(
                QStringLiteral("%1_%2_%3.deb")
                    .arg(name, QStringLiteral(ZABO_DEB_VERSION), architecture.output.trimmed()));
            if (QFileInfo(deb).isFile())
                m_debs.insert(name, deb);
            else
                qWarning().noquote() << deb << "is missing:"
                                     << QDir(m_packages.path()).entryList().join(QLatin1Char(' '));
        }
    }
    return m_debs.value(package);
}

void TestInstall::debianPackages_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("dependencies");
    QTest::addColumn<QStringList>("notDependedOn");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("notCarried");
    // Libraries only the window program may pull in; the command-line package must depend on none
    // of them.
    const QStringList gui{"libqt6gui6", "libqt6widgets6",        "qt6-qpa-plugins",      "fonts-noto-cjk",
                          "xdg-utils",  "libqscintilla2-qt6-15", "qt6-translations-l10n"};
    QStringList docs;
    for (const char *file : {"copyright", "changelog.Debian.gz", "changelog.gz"})
        docs.append(QStringLiteral("./usr/share/doc/%1/") + QLatin1String(file));
    // the command line alone: Qt Core and libgit2 (the line diffs), no display, no fonts
    QTest::newRow("zabo-format") << QStringLiteral("zabo-format") << QStringList{"libqt6core6", "libgit2-1.5"}
                                 << gui + QStringList{"indent"}
                                 << QStringList{" ./usr/bin/zabo-format\n",
                                                "./usr/share/man/man1/zabo-format.1.gz\n"}
                                 << QStringList{"./usr/bin/zabo\n", "/applications/", "/icons/",
                                                "zabo-preview"};
    // the window program, with zabo-format of the same build as the one owner of /usr/bin/zabo-format
    QTest::newRow("zabo")
        << QStringLiteral("zabo")
        << QStringList{"zabo-format (= " ZABO_DEB_VERSION ")", "libqt6core6", "libgit2-1.5"} + gui
        << QStringList{"indent"}
        << QStringList{" ./usr/bin/zabo\n",
                       "./usr/" ZABO_MODULE_DIR "/zabo-preview.so\n",
                       "./usr/share/man/man1/zabo.1.gz\n",
                       QStringLiteral("./usr/share/applications/%1.desktop\n").arg(AppId),
                       QStringLiteral("./usr/share/metainfo/%1.metainfo.xml\n").arg(AppId),
                       QStringLiteral("./usr/share/icons/hicolor/48x48/apps/%1.png\n").arg(AppId)}
        << QStringList{"zabo-format"};
}

// Reads a package's control fields and file list with dpkg-deb and checks its name, version,
// dependencies and carried files.
void TestInstall::debianPackages()
{
    QFETCH(QString, package);
    QFETCH(QStringList, dependencies);
    QFETCH(QStringList, notDependedOn);
    QFETCH(QStringList, files);
    QFETCH(QStringList, notCarried);
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        QSKIP("not a Debian system");
    const QString deb = debianPackageFile(package);
    QVERIFY(!deb.isEmpty());

    const Run info = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-I"), deb});
    QVERIFY2(info.finished && info.exitCode == 0, qPrintable(info.output));
    qInfo().noquote() << info.output;
    QVERIFY(info.output.contains(QStringLiteral("Package: %1\n").arg(package)));
    QVERIFY(info.output.contains(QStringLiteral("Source: zabo\n")));
    QVERIFY(info.output.contains(QStringLiteral("Version: " ZABO_DEB_VERSION "\n")));
    // The control fields must carry no maintainer address taken from the build machine's host
    // name.
    QVERIFY(!info.output.contains(QStringLiteral("@localhost")));
    // Takes the single Depends: line and splits it into entries.
    const QStringList depends = info.output.section(QStringLiteral("Depends: "), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .split(QStringLiteral(", "));
    // An entry matches on the exact name or on the name followed by a version constraint, so
    // "zabo-format (= ...)" counts while a longer name with the same prefix does not.
    const auto dependsOn = [&](const QString &name) {
        return std::any_of(depends.begin(), depends.end(), [&](const QString &dependency) {
            return dependency == name || dependency.startsWith(name + QLatin1Char(' '));
        });
    };
    for (const QString &dependency : dependencies)
        QVERIFY2(dependsOn(dependency), qPrintable(dependency + QStringLiteral(" in ") + depends.join(", ")));
    for (const QString &dependency : notDependedOn)
        QVERIFY2(!dependsOn(dependency),
                 qPrintable(dependency + QStringLiteral(" in ") + depends.join(", ")));

    const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
    QVERIFY2(contents.finished && contents.exitCode == 0, qPrintable(contents.output));
    // Every package must also carry its three doc files.
    QStringList carried = files;
    for (const char *file : {"copyright", "changelog.Debian.gz", "changelog.gz"})
        carried.append(QStringLiteral("./usr/share/doc/%1/%2\n").arg(package, QLatin1String(file)));
    for (const QString &file : carried)
        QVERIFY2(contents.output.contains(file), qPrintable(file));
    for (const QString &part : notCarried)
        QVERIFY2(!contents.output.contains(part), qPrintable(part));
}

void TestInstall::lintianFindsNothingToWarnAbout_data()
{
    QTest::addColumn<QString>("package");
    for (const QString &package : packageNames())
        QTest::newRow(qPrintable(package)) << package;
}

void TestInstall::lintianFindsNothingToWarnAbout()
{
    QFETCH(QString, package);
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        QSKIP("not a Debian system");
    // On a Debian system a missing lintian fails the test rather than skipping it.
    const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
    QVERIFY2(!lintian.isEmpty(), "lintian is missing: run tools/install-deps.sh");
    const QString deb = debianPackageFile(package);
    QVERIFY(!deb.isEmpty());
    // informational tags are shown for the log; errors and warnings fail
    const Run check = run(lintian, {QStringLiteral("--pedantic"), QStringLiteral("--display-info"),
                                    QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb});
    qInfo().noquote() << check.output;
    QVERIFY2(check.finished && check.exitCode == 0, qPrintable(check.output));
}

// dpkg installs both packages into a root of their own, where the window program's dependency on
// zabo-format holds and the others (the system's libraries) are taken as given; the installed
// zabo-format runs, and a purge leaves nothing of either behind. Without maintainer scripts, nothing
// else would run as root.
void TestInstall::packagesInstallAndPurgeCleanly()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg")).isEmpty())
        QSKIP("not a Debian system");
    QStringList debs;
    for (const QString &package : packageNames())
        debs.append(debianPackageFile(package));
    QVERIFY(!debs.contains(QString()));
    // An empty dpkg database under a temporary root: the admin directories and an empty status
    // file.
    QTemporaryDir root;
    for (const char *directory : {"var/lib/dpkg/updates", "var/lib/dpkg/info", "var/lib/dpkg/triggers"})
        QVERIFY(QDir().mkpath(root.filePath(QLatin1String(directory))));
    QVERIFY(writeAll(root.filePath(QStringLiteral("var/lib/dpkg/status")), QByteArray()));
    // Options for every dpkg call: the private root, no log, and running as an ordinary user
    // without a chroot for scripts.
    const QStringList dpkg{QStringLiteral("--root=") + root.path(), QStringLiteral("--log=/dev/null"),
                           QStringLiteral("--force-not-root"), QStringLiteral("--force-script-chrootless")};
    // The root has no /usr yet, so this snapshot is empty and the final comparison requires every
    // installed entry to be gone.
    const QStringList before = snapshot(root.path() + QStringLiteral("/usr"));

    // the window program alone cannot go in: its zabo-format is missing
    const Run alone =
        run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--install"), debs.last()});
    // The failure must name the missing dependency.
    QVERIFY2(alone.exitCode != 0 && alone.output.contains(QStringLiteral("zabo-format")),
             qPrintable(alone.output));
    QVERIFY2(
        run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--purge"), QStringLiteral("zabo")})
                .exitCode == 0,
        "the half-installed window program does not purge");

    // --force-depends lets the system libraries absent from this empty database pass as warnings,
    // while both packages go in together.
    const Run install =
        run(QStringLiteral("dpkg"),
            dpkg + QStringList{QStringLiteral("--force-depends"), QStringLiteral("--install")} + debs);
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
    // --audit prints nothing when every package is fully installed.
    const Run audit = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--audit")});
    QVERIFY2(audit.finished && audit.exitCode == 0 && audit.output.trimmed().isEmpty(),
             qPrintable(audit.output));
    for (const QString &program : installedPrograms())
        QVERIFY2(QFileInfo(root.filePath(QStringLiteral("usr/bin/") + program)).isExecutable(),
                 qPrintable(program));
    // The installed command line must run from the private root and report the built version.
    const Run version =
        run(root.filePath(QStringLiteral("usr/bin/zabo-format")), {QStringLiteral("--version")});
    QVERIFY2(version.finished && version.exitCode == 0 &&
                 version.output.contains(QStringLiteral(ZABO_VERSION)),
             qPrintable(version.output));

    // zabo-format stays while the window program needs it
    const Run early = run(QStringLiteral("dpkg"),
                          dpkg + QStringList{QStringLiteral("--purge"), QStringLiteral("zabo-format")});
    // The purge must fail and leave the binary in place.
    QVERIFY2(early.exitCode != 0 && QFileInfo::exists(root.filePath(QStringLiteral("usr/bin/zabo-format"))),
             qPrintable(early.output));
    // The dependant goes first, then the package it depended on.
    for (const QString &package : {QStringLiteral("zabo"), QStringLiteral("zabo-format")}) {
        const Run purge = run(QStringLiteral("dpkg"), dpkg + QStringList{QStringLiteral("--purge"), package});
        QVERIFY2(purge.finished && purge.exitCode == 0, qPrintable(purge.output));
    }
    QCOMPARE(snapshot(root.path() + QStringLiteral("/usr")), before);
    const Run status = run(QStringLiteral("dpkg-query"),
                           {QStringLiteral("--admindir=") + root.filePath(QStringLiteral("var/lib/dpkg")),
                            QStringLiteral("-W"), QStringLiteral("-f=${Package} ${Status}\n")});
    // After the purges neither package may appear in the database at all.
    QVERIFY2(!status.output.contains(QStringLiteral("zabo")), qPrintable(status.output));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
