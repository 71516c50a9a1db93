#include "CompilerLexer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The time limit for one clang process, which covers a batch of up to 64 files.
constexpr int ClangMilliseconds = 120 * 1000;

// "kind 'text'\t flags": the text ends at the last quote that only flags follow.
bool splitChunk(const QByteArray &chunk, CompilerToken *token)
{
    // After the closing quote may come only a tab and zero or more bracketed flags; UnClean='...'
    // can itself contain quotes and newlines, hence the backward scan and DotMatchesEverything.
    static const QRegularExpression flags(
        QStringLiteral(R"(^\t( \[(StartOfLine|LeadingSpace|ExpandDisabled|UnClean='.*')\])*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const qsizetype space = chunk.indexOf(' ');
    // Needs a kind of at least one byte, a space, an opening quote and at least one more byte; in
    // "l_paren '('" the space is at 7 and the quote at 8.
    if (space <= 0 || chunk.size() < space + 3 || chunk.at(space + 1) != '\'')
        return false;
    token->kind = chunk.left(space);
    // Tries quotes from the last one backwards; with a trailing [UnClean='x'] flag, the last
    // quote's tail "]" fails, and the quote before the tab is the one found.
    for (qsizetype quote = chunk.lastIndexOf('\''); quote > space + 1;
         quote = chunk.lastIndexOf('\'', quote - 1)) {
        if (flags.match(QString::fromLatin1(chunk.mid(quote + 1))).hasMatch()) {
            token->text = chunk.mid(space + 2, quote - space - 2);
            return true;
        }
    }
    // If no quote is followed by flags alone, the text stays empty but the token is still kept.
    return true; // the kind and the place alone
}

bool isBlank(const QByteArray &text)
{
    // Empty text counts as blank, since all_of over nothing is true.
    return std::all_of(text.cbegin(), text.cend(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    });
}

// Collects every matching file under the roots, sorts them, and takes indices 0, stride, 2×stride
// and so on, up to limit; with 10 files, stride 3 and limit 3, that gives 0, 3 and 6. stride must
// be at least 1.
QStringList everyStride(const QStringList &roots, const QStringList &filters, int stride, int limit)
{
    QStringList files;
    for (const QString &root : roots) {
        QDirIterator it(root, filters, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    std::sort(files.begin(), files.end());
    QStringList chosen;
    for (qsizetype index = 0; index < files.size() && chosen.size() < limit; index += stride)
        chosen.append(files.at(index));
    return chosen;
}

} // namespace

QString compilerLexer()
{
    // The first of these names found on PATH wins.
    for (const char *name : {"clang", "clang-14", "clang-15", "clang-16"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

namespace {

constexpr int FilesPerRun = 64;

// One run of clang over paths; its dump names the file of every token.
bool lexRun(const QString &clang, const QStringList &paths, QHash<QString, CompilerLexing> *lexings)
{
    QProcess process;
    process.start(clang,
                  QStringList{QStringLiteral("-cc1"), QStringLiteral("-dump-raw-tokens"),
                              QStringLiteral("-x"), QStringLiteral("c++"), QStringLiteral("-std=c++20")} +
                      paths);
    // A failed start or a timeout marks every path of this batch with the error; other batches are
    // unaffected.
    if (!process.waitForFinished(ClangMilliseconds)) {
        for (const QString &path : paths)
            (*lexings)[path].error = QStringLiteral("clang did not finish: %1").arg(process.errorString());
        return false;
    }
    // Both streams are joined and parsed as one dump.
    const QByteArray dump = process.readAllStandardError() + process.readAllStandardOutput();
    static const QRegularExpression location(QStringLiteral(R"(\tLoc=<([^\n]*):(\d+):(\d+)>\n)"));
    // Latin-1 maps each byte to one character, so the match offsets index dump directly.
    const QString text = QString::fromLatin1(dump);
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = location.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        CompilerToken token;
        // The chunk spans from the end of the previous location up to this one.
        const QByteArray chunk = dump.mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        if (!splitChunk(chunk, &token))
            continue; // a diagnostic, not a token
        token.line = match.captured(2).toInt();
        token.column = match.captured(3).toInt();
        // Keyed by the file name that clang prints, so an entry only joins the seeded one when
        // that name equals the path given.
        CompilerLexing &lexing = (*lexings)[QString::fromLocal8Bit(match.captured(1).toLatin1())];
        if (token.kind == "comment")
            lexing.comments.append(token);
        else if (!(token.kind == "unknown" && isBlank(token.text)))
            lexing.tokens.append(token);
    }
    return true;
}

} // namespace

QHash<QString, CompilerLexing> compilerTokens(const QStringList &paths)
{
    QHash<QString, CompilerLexing> lexings;
    const QString clang = compilerLexer();
    for (const QString &path : paths) {
        // Every path gets an entry, even one that clang never names.
        lexings.insert(path, CompilerLexing());
        if (clang.isEmpty())
            lexings[path].error =
                QStringLiteral("clang is not installed (tools/install-deps.sh installs it)");
    }
    // For example, 130 paths run as 64, 64 and 2; failures are recorded in each entry's error, not
    // in the return value.
    for (qsizetype first = 0; !clang.isEmpty() && first < paths.size(); first += FilesPerRun)
        lexRun(clang, paths.mid(first, FilesPerRun), &lexings);
    return lexings;
}

QList<CompilerLexing> compilerTokensOf(const QByteArrayList &texts, const QString &directory)
{
    QStringList paths;
    for (qsizetype index = 0; index < texts.size(); ++index) {
        // The names compiler-lexer-0.cpp and so on are reused on each call; any failed write
        // returns an empty list.
        const QString path = QDir(directory).filePath(QStringLiteral("compiler-lexer-%1.cpp").arg(index));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(texts.at(index)) != texts.at(index).size())
            return {};
        paths.append(path);
    }
    const QHash<QString, CompilerLexing> lexings = compilerTokens(paths);
    QList<CompilerLexing> ordered;
    for (const QString &path : paths)
        ordered.append(lexings.value(path));
    return ordered;
}

QStringList installedCHeaders(int stride, int limit)
{
    QStringList files;
    QDirIterator it(QStringLiteral("/usr/include"), {QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // the C++ libraries have a list of their own
        if (!path.contains(QLatin1String("/c++/")) && !path.contains(QLatin1String("/qt6/")))
            files.append(path);
    }
    std::sort(files.begin(), files.end());
    QStringList chosen;
    for (qsizetype index = 0; index < files.size() && chosen.size() < limit; index += stride)
        chosen.append(files.at(index));
    return chosen;
}

QStringList installedCppHeaders(int stride, int limit)
{
    QStringList roots;
    for (const QString &version :
         QDir(QStringLiteral("/usr/include/c++")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        roots.append(QStringLiteral("/usr/include/c++/") + version);
    for (const QString &arch :
         QDir(QStringLiteral("/usr/include")).entryList({QStringLiteral("*-linux-gnu")}, QDir::Dirs)) {
        if (QDir(QStringLiteral("/usr/include/%1/qt6").arg(arch)).exists())
            roots.append(QStringLiteral("/usr/include/%1/qt6").arg(arch));
    }
    // The filter "*" includes headers with no extension.
    return everyStride(roots, {QStringLiteral("*")}, stride, limit);
}
