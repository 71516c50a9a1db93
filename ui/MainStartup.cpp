// The main window's start-up sequence: where its files go, the styles, the grid, the formatter.
#include "Main.h"
#include "ui_Main.h"

#include "CellTable.h"
#include "FormatterDeployment.h"
#include "FormattingJob.h"
#include "QtPrompts.h"
#include "Startup.h"
#include "StyleGridModel.h"
#include "StyleStore.h"
#include "UiText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

#include <new>

namespace {

// Pixel widths of the grid's columns, in column order; buildGrid indexes it by column, so it needs
// CellTable::ColumnCount entries.
constexpr int ColumnWidths[CellTable::ColumnCount] = {35, 68, 640};

} // namespace

bool TMainForm::FormCreate(const StartupEnvironment &environment)
{
    // The prompts every later step reports through: the environment's when given, else the form's
    // own Qt prompts.
    m_prompts = environment.prompts ? environment.prompts : m_qtPrompts.get();
    m_exitProgram = environment.exitProgram;
    if (!m_exitProgram)
        m_exitProgram = [](int status) { QCoreApplication::exit(status); };
    setWindowTitle(windowTitle() + versionSuffix(programVersionValue()));
    QString createFailed;
    // The steps run in order and stop at the first failure, which has already shown its message;
    // the formatter is deployed only when the styles and the grid are in place.
    return locateFiles(environment, &createFailed) && loadStyles(createFailed) && buildGrid() &&
           deployFormatter(environment.tempDirectory);
}

// Where the configuration file and the jobs' output go; createFailed: what to say when the file can be
// neither read nor made.
bool TMainForm::locateFiles(const StartupEnvironment &environment, QString *createFailed)
{
    m_programDirectory = environment.programDirectory;
    m_userConfigDirectory = environment.userDirectories.configDirectory;
    // Exports are first offered in the documents directory when it exists as a directory, else in
    // the home directory.
    m_exportDirectory = QFileInfo(environment.userDirectories.documentsDirectory).isDir()
                            ? environment.userDirectories.documentsDirectory
                            : QDir::homePath();
    const AppLocations locations = locateAppFiles(m_programDirectory, environment.userDirectories);
    m_configPath = locations.configPath;
    m_outputDirectory = locations.outputDirectory;
    *createFailed = StartupMessages::configCreateFailed();
    // Only an installed layout has a configuration directory to prepare; other layouts keep the
    // located paths and the general failure message.
    if (locations.mode != AppLocations::Mode::Installed)
        return true;
    const ConfigDirectoryCheck directory = prepareConfigDirectory(m_configPath);
    if (!directory.ok) {
        m_prompts->ShowMessage(StartupMessages::configCreateFailedAt(directory.failedPath, directory.reason));
        return false;
    }
    // The prepared path replaces the located one, and the later failure message names it.
    m_configPath = directory.configPath;
    *createFailed = StartupMessages::configCreateFailedAt(QDir::toNativeSeparators(m_configPath),
                                                          uiText("无法读取或创建此文件。"));
    return true;
}

bool TMainForm::loadStyles(const QString &createFailed)
{
    m_store = std::make_unique<StyleStore>(m_configPath, *m_prompts);
    m_store->setCreateFailedMessage(createFailed);
    // A failed load has already shown its message. On success the list is filled and the stored
    // entry selected before the grid shows that same index.
    if (!m_store->LoadStyleFile())
        return false;
    fillStyleList();
    selectListEntry(m_store->SelectedIndex());
    return true;
}

bool TMainForm::buildGrid()
{
    // A failed allocation of the cell table ends the start with the out-of-memory message instead
    // of an exception leaving FormCreate.
    try {
        m_cells = std::make_unique<CellTable>();
    } catch (const std::bad_alloc &) {
        m_prompts->ShowMessage(StartupMessages::outOfMemory());
        return false;
    }
    // The model asks the form for each cell through StyleGridGetValue, column first.
    m_gridModel = new StyleGridModel(
        CellTable::RowCount, {uiText("选定"), uiText("参数"), uiText("参数含义说明")},
        [this](int column, int row) { return StyleGridGetValue(column, row); }, this);
    ui->StyleGrid->setModel(m_gridModel);
    for (int column = 0; column < CellTable::ColumnCount; ++column)
        ui->StyleGrid->horizontalHeader()->resizeSection(column, ColumnWidths[column]);
    // a current cell from the start keeps the view from picking one (and so toggling it) on focus
    ui->StyleGrid->selectionModel()->setCurrentIndex(m_gridModel->index(0, 0), QItemSelectionModel::NoUpdate);
    connect(ui->StyleGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // A move of the current row toggles that row through StyleGridSelectCell, except
                // while moveCurrentRowQuietly sets m_movingQuietly.
                if (current.isValid() && !m_movingQuietly)
                    StyleGridSelectCell(current.column(), current.row());
            });
    // Needs the store, the cells and the model, so it comes last in this step.
    showStyle(m_store->SelectedIndex());
    return true;
}

bool TMainForm::deployFormatter(const QString &tempDirectory)
{
    const FormatterDeployment deployment = DeployFormatter(tempDirectory);
    if (!deployment.ok) {
        m_prompts->ShowMessage(
            StartupMessages::tempNotWritableAt(QDir::toNativeSeparators(tempDirectory), deployment.error));
        return false;
    }
    m_formatterPath = deployment.formatterPath;
    // The job reads ParamMemo's text each time it runs, so it always uses the text shown at that
    // moment.
    m_job = std::make_unique<FormattingJob>(
        FormattingJob::Context{m_outputDirectory, m_formatterPath,
                               [this] { return ui->ParamMemo->parameterText(); }},
        *m_prompts);
    return true;
}
