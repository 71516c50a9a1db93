/*
 * Sets up read-only QScintilla views of C source and fills them, either with a file's text or with
 * a diff listing whose rows carry old and new line numbers in a text margin plus coloured markers.
 * setupCodeView must run first, because it defines the markers and margins that markLine and
 * decorateRow rely on. showHunks assembles the listing, then hands per-row decoration to a
 * LineDecorations, which runs it afterwards. BulkMarking wraps bursts of marking: it mutes marker
 * and annotation change notifications and, if asked, repaints, then restores both when destroyed.
 */
#include "PreviewViews.h"

#include "LineDecorations.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <numeric>

namespace PreviewViews {

namespace {

constexpr int NumberMargin = 0;
constexpr int MarkerMargin = 1;
const QColor AddedColour(0xd7, 0xf5, 0xd7);
const QColor RemovedColour(0xfa, 0xd8, 0xd8);
const QColor HeaderColour(0xdd, 0xe6, 0xf0);

} // namespace

void setupCodeView(QsciScintilla *editor, bool numbersAsText)
{
    editor->setUtf8(true);
    editor->setReadOnly(true);
    auto *lexer = new QsciLexerCPP(editor);
    lexer->setFont(QFont(QStringLiteral("Consolas"), 10));
    lexer->setDefaultFont(QFont(QStringLiteral("Consolas"), 10));
    editor->setLexer(lexer);
    editor->setTabWidth(8); // as indent itself counts a tab
    if (numbersAsText)      // old and new line numbers, set line by line
        editor->setMarginType(NumberMargin, QsciScintilla::TextMarginRightJustified);
    else
        editor->setMarginLineNumbers(NumberMargin, true);
    // The width strings size the margin for six-digit numbers. The text form fits decorateRow's
    // two six-character columns and their two spaces, 14 characters in all.
    editor->setMarginWidth(NumberMargin,
                           numbersAsText ? QStringLiteral("000000 000000 ") : QStringLiteral("000000"));
    editor->setMarginType(MarkerMargin, QsciScintilla::SymbolMargin);
    editor->setMarginWidth(MarkerMargin, 6);
    // Only the two margin markers draw in the symbol margin, and the number margin gets none, so
    // the background markers show only as line colour.
    editor->setMarginMarkerMask(MarkerMargin, (1 << AddedMargin) | (1 << RemovedMargin));
    editor->setMarginMarkerMask(NumberMargin, 0);
    editor->markerDefine(QsciScintilla::Background, AddedLine);
    editor->setMarkerBackgroundColor(AddedColour, AddedLine);
    editor->markerDefine(QsciScintilla::Background, RemovedLine);
    editor->setMarkerBackgroundColor(RemovedColour, RemovedLine);
    editor->markerDefine(QsciScintilla::Background, HunkHeader);
    editor->setMarkerBackgroundColor(HeaderColour, HunkHeader);
    editor->markerDefine(QsciScintilla::FullRectangle, AddedMargin);
    editor->setMarkerBackgroundColor(QColor(0x2e, 0xa0, 0x43), AddedMargin);
    editor->markerDefine(QsciScintilla::FullRectangle, RemovedMargin);
    editor->setMarkerBackgroundColor(QColor(0xcf, 0x22, 0x2e), RemovedMargin);
    // drops go to the window, which opens the file instead of pasting a URL
    editor->setAcceptDrops(false);
    // Both the editor and its viewport refuse drops, since the viewport is the widget that
    // actually receives them.
    editor->viewport()->setAcceptDrops(false);
}

void setViewText(QsciScintilla *editor, const QByteArray &bytes, SourceEncoding encoding)
{
    // The scroll position survives a reload. Old markers sat on lines of the previous text, so
    // they are removed after setText. The first visible line is restored last, once the new text
    // exists.
    const int firstLine = editor->firstVisibleLine();
    editor->setText(decodeSource(bytes, encoding));
    editor->markerDeleteAll();
    editor->setFirstVisibleLine(firstLine);
}

void markLine(QsciScintilla *editor, int line, Marker background, Marker margin)
{
    // SCI_MARKERADDSET adds every marker whose bit is set, so both markers go on in one message;
    // markers 1 and 3, say, would give mask 2 | 8 = 10.
    editor->SendScintilla(QsciScintillaBase::SCI_MARKERADDSET, static_cast<unsigned long>(line),
                          static_cast<long>((1 << background) | (1 << margin)));
}

// Saves each editor's event mask and repaint state, then stops it reporting marker and annotation
// changes, so a burst of markLine calls raises no modification events. With Repaints::Held the
// viewport also stops repainting until destruction.
BulkMarking::BulkMarking(const QList<QsciScintilla *> &editors, Repaints repaints)
{
    for (QsciScintilla *editor : editors) {
        const long mask = editor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
        m_held.append({editor, mask, editor->viewport()->updatesEnabled()});
        editor->SendScintilla(
            QsciScintillaBase::SCI_SETMODEVENTMASK,
            static_cast<unsigned long>(mask & ~(QsciScintillaBase::SC_MOD_CHANGEMARKER |
                                                QsciScintillaBase::SC_MOD_CHANGEANNOTATION)));
        if (repaints == Repaints::Held)
            editor->viewport()->setUpdatesEnabled(false);
    }
}

BulkMarking::~BulkMarking()
{
    for (const Held &held : std::as_const(m_held)) {
        held.editor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK,
                                   static_cast<unsigned long>(held.eventMask));
        // Repaints are switched back only if they were changed here, so an editor that was not
        // held is left as it is.
        if (held.editor->viewport()->updatesEnabled() != held.updatesEnabled)
            held.editor->viewport()->setUpdatesEnabled(held.updatesEnabled);
    }
}

namespace {

// Where each line of text starts, and the text's end after the last.
QVector<qsizetype> lineStarts(const QByteArray &text)
{
    // Example: "a\nb" gives {0, 2} from its newline, then its end 3 is added, giving {0, 2, 3}.
    // For "a\n" the result is {0, 2}, and since 2 already equals the size, nothing is added. Line
    // n runs from starts[n-1] to starts[n].
    QVector<qsizetype> starts{0};
    for (qsizetype end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', end + 1))
        starts.append(end + 1);
    if (starts.last() != text.size())
        starts.append(text.size());
    return starts;
}

QByteArray lineOf(const QByteArray &text, const QVector<qsizetype> &starts, int line)
{
    // The line number is 1-based and must lie from 1 to starts.size() - 1. The slice keeps the
    // line's own newline, if it has one.
    return text.mid(starts.at(line - 1), starts.at(line) - starts.at(line - 1));
}

// One row of the listing: an "@@" line (no numbers) or a line of the diff.
struct ListingRow
{
    DiffLine::Kind kind = DiffLine::Kind::Common;
    // A line number of 0 means the row has no number on that side, and decorateRow prints six
    // spaces there.
    int oldLine = 0;
    int newLine = 0;
    bool header = false;
};

// Header rows get the hunk header marker in both places and no margin text. Other rows get their
// numbers, and Removed and Added rows also get a background and a margin marker. Common rows stay
// uncoloured.
void decorateRow(QsciScintilla *editor, int row, const ListingRow &listed)
{
    if (listed.header) {
        markLine(editor, row, HunkHeader, HunkHeader);
        return;
    }
    // Example: oldLine 42 and newLine 0 give "    42", then six spaces, with a space after each
    // column.
    const auto column = [](int line) {
        return line ? QString::number(line).rightJustified(6) : QString(6, QLatin1Char(' '));
    };
    editor->setMarginText(
        row, column(listed.oldLine) + QLatin1Char(' ') + column(listed.newLine) + QLatin1Char(' '),
        QsciScintillaBase::STYLE_LINENUMBER);
    if (listed.kind == DiffLine::Kind::Removed)
        markLine(editor, row, RemovedLine, RemovedMargin);
    else if (listed.kind == DiffLine::Kind::Added)
        markLine(editor, row, AddedLine, AddedMargin);
}

} // namespace

// Each hunk becomes a header row followed by its lines. Removed lines are cut from before by their
// old number, and all others from after by their new number. The function returns the row index of
// each hunk's header.
QVector<int> showHunks(QsciScintilla *editor, LineDecorations &decorations, const QVector<DiffLine> &diff,
                       const QByteArray &before, const QByteArray &after, SourceEncoding encoding)
{
    const QVector<qsizetype> beforeStarts = lineStarts(before);
    const QVector<qsizetype> afterStarts = lineStarts(after);
    QByteArray shown;
    QVector<ListingRow> rows;
    QVector<int> hunkRows;
    for (const DiffHunk &hunk : groupHunks(diff)) {
        // This is recorded before the header is appended, so it is the header's row index.
        hunkRows.append(int(rows.size()));
        shown += hunkHeader(hunk);
        rows.append({DiffLine::Kind::Common, 0, 0, true});
        for (const DiffLine &line : hunk.lines) {
            shown += line.kind == DiffLine::Kind::Removed ? lineOf(before, beforeStarts, line.oldLine)
                                                          : lineOf(after, afterStarts, line.newLine);
            // A last line without a newline would run into the next row. Adding one keeps text
            // lines and rows in step, since decorations are looked up by row index.
            if (!shown.endsWith('\n'))
                shown += '\n';
            rows.append({line.kind, line.oldLine, line.newLine, false});
        }
    }
    // Margin text from an earlier listing is cleared before the new text replaces it.
    editor->clearMarginText();
    editor->setText(
        decodeSource(shown, encoding == SourceEncoding::Utf8Bom ? SourceEncoding::Utf8 : encoding));
    editor->markerDeleteAll();
    // numbers and colours for the rows in view first: a big file's listing has thousands of rows
    QVector<int> lines(rows.size());
    std::iota(lines.begin(), lines.end(), 0);
    // rows is captured by value because the decorations run after this function returns; the
    // editor must outlive them.
    decorations.setLines(0, lines, [editor, rows](int row) { decorateRow(editor, row, rows.at(row)); });
    decorations.start();
    return hunkRows;
}

} // namespace PreviewViews
