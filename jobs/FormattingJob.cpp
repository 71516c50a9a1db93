/*
 * Carries out the three formatting commands: each one checks the fixed paths and asks the person,
 * through DesktopPrompts, for files, a folder or a tree. It then sorts the candidates into usable
 * sources and skipped names with reasons, and hands the Selection to runJob. runJob builds a
 * JobScript, writes it to the script path under the output directory, reads it back to confirm the
 * bytes, runs those bytes with a JobScriptRunner under a progress display, and deletes the file.
 * reportOutcome then either announces success and opens the output folder, or joins the paragraphs
 * built by the helpers below into one message.
 */
#include "FormattingJob.h"

#include "Descriptor.h"
#include "DesktopPrompts.h"
#include "JobScript.h"
#include "SourceFiles.h"
#include "UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <fcntl.h>

namespace {

// Each text is passed through uiText before it is shown; those with %1 to %3 are filled in with
// arg.
const char *const DirectoryNotice = "注意！本功能目前仅整理当前目录下可识别代码文件，不整理子目录";
const char *const DirectoryPrompt = "请选择基线目录";
const char *const TreePrompt = "请选择要整理的目录树（含子目录）";
const char *const FileDialogTitle = "请选择待格式化的程序源文件[可多选]";
const char *const AllTypesWarning =
    "选择全部类型文件时，如选择文件中存在二进制数据文件，将会导致转换失败、文件损坏和程序崩溃！"
    "确认要继续操作吗？";
const char *const ScriptCreateFailed = "批处理文件创建失败！";
const char *const Completed = "代码风格整理完成！稍后自动打开整理代码目录";

const char *const UnsafeOutputDirectory =
    "输出目录的路径含有双引号、换行等控制字符或无效编码，无法进行代码风格整理：\n%1";
const char *const UnsafeFormatterPath =
    "格式化程序 indent 的路径含有双引号、换行等控制字符或无效编码，无法进行代码风格整理：\n%1";
const char *const UnsafeChosenDirectory =
    "所选目录的路径含有双引号、换行等控制字符或无效编码，无法整理：\n%1";
const char *const UnreadableChosenDirectory = "无法读取所选目录：\n%1";
const char *const NoSourceInDirectory =
    "所选目录中没有找到可识别的代码文件（.c、.h、.cpp、.hpp），未进行整理。";
const char *const NoUsableFile = "所选文件都无法处理，未进行整理。";
const char *const ScriptWriteFailed = "批处理文件写入失败！";
const char *const ScriptChanged = "批处理文件在运行前被改动，已停止，其中的命令一条也没有执行。";
const char *const ProgressLabel = "正在整理代码风格……";

const char *const UnsafeNamesSection =
    "以下文件的名称含有双引号、换行等控制字符或无效编码，无法安全处理，已跳过：";
const char *const DuplicateNamesSection = "以下文件与先选的文件同名，复制时会互相覆盖，已跳过：";
const char *const CopyFailuresSection = "以下文件复制失败：";
const char *const SkippedEntriesSection = "以下条目名称像代码文件，但不是普通文件，已跳过：";
const char *const UnreadableDirectoriesSection = "以下子目录无法读取，已跳过：";
const char *const ReplacedSection =
    "以下文件在整理开始后被替换（例如所在的目录换成了指向别处的链接），未复制，已跳过：";
const char *const FormatFailuresSection = "以下文件整理失败（%1）：";
const char *const WarningsSection = "以下文件未能被 indent 完整解析（退出状态 2），已整理，请检查结果：";
const char *const CodeKeptSection = "以下文件若按此风格整理，indent 会改动其中的代码，已保留原样（未整理）：";
const char *const MixedLineEndsSection =
    "以下文件的行尾混用了 CRLF 和 LF，已整理，但 indent 会把行尾的“\\r”留在下一行行首，请检查结果：";
const char *const FormatterOutputSection = "indent 的输出：";
const char *const OutputDirectoryLine = "整理代码目录：%1";
const char *const OpenFolderFailed = "无法自动打开整理代码目录（%1），整理结果在：\n%2";
const char *const NoSpaceMessage =
    "磁盘空间不足，未进行整理：本次整理约需 %1 MB，目标位置只剩 %2 MB 可用。\n%3";
const char *const IncompleteSection =
    "整理过程中磁盘已满，indent 未能完整写入以下文件（能恢复的已恢复为未整理的副本）：";
const char *const RestoreFailuresSection = "以下文件可能不完整，且无法恢复为原始副本，请勿使用：";

// At most 20 names are listed in each section of a message, and the formatter's error output is
// cut to 2000 characters.
constexpr int ListedNamesLimit = 20;
constexpr int FormatterOutputLimit = 2000;

// For example, 25 names give 20 indented lines, each with control characters made visible,
// followed by one line giving the total of 25.
QString nameList(const QStringList &names)
{
    QStringList shown;
    for (int index = 0; index < names.size() && index < ListedNamesLimit; ++index)
        shown.append(QStringLiteral("  ") + withControlsShown(names.at(index)));
    if (names.size() > ListedNamesLimit)
        shown.append(uiText("  ……共 %1 个").arg(names.size()));
    return shown.join(QLatin1Char('\n'));
}

QString section(const QString &title, const QStringList &names)
{
    return title + QLatin1Char('\n') + nameList(names);
}

QString withTrailingSlash(const QString &directory)
{
    return directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

// Opened once, before the scan: the job reads the sources the scan found through it, never again by
// the folder's path.
Descriptor openChosenDirectory(const QString &directory)
{
    // O_DIRECTORY makes the open fail on anything but a directory, and O_CLOEXEC keeps the
    // descriptor out of child processes; a failed open leaves a negative descriptor, which the
    // callers check.
    return Descriptor(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

QString megabytes(qint64 bytes)
{
    // Converts bytes to MiB with one decimal place, counting negative values as zero: 1572864
    // bytes gives "1.5", and -1 gives "0.0".
    return QString::number(double(std::max<qint64>(bytes, 0)) / (1024.0 * 1024.0), 'f', 1);
}

QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QStringList fileNamesOf(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(fileNameOf(path));
    return names;
}

// A run counts as failed if indent could not start, crashed, or finished with an exit code that
// indentExitedWell rejects; other outcomes are not counted here.
bool isFailure(const FormatterProcessResult &run)
{
    using Outcome = FormatterProcessResult::Outcome;
    return run.outcome == Outcome::FailedToStart || run.outcome == Outcome::Crashed ||
           (run.outcome == Outcome::Finished && !indentExitedWell(run.exitCode));
}

// A crash is explained by its cause: output too large is checked before timeout, so a run with
// both flags is reported as too large. A timeout names the file being formatted when one is known.
QString failureOf(const FormatterProcessResult &run, int timeLimitSeconds)
{
    switch (run.outcome) {
    case FormatterProcessResult::Outcome::FailedToStart:
        return uiText("indent 无法启动：%1").arg(run.errorString);
    case FormatterProcessResult::Outcome::Crashed:
        if (run.outputTooLarge)
            return uiText("indent 的输出超过了输入的 %1 倍，已被停止，文件保留原样")
                .arg(FormatterOutputFactor);
        if (run.timedOut)
            return uiText("indent 运行超过 %1 秒，已被停止，文件保留原样%2")
                .arg(timeLimitSeconds)
                .arg(run.timedOutFile.isEmpty()
                         ? QString()
                         : uiText("；当时正在整理 %1").arg(fileNameOf(run.timedOutFile)));
        return uiText("indent 异常终止");
    default:
        return uiText("indent 退出状态 %1").arg(run.exitCode);
    }
}

} // namespace

FormattingJob::FormattingJob(Context context, DesktopPrompts &prompts)
    : m_context(std::move(context))
    , m_prompts(prompts)
{}

QString FormattingJob::sourceFilesFilter()
{
    return uiText("支持文件类型 (*.c *.h *.cpp *.hpp)");
}

QString FormattingJob::allFilesFilter()
{
    return uiText("所有文件 (*)");
}

void FormattingJob::IndentDirItemClick()
{
    // The stamp is taken before any dialog, and it names the output directory.
    const QDateTime stamp = m_clock();
    if (!fixedPathsAreSafe())
        return;
    if (!m_prompts.askInformationOkCancel(uiText(DirectoryNotice)))
        return;
    const QString directory = m_prompts.chooseDirectory(uiText(DirectoryPrompt));
    if (directory.isEmpty())
        return;
    if (!chosenDirectoryIsSafe(directory))
        return;
    // The directory is opened before the scan; if either the open or the listing fails, the person
    // gets the same message and nothing is run.
    const Descriptor chosen = openChosenDirectory(directory);
    bool readable = false;
    const QStringList sources = scanSourceDirectory(directory, &readable);
    if (chosen.get() < 0 || !readable) {
        m_prompts.ShowMessage(uiText(UnreadableChosenDirectory).arg(withControlsShown(directory)));
        return;
    }
    // The prefix gets a trailing slash so that it matches the start of each scanned source path.
    runJob(stamp, selectSources(sources), JobKind::Directory, {withTrailingSlash(directory), chosen.get()});
}

void FormattingJob::IndentFileItemClick()
{
    const QDateTime stamp = m_clock();
    if (!fixedPathsAreSafe())
        return;
    const DesktopPrompts::OpenFilesAnswer answer = m_prompts.openFiles(
        {uiText(FileDialogTitle), {sourceFilesFilter(), allFilesFilter()}, m_context.outputDirectory});
    if (answer.files.isEmpty())
        return;
    // The warning about binary files is asked only when the all-files filter was the one in use.
    if (answer.selectedFilter == allFilesFilter() && !m_prompts.askWarningYesNo(uiText(AllTypesWarning)))
        return;
    // No directory descriptor is passed, and runJob sets no source directory when the descriptor
    // is negative.
    runJob(stamp, selectSources(answer.files), JobKind::Files, ChosenDirectory());
}

void FormattingJob::IndentTreeItemClick()
{
    const QDateTime stamp = m_clock();
    if (!fixedPathsAreSafe())
        return;
    const QString directory = m_prompts.chooseDirectory(uiText(TreePrompt));
    if (directory.isEmpty() || !chosenDirectoryIsSafe(directory))
        return;
    const Descriptor chosen = openChosenDirectory(directory);
    const SourceTree tree = scanSourceTree(directory);
    if (chosen.get() < 0 || !tree.rootReadable) {
        m_prompts.ShowMessage(uiText(UnreadableChosenDirectory).arg(withControlsShown(directory)));
        return;
    }
    // The root is kept without a trailing slash so that fullPath adds exactly one: "/a/b/" becomes
    // "/a/b", and a relative "x/y.c" becomes "/a/b/x/y.c".
    const QString root = directory.endsWith(QLatin1Char('/')) ? directory.chopped(1) : directory;
    const auto fullPath = [&](const QByteArray &relative) {
        return root + QLatin1Char('/') + QFile::decodeName(relative);
    };
    QStringList candidates;
    QStringList targets;
    QStringList undecodable;
    for (const QByteArray &relative : tree.files) {
        // a name the file system's encoding cannot carry back would not reach the file again
        if (QFile::encodeName(QFile::decodeName(relative)) != relative) {
            undecodable.append(fullPath(relative));
            continue;
        }
        const QString name = QFile::decodeName(relative);
        candidates.append(fullPath(relative));
        // The target is the relative directory part without the file name: "x/y/z.c" gives "x/y",
        // and "z.c" gives "", the top of the output.
        targets.append(name.contains(QLatin1Char('/')) ? name.section(QLatin1Char('/'), 0, -2) : QString());
    }
    Selection selection = selectSources(candidates, targets);
    // Names that could not be carried back are listed together with the names the script cannot
    // carry.
    selection.unsafe += undecodable;
    for (const QByteArray &relative : tree.skipped)
        selection.skipped.append(fullPath(relative));
    for (const QByteArray &relative : tree.unreadableDirectories)
        selection.unreadable.append(fullPath(relative));
    runJob(stamp, selection, JobKind::Tree, {root + QLatin1Char('/'), chosen.get()});
}

bool FormattingJob::chosenDirectoryIsSafe(const QString &directory)
{
    if (isScriptSafeName(directory))
        return true;
    m_prompts.ShowMessage(uiText(UnsafeChosenDirectory).arg(withControlsShown(directory)));
    return false;
}

bool FormattingJob::fixedPathsAreSafe()
{
    if (!isScriptSafeName(m_context.outputDirectory)) {
        m_prompts.ShowMessage(
            uiText(UnsafeOutputDirectory).arg(withControlsShown(m_context.outputDirectory)));
        return false;
    }
    if (!isScriptSafeName(m_context.formatterPath)) {
        m_prompts.ShowMessage(uiText(UnsafeFormatterPath).arg(withControlsShown(m_context.formatterPath)));
        return false;
    }
    return true;
}

// Sources are claimed in order, keyed by target, a slash and the file name, so the first file with
// a given name in a given output directory wins. With no targets, targets.value gives "" for every
// index, so /p/a.c and /q/a.c collide as "/a.c" and the second is a duplicate.
FormattingJob::Selection FormattingJob::selectSources(const QStringList &candidates,
                                                      const QStringList &targets)
{
    Selection selection;
    QSet<QString> names; // target + '/' + name: one name per output directory
    for (int index = 0; index < candidates.size(); ++index) {
        const QString &path = candidates.at(index);
        const QString target = targets.value(index);
        // An unsafe path is set aside before the duplicate check, so it never claims a name.
        if (!isScriptSafeName(path)) {
            selection.unsafe.append(path);
            continue;
        }
        const QString key = target + QLatin1Char('/') + fileNameOf(path);
        if (names.contains(key)) {
            selection.duplicates.append(path);
            continue;
        }
        names.insert(key);
        selection.sources.append(path);
        selection.targets.append(target);
    }
    return selection;
}

void FormattingJob::runJob(const QDateTime &stamp, const Selection &selection, JobKind kind,
                           const ChosenDirectory &chosen)
{
    // Nothing usable: the message depends on the job kind, and only the unsafe names are listed
    // with it.
    if (selection.sources.isEmpty()) {
        QStringList parts = {uiText(kind == JobKind::Files ? NoUsableFile : NoSourceInDirectory)};
        if (!selection.unsafe.isEmpty())
            parts.append(section(uiText(UnsafeNamesSection), selection.unsafe));
        m_prompts.ShowMessage(parts.join(QStringLiteral("\n\n")));
        return;
    }

    JobScript script;
    script.outputDirectory = outputDirectoryPath(m_context.outputDirectory, stamp);
    script.sources = selection.sources;
    script.targets = selection.targets;
    // every directory that gets a copy, each after its parent
    QStringList subdirectories;
    // Each target is walked up to the top: "a/b/c" adds "a/b/c", then "a/b", then "a", each only
    // once.
    for (const QString &target : selection.targets) {
        for (QString directory = target; !directory.isEmpty();
             directory = directory.contains(QLatin1Char('/')) ? directory.section(QLatin1Char('/'), 0, -2)
                                                              : QString()) {
            if (!subdirectories.contains(directory))
                subdirectories.append(directory);
        }
    }
    // A parent has fewer slashes than its children, so sorting by slash count puts every parent
    // first; a stable sort keeps the first-seen order among directories of equal depth.
    std::stable_sort(subdirectories.begin(), subdirectories.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/'));
    });
    script.subdirectories = subdirectories;
    script.formatterPath = m_context.formatterPath;
    // When no parameter function is set, the formatter gets empty parameter text.
    script.parameterText = m_context.parameterText ? m_context.parameterText() : QString();

    // an installed program's output folder is made by its first job
    if (!QDir().mkpath(m_context.outputDirectory)) {
        m_prompts.ShowMessage(uiText(ScriptCreateFailed));
        return;
    }
    const QString scriptPath = jobScriptPath(m_context.outputDirectory);
    // exists follows links, so a dangling link is caught by isSymLink; either one is removed
    // before the file is created again.
    if (QFileInfo::exists(scriptPath) || QFileInfo(scriptPath).isSymLink())
        QFile::remove(scriptPath);
    QFile file(scriptPath);
    // NewOnly: a leftover that could not be deleted, or a link planted there, is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_prompts.ShowMessage(uiText(ScriptCreateFailed));
        return;
    }
    QByteArray bytes;
    bool written = true;
    for (const QString &line : jobScriptLines(script)) {
        const QByteArray lineBytes = line.toUtf8() + '\n';
        // write is called before written is tested, so every line is still written and added to
        // bytes after a failure, while written stays false once it has failed.
        written = file.write(lineBytes) == lineBytes.size() && written;
        bytes += lineBytes;
    }
    written = file.flush() && written;
    file.close();
    if (!written) {
        QFile::remove(scriptPath);
        m_prompts.ShowMessage(uiText(ScriptWriteFailed));
        return;
    }

    // The runner reads the bytes just written, not the file; a file that does not read back as written
    // (a full disk, another process) stops the job before anything is copied.
    QFile readBack(scriptPath);
    if (!readBack.open(QIODevice::ReadOnly) || readBack.readAll() != bytes) {
        readBack.close();
        QFile::remove(scriptPath);
        m_prompts.ShowMessage(uiText(ScriptChanged));
        return;
    }
    readBack.close();

    JobScriptResult result;
    {
        // The maximum is twice the number of sources, since each source advances the progress once
        // when copied and once when formatted. The block ends the progress display before the
        // script is deleted and the report is shown.
        const std::unique_ptr<ProgressDisplay> progress =
            m_prompts.beginProgress(uiText(ProgressLabel), 2 * script.sources.size());
        JobScriptRunner runner;
        runner.setFormatterTimeLimit(m_context.formatterTimeLimitSeconds);
        if (chosen.fd >= 0)
            runner.setSourceDirectory(chosen.prefix, chosen.fd);
        // The callback returns setProgress's answer, and the runner treats a false answer as
        // cancellation.
        result = runner.run(bytes, [&](int done, int total) { return progress->setProgress(done, total); });
    }
    // The script file is deleted whatever the result.
    QFile::remove(scriptPath);
    reportOutcome(selection, result);
}

namespace {

// The runs that failed, and each distinct reason once.
struct JobFailures
{
    QStringList files;
    QStringList reasons;
};

// The files of every failed run are gathered. Reasons are compared by their exact text, so two
// timeouts naming different files give two reasons.
JobFailures failuresOf(const JobScriptResult &result, int timeLimitSeconds)
{
    JobFailures failures;
    for (const FormatterProcessResult &run : result.formatter.runs) {
        if (!isFailure(run))
            continue;
        failures.files += run.files;
        const QString reason = failureOf(run, timeLimitSeconds);
        if (!failures.reasons.contains(reason))
            failures.reasons.append(reason);
    }
    return failures;
}

// The result counts as clean only when the job completed and every problem list is empty; skipped
// selections are checked separately by the caller.
bool resultIsClean(const JobScriptResult &result, const JobFailures &failures)
{
    return result.stop == JobScriptResult::Stop::Completed && result.copyFailures.isEmpty() &&
           failures.files.isEmpty() && result.formatter.filesWithWarnings().isEmpty() &&
           result.formatter.mixedLineEnds.isEmpty() && result.formatter.codeKept.isEmpty() &&
           result.incomplete.isEmpty() && result.restoreFailures.isEmpty() && result.replaced.isEmpty();
}

// The message's first paragraph: how the job ended.
QString stopPart(const JobScriptResult &result, const JobFailures &failures)
{
    using Stop = JobScriptResult::Stop;
    // The stop reasons other than Completed each return their own paragraph at once.
    switch (result.stop) {
    case Stop::InvalidScript:
        return uiText("批处理文件内容无效，其中的命令一条也没有执行：\n%1")
            .arg(withControlsShown(result.problem));
    case Stop::NoSpace:
        return uiText(NoSpaceMessage)
            .arg(megabytes(result.bytesNeeded), megabytes(result.bytesAvailable),
                 QFileInfo(result.outputDirectory).absolutePath());
    case Stop::DirectoryNotMade:
        return uiText("无法创建整理代码目录（%1），未进行整理：\n%2")
            .arg(result.problem, result.outputDirectory);
    case Stop::Cancelled:
        return uiText("已取消代码风格整理。");
    case Stop::Completed:
        break;
    }
    // A completed job is called fully done, but with notes, only when nothing failed to copy,
    // format, finish or restore; warnings, kept code, mixed line ends and replaced files alone do
    // not make it incomplete.
    return result.copyFailures.isEmpty() && failures.files.isEmpty() && result.incomplete.isEmpty() &&
                   result.restoreFailures.isEmpty()
               ? uiText("代码风格整理已完成，但有以下情况需要注意。")
               : uiText("代码风格整理未能全部完成。");
}

// Replaced files are listed by source path only, and copy failures with their reason appended.
QStringList copyParts(const JobScriptResult &result)
{
    QStringList parts;
    if (!result.replaced.isEmpty()) {
        QStringList names;
        for (const CopyFailure &replaced : result.replaced)
            names.append(replaced.source);
        parts.append(section(uiText(ReplacedSection), names));
    }
    if (!result.copyFailures.isEmpty()) {
        QStringList lines;
        for (const CopyFailure &failure : result.copyFailures)
            lines.append(failure.source + uiText("：") + failure.reason);
        parts.append(section(uiText(CopyFailuresSection), lines));
    }
    return parts;
}

// Failed and warned files are listed by file name only, with all distinct failure reasons joined
// into the section title.
QStringList formatterParts(const JobScriptResult &result, const JobFailures &failures)
{
    QStringList parts;
    const QStringList warnedFiles = result.formatter.filesWithWarnings();
    if (!failures.files.isEmpty())
        parts.append(section(uiText(FormatFailuresSection).arg(failures.reasons.join(uiText("；"))),
                             fileNamesOf(failures.files)));
    if (!warnedFiles.isEmpty())
        parts.append(section(uiText(WarningsSection), fileNamesOf(warnedFiles)));
    if (!result.formatter.codeKept.isEmpty()) {
        QStringList lines;
        for (const CodeKept &kept : result.formatter.codeKept)
            lines.append(uiText("%1：第 %2 行，%3")
                             .arg(fileNameOf(kept.name))
                             .arg(kept.change.line)
                             .arg(QString::fromUtf8(kept.change.description())));
        parts.append(section(uiText(CodeKeptSection), lines));
    }
    if (!result.formatter.mixedLineEnds.isEmpty())
        parts.append(section(uiText(MixedLineEndsSection), result.formatter.mixedLineEnds));
    if (!result.incomplete.isEmpty())
        parts.append(section(uiText(IncompleteSection), result.incomplete));
    if (!result.restoreFailures.isEmpty()) {
        QStringList lines;
        for (const CopyFailure &failure : result.restoreFailures)
            lines.append(withControlsShown(failure.source) + uiText("：") + failure.reason);
        parts.append(section(uiText(RestoreFailuresSection), lines));
    }
    return parts;
}

// What indent said, each line once: parallel batches repeat a complaint about the command line.
QString formatterOutputPart(const JobScriptResult &result)
{
    // The output is cut before it is split, so the cut may fall mid-line. Lines are compared in
    // their shown form, so repeated lines appear once, in the order first met.
    QString output = result.formatter.standardErrorText().trimmed();
    if (output.size() > FormatterOutputLimit)
        output = output.left(FormatterOutputLimit) + uiText("……");
    if (output.isEmpty())
        return QString();
    QStringList lines;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (!lines.contains(withControlsShown(line)))
            lines.append(withControlsShown(line));
    }
    return uiText(FormatterOutputSection) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// Before the formatter started, only copies are counted; after, the formatted count comes from
// filesFormatted, which leaves out files cut off by a full disk.
QString cancelledPart(const JobScriptResult &result)
{
    if (!result.formatterStarted)
        return uiText("已复制 %1/%2 个文件，尚未开始整理。")
            .arg(result.copied.size())
            .arg(result.copiesPlanned);
    return uiText("已复制 %1/%2 个文件，已整理 %3/%4 个文件，其余文件保留为未整理的副本。")
        .arg(result.copied.size())
        .arg(result.copiesPlanned)
        .arg(result.filesFormatted())
        .arg(result.filesToFormat);
}

} // namespace

QStringList FormattingJob::selectionParts(const Selection &selection)
{
    QStringList parts;
    if (!selection.unsafe.isEmpty())
        parts.append(section(uiText(UnsafeNamesSection), selection.unsafe));
    if (!selection.duplicates.isEmpty())
        parts.append(section(uiText(DuplicateNamesSection), selection.duplicates));
    if (!selection.skipped.isEmpty())
        parts.append(section(uiText(SkippedEntriesSection), selection.skipped));
    if (!selection.unreadable.isEmpty())
        parts.append(section(uiText(UnreadableDirectoriesSection), selection.unreadable));
    return parts;
}

void FormattingJob::reportOutcome(const Selection &selection, const JobScriptResult &result)
{
    const JobFailures failures = failuresOf(result, m_context.formatterTimeLimitSeconds);
    const QStringList selectionNotes = selectionParts(selection);
    // The success message and the opening of the folder come only when both the job and the
    // selection have nothing to report.
    if (resultIsClean(result, failures) && selectionNotes.isEmpty()) {
        m_prompts.ShowMessage(uiText(Completed));
        // the shell may answer when this job is long gone; the prompts that run it are not
        DesktopPrompts &prompts = m_prompts;
        const QString shown = withControlsShown(result.outputDirectory);
        m_prompts.openFolder(result.outputDirectory, [&prompts, shown](const QString &reason) {
            prompts.ShowMessage(uiText(OpenFolderFailed).arg(reason, shown));
        });
        return;
    }
    QStringList parts{stopPart(result, failures)};
    parts += selectionNotes;
    parts += copyParts(result);
    parts += formatterParts(result, failures);
    // The formatter's own output is added only when some run failed or some file had warnings.
    if (!failures.files.isEmpty() || !result.formatter.filesWithWarnings().isEmpty()) {
        const QString output = formatterOutputPart(result);
        if (!output.isEmpty())
            parts.append(output);
    }
    if (result.stop == JobScriptResult::Stop::Cancelled)
        parts.append(cancelledPart(result));
    // The output directory is named only if the runner actually created it.
    if (result.directoryMade)
        parts.append(uiText(OutputDirectoryLine).arg(result.outputDirectory));
    m_prompts.ShowMessage(parts.join(QStringLiteral("\n\n")));
}
