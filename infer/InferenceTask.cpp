/*
 * Runs one style inference on a worker thread and delivers its progress and outcome to the thread
 * that owns the task, as queued calls. Each start makes a new shared cancel flag, so a cancel
 * reaches only the run it was made for. The worker holds its own copy of that flag and a QPointer
 * to the task, so a task destroyed before delivery emits nothing. infer runs the stages in a fixed
 * order: collect the input, screen out unparsable files, build an evaluator, search, format the
 * found selection to gather residual changes, optionally search the whole profile, then count the
 * whole tree when only part of the code was learnt from.
 */
#include "InferenceTask.h"

#include "CellTable.h"

#include <QElapsedTimer>

#include <QPointer>
#include <QThread>
#include <limits>

InferenceTask::InferenceTask(QObject *parent)
    : QObject(parent)
{
    // Registering the payload types lets receivers connected across threads with queued
    // connections take them.
    qRegisterMetaType<SearchProgress>();
    qRegisterMetaType<InferenceOutcome>();
}

InferenceTask::~InferenceTask()
{
    // Cancel comes before wait so the join lasts moments rather than the whole search; m_thread
    // must not be destroyed while it still runs.
    cancel();
    wait();
}

bool InferenceTask::isRunning() const
{
    // m_thread is null before the first start.
    return m_thread && m_thread->isRunning();
}

void InferenceTask::cancel()
{
    // Before the first start there is no flag; after a run ends this only sets that finished run's
    // flag, which the next start replaces.
    if (m_cancel)
        *m_cancel = true;
}

void InferenceTask::wait()
{
    // Blocks without running the event loop, so the queued progress and finished calls arrive only
    // after control returns to it.
    if (m_thread)
        m_thread->wait();
}

bool InferenceTask::start(const InferenceRequest &request)
{
    if (isRunning())
        return false;
    if (m_thread)
        m_thread->wait();
    // A fresh flag per run: a cancel left on the previous run's flag cannot stop this one.
    m_cancel = std::make_shared<std::atomic_bool>(false);
    const std::shared_ptr<std::atomic_bool> cancel = m_cancel;
    // The queued lambdas check this pointer when they run, because the task may be gone by then.
    const QPointer<InferenceTask> self(this);
    // queued to this object's thread; progress stops with a cancel, the outcome always comes
    m_thread.reset(QThread::create([request, cancel, self] {
        // The callback runs on the worker thread; each progress value is copied into its own
        // queued call.
        const InferenceOutcome outcome = infer(request, *cancel, [&](const SearchProgress &progress) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, cancel, progress] {
                    // Cancel is checked at delivery, so progress queued before a cancel but
                    // delivered after it is dropped.
                    if (self && !cancel->load())
                        emit self->progressed(progress);
                },
                Qt::QueuedConnection);
        });
        // The outcome is sent whether or not the run was cancelled; only a destroyed task stops
        // it.
        QMetaObject::invokeMethod(
            self.data(),
            [self, outcome] {
                if (self)
                    emit self->finished(outcome);
            },
            Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}

InferenceOutcome InferenceTask::infer(const InferenceRequest &request, const std::atomic_bool &cancel,
                                      const StyleSearch::Progress &progress)
{
    QElapsedTimer clock;
    clock.start();
    InferenceOutcome outcome;
    // With collectInferenceInput's default third argument; countWholeTree passes the qint64
    // maximum instead.
    outcome.input = collectInferenceInput(request.paths, request.recursive);
    // No files: Failed with screening and setupError left empty.
    if (outcome.input.files.isEmpty()) {
        outcome.result.outcome = SearchResult::Outcome::Failed;
        return outcome;
    }
    // Works on input.files in place, so the evaluator below copies only the files that remain.
    outcome.screening = leaveOutUnparsable(&outcome.input.files, request.setup, cancel);
    StyleEvaluator evaluator(outcome.input.files, request.setup);
    if (!evaluator.isReady()) {
        outcome.setupError = evaluator.setupError();
        outcome.result.outcome = SearchResult::Outcome::Failed;
        return outcome;
    }
    outcome.result = StyleSearch(evaluator).run(request.start, cancel, progress);
    if (outcome.result.outcome == SearchResult::Outcome::Found) {
        StyleScore score;
        // Texts come back in the order of input.files, which the loop below relies on; when
        // formatting fails or is cancelled the vector is empty and nothing is added.
        const QVector<QByteArray> formatted =
            evaluator.format(ParameterTextFor(outcome.result.selection), cancel, &score);
        for (qsizetype index = 0; index < formatted.size(); ++index)
            outcome.residual.add(residualChanges(outcome.input.files.at(index).text, formatted.at(index)));
        if (request.wholeProfile) {
            // Seeded with the profile the found selection implies; a Cancelled profile search
            // turns the whole result Cancelled, which also skips the whole-tree count below.
            outcome.wholeProfile = ProfileSearch(evaluator).run(
                {profileOfSelection(outcome.result.selection)}, cancel, progress);
            if (outcome.wholeProfile->outcome == SearchResult::Outcome::Cancelled)
                outcome.result.outcome = SearchResult::Outcome::Cancelled;
        }
    }
    // Counted only when the learnt files were not every file found: a sample, screened-out files,
    // or input problems.
    if (outcome.result.outcome == SearchResult::Outcome::Found &&
        (outcome.input.sampled || !outcome.screening.unparsable.isEmpty() ||
         !outcome.input.problems.isEmpty()))
        outcome.wholeTree = countWholeTree(request, outcome, cancel);
    // Early failures return before this, so their elapsed time stays 0.
    outcome.elapsedMilliseconds = clock.elapsed();
    return outcome;
}

std::optional<WholeTreeCount> InferenceTask::countWholeTree(const InferenceRequest &request,
                                                            const InferenceOutcome &outcome,
                                                            const std::atomic_bool &cancel)
{
    // The maximum bound collects every file found; a second evaluator below makes its own scratch
    // copies of all of them.
    const InferenceInput all =
        collectInferenceInput(request.paths, request.recursive, std::numeric_limits<qint64>::max());
    StyleEvaluator evaluator(all.files, request.setup);
    if (all.files.isEmpty() || !evaluator.isReady())
        return std::nullopt;
    // Index 0 is the rows' answer; index 1 exists only when the profile search found something.
    QStringList texts{ParameterTextFor(outcome.result.selection)};
    const bool profile =
        outcome.wholeProfile && outcome.wholeProfile->outcome == SearchResult::Outcome::Found;
    if (profile)
        texts.append(outcome.wholeProfile->parameterText);
    const QVector<StyleScore> scores = evaluator.score(texts, cancel);
    WholeTreeCount count;
    count.files = int(all.files.size());
    // value() yields a default StyleScore, which is not Scored, so a missing or cancelled entry
    // leaves the count at -1.
    if (scores.value(0).scored())
        count.rowsLines = scores.at(0).changedLines;
    if (profile && scores.value(1).scored())
        count.profileLines = scores.at(1).changedLines;
    return count;
}
