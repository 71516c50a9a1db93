/*
 * Runs further formatter passes on the copies that changed in the first pass, until each one's
 * text repeats an earlier text or MaxFormatterPasses is reached, and then warns about the copies
 * still changing. PassHistory keeps a SHA-256 hash of every text one source has passed through, so
 * a cycle of any length counts as settled, not only a text that stops changing. run first compares
 * each copied source's original with its first-pass copy, then calls the pass callback for the
 * still-moving indices with pass numbers from 2, rereading each copy through readCopy. The last
 * two texts of the sources left over go into m_unsettled, so reportUnsettled must follow run.
 */
#include "SettlingLoop.h"

#include "Descriptor.h"
#include "FormatReporter.h"
#include "LineDiff.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <utility>

PassHistory::PassHistory(const QByteArray &original)
{
    // The original's hash is seen from the start, so a later pass that returns to the input text
    // counts as settled.
    m_seen.append(QCryptographicHash::hash(original, QCryptographicHash::Sha256));
}

// True when the hash of text matches any earlier one, which catches a cycle such as A, B, A as
// well as a repeat; otherwise the hash is recorded and false returned. One hash per pass keeps
// memory small however long the texts are.
bool PassHistory::settlesWith(const QByteArray &text)
{
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    if (m_seen.contains(hash))
        return true;
    m_seen.append(hash);
    return false;
}

ChangingLine firstChangingLine(const QByteArray &original, const QByteArray &before, const QByteArray &after)
{
    const QVector<QByteArray> beforeLines = splitLines(before);
    const QVector<QByteArray> afterLines = splitLines(after);
    int line = 1;
    while (line <= afterLines.size() && line <= beforeLines.size() &&
           afterLines.at(line - 1) == beforeLines.at(line - 1))
        ++line;
    // Equal texts give an empty ChangingLine; any other pair gives a line of at least 1.
    if (before == after)
        return {};
    // When after is before with lines cut from its end, the counter runs past after's last line;
    // it is clamped to that line, and to 1 for an empty text.
    line = std::min(line, std::max(1, int(afterLines.size())));
    // an added line stands before the original's next line, or after its last
    const int originalLines = std::max(1, int(splitLines(original).size()));
    // a line in place of removed ones stands for the first of them
    int lastCommon = 0;
    int firstRemoved = 0;
    // lastCommon follows the original line of the latest common line; firstRemoved holds the first
    // removed line since then, and 0 when none was removed.
    for (const DiffLine &diffLine : diffLines(original, after)) {
        if (diffLine.newLine == line && diffLine.kind == DiffLine::Kind::Common)
            return {line, diffLine.oldLine};
        if (diffLine.newLine == line)
            return {line, firstRemoved > 0 ? firstRemoved : std::min(lastCommon + 1, originalLines)};
        if (diffLine.kind == DiffLine::Kind::Common) {
            lastCommon = diffLine.oldLine;
            firstRemoved = 0;
        } else if (diffLine.kind == DiffLine::Kind::Removed && firstRemoved == 0) {
            firstRemoved = diffLine.oldLine;
        }
    }
    // Reached when no diff entry carries that output line; the last common line, at least 1, is
    // used.
    return {line, std::max(1, lastCommon)};
}

// Reads the source's copy from the scratch directory; a failure is reported with the path and
// errno text, and run then fails as a whole.
bool SettlingLoop::readCopy(const Source &source, QByteArray *text)
{
    int error = 0;
    if (readFileAt(m_scratchFd, source.scratchName, text, &error))
        return true;
    m_report.message(source.path + ": cannot read the formatted copy: " + errnoText(error));
    return false;
}

// False only when reading an original or a copy fails or the pass callback fails; a source the
// formatter failed on is not a failure here.
bool SettlingLoop::run(std::vector<Source> &sources, const Pass &pass, const Original &original)
{
    // only the files that changed on the first pass pay for more passes
    struct Moving
    {
        PassHistory history;
        QByteArray last; // the texts of the last two passes
        QByteArray previous;
    };
    // Keyed by source index, so the pass callback gets the indices in ascending order and entries
    // can be erased while iterating.
    std::map<std::size_t, Moving> moving;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        Source &source = sources[index];
        // Sources that were not copied are skipped, and so are sources whose lines selection
        // exists but is empty.
        if (source.state != Source::State::Copied || (source.lines && source.lines->isEmpty()))
            continue;
        QByteArray before;
        QByteArray after;
        if (!original(source, &before) || !readCopy(source, &after))
            return false;
        if (after == before) {
            source.unchangedByFirstPass = true;
            continue;
        }
        // The history holds both the original and the first pass's text, so a second pass that
        // returns to either one settles at once.
        PassHistory history(before);
        history.settlesWith(after);
        moving.emplace(index, Moving{std::move(history), after, before});
    }

    // Numbering starts at 2 because the first pass made the copies read above; the loop stops
    // early once nothing moves.
    for (int number = 2; number <= MaxFormatterPasses && !moving.empty(); ++number) {
        QList<std::size_t> indices;
        for (const auto &entry : moving)
            indices.append(entry.first);
        if (!pass(indices, number))
            return false;
        for (auto it = moving.begin(); it != moving.end();) {
            const Source &source = sources[it->first];
            QByteArray text;
            // the formatter failed on it, or would have changed its code: reported
            if (source.state != Source::State::Copied || source.codeKept) {
                it = moving.erase(it);
                continue;
            }
            if (!readCopy(source, &text))
                return false;
            if (it->second.history.settlesWith(text)) {
                it = moving.erase(it);
                continue;
            }
            // previous takes the old last and last takes text; with MaxFormatterPasses 3, a source
            // still moving ends with previous as pass 2's text and last as pass 3's.
            it->second.previous = std::exchange(it->second.last, text);
            ++it;
        }
    }

    // Cleared on each run, so a report covers only the latest run.
    m_unsettled.clear();
    for (const auto &entry : moving) {
        sources[entry.first].unsettled = true;
        m_unsettled.push_back({entry.first, entry.second.previous, entry.second.last});
    }
    return true;
}

void SettlingLoop::reportUnsettled(const std::vector<Source> &sources, const Original &original,
                                   bool withDiff)
{
    for (const UnsettledPasses &passes : m_unsettled) {
        const Source &source = sources[passes.index];
        QByteArray text;
        // A source whose original cannot be read is skipped without a warning.
        if (!original(source, &text))
            continue;
        const ChangingLine line = firstChangingLine(text, passes.before, passes.after);
        m_report.message(source.path + ": warning: indent still changes it after " +
                         QByteArray::number(MaxFormatterPasses) +
                         " passes; left as it is. Fence the region with /* *INDENT-OFF* */ and "
                         "/* *INDENT-ON* */, or leave the file out with --exclude. Its passes keep "
                         "changing from line " +
                         QByteArray::number(line.original) + " (line " + QByteArray::number(line.output) +
                         " of indent's output)");
        if (withDiff) {
            // The diff labels name the last two passes, matching the texts that run kept in before
            // and after.
            const QByteArray label = terminalSafe(source.path) + " (pass ";
            m_report.err(unifiedDiff(passes.before, passes.after,
                                     label + QByteArray::number(MaxFormatterPasses - 1) + ")",
                                     label + QByteArray::number(MaxFormatterPasses) + ")"));
        }
    }
}
