/*
 * Scores parameter texts by formatting private copies of the sources and counting how many lines
 * each formatted text changes. Construction gives each source a copy name and makes one private
 * scratch directory holding one subdirectory (a slot) per worker; if that fails, setupError is set
 * and every later score or format reports ScratchFailed. One run writes every copy into its slot,
 * runs the formatter over them with the slot as working directory, reads them back and diffs each
 * against its source. Each diff is cached per file under the SHA-1 of the formatted text, so
 * identical output from different selections is diffed once. score hands texts to its workers
 * through a shared atomic index, with the calling thread as the first worker.
 */
#include "StyleEvaluator.h"

#include "Descriptor.h"
#include "FormatterProcess.h"
#include "FormatterRun.h"
#include "LineDiff.h"
#include "OutputCheck.h"
#include "PrivateDirectory.h"
#include "SourceFiles.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// How often a waiting worker looks at the cancel flag and the clock.
constexpr int PollMilliseconds = 20;
// A killed formatter is gone within moments; this bounds the wait for one stuck in the kernel.
constexpr int ReapMilliseconds = 5000;

qint64 freeBytes(int fd)
{
    // Free space is f_bavail times f_frsize, e.g. 1000 blocks of 4096 bytes give 4096000; -1 on
    // failure lets callers skip the check.
    struct statvfs status;
    if (::fstatvfs(fd, &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

qint64 freeBytesAt(const QByteArray &path)
{
    struct statvfs status;
    if (::statvfs(path.constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

// What every worker writes and indent may write back, with room for the text to grow, and a margin.
qint64 roomNeeded(const QVector<SourceText> &sources, int workerCount)
{
    // Example: 10 MB of sources and 4 workers need 2 * 10 * 4 = 80 MB, plus the 1 MB margin and 16
    // MB, so 97 MB.
    qint64 bytes = 0;
    for (const SourceText &source : sources)
        bytes += source.text.size();
    return 2 * bytes * workerCount + StyleEvaluator::LowSpaceMargin + 16 * 1024 * 1024;
}

// Removes the plain files directly inside the directory fd, then the directory name below parentFd.
void removeDirectoryAt(int parentFd, const QByteArray &name, int fd)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a dup is passed
    // and fd stays open for the unlinkat calls.
    if (DIR *dir = ::fdopendir(::dup(fd))) {
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        ::closedir(dir);
        // Names are collected before any removal so readdir never walks a directory while it
        // changes; unlinkat with no flags removes no subdirectory, and then the rmdir below fails
        // as well.
        for (const QByteArray &entry : names)
            ::unlinkat(fd, entry.constData(), 0);
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

QString copyNameFor(int index, const QByteArray &path)
{
    // The extension is kept with its dot, e.g. index 7 and "src/util.h" give "f0007.h" when ".h"
    // is a source extension; otherwise ".c". The numbering keeps equal names from different
    // directories apart.
    const QString extension = extensionOf(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)));
    return QStringLiteral("f%1").arg(index, 4, 10, QLatin1Char('0')) +
           (hasSourceExtension(extension) ? extension : QStringLiteral(".c"));
}

} // namespace

// A worker's subdirectory name inside the scratch directory and a descriptor open on it.
struct StyleEvaluator::Slot
{
    QByteArray name;
    Descriptor fd;
};

StyleEvaluator::StyleEvaluator(const QVector<SourceText> &sources, const EvaluatorSetup &setup)
    : m_sources(sources)
    , m_formatterPath(setup.formatterPath)
    , m_timeLimit(setup.timeLimitMilliseconds)
    , m_baseEnvironment(QProcessEnvironment::systemEnvironment())
    , m_lineCache(sources.size())
{
    for (int index = 0; index < sources.size(); ++index)
        m_copyNames.append(copyNameFor(index, sources.at(index).path));
    createScratch(setup);
}

StyleEvaluator::~StyleEvaluator()
{
    removeScratch();
}

bool StyleEvaluator::createScratch(const EvaluatorSetup &setup)
{
    // A positive parallel setting wins; otherwise one worker per ideal thread, at least one.
    const int workerCount = setup.parallel > 0 ? setup.parallel : std::max(1, QThread::idealThreadCount());
    const qint64 needed = roomNeeded(m_sources, workerCount);
    const QByteArray base =
        setup.scratchBase.isEmpty() ? scratchBase(needed) : QFile::encodeName(setup.scratchBase);
    // Unknown free space (-1) does not block; only a known shortfall fails, reported in MB rounded
    // up, e.g. 97.5 MB as 98.
    const qint64 available = base.isEmpty() ? -1 : freeBytesAt(base);
    if (available >= 0 && available < needed) {
        m_setupError = QStringLiteral("%1: not enough free space for the scratch copies (%2 MB needed)")
                           .arg(QFile::decodeName(base))
                           .arg((needed + 1024 * 1024 - 1) / (1024 * 1024));
        return false;
    }
    m_scratch = std::make_unique<PrivateDirectory>(base, ScratchPrefix::Infer);
    if (!m_scratch->isValid()) {
        m_setupError = m_scratch->errorString();
        return false;
    }
    // Slot directories are made relative to this descriptor, not by path.
    m_fd = m_scratch->fd();
    for (int index = 0; index < workerCount; ++index) {
        auto slot = std::make_unique<Slot>();
        slot->name = "w" + QByteArray::number(index);
        // On failure the slots made so far stay in m_slots and are removed by the destructor.
        if (::mkdirat(m_fd, slot->name.constData(), 0700) != 0) {
            m_setupError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        slot->fd.reset(
            ::openat(m_fd, slot->name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (slot->fd.get() < 0) {
            m_setupError = QString::fromLocal8Bit(std::strerror(errno));
            ::unlinkat(m_fd, slot->name.constData(), AT_REMOVEDIR);
            return false;
        }
        m_slots.push_back(std::move(slot));
    }
    return true;
}

void StyleEvaluator::removeScratch()
{
    // Slots go first because they are named relative to m_fd, then the scratch directory itself.
    for (const std::unique_ptr<Slot> &slot : m_slots)
        removeDirectoryAt(m_fd, slot->name, slot->fd.get());
    m_slots.clear();
    m_fd = -1;
    m_scratch.reset();
}

QVector<StyleScore> StyleEvaluator::score(const QStringList &parameterTexts, const std::atomic_bool &cancel)
{
    // Default entries are Cancelled, so texts skipped after a cancel keep that outcome.
    QVector<StyleScore> scores(parameterTexts.size());
    if (!isReady()) {
        for (StyleScore &score : scores) {
            score.outcome = StyleScore::Outcome::ScratchFailed;
            score.errorString = m_setupError;
        }
        return scores;
    }
    std::atomic_int next{0};
    const auto work = [&](Slot *slot) {
        // The atomic increment hands each index to exactly one worker; e.g. with 3 texts and 2
        // workers one takes 0 and then whichever of 1 and 2 remains.
        for (int index = next++; index < parameterTexts.size(); index = next++) {
            if (!cancel.load())
                scores[index] = run(*slot, parameterTexts.at(index), cancel, nullptr);
        }
    };
    // No more workers than texts; zero texts start none.
    const int workers = int(std::min<qsizetype>(qsizetype(m_slots.size()), parameterTexts.size()));
    std::vector<std::unique_ptr<QThread>> threads;
    // Slot 0 is left for the calling thread; every thread is joined before returning, which keeps
    // the by-reference captures of scores, next and cancel valid.
    for (int index = 1; index < workers; ++index) {
        threads.emplace_back(QThread::create(work, m_slots[size_t(index)].get()));
        threads.back()->start();
    }
    if (workers > 0)
        work(m_slots.front().get());
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
    return scores;
}

QVector<QByteArray> StyleEvaluator::format(const QString &parameterText, const std::atomic_bool &cancel,
                                           StyleScore *score)
{
    QVector<QByteArray> formatted;
    if (!isReady()) {
        // score must not be null; format always uses the first slot.
        score->outcome = StyleScore::Outcome::ScratchFailed;
        score->errorString = m_setupError;
        return formatted;
    }
    *score = run(*m_slots.front(), parameterText, cancel, &formatted);
    if (!score->scored())
        formatted.clear();
    return formatted;
}

namespace {

// A failure of the scratch space as a score: a full file system says that what indent wrote cannot be
// trusted, anything else that the copies could not be used.
bool scratchFailed(int error, StyleScore *score)
{
    // Returns false so that a caller can return this call's result directly.
    score->outcome = error == ENOSPC || error == EDQUOT ? StyleScore::Outcome::OutOfSpace
                                                        : StyleScore::Outcome::ScratchFailed;
    score->error = error;
    return false;
}

// A learnt style stands alone: no indent profile of the user's or the working directory takes part.
QStringList searchOptions(const QString &parameterText)
{
    // An empty FormatterProfile keeps every profile file out of the options.
    return formatterInvocation(parameterText, FormatterProfile()).options;
}

} // namespace

bool StyleEvaluator::writeCopies(const Slot &slot, StyleScore *score) const
{
    for (int index = 0; index < m_sources.size(); ++index) {
        // O_TRUNC overwrites the previous run's copy in this slot; O_NOFOLLOW refuses a symbolic
        // link at that name.
        Descriptor copy(::openat(slot.fd.get(), QFile::encodeName(m_copyNames.at(index)).constData(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        int error = 0;
        if (copy.get() < 0)
            return scratchFailed(errno, score);
        if (!writeWhole(copy.get(), m_sources.at(index).text, &error))
            return scratchFailed(error, score);
    }
    return true;
}

bool StyleEvaluator::runFormatter(const Slot &slot, const QString &parameterText,
                                  const std::atomic_bool &cancel, StyleScore *score)
{
    const QStringList options = searchOptions(parameterText);
    QProcess process;
    // One invocation takes every copy name; its standard output is discarded, so results are read
    // back from the files.
    FormatterLaunch launch(m_formatterPath, formatterArguments(m_copyNames, options),
                           formatterEnvironment(m_baseEnvironment));
    launch.directoryDescriptor = slot.fd.get();
    launch.standardOutputDiscarded = true;
    prepareFormatterProcess(process, launch);
    QElapsedTimer clock;
    clock.start();
    process.start();
    // Counted at every launch attempt, including one that fails to start.
    ++m_runs;
    if (!process.waitForStarted(-1)) {
        score->outcome = StyleScore::Outcome::FailedToStart;
        score->errorString = process.errorString();
        return false;
    }
    // Every 20 ms the cancel flag and the time limit, counted from start, are checked; the
    // formatter is killed and reaped for up to 5 s. When both hold, Cancelled is reported.
    while (!process.waitForFinished(PollMilliseconds) && process.state() != QProcess::NotRunning) {
        const bool stop = cancel.load();
        if (!stop && clock.elapsed() < m_timeLimit)
            continue;
        process.kill();
        process.waitForFinished(ReapMilliseconds);
        score->outcome = stop ? StyleScore::Outcome::Cancelled : StyleScore::Outcome::TimedOut;
        score->messages = process.readAllStandardError();
        return false;
    }
    score->messages = process.readAllStandardError();
    const bool crashed = process.exitStatus() == QProcess::CrashExit;
    // A crash records exitCode -1; indentExitedWell decides which statuses count as success.
    score->exitCode = crashed ? -1 : process.exitCode();
    if (crashed || !indentExitedWell(score->exitCode)) {
        score->outcome = StyleScore::Outcome::FormatterFailed;
        score->errorString = crashed ? process.errorString() : QString();
        return false;
    }
    return true;
}

bool StyleEvaluator::readCopies(const Slot &slot, const QString &parameterText, QVector<QByteArray> *texts,
                                StyleScore *score) const
{
    // A second formatter set up to write to standard output, used only to remake a text that may
    // be cut.
    const PipeFormatter again{m_formatterPath, standardOutputOptions(searchOptions(parameterText)),
                              formatterEnvironment(m_baseEnvironment), slot.fd.get()};
    texts->reserve(m_sources.size());
    for (int index = 0; index < m_sources.size(); ++index) {
        QByteArray text;
        int error = 0;
        if (!readFileAt(slot.fd.get(), QFile::encodeName(m_copyNames.at(index)), &text, &error))
            return scratchFailed(error, score);
        // a write cut by a full file system ends at a block boundary: such a text is made once more
        // through a pipe, where nothing can cut it
        QString why;
        // A non-empty text whose size is a whole multiple of CutGranularity is made again from the
        // original source through the pipe, replacing what was read; any other size is kept as
        // read.
        if (!text.isEmpty() && text.size() % FormatterRunner::CutGranularity == 0 &&
            !again.format(m_sources.at(index).text, &text, &why)) {
            score->outcome = StyleScore::Outcome::FormatterFailed;
            score->errorString = why;
            return false;
        }
        texts->append(text);
    }
    // indent exits 0 when its own writes fail: with the file system nearly full, what it wrote may be cut
    const qint64 left = freeBytes(slot.fd.get());
    if (left >= 0 && left < LowSpaceMargin)
        return scratchFailed(ENOSPC, score);
    return true;
}

StyleScore StyleEvaluator::run(Slot &slot, const QString &parameterText, const std::atomic_bool &cancel,
                               QVector<QByteArray> *formatted)
{
    StyleScore score;
    QVector<QByteArray> texts;
    // Short-circuits: each step runs only if the previous succeeded, and the failing step has
    // already filled in the score.
    if (!writeCopies(slot, &score) || !runFormatter(slot, parameterText, cancel, &score) ||
        !readCopies(slot, parameterText, &texts, &score))
        return score;
    // Digests and line counts are appended in source order; changedLines is their sum.
    for (int index = 0; index < m_sources.size(); ++index) {
        const QByteArray digest = QCryptographicHash::hash(texts.at(index), QCryptographicHash::Sha1);
        const int lines = cachedChangedLines(index, digest, texts.at(index));
        score.fileDigests.append(digest);
        score.fileLines.append(lines);
        score.changedLines += lines;
    }
    score.outcome = StyleScore::Outcome::Scored;
    if (formatted)
        *formatted = texts;
    return score;
}

int StyleEvaluator::cachedChangedLines(int file, const QByteArray &digest, const QByteArray &formatted)
{
    {
        // The lock is released during the diff so workers diff in parallel; two workers with the
        // same digest may both compute it, and the later insert overwrites the entry.
        const QMutexLocker lock(&m_cacheMutex);
        const auto found = m_lineCache.at(file).constFind(digest);
        if (found != m_lineCache.at(file).cend())
            return found.value();
    }
    const int lines = changedLinesBetween(m_sources.at(file).text, formatted);
    const QMutexLocker lock(&m_cacheMutex);
    m_lineCache[file].insert(digest, lines);
    return lines;
}
