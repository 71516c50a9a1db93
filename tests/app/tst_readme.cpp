// The README's set-ups run as a user pastes them. A snippet is the indented code block right after a
// line "<!-- test: NAME -->" in README.md; a command whose comment says "fails" must fail, every other
// must succeed. zabo-format is the one this build made, found on PATH as the README asks.
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The result of one process started by run(): its exit code and its two output streams, captured
// separately.
struct Outcome
{
    int exitCode = -1; // -1: it did not finish
    QByteArray out;
    QByteArray err;
};

// Builds the message a failing QVERIFY2 shows: what was run, its exit code, then its standard
// output and its standard error under separate markers, so a failed step can be read without
// running it again.
QByteArray describe(const QString &what, const Outcome &outcome)
{
    return what.toUtf8() + ": exit " + QByteArray::number(outcome.exitCode) + "\n--- stdout\n" + outcome.out +
           "\n--- stderr\n" + outcome.err;
}

// The lines of the snippet named name, without their indentation; empty when there is none.
// The README and the manual's pages, one after another: a snippet is found wherever it lives.
QString documentation()
{
    // README.md comes first and each manual page follows after a line feed, so a marker line at
    // the end of one file cannot run into the first line of the next.
    QString text = QString::fromUtf8(readAll(QStringLiteral(ZABO_SOURCE_DIR "/README.md")));
    const QDir manual(QStringLiteral(ZABO_SOURCE_DIR "/docs/manual"));
    // Only plain files ending in .md are taken, in name order (QDir::Name); a missing manual
    // directory lists nothing and leaves the README text alone.
    for (const QString &page : manual.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        text += QLatin1Char('\n') + QString::fromUtf8(readAll(manual.filePath(page)));
    return text;
}

// Finds the first line that is exactly the marker, then takes the lines directly after it while
// each starts with four spaces, dropping those four. The block must begin on the very next line: a
// blank line between marker and code gives an empty list, and a blank line inside the block ends
// it there. If two markers share a name, only the first counts. Example: a marker followed by "
// set formatprg=x" yields "set formatprg=x".
QStringList snippet(const QString &name)
{
    const QStringList lines = documentation().split(QLatin1Char('\n'));
    // The marker must fill the whole line, with nothing before or after it.
    qsizetype at = lines.indexOf(QStringLiteral("<!-- test: %1 -->").arg(name));
    QStringList block;
    if (at < 0)
        return block;
    for (++at; at < lines.size() && lines.at(at).startsWith(QStringLiteral("    ")); ++at)
        block.append(lines.at(at).mid(4));
    return block;
}

// The fixture named name in the directory that ZABO_TEST_DATA names; with that variable unset the
// path becomes "/" followed by name.
QByteArray fixture(const QString &name)
{
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + name);
}

} // namespace

// Every test works in a project/ that init() rebuilds, and runs the build's zabo-format through a
// link in bin/ that initTestCase puts first on PATH.
class TestReadme : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Built once in initTestCase and handed to every process that run() starts, the shell commands
    // included.
    QProcessEnvironment m_environment;

    QString path(const QString &relative) const { return m_work.filePath(relative); }
    // A failing QVERIFY here returns from write() only; the calling test goes on, but is still
    // recorded as failed.
    void write(const QString &relative, const QByteArray &bytes) const
    {
        // Parent directories are made first, so a path such as "project/src/lib/b.h" needs no
        // set-up.
        QVERIFY(QDir().mkpath(QFileInfo(path(relative)).absolutePath()));
        QVERIFY(writeAll(path(relative), bytes));
    }

    // Runs program to its end in directory, failing the test when it would hang.
    Outcome run(const QString &program, const QStringList &arguments, const QString &directory,
                const QByteArray &input = QByteArray()) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setWorkingDirectory(path(directory));
        // The input is written after start() and the write channel closed at once, so a program
        // that reads standard input to its end sees end-of-file instead of waiting out the limit.
        process.start(program, arguments);
        process.write(input);
        process.closeWriteChannel();
        Outcome outcome;
        // The limit is two minutes (120000 ms); on timeout the process is killed and reaped, and
        // the Outcome keeps exitCode -1 with empty output.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(-1);
            return outcome;
        }
        // A crash also gives -1, but unlike a timeout its output is still read below, which
        // describe() then shows.
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        return outcome;
    }
    // Runs command through sh -c, so a README line's pipes, redirections and trailing "# ..."
    // comment behave as in a user's shell.
    Outcome shell(const QString &command, const QString &directory,
                  const QByteArray &input = QByteArray()) const
    {
        return run(QStringLiteral("sh"), {QStringLiteral("-c"), command}, directory, input);
    }

    // An untidy project with a profile, the README's .zaboignore and vendored code at several depths.
    void writeProject()
    {
        // What an earlier test left in project/, a git repository or rewritten files, is removed
        // first, so each test starts from the same tree.
        QDir(path(QStringLiteral("project"))).removeRecursively();
        // The profile that "--style file" finds for every file below project/.
        write(QStringLiteral("project/.indent.pro"), "-kr -i8 -ts8\n");
        // The ignore file is the README's zaboignore snippet verbatim, one line per pattern, with
        // a final line feed.
        write(QStringLiteral("project/.zaboignore"),
              snippet(QStringLiteral("zaboignore")).join('\n').toUtf8() + '\n');
        // Three files the ignore file must leave to formatting, all untidy for now.
        for (const char *name : {"src/a.c", "src/lib/b.h", "src/lib/tidy.c"})
            write(QStringLiteral("project/") + QLatin1String(name), fixture(QStringLiteral("untidy.c")));
        // The vendored copies get the same untidy text, so verifyVendoredUntouched can compare
        // them with the fixture byte for byte.
        for (const char *name : vendored())
            write(QStringLiteral("project/") + QLatin1String(name), fixture(QStringLiteral("untidy.c")));
        // one file already in the style
        const Outcome tidy =
            run(path(QStringLiteral("bin/zabo-format")),
                {QStringLiteral("--style"), QStringLiteral("file"), QStringLiteral("src/lib/tidy.c")},
                QStringLiteral("project"));
        // This run needs the bin/ link that initTestCase made; initTestCase runs before the first
        // init().
        QVERIFY2(tidy.exitCode == 0, describe(QStringLiteral("zabo-format"), tidy).constData());
        // tidy.c becomes zabo-format's own output for it, so a test can expect it to stay as it
        // is.
        write(QStringLiteral("project/src/lib/tidy.c"), tidy.out);
    }
    // Vendored paths at depths 0 to 3, one of them matched by its name alone; the README's
    // .zaboignore must cover all four, since verifyVendoredUntouched fails on any change to any of
    // them.
    static QList<const char *> vendored()
    {
        return {"third_party/z.c", "src/third_party/deep/er/y.c", "src/proto/m.pb.c", "build/gen.c"};
    }
    void verifyVendoredUntouched() const
    {
        // The failing path is the message, so the one file that changed is named.
        for (const char *name : vendored())
            QVERIFY2(readAll(path(QStringLiteral("project/") + QLatin1String(name))) ==
                         fixture(QStringLiteral("untidy.c")),
                     name);
    }

private slots:
    void initTestCase()
    {
        // isolateFromIndentSettings must succeed on the scratch path before anything runs.
        QVERIFY(isolateFromIndentSettings(m_work.path()));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bin"))));
        // bin/zabo-format is a symbolic link to the build's executable at ZABO_FORMAT_PATH.
        QVERIFY(QFile::link(QStringLiteral(ZABO_FORMAT_PATH), path(QStringLiteral("bin/zabo-format"))));
        m_environment = QProcessEnvironment::systemEnvironment();
        // No process started here sees a display or the XDG_CONFIG_HOME of the person running the
        // tests.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"})
            m_environment.remove(QString::fromLatin1(name));
        // pre-commit's clones and any cache land below the scratch directory and go with it.
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        m_environment.insert(QStringLiteral("PRE_COMMIT_HOME"), path(QStringLiteral("pre-commit")));
        // GIT_CONFIG_NOSYSTEM=1 makes git skip the system-wide configuration file.
        m_environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        // bin/ goes before the inherited PATH, so the bare name zabo-format in a README line finds
        // this build, not one installed elsewhere.
        m_environment.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') +
                                                         m_environment.value(QStringLiteral("PATH")));
        // An author and a committer identity let git commit without any user configuration.
        for (const char *role : {"AUTHOR", "COMMITTER"}) {
            m_environment.insert(QStringLiteral("GIT_%1_NAME").arg(QLatin1String(role)),
                                 QStringLiteral("Zabo"));
            m_environment.insert(QStringLiteral("GIT_%1_EMAIL").arg(QLatin1String(role)),
                                 QStringLiteral("zabo@example.org"));
        }
    }

    // init() runs before every test function and every data row, so each of them starts from the
    // same project.
    void init() { writeProject(); }

    // The configuration as pasted, its repo: a scratch clone of this repository that has the tag rev:
    // names; then the README's commands, in order.
    void preCommitAsTheReadmeSetsItUp()
    {
        // Looked up on the test's own PATH; the snippets call pre-commit by name.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pre-commit")).isEmpty(),
                 "pre-commit is needed: tools/install-deps.sh installs it");
        const QStringList configuration = snippet(QStringLiteral("pre-commit-config"));
        QVERIFY(!configuration.isEmpty());
        // The pasted configuration must be a whole file, beginning with its top-level key.
        QCOMPARE(configuration.first(), QStringLiteral("repos:"));
        // The repo line is "- repo: URL" and the rev line "  rev: TAG", each with one word after
        // the key.
        const qsizetype repoLine =
            configuration.indexOf(QRegularExpression(QStringLiteral("^- repo: \\S+$")));
        const qsizetype revLine = configuration.indexOf(QRegularExpression(QStringLiteral("^  rev: \\S+$")));
        QVERIFY(repoLine > 0 && revLine > 0);
        // The tag is the last space-separated word of the rev line.
        const QString tag = configuration.at(revLine).section(QLatin1Char(' '), -1);
        // Only v followed by dot-separated numbers passes: "v1.4.0" and "v2.1" match, "1.4.0" and
        // "v1" do not.
        QVERIFY2(QRegularExpression(QStringLiteral("^v[0-9]+(\\.[0-9]+)+$")).match(tag).hasMatch(),
                 qPrintable(tag + " is no release tag"));

        const QString git = QStringLiteral("git");
        // The hooks repository holds only this source tree's .pre-commit-hooks.yaml, committed and
        // tagged with the README's tag, so the pasted rev: resolves.
        write(QStringLiteral("hooks/.pre-commit-hooks.yaml"),
              readAll(QStringLiteral(ZABO_SOURCE_DIR "/.pre-commit-hooks.yaml")));
        for (const QStringList &command : {QStringList{"init", "-q"}, QStringList{"add", "."},
                                           QStringList{"commit", "-qm", "hooks"}, QStringList{"tag", tag}})
            QCOMPARE(run(git, command, QStringLiteral("hooks")).exitCode, 0);
        // Only the repo URL is replaced, by the local hooks repository; every other line runs as
        // the README prints it.
        QStringList pasted = configuration;
        pasted[repoLine] = QStringLiteral("- repo: ") + path(QStringLiteral("hooks"));
        write(QStringLiteral("project/.pre-commit-config.yaml"), pasted.join('\n').toUtf8() + '\n');
        // pre-commit runs inside a git repository, so project/ becomes one with its untidy files
        // committed.
        for (const QStringList &command :
             {QStringList{"init", "-q"}, QStringList{"add", "."}, QStringList{"commit", "-qm", "untidy"}})
            QCOMPARE(run(git, command, QStringLiteral("project")).exitCode, 0);

        const QStringList commands = snippet(QStringLiteral("pre-commit-run"));
        // At least three commands are expected, among them one marked to fail.
        QVERIFY(commands.size() >= 3);
        for (const QString &command : commands) {
            const Outcome outcome = shell(command, QStringLiteral("project"));
            // Only the text after the first '#' is searched: "pre-commit run --all-files  # fails:
            // it rewrites" is a command that must fail.
            const bool shouldFail = command.section(QLatin1Char('#'), 1).contains(QStringLiteral("fails"));
            // A command that must fail needs a positive status, so a hang or a crash (-1) fails
            // the test in both cases.
            QVERIFY2(shouldFail ? outcome.exitCode > 0 : outcome.exitCode == 0,
                     describe(command, outcome).constData());
            if (shouldFail) {
                // The failure must be pre-commit reporting its rewrite, and src/a.c must really
                // have changed on disk.
                QVERIFY(outcome.out.contains("files were modified by this hook"));
                QVERIFY(readAll(path(QStringLiteral("project/src/a.c"))) !=
                        fixture(QStringLiteral("untidy.c")));
            }
            // Checked after each command, so the command that touched vendored code is the one
            // being run when the test fails.
            verifyVendoredUntouched();
        }
    }

    // The whole profile learnt, saved and used as the README shows: --check counts the lines promised.
    void aWholeProfileAsTheReadmeLearnsIt()
    {
        // Exactly two commands: the first learns and saves the profile, the second checks with it.
        const QStringList commands = snippet(QStringLiteral("whole-profile"));
        QCOMPARE(commands.size(), 2);
        // Two sources in team/, which is why the first command's summary must say "in 2 files".
        write(QStringLiteral("team/src/sample.c"), fixture(QStringLiteral("options_sample.c")));
        write(QStringLiteral("team/src/lib/untidy.c"), fixture(QStringLiteral("untidy.c")));
        const Outcome learnt = shell(commands.at(0), QStringLiteral("team"));
        QVERIFY2(learnt.exitCode == 0, describe(commands.at(0), learnt).constData());
        // "lines?" also takes the singular: "1 changed line in 2 files" gives a promise of 1.
        const QRegularExpressionMatch promise =
            QRegularExpression(QStringLiteral("(\\d+) changed lines? in 2 files"))
                .match(QString::fromUtf8(learnt.err));
        QVERIFY2(promise.hasMatch(), learnt.err.constData());
        const int promised = promise.captured(1).toInt();

        const Outcome checked = shell(commands.at(1), QStringLiteral("team"));
        // The check must exit 1 when changes were promised and 0 when none were; a promise of 12
        // requires exit 1 and standard error holding "(profile .indent.pro), 12 changed".
        QVERIFY2(checked.exitCode == (promised == 0 ? 0 : 1), describe(commands.at(1), checked).constData());
        if (promised > 0)
            QVERIFY2(
                checked.err.contains("(profile .indent.pro), " + QByteArray::number(promised) + " changed"),
                describe(commands.at(1), checked).constData());
    }

    void vimAsTheReadmeSetsItUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("formatted");
        // a.c is untidy and must change; tidy.c is already formatted; the last two are vendored,
        // by directory and by name, and must stay as they are.
        QTest::newRow("untidy") << QStringLiteral("src/a.c") << true;
        QTest::newRow("tidy") << QStringLiteral("src/lib/tidy.c") << false;
        QTest::newRow("vendored") << QStringLiteral("src/third_party/deep/er/y.c") << false;
        QTest::newRow("vendored, by name") << QStringLiteral("src/proto/m.pb.c") << false;
    }

    // Each vim line in Ex mode: formatprg through gq over the whole buffer, and the :%! filter.
    void vimAsTheReadmeSetsItUp()
    {
        QFETCH(QString, file);
        QFETCH(bool, formatted);
        // vim-tiny, which tools/install-deps.sh installs, is vim.tiny
        QString vim = QStandardPaths::findExecutable(QStringLiteral("vim"));
        if (vim.isEmpty())
            vim = QStandardPaths::findExecutable(QStringLiteral("vim.tiny"));
        QVERIFY2(!vim.isEmpty(), "vim is needed: tools/install-deps.sh installs vim-tiny");
        // What the editor must end up with: zabo-format's output for the file as it stands before
        // the edit.
        const Outcome expected =
            run(path(QStringLiteral("bin/zabo-format")),
                {QStringLiteral("--style"), QStringLiteral("file"), file}, QStringLiteral("project"));
        QVERIFY2(expected.exitCode == 0, describe(file, expected).constData());
        const QByteArray before = readAll(path(QStringLiteral("project/") + file));
        const QStringList lines = snippet(QStringLiteral("vim"));
        // The snippet has two lines: one "set ..." line and one filter command.
        QCOMPARE(lines.size(), 2);
        for (const QString &line : lines) {
            // Each line starts from the same text; otherwise the first line's edit would leave the
            // second nothing to change.
            write(QStringLiteral("project/") + file, before);
            // A "set" line only configures formatprg, so "normal gggqG" is added to format from
            // the first line (gg) to the last (G); any other line runs as it is.
            const QStringList commands = line.startsWith(QStringLiteral("set "))
                                             ? QStringList{"-c", line, "-c", "normal gggqG"}
                                             : QStringList{"-c", line};
            // -u NONE and -i NONE read no vimrc or viminfo, -N turns off compatible mode, -n uses
            // no swap file and -Es runs silent Ex mode; the final "-c wq" writes the file and
            // quits.
            const Outcome edited = run(vim,
                                       QStringList{"-u", "NONE", "-i", "NONE", "-N", "-n", "-Es"} + commands +
                                           QStringList{"-c", "wq", file},
                                       QStringLiteral("project"));
            QVERIFY2(edited.exitCode == 0, describe(line, edited).constData());
            const QByteArray after = readAll(path(QStringLiteral("project/") + file));
            // A row that must not be formatted has to come back byte for byte.
            QVERIFY2(after == (formatted ? expected.out : before), qPrintable(line));
            // For a formatted row this also requires the file to have changed, which fails if
            // zabo-format's output equalled the untidy text.
            QCOMPARE(after != before, formatted);
        }
    }

    // An ignore file that cannot be read stops the run, naming it, and an editor keeps its buffer.
    void aBrokenIgnoreFileLeavesTheBufferAsItWas()
    {
        // .zaboignore becomes a link to a readable file, so the refusal can only come from its
        // being a link.
        QVERIFY(QFile::remove(path(QStringLiteral("project/.zaboignore"))));
        QVERIFY(QFile::link(path(QStringLiteral("project/.indent.pro")),
                            path(QStringLiteral("project/.zaboignore"))));
        const QByteArray buffer = readAll(path(QStringLiteral("project/src/a.c")));
        // The file arrives on standard input, named by --stdin-name, as an editor sends its
        // buffer.
        const Outcome piped =
            run(path(QStringLiteral("bin/zabo-format")),
                {QStringLiteral("--style"), QStringLiteral("file"), QStringLiteral("--stdin-name"),
                 QStringLiteral("src/a.c"), QStringLiteral("-")},
                QStringLiteral("project"), buffer);
        // The run must stop with exit 2 and name the ignore file's problem on standard error.
        QVERIFY2(piped.exitCode == 2 && piped.err.contains(".zaboignore: a symbolic link"),
                 describe(QStringLiteral("zabo-format -"), piped).constData());
        // Standard output carries the buffer back unchanged, so an editor that replaces its text
        // with the output loses nothing.
        QCOMPARE(piped.out, buffer);
        // A tree run with the same ignore file must also stop with 2 and rewrite nothing.
        const Outcome tree = run(path(QStringLiteral("bin/zabo-format")),
                                 {QStringLiteral("--style"), QStringLiteral("file"),
                                  QStringLiteral("--in-place"), QStringLiteral("-r"), QStringLiteral(".")},
                                 QStringLiteral("project"));
        QVERIFY2(tree.exitCode == 2, describe(QStringLiteral("zabo-format -r"), tree).constData());
        QCOMPARE(readAll(path(QStringLiteral("project/src/a.c"))), buffer);
        verifyVendoredUntouched();
    }

    // The extension runs the command in a shell with ${file} filled in and the document on standard input.
    void vsCodeAsTheReadmeSetsItUp()
    {
        // The snippet is a fragment of a settings file, its lines without the enclosing braces;
        // adding the braces makes it one JSON object.
        const QByteArray fragment = snippet(QStringLiteral("vscode")).join('\n').toUtf8();
        QJsonParseError error;
        const QJsonDocument settings = QJsonDocument::fromJson('{' + fragment + '}', &error);
        QVERIFY2(!settings.isNull(), qPrintable(error.errorString()));
        // "customLocalFormatters.formatters" is a single key with a dot in it, not a nested path,
        // and must hold exactly one formatter.
        const QJsonArray formatters =
            settings.object().value(QStringLiteral("customLocalFormatters.formatters")).toArray();
        QCOMPARE(formatters.size(), 1);
        const QString command = formatters.first().toObject().value(QStringLiteral("command")).toString();
        // One ordinary file and one vendored file at the top of the project.
        for (const QString &file : {QStringLiteral("src/a.c"), QStringLiteral("third_party/z.c")}) {
            const QByteArray buffer = readAll(path(QStringLiteral("project/") + file));
            const Outcome expected =
                run(path(QStringLiteral("bin/zabo-format")),
                    {QStringLiteral("--style"), QStringLiteral("file"), file}, QStringLiteral("project"));
            // ${file} becomes the absolute path, such as "<scratch>/project/src/a.c".
            QString filled = command;
            filled.replace(QStringLiteral("${file}"), path(QStringLiteral("project/") + file));
            // The document goes to standard input, as the extension sends it.
            const Outcome outcome = shell(filled, QStringLiteral("project"), buffer);
            QVERIFY2(outcome.exitCode == 0, describe(filled, outcome).constData());
            // The vendored file must come back as it was; the other must match zabo-format's
            // output for that file.
            QCOMPARE(outcome.out, file.startsWith(QStringLiteral("third_party")) ? buffer : expected.out);
        }
    }
};

// QTEST_GUILESS_MAIN gives the test a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReadme)
#include "tst_readme.moc"
