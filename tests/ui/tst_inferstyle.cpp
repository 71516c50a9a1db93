/*
 * Runs the style-inference dialog on the real windows: each test starts a fresh ZaboWindows,
 * writes C sources into a temporary folder, opens the dialog through the InferStyleItem action,
 * adds sources through queued prompt answers or addSources, starts the search and polls until
 * ApplyButton enables. Fixtures come from the ZABO_TEST_DATA directory, and already-styled inputs
 * are made by running the formatter the main window deployed. Every test must end with no child
 * processes, and after a cancel or a close the scratch directory that openDialog hands to the
 * dialog must be empty.
 */
#include "CellTable.h"
#include "ChildProcesses.h"
#include "HangLimit.h"
#include "InferStyle.h"
#include "Main.h"
#include "Preview.h"
#include "TestFiles.h"
#include "UiText.h"
#include "ZaboWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>

namespace {

QByteArray fixture(const char *name)
{
    // A fixture that cannot be read gives an empty array through readAll.
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

// A search on an untidy file runs long enough to be cancelled; a file already in a style ends at once.
constexpr int SearchMilliseconds = 300000;

} // namespace

// "从代码推断风格…" on the real windows: the dialog, its worker, its report, and the working selection it
// replaces when applied.
class TestInferStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every indent started during the run reads /dev/null as its profile, so no profile from the
    // user's home can change the results.
    void initTestCase() { qputenv("INDENT_PROFILE", "/dev/null"); }

    void init()
    {
        // A fresh set of windows for each test, so selections and dialogs do not carry over from
        // one test to the next.
        m_windows = std::make_unique<ZaboWindows>();
        QVERIFY(m_windows->start());
        m_files = std::make_unique<QTemporaryDir>();
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid() && m_scratch->isValid());
    }

    void cleanup()
    {
        // The windows are destroyed before counting, so no process they started may outlive them.
        m_windows.reset();
        QCOMPARE(childProcessCount(), 0);
    }

    void theEntryComesAfterTheToolsMenusOwnEntries()
    {
        // Actions are matched by object name: the inference entry must follow the menu's four
        // other entries.
        auto *tools = MainForm->findChild<QMenu *>(QStringLiteral("ToolsMenu"));
        QVERIFY(tools);
        QStringList entries;
        for (const QAction *action : tools->actions())
            entries.append(action->objectName());
        QCOMPARE(entries, (QStringList{"IndentTreeItem", "ImportProfileItem", "ExportProfileItem",
                                       "CopyCommandLineItem", "InferStyleItem"}));
        QCOMPARE(m_windows->action("InferStyleItem")->text(), uiText("从代码推断风格…"));
    }

    void applyReplacesTheSelectionAsAnImportDoesAndSavesNothing()
    {
        // Already formatted with -kr -nut, so the inferred style should leave it with zero changed
        // lines.
        const QByteArray kr = formatted("-kr -nut");
        QVERIFY(writeAll(m_files->filePath("kr.c"), kr));
        // Recorded before the dialog opens, to show that searching changes neither, and that
        // applying changes only the selection.
        const QByteArray storedBefore = m_windows->configBytes();
        const QString before = m_windows->paramMemo()->parameterText();

        TInferStyleForm *form = openDialog();
        QVERIFY(form);
        m_windows->prompts.queueFiles({m_files->filePath("kr.c")});
        m_windows->clickButton(form, "AddFilesButton");
        m_windows->clickButton(form, "StartButton");
        // The search runs in the background: the click returns with isSearching true, and the test
        // then polls up to SearchMilliseconds.
        QVERIFY(form->isSearching());
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "ApplyButton")->isEnabled(), SearchMilliseconds);
        const QString report = form->reportText();
        QVERIFY2(report.contains(uiText("改动 0 行（")), qPrintable(report));
        QVERIFY2(report.contains(uiText("；当前选择：")), qPrintable(report));
        QVERIFY2(report.contains(uiText("剩余改动：无")), qPrintable(report));
        // shown wrapped only at blanks, never after an option's hyphen; copied as it is
        const QString shown = form->findChild<QPlainTextEdit *>(QStringLiteral("ReportMemo"))->toPlainText();
        // The report's options hold hyphens but the shown text holds none, so the memo shows each
        // hyphen as another character, and ParameterMemo::exactText must map the shown text back
        // to the report unchanged.
        QVERIFY2(!shown.contains(QLatin1Char('-')), qPrintable(shown));
        QCOMPARE(ParameterMemo::exactText(shown), report);
        // The proposal is the first line after its first full-width colon: a first line "X：-kr
        // -nut" gives "-kr -nut".
        const QString proposal = report.section(QLatin1Char('\n'), 0, 0).section(uiText("："), 1);
        QVERIFY(!proposal.isEmpty());
        // Nothing is applied before ApplyButton is clicked.
        QCOMPARE(m_windows->paramMemo()->parameterText(), before);

        m_windows->clickButton(form, "ApplyButton");
        QVERIFY(!form->isVisible());
        // Compared trimmed, since surrounding whitespace may differ; applying sets both the memo
        // and the checked options but leaves the stored configuration bytes as they were.
        QCOMPARE(m_windows->paramMemo()->parameterText().trimmed(), proposal);
        QCOMPARE(m_windows->checkedOptions().trimmed(), proposal);
        QCOMPARE(m_windows->configBytes(), storedBefore);
        // the preview shows the source it was learnt from side by side with its result
        QVERIFY(PreviewForm->isVisible());
        QVERIFY(PreviewForm->findChild<QLabel *>("SourceLabel")->text().contains("kr.c"));
        // The preview is left on its compare page.
        QCOMPARE(PreviewForm->findChild<QTabWidget *>("ViewTabs")->currentWidget()->objectName(),
                 QString("ComparePage"));
    }

    // eight columns, which no row holds: the report sets the whole profile beside the rows, and saves it
    // as a .indent.pro beside the code, where indent reads it, while "应用" still takes only rows
    void theWholeProfileIsReportedBesideTheRowsAndSavedAsAProfile()
    {
        QVERIFY(writeAll(m_files->filePath("eight.c"), formatted("-kr -i8 -nut")));
        TInferStyleForm *form = openDialog();
        QVERIFY(form);
        m_windows->prompts.queueDirectory(m_files->path());
        m_windows->clickButton(form, "AddDirectoryButton");
        // Saving stays disabled until a search has produced a report.
        QVERIFY(!button(form, "SaveProfileButton")->isEnabled());
        m_windows->clickButton(form, "StartButton");
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "ApplyButton")->isEnabled(), SearchMilliseconds);
        QVERIFY(button(form, "SaveProfileButton")->isEnabled());
        const QString report = form->reportText();
        // Everything after the whole-profile heading; its first line holds the options, which must
        // include -i8.
        const QString whole =
            report.section(uiText("整套 indent 配置（任意选项与数值，用于仓库的 .indent.pro）："), 1);
        QVERIFY2(!whole.isEmpty(), qPrintable(report));
        const QString options = whole.section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(options.split(QLatin1Char(' ')).contains(QStringLiteral("-i8")), qPrintable(report));
        QVERIFY2(whole.contains(uiText("改动 0 行（勾选行的结果：")), qPrintable(report));

        const QString saved = m_files->filePath(".indent.pro");
        m_windows->prompts.queueSaveFile(saved);
        m_windows->clickButton(form, "SaveProfileButton");
        // The save prompt is offered .indent.pro in the folder learnt from, which here is also the
        // queued answer.
        QCOMPARE(m_windows->prompts.saveRequests.last().initialPath, saved);
        const QString profile = QString::fromUtf8(readAll(saved));
        QVERIFY2(profile.startsWith(uiText("/* Zabo 风格：从代码推断（全部选项），改动 0 行 */\n")),
                 qPrintable(profile));
        // After the header line the profile holds the options over one or more lines; joining its
        // non-empty lines with blanks must give back the reported option line exactly.
        QCOMPARE(
            profile.section(QLatin1Char('\n'), 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(u' '),
            options);
        // Success is told in the progress text with the saved path, not in a message box.
        QVERIFY(form->progressText().contains(saved));
        QVERIFY(m_windows->prompts.messages.isEmpty());

        // a place that cannot be written is said so, and nothing is lost
        m_windows->prompts.queueSaveFile(m_files->filePath("missing/.indent.pro"));
        m_windows->clickButton(form, "SaveProfileButton");
        // A path under a missing folder cannot be written, so exactly one message box tells it.
        QCOMPARE(m_windows->prompts.messages.size(), 1);
        QVERIFY(m_windows->prompts.messages.first().startsWith(uiText("indent配置保存失败，无法写入：")));
    }

    // After 清空 or another folder, the report, its apply and its save were about other code: they go,
    // and the next save offers the folder that was learnt from.
    void changingTheFoldersForgetsTheLastReport()
    {
        QVERIFY(QDir(m_files->path()).mkdir("first"));
        QVERIFY(QDir(m_files->path()).mkdir("second"));
        QVERIFY(writeAll(m_files->filePath("first/eight.c"), formatted("-kr -i8 -nut")));
        TInferStyleForm *form = openDialog();
        QVERIFY(form);
        m_windows->prompts.queueDirectory(m_files->filePath("first"));
        m_windows->clickButton(form, "AddDirectoryButton");
        m_windows->clickButton(form, "StartButton");
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "ApplyButton")->isEnabled(), SearchMilliseconds);
        QVERIFY(!form->reportText().isEmpty());

        // Clearing drops the report and disables both apply and save.
        m_windows->clickButton(form, "ClearButton");
        QVERIFY(form->reportText().isEmpty());
        QVERIFY(!button(form, "ApplyButton")->isEnabled());
        QVERIFY(!button(form, "SaveProfileButton")->isEnabled());

        // Searched again so that the next added folder arrives after a finished report.
        m_windows->prompts.queueDirectory(m_files->filePath("first"));
        m_windows->clickButton(form, "AddDirectoryButton");
        m_windows->clickButton(form, "StartButton");
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "SaveProfileButton")->isEnabled(), SearchMilliseconds);
        m_windows->prompts.queueDirectory(m_files->filePath("second"));
        m_windows->clickButton(form, "AddDirectoryButton");
        // Adding another folder forgets the report without any new search being started.
        QVERIFY(form->reportText().isEmpty());
        QVERIFY(!button(form, "SaveProfileButton")->isEnabled());
        QVERIFY(!button(form, "ApplyButton")->isEnabled());
    }

    void aFileIndentCannotParseIsNamedInTheReportAndLeftOut()
    {
        QVERIFY(writeAll(m_files->filePath("kr.c"), formatted("-kr -nut")));
        // Placed beside a well-formatted file, so the inference still has one file to learn from.
        QVERIFY(writeAll(m_files->filePath("else_else.c"), fixture("else_else.c")));
        TInferStyleForm *form = openDialog();
        QVERIFY(form);
        m_windows->prompts.queueDirectory(m_files->path());
        m_windows->clickButton(form, "AddDirectoryButton");
        m_windows->clickButton(form, "StartButton");
        QTRY_VERIFY_WITH_TIMEOUT(button(form, "ApplyButton")->isEnabled(), SearchMilliseconds);
        const QString report = form->reportText();
        // The left-out file is named by its full path.
        QVERIFY2(report.contains(uiText("indent 无法完整解析：") + m_files->filePath("else_else.c") +
                                 uiText("（未用于推断）")),
                 qPrintable(report));
        QVERIFY2(report.contains(uiText("改动 0 行（")), qPrintable(report));
        QVERIFY2(report.contains(uiText("依据 1 个文件")), qPrintable(report));
        // and what the answer changes over all the code given, the file left out included
        static const QRegularExpression whole(uiText("全部 2 个文件按建议的参数改动 ([0-9]+) 行"));
        const QRegularExpressionMatch counted = whole.match(report);
        QVERIFY2(counted.hasMatch() && counted.captured(1).toInt() > 0, qPrintable(report));
    }

    void cancellingMidSearchKeepsTheSelectionAndLeavesNothingBehind()
    {
        QVERIFY(writeAll(m_files->filePath("untidy.c"), fixture("options_sample.c")));
        const QString before = m_windows->paramMemo()->parameterText();
        TInferStyleForm *form = openDialog();
        form->addSources({m_files->path()});
        m_windows->clickButton(form, "StartButton");
        // Waiting for the progress prefix shows the search has really begun before it is
        // cancelled.
        QTRY_VERIFY_WITH_TIMEOUT(form->progressText().startsWith(uiText("第 ")), SearchMilliseconds);
        m_windows->clickButton(form, "CancelSearchButton");
        // Cancelling is not immediate, so the test polls until isSearching clears.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSearching(), SearchMilliseconds);
        QCOMPARE(form->progressText(), uiText("已取消，当前选择保持不变。"));
        QVERIFY(!button(form, "ApplyButton")->isEnabled());
        QCOMPARE(childProcessCount(), 0);
        // The scratch base set by openDialog must be empty, hidden entries included, so nothing
        // the search wrote there remains.
        QCOMPARE(QDir(m_scratch->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(m_windows->paramMemo()->parameterText(), before);
        // A new search can be started after a cancel.
        QVERIFY(button(form, "StartButton")->isEnabled());
    }

    void closingTheDialogStopsTheSearch_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("the close button") << false;
        QTest::newRow("Escape") << true;
    }

    void closingTheDialogStopsTheSearch()
    {
        QFETCH(bool, byEscape);
        QVERIFY(writeAll(m_files->filePath("untidy.c"), fixture("options_sample.c")));
        TInferStyleForm *form = openDialog();
        form->addSources({m_files->filePath("untidy.c")});
        m_windows->clickButton(form, "StartButton");
        QTRY_VERIFY_WITH_TIMEOUT(form->progressText().startsWith(uiText("第 ")), SearchMilliseconds);
        if (byEscape)
            QTest::keyClick(form, Qt::Key_Escape);
        else
            m_windows->clickButton(form, "CloseButton");
        // Closing stops the search at once: the form is hidden, the search ended and no child
        // remains, with no waiting.
        QVERIFY(!form->isVisible());
        QVERIFY(!form->isSearching());
        QCOMPARE(childProcessCount(), 0);
        QCOMPARE(QDir(m_scratch->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void whatKeepsASearchFromStartingIsShownInTheReport_data()
    {
        QTest::addColumn<bool>("withSources");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing chosen") << false << uiText("请先添加文件或目录。");
        // The folder then holds only notes.txt, which the source filter does not take.
        QTest::newRow("a folder without sources") << true << uiText("目录中没有 .c .h .cpp .hpp 文件");
    }

    void whatKeepsASearchFromStartingIsShownInTheReport()
    {
        QFETCH(bool, withSources);
        QFETCH(QString, said);
        TInferStyleForm *form = openDialog();
        if (withSources) {
            QVERIFY(writeAll(m_files->filePath("notes.txt"), "no source\n"));
            m_windows->prompts.queueDirectory(m_files->path());
            m_windows->clickButton(form, "AddDirectoryButton");
        }
        m_windows->clickButton(form, "StartButton");
        // Polled even though nothing can start, then the reason must be in the report and no
        // message box shown.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isSearching(), SearchMilliseconds);
        QVERIFY2(form->reportText().contains(said), qPrintable(form->reportText()));
        if (withSources)
            QVERIFY(form->reportText().contains(uiText("没有可以推断的源文件。")));
        QVERIFY(!button(form, "ApplyButton")->isEnabled());
        QVERIFY(m_windows->prompts.messages.isEmpty());
    }

private:
    TInferStyleForm *openDialog()
    {
        // A missing or hidden form gives null, so callers that check it fail at once instead of
        // driving a closed dialog.
        m_windows->action("InferStyleItem")->trigger();
        auto *form = MainForm->findChild<TInferStyleForm *>();
        if (!form || !form->isVisible())
            return nullptr;
        // Scratch files go under the test's own temporary directory, which tests check is empty
        // afterwards.
        form->setScratchBase(m_scratch->path());
        return form;
    }

    static QPushButton *button(QWidget *window, const char *name)
    {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }

    // options_sample.c in a style, by the formatter the window deployed
    QByteArray formatted(const QString &parameterText) const
    {
        const QString copy = m_files->filePath("copy.c");
        if (!writeAll(copy, fixture("options_sample.c")))
            return {};
        QProcess indent;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VERSION_CONTROL", "none");
        indent.setProcessEnvironment(environment);
        // The text is split on single blanks, so a doubled blank would pass an empty argument.
        indent.start(MainForm->formatterPath(), QStringList{copy} + parameterText.split(' '));
        // A timeout or a nonzero exit gives an empty result.
        if (!indent.waitForFinished(HangMilliseconds) || indent.exitCode() != 0)
            return {};
        const QByteArray text = readAll(copy);
        // Removed so that the copy is not among the sources a later directory search in m_files
        // finds.
        QFile::remove(copy);
        return text;
    }

    // Held by unique_ptr so init can build and cleanup can destroy a fresh instance for each test
    // function.
    std::unique_ptr<ZaboWindows> m_windows;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<QTemporaryDir> m_scratch;
};

QTEST_MAIN(TestInferStyle)
#include "tst_inferstyle.moc"
