/*
 * Tests collectInferenceInput, which turns the paths a person gives into the source texts a style
 * is learnt from. The cases cover which files a directory contributes with and without recursion,
 * order and duplicates, paths reported as problems instead of read, CRLF conversion, and how a
 * byte budget is met by sampling whole files or the leading parts of large ones. init gives every
 * case a fresh temporary directory, and pathsOf reduces the collected paths to names relative to
 * it so expectations can be written as short lists.
 */
#include "InferenceInput.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// collectInferenceInput takes paths as local 8-bit bytes, so every path handed to it passes
// through QFile::encodeName.
QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

// Keeps collection order; mid(root.size() + 1) also drops the slash, so "/tmp/x/src/a.c" under
// "/tmp/x" becomes "src/a.c".
QStringList pathsOf(const InferenceInput &input, const QString &root)
{
    QStringList paths;
    for (const SourceText &source : input.files)
        paths.append(QFile::decodeName(source.path).mid(root.size() + 1));
    return paths;
}

} // namespace

// Which files a style is learnt from, read how: the paths a person gives, by the rules of the jobs.
class TestInferenceInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // reset deletes the previous case's directory with all it holds, so each case starts from
        // an empty one.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void aDirectoryStandsForItsSourcesAndRecursionForItsTree_data()
    {
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("the directory itself") << false << QStringList{"src/a.c", "src/b.h"};
        QTest::newRow("its tree") << true << QStringList{"src/a.c", "src/b.h", "src/sub/c.cpp"};
    }

    void aDirectoryStandsForItsSourcesAndRecursionForItsTree()
    {
        QFETCH(bool, recursive);
        QFETCH(QStringList, expected);
        const QString root = m_dir->path();
        // d.c inside .git is absent from both expected lists, recursion or not, as is notes.txt.
        QVERIFY(QDir(root).mkpath("src/sub") && QDir(root).mkpath("src/.git"));
        for (const char *name : {"src/a.c", "src/b.h", "src/notes.txt", "src/sub/c.cpp", "src/.git/d.c"})
            QVERIFY(writeAll(root + '/' + name, "int x;\n"));
        // filesFound counts the same files that are returned; no budget is passed, and nothing is
        // sampled.
        const InferenceInput input = collectInferenceInput({local(root + "/src")}, recursive);
        QCOMPARE(pathsOf(input, root), expected);
        QVERIFY(input.problems.isEmpty());
        QCOMPARE(input.filesFound, expected.size());
        QVERIFY(!input.sampled);
    }

    void aFileIsTakenWhateverItsNameAndOnlyOnce()
    {
        const QString root = m_dir->path();
        QVERIFY(writeAll(root + "/style.txt", "int y;\n"));
        QVERIFY(writeAll(root + "/a.c", "int x;\n"));
        // style.txt, named directly, is taken despite its extension and appears once though its
        // directory is passed too; a.c arrives through the directory, so naming it again adds
        // nothing.
        const InferenceInput input =
            collectInferenceInput({local(root + "/style.txt"), local(root), local(root + "/a.c")}, false);
        QCOMPARE(pathsOf(input, root), (QStringList{"style.txt", "a.c"}));
    }

    void whatCannotBeReadIsNamedAndLeftOut()
    {
        const QString root = m_dir->path();
        QVERIFY(writeAll(root + "/good.c", "int x;\n"));
        // Opening a named pipe for reading blocks until some writer opens it, which is why the
        // collection runs on its own thread below.
        QVERIFY(::mkfifo(local(root + "/pipe.c").constData(), 0600) == 0);
        QVERIFY(QDir(root).mkdir("empty"));
        // A symbolic link to a file that does not exist; it is reported as not a regular file
        // rather than as missing.
        QVERIFY(QFile::link(root + "/nowhere.c", root + "/dangling.c"));
        // a file whose size alone says it is no source; never read
        QFile huge(root + "/huge.c");
        // resize sets the size without writing content, one byte above MaximumSourceBytes.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(MaximumSourceBytes + 1));
        huge.close();

        InferenceInput input;
        // a FIFO must be refused, not waited on: fail rather than hang
        QThread *collecting = QThread::create([&] {
            input = collectInferenceInput({local(root + "/good.c"), local(root + "/pipe.c"),
                                           local(root + "/missing.c"), local(root + "/empty"),
                                           local(root + "/dangling.c"), local(root + "/huge.c")},
                                          false);
        });
        collecting->start();
        // Waits at most ten seconds; after terminate the check below returns before input, which
        // the thread may not have finished, is ever compared.
        const bool finished = collecting->wait(10000);
        if (!finished) {
            collecting->terminate();
            collecting->wait();
        }
        delete collecting;
        QVERIFY2(finished, "collecting the sources blocked");

        QCOMPARE(pathsOf(input, root), QStringList{"good.c"});
        QVector<InputProblem::Kind> kinds;
        QStringList named;
        for (const InputProblem &problem : input.problems) {
            kinds.append(problem.kind);
            named.append(QFile::decodeName(problem.path).mid(root.size() + 1));
        }
        using Kind = InputProblem::Kind;
        // One problem per bad path, in argument order: the empty directory is NoSourceFiles, the
        // pipe and the dangling link both NotRegularFile.
        QCOMPARE(kinds, (QVector<Kind>{Kind::NotRegularFile, Kind::Missing, Kind::NoSourceFiles,
                                       Kind::NotRegularFile, Kind::TooLarge}));
        QCOMPARE(named, (QStringList{"pipe.c", "missing.c", "empty", "dangling.c", "huge.c"}));
    }

    void crlfLinesAreLearntAsIndentSeesTheirLfTwin_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("learnt");
        QTest::addColumn<bool>("converted");
        QTest::newRow("every line CRLF")
            << QByteArray("int a;\r\nint b;\r\n") << QByteArray("int a;\nint b;\n") << true;
        QTest::newRow("mixed line ends")
            << QByteArray("int a;\r\nint b;\n") << QByteArray("int a;\r\nint b;\n") << false;
        QTest::newRow("LF") << QByteArray("int a;\n") << QByteArray("int a;\n") << false;
        QTest::newRow("a lone carriage return") << QByteArray("int a;\r") << QByteArray("int a;\r") << false;
    }

    void crlfLinesAreLearntAsIndentSeesTheirLfTwin()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, learnt);
        QFETCH(bool, converted);
        QVERIFY(writeAll(m_dir->filePath("a.c"), text));
        const InferenceInput input = collectInferenceInput({local(m_dir->filePath("a.c"))}, false);
        QCOMPARE(input.files.size(), 1);
        QCOMPARE(input.files.first().text, learnt);
        QCOMPARE(input.files.first().crlf, converted);
    }

    void aLargeTreeIsLearntFromAnEvenSpreadOfItsFiles()
    {
        const QString root = m_dir->path();
        // Forty files of 1000 'x' and a newline, 1001 bytes each, named f00.c to f39.c so name
        // order is numeric order.
        for (int index = 0; index < 40; ++index)
            QVERIFY(writeAll(root + QStringLiteral("/f%1.c").arg(index, 2, 10, QLatin1Char('0')),
                             QByteArray(1000, 'x') + '\n'));
        // The budget of 10 * 1001 = 10010 bytes holds exactly ten of the forty whole files.
        const InferenceInput input = collectInferenceInput({local(root)}, false, 10 * 1001);
        QVERIFY(input.sampled);
        QCOMPARE(input.filesFound, 40);
        const QStringList chosen = pathsOf(input, root);
        QCOMPARE(chosen.size(), 10);
        // spread over the whole tree, not its first files
        QVERIFY(chosen.first() < "f05.c");
        QVERIFY(chosen.last() > "f34.c");
        // Collecting again with the same budget picks the same files.
        QCOMPARE(pathsOf(collectInferenceInput({local(root)}, false, 10 * 1001), root), chosen);
        // a single file larger than the share is read all the same
        const InferenceInput one = collectInferenceInput({local(root + "/f00.c")}, false, 10);
        QCOMPARE(one.files.size(), 1);
        QVERIFY(!one.sampled);
    }

    void theLargeFilesThatHoldMostOfTheCodeAreSampledToo()
    {
        // eight large files hold more than half the bytes among sixty small ones
        const QString root = m_dir->path();
        QStringList large;
        for (int index = 0; index < 68; ++index) {
            // Large files are 9000 bytes and small ones 1000, newline included, so the > 1000 test
            // below tells them apart.
            const bool isLarge = index % 8 == 3;
            const QString name = QStringLiteral("f%1.c").arg(index, 2, 10, QLatin1Char('0'));
            if (isLarge)
                large.append(name);
            QVERIFY(writeAll(root + '/' + name, QByteArray(isLarge ? 8999 : 999, 'x') + '\n'));
        }
        const qint64 budget = 32000;
        const InferenceInput input = collectInferenceInput({local(root)}, false, budget);
        QVERIFY(input.sampled);
        const QStringList chosen = pathsOf(input, root);
        qint64 bytes = 0;
        int largeChosen = 0;
        for (const SourceText &source : input.files) {
            bytes += source.text.size();
            largeChosen += source.text.size() > 1000 ? 1 : 0;
        }
        // The chosen texts stay within budget, at least one large and eight small files are taken,
        // and names stay sorted; one large and eight small, for instance, come to 17000 of the
        // 32000 bytes.
        QVERIFY2(bytes <= budget, qPrintable(QString::number(bytes)));
        QVERIFY2(largeChosen >= 1, qPrintable(chosen.join(' ')));
        QVERIFY2(chosen.size() - largeChosen >= 8, qPrintable(chosen.join(' ')));
        QVERIFY(std::is_sorted(chosen.cbegin(), chosen.cend()));
        QCOMPARE(pathsOf(collectInferenceInput({local(root)}, false, budget), root), chosen);
    }

    // Two large files in one style and many small ones in another: the large ones, which hold most of
    // the code, are heard through their leading parts, cut where a block ends, and the sample stays
    // within its budget.
    void filesLargerThanTheShareAreHeardThroughTheirLeadingPart()
    {
        const QString root = m_dir->path();
        QByteArray large;
        // Each function adds "int\nfN (void)\n{\n  return 0;\n}\n\n", so a block ends after every
        // "}\n"; the loop stops once the text passes 60000 bytes.
        for (int function = 0; large.size() < 60000; ++function)
            large += "int\nf" + QByteArray::number(function) + " (void)\n{\n  return 0;\n}\n\n";
        for (const char *name : {"big1.c", "big2.c"})
            QVERIFY(writeAll(root + '/' + name, large));
        for (int index = 0; index < 30; ++index)
            QVERIFY(writeAll(root + QStringLiteral("/s%1.c").arg(index, 2, 10, QLatin1Char('0')),
                             QByteArray("int g(void) {\n    return 1;\n}\n").repeated(30)));
        const qint64 budget = 96 * 1024;
        const InferenceInput input = collectInferenceInput({local(root)}, false, budget);
        QVERIFY(input.sampled);
        qint64 bytes = 0;
        int partial = 0;
        for (const SourceText &source : input.files) {
            bytes += source.text.size();
            if (source.partial) {
                ++partial;
                // A partial text must be a prefix of the large one, cut right after a closing
                // brace, and no longer than a quarter of the budget, 24576 bytes.
                QVERIFY(large.startsWith(source.text));
                QVERIFY(source.text.endsWith("}\n"));
                QVERIFY(source.text.size() <= budget / 4);
            }
        }
        QVERIFY2(partial >= 1, qPrintable(pathsOf(input, root).join(' ')));
        QVERIFY2(bytes <= budget, qPrintable(QString::number(bytes)));
    }

private:
    // Replaced in init, so each case owns a directory of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestInferenceInput)
#include "tst_inferenceinput.moc"
