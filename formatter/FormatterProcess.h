#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QProcess;

// How every indent process of the program is set up before it starts.
struct FormatterLaunch
{
    FormatterLaunch(const QString &formatter, const QStringList &formatterArguments,
                    const QProcessEnvironment &formatterEnvironment)
        : program(formatter)
        , arguments(formatterArguments)
        , environment(formatterEnvironment)
    {}

    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    // The directory it works in: entered by descriptor in the child, so that a path swapped meanwhile
    // cannot send it elsewhere; else by path (a private scratch directory); else the caller's.
    int directoryDescriptor = -1;
    QString workingDirectory;
    qint64 writtenFileLimit = 0;     // no file it writes grows past it; 0 for none
    bool readsStandardInput = false; // the caller writes its input to it; else it reads nothing
    bool standardOutputDiscarded = false;
};

// process, ready to start as launch says.
void prepareFormatterProcess(QProcess &process, const FormatterLaunch &launch);

// For a child between fork and exec (async-signal-safe): no file it writes grows past bytes; the write
// that would fails, and the process ends on SIGXFSZ.
void limitWrittenFileSize(qint64 bytes);
