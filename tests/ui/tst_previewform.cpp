/*
 * Qt Test suite that drives the style preview window through a ZaboWindows harness, which starts
 * the main window and exposes scripted prompts, grid clicks and list clicks. Each test gets a
 * fresh harness in init(). cleanup() destroys it and then checks that the global PreviewForm is
 * gone and that no formatter child process is left. Most checks wait until the preview's result
 * view equals expected(). expected() runs the same formatter synchronously on a scratch copy,
 * using the parameter text the main window holds at that moment. The file-level helpers record
 * file bytes and timestamps, count GNU diff changes, measure colour contrast and locate editor
 * rows and columns on screen.
 */
#include "Application.h"
#include "ChildProcesses.h"
#include "DiffBlocks.h"
#include "FormatterRun.h"
#include "HangLimit.h"
#include "Main.h"
#include "OptionCatalogue.h"
#include "Preview.h"
#include "PreviewSettings.h"
#include "SideBySideView.h"
#include "SmallFileSystem.h"
#include "SourceEncoding.h"
#include "TestFiles.h"
#include "UiText.h"
#include "ZaboWindows.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Grid rows of the catalogue that the tests toggle.
constexpr int ProcedureNameStartsLine = 77; // "-psl": the recommended style has "-npsl", and this comes later
constexpr int TabSizeFour = 90;             // "-ts4": without it the recommended style ends with a bare "-T"

// A small C source with tabs inside declarations and in its indentation, so formatting changes it
// and the tab width shows. It is written to disk under various names and also given to expected().
// The CRLF test builds its copy by replacing each "\n".
const QByteArray TabbedSource = "struct pair {\tint\tkey;\n\tconst char\t*value;\t/* aligned */\n};\n"
                                "int lookup(struct pair *p,int n,int key)\n{\n\tint i;\n"
                                "\tfor(i=0;i<n;i++)\n\t\tif(p[i].key==key) { return i; }\n\treturn -1;\n}\n";

// Finds a QsciScintilla by object name anywhere under PreviewForm. PreviewForm must already exist.
// findChild gives null when no child has that name.
QsciScintilla *editor(const char *name)
{
    return PreviewForm->findChild<QsciScintilla *>(QLatin1String(name));
}

// The main result view, which nearly every test compares against expected().
QString resultText()
{
    return editor("ResultEditor")->text();
}

// The same lookup for any widget type. findChild filters by type as well, so a name given with the
// wrong type also yields null.
template<typename Widget>
Widget *child(const char *name)
{
    return PreviewForm->findChild<Widget *>(QLatin1String(name));
}

// Content plus modification time in nanoseconds. Equality needs both, so rewriting a file with
// identical bytes still counts as a change once its mtime moves.
struct FileState
{
    QByteArray bytes;
    qint64 modified = 0;
    bool operator==(const FileState &other) const
    {
        return bytes == other.bytes && modified == other.modified;
    }
};

FileState stateOf(const QByteArray &path)
{
    struct stat status = {};
    ::stat(path.constData(), &status);
    FileState state;
    // The cast to qint64 comes before the multiply, so the product is computed in 64 bits: 2 s and
    // 5 ns give 2000000005.
    state.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // The file is read through the same readPreviewSource the preview uses, so the bytes compared
    // are what the preview would load.
    const PreviewSourceFile file = readPreviewSource(path);
    state.bytes = file.text;
    return state;
}

// Writes under a path given as raw bytes, so a name that is not valid UTF-8 reaches the file
// system unchanged. O_TRUNC replaces any existing content. The result is true only when one
// write() sent the whole buffer and close() succeeded.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    const bool written =
        ::write(descriptor, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // close() runs even after a short write, so the descriptor is released in both cases.
    return ::close(descriptor) == 0 && written;
}

// Reads a fixture file from the directory named by the ZABO_TEST_DATA environment variable.
QByteArray testData(const char *name)
{
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

// Where a line of a view is on the screen: its display row, fillers counted, less the rows scrolled by.
int screenRow(QsciScintilla *view, int line)
{
    return int(view->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE,
                                   static_cast<unsigned long>(line))) -
           view->firstVisibleLine();
}

// What GNU diff, looking for the shortest edit, counts: lines it removes and adds.
DiffCounts systemDiffCounts(const QByteArray &before, const QByteArray &after)
{
    // The directory and both files are deleted when the QTemporaryDir goes out of scope at return.
    QTemporaryDir directory;
    writeAll(directory.filePath(QStringLiteral("before")), before);
    writeAll(directory.filePath(QStringLiteral("after")), after);
    QProcess diff;
    // In diff's default output, removed lines start with "<" and added lines with ">". Counting
    // those prefixes gives the two totals; hunk lines such as "2,3c2,5" and "---" start with
    // neither. --minimal makes diff look for the smallest set of changes.
    diff.start(QStringLiteral("diff"),
               {QStringLiteral("--minimal"), directory.filePath(QStringLiteral("before")),
                directory.filePath(QStringLiteral("after"))});
    // -1 means no timeout: the call waits as long as diff runs.
    diff.waitForFinished(-1);
    DiffCounts counts;
    for (const QByteArray &line : diff.readAllStandardOutput().split('\n')) {
        counts.removed += line.startsWith('<') ? 1 : 0;
        counts.added += line.startsWith('>') ? 1 : 0;
    }
    return counts;
}

// Relative luminance as defined for sRGB in WCAG. Each channel is scaled to 0..1 and linearised:
// divided by 12.92 below 0.03928, otherwise raised to the power 2.4. The channels are then
// weighted 0.2126, 0.7152 and 0.0722. White gives 1.0 and black gives 0.0.
double luminance(QColor colour)
{
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) +
           0.0722 * channel(colour.blue());
}

// The WCAG contrast ratio, which runs from 1 to 21. Black on white gives (1.0 + 0.05) / (0.0 +
// 0.05) = 21. The order of the two arguments does not matter.
double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Entries of any type, hidden ones included, whose names match the preview's scratch-directory
// pattern.
QStringList scratchDirectoriesIn(const QString &directory)
{
    return QDir(directory).entryList({QStringLiteral("zabo-preview-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestPreviewForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void ctrlPOpensThePreviewOfTheSample();
    void previewFollowsGridAndList();
    void burstOfTogglesEndsWithTheLastSelection();
    void formatterFailuresAreShownAsFailures_data();
    void formatterFailuresAreShownAsFailures();
    void switchingViews();
    void failureMarksTheResultOutdated();
    void openFileThroughTheDialog();
    void dropOfAFileWithANonUtf8Name();
    void unreadableFileIsRefused();
    void messagesLeadToTheSourceLine();
    void notesOfTheTickedRowsFollowTheGrid();
    void tabsAreAsWideAsIndentCountedThem_data();
    void tabsAreAsWideAsIndentCountedThem();
    void unchangedLinesSitSideBySide();
    void f7GoesFromChangeToChange();
    void countsSayWhatTheToggleDid();
    void gbkSourceIsShownDecodedAndFormattedFromItsBytes();
    void crlfLineEndsAreNamed();
    void geometrySplitterAndViewAreRemembered();
    void ownShortcutsAndTheMainWindowsWork();
    void sourceLabelIsReadable();
    void scratchDirectoryIsMadeWhenFirstNeeded();
    void theSideBySideResultUsesTheStylesTabSize();
    void cppInputIsNamed_data();
    void cppInputIsNamed();
    void sideBySideScrollsAsFarAsTheLongestLine();

private:
    // What a job makes of source with the parameter text the main window shows now.
    QString expected(const QByteArray &source) const;
    QByteArray expectedBytes(const QByteArray &source) const;
    void openPreview();

    // The harness that owns the main window and, through it, the preview. Resetting it tears both
    // down, which cleanup() then checks.
    std::unique_ptr<ZaboWindows> m_windows;
    // Per-test scratch files. expected() keeps its formatter copy in the "expected" subdirectory.
    QTemporaryDir m_files;
};

void TestPreviewForm::init()
{
    // The fake formatter's mode is cleared so a value left by an earlier data row cannot steer
    // this test.
    qunsetenv("FAKE_INDENT_MODE");
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(m_windows->start());
    QVERIFY(!PreviewForm); // built when first shown
    // The form is built here without being shown. That lets tests reach its runner and widgets
    // before openPreview().
    QVERIFY(ensurePreviewForm());
}

void TestPreviewForm::cleanup()
{
    qunsetenv("FAKE_INDENT_MODE");
    // Destroying the harness must also destroy the preview and stop any formatter. A test that
    // leaves a run going fails here on the process count.
    m_windows.reset();
    QVERIFY(!PreviewForm);
    QCOMPARE(childProcessCount(), 0);
}

QString TestPreviewForm::expected(const QByteArray &source) const
{
    return QString::fromUtf8(expectedBytes(source));
}

// Writes source to expected/expected.c, runs FormatterRunner synchronously with the main window's
// formatter path and current parameter text, then reads the file back, because the formatter
// rewrites it in place. The parameter text is read on every call. So QTRY_COMPARE, which
// re-evaluates both sides on each retry, compares against the newest parameters.
QByteArray TestPreviewForm::expectedBytes(const QByteArray &source) const
{
    const QString directory = m_files.filePath(QStringLiteral("expected"));
    QDir().mkpath(directory);
    const QString file = directory + QStringLiteral("/expected.c");
    writeAll(file, source);
    FormatterRequest request;
    request.formatterPath = MainForm->formatterPath();
    request.files = {file};
    request.parameterText = m_windows->paramMemo()->parameterText();
    FormatterRunner().run(request);
    return readAll(file);
}

void TestPreviewForm::openPreview()
{
    // Ctrl+P goes to the main window. The wait then lasts until the asynchronous run has put the
    // formatted sample into the result view.
    QTest::keyClick(MainForm, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(PreviewForm->isVisible(), HangMilliseconds);
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
}

void TestPreviewForm::ctrlPOpensThePreviewOfTheSample()
{
    // hidden, it runs nothing
    m_windows->clickCell(ProcedureNameStartsLine, 0);
    // While the preview is hidden, a grid toggle must not start the runner.
    QVERIFY(!previewForm()->runner().isRunning());

    openPreview();
    // The action's text includes its shortcut.
    QCOMPARE(m_windows->action("PreviewItem")->text(), uiText("样式预览(Ctrl+P)"));
    QVERIFY(!PreviewForm->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // Different minimum and maximum sizes mean the window can be resized.
    QVERIFY(PreviewForm->minimumSize() != PreviewForm->maximumSize());
    QVERIFY(child<QLabel>("SourceLabel")->text().contains(uiText("示例代码")));
    // The status label counts the options parsed from the main window's parameter text.
    QVERIFY(
        child<QLabel>("StatusLabel")
            ->text()
            .contains(
                uiText("选项 %1 个").arg(formatterOptions(m_windows->paramMemo()->parameterText()).size())));
    QVERIFY(child<QLabel>("OutdatedBanner")->isHidden());
    // tabs are as wide as indent counted them: the recommended "-ts4" follows a bare "-T", a type name
    QCOMPARE(editor("ResultEditor")->tabWidth(), 8);

    // the main window stays usable beside it, and Ctrl+P again just brings it back
    PreviewForm->hide();
    // After a hide, the same action shows the window again directly, without a wait.
    m_windows->action("PreviewItem")->trigger();
    QVERIFY(PreviewForm->isVisible());
}

void TestPreviewForm::notesOfTheTickedRowsFollowTheGrid()
{
    openPreview();
    auto *notes = child<QPlainTextEdit>("NotesMemo");
    // the recommended style ends "-T -ts4": the grid's tooltips and the preview say the same
    QVERIFY2(notes->toPlainText().contains(uiText("-ts4：作为 -T 的类型名")),
             qPrintable(notes->toPlainText()));
    m_windows->clickListEntry(0); // GNU: one preset, nothing to say
    // With a single preset there is no note, so the notes text is empty.
    QCOMPARE(notes->toPlainText(), QString());
}

void TestPreviewForm::previewFollowsGridAndList()
{
    openPreview();
    const QString before = resultText();
    // Row 77 switches to "-psl". The runner then reformats, and the comparison below retries until
    // the new result arrives.
    m_windows->clickCell(ProcedureNameStartsLine, 0);
    QVERIFY(m_windows->paramMemo()->parameterText().contains(QLatin1String("-psl")));
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
    QVERIFY(resultText() != before);

    // "本次改动" names the lines that toggle changed, against the result before it
    child<QTabWidget>("ViewTabs")->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("ChangesLabel")->text().startsWith(uiText("切换 -psl：")),
                             HangMilliseconds);
    QsciScintilla *changes = editor("ChangesEditor");
    QVERIFY(changes->text().startsWith(QLatin1String("@@ -")));
    bool removed = false;
    bool added = false;
    for (int line = 0; line < changes->lines(); ++line) {
        // In the changes view, marker 1 flags removed lines and marker 0 flags added lines. Each
        // is tested as a bit of markersAtLine().
        removed = removed || (changes->markersAtLine(line) & (1 << 1));
        added = added || (changes->markersAtLine(line) & (1 << 0));
    }
    QVERIFY(removed && added);

    // a list click loads a style, and the preview follows it too
    m_windows->clickListEntry(1);
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
}

void TestPreviewForm::burstOfTogglesEndsWithTheLastSelection()
{
    openPreview();
    // 30 toggles as fast as the grid takes them, faster than indent runs: the last selection wins
    const int rows[] = {ProcedureNameStartsLine, 0, 23, 3};
    for (int toggle = 0; toggle < 30; ++toggle) {
        m_windows->clickCell(rows[toggle % 4], 0);
        // At no point are runs stacked: at most one formatter process exists while the clicks
        // arrive.
        QVERIFY(childProcessCount() <= 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
    // The result alone is not enough: the runner must also be idle, with no child left and no
    // outdated banner.
    QTRY_VERIFY_WITH_TIMEOUT(!previewForm()->runner().isRunning(), HangMilliseconds);
    QCOMPARE(childProcessCount(), 0);
    QVERIFY(child<QLabel>("OutdatedBanner")->isHidden());
}

void TestPreviewForm::formatterFailuresAreShownAsFailures_data()
{
    // Each row sets the fake formatter's mode, the text expected in the messages memo, and how the
    // status label must end.
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::newRow("crash") << QByteArray("crash") << uiText("indent 异常终止") << uiText("格式化失败");
    QTest::newRow("hang") << QByteArray("hang") << uiText("秒没有完成，已被终止") << uiText("超时");
    QTest::newRow("status 4") << QByteArray("exit:4") << uiText("indent 以状态 4 结束")
                              << uiText("格式化失败");
}

void TestPreviewForm::formatterFailuresAreShownAsFailures()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, message);
    QFETCH(QString, status);
    m_windows.reset(); // a window of its own, over the fake formatter

    qputenv("FAKE_INDENT_MODE", mode);
    ScriptedPrompts prompts;
    // The form is built directly over the fake formatter with scripted prompts, since there is no
    // main window. PreviewForm is pointed at it so child() and editor() find its widgets.
    const auto form = std::make_unique<TPreviewForm>(QStringLiteral(FAKE_INDENT_PATH), prompts);
    PreviewForm = form.get();
    // short only where the formatter hangs for real; a loaded machine may start any other one slowly
    if (mode == "hang")
        form->runner().setTimeLimit(300);
    // Without a main window, the parameter text is given to the form directly.
    form->setParameterText(QStringLiteral("-kr "));
    form->show();
    auto *banner = child<QLabel>("OutdatedBanner");
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), HangMilliseconds);
    // No run has ever succeeded, so the banner says there is no result yet instead of showing an
    // old one.
    QVERIFY(banner->text().contains(uiText("还没有可显示的结果")));
    QVERIFY2(child<QPlainTextEdit>("MessagesMemo")->toPlainText().contains(message),
             qPrintable(child<QPlainTextEdit>("MessagesMemo")->toPlainText()));
    // The result editor carries a dynamic "outdated" property alongside the banner.
    QVERIFY(editor("ResultEditor")->property("outdated").toBool());
    QVERIFY2(child<QLabel>("StatusLabel")->text().endsWith(status),
             qPrintable(child<QLabel>("StatusLabel")->text()));
    QCOMPARE(childProcessCount(), 0);
    qunsetenv("FAKE_INDENT_MODE");
    // Cleared before the form is destroyed at scope exit, so cleanup()'s check that PreviewForm is
    // null holds.
    PreviewForm = nullptr;
}

void TestPreviewForm::switchingViews()
{
    openPreview();
    auto *tabs = child<QTabWidget>("ViewTabs");
    const QStringList pages = {QStringLiteral("ResultPage"), QStringLiteral("ComparePage"),
                               QStringLiteral("ChangesPage")};
    const QStringList titles = {uiText("格式化结果"), uiText("对照"), uiText("本次改动")};
    // Each tab is clicked at the centre of its rect, in the order 1, 2, 0, 1, and each click must
    // show the matching page and title.
    for (int index : {1, 2, 0, 1}) {
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          tabs->tabBar()->tabRect(index).center());
        QCOMPARE(tabs->currentWidget()->objectName(), pages.at(index));
        QCOMPARE(tabs->tabText(index), titles.at(index));
    }

    // side by side: the source and the result, changed lines marked on both sides
    QsciScintilla *source = editor("SourceEditor");
    QsciScintilla *result = editor("CompareEditor");
    QCOMPARE(source->text(), QString::fromUtf8(previewSample()));
    QCOMPARE(result->text(), resultText());
    // the markers follow the text once the diff, on its worker thread, is done
    const auto marked = [](QsciScintilla *view, int marker) {
        int count = 0;
        for (int line = 0; line < view->lines(); ++line)
            count += (view->markersAtLine(line) & (1 << marker)) ? 1 : 0;
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(marked(source, 1) > 0 && marked(result, 0) > 0, HangMilliseconds);

    // and they scroll together
    PreviewForm->resize(800, 400);
    QApplication::processEvents();
    source->setFirstVisibleLine(100);
    // The bound is loose because fillers make the line numbers differ between panes. It only shows
    // that the result followed a long way.
    QTRY_VERIFY_WITH_TIMEOUT(result->firstVisibleLine() > 50, HangMilliseconds);
    result->setFirstVisibleLine(0);
    QTRY_COMPARE_WITH_TIMEOUT(source->firstVisibleLine(), 0, HangMilliseconds);
}

void TestPreviewForm::failureMarksTheResultOutdated()
{
    openPreview();
    const QString good = resultText();
    // Unticking row 90 drops "-ts4" and leaves a bare "-T" without its argument, so indent fails
    // with "missing argument".
    m_windows->clickCell(TabSizeFour, 0);
    QVERIFY(m_windows->paramMemo()->parameterText().endsWith(QLatin1String("-T ")));
    auto *banner = child<QLabel>("OutdatedBanner");
    QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible(), HangMilliseconds);
    QVERIFY(banner->text().contains(uiText("结果已过期")));
    QVERIFY(child<QPlainTextEdit>("MessagesMemo")->toPlainText().contains(QLatin1String("missing argument")));
    QCOMPARE(resultText(), good); // the last good result, shown as outdated
    QVERIFY(editor("ResultEditor")->property("outdated").toBool());
    QVERIFY(child<QLabel>("StatusLabel")->text().contains(uiText("失败")));

    // another source that fails too: nothing of the first one's result passes for its own
    m_windows->clickButton(PreviewForm, "SampleButton");
    QTRY_VERIFY_WITH_TIMEOUT(banner->text().contains(uiText("还没有可显示的结果")), HangMilliseconds);
    QVERIFY(resultText().isEmpty());

    // Ticking the row again restores "-ts4". The run succeeds and the first result returns with
    // the flag cleared.
    m_windows->clickCell(TabSizeFour, 0);
    QTRY_VERIFY_WITH_TIMEOUT(banner->isHidden(), HangMilliseconds);
    QVERIFY(!child<QLabel>("StatusLabel")->text().contains(uiText("失败")));
    QCOMPARE(resultText(), good);
    QVERIFY(!editor("ResultEditor")->property("outdated").toBool());
}

void TestPreviewForm::openFileThroughTheDialog()
{
    openPreview();
    // The name contains a space and non-ASCII characters, to exercise path handling.
    const QString path = m_files.filePath(uiText("用户 文件.c"));
    QVERIFY(writeAll(path, TabbedSource));
    // The state is recorded so the test can show that the preview formats a copy and never touches
    // the chosen file.
    const FileState before = stateOf(QFile::encodeName(path));
    // The scripted prompts answer the next file dialog with this path.
    m_windows->prompts.queueFiles({path});
    m_windows->clickButton(PreviewForm, "OpenFileButton");
    QCOMPARE(m_windows->prompts.fileRequests.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(TabbedSource), HangMilliseconds);
    QVERIFY(child<QLabel>("SourceLabel")->text().contains(path));
    QVERIFY(stateOf(QFile::encodeName(path)) == before);

    // the dialog cancelled: the file stays; the sample button brings the sample back
    m_windows->clickButton(PreviewForm, "OpenFileButton");
    // Nothing is queued this time, so the dialog is cancelled. The short wait gives an unwanted
    // reload time to show up.
    QTest::qWait(50);
    QCOMPARE(resultText(), expected(TabbedSource));
    m_windows->clickButton(PreviewForm, "SampleButton");
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
    QVERIFY(stateOf(QFile::encodeName(path)) == before);
}

void TestPreviewForm::dropOfAFileWithANonUtf8Name()
{
    openPreview();
    // Byte 0xE9 on its own is not valid UTF-8, so this name cannot round-trip through a UTF-8
    // QString. It is handled as raw bytes throughout.
    const QByteArray path = QFile::encodeName(m_files.path()) + "/caf\xe9 -x.c";
    QVERIFY(writeRaw(path, TabbedSource));
    const FileState before = stateOf(path);

    QMimeData mime;
    // Percent-encoding the raw bytes, with "/" kept, builds a file URL that carries the exact
    // name.
    mime.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
    const QPoint centre = PreviewForm->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(PreviewForm, &enter);
    // The drop is only delivered meaningfully when the form accepts the drag-enter.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(PreviewForm, &drop);
    QVERIFY(drop.isAccepted());

    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(TabbedSource), HangMilliseconds);
    // Only the ASCII part is checked, since how the rest is displayed depends on decoding.
    QVERIFY(child<QLabel>("SourceLabel")->text().contains(QLatin1String("caf")));
    QVERIFY(m_windows->prompts.messages.isEmpty());
    QVERIFY(stateOf(path) == before);
    ::unlink(path.constData());
}

void TestPreviewForm::unreadableFileIsRefused()
{
    openPreview();
    // Refusals are checked in order: a missing file, a directory, a FIFO and an oversized file.
    // Each refusal adds one message, so indexes 2 and 3 below belong to the FIFO and the large
    // file.
    QVERIFY(!PreviewForm->openSource(QFile::encodeName(m_files.filePath(QStringLiteral("missing.c")))));
    QVERIFY(!PreviewForm->openSource(QFile::encodeName(m_files.path())));
    const QByteArray fifo = QFile::encodeName(m_files.filePath(QStringLiteral("fifo.c")));
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    {
        // Opening a FIFO that has no writer can block. The call runs under a HangGuard named for
        // this step, and openSource must refuse it without reading.
        const HangGuard guard("opening a FIFO in the preview");
        QVERIFY(!PreviewForm->openSource(fifo));
    }
    const QString large = m_files.filePath(QStringLiteral("large.c"));
    QVERIFY(writeAll(large, QByteArray()));
    // truncate extends the empty file to MaximumBytes + 1, exactly one byte over the limit.
    QCOMPARE(::truncate(QFile::encodeName(large).constData(), PreviewSourceFile::MaximumBytes + 1), 0);
    QVERIFY(!PreviewForm->openSource(QFile::encodeName(large)));
    const QStringList &messages = m_windows->prompts.messages;
    QCOMPARE(messages.size(), 4);
    for (const QString &message : messages)
        QVERIFY(message.startsWith(uiText("无法读取文件")));
    QVERIFY2(messages.at(2).contains(uiText("不是普通文件")), qPrintable(messages.at(2)));
    QVERIFY2(messages.at(3).contains(uiText("超过 4 MB")), qPrintable(messages.at(3)));
    // the sample stays
    QCOMPARE(resultText(), expected(previewSample()));
}

void TestPreviewForm::messagesLeadToTheSourceLine()
{
    openPreview();
    const QString path = m_files.filePath(QStringLiteral("open.c"));
    QVERIFY(writeAll(path, "int broken(int x)\n{\n  if (x > 0) {\n    x = x / 2;\n"));
    QVERIFY(PreviewForm->openSource(QFile::encodeName(path)));
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(readAll(path)), HangMilliseconds);
    auto *messages = child<QPlainTextEdit>("MessagesMemo");
    // indent's messages use the file:line: form, here with the scratch file's name.
    QVERIFY2(messages->toPlainText().contains(QLatin1String("open.c:5:")),
             qPrintable(messages->toPlainText()));
    QVERIFY(child<QLabel>("StatusLabel")->text().contains(uiText("indent 报告了源代码中的问题")));
    QVERIFY(child<QLabel>("OutdatedBanner")->isHidden()); // formatted, with a warning

    QTextCursor start = messages->textCursor();
    start.movePosition(QTextCursor::Start);
    // A double-click a few pixels into the first message line must switch to the compare page and
    // place the source cursor on that line.
    QTest::mouseDClick(messages->viewport(), Qt::LeftButton, Qt::NoModifier,
                       messages->cursorRect(start).center() + QPoint(4, 0));
    QCOMPARE(child<QTabWidget>("ViewTabs")->currentWidget()->objectName(), QStringLiteral("ComparePage"));
    int line = -1;
    int index = -1;
    editor("SourceEditor")->getCursorPosition(&line, &index);
    QCOMPARE(line, 4); // indent's line 5, at the end of the file
}

void TestPreviewForm::tabsAreAsWideAsIndentCountedThem_data()
{
    QTest::addColumn<QString>("parameterText");
    QTest::addColumn<int>("tabWidth");
    // The cases are: 8 when no "-ts" is given; the later of two "-ts" wins; and a "-ts4" right
    // after a bare "-T" is taken as "-T"'s argument, so "-ts2" stays.
    QTest::newRow("default") << QStringLiteral("-kr ") << 8;
    QTest::newRow("-ts2") << QStringLiteral("-kr -ts2 ") << 2;
    QTest::newRow("later wins") << QStringLiteral("-ts2 -ts4 ") << 4;
    QTest::newRow("type name") << QStringLiteral("-ts2 -T -ts4 ") << 2;
}

void TestPreviewForm::tabsAreAsWideAsIndentCountedThem()
{
    QFETCH(QString, parameterText);
    QFETCH(int, tabWidth);
    openPreview();
    PreviewForm->setParameterText(parameterText);
    QTRY_COMPARE_WITH_TIMEOUT(editor("ResultEditor")->tabWidth(), tabWidth, HangMilliseconds);
    // The source view takes the same width, so both panes lay out tabs alike.
    QCOMPARE(editor("SourceEditor")->tabWidth(), tabWidth);
}

void TestPreviewForm::unchangedLinesSitSideBySide()
{
    openPreview();
    const QString path = m_files.filePath(QStringLiteral("two_become_five.c"));
    const QByteArray source = testData("two_become_five.c");
    QVERIFY(writeAll(path, source));
    QVERIFY(PreviewForm->openSource(QFile::encodeName(path)));
    // The test first confirms, with the same diff functions the view uses, that the fixture really
    // has a block where 2 lines become 5, which the view must pad.
    const QByteArray formatted = expectedBytes(source);
    const QVector<DiffLine> diff = diffLines(source, formatted);
    const QVector<DiffBlock> blocks = diffBlocks(diff);
    QVERIFY(std::any_of(blocks.cbegin(), blocks.cend(),
                        [](const DiffBlock &block) { return block.oldCount == 2 && block.newCount == 5; }));

    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ComparePage"));
    PreviewForm->resize(700, 300); // fewer rows than the texts: they scroll
    QsciScintilla *sourceView = editor("SourceEditor");
    QsciScintilla *resultView = editor("CompareEditor");
    QTRY_COMPARE_WITH_TIMEOUT(resultView->text(), QString::fromUtf8(formatted), HangMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(!sourceView->annotation(5).isEmpty(),
                             HangMilliseconds); // the filler under the two lines
    // Tops 0, 3, 6, and back to 0. For each scroll position, every unchanged line must be on the
    // same screen row in both panes. oldLine and newLine are 1-based, hence the -1.
    for (const int top : {0, 3, 6, 0}) {
        sourceView->setFirstVisibleLine(top);
        QApplication::processEvents();
        for (const DiffLine &line : diff) {
            if (line.kind == DiffLine::Kind::Common)
                QCOMPARE(screenRow(sourceView, line.oldLine - 1), screenRow(resultView, line.newLine - 1));
        }
    }
    // the filler shows nowhere but beside the source
    QCOMPARE(editor("ResultEditor")->annotationDisplay(), QsciScintilla::AnnotationHidden);

    // horizontally too, either way
    sourceView->horizontalScrollBar()->setValue(40);
    // The result's x offset follows the source's scroll bar in pixels.
    QCOMPARE(resultView->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 40L);
    resultView->horizontalScrollBar()->setValue(0);
    QCOMPARE(sourceView->SendScintilla(QsciScintillaBase::SCI_GETXOFFSET), 0L);

    // each pane says what it shows
    QCOMPARE(child<QLabel>("SourceHeader")->text(), uiText("源代码：two_become_five.c"));
    QCOMPARE(child<QLabel>("ResultHeader")->text(), uiText("结果：two_become_five.c"));
}

void TestPreviewForm::f7GoesFromChangeToChange()
{
    openPreview();
    PreviewForm->activateWindow();
    // Key clicks reach the form's shortcuts only once it is the active window.
    QVERIFY(QTest::qWaitForWindowActive(PreviewForm));
    PreviewForm->resize(800, 400);
    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ComparePage"));
    QsciScintilla *sourceView = editor("SourceEditor");
    const QVector<DiffLine> diff = diffLines(previewSample(), expectedBytes(previewSample()));
    // The same layout the view computes: blockRows holds the display row of each change block.
    // More than 4 blocks keep the three F7 presses in range.
    const QVector<int> rows = sideBySideLayout(diffBlocks(diff)).blockRows;
    QVERIFY(rows.size() > 4);
    // wait for the diff: the markers come with the fillers
    const auto marked = [sourceView] {
        for (int line = 0; line < sourceView->lines(); ++line) {
            if (sourceView->markersAtLine(line))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(marked(), HangMilliseconds);
    sourceView->setFirstVisibleLine(0);
    QTest::keyClick(PreviewForm, Qt::Key_F7);
    // F7 puts the next block ContextRows below the top, never above row 0. If ContextRows were 3,
    // a block at row 10 would make row 7 the first visible one, and a block at row 1 would give
    // row 0.
    QCOMPARE(sourceView->firstVisibleLine(), std::max(0, rows.at(0) - SideBySideView::ContextRows));
    QTest::keyClick(PreviewForm, Qt::Key_F7);
    QTest::keyClick(PreviewForm, Qt::Key_F7);
    const int third = sourceView->firstVisibleLine();
    QCOMPARE(third, std::max(0, rows.at(2) - SideBySideView::ContextRows));
    // Shift+F7 goes back one block, from the third to the second.
    QTest::keyClick(PreviewForm, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(sourceView->firstVisibleLine(), std::max(0, rows.at(1) - SideBySideView::ContextRows));

    // in "本次改动" it goes from hunk to hunk
    m_windows->clickCell(ProcedureNameStartsLine, 0);
    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ChangesPage"));
    QsciScintilla *changes = editor("ChangesEditor");
    QTRY_VERIFY_WITH_TIMEOUT(changes->text().startsWith(QLatin1String("@@ -")), HangMilliseconds);
    changes->setCursorPosition(0, 0);
    QTest::keyClick(PreviewForm, Qt::Key_F7);
    int line = 0;
    int index = 0;
    changes->getCursorPosition(&line, &index);
    QVERIFY(line > 0);
    QVERIFY(changes->text(line).startsWith(QLatin1String("@@ -")));
    QTest::keyClick(PreviewForm, Qt::Key_F7, Qt::ShiftModifier);
    changes->getCursorPosition(&line, &index);
    QCOMPARE(line, 0);
}

void TestPreviewForm::countsSayWhatTheToggleDid()
{
    openPreview();
    const QByteArray before = expectedBytes(previewSample());
    // The recommended style ticks the "-br" row, so clicking it below turns the option off.
    const int bracesOnIfLine = catalogueRowOf("-br");
    QVERIFY(m_windows->isChecked(bracesOnIfLine));
    // The wait lasts until the label no longer holds the ellipsis, so the final numbers are the
    // ones read.
    QTRY_VERIFY_WITH_TIMEOUT(child<QLabel>("StatusLabel")->text().contains(uiText("与源代码相比：")) &&
                                 !child<QLabel>("StatusLabel")->text().contains(uiText("…")),
                             HangMilliseconds);
    // GNU diff with --minimal is the independent reference for the counts the label shows.
    const DiffCounts fromSource = systemDiffCounts(previewSample(), before);
    QVERIFY2(
        child<QLabel>("StatusLabel")
            ->text()
            .contains(uiText("与源代码相比：%1 行 → %2 行").arg(fromSource.removed).arg(fromSource.added)),
        qPrintable(child<QLabel>("StatusLabel")->text()));

    m_windows->clickCell(bracesOnIfLine, 0);
    const QByteArray after = expectedBytes(previewSample());
    const DiffCounts toggled = systemDiffCounts(before, after);
    QVERIFY(toggled.removed > 0 && toggled.added > toggled.removed); // braces of their own lines
    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ChangesPage"));
    // The summary names the toggled option and the lines removed and added, for example "切换 -br：2
    // 行 → 4 行" for 2 removed and 4 added.
    const QString summary = uiText("切换 -br：%1 行 → %2 行").arg(toggled.removed).arg(toggled.added);
    QTRY_VERIFY2(child<QLabel>("ChangesLabel")->text().startsWith(summary),
                 qPrintable(child<QLabel>("ChangesLabel")->text() + QLatin1String(" / ") + summary));
}

void TestPreviewForm::gbkSourceIsShownDecodedAndFormattedFromItsBytes()
{
    openPreview();
    const QByteArray path = QFile::encodeName(m_files.filePath(QStringLiteral("gbk_comments.c")));
    const QByteArray bytes = testData("gbk_comments.c");
    QVERIFY(writeRaw(path, bytes));
    const FileState before = stateOf(path);
    QVERIFY(PreviewForm->openSource(path));
    auto *encoding = child<QComboBox>("EncodingBox");
    // The encoding box shows what was detected from the file's bytes.
    QCOMPARE(encoding->currentText(), uiText("GB18030"));
    QVERIFY(editor("SourceEditor")->text().contains(uiText("/* 链表操作：插入与查找 */")));
    // indent got the bytes: its result, decoded the same way, is what the view shows
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), decodeSource(expectedBytes(bytes), SourceEncoding::Gb18030),
                              HangMilliseconds);
    QVERIFY(resultText().contains(uiText("/* 找到了 */")));

    // another encoding only changes what is shown
    encoding->setCurrentIndex(encoding->findText(uiText("Latin-1")));
    // setCurrentIndex does not emit activated(), which QComboBox sends only on user interaction.
    // It is emitted by hand, as a user's choice would.
    emit encoding->activated(encoding->currentIndex());
    QCOMPARE(previewForm()->shownEncoding(), SourceEncoding::Latin1);
    QVERIFY(!editor("SourceEditor")->text().contains(uiText("链表")));
    // Both panes decode the same bytes as Latin-1. No reformatting is needed, since indent's
    // output bytes are unchanged.
    QCOMPARE(editor("SourceEditor")->text(), QString::fromLatin1(bytes));
    QCOMPARE(resultText(), QString::fromLatin1(expectedBytes(bytes)));
    QVERIFY(stateOf(path) == before);
}

void TestPreviewForm::crlfLineEndsAreNamed()
{
    openPreview();
    const QString path = m_files.filePath(QStringLiteral("crlf.c"));
    // Every LF becomes CRLF, so each line of the file ends in CRLF.
    QVERIFY(writeAll(path, QByteArray(TabbedSource).replace("\n", "\r\n")));
    QVERIFY(PreviewForm->openSource(QFile::encodeName(path)));
    QTRY_VERIFY2(child<QLabel>("StatusLabel")->text().contains(uiText("CRLF 行尾")),
                 qPrintable(child<QLabel>("StatusLabel")->text()));
    m_windows->clickButton(PreviewForm, "SampleButton");
    // With the sample back, the line-end notice goes away while the comparison counts remain.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QLabel>("StatusLabel")->text().contains(uiText("行尾")),
                             HangMilliseconds);
    QVERIFY(child<QLabel>("StatusLabel")->text().contains(uiText("与源代码相比")));
}

void TestPreviewForm::geometrySplitterAndViewAreRemembered()
{
    openPreview();
    // Window settings live in their own file in the user configuration directory, apart from the
    // style file.
    const QString settingsFile = previewSettingsPath(m_windows->userConfigDirectory());
    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ComparePage"));
    PreviewForm->setGeometry(40, 50, 640, 480);
    child<QSplitter>("CompareSplitter")->setSizes({200, 400});
    const QList<int> splitter = child<QSplitter>("CompareSplitter")->sizes();
    const QRect geometry = PreviewForm->geometry();
    QTest::keyClick(PreviewForm, Qt::Key_Escape); // closing saves
    QTRY_VERIFY_WITH_TIMEOUT(!PreviewForm->isVisible(), HangMilliseconds);
    const QByteArray saved = readAll(settingsFile);
    QVERIFY(!saved.isEmpty());
    QVERIFY(!readAll(m_windows->configPath()).contains("geometry")); // never in the style file

    // a later start in the same configuration directory
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(QDir().mkpath(m_windows->userConfigDirectory()));
    QVERIFY(writeAll(previewSettingsPath(m_windows->userConfigDirectory()), saved));
    QVERIFY(m_windows->start());
    openPreview();
    // the size comes back, beside the main window, which starts centred again, rather than over its grid
    QCOMPARE(PreviewForm->size(), geometry.size());
    QVERIFY(!PreviewForm->frameGeometry().intersects(MainForm->frameGeometry()));
    QCOMPARE(child<QTabWidget>("ViewTabs")->currentWidget()->objectName(), QStringLiteral("ComparePage"));
    // The splitter sizes compared are the ones the splitter reported after setSizes, not the
    // requested 200 and 400.
    QCOMPARE(child<QSplitter>("CompareSplitter")->sizes(), splitter);

    // a settings file that is no file is refused at once, and said
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(QDir().mkpath(m_windows->userConfigDirectory()));
    QVERIFY(::mkfifo(QFile::encodeName(previewSettingsPath(m_windows->userConfigDirectory())).constData(),
                     0600) == 0);
    // The preview still opens; the problem is reported in its status line instead.
    QVERIFY(m_windows->start());
    openPreview();
    QVERIFY(child<QLabel>("StatusLabel")->text().contains(uiText("窗口设置无法读取")));
}

void TestPreviewForm::ownShortcutsAndTheMainWindowsWork()
{
    openPreview();
    PreviewForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(PreviewForm));
    // Ctrl+O asks for a file, here cancelled
    QTest::keyClick(PreviewForm, Qt::Key_O, Qt::ControlModifier);
    // The queue is empty, so the file dialog counts as asked and then cancelled.
    QCOMPARE(m_windows->prompts.fileRequests.size(), 1);
    // the main window's Ctrl+D, its directory job, here cancelled at its first question
    m_windows->prompts.queueOkCancel(false);
    QTest::keyClick(PreviewForm, Qt::Key_D, Qt::ControlModifier);
    // The queued false cancels the directory job at its first question, which must be the only one
    // asked.
    QCOMPARE(m_windows->prompts.informationQuestions.size(), 1);
    // Esc closes it, and Ctrl+P brings it back
    QTest::keyClick(PreviewForm, Qt::Key_Escape);
    QVERIFY(!PreviewForm->isVisible());
    MainForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
    QTest::keyClick(MainForm, Qt::Key_P, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(PreviewForm->isVisible(), HangMilliseconds);
}

void TestPreviewForm::sourceLabelIsReadable()
{
    openPreview();
    auto *label = child<QLabel>("SourceLabel");
    // The label is grabbed as drawn, and each colour's pixels are counted.
    const QImage image = label->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The most frequent colour is taken as the background. Starting from 0 is harmless,
        // because a colour absent from counts has value 0.
        if (it.value() > counts.value(background))
            background = it.key();
    }
    double best = 0;
    // The highest contrast of any colour against the background is used. Antialiased edge pixels
    // fall in between, but the solid text colour reaches the maximum. 4.5 is the WCAG minimum for
    // normal text.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    QVERIFY2(best >= 4.5, qPrintable(QString::number(best)));
}

void TestPreviewForm::scratchDirectoryIsMadeWhenFirstNeeded()
{
    QTemporaryDir temporary;
    // TMPDIR and XDG_RUNTIME_DIR are saved so they can be restored after pointing the scratch
    // location at a private directory.
    const QByteArray previous = qgetenv("TMPDIR");
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR"); // else the directory goes there
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(m_windows->start());
    // Starting the main window alone makes no scratch directory.
    QCOMPARE(scratchDirectoriesIn(temporary.path()), QStringList());
    openPreview();
    // Opening the preview makes exactly one scratch directory, and destroying the harness removes
    // it.
    QCOMPARE(scratchDirectoriesIn(temporary.path()).size(), 1);
    m_windows.reset();
    QCOMPARE(scratchDirectoriesIn(temporary.path()), QStringList());
    qputenv("TMPDIR", previous);
    qputenv("XDG_RUNTIME_DIR", previousRuntime);
    // A fresh harness replaces the destroyed one, so cleanup() has one to tear down under the
    // restored environment.
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(m_windows->start());
}

// The column at which the first non-blank of the line holding text is drawn, in the editor's own layout.
int drawnColumn(QsciScintilla *view, const QString &text)
{
    int line = 0;
    // The first line containing text is used. -1 is returned when no line contains it.
    while (line < view->lines() && !view->text(line).contains(text))
        ++line;
    if (line == view->lines())
        return -1;
    const QString lineText = view->text(line);
    // The result is the pixel distance from the start of the line to its first non-blank, divided
    // by the width of one space averaged over ten. For example, one tab drawn 28 px wide with 7 px
    // spaces gives column 4.
    const long start = view->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long first = start + long(lineText.indexOf(QRegularExpression(QStringLiteral("\\S"))));
    const long x0 = view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, start);
    const long x1 = view->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, first);
    const double space = view->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                             QsciScintillaBase::STYLE_DEFAULT, "          ") /
                         10.0;
    // lround rounds to the nearest column, absorbing sub-pixel differences.
    return int(std::lround(double(x1 - x0) / space));
}

void TestPreviewForm::theSideBySideResultUsesTheStylesTabSize()
{
    openPreview();
    m_windows->clickListEntry(1);
    // In the list text, "&&" stands for a literal ampersand rather than a mnemonic.
    QCOMPARE(m_windows->listEntries().at(1), QStringLiteral("K&&R"));
    m_windows->clickCell(TabSizeFour, 0);
    QCOMPARE(m_windows->paramMemo()->parameterText(), QStringLiteral("-kr -ts4 "));
    QTRY_COMPARE_WITH_TIMEOUT(resultText(), expected(previewSample()), HangMilliseconds);
    // With "-ts4", indent's output holds a real tab before "int kind;".
    QVERIFY(resultText().contains(QLatin1String("\tint kind;")));

    auto *tabs = child<QTabWidget>("ViewTabs");
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(1).center());
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("ComparePage"));
    // Events are processed so the compare page is laid out before positions are measured.
    QApplication::processEvents();
    QCOMPARE(drawnColumn(editor("CompareEditor"), QStringLiteral("int kind;")), 4);
    QCOMPARE(drawnColumn(editor("ResultEditor"), QStringLiteral("int kind;")), 4);
    // All three views must draw that tab as four columns, so each editor uses the style's tab
    // size.
    QCOMPARE(drawnColumn(editor("SourceEditor"), QStringLiteral("int kind;")), 4);
}

void TestPreviewForm::cppInputIsNamed_data()
{
    // The cases are detection by file extension, detection by a template declaration, and plain C,
    // where no notice is expected.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("notice"); // empty: none
    QTest::newRow("by extension") << "grid.cpp" << QByteArray("int main(void)\n{\nreturn 0;\n}\n")
                                  << "（.cpp）";
    QTest::newRow("by a template") << "grid.h" << QByteArray("template <typename T> T twice(T x);\n")
                                   << "（template <）";
    QTest::newRow("C") << "grid.c" << QByteArray(TabbedSource) << "";
}

void TestPreviewForm::cppInputIsNamed()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, source);
    QFETCH(QString, notice);
    openPreview();
    auto *messages = child<QPlainTextEdit>("MessagesMemo");
    QVERIFY(!messages->toPlainText().contains(QLatin1String("C++"))); // the sample is C
    const QString path = m_files.filePath(name);
    QVERIFY(writeAll(path, source));
    m_windows->prompts.queueFiles({path});
    m_windows->clickButton(PreviewForm, "OpenFileButton");
    // QTRY_ without a timeout uses QTest's default wait.
    QTRY_VERIFY(child<QLabel>("SourceLabel")->text().contains(path));
    QTRY_COMPARE(resultText(), expected(source));
    if (notice.isEmpty())
        QVERIFY(!messages->toPlainText().contains(QLatin1String("C++")));
    else
        QVERIFY2(messages->toPlainText().contains(uiText("看起来是 C++") + notice),
                 qPrintable(messages->toPlainText()));
}

void TestPreviewForm::sideBySideScrollsAsFarAsTheLongestLine()
{
    openPreview();
    child<QTabWidget>("ViewTabs")->setCurrentWidget(child<QWidget>("ComparePage"));
    const QByteArray longLine = "int numbers[] = {" + QByteArray("1, ").repeated(60) + "1};\n";
    const QString path = m_files.filePath(QStringLiteral("wide.c"));
    QVERIFY(writeAll(path, "int a;\n" + longLine + "int b;\n"));
    m_windows->prompts.queueFiles({path});
    m_windows->clickButton(PreviewForm, "OpenFileButton");
    QsciScintilla *source = editor("SourceEditor");
    QTRY_COMPARE(source->text().toUtf8(), "int a;\n" + longLine + "int b;\n");
    QTRY_VERIFY(!editor("CompareEditor")->text().isEmpty());
    QTRY_VERIFY(source->horizontalScrollBar()->maximum() > 0);
    // The width of "0" in the default style serves as the character width for the bounds.
    const long charWidth =
        source->SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH, QsciScintillaBase::STYLE_DEFAULT, "0");
    // both panes scroll together, as far as the longer of their longest lines and no further
    const long widest = std::max(source->lineLength(1), editor("CompareEditor")->lineLength(1)) * charWidth;
    for (const char *name : {"SourceEditor", "CompareEditor"}) {
        // A scroll bar's maximum plus its page step is the full scrollable width. It must lie
        // within four characters below the longest line, and within four characters plus 200
        // pixels above it.
        const long range =
            editor(name)->horizontalScrollBar()->maximum() + editor(name)->horizontalScrollBar()->pageStep();
        QVERIFY2(range <= widest + 4 * charWidth + 200,
                 qPrintable(QString::number(range) + " > " + QString::number(widest)));
        QVERIFY2(range >= widest - 4 * charWidth,
                 qPrintable(QString::number(range) + " < " + QString::number(widest)));
    }
}

QTEST_MAIN(TestPreviewForm)
#include "tst_previewform.moc"
