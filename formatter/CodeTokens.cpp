/*
 * Splits C and C++ text into tokens and comments, crossing line splices inside tokens and tracking
 * preprocessing directives so that header names, a function-like macro's '(' and each directive's
 * line end become tokens of their own. CodeLexer::next drives the work: it skips blanks and
 * splices, records comments through blockComment and lineComment, and hands each token's first
 * character to read. read picks the kind, finds the end with identifier, number, quoted, rawString
 * or punctuator, and queues the token through take. Tokens hold only offsets; tokenText and
 * commentBody rebuild their text without splices, and lexCode collects a whole lexing.
 */
#include "CodeTokens.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using Kind = CodeToken::Kind;

// 1: may continue an identifier (letters, digits, '_', '$', the bytes of UTF-8 sequences); 2: a digit;
// 4: a blank other than the line feed
constexpr std::array<quint8, 256> characterClasses()
{
    std::array<quint8, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || c >= 0x80;
        const bool digit = c >= '0' && c <= '9';
        // Digits get bit 1 too, so isIdentifierStart masks with 3 and wants exactly 1: 'a' gives 1
        // and passes, '7' gives 3 and fails. '\r' is a blank, so the '\r' of a "\r\n" line end is
        // skipped like a space.
        classes[size_t(c)] = quint8((letter || digit ? 1 : 0) | (digit ? 2 : 0) |
                                    (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' ? 4 : 0));
    }
    return classes;
}
constexpr std::array<quint8, 256> Classes = characterClasses();

bool isIdentifierContinuation(char c)
{
    return Classes[static_cast<unsigned char>(c)] & 1;
}

bool isDigit(char c)
{
    return Classes[static_cast<unsigned char>(c)] & 2;
}

bool isIdentifierStart(char c)
{
    return (Classes[static_cast<unsigned char>(c)] & 3) == 1;
}

bool isHorizontalBlank(char c)
{
    return Classes[static_cast<unsigned char>(c)] & 4;
}

// The suffixes the C++ library gives literals (C++14 to 20): the only ones without '_' that a compiler
// takes as part of a string or character literal.
bool isLibrarySuffix(QByteArrayView suffix)
{
    static const std::array<QByteArrayView, 12> suffixes{"h",  "min", "s",  "ms", "us", "ns",
                                                         "il", "i",   "if", "d",  "y",  "sv"};
    return std::find(suffixes.cbegin(), suffixes.cend(), suffix) != suffixes.cend();
}

// How many characters of c0 c1 c2 c3 the longest punctuator starting with c0 takes; 0 for none.
int punctuatorLength(char c0, char c1, char c2, char c3)
{
    switch (c0) {
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
    case ';':
    case '?':
    case '~':
    case ',':
        return 1;
    case '.':
        // ".*" is the pointer-to-member operator; ".." is two '.' tokens, since only three dots
        // make one.
        return c1 == '.' && c2 == '.' ? 3 : c1 == '*' ? 2 : 1;
    case ':':
        // ":>" is the digraph of ']'.
        return c1 == ':' || c1 == '>' ? 2 : 1;
    case '-':
        return c1 == '>' ? (c2 == '*' ? 3 : 2) : c1 == '-' || c1 == '=' ? 2 : 1;
    case '+':
        return c1 == '+' || c1 == '=' ? 2 : 1;
    case '&':
        return c1 == '&' || c1 == '=' ? 2 : 1;
    case '|':
        return c1 == '|' || c1 == '=' ? 2 : 1;
    case '*':
    case '/':
    case '^':
    case '=':
    case '!':
        return c1 == '=' ? 2 : 1;
    case '#':
        return c1 == '#' ? 2 : 1;
    case '%':
        if (c1 == ':')
            return c2 == '%' && c3 == ':' ? 4 : 2;
        return c1 == '=' || c1 == '>' ? 2 : 1;
    case '<':
        if (c1 == ':') // "<::" is "<" "::" unless ":>" or ":::" follows (C++11)
            return c2 == ':' && c3 != ':' && c3 != '>' ? 1 : 2;
        if (c1 == '<')
            return c2 == '=' ? 3 : 2;
        if (c1 == '=')
            return c2 == '>' ? 3 : 2;
        return c1 == '%' ? 2 : 1;
    case '>':
        if (c1 == '>')
            return c2 == '=' ? 3 : 2;
        return c1 == '=' ? 2 : 1;
    default:
        // 0 makes punctuator() return -1, and read() then takes the byte as an Other token.
        return 0;
    }
}

const QByteArray &emptyText()
{
    static const QByteArray empty("");
    return empty;
}

} // namespace

// A text over MaxLexedBytes is swapped for the empty text, so m_size is 0 and next() yields only
// the queued token and no comments.
CodeLexer::CodeLexer(const QByteArray &text)
    : m_text(text.size() > MaxLexedBytes ? emptyText() : text)
    , m_data(m_text.constData())
    , m_size(qint32(m_text.size()))
{
    if (text.size() > MaxLexedBytes) { // one token that no other text equals
        m_pending[0] = CodeToken{0, 0};
        m_pendingCount = 1;
    }
}

// From a backslash at pos: the offset past the line feed when only horizontal blanks come between,
// else -1. With a backslash at 10, blanks at 11 and 12 and a line feed at 13, it returns 14.
qint32 CodeLexer::spliceEnd(qint32 pos) const
{
    qint32 end = pos + 1;
    while (isHorizontalBlank(at(end)))
        ++end;
    return at(end) == '\n' ? end + 1 : -1;
}

// Crosses any run of splices and marks m_spliced when it crossed one; a backslash that starts no
// splice stays at pos.
qint32 CodeLexer::skip(qint32 pos)
{
    while (at(pos) == '\\') {
        const qint32 end = spliceEnd(pos);
        if (end < 0)
            break;
        pos = end;
        m_spliced = true;
    }
    return pos;
}

qint32 CodeLexer::blockComment(qint32 pos)
{
    // An unterminated comment keeps end at m_size and so takes the rest of the text.
    CodeComment comment{pos, m_size, true};
    for (qint32 p = after(after(pos)); p < m_size;) {
        const void *star = std::memchr(m_data + p, '*', size_t(m_size - p));
        if (!star)
            break;
        p = qint32(static_cast<const char *>(star) - m_data);
        const qint32 next = after(p);
        if (at(next) == '/') {
            comment.end = next + 1;
            break;
        }
        p = next;
    }
    m_comments.push_back(comment);
    return comment.end;
}

qint32 CodeLexer::lineComment(qint32 pos)
{
    // p starts just past the second '/', which after() finds across a splice.
    qint32 p = after(pos) + 1;
    for (;;) {
        const void *feed = std::memchr(m_data + p, '\n', size_t(m_size - p));
        p = feed ? qint32(static_cast<const char *>(feed) - m_data) : m_size;
        // a backslash and blanks before the line feed continue the comment
        qint32 q = p;
        // q walks back over the blanks before the line feed; q == pos stops it at the comment's
        // start.
        while (q > pos && isHorizontalBlank(at(q - 1)))
            --q;
        // The comment ends before its line feed, so next() still meets the line end and can close
        // a directive.
        if (p == m_size || q == pos || at(q - 1) != '\\')
            break;
        ++p;
    }
    m_comments.push_back({pos, p, false});
    return p;
}

qint32 CodeLexer::identifier(qint32 pos)
{
    qint32 p = pos;
    for (;;) {
        while (isIdentifierContinuation(at(p)))
            ++p;
        // A backslash continues the identifier only when it starts a splice; otherwise the
        // identifier ends at it.
        if (at(p) != '\\' || spliceEnd(p) < 0)
            return p;
        p = skip(p);
    }
}

qint32 CodeLexer::number(qint32 pos)
{
    qint32 p = after(pos);
    for (;;) {
        const char c = at(p);
        // An exponent letter takes a following sign, so "1e+5" and "0x1p-3" are one number while
        // "1+5" is three tokens. This test comes before the identifier one because 'e' and 'p' are
        // identifier bytes too.
        if (c == 'e' || c == 'E' || c == 'p' || c == 'P') {
            const qint32 next = after(p);
            p = at(next) == '+' || at(next) == '-' ? after(next) : next;
        } else if (isIdentifierContinuation(c) || c == '.') {
            p = after(p);
        } else if (c == '\'' && isIdentifierContinuation(at(after(p)))) {
            p = after(after(p));
        } else {
            return p;
        }
    }
}

qint32 CodeLexer::quoted(qint32 pos, char quote, CodeToken &token)
{
    qint32 p = after(pos);
    // pos is the opening quote. A backslash takes the next character with it, so an escaped quote
    // does not close; a line feed or the text's end leaves the literal unterminated, ending before
    // the line feed.
    while (p < m_size) {
        const char c = at(p);
        if (c == quote)
            return suffix(p + 1, token);
        if (c == '\n')
            break;
        if (c == '\\' && (p = after(p)) >= m_size)
            break;
        p = after(p);
    }
    token.terminated = false;
    return std::min(p, m_size);
}

qint32 CodeLexer::rawString(qint32 pos, CodeToken &token)
{
    // pos is at the opening quote; no splice counts inside the delimiters and the text
    qint32 p = pos + 1;
    // Reads the delimiter: no space, parenthesis, backslash, tab, vertical tab, form feed, line
    // feed or quote. p - pos counts the quote, so 17 at the '(' means 16 delimiter characters, the
    // most accepted.
    while (p < m_size && p - pos <= 17 && !std::strchr(" ()\\\t\v\f\n\"", at(p)))
        ++p;
    if (at(p) != '(' || p - pos > 17) { // no raw string after all, which a compiler reports
        token.terminated = false;
        // The bad literal ends at its line feed so that lexing goes on with the next line.
        const void *feed = std::memchr(m_data + pos, '\n', size_t(m_size - pos));
        return feed ? qint32(static_cast<const char *>(feed) - m_data) : m_size;
    }
    // For the delimiter ab, the closing is ")ab" and a quote, sought only past the '(' so the
    // opening cannot match it.
    const QByteArray closing = ')' + QByteArray(m_data + pos + 1, p - pos - 1) + '"';
    const qint32 close = qint32(m_text.indexOf(closing, p + 1));
    if (close < 0) {
        token.terminated = false;
        return m_size;
    }
    return suffix(close + qint32(closing.size()), token);
}

qint32 CodeLexer::suffix(qint32 pos, CodeToken &token)
{
    // Probing a suffix may cross splices that belong to no token; when no suffix is taken,
    // m_spliced gets back the literal's own value.
    const bool spliced = m_spliced;
    const qint32 p = skip(pos);
    if (!isIdentifierStart(at(p))) {
        m_spliced = spliced;
        return pos;
    }
    const qint32 end = identifier(p);
    CodeToken probe{p, end};
    probe.spliced = m_spliced;
    const QByteArray text =
        m_spliced ? tokenText(m_text, probe) : QByteArray::fromRawData(m_data + p, end - p);
    // ""sv and "x"_km take the suffix into the literal; with "x"abc the token ends at the quote
    // and abc is lexed next as an identifier.
    if (isLiteralSuffix(text)) {
        token.suffix = true;
        return end;
    }
    m_spliced = spliced;
    return pos;
}

qint32 CodeLexer::headerName(qint32 pos)
{
    // The name must close on its line; -1 makes read() lex the '<' as a punctuator instead.
    for (qint32 p = after(pos); p < m_size && at(p) != '\n'; p = after(p)) {
        if (at(p) == '>')
            return p + 1;
    }
    return -1;
}

qint32 CodeLexer::punctuator(qint32 pos)
{
    // up to four characters, past splices
    char chars[4] = {};
    qint32 ends[4] = {};
    qint32 p = pos;
    // Stopping at a line feed keeps a punctuator from crossing a line end; unfilled slots stay 0
    // and match nothing.
    for (int i = 0; i < 4 && p < m_size; ++i) {
        chars[i] = at(p);
        ends[i] = p + 1;
        if (chars[i] == '\n')
            break;
        p = after(p);
    }
    const int length = punctuatorLength(chars[0], chars[1], chars[2], chars[3]);
    // ends[length - 1] lies past the last character taken, so '-', a splice and '>' still make one
    // "->" ending after the '>'.
    return length > 0 ? ends[length - 1] : -1;
}

bool CodeLexer::isEncodingPrefix(qint32 begin, qint32 end, char quote, bool *raw)
{
    // The limit counts raw bytes, splices included.
    if ((quote != '"' && quote != '\'') || end - begin > 8)
        return false;
    CodeToken probe{begin, end};
    probe.spliced = m_spliced;
    const QByteArray word = tokenText(m_text, probe);
    *raw = quote == '"' && (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR");
    return *raw || word == "u8" || word == "u" || word == "U" || word == "L";
}

void CodeLexer::take(CodeToken token, qint32 end)
{
    token.end = end;
    token.spliced = m_spliced;
    if (m_inDirective) {
        // '#' or "%:" is token 0, the directive's name token 1 and the word after it token 2,
        // which read() checks for a header name or a macro name.
        if (m_directiveTokens == 1 && token.kind == Kind::Identifier) {
            const QByteArray name = tokenText(m_text, token);
            m_directive = isIncludeDirective(name) ? Directive::Include
                          : name == "define"       ? Directive::Define
                                                   : Directive::Other;
        }
        ++m_directiveTokens;
    }
    m_pending[m_pendingCount++] = token;
    m_pos = end;
}

// Reads the token whose first character is at pos into m_pending; it begins at begin.
void CodeLexer::read(qint32 pos, qint32 begin)
{
    // begin differs from pos only when next() crossed a splice right before the token.
    m_spliced = begin != pos;
    CodeToken token{begin, pos};
    const char c = at(pos);
    // m_lineStart survives blanks and comments, so a comment before '#' at a line's start still
    // opens a directive.
    if (m_lineStart && (c == '#' || (c == '%' && at(after(pos)) == ':'))) {
        m_inDirective = true;
        m_directiveTokens = 0;
        m_directive = Directive::Other;
    }
    m_lineStart = false;
    if (m_inDirective && m_directiveTokens == 2 && c == '<' && m_directive == Directive::Include) {
        if (const qint32 end = headerName(pos); end >= 0) {
            token.kind = Kind::HeaderName;
            return take(token, end);
        }
    }
    if (isIdentifierStart(c)) {
        const qint32 end = identifier(pos);
        const char quote = at(end);
        bool raw = false;
        if (isEncodingPrefix(pos, end, quote, &raw)) {
            token.prefix = quint8(end - pos);
            token.raw = raw;
            token.kind = quote == '"' ? Kind::String : Kind::Character;
            return take(token, raw ? rawString(end, token) : quoted(end, quote, token));
        }
        const bool macroName = m_inDirective && m_directiveTokens == 2 && m_directive == Directive::Define;
        token.kind = Kind::Identifier;
        take(token, end);
        // Only a '(' right after the name makes the macro function-like: it becomes a
        // MacroParameters token and m_pos passes it, so "#define f(x)" and "#define f (x)" lex
        // differently.
        if (macroName && quote == '(') {
            m_spliced = false;
            CodeToken parameters{end, end};
            parameters.kind = Kind::MacroParameters;
            take(parameters, end + 1);
        }
        return;
    }
    // A dot starts a number only before a digit: ".5" is a number, while "a.b" has a '.'
    // punctuator.
    if (isDigit(c) || (c == '.' && isDigit(at(after(pos))))) {
        m_spliced = begin != pos;
        token.kind = Kind::Number;
        return take(token, number(pos));
    }
    if (c == '"' || c == '\'') {
        token.kind = c == '"' ? Kind::String : Kind::Character;
        return take(token, quoted(pos, c, token));
    }
    if (const qint32 end = punctuator(pos); end >= 0) {
        token.kind = Kind::Punctuator;
        return take(token, end);
    }
    // Any other byte, such as '@' or a backslash that starts no splice, is a one-byte Other token.
    token.kind = Kind::Other;
    take(token, pos + 1);
}

bool CodeLexer::next(CodeToken *token)
{
    // Queued tokens go out in order; only when all are taken does the scan go on, until read()
    // queues one or two tokens or a line end queues a DirectiveEnd.
    if (m_pendingTaken == m_pendingCount) {
        m_pendingTaken = m_pendingCount = 0;
        while (m_pendingCount == 0 && m_pos < m_size) {
            qint32 pos = m_pos;
            while (isHorizontalBlank(at(pos)))
                ++pos;
            m_spliced = false;
            const qint32 splice = pos;
            pos = skip(pos);
            const char c = at(pos);
            if (pos >= m_size) {
                m_pos = m_size;
            } else if (c == '\n') {
                m_pos = pos + 1;
                m_lineStart = true;
                if (m_inDirective) {
                    m_inDirective = false;
                    // An empty DirectiveEnd at the line feed closes the directive so its line end
                    // counts as code; other line feeds yield nothing.
                    m_pending[m_pendingCount++] = CodeToken{pos, pos, Kind::DirectiveEnd};
                }
            } else if (isHorizontalBlank(c)) {
                // Blanks after a splice: scanning again from them resets m_spliced, so the next
                // token does not begin at the splice.
                m_pos = pos;
            } else if (c == '/' && (at(after(pos)) == '*' || at(after(pos)) == '/')) {
                m_pos = at(after(pos)) == '*' ? blockComment(pos) : lineComment(pos);
            } else {
                // a token straight after a line splice begins with it, as compilers place it
                read(pos, m_spliced ? splice : pos);
            }
        }
        // A directive on a last line without a line feed still ends with a DirectiveEnd at m_size.
        if (m_pendingCount == 0 && m_inDirective) {
            m_inDirective = false;
            m_pending[m_pendingCount++] = CodeToken{m_size, m_size, Kind::DirectiveEnd};
        }
        if (m_pendingCount == 0)
            return false;
    }
    *token = m_pending[m_pendingTaken++];
    return true;
}

bool isLiteralSuffix(QByteArrayView suffix)
{
    // Any word starting with '_' counts, as do the library's suffixes.
    return suffix.startsWith('_') || isLibrarySuffix(suffix);
}

bool isIdentifierByte(char c)
{
    return isIdentifierContinuation(c);
}

bool isIncludeDirective(QByteArrayView name)
{
    return name == "include" || name == "include_next" || name == "import";
}

bool isCodeBlank(char c)
{
    return c == '\n' || isHorizontalBlank(c);
}

bool isLineSpliceAt(QByteArrayView text, qsizetype at)
{
    qsizetype p = at + 1;
    while (p < text.size() && isHorizontalBlank(text[p]))
        ++p;
    // text[at] must lie within text.
    return text[at] == '\\' && p < text.size() && text[p] == '\n';
}

CodeLexing lexCode(const QByteArray &text)
{
    CodeLexing lexing;
    CodeLexer lexer(text);
    CodeToken token;
    while (lexer.next(&token))
        lexing.tokens.push_back(token);
    // Read after next() returned false, when every comment has been recorded.
    lexing.comments = lexer.comments();
    return lexing;
}

namespace {

// text[begin, end) with its line splices taken out.
QByteArray withoutSplices(const QByteArray &text, qsizetype begin, qsizetype end)
{
    QByteArray out;
    out.reserve(end - begin);
    for (qsizetype p = begin; p < end; ++p) {
        if (text[p] == '\\') {
            qsizetype q = p + 1;
            while (q < end && isHorizontalBlank(text[q]))
                ++q;
            // A splice is taken out only when its line feed lies before end; otherwise the
            // backslash is kept.
            if (q < end && text[q] == '\n') {
                p = q;
                continue;
            }
        }
        out += text[p];
    }
    return out;
}

} // namespace

QByteArray tokenText(const QByteArray &text, const CodeToken &token)
{
    if (!token.spliced)
        return text.sliced(token.begin, token.end - token.begin);
    if (!token.raw)
        return withoutSplices(text, token.begin, token.end);
    // a raw string keeps its splices between the quotes
    const qsizetype quote = text.indexOf('"', token.begin);
    return withoutSplices(text, token.begin, quote) + text.sliced(quote, token.end - quote);
}

QByteArray commentBody(const QByteArray &text, const CodeComment &comment)
{
    QByteArray body = withoutSplices(text, comment.begin, comment.end);
    body.remove(0, 2);
    if (comment.block && body.endsWith("*/"))
        body.chop(2);
    return body;
}

int lineAt(const QByteArray &text, qsizetype offset)
{
    // Lines count from 1 and offsets past the end are clamped: offset 0 gives 1, an offset just
    // past the first line feed gives 2.
    return int(QByteArrayView(text).first(std::min(offset, text.size())).count('\n')) + 1;
}
