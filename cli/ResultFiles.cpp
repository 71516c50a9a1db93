/*
 * Puts formatted text on disk in three ways: replacing a source through a temporary beside it that
 * is renamed over it, writing a new file below an output directory, and removing temporaries left
 * by runs that died. replaceFileAt compares the file with the state seen when it was read, both
 * before and after writing. It carries over owner, group, mode and optionally the times, syncs and
 * renames, then lists any owner or group it could not keep. A temporary's name holds the source's
 * name, a mark, the process id and a random part. leftoverOwner reads the id back so
 * removeLeftoversAt deletes only files whose process is gone.
 */
#include "ResultFiles.h"

#include "FormatReporter.h"
#include "FormatSources.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

// Same file, size and modification time to the nanosecond; contents and change time are not
// compared.
bool sameFileState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

namespace {

// Opens (making it when missing) every directory of relative below baseFd; returns the last one's
// descriptor.
int openDirectoryChain(int baseFd, const QByteArray &relative, int *error)
{
    // Empty parts from doubled or edge slashes are skipped, and O_NOFOLLOW refuses a link where a
    // directory is expected. On failure it returns -1 with error set from the failing step, and
    // later parts are passed over.
    int current = ::dup(baseFd);
    for (const QByteArray &part : relative.split('/')) {
        if (part.isEmpty() || current < 0)
            continue;
        if (::mkdirat(current, part.constData(), 0777) != 0 && errno != EEXIST) {
            *error = errno;
            ::close(current);
            return -1;
        }
        const int next = ::openat(current, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        *error = errno;
        ::close(current);
        current = next;
    }
    return current;
}

// Thirteen base-36 digits hold any 64-bit value, since 36^13 is about 1.7e20, above 2^64 at about
// 1.8e19.
const QByteArray LeftoverMark = ".zabo-";
// The random part of a temporary's name: a 64-bit number in base 36, always this many digits.
constexpr qsizetype RandomDigits = 13;
// How much of a source's name its temporary's name keeps.
constexpr qsizetype KeptNameBytes = 200;

// A hidden file beside name, named after it and after this process, that did not exist before.
Descriptor createBeside(int directoryFd, const QByteArray &name, QByteArray *temporary)
{
    // Example: a.c in process 4211 gives a dot, a.c, the mark, 4211, a dash and 13 digits. O_EXCL
    // fails on an existing name; a clash retries with new digits up to 100 times, and any other
    // error returns at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = '.' + name.left(KeptNameBytes) + LeftoverMark + QByteArray::number(qint64(::getpid())) +
                     '-' +
                     QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                         .rightJustified(RandomDigits, '0');
        Descriptor fd(::openat(directoryFd, temporary->constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.get() >= 0 || errno != EEXIST)
            return fd;
    }
    return Descriptor();
}

QByteArray userName(uid_t user)
{
    const struct passwd *entry = ::getpwuid(user);
    return (entry ? QByteArray(entry->pw_name) + ' ' : QByteArray()) + '(' + QByteArray::number(user) + ')';
}

QByteArray groupName(gid_t group)
{
    const struct group *entry = ::getgrgid(group);
    return (entry ? QByteArray(entry->gr_name) + ' ' : QByteArray()) + '(' + QByteArray::number(group) + ')';
}

// Whether the regular file a temporary's name was made from is beside it; a name kept in part is
// taken on its form alone.
bool replacedFileIsThere(int directoryFd, const QByteArray &temporary)
{
    // kept is the text between the leading dot and the last mark. At 200 bytes or more it may be a
    // cut name, so no lookup is made; otherwise it must name a regular file, not a link.
    const QByteArray kept = temporary.mid(1, temporary.lastIndexOf(LeftoverMark) - 1);
    struct stat status;
    return kept.size() >= KeptNameBytes ||
           (::fstatat(directoryFd, kept.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode));
}

} // namespace

// Returns the process id in a temporary's name, or -1 unless the name has a leading dot, at least
// one byte before the mark, then decimal digits, a dash and exactly 13 lowercase base-36 digits. A
// pid of 0, or one that overflows qint64, also gives -1.
qint64 leftoverOwner(const QByteArray &entry)
{
    const qsizetype mark = entry.lastIndexOf(LeftoverMark);
    if (!entry.startsWith('.') || mark < 2)
        return -1;
    const QList<QByteArray> parts = entry.mid(mark + LeftoverMark.size()).split('-');
    const auto isAll = [](const QByteArray &part, const char *allowed) {
        return !part.isEmpty() &&
               std::all_of(part.cbegin(), part.cend(), [&](char c) { return std::strchr(allowed, c); });
    };
    if (parts.size() != 2 || !isAll(parts.at(0), "0123456789") || parts.at(1).size() != RandomDigits ||
        !isAll(parts.at(1), "0123456789abcdefghijklmnopqrstuvwxyz"))
        return -1;
    bool ok = false;
    const qint64 pid = parts.at(0).toLongLong(&ok);
    return ok && pid > 0 ? pid : -1;
}

int removeLeftoversAt(int directoryFd)
{
    // fdopendir gets a duplicate, so closedir leaves the caller's descriptor open; names are
    // gathered first and unlinked after the scan. Returns how many were removed.
    DIR *directory = ::fdopendir(::dup(directoryFd));
    if (!directory)
        return 0;
    QList<QByteArray> gone;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        // Signal 0 only probes: EPERM means the process still exists, so only ESRCH counts as
        // gone. The uid and single-link checks keep out files of other users and names shared with
        // other files.
        const qint64 owner = leftoverOwner(name);
        struct stat status;
        // only our own regular files, one name each, beside the file they were to replace, and only
        // when the process that made them no longer runs
        if (owner > 0 && ::kill(pid_t(owner), 0) != 0 && errno == ESRCH &&
            ::fstatat(directoryFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1 &&
            replacedFileIsThere(directoryFd, name))
            gone.append(name);
    }
    ::closedir(directory);
    int removed = 0;
    for (const QByteArray &name : std::as_const(gone))
        removed += ::unlinkat(directoryFd, name.constData(), 0) == 0 ? 1 : 0;
    return removed;
}

// One class of write bits is tested: the owner's for the owner or root, the group's for the
// effective or a supplementary group, else the others'. Root is refused on a file without the
// owner's write bit.
bool mayWrite(const struct stat &status)
{
    const uid_t user = ::geteuid();
    if (user == 0 || user == status.st_uid) // root stands for the owner
        return status.st_mode & S_IWUSR;
    bool inGroup = ::getegid() == status.st_gid;
    const int count = ::getgroups(0, nullptr);
    if (!inGroup && count > 0) {
        std::vector<gid_t> groups(std::size_t(count), 0);
        const int got = ::getgroups(count, groups.data());
        inGroup = std::find(groups.begin(), groups.begin() + std::max(got, 0), status.st_gid) !=
                  groups.begin() + std::max(got, 0);
    }
    return status.st_mode & (inGroup ? S_IWGRP : S_IWOTH);
}

// expected must be the state seen when the bytes were read. A changed, hard-linked or, without
// forceReadOnly, read-only file is refused, and any failure after the temporary exists removes it.
// Returns true once the rename has put the new text under name.
bool replaceFileAt(int directoryFd, const QByteArray &name, const QByteArray &bytes,
                   const struct stat &expected, const ReplaceRules &rules, QByteArray *problem,
                   QList<QByteArray> *losses)
{
    struct stat now;
    const auto unchanged = [&] {
        return ::fstatat(directoryFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(now.st_mode) && sameFileState(now, expected);
    };
    if (!unchanged()) {
        *problem = "it changed while being formatted; left as it is";
        return false;
    }
    if (now.st_nlink > 1) {
        *problem = "it has " + QByteArray::number(qulonglong(now.st_nlink)) +
                   " hard links, and a new file would leave the other names with the old text; left as it is";
        return false;
    }
    if (!rules.forceReadOnly && !mayWrite(now)) {
        *problem = "it is read-only; left as it is (--force-read-only rewrites it, keeping it read-only)";
        return false;
    }

    QByteArray temporary;
    Descriptor fd = createBeside(directoryFd, name, &temporary);
    if (fd.get() < 0) {
        *problem = "cannot create a file beside it: " + errnoText(errno);
        return false;
    }
    // fail removes the temporary and returns false with the error's text. Of the two fchown calls
    // below, the first keeps owner and group, which needs privilege for another owner, and the
    // second keeps the group alone. Failing both is not an error: the fstat further on tells what
    // was kept.
    const auto fail = [&](const QByteArray &what, int error) {
        ::unlinkat(directoryFd, temporary.constData(), 0);
        *problem = what + errnoText(error);
        return false;
    };
    // owner and group first, the mode after the bytes: changing the owner, and a write by a user
    // without the privilege to keep them, clear the set-user-ID and set-group-ID bits
    // (the group alone where the owner cannot be kept; what is lost is checked and named below)
    [[maybe_unused]] const bool ownershipKept = ::fchown(fd.get(), expected.st_uid, expected.st_gid) == 0 ||
                                                ::fchown(fd.get(), uid_t(-1), expected.st_gid) == 0;
    int error = 0;
    if (!writeWhole(fd.get(), bytes, &error))
        return fail("cannot write: ", error);
    // The 07777 mask keeps the set-user-ID, set-group-ID and sticky bits too.
    if (::fchmod(fd.get(), expected.st_mode & 07777) != 0)
        return fail("cannot keep its mode: ", errno);
    if (rules.keepModificationTime) {
        const struct timespec times[2] = {expected.st_atim, expected.st_mtim};
        if (::futimens(fd.get(), times) != 0)
            return fail("cannot keep its modification time: ", errno);
    }
    struct stat written;
    // Synced before the rename so the bytes are on disk before the name points at them; written
    // holds the owner and group the file really got.
    if (::fsync(fd.get()) != 0 || ::fstat(fd.get(), &written) != 0)
        return fail("cannot write: ", errno);
    if (::close(fd.release()) != 0)
        return fail("cannot write: ", errno);
    // Checked again right before the rename to catch a change made during the write.
    if (!unchanged()) {
        ::unlinkat(directoryFd, temporary.constData(), 0);
        *problem = "it changed while being formatted; left as it is";
        return false;
    }
    if (::renameat(directoryFd, temporary.constData(), directoryFd, name.constData()) != 0)
        return fail("cannot replace it: ", errno);
    if (written.st_uid != expected.st_uid)
        losses->append("its owner is now " + userName(written.st_uid) + " instead of " +
                       userName(expected.st_uid) + " (only root can keep another user's file theirs)");
    if (written.st_gid != expected.st_gid)
        losses->append("its group is now " + groupName(written.st_gid) + " instead of " +
                       groupName(expected.st_gid) + " (a user can keep only a group of their own)");
    return true;
}

bool writeNewFileAt(int directoryFd, const QByteArray &relative, const QByteArray &bytes,
                    const struct stat &source, bool keepModificationTime, QByteArray *problem)
{
    // Example: src/a.c makes src under directoryFd and creates a.c there, while a.c alone goes
    // into a duplicate of directoryFd. O_EXCL means an existing file is never overwritten, and the
    // mode keeps only the permission bits.
    const qsizetype slash = relative.lastIndexOf('/');
    int error = 0;
    Descriptor parent(slash < 0 ? ::dup(directoryFd)
                                : openDirectoryChain(directoryFd, relative.left(slash), &error));
    if (parent.get() < 0) {
        *problem = "cannot make its directory: " + errnoText(error ? error : errno);
        return false;
    }
    const QByteArray name = slash < 0 ? relative : relative.mid(slash + 1);
    Descriptor fd(::openat(parent.get(), name.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, source.st_mode & 0777));
    if (fd.get() < 0) {
        *problem = errnoText(errno);
        return false;
    }
    // the file is this run's own (O_EXCL): what a failure left of it goes, so that no cut copy stays
    const auto fail = [&](const QByteArray &what) {
        fd.reset();
        ::unlinkat(parent.get(), name.constData(), 0);
        *problem = what + "; nothing of it was kept";
        return false;
    };
    if (!writeWhole(fd.get(), bytes, &error))
        return fail(errnoText(error));
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (keepModificationTime && ::futimens(fd.get(), times) != 0)
        return fail("cannot keep its modification time: " + errnoText(errno));
    if (::close(fd.release()) != 0)
        return fail(errnoText(errno));
    return true;
}

// Makes each component in turn: out/a makes out, then out/a, and an existing one is fine. The
// directory must then list nothing but . and ..; one that cannot be listed counts as not empty.
// Returns its open descriptor, or an empty one after reporting why.
Descriptor prepareOutputDirectory(const QByteArray &directory, Reporter &reporter)
{
    QByteArray partial;
    for (const QByteArray &part : directory.split('/')) {
        partial += part;
        if (!part.isEmpty() && ::mkdir(partial.constData(), 0777) != 0 && errno != EEXIST) {
            reporter.message(partial + ": cannot create the directory: " + errnoText(errno));
            return Descriptor();
        }
        partial += '/';
    }
    Descriptor fd(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        reporter.message(directory + ": cannot open the output directory: " + errnoText(errno));
        return Descriptor();
    }
    DIR *dir = ::fdopendir(::dup(fd.get()));
    bool empty = dir != nullptr;
    while (dir) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    if (dir)
        ::closedir(dir);
    if (!empty) {
        reporter.message(directory + ": the output directory must be new or empty");
        return Descriptor();
    }
    return fd;
}
