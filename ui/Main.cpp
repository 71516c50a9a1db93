/*
 * The main window ties the saved-style list, the option grid, the parameter memo, the menu actions
 * and the option search bar together. The checks live in m_cells. Each toggle, stored style or
 * applied selection is written there first. The grid model is then told which rows changed, the
 * row notes are recomputed, and the composed text goes to the memo and parameterTextChanged,
 * inside UpdateBracket scopes so a bulk change paints once. Saved styles come from m_store, whose
 * list another instance may reload. Grid and list input events are filtered into toggles and
 * examples, and the import and inference dialogs feed results through applySelection.
 */
#include "Main.h"
#include "ui_Main.h"

#include "Aboutme.h"
#include "AtomicFile.h"
#include "CellTable.h"
#include "FormattingJob.h"
#include "ImportProfile.h"
#include "IndentProfile.h"
#include "InferStyle.h"
#include "Inputname.h"
#include "MenuShortcutStyle.h"
#include "OptionEffects.h"
#include "OptionSearch.h"
#include "OptionSearchBar.h"
#include "PreviewWindow.h"
#include "QtPrompts.h"
#include "RowExample.h"
#include "RowExampleText.h"
#include "ScreenFit.h"
#include "Startup.h"
#include "StyleGridModel.h"
#include "StyleStore.h"
#include "WindowPlacement.h"
#include "WindowStyle.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>
#include <new>

TMainForm *MainForm = nullptr;

namespace {

// Holds back a control's repainting until the bracket closes, so that a bulk change paints once.
class UpdateBracket
{
public:
    // Remembers the earlier state, so a bracket opened while updates are already off leaves them
    // off when it closes.
    explicit UpdateBracket(QWidget *widget)
        : m_widget(widget)
        , m_wasEnabled(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~UpdateBracket() { m_widget->setUpdatesEnabled(m_wasEnabled); }
    // Not copyable, so each bracket restores its widget exactly once.
    UpdateBracket(const UpdateBracket &) = delete;
    UpdateBracket &operator=(const UpdateBracket &) = delete;

private:
    QWidget *m_widget;
    bool m_wasEnabled;
};

// The client area on a screen that holds it, and the least it shrinks to on one that does not: the grid
// keeps 160 by 120 of its 768 by 441.
constexpr QSize DesignedSize(952, 551);
// The copied-command notice stays up for 4000 ms, four seconds.
constexpr int CopiedNoticeMilliseconds = 4000;
constexpr int MonospacePixels = 14;
constexpr QRgb DeleteCaption = 0xa52a2a;
// Works out to 344 by 230.
constexpr QSize SmallestSize(952 - 608, 551 - 321);

// A tip over the grid in the grid's own face, as its rows are drawn.
QString inGridFace(const QString &html)
{
    // The text is put into the markup as given, so plain text must be escaped first, as
    // showRowExample does.
    return QStringLiteral("<div style=\"font-family:Consolas; font-size:%1px\">%2</div>")
        .arg(MonospacePixels)
        .arg(html);
}

// How a control gives up the width and height that a small screen takes from the window.
struct ShrinkRule
{
    // Moves up by the height the window loses.
    bool followsBottom; // moves up with the bottom edge
    // Loses the width the window loses.
    bool narrower;
    // Loses the height the window loses.
    bool shorter;
};

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TMainForm>())
    , m_qtPrompts(std::make_unique<QtPrompts>(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window cannot be resized. The size from the form becomes fixed, and fitToScreen may
    // later fix a smaller one.
    setFixedSize(size());
    applyWindowStyle(this);
    for (QWidget *mono :
         std::initializer_list<QWidget *>{ui->StyleGrid, ui->ParamMemo, ui->SaveCfgButton, ui->DeleteButton})
        useMonospaceFace(mono, MonospacePixels);
    QPalette deleteColours = ui->DeleteButton->palette();
    deleteColours.setColor(QPalette::ButtonText, QColor(DeleteCaption));
    ui->DeleteButton->setPalette(deleteColours);
    alignButtonTextLeft(ui->TitleButton);
    hideFocusFrame(ui->StyleListBox);
    ui->StyleGrid->setHorizontalHeader(new StyleGridHeader(ui->StyleGrid));
    // The viewport brings mouse presses, leaving and tooltips, and the grid itself brings keys;
    // eventFilter handles both.
    ui->StyleGrid->viewport()->installEventFilter(this);
    ui->StyleGrid->installEventFilter(this);

    // once per click: a click on another style is its selection change, one on the selected style a click
    ui->StyleListBox->viewport()->installEventFilter(this);
    connect(ui->StyleListBox, &QListWidget::itemSelectionChanged, this, &TMainForm::StyleListBoxClick);
    // Runs only when the press landed on an item that was already selected, as eventFilter
    // recorded, so a click that changes the selection is handled once, by the selection signal.
    connect(ui->StyleListBox, &QListWidget::itemClicked, this, [this] {
        if (m_pressOnSelectedStyle)
            StyleListBoxClick();
    });
    connect(ui->SaveCfgButton, &QPushButton::clicked, this, &TMainForm::SaveCfgButtonClick);
    connect(ui->DeleteButton, &QPushButton::clicked, this, &TMainForm::DeleteButtonClick);
    connect(ui->IndentDirItem, &QAction::triggered, this, &TMainForm::IndentDirItemClick);
    connect(ui->IndentFileItem, &QAction::triggered, this, &TMainForm::IndentFileItemClick);
    connect(ui->PreviewItem, &QAction::triggered, this, &TMainForm::PreviewItemClick);
    connect(ui->IndentTreeItem, &QAction::triggered, this, &TMainForm::IndentTreeItemClick);
    connect(ui->AboutItem, &QAction::triggered, this, &TMainForm::AboutItemClick);
    connect(ui->ExitItem, &QAction::triggered, this, &TMainForm::ExitItemClick);
    connect(ui->ImportProfileItem, &QAction::triggered, this, &TMainForm::ImportProfileItemClick);
    connect(ui->ExportProfileItem, &QAction::triggered, this, &TMainForm::ExportProfileItemClick);
    connect(ui->CopyCommandLineItem, &QAction::triggered, this, &TMainForm::CopyCommandLineItemClick);
    connect(ui->InferStyleItem, &QAction::triggered, this, &TMainForm::InferStyleItemClick);

    auto *menuStyle = new MenuShortcutStyle();
    // QWidget::setStyle does not take ownership, so the menu is made the parent and the style is
    // deleted with it.
    menuStyle->setParent(ui->ToolsMenu);
    ui->ToolsMenu->setStyle(menuStyle);

    // the search sits in the menu bar's corner, so that nothing the window shows moves
    m_searchBar = new OptionSearchBar(ui->MenuBar1);
    ui->MenuBar1->setCornerWidget(m_searchBar, Qt::TopRightCorner);
    m_highlight = new SearchHighlightDelegate(ui->StyleGrid);
    ui->StyleGrid->setItemDelegate(m_highlight);
    // Tab goes from the save button to the search field, then to the topic chooser, then to the
    // grid.
    QWidget::setTabOrder(ui->SaveCfgButton, m_searchBar->searchField());
    QWidget::setTabOrder(m_searchBar->searchField(), m_searchBar->topicChooser());
    QWidget::setTabOrder(m_searchBar->topicChooser(), ui->StyleGrid);
    auto *searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    connect(searchShortcut, &QShortcut::activated, m_searchBar, &OptionSearchBar::focusSearch);
    connect(m_searchBar, &OptionSearchBar::filterChanged, this, &TMainForm::applyOptionFilter);
    connect(m_searchBar, &OptionSearchBar::leaveForGrid, this,
            [this] { ui->StyleGrid->setFocus(Qt::TabFocusReason); });
    // At the start no filter is set, so every option counts as shown.
    m_searchBar->showCount(OptionCount, OptionCount);
}

TMainForm::~TMainForm() = default;

QVariant TMainForm::StyleGridGetValue(int ACol, int ARow) const
{
    // Note the order: the grid asks by column then row, the table by row then column. Without
    // cells the answer is an empty value.
    return m_cells ? m_cells->cell(ARow, ACol) : QVariant();
}

void TMainForm::StyleGridSelectCell(int ACol, int ARow)
{
    // Callers check m_cells first; the table must exist here.
    Q_UNUSED(ACol) // whichever cell of the row is selected, the row's check flips
    {
        const UpdateBracket grid(ui->StyleGrid);
        m_cells->toggle(ARow);
        m_gridModel->rowsChanged(ARow, ARow);
        refreshRowNotes();
    }
    // Composed from the toggled checks after the grid bracket has closed, so the grid paints
    // before the memo changes.
    showParameterText(m_cells->ComposeParameterText());
}

void TMainForm::applyOptionFilter()
{
    if (!m_cells)
        return;
    const QString text = m_searchBar->searchText();
    // One flag per option row; a false flag hides the row.
    const RowVisibility rows = matchingRows(text, m_searchBar->topic());
    {
        const UpdateBracket grid(ui->StyleGrid);
        for (int row = 0; row < OptionCount; ++row)
            ui->StyleGrid->setRowHidden(row, !rows[size_t(row)]);
        m_highlight->setSearchText(text);
    }
    // The whole viewport is repainted because the highlighted text changed on rows whose
    // visibility stayed the same.
    ui->StyleGrid->viewport()->update();
    m_searchBar->showCount(visibleRowCount(rows), OptionCount);
    const int current = ui->StyleGrid->currentIndex().row();
    // If the current row is now hidden, the first visible row becomes current: with row 5 current
    // and rows 2 and 7 left, row 2 becomes current. With no row left visible the current row
    // stays.
    if (current >= 0 && !rows[size_t(current)]) {
        const auto first = std::find(rows.cbegin(), rows.cend(), true);
        if (first != rows.cend())
            moveCurrentRowQuietly(int(first - rows.cbegin()));
    }
}

void TMainForm::showRowExample(int row, const QPoint &globalPosition)
{
    // Without a formatter no example can be made, so no tooltip is shown.
    if (m_formatterPath.isEmpty())
        return;
    // The example maker is made on first use and kept.
    if (!m_examples) {
        m_examples = new RowExampleMaker(m_formatterPath, this);
        connect(m_examples, &RowExampleMaker::ready, this, &TMainForm::rowExampleReady);
    }
    m_exampleRow = row;
    m_examplePosition = globalPosition;
    // A pending text shows at once; the finished example replaces it when rowExampleReady arrives
    // for the same row.
    QToolTip::showText(globalPosition, inGridFace(rowExamplePendingText(row).toHtmlEscaped()), ui->StyleGrid);
    // The request carries the current checks, so the example reflects the selection at the moment
    // it was asked for.
    m_examples->request(row, m_cells->checks());
}

void TMainForm::rowExampleReady(const RowExample &example)
{
    // only the row still asked for: leaving the grid forgets it
    if (example.row != m_exampleRow)
        return;
    // Shown where the request was made, not where the mouse is now.
    QToolTip::showText(m_examplePosition, inGridFace(rowExampleHtml(example)), ui->StyleGrid);
}

void TMainForm::moveCurrentRowQuietly(int row)
{
    m_movingQuietly = true;
    // m_movingQuietly is true only while this call runs. The column stays the same and the whole
    // row is selected.
    ui->StyleGrid->selectionModel()->setCurrentIndex(
        m_gridModel->index(row, ui->StyleGrid->currentIndex().column()),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_movingQuietly = false;
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->StyleListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QListWidgetItem *item = ui->StyleListBox->itemAt(position);
        // Records, for the itemClicked handler, whether this press hit an item that was already
        // selected.
        m_pressOnSelectedStyle = item && item->isSelected();
    }
    if (m_cells && watched == ui->StyleGrid->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const QPoint position = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = ui->StyleGrid->indexAt(position);
        // a press on another row moves the current row, and that move is the selection event
        if (index.isValid() && index.row() == ui->StyleGrid->currentIndex().row())
            StyleGridSelectCell(index.column(), index.row());
    } else if (watched == ui->StyleGrid->viewport() && event->type() == QEvent::Leave) {
        // Makes any example still on its way for the old row be dropped.
        m_exampleRow = -1;
    } else if (m_cells && watched == ui->StyleGrid->viewport() && event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = ui->StyleGrid->indexAt(help->pos());
        if (index.isValid()) {
            showRowExample(index.row(), help->globalPos());
            // Handled here, so the grid shows no default tooltip of its own.
            return true;
        }
    } else if (m_cells && watched == ui->StyleGrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = ui->StyleGrid->currentIndex();
        // the keyboard's way to select the current cell again
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && current.isValid()) {
            StyleGridSelectCell(current.column(), current.row());
            return true;
        }
        // the keyboard's way to see the current row's example
        if (key->key() == Qt::Key_F2 && current.isValid()) {
            const QRect cell = ui->StyleGrid->visualRect(current);
            // The tooltip is anchored at the cell's bottom-left corner in screen coordinates.
            showRowExample(current.row(), ui->StyleGrid->viewport()->mapToGlobal(cell.bottomLeft()));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent *event)
{
    // Fits and centres on the first show only; later shows keep wherever the window was put.
    if (!m_placed) {
        fitToScreen();
        centreWindow(this);
        m_placed = true;
    }
    QWidget::showEvent(event);
}

void TMainForm::fitToScreen()
{
    const QSize fitted =
        fittedClientSize(DesignedSize, SmallestSize, expectedFrame(this), availableArea(this));
    // With the designed 952 by 551 fitted to 900 by 500, 52 by 51 is lost. The grid goes from 768
    // by 441 to 716 by 390, the memo moves up 51 and narrows by 52, and both buttons move up 51.
    const QSize lost = size() - fitted;
    // A screen that holds the designed size changes nothing.
    if (lost.width() <= 0 && lost.height() <= 0)
        return;
    const std::pair<QWidget *, ShrinkRule> rules[] = {
        {ui->MenuBar1, {false, true, false}},      {ui->StyleGrid, {false, true, true}},
        {ui->StyleListBox, {false, false, true}},  {ui->ParamMemo, {true, true, false}},
        {ui->SaveCfgButton, {true, false, false}}, {ui->DeleteButton, {true, false, false}},
    };
    for (const auto &[control, rule] : rules) {
        QRect geometry = control->geometry();
        if (rule.followsBottom)
            geometry.translate(0, -lost.height());
        geometry.setSize(geometry.size() -
                         QSize(rule.narrower ? lost.width() : 0, rule.shorter ? lost.height() : 0));
        control->setGeometry(geometry);
    }
    setFixedSize(fitted);
}

void TMainForm::StyleListBoxClick()
{
    const int index = selectedListIndex();
    if (index < 0)
        return;
    // The store records the choice, and the grid shows whatever index the store then reports.
    m_store->setSelectedIndex(index);
    showStyle(m_store->SelectedIndex());
}

void TMainForm::SaveCfgButtonClick()
{
    const int index = selectedListIndex();
    // Without a selected entry, or without a factory for the name window, nothing opens.
    TInputNameForm *nameForm =
        index < 0 || !m_secondaryWindows.inputName ? nullptr : m_secondaryWindows.inputName();
    if (!nameForm)
        return;
    // The name field starts with the selected style's name.
    nameForm->PresetName(ui->StyleListBox->item(index)->text());
    nameForm->show();
    nameForm->raise();
    nameForm->activateWindow();
}

void TMainForm::DeleteButtonClick()
{
    // With nothing selected, -1 goes to the store. Any result other than Deleted only refreshes
    // the list if another instance reloaded it.
    if (m_store->DeleteStyle(selectedListIndex()) != StyleStore::DeleteOutcome::Deleted) {
        refreshListIfReloaded();
        return;
    }
    // After a delete the list is rebuilt, and both the list selection and the grid follow the
    // store's selected index.
    fillStyleList();
    selectListEntry(m_store->SelectedIndex());
    showStyle(m_store->SelectedIndex());
}

void TMainForm::SaveStyleAs(const QString &name)
{
    // Saved from the grid's current checks. If the list was reloaded it already includes the new
    // style. If the outcome was not Added, the list stays as it is.
    const StyleStore::SaveOutcome outcome = m_store->SaveStyleAs(name, m_cells->checkFlags());
    if (refreshListIfReloaded() || outcome != StyleStore::SaveOutcome::Added)
        return;
    // A newly added style is the store's last entry. Appending it with signals blocked and then
    // selecting it quietly leaves the grid untouched, since it already shows those checks.
    const int added = m_store->StyleCount() - 1;
    {
        const QSignalBlocker blocker(ui->StyleListBox);
        ui->StyleListBox->addItem(m_store->styleName(added));
    }
    selectListEntry(added);
}

void TMainForm::IndentDirItemClick()
{
    // Without a formatting job the menu item does nothing.
    if (m_job)
        m_job->IndentDirItemClick();
}

void TMainForm::IndentFileItemClick()
{
    if (m_job)
        m_job->IndentFileItemClick();
}

void TMainForm::PreviewItemClick()
{
    PreviewWindow *preview = m_secondaryWindows.preview ? m_secondaryWindows.preview() : nullptr;
    if (!preview)
        return;
    preview->show();
    preview->raise();
    preview->activateWindow();
}

QList<QAction *> TMainForm::sharedMenuActions() const
{
    QList<QAction *> actions;
    // findChildren also searches nested children, so the menus' actions are found; every one with
    // a shortcut, except Exit, is returned.
    for (QAction *action : findChildren<QAction *>()) {
        if (action != ui->ExitItem && !action->shortcut().isEmpty())
            actions.append(action);
    }
    return actions;
}

void TMainForm::IndentTreeItemClick()
{
    if (m_job)
        m_job->IndentTreeItemClick();
}

void TMainForm::AboutItemClick()
{
    TAboutForm *about = m_secondaryWindows.about ? m_secondaryWindows.about() : nullptr;
    if (!about)
        return;
    about->show();
    about->raise();
    about->activateWindow();
}

void TMainForm::ExitItemClick()
{
    // The name window is deleted and its pointer cleared before the exit function runs.
    delete InputNameForm;
    InputNameForm = nullptr;
    m_exitProgram(0);
}

int TMainForm::selectedListIndex() const
{
    const QList<QListWidgetItem *> selected = ui->StyleListBox->selectedItems();
    // The row of the first selected item, or -1 when none is selected.
    return selected.isEmpty() ? -1 : ui->StyleListBox->row(selected.first());
}

void TMainForm::fillStyleList()
{
    // Signals are blocked so clearing and refilling does not reach StyleListBoxClick and change
    // the grid.
    const QSignalBlocker blocker(ui->StyleListBox);
    ui->StyleListBox->clear();
    ui->StyleListBox->addItems(m_store->styleNames());
}

// Another instance changed the styles and the store has taken its list over; the grid keeps what it
// shows, unsaved toggles included.
bool TMainForm::refreshListIfReloaded()
{
    if (!m_store->listReloaded())
        return false;
    fillStyleList();
    selectListEntry(m_store->SelectedIndex());
    return true;
}

void TMainForm::selectListEntry(int index)
{
    const QSignalBlocker blocker(ui->StyleListBox);
    // Moves the list selection without its signals, so the grid keeps what it shows.
    ui->StyleListBox->setCurrentRow(index);
}

void TMainForm::showStyle(int index)
{
    QString text;
    {
        const UpdateBracket memo(ui->ParamMemo);
        {
            const UpdateBracket grid(ui->StyleGrid);
            // The table takes the stored flags and returns their parameter text; the grid model
            // and the notes follow inside the grid bracket.
            text = m_cells->ShowStyle(m_store->styleFlags(index));
            m_gridModel->rowsChanged(0, CellTable::RowCount - 1);
            refreshRowNotes();
        }
        ui->ParamMemo->setParameterText(text);
    }
    // Emitted only after both brackets have closed, with the same text the memo got.
    emit parameterTextChanged(text);
}

void TMainForm::showParameterText(const QString &text)
{
    {
        const UpdateBracket memo(ui->ParamMemo);
        ui->ParamMemo->setParameterText(text);
    }
    emit parameterTextChanged(text);
}

QString TMainForm::parameterText() const
{
    return ui->ParamMemo->parameterText();
}

void TMainForm::ImportProfileItemClick()
{
    // Without the table there is nothing to import into.
    if (!m_cells)
        return;
    // Made once and reused; reset on each open clears the earlier text.
    if (!m_importForm) {
        m_importForm = new TImportProfileForm(*m_prompts, this);
        connect(m_importForm, &TImportProfileForm::profileImported, this, &TMainForm::applyImportedProfile);
    }
    m_importForm->reset();
    fitOnScreen(m_importForm);
    // open shows the dialog window-modal and returns at once; the result arrives later through
    // profileImported.
    m_importForm->open();
}

void TMainForm::applyImportedProfile(const ProfileImport &import)
{
    applySelection(import.checks);
}

void TMainForm::InferStyleItemClick()
{
    if (!m_cells)
        return;
    if (!m_inferForm) {
        m_inferForm = new TInferStyleForm(m_formatterPath, *m_prompts, this);
        connect(m_inferForm, &TInferStyleForm::styleApplied, this, &TMainForm::applyInferredStyle);
    }
    // The current checks are passed on each open. The form is reused, so its source list survives
    // from the last open.
    m_inferForm->setWorkingSelection(m_cells->checks());
    fitOnScreen(m_inferForm);
    m_inferForm->open();
}

void TMainForm::applyInferredStyle(const CheckStates &checks, const QByteArray &firstSource)
{
    applySelection(checks);
    emit inferredStyleApplied(firstSource);
}

void TMainForm::applySelection(const CheckStates &checks)
{
    {
        const UpdateBracket memo(ui->ParamMemo);
        {
            const UpdateBracket grid(ui->StyleGrid);
            // Every row is set from checks, which must hold one entry per table row.
            for (int row = 0; row < CellTable::RowCount; ++row)
                m_cells->setChecked(row, checks[size_t(row)]);
            m_gridModel->rowsChanged(0, CellTable::RowCount - 1);
            refreshRowNotes();
        }
        ui->ParamMemo->setParameterText(m_cells->ComposeParameterText());
    }
    emit parameterTextChanged(ui->ParamMemo->parameterText());
}

void TMainForm::ExportProfileItemClick()
{
    if (!m_cells)
        return;
    // Exports the memo's text as shown, without composing it again.
    const QString parameterText = ui->ParamMemo->parameterText();
    const QString path = m_prompts->saveFile(
        {QString::fromUtf8("导出indent配置"),
         {QString::fromUtf8("indent配置 (.indent.pro *.pro)"), QString::fromUtf8("所有文件 (*)")},
         QDir(m_exportDirectory).filePath(QStringLiteral(".indent.pro"))});
    if (path.isEmpty())
        return;
    const QString shownPath = QDir::toNativeSeparators(path);
    if (!writeFileAtomically(path, indentProfileText(selectedStyleName(), parameterText))) {
        m_prompts->ShowMessage(QString::fromUtf8("indent配置导出失败，无法写入：%1").arg(shownPath));
        return;
    }
    // The folder is remembered only after a successful write, and becomes the default for the next
    // export.
    m_exportDirectory = QFileInfo(path).absolutePath();
    QString message = QString::fromUtf8("indent配置已导出：%1").arg(shownPath);
    // Options that have no meaning in a profile are named in the message.
    const QStringList leftOut = optionsLeftOutOfProfile(parameterText);
    if (!leftOut.isEmpty())
        message +=
            QString::fromUtf8("\n未写入 %1：它们在配置文件中没有意义。").arg(leftOut.join(QLatin1Char(' ')));
    const RowNotes notes = optionNotes(m_cells->checks());
    // Warns when any row note is MissingTypeName, because indent would reject the profile.
    if (std::any_of(notes.cbegin(), notes.cend(),
                    [](const RowNote &note) { return note.effect == RowNote::Effect::MissingTypeName; }))
        message += QString::fromUtf8("\n最后的 -T 后面没有类型名，indent 读取这个配置时会报错。");
    m_prompts->ShowMessage(message);
}

void TMainForm::CopyCommandLineItemClick()
{
    const QString parameterText = ui->ParamMemo->parameterText().trimmed();
    QString commandLine = QStringLiteral("indent");
    // An empty selection copies just indent.
    if (!parameterText.isEmpty())
        commandLine += QLatin1Char(' ') + parameterText;
    QGuiApplication::clipboard()->setText(commandLine);
    // the copy is silent otherwise: say what went to the clipboard, just under the menu bar
    const QString copied = fontMetrics().elidedText(commandLine, Qt::ElideRight, width() * 2 / 3);
    // Shown just under the menu bar, and gone after CopiedNoticeMilliseconds.
    QToolTip::showText(ui->MenuBar1->mapToGlobal(ui->MenuBar1->rect().bottomLeft()),
                       QString::fromUtf8("已复制到剪贴板：%1").arg(copied), ui->MenuBar1, {},
                       CopiedNoticeMilliseconds);
}

QStringList TMainForm::rowNotes() const
{
    return m_cells ? optionNoteTexts(m_cells->checks()) : QStringList();
}

QStringList TMainForm::rowNoteLines() const
{
    QStringList lines;
    if (!m_cells)
        return lines;
    const RowNotes notes = optionNotes(m_cells->checks());
    for (int row = 0; row < CellTable::RowCount; ++row) {
        const RowNote &note = notes[size_t(row)];
        // Rows that are not selected, and rows that simply take effect with no type-name row tied
        // to them, are left out; every other row gives a line of its option text and its note.
        if (note.effect == RowNote::Effect::NotSelected ||
            (note.effect == RowNote::Effect::TakesEffect && note.typeNameRow < 0))
            continue;
        lines.append(QString::fromUtf8(OptionCatalogue[size_t(row)].optionText) + QString::fromUtf8("：") +
                     rowNoteText(note));
    }
    return lines;
}

void TMainForm::refreshRowNotes()
{
    const RowNotes notes = optionNotes(m_cells->checks());
    QVector<StyleGridModel::RowShade> shades(CellTable::RowCount);
    for (int row = 0; row < CellTable::RowCount; ++row) {
        const RowNote &note = notes[size_t(row)];
        // A row gets tip text when it has no effect, is partly overridden, or has a type-name row
        // tied to it. Only rows with no effect get the shading flag.
        const bool explained =
            note.hasNoEffect() || note.effect == RowNote::Effect::PartlyOverridden || note.typeNameRow >= 0;
        shades[row] = {note.hasNoEffect(), explained ? rowNoteText(note) : QString()};
    }
    m_gridModel->setRowShades(shades);
}

QString TMainForm::selectedStyleName() const
{
    const int index = selectedListIndex();
    // With nothing selected, the grid is named as an unsaved selection.
    if (index < 0)
        return QString::fromUtf8("未保存的选择");
    QString name = m_store->styleName(index);
    const StyleFlags stored = m_store->styleFlags(index);
    for (int row = 0; row < CellTable::RowCount; ++row) {
        // A stored flag counts as checked when it is nonzero. The first row where it differs from
        // the grid adds the marker once: a row stored as 0 but checked in the grid is enough.
        if ((stored[size_t(row)] != 0) != m_cells->isChecked(row)) {
            // the grid no longer shows the stored style: say so rather than name it falsely
            name += QString::fromUtf8("（未保存的修改）");
            break;
        }
    }
    return name;
}
