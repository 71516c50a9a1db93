/*
 * Shows how indent formats one source file under the main window's current parameters, in four
 * views: the source, the result, the two side by side, and the lines that the last option toggle
 * changed. A source comes from the sample, the open dialog or a drop. setSource drops everything
 * derived from the previous source and bumps m_sourceGeneration. requestPreview hands a request to
 * the PreviewRunner, whose finished signal brings the result or the failure and whose diffsReady
 * signal brings the marks, the change rows and the changes tab. m_lastGood keeps the last
 * successful result, tagged with its source generation: a failed run shows it greyed, and the next
 * run of the same source is compared with it. While the window is hidden no run starts: m_pending
 * holds the request, and a running one is cancelled.
 */
#include "Preview.h"
#include "IndentOptions.h"
#include "ui_Preview.h"

#include "ChangeMarking.h"
#include "DesktopPrompts.h"
#include "DiffBlocks.h"
#include "FormatterRun.h"
#include "LineDiff.h"
#include "PreviewMessages.h"
#include "PreviewViews.h"
#include "ScreenFit.h"
#include "SideBySideView.h"
#include "SourceFiles.h"
#include "UiText.h"
#include "WindowPlacement.h"
#include "WindowStyle.h"

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QUrl>

namespace {

using namespace PreviewViews;

// Paper of all four views while they show an older result that the current options could not
// replace; setOutdated switches it.
const QColor OutdatedPaper(0xe4, 0xe4, 0xe4);
// Delay before a running format is announced in the status line; a run that finishes sooner stops
// the timer first, so nothing is announced.
constexpr int BusyNoticeMilliseconds = 150;
// What the window asks for beside the main window: two code views of 80 columns side by side; where
// the screen has less room, no less than one view of CodeColumns.
const QSize PreferredSize(900, 700);
// Columns of code that codeWidth reserves for one view, measured in the width of '0' in the
// default style.
constexpr int CodeColumns = 80;
// Order of the encoding box's entries; each entry's data is the enum's int value, which setSource
// looks up and EncodingBoxChange casts back.
constexpr SourceEncoding ShownEncodings[] = {SourceEncoding::Utf8, SourceEncoding::Utf8Bom,
                                             SourceEncoding::Gb18030, SourceEncoding::Latin1};

// The tab size indent formats with, so that the views line up what it aligned: the last "-tsN" that
// is not a bare "-T"'s type name, else indent's default of 8.
int tabSizeOf(const QStringList &options)
{
    int size = 8;
    for (int i = 0; i < options.size(); ++i) {
        const QString &option = options.at(i);
        // "-T" takes the next argument as a type name, so that argument is skipped: for {"-ts4",
        // "-T", "-ts2"} the loop sets 4, skips "-ts2", and returns 4.
        if (option == QLatin1String("-T")) {
            ++i;
            continue;
        }
        const OptionMatch match = matchShortOption(option);
        const int value = match.number.toInt();
        // A later "-ts" wins over an earlier one; "-ts0" or a number that does not parse gives 0
        // from toInt and leaves the size as it was.
        if (match.option && match.option == indentOptionNamed(u"ts") && value > 0)
            size = value;
    }
    return size;
}

QString sourceProblemText(const PreviewSourceFile &file)
{
    // Non-regular and oversized files get the window's own explanation; a Failed read shows the
    // reader's error text as it stands.
    switch (file.problem) {
    case PreviewSourceFile::Problem::NotRegular:
        return uiText("不是普通文件（是管道、设备或目录），预览不读取它。");
    case PreviewSourceFile::Problem::TooLarge:
        return uiText("文件超过 %1 MB，预览只打开不超过 %1 MB 的文件。")
            .arg(PreviewSourceFile::MaximumBytes / (1024 * 1024));
    case PreviewSourceFile::Problem::Failed:
    case PreviewSourceFile::Problem::None:
        break;
    }
    return file.error;
}

// %1 is the line indent would change and %2 that change's description; showResult puts this notice
// first in the messages pane.
const char *const CodeChangeNotice =
    "indent 按此风格整理会改动代码，第 %1 行：%2。为不改动代码，这里显示的是未整理的源代码。";
const char *const MixedLineEndsNotice = "注意：此文件的行尾混用了 CRLF 和 LF，indent "
                                        "会把行尾的“\\r”留在下一行行首，结果按 indent 的输出原样显示。";

QString failureText(const PreviewResult &result, int timeLimitMilliseconds)
{
    using Outcome = PreviewResult::Outcome;
    switch (result.outcome) {
    case Outcome::Finished:
        return uiText("indent 以状态 %1 结束，没有格式化。").arg(result.exitCode);
    case Outcome::Crashed:
        return uiText("indent 异常终止：%1").arg(result.errorString);
    case Outcome::FailedToStart:
        return uiText("indent 无法启动：%1").arg(result.errorString);
    case Outcome::TimedOut:
        return uiText("indent 超过 %1 秒没有完成，已被终止。").arg(timeLimitMilliseconds / 1000.0);
    case Outcome::ScratchFailed:
        return uiText("无法写入或读回预览用的临时副本：%1").arg(result.errorString);
    }
    return QString();
}

} // namespace

PreviewWindow *makePreviewForm(const QString &formatterPath, DesktopPrompts &prompts, QWidget *parent,
                               QString &)
{
    // Ignores its last argument and always returns a new form; PreviewWindow is the type the rest
    // of the program knows.
    return new TPreviewForm(formatterPath, prompts, parent);
}

TPreviewForm *previewForm()
{
    // Null when PreviewForm is null or holds some other PreviewWindow.
    return dynamic_cast<TPreviewForm *>(PreviewForm);
}

TPreviewForm::TPreviewForm(const QString &formatterPath, DesktopPrompts &prompts, QWidget *parent)
    : PreviewWindow(parent)
    , ui(std::make_unique<Ui::TPreviewForm>())
    , m_prompts(prompts)
    , m_runner(formatterPath)
{
    // Order matters: the views are set up before the compare view takes the result's document, and
    // SampleButtonClick comes last. While the window is not yet visible, that call only marks the
    // run pending, so indent first runs at the first showing.
    ui->setupUi(this);
    setWindowFlags(Qt::Window);
    applyWindowStyle(this);
    m_preferredSize = PreferredSize;
    setupCodeView(ui->ResultEditor);
    setupCodeView(ui->SourceEditor);
    setupCodeView(ui->CompareEditor);
    setupCodeView(ui->ChangesEditor, true);
    // one document, with its markers, behind both views of the result; only the side-by-side view
    // shows the filler rows that line it up with the source
    ui->CompareEditor->setDocument(ui->ResultEditor->document());
    m_sideBySide = new SideBySideView(ui->SourceEditor, ui->CompareEditor, this);
    // Marks the source view on one side and both views of the shared result document on the other.
    m_marks = new ChangeMarking({ui->SourceEditor}, {ui->ResultEditor, ui->CompareEditor}, this);
    m_listing = new LineDecorations({{ui->ChangesEditor}}, this);
    ui->ResultEditor->setAnnotationDisplay(QsciScintilla::AnnotationHidden);
    // The messages pane gets one part in six of any extra height.
    ui->MessagesSplitter->setStretchFactor(0, 5);
    ui->MessagesSplitter->setStretchFactor(1, 1);
    // The messages pane refuses drops, so a file dropped on it reaches the window's dropEvent. Its
    // viewport is filtered so that eventFilter can catch double clicks.
    ui->MessagesMemo->setAcceptDrops(false);
    ui->MessagesMemo->viewport()->setAcceptDrops(false);
    ui->MessagesMemo->viewport()->installEventFilter(this);
    for (const SourceEncoding encoding : ShownEncodings)
        ui->EncodingBox->addItem(sourceEncodingName(encoding), int(encoding));

    // Restarted by every request and stopped when a run finishes or is cancelled, so showStatus
    // fires only for runs still going after the delay.
    m_busyNotice.setSingleShot(true);
    m_busyNotice.setInterval(BusyNoticeMilliseconds);
    connect(&m_busyNotice, &QTimer::timeout, this, &TPreviewForm::showStatus);
    connect(ui->OpenFileButton, &QPushButton::clicked, this, &TPreviewForm::OpenFileButtonClick);
    connect(ui->SampleButton, &QPushButton::clicked, this, &TPreviewForm::SampleButtonClick);
    // activated fires only on the user's choice, not when setSource sets the detected encoding, so
    // re-detection does not redisplay twice.
    connect(ui->EncodingBox, &QComboBox::activated, this, &TPreviewForm::EncodingBoxChange);
    connect(&m_runner, &PreviewRunner::finished, this, &TPreviewForm::runnerFinished);
    connect(&m_runner, &PreviewRunner::diffsReady, this, &TPreviewForm::showDiffs);
    // the changes view is built when it is looked at: a big file's changes cost time to lay out
    connect(ui->ViewTabs, &QTabWidget::currentChanged, this, [this] {
        if (ui->ViewTabs->currentWidget() == ui->ChangesPage)
            showChanges();
    });
    setupShortcuts();

    SampleButtonClick();
}

TPreviewForm::~TPreviewForm()
{
    // A hidden window already saved in hideEvent; only one still shown at destruction saves here.
    if (isVisible())
        saveSettings();
}

void TPreviewForm::setupShortcuts()
{
    // Each action is the window's own, with the object name it was given, so its shortcut works
    // whichever child view has focus.
    const auto add = [this](const QString &name, const QKeySequence &keys) {
        auto *action = new QAction(name, this);
        action->setObjectName(name);
        action->setShortcut(keys);
        addAction(action);
        return action;
    };
    connect(add(QStringLiteral("OpenFileItem"), QKeySequence(Qt::CTRL | Qt::Key_O)), &QAction::triggered,
            this, &TPreviewForm::OpenFileButtonClick);
    connect(add(QStringLiteral("CloseItem"), QKeySequence(Qt::Key_Escape)), &QAction::triggered, this,
            &QWidget::close);
    connect(add(QStringLiteral("NextChangeItem"), QKeySequence(Qt::Key_F7)), &QAction::triggered, this,
            &TPreviewForm::NextChangeItemClick);
    connect(add(QStringLiteral("PreviousChangeItem"), QKeySequence(Qt::SHIFT | Qt::Key_F7)),
            &QAction::triggered, this, &TPreviewForm::PreviousChangeItemClick);
    ui->OpenFileButton->setToolTip(uiText("打开要预览的文件（Ctrl+O）"));
    ui->ViewTabs->setToolTip(uiText("F7：下一处改动 · Shift+F7：上一处改动 · Esc：关闭窗口"));
}

void TPreviewForm::shareShortcuts(const QList<QAction *> &actions)
{
    // Adds the main window's commands so that their shortcuts also work here; the actions stay
    // with the window that made them.
    addActions(actions);
}

void TPreviewForm::setSettingsPath(const QString &path)
{
    // A read error is kept for the status line rather than shown in a dialog. Saving later writes
    // to this same path.
    m_settingsPath = path;
    const PreviewSettingsRead read = loadPreviewSettings(path);
    m_settingsError =
        read.error.isEmpty() ? QString() : uiText("窗口设置无法读取（%1）：%2").arg(path, read.error);
    const PreviewSettings &settings = read.settings;
    // the size is kept; the place is beside the main window again, which starts centred every time
    if (!settings.geometry.isEmpty() && restoreGeometry(settings.geometry))
        m_preferredSize = size();
    if (!settings.compareSplitter.isEmpty())
        ui->CompareSplitter->restoreState(settings.compareSplitter);
    if (!settings.messagesSplitter.isEmpty())
        ui->MessagesSplitter->restoreState(settings.messagesSplitter);
    // The tab is found by the object name currentSettings stored. A name that matches no page of
    // ViewTabs leaves the current tab alone.
    if (auto *page = ui->ViewTabs->findChild<QWidget *>(settings.view);
        page && ui->ViewTabs->indexOf(page) >= 0)
        ui->ViewTabs->setCurrentWidget(page);
}

PreviewSettings TPreviewForm::currentSettings() const
{
    PreviewSettings settings;
    settings.geometry = saveGeometry();
    settings.compareSplitter = ui->CompareSplitter->saveState();
    settings.messagesSplitter = ui->MessagesSplitter->saveState();
    // The tab is stored by its page's object name, which setSettingsPath looks up again.
    settings.view = ui->ViewTabs->currentWidget()->objectName();
    return settings;
}

void TPreviewForm::saveSettings()
{
    // Without a settings path nothing is written. Each save replaces the error from the last read
    // or save, or clears it on success.
    if (m_settingsPath.isEmpty())
        return;
    const QString error = savePreviewSettings(m_settingsPath, currentSettings());
    m_settingsError = error.isEmpty() ? QString() : uiText("窗口设置无法保存：%1").arg(error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(m_settingsError)); // at exit no window is left to say it
}

void TPreviewForm::placeBesideMainWindow()
{
    // Nothing is placed without a parent window or when the screen reports no usable area.
    QWidget *mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    if (!mainWindow)
        return;
    const QRect available = availableArea(mainWindow);
    if (available.isEmpty())
        return;
    const QMargins frame = expectedFrame(this);
    // Lowers the minimum size where needed, so the window and its frame fit inside the available
    // area.
    setMinimumSize(minimumSize().boundedTo(available.size().shrunkBy(frame)));
    const QRect mainFrame = mainWindow->geometry().marginsAdded(expectedFrame(mainWindow));
    // besideWindow may also move the main window to make room. The preview asks for its preferred
    // size with its frame, and for at least one code view's width.
    const PairPlacement placed = besideWindow(mainFrame, available, m_preferredSize.grownBy(frame),
                                              codeWidth() + frame.left() + frame.right());
    if (placed.first.topLeft() != mainFrame.topLeft())
        mainWindow->move(placed.first.topLeft());
    // The placement is for frames, while setGeometry places the client area, hence the frame is
    // taken off again.
    setGeometry(placed.second.marginsRemoved(frame));
}

int TPreviewForm::codeWidth() const
{
    // Width of window needed for one view of CodeColumns: the '0' width times 80 (8 px gives 640),
    // plus every margin's width, plus whatever the window has outside the viewport.
    QsciScintilla *view = ui->ResultEditor;
    const auto columns =
        view->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, "0") *
        CodeColumns;
    int margins = 0;
    for (int margin = 0; margin < view->margins(); ++margin)
        margins += view->marginWidth(margin);
    // the window around the view: its frame, the scroll bar, the tabs and the layouts
    return width() - view->viewport()->width() + margins + int(columns);
}

void TPreviewForm::setParameterText(const QString &text)
{
    // The same text would only repeat the last run, so no request is made.
    if (text == m_parameterText)
        return; // a redraw that rebuilt the same text
    m_parameterText = text;
    requestPreview();
}

void TPreviewForm::OpenFileButtonClick()
{
    DesktopPrompts::OpenFilesRequest request;
    request.title = uiText("打开要预览的文件");
    request.filters = {uiText("C/C++ 源文件 (*.c *.h *.cpp *.hpp)"), uiText("所有文件 (*)")};
    request.initialDirectory = m_lastDirectory.isEmpty() ? QDir::homePath() : m_lastDirectory;
    const DesktopPrompts::OpenFilesAnswer answer = m_prompts.openFiles(request);
    // A cancelled dialog changes nothing; of several chosen files only the first is opened, passed
    // on as local 8-bit bytes.
    if (answer.files.isEmpty())
        return;
    openSource(QFile::encodeName(answer.files.first()));
}

void TPreviewForm::SampleButtonClick()
{
    setSource(previewSample(), uiText("示例代码"), previewSampleName());
}

void TPreviewForm::EncodingBoxChange()
{
    // Only the decoding of bytes already read changes; indent is not run again.
    const auto chosen = static_cast<SourceEncoding>(ui->EncodingBox->currentData().toInt());
    if (chosen == m_encoding)
        return;
    m_encoding = chosen;
    redisplay();
}

void TPreviewForm::NextChangeItemClick()
{
    goToChange(1);
}

void TPreviewForm::PreviousChangeItemClick()
{
    goToChange(-1);
}

void TPreviewForm::goToChange(int direction)
{
    // The compare page has its own stepping. Elsewhere the targets are the hunk starts of the
    // changes tab or the change starts in the result, both row numbers.
    QWidget *page = ui->ViewTabs->currentWidget();
    if (page == ui->ComparePage) {
        m_sideBySide->goToChange(direction);
        return;
    }
    QsciScintilla *editor = page == ui->ChangesPage ? ui->ChangesEditor : ui->ResultEditor;
    const QVector<int> &rows = page == ui->ChangesPage ? m_hunkRows : m_resultChangeRows;
    int line = 0;
    int index = 0;
    editor->getCursorPosition(&line, &index);
    // changeAfter gives an index into rows, or a negative value when no change lies in that
    // direction, and then the cursor stays where it is.
    const int next = changeAfter(rows, line, direction);
    if (next < 0)
        return;
    const int row = rows.at(next);
    editor->setCursorPosition(row, 0);
    // Leaves ContextRows rows above the change in view, clamped at the top of the text.
    editor->setFirstVisibleLine(std::max(0, row - SideBySideView::ContextRows));
}

bool TPreviewForm::openSource(const QByteArray &localPath)
{
    // localPath is raw bytes, so names that are not valid UTF-8 can still be opened; it is decoded
    // only for messages.
    const QString shownPath = QFile::decodeName(localPath);
    const PreviewSourceFile file = readPreviewSource(localPath);
    if (!file.ok) {
        // A failed read leaves the current source and its results as they were.
        m_prompts.ShowMessage(uiText("无法读取文件“%1”：%2").arg(shownPath, sourceProblemText(file)));
        return false;
    }
    // Keeps the directory part with its trailing '/', for the next open dialog.
    m_lastDirectory = QFile::decodeName(localPath.left(localPath.lastIndexOf('/') + 1));
    setSource(file.text, shownPath, previewCopyName(localPath));
    return true;
}

bool TPreviewForm::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on a line of indent's messages is consumed here and jumps to the source line
    // it names.
    if (watched == ui->MessagesMemo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        showSourceLine(ui->MessagesMemo->cursorForPosition(position).block().text());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TPreviewForm::showSourceLine(const QString &message)
{
    // indent names the place as "file:line:"; the copy's name is the source's own
    static const QRegularExpression place(QStringLiteral(":(\\d+):"));
    const QRegularExpressionMatch match = place.match(message);
    // indent counts lines from 1 and the editor from 0: "x.c:12: warning" selects row 11. No
    // match, or a line past the end, does nothing.
    const int line = match.hasMatch() ? match.captured(1).toInt() - 1 : -1;
    if (line < 0 || line >= ui->SourceEditor->lines())
        return;
    ui->ViewTabs->setCurrentWidget(ui->ComparePage);
    ui->SourceEditor->setCursorPosition(line, 0);
    ui->SourceEditor->setSelection(line, 0, line, ui->SourceEditor->text(line).length());
    ui->SourceEditor->ensureLineVisible(line);
    ui->SourceEditor->setFocus();
}

void TPreviewForm::showComparison()
{
    ui->ViewTabs->setCurrentWidget(ui->ComparePage);
}

void TPreviewForm::showEvent(QShowEvent *event)
{
    // Placed once only, at the first showing; later showings keep wherever the user left the
    // window.
    if (!m_placed) {
        placeBesideMainWindow();
        m_placed = true;
    }
    QWidget::showEvent(event);
    // After the base class has handled the event, so requestPreview sees the window as visible and
    // really starts the deferred run.
    if (m_pending)
        requestPreview();
}

void TPreviewForm::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Settings are saved at every hiding, which is why the destructor saves only when still
    // visible.
    saveSettings();
    // nobody looks: no formatter keeps running for a hidden window, the next showing starts afresh
    if (m_running) {
        m_runner.cancel();
        m_running = false;
        m_busyNotice.stop();
        m_pending = true;
    }
}

void TPreviewForm::closeEvent(QCloseEvent *event)
{
    // closing only hides it: the main window shows it again as it was
    event->accept();
}

void TPreviewForm::dragEnterEvent(QDragEnterEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first URL counts, and only a local file; anything else is not accepted.
    if (!urls.isEmpty() && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void TPreviewForm::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    // the encoded path keeps bytes that are not UTF-8, which toLocalFile() would replace
    openSource(QByteArray::fromPercentEncoding(urls.first().path(QUrl::FullyEncoded).toLatin1()));
    event->acceptProposedAction();
}

void TPreviewForm::setSource(const QByteArray &bytes, const QString &displayName, const QString &copyName)
{
    // The new generation makes m_lastGood belong to an older source, so the next request is not
    // compared with it.
    m_source = bytes;
    m_sourceName = displayName;
    m_copyName = copyName;
    ++m_sourceGeneration;
    // The encoding is detected afresh for each source, and the box is set to match.
    m_encoding = detectSourceEncoding(bytes);
    const QString sign = cppSign(displayName, bytes);
    m_cppNotice = sign.isEmpty() ? QString() : cppNotice(sign) + QLatin1Char('\n');
    ui->EncodingBox->setCurrentIndex(ui->EncodingBox->findData(int(m_encoding)));
    ui->SourceLabel->setText(uiText("源代码：%1（只读取，不会被修改）").arg(displayName));
    const QString fileName = QFileInfo(displayName).fileName();
    ui->SourceHeader->setText(uiText("源代码：%1").arg(fileName));
    ui->ResultHeader->setText(uiText("结果：%1").arg(fileName));
    ui->SourceHeader->setToolTip(displayName);
    ui->ResultHeader->setToolTip(displayName);
    setWindowTitle(uiText("样式预览 - %1").arg(displayName));
    m_sideBySide->clear();
    setViewText(ui->SourceEditor, bytes, m_encoding);
    ui->SourceEditor->setFirstVisibleLine(0);
    // nothing of the previous source may pass for a result of this one
    m_lastGood.reset();
    ui->ResultEditor->setText(QString());
    m_marks->clear();
    m_changes = PreviewResult();
    m_changesShown = false;
    m_resultChangeRows.clear();
    // A changes tab in view is rebuilt at once from the cleared result; otherwise it waits until
    // it is looked at.
    if (ui->ViewTabs->currentWidget() == ui->ChangesPage)
        showChanges();
    m_status.clear();
    requestPreview();
}

void TPreviewForm::requestPreview()
{
    // Hidden: the run is only marked pending; showEvent starts it.
    if (!isVisible()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    PreviewRequest request;
    request.source = m_source;
    request.fileName = m_copyName;
    request.parameterText = m_parameterText;
    // The previous result is compared only when it came from this same source.
    if (m_lastGood && m_lastGood->sourceGeneration == m_sourceGeneration) {
        request.previousResult = m_lastGood->result.formatted;
        request.comparePrevious = true;
    }
    m_comparedId = m_runner.format(request);
    // Remembers the parameters that produced the compared result, so that showChanges can tell
    // which options the toggle changed.
    m_comparedParameterText = request.comparePrevious ? m_lastGood->result.request.parameterText : QString();
    m_running = true;
    // a run that ends at once is never announced: the repaint would cost more than it tells
    m_busyNotice.start();
}

void TPreviewForm::runnerFinished(const PreviewResult &result)
{
    m_running = false;
    m_busyNotice.stop();
    // A result with output replaces the view; one without keeps the last good result greyed.
    if (result.hasOutput())
        showResult(result);
    else
        showFailure(result);
    showStatus();
}

void TPreviewForm::showResult(const PreviewResult &result)
{
    // Clears the greying and the banner a failed run may have left.
    setOutdated(false);
    ui->OutdatedBanner->hide();
    const QString codeNotice = result.codeChange
                                   ? uiText(CodeChangeNotice)
                                             .arg(result.codeChange->line)
                                             .arg(QString::fromUtf8(result.codeChange->description())) +
                                         QLatin1Char('\n')
                                   : QString();
    // Message order: the code change notice, the C++ notice, the mixed line ends notice, then
    // indent's own messages decoded as local 8-bit text.
    ui->MessagesMemo->setPlainText(
        codeNotice + m_cppNotice +
        (result.mixedLineEnds ? uiText(MixedLineEndsNotice) + QLatin1Char('\n') : QString()) +
        QString::fromLocal8Bit(result.messages));
    // Taken from the parameters the result was made with, which a later request may already have
    // changed.
    const int tabSize = tabSizeOf(formatterOptions(result.request.parameterText));
    if (tabSize != m_tabSize) {
        m_tabSize = tabSize;
        // told to every view: the compare view shares the result's document, which holds the size,
        // yet lays its lines out again only when told itself
        for (QsciScintilla *editor :
             {ui->ResultEditor, ui->SourceEditor, ui->CompareEditor, ui->ChangesEditor})
            editor->setTabWidth(tabSize);
    }
    // the fillers belong to the texts shown until now; the new ones come with the diffs
    m_sideBySide->clear();
    // The compare view's scroll position is kept across the replacement of the shared text.
    const int compareLine = ui->CompareEditor->firstVisibleLine();
    setViewText(ui->ResultEditor, result.formatted, m_encoding);
    ui->CompareEditor->setFirstVisibleLine(compareLine);
    m_marks->clear();
    m_resultChangeRows.clear();
    // the runner drops results of requests that a newer one replaced, so this is the current source's
    m_lastGood = GoodResult{result, m_sourceGeneration};
    // "…" stands for the changed-line counts until showDiffs brings them.
    m_status = statusText(result, uiText("…"));
}

void TPreviewForm::showDiffs(const PreviewResult &result)
{
    const BulkMarking bulk({ui->SourceEditor, ui->ResultEditor, ui->CompareEditor});
    m_sideBySide->setDiff(result.sourceDiff);
    // after the fillers, which move the lines in view
    m_marks->mark(result.sourceDiff);
    m_resultChangeRows.clear();
    // Each diff block's first row in the result, for F7 on the result tab.
    for (const DiffBlock &block : diffBlocks(result.sourceDiff))
        m_resultChangeRows.append(block.newStart);
    m_changes = result;
    m_changesShown = false;
    if (ui->ViewTabs->currentWidget() == ui->ChangesPage)
        showChanges();
    m_status = statusText(result, countsText(diffCounts(result.sourceDiff)));
    const QString diffProblem = lineDiffProblem();
    if (!diffProblem.isEmpty())
        m_status += uiText(" · 无法载入 libgit2（%1），改动按整个文件替换计").arg(diffProblem);
    showStatus();
}

QString TPreviewForm::statusText(const PreviewResult &result, const QString &changedLines) const
{
    QString status = uiText("选项 %1 个 · 与源代码相比：%2 · indent 用时 %3 毫秒")
                         .arg(result.optionCount)
                         .arg(changedLines)
                         .arg(double(result.elapsedNanoseconds) / 1e6, 0, 'f', 1);
    // Line endings are mentioned only when they are CRLF or mixed.
    const LineEnds ends = lineEndsOf(result.request.source);
    if (ends == LineEnds::CrLf || ends == LineEnds::Mixed)
        status += uiText(" · ") + lineEndsText(ends);
    // A code change takes the place of the warning status; both are never shown together.
    if (result.codeChange)
        status +=
            uiText(" · 此风格会改动代码（第 %1 行），显示的是未整理的源代码").arg(result.codeChange->line);
    else if (result.exitCode == IndentWarningStatus)
        status += uiText(" · indent 报告了源代码中的问题，见下方消息");
    return status;
}

void TPreviewForm::showChanges()
{
    // Built at most once per m_changes; setSource and showDiffs clear the flag.
    if (m_changesShown)
        return;
    m_changesShown = true;
    const PreviewResult &result = m_changes;
    QsciScintilla *editor = ui->ChangesEditor;
    m_hunkRows.clear();
    if (!result.request.comparePrevious) {
        ui->ChangesLabel->setText(
            uiText("尚无上一次的结果：在主窗口切换一个选项后，这里显示这次切换改动的行。"));
        editor->clearMarginText();
        setViewText(editor, QByteArray(), m_encoding);
        return;
    }
    // The previous parameters are known only for the result of the latest request; an older one
    // gets an empty text.
    const QString previousParameterText = result.id == m_comparedId ? m_comparedParameterText : QString();
    const QString summary =
        toggleSummary(previousParameterText, result.request.parameterText, diffCounts(result.previousDiff));
    m_hunkRows = showHunks(editor, *m_listing, result.previousDiff, result.request.previousResult,
                           result.formatted, m_encoding);
    ui->ChangesLabel->setText(m_hunkRows.isEmpty()
                                  ? summary + uiText("。这次切换没有改动任何行。")
                                  : summary + uiText("（红色：切换前的行，绿色：切换后的行）"));
}

void TPreviewForm::redisplay()
{
    // Decodes the source and the last good result again under the new encoding, keeping the scroll
    // position, without running indent.
    const int sourceLine = ui->SourceEditor->firstVisibleLine();
    setViewText(ui->SourceEditor, m_source, m_encoding);
    ui->SourceEditor->setFirstVisibleLine(sourceLine);
    if (m_lastGood && m_lastGood->sourceGeneration == m_sourceGeneration) {
        const PreviewResult good = m_lastGood->result;
        const QString status = m_status;
        // showResult resets the status to "…". When the diffs belong to this result, showDiffs
        // fills the counts in again; otherwise the earlier status is put back.
        showResult(good);
        if (m_changes.id == good.id)
            showDiffs(m_changes);
        else
            m_status = status;
    }
    showStatus();
}
void TPreviewForm::showFailure(const PreviewResult &result)
{
    // The messages are the failure's explanation, followed by whatever indent printed.
    QString messages = failureText(result, m_runner.timeLimit());
    if (!result.messages.isEmpty())
        messages += QLatin1Char('\n') + QString::fromLocal8Bit(result.messages);
    ui->MessagesMemo->setPlainText(m_cppNotice + messages);
    // The last good result stays in the views, greyed; the banner says so, or that there is no
    // result yet.
    ui->OutdatedBanner->setText(
        m_lastGood
            ? uiText(
                  "结果已过期：indent 没能用当前选项格式化（见下方消息），下面灰色显示的是上一次成功的结果。")
            : uiText("indent 没能用当前选项格式化（见下方消息），还没有可显示的结果。"));
    ui->OutdatedBanner->show();
    setOutdated(true);
    m_status = result.outcome == PreviewResult::Outcome::TimedOut
                   ? uiText("选项 %1 个 · 超时").arg(result.optionCount)
                   : uiText("选项 %1 个 · 格式化失败").arg(result.optionCount);
}

void TPreviewForm::showStatus()
{
    // While running: "formatting…" alone before any status exists, else the old status marked as
    // updating. A settings error is always appended.
    QString status = m_running
                         ? (m_status.isEmpty() ? uiText("正在格式化…") : m_status + uiText(" · 正在更新…"))
                         : m_status;
    if (!m_settingsError.isEmpty())
        status += (status.isEmpty() ? QString() : uiText(" · ")) + m_settingsError;
    ui->StatusLabel->setText(status);
}

void TPreviewForm::setOutdated(bool outdated)
{
    // Nothing happens when the state is unchanged.
    if (outdated == m_outdated)
        return; // restyling every view costs time on a big file
    m_outdated = outdated;
    for (QsciScintilla *editor : {ui->ResultEditor, ui->SourceEditor, ui->CompareEditor, ui->ChangesEditor}) {
        QsciLexer *lexer = editor->lexer();
        lexer->setPaper(outdated ? OutdatedPaper : QColor(Qt::white));
        lexer->setDefaultPaper(outdated ? OutdatedPaper : QColor(Qt::white));
        editor->setProperty("outdated", outdated);
    }
}

void TPreviewForm::setOptionNotes(const QStringList &lines)
{
    // One note per line.
    ui->NotesMemo->setPlainText(lines.join(QLatin1Char('\n')));
}
