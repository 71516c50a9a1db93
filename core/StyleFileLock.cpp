#include "StyleFileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool directoryTakesNewFiles(const QString &path)
{
    const QByteArray directory = QFile::encodeName(QFileInfo(path).absolutePath());
    // the effective user decides, as it does for creating the lock file
    return ::faccessat(AT_FDCWD, directory.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Why something other than a file stands where the lock file belongs: no instance will ever take it
// away, so waiting for it is pointless. 0 when nothing or a file is there.
int lockPathBlocked(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : EEXIST;
}

// Why no lock file could be made at path, as the system says it; QLockFile keeps only a kind of error,
// and errno after it may be another call's.
int lockCreationError(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (const int blocked = lockPathBlocked(path))
        return blocked;
    if (::lstat(name.constData(), &status) == 0)
        return EACCES; // a file in the way that we may not replace
    // none there: making a file beside it fails as making it did (a full or read-only file system)
    QByteArray probe = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.zabo-lock-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return EACCES;
}

} // namespace

StyleFileLock::StyleFileLock(const QString &configPath)
    : m_configPath(configPath)
    , m_lockFilePath(configPath + QStringLiteral(".lock"))
    , m_lockFile(m_lockFilePath)
{
    m_lockFile.setStaleLockTime(StaleAfterMilliseconds);
}

StyleFileLock::~StyleFileLock()
{
    unlock();
}

void StyleFileLock::unlock()
{
    if (m_lockFile.isLocked())
        m_lockFile.unlock();
    m_lockedFile.reset();
}

StyleFileLock::Result StyleFileLock::lock(int waitMilliseconds)
{
    if (const int blocked = lockPathBlocked(m_lockFilePath)) {
        m_errorText = QString::fromLocal8Bit(std::strerror(blocked));
        return Result::Failed;
    }
    if (m_lockFile.tryLock(waitMilliseconds))
        return Result::Locked;
    switch (m_lockFile.error()) {
    case QLockFile::LockFailedError:
        return Result::Busy;
    case QLockFile::PermissionError:
    case QLockFile::UnknownError:
        if (!directoryTakesNewFiles(m_configPath))
            return lockFileItself(waitMilliseconds);
        break;
    case QLockFile::NoError:
        break;
    }
    m_errorText = QString::fromLocal8Bit(std::strerror(lockCreationError(m_lockFilePath)));
    return Result::Failed;
}

StyleFileLock::Result StyleFileLock::lockFileItself(int waitMilliseconds)
{
    // without blocking: a FIFO in the file's place must not stall us here
    m_lockedFile.reset(
        ::open(QFile::encodeName(m_configPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (m_lockedFile.get() < 0 || ::fstat(m_lockedFile.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // nothing here that another instance could be rewriting; reading it will say what it is
        m_lockedFile.reset();
        return Result::Locked;
    }
    const QDeadlineTimer deadline(waitMilliseconds);
    while (::flock(m_lockedFile.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_errorText = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Failed;
        }
        if (deadline.hasExpired())
            return Result::Busy;
        QThread::msleep(20);
    }
    return Result::Locked;
}
