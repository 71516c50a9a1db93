/*
 * Checks which collected sources survive the exclusion step. Each test writes files under a
 * temporary work directory, runs collectSources and then SourceExcludes::dropExcluded the way a
 * format run does, and compares the relative paths left over. The pattern rows are run against
 * IgnorePatterns directly. Where the path allows, the same rows also go to git check-ignore in a
 * scratch repository, so that both give the same answer. init makes the emptied work directory
 * current before each test, so relative names resolve there, and a test that changes into a
 * subdirectory does not affect the next one.
 */
#include "FormatReporter.h"
#include "FormatSources.h"
#include "HangLimit.h"
#include "SourceExcludes.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUtf8StringView>

#include <clocale>

#include <unistd.h>

// What --exclude and .zaboignore files leave out: the same patterns for a tree (-r .), for the files a
// hook names and for an editor's buffer, read as git reads .gitignore.
class TestSourceExcludes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Error-stream text of the last keptOf call that reached the exclude step;
    // anUnreadableIgnoreFileIsNamed reads it after kept returns nullopt.
    QByteArray m_err;

    void write(const QString &relative, const QByteArray &bytes)
    {
        // Parent directories are made first, so a path several levels deep takes one call; a
        // failed QVERIFY here returns only from this helper, and the failure is still recorded for
        // the calling test.
        QVERIFY(QDir().mkpath(QFileInfo(m_work.filePath(relative)).absolutePath()));
        QVERIFY(writeAll(m_work.filePath(relative), bytes));
    }

    // The relative paths of the sources that arguments name and that are not left out; empty with
    // the messages in m_err when an ignore file cannot be read.
    std::optional<QByteArrayList> kept(const QByteArrayList &arguments, const QByteArrayList &globs = {},
                                       bool recursive = true)
    {
        FormatOptions options;
        options.mode = FormatOptions::Mode::Check;
        // The hook-style checks below pass false, so each argument is taken as the file it names
        // rather than a tree to descend.
        options.recursive = recursive;
        options.paths = arguments;
        return keptOf(options, globs);
    }

    // What is left of standard input named name.
    std::optional<QByteArrayList> keptInput(const QByteArray &name)
    {
        FormatOptions options;
        // Only "-" is named, so the one source is standard input, matched under standardInputName;
        // no globs are passed, so only .zaboignore files can drop it.
        options.paths = {"-"};
        options.standardInputName = name;
        return keptOf(options, {});
    }

    std::optional<QByteArrayList> keptOf(const FormatOptions &options, const QByteArrayList &globs)
    {
        // The reporter writes into in-memory buffers, so the messages can be read back instead of
        // going to a terminal; out is not inspected.
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        FormatStreams streams{out, err};
        Reporter reporter(streams);
        std::vector<Source> sources;
        std::vector<SourceTree> trees;
        // On a collection failure this returns before m_err is copied, so m_err keeps the text of
        // the previous call.
        if (!collectSources(options, reporter, &sources, &trees))
            return std::nullopt;
        SourceExcludes excludes(globs);
        // Returns false when an ignore file could not be read; otherwise sources has had its
        // excluded entries removed.
        const bool known = excludes.dropExcluded(&sources, trees, reporter);
        // Copied before known is checked, so a stopped run still leaves its messages for the
        // caller.
        m_err = err.data();
        if (!known)
            return std::nullopt;
        QByteArrayList paths;
        // Paths come back in collection order; ignoreFilesUpTheTree sorts them, while the other
        // comparisons depend on that order.
        for (const Source &source : sources)
            paths.append(source.path);
        return paths;
    }

private slots:
    void init()
    {
        // The work directory is left before it is deleted, because an earlier test may have
        // changed into repo/src inside it; it is then recreated empty and made current.
        QVERIFY(::chdir("/") == 0);
        QDir(m_work.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_work.path()));
        QVERIFY(::chdir(QFile::encodeName(m_work.path()).constData()) == 0);
        ::setlocale(LC_ALL, "C.UTF-8"); // as a user's terminal has it
    }

    void patterns_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("excluded");

        // Each row is ignore-file text, a relative path and whether that path is left out. A
        // pattern with no '/' except a trailing one matches a name at any depth, as third_party
        // does for src/third_party/y.c.
        QTest::newRow("a name at any depth")
            << QByteArray("third_party") << QByteArray("src/third_party/y.c") << true;
        QTest::newRow("a name, deeper")
            << QByteArray("vendor") << QByteArray("a/b/vendor/zlib/inflate.c") << true;
        // Names compare whole, so vendor does not match the component vendors.
        QTest::newRow("a name alike") << QByteArray("vendor") << QByteArray("vendors/a.c") << false;
        QTest::newRow("a file name") << QByteArray("*.pb.c") << QByteArray("proto/gen/m.pb.c") << true;
        QTest::newRow("a directory") << QByteArray("vendor/") << QByteArray("x/vendor/a.c") << true;
        // A trailing '/' matches directories only; src/gen.c is a file here, so it stays.
        QTest::newRow("a directory only") << QByteArray("gen.c/") << QByteArray("src/gen.c") << false;
        QTest::newRow("from the root") << QByteArray("/vendor") << QByteArray("vendor/a.c") << true;
        QTest::newRow("only from the root") << QByteArray("/vendor") << QByteArray("src/vendor/a.c") << false;
        // A '/' at the start or in the middle anchors the pattern to the ignore file's directory:
        // src/gen matches src/gen/a.c but not x/src/gen/a.c.
        QTest::newRow("a slash inside") << QByteArray("src/gen") << QByteArray("src/gen/a.c") << true;
        QTest::newRow("a slash inside, deeper")
            << QByteArray("src/gen") << QByteArray("x/src/gen/a.c") << false;
        QTest::newRow("'*' stops at '/'") << QByteArray("src/*.c") << QByteArray("src/a/b.c") << false;
        QTest::newRow("'*' in a name") << QByteArray("src/*.c") << QByteArray("src/b.c") << true;
        QTest::newRow("everything below") << QByteArray("vendor/*") << QByteArray("vendor/zlib/x.h") << true;
        QTest::newRow("everything inside") << QByteArray("vendor/**") << QByteArray("vendor/z/x.h") << true;
        QTest::newRow("** at the start") << QByteArray("**/gen/*.c") << QByteArray("a/b/gen/x.c") << true;
        QTest::newRow("** at the start, none") << QByteArray("**/gen/*.c") << QByteArray("gen/x.c") << true;
        QTest::newRow("** inside") << QByteArray("a/**/z.c") << QByteArray("a/b/c/z.c") << true;
        QTest::newRow("** inside, none") << QByteArray("a/**/z.c") << QByteArray("a/z.c") << true;
        QTest::newRow("** inside, elsewhere") << QByteArray("a/**/z.c") << QByteArray("b/a/z.c") << false;
        // A '!' line takes back what earlier lines excluded, and the last matching line decides,
        // so swapping the two lines flips the verdict.
        QTest::newRow("taken back") << QByteArray("*.c\n!keep.c") << QByteArray("src/keep.c") << false;
        QTest::newRow("taken back, others") << QByteArray("*.c\n!keep.c") << QByteArray("src/drop.c") << true;
        QTest::newRow("the last one decides") << QByteArray("!keep.c\n*.c") << QByteArray("keep.c") << true;
        // A file below an excluded directory cannot be taken back by a later '!' line, because the
        // directory itself is already left out.
        QTest::newRow("inside a directory left out")
            << QByteArray("vendor/\n!vendor/keep.c") << QByteArray("vendor/keep.c") << true;
        QTest::newRow("comments and blanks")
            << QByteArray("# vendor\n\n   \n") << QByteArray("vendor/a.c") << false;
        QTest::newRow("a literal #") << QByteArray("\\#x.c") << QByteArray("#x.c") << true;
        QTest::newRow("a literal !") << QByteArray("\\!x.c") << QByteArray("!x.c") << true;
        // Unescaped trailing blanks and the CR are dropped, so this line reads as vendor; a
        // backslash keeps one trailing blank, as in the next row.
        QTest::newRow("trailing blanks") << QByteArray("vendor   \r\n") << QByteArray("vendor/a.c") << true;
        QTest::newRow("an escaped blank") << QByteArray("a\\ ") << QByteArray("a /x.c") << true;
        // Here ./gen means the directory gen, unlike git's reading; patternsAgreeWithGit skips
        // this row for that reason.
        QTest::newRow("leading ./") << QByteArray("./gen") << QByteArray("./gen/a.c") << true;
        QTest::newRow("classes") << QByteArray("test[0-9]*") << QByteArray("test3/x.c") << true;
        // '*' also matches a leading dot, so hidden files are not spared.
        QTest::newRow("dot files") << QByteArray("*.c") << QByteArray(".hidden.c") << true;
        // Patterns and paths compare as bytes: the lone 0xe9 byte is not valid UTF-8, yet it
        // matches itself, and '*' covers it in the next row.
        QTest::newRow("undecodable") << QByteArray("caf\xe9") << QByteArray("caf\xe9/a.c") << true;
        QTest::newRow("undecodable, any byte") << QByteArray("caf*.c") << QByteArray("caf\xe9.c") << true;
        // a hostile repository's pattern: as many "**" as a line holds against a deep path
        QByteArray hostile;
        QByteArray deep;
        for (int at = 0; at < 40; ++at)
            hostile += "**/x/";
        for (int at = 0; at < 400; ++at)
            deep += "x/";
        QTest::newRow("many **") << QByteArray(hostile + "y") << QByteArray(deep + "z.c") << false;
        QTest::newRow("many **, matching") << QByteArray(hostile + "z.c") << QByteArray(deep + "z.c") << true;
        // Empty ignore text excludes nothing.
        QTest::newRow("nothing") << QByteArray() << QByteArray("a.c") << false;
        // A '/' inside brackets still anchors the pattern, so [/a] matches the root directory a
        // but not b/a; a bracket never matches a '/' itself, so a[/]b does not reach a/b.
        QTest::newRow("a slash in brackets") << QByteArray("[/a]") << QByteArray("a/x.c") << true;
        QTest::newRow("a slash in brackets, deeper") << QByteArray("[/a]") << QByteArray("b/a/y.c") << false;
        QTest::newRow("brackets of a slash alone") << QByteArray("a[/]b") << QByteArray("a/b/x.c") << false;
        // A ']' right after '[' is a member rather than the close, so []x] is the class of ']' and
        // 'x'.
        QTest::newRow("a bracket that closes first")
            << QByteArray("src/[]x]") << QByteArray("src/]/x.c") << true;
    }

    // Every pattern above, in a .gitignore of a real repository: git's own verdict is the same.
    void patternsAgreeWithGit_data() { patterns_data(); }

    void patternsAgreeWithGit()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, path);
        QFETCH(bool, excluded);
        if (path.size() > 200)
            QSKIP("git names a path this deep in its own way");
        if (!QUtf8StringView(path).isValidUtf8())
            QSKIP("a name that is no text cannot be handed to git through QProcess");
        // git's paths never begin with "./", so its "./gen" matches nothing; an --exclude typed as a
        // shell user types a path means the directory
        if (lines.startsWith("./"))
            QSKIP("\"./\" is read as the directory, where git reads a name that never occurs");
        // Each row gets a fresh repository, so only this row's .gitignore applies.
        QTemporaryDir repository;
        QProcess git;
        git.setWorkingDirectory(repository.path());
        git.start(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")});
        QVERIFY(git.waitForFinished(HangMilliseconds) && git.exitCode() == 0);
        QVERIFY(writeAll(repository.filePath(".gitignore"), lines));
        // --no-index tests the path without it being tracked or even existing, and -q leaves the
        // verdict in the exit code: 0 ignored, 1 not, anything else an error whose stderr the next
        // check prints.
        git.start(QStringLiteral("git"), {QStringLiteral("check-ignore"), QStringLiteral("--no-index"),
                                          QStringLiteral("-q"), QString::fromLocal8Bit(path)});
        QVERIFY(git.waitForFinished(HangMilliseconds));
        QVERIFY2(git.exitCode() == 0 || git.exitCode() == 1, git.readAllStandardError().constData());
        QCOMPARE(git.exitCode() == 0, excluded);
    }

    void patterns()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, path);
        QFETCH(bool, excluded);
        // fromFile reads .zaboignore text, and fromGlobs reads --exclude values; both must agree
        // on every row they can take.
        QCOMPARE(IgnorePatterns::fromFile(lines).excludes(path), excluded);
        // --exclude reads each glob as a line of an ignore file
        if (!lines.contains('\n') && !lines.startsWith('#'))
            QCOMPARE(IgnorePatterns::fromGlobs({lines}).excludes(path), excluded);
    }

    // In a glob, a leading '#' is part of the pattern, unlike in an ignore file, so it matches
    // src/#gen.c.
    void aGlobBeginsNoComment() { QVERIFY(IgnorePatterns::fromGlobs({"#gen.c"}).excludes("src/#gen.c")); }

    // A .zaboignore governs the tree below its directory; the nearest decides first.
    void ignoreFilesUpTheTree()
    {
        // repo/.zaboignore drops third_party/ and *.pb.c at any depth but build only at
        // repo/build; repo/src/.zaboignore takes back keep.pb.c and drops generated/ below src
        // only.
        write("repo/.zaboignore", "# vendored code keeps its own style\nthird_party/\n*.pb.c\n/build\n");
        write("repo/src/.zaboignore", "!keep.pb.c\ngenerated/\n");
        for (const char *name :
             {"repo/main.c", "repo/build/x.c", "repo/src/build/y.c", "repo/src/a.c", "repo/src/m.pb.c",
              "repo/src/keep.pb.c", "repo/src/generated/g.c", "repo/src/third_party/lib/deep/z.c",
              "repo/lib/third_party/t.h", "repo/generated/kept.c"})
            write(QString::fromLatin1(name), "int x;\n");
        // src/build/y.c stays because /build is anchored at repo, and generated/kept.c stays
        // because generated/ is declared only under src; src/third_party goes through the parent's
        // unanchored rule.
        const QByteArrayList expected{"repo/main.c", "repo/src/a.c", "repo/src/keep.pb.c",
                                      "repo/src/build/y.c", "repo/generated/kept.c"};
        std::optional<QByteArrayList> found = kept({"repo"});
        QVERIFY(found);
        // Both sides are sorted, because the walk order is not what this test checks.
        std::sort(found->begin(), found->end());
        QByteArrayList sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        QCOMPARE(*found, sortedExpected);

        // the files a hook names, from inside the repository and from outside it, as the tree gives them
        QByteArrayList named;
        for (const char *name : {"main.c", "src/m.pb.c", "src/keep.pb.c", "src/third_party/lib/deep/z.c"})
            named.append(QByteArray("repo/") + name);
        // With recursive false, the same rules apply to named files, and the kept list follows the
        // argument order.
        QCOMPARE(kept(named, {}, false), (QByteArrayList{"repo/main.c", "repo/src/keep.pb.c"}));
        QVERIFY(::chdir("repo/src") == 0);
        QCOMPARE(kept({"m.pb.c", "keep.pb.c", "../main.c", "third_party/lib/deep/z.c"}, {}, false),
                 (QByteArrayList{"keep.pb.c", "../main.c"}));
        // an editor's buffer, by the name it stands for, even in a directory not made yet
        QCOMPARE(keptInput("third_party/new/dir/n.c"), QByteArrayList{});
        QCOMPARE(keptInput("new/dir/n.c"), (QByteArrayList{"new/dir/n.c"}));
        // From repo/src, ../build/x.c is repo/build/x.c, which the anchored /build drops.
        QCOMPARE(keptInput("../build/x.c"), QByteArrayList{});
        QCOMPARE(keptInput("../main.c"), (QByteArrayList{"../main.c"}));
    }

    // --exclude matches below the argument, ignore files below their own directory: both apply.
    void globsAndIgnoreFilesTogether()
    {
        write("repo/.zaboignore", "vendor\n");
        write("repo/src/a.c", "int a;\n");
        write("repo/src/vendor/v.c", "int v;\n");
        write("repo/src/gen/g.c", "int g;\n");
        // A glob is matched against the path below the argument: with argument repo, src/gen
        // reaches repo/src/gen; with argument repo/src, gen does; vendor is dropped by the ignore
        // file in every case.
        QCOMPARE(kept({"repo"}, {"src/gen"}), (QByteArrayList{"repo/src/a.c"}));
        QCOMPARE(kept({"repo/src"}, {"gen"}), (QByteArrayList{"repo/src/a.c"}));
        // /src/gen is anchored at the argument repo/src, where the path is just gen, so g.c stays.
        QCOMPARE(kept({"repo/src"}, {"/src/gen"}), (QByteArrayList{"repo/src/a.c", "repo/src/gen/g.c"}));
    }

    // An ignore file that cannot be read stops the run rather than let vendored code be formatted.
    void anUnreadableIgnoreFileIsNamed_data()
    {
        // Each row turns repo/.zaboignore into something other than a small regular file, paired
        // with the reason the error must name.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("a link") << QStringLiteral("link") << QByteArray("a symbolic link");
        QTest::newRow("a directory") << QStringLiteral("directory") << QByteArray("not a regular file");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << QByteArray("not a regular file");
        QTest::newRow("too large") << QStringLiteral("large") << QByteArray("larger than 1 MiB");
    }

    void anUnreadableIgnoreFileIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, message);
        write("repo/src/a.c", "int a;\n");
        write("secret", "vendor\n");
        const QString ignore = m_work.filePath("repo/.zaboignore");
        // The link points at a readable file of valid patterns, so the run can stop only because a
        // link is refused, not because of its content.
        if (kind == "link")
            QVERIFY(QFile::link(m_work.filePath("secret"), ignore));
        else if (kind == "directory")
            QVERIFY(QDir().mkpath(ignore));
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(ignore).constData(), 0600) == 0);
        else
            write("repo/.zaboignore", QByteArray(2 * 1024 * 1024, '#'));
        // kept yields nullopt instead of a list, and the message gives the ignore file's path
        // followed by the reason.
        QCOMPARE(kept({"repo"}), std::nullopt);
        QVERIFY2(m_err.contains("repo/.zaboignore: " + message), m_err.constData());
    }
};

// Runs without a GUI application object; the moc include supplies the Q_OBJECT code for the class
// defined in this file.
QTEST_GUILESS_MAIN(TestSourceExcludes)
#include "tst_sourceexcludes.moc"
