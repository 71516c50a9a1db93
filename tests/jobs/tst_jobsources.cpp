/*
 * Tests how JobSources opens a source below a root directory handle, and what it reports when the
 * same path is opened again after the tree has changed underneath it. Each data row opens the
 * source once, calls closeFolder, alters the tree, then opens again. It then compares the failure
 * text, the replaced flag, whether a descriptor came back, and the bytes and size read through it.
 * A second test builds JobSources with no root and expects a file swapped for a link to be
 * reported as replaced, with no descriptor. init rebuilds the scratch tree before every test
 * function and every data row.
 */
#include "Descriptor.h"
#include "JobSources.h"
#include "TestFiles.h"
#include "UiText.h"
#include "Watchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Reads the whole descriptor through readWhole. On failure it returns a marker text, so a
// comparison against the expected content fails visibly instead of matching an empty result.
QByteArray contentOf(const Descriptor &fd)
{
    QByteArray bytes;
    int error = 0;
    return readWhole(fd.get(), &bytes, &error) ? bytes : QByteArray("(unreadable)");
}

} // namespace

// A tree below tree/: a.c, sub/b.c, sub/link.c (a link to a.c), sub/fifo.c, sub/dir.c/, and outside/
// beside it. Each row changes the world between the first opening and the second.
class TestJobSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openingFindsTheFileItFoundFirst_data();
    void openingFindsTheFileItFoundFirst();
    void withoutARootSourcesAreOpenedByPath();

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_tree;
    QString m_outside;
};

void TestJobSources::init()
{
    // Assigning a new QTemporaryDir destroys the previous one, which removes its contents, so each
    // row starts from the untouched tree.
    m_scratch = std::make_unique<QTemporaryDir>();
    m_tree = m_scratch->filePath(QStringLiteral("tree"));
    m_outside = m_scratch->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(m_tree + QStringLiteral("/sub/dir.c")) && QDir().mkpath(m_outside));
    QVERIFY(writeAll(m_tree + QStringLiteral("/a.c"), "a\n"));
    QVERIFY(writeAll(m_tree + QStringLiteral("/sub/b.c"), "b\n"));
    // The relative target is resolved from sub/, so link.c reaches tree/a.c and stays inside the
    // root.
    QVERIFY(QFile::link(QStringLiteral("../a.c"), m_tree + QStringLiteral("/sub/link.c")));
    // mkfifo returns 0 on success. Opening a FIFO for reading with no writer can block, which is
    // why the test arms a Watchdog around the openings.
    QVERIFY(::mkfifo(QFile::encodeName(m_tree + QStringLiteral("/sub/fifo.c")).constData(), 0600) == 0);
    // outside/b.c shares sub/b.c's name but not its content, so a row that swaps sub for outside
    // would read "outside\n" if the swap were followed.
    QVERIFY(writeAll(m_outside + QStringLiteral("/b.c"), "outside\n"));
}

void TestJobSources::openingFindsTheFileItFoundFirst_data()
{
    QTest::addColumn<QString>("source");     // below the tree
    QTest::addColumn<QString>("change");     // what happens after the first opening
    QTest::addColumn<QByteArray>("content"); // read at the second opening; empty when refused
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("replaced");
    const QString replacedFolder = uiText("所在的目录已被替换（例如换成了指向别处的链接）");
    const QString replacedFile = uiText("开始整理后已被替换为另一个文件");
    QTest::newRow("unchanged") << "sub/b.c"
                               << "" << QByteArray("b\n") << "" << false;
    QTest::newRow("a link to a file") << "sub/link.c"
                                      << "" << QByteArray("a\n") << "" << false;
    QTest::newRow("rewritten in place") << "sub/b.c"
                                        << "rewrite" << QByteArray("new\n") << "" << false;
    // When sub turns into a link or a plain file, the expected failure is the folder text and
    // replaced is true.
    QTest::newRow("folder became a link") << "sub/b.c"
                                          << "folder link" << QByteArray() << replacedFolder << true;
    QTest::newRow("folder became a file") << "sub/b.c"
                                          << "folder file" << QByteArray() << replacedFolder << true;
    // Here a real directory takes sub's place, and the expected failure is the file text rather
    // than the folder text.
    QTest::newRow("folder moved in") << "sub/b.c"
                                     << "folder moved in" << QByteArray() << replacedFile << true;
    QTest::newRow("file became a link") << "sub/b.c"
                                        << "file link" << QByteArray() << replacedFile << true;
    // A missing file is a failure, but it is not counted as a replacement.
    QTest::newRow("file removed") << "sub/b.c"
                                  << "remove" << QByteArray() << uiText("文件不存在") << false;
    QTest::newRow("FIFO") << "sub/fifo.c"
                          << "" << QByteArray() << uiText("不是普通文件") << false;
    QTest::newRow("directory") << "sub/dir.c"
                               << "" << QByteArray() << uiText("这是一个目录，不是文件") << false;
}

void TestJobSources::openingFindsTheFileItFoundFirst()
{
    QFETCH(QString, source);
    QFETCH(QString, change);
    QFETCH(QByteArray, content);
    QFETCH(QString, failure);
    QFETCH(bool, replaced);
    // O_DIRECTORY makes the open fail unless tree is a directory. The handle is what JobSources
    // resolves paths against.
    const Descriptor root(::open(QFile::encodeName(m_tree).constData(), O_RDONLY | O_DIRECTORY));
    // The root path is given with a trailing slash, and every path passed to open below begins
    // with that prefix.
    JobSources sources(m_tree + QLatin1Char('/'), root.get());
    const QString path = m_tree + QLatin1Char('/') + source;
    const Watchdog watchdog("opening a source", 30);
    // The first result is discarded; only what JobSources keeps from this opening matters for the
    // second call.
    sources.open(path);
    // The folder is closed before the tree changes, so the second opening must look at the folder
    // again.
    sources.closeFolder();

    const QString sub = m_tree + QStringLiteral("/sub");
    // moved lies outside tree, so renaming sub there takes the original folder out of the root.
    const QString moved = m_scratch->filePath(QStringLiteral("moved"));
    // An empty change leaves the tree alone, as in the unchanged, link, FIFO and directory rows.
    if (change == QLatin1String("rewrite"))
        QVERIFY(writeAll(path, "new\n"));
    else if (change == QLatin1String("folder link"))
        QVERIFY(QDir().rename(sub, moved) && QFile::link(m_outside, sub));
    else if (change == QLatin1String("folder file"))
        QVERIFY(QDir().rename(sub, moved) && writeAll(sub, "x"));
    else if (change == QLatin1String("folder moved in"))
        QVERIFY(QDir().rename(sub, moved) && QDir().rename(m_outside, sub));
    else if (change == QLatin1String("file link"))
        QVERIFY(QFile::remove(path) && QFile::link(m_outside + QStringLiteral("/b.c"), path));
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(path));

    const JobSources::Opened opened = sources.open(path);
    QCOMPARE(opened.failure, failure);
    QCOMPARE(opened.replaced, replaced);
    // A descriptor is expected exactly when there is no failure text.
    QCOMPARE(opened.fd.get() >= 0, failure.isEmpty());
    if (failure.isEmpty()) {
        QCOMPARE(contentOf(opened.fd), content);
        // The reported size must equal the bytes read, for example 4 for "new\n" in the rewritten
        // row.
        QCOMPARE(opened.size, qint64(content.size()));
    }
}

void TestJobSources::withoutARootSourcesAreOpenedByPath()
{
    // With no root, sources are resolved by their path alone.
    JobSources sources;
    const QString path = m_tree + QStringLiteral("/sub/b.c");
    QCOMPARE(contentOf(sources.open(path).fd), QByteArray("b\n"));
    // Even without a root handle, replacing b.c by a link to outside/b.c must be noticed as a
    // replacement and yield no descriptor.
    QVERIFY(QFile::remove(path) && QFile::link(m_outside + QStringLiteral("/b.c"), path));
    const JobSources::Opened opened = sources.open(path);
    QVERIFY(opened.replaced);
    QVERIFY(opened.fd.get() < 0);
}

QTEST_GUILESS_MAIN(TestJobSources)
#include "tst_jobsources.moc"
