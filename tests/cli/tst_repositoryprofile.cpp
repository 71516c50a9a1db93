/*
 * Tests repositoryProfileOptions, which turns the text of an .indent.pro into a list of indent
 * options or a problem message, and RepositoryProfiles, which finds the profile that governs each
 * source file and gives it a style index. init gives every test function and data row a fresh
 * temporary directory, filled through the path and write helpers. Each test builds its own
 * RepositoryProfiles, so lookups share only that object's styles. Option tests compare word lists
 * for accepted texts, or a problem fragment and empty options for refused ones. Lookup tests build
 * trees with nested profiles, FIFOs, directories, symbolic links and .git directories.
 */
#include "RepositoryProfile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// A team's .indent.pro: how its words become indent's options, and which one each file gets.
class TestRepositoryProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_work;

    // Gives the absolute path inside the temporary directory, encoded to file-system bytes,
    // because styleFor and the POSIX calls take byte paths.
    QByteArray path(const QString &relative) const { return QFile::encodeName(m_work->filePath(relative)); }
    void write(const QString &relative, const QByteArray &bytes) const
    {
        // Creates the parent directories first. A QVERIFY failing inside a helper returns only
        // from the helper, so the test is marked failed but the caller goes on.
        QVERIFY(QDir().mkpath(QFileInfo(m_work->filePath(relative)).absolutePath()));
        QVERIFY(writeAll(m_work->filePath(relative), bytes));
    }

private slots:
    // Runs before each test function and each data row, so every case starts empty; replacing the
    // unique_ptr deletes the previous QTemporaryDir, which removes its contents.
    void init() { m_work = std::make_unique<QTemporaryDir>(); }

    // Words split on any whitespace, including tabs and CR LF line ends. C and C++ comments are
    // dropped, and what remains must match options as indent reads them.
    void optionsAsIndentReadsThem_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("options");

        QTest::newRow("Lindent") << QByteArray("-npro -kr -i8 -ts8 -sob -l80 -ss -ncs -cp1 -il0\n")
                                 << QStringList{"-npro", "-kr", "-i8",  "-ts8", "-sob",
                                                "-l80",  "-ss", "-ncs", "-cp1", "-il0"};
        QTest::newRow("comments and lines")
            << QByteArray("/* the team's style */\n-gnu // braces as GNU\n\t-i4 /* wider\n */ -nut\r\n")
            << QStringList{"-gnu", "-i4", "-nut"};
        // A separate number after a long option stays its own word, and + prefixes are accepted.
        QTest::newRow("long forms") << QByteArray("--line-length 100 +use-tabs --indent-level4")
                                    << QStringList{"--line-length", "100", "+use-tabs", "--indent-level4"};
        // -T takes the next word as a type name even when it looks like an option, so -ts4 here is
        // a type, not a tab size.
        QTest::newRow("type names") << QByteArray("-T size_t -T -ts4 -Tuint8_t")
                                    << QStringList{"-T", "size_t", "-T", "-ts4", "-Tuint8_t"};
        QTest::newRow("a number as the next word")
            << QByteArray("-l 80 -c 33") << QStringList{"-l", "80", "-c", "33"};
        QTest::newRow("options of indent only")
            << QByteArray("-linux -pal -ppi2 -slc") << QStringList{"-linux", "-pal", "-ppi2", "-slc"};
        // Options that send output to standard output are dropped silently rather than refused,
        // leaving -kr and -i2.
        QTest::newRow("standard output left out")
            << QByteArray("-kr -st -stx --standard-output +standard-output -i2") << QStringList{"-kr", "-i2"};
        // -orig begins like -o but is matched as its own option, not as -o with a glued file name.
        QTest::newRow("-orig is no output file") << QByteArray("-orig") << QStringList{"-orig"};
        QTest::newRow("empty") << QByteArray("/* nothing yet */\n") << QStringList{};
        // The bounds are inclusive: 10000 for line lengths, 1000 for columns and 100 for
        // indentation, each accepted glued or apart.
        QTest::newRow("the largest sensible values")
            << QByteArray("-l10000 -lc 10000 -di1000 --declaration-indentation1000 -c1000 -i100 -bli100 "
                          "--indent-level 100 -ts100 -cli100")
            << QStringList{"-l10000", "-lc",    "10000",   "-di1000",        "--declaration-indentation1000",
                           "-c1000",  "-i100",  "-bli100", "--indent-level", "100",
                           "-ts100",  "-cli100"};
        // Option names are matched whole, so -lp is not -l with a value; -il-1 is accepted
        // although it is negative.
        QTest::newRow("names that only begin like numeric ones")
            << QByteArray("-lp -lps -cdb -cli4 -ip0 -fc1 -cs -il-1")
            << QStringList{"-lp", "-lps", "-cdb", "-cli4", "-ip0", "-fc1", "-cs", "-il-1"};
    }

    void optionsAsIndentReadsThem()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, options);
        const RepositoryProfileOptions read = repositoryProfileOptions(text);
        // problem is a QByteArray, so constData prints it directly as the failure message.
        QVERIFY2(read.problem.isEmpty(), read.problem.constData());
        QCOMPARE(read.options, options);
    }

    // A single refused word rejects the whole text, so options comes back empty even when earlier
    // words were valid.
    void wordsThatWouldHarmAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("problem");
        // The problem names only "etc", not the whole path.
        QTest::newRow("a file") << QByteArray("-kr /etc/passwd") << QByteArray("\"etc\" is not an option");
        QTest::newRow("output file") << QByteArray("-kr -o out.c")
                                     << QByteArray("\"-o\" sends indent's output");
        // A glued -o file is refused too, and the word is quoted whole.
        QTest::newRow("output file glued") << QByteArray("-oout.c") << QByteArray("\"-oout.c\" sends");
        QTest::newRow("output file, long")
            << QByteArray("--output-file x.c") << QByteArray("sends indent's output");
        QTest::newRow("a word for a number") << QByteArray("-l wide") << QByteArray("\"-l\" needs a number");
        QTest::newRow("Arabic-Indic digits")
            << QByteArray("-kr -l \xd9\xa8\xd9\xa0") << QByteArray("\"-l\" needs a number in ASCII digits");
        QTest::newRow("fullwidth digits, glued") << QByteArray("-kr -l\xef\xbc\x98\xef\xbc\x90")
                                                 << QByteArray("\"-l\" needs a number in ASCII digits");
        // A value far past its bound is named with the option and the number.
        QTest::newRow("a declaration column of two billion")
            << QByteArray("-kr -di2000000000") << QByteArray("\"-di\" \"2000000000\" is beyond any sensible");
        QTest::newRow("a brace indent of two billion")
            << QByteArray("-kr -bli2000000000 -bl") << QByteArray("\"-bli\" \"2000000000\" is beyond");
        // One past each bound fails, confirming that the accepted bounds are inclusive.
        QTest::newRow("one past the line bound") << QByteArray("-l10001") << QByteArray("at most 10000");
        QTest::newRow("one past the column bound, apart")
            << QByteArray("-cd 1001")
            << QByteArray("\"-cd\" \"1001\" is beyond any sensible layout (at most 1000)");
        QTest::newRow("one past the indentation bound, long")
            << QByteArray("--indent-level101") << QByteArray("\"--indent-level\" \"101\" is beyond");
        // Negative values are refused as not being ASCII digits, except for -il, whose limit is
        // stated as 100 whichever way it is exceeded.
        QTest::newRow("a negative indentation, glued")
            << QByteArray("-kr -i-2000000000")
            << QByteArray("\"-i\" needs a number in ASCII digits, not \"-2000000000\"");
        QTest::newRow("negative values in every spelling")
            << QByteArray("-bli-4") << QByteArray("\"-bli\" needs a number");
        QTest::newRow("a negative comment indentation")
            << QByteArray("-d-2000000000") << QByteArray("\"-d\" needs");
        QTest::newRow("a negative indentation, long")
            << QByteArray("--indent-level-2000000000") << QByteArray("\"--indent-level\" needs a number");
        QTest::newRow("a negative brace indent, long, apart")
            << QByteArray("--brace-indent -2") << QByteArray("\"--brace-indent\" needs a number");
        QTest::newRow("a label far to the left") << QByteArray("-il-101") << QByteArray("at most 100");
        // Long unknown words are cut to 12 characters followed by ..., and the word's 1-based
        // position is given.
        QTest::newRow("no option of indent, echoed only in part")
            << QByteArray("-kr -xyzTOKEN0123456789")
            << QByteArray("\"-xyzTOKEN012...\" is no option of indent (word 2)");
        QTest::newRow("no long option of indent")
            << QByteArray("--no-such-thing") << QByteArray("is no option of indent");
        // The cut falls before the escape sequence in the word, so none of it reaches the message.
        QTest::newRow("a word of another file, shortened and escaped")
            << QByteArray("root:x:0:0:root:/root\x1b[2J:/bin/bash")
            << QByteArray("\"root:x:0:0:r...\" is not an option (word 1)");
        // Control characters are written as \x escapes; the two-byte UTF-8 character shows as a
        // single escape.
        QTest::newRow("control characters escaped")
            << QByteArray("-kr a\x7f"
                          "b\xc2\x9b"
                          "c")
            << QByteArray("\"a\\x7fb\\x9bc\" is not an option (word 2)");
        // -version would make indent stop without formatting, so it is refused.
        QTest::newRow("version") << QByteArray("-version") << QByteArray("stop without formatting");
        // Type names must be valid UTF-8, and a non-breaking space inside one is refused because
        // indent would not see it as a space.
        QTest::newRow("not UTF-8") << QByteArray("-T caf\xe9_t") << QByteArray("not valid UTF-8");
        QTest::newRow("a space indent cannot see") << QByteArray("-T a\xc2\xa0"
                                                                 "b")
                                                   << QByteArray("not plain UTF-8");
    }

    void wordsThatWouldHarmAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, problem);
        const RepositoryProfileOptions read = repositoryProfileOptions(text);
        QVERIFY2(read.problem.contains(problem), read.problem.constData());
        QVERIFY(read.options.isEmpty());
    }

    // Nearest first, looked up from the file's directory whatever the working directory.
    void eachFileGetsItsNearestProfile()
    {
        // Two profiles: one at repo for everything below it, and one at repo/lib that takes over
        // beneath lib.
        write("repo/.indent.pro", "-kr -i8 -ts8\n");
        write("repo/lib/.indent.pro", "-gnu\n");
        write("repo/src/deep/er/a.c", "int a;\n");
        QVERIFY(QDir().mkpath(m_work->filePath("repo/lib/sub")));
        // The working directory moves to repo/src so relative paths resolve from there. It is
        // restored before any check, so a failing QVERIFY cannot leave the process elsewhere.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work->filePath("repo/src")));

        RepositoryProfiles profiles;
        QByteArray problem;
        const int root = profiles.styleFor(path("repo/src/deep/er/a.c"), &problem);
        // deep/b.c resolves to repo/src/deep and must get the root profile's index; ../lib/d.h
        // reaches lib's.
        const int again = profiles.styleFor("deep/b.c", &problem);
        const int lib = profiles.styleFor(path("repo/lib/sub/c.c"), &problem);
        const int libFile = profiles.styleFor("../lib/d.h", &problem);
        QDir::setCurrent(previous);

        QVERIFY2(root >= 0 && lib >= 0, problem.constData());
        QCOMPARE(again, root);
        QCOMPARE(libFile, lib);
        // Two distinct profiles give exactly two styles, so repeated lookups reuse an index
        // instead of adding entries.
        QCOMPARE(profiles.styles().size(), std::size_t(2));
        // parameterText holds the profile's words without its trailing newline.
        QCOMPARE(profiles.styles().at(std::size_t(root)).parameterText, QStringLiteral("-kr -i8 -ts8"));
        QCOMPARE(profiles.styles().at(std::size_t(lib)).parameterText, QStringLiteral("-gnu"));
        // named as seen from the working directory when below it, else in full
        QCOMPARE(profiles.styles().at(std::size_t(root)).profilePath, path("repo/.indent.pro"));
    }

    void profilesThatAreNoFilesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a directory") << "directory";
        QTest::newRow("a dangling link") << "dangling";
    }

    // Without blocking on a FIFO: the lookup opens without waiting for a writer.
    void profilesThatAreNoFilesAreRefused()
    {
        QFETCH(QString, kind);
        write("repo/.indent.pro", "-kr\n");
        // The nearer profile is made unusable while repo holds a valid one, so the test shows that
        // a bad near profile is an error and is not skipped for the one above.
        const QByteArray profile = path("repo/src/.indent.pro");
        QVERIFY(QDir().mkpath(m_work->filePath("repo/src")));
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(profile.constData(), 0600) == 0);
        else if (kind == QLatin1String("directory"))
            QVERIFY(::mkdir(profile.constData(), 0700) == 0);
        else
            QVERIFY(::symlink("nowhere", profile.constData()) == 0);

        RepositoryProfiles profiles;
        QByteArray problem;
        // -1 means no style; the problem names the profile followed by a reason.
        QCOMPARE(profiles.styleFor(path("repo/src/a.c"), &problem), -1);
        QVERIFY2(problem.contains(".indent.pro: "), problem.constData());
        // A refused profile records no style.
        QVERIFY(profiles.styles().empty());
    }

    // A hostile repository cannot have a file elsewhere read as its profile, nor see a word of it.
    void aLinkIsFollowedOnlyWithinItsTreeOrRepository_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("a file of secrets elsewhere") << "secrets" << false;
        QTest::newRow("a file below its directory") << "repo/src/style/indent.pro" << true;
        QTest::newRow("a file elsewhere in its repository") << "repo/shared.pro" << true;
    }

    void aLinkIsFollowedOnlyWithinItsTreeOrRepository()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        // The distinctive text lets the test check that none of the target's content appears in a
        // problem.
        write("secrets", "hunter2-password\n");
        write("repo/src/style/indent.pro", "-kr\n");
        write("repo/shared.pro", "-gnu\n");
        // The .git directory marks repo as the repository, which widens the allowed link targets
        // from below repo/src to all of repo.
        QVERIFY(QDir().mkpath(m_work->filePath("repo/.git")));
        // The link's target is absolute, so the check must compare resolved locations rather than
        // the link text.
        QVERIFY(::symlink(path(target).constData(), path("repo/src/.indent.pro").constData()) == 0);
        RepositoryProfiles profiles;
        QByteArray problem;
        // Only acceptance is compared; the index itself does not matter here.
        QCOMPARE(profiles.styleFor(path("repo/src/a.c"), &problem) >= 0, followed);
        if (!followed) {
            QVERIFY2(problem.contains("a link to a file outside"), problem.constData());
            QVERIFY(!problem.contains("hunter2"));
        }
    }

    // A home directory kept in git is no project: a link from a project below it to the home's files
    // leads outside.
    void aHomeKeptInGitIsNoRepositoryForLinks()
    {
        // HOME is pointed at the temporary directory and restored right after the lookup, before
        // checks that could end the test early.
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_work->path()));
        write("token", "hunter2-password\n");
        write("projects/app/a.c", "int a;\n");
        // The .git directory sits at the home root, above projects/app, which has none of its own.
        QVERIFY(QDir().mkpath(m_work->filePath(".git")));
        QVERIFY(::symlink(path("token").constData(), path("projects/app/.indent.pro").constData()) == 0);
        RepositoryProfiles profiles;
        QByteArray problem;
        const int style = profiles.styleFor(path("projects/app/a.c"), &problem);
        qputenv("HOME", home);
        QCOMPARE(style, -1);
        QVERIFY2(problem.contains("a link to a file outside"), problem.constData());
        QVERIFY(!problem.contains("hunter2"));
    }

    void aTreeWithoutAProfileIsNamed()
    {
        // The result depends on every directory up to the root, so the test skips when any
        // ancestor of the temporary directory holds a profile.
        for (QDir up(m_work->path()); !up.isRoot(); up.cdUp()) {
            if (QFileInfo::exists(up.filePath(QStringLiteral(".indent.pro"))))
                QSKIP("a .indent.pro above the temporary directory");
        }
        write("plain/a.c", "int a;\n");
        RepositoryProfiles profiles;
        QByteArray problem;
        // A tree without a profile gets -1 and a problem saying none was found here or above.
        QCOMPARE(profiles.styleFor(path("plain/a.c"), &problem), -1);
        QVERIFY2(problem.contains("no .indent.pro here or in a directory above"), problem.constData());
    }
};

QTEST_GUILESS_MAIN(TestRepositoryProfile)
#include "tst_repositoryprofile.moc"
