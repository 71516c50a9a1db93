/*
 * Sets up a QProcess for the formatter from a FormatterLaunch: program, arguments, environment and
 * working directory, with the null device standing in for standard input or output where the
 * launch asks. Only a directory descriptor or a positive file limit installs a child-side
 * modifier; it enters the directory and lowers RLIMIT_FSIZE after fork, before exec.
 */
#include "FormatterProcess.h"

#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

void prepareFormatterProcess(QProcess &process, const FormatterLaunch &launch)
{
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    process.setProcessEnvironment(launch.environment);
    if (!launch.workingDirectory.isEmpty())
        process.setWorkingDirectory(launch.workingDirectory);
    if (!launch.readsStandardInput)
        process.setStandardInputFile(QProcess::nullDevice());
    if (launch.standardOutputDiscarded)
        process.setStandardOutputFile(QProcess::nullDevice());
    const int directory = launch.directoryDescriptor;
    const qint64 limit = launch.writtenFileLimit;
    // Without a descriptor or a limit no modifier is installed, so the child needs no work between
    // fork and exec.
    if (directory < 0 && limit <= 0)
        return;
    // runs in the child between fork and exec: only async-signal-safe calls
    process.setChildProcessModifier([directory, limit] {
        // A failed fchdir ends the child with status 127 before exec, so the formatter never runs
        // in the parent's directory.
        if (directory >= 0 && ::fchdir(directory) != 0)
            ::_exit(127);
        if (limit > 0)
            limitWrittenFileSize(limit);
    });
}

void limitWrittenFileSize(qint64 bytes)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // Only the soft limit changes, and only while it stays below a finite hard limit: with a hard
    // limit of 1000 and bytes 5000, the soft limit keeps its old value.
    if (limit.rlim_max == RLIM_INFINITY || rlim_t(bytes) < limit.rlim_max)
        limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
