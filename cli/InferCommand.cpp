/*
 * Infers an indent style from source files and prints it. InferRun::run collects the named files,
 * then searches for the settings that change the fewest of their lines. It then checks that answer
 * over every file found and prints it with a score line, or says why nothing was learnt. The
 * search puts the formatter in place, leaves out files indent cannot parse, and runs StyleSearch,
 * plus ProfileSearch from its answer with --all-options. A watcher thread turns a stop request
 * into the cancel flag those steps watch, and every message first erases a progress line still on
 * stderr.
 */
#include "InferCommand.h"

#include "CellTable.h"
#include "FormatReporter.h"
#include "FormatterDeployment.h"
#include "IndentProfile.h"
#include "InferenceInput.h"
#include "PrivateDirectory.h"
#include "ProfileSearch.h"
#include "StyleEvaluator.h"
#include "StyleSearch.h"
#include "UnparsableSources.h"

#include "FormatRun.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QScopeGuard>
#include <QThread>

namespace {

// How often a stop request (Ctrl-C) is looked for while the search runs.
constexpr int StopPollMilliseconds = 20;

// Count and noun agree: 1 gives "1 changed line", while 0 or 3 give "0 changed lines" and "3
// changed lines".
QByteArray linesWord(qint64 count)
{
    return QByteArray::number(count) + (count == 1 ? " changed line" : " changed lines");
}

// One infer run, keeping references to the options, setup and streams, so they must outlive it, as
// they do for the temporary in runInferCommand. m_wholeProfile, set only by searchWholeProfile,
// decides which parameters print, proposedLines and scoreLine use.
class InferRun
{
public:
    InferRun(const FormatOptions &options, const FormatSetup &setup, FormatStreams &streams)
        : m_options(options)
        , m_setup(setup)
        , m_streams(streams)
        , m_report(streams)
    {
        m_sinceStart.start();
    }

    int run();

private:
    bool collect(InferenceInput *input);
    SearchResult search(QVector<SourceText> *sources, QString *setupError);
    // With --all-options: the whole profile from the rows' answer, on the same evaluator.
    void searchWholeProfile(StyleEvaluator &evaluator, SearchResult *rows, const std::atomic_bool &cancel);
    void reportUnparsable(const ParseScreening &screening);
    // The answer formatted over every file found, as --check with the printed profile counts it: the
    // promise. Unset, having said why, when that check could not run.
    std::optional<qint64> checkAnswer(const QString &parameterText);
    int print(const SearchResult &result, const InferenceInput &input);
    QByteArray scoreLine(const SearchResult &result, const InferenceInput &input, qint64 promised) const;
    // the lines the proposal printed still changes: the whole profile's, else the rows'
    qint64 proposedLines(const SearchResult &result) const
    {
        return m_wholeProfile ? m_wholeProfile->score.changedLines : result.score.changedLines;
    }

    // through the shared reporter, which escapes control characters in names
    void message(const QByteArray &line)
    {
        clearProgress();
        m_report.message(line);
    }
    // indent's own lines, each escaped
    void formatterMessages(const QByteArray &messages)
    {
        for (const QByteArray &line : messages.split('\n')) {
            if (!line.trimmed().isEmpty())
                m_report.err(terminalSafe(line) + '\n');
        }
    }
    void progress(const SearchProgress &progress);
    void clearProgress()
    {
        // A carriage return and the erase-to-end-of-line sequence wipe the progress line without
        // moving down, so the next write starts at column one.
        if (m_progressShown)
            m_streams.err.write("\r\033[K");
        m_progressShown = false;
    }
    bool stopRequested() const { return m_setup.stopRequested && m_setup.stopRequested(); }

    const FormatOptions &m_options;
    const FormatSetup &m_setup;
    FormatStreams &m_streams;
    Reporter m_report;
    QElapsedTimer m_sinceStart;
    // Invalid until the first progress line is shown, so that first line is not held back by the
    // 100 ms gap.
    QElapsedTimer m_sinceShown;
    bool m_progressShown = false;
    std::optional<ProfileSearchResult> m_wholeProfile; // with --all-options, when found
};

// Every problem is reported before the result is known: a missing or unreadable path or an
// unreadable directory fails the run, while the other kinds are warnings. The run also fails when
// no file is left.
bool InferRun::collect(InferenceInput *input)
{
    *input = collectInferenceInput(m_options.paths, m_options.recursive);
    bool ok = true;
    for (const InputProblem &problem : input->problems) {
        switch (problem.kind) {
        case InputProblem::Kind::Missing:
        case InputProblem::Kind::Unreadable:
            message(problem.path + ": " + errnoText(problem.error));
            ok = false;
            break;
        case InputProblem::Kind::UnreadableDirectory:
            message(problem.path + ": cannot read the directory");
            ok = false;
            break;
        case InputProblem::Kind::NotRegularFile:
            message(problem.path + ": warning: not a regular file, skipped");
            break;
        case InputProblem::Kind::TooLarge:
            message(problem.path + ": warning: larger than " +
                    QByteArray::number(MaximumSourceBytes / (1024 * 1024)) + " MB, skipped");
            break;
        case InputProblem::Kind::NoSourceFiles:
            message(problem.path + ": warning: no .c, .h, .cpp or .hpp file found" +
                    (m_options.recursive ? "" : " (-r descends into subdirectories)"));
            break;
        }
    }
    if (ok && input->files.isEmpty()) {
        message("no source file to learn a style from");
        ok = false;
    }
    if (ok && input->sampled)
        message("learning from " + QByteArray::number(input->files.size()) + " of " +
                QByteArray::number(input->filesFound) + " files, chosen by their bytes and spread over them");
    return ok;
}

void InferRun::progress(const SearchProgress &progress)
{
    // a quick run stays quiet, and a line every tenth of a second is enough to read
    if (!m_streams.errIsTerminal || m_sinceStart.elapsed() < 1000 ||
        (m_sinceShown.isValid() && m_sinceShown.elapsed() < 100))
        return;
    m_sinceShown.start();
    m_streams.err.write("\r\033[K" + ProgramName +
                        (progress.wholeProfile ? ": learning all options: round " : ": learning: round ") +
                        QByteArray::number(progress.rounds) + ", best " +
                        linesWord(progress.bestChangedLines) + ", " +
                        QByteArray::number(progress.indentRuns) + " indent runs");
    m_progressShown = true;
}

// The screening's own messages come first, then one warning per unparsable path; keptAll means
// none parsed cleanly, so all were kept and the wording says so.
void InferRun::reportUnparsable(const ParseScreening &screening)
{
    for (const QByteArray &line : screening.messages)
        message(line);
    for (const QByteArray &path : screening.unparsable)
        message(path + (screening.keptAll
                            ? ": warning: indent could not parse it cleanly; learnt from all the same, "
                              "as no file parsed cleanly"
                            : ": warning: indent could not parse it cleanly; left out of what is learnt"));
}

// When the formatter cannot be put in place or the evaluator is not ready, it returns a default
// result with setupError set, which run checks before looking at the outcome.
SearchResult InferRun::search(QVector<SourceText> *sources, QString *setupError)
{
    const FormatterDeployment deployment = DeployFormatter(QFile::decodeName(privateTemporaryRoot()));
    if (!deployment.ok) {
        *setupError = QStringLiteral("cannot put the formatter in place: %1").arg(deployment.error);
        return {};
    }
    EvaluatorSetup evaluatorSetup;
    evaluatorSetup.formatterPath = deployment.formatterPath;
    evaluatorSetup.scratchBase = m_setup.scratchBase;
    // a stop request (a signal) is only a flag: turn it into a cancel while the check and search run
    std::atomic_bool cancel{false};
    std::atomic_bool done{false};
    // Polls every 20 ms until the run is done or a cancel is set; the screening, StyleSearch and
    // ProfileSearch all see this one cancel flag.
    std::unique_ptr<QThread> watcher(QThread::create([&] {
        while (!done.load() && !cancel.load()) {
            if (stopRequested())
                cancel = true;
            QThread::msleep(StopPollMilliseconds);
        }
    }));
    watcher->start();
    // Ends and joins the watcher on every return, the early one included, so the thread never
    // outlives the done and cancel flags it reads on this stack.
    const auto stopWatching = qScopeGuard([&] {
        done = true;
        watcher->wait();
    });
    reportUnparsable(leaveOutUnparsable(sources, evaluatorSetup, cancel));
    StyleEvaluator evaluator(*sources, evaluatorSetup);
    if (!evaluator.isReady()) {
        *setupError = evaluator.setupError();
        return {};
    }
    SearchResult result = StyleSearch(evaluator).run(std::nullopt, cancel,
                                                     [this](const SearchProgress &now) { progress(now); });
    // The whole-profile search needs a found answer from the rows, as it starts from that
    // selection.
    if (m_options.allOptions && result.outcome == SearchResult::Outcome::Found)
        searchWholeProfile(evaluator, &result, cancel);
    clearProgress();
    return result;
}

// A found profile is kept in m_wholeProfile while rows stays as the comparison in the score line;
// a cancel or failure is copied into rows, so run reports it as it would one from the row search.
void InferRun::searchWholeProfile(StyleEvaluator &evaluator, SearchResult *rows,
                                  const std::atomic_bool &cancel)
{
    const ProfileSearchResult whole = ProfileSearch(evaluator).run(
        {profileOfSelection(rows->selection)}, cancel, [this](const SearchProgress &now) { progress(now); });
    switch (whole.outcome) {
    case SearchResult::Outcome::Found:
        m_wholeProfile = whole;
        break;
    case SearchResult::Outcome::Cancelled:
        rows->outcome = SearchResult::Outcome::Cancelled;
        break;
    case SearchResult::Outcome::Failed:
        rows->outcome = SearchResult::Outcome::Failed;
        rows->failure = whole.failure;
        break;
    }
}

// A full FormatRun in check mode with the same paths, recursion, excludes and time limit, its
// output held in memory buffers. Success and WouldChange both mean the check ran. Any other status
// writes the captured stderr unless interrupted, says why, and returns no value.
std::optional<qint64> InferRun::checkAnswer(const QString &parameterText)
{
    FormatOptions check;
    check.mode = FormatOptions::Mode::Check;
    check.paths = m_options.paths;
    check.recursive = m_options.recursive;
    check.excludes = m_options.excludes;
    check.timeLimitSeconds = m_options.timeLimitSeconds;
    check.parameterText = parameterText;
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    FormatStreams streams{out, err};
    FormatRun run(check, m_setup, streams);
    const int status = run.run();
    if (status != FormatExit::Success && status != FormatExit::WouldChange) {
        if (status != FormatExit::Interrupted)
            m_report.err(err.data());
        message(status == FormatExit::Interrupted
                    ? QByteArray("interrupted; nothing was learnt")
                    : QByteArray("the answer could not be checked over every file, as --check would"));
        return std::nullopt;
    }
    return run.changedLines();
}

// Example: 40 files found, 10 learnt from, promise 120, 30 changed there and a best built-in "x"
// at 200 give: 120 changed lines in 40 files (learnt from 10 of them: 30 there; best built-in
// style "x": 200).
QByteArray InferRun::scoreLine(const SearchResult &result, const InferenceInput &input, qint64 promised) const
{
    const ScoredStyle *best = nullptr;
    for (const ScoredStyle &style : result.builtIns) {
        // Only built-ins with a score count; the strict comparison keeps the first of several
        // equally good ones.
        if (style.score.scored() && (!best || style.score.changedLines < best->score.changedLines))
            best = &style;
    }
    // The larger of the two, so the count shown never falls below the files learnt from.
    const int files = std::max(input.filesFound, int(input.files.size()));
    QByteArray score =
        linesWord(promised) + " in " + QByteArray::number(files) + (files == 1 ? " file" : " files");
    QByteArrayList others;
    if (input.files.size() < files)
        others.append("learnt from " + QByteArray::number(input.files.size()) +
                      " of them: " + QByteArray::number(proposedLines(result)) + " there");
    if (m_wholeProfile)
        others.append("catalogue rows: " + QByteArray::number(result.score.changedLines));
    if (best)
        others.append("best built-in style \"" + best->name.toUtf8() +
                      "\": " + QByteArray::number(best->score.changedLines));
    if (!others.isEmpty())
        score += " (" + others.join("; ") + ")";
    return score;
}

int InferRun::print(const SearchResult &result, const InferenceInput &input)
{
    // The parameters checked and the ones printed are the same: the whole profile's when found,
    // else the rows' trimmed text.
    const QString parameterText =
        m_wholeProfile ? m_wholeProfile->parameterText : ParameterTextFor(result.selection).trimmed();
    const std::optional<qint64> promised = checkAnswer(parameterText);
    // A failed check gives Interrupted only when a stop was requested, else Error.
    if (!promised)
        return stopRequested() ? FormatExit::Interrupted : FormatExit::Error;
    const QByteArray score = scoreLine(result, input, *promised);
    // With --print-profile, stdout gets a whole profile named after the promised count and the
    // score goes to stderr; otherwise stdout gets the parameters and the score, a line each.
    if (m_options.printProfile) {
        const QString name = m_wholeProfile ? wholeProfileName(*promised)
                                            : QString::fromUtf8("从代码推断，改动 %1 行").arg(*promised);
        m_report.out(indentProfileText(name, parameterText));
        message(score);
    } else {
        m_report.out(parameterText.toUtf8() + '\n' + score + '\n');
    }
    // Success only when everything written to stdout went out whole.
    return m_report.outputComplete() ? FormatExit::Success : FormatExit::Error;
}

int InferRun::run()
{
    InferenceInput input;
    if (!collect(&input))
        return FormatExit::Error;
    QString setupError;
    const SearchResult result = search(&input.files, &setupError);
    if (!setupError.isEmpty()) {
        message(setupError.toUtf8());
        return FormatExit::Error;
    }
    switch (result.outcome) {
    case SearchResult::Outcome::Found:
        return print(result, input);
    case SearchResult::Outcome::Cancelled:
        message("interrupted; nothing was learnt");
        // A cancel is reported as Interrupted only while the stop request is still seen; any other
        // cancel is an error.
        return stopRequested() ? FormatExit::Interrupted : FormatExit::Error;
    case SearchResult::Outcome::Failed:
        break;
    }
    // Only a failed search reaches here; each failure kind gets its own message, and all of them
    // end in Error.
    const StyleScore &failure = result.failure;
    using Outcome = StyleScore::Outcome;
    switch (failure.outcome) {
    case Outcome::FailedToStart:
        message("indent could not start: " + failure.errorString.toUtf8());
        break;
    case Outcome::FormatterFailed:
        formatterMessages(failure.messages);
        // A negative exit code is taken as a crash.
        message(failure.exitCode < 0 ? QByteArray("indent crashed")
                                     : "indent failed with status " + QByteArray::number(failure.exitCode));
        break;
    case Outcome::TimedOut:
        formatterMessages(failure.messages);
        message("indent did not finish in time");
        break;
    case Outcome::OutOfSpace:
        message("the scratch space ran full; what indent wrote cannot be trusted, so nothing was learnt");
        break;
    case Outcome::ScratchFailed:
        message("cannot use the scratch space: " +
                (failure.errorString.isEmpty() ? errnoText(failure.error) : failure.errorString.toUtf8()));
        break;
    case Outcome::Scored:
    case Outcome::Cancelled:
        break;
    }
    return FormatExit::Error;
}

} // namespace

int runInferCommand(const FormatOptions &options, const FormatSetup &setup, FormatStreams &streams)
{
    return InferRun(options, setup, streams).run();
}
