/*
 * Runs indent over many files in parallel batches and gathers what each process did. The free
 * functions build the pieces a run needs (options with the profile's ahead of the style's, an
 * environment without backups, an argument budget and batches that fit it). BatchRun drives one
 * run: it reads each batch's files before starting indent on it, polls the running processes,
 * checks each ended batch's files through m_pipe before the next batch starts, and moves files
 * that failed on their own into runs of their own. FormatterRunner::run builds a BatchRun, which
 * is used once.
 */
#include "FormatterRun.h"

#include "FormatterProcess.h"
#include "OutputCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include <unistd.h>

// The program's own environment, counted byte by byte by formatterArgumentBudget.
extern char **environ;

namespace {

const QString StandardOutputOption = QStringLiteral("-st");
const QString IgnoreProfileOption = QStringLiteral("-npro");

// At most this many batches per process: with parallel 4, up to 32 shares of the files.
constexpr int BatchesPerProcess = 8;
// Short, so a finished batch's slot is refilled at once; progress is reported less often.
constexpr int PollMilliseconds = 2;
// Progress is reported at most this often unless the count of files done has changed or the run
// has finished.
constexpr qint64 ProgressMilliseconds = 50;
// What exec itself needs beyond the strings: auxiliary vector, alignment, the program name copy.
constexpr qsizetype ArgumentMargin = 64 * 1024;

// What one argument takes of the argument space: its bytes in the file name encoding, its
// terminating NUL and its argv pointer; "a.c" costs 3 + 1 + 8 = 12 with 8-byte pointers.
qsizetype argumentCost(const QString &argument)
{
    return QFile::encodeName(argument).size() + 1 + qsizetype(sizeof(char *));
}

QString fullPath(const QString &file)
{
    return QFileInfo(file).isAbsolute() ? file : QDir::current().absoluteFilePath(file);
}

} // namespace

// Runs of whitespace collapse to one space before the split, so "  -i4   -st  -l80 " gives "-i4"
// and "-l80". Only words that are exactly "-st" are removed, and quotes are not interpreted.
QStringList formatterOptions(const QString &parameterText)
{
    QStringList options = parameterText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    options.removeAll(StandardOutputOption);
    return options;
}

// Only relative names can begin with '-', since absolute ones begin with '/': "-x.c" becomes
// "./-x.c", so indent cannot read it as an option.
QStringList formatterArguments(const QStringList &files, const QStringList &options)
{
    QStringList arguments;
    arguments.reserve(files.size() + options.size());
    for (const QString &file : files)
        arguments.append(file.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + file : file);
    return arguments + options;
}

QProcessEnvironment formatterEnvironment(const QProcessEnvironment &base)
{
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    environment.remove(QStringLiteral("INDENT_PROFILE"));
    return environment;
}

// indent takes the later of two conflicting options, so the profile's options go between "-npro"
// and the style's own.
FormatterInvocation formatterInvocation(const QString &parameterText, const FormatterProfile &profile)
{
    FormatterInvocation invocation;
    invocation.styleOptions = formatterOptions(parameterText);
    invocation.profile = profile;
    invocation.options = QStringList{IgnoreProfileOption} + profile.options.options + invocation.styleOptions;
    return invocation;
}

// The word after one that takes a value is kept without being looked at, so in "-T -v" the "-v"
// stays a type name. For example, "-v -T size_t -i4" gives "-st -T size_t -i4". A bare "-T" at the
// very end is judged like any other word.
QStringList standardOutputOptions(const QStringList &options)
{
    QStringList kept;
    for (qsizetype index = 0; index < options.size(); ++index) {
        const QString &option = options.at(index);
        if (takesNextWord(option) && index + 1 < options.size()) {
            kept << option << options.at(++index);
            continue;
        }
        const IndentWordRole role = indentWordRole(option);
        if (role != IndentWordRole::Verbose && role != IndentWordRole::StandardOutput)
            kept.append(option);
    }
    // first: after a bare "-T" at the end it would be taken as the type name
    return QStringList{StandardOutputOption} + kept;
}

// Hidden and system entries are included, and the order is whatever the directory yields.
// QFileInfo::isDir follows symbolic links, so a link to a directory is left out too.
QStringList expandFormatterPattern(const QString &directory)
{
    QStringList files;
    const QDir dir(directory);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            files.append(entry.absoluteFilePath());
    }
    return files;
}

qsizetype formatterArgumentBudget(const QString &formatterPath, const QStringList &options)
{
    // sysconf returns -1 when the limit cannot be told.
    long limit = ::sysconf(_SC_ARG_MAX);
    if (limit <= 0)
        limit = 128 * 1024; // the historical minimum every Linux grants
    // the variable formatterEnvironment adds
    qsizetype used = ArgumentMargin + argumentCost(formatterPath) + qsizetype(sizeof(char *)) * 2 +
                     argumentCost(QStringLiteral("VERSION_CONTROL=none"));
    // Every option is counted, since each batch's command line carries all of them after its
    // files.
    for (const QString &option : options)
        used += argumentCost(option);
    // The count covers the program's own variables plus VERSION_CONTROL=none. The run's
    // environment is this one with that variable set and INDENT_PROFILE removed, so it never needs
    // more than is counted here.
    for (char **variable = environ; variable && *variable; ++variable)
        used += qsizetype(std::strlen(*variable)) + 1 + qsizetype(sizeof(char *));
    // Clamped at 0: formatterBatches then gives each file a batch of its own.
    return std::max<qsizetype>(qsizetype(limit) - used, 0);
}

// With no files, shares is 0 and no batch is made.
QVector<QStringList> formatterBatches(const QStringList &files, int parallel, qsizetype argumentBudget)
{
    QVector<QStringList> batches;
    // Even shares of neighbouring files, so the processes finish together and mostly write to different
    // directories; the budget may split a share further.
    const qsizetype shares =
        std::min<qsizetype>(files.size(), qsizetype(std::max(parallel, 1)) * BatchesPerProcess);
    qsizetype next = 0;
    for (qsizetype share = 0; share < shares; ++share) {
        // The first files.size() % shares shares get one file more. For example, 10 files with
        // parallel 1 give 8 shares: 2, 2, then six of 1.
        const qsizetype shareSize = files.size() / shares + (share < files.size() % shares ? 1 : 0);
        QStringList batch;
        qsizetype batchBytes = 0;
        for (const qsizetype end = next + shareSize; next < end; ++next) {
            const QString &file = files.at(next);
            const qsizetype cost = argumentCost(file);
            // A file is never refused from an empty batch, so a name larger than the budget still
            // gets a batch of its own.
            if (!batch.isEmpty() && batchBytes + cost > argumentBudget) {
                batches.append(batch);
                batch.clear();
                batchBytes = 0;
            }
            batch.append(file);
            batchBytes += cost;
        }
        // shares never exceeds the number of files, so each share holds at least one file and the
        // batch appended here is never empty.
        batches.append(batch);
    }
    return batches;
}

bool FormatterRunResult::succeeded() const
{
    // With no runs at all, all_of is true, so an empty request counts as success. Runs ending with
    // warning status 2 and FileFailed runs make it false.
    if (cancelled)
        return false;
    return std::all_of(runs.cbegin(), runs.cend(), [](const FormatterProcessResult &run) {
        return run.outcome == FormatterProcessResult::Outcome::Finished && run.exitCode == 0;
    });
}

QStringList FormatterRunResult::filesWithWarnings() const
{
    QStringList files;
    for (const FormatterProcessResult &run : runs) {
        if (run.endedWithWarning())
            files += run.files;
    }
    // Files kept for their code are left out, since their runs count as finished.
    for (const CodeKept &kept : codeKept)
        files.removeAll(kept.name);
    return files;
}

QStringList FormatterRunResult::failedFiles() const
{
    QStringList files;
    for (const FormatterProcessResult &run : runs) {
        // FileFailed runs are never Finished, so their files always land here.
        if (!run.endedWell())
            files += run.files;
    }
    return files;
}

QString FormatterRunResult::standardErrorText() const
{
    QString text;
    for (const FormatterProcessResult &run : runs)
        text += QString::fromLocal8Bit(run.standardError);
    return text;
}

namespace {

struct RunningBatch
{
    // Indexes both m_batches and m_result.runs; clock starts once the process has started.
    int index = 0;
    std::unique_ptr<QProcess> process;
    QElapsedTimer clock;
};

// Of files, the one process has open, as the kernel names its descriptors; empty when none.
// What the files of a batch may grow to: the limit of its largest.
qint64 batchOutputLimit(const QVector<RunFile> &files)
{
    // The limit for a batch comes from the size of its largest input file, as read before the
    // batch started.
    qint64 largest = 0;
    for (const RunFile &file : files)
        largest = std::max<qint64>(largest, file.input().size());
    return formatterOutputLimit(largest);
}

QString openFileOf(const QProcess &process, const QStringList &files)
{
    // Each entry is a link to what one descriptor of the process has open. After the process has
    // ended, the directory is gone and no file is found.
    const QString descriptors = QStringLiteral("/proc/%1/fd").arg(process.processId());
    const QFileInfoList entries = QDir(descriptors).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString target = entry.symLinkTarget();
        for (const QString &file : files) {
            // The suffix test matches the relative names used with a directory descriptor against
            // the kernel's full targets. The first match in descriptor order wins.
            if (target == file || target.endsWith(QLatin1Char('/') + file))
                return file;
        }
    }
    return QString();
}

void collect(QProcess &process, FormatterProcessResult &run)
{
    // Appends whatever QProcess has buffered so far, so calls made while polling and at the end
    // add up in order.
    run.standardOutput += process.readAllStandardOutput();
    run.standardError += process.readAllStandardError();
}

// One FormatterRunner::run: starts batches as slots free up, checks each batch's files when it ends,
// and reports progress.
class BatchRun
{
public:
    BatchRun(const FormatterRequest &request, const FormatterRunner::Progress &progress);
    FormatterRunResult run();

private:
    void refuseAll();
    void fillSlots();
    // Reads a batch's files (and puts CRLF twins in place) once, before it starts.
    void prepare(int index);
    void startBatch(int index);
    void finish(RunningBatch &batch);
    bool keepGoing();
    void cancel();
    void stop(RunningBatch &batch, FormatterProcessResult::Outcome outcome);
    void timeOut(RunningBatch &batch);
    void takeFailures(int batchIndex);

    // References to the caller's request and callback: both must outlive the BatchRun, as they do
    // for the temporary made in FormatterRunner::run.
    const FormatterRequest &m_request;
    const FormatterRunner::Progress &m_progress;
    FormatterRunResult m_result;
    FormatterInvocation m_invocation;
    QProcessEnvironment m_environment;
    RunDirectory m_directory;
    PipeFormatter m_pipe;
    int m_parallel = 1;
    QVector<QStringList> m_batches;
    // Emptied with std::exchange when a batch is checked, stopped or cancelled, so restoreTwins
    // and checkBatch see each batch's files once.
    QVector<QVector<RunFile>> m_prepared; // each batch's files, from before it starts until it is checked
    QVector<bool> m_isPrepared;
    OutputCheckReport m_report;
    QVector<FormatterProcessResult> m_fileFailures;
    std::vector<RunningBatch> m_running;
    int m_total = 0;
    int m_filesDone = 0;
    int m_nextBatch = 0;
    // -1, so the first call to keepGoing always reports, even with 0 files done.
    int m_reportedDone = -1;
    QElapsedTimer m_sinceReport;
};

BatchRun::BatchRun(const FormatterRequest &request, const FormatterRunner::Progress &progress)
    : m_request(request)
    , m_progress(progress)
    , m_environment(formatterEnvironment())
    , m_directory(request.directoryDescriptor)
{
    // The profile, when not given, is looked for with the style's options, so a "-npro" among them
    // means no profile.
    const QStringList styleOptions = formatterOptions(request.parameterText);
    m_invocation = formatterInvocation(
        request.parameterText, request.profile ? *request.profile : findFormatterProfile(styleOptions));
    m_result.profile = m_invocation.profile;
    m_pipe = PipeFormatter{request.formatterPath, standardOutputOptions(m_invocation.options), m_environment,
                           request.directoryDescriptor, request.timeLimitMilliseconds};

    QStringList files;
    files.reserve(request.files.size());
    for (const QString &file : request.files)
        files.append(request.directoryDescriptor >= 0 ? file : fullPath(file));
    m_total = int(files.size());
    m_parallel = request.maxParallel > 0 ? request.maxParallel : std::max(1, QThread::idealThreadCount());
    m_batches = formatterBatches(files, m_parallel,
                                 formatterArgumentBudget(request.formatterPath, m_invocation.options));
    m_prepared.resize(m_batches.size());
    m_isPrepared.resize(m_batches.size());
    // One run per batch at the same index. Runs of single failed files are appended only after the
    // loop, so these indices stay valid throughout.
    m_result.runs.resize(m_batches.size());
    for (int i = 0; i < m_batches.size(); ++i)
        m_result.runs[i].files = m_batches.at(i);
}

FormatterRunResult BatchRun::run()
{
    // Nothing is read or started when the profile cannot be used.
    if (!m_invocation.usable()) {
        refuseAll();
        return m_result;
    }
    while (m_nextBatch < m_batches.size() || !m_running.empty()) {
        fillSlots();
        // the parent's reading happens while indent works, not while a core waits for it
        if (m_nextBatch < m_batches.size())
            prepare(m_nextBatch);
        std::vector<RunningBatch> ended;
        for (auto it = m_running.begin(); it != m_running.end();) {
            // a short wait on the first only: one that ended meanwhile is seen without waiting
            const int wait = it == m_running.begin() ? PollMilliseconds : 0;
            // A process that has already ended is caught by the state test without waiting.
            if (it->process->waitForFinished(wait) || it->process->state() == QProcess::NotRunning) {
                ended.push_back(std::move(*it));
                it = m_running.erase(it);
            } else if (m_request.timeLimitMilliseconds > 0 &&
                       it->clock.hasExpired(m_request.timeLimitMilliseconds)) {
                timeOut(*it);
                it = m_running.erase(it);
            } else {
                collect(*it->process, m_result.runs[it->index]);
                ++it;
            }
        }
        // checked before the next batch starts: another indent writing meanwhile would change the free
        // space that tells whether a file may have been cut
        for (RunningBatch &batch : ended)
            finish(batch);
        if (!keepGoing()) {
            cancel();
            break;
        }
    }
    // Files taken out by takeFailures now follow every batch run.
    m_result.runs += m_fileFailures;
    m_result.mixedLineEnds = m_report.mixedLineEnds;
    m_result.crLfFiles = m_report.crLfFiles;
    m_result.checkedFiles = m_report.checkedFiles;
    m_result.repairedFiles = m_report.repairedFiles;
    m_result.codeKept = m_report.codeKept;
    m_result.shieldedFiles = m_report.shieldedFiles;
    return m_result;
}

// A profile that cannot be used stops every run before it starts: it names the profile.
void BatchRun::refuseAll()
{
    for (FormatterProcessResult &run : m_result.runs) {
        run.outcome = FormatterProcessResult::Outcome::FailedToStart;
        run.errorString = m_invocation.profile.problem();
    }
}

void BatchRun::fillSlots()
{
    while (int(m_running.size()) < m_parallel && m_nextBatch < m_batches.size())
        startBatch(m_nextBatch++);
}

void BatchRun::prepare(int index)
{
    // run() reads the next batch ahead and startBatch prepares again, so a batch's files are read
    // only once.
    if (m_isPrepared[index])
        return;
    m_isPrepared[index] = true;
    m_prepared[index] = prepareBatch(m_directory, m_batches.at(index), m_report);
    takeFailures(index);
}

void BatchRun::startBatch(int index)
{
    FormatterProcessResult &run = m_result.runs[index];
    // Failures found while preparing have already left run.files. When every file failed, the
    // batch below starts nothing.
    prepare(index);
    if (run.files.isEmpty()) {
        // The whole batch counts as done, including files that went to runs of their own.
        m_filesDone += int(m_batches.at(index).size());
        return; // indent without files would read standard input and wait forever
    }

    auto process = std::make_unique<QProcess>();
    FormatterLaunch launch(m_request.formatterPath, formatterArguments(run.files, m_invocation.options),
                           m_environment);
    launch.directoryDescriptor = m_request.directoryDescriptor;
    launch.writtenFileLimit = batchOutputLimit(m_prepared.at(index));
    prepareFormatterProcess(*process, launch);
    process->start();
    // Waits without a limit until the process has started or has failed to.
    if (!process->waitForStarted(-1)) {
        run.outcome = FormatterProcessResult::Outcome::FailedToStart;
        run.errorString = process->errorString();
        restoreTwins(m_directory, std::exchange(m_prepared[index], {}));
        m_filesDone += int(m_batches.at(index).size());
        return;
    }
    run.started = true;
    QElapsedTimer clock;
    clock.start();
    m_running.push_back(RunningBatch{index, std::move(process), clock});
}

void BatchRun::finish(RunningBatch &batch)
{
    FormatterProcessResult &run = m_result.runs[batch.index];
    QProcess &process = *batch.process;
    collect(process, run);
    // Any later outcome overrides the one set here: the output limit check can still turn a
    // Finished run into Crashed.
    if (process.exitStatus() == QProcess::CrashExit) {
        run.outcome = FormatterProcessResult::Outcome::Crashed;
        run.errorString = process.errorString();
    } else {
        run.outcome = FormatterProcessResult::Outcome::Finished;
        run.exitCode = process.exitCode();
    }
    const QVector<RunFile> files = std::exchange(m_prepared[batch.index], {});
    // indent may go on, or even end well, after a write past the limit failed
    if (const QString tooLarge = outputLimitProblem(m_directory, files, batchOutputLimit(files));
        !tooLarge.isEmpty()) {
        run.outcome = FormatterProcessResult::Outcome::Crashed;
        run.errorString = tooLarge;
        run.outputTooLarge = true;
    }
    // Only a batch that ended well has its files checked and, where a write was cut, rewritten
    // through m_pipe. Any other ending gives CRLF files their original back.
    if (run.endedWell()) {
        checkBatch(m_directory, files, m_pipe, FormatterRunner::LowSpaceBytes,
                   FormatterRunner::CutGranularity, m_report);
        takeFailures(batch.index);
    } else {
        restoreTwins(m_directory, files);
    }
    m_filesDone += int(m_batches.at(batch.index).size());
}

// Files that failed on their own leave their batch's run for a run of their own.
void BatchRun::takeFailures(int batchIndex)
{
    QStringList &files = m_result.runs[batchIndex].files;
    // std::exchange empties the report, so each failure is taken once and goes to the batch being
    // prepared or checked now.
    for (const FileFailure &failure : std::exchange(m_report.failures, {})) {
        files.removeOne(failure.name);
        FormatterProcessResult run;
        run.files = {failure.name};
        run.outcome = FormatterProcessResult::Outcome::FileFailed;
        run.started = failure.touched;
        run.errorString = failure.why;
        run.systemError = failure.error;
        m_fileFailures.append(run);
    }
}

bool BatchRun::keepGoing()
{
    // Without a callback, the run is never cancelled and progress is never reported.
    if (!m_progress)
        return true;
    const bool finished = m_nextBatch >= m_batches.size() && m_running.empty();
    // The callback is skipped while nothing has changed and less than ProgressMilliseconds has
    // passed, but it is always called once the run has finished.
    if (!finished && m_filesDone == m_reportedDone && m_sinceReport.isValid() &&
        m_sinceReport.elapsed() < ProgressMilliseconds)
        return true;
    m_reportedDone = m_filesDone;
    m_sinceReport.start();
    return m_progress(m_filesDone, m_total);
}

void BatchRun::stop(RunningBatch &batch, FormatterProcessResult::Outcome outcome)
{
    batch.process->kill();
    // Waiting until the process has ended makes the output collected next complete before the
    // twins are restored.
    batch.process->waitForFinished(-1);
    FormatterProcessResult &run = m_result.runs[batch.index];
    collect(*batch.process, run);
    run.outcome = outcome;
    restoreTwins(m_directory, std::exchange(m_prepared[batch.index], {}));
}

void BatchRun::timeOut(RunningBatch &batch)
{
    FormatterProcessResult &run = m_result.runs[batch.index];
    // Looked up before stop kills the process: afterwards its descriptor directory is gone.
    run.timedOutFile = openFileOf(*batch.process, run.files);
    run.timedOut = true;
    // 60000 ms shows as "60 s".
    run.errorString =
        QStringLiteral("indent ran longer than %1 s").arg(m_request.timeLimitMilliseconds / 1000.0);
    stop(batch, FormatterProcessResult::Outcome::Crashed);
    m_filesDone += int(m_batches.at(batch.index).size());
}

void BatchRun::cancel()
{
    for (RunningBatch &batch : m_running)
        stop(batch, FormatterProcessResult::Outcome::Cancelled);
    m_running.clear();
    // Batches from m_nextBatch on never started; the one read ahead of them has its CRLF twins
    // undone here.
    for (int index = m_nextBatch; index < m_batches.size(); ++index) {
        m_result.runs[index].outcome = FormatterProcessResult::Outcome::Cancelled;
        restoreTwins(m_directory, std::exchange(m_prepared[index], {})); // read ahead, never run
    }
    m_result.cancelled = true;
}

} // namespace

FormatterRunResult FormatterRunner::run(const FormatterRequest &request, const Progress &progress) const
{
    // An empty result has no runs, so succeeded() is true for it.
    if (request.files.isEmpty())
        return FormatterRunResult(); // indent without files would read standard input and wait forever
    return BatchRun(request, progress).run();
}
