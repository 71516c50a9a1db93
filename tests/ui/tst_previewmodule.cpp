// The preview window as zabo gets it: from its module, loaded when the preview first opens, into the
// real main window; and what the window says when the module is missing or is not its own.
#include "Application.h"
#include "HangLimit.h"
#include "Main.h"
#include "Preview.h"
#include "PreviewModule.h"
#include "ZaboWindows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// Each slot that opens the preview starts its own ZaboWindows and sets the window factory before
// triggering PreviewItem, so no slot depends on a module an earlier one loaded.
class TestPreviewModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previewOpensFromTheModule();
    void aModuleThatCannotServeIsNamed_data();
    void aModuleThatCannotServeIsNamed();
    void theInstalledModuleIsFoundFromTheBinDirectory();
    void aModuleOthersCouldWriteOrCutShortIsNeverLoaded_data();
    void aModuleOthersCouldWriteOrCutShortIsNeverLoaded();
    void aPortableCopyLoadsOnlyTheModuleBesideIt();
};

namespace {

// Reads the module from the build directory whole, so a test can write altered copies of it. An
// unreadable file gives an empty array, which the caller's size check then rejects.
QByteArray builtModule()
{
    QFile file(QStringLiteral(ZABO_MODULE_BUILD_DIR "/zabo-preview.so"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened, every byte was written and the flush succeeded. A short write
// counts as a failure, so a copy can be cut short only on purpose.
bool writeModule(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// Candidates from the build directory go to the factory, so the first PreviewItem trigger loads
// the module. No prompt may appear, and the visible form must be the module's.
void TestPreviewModule::previewOpensFromTheModule()
{
    ZaboWindows windows;
    QVERIFY(windows.start());
    setPreviewWindowFactory(
        previewModuleFactory(previewModuleCandidates(QStringLiteral(ZABO_MODULE_BUILD_DIR))));
    windows.action("PreviewItem")->trigger();
    QVERIFY2(windows.prompts.messages.isEmpty(), qPrintable(windows.prompts.messages.join('\n')));
    QVERIFY(PreviewForm && PreviewForm->isVisible());
    // the module's own window, not the one this test links
    QCOMPARE(PreviewForm->metaObject()->className(), "TPreviewForm");
    // The class name is the same but the meta-object is not the linked TPreviewForm's, which
    // proves the instance was built by the module's code and not by the test binary.
    QVERIFY(PreviewForm->metaObject() != &TPreviewForm::staticMetaObject);
    // The editor is checked through inherits() by class name, so the test needs no QScintilla
    // header.
    QVERIFY(PreviewForm->findChild<QWidget *>(QStringLiteral("ResultEditor"))->inherits("QsciScintilla"));
    // it formats the sample through the program's formatter
    auto *status = PreviewForm->findChild<QLabel *>(QStringLiteral("StatusLabel"));
    // The label shows its timing text only after the sample is formatted. The wait is bounded by
    // HangMilliseconds, so a stuck formatter fails the test instead of hanging it.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QString::fromUtf8("indent 用时")), HangMilliseconds);
}

// Each row pairs a candidate that cannot serve with the reason text its message must contain: no
// file, a file that is no library (this test's own source), and a real library that is not the
// module.
void TestPreviewModule::aModuleThatCannotServeIsNamed_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/zabo-preview.so") << QString::fromUtf8("找不到");
    QTest::newRow("not a library") << QStringLiteral(ZABO_TEST_SOURCE)
                                   << QString::fromUtf8("不是可载入的模块");
    QTest::newRow("another library") << QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                                            QStringLiteral("/libQt6Core.so.6")
                                     << QString::fromUtf8("不属于这个版本");
}

// The same bad candidate is triggered twice. Each attempt must add exactly one message, so the
// second failure is reported again rather than swallowed.
void TestPreviewModule::aModuleThatCannotServeIsNamed()
{
    QFETCH(QString, module);
    QFETCH(QString, reason);
    ZaboWindows windows;
    QVERIFY(windows.start());
    setPreviewWindowFactory(previewModuleFactory({module}));
    for (int attempt = 0; attempt < 2; ++attempt) {
        windows.action("PreviewItem")->trigger();
        QCOMPARE(windows.prompts.messages.size(), attempt + 1);
        const QString message = windows.prompts.messages.last();
        // The path is matched in native separators, the form the message must show.
        QVERIFY2(message.contains(reason) && message.contains(QDir::toNativeSeparators(module)),
                 qPrintable(message));
        // A failed load must leave no PreviewForm behind.
        QVERIFY(!PreviewForm);
    }
    // the main window goes on as before
    QVERIFY(MainForm->isVisible());
    // A grid click after the failures checks that the main window still takes input.
    windows.clickCell(0, 0);
}

// For a binary in /usr/bin, the first candidate lies beside it and the second lies under the
// prefix in ZABO_MODULE_DIR. value() gives an empty string for a missing entry, so a short list
// fails the comparison instead of crashing.
void TestPreviewModule::theInstalledModuleIsFoundFromTheBinDirectory()
{
    const QStringList candidates = previewModuleCandidates(QStringLiteral("/usr/bin"));
    QCOMPARE(candidates.value(0), QStringLiteral("/usr/bin/zabo-preview.so"));
    QCOMPARE(candidates.value(1), QStringLiteral("/usr/" ZABO_MODULE_DIR "/zabo-preview.so"));
}

// Each is refused with a message before any of its code runs, and the window goes on: a crash here
// would lose the user's unsaved ticks.
void TestPreviewModule::aModuleOthersCouldWriteOrCutShortIsNeverLoaded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("reason");
    // Size -1 stands for the whole module minus its last byte, the cut nearest to complete. The
    // other sizes all lie below the one-megabyte minimum checked in the test.
    for (const qsizetype size : {qsizetype(1000), qsizetype(100000), qsizetype(1000000), qsizetype(-1)})
        QTest::addRow("cut to %lld bytes", qlonglong(size))
            << "cut" << size << QString::fromUtf8("文件不完整");
    QTest::newRow("another version") << "version" << qsizetype(0) << QString::fromUtf8("不属于这个版本");
    QTest::newRow("a directory others can write")
        << "open directory" << qsizetype(0) << QString::fromUtf8("其他用户可以改写");
    QTest::newRow("another user's file in a sticky directory")
        << "foreign file" << qsizetype(0) << QString::fromUtf8("属于另一个用户");
}

// A damaged or exposed copy is built in a fresh directory under a temporary scratch directory, and
// only that path is given to the factory. The test expects one message with the reason, no
// PreviewForm and a main window that stays visible.
void TestPreviewModule::aModuleOthersCouldWriteOrCutShortIsNeverLoaded()
{
    QFETCH(QString, kind);
    QFETCH(qsizetype, size);
    QFETCH(QString, reason);
    const QByteArray module = builtModule();
    // The module must be over a megabyte, so every cut size in the data really shortens it.
    QVERIFY(module.size() > 1000000);
    QTemporaryDir scratch;
    const QString directory = scratch.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkdir(directory));
    const QString path = directory + QStringLiteral("/zabo-preview.so");
    QByteArray bytes = module;
    if (kind == "cut")
        bytes.truncate(size > 0 ? size : module.size() - 1);
    if (kind == "version") {
        // The marker must be present and not at byte 0. The character after the first blank that
        // follows it becomes '~', so the version no longer matches while the file length stays the
        // same.
        const qsizetype at = bytes.indexOf(QByteArray(ZABO_PREVIEW_MODULE_MARKER));
        QVERIFY(at > 0);
        bytes[at + bytes.mid(at).indexOf(' ') + 1] = '~';
    }
    QVERIFY(writeModule(path, bytes));
    if (kind == "open directory")
        QVERIFY(QFile::setPermissions(directory, QFile::Permissions(0x7777)));
    if (kind == "foreign file") {
        // Only root can change a file's owner, so this row is skipped for any other user.
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        // 01777 makes the directory sticky and writable by all. The module is then given to uid
        // and gid 65534, which is not the root user running the test.
        QCOMPARE(::chmod(QFile::encodeName(directory).constData(), 01777), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ZaboWindows windows;
    QVERIFY(windows.start());
    setPreviewWindowFactory(previewModuleFactory({path}));
    windows.action("PreviewItem")->trigger();
    QCOMPARE(windows.prompts.messages.size(), 1);
    const QString message = windows.prompts.messages.last();
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!PreviewForm);
    QVERIFY(MainForm->isVisible());
}

// A copy that lies in no installation tree never reaches into ../lib, where another user's module could
// be; an installed one looks there after its own directory.
void TestPreviewModule::aPortableCopyLoadsOnlyTheModuleBesideIt()
{
    QTemporaryDir scratch;
    // With /usr as the only installation root, a directory under scratch lies in no tree, so the
    // module beside it is the only candidate. Naming scratch itself as a root makes the same
    // directory installed, which adds the second candidate.
    QCOMPARE(previewModuleCandidates(scratch.filePath(QStringLiteral("bin")), {QStringLiteral("/usr")}),
             QStringList{scratch.filePath(QStringLiteral("bin/zabo-preview.so"))});
    QCOMPARE(previewModuleCandidates(scratch.filePath(QStringLiteral("bin")), {scratch.path()}).size(), 2);
}

QTEST_MAIN(TestPreviewModule)
#include "tst_previewmodule.moc"
