#include "CodeGuard.h"

#include "LayoutChange.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

namespace {

using Kind = CodeToken::Kind;

constexpr qsizetype ShownBytes = 60;
// How far the description of a change looks for where the two texts agree again.
constexpr std::size_t LookAhead = 16;

QByteArrayView spanOf(const QByteArray &text, const CodeToken &token)
{
    return QByteArrayView(text).sliced(token.begin, token.end - token.begin);
}

bool sameToken(const QByteArray &a, const CodeToken &x, const QByteArray &b, const CodeToken &y)
{
    if (x.kind != y.kind)
        return false;
    if (!x.spliced && !y.spliced)
        return spanOf(a, x) == spanOf(b, y);
    return tokenText(a, x) == tokenText(b, y);
}

// text[begin, end) on one line for a message: line breaks shown as "\n", other control bytes as "\xNN",
// blanks around a line break dropped, at most ShownBytes.
QByteArray shown(QByteArrayView text, qsizetype begin, qsizetype end)
{
    QByteArray out;
    for (qsizetype p = begin; p < end && out.size() < ShownBytes; ++p) {
        const char c = text[p];
        if (c == '\n' || c == '\r') {
            while (out.endsWith(' ') || out.endsWith('\t'))
                out.chop(1);
            if (!out.endsWith("\\n"))
                out += "\\n";
            while (p + 1 < end && isCodeBlank(text[p + 1]))
                ++p;
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            out += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            out += c;
        }
    }
    if (out.size() >= ShownBytes)
        out = out.left(ShownBytes) + "...";
    return out;
}

// The first count tokens of text, or all it has.
std::vector<CodeToken> leadingTokens(const QByteArray &text, std::size_t count)
{
    std::vector<CodeToken> tokens;
    tokens.reserve(std::min<std::size_t>(count, std::size_t(text.size() / 6) + 16));
    CodeLexer lexer(text);
    CodeToken token;
    while (tokens.size() < count && lexer.next(&token))
        tokens.push_back(token);
    return tokens;
}

// Describes the first difference of two texts' tokens, at index, with the tokens around it.
class TokenDifference
{
public:
    // Both texts are read only as far as the description looks past index.
    TokenDifference(const QByteArray &source, const QByteArray &result, std::size_t index)
        : m_source(source)
        , m_result(result)
        , m_tokens(leadingTokens(source, index + 2 * LookAhead + 2))
        , m_others(leadingTokens(result, index + 2 * LookAhead + 2))
        , m_index(index)
    {}

    CodeChange describe() const;

private:
    QByteArray sourceText(std::size_t i) const
    {
        return i < m_tokens.size() ? tokenText(m_source, m_tokens[i]) : QByteArray();
    }
    QByteArray resultText(std::size_t i) const
    {
        return i < m_others.size() ? tokenText(m_result, m_others[i]) : QByteArray();
    }
    bool agreeFrom(std::size_t sourceIndex, std::size_t resultIndex) const;
    bool regroup(std::size_t *sourceLast, std::size_t *resultLast) const;
    CodeChange change(std::size_t sourceFirst, std::size_t sourceEnd, std::size_t resultFirst,
                      std::size_t resultEnd) const;

    const QByteArray &m_source;
    const QByteArray &m_result;
    const std::vector<CodeToken> m_tokens;
    const std::vector<CodeToken> m_others;
    std::size_t m_index;
};

bool TokenDifference::agreeFrom(std::size_t sourceIndex, std::size_t resultIndex) const
{
    for (std::size_t k = 0; k < 2; ++k) {
        const std::size_t s = sourceIndex + k;
        const std::size_t r = resultIndex + k;
        if (s >= m_tokens.size() || r >= m_others.size())
            return s >= m_tokens.size() && r >= m_others.size();
        if (!sameToken(m_source, m_tokens[s], m_result, m_others[r]))
            return false;
    }
    return true;
}

// Whether the tokens from m_index on read alike on both sides once their blanks go ("u8" "\"x\"" for
// u8"x", ">>" for "> >"): then sourceLast and resultLast are the last tokens of each side that do.
bool TokenDifference::regroup(std::size_t *sourceLast, std::size_t *resultLast) const
{
    std::size_t s = m_index;
    std::size_t r = m_index;
    QByteArray before = sourceText(s);
    QByteArray after = resultText(r);
    for (std::size_t step = 0; step < LookAhead && before != after; ++step) {
        if (before.size() <= after.size() && s + 1 < m_tokens.size())
            before += sourceText(++s);
        else if (r + 1 < m_others.size())
            after += resultText(++r);
        else
            break;
    }
    *sourceLast = s;
    *resultLast = r;
    return before == after && !before.isEmpty() && (s > m_index || r > m_index);
}

CodeChange TokenDifference::change(std::size_t sourceFirst, std::size_t sourceEnd, std::size_t resultFirst,
                                   std::size_t resultEnd) const
{
    CodeChange change;
    change.line =
        m_tokens.empty() ? 1 : lineAt(m_source, m_tokens[std::min(sourceFirst, m_tokens.size() - 1)].begin);
    if (sourceEnd > sourceFirst)
        change.before = shown(m_source, m_tokens[sourceFirst].begin, m_tokens[sourceEnd - 1].end);
    if (resultEnd > resultFirst)
        change.after = shown(m_result, m_others[resultFirst].begin, m_others[resultEnd - 1].end);
    return change;
}

CodeChange TokenDifference::describe() const
{
    const std::size_t i = m_index;
    if (i >= m_tokens.size()) { // the result goes on past the source's last token
        return change(m_tokens.size(), m_tokens.size(), i, std::min(i + LookAhead, m_others.size()));
    }
    const bool macro = (m_tokens[i].kind == Kind::MacroParameters ||
                        (i < m_others.size() && m_others[i].kind == Kind::MacroParameters)) &&
                       i > 0;
    if (macro) // "F(a)" against "F (a)": the name with it
        return change(i - 1, i + 1, i - 1, std::min(i + 1, m_others.size()));
    std::size_t sourceLast = i;
    std::size_t resultLast = i;
    if (regroup(&sourceLast, &resultLast)) {
        // a line end alone shows nothing: the token before it with it
        const bool lineEnd = m_tokens[i].kind == Kind::DirectiveEnd ||
                             (i < m_others.size() && m_others[i].kind == Kind::DirectiveEnd);
        const std::size_t first = lineEnd && i > 0 ? i - 1 : i;
        return change(first, sourceLast + 1, first, resultLast + 1);
    }
    for (std::size_t k = 1; k <= LookAhead; ++k) {
        if (agreeFrom(i + k, i)) // the source's tokens i .. i+k-1 are gone
            return change(i, i + k, i, i);
        if (agreeFrom(i, i + k)) { // the result holds tokens the source does not
            CodeChange added = change(i, i, i, i + k);
            added.before = shown(m_source, m_tokens[i].begin, m_tokens[i].end);
            added.after += ' ' + added.before;
            return added;
        }
    }
    return change(i, i + 1, i, std::min(i + 6, m_others.size()));
}

} // namespace

QByteArray CodeChange::description() const
{
    if (after.isEmpty())
        return before + " would be lost";
    if (before.isEmpty())
        return after + " would be added";
    return before + " would become " + after;
}

namespace {

// The words of a text's comments, one after another: what blanks separate, less the runs of stars that
// a formatter puts at the start of a comment's lines.
class CommentWords
{
public:
    CommentWords(const QByteArray &text, const std::vector<CodeComment> &comments)
        : m_text(text)
        , m_comments(comments)
    {}

    // false at the end
    bool next(QByteArrayView *word, qsizetype *offset)
    {
        for (;;) {
            while (m_pos < m_body.size() && isCodeBlank(m_body[m_pos]))
                ++m_pos;
            if (m_pos < m_body.size()) {
                qsizetype end = m_pos;
                while (end < m_body.size() && !isCodeBlank(m_body[end]))
                    ++end;
                *word = m_body.sliced(m_pos, end - m_pos);
                m_pos = end;
                if (word->count('*') == word->size())
                    continue;
                *offset = m_offset;
                return true;
            }
            if (m_comment >= m_comments.size())
                return false;
            takeComment(m_comments[m_comment++]);
        }
    }

private:
    // Most comments hold no line splice: their words are read in place, without a copy.
    void takeComment(const CodeComment &comment)
    {
        const QByteArrayView span = QByteArrayView(m_text).sliced(comment.begin, comment.end - comment.begin);
        if (span.contains('\\')) { // a splice, perhaps
            m_copy = commentBody(m_text, comment);
            m_body = m_copy;
        } else {
            m_body = span.sliced(2);
            if (comment.block && m_body.endsWith("*/"))
                m_body.chop(2);
        }
        m_offset = comment.begin;
        m_pos = 0;
    }

    const QByteArray &m_text;
    const std::vector<CodeComment> &m_comments;
    std::size_t m_comment = 0;
    QByteArray m_copy;
    QByteArrayView m_body;
    qsizetype m_pos = 0;
    qsizetype m_offset = 0;
};

std::optional<CodeChange> firstCommentChange(const QByteArray &source,
                                             const std::vector<CodeComment> &comments,
                                             const QByteArray &result,
                                             const std::vector<CodeComment> &otherComments)
{
    CommentWords before(source, comments);
    CommentWords after(result, otherComments);
    for (;;) {
        QByteArrayView word;
        QByteArrayView other;
        qsizetype offset = 0;
        qsizetype otherOffset = 0;
        const bool more = before.next(&word, &offset);
        const bool otherMore = after.next(&other, &otherOffset);
        if (!more && !otherMore)
            return std::nullopt;
        if (more && otherMore && word == other)
            continue;
        CodeChange change;
        change.inComment = true;
        change.line = lineAt(source, more ? offset : source.size());
        if (more)
            change.before = shown(word, 0, word.size());
        if (otherMore)
            change.after = shown(other, 0, other.size());
        return change;
    }
}

// Both texts' tokens side by side; then their comments' words.
std::optional<CodeChange> compareFrom(const QByteArray &source, CodeLexer &tokens, const QByteArray &result,
                                      CodeLexer &others, std::size_t index)
{
    CodeToken token;
    CodeToken other;
    for (;; ++index) {
        const bool more = tokens.next(&token);
        const bool otherMore = others.next(&other);
        if (!more && !otherMore)
            break;
        if (more != otherMore || !sameToken(source, token, result, other))
            return TokenDifference(source, result, index).describe();
    }
    return firstCommentChange(source, tokens.comments(), result, others.comments());
}

} // namespace

std::optional<CodeChange> firstCodeChange(const QByteArray &source, const QByteArray &result)
{
    if (onlyLayoutDiffers(source, result))
        return std::nullopt;
    return firstTokenChange(source, result);
}

std::optional<CodeChange> firstTokenChange(const QByteArray &source, const QByteArray &result)
{
    CodeLexer tokens(source);
    CodeLexer others(result);
    return compareFrom(source, tokens, result, others, 0);
}

namespace {

// Whether indent's own lexer reads a number whole: decimal, octal and hexadecimal integers and
// floating constants with the suffixes of C90 (u, l, f). It splits "0b1010", "1'000" and "128ms".
bool indentReadsNumber(QByteArrayView number)
{
    qsizetype p = 0;
    const qsizetype n = number.size();
    const bool hex = n > 1 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X');
    const auto digit = [hex](char c) {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    if (hex)
        p = 2;
    while (p < n && (digit(number[p]) || number[p] == '.'))
        ++p;
    const char exponent = hex ? 'p' : 'e';
    if (p < n && (number[p] == exponent || number[p] == exponent - 32)) {
        ++p;
        if (p < n && (number[p] == '+' || number[p] == '-'))
            ++p;
        while (p < n && number[p] >= '0' && number[p] <= '9')
            ++p;
    }
    while (p < n && std::strchr("uUlLfF", number[p]))
        ++p;
    return p == n;
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// From the opening quote at at to past its closing one (or to the line feed of one left open); -1
// when the literal holds a line splice.
qsizetype quotedEnd(QByteArrayView text, qsizetype at)
{
    const char quote = text[at];
    qsizetype p = at + 1;
    while (p < text.size() && text[p] != quote && text[p] != '\n') {
        if (text[p] == '\\') {
            if (isLineSpliceAt(text, p))
                return -1;
            ++p;
        }
        ++p;
    }
    return p < text.size() && text[p] == quote ? p + 1 : p;
}

// A pp-number from at: digits, letters, '.', exponents with their sign; -1 at a digit separator.
qsizetype numberEnd(QByteArrayView text, qsizetype at)
{
    qsizetype p = at;
    while (p < text.size()) {
        const char c = text[p];
        if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && p + 1 < text.size() &&
            (text[p + 1] == '+' || text[p + 1] == '-'))
            p += 2;
        else if (isIdentifierByte(c) || c == '.')
            ++p;
        else if (c == '\'' && p + 1 < text.size() && isIdentifierByte(text[p + 1]))
            return -1;
        else
            break;
    }
    return p;
}

bool needsShield(const QByteArray &text, const CodeToken &token)
{
    if (!token.terminated)
        return false;
    switch (token.kind) {
    case Kind::String:
    case Kind::Character: {
        const bool wide = token.prefix == 1 && text[token.begin] == 'L' && !token.raw;
        return token.spliced || token.raw || token.suffix || (token.prefix > 0 && !wide);
    }
    case Kind::Number:
        return token.spliced || !indentReadsNumber(spanOf(text, token));
    default:
        return false;
    }
}

// A literal of the token's kind as long as the token's first line, which indent reads whole.
QByteArray placeholderFor(const QByteArray &text, const CodeToken &token)
{
    const qsizetype lineEnd = text.indexOf('\n', token.begin);
    const qsizetype length = (lineEnd < 0 || lineEnd > token.end ? token.end : lineEnd) - token.begin;
    switch (token.kind) {
    case Kind::String:
        return '"' + QByteArray(std::max<qsizetype>(length - 2, 0), 'x') + '"';
    case Kind::Character:
        return '\'' + QByteArray(std::max<qsizetype>(length - 2, 1), 'x') + '\'';
    default:
        return QByteArray(std::max<qsizetype>(length, 1), '1');
    }
}

} // namespace

namespace {

// The characters where mayHoldShieldedLiteral looks closer; it passes all others at once.
constexpr std::array<bool, 256> scanStops()
{
    std::array<bool, 256> stops{};
    for (const char c : {'\\', '/', '"', '\'', '.', '#', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
        stops[quint8(c)] = true;
    return stops;
}
constexpr std::array<bool, 256> ScanStops = scanStops();

constexpr qsizetype MayHold = -1;

// A line splice at i: a literal or a comment may go on across it, a number or a literal before it may
// read on past it, and a token straight after it is spliced. After a blank or a punctuator and before a
// blank, as macros continue their lines, it parts tokens as a blank does.
qsizetype scanSplice(QByteArrayView text, qsizetype i)
{
    const qsizetype lineEnd = text.indexOf('\n', i);
    const char before = i > 0 ? text[i - 1] : ' ';
    if (isIdentifierByte(before) || before == '.' || before == '"' || before == '\'' ||
        lineEnd + 1 >= text.size() || !isCodeBlank(text[lineEnd + 1]))
        return MayHold;
    return lineEnd + 1;
}

qsizetype scanLineComment(QByteArrayView text, qsizetype i)
{
    const qsizetype end = text.indexOf('\n', i);
    if (end < 0)
        return text.size();
    qsizetype last = end - 1;
    while (last > i && (text[last] == ' ' || text[last] == '\t' || text[last] == '\r'))
        --last;
    return text[last] == '\\' ? MayHold : end + 1; // a comment that goes on on the next line
}

qsizetype scanQuoted(QByteArrayView text, qsizetype i)
{
    const char quote = text[i];
    const bool wide = i > 0 && text[i - 1] == 'L' && (i < 2 || !isIdentifierByte(text[i - 2]));
    if (i > 0 && isIdentifierByte(text[i - 1]) && !wide)
        return MayHold; // an encoding prefix, a raw string
    const qsizetype end = quotedEnd(text, i);
    if (end < 0)
        return MayHold;
    qsizetype suffix = end;
    while (suffix < text.size() && isIdentifierByte(text[suffix]))
        ++suffix;
    if (suffix > end && text[end - 1] == quote && isLiteralSuffix(text.sliced(end, suffix - end)))
        return MayHold;
    return end;
}

// A directive's '#' at i: past the header name of "#include <c++0x_warning.h>", which holds no number.
qsizetype scanDirective(QByteArrayView text, qsizetype i)
{
    qsizetype start = i;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
        --start;
    if (start > 0 && text[start - 1] != '\n')
        return i + 1;
    qsizetype p = i + 1;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t'))
        ++p;
    qsizetype name = p;
    while (name < text.size() && isIdentifierByte(text[name]))
        ++name;
    const QByteArrayView word = text.sliced(p, name - p);
    if (!isIncludeDirective(word))
        return i + 1;
    while (name < text.size() && (text[name] == ' ' || text[name] == '\t'))
        ++name;
    const qsizetype close = name < text.size() && text[name] == '<' ? text.indexOf('>', name) : -1;
    const qsizetype lineEnd = text.indexOf('\n', name);
    return close < 0 || (lineEnd >= 0 && lineEnd < close) ? name : close + 1;
}

qsizetype scanNumber(QByteArrayView text, qsizetype i)
{
    if (i > 0 && isIdentifierByte(text[i - 1]))
        return i + 1; // a digit inside a word
    if (text[i] == '.' && (i + 1 >= text.size() || !isDecimalDigit(text[i + 1])))
        return i + 1;
    const qsizetype end = numberEnd(text, i);
    return end < 0 || !indentReadsNumber(text.sliced(i, end - i)) ? MayHold : end;
}

// Where the scan goes on after the character at i, one of ScanStops; MayHold where a shielded literal
// may be.
qsizetype scanFrom(QByteArrayView text, qsizetype i)
{
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\\')
        return isLineSpliceAt(text, i) ? scanSplice(text, i) : i + 2;
    if (c == '/' && next == '/')
        return scanLineComment(text, i);
    if (c == '/' && next == '*') {
        const qsizetype end = text.indexOf("*/", i + 2);
        return end < 0 ? text.size() : end + 2;
    }
    if (c == '"' || c == '\'')
        return scanQuoted(text, i);
    if (c == '#')
        return scanDirective(text, i);
    return c == '/' ? i + 1 : scanNumber(text, i);
}

} // namespace

bool mayHoldShieldedLiteral(QByteArrayView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && !ScanStops[quint8(text[i])])
            ++i;
        if (i >= n)
            return false;
        i = scanFrom(text, i);
        if (i == MayHold)
            return true;
    }
    return false;
}

int shieldedLiteralCount(const QByteArray &text)
{
    CodeLexer lexer(text);
    CodeToken token;
    int count = 0;
    while (lexer.next(&token))
        count += needsShield(text, token) ? 1 : 0;
    return count;
}

ShieldedSource::ShieldedSource(const QByteArray &source)
    : m_source(source)
{
    // most C holds no such literal: it goes to indent without being lexed here
    if (!mayHoldShieldedLiteral(source)) {
        m_input = source;
        return;
    }
    m_lexed = true;
    CodeLexer lexer(source);
    CodeToken token;
    QByteArray input;
    qsizetype copied = 0;
    m_inputLexing.tokens.reserve(std::size_t(source.size() / 6)); // about a token in eight bytes of code
    for (std::size_t index = 0; lexer.next(&token); ++index) {
        m_inputLexing.tokens.push_back(token);
        if (!needsShield(source, token))
            continue;
        if (m_literals.empty())
            input.reserve(source.size());
        input.append(QByteArrayView(source).sliced(copied, token.begin - copied));
        const QByteArray placeholder = placeholderFor(source, token);
        input.append(placeholder);
        copied = token.end;
        m_literals.push_back(
            {index, spanOf(source, token).toByteArray(), token.kind, qint32(placeholder.size())});
    }
    m_inputLexing.comments = lexer.comments();
    if (m_literals.empty()) {
        m_input = source;
        return;
    }
    input.append(QByteArrayView(source).sliced(copied));
    CodeLexing inputLexing = lexCode(input);
    if (!placeholdersStandAlone(inputLexing)) {
        m_literals.clear();
        m_input = source;
        return;
    }
    m_input = std::move(input);
    m_inputLexing = std::move(inputLexing);
}

// Whether each placeholder of input is one token of its literal's kind where the literal stood.
bool ShieldedSource::placeholdersStandAlone(const CodeLexing &input) const
{
    for (const Literal &literal : m_literals) {
        if (literal.token >= input.tokens.size())
            return false;
        const CodeToken &token = input.tokens[literal.token];
        if (token.kind != literal.kind || token.end - token.begin != literal.placeholderLength)
            return false;
    }
    return true;
}

namespace {

struct Edit
{
    qsizetype begin = 0;
    qsizetype end = 0;
    QByteArray text;
};

QByteArray applied(const QByteArray &text, const std::vector<Edit> &edits)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    qsizetype copied = 0;
    for (const Edit &edit : edits) {
        out.append(QByteArrayView(text).sliced(copied, edit.begin - copied));
        out.append(edit.text);
        copied = edit.end;
    }
    out.append(QByteArrayView(text).sliced(copied));
    return out;
}

bool isPlainPunctuator(const CodeToken &token)
{
    return token.kind == Kind::Punctuator && !token.spliced;
}

// Whether the one token a of one text reads as b and c of the other, as ">>" reads as "> >".
bool joinedAs(const QByteArray &text, const CodeToken &a, const QByteArray &other, const CodeToken &b,
              const CodeToken &c)
{
    if (!isPlainPunctuator(a) || !isPlainPunctuator(b) || !isPlainPunctuator(c))
        return false;
    const QByteArrayView whole = spanOf(text, a);
    const QByteArrayView first = spanOf(other, b);
    return whole.size() == first.size() + (c.end - c.begin) && whole.startsWith(first) &&
           whole.sliced(first.size()) == spanOf(other, c);
}

bool onlyBlanksBetween(const QByteArray &text, qsizetype begin, qsizetype end)
{
    for (qsizetype p = begin; p < end; ++p) {
        if (text[p] != ' ' && text[p] != '\t')
            return false;
    }
    return true;
}

} // namespace

namespace {

// The input's tokens beside indent's text's, one and the next of each side (a join or a split looks one
// further): each placeholder's literal goes back where indent left it, "> >" that indent joined is split
// again, and the walk stops at the first token that differs otherwise.
class RestoreWalk
{
public:
    // inputTokens: the input's tokens when they were read before; null to read them now.
    RestoreWalk(const QByteArray &input, const std::vector<CodeToken> *inputTokens,
                const QByteArray &formatted)
        : m_input(input)
        , m_inputTokens(inputTokens)
        , m_inputLexer(input)
        , m_formatted(formatted)
        , m_out(formatted)
    {
        m_inMore[0] = readInput(&m_in[0]);
        m_inMore[1] = readInput(&m_in[1]);
        m_outMore[0] = m_out.next(&m_outTokens[0]);
        m_outMore[1] = m_out.next(&m_outTokens[1]);
    }

    // literalAt(index): the literal whose placeholder is the input's token index, or null.
    void run(const std::function<const QByteArray *(std::size_t)> &literalAt)
    {
        while (m_inMore[0] && m_outMore[0] && step(literalAt(index)))
            advanceOutput();
    }

    std::vector<Edit> edits;
    std::size_t index = 0; // the input's token where the walk stopped
    bool walkedThrough() const { return !m_inMore[0] && !m_outMore[0]; }
    const std::vector<CodeComment> &inputComments() const { return m_inputLexer.comments(); }
    const std::vector<CodeComment> &formattedComments() const { return m_out.comments(); }

private:
    bool readInput(CodeToken *token)
    {
        if (!m_inputTokens)
            return m_inputLexer.next(token);
        if (m_inNext >= m_inputTokens->size())
            return false;
        *token = (*m_inputTokens)[m_inNext++];
        return true;
    }
    void advanceInput()
    {
        m_in[0] = m_in[1];
        m_inMore[0] = m_inMore[1];
        m_inMore[1] = m_inMore[1] && readInput(&m_in[1]);
    }
    void advanceOutput()
    {
        m_outTokens[0] = m_outTokens[1];
        m_outMore[0] = m_outMore[1];
        m_outMore[1] = m_outMore[1] && m_out.next(&m_outTokens[1]);
    }

    bool step(const QByteArray *literal)
    {
        const CodeToken &a = m_in[0];
        const CodeToken &b = m_outTokens[0];
        if (sameToken(m_input, a, m_formatted, b)) {
            if (literal)
                edits.push_back({b.begin, b.end, *literal});
            advanceInput();
            ++index;
        } else if (!literal && m_inMore[1] && joinedAs(m_formatted, b, m_input, a, m_in[1])) {
            const qsizetype middle = b.begin + (a.end - a.begin);
            edits.push_back({middle, middle, QByteArray(" ")}); // "> >" made ">>"
            advanceInput();
            advanceInput();
            index += 2;
        } else if (!literal && m_outMore[1] && joinedAs(m_input, a, m_formatted, b, m_outTokens[1]) &&
                   onlyBlanksBetween(m_formatted, b.end, m_outTokens[1].begin)) {
            edits.push_back({b.end, m_outTokens[1].begin, QByteArray()});
            advanceInput();
            advanceOutput();
            ++index;
        } else {
            return false;
        }
        return true;
    }

    const QByteArray &m_input;
    const std::vector<CodeToken> *m_inputTokens;
    std::size_t m_inNext = 0;
    CodeLexer m_inputLexer;
    const QByteArray &m_formatted;
    CodeLexer m_out;
    CodeToken m_in[2];
    CodeToken m_outTokens[2];
    bool m_inMore[2] = {false, false};
    bool m_outMore[2] = {false, false};
};

} // namespace

ShieldedSource::Restored ShieldedSource::restore(const QByteArray &formatted) const
{
    Restored restored;
    if (m_literals.empty() && onlyLayoutDiffers(m_source, formatted)) {
        restored.text = formatted; // indent's usual result: proved without lexing
        return restored;
    }
    RestoreWalk walk(m_input, m_lexed ? &m_inputLexing.tokens : nullptr, formatted);
    std::size_t literal = 0;
    walk.run([&](std::size_t index) -> const QByteArray * {
        if (literal >= m_literals.size() || m_literals[literal].token != index)
            return nullptr;
        return &m_literals[literal++].text;
    });
    if (walk.edits.empty() && m_literals.empty()) {
        // indent's text is the result: every token was the source's, and only the comments are left to
        // compare, or the first that was not is the change
        restored.text = formatted;
        restored.change =
            walk.walkedThrough()
                ? firstCommentChange(m_input, m_lexed ? m_inputLexing.comments : walk.inputComments(),
                                     formatted, walk.formattedComments())
                : TokenDifference(m_source, formatted, walk.index).describe();
        return restored;
    }
    restored.text = walk.edits.empty() ? formatted : applied(formatted, walk.edits);
    restored.change = firstCodeChange(m_source, restored.text);
    return restored;
}
