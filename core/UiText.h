#pragma once

#include <QString>

// The program's own messages and captions, written in UTF-8 in its sources.
inline QString uiText(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// text with what would break a message's lines or hide in it written as escapes: control characters as
// \xHH, line and paragraph separators as \uXXXX.
QString withControlsShown(const QString &text);
