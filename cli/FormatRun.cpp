/*
 * Drives one formatting run. It collects the sources and drops excluded ones, chooses styles, and
 * copies each readable source into a private scratch directory. It then runs indent over the
 * copies, pass after pass until they settle, narrows the changes to the lines asked for, and
 * delivers. Every step shares the vector of Source records, reading and updating each one's state,
 * scratch name, kept original and flags such as codeKept and unsettled. Originals stay in memory
 * up to KeptBytesLimit; beyond that they are read again and compared with the file status recorded
 * at the first read. lookAfresh rebuilds the directory lookup from the trees at the start of each
 * phase that opens files.
 */
#include "FormatRun.h"

#include "Descriptor.h"
#include "FormatterDeployment.h"
#include "GitRevision.h"
#include "IndentProfile.h"
#include "LineDiff.h"
#include "PrivateDirectory.h"
#include "RepositoryProfile.h"
#include "ResultFiles.h"
#include "ScratchDirectory.h"
#include "SettlingLoop.h"
#include "SourceExcludes.h"
#include "SourceFiles.h"
#include "StandardInput.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Originals kept in memory for the comparison after formatting; beyond this they are read again.
constexpr qint64 KeptBytesLimit = 256 * 1024 * 1024;

// Why a file of a process stopped at the time limit was left as it was.
QByteArray timeOutText(int seconds, bool onThisFile, const QByteArray &timedOutPath)
{
    const QByteArray limit = "the time limit of " + QByteArray::number(seconds) + " s";
    // onThisFile holds when the stopped process had only this file or this is the file it stopped
    // on; only then is the profile suggested as the cause.
    if (onThisFile)
        return "indent ran longer than " + limit +
               " on it (a profile's huge indentation or column? "
               "--time-limit raises the limit)";
    // With no file named by the runner, the message cannot say which of the process's files took
    // the time.
    if (timedOutPath.isEmpty())
        return "indent ran longer than " + limit + " on it or another file of the same run";
    return "stopped with " + timedOutPath + ", on which indent ran longer than " + limit;
}

} // namespace

bool FormatRun::takeStandardInput(Source &source, QByteArray *bytes)
{
    // read into the caller's keeping when it asks, so that a failure can still give it all back
    QByteArray &taken = m_setup.standardInputTaken ? *m_setup.standardInputTaken : *bytes;
    // Reads into the setup's buffer when one is given, so formatCommandMain can give it all back
    // on failure. bytes receives a copy either way.
    const bool read = readStandardInput(
        m_setup.standardInput, source.path, &taken, [this] { return stopped(); }, m_report);
    *bytes = taken;
    if (!read)
        return false;
    source.original = *bytes; // the only copy there is: always kept
    // Counted toward m_keptBytes even past KeptBytesLimit, since this copy cannot be read again.
    m_keptBytes += bytes->size();
    return true;
}

SourceDirectories &FormatRun::lookAfresh()
{
    // Replaces any earlier SourceDirectories, so directory descriptors looked up in an earlier
    // phase are not reused.
    m_directories.emplace(m_trees);
    return *m_directories;
}

bool FormatRun::readSource(Source &source, QByteArray *bytes, std::optional<Identity> *link)
{
    QByteArray name;
    QByteArray problem;
    SourceDirectories &directories = m_directories ? *m_directories : lookAfresh();
    const int directoryFd = directories.directoryOf(source, &name, &problem);
    int error = 0;
    // --in-place never writes through a link found in a tree; elsewhere a link is read as its file
    const bool followLink = m_options.mode != FormatOptions::Mode::InPlace || source.tree < 0;
    const Descriptor fd = directoryFd < 0
                              ? Descriptor()
                              : openSourceAt(directoryFd, name, followLink, &source.status, &problem, &error);
    // ELOOP while not following means the name is a link. Its target's identity is returned so
    // copyIntoScratch can warn later; no message is given and the source is not marked failed.
    if (fd.get() < 0 && error == ELOOP && !followLink && link) {
        struct stat target;
        if (::fstatat(directoryFd, name.constData(), &target, 0) == 0) {
            *link = Identity{quint64(target.st_dev), quint64(target.st_ino)};
            return false;
        }
    }
    // Any other open or read failure is reported, marks the source Failed and the run failed, and
    // returns false; copyIntoScratch then goes on with the next source.
    if (fd.get() < 0 || !readWhole(fd.get(), bytes, &error)) {
        m_report.message(source.path + ": " + (fd.get() < 0 ? problem : errnoText(error)));
        source.state = Source::State::Failed;
        m_failed = true;
        return false;
    }
    return true;
}

bool FormatRun::copyIntoScratch(PrivateDirectory &scratch)
{
    lookAfresh();
    // Device and inode pairs of the files copied so far, to catch one file reached by two names.
    QSet<Identity> seen;
    QList<QPair<std::size_t, Identity>> links;
    QByteArrayList cppSources;
    for (std::size_t index = 0; index < m_sources.size(); ++index) {
        if (stopped())
            return false;
        Source &source = m_sources[index];
        m_report.progress("reading", int(index), int(m_sources.size()));
        QByteArray bytes;
        if (source.fromStandardInput) {
            if (!takeStandardInput(source, &bytes))
                return false;
        } else {
            std::optional<Identity> link;
            if (!readSource(source, &bytes, &link)) {
                if (link)
                    links.append({index, *link});
                // A skipped link's state stays as it was, so it is never copied or delivered; its
                // warning waits until all sources are read and seen is complete.
                continue;
            }
            // the same file named twice (a directory and a file in it) is formatted once
            const Identity identity{quint64(source.status.st_dev), quint64(source.status.st_ino)};
            if (seen.contains(identity))
                continue;
            seen.insert(identity);
        }
        // A non-empty sign from cppSign counts the file as looking like C++, for the single
        // warning below.
        if (!cppSign(QFile::decodeName(source.path), bytes).isEmpty())
            cppSources.append(source.path);
        if (!writeScratchCopy(scratch, index, bytes))
            return false;
    }
    warnOfCpp(cppSources);
    for (const auto &link : std::as_const(links)) {
        // A link whose target was copied under another name needs no warning: that file is
        // formatted anyway.
        if (!seen.contains(link.second))
            m_report.message(m_sources[link.first].path +
                             ": warning: a symbolic link; --in-place does not write through it "
                             "(name the file it leads to)");
    }
    return true;
}

// Once per run, however many: indent is a C formatter.
void FormatRun::warnOfCpp(const QByteArrayList &paths)
{
    if (paths.isEmpty())
        return;
    // At most five paths are named. Example: seven paths give the first five and " and 2 more".
    constexpr qsizetype Named = 5;
    QByteArray names = paths.mid(0, Named).join(", ");
    if (paths.size() > Named)
        names += " and " + QByteArray::number(paths.size() - Named) + " more";
    m_report.message("warning: " + names + (paths.size() == 1 ? " looks" : " look") +
                     " like C++; indent formats C and lays out templates, lambdas and the like oddly "
                     "(\"std::vector < T >\"), check the result");
}

bool FormatRun::writeScratchCopy(PrivateDirectory &scratch, std::size_t index, QByteArray &bytes)
{
    Source &source = m_sources[index];
    // a unique name per copy: files of the same name from different directories never meet
    const QByteArray extension = extensionOf(QString::fromLatin1(baseNameOf(source.outputName))).toLatin1();
    // Example: index 42 with output name "lib/x.c" gives "zf0000042.c" when ".c" passes
    // hasSourceExtension, and "zf0000042" otherwise. The index keeps names unique.
    source.scratchName = "zf" + QByteArray::number(qulonglong(index)).rightJustified(7, '0') +
                         (hasSourceExtension(QString::fromLatin1(extension)) ? extension : QByteArray());
    // O_EXCL and O_NOFOLLOW make the open fail if the name already exists or is a link, rather
    // than writing to another file.
    Descriptor copy(::openat(scratch.fd(), source.scratchName.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    int error = 0;
    if (copy.get() < 0 || !writeWhole(copy.get(), bytes, &error)) {
        m_report.message(scratch.nativePath() + ": cannot write a copy of " + source.path + ": " +
                         errnoText(copy.get() < 0 ? errno : error));
        return false;
    }
    // Standard input was already kept by takeStandardInput. Other sources are kept only while the
    // running total stays within KeptBytesLimit. bytes is moved from, so the caller's buffer is
    // left empty.
    if (!source.fromStandardInput && m_keptBytes + bytes.size() <= KeptBytesLimit) {
        m_keptBytes += bytes.size();
        source.original = std::move(bytes);
    }
    source.state = Source::State::Copied;
    return true;
}

bool FormatRun::originalOf(const Source &source, QByteArray *original)
{
    // A kept original is returned without touching the file system.
    if (source.original) {
        *original = *source.original;
        return true;
    }
    // the original once more, from the same file as before
    Source again = source;
    if (!readSource(again, original, nullptr))
        return false;
    // The file's state read now must match the one recorded when it was copied. Otherwise the file
    // is reported as changed during the run and counts as a failure.
    if (!sameFileState(again.status, source.status)) {
        m_report.message(source.path + ": changed while being formatted; left as it is");
        m_failed = true;
        return false;
    }
    return true;
}

bool FormatRun::limitToChangedLines()
{
    // Without --since there is nothing to narrow; the lines set from --lines, if any, stand as
    // they are.
    if (m_options.since.isEmpty())
        return true;
    lookAfresh();
    // Narrows each source's lines to those changed since the given revision, reading originals
    // through originalOf.
    return limitToLinesChangedSince(
        m_options.since, m_sources,
        [this](const Source &source, QByteArray *now) { return originalOf(source, now); }, m_report);
}

bool FormatRun::format(PrivateDirectory &scratch)
{
    // The formatter is put in place under the private temporary root before any pass; without it
    // nothing is formatted.
    const FormatterDeployment deployment = DeployFormatter(QFile::decodeName(privateTemporaryRoot()));
    if (!deployment.ok) {
        m_report.message(QStringLiteral("cannot put the formatter in place: %1").arg(deployment.error));
        return false;
    }
    m_formatterPath = deployment.formatterPath;

    QList<std::size_t> all;
    for (std::size_t index = 0; index < m_sources.size(); ++index) {
        // Only sources whose toFormat() holds take part.
        if (m_sources[index].toFormat())
            all.append(index);
    }
    // Pass 1 is the only pass that shows indent's own messages and the mixed line end warnings.
    if (!runPass(m_sources, scratch, all, 1))
        return false;
    if (!m_options.singlePass) {
        lookAfresh();
        SettlingLoop settling(scratch.fd(), m_report);
        // The settling loop reformats copies until they stop changing; reportUnsettled then names
        // those that did not settle.
        if (!settle(m_sources, scratch, settling))
            return false;
        settling.reportUnsettled(
            m_sources,
            [this](const Source &source, QByteArray *original) { return originalOf(source, original); },
            m_options.diff);
    }
    // Files left as they were for a code change are named once, after every pass, whatever pass
    // found them; only then are the changes narrowed to the asked lines.
    reportCodeKept();
    return isolateChanges(scratch);
}

bool FormatRun::settle(std::vector<Source> &sources, PrivateDirectory &scratch, SettlingLoop &settling)
{
    return settling.run(
        sources,
        [&](const QList<std::size_t> &indices, int pass) { return runPass(sources, scratch, indices, pass); },
        [this](const Source &source, QByteArray *original) { return originalOf(source, original); });
}

bool FormatRun::putInCopy(PrivateDirectory &scratch, const Source &source, const QByteArray &text)
{
    Descriptor copy(::openat(scratch.fd(), source.scratchName.constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    int error = 0;
    if (copy.get() < 0 || !writeWhole(copy.get(), text, &error)) {
        m_report.message(scratch.nativePath() + ": cannot write a copy of " + source.path + ": " +
                         errnoText(copy.get() < 0 ? errno : error));
        return false;
    }
    return true;
}

bool FormatRun::isolateChanges(PrivateDirectory &scratch)
{
    // A std::map keeps the selections ordered by source index, so messages below come out in
    // source order.
    std::map<std::size_t, ChangeSelection> selections;
    for (std::size_t index = 0; index < m_sources.size(); ++index) {
        Source &source = m_sources[index];
        // Only formatted sources with a line selection need narrowing; a file left as its original
        // has nothing to narrow.
        if (!source.lines || !source.toFormat() || source.unchangedByFirstPass || source.unsettled ||
            source.codeKept)
            continue;
        QByteArray original;
        QByteArray formatted;
        int error = 0;
        if (!originalOf(source, &original)) {
            // The copy holds the full format, more than was asked for, so the source is marked
            // Failed and not delivered.
            source.state = Source::State::Failed; // said why; its copy holds more than was asked for
            continue;
        }
        if (!readFileAt(scratch.fd(), source.scratchName, &formatted, &error)) {
            m_report.message(source.path + ": cannot read the formatted copy: " + errnoText(error));
            return false;
        }
        ChangeSelection selection(original, formatted, *source.lines);
        // A selection that takes nothing resets the copy to the original. One that takes
        // everything leaves the full formatted copy as it is. Only partial selections are checked
        // below.
        if (selection.takesNothing() && !putInCopy(scratch, source, original))
            return false;
        if (!selection.takesNothing() && !selection.takesEverything())
            selections.emplace(index, std::move(selection));
    }
    if (selections.empty())
        return true;
    if (!checkSelections(scratch, selections))
        return false;
    for (const auto &[index, selection] : selections) {
        const Source &source = m_sources[index];
        for (const LineRange &lines : selection.joined()) {
            m_report.message(source.path + ": warning: lines " + QByteArray::number(lines.first) + "-" +
                             QByteArray::number(lines.last) +
                             " formatted as one change: indent's changes there cannot be taken apart");
        }
        // checkSelections may have set the source to NotFormatted; then its copy is not replaced.
        if (source.state == Source::State::Copied && !putInCopy(scratch, source, selection.result()))
            return false;
    }
    return true;
}

// Formats each selection's result in copies of its own until its full format is the full format of
// the original, widening it where it is not.
bool FormatRun::checkSelections(PrivateDirectory &scratch, std::map<std::size_t, ChangeSelection> &selections)
{
    // After the sixth round, any selection still pending takes the whole formatted text.
    constexpr int MaxRounds = 6; // then the whole formatted text, which needs no check
    QSet<std::size_t> pending;
    for (const auto &entry : selections)
        pending.insert(entry.first);
    for (int round = 1; round <= MaxRounds && !pending.isEmpty(); ++round) {
        // A full copy of m_sources keeps indices aligned, so runPass and the runner's names map to
        // the same records; the real sources are left untouched.
        std::vector<Source> checks = m_sources;
        for (Source &check : checks)
            check.state = Source::State::Pending; // only the copies below are formatted
        QList<std::size_t> indices;
        for (const std::size_t index : std::as_const(pending)) {
            Source &check = checks[index];
            check.state = Source::State::Copied;
            check.lines.reset();
            check.unchangedByFirstPass = false;
            check.original = selections.at(index).result();
            // Example: in round 2, "zf0000042.c" is checked as "zc2zf0000042.c", apart from the
            // source's own copy and from earlier rounds' copies.
            check.scratchName = "zc" + QByteArray::number(round) + m_sources[index].scratchName;
            if (!putInCopy(scratch, check, *check.original))
                return false;
            indices.append(index);
        }
        // QSet iteration order is unspecified; sorting makes each pass take the files in source
        // order.
        std::sort(indices.begin(), indices.end());
        // pass 2: indent's messages were shown for the original already
        if (!runPass(checks, scratch, indices, 2))
            return false;
        SettlingLoop settling(scratch.fd(), m_report);
        if (!m_options.singlePass && !settle(checks, scratch, settling))
            return false;
        for (const std::size_t index : std::as_const(indices)) {
            const Source &check = checks[index];
            ChangeSelection &selection = selections.at(index);
            QByteArray settled = *check.original;
            int error = 0;
            // A check the runner failed on leaves the source NotFormatted. It then falls into the
            // widening below with the unformatted selection.
            if (check.state != Source::State::Copied) {
                m_sources[index].state = Source::State::NotFormatted; // named by runStylePass
            } else if (!check.unchangedByFirstPass &&
                       !readFileAt(scratch.fd(), check.scratchName, &settled, &error)) {
                m_report.message(check.path + ": cannot read the formatted copy: " + errnoText(error));
                return false;
            }
            // A rejected selection is widened by the settled text and checked again next round. It
            // takes everything when widening fails or on the last round, which also ends its
            // checking.
            if (check.state != Source::State::Copied || check.unsettled || check.codeKept ||
                !selection.accepts(settled)) {
                if (round == MaxRounds || !selection.widen(settled))
                    selection.takeEverything();
                if (!selection.takesEverything())
                    continue;
            }
            pending.remove(index);
        }
    }
    return true;
}

// One pass of indent over the copies of these sources, each with its style's options.
bool FormatRun::runPass(std::vector<Source> &sources, PrivateDirectory &scratch,
                        const QList<std::size_t> &indices, int pass)
{
    // Each style is one indent run over its own sources; a style with none of the indices returns
    // at once.
    for (int style = 0; style < int(m_styles.size()); ++style) {
        if (!runStylePass(sources, scratch, indices, pass, style))
            return false;
    }
    return true;
}

bool FormatRun::runStylePass(std::vector<Source> &sources, PrivateDirectory &scratch,
                             const QList<std::size_t> &indices, int pass, int style)
{
    FormatterRequest request;
    request.formatterPath = m_formatterPath;
    // every option is on the command line: no profile in the user's home or the working directory
    // changes the result, whoever runs it and wherever
    request.parameterText = QStringLiteral("-npro ") + m_styles[std::size_t(style)].parameterText;
    request.directoryDescriptor = scratch.fd();
    // Seconds to milliseconds; the widening to qint64 comes before the multiplication, so large
    // limits do not overflow int.
    request.timeLimitMilliseconds = qint64(m_options.timeLimitSeconds) * 1000;
    // Maps each scratch name indent reports back to the source's index in sources.
    QHash<QString, std::size_t> byName;
    for (const std::size_t index : indices) {
        if (sources[index].style != style)
            continue;
        const QString name = QString::fromLatin1(sources[index].scratchName);
        request.files.append(name);
        byName.insert(name, index);
    }
    if (request.files.isEmpty())
        return true;
    // The progress callback returns false to cancel the runner once a stop is requested.
    const FormatterRunResult result = FormatterRunner().run(request, [this](int done, int total) {
        m_report.progress("formatting", done, total);
        return !stopped();
    });
    m_report.clearProgress();
    // A cancelled or stopped run returns false without marking files; the caller turns that into
    // the stop status.
    if (result.cancelled || stopped())
        return false;
    if (pass == 1) {
        for (const QString &name : result.mixedLineEnds) {
            // Paths come from m_sources even for check copies, whose indices match, so messages
            // name the real file.
            m_report.message(m_sources[byName.value(name)].path +
                             ": warning: CRLF and LF line ends mixed; formatted as it is, indent leaves "
                             "each \\r at the start of the next line, check the result");
        }
    }

    // Only the first code change found for a source is kept; see keepForCode.
    for (const CodeKept &kept : result.codeKept)
        keepForCode(sources[byName.value(kept.name)], kept.change, pass);

    using Outcome = FormatterProcessResult::Outcome;
    for (const FormatterProcessResult &run : result.runs) {
        const bool finished = run.outcome == Outcome::Finished;
        // A clean run needs no message.
        if (finished && run.exitCode == 0)
            continue;
        // A run that ended with a warning still left its files formatted. Its files keep their
        // state and get only a warning.
        if (run.endedWithWarning()) {
            // later passes read indent's own output: its line numbers would only confuse
            if (pass == 1)
                showFormatterOutput(run, byName);
            warnOfParseProblems(run, byName);
            continue;
        }
        showFormatterOutput(run, byName);
        QByteArray why;
        switch (run.outcome) {
        case Outcome::FailedToStart:
            why = "indent could not start: " + run.errorString.toUtf8();
            break;
        case Outcome::Crashed:
            why = run.outputTooLarge ? run.errorString.toUtf8() : QByteArray("indent crashed");
            break;
        case Outcome::Cancelled:
            why = "cancelled";
            break;
        case Outcome::Finished:
            why = "indent failed with status " + QByteArray::number(run.exitCode);
            break;
        case Outcome::FileFailed:
            why = run.errorString.toUtf8();
            break;
        }
        // The runner names the copy it stopped on; the message names that copy's source instead.
        const QByteArray timedOutPath =
            run.timedOutFile.isEmpty() ? QByteArray() : m_sources[byName.value(run.timedOutFile)].path;
        // One indent process formats several files, so every file of a failed process is marked
        // NotFormatted with the same reason.
        for (const QString &name : run.files) {
            Source &source = sources[byName.value(name)];
            source.state = Source::State::NotFormatted;
            m_report.message(
                source.path + ": not formatted: " +
                (run.timedOut ? timeOutText(m_options.timeLimitSeconds,
                                            run.files.size() == 1 || name == run.timedOutFile, timedOutPath)
                              : why));
        }
        m_failed = true;
    }
    return true;
}

// A file whose code indent would change is left as it was in every mode, whatever a later pass or
// selection would do; reportCodeKept names it once, with the place and the tokens.
void FormatRun::keepForCode(Source &source, const CodeChange &change, int pass)
{
    // A source is kept for the first code change found; later ones would repeat the verdict.
    if (source.codeKept)
        return;
    source.codeKept = true;
    const QByteArray what =
        (change.inComment ? QByteArray("a comment's words would change: ") : QByteArray()) +
        change.description();
    // On pass 1 the line is the source's own. On later passes it is a line of indent's output, so
    // it is given in the words instead of as a path:line prefix.
    source.codeKeptWhy =
        pass == 1
            ? ":" + QByteArray::number(change.line) + ": not formatted: indent would change the code (" +
                  what + "); left as it is"
            : ": not formatted: indent would change the code when formatting its own output again (" + what +
                  ", line " + QByteArray::number(change.line) + " of that output); left as it is";
}

void FormatRun::reportCodeKept()
{
    for (const Source &source : m_sources) {
        if (source.codeKept)
            m_report.message(source.path + source.codeKeptWhy);
    }
}

// indent names the copies; its messages name the sources instead
void FormatRun::showFormatterOutput(const FormatterProcessResult &run,
                                    const QHash<QString, std::size_t> &byName)
{
    QStringList names = run.files;
    // Longest names first, so a name that is part of a longer one does not break it. "zf0000001.c"
    // inside "zc2zf0000001.c" is replaced only after the longer name was.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // split before the names go in: a name may hold a line feed
    for (QByteArray line : run.standardError.split('\n')) {
        for (const QString &name : names)
            line.replace(name.toLatin1(), m_sources[byName.value(name)].path);
        line = terminalSafe(line);
        // m_shownLines drops a line already shown by another process or pass.
        if (!line.trimmed().isEmpty() && !m_shownLines.contains(line)) {
            m_shownLines.insert(line);
            m_report.err(line + '\n');
        }
    }
}

void FormatRun::warnOfParseProblems(const FormatterProcessResult &run,
                                    const QHash<QString, std::size_t> &byName)
{
    QList<std::size_t> named;
    for (const QString &name : run.files) {
        // Warns for the files indent's messages name. When none is named, every file of the
        // process is warned about.
        if (run.standardError.contains(name.toLatin1()))
            named.append(byName.value(name));
    }
    if (named.isEmpty()) {
        for (const QString &name : run.files)
            named.append(byName.value(name));
    }
    for (const std::size_t index : named) {
        // m_warned keeps this to one warning per source across all passes.
        if (m_warned.contains(index))
            continue;
        m_warned.insert(index);
        m_report.message(m_sources[index].path +
                         ": warning: indent could not parse it cleanly (status 2); formatted, its code "
                         "checked unchanged, check the layout");
    }
}

// The saved style the options name, or with --style file the nearest .indent.pro of every source.
bool FormatRun::chooseStyles()
{
    // Set only by --infer: one style, named "inferred", for every source.
    if (m_options.parameterText) {
        m_styles.push_back(ChosenStyle{QStringLiteral("inferred"), *m_options.parameterText});
        return true;
    }
    if (!m_options.repositoryProfile) {
        const std::optional<StyleFileContent> styles = loadStyles(m_options, m_setup, m_report);
        if (!styles)
            return false;
        const std::optional<ChosenStyle> style = chooseStyle(*styles, m_options.style, m_report);
        if (!style)
            return false;
        m_styles.push_back(*style);
        return true;
    }
    // With --style file, each source gets the style of its nearest .indent.pro, added to m_styles.
    return assignRepositoryProfiles(m_sources, &m_styles, m_report);
}

int FormatRun::run()
{
    // These modes read only the style file and format nothing.
    if (m_options.mode == FormatOptions::Mode::ListStyles ||
        m_options.mode == FormatOptions::Mode::PrintProfile) {
        const std::optional<StyleFileContent> styles = loadStyles(m_options, m_setup, m_report);
        if (!styles)
            return FormatExit::Error;
        if (m_options.mode == FormatOptions::Mode::ListStyles) {
            listStyles(*styles, m_report);
            return m_report.outputComplete() ? FormatExit::Success : FormatExit::Error;
        }
        const std::optional<ChosenStyle> style = chooseStyle(*styles, m_options.style, m_report);
        if (!style)
            return FormatExit::Error;
        m_report.out(indentProfileText(style->name, style->parameterText));
        return m_report.outputComplete() ? FormatExit::Success : FormatExit::Error;
    }

    if (!collectSources(m_options, m_report, &m_sources, &m_trees))
        return FormatExit::Error;
    SourceExcludes excludes(m_options.excludes);
    // A lone standard input that is excluded, or whose ignore file cannot be read, is passed
    // through before any style is loaded.
    if (m_sources.size() == 1 && m_sources.front().fromStandardInput) {
        const SourceExcludes::Verdict verdict =
            excludes.verdictFor(m_sources.front(), lookAfresh(), m_report);
        if (verdict != SourceExcludes::Verdict::Kept)
            return passStandardInputThrough(verdict == SourceExcludes::Verdict::Excluded ? FormatExit::Success
                                                                                         : FormatExit::Error);
    }
    // Excludes are applied only after the single standard input case, so that case still gives the
    // buffer back.
    if (!excludes.dropExcluded(&m_sources, m_trees, m_report))
        return FormatExit::Error;
    if (!chooseStyles())
        return FormatExit::Error;
    reached(FormatStage::SourcesFound);
    // --lines applies the same ranges to every source.
    if (!m_options.lines.isEmpty()) {
        for (Source &source : m_sources)
            source.lines = m_options.lines;
    }
    const bool toOutput = m_options.mode == FormatOptions::Mode::Output;
    // Output names are checked for clashes before the output directory is prepared.
    if (toOutput && !outputNamesAreDistinct(m_sources, m_options.outputDirectory, m_report))
        return FormatExit::Error;
    Descriptor outputFd;
    if (toOutput) {
        outputFd = prepareOutputDirectory(m_options.outputDirectory, m_report);
        if (outputFd.get() < 0)
            return FormatExit::Error;
    }

    // The scratch directory's base is chosen with the total size of the sources.
    PrivateDirectory scratch(scratchBaseDirectory(m_setup, totalSize(m_sources)), ScratchPrefix::Format);
    if (!scratch.isValid()) {
        m_report.message("cannot create a scratch directory: " + scratch.errorString().toUtf8());
        return FormatExit::Error;
    }
    if (!copyIntoScratch(scratch) || !limitToChangedLines() || !format(scratch))
        return stopped() ? stopStatus() : FormatExit::Error;
    reached(FormatStage::Formatted);
    const int status = deliver(scratch, outputFd.get());
    // Asked after delivery, when every diff has been taken.
    const QString diffProblem = lineDiffProblem();
    if (!diffProblem.isEmpty())
        m_report.message("warning: libgit2 could not be loaded (" + diffProblem.toLocal8Bit() +
                         "); diffs and changed lines took whole files");
    return status;
}

// An excluded buffer goes back as it came, so that an editor may format every file alike; so does one
// whose ignore file cannot be read, with status.
int FormatRun::passStandardInputThrough(int status)
{
    QByteArray bytes;
    // A failed read still leaves the bytes with formatCommandMain when it keeps them.
    if (!takeStandardInput(m_sources.front(), &bytes))
        return FormatExit::Error;
    if (m_options.mode == FormatOptions::Mode::StandardOutput)
        m_report.out(bytes);
    // The buffer is written only in standard output mode; a stop still overrides the status.
    return stopped() ? stopStatus() : status;
}
