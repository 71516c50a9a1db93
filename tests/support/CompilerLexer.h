#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// clang's own lexer as an oracle for C and C++ tokens: `clang -cc1 -dump-raw-tokens` in C++20, which
// knows every literal form (encoding prefixes, raw strings, digit separators, user-defined suffixes)
// and every line splice.
struct CompilerToken
{
    QByteArray kind; // clang's name: raw_identifier, numeric_constant, l_paren, comment, unknown ...
    QByteArray text; // with its line splices removed; empty when clang's dump cannot be read back
    int line = 0;
    int column = 0; // 1-based, in bytes
};

struct CompilerLexing
{
    QString error;               // why there are no tokens; empty when clang ran
    QList<CompilerToken> tokens; // blanks and comments left out
    QList<CompilerToken> comments;
};

// clang on PATH, or empty.
QString compilerLexer();

// The tokens of each file, lexed by as few runs of clang as the files allow.
QHash<QString, CompilerLexing> compilerTokens(const QStringList &paths);
// The same for texts, written to scratch files in directory.
QList<CompilerLexing> compilerTokensOf(const QByteArrayList &texts, const QString &directory);

// What code-guard tests read: a sample of the headers installed on this machine (C headers below
// /usr/include, libstdc++'s and Qt's), every stride-th of each, sorted, so that every run reads the
// same files; at most limit of each kind.
QStringList installedCHeaders(int stride, int limit);
QStringList installedCppHeaders(int stride, int limit);
