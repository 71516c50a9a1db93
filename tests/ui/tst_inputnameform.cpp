/*
 * Tests the style-name dialog that the main window's save button opens, using a ZaboWindows
 * harness that init starts fresh and cleanup destroys for every test function and every data row.
 * The private helpers open the dialog, type a name and press OK. The results are read back through
 * the style list, the list selection, the parameter memo, the prompts the harness records and the
 * bytes of the configuration file. Every test relies on init having started the program, so
 * MainForm exists, while InputNameForm stays null until the first openDialog.
 */
#include "Inputname.h"
#include "Main.h"
#include "StyleStore.h"
#include "UiText.h"
#include "ZaboWindows.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace {} // namespace

class TestInputNameForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensNonModalOverTheMainWindow();
    void builtInNameIsRefusedAndDialogHides();
    void nameFieldTakesAtMostThirtyCharacters();
    void emptyNameIsStored();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void togglesMadeWhileOpenAreStored();
    void existingNameIsOverwrittenOnlyAfterYes_data();
    void existingNameIsOverwrittenOnlyAfterYes();

private:
    // Looks the field up by object name on every call, so it is only usable after openDialog has
    // built the dialog.
    QLineEdit *edit() const { return InputNameForm->findChild<QLineEdit *>(QStringLiteral("Edit")); }
    void openDialog() const { m_windows->clickButton(MainForm, "SaveCfgButton"); }
    void confirm() const { m_windows->clickButton(InputNameForm, "OKButton"); }
    // Clears the field first, so the name replaces the preset text instead of being appended to
    // it.
    void typeName(const QString &name) const
    {
        edit()->clear();
        // key clicks carry Latin-1 only; other names arrive as an input method would commit them
        if (name == QLatin1String(name.toLatin1()))
            QTest::keyClicks(edit(), name);
        else
            edit()->insert(name);
    }

    // Owns the started program. It is rebuilt for each test function and data row, so no saved
    // style or toggle carries over from one to the next.
    std::unique_ptr<ZaboWindows> m_windows;
};

void TestInputNameForm::init()
{
    m_windows = std::make_unique<ZaboWindows>();
    // A failed start stops the test here, before any helper dereferences MainForm or the dialog.
    QVERIFY(m_windows->start());
}

void TestInputNameForm::cleanup()
{
    m_windows.reset();
}

void TestInputNameForm::opensNonModalOverTheMainWindow()
{
    QVERIFY(!InputNameForm); // built when first asked for, so that it costs the start nothing
    openDialog();
    QVERIFY(InputNameForm->isVisible());
    QVERIFY(!InputNameForm->isModal());
    QCOMPARE(InputNameForm->windowTitle(), uiText("保存为配置项"));
    // The dialog has a fixed size: its minimum equals its maximum, as the next line checks.
    QCOMPARE(InputNameForm->size(), QSize(288, 83));
    QCOMPARE(InputNameForm->minimumSize(), InputNameForm->maximumSize());
    QVERIFY(InputNameForm->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(InputNameForm->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             uiText("请输入配置项名称："));
    // Window centres can differ by a pixel of rounding on each axis, so an offset of (1,1), whose
    // Manhattan length is 2, still counts as centred.
    const QPoint offset = InputNameForm->frameGeometry().center() - MainForm->frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, "centred on the main window");

    // the main window stays usable while the dialog is open
    m_windows->clickCell(0, 2);
    QVERIFY(m_windows->isChecked(0));
    QVERIFY(InputNameForm->isVisible());
}

void TestInputNameForm::builtInNameIsRefusedAndDialogHides()
{
    const QByteArray configBefore = m_windows->configBytes();
    // Entry 1 is a built-in. Opening the dialog presets the name field to that entry's list text,
    // including its doubled ampersand.
    m_windows->clickListEntry(1);
    openDialog();
    QCOMPARE(edit()->text(), QStringLiteral("K&&R"));
    confirm();
    QCOMPARE(m_windows->prompts.messages, QStringList{uiText("前四项为默认配置项，不可修改")});
    QVERIFY(!InputNameForm->isVisible());
    // Refusing the name adds no entry, leaves the selection where it was and writes not a single
    // byte to the configuration.
    QCOMPARE(m_windows->listEntries().size(), 4);
    QCOMPARE(m_windows->listSelection(), 1);
    QCOMPARE(m_windows->configBytes(), configBefore);
}

void TestInputNameForm::nameFieldTakesAtMostThirtyCharacters()
{
    openDialog();
    // The name is forty characters long. Only the first thirty are kept, and further key clicks on
    // a full field are dropped.
    const QString forty = QStringLiteral("abcdefghij").repeated(4);
    typeName(forty);
    QCOMPARE(edit()->text(), forty.left(30));
    QTest::keyClicks(edit(), QStringLiteral("xyz"));
    QCOMPARE(edit()->text(), forty.left(30));
    confirm();
    QCOMPARE(m_windows->listEntries().last(), forty.left(30));
}

void TestInputNameForm::emptyNameIsStored()
{
    openDialog();
    edit()->clear();
    confirm();
    QVERIFY(!InputNameForm->isVisible());
    // The empty name is appended as entry 4 and selected. The stored record's name starts with a
    // zero byte.
    QCOMPARE(m_windows->listEntries().size(), 5);
    QCOMPARE(m_windows->listEntries().last(), QString());
    QCOMPARE(m_windows->listSelection(), 4);
    const StyleFileContent stored = m_windows->storedStyles();
    QCOMPARE(stored.records.size(), 5);
    QCOMPARE(stored.selectedIndex, 4);
    QCOMPARE(stored.records.at(4).Name[0], '\0');
}

void TestInputNameForm::cancelStoresNothing_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("cancel button") << "button";
    QTest::newRow("close box") << "close";
    QTest::newRow("escape key") << "escape";
}

void TestInputNameForm::cancelStoresNothing()
{
    QFETCH(QString, way);
    // Toggling before opening makes the memo differ from the stored style, so a cancel that saved
    // or reloaded anything would show up as a difference.
    m_windows->clickCell(0, 2);
    const QByteArray configBefore = m_windows->configBytes();
    const QString memoBefore = m_windows->paramMemo()->parameterText();

    openDialog();
    // The QPointer turns null if the dialog is deleted, so comparing it with InputNameForm
    // afterwards shows the same object is still alive.
    QPointer<TInputNameForm> dialog = InputNameForm;
    typeName(QStringLiteral("never stored"));
    if (way == "button")
        m_windows->clickButton(InputNameForm, "CornerButton2");
    else if (way == "close")
        QVERIFY(InputNameForm->close());
    else
        QTest::keyClick(edit(), Qt::Key_Escape);

    QVERIFY(!InputNameForm->isVisible());
    QCOMPARE(InputNameForm, dialog.data()); // hidden, not destroyed
    QCOMPARE(m_windows->listEntries().size(), 4);
    // Entry 3, the recommended style selected at start, is still selected and no entry was added.
    QCOMPARE(m_windows->listSelection(), 3);
    QCOMPARE(m_windows->paramMemo()->parameterText(), memoBefore);
    QCOMPARE(m_windows->configBytes(), configBefore);
    QVERIFY(m_windows->prompts.messages.isEmpty());

    openDialog(); // the same window again, with the name preset anew
    QVERIFY(InputNameForm->isVisible());
    QCOMPARE(edit()->text(), uiText("Zabo推荐风格"));
}

void TestInputNameForm::togglesMadeWhileOpenAreStored()
{
    openDialog();
    typeName(uiText("我的风格"));
    // Toggles made through the main grid while the dialog is open end up in the saved record:
    // Flags[0] becomes 1 and Flags[1] becomes 0.
    m_windows->clickCell(0, 2); // "-bad" on
    m_windows->clickCell(1, 2); // "-bap" off
    const QString toggled = m_windows->paramMemo()->parameterText();
    QVERIFY(toggled.startsWith(QStringLiteral("-bad -bbb ")));
    confirm();

    QCOMPARE(m_windows->listEntries().last(), uiText("我的风格"));
    QCOMPARE(m_windows->listSelection(), 4);
    const StyleFileContent stored = m_windows->storedStyles();
    QCOMPARE(stored.records.size(), 5);
    QCOMPARE(stored.records.at(4).Flags[0], quint8(1));
    QCOMPARE(stored.records.at(4).Flags[1], quint8(0));

    // Moving to entry 0 and back reloads entry 4 from the store, which proves the toggles were
    // saved and not only shown.
    m_windows->clickListEntry(0);
    m_windows->clickListEntry(4);
    QCOMPARE(m_windows->paramMemo()->parameterText(), toggled);
}

void TestInputNameForm::existingNameIsOverwrittenOnlyAfterYes_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestInputNameForm::existingNameIsOverwrittenOnlyAfterYes()
{
    QFETCH(bool, yes);
    openDialog();
    typeName(QStringLiteral("mine"));
    confirm();
    m_windows->clickListEntry(0); // the list's selection stays here through an overwrite
    m_windows->clickCell(0, 2);
    const QByteArray configBefore = m_windows->configBytes();

    openDialog();
    typeName(QStringLiteral("mine"));
    // The queued answer is consumed by the overwrite question that the second confirm asks.
    m_windows->prompts.queueAnswer(yes);
    confirm();
    QCOMPARE(m_windows->prompts.questions, QStringList{uiText("与已有配置项重名，是否覆盖配置信息?")});
    QVERIFY(!InputNameForm->isVisible());
    QCOMPARE(m_windows->listEntries().size(), 5);
    // With either answer, the list keeps entry 0 selected and still holds five entries.
    QCOMPARE(m_windows->listSelection(), 0);
    if (!yes) {
        QCOMPARE(m_windows->configBytes(), configBefore);
        return;
    }
    const StyleFileContent stored = m_windows->storedStyles();
    QCOMPARE(stored.records.size(), 5);
    // After the overwrite, the stored selection points at the overwritten record 4, even though
    // the list shows entry 0.
    QCOMPARE(stored.selectedIndex, 4);
    m_windows->clickListEntry(4);
    // Entry 0's flags plus row 0 toggled on give the memo text that was written into "mine".
    QCOMPARE(m_windows->paramMemo()->parameterText(), QStringLiteral("-bad -gnu "));
}

QTEST_MAIN(TestInputNameForm)
#include "tst_inputnameform.moc"
