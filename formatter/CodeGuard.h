#pragma once

#include "CodeTokens.h"

#include <QByteArray>

#include <optional>
#include <vector>

// Where a formatted text's code differs from its source's: the first token outside comments, or the
// first word of a comment, that is not the source's.
struct CodeChange
{
    int line = 0;      // in the source
    QByteArray before; // the source's text there, on one line
    QByteArray after;  // the result's; empty when the source's text is gone from the code
    bool inComment = false;

    // u8"café" would become u8 "café"
    QByteArray description() const;
};

// The first change of code from source to result: the tokens outside comments must be the source's,
// in order (a directive's line end and a function-like macro's parenthesis count), and the comments
// must hold the source's words, in order; blanks and the stars that lead a comment's lines may differ.
// Where indent only moved blanks, a walk over the characters proves it (onlyLayoutDiffers); otherwise
// both texts are lexed, which also describes the change.
std::optional<CodeChange> firstCodeChange(const QByteArray &source, const QByteArray &result);

// The same answer from the tokens alone, always lexing both texts.
std::optional<CodeChange> firstTokenChange(const QByteArray &source, const QByteArray &result);

// Whether text may hold a literal that ShieldedSource shields: always true when it does (a prefix, a
// raw string, a suffix, a digit separator, a number indent cannot read, a line splice anywhere), and
// for some texts that do not. A cheap scan that spares most C a lexing before indent runs.
bool mayHoldShieldedLiteral(QByteArrayView text);

// How many literals of text a lexing finds that ShieldedSource shields: what mayHoldShieldedLiteral
// stands in for.
int shieldedLiteralCount(const QByteArray &text);

// A source prepared for indent, whose lexer splits what C11 and C++ lex as one literal: an encoding
// prefix (u8"", u'', U""), a raw string, a digit separator (1'000), a binary or other number it does not
// know (0b1010, 128ms, 1.5_km) and a suffix (""sv). Each such literal is replaced by a placeholder of
// its kind and length ("xxxx", 'xx', 1111) that indent keeps whole. restore() puts the literals back
// into indent's text, splits again the ">>" that indent makes of "> >", and proves the outcome with
// firstCodeChange.
class ShieldedSource
{
public:
    explicit ShieldedSource(const QByteArray &source);

    const QByteArray &source() const { return m_source; }
    // What indent gets: the source with its placeholders.
    const QByteArray &input() const { return m_input; }
    int shieldedCount() const { return int(m_literals.size()); }

    struct Restored
    {
        QByteArray text; // the result to use: indent's text with the literals back, when change is empty
        std::optional<CodeChange> change;
        bool ok() const { return !change.has_value(); }
    };
    // formatted: indent's text for input().
    Restored restore(const QByteArray &formatted) const;

private:
    struct Literal
    {
        std::size_t token = 0; // its placeholder's index among input()'s tokens
        QByteArray text;       // the source's bytes
        CodeToken::Kind kind = CodeToken::Kind::Other;
        qint32 placeholderLength = 0;
    };

    bool placeholdersStandAlone(const CodeLexing &input) const;

    QByteArray m_source;
    QByteArray m_input;
    CodeLexing m_inputLexing; // input's tokens and comments, read once when m_lexed
    bool m_lexed = false;
    std::vector<Literal> m_literals;
};
