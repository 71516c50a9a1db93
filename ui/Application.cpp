/*
 * Builds, runs and tears down the program's windows. runZabo creates the main window through
 * createWindows, shows it, runs the event loop and then destroys every window; prepareApplication
 * works on qApp, so it needs the QApplication to exist. The preview, name and about windows live
 * in global pointers and are built lazily by the ensure functions, which the main window receives
 * as its secondary windows. The preview is built through a factory held in a function-local static
 * that setPreviewWindowFactory replaces.
 */
#include "Application.h"

#include "Aboutme.h"
#include "Inputname.h"
#include "Main.h"
#include "PreviewSettings.h"
#include "QtPrompts.h"
#include "TerminationSignals.h"
#include "WindowIcon.h"
#include "WindowStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <exception>

PreviewWindow *PreviewForm = nullptr;

namespace {

PreviewWindowFactory &previewWindowFactory()
{
    // Built on first call; while it stays empty, ensurePreviewForm shows whyNot and returns null.
    static PreviewWindowFactory factory;
    return factory;
}

} // namespace

void setPreviewWindowFactory(PreviewWindowFactory factory)
{
    previewWindowFactory() = std::move(factory);
}

bool prepareApplication()
{
    useWindowLook();
    // drawn from the menu's SVG at build time, one directory per size
    QMap<int, QString> iconFiles;
    const QDir icons(QStringLiteral(":/icons"));
    // Each subdirectory's name is an icon size, used through toInt as the map key; a size with no
    // PNG for the application id is skipped.
    for (const QString &size : icons.entryList(QDir::Dirs)) {
        const QString file = icons.filePath(size + QStringLiteral("/" ZABO_APP_ID ".png"));
        if (QFile::exists(file))
            iconFiles.insert(size.toInt(), file);
    }
    const QIcon icon = iconDecodedOnDemand(iconFiles);
    QApplication::setWindowIcon(icon);
    // The icon is set even when null, and that failure returns before the translator is tried.
    if (icon.isNull())
        return false;
    // the interface is Chinese whatever the locale says, so Qt's buttons and file dialog are too
    auto *translator = new QTranslator(qApp);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool createWindows(const StartupEnvironment &environment)
{
    MainForm = new TMainForm;
    // The ensure functions let the main window build its secondary windows when first needed
    // rather than at start-up.
    MainForm->setSecondaryWindows({ensurePreviewForm, ensureInputNameForm, ensureAboutForm});
    if (!MainForm->FormCreate(environment)) {
        // Deleting whatever FormCreate left keeps the header's rule that no window remains after a
        // failed start.
        destroyWindows();
        return false;
    }
    // a learnt style shows what it still changes in the code it was learnt from
    QObject::connect(MainForm, &TMainForm::inferredStyleApplied, MainForm, [](const QByteArray &firstSource) {
        // This may build the preview for the first time; if it cannot be built or the source does
        // not open, the style stays applied and nothing more happens.
        PreviewWindow *preview = ensurePreviewForm();
        if (!preview || !preview->openSource(firstSource))
            return;
        preview->showComparison();
        MainForm->PreviewItemClick();
    });
    return true;
}

PreviewWindow *ensurePreviewForm()
{
    if (PreviewForm || !MainForm)
        return PreviewForm;
    QString whyNot = QString::fromUtf8("无法打开预览：这个程序没有预览窗口。");
    const PreviewWindowFactory &factory = previewWindowFactory();
    // The factory may overwrite whyNot with its own reason, which is shown when it returns null.
    PreviewForm =
        factory ? factory(MainForm->formatterPath(), MainForm->prompts(), MainForm, whyNot) : nullptr;
    if (!PreviewForm) {
        MainForm->prompts().ShowMessage(whyNot);
        return nullptr;
    }
    PreviewForm->setSettingsPath(previewSettingsPath(MainForm->userConfigDirectory()));
    PreviewForm->shareShortcuts(MainForm->sharedMenuActions());
    PreviewForm->setParameterText(MainForm->parameterText());
    PreviewForm->setOptionNotes(MainForm->rowNoteLines());
    // PreviewForm is the context of both connections, so they end when the preview is deleted; the
    // second refreshes the option notes on every parameter change.
    QObject::connect(MainForm, &TMainForm::parameterTextChanged, PreviewForm,
                     [](const QString &text) { PreviewForm->setParameterText(text); });
    QObject::connect(MainForm, &TMainForm::parameterTextChanged, PreviewForm,
                     [] { PreviewForm->setOptionNotes(MainForm->rowNoteLines()); });
    return PreviewForm;
}

TInputNameForm *ensureInputNameForm()
{
    if (!InputNameForm && MainForm)
        InputNameForm = new TInputNameForm(MainForm);
    return InputNameForm;
}

TAboutForm *ensureAboutForm()
{
    if (!AboutForm && MainForm)
        AboutForm = new TAboutForm(MainForm);
    return AboutForm;
}

void destroyWindows()
{
    delete PreviewForm;
    PreviewForm = nullptr;
    // The name and about dialogs are children of MainForm; deleting MainForm first would destroy
    // them through Qt's ownership and leave these deletes acting on freed objects.
    delete AboutForm;
    AboutForm = nullptr;
    delete InputNameForm;
    InputNameForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
}

int runZabo(const StartupEnvironment &environment)
{
    // SIGTERM, SIGINT and SIGHUP end the program as closing it does, so that the preview's scratch
    // directory is removed
    const TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::received, qApp, [&terminated] {
        terminated = true;
        // before the main loop runs (a start-up message is shown) quit() does nothing: close the message
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        QCoreApplication::quit();
    });
    if (!createWindows(environment))
        return FailedStartStatus;
    // A signal that arrived during start-up sets terminated; the windows are then destroyed
    // without entering the loop, and the status is 0.
    if (terminated) {
        destroyWindows();
        return 0;
    }
    MainForm->show();
    int status = 0;
    // An exception that escapes the event loop is shown in a message and ends the program with
    // FailedStartStatus; destroyWindows runs after either outcome.
    try {
        status = QApplication::exec();
    } catch (const std::exception &error) {
        QtPrompts().ShowMessage(QString::fromLocal8Bit(error.what()));
        status = FailedStartStatus;
    } catch (...) {
        QtPrompts().ShowMessage(QString::fromUtf8("Zabo遇到未知错误，已停止。已保存的风格不受影响。"));
        status = FailedStartStatus;
    }
    destroyWindows();
    return status;
}
