/*
 * Checks the application-wide setup that prepareApplication gives: standard message boxes and Qt's
 * own file dialog show Chinese texts, the program's boxes carry programDisplayName() as their
 * title, and the main window, three forms and a box all share the application icon. whileOpen
 * drives each modal dialog: it queues a zero-delay inspection, then makes the blocking call, whose
 * nested event loop runs the inspection and closes the dialog so the call returns. Results are
 * collected inside the dialog and compared afterwards, and button texts are sorted before
 * comparing.
 */
#include "Aboutme.h"
#include "AppLocations.h"
#include "Application.h"
#include "Inputname.h"
#include "Main.h"
#include "Preview.h"
#include "QtPrompts.h"
#include "UiText.h"
#include "ZaboWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs inspect on the modal dialog that call opens, then closes it with close.
template<typename Dialog>
void whileOpen(const std::function<void()> &call, const std::function<void(Dialog *)> &inspect,
               const std::function<void(Dialog *)> &close)
{
    bool seen = false;
    // A zero-delay timer only fires once an event loop runs, here the modal dialog's own loop
    // inside call(), so by then the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        seen = true;
        inspect(dialog);
        close(dialog);
    });
    call();
    // If call() opened no modal loop, the timer has not fired yet and seen is still false.
    QVERIFY(seen);
}

QStringList buttonTexts(const QList<QAbstractButton *> &buttons)
{
    QStringList texts;
    for (const QAbstractButton *button : buttons)
        texts.append(button->text());
    // Sorted, so the comparison ignores the order the style lays the buttons out in.
    texts.sort();
    return texts;
}

QImage rendered(const QIcon &icon)
{
    // Same size and format as the expected SVG rendering, so the two compare pixel by pixel.
    return icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Alike but for the rounding that a PNG's unpremultiplied colours bring.
bool alike(const QImage &one, const QImage &other)
{
    // Different sizes never match; a null pixmap's image is 0x0 and fails here.
    if (one.size() != other.size())
        return false;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            // Alpha may differ by 2 and each colour by 3: ARGB (255,10,20,30) against
            // (254,12,20,33) is alike, while any colour channel off by 4 is not.
            if (qAbs(qAlpha(a) - qAlpha(b)) > 2 || qAbs(qRed(a) - qRed(b)) > 3 ||
                qAbs(qGreen(a) - qGreen(b)) > 3 || qAbs(qBlue(a) - qBlue(b)) > 3)
                return false;
        }
    }
    return true;
}

} // namespace

// What every window and dialog shares once the entry has prepared the application: Qt's own texts in
// Chinese, the program's icon, and the program's name as the title of its boxes.
class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void questionBoxSpeaksChinese();
    void fileDialogSpeaksChinese();
    void boxesAreTitledWithTheProgramName_data();
    void boxesAreTitledWithTheProgramName();
    void everyWindowShowsTheProgramIcon();
};

void TestApplication::initTestCase()
{
    // The failure message names the Qt Chinese translation file as what to install when
    // preparation fails.
    QVERIFY2(prepareApplication(), "qtbase_zh_CN.qm is missing: run tools/install-deps.sh");
}

void TestApplication::questionBoxSpeaksChinese()
{
    QStringList buttons;
    whileOpen<QMessageBox>([] { QMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")); },
                           [&](QMessageBox *box) { buttons = buttonTexts(box->buttons()); },
                           [](QMessageBox *box) { box->button(QMessageBox::No)->click(); });
    // Compared after whileOpen because a failing QVERIFY inside a lambda only leaves that lambda,
    // and the test function would go on.
    QCOMPARE(buttons, (QStringList{uiText("否(&N)"), uiText("是(&Y)")}));
}

void TestApplication::fileDialogSpeaksChinese()
{
    QtPrompts prompts;
    QStringList labels;
    QStringList buttons;
    bool native = true;
    whileOpen<QFileDialog>(
        [&] {
            prompts.openFiles({QStringLiteral("t"), {QStringLiteral("C (*.c)")}, QDir::tempPath(), false});
        },
        [&](QFileDialog *dialog) {
            // Qt's own dialog has a child label named lookInLabel and a native one has none, so
            // its absence means a native dialog was shown.
            native = !dialog->findChild<QLabel *>(QStringLiteral("lookInLabel"));
            // Missing labels are skipped, so a wrong dialog kind shows up in the checks after
            // whileOpen.
            for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
                if (const auto *label = dialog->findChild<QLabel *>(QLatin1String(name)))
                    labels.append(label->text());
            }
            buttons = buttonTexts(dialog->findChild<QDialogButtonBox *>()->buttons());
        },
        [](QFileDialog *dialog) { dialog->reject(); });
    QVERIFY2(!native, "the program's file dialog is Qt's own");
    QCOMPARE(labels, (QStringList{uiText("查找范围："), uiText("文件名称(&N)："), uiText("文件类型：")}));
    QCOMPARE(buttons, (QStringList{uiText("取消"), uiText("打开(&O)")}));
}

void TestApplication::boxesAreTitledWithTheProgramName_data()
{
    // kind picks the QtPrompts call: 0 ShowMessage, 1 askWarningYesNo, 2 askInformationOkCancel;
    // buttons lists the expected texts already sorted, as buttonTexts returns them.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("message") << 0 << QStringList{uiText("确定")};
    QTest::newRow("warning question") << 1 << QStringList{uiText("否(&N)"), uiText("是(&Y)")};
    QTest::newRow("information question") << 2 << QStringList{uiText("取消"), uiText("确定")};
}

void TestApplication::boxesAreTitledWithTheProgramName()
{
    QFETCH(int, kind);
    QFETCH(QStringList, buttons);
    QtPrompts prompts;
    QString title;
    QStringList seen;
    whileOpen<QMessageBox>(
        [&] {
            if (kind == 0)
                prompts.ShowMessage(QStringLiteral("m"));
            else if (kind == 1)
                prompts.askWarningYesNo(QStringLiteral("q"));
            else
                prompts.askInformationOkCancel(QStringLiteral("q"));
        },
        [&](QMessageBox *box) {
            title = box->windowTitle();
            seen = buttonTexts(box->buttons());
        },
        [](QMessageBox *box) { box->buttons().constFirst()->click(); });
    // The title must equal both the literal name and programDisplayName(), which pins that
    // function to the same text.
    QCOMPARE(title, uiText("Zabo 代码风格格式化工具"));
    QCOMPARE(title, programDisplayName());
    QCOMPARE(seen, buttons);
}

void TestApplication::everyWindowShowsTheProgramIcon()
{
    // the SVG the desktop menu installs, drawn as the window manager would ask for it
    QSvgRenderer svg(QStringLiteral(ZABO_ICON_SOURCE));
    QVERIFY(svg.isValid());
    // Painted premultiplied, then converted to plain ARGB32 to match the format rendered()
    // returns.
    QImage drawn(64, 64, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
    }
    const QImage expected = drawn.convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(alike(rendered(QApplication::windowIcon()), expected));
    // each size decoded when asked for, and greyed when shown disabled, as any icon is
    const QIcon icon = QApplication::windowIcon();
    // The icon must offer as many sizes as the :/icons resource has subdirectories.
    QCOMPARE(icon.availableSizes().size(), QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs).size());
    // A disabled pixmap must differ from the normal one at 32 pixels.
    QVERIFY(icon.pixmap(32, QIcon::Disabled).toImage() != icon.pixmap(32).toImage());
    // not alike to just anything: a blank square is not the icon
    QImage blank(64, 64, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    // Guards alike() itself: with its tolerance it must still reject a fully transparent square.
    QVERIFY(!alike(blank, expected));

    ZaboWindows windows;
    QVERIFY(windows.start());
    const QList<QWidget *> all = {MainForm, ensureInputNameForm(), ensurePreviewForm(), ensureAboutForm()};
    for (QWidget *window : all) {
        QVERIFY(window->isWindow());
        // Equal cache keys mean the same icon data, not merely a similar picture.
        QCOMPARE(window->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }
    // Parented to MainForm, so the box is a child of the window and must still carry the
    // application icon.
    QtPrompts prompts(MainForm);
    whileOpen<QMessageBox>([&] { prompts.ShowMessage(QStringLiteral("m")); },
                           [](QMessageBox *box) {
                               QCOMPARE(box->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
                           },
                           [](QMessageBox *box) { box->buttons().constFirst()->click(); });
    // Only the start of the main window's title is fixed: the program name and a space.
    QVERIFY(MainForm->windowTitle().startsWith(programDisplayName() + QLatin1Char(' ')));
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
