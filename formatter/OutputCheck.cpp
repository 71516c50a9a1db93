/*
 * Prepares the files of one indent batch and checks and repairs what the batch left behind.
 * prepareBatch is called before indent runs: it reads each file and writes the text indent needs
 * (CRLF made LF, literals shielded) in its place. After a batch that ended well, checkBatch reads
 * each file back, runs indent again through a pipe on any file whose size or the file system's
 * free room points to a cut write, maps the text back to the source's form and writes it only
 * where the disk differs. After a batch that failed, restoreTwins puts back the originals that
 * prepareBatch rewrote. Every file is reached by openat or fstatat from the run's directory
 * descriptor, or from the current directory when there is none.
 */
#include "OutputCheck.h"

#include "Descriptor.h"
#include "FormatterProcess.h"
#include "IndentExit.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 availableBytes(const struct statvfs &fileSystem)
{
    return qint64(fileSystem.f_bavail) * qint64(fileSystem.f_frsize);
}

} // namespace

// A negative descriptor becomes AT_FDCWD, so names then resolve from the current directory and
// full paths work as they are.
RunDirectory::RunDirectory(int directoryDescriptor)
    : m_directory(directoryDescriptor >= 0 ? directoryDescriptor : AT_FDCWD)
{}

bool RunDirectory::isOneDirectory() const
{
    return m_directory != AT_FDCWD;
}

bool RunDirectory::read(const QString &name, QByteArray *bytes, QString *why, int *error) const
{
    *error = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, and O_NOFOLLOW makes a link
    // fail to open; fstat then checks the very file that was opened.
    Descriptor fd(::openat(m_directory, QFile::encodeName(name).constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        *error = errno;
        *why = systemError(*error);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = EINVAL;
        *why = QStringLiteral("not a regular file");
        return false;
    }
    if (!readWhole(fd.get(), bytes, error)) {
        *why = systemError(*error);
        return false;
    }
    return true;
}

bool RunDirectory::write(const QString &name, const QByteArray &bytes, QString *why, int *error) const
{
    *error = 0;
    // There is no O_CREAT or O_TRUNC: only an existing file opens, and it is not truncated until
    // fstat has shown it is a regular file.
    Descriptor fd(::openat(m_directory, QFile::encodeName(name).constData(),
                           O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        *error = errno;
        *why = systemError(*error);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = EINVAL;
        *why = QStringLiteral("not a regular file");
        return false;
    }
    // writeWhole may have set *error itself; otherwise the errno of ftruncate or fstat is kept.
    if (::ftruncate(fd.get(), 0) != 0 || !writeWhole(fd.get(), bytes, error) ||
        ::fstat(fd.get(), &status) != 0) {
        *error = *error ? *error : errno;
        *why = systemError(*error);
        return false;
    }
    // After truncating and writing, the size on disk must equal the text's size, or the write
    // counts as failed.
    if (status.st_size != bytes.size()) {
        *error = EIO;
        *why = QStringLiteral("%1 bytes written, %2 on disk").arg(bytes.size()).arg(status.st_size);
        return false;
    }
    // The descriptor is released and closed here so that a failing close is reported instead of
    // being lost when the Descriptor is destroyed.
    if (::close(fd.release()) != 0) {
        *error = errno;
        *why = systemError(*error);
        return false;
    }
    return true;
}

qint64 RunDirectory::size(const QString &name) const
{
    struct stat status;
    // AT_SYMLINK_NOFOLLOW gives a link's own size, not the size of the file it points to.
    if (::fstatat(m_directory, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return status.st_size;
}

qint64 RunDirectory::freeBytes(const QString &name) const
{
    struct statvfs fileSystem;
    // With a directory descriptor every file shares that file system; without one, each path is
    // looked up on its own.
    if (m_directory != AT_FDCWD)
        return ::fstatvfs(m_directory, &fileSystem) == 0 ? availableBytes(fileSystem) : -1;
    return ::statvfs(QFile::encodeName(name).constData(), &fileSystem) == 0 ? availableBytes(fileSystem) : -1;
}

qint64 formatterOutputLimit(qint64 inputBytes)
{
    // For 10000 input bytes this gives 32 × 10000 + 1048576 = 1368576; a negative size is counted
    // as 0, which leaves 1 MiB.
    return FormatterOutputFactor * std::max<qint64>(inputBytes, 0) + 1024 * 1024;
}

QString outputLimitProblem(const RunDirectory &directory, const QVector<RunFile> &files, qint64 limit)
{
    for (const RunFile &file : files) {
        // A size of -1 (file not found) never reaches a limit, since every limit is at least 1
        // MiB.
        if (directory.size(file.name) >= limit)
            return QStringLiteral("indent's output for %1 grew past %2 bytes (%3 times its input and 1 MiB); "
                                  "it was stopped")
                .arg(file.name)
                .arg(limit)
                .arg(FormatterOutputFactor);
    }
    return QString();
}

bool PipeFormatter::format(const QByteArray &input, QByteArray *text, QString *why) const
{
    QProcess process;
    FormatterLaunch launch(formatterPath, options, environment);
    launch.directoryDescriptor = directoryDescriptor;
    launch.readsStandardInput = true;
    prepareFormatterProcess(process, launch);
    process.start();
    if (!process.waitForStarted(-1)) {
        *why = process.errorString();
        return false;
    }
    // The whole input is written and the channel closed so that indent sees the end of its input.
    process.write(input);
    process.closeWriteChannel();
    const qint64 limit = formatterOutputLimit(input.size());
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    while (process.state() != QProcess::NotRunning) {
        // The 100 ms wait lets the size and time checks run even while indent writes nothing.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (output.size() > limit || process.bytesAvailable() > limit) {
            process.kill();
            process.waitForFinished(-1);
            *why =
                QStringLiteral("indent's output grew past %1 bytes when formatting it again; it was stopped")
                    .arg(limit);
            return false;
        }
        // The state is checked again so that a process that has just finished is not killed and
        // reported as slow.
        if (timeLimitMilliseconds > 0 && clock.hasExpired(timeLimitMilliseconds) &&
            process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
            *why = QStringLiteral("indent ran longer than %1 s when formatting it again")
                       .arg(timeLimitMilliseconds / 1000.0);
            return false;
        }
    }
    // Collects what arrived between the last poll and the process's exit.
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit) {
        *why = QStringLiteral("indent crashed when formatting it again");
        return false;
    }
    // Exit status 2 counts as success: indent still wrote its text.
    if (!indentExitedWell(process.exitCode())) {
        *why = QStringLiteral("indent failed with status %1 when formatting it again: %2")
                   .arg(process.exitCode())
                   .arg(QString::fromLocal8Bit(process.readAllStandardError().left(4096)).trimmed());
        return false;
    }
    *text = output;
    return true;
}

QVector<RunFile> prepareBatch(const RunDirectory &directory, const QStringList &names,
                              OutputCheckReport &report)
{
    QVector<RunFile> files;
    files.reserve(names.size());
    for (const QString &name : names) {
        RunFile file;
        file.name = name;
        QString why;
        int error = 0;
        if (!directory.read(name, &file.original, &why, &error)) {
            // touched is false because nothing has been written to the file yet.
            report.failures.append({name, QStringLiteral("cannot be read: %1").arg(why), error, false});
            continue;
        }
        file.lineEnds = lineEndsOf(file.original);
        if (file.lineEnds == LineEnds::Mixed)
            report.mixedLineEnds.append(name);
        // Only an all-CRLF text gets an LF copy; mixed or LF text goes to indent as it is.
        file.shielded = std::make_shared<const ShieldedSource>(
            file.lineEnds == LineEnds::CrLf ? withLineFeeds(file.original) : file.original);
        // If writing the input fails, the original is written back as far as possible; the failure
        // is marked touched because the file may be partly written.
        if (file.rewrittenForIndent() && !directory.write(name, file.input(), &why, &error)) {
            directory.write(name, file.original, &why, &error);
            report.failures.append({name, QStringLiteral("cannot be written: %1").arg(why), error, true});
            continue;
        }
        files.append(std::move(file));
    }
    return files;
}

namespace {

// Whether indent's text for file may have been cut short by a full file system.
bool isSuspect(const RunFile &file, qint64 size, bool lowRoom, qint64 cutGranularity)
{
    // A file whose size cannot be read, or any file when room is low, is checked again.
    if (lowRoom || size < 0)
        return true;
    // a cut write stops at a block boundary; an empty result of a non-empty text is one too
    return !file.original.isEmpty() && size % cutGranularity == 0;
}

} // namespace

namespace {

// The text that file is to hold after indent gave text for its input: the source's again where indent
// changed nothing, the restored result where its code stayed, the original where it did not.
QByteArray resultFor(const RunFile &file, const QByteArray &text, OutputCheckReport &report)
{
    // When indent changed nothing, the original comes back as it was, with its CRLF and unshielded
    // literals, and no restore is needed.
    if (text == file.input())
        return file.original;
    const ShieldedSource::Restored restored = file.shielded->restore(text);
    // When restore reports a code change, the change is recorded and the file gets its original
    // text back.
    if (!restored.ok()) {
        report.codeKept.append({file.name, *restored.change});
        return file.original;
    }
    if (file.shielded->shieldedCount() > 0)
        report.shieldedFiles.append(file.name);
    return file.lineEnds == LineEnds::CrLf ? withCrLf(restored.text) : restored.text;
}

} // namespace

QStringList checkBatch(const RunDirectory &directory, const QVector<RunFile> &files,
                       const PipeFormatter &formatter, qint64 lowSpaceBytes, qint64 cutGranularity,
                       OutputCheckReport &report)
{
    QStringList failed;
    const auto fail = [&](const RunFile &file, const QString &why, int error) {
        report.failures.append({file.name, why, error, true});
        failed.append(file.name);
    };
    std::optional<qint64> sharedFree;
    for (const RunFile &file : files) {
        // per file where files named by full path may lie on different file systems
        if (!sharedFree || !directory.isOneDirectory())
            sharedFree = directory.freeBytes(file.name);
        const qint64 free = *sharedFree;
        // An unknown amount of free space (-1) does not count as low room.
        const bool lowRoom = free >= 0 && free < lowSpaceBytes;
        const bool suspect = isSuspect(file, directory.size(file.name), lowRoom, cutGranularity);
        QByteArray written;
        QString why;
        int error = 0;
        // A suspect file is read as well, so that its written text can be compared and the write
        // skipped when nothing differs.
        const bool readBack = directory.read(file.name, &written, &why, &error);
        QByteArray text = written;
        if (suspect) {
            report.checkedFiles.append(file.name);
            if (!formatter.format(file.input(), &text, &why)) {
                // The error number is 0 because the failure comes from the process, not from a
                // system call.
                fail(file, why, 0);
                continue;
            }
        } else if (!readBack) {
            fail(file, QStringLiteral("cannot be read back: %1").arg(why), error);
            continue;
        }
        const QByteArray whole = resultFor(file, text, report);
        // The file is written only when it could not be read back or holds something other than
        // the final text.
        if (!(readBack && written == whole) && !directory.write(file.name, whole, &why, &error)) {
            fail(file, QStringLiteral("indent's text could not be written whole: %1").arg(why), error);
            continue;
        }
        // A suspect file whose disk text differed from the pipe's text counts as repaired.
        if (suspect && written != text)
            report.repairedFiles.append(file.name);
        if (file.lineEnds == LineEnds::CrLf && whole != file.original)
            report.crLfFiles.append(file.name);
    }
    return failed;
}

void restoreTwins(const RunDirectory &directory, const QVector<RunFile> &files)
{
    for (const RunFile &file : files) {
        QString why;
        int error = 0;
        // Only files that prepareBatch rewrote are put back; failures here are ignored.
        if (file.rewrittenForIndent())
            directory.write(file.name, file.original, &why, &error);
    }
}
