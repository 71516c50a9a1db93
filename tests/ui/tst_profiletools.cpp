/*
 * Drives the real main window through ZaboWindows to check two things: the option grid dims rows
 * whose options have no effect, giving the reason as tooltip and row note, and the tools menu
 * imports indent profiles, exports the selection as a profile file and copies it as a command
 * line. Each slot gets a fresh ZaboWindows from init, dropped again in cleanup, so ticks made by
 * one slot never reach the next. File and save dialogs are scripted by queueing paths beforehand,
 * and every message is collected for exact comparison. Import reports are read through report(),
 * and every wait on the parser is bounded by HangMilliseconds or a Watchdog.
 */
#include "CellTable.h"
#include "HangLimit.h"
#include "ImportProfile.h"
#include "IndentProfile.h"
#include "Main.h"
#include "TestFiles.h"
#include "UiText.h"
#include "Watchdog.h"
#include "ZaboWindows.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Grid row indices of the options the tests click or inspect, each named after its option.
constexpr int RowBl = 5;
constexpr int RowBr = 10;
constexpr int RowSt = 87;
constexpr int RowT = 88;
constexpr int RowTs4 = 90;

// The import dialog's text box, looked up by object name.
QPlainTextEdit *profileMemo(QWidget *form)
{
    return form->findChild<QPlainTextEdit *>(QStringLiteral("ProfileMemo"));
}

// The report as typed: the label shows non-breaking hyphens, so that it wraps only at blanks.
QString report(QWidget *form)
{
    // If the shown text still holds an ordinary hyphen, a prefix is added so that checks on the
    // expected options can no longer pass. Otherwise the text goes through
    // ParameterMemo::exactText before the test compares it.
    const QString shown = form->findChild<QLabel *>(QStringLiteral("ReportLabel"))->text();
    return shown.contains(QLatin1Char('-')) ? QStringLiteral("a hyphen a line could break after: ") + shown
                                            : ParameterMemo::exactText(shown);
}

} // namespace

// The option grid's notes on rows that do nothing, and indent profiles in and out through the tools
// menu, on the real windows.
class TestProfileTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void overriddenRowIsDimmedWithItsReason_data();
    void overriddenRowIsDimmedWithItsReason();
    void typeNameRowFollowsTheTypeNameRow();
    void listClickRecomputesTheNotes();
    void importReplacesTheSelectionAndSavesNothing();
    void importReadsAFile();
    void importTellsWhenAFileCannotBeRead();
    void cancelledImportChangesNothing();
    void importRefusesWhatIsNoProfileFile_data();
    void importRefusesWhatIsNoProfileFile();
    void typingIsReadOnceItRests();
    void importTakesTheTextAsItIsNow();
    void aHugeTextGivesAShortReport();
    void aFileWithoutBlanksLoadsWithoutFreezing();
    void aLongLineIsShownBrokenAtItsBlanks();
    void exportWritesTheProfile_data();
    void exportWritesTheProfile();
    void exportWarnsOfATypeNameMissing();
    void exportFailureLosesNothing();
    void copyPutsTheCommandLineOnTheClipboard();

private:
    bool isDimmed(int row, int column = 1) const;
    QString tooltip(int row, int column = 1) const;
    TImportProfileForm *openImport() const;

    // Replaced in every init, so each slot works on windows started afresh.
    std::unique_ptr<ZaboWindows> m_windows;
};

void TestProfileTools::init()
{
    m_windows = std::make_unique<ZaboWindows>();
    QVERIFY(m_windows->start());
}

void TestProfileTools::cleanup()
{
    m_windows.reset();
}

// A cell counts as dimmed only if the model gives it a foreground whose colour equals the
// palette's disabled text colour. A cell with no foreground role counts as normal.
bool TestProfileTools::isDimmed(int row, int column) const
{
    const QVariant foreground = m_windows->grid()->model()->index(row, column).data(Qt::ForegroundRole);
    return foreground.isValid() && foreground.value<QBrush>().color() ==
                                       QApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

// The cell's ToolTipRole text, or an empty string if the model gives none.
QString TestProfileTools::tooltip(int row, int column) const
{
    return m_windows->grid()->model()->index(row, column).data(Qt::ToolTipRole).toString();
}

// Triggers ImportProfileItem and returns the dialog only if it is a visible child of MainForm;
// otherwise it returns null.
TImportProfileForm *TestProfileTools::openImport() const
{
    m_windows->action("ImportProfileItem")->trigger();
    auto *form = MainForm->findChild<TImportProfileForm *>();
    return form && form->isVisible() ? form : nullptr;
}

// Each row names the row to tick, the row expected to dim and the reason. Here both rows are the
// same, as when -bl is ticked in a style that holds -br.
void TestProfileTools::overriddenRowIsDimmedWithItsReason_data()
{
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<int>("dimmedRow");
    QTest::addColumn<QString>("reason");
    // the recommended style, shown at start, holds -br and "-T -ts4"
    QTest::newRow("-bl under -br") << RowBl << RowBl << uiText("被 -br 覆盖");
    QTest::newRow("-st") << RowSt << RowSt << uiText("任务中不使用");
}

// Ticking must dim all three cells of the target row and give each the reason as tooltip and as
// row note, with its text and cell size unchanged and -br left undimmed. A second click, in column
// 1, unticks the row and restores the plain tooltip.
void TestProfileTools::overriddenRowIsDimmedWithItsReason()
{
    QFETCH(int, clickedRow);
    QFETCH(int, dimmedRow);
    QFETCH(QString, reason);

    const QTableView *grid = m_windows->grid();
    const QString cellText = grid->model()->index(dimmedRow, 1).data().toString();
    // The cell size is recorded to prove that dimming leaves the row layout alone.
    const QSize cellSize = grid->visualRect(grid->model()->index(dimmedRow, 2)).size();
    QVERIFY(!isDimmed(dimmedRow));

    m_windows->clickCell(clickedRow, 2);
    QVERIFY(m_windows->isChecked(clickedRow));
    for (int column = 0; column < 3; ++column) {
        QVERIFY(isDimmed(dimmedRow, column));
        QCOMPARE(tooltip(dimmedRow, column), reason);
    }
    QVERIFY(!isDimmed(RowBr));
    QCOMPARE(grid->model()->index(dimmedRow, 1).data().toString(), cellText);
    QCOMPARE(grid->visualRect(grid->model()->index(dimmedRow, 2)).size(), cellSize);
    // rowNotes() holds for each row the same reason its tooltip shows.
    QCOMPARE(MainForm->rowNotes().at(dimmedRow), reason);

    m_windows->clickCell(clickedRow, 1);
    QVERIFY(!m_windows->isChecked(clickedRow));
    QVERIFY(!isDimmed(dimmedRow));
    // an undimmed row keeps its cell text as its tooltip
    QCOMPARE(tooltip(dimmedRow, 1), cellText);
}

// At start -T and -ts4 are both ticked, so -ts4 is dimmed as the type name that -T takes, and -T
// stays live with a tooltip naming -ts4. Unticking -T frees -ts4, and ticking it again dims -ts4
// again.
void TestProfileTools::typeNameRowFollowsTheTypeNameRow()
{
    QVERIFY(m_windows->isChecked(RowT) && m_windows->isChecked(RowTs4));
    QVERIFY(isDimmed(RowTs4));
    QCOMPARE(tooltip(RowTs4), uiText("作为 -T 的类型名"));
    QVERIFY(!isDimmed(RowT));
    QCOMPARE(tooltip(RowT), uiText("把 -ts4 作为类型名"));

    m_windows->clickCell(RowT, 2);
    QVERIFY(!m_windows->isChecked(RowT));
    QVERIFY(!isDimmed(RowTs4));
    // Once undimmed, -ts4 shows its cell text as its tooltip again.
    QCOMPARE(tooltip(RowTs4, 1), QStringLiteral("-ts4"));

    m_windows->clickCell(RowT, 2);
    QVERIFY(isDimmed(RowTs4));
}

// Picking a style in the list replaces the ticks and recomputes every note, so the -bl dimming and
// the -ts4 type-name note both disappear.
void TestProfileTools::listClickRecomputesTheNotes()
{
    m_windows->clickCell(RowBl, 2);
    QVERIFY(isDimmed(RowBl));
    m_windows->clickListEntry(0); // GNU: only "-gnu"
    QVERIFY(!isDimmed(RowBl) && !isDimmed(RowTs4));
    m_windows->clickCell(33, 2); // -i4, where -gnu sets -i2
    // Row 30 stays undimmed although it is partly overridden; its tooltip names the overridden
    // part.
    QVERIFY(!isDimmed(30));
    QCOMPARE(tooltip(30), uiText("部分被覆盖：-i2 被 -i4 覆盖"));
}

// The memo text is parsed once typing rests. For example, "-kr -i8 -ts8 -sob -l80 -ss -bs -psl
// *.c" reports -i8 and -ts8 as not listed, drops *.c and keeps "-bs -kr -l80 -psl -sob -ss" in
// sorted order. Importing replaces the ticks and the parameter text, leaves the stored
// configuration bytes unchanged and asks nothing.
void TestProfileTools::importReplacesTheSelectionAndSavesNothing()
{
    const QByteArray config = m_windows->configBytes();
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    profileMemo(form)->setPlainText(QStringLiteral("indent -kr -i8 -ts8 -sob -l80 -ss -bs -psl *.c"));
    QTRY_VERIFY2(report(form).contains(uiText("未收录的参数：-i8 -ts8")), qPrintable(report(form)));
    QVERIFY2(report(form).contains(QStringLiteral("-bs -kr -l80 -psl -sob -ss")), qPrintable(report(form)));

    m_windows->clickButton(form, "ImportButton");
    QVERIFY(!form->isVisible());
    QCOMPARE(m_windows->paramMemo()->parameterText(), QStringLiteral("-bs -kr -l80 -psl -sob -ss "));
    QCOMPARE(m_windows->checkedOptions(), QStringLiteral("-bs -kr -l80 -psl -sob -ss "));
    QCOMPARE(m_windows->configBytes(), config);
    QCOMPARE(m_windows->listSelection(), 3);
    QVERIFY(m_windows->prompts.messages.isEmpty());

    // the import is a working selection like any other: saved with the existing save
    MainForm->SaveStyleAs(QStringLiteral("team"));
    // Saving the import as "team" appends a fifth stored record, at index 4, holding exactly the
    // imported parameters.
    QCOMPARE(m_windows->storedStyles().records.size(), 5);
    const StyleRecord saved = m_windows->storedStyles().records.at(4);
    QCOMPARE(ParameterTextOf(saved), QStringLiteral("-bs -kr -l80 -psl -sob -ss "));
}

// The file mixes CRLF line ends, a block comment, a long option name and a trailing // comment.
// --braces-after-if-line must become -bl and -bli0 must survive its comment, while -T size_t is
// reported as not listed.
void TestProfileTools::importReadsAFile()
{
    const QString path = m_windows->programDirectory.filePath(QStringLiteral(".indent.pro"));
    QVERIFY(
        writeAll(path, "/* team */\r\n--braces-after-if-line\r\n-bli0 // no brace indent\r\n-T size_t\r\n"));
    m_windows->prompts.queueFiles({path});
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    m_windows->clickButton(form, "OpenFileButton");
    QCOMPARE(m_windows->prompts.fileRequests.size(), 1);
    // The open dialog must list hidden files, because .indent.pro starts with a dot.
    QVERIFY(m_windows->prompts.fileRequests.first().listHidden);
    QTRY_VERIFY_WITH_TIMEOUT(report(form).contains(uiText("未收录的参数：-T size_t")), HangMilliseconds);
    m_windows->clickButton(form, "ImportButton");
    QCOMPARE(m_windows->paramMemo()->parameterText(), QStringLiteral("-bl -bli0 "));
    // -br is not among the imported options, so -bl is no longer dimmed.
    QVERIFY(!isDimmed(RowBl));
}

// The file name holds a newline and quotes, and the message must carry it verbatim. After the
// failed read the dialog stays open, and cancelling keeps the recommended parameters.
void TestProfileTools::importTellsWhenAFileCannotBeRead()
{
    const QString missing = m_windows->programDirectory.filePath(QStringLiteral("-\n\"missing\".pro"));
    m_windows->prompts.queueFiles({missing});
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    m_windows->clickButton(form, "OpenFileButton");
    QCOMPARE(m_windows->prompts.messages.size(), 1);
    QVERIFY(m_windows->prompts.messages.first().startsWith(uiText("无法读取文件：")));
    QVERIFY(m_windows->prompts.messages.first().contains(missing));
    QVERIFY(form->isVisible());
    m_windows->clickButton(form, "CancelButton");
    QCOMPARE(m_windows->paramMemo()->parameterText(), recommendedParameterText());
}

// Cancel discards the typed -gnu. Reopening the dialog must show an empty memo, not the cancelled
// text.
void TestProfileTools::cancelledImportChangesNothing()
{
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    form->findChild<QPlainTextEdit *>(QStringLiteral("ProfileMemo"))->setPlainText(QStringLiteral("-gnu"));
    m_windows->clickButton(form, "CancelButton");
    QVERIFY(!form->isVisible());
    QCOMPARE(m_windows->paramMemo()->parameterText(), recommendedParameterText());
    // a new import starts empty
    form = openImport();
    QVERIFY(form->findChild<QPlainTextEdit *>(QStringLiteral("ProfileMemo"))->toPlainText().isEmpty());
    m_windows->clickButton(form, "CancelButton");
}

void TestProfileTools::importRefusesWhatIsNoProfileFile_data()
{
    // Each path is relative to the program directory, except /dev/zero, which QDir::filePath keeps
    // absolute. Each message is the prefix expected before the full picked path.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString notAFile = uiText("这不是普通文件（可能是管道、设备或目录），无法作为indent配置读取：");
    // the scratch paths are made in the test, below the program directory
    QTest::newRow("FIFO") << QStringLiteral("fifo.pro") << notAFile;
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << notAFile;
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero.pro") << notAFile;
    QTest::newRow("directory") << QStringLiteral("folder.pro") << notAFile;
    // The test below makes this file one byte larger than 1024 * 1024.
    QTest::newRow("1 MB and a byte") << QStringLiteral("big.pro") << uiText("文件过大，不像是indent配置：");
}

// Every run makes all four scratch entries and then picks one. The -gnu typed before the click
// must survive the refusal and still be parsed.
void TestProfileTools::importRefusesWhatIsNoProfileFile()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    const QDir scratch(m_windows->programDirectory.path());
    QVERIFY(::mkfifo(QFile::encodeName(scratch.filePath(QStringLiteral("fifo.pro"))).constData(), 0600) == 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), scratch.filePath(QStringLiteral("zero.pro"))));
    QVERIFY(scratch.mkdir(QStringLiteral("folder.pro")));
    QFile big(scratch.filePath(QStringLiteral("big.pro")));
    // resize() sets the file to 1048577 bytes without writing any data.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(1024 * 1024 + 1));
    big.close();
    const QString picked = scratch.filePath(path);

    m_windows->prompts.queueFiles({picked});
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    profileMemo(form)->setPlainText(QStringLiteral("-gnu"));
    {
        // The Watchdog spans only the click, the step where reading a FIFO or /dev/zero could
        // block or never end.
        const Watchdog watchdog("opening a file that is no profile", 30);
        m_windows->clickButton(form, "OpenFileButton");
    }
    // Exactly one message is allowed: the prefix followed by the picked path.
    QCOMPARE(m_windows->prompts.messages, QStringList{message + picked});
    QVERIFY(form->isVisible());
    QCOMPARE(profileMemo(form)->toPlainText(), QStringLiteral("-gnu"));
    QTRY_VERIFY_WITH_TIMEOUT(report(form).contains(QStringLiteral("-gnu")), HangMilliseconds);
}

void TestProfileTools::typingIsReadOnceItRests()
{
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    QTest::keyClicks(profileMemo(form), QStringLiteral("-kr -i8"));
    // no keystroke waited for the parser: the report follows once typing rests
    QVERIFY(report(form).isEmpty());
    // QTRY keeps the event loop running, so the rest delay can pass and the report can show -i8 as
    // not listed.
    QTRY_VERIFY_WITH_TIMEOUT(report(form).contains(uiText("未收录的参数：-i8")), HangMilliseconds);
    QVERIFY(report(form).contains(uiText("导入后的参数：-kr")));
}

// Importing right after typing, before the rest delay, must still take the whole current text:
// "-gnu -bl" becomes "-bl -gnu " in sorted order with a trailing blank.
void TestProfileTools::importTakesTheTextAsItIsNow()
{
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    QTest::keyClicks(profileMemo(form), QStringLiteral("-gnu -bl"));
    m_windows->clickButton(form, "ImportButton");
    QCOMPARE(m_windows->paramMemo()->parameterText(), QStringLiteral("-bl -gnu "));
}

// Every list in the report is capped at 30 entries. The 300 unknown options show -zz0 to -zz29 and
// then a count. The 301 file arguments, the x word plus f0.c to f299.c, show up to f28.c. The
// 5000-character word shows only its first 60 characters and its length, and the whole report
// stays under 2000 characters.
void TestProfileTools::aHugeTextGivesAShortReport()
{
    // what a C source opened by mistake looks like to the parser: many words that are no options
    QString profile = QStringLiteral("-kr ") + QString(5000, QLatin1Char('x'));
    for (int word = 0; word < 300; ++word)
        profile += QStringLiteral(" -zz%1 f%1.c").arg(word);
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    profileMemo(form)->setPlainText(profile);
    QTRY_VERIFY_WITH_TIMEOUT(!report(form).isEmpty(), HangMilliseconds);
    const QString shown = report(form);
    QVERIFY2(shown.contains(uiText("未收录的参数：-zz0 -zz1 ")), qPrintable(shown));
    QVERIFY2(shown.contains(uiText("-zz29 …（共 300 个）")), qPrintable(shown));
    QVERIFY2(shown.contains(uiText("已忽略的文件参数：") + QString(60, QLatin1Char('x')) +
                            uiText("…（共 5000 个字符） f0.c")),
             qPrintable(shown));
    QVERIFY2(shown.contains(uiText("f28.c …（共 301 个）")), qPrintable(shown));
    QVERIFY(!shown.contains(QLatin1String("-zz30")) && !shown.contains(QLatin1String("f29.c")));
    QVERIFY(shown.size() < 2000);
    // taller than its place at the dialog's size: it scrolls rather than being cut off
    auto *scroll = form->findChild<QScrollArea *>(QStringLiteral("ReportScroll"));
    QVERIFY(scroll);
    // The scroll bar gets a maximum only after layout, so the test polls for it.
    QTRY_VERIFY_WITH_TIMEOUT(scroll->verticalScrollBar()->maximum() > 0, HangMilliseconds);
}

// A million x's with no blank must load without any message, keep every character in the memo and
// be reported by length. The Watchdog bounds the click together with one event pass.
void TestProfileTools::aFileWithoutBlanksLoadsWithoutFreezing()
{
    // wrapped at word boundaries, a line with none took the editor minutes to lay out
    const QString path = m_windows->programDirectory.filePath(QStringLiteral("word.pro"));
    QVERIFY(writeAll(path, QByteArray(1000 * 1000, 'x')));
    m_windows->prompts.queueFiles({path});
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    {
        const Watchdog watchdog("loading 1 MB without a blank", 60);
        m_windows->clickButton(form, "OpenFileButton");
        // processEvents lets the memo lay out the loaded text while the watchdog is still running.
        QApplication::processEvents();
    }
    QVERIFY(m_windows->prompts.messages.isEmpty());
    QCOMPARE(profileMemo(form)->toPlainText().size(), 1000 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(report(form).contains(uiText("…（共 1000000 个字符）")), HangMilliseconds);
}

void TestProfileTools::aLongLineIsShownBrokenAtItsBlanks()
{
    // a megabyte pasted on one line: the text box lays a line out whole at every keystroke
    QString profile;
    // Each pass appends a 60-character string of options until the text reaches a million
    // characters, and "-nut" then ends it with no newline anywhere.
    while (profile.size() < 1000 * 1000)
        profile += QStringLiteral("-bad -bap -nbc -bbo -hnl -br -brs -c33 -cd33 -ncdb -ce -ci4 ");
    profile += QStringLiteral("-nut");
    TImportProfileForm *form = openImport();
    QVERIFY(form);
    profileMemo(form)->setPlainText(profile);
    int longest = 0;
    for (QTextBlock block = profileMemo(form)->document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length());
    // QTextBlock::length() counts the block's end character, so a limit of 201 means the memo
    // broke the single line at blanks into lines of at most about 200 characters.
    QVERIFY2(longest <= 201, qPrintable(QString::number(longest)));
    // Ctrl+End followed by typing must append after -nut, at the true end of the text.
    QTest::keyClick(profileMemo(form), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(profileMemo(form), QStringLiteral(" -kr"));
    QVERIFY(profileMemo(form)->toPlainText().endsWith(QStringLiteral("-nut -kr")));
    m_windows->clickButton(form, "ImportButton");
    // The import must equal a parse of the unbroken text with " -kr" appended, so the display line
    // breaks change no option.
    QCOMPARE(m_windows->paramMemo()->parameterText(),
             ParameterTextFor(parseIndentProfile(profile + QStringLiteral(" -kr")).checks));
}

void TestProfileTools::exportWritesTheProfile_data()
{
    // One row exports the recommended style as it is; the other ticks -st first, which marks the
    // style name as unsaved and adds a note to the message that -st was left out.
    QTest::addColumn<bool>("withStandardOutput");
    QTest::newRow("recommended") << false;
    QTest::newRow("with -st ticked") << true;
}

void TestProfileTools::exportWritesTheProfile()
{
    QFETCH(bool, withStandardOutput);
    if (withStandardOutput)
        m_windows->clickCell(RowSt, 2);
    const QString path = m_windows->programDirectory.filePath(QStringLiteral("exported.pro"));
    // The file already holds "old", so the comparison also proves the export replaces the old
    // contents.
    QVERIFY(writeAll(path, "old"));
    m_windows->prompts.queueSaveFile(path);
    m_windows->action("ExportProfileItem")->trigger();

    // first the user's own folder, never the program's (/usr/bin for an installed copy)
    QCOMPARE(m_windows->prompts.saveRequests.size(), 1);
    QCOMPARE(m_windows->prompts.saveRequests.first().initialPath,
             QDir::home().filePath(QStringLiteral(".indent.pro")));
    const QString name = withStandardOutput ? uiText("Zabo推荐风格（未保存的修改）") : uiText("Zabo推荐风格");
    QCOMPARE(readAll(path), indentProfileText(name, m_windows->paramMemo()->parameterText()));
    QString expected = uiText("indent配置已导出：") + path;
    if (withStandardOutput)
        expected += uiText("\n未写入 -st：它们在配置文件中没有意义。");
    QCOMPARE(m_windows->prompts.messages, QStringList{expected});

    // then the folder of the last export; cancelling the save dialog writes nothing and says nothing
    m_windows->action("ExportProfileItem")->trigger();
    // The second request must start in the first export's folder, here the program directory.
    QCOMPARE(m_windows->prompts.saveRequests.last().initialPath,
             m_windows->programDirectory.filePath(QStringLiteral(".indent.pro")));
    QCOMPARE(m_windows->prompts.messages.size(), 1);
}

void TestProfileTools::exportWarnsOfATypeNameMissing()
{
    // With -ts4 unticked, nothing follows -T.
    m_windows->clickCell(RowTs4, 2); // "-T" is now the last row
    const QString path = m_windows->programDirectory.filePath(QStringLiteral("last.pro"));
    m_windows->prompts.queueSaveFile(path);
    m_windows->action("ExportProfileItem")->trigger();
    // Each option goes on its own line, so the file ends with -ss and then a bare -T. It is still
    // written, and the message warns about it.
    QVERIFY(readAll(path).endsWith("-ss\n-T\n"));
    QCOMPARE(m_windows->prompts.messages,
             QStringList{uiText("indent配置已导出：") + path +
                         uiText("\n最后的 -T 后面没有类型名，indent 读取这个配置时会报错。")});
}

void TestProfileTools::exportFailureLosesNothing()
{
    // unwritablePath gives a path under the program directory that cannot be written. The failure
    // message must name it, and no file may appear there.
    const QString path = unwritablePath(m_windows->programDirectory.path(), QStringLiteral(".indent.pro"));
    m_windows->prompts.queueSaveFile(path);
    m_windows->action("ExportProfileItem")->trigger();
    QCOMPARE(m_windows->prompts.messages, QStringList{uiText("indent配置导出失败，无法写入：") + path});
    QVERIFY(!QFileInfo::exists(path));
}

void TestProfileTools::copyPutsTheCommandLineOnTheClipboard()
{
    m_windows->action("CopyCommandLineItem")->trigger();
    // The command line is "indent" followed by the trimmed parameter text.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("indent ") + recommendedParameterText().trimmed());
    m_windows->clickListEntry(0);
    m_windows->clickCell(30, 2); // nothing ticked
    m_windows->action("CopyCommandLineItem")->trigger();
    // With nothing ticked, only "indent" is copied, with no trailing blank.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("indent"));
    // and says so, for a while
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), uiText("已复制到剪贴板：indent"));
}

QTEST_MAIN(TestProfileTools)
#include "tst_profiletools.moc"
