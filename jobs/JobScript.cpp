/*
 * Builds, parses and runs the job script. jobScriptLines writes a mkdir line for the output
 * directory and each subdirectory, one copy line per source, and one formatter line per directory
 * that gets copies. parseJobScript reads such bytes back through a ScriptReader and accepts only
 * that shape, in that order. JobScriptRunner::run carries out a parsed script through ScriptRun:
 * it checks room, makes the directory, copies, formats, puts back cut-off copies and removes
 * backups, recording everything in one JobScriptResult.
 */
#include "JobScript.h"

#include "Descriptor.h"
#include "JobSources.h"
#include "OutputDirectory.h"
#include "UiText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix is appended to each formatted directory in formatter lines, and formatterLine expects
// it there.
const QString PatternSuffix = QStringLiteral("/*.*");
// Room for the formatter's rewrite of every copy to grow, beyond the copies themselves.
constexpr qint64 RewriteFactor = 1;
// A fixed 4 MiB is added to every space estimate.
constexpr qint64 SpaceMargin = 4 * 1024 * 1024;

QString withTrailingSeparator(const QString &directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString joined(const QString &directory, const QString &relative)
{
    // An empty relative path names the directory itself, which is how the top of the output is
    // written.
    return relative.isEmpty() ? directory : directory + QLatin1Char('/') + relative;
}

// A subdirectory as a script may name it: relative, no empty, "." or ".." component.
bool isPlainRelativePath(const QString &path)
{
    // For example, "a/b" passes, while "", "/a", "a//b", "a/./b" and "a/../b" are rejected.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

} // namespace

QString jobScriptPath(const QString &outputDirectory)
{
    return withTrailingSeparator(outputDirectory) + QStringLiteral("cmd.bat");
}

// The name is the fixed prefix followed by a four-digit year and two-digit month, day, hour,
// minute and second, then a hyphen between date and time and three-digit milliseconds, so two jobs
// in one millisecond would get the same name.
QString outputDirectoryPath(const QString &outputDirectory, const QDateTime &stamp)
{
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    return withTrailingSeparator(outputDirectory) +
           QString::asprintf("FormatFile%04d%02d%02d-%02d%02d%02d%03d", date.year(), date.month(), date.day(),
                             time.hour(), time.minute(), time.second(), time.msec());
}

// A script name must be valid UTF-16 and hold no double quote, since quoted fields are delimited
// by them. It must also hold no replacement character, no control character such as a newline,
// which would split a line, and no line or paragraph separator.
bool isScriptSafeName(const QString &path)
{
    if (!QStringView(path).isValidUtf16())
        return false;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QChar::ReplacementCharacter)
            return false;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

QString JobScript::targetOf(int sourceIndex) const
{
    // A source without a target goes to the top directory.
    return sourceIndex < targets.size() ? targets.at(sourceIndex) : QString();
}

QStringList jobScriptLines(const JobScript &script)
{
    const QString &root = script.outputDirectory;
    QStringList lines;
    // The size is only an estimate: the output mkdir, one mkdir per subdirectory, one copy per
    // source and the formatter lines.
    lines.reserve(script.sources.size() + script.subdirectories.size() * 2 + 2);
    lines.append(QStringLiteral("mkdir ") + quoted(root));
    for (const QString &subdirectory : script.subdirectories)
        lines.append(QStringLiteral("mkdir ") + quoted(joined(root, subdirectory)));
    // Directories get formatter lines in the order of their first copy, after the top.
    QStringList formatted = {QString()};
    for (int index = 0; index < script.sources.size(); ++index) {
        const QString target = script.targetOf(index);
        lines.append(QStringLiteral("copy ") + quoted(script.sources.at(index)) + QLatin1Char(' ') +
                     quoted(joined(root, target)));
        if (!target.isEmpty() && !formatted.contains(target))
            formatted.append(target);
    }
    // the top directory's line always, as the one-folder jobs have always written it
    for (const QString &directory : formatted)
        lines.append(quoted(script.formatterPath) + QLatin1Char(' ') +
                     quoted(joined(root, directory) + PatternSuffix) + QLatin1Char(' ') +
                     script.parameterText);
    return lines;
}

// Produces the same bytes runJob writes: each line in UTF-8 followed by '\n', the last one
// included, which parseJobScript requires.
QByteArray buildJobScript(const JobScript &script)
{
    QByteArray bytes;
    for (const QString &line : jobScriptLines(script)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

namespace {

// Quoted parts hold no double quote, so each line has exactly one reading; every part must be as safe as
// the builder's callers make it.
const QRegularExpression &mkdirLine()
{
    // Every quoted field must be non-empty; the formatter line's parameter text may be empty but
    // holds no quote.
    static const QRegularExpression line(QStringLiteral(R"re(^mkdir "([^"]+)"$)re"));
    return line;
}
const QRegularExpression &copyLine()
{
    static const QRegularExpression line(QStringLiteral(R"re(^copy "([^"]+)" "([^"]+)"$)re"));
    return line;
}
const QRegularExpression &formatterLine()
{
    static const QRegularExpression line(QStringLiteral(R"re(^"([^"]+)" "([^"]+)/\*\.\*" ([^"]*)$)re"));
    return line;
}

// Reads a script's lines in their three sections: the directories, the copies, the formatter's runs.
class ScriptReader
{
public:
    // Taken means the line was consumed; OtherSection means it has another section's shape;
    // Invalid means it has this section's shape but breaks a rule.
    enum class Line { Taken, OtherSection, Invalid };

    explicit ScriptReader(JobScript &script)
        : m_script(script)
    {}

    bool outputDirectory(const QString &line);
    Line subdirectory(const QString &line);
    Line copy(const QString &line);
    bool formatterRun(const QString &line);
    // Every directory that gets copies is formatted, the top one always.
    bool complete() const;

private:
    // A directory named by a later line, as the subdirectory it is ("" for the top), or null if unknown.
    QString directoryOf(const QString &path) const;

    JobScript &m_script;
    // m_made holds the subdirectories declared so far, relative to the output; m_formatted holds
    // the directories given a formatter line, "" for the top.
    QSet<QString> m_made;
    QSet<QString> m_formatted;
};

// The first line must be a mkdir of a safe path, which becomes the output directory that every
// later path is checked against.
bool ScriptReader::outputDirectory(const QString &line)
{
    const QRegularExpressionMatch match = mkdirLine().match(line);
    if (!match.hasMatch() || !isScriptSafeName(match.captured(1)))
        return false;
    m_script.outputDirectory = match.captured(1);
    return true;
}

ScriptReader::Line ScriptReader::subdirectory(const QString &line)
{
    const QRegularExpressionMatch match = mkdirLine().match(line);
    if (!match.hasMatch())
        return Line::OtherSection;
    const QString prefix = m_script.outputDirectory + QLatin1Char('/');
    const QString relative = match.captured(1).mid(prefix.size());
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash < 0 ? QString() : relative.left(slash);
    // A subdirectory must lie under the output directory, be a plain, safe relative path not
    // already made, and have its parent made on an earlier line. So "a" then "a/b" is accepted,
    // while "a/b" alone is Invalid.
    if (!match.captured(1).startsWith(prefix) || !isPlainRelativePath(relative) ||
        !isScriptSafeName(relative) || m_made.contains(relative) ||
        (!parent.isEmpty() && !m_made.contains(parent)))
        return Line::Invalid;
    m_made.insert(relative);
    m_script.subdirectories.append(relative);
    return Line::Taken;
}

ScriptReader::Line ScriptReader::copy(const QString &line)
{
    const QRegularExpressionMatch match = copyLine().match(line);
    if (!match.hasMatch())
        return Line::OtherSection;
    // The destination must be the output directory itself or a subdirectory already declared; a
    // null target means neither.
    const QString target = directoryOf(match.captured(2));
    if (target.isNull() || !isScriptSafeName(match.captured(1)))
        return Line::Invalid;
    m_script.sources.append(match.captured(1));
    m_script.targets.append(target);
    return Line::Taken;
}

bool ScriptReader::formatterRun(const QString &line)
{
    const QRegularExpressionMatch match = formatterLine().match(line);
    if (!match.hasMatch() || !isScriptSafeName(match.captured(1)) || !isScriptSafeName(match.captured(3)))
        return false;
    const QString directory = directoryOf(match.captured(2));
    // The first formatter line sets the formatter path and parameters; each later line must repeat
    // both exactly and name a directory not formatted yet.
    if (directory.isNull() || m_formatted.contains(directory) ||
        (!m_formatted.isEmpty() &&
         (match.captured(1) != m_script.formatterPath || match.captured(3) != m_script.parameterText)))
        return false;
    m_formatted.insert(directory);
    m_script.formatterPath = match.captured(1);
    m_script.parameterText = match.captured(3);
    return true;
}

bool ScriptReader::complete() const
{
    // The empty string stands for the top directory, which must always have been formatted.
    if (!m_formatted.contains(QLatin1String("")))
        return false;
    return std::all_of(m_script.targets.cbegin(), m_script.targets.cend(),
                       [&](const QString &target) { return m_formatted.contains(target); });
}

QString ScriptReader::directoryOf(const QString &path) const
{
    // The top is returned as an empty but non-null string, so callers can tell it from the null
    // QString that means an unknown directory. With output "/o/F", "/o/F" gives "", "/o/F/a" gives
    // "a" if "a" was made, and "/o/G" gives null.
    if (path == m_script.outputDirectory)
        return QLatin1String("");
    const QString prefix = m_script.outputDirectory + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return QString();
    const QString relative = path.mid(prefix.size());
    return m_made.contains(relative) ? relative : QString();
}

} // namespace

ParsedJobScript parseJobScript(const QByteArray &bytes)
{
    ParsedJobScript parsed;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Invalid UTF-8 or a missing final newline rejects the script without a line number, which run
    // reports as not valid UTF-8 or incomplete.
    if (decoder.hasError() || !text.endsWith(QLatin1Char('\n')))
        return parsed;
    // The final newline is dropped before splitting, so "x\ny\n" gives the lines "x" and "y".
    const QStringList lines = text.left(text.size() - 1).split(QLatin1Char('\n'));
    const auto reject = [&](int index) {
        parsed.invalidLineNumber = index + 1;
        parsed.invalidLine = lines.at(index);
        return parsed;
    };
    ScriptReader reader(parsed.script);
    // Two lines is the least a script can have: the output mkdir and one formatter line.
    if (lines.size() < 2 || !reader.outputDirectory(lines.first()))
        return reject(0);
    using Line = ScriptReader::Line;
    int index = 1;
    Line read = Line::OtherSection;
    // Subdirectory lines are read until the first other line; copies are then read only if no line
    // was Invalid, until one is not a copy. If the lines run out during these sections, read stays
    // Taken and the check that follows rejects the last line.
    while (index < lines.size() && (read = reader.subdirectory(lines.at(index))) == Line::Taken)
        ++index;
    while (read != Line::Invalid && index < lines.size() &&
           (read = reader.copy(lines.at(index))) == Line::Taken)
        ++index;
    if (read == Line::Invalid)
        return reject(index);
    if (index >= lines.size())
        return reject(lines.size() - 1); // no formatter run
    for (; index < lines.size(); ++index) {
        if (!reader.formatterRun(lines.at(index)))
            return reject(index);
    }
    if (!reader.complete())
        return reject(lines.size() - 1);
    parsed.valid = true;
    return parsed;
}

// Counts the files of runs that ended well, leaving out any file the runner left incomplete.
int JobScriptResult::filesFormatted() const
{
    const QSet<QString> notFormatted(incomplete.cbegin(), incomplete.cend());
    int count = 0;
    for (const FormatterProcessResult &run : formatter.runs) {
        if (!run.endedWell())
            continue;
        for (const QString &file : run.files)
            count += notFormatted.contains(file) ? 0 : 1;
    }
    return count;
}

qint64 JobScriptRunner::bytesNeeded(qint64 sourceBytes)
{
    // The sources count twice, once as copies and once for the rewrite, plus the margin: 10 MiB of
    // sources needs 24 MiB.
    return sourceBytes * (1 + RewriteFactor) + SpaceMargin;
}

namespace {

// One run of a valid script, step by step: the output directory, the copies, indent over them, intact
// copies put back where a run left files cut off, the formatter's backups cleared.
class ScriptRun
{
public:
    ScriptRun(const JobScript &script, JobSources &sources, const JobScriptRunner::Progress &progress,
              JobScriptResult &result)
        : m_script(script)
        , m_sources(sources)
        , m_progress(progress)
        , m_result(result)
    {
        // These are set first, so they are reported even when a later step stops the run.
        m_result.outputDirectory = script.outputDirectory;
        m_result.copiesPlanned = script.sources.size();
    }

    bool makeDirectory();
    bool copyAll();
    void format(qint64 timeLimitMilliseconds);
    void putBackUnfinished();
    void removeBackups();

private:
    // Without a progress callback, the run never cancels.
    bool report(int done, int total) const { return !m_progress || m_progress(done, total); }
    void putBack(const QString &file);

    const JobScript &m_script;
    JobSources &m_sources;
    const JobScriptRunner::Progress &m_progress;
    JobScriptResult &m_result;
    OutputDirectory m_directory;
    // m_relativeCopies lists the successful copies, relative to the output, in job order and as
    // given to the formatter; m_sourceOfCopy maps each one back to its source for putBack.
    QStringList m_relativeCopies;
    QHash<QString, QString> m_sourceOfCopy;
    QHash<QString, QSet<QByteArray>> m_copiesIn; // directory -> names copied into it
};

bool ScriptRun::makeDirectory()
{
    // make returns an empty problem on success; any text stops the run before anything is copied.
    m_result.problem = m_directory.make(m_script.outputDirectory);
    if (!m_result.problem.isEmpty()) {
        m_result.stop = JobScriptResult::Stop::DirectoryNotMade;
        return false;
    }
    m_result.directoryMade = true;
    for (const QString &subdirectory : m_script.subdirectories)
        m_directory.makeSubdirectory(QFile::encodeName(subdirectory)); // a failure shows as failed copies
    return true;
}

// Until the copies are done, each counts twice in the progress: once copied and once formatted.
bool ScriptRun::copyAll()
{
    const int copies = m_script.sources.size();
    for (int index = 0; index < copies; ++index) {
        const QString &source = m_script.sources.at(index);
        const QString target = m_script.targetOf(index);
        const QString name = QFileInfo(source).fileName();
        // For example, target "a/b" and source "/s/x.c" give "a/b/x.c".
        const QString relativeName = target.isEmpty() ? name : target + QLatin1Char('/') + name;
        const JobSources::Opened in = m_sources.open(source);
        const QString failure = in.failure.isEmpty()
                                    ? m_directory.copyIn(in.fd.get(), QFile::encodeName(relativeName))
                                    : in.failure;
        // A failed copy is either recorded as replaced, when the source was found swapped for
        // another file, or as a plain copy failure. Either way the loop moves on to the next
        // source.
        if (failure.isEmpty()) {
            m_result.copied.append(withTrailingSeparator(m_script.outputDirectory) + relativeName);
            m_relativeCopies.append(relativeName);
            m_sourceOfCopy.insert(relativeName, source);
            m_copiesIn[target].insert(QFile::encodeName(name));
        } else if (in.replaced) {
            m_result.replaced.append({source, failure});
        } else {
            m_result.copyFailures.append({source, failure});
        }
        // Progress is reported after every source, failed or not, so cancellation is checked once
        // per file.
        if (!report(index + 1, 2 * copies)) {
            m_result.stop = JobScriptResult::Stop::Cancelled;
            return false;
        }
    }
    m_sources.closeFolder();
    return true;
}

void ScriptRun::format(qint64 timeLimitMilliseconds)
{
    m_result.filesToFormat = m_relativeCopies.size();
    // With no copies, the formatter never starts and formatterStarted stays false.
    if (m_relativeCopies.isEmpty())
        return;
    m_result.formatterStarted = true;
    FormatterRequest request;
    request.formatterPath = m_script.formatterPath;
    request.files = m_relativeCopies;
    request.parameterText = m_script.parameterText;
    request.directoryDescriptor = m_directory.descriptor();
    request.timeLimitMilliseconds = timeLimitMilliseconds;
    const int copies = m_script.sources.size();
    // Formatting progress continues after the copies: with 10 sources and 3 of 10 files done, the
    // report is 13 of 20.
    m_result.formatter = FormatterRunner().run(request, [&](int filesDone, int filesTotal) {
        return report(copies + filesDone, copies + filesTotal);
    });
    if (m_result.formatter.cancelled)
        m_result.stop = JobScriptResult::Stop::Cancelled;
}

// A run that was stopped, crashed or failed may have left any of its files cut off, and a file the
// runner could not make whole (a file system that ran full) is not to be used: intact copies go back,
// so that every file is either formatted or as copied.
void ScriptRun::putBackUnfinished()
{
    for (const FormatterProcessResult &run : m_result.formatter.runs) {
        // Files the runner could not write whole are marked incomplete, and they are restored
        // below only if their run did not end well.
        if (run.outcome == FormatterProcessResult::Outcome::FileFailed)
            m_result.incomplete += run.files;
        // Only runs that started can have touched their files, so only their files are put back.
        if (!run.endedWell() && run.started) {
            for (const QString &file : run.files)
                putBack(file);
        }
    }
}

void ScriptRun::putBack(const QString &file)
{
    // The source is opened again through the same JobSources, and the copy is restored from it; a
    // failure keeps the source path with its reason.
    const JobSources::Opened in = m_sources.open(m_sourceOfCopy.value(file));
    const QString failure =
        in.failure.isEmpty() ? m_directory.restore(in.fd.get(), QFile::encodeName(file)) : in.failure;
    if (failure.isEmpty())
        m_result.restored.append(file);
    else
        m_result.restoreFailures.append({m_sourceOfCopy.value(file), failure});
}

void ScriptRun::removeBackups()
{
    // Each directory is passed with the names copied into it.
    for (auto it = m_copiesIn.cbegin(); it != m_copiesIn.cend(); ++it)
        m_directory.RemoveNonSourceFiles(it.key(), it.value());
}

} // namespace

JobScriptResult JobScriptRunner::run(const QByteArray &scriptBytes, const Progress &progress) const
{
    JobScriptResult result;
    const ParsedJobScript parsed = parseJobScript(scriptBytes);
    // An invalid script runs nothing; a line number of 0 means the bytes failed to decode or
    // lacked the final newline.
    if (!parsed.valid) {
        result.stop = JobScriptResult::Stop::InvalidScript;
        result.problem =
            parsed.invalidLineNumber == 0
                ? uiText("批处理文件不是有效的 UTF-8 文本或不完整")
                : uiText("第 %1 行无法识别：%2").arg(parsed.invalidLineNumber).arg(parsed.invalidLine);
        return result;
    }
    const JobScript &script = parsed.script;
    JobSources sources(m_sourcePrefix, m_sourceDirectoryFd);
    ScriptRun steps(script, sources, progress, result);
    // Room is checked before the directory is made, so a job that cannot fit leaves nothing
    // behind.
    if (!hasRoom(script, sources, result))
        return result;
    if (!steps.makeDirectory() || !steps.copyAll())
        return result;
    // The limit is converted to milliseconds in 64 bits.
    steps.format(qint64(m_timeLimitSeconds) * 1000);
    steps.putBackUnfinished();
    steps.removeBackups();
    return result;
}

// Whether the job may start: never in an existing directory, whose old files would be mixed into this
// job's output, nor where it cannot fit, for the formatter does not notice when its own writes fail.
// Every source is opened here first: each later opening must find the same file.
bool JobScriptRunner::hasRoom(const JobScript &script, JobSources &sources, JobScriptResult &result) const
{
    // exists follows links, so a dangling link is caught separately by isSymLink.
    if (QFileInfo::exists(script.outputDirectory) || QFileInfo(script.outputDirectory).isSymLink()) {
        result.stop = JobScriptResult::Stop::DirectoryNotMade;
        result.problem = uiText("目录已存在");
        return false;
    }
    qint64 sourceBytes = 0;
    for (const QString &source : script.sources)
        sourceBytes += sources.open(source).size;
    sources.closeFolder();
    const QString parent = QFileInfo(script.outputDirectory).absolutePath();
    const qint64 available = m_freeSpace ? m_freeSpace(parent) : freeBytesAt(parent);
    result.bytesNeeded = bytesNeeded(sourceBytes);
    result.bytesAvailable = available;
    // A negative free-space figure does not stop the job; otherwise, for example, 24 MiB needed
    // with 20 MiB free stops it with NoSpace.
    if (available >= 0 && available < result.bytesNeeded) {
        result.stop = JobScriptResult::Stop::NoSpace;
        return false;
    }
    return true;
}
