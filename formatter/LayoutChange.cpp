#include "LayoutChange.h"

#include "CodeTokens.h"

#include <QByteArray>

#include <algorithm>
#include <array>

namespace {

// The blanks between two characters of one text.
struct Gap
{
    bool blank = false;
    bool lineEnd = false;
};

// A backslash may begin a universal character name inside an identifier (caf\u00e9).
bool isWordByte(char c)
{
    return isIdentifierByte(c) || c == '\\';
}

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

// The characters a walk passes in a run where both texts agree, without judging them one by one: none
// opens or closes a literal, a comment or a header name, begins a directive or a splice; a line ends in
// a run only where no directive or line comment ends with it.
enum RunKind : quint8 { InCode = 1, InBlockComment = 2, InLineComment = 4, InDirective = 8, Blank = 16 };

constexpr std::array<quint8, 256> runClasses()
{
    std::array<quint8, 256> classes{};
    for (int c = 1; c < 256; ++c) {
        const char ch = char(c);
        if (ch == '\\')
            continue;
        const bool lineBlank = ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
        const bool opens = ch == '"' || ch == '\'' || ch == '/' || ch == '#' || ch == '<';
        classes[size_t(c)] = quint8((opens ? 0 : InCode) | (ch == '*' ? 0 : InBlockComment) |
                                    (lineBlank ? 0 : InLineComment) | (opens || lineBlank ? 0 : InDirective) |
                                    (lineBlank || ch == ' ' || ch == '\t' ? Blank : 0));
    }
    return classes;
}
constexpr std::array<quint8, 256> RunClasses = runClasses();

Gap skipBlanks(QByteArrayView text, qsizetype *at)
{
    Gap gap;
    qsizetype p = *at;
    while (p < text.size() && (RunClasses[quint8(text[p])] & Blank)) {
        gap.lineEnd = gap.lineEnd || text[p] == '\n';
        ++p;
    }
    gap.blank = p > *at;
    *at = p;
    return gap;
}

// Whether the two characters a b occur in this order in one of C's and C++'s punctuators, digraphs or
// comment delimiters.
constexpr std::array<std::array<bool, 128>, 128> punctuatorPairs()
{
    constexpr const char *Pairs[] = {"->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                     "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "##", "::", "..",
                                     ".*", "<:", ":>", "<%", "%>", "%:", "//", "/*", "*/"};
    std::array<std::array<bool, 128>, 128> pairs{};
    for (const char *pair : Pairs)
        pairs[size_t(pair[0])][size_t(pair[1])] = true;
    return pairs;
}
constexpr std::array<std::array<bool, 128>, 128> PunctuatorPairs = punctuatorPairs();

// The same, and the middle of the three-character ones (->*, <=>, %:%:) after before.
bool inOnePunctuator(char before, char a, char b)
{
    if (quint8(a) < 128 && quint8(b) < 128 && PunctuatorPairs[size_t(a)][size_t(b)])
        return true;
    return (before == '-' && a == '>' && b == '*') || (before == '<' && a == '=' && b == '>') ||
           (before == '%' && a == ':' && b == '%');
}

// Both texts side by side, each blank between two non-blank characters judged by where it stands: in
// code, in a directive, in a comment. Runs of characters that agree and need no judgement are passed
// at once.
class LayoutWalk
{
public:
    LayoutWalk(QByteArrayView source, QByteArrayView result)
        : m_source(source)
        , m_result(result)
    {}

    bool run()
    {
        for (;;) {
            m_last = m_i - 1;
            const Gap sourceGap = gapIn(m_source, &m_i);
            const Gap resultGap = gapIn(m_result, &m_j);
            const bool sourceEnds = m_i >= m_source.size();
            const bool resultEnds = m_j >= m_result.size();
            if (sourceEnds || resultEnds)
                return sourceEnds && resultEnds;
            const char c = m_source[m_i];
            if (m_result[m_j] != c || !gapsAgree(sourceGap, resultGap, c) || !step(c))
                return false;
            m_first = false;
            passRun();
        }
    }

private:
    enum class Mode { Code, BlockComment, LineComment };

    char sourceAt(qsizetype at) const { return at >= 0 && at < m_source.size() ? m_source[at] : '\0'; }
    char resultAt(qsizetype at) const { return at < m_result.size() ? m_result[at] : '\0'; }
    char previous() const { return sourceAt(m_last); }

    // The blanks from at; in a block comment also the runs of stars that stand alone between them, as
    // the "*" that leads a comment's lines: they are no words.
    Gap gapIn(QByteArrayView text, qsizetype *at) const
    {
        Gap gap = skipBlanks(text, at);
        while (m_mode == Mode::BlockComment && (gap.blank || m_justOpened)) {
            qsizetype end = *at;
            while (end < text.size() && text[end] == '*')
                ++end;
            if (end == *at || end >= text.size() || !isCodeBlank(text[end]))
                break;
            *at = end;
            gap.lineEnd = skipBlanks(text, at).lineEnd || gap.lineEnd;
            gap.blank = true;
        }
        return gap;
    }

    void passRun()
    {
        if (m_afterComment)
            return; // a '#' after a comment's end may be first on its line: judged on its own
        const quint8 kind = m_mode == Mode::BlockComment  ? InBlockComment
                            : m_mode == Mode::LineComment ? InLineComment
                            : m_directive                 ? InDirective
                                                          : InCode;
        const char *source = m_source.data() + m_i;
        const char *result = m_result.data() + m_j;
        const qsizetype limit = std::min(m_source.size() - m_i, m_result.size() - m_j);
        qsizetype length = 0; // past the run's last non-blank character: the blanks that end it are
        qsizetype k = 0;      // judged with those after them
        while (k < limit && source[k] == result[k]) {
            const quint8 classes = RunClasses[quint8(source[k])];
            if (!(classes & kind))
                break;
            ++k;
            length = classes & Blank ? length : k;
        }
        m_i += length;
        m_j += length;
        if (length > 0) {
            m_justOpened = false;
            m_startsDirective = false;
            m_afterHash = false;
        }
    }

    bool gapsAgree(const Gap &source, const Gap &result, char next)
    {
        if (m_mode == Mode::BlockComment) // its words stay words; its lines may be filled anew
            return source.blank == result.blank || m_justOpened || (next == '*' && sourceAt(m_i + 1) == '/');
        if (source.lineEnd != result.lineEnd && (m_mode == Mode::LineComment || m_directive))
            return false; // a line comment or a directive ends where its line does
        if (m_mode == Mode::LineComment) {
            if (!source.lineEnd)
                return source.blank == result.blank || m_justOpened;
            m_mode = Mode::Code; // and a directive that the comment closed ends with it
            m_directive = false;
        }
        if (m_directive && source.lineEnd)
            m_directive = false;
        const bool afterHash = m_afterHash;
        m_afterHash = false;
        if (source.blank != result.blank && !blankMayChange(next, afterHash))
            return false;
        return next == '#' || next == '%' ? hashAgrees(source, result) : true;
    }

    // Whether a blank may come or go between the previous character and next, outside comments.
    bool blankMayChange(char next, bool afterHash) const
    {
        const bool opensComment = next == '/' && (sourceAt(m_i + 1) == '*' || sourceAt(m_i + 1) == '/');
        if (m_afterComment || (opensComment && previous() != '/'))
            return true; // a comment parts tokens as a blank does
        if (m_directive && !afterHash)
            return false; // in a directive every blank counts: #define f(x) is not #define f (x)
        return !mayJoin(previous(), next);
    }

    // Whether a blank between a and b, put in or taken away, may change where a token begins or ends:
    // two characters of a word ("in t"), a literal's prefix or suffix (u8 "x", "x" _s), a number's dot
    // or exponent sign (1 .5, 1e +5), one punctuator ("- >").
    bool mayJoin(char a, char b) const
    {
        if (isWordByte(a) && isWordByte(b))
            return true;
        if ((isQuote(a) && (isWordByte(b) || isQuote(b) || b == '.')) ||
            (isQuote(b) && (isWordByte(a) || a == '.')))
            return true;
        if (a == '.' && (b == '.' || isDigitByte(b)))
            return true;
        const bool exponentSign = (a == 'e' || a == 'E' || a == 'p' || a == 'P') && (b == '+' || b == '-');
        if ((a == '.' && isWordByte(b)) || (b == '.' && isWordByte(a)) || exponentSign)
            return endsNumber(m_last);
        return inOnePunctuator(sourceAt(m_last - 1), a, b);
    }

    // Whether the source's character at at ends a pp-number: a run of word characters and dots, and signs
    // after an exponent, that starts with a digit or with a dot and a digit.
    bool endsNumber(qsizetype at) const
    {
        qsizetype start = at + 1;
        while (start > 0) {
            const char c = m_source[start - 1];
            const bool sign =
                (c == '+' || c == '-') && start >= 2 && QByteArrayView("eEpP").contains(m_source[start - 2]);
            if (!isWordByte(c) && c != '.' && !sign)
                break;
            --start;
        }
        return start <= at &&
               (isDigitByte(m_source[start]) || (m_source[start] == '.' && isDigitByte(sourceAt(start + 1))));
    }

    // A '#' first on its line begins a directive, in both texts or in neither.
    bool hashAgrees(const Gap &source, const Gap &result)
    {
        if (m_source[m_i] == '%')
            return sourceAt(m_i + 1) != ':'; // the digraph %: is left to the lexer
        if (m_directive)
            return true;
        if (source.lineEnd != result.lineEnd || (m_afterComment && !source.lineEnd && !m_first))
            return false; // after a comment on its line, perhaps first on it: left to the lexer
        m_startsDirective = m_first || source.lineEnd;
        return true;
    }

    bool step(char c)
    {
        const bool startsDirective = m_startsDirective;
        m_afterComment = false;
        m_justOpened = false;
        m_startsDirective = false;
        if (c == '\\')
            return backslash();
        if (m_mode == Mode::BlockComment) {
            if (c == '*' && sourceAt(m_i + 1) == '/') {
                m_mode = Mode::Code;
                m_afterComment = true;
                return pair('/');
            }
            return single();
        }
        if (m_mode == Mode::LineComment)
            return single();
        if (isQuote(c))
            return literal(c);
        if (c == '/' && (sourceAt(m_i + 1) == '*' || sourceAt(m_i + 1) == '/')) {
            m_mode = sourceAt(m_i + 1) == '*' ? Mode::BlockComment : Mode::LineComment;
            m_justOpened = true;
            return pair(sourceAt(m_i + 1));
        }
        if (c == '#' && startsDirective) {
            m_directive = true;
            m_afterHash = true;
            m_directiveBegin = m_i;
        }
        if (c == '<' && m_directive && isIncludeBefore(m_i))
            return headerName();
        return single();
    }

    bool single()
    {
        ++m_i;
        ++m_j;
        return true;
    }

    // A two-character delimiter: the result holds it unparted.
    bool pair(char second)
    {
        if (resultAt(m_j + 1) != second)
            return false;
        m_i += 2;
        m_j += 2;
        return true;
    }

    // A line splice stays one, with the same blanks up to the next line's first character: a token
    // may go on across it. Any other backslash is a character like the others.
    bool backslash()
    {
        const bool splice = isLineSpliceAt(m_source, m_i);
        if (splice != isLineSpliceAt(m_result, m_j))
            return false;
        if (!splice)
            return single();
        const qsizetype sourceFrom = m_i;
        const qsizetype resultFrom = m_j;
        ++m_i;
        ++m_j;
        skipBlanks(m_source, &m_i);
        skipBlanks(m_result, &m_j);
        return m_source.sliced(sourceFrom, m_i - sourceFrom) == m_result.sliced(resultFrom, m_j - resultFrom);
    }

    // Whether the directive before at names a file to include.
    bool isIncludeBefore(qsizetype at) const
    {
        QByteArray name;
        for (qsizetype p = m_directiveBegin + 1; p < at && name.size() <= 12; ++p) {
            if (!isCodeBlank(m_source[p]))
                name.append(m_source[p]);
        }
        return isIncludeDirective(name);
    }

    // <stdio.h> byte for byte: blanks inside it are part of the file's name.
    bool headerName()
    {
        const qsizetype end = m_source.indexOf('>', m_i);
        const qsizetype lineEnd = m_source.indexOf('\n', m_i);
        if (end < 0 || (lineEnd >= 0 && lineEnd < end))
            return single();
        return sameBytes(end + 1 - m_i);
    }

    // A string or character literal, byte for byte. One right after a word's character (an encoding
    // prefix, a raw string, a digit separator) is left to the lexer, as is one left open.
    bool literal(char quote)
    {
        if (isWordByte(sourceAt(m_i - 1)))
            return false;
        qsizetype end = m_i + 1;
        while (end < m_source.size() && m_source[end] != quote) {
            if (m_source[end] == '\n')
                return false;
            end += m_source[end] == '\\' ? 2 : 1;
        }
        return end < m_source.size() && sameBytes(end + 1 - m_i);
    }

    bool sameBytes(qsizetype length)
    {
        if (m_j + length > m_result.size() || m_source.sliced(m_i, length) != m_result.sliced(m_j, length))
            return false;
        m_i += length;
        m_j += length;
        return true;
    }

    QByteArrayView m_source;
    QByteArrayView m_result;
    qsizetype m_i = 0; // the source's next character
    qsizetype m_j = 0;
    qsizetype m_last = -1; // the source's last non-blank character passed
    Mode m_mode = Mode::Code;
    bool m_first = true;
    bool m_afterComment = false; // the last character closed a block comment
    bool m_justOpened = false;   // the last character opened a comment
    bool m_directive = false;
    bool m_afterHash = false;
    bool m_startsDirective = false;
    qsizetype m_directiveBegin = 0; // its '#'
};

} // namespace

bool onlyLayoutDiffers(QByteArrayView source, QByteArrayView result)
{
    return source == result || LayoutWalk(source, result).run();
}
