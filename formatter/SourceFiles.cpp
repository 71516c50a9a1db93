/*
 * Finds C and C++ sources on disk and tells whether a source looks like C++. scanSourceDirectory
 * lists one directory with readdir, decodes each name as UTF-8 and groups the names by extension.
 * scanSourceTree instead walks a tree through directory descriptors with openat and O_NOFOLLOW. It
 * records the sources, the skipped and unreadable entries, and the device and inode of each
 * directory it enters, and keeps the root descriptor. ScannedDirectories later reopens those
 * directories from that root one component at a time and checks each against the recorded
 * identity. cppSign checks the extension first, then lexes a prefix of the code and asks
 * cppConstructAt about each token.
 */
#include "SourceFiles.h"

#include "CodeTokens.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every entry's name straight from the directory, decoded as UTF-8. QDir leaves out names that are not
// valid UTF-8; here they come through (with U+FFFD), so a job can name them instead of skipping them
// silently.
QStringList allEntryNames(const QString &directory, bool *readable = nullptr)
{
    QStringList names;
    // The name goes through QFile::encodeName so the bytes match the file system. readable is set
    // before the early return, so a caller can tell an empty directory from one that could not be
    // opened.
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (readable)
        *readable = dir != nullptr;
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.append(QString::fromUtf8(name));
    }
    ::closedir(dir);
    return names;
}

QString entryPath(const QString &directory, const QString &name)
{
    // "src" with "a.c" gives "src/a.c", and "src/" with "a.c" also gives "src/a.c", so no doubled
    // slash appears.
    return directory.endsWith(QLatin1Char('/')) ? directory + name : directory + QLatin1Char('/') + name;
}

} // namespace

const QStringList &sourceExtensions()
{
    static const QStringList extensions = {QStringLiteral(".c"), QStringLiteral(".h"), QStringLiteral(".cpp"),
                                           QStringLiteral(".hpp")};
    return extensions;
}

QString extensionOf(const QString &fileName)
{
    // The last dot wins: "x.hpp.bak" gives ".bak", "Makefile" gives an empty string, and a file
    // named ".c" gives ".c".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

bool hasSourceExtension(const QString &fileName)
{
    return sourceExtensions().contains(extensionOf(fileName));
}

QStringList scanSourceDirectory(const QString &directory, bool *readable)
{
    const QStringList names = allEntryNames(directory, readable);
    QStringList paths;
    // There is one pass per extension over names that were read once, which yields the grouping.
    // For example, {b.h, a.cpp, z.c, a.c} comes out as a.c, z.c, b.h, a.cpp.
    for (const QString &extension : sourceExtensions()) {
        QStringList pass;
        for (const QString &name : names) {
            if (extensionOf(name) == extension)
                pass.append(name);
        }
        // Plain code-unit order, so a job's order does not depend on the locale.
        std::sort(pass.begin(), pass.end());
        for (const QString &name : pass)
            paths.append(entryPath(directory, name));
    }
    return paths;
}

namespace {

// This is a byte version for raw names, so no decoding is needed. Its four extensions must match
// sourceExtensions, because sourceGroup ranks names by that list.
bool hasSourceExtension(const QByteArray &name)
{
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray extension = name.mid(dot);
    return extension == ".c" || extension == ".h" || extension == ".cpp" || extension == ".hpp";
}

// Only names that passed hasSourceExtension reach this, so a dot exists. A group index is the sort
// key, and an extension outside the list would rank after every group.
int sourceGroup(const QByteArray &name)
{
    const QByteArray extension = name.mid(name.lastIndexOf('.'));
    for (int group = 0; group < sourceExtensions().size(); ++group) {
        if (extension == sourceExtensions().at(group).toLatin1())
            return group;
    }
    return int(sourceExtensions().size());
}

struct TreeEntry
{
    QByteArray name;
    // Some file systems leave d_type unset, and the scan then falls back to fstatat.
    unsigned char type = DT_UNKNOWN;
};

// Every entry of the open directory but "." and ".."; false when the listing failed part way.
bool listDirectory(int directoryFd, QList<TreeEntry> *entries)
{
    // This works on a duplicate because closedir also closes the descriptor that fdopendir took.
    // The caller's directoryFd stays open for the later fstatat and openat calls.
    const int listingFd = ::dup(directoryFd);
    if (listingFd < 0)
        return false;
    DIR *dir = ::fdopendir(listingFd);
    if (!dir) {
        ::close(listingFd);
        return false;
    }
    // readdir returns null both at the end and on an error, so errno is cleared before each call.
    // Only a nonzero errno after the loop marks a failed listing.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            entries->append(TreeEntry{QByteArray(name), entry->d_type});
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

class TreeScan
{
public:
    TreeScan(SourceTree &tree, bool recursive)
        : m_tree(tree)
        , m_recursive(recursive)
    {}

    // Takes ownership of directoryFd.
    void scan(int directoryFd, const QByteArray &relative)
    {
        struct stat status;
        // A directory whose device and inode were already seen is closed and left. A directory
        // that fstat cannot read is treated the same way.
        if (::fstat(directoryFd, &status) != 0 || !m_visited.insert({status.st_dev, status.st_ino}).second) {
            ::close(directoryFd);
            return;
        }
        // The directory is recorded before it is listed, so even one that cannot be listed is
        // known to ScannedDirectories.
        m_tree.directories.insert(relative, {quint64(status.st_dev), quint64(status.st_ino)});
        QList<TreeEntry> entries;
        // Entries read before a failure are still processed below.
        if (!listDirectory(directoryFd, &entries)) {
            // An empty relative path is the root itself.
            if (relative.isEmpty())
                m_tree.rootReadable = false;
            else
                m_tree.unreadableDirectories.append(relative);
        }

        QList<QByteArray> sources;
        QList<QByteArray> subdirectories;
        for (const TreeEntry &entry : std::as_const(entries)) {
            const bool source = hasSourceExtension(entry.name);
            unsigned char type = entry.type;
            if (type == DT_UNKNOWN) {
                struct stat entryStatus;
                // An entry that vanished since the listing is dropped silently.
                // AT_SYMLINK_NOFOLLOW makes a link report as a link, and every other kind becomes
                // DT_FIFO, which only means "not regular" here.
                if (::fstatat(directoryFd, entry.name.constData(), &entryStatus, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(entryStatus.st_mode)   ? DT_DIR
                       : S_ISREG(entryStatus.st_mode) ? DT_REG
                       : S_ISLNK(entryStatus.st_mode) ? DT_LNK
                                                      : DT_FIFO;
            }
            if (type == DT_DIR) {
                // Without recursion every subdirectory is dropped. With recursion only the hidden
                // ones are, so a directory named "x.c" is never taken as a source.
                if (m_recursive && !entry.name.startsWith('.'))
                    subdirectories.append(entry.name);
                continue;
            }
            if (!source)
                continue;
            bool regular = type == DT_REG;
            if (type == DT_LNK) {
                // a link counts as the file it leads to; one that leads to a directory is not followed
                struct stat target;
                // A flags value of 0 follows the link to its target.
                const bool resolved = ::fstatat(directoryFd, entry.name.constData(), &target, 0) == 0;
                if (resolved && S_ISDIR(target.st_mode))
                    continue;
                // A dangling link fails to resolve and ends up in skipped.
                regular = resolved && S_ISREG(target.st_mode);
            }
            if (regular)
                sources.append(entry.name);
            else
                m_tree.skipped.append(joined(relative, entry.name));
        }

        // Plain byte order, so the order does not depend on the locale.
        std::sort(sources.begin(), sources.end(), [](const QByteArray &a, const QByteArray &b) {
            // Names sort by group, then by bytes: b.c, a.h, a.c becomes a.c, b.c, a.h.
            const int groupA = sourceGroup(a);
            const int groupB = sourceGroup(b);
            return groupA != groupB ? groupA < groupB : a < b;
        });
        for (const QByteArray &name : std::as_const(sources))
            m_tree.files.append(joined(relative, name));

        // Subdirectories are entered after this directory's files, depth first, so each
        // directory's files come before everything below it.
        std::sort(subdirectories.begin(), subdirectories.end());
        for (const QByteArray &name : std::as_const(subdirectories)) {
            // With O_DIRECTORY and O_NOFOLLOW, a name swapped for a link or a file since the
            // listing fails to open and is reported as unreadable.
            const int childFd =
                ::openat(directoryFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                m_tree.unreadableDirectories.append(joined(relative, name));
                continue;
            }
            // The recursive scan takes ownership of childFd and closes it, so the recursion depth
            // equals the depth of the tree.
            scan(childFd, joined(relative, name));
        }
        ::close(directoryFd);
    }

private:
    static QByteArray joined(const QByteArray &relative, const QByteArray &name)
    {
        return relative.isEmpty() ? name : relative + '/' + name;
    }

    SourceTree &m_tree;
    bool m_recursive;
    // Directory identities, as device and inode, that were already entered during this scan.
    std::set<std::pair<dev_t, ino_t>> m_visited;
};

} // namespace

SourceTree scanSourceTree(const QByteArray &nativeRoot, bool recursive)
{
    SourceTree tree;
    // On failure rootReadable stays false and root stays null. The root itself may be a link,
    // since O_NOFOLLOW is not used here.
    const int rootFd = ::open(nativeRoot.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return tree;
    tree.rootReadable = true;
    // scan closes the descriptor it is given, while tree.root keeps rootFd for ScannedDirectories.
    const int scanFd = ::dup(rootFd);
    // Copies of the SourceTree share this one root descriptor.
    tree.root = std::make_shared<const Descriptor>(rootFd);
    if (scanFd < 0)
        tree.rootReadable = false;
    else
        TreeScan(tree, recursive).scan(scanFd, QByteArray());
    return tree;
}

SourceTree scanSourceTree(const QString &root, bool recursive)
{
    return scanSourceTree(QFile::encodeName(root), recursive);
}

ScannedDirectories::ScannedDirectories(const SourceTree &tree)
    : m_tree(tree)
{}

int ScannedDirectories::directoryOf(const QByteArray &file, QByteArray *name, int *error)
{
    // "src/lib/a.c" splits into the directory "src/lib" and the name "a.c". For "a.c" the slash
    // index is -1, so the directory is empty and mid(0) gives the whole name.
    const qsizetype slash = file.lastIndexOf('/');
    const QByteArray directory = slash < 0 ? QByteArray() : file.left(slash);
    *name = file.mid(slash + 1);
    // Files are grouped by directory in SourceTree::files, so consecutive calls for one directory
    // reuse the open descriptor.
    if (m_open.get() >= 0 && m_openPath == directory)
        return m_open.get();
    // The cache is dropped first, so a failed lookup never leaves an earlier directory cached
    // under the wrong path.
    m_open.reset();
    if (!m_tree.root || m_tree.root->get() < 0) {
        *error = EBADF;
        return -1;
    }
    // The walk starts from a duplicate so that advancing current never touches the tree's root
    // descriptor.
    Descriptor current(::dup(m_tree.root->get()));
    QByteArray reached;
    const QList<QByteArray> parts = directory.isEmpty() ? QList<QByteArray>() : directory.split('/');
    for (const QByteArray &part : parts) {
        Descriptor next(
            ::openat(current.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        reached = reached.isEmpty() ? part : reached + '/' + part;
        struct stat status;
        if (next.get() < 0 || ::fstat(next.get(), &status) != 0) {
            *error = errno;
            return -1;
        }
        const auto scanned = m_tree.directories.constFind(reached);
        // A directory missing from the map, or one whose device or inode differ from the scan's
        // record, gives ESTALE.
        if (scanned == m_tree.directories.constEnd() || scanned->first != quint64(status.st_dev) ||
            scanned->second != quint64(status.st_ino)) {
            *error = ESTALE;
            return -1;
        }
        current = std::move(next);
    }
    // This is reached with a negative descriptor only for a file in the root when dup failed. With
    // components, openat on -1 has already failed above.
    if (current.get() < 0) {
        *error = errno;
        return -1;
    }
    m_openPath = directory;
    m_open = std::move(current);
    return m_open.get();
}

namespace {

// C++ headers a C file never includes.
const char *const CppHeaders[] = {"<iostream>",  "<vector>", "<string>",  "<memory>", "<map>",
                                  "<algorithm>", "<cstdio>", "<cstdlib>", "<cstring>"};

// The C++ construct that tokens[at] begins, read from the code alone (comments and literals are
// never looked into); empty when none does.
QByteArray cppConstructAt(const QByteArray &source, const std::vector<CodeToken> &tokens, std::size_t at)
{
    // Lookahead past the last token yields an empty text, so no check reads beyond tokens.
    const auto text = [&](std::size_t index) {
        return index < tokens.size() ? tokenText(source, tokens[index]) : QByteArray();
    };
    const QByteArray word = text(at);
    const QByteArray previous = at > 0 ? text(at - 1) : QByteArray();
    // A statement starts at the first token or after ";", "{" or "}".
    const bool statementStart = at == 0 || previous == ";" || previous == "{" || previous == "}";
    const CodeToken::Kind kind = tokens[at].kind;
    if (kind == CodeToken::Kind::HeaderName) {
        for (const char *header : CppHeaders) {
            // The angle brackets are stripped: "<vector>" gives "vector".
            if (word == header)
                return word.mid(1, word.size() - 2);
        }
    }
    if (kind == CodeToken::Kind::Punctuator && word == "[") {
        // This detects "[](", "[&](" and "[=](". Tokens "[", "&", "]", "(" give close = at+2 and
        // capture "&". A subscript such as "a[i](" has capture "i" and is rejected.
        const std::size_t close = text(at + 1) == "]" ? at + 1 : at + 2;
        const QByteArray capture = close == at + 2 ? text(at + 1) : QByteArray();
        if ((capture.isEmpty() || capture == "&" || capture == "=") && text(close) == "]" &&
            text(close + 1) == "(")
            return "[" + capture + "](";
    }
    if (kind != CodeToken::Kind::Identifier)
        return {};
    const QByteArray next = text(at + 1);
    if (word == "template" && next == "<")
        return "template <";
    if (word == "std" && next == "::")
        return "std::";
    if (word == "nullptr")
        return word;
    if (word == "using" && next == "namespace")
        return "using namespace";
    // "namespace" counts when it is followed by "{", or by a name and then "{" or "::".
    if (word == "namespace" &&
        (next == "{" || (tokens.size() > at + 1 && tokens[at + 1].kind == CodeToken::Kind::Identifier &&
                         (text(at + 2) == "{" || text(at + 2) == "::"))))
        return word;
    // This skips an optional "final": "class Foo final : Base" gives ":". Requiring ":" or "{" at
    // a statement start keeps "class" used as a plain C identifier from counting.
    const QByteArray afterName = text(at + 2) == "final" ? text(at + 3) : text(at + 2);
    if (word == "class" && statementStart && (afterName == ":" || afterName == "{"))
        return word;
    if ((word == "public" || word == "private" || word == "protected") && statementStart && next == ":")
        return word;
    return {};
}

} // namespace

QString cppSign(const QString &fileName, const QByteArray &source)
{
    static const QStringList cppExtensions{QStringLiteral(".cpp"), QStringLiteral(".hpp"),
                                           QStringLiteral(".cc"),  QStringLiteral(".cxx"),
                                           QStringLiteral(".hh"),  QStringLiteral(".hxx")};
    const QString extension = extensionOf(fileName);
    // The match is exact and case-sensitive, and a listed extension is returned as the sign
    // itself.
    if (cppExtensions.contains(extension))
        return extension;
    // constructs C has no use for, read from the code's tokens: a comment or a string that names them
    // is no sign
    const QByteArray scanned = source.left(CppScanBytes);
    // Only the prefix is lexed, so a token cut at CppScanBytes is seen truncated.
    const std::vector<CodeToken> tokens = lexCode(scanned).tokens;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        // The first construct in token order is the sign that is returned.
        if (const QByteArray construct = cppConstructAt(scanned, tokens, at); !construct.isEmpty())
            return QString::fromLatin1(construct);
    }
    return {};
}
