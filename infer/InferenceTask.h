#pragma once

#include "InferenceInput.h"
#include "ProfileSearch.h"
#include "ResidualChanges.h"
#include "StyleSearch.h"
#include "UnparsableSources.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

// What one style search asks for.
struct InferenceRequest
{
    QList<QByteArray> paths; // files and directories, as the system names them
    bool recursive = false;
    std::optional<CheckStates> start; // the working selection
    EvaluatorSetup setup;
    bool wholeProfile = false; // also the whole profile, from the rows' answer, for a .indent.pro
};

// What an answer changes over every file a search was given.
struct WholeTreeCount
{
    int files = 0;
    qint64 rowsLines = -1;    // the rows' answer; -1 when it could not be counted
    qint64 profileLines = -1; // the whole profile's, when there is one
};

// Everything a report needs once a search is over.
struct InferenceOutcome
{
    InferenceInput input;     // no file in it: nothing to learn from, nothing ran; files: those learnt from
    ParseScreening screening; // files indent could not parse cleanly, left out of input.files unless keptAll
    QString setupError;       // the scratch space could not be prepared; nothing ran
    SearchResult result;
    ResidualChanges residual; // what the proposal still changes, when Found
    // when asked for and the rows were found: the whole profile's search (Found or Failed; a cancel
    // there cancels the whole outcome)
    std::optional<ProfileSearchResult> wholeProfile;
    // When only part of the code was learnt from (a sample, or files left out): the rows' answer, and
    // the whole profile's, formatted over every file found, as a job formats them.
    std::optional<WholeTreeCount> wholeTree;
    qint64 elapsedMilliseconds = 0;
};

// Runs a style search on a thread of its own: reads the sources, searches, and sorts what the proposal
// still changes. Progress and the outcome arrive as signals in the thread that owns the task; after a
// cancel no more progress, and an outcome that says Cancelled. Cancelling (or destroying the task) stops
// the search within moments; no formatter and no scratch copy outlives it.
class InferenceTask : public QObject
{
    Q_OBJECT

public:
    explicit InferenceTask(QObject *parent = nullptr);
    ~InferenceTask() override;

    // Starts a search; false while one still runs.
    bool start(const InferenceRequest &request);
    void cancel();
    bool isRunning() const;
    // Waits until the search has ended; its signals are still delivered through the event loop.
    void wait();

signals:
    void progressed(const SearchProgress &progress);
    void finished(const InferenceOutcome &outcome);

private:
    static InferenceOutcome infer(const InferenceRequest &request, const std::atomic_bool &cancel,
                                  const StyleSearch::Progress &progress);
    static std::optional<WholeTreeCount> countWholeTree(const InferenceRequest &request,
                                                        const InferenceOutcome &outcome,
                                                        const std::atomic_bool &cancel);

    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<std::atomic_bool> m_cancel;
};

Q_DECLARE_METATYPE(SearchProgress)
Q_DECLARE_METATYPE(InferenceOutcome)
