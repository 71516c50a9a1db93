/*
 * Runs the style search from a dialog. Picked sources collect in m_sources and the list widget.
 * StartButtonClick packs them with the working selection, the formatter path and the scratch base
 * into an InferenceRequest and starts m_task, whose progressed and finished signals drive the
 * progress label and searchFinished. A search that found a proposal is kept in m_outcome, and
 * apply and save depend on it. Adding or clearing sources, or toggling recursion, drops it through
 * forgetOutcome. Closing cancels the task and waits for it before the dialog goes.
 */
#include "InferStyle.h"
#include "ui_InferStyle.h"

#include "AtomicFile.h"
#include "CellTable.h"
#include "DesktopPrompts.h"
#include "IndentProfile.h"
#include "LineDiff.h"
#include "UiText.h"
#include "WindowStyle.h"

#include <QDir>

#include <cstring>

namespace {

QString shown(const QByteArray &path)
{
    // Paths travel as bytes in the local file-name encoding; decodeName turns them back into text
    // and the separators are shown the platform's way, so on Windows a/b.c reads as a\b.c.
    return QDir::toNativeSeparators(QFile::decodeName(path));
}

QString problemText(const InputProblem &problem)
{
    const QString path = shown(problem.path);
    switch (problem.kind) {
    case InputProblem::Kind::Missing:
    case InputProblem::Kind::Unreadable:
        // Missing and Unreadable share one message, whose reason is the system text strerror gives
        // for the saved error number.
        return uiText("无法读取：%1（%2）").arg(path, QString::fromLocal8Bit(std::strerror(problem.error)));
    case InputProblem::Kind::NotRegularFile:
        return uiText("已跳过：%1（不是普通文件）").arg(path);
    case InputProblem::Kind::TooLarge:
        return uiText("已跳过：%1（文件过大）").arg(path);
    case InputProblem::Kind::UnreadableDirectory:
        return uiText("无法读取目录：%1").arg(path);
    case InputProblem::Kind::NoSourceFiles:
        return uiText("目录中没有 .c .h .cpp .hpp 文件：%1").arg(path);
    }
    // Reached only for a kind value outside the listed cases; the bare path is shown then.
    return path;
}

// What stopped the formatter runs of a search.
QString scoreFailureText(const StyleScore &failure)
{
    using Outcome = StyleScore::Outcome;
    switch (failure.outcome) {
    case Outcome::FailedToStart:
        return uiText("indent 无法启动：%1").arg(failure.errorString);
    case Outcome::FormatterFailed:
        // A negative exit code is reported as an abnormal end, with the formatter's messages but
        // no code.
        if (failure.exitCode < 0)
            return uiText("indent 异常终止。\n%1").arg(QString::fromLocal8Bit(failure.messages));
        return uiText("indent 格式化失败（退出码 %1）：\n%2")
            .arg(failure.exitCode)
            .arg(QString::fromLocal8Bit(failure.messages));
    case Outcome::TimedOut:
        return uiText("indent 运行超时。\n%1").arg(QString::fromLocal8Bit(failure.messages));
    case Outcome::OutOfSpace:
        return uiText("磁盘空间不足：临时目录已满，无法确认 indent 的输出完整，没有给出建议。");
    case Outcome::ScratchFailed:
        // The error string is preferred; only when it is empty is the saved error number turned
        // into the system's text.
        return uiText("临时文件读写失败：%1")
            .arg(failure.errorString.isEmpty() ? QString::fromLocal8Bit(std::strerror(failure.error))
                                               : failure.errorString);
    case Outcome::Scored:
    // Scored and Cancelled are not failures, so they fall through to the generic text below.
    case Outcome::Cancelled:
        break;
    }
    return uiText("推断失败。");
}

QString failureText(const InferenceOutcome &outcome)
{
    // Checked in this order, so a scratch directory that could not be set up wins over an empty
    // input, and both win over the formatter failure the result records.
    if (!outcome.setupError.isEmpty())
        return uiText("临时目录无法使用：%1").arg(outcome.setupError);
    if (outcome.input.files.isEmpty())
        return uiText("没有可以推断的源文件。");
    return scoreFailureText(outcome.result.failure);
}

} // namespace

// Each button goes to its handler, and the task's progress and finish signals come back on this
// dialog. The dialog is window-modal, so only its parent window is blocked.
TInferStyleForm::TInferStyleForm(const QString &formatterPath, DesktopPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TInferStyleForm>())
    , m_prompts(prompts)
    , m_formatterPath(formatterPath)
{
    ui->setupUi(this);
    applyWindowStyle(this);
    setWindowModality(Qt::WindowModal);

    connect(ui->AddFilesButton, &QPushButton::clicked, this, &TInferStyleForm::AddFilesButtonClick);
    connect(ui->AddDirectoryButton, &QPushButton::clicked, this, &TInferStyleForm::AddDirectoryButtonClick);
    connect(ui->ClearButton, &QPushButton::clicked, this, &TInferStyleForm::ClearButtonClick);
    connect(ui->StartButton, &QPushButton::clicked, this, &TInferStyleForm::StartButtonClick);
    connect(ui->CancelSearchButton, &QPushButton::clicked, this, &TInferStyleForm::CancelSearchButtonClick);
    connect(ui->ApplyButton, &QPushButton::clicked, this, &TInferStyleForm::ApplyButtonClick);
    connect(ui->SaveProfileButton, &QPushButton::clicked, this, &TInferStyleForm::SaveProfileButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TInferStyleForm::CloseButtonClick);
    // Recursion changes which files a directory source yields, so the last report and its apply
    // and save no longer fit and are dropped.
    connect(ui->RecursiveCheck, &QCheckBox::toggled, this, &TInferStyleForm::forgetOutcome);
    connect(&m_task, &InferenceTask::progressed, this, &TInferStyleForm::showProgress);
    connect(&m_task, &InferenceTask::finished, this, &TInferStyleForm::searchFinished);
}

TInferStyleForm::~TInferStyleForm() = default;

void TInferStyleForm::setWorkingSelection(const CheckStates &checks)
{
    m_working = checks;
}

void TInferStyleForm::setScratchBase(const QString &directory)
{
    m_scratchBase = directory;
}

void TInferStyleForm::addSources(const QStringList &paths)
{
    // A path equal to one already listed is skipped. The outcome is forgotten only when at least
    // one path was new: with a.c listed, adding a.c and b.c appends b.c and forgets, while adding
    // a.c again changes nothing.
    bool added = false;
    for (const QString &path : paths) {
        if (m_sources.contains(path))
            continue;
        m_sources.append(path);
        ui->SourceList->addItem(QDir::toNativeSeparators(path));
        added = true;
    }
    if (added)
        forgetOutcome();
}

void TInferStyleForm::forgetOutcome()
{
    // While a search runs, the report and buttons belong to it and searchFinished overwrites them,
    // so nothing is cleared here.
    if (isSearching())
        return;
    m_outcome.reset();
    ui->ApplyButton->setEnabled(false);
    ui->SaveProfileButton->setEnabled(false);
    ui->ReportMemo->setParameterText({});
    ui->ProgressLabel->clear();
}

void TInferStyleForm::AddFilesButtonClick()
{
    const DesktopPrompts::OpenFilesAnswer answer =
        m_prompts.openFiles({uiText("选择风格一致的源文件"),
                             {uiText("支持文件类型 (*.c *.h *.cpp *.hpp)"), uiText("所有文件 (*)")},
                             QString(),
                             false});
    // An empty answer adds nothing and keeps the last report.
    addSources(answer.files);
}

void TInferStyleForm::AddDirectoryButtonClick()
{
    const QString directory = m_prompts.chooseDirectory(uiText("请选择风格一致的代码目录"));
    // An empty directory string is taken as no choice.
    if (!directory.isEmpty())
        addSources({directory});
}

void TInferStyleForm::ClearButtonClick()
{
    m_sources.clear();
    ui->SourceList->clear();
    // Forgets even when the list was already empty, which is harmless.
    forgetOutcome();
}

void TInferStyleForm::StartButtonClick()
{
    // A second start while one runs is ignored.
    if (isSearching())
        return;
    if (m_sources.isEmpty()) {
        ui->ReportMemo->setParameterText(uiText("请先添加文件或目录。"));
        return;
    }
    // the counts are git's line diff: without it every answer would be another
    if (const QString problem = loadLineDiff(); !problem.isEmpty()) {
        // loadLineDiff returns an empty string when the library loaded; any other text is its
        // reason, shown in the report, and no search starts.
        ui->ReportMemo->setParameterText(
            uiText("无法载入 libgit2（%1）。推断风格要用 git 的行比较数改动的行，未进行推断。").arg(problem));
        return;
    }
    // A snapshot of the searched sources, kept apart from m_sources; SaveProfileButtonClick picks
    // its default folder from it.
    m_searched = m_sources;
    InferenceRequest request;
    for (const QString &source : m_sources)
        request.paths.append(QFile::encodeName(source));
    request.recursive = ui->RecursiveCheck->isChecked();
    request.start = m_working;
    request.setup.formatterPath = m_formatterPath;
    request.setup.scratchBase = m_scratchBase;
    // Asks the search to find a whole indent profile beside the rows, which foundProfile and the
    // save rely on.
    request.wholeProfile = true;
    // The last result is dropped before starting, so a cancelled or failed search leaves apply and
    // save off.
    m_outcome.reset();
    ui->ApplyButton->setEnabled(false);
    ui->SaveProfileButton->setEnabled(false);
    ui->ReportMemo->setParameterText({});
    ui->ProgressLabel->setText(uiText("正在读取源文件…"));
    // Whether the dialog counts as searching follows start's return value, so a start that is
    // refused leaves the controls usable.
    setSearching(m_task.start(request));
}

void TInferStyleForm::CancelSearchButtonClick()
{
    if (!isSearching())
        return;
    // Only asks the task to stop. The end arrives later through searchFinished as Cancelled, and
    // the button is disabled so the request is not repeated meanwhile.
    m_task.cancel();
    ui->CancelSearchButton->setEnabled(false);
    ui->ProgressLabel->setText(uiText("正在取消…"));
}

void TInferStyleForm::ApplyButtonClick()
{
    if (!m_outcome || isSearching())
        return;
    // The checks go to the main window together with the first input file of the outcome, for the
    // preview.
    emit styleApplied(m_outcome->result.selection, m_outcome->input.files.first().path);
    accept();
}

const ProfileSearchResult *TInferStyleForm::foundProfile() const
{
    // Null unless the last kept outcome holds a whole profile that was found. The pointer points
    // into m_outcome and lasts until that is reset or replaced.
    if (!m_outcome || !m_outcome->wholeProfile ||
        m_outcome->wholeProfile->outcome != SearchResult::Outcome::Found)
        return nullptr;
    return &*m_outcome->wholeProfile;
}

void TInferStyleForm::SaveProfileButtonClick()
{
    const ProfileSearchResult *whole = foundProfile();
    if (!whole || isSearching())
        return;
    // beside the code it was learnt from, where indent and zabo-format --style file look for it
    const QFileInfo first(m_searched.value(0));
    // A directory source is itself the default folder; a file source gives its containing folder,
    // so /src/a.c suggests /src/.indent.pro.
    const QString directory = first.isDir() ? first.absoluteFilePath() : first.absolutePath();
    const QString path =
        m_prompts.saveFile({uiText("保存 indent 配置"),
                            {uiText("indent配置 (.indent.pro *.pro)"), uiText("所有文件 (*)")},
                            QDir(directory).filePath(QStringLiteral(".indent.pro"))});
    if (path.isEmpty())
        return;
    const QString shownPath = QDir::toNativeSeparators(path);
    // named after what it changes over all the code, where only part of it was learnt from
    const bool counted = m_outcome->wholeTree && m_outcome->wholeTree->profileLines >= 0;
    const QString name =
        wholeProfileName(counted ? m_outcome->wholeTree->profileLines : whole->score.changedLines);
    // Written atomically. On failure a message is shown and the progress label keeps its text.
    if (!writeFileAtomically(path, indentProfileText(name, whole->parameterText))) {
        m_prompts.ShowMessage(uiText("indent配置保存失败，无法写入：%1").arg(shownPath));
        return;
    }
    ui->ProgressLabel->setText(uiText("indent配置已保存：%1").arg(shownPath));
}

void TInferStyleForm::CloseButtonClick()
{
    close();
}

void TInferStyleForm::reject()
{
    // a search outlives no dialog: no formatter keeps running, no scratch copy stays behind
    m_task.cancel();
    // Blocks until the worker has ended, and only then lets the dialog close.
    m_task.wait();
    // Cleared here because the finish signal may not have arrived, and the dialog is reused on the
    // next open.
    setSearching(false);
    QDialog::reject();
}

void TInferStyleForm::setSearching(bool searching)
{
    // isSearching also asks whether m_task is running, so either this flag or a live thread counts
    // as a search.
    m_searching = searching;
    ui->ProgressBar->setVisible(searching);
    ui->CancelSearchButton->setEnabled(searching);
    const QWidgetList choices{ui->StartButton, ui->AddFilesButton, ui->AddDirectoryButton, ui->ClearButton,
                              ui->RecursiveCheck};
    // Save is turned off at the start but never turned on here; searchFinished decides that from
    // the result.
    if (searching)
        ui->SaveProfileButton->setEnabled(false);
    for (QWidget *control : choices)
        control->setEnabled(!searching);
}

void TInferStyleForm::showProgress(const SearchProgress &progress)
{
    // The prefix marks progress reported by the whole-profile phase of the search.
    ui->ProgressLabel->setText((progress.wholeProfile ? uiText("整套配置 · ") : QString()) +
                               uiText("第 %1 轮 · 目前最少改动 %2 行 · indent 已运行 %3 次")
                                   .arg(progress.rounds)
                                   .arg(progress.bestChangedLines)
                                   .arg(progress.indentRuns));
}

void TInferStyleForm::searchFinished(const InferenceOutcome &outcome)
{
    // Controls are released before the result is judged. m_outcome is assigned only on Found, and
    // StartButtonClick already emptied it, so a cancel or failure leaves apply off.
    setSearching(false);
    switch (outcome.result.outcome) {
    case SearchResult::Outcome::Found:
        m_outcome = outcome;
        ui->ProgressLabel->setText(uiText("完成"));
        break;
    case SearchResult::Outcome::Cancelled:
        ui->ProgressLabel->setText(uiText("已取消，当前选择保持不变。"));
        break;
    case SearchResult::Outcome::Failed:
        ui->ProgressLabel->setText(uiText("未能推断"));
        break;
    }
    // A report is shown for every outcome. For a cancel it lists only the input notes.
    ui->ReportMemo->setParameterText(reportOf(outcome));
    ui->ApplyButton->setEnabled(m_outcome.has_value());
    // Save follows the whole profile separately from apply, so a search whose rows were found but
    // whose whole profile failed enables apply alone.
    ui->SaveProfileButton->setEnabled(foundProfile() != nullptr);
}

namespace {

// The changed lines of the answer, beside the best built-in style's and the current selection's.
QString scoreLine(const SearchResult &result)
{
    // The best built-in is the scored one with the fewest changed lines, and ties keep the earlier
    // one. With A at 40, B at 25 and C unscored, B and 25 are reported.
    QString score = uiText("改动 %1 行").arg(result.score.changedLines);
    const ScoredStyle *best = nullptr;
    for (const ScoredStyle &style : result.builtIns) {
        if (style.score.scored() && (!best || style.score.changedLines < best->score.changedLines))
            best = &style;
    }
    if (best)
        score += uiText("（%1：%2 行）").arg(styleDisplayName(best->name)).arg(best->score.changedLines);
    if (result.start && result.start->score.scored())
        score += uiText("；当前选择：%1 行").arg(result.start->score.changedLines);
    return score;
}

// What the answer still changes, by kind, with the rows that govern each.
QString residualLine(const ResidualChanges &residual)
{
    QStringList kinds;
    // Walks every kind by index and skips those with no changed lines. A kind with 3 lines and no
    // governing rows reads as its name and 3 行.
    for (int kind = 0; kind < ResidualChanges::KindCount; ++kind) {
        const int count = residual.lines[kind];
        if (count == 0)
            continue;
        const auto which = ResidualChanges::Kind(kind);
        const QString rows = residualKindRows(which);
        kinds.append(
            rows.isEmpty()
                ? uiText("%1 %2 行").arg(residualKindName(which)).arg(count)
                : uiText("%1 %2 行（相关参数：%3）").arg(residualKindName(which)).arg(count).arg(rows));
    }
    // An empty list means the answer changes no line of the selected code.
    return kinds.isEmpty() ? uiText("剩余改动：无，所选代码已完全符合这一风格。")
                           : uiText("剩余改动：\n  ") + kinds.join(QStringLiteral("\n  "));
}

// What the answer was learnt from, what it changes over the whole tree, and what the search cost.
QString basisLine(const InferenceOutcome &outcome)
{
    const int files = int(outcome.input.files.size());
    // When the input was sampled, both the files used and the files found are given.
    QString basis = outcome.input.sampled ? uiText("依据 %1 个文件（共 %2 个，按字节与按文件抽样）")
                                                .arg(files)
                                                .arg(outcome.input.filesFound)
                                          : uiText("依据 %1 个文件").arg(files);
    // A negative rowsLines means the whole tree was not counted, and the whole-profile count is
    // then left out too.
    if (outcome.wholeTree && outcome.wholeTree->rowsLines >= 0) {
        basis += uiText("；全部 %1 个文件按建议的参数改动 %2 行")
                     .arg(outcome.wholeTree->files)
                     .arg(outcome.wholeTree->rowsLines);
        if (outcome.wholeTree->profileLines >= 0)
            basis += uiText("，按整套 indent 配置改动 %1 行").arg(outcome.wholeTree->profileLines);
    }
    // Milliseconds are shown as seconds with one decimal, so 12345 becomes 12.3.
    return basis + uiText("；%1 轮，indent 运行 %2 次，用时 %3 秒")
                       .arg(outcome.result.rounds)
                       .arg(outcome.result.indentRuns)
                       .arg(double(outcome.elapsedMilliseconds) / 1000.0, 0, 'f', 1);
}

} // namespace

QString TInferStyleForm::reportOf(const InferenceOutcome &outcome) const
{
    QStringList notes;
    for (const InputProblem &problem : outcome.input.problems)
        notes.append(problemText(problem));
    // keptAll means no file parsed fully, so the unparsable ones were still used; otherwise they
    // were left out, and the note says which.
    for (const QByteArray &path : outcome.screening.unparsable)
        notes.append(
            outcome.screening.keptAll
                ? uiText("indent 无法完整解析：%1（没有可完整解析的文件，仍用于推断）").arg(shown(path))
                : uiText("indent 无法完整解析：%1（未用于推断）").arg(shown(path)));
    // A cancel yields only the notes. A failure adds its reason after them. A found result puts
    // the notes after the report lines.
    if (outcome.result.outcome == SearchResult::Outcome::Cancelled)
        return notes.join(QLatin1Char('\n'));
    if (outcome.result.outcome == SearchResult::Outcome::Failed)
        return (notes << failureText(outcome)).join(QLatin1Char('\n'));

    // The proposed rows as parameter text without surrounding whitespace, then the score, the
    // remaining changes and the basis, each on its own line.
    QStringList lines{uiText("建议的参数：%1").arg(ParameterTextFor(outcome.result.selection).trimmed()),
                      scoreLine(outcome.result), residualLine(outcome.residual), basisLine(outcome)};
    const QString whole = wholeProfileReport(outcome);
    if (!whole.isEmpty())
        lines.append(whole);
    lines.append(
        uiText("“应用”后参数替换当前选择，保存前不会写入任何风格；预览窗口显示第一个文件的剩余改动。"));
    return (lines + notes).join(QLatin1Char('\n'));
}

QString TInferStyleForm::wholeProfileReport(const InferenceOutcome &outcome) const
{
    // No whole profile in the outcome yields an empty text, which reportOf leaves out.
    if (!outcome.wholeProfile)
        return {};
    const ProfileSearchResult &whole = *outcome.wholeProfile;
    if (whole.outcome != SearchResult::Outcome::Found)
        return uiText("整套 indent 配置未能推断：%1").arg(scoreFailureText(whole.failure));
    // Compares the whole profile's changed lines with those of the checked rows, and gives how
    // many of its formatter runs went to the proof.
    return uiText("整套 indent 配置（任意选项与数值，用于仓库的 .indent.pro）：%1\n"
                  "  改动 %2 行（勾选行的结果：%3 行）；indent 运行 %4 次，其中 %5 "
                  "次用于确认没有更好的一两项改动。"
                  "风格只能保存勾选行；整套配置可“另存为 .indent.pro”。")
        .arg(whole.parameterText)
        .arg(whole.score.changedLines)
        .arg(outcome.result.score.changedLines)
        .arg(whole.indentRuns)
        .arg(whole.proofIndentRuns);
}

QString TInferStyleForm::reportText() const
{
    return ui->ReportMemo->parameterText();
}

QString TInferStyleForm::progressText() const
{
    return ui->ProgressLabel->text();
}
