#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// One preprocessing token of C or C++ as the compilers' lexers split a text: encoding prefixes, raw
// strings, digit separators and user-defined literal suffixes belong to their literal, and a line
// splice (backslash, newline) may sit anywhere inside a token.
struct CodeToken
{
    enum class Kind : quint8 {
        Identifier,
        Number,    // a pp-number: "1'000", "0b1010", "128ms" and "1.5_km" are one each
        String,    // with its prefix and suffix: u8"x", R"d(x)d", "x"sv
        Character, // u'x', 'ab'
        HeaderName,
        Punctuator,
        // the "(" right after a #define's name: a function-like macro, which a blank would make
        // object-like
        MacroParameters,
        DirectiveEnd, // where a preprocessing directive's line ends: empty
        Other,        // a byte no token starts with, such as a stray backslash
    };
    qint32 begin = 0; // bytes of the text, line splices included
    qint32 end = 0;
    Kind kind = Kind::Other;
    bool spliced = false; // holds a line splice, which its text leaves out
    // Strings and characters: the encoding prefix's length (u8"": 2; R and its prefix for raw strings),
    // and whether a suffix follows the closing quote.
    quint8 prefix = 0;
    bool raw = false;
    bool suffix = false;
    bool terminated = true; // a quote without its closing partner runs to the end of its line
};

struct CodeComment
{
    qint32 begin = 0; // from "/*" or "//" to past "*/" or the end of the line
    qint32 end = 0;
    bool block = false;
};

// The largest text the lexer splits: no source or result comes near it.
constexpr qsizetype MaxLexedBytes = 0x7ffffff0;

// Reads the tokens of a text one at a time, and collects its comments on the way. Directives get a
// DirectiveEnd after their last token; "#include <a//b.h>" holds one HeaderName. The text must stay
// alive and unchanged while the lexer reads it; one above MaxLexedBytes reads as one Other token.
class CodeLexer
{
public:
    explicit CodeLexer(const QByteArray &text);

    // The next token outside comments; false at the end of the text.
    bool next(CodeToken *token);
    // The comments passed so far: all of them once next() said false.
    const std::vector<CodeComment> &comments() const { return m_comments; }

private:
    char at(qint32 pos) const { return m_data[pos]; } // the text ends with a NUL
    qint32 spliceEnd(qint32 pos) const;
    qint32 skip(qint32 pos);
    qint32 after(qint32 pos) { return skip(pos + 1); }

    qint32 blockComment(qint32 pos);
    qint32 lineComment(qint32 pos);
    qint32 identifier(qint32 pos);
    qint32 number(qint32 pos);
    qint32 quoted(qint32 pos, char quote, CodeToken &token);
    qint32 rawString(qint32 pos, CodeToken &token);
    qint32 suffix(qint32 pos, CodeToken &token);
    qint32 headerName(qint32 pos);
    qint32 punctuator(qint32 pos);
    bool isEncodingPrefix(qint32 begin, qint32 end, char quote, bool *raw);
    void read(qint32 pos, qint32 begin);
    void take(CodeToken token, qint32 end);

    QByteArray m_text; // shares the caller's bytes
    const char *m_data;
    qint32 m_size;
    qint32 m_pos = 0;
    bool m_spliced = false;
    bool m_lineStart = true;
    bool m_inDirective = false;
    int m_directiveTokens = 0; // tokens of the directive so far, "#" included
    enum class Directive : quint8 { Other, Include, Define } m_directive = Directive::Other;
    CodeToken m_pending[2];
    int m_pendingCount = 0;
    int m_pendingTaken = 0;
    std::vector<CodeComment> m_comments;
};

struct CodeLexing
{
    std::vector<CodeToken> tokens;
    std::vector<CodeComment> comments;
};

// Whether an identifier right after a literal's closing quote belongs to the literal, as compilers
// read it: one that starts with '_', or a suffix of the C++ library ("sv", "ms", "if"...).
bool isLiteralSuffix(QByteArrayView suffix);

// Whether c may continue an identifier: letters, digits, '_', '$' and the bytes of UTF-8 sequences.
bool isIdentifierByte(char c);

// Whether a directive of this name takes a header name, <stdio.h>, after it.
bool isIncludeDirective(QByteArrayView name);

// Whether c is a blank between tokens: the line feed, space, tab, vertical tab, form feed, return.
bool isCodeBlank(char c);

// Whether the backslash at at, with only blanks other than the line feed after it, ends its line: a
// line splice, which joins the two lines before anything is lexed.
bool isLineSpliceAt(QByteArrayView text, qsizetype at);

// Every token and comment of text at once.
CodeLexing lexCode(const QByteArray &text);

// What a token reads as once its line splices are gone.
QByteArray tokenText(const QByteArray &text, const CodeToken &token);

// A comment's text between its delimiters, line splices removed.
QByteArray commentBody(const QByteArray &text, const CodeComment &comment);

// The 1-based line of text that holds the byte at offset.
int lineAt(const QByteArray &text, qsizetype offset);
