/*
 * Tests how source files are recognised and listed. It covers the extension rule, and cppSign,
 * which returns the piece of text that marks a file as C++ or an empty string for C. It covers the
 * flat directory scan, whose order is grouped by extension, and scanSourceTree, which walks below
 * a root into relative byte paths with separate lists for skipped entries and unreadable
 * directories. OutputDirectory::RemoveNonSourceFiles is checked both on a plain directory and
 * after its path has been swapped for a link. The helpers makeFiles and namesOf only prepare files
 * and shorten results to file names.
 */
#include "OutputDirectory.h"
#include "SourceFiles.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each file gets its own name as its content, so later checks such as a.c reading "a.c" prove the
// file was left untouched. A failing QVERIFY here returns only from the helper, but the failure is
// still recorded.
void makeFiles(const QString &directory, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(writeAll(directory + QLatin1Char('/') + name, name.toUtf8()));
}

// Reduces full paths to bare file names so expectations need not repeat the temporary directory.
QStringList namesOf(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

} // namespace

class TestSourceFiles : public QObject
{
    Q_OBJECT

private slots:
    void extensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("source");
        // Only lower-case .c, .h, .cpp and .hpp at the very end of the name count, whatever
        // precedes them, including a leading dot.
        QTest::newRow(".c") << "a.c" << true;
        QTest::newRow(".h") << "a.h" << true;
        QTest::newRow(".cpp") << "a.cpp" << true;
        QTest::newRow(".hpp") << "a.hpp" << true;
        QTest::newRow("several dots") << "x.test.c" << true;
        QTest::newRow("hidden") << ".hidden.h" << true;
        // The match is case sensitive, so MAIN.C and a.Hpp are rejected.
        QTest::newRow("upper case") << "MAIN.C" << false;
        QTest::newRow("mixed case") << "a.Hpp" << false;
        QTest::newRow("backup") << "a.c~" << false;
        QTest::newRow("further extension") << "e.hpp.bak" << false;
        QTest::newRow("no dot") << "Makefile" << false;
        // .cc is not among the accepted extensions.
        QTest::newRow("cc") << "a.cc" << false;
    }

    void extensions()
    {
        QFETCH(QString, name);
        QFETCH(bool, source);
        QCOMPARE(hasSourceExtension(name), source);
    }

    void cppIsToldFromC_data()
    {
        // sign is the text cppSign reports as its evidence for C++; an empty sign means the file
        // is taken as C.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("sign");
        QTest::newRow("by extension") << "a.cpp" << QByteArray("int main(void) { return 0; }\n") << ".cpp";
        // An empty .hpp file still counts as C++, so the extension alone can decide.
        QTest::newRow("header by extension") << "a.hpp" << QByteArray() << ".hpp";
        QTest::newRow("template") << "a.h" << QByteArray("template <typename T>\nT twice(T x);\n")
                                  << "template <";
        QTest::newRow("std") << "a.c" << QByteArray("int f() {\n  std::vector<int> v;\n}\n") << "std::";
        QTest::newRow("lambda") << "a.c" << QByteArray("auto f = [&](int x) { return x; };\n") << "[&](";
        QTest::newRow("namespace") << "a.h" << QByteArray("namespace zabo {\n}\n") << "namespace";
        QTest::newRow("class") << "a.h" << QByteArray("class Grid : public View {\n};\n") << "class";
        QTest::newRow("access label")
            << "a.h" << QByteArray("struct S {\npublic:\n  int x;\n};\n") << "public";
        // A C++ standard header name in an include is enough on its own.
        QTest::newRow("C++ header") << "a.c" << QByteArray("#include <iostream>\n") << "iostream";
        QTest::newRow("C") << "a.c"
                           << QByteArray("#include <stdio.h>\nstruct s { int a[4]; };\nint main(int argc, "
                                         "char *argv[])\n{\n  return 0;\n}\n")
                           << "";
        // Words that would mark C++ are ignored inside comments.
        QTest::newRow("words of C++ in a comment")
            << "a.c"
            << QByteArray("/* entries in q->queue[] (array) */\n// template <T>, std::move, nullptr\n"
                          "int queue[4];\n")
            << "";
        // They are also ignored inside string literals.
        QTest::newRow("words of C++ in a string")
            << "a.c"
            << QByteArray(
                   "const char *s = \"namespace x { class A {\";\nconst char *t = \"#include <vector>\";\n")
            << "";
        QTest::newRow("nullptr in code") << "a.h" << QByteArray("void *p = nullptr;\n") << "nullptr";
        // A label on its own line must not pass for an access label such as public:.
        QTest::newRow("a goto label")
            << "a.c" << QByteArray("int f(void)\n{\nagain:\n  goto again;\n}\n") << "";
    }

    void cppIsToldFromC()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        QFETCH(QString, sign);
        QCOMPARE(cppSign(name, source), sign);
    }

    // the C of the benchmarks and the fixtures never passes for C++
    void realCIsNotTakenForCpp()
    {
        // ZABO_TEST_DATA names the fixture directory; the benchmark data is looked up two levels
        // above it.
        const QDir data(qEnvironmentVariable("ZABO_TEST_DATA"));
        const QDir bench(data.filePath(QStringLiteral("../../bench/data")));
        QStringList files;
        for (const QDir &dir : {data, bench}) {
            for (const QString &name :
                 dir.entryList({QStringLiteral("*.c"), QStringLiteral("*.h")}, QDir::Files))
                files.append(dir.filePath(name));
        }
        // Requiring more than 10 files keeps the loop from passing with nothing checked when the
        // directories are wrong or missing.
        QVERIFY(files.size() > 10);
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // QVERIFY2 names the file that was taken for C++.
            QVERIFY2(cppSign(path, file.readAll()).isEmpty(), qPrintable(path));
        }
    }

    void theScanGroupsByExtensionAndDoesNotDescend()
    {
        QTemporaryDir dir;
        // b.C, e.hpp.bak and f.txt fail the extension rule. g.c in sub is left out because the
        // flat scan does not enter subdirectories.
        makeFiles(dir.path(), {"a.c", "b.C", "c.cpp", "d.h", "e.hpp.bak", "f.txt"});
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        makeFiles(dir.path() + "/sub", {"g.c"});
        const QStringList found = scanSourceDirectory(dir.path());
        // The order is by extension group, so d.h comes before c.cpp even though c sorts before d
        // by name.
        QCOMPARE(found, (QStringList{dir.filePath("a.c"), dir.filePath("d.h"), dir.filePath("c.cpp")}));
    }

    void theScanTakesEveryKindOfEntry()
    {
        QTemporaryDir dir;
        // Groups run .c, .h, .cpp, .hpp, each sorted by name. ".hidden.c" precedes "b.c" because
        // '.' sorts before letters.
        makeFiles(dir.path(), {"z.hpp", "x.test.c", ".hidden.c", "b.c", "k.h", "a.cpp", "q.c~", "MAIN.C"});
        QVERIFY(QDir(dir.path()).mkdir("folder.c"));
        QVERIFY(QFile::link("b.c", dir.filePath("link.h")));
        // The flat scan takes every entry whose name matches, so the directory folder.c and the
        // link link.h are listed. A trailing slash on the path makes no difference.
        QCOMPARE(
            namesOf(scanSourceDirectory(dir.path() + "/")),
            (QStringList{".hidden.c", "b.c", "folder.c", "x.test.c", "k.h", "link.h", "a.cpp", "z.hpp"}));
    }

    void undecodableNamesAreListedToo()
    {
        QTemporaryDir dir;
        // The name contains a byte that is not valid UTF-8 on its own, made with the raw open call
        // so Qt does not re-encode it.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.c";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The file is unlinked right after the scan, before a failing QCOMPARE can return early.
        const QStringList found = scanSourceDirectory(dir.path());
        ::unlink(raw.constData());
        // The undecodable byte comes back as U+FFFD, so the name is listed rather than dropped.
        QCOMPARE(namesOf(found), QStringList{QStringLiteral("caf") + QChar::ReplacementCharacter + ".c"});
    }

    void anEmptyOrMissingDirectoryYieldsNothing()
    {
        QTemporaryDir dir;
        // Neither an empty directory nor a missing one raises anything; both give an empty list.
        QVERIFY(scanSourceDirectory(dir.path()).isEmpty());
        QVERIFY(scanSourceDirectory(dir.filePath("missing")).isEmpty());
    }

    void theTreeScanMirrorsSourcesBelowTheRoot()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        // text.c is a directory with a source-like name. .git and src/.cache are hidden
        // directories, and src/empty holds nothing.
        for (const char *folder :
             {"src/net", "src/empty", "src/text.c", "docs", ".git/objects", "src/.cache"})
            QVERIFY(root.mkpath(folder));
        makeFiles(dir.path(), {"main.c", "main.h", "README", "MAIN.C", ".hidden.c", "src/b.cpp", "src/a.c",
                               "src/net/io.hpp", "src/net/io.c~", "src/text.c/inner.h", "docs/notes.txt",
                               ".git/objects/x.c", "src/.cache/y.h"});
        const SourceTree tree = scanSourceTree(dir.path());
        QVERIFY(tree.rootReadable);
        // Each directory's own files come first, sorted by name, then its subdirectories. Hidden
        // files are kept, but hidden directories are not entered. The directory text.c is
        // descended into, not listed, and README, MAIN.C, io.c~ and notes.txt fail the extension
        // rule.
        QCOMPARE(tree.files, (QList<QByteArray>{".hidden.c", "main.c", "main.h", "src/a.c", "src/b.cpp",
                                                "src/net/io.hpp", "src/text.c/inner.h"}));
        QVERIFY(tree.skipped.isEmpty());
        QVERIFY(tree.unreadableDirectories.isEmpty());

        // With false as the second argument, only the root's own files are listed.
        QCOMPARE(scanSourceTree(dir.path(), false).files,
                 (QList<QByteArray>{".hidden.c", "main.c", "main.h"}));
    }

    void theTreeScanFollowsNoDirectoryLink()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(QDir(dir.path()).mkpath("a/b"));
        makeFiles(dir.path(), {"a/b/deep.c", "top.h"});
        makeFiles(outside.path(), {"far.c"});
        // loop points back at the root and self.c names the root under a source name; neither is
        // entered nor listed anywhere.
        QVERIFY(QFile::link("../..", dir.filePath("a/b/loop")));
        QVERIFY(QFile::link(dir.path(), dir.filePath("a/self.c")));
        QVERIFY(QFile::link(outside.path(), dir.filePath("elsewhere")));
        // A link to a regular file is followed and listed under the link's own path.
        QVERIFY(QFile::link("../top.h", dir.filePath("a/linked.h")));
        QVERIFY(QFile::link("gone.c", dir.filePath("a/dangling.c")));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe.c")).constData(), 0600) == 0);

        const SourceTree tree = scanSourceTree(dir.path());
        // Order follows the rule above: the root's top.h, then a's linked.h, then a/b's deep.c.
        QCOMPARE(tree.files, (QList<QByteArray>{"top.h", "a/linked.h", "a/b/deep.c"}));
        // pipe.c and the dangling link have source names but reach no regular file, so they are
        // reported as skipped, root first.
        QCOMPARE(tree.skipped, (QList<QByteArray>{"pipe.c", "a/dangling.c"}));
    }

    void theTreeScanKeepsUndecodableNamesAsBytes()
    {
        QTemporaryDir dir;
        // Both the folder and the file name hold bytes that are not valid UTF-8. The root is
        // passed as encoded bytes, too.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9p\xf4t";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        const QByteArray file = folder + "/caf\xe9.c";
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const SourceTree tree = scanSourceTree(QFile::encodeName(dir.path()));
        // QTemporaryDir cannot name these to remove them
        ::unlink(file.constData());
        ::rmdir(folder.constData());
        // The relative path comes back byte for byte, undecoded.
        QCOMPARE(tree.files, QList<QByteArray>{"d\xe9p\xf4t/caf\xe9.c"});
    }

    void theTreeScanNamesWhatItCannotRead()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("closed"));
        makeFiles(dir.path(), {"closed/hidden.c", "open.c"});
        // With no permissions at all, the directory cannot be listed. Permissions are restored
        // straight after the scan so the temporary directory can be deleted.
        QVERIFY(QFile::setPermissions(dir.filePath("closed"), QFileDevice::Permissions()));
        const SourceTree tree = scanSourceTree(dir.path());
        QFile::setPermissions(dir.filePath("closed"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (::geteuid() != 0) { // permissions do not bind root
            QCOMPARE(tree.files, QList<QByteArray>{"open.c"});
            QCOMPARE(tree.unreadableDirectories, QList<QByteArray>{"closed"});
        }

        // A missing root is reported through rootReadable rather than as an unreadable
        // subdirectory, and yields no files.
        const SourceTree missing = scanSourceTree(dir.filePath("missing"));
        QVERIFY(!missing.rootReadable);
        QVERIFY(missing.files.isEmpty());
    }

    void removeNonSourceFilesKeepsTheSourcesAndEveryCopy()
    {
        QTemporaryDir scratch;
        OutputDirectory output;
        const QString path = scratch.filePath("out");
        // make returns an empty string when it succeeds.
        QCOMPARE(output.make(path), QString());
        makeFiles(path, {"a.c", "a.c~", "b.h", "b.h~", "c.cpp", "d.hpp", "MAIN.C", "main.C~", ".hidden",
                         "noext", "x.test.c", "e.hpp.bak", "notes.txt"});
        QVERIFY(QDir(path).mkdir("subdir"));
        QVERIFY(QFile::link("gone", path + "/dangling"));
        // files picked under "all files" were copied in by the job: never the formatter's leftovers
        output.RemoveNonSourceFiles(QString(), {"MAIN.C", "notes.txt"});
        // Backups, .hidden, noext, e.hpp.bak and the dangling link are removed, and the
        // subdirectory stays. MAIN.C and notes.txt survive only because they are named in the keep
        // list.
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name),
                 (QStringList{"MAIN.C", "a.c", "b.h", "c.cpp", "d.hpp", "notes.txt", "subdir", "x.test.c"}));
        QCOMPARE(readAll(path + "/a.c"), QByteArray("a.c"));

        // the directory's path may be swapped for a link afterwards: the handle still names the old one
        const QString elsewhere = scratch.filePath("elsewhere");
        QVERIFY(QDir().mkdir(elsewhere));
        makeFiles(elsewhere, {"keep.txt"});
        QVERIFY(QDir().rename(path, scratch.filePath("moved")));
        QVERIFY(QFile::link(elsewhere, path));
        // The keep list is empty this time, so notes.txt goes from the moved directory, while
        // keep.txt, reachable through the new link, must stay.
        output.RemoveNonSourceFiles(QString(), {});
        QVERIFY(QFileInfo::exists(elsewhere + "/keep.txt"));
        QVERIFY(!QFileInfo::exists(scratch.filePath("moved/notes.txt")));
    }
};

QTEST_GUILESS_MAIN(TestSourceFiles)
#include "tst_sourcefiles.moc"
