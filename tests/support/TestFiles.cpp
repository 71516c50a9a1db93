/*
 * Test helpers for whole-file reads and writes, a path that can never be created, a scoped
 * read-only directory, a scoped drop of root's effective user, and opening a path's parents for
 * others. ReadOnlyDirectory and UnprivilegedScope record what they change in their constructors
 * and undo it in their destructors, so each must outlive the checks that rely on it.
 */
#include "TestFiles.h"

#include "FormatterDeployment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// A file that cannot be opened gives an empty array, so an empty result does not tell a missing
// file from an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool isolateFromIndentSettings(const QString &scratchDirectory)
{
    const QString home = scratchDirectory + QStringLiteral("/home");
    if (!QDir().mkpath(home))
        return false;
    // The home directory is made first, so HOME is only changed once it names a real directory;
    // children started later inherit these variables.
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("INDENT_PROFILE");
    qunsetenv("SIMPLE_BACKUP_SUFFIX");
    qunsetenv("VERSION_CONTROL");
    return true;
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the whole array was written; Truncate drops any longer old contents.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString unwritablePath(const QString &scratchDirectory, const QString &fileName)
{
    const QString blocker = scratchDirectory + QStringLiteral("/not-a-directory");
    writeAll(blocker, "plain file");
    return blocker + QLatin1Char('/') + fileName;
}

namespace {

// Blocks until chattr ends; a missing tool, a crash or a nonzero status all give false.
bool changeAttribute(const QString &path, const char *change)
{
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {QString::fromLatin1(change), path});
    return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

} // namespace

// The old permissions are captured before any change so the destructor can restore them; root
// ignores permission bits, so for euid 0 the immutable attribute is tried and m_immutable records
// whether it took.
ReadOnlyDirectory::ReadOnlyDirectory(const QString &path)
    : m_path(path)
    , m_permissions(QFile::permissions(path))
{
    if (geteuid() == 0)
        m_immutable = changeAttribute(m_path, "+i");
    else
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
}

ReadOnlyDirectory::~ReadOnlyDirectory()
{
    // the scratch directory around it can only be removed once the attribute is gone
    if (m_immutable)
        changeAttribute(m_path, "-i");
    QFile::setPermissions(m_path, m_permissions);
}

bool ReadOnlyDirectory::isReadOnly() const
{
    return !canCreateFileIn(m_path);
}

bool canCreateFileIn(const QString &directory)
{
    // The probe is removed when the QTemporaryFile goes out of scope, so a successful check leaves
    // nothing behind.
    QTemporaryFile probe(directory + QStringLiteral("/probe-XXXXXX"));
    return probe.open();
}

namespace {
constexpr uid_t NobodyId = 65534;
}

UnprivilegedScope::UnprivilegedScope()
{
    if (::geteuid() != 0)
        return;
    // The group is changed first, because once the effective user is no longer root setegid would
    // be refused.
    m_active = ::setegid(NobodyId) == 0 && ::seteuid(NobodyId) == 0;
}

UnprivilegedScope::~UnprivilegedScope()
{
    if (m_active) {
        // Reverse order: the user must be root again before the group can be set back.
        if (::seteuid(0) != 0 || ::setegid(0) != 0)
            qFatal("could not return to the root user");
    }
}

bool makeReachable(const QString &path)
{
    // The path itself gets 0755; each parent up to "/" gets o+x added to its mode. For /a/b/c, c
    // is changed, then /a/b and /a are checked. ok turns false on any failed stat or chmod, but
    // the walk still visits every parent.
    QString current = QFileInfo(path).absoluteFilePath();
    bool ok = ::chmod(QFile::encodeName(current).constData(), 0755) == 0;
    for (current = QFileInfo(current).path(); current != QLatin1String("/");
         current = QFileInfo(current).path()) {
        struct stat status;
        const QByteArray name = QFile::encodeName(current);
        ok = ::stat(name.constData(), &status) == 0 && ok;
        if ((status.st_mode & S_IXOTH) == 0)
            ok = ::chmod(name.constData(), (status.st_mode & 07777) | S_IXOTH) == 0 && ok;
    }
    return ok;
}

QString deployedFormatter(const QString &directory)
{
    // On failure the reason is logged here, so callers only need to test for an empty path.
    const FormatterDeployment deployment = DeployFormatter(directory);
    if (!deployment.ok)
        qWarning("cannot deploy the formatter: %s", qPrintable(deployment.error));
    return deployment.ok ? deployment.formatterPath : QString();
}
