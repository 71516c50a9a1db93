/*
 * Runs one zabo-format command line. It parses the arguments and answers help and version itself.
 * When the mode counts or picks lines, it first checks that git's line diff loads. It then hands
 * the run to the infer command or to a FormatRun. When the run filters standard input for an
 * editor and input is not a terminal, standard output goes through a CountingDevice and the bytes
 * read are kept in the setup. A failure before any byte was written then returns the buffer
 * unchanged on standard output.
 */
#include "FormatCommand.h"

#include "AppLocations.h"
#include "FormatReporter.h"
#include "FormatRun.h"
#include "InferCommand.h"
#include "LineDiff.h"
#include "StandardInput.h"
#include "Startup.h"

#include <QIODevice>

#include <unistd.h>

namespace {

// Standard output as the run sees it, counting what went through: a failure after the first byte
// cannot give the buffer back any more.
class CountingDevice : public QIODevice
{
public:
    explicit CountingDevice(QIODevice &target)
        : m_target(target)
    {
        // Unbuffered, so each write reaches the target at once and written() is exact at the
        // moment the status is judged.
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 written() const { return m_written; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Only bytes the target accepted are counted; a negative result copies the target's error
        // text so the caller can see why.
        const qint64 done = m_target.write(data, size);
        if (done > 0)
            m_written += done;
        else if (done < 0)
            setErrorString(m_target.errorString());
        return done;
    }

private:
    QIODevice &m_target;
    qint64 m_written = 0;
};

int reportArgumentError(const QString &error, QIODevice &err)
{
    err.write(ProgramName + ": " + terminalSafe(error.toUtf8()) + "\nTry 'zabo-format --help' for more.\n");
    return FormatExit::Error;
}

} // namespace

QString defaultStyleFilePath()
{
    return locateAppFiles(ProgramDirectory(), standardUserDirectories()).configPath;
}

int runFormatCommand(const FormatOptions &options, const FormatSetup &setup, FormatStreams &streams)
{
    if (options.mode == FormatOptions::Mode::Help || options.mode == FormatOptions::Mode::Version) {
        Reporter reporter(streams);
        // The high 16 bits are the major number and the low 16 the minor: 0x00020005 prints "2.5".
        const quint32 version = programVersionValue();
        reporter.out(options.mode == FormatOptions::Mode::Help
                         ? formatUsage().toUtf8()
                         : ProgramName + ' ' + QByteArray::number(version >> 16) + '.' +
                               QByteArray::number(version & 0xFFFFu) + '\n');
        // A help or version text cut short by a failing stream is an error, not a success.
        return reporter.outputComplete() ? FormatExit::Success : FormatExit::Error;
    }
    // These modes depend on git's line diff. Loading it before anything else stops the run with no
    // file touched, rather than letting it answer differently.
    const bool countsOrPicksLines = options.mode == FormatOptions::Mode::Check ||
                                    options.mode == FormatOptions::Mode::Infer || !options.lines.isEmpty() ||
                                    !options.since.isEmpty();
    if (countsOrPicksLines) {
        if (const QString problem = loadLineDiff(); !problem.isEmpty()) {
            Reporter(streams).message(
                "libgit2 cannot be loaded (" + problem.toLocal8Bit() +
                "): --check, --infer, --lines and --since count and pick lines with "
                "git's line diff, and without it would answer otherwise; nothing was done");
            return FormatExit::Error;
        }
    }
    // Infer has its own driver; every other mode that reaches here is one FormatRun.
    if (options.mode == FormatOptions::Mode::Infer)
        return runInferCommand(options, setup, streams);
    return FormatRun(options, setup, streams).run();
}

int formatCommandMain(const QList<QByteArray> &arguments, const FormatSetup &setup, FormatStreams &streams)
{
    const ParsedFormatArguments parsed = parseFormatArguments(arguments);
    // a person at a terminal has no buffer to lose, and would only wait for the end of input
    if (!filtersStandardInput(arguments) || ::isatty(setup.standardInput) == 1) {
        // With no options, the argument error is reported and Error returned before any run
        // begins.
        if (!parsed.options)
            return reportArgumentError(parsed.error, streams.err);
        return runFormatCommand(*parsed.options, setup, streams);
    }

    // Counts what reaches the real standard output, so the code below knows whether the buffer can
    // still be given back.
    CountingDevice out(streams.out);
    FormatStreams counted{out, streams.err, streams.outIsTerminal, streams.errIsTerminal};
    QByteArray taken;
    FormatSetup keeping = setup;
    // The run reads standard input into this buffer rather than its own, so the bytes survive a
    // failure.
    keeping.standardInputTaken = &taken;
    const int status = parsed.options ? runFormatCommand(*parsed.options, keeping, counted)
                                      : reportArgumentError(parsed.error, streams.err);
    // Success and WouldChange are returned as they are. So is an Error after output began, since
    // replaying the input then would mix two texts.
    if (status != FormatExit::Error || out.written() > 0)
        return status;
    // An empty stopRequested function counts as never stopping.
    const auto stopped = [&setup] { return setup.stopRequested && setup.stopRequested(); };
    if (!giveBackStandardInput(setup.standardInput, taken, streams.out, stopped))
        streams.err.write(ProgramName + ": could not give standard input back unchanged\n");
    return FormatExit::Error;
}
