#pragma once

#include <QByteArrayView>

// Whether result is source with only its layout changed, read character by character without lexing:
// the same characters outside blanks, in order; literals byte for byte; blanks added or taken away only
// where no token can begin or end differently (between "x" and "=", not between "-" and ">" or
// "1" and "e"); in a comment, blanks kept between its words; directives and line comments ending on the
// same characters; and line splices as they were.
//
// True only when the two texts hold the same tokens and the same comment words. False when they may
// not, and also for much that a lexer would accept (a raw string, "> >" made ">>", a comment whose
// leading stars change): callers then ask firstCodeChange, which reads tokens. Several times faster than
// lexing both texts, so that the proof of indent's usual result costs little.
bool onlyLayoutDiffers(QByteArrayView source, QByteArrayView result);
