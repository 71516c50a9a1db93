/*
 * Tests FormattingJob end to end. Each test builds a scratch directory holding a program folder
 * and a source folder, and queues dialog answers on RecordingPrompts. It then starts one of
 * IndentDirItemClick, IndentFileItemClick or IndentTreeItemClick. Afterwards it checks what was
 * asked, the messages shown, the folders opened, the script read as progress began, and the output
 * folder. Formatted output is compared with indentDirectly, which runs the same indent binary by
 * hand with the same options. The job's clock is pinned to Stamp so the output folder is
 * OutputName, and FAKE_INDENT_MODE steers the fake formatter at FAKE_INDENT_PATH.
 */
#include "CellTable.h"
#include "FormatterRun.h"
#include "FormattingJob.h"
#include "LineEnds.h"
#include "ScriptedPrompts.h"
#include "SmallFileSystem.h"
#include "StyleStore.h"
#include "TestFiles.h"
#include "UiText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Expected text of the first information question in the directory flow; the cancel test expects
// it to be the only entry in informationQuestions.
const QString DirectoryNotice = uiText("注意！本功能目前仅整理当前目录下可识别代码文件，不整理子目录");
// Expected folder-chooser prompt, recorded only once the directory notice has been confirmed.
const QString DirectoryPrompt = uiText("请选择基线目录");
// Expected title of the file dialog, compared with OpenFilesRequest::title.
const QString FileDialogTitle = uiText("请选择待格式化的程序源文件[可多选]");
// Question asked when the all-files filter is chosen; answering false ends the file job with
// nothing written.
const QString AllTypesWarning =
    uiText("选择全部类型文件时，如选择文件中存在二进制数据文件，将会导致转换失败、文件损坏和程序崩溃！"
           "确认要继续操作吗？");
// Sole message expected when the script cannot be written into the program directory.
const QString ScriptCreateFailed = uiText("批处理文件创建失败！");
// Message shown on success; many tests treat its absence, or any other message, as the job not
// completing.
const QString Completed = uiText("代码风格整理完成！稍后自动打开整理代码目录");

// Fixed instant returned by every clock the tests install, so the output folder name is known in
// advance.
const QDateTime Stamp(QDate(2016, 3, 5), QTime(9, 30, 7, 45));
// Output folder expected under the program directory for Stamp, spelled to the millisecond; it
// must change together with Stamp.
const QString OutputName = QStringLiteral("FormatFile20160305-093007045");

// Unspaced C text that any real indent run changes, so "result != Messy" proves formatting
// happened; unchanged Messy in an output folder marks an intact, unformatted copy.
const QByteArray Messy = "int main(int argc,char**argv){if(argc>1){return 1;}else{ for(int i=0;i<3;i++)"
                         "argc++; }\n/* a comment */ return 0;}\n";

// Parameter text of the recommended style; init resets m_parameterText to it before every test.
QString recommendedParameterText()
{
    return ParameterTextOf(recommendedStyle());
}

// Sees the script while the job runs: the progress display goes up once it has been written. Each
// progress update (one a copy, then the formatted files) can change the world under the running job.
class RecordingPrompts : public ScriptedPrompts
{
public:
    // Set by makeJob to the program directory plus "cmd.bat", the script the job writes and later
    // removes.
    QString scriptPath;
    // Snapshot of the script taken when progress begins, because tests then check that the file
    // itself no longer exists.
    QByteArray scriptSeen;
    // Optional hook called with the done count on each progress update, letting a test change
    // files mid-run.
    std::function<void(int done)> duringJob;

    // Reads the script before delegating, so the snapshot holds what the job wrote before showing
    // progress; the scripted display is then wrapped so duringJob sees every update.
    std::unique_ptr<ProgressDisplay> beginProgress(const QString &label, int total) override
    {
        scriptSeen = readAll(scriptPath);
        return std::make_unique<Progress>(ScriptedPrompts::beginProgress(label, total), duringJob);
    }

private:
    class Progress : public ProgressDisplay
    {
    public:
        Progress(std::unique_ptr<ProgressDisplay> shown, std::function<void(int)> hook)
            : m_shown(std::move(shown))
            , m_hook(std::move(hook))
        {}
        // Runs the hook before forwarding, so changes it makes are in place before the job
        // continues past this update; the scripted display's answer, such as a cancel set through
        // cancelAfterProgressUpdates, is returned unchanged.
        bool setProgress(int done, int total) override
        {
            if (m_hook)
                m_hook(done);
            return m_shown->setProgress(done, total);
        }

    private:
        // The wrapped display from ScriptedPrompts, owned here and destroyed with this wrapper.
        std::unique_ptr<ProgressDisplay> m_shown;
        std::function<void(int)> m_hook;
    };
};

using FileMap = QMap<QString, QByteArray>;

// Maps each top-level name in a directory to its contents, with hidden and system entries included
// and no recursion. QMap keeps keys sorted, so keys() compares by sort order: {"MAIN.C", "k.hpp",
// "x.test.c"} puts the upper-case name first.
FileMap filesIn(const QString &directory)
{
    FileMap files;
    const QDir dir(directory);
    for (const QString &name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        files.insert(name, readAll(dir.filePath(name)));
    return files;
}

} // namespace

// Each private slot is one QtTest case; init and cleanup give every case a fresh scratch tree,
// prompts and job.
class TestFormattingJob : public QObject
{
    Q_OBJECT

    QTemporaryDir m_formatterHome;
    // Path of the real indent, deployed once in initTestCase into m_formatterHome, which lives for
    // the whole run.
    QString m_indent;

    // Recreated per test; resetting it in cleanup deletes the whole scratch tree.
    std::unique_ptr<QTemporaryDir> m_scratch;
    // Names are appended directly, as in m_program + "cmd.bat", so the trailing slash is needed.
    QString m_program; // ends with '/'
    QString m_sources;
    // The job reads this through the lambda in its Context, so a test may change it after makeJob,
    // as the empty-parameter test does.
    QString m_parameterText;
    // Declared before m_job because the job holds a reference to *m_prompts; cleanup resets the
    // job first.
    std::unique_ptr<RecordingPrompts> m_prompts;
    std::unique_ptr<FormattingJob> m_job;
    // Raw byte paths made with open(); cleanup unlinks them before the scratch directory is
    // removed.
    QList<QByteArray> m_rawPaths; // undecodable names, which QTemporaryDir cannot see

    // Replaces both prompts and job, so answers queued before this call are lost; every test
    // queues after its last makeJob.
    void makeJob(const QString &program, const QString &formatter)
    {
        m_program = program;
        m_prompts = std::make_unique<RecordingPrompts>();
        m_prompts->scriptPath = program + "cmd.bat";
        m_job = std::make_unique<FormattingJob>(
            FormattingJob::Context{program, formatter, [this] { return m_parameterText; }}, *m_prompts);
        // Pins the clock so the output folder is OutputName.
        m_job->setClock([] { return Stamp; });
    }

    QString outputDirectory() const { return m_program + OutputName; }

    // Names are relative to m_sources and may include subfolders, which must already exist. A
    // failed QVERIFY here returns from this helper only; the calling test carries on but is
    // already marked failed.
    void writeSources(const QStringList &names, const QByteArray &content = Messy)
    {
        for (const QString &name : names)
            QVERIFY(writeAll(m_sources + "/" + name, content));
    }

    // What GNU indent itself makes of these files when typed by hand: the files, then the memo's
    // options ("-st" aside, which would send one file's text to the console), no backups, in the
    // working directory whose .indent.pro counts.
    FileMap indentDirectly(const FileMap &inputs) const
    {
        // A fresh temporary directory per call, so repeated names across calls never mix.
        QTemporaryDir dir;
        QStringList paths;
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it) {
            writeAll(dir.filePath(it.key()), it.value());
            paths.append(dir.filePath(it.key()));
        }
        // Splits on single spaces only, so an option whose value needs quoting cannot be
        // expressed; empty text gives no options.
        QStringList options = m_parameterText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        options.removeAll(QStringLiteral("-st"));
        QProcess indent;
        // Standard input comes from the null device, so indent can never sit waiting for typed
        // input.
        indent.setStandardInputFile(QProcess::nullDevice());
        // Environment copied from the test process, with only VERSION_CONTROL overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VERSION_CONTROL", "none");
        indent.setProcessEnvironment(environment);
        // The working directory is inherited, not set, so a test that plants .indent.pro must
        // change into that directory before calling this, as optionsFormatExactlyAsIndentReadsThem
        // does.
        indent.start(m_indent, paths + options);
        // Waits without a time limit and ignores the exit status; files are read back either way,
        // so a run indent refuses yields the inputs unchanged.
        indent.waitForFinished(-1);
        FileMap outputs;
        for (auto it = inputs.cbegin(); it != inputs.cend(); ++it)
            outputs.insert(it.key(), readAll(dir.filePath(it.key())));
        return outputs;
    }

    // Any entry beginning "FormatFile" in the program directory; an empty list proves no output
    // folder was made.
    QStringList outputs() const { return QDir(m_program).entryList({"FormatFile*"}, QDir::AllEntries); }
    bool scriptExists() const { return QFileInfo::exists(m_program + "cmd.bat"); }
    // Splits on LF and drops empty lines, so a CRLF script would leave '\r' at line ends; the
    // directory test checks for '\r' separately.
    QStringList scriptLines() const
    {
        return QString::fromUtf8(m_prompts->scriptSeen).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        // An empty path means the formatter could not be deployed, and every test would be
        // meaningless.
        m_indent = deployedFormatter(m_formatterHome.path());
        QVERIFY(!m_indent.isEmpty());
    }

    void init()
    {
        // Tests set FAKE_INDENT_MODE with qputenv and never unset it, so it is cleared here before
        // each test.
        qunsetenv("FAKE_INDENT_MODE");
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_scratch->path()).mkdir("program"));
        QVERIFY(QDir(m_scratch->path()).mkdir("src"));
        m_sources = m_scratch->filePath("src");
        m_parameterText = recommendedParameterText();
        // Every test starts with the real indent; tests needing the fake or another path call
        // makeJob again.
        makeJob(m_scratch->filePath("program") + "/", m_indent);
    }

    void cleanup()
    {
        // Raw paths go first, while their directories still exist.
        for (const QByteArray &raw : std::as_const(m_rawPaths))
            ::unlink(raw.constData());
        m_rawPaths.clear();
        // Job before prompts, since the job refers to the prompts; scratch last, after nothing
        // refers to its paths.
        m_job.reset();
        m_prompts.reset();
        m_scratch.reset();
    }

    // directoryJob picks the directory flow (notice, then folder chooser) or the file flow (file
    // dialog, then the all-types warning); step is the dialog at which the user backs out.
    void cancellingAtAnyDialogLeavesNoTrace_data()
    {
        QTest::addColumn<bool>("directoryJob");
        QTest::addColumn<int>("step");
        QTest::newRow("directory notice") << true << 0;
        QTest::newRow("folder chooser") << true << 1;
        QTest::newRow("file dialog") << false << 0;
        QTest::newRow("every-type warning") << false << 1;
    }

    void cancellingAtAnyDialogLeavesNoTrace()
    {
        QFETCH(bool, directoryJob);
        QFETCH(int, step);
        writeSources({"a.c"});
        if (directoryJob) {
            // Step 0 declines the notice; step 1 accepts it and queues no folder, so the chooser
            // comes back empty.
            m_prompts->queueOkCancel(step != 0);
            m_job->IndentDirItemClick();
            QCOMPARE(m_prompts->informationQuestions, QStringList{DirectoryNotice});
            QCOMPARE(m_prompts->directoryPrompts, step == 0 ? QStringList() : QStringList{DirectoryPrompt});
        } else {
            // For step 0 nothing is queued, so the file dialog returns no selection; step 1 picks
            // a file under the all-files filter and then refuses the warning.
            if (step == 1) {
                m_prompts->queueFiles({m_sources + "/a.c"}, FormattingJob::allFilesFilter());
                m_prompts->queueAnswer(false);
            }
            m_job->IndentFileItemClick();
            QCOMPARE(m_prompts->questions, step == 0 ? QStringList() : QStringList{AllTypesWarning});
        }
        // Whichever dialog was cancelled, nothing may show: no message, no opened folder, no
        // script and no output folder.
        QVERIFY(m_prompts->messages.isEmpty());
        QVERIFY(m_prompts->openedFolders.isEmpty());
        QVERIFY(!scriptExists());
        QVERIFY(outputs().isEmpty());
    }

    // Picking under the all-files filter and confirming the warning shows the one file request and
    // completes.
    void theFileDialogOffersSourcesAndEveryType()
    {
        writeSources({"a.c"});
        m_prompts->queueFiles({m_sources + "/a.c"}, FormattingJob::allFilesFilter());
        m_prompts->queueAnswer(true);
        m_job->IndentFileItemClick();
        QCOMPARE(m_prompts->fileRequests.size(), 1);
        const DesktopPrompts::OpenFilesRequest &request = m_prompts->fileRequests.first();
        QCOMPARE(request.title, FileDialogTitle);
        QCOMPARE(request.initialDirectory, m_program);
        // The source-types filter must come first and the all-files filter second.
        QCOMPARE(request.filters,
                 (QStringList{uiText("支持文件类型 (*.c *.h *.cpp *.hpp)"), uiText("所有文件 (*)")}));
        QCOMPARE(m_prompts->questions, QStringList{AllTypesWarning});
        QCOMPARE(m_prompts->messages, QStringList{Completed});
    }

    // The same refusal is expected from both flows.
    void anUnwritableProgramDirectoryOnlySaysSo_data()
    {
        QTest::addColumn<bool>("directoryJob");
        QTest::newRow("directory job") << true;
        QTest::newRow("file job") << false;
    }

    void anUnwritableProgramDirectoryOnlySaysSo()
    {
        QFETCH(bool, directoryJob);
        writeSources({"a.c"});
        // The program directory is replaced by one the job cannot write into, via the
        // unwritablePath helper.
        makeJob(unwritablePath(m_scratch->path(), "program") + "/", m_indent);
        if (directoryJob) {
            m_prompts->queueDirectory(m_sources);
            m_job->IndentDirItemClick();
        } else {
            m_prompts->queueFiles({m_sources + "/a.c"});
            m_job->IndentFileItemClick();
        }
        // The only outcome is the script failure message: no progress display, no opened folder,
        // and the source left as it was.
        QCOMPARE(m_prompts->messages, QStringList{ScriptCreateFailed});
        QVERIFY(m_prompts->openedFolders.isEmpty());
        QVERIFY(m_prompts->progressLabels.isEmpty());
        QCOMPARE(readAll(m_sources + "/a.c"), Messy);
    }

    // The program directory is three levels that do not exist yet; the first job must create them
    // all.
    void aMissingOutputBaseIsMadeByTheFirstJob()
    {
        writeSources({"a.c"});
        const QString base = m_scratch->filePath("home/Documents/Zabo");
        makeJob(base + "/", m_indent);
        m_prompts->queueFiles({m_sources + "/a.c"});
        m_job->IndentFileItemClick();

        QCOMPARE(m_prompts->messages, QStringList{Completed});
        QCOMPARE(m_prompts->openedFolders, QStringList{outputDirectory()});
        QCOMPARE(filesIn(outputDirectory()).keys(), QStringList{"a.c"});
        // The base holds only the output folder, with no script left beside it.
        QCOMPARE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{OutputName});
    }

    void theDirectoryJobCopiesSourcesByExtensionAndFormatsThem()
    {
        // Only lower-case .c, .h, .cpp and .hpp files at the top level qualify: b.C, e.hpp.bak,
        // f.txt and sub/g.c are all left out.
        writeSources({"a.c", "b.C", "c.cpp", "d.h", "e.hpp.bak", "f.txt"});
        QVERIFY(QDir(m_sources).mkdir("sub"));
        writeSources({"sub/g.c"});
        // A stale CRLF script already exists; the exact line comparison and the '\r' check show
        // the job overwrites it instead of appending.
        writeAll(m_program + "cmd.bat", "leftover from an interrupted run\r\n");
        const FileMap before = filesIn(m_sources);

        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        const QString out = outputDirectory();
        // The copies come out as a.c, d.h, c.cpp, grouped by extension and not by name; the last
        // line is the quoted formatter, the quoted glob over the output folder, then the unquoted
        // parameter text.
        QCOMPARE(scriptLines(), (QStringList{
                                    "mkdir \"" + out + "\"",
                                    "copy \"" + m_sources + "/a.c\" \"" + out + "\"",
                                    "copy \"" + m_sources + "/d.h\" \"" + out + "\"",
                                    "copy \"" + m_sources + "/c.cpp\" \"" + out + "\"",
                                    "\"" + m_indent + "\" \"" + out + "/*.*\" " + m_parameterText,
                                }));
        QVERIFY(!m_prompts->scriptSeen.contains('\r'));
        QVERIFY(!scriptExists());
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        QCOMPARE(m_prompts->openedFolders, QStringList{out});
        QCOMPARE(m_prompts->progressLabels.size(), 1);
        // At least one update per copy (three here) must reach the progress display.
        QVERIFY(m_prompts->progressUpdates >= 3);

        const FileMap result = filesIn(out);
        QCOMPARE(result.keys(), (QStringList{"a.c", "c.cpp", "d.h"}));
        // Formatting the copies must give exactly what indent gives when run by hand on the same
        // files.
        QCOMPARE(result, indentDirectly({{"a.c", Messy}, {"c.cpp", Messy}, {"d.h", Messy}}));
        QVERIFY(result.value("a.c") != Messy);
        QCOMPARE(filesIn(m_sources), before);
    }

    // The file job copies what was picked, whatever the extension's case, so MAIN.C is kept
    // although the directory job would skip it.
    void theFileJobCopiesWhatWasPickedAndKeepsEveryCopy()
    {
        writeSources({"x.test.c", "MAIN.C", "k.hpp"});
        const FileMap before = filesIn(m_sources);
        m_prompts->queueFiles({m_sources + "/x.test.c", m_sources + "/MAIN.C", m_sources + "/k.hpp"},
                              FormattingJob::sourceFilesFilter());
        m_job->IndentFileItemClick();

        const QString out = outputDirectory();
        // Element 0 is the mkdir line, so elements 1 to 3 are the copies, in the order picked and
        // not sorted.
        QCOMPARE(scriptLines().mid(1, 3), (QStringList{"copy \"" + m_sources + "/x.test.c\" \"" + out + "\"",
                                                       "copy \"" + m_sources + "/MAIN.C\" \"" + out + "\"",
                                                       "copy \"" + m_sources + "/k.hpp\" \"" + out + "\""}));
        // The source-types filter asks no all-types question.
        QVERIFY(m_prompts->questions.isEmpty());
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        // a picked MAIN.C was copied in by the job, so the clean-up leaves it
        const FileMap result = filesIn(out);
        QCOMPARE(result.keys(), (QStringList{"MAIN.C", "k.hpp", "x.test.c"}));
        QCOMPARE(result, indentDirectly({{"x.test.c", Messy}, {"MAIN.C", Messy}, {"k.hpp", Messy}}));
        QCOMPARE(filesIn(m_sources), before);
        QVERIFY(!scriptExists());
    }

    void anEmptyParameterTextEndsTheFormatterLineInABlank()
    {
        // Cleared after init's makeJob; the job still sees it through the Context lambda.
        m_parameterText.clear();
        writeSources({"a.c"});
        m_prompts->queueFiles({m_sources + "/a.c"});
        m_job->IndentFileItemClick();
        // With no options, the formatter line ends with the closing quote of the glob, a space,
        // and a newline.
        QVERIFY(m_prompts->scriptSeen.endsWith("\" \"" + outputDirectory().toUtf8() + "/*.*\" \n"));
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"a.c", Messy}}));
    }

    // The clock must be read exactly once, and before the directory notice or chooser is shown.
    void theTimeStampIsTakenBeforeAnyDialog()
    {
        writeSources({"a.c"});
        int readings = 0;
        bool beforeDialogs = false;
        // Records whether any dialog had been shown at the moment of reading.
        m_job->setClock([&] {
            ++readings;
            beforeDialogs =
                m_prompts->informationQuestions.isEmpty() && m_prompts->directoryPrompts.isEmpty();
            return Stamp;
        });
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(readings, 1);
        QVERIFY(beforeDialogs);
        QCOMPARE(outputs(), QStringList{OutputName});
    }

    // The program directory name holds non-ASCII characters and a space, and the sources have
    // non-ASCII names.
    void nonAsciiPathsWork()
    {
        const QString program = m_scratch->filePath(uiText("程序 目录")) + "/";
        const QString sources = m_scratch->filePath(uiText("源码"));
        QVERIFY(QDir().mkdir(program) && QDir().mkdir(sources));
        m_sources = sources;
        makeJob(program, m_indent);
        writeSources({uiText("主程序.c"), uiText("头文件.h")});
        m_prompts->queueDirectory(sources);
        m_job->IndentDirItemClick();
        // The script is compared as UTF-8 bytes, so the job must write non-ASCII paths in that
        // encoding.
        QVERIFY(m_prompts->scriptSeen.contains(("copy \"" + sources + uiText("/主程序.c\"")).toUtf8()));
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        QCOMPARE(filesIn(outputDirectory()),
                 indentDirectly({{uiText("主程序.c"), Messy}, {uiText("头文件.h"), Messy}}));
    }

    // name is the raw on-disk name. processed rows carry shell or batch metacharacters and must
    // still be copied and formatted. The others (double quote, control characters, bytes that are
    // not UTF-8) must be refused with a message.
    void hostileNames_data()
    {
        QTest::addColumn<QByteArray>("name"); // raw bytes on disk
        QTest::addColumn<bool>("processed");
        QTest::newRow("command substitution") << QByteArray("$(touch pwned).c") << true;
        QTest::newRow("backquotes") << QByteArray("`touch pwned`.c") << true;
        QTest::newRow("separators") << QByteArray("a;touch pwned&b|c.c") << true;
        QTest::newRow("leading dash") << QByteArray("-rf.c") << true;
        QTest::newRow("wildcards") << QByteArray("*?[x].c") << true;
        QTest::newRow("blanks and quote") << QByteArray("it's a file.c") << true;
        QTest::newRow("percent and backslash") << QByteArray("%PATH%\\x.c") << true;
        QTest::newRow("hidden") << QByteArray(".hidden.c") << true;
        QTest::newRow("double quote") << QByteArray("a\" \"b.c") << false;
        QTest::newRow("line feed") << QByteArray("a\nrm -rf x.c") << false;
        QTest::newRow("carriage return") << QByteArray("a\r.c") << false;
        QTest::newRow("tab") << QByteArray("a\tb.c") << false;
        QTest::newRow("escape sequence") << QByteArray("a\x1b[2J.c") << false;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9.c") << false;
    }

    void hostileNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, processed);
        writeSources({"ok.c"});
        // The path is built from bytes, because a name like "caf\xe9.c" has no QString form that
        // round-trips.
        const QByteArray raw = QFile::encodeName(m_sources) + '/' + name;
        // O_EXCL makes the test fail if such an entry already exists, instead of silently reusing
        // it.
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, Messy.constData(), size_t(Messy.size())), ssize_t(Messy.size()));
        ::close(fd);
        // Recorded so cleanup can unlink a file that QTemporaryDir cannot remove.
        m_rawPaths.append(raw);
        // The key filesIn will list this entry under.
        const QString listedName = QFile::decodeName(name);

        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        // No "pwned" file anywhere the command could have run: neither the sources, the program
        // directory nor the working directory.
        QVERIFY(!QFileInfo::exists(m_sources + "/pwned") && !QFileInfo::exists(m_program + "pwned"));
        QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/pwned"));
        QVERIFY(!scriptExists());
        // Exactly one message in either case: completion, or one refusal naming the problem.
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        if (processed) {
            QCOMPARE(message, Completed);
            QCOMPARE(filesIn(outputDirectory()), indentDirectly({{listedName, Messy}, {"ok.c", Messy}}));
        } else {
            QVERIFY(message != Completed);
            QVERIFY2(message.contains(uiText("无法安全处理")), qPrintable(message));
            // A refused name must not reach the script at all, not even quoted.
            QVERIFY(!m_prompts->scriptSeen.contains(name));
            // Refusing one file still lets the other be copied and formatted, but no folder is
            // opened.
            QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"ok.c", Messy}}));
            QVERIFY(m_prompts->openedFolders.isEmpty());
        }
        QCOMPARE(readAll(m_sources + "/ok.c"), Messy);
        // The hostile source must still hold Messy; Messy is well under 512 bytes, so one read
        // gets all of it.
        const int check = ::open(raw.constData(), O_RDONLY);
        QVERIFY(check >= 0);
        char buffer[512];
        const ssize_t size = ::read(check, buffer, sizeof buffer);
        ::close(check);
        QCOMPARE(QByteArray(buffer, int(size)), Messy);
    }

    // The same name with a double quote and a line feed is placed at the chosen directory, the
    // program directory, or the formatter path.
    void unsafeDirectoriesStopTheJobBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("chosen directory") << "chosen";
        QTest::newRow("program directory") << "program";
        QTest::newRow("formatter path") << "formatter";
    }

    void unsafeDirectoriesStopTheJobBeforeAnythingIsWritten()
    {
        QFETCH(QString, where);
        // A directory whose name embeds a double quote and a line feed, holding a source of its
        // own.
        const QString hostile = m_scratch->filePath("a\"\nb");
        QVERIFY(QDir().mkdir(hostile));
        writeAll(hostile + "/a.c", Messy);
        writeSources({"a.c"});
        if (where == "program")
            makeJob(hostile + "/", m_indent);
        if (where == "formatter")
            makeJob(m_program, hostile + "/indent");
        // Only the "chosen" row picks the hostile directory; the other rows pick the ordinary
        // sources.
        m_prompts->queueDirectory(where == "chosen" ? hostile : m_sources);
        m_job->IndentDirItemClick();
        // One message carrying the expected wording, shown before any progress, script or output
        // folder.
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages.first() != Completed);
        QVERIFY2(m_prompts->messages.first().contains(uiText("双引号")),
                 qPrintable(m_prompts->messages.first()));
        QVERIFY(m_prompts->progressLabels.isEmpty());
        QVERIFY(!scriptExists());
        QVERIFY(outputs().isEmpty());
        // Nothing is added inside the hostile directory, including in the row that uses it as the
        // program directory.
        QCOMPARE(QDir(hostile).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.c"});
    }

    // Two picks share the name a.c: the second is named in the message, the first is kept, and
    // nothing is opened.
    void twoPickedFilesWithOneNameAreNotMerged()
    {
        QVERIFY(QDir(m_sources).mkdir("one") && QDir(m_sources).mkdir("two"));
        writeSources({"one/a.c", "two/b.c"});
        writeAll(m_sources + "/two/a.c", "int other;\n");
        m_prompts->queueFiles({m_sources + "/one/a.c", m_sources + "/two/a.c", m_sources + "/two/b.c"});
        m_job->IndentFileItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY(message.contains(m_sources + "/two/a.c"));
        QVERIFY(message.contains(uiText("同名")));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        // The output's a.c comes from one/a.c (Messy), not from two/a.c, so the first pick wins.
        QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"a.c", Messy}, {"b.c", Messy}}));
    }

    void aDirectoryWithoutSourcesSaysSo()
    {
        // MAIN.C does not count for the directory job, so this folder holds no recognised source.
        writeSources({"notes.txt", "MAIN.C"});
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        // The exact message is expected, and nothing is written or shown beyond it.
        QCOMPARE(
            m_prompts->messages,
            QStringList{uiText("所选目录中没有找到可识别的代码文件（.c、.h、.cpp、.hpp），未进行整理。")});
        QVERIFY(m_prompts->progressLabels.isEmpty());
        QVERIFY(!scriptExists());
        QVERIFY(outputs().isEmpty());
    }

    // A subdirectory whose name has a source extension is named in the message instead of being
    // copied, and the real a.c is still formatted.
    void aSubdirectoryNamedLikeASourceIsNamedNotCopied()
    {
        writeSources({"a.c"});
        QVERIFY(QDir(m_sources).mkdir("folder.c"));
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY(m_prompts->messages.first().contains(m_sources + "/folder.c"));
        QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"a.c", Messy}}));
    }

    // formatter is "fake", "real" or "missing"; mode sets FAKE_INDENT_MODE for the fake. Every row
    // expects both file names in the message, and every row but "exit 2" also expects the general
    // failure wording, because exit status 2 is reported differently.
    void formatterFailuresAreReported_data()
    {
        QTest::addColumn<QString>("formatter"); // "fake" or "real"
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("parameterText");
        QTest::addColumn<QStringList>("expectedInMessage");
        const QStringList failed = {uiText("整理失败"), "a.c", "b.c"};
        QTest::newRow("exit 1") << "fake" << QByteArray("exit:1") << "-kr "
                                << failed + QStringList{"fake indent: failed on", uiText("退出状态 1")};
        QTest::newRow("exit 4") << "fake" << QByteArray("exit:4") << "-kr "
                                << failed + QStringList{uiText("退出状态 4")};
        QTest::newRow("exit 2") << "fake" << QByteArray("exit:2") << "-kr "
                                << QStringList{uiText("退出状态 2"), "a.c", "b.c"};
        QTest::newRow("crash") << "fake" << QByteArray("crash") << "-kr "
                               << failed + QStringList{uiText("异常终止")};
        QTest::newRow("output without end") << "fake" << QByteArray("flood") << "-kr "
                                            << failed + QStringList{uiText("输出超过了输入的 32 倍")};
        QTest::newRow("missing formatter")
            << "missing" << QByteArray() << "-kr " << failed + QStringList{uiText("无法启动")};
        QTest::newRow("unknown option")
            << "real" << QByteArray() << "-kr -xyz " << failed + QStringList{"unknown option", "-xyz"};
    }

    // The job runs over a.c and b.c, and each row's expected fragments must all be found in the
    // single message.
    void formatterFailuresAreReported()
    {
        QFETCH(QString, formatter);
        QFETCH(QByteArray, mode);
        QFETCH(QString, parameterText);
        QFETCH(QStringList, expectedInMessage);
        // Left unset for the real and missing rows; init has already cleared it.
        if (!mode.isEmpty())
            qputenv("FAKE_INDENT_MODE", mode);
        m_parameterText = parameterText;
        // "missing" points the job at a path in scratch that does not exist.
        if (formatter != "real")
            makeJob(m_program,
                    formatter == "fake" ? QStringLiteral(FAKE_INDENT_PATH) : m_scratch->filePath("none"));
        writeSources({"a.c", "b.c"});
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY(message != Completed);
        for (const QString &expected : expectedInMessage)
            QVERIFY2(message.contains(expected), qPrintable(expected + " not in: " + message));
        // The message names the output folder, so the user can find what was left.
        QVERIFY(message.contains(outputDirectory()));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        QVERIFY(!scriptExists());
        // Sources are untouched whatever the formatter did.
        QCOMPARE(filesIn(m_sources), (FileMap{{"a.c", Messy}, {"b.c", Messy}}));
        // What was made stays: the copies, as the formatter left them.
        const FileMap expected = formatter == "real" ? indentDirectly({{"a.c", Messy}, {"b.c", Messy}})
                                                     : FileMap{{"a.c", Messy}, {"b.c", Messy}};
        QCOMPARE(filesIn(outputDirectory()), expected);
    }

    // indent exits with status 2 on the broken file: the message names it with indent's own text,
    // and the other file is still formatted.
    void aFileThatDoesNotParseCleanlyIsAWarning()
    {
        const QByteArray broken = "int main(){ if (\n";
        writeSources({"a.c"});
        writeSources({"broken.c"}, broken);
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains(uiText("退出状态 2")) && message.contains("broken.c"), qPrintable(message));
        QVERIFY(message.contains("Unexpected end of file"));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        // The output matches a hand run, which also leaves broken.c as indent left it, and the
        // source of broken.c is untouched.
        QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"a.c", Messy}, {"broken.c", broken}}));
        QCOMPARE(readAll(m_sources + "/broken.c"), broken);
    }

    // Output on standard error alone, from the fake, still ends in the completion message.
    void aStandardErrorMessageAloneIsNoFailure()
    {
        qputenv("FAKE_INDENT_MODE", "stderr");
        makeJob(m_program, QStringLiteral(FAKE_INDENT_PATH));
        writeSources({"a.c"});
        m_prompts->queueFiles({m_sources + "/a.c"});
        m_job->IndentFileItemClick();
        QCOMPARE(m_prompts->messages, QStringList{Completed});
    }

    // cancelAfter counts progress updates. With one update per copy, 1 stops after the first of
    // three copies; 5 comes after all three copies, while the hanging fake formats.
    void cancellingStopsTheRemainingWork_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<QString>("summary");
        QTest::newRow("while copying")
            << QByteArray("ok") << 1 << uiText("已复制 1/3 个文件，尚未开始整理。");
        QTest::newRow("while formatting")
            << QByteArray("hang") << 5 << uiText("已复制 3/3 个文件，已整理 0/3 个文件");
    }

    // The cancel message begins with the cancelled wording and carries the row's copy and format
    // summary; no folder is opened and no script is left.
    void cancellingStopsTheRemainingWork()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, cancelAfter);
        QFETCH(QString, summary);
        qputenv("FAKE_INDENT_MODE", mode);
        makeJob(m_program, QStringLiteral(FAKE_INDENT_PATH));
        writeSources({"a.c", "b.c", "c.c"});
        m_prompts->cancelAfterProgressUpdates = cancelAfter;
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.startsWith(uiText("已取消")) && message.contains(summary), qPrintable(message));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        QVERIFY(!scriptExists());
        QCOMPARE(filesIn(m_sources), (FileMap{{"a.c", Messy}, {"b.c", Messy}, {"c.c", Messy}}));
    }

    // Many batches over many files: the same result as one indent run.
    void aLargeJobGivesTheSameResult()
    {
        FileMap inputs;
        // Ninety uniquely named files f00 to f89; i % 3 picks the extension, so f00 is .h, f01 is
        // .c and f03 is .h.
        for (int i = 0; i < 90; ++i) {
            const QString name =
                QStringLiteral("f%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 3 ? "c" : "h");
            // A distinct line per file, so any mix-up between files would show in the comparison.
            const QByteArray content =
                Messy + "int v" + QByteArray::number(i) + "=" + QByteArray::number(i) + ";\n";
            writeSources({name}, content);
            inputs.insert(name, content);
        }
        // One broken file adds the exit-2 warning without turning the run into a failure.
        writeSources({"broken.c"}, "int main(){ if (\n");
        inputs.insert("broken.c", "int main(){ if (\n");
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains("broken.c") && message.contains(uiText("退出状态 2")), qPrintable(message));
        // The warning must not bring in the failure wording.
        QVERIFY(!message.contains(uiText("失败")));
        // Split over many indent runs or not, the output must equal one hand run over all 91
        // files.
        QCOMPARE(filesIn(outputDirectory()), indentDirectly(inputs));
        QCOMPARE(filesIn(m_sources), inputs);
        QVERIFY(!scriptExists());
    }

    void cancellingALargeJobStopsCopyingAndFormatting()
    {
        qputenv("FAKE_INDENT_MODE", "hang");
        makeJob(m_program, QStringLiteral(FAKE_INDENT_PATH));
        FileMap inputs;
        // Two hundred files with no padding in the names; a cancel after 3 updates lands while
        // copying.
        for (int i = 0; i < 200; ++i) {
            const QString name = QStringLiteral("f%1.c").arg(i);
            writeSources({name});
            inputs.insert(name, Messy);
        }
        m_prompts->cancelAfterProgressUpdates = 3;
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.startsWith(uiText("已取消")), qPrintable(message));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        QVERIFY(!scriptExists());
        QCOMPARE(filesIn(m_sources), inputs);
        const FileMap made = filesIn(outputDirectory());
        // Whatever number of copies exist, each is still Messy, because the hanging fake formats
        // nothing.
        for (auto it = made.cbegin(); it != made.cend(); ++it)
            QCOMPARE(it.value(), Messy);
    }

    void optionsFormatExactlyAsIndentReadsThem_data()
    {
        // fileCount matters for -st, which acts differently on one file and on many; profile, if
        // set, becomes .indent.pro in the working directory; clean is false where indent refuses
        // the options.
        QTest::addColumn<QString>("parameterText");
        QTest::addColumn<int>("fileCount");
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("clean");

        QTest::newRow("recommended on tabs") << recommendedParameterText() << 2 << QByteArray() << true;
        QTest::newRow("-T before -ut") << "-nut -T -ut -i8 " << 2 << QByteArray() << true;
        QTest::newRow("-st with one file") << "-kr -st " << 1 << QByteArray() << true;
        QTest::newRow("-st with many files") << "-kr -st " << 3 << QByteArray() << true;
        QTest::newRow("-gnu with -i4") << "-gnu -i4 " << 2 << QByteArray() << true;
        QTest::newRow("-bl with -br") << "-bl -br " << 2 << QByteArray() << true;
        QTest::newRow("profile read") << "-kr " << 2 << QByteArray("-i8 -bl\n") << true;
        QTest::newRow("profile ignored with -npro") << "-kr -npro " << 2 << QByteArray("-i8 -bl\n") << true;
        QTest::newRow("-T last") << "-kr -T " << 2 << QByteArray() << false;
    }

    void optionsFormatExactlyAsIndentReadsThem()
    {
        QFETCH(QString, parameterText);
        QFETCH(int, fileCount);
        QFETCH(QByteArray, profile);
        QFETCH(bool, clean);

        // Tabbed input, so the tab options visibly change the result.
        const QByteArray tabbed = "struct s {\n\tint a;\n\t\tchar *b;\n};\n" + Messy + "\tint t;\n";
        FileMap inputs;
        for (int i = 0; i < fileCount; ++i) {
            const QString name = QStringLiteral("f%1.c").arg(i);
            writeSources({name}, tabbed);
            inputs.insert(name, tabbed);
        }
        // Restored after the job and the hand run, which both read .indent.pro from the current
        // directory.
        const QString workingDirectory = QDir::currentPath();
        if (!profile.isEmpty()) {
            QVERIFY(QDir::setCurrent(m_scratch->path()));
            QVERIFY(writeAll(m_scratch->filePath(".indent.pro"), profile));
        }
        m_parameterText = parameterText;
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        // The hand run must happen before the working directory is restored, so it reads the same
        // profile as the job.
        const FileMap direct = indentDirectly(inputs);
        QDir::setCurrent(workingDirectory);

        if (clean) {
            QCOMPARE(m_prompts->messages, QStringList{Completed});
            QCOMPARE(filesIn(outputDirectory()), direct);
            // Proves the options changed something, so equal outputs are not just untouched
            // copies.
            QVERIFY(direct != inputs);
        } else {
            // a bare -T last finds no type name: indent refuses, and the job says so
            QCOMPARE(m_prompts->messages.size(), 1);
            QVERIFY2(m_prompts->messages.first().contains("missing argument to parameter T"),
                     qPrintable(m_prompts->messages.first()));
            QVERIFY(m_prompts->openedFolders.isEmpty());
            // The refused run leaves the copies exactly as copied.
            QCOMPARE(filesIn(outputDirectory()), inputs);
        }
    }

    // Files picked under the all-files filter, notes.txt included, are copied and handed to indent
    // like any source.
    void filesPickedAsAllFilesAreKept()
    {
        writeSources({"a.c"});
        QVERIFY(writeAll(m_sources + "/notes.txt", "some notes\n"));
        m_prompts->queueFiles({m_sources + "/a.c", m_sources + "/notes.txt"},
                              FormattingJob::allFilesFilter());
        m_prompts->queueAnswer(true);
        m_job->IndentFileItemClick();
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        const FileMap result = filesIn(outputDirectory());
        QCOMPARE(result.keys(), (QStringList{"a.c", "notes.txt"}));
        QCOMPARE(result, indentDirectly({{"a.c", Messy}, {"notes.txt", "some notes\n"}}));
    }

    void aFormatterThatDiesMidWriteLeavesIntactCopies()
    {
        // The fake cuts a file and then crashes; the message names the abnormal end.
        qputenv("FAKE_INDENT_MODE", "cut-and-crash");
        makeJob(m_program, QStringLiteral(FAKE_INDENT_PATH));
        writeSources({"a.c", "b.c", "c.h"});
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().contains(uiText("indent 异常终止")),
                 qPrintable(m_prompts->messages.first()));
        // Every output file still equals its source, so no cut file replaced a copy.
        QCOMPARE(filesIn(outputDirectory()), (FileMap{{"a.c", Messy}, {"b.c", Messy}, {"c.h", Messy}}));
    }

    // Cancel at several moments: copying, as the formatter starts, while it runs. Every file left is
    // then either formatted completely or an intact copy, and the message counts what is formatted.
    void cancellingABigJobLeavesNoCutFile_data()
    {
        // With 300 files and one update per copy: 150 lands mid-copy, 301 just after the last
        // copy, and 304 and 310 later into formatting.
        QTest::addColumn<int>("cancelAfter");
        QTest::newRow("while copying") << 150;
        QTest::newRow("as formatting starts") << 301;
        QTest::newRow("while formatting") << 304;
        QTest::newRow("late in formatting") << 310;
    }

    void cancellingABigJobLeavesNoCutFile()
    {
        QFETCH(int, cancelAfter);
        FileMap inputs;
        QByteArray big;
        // Each file is sixty copies of Messy plus a unique line, large enough for a cancel to land
        // mid-run.
        for (int i = 0; i < 60; ++i)
            big += Messy;
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("f%1.c").arg(i, 3, 10, QLatin1Char('0'));
            const QByteArray content = big + "int v" + QByteArray::number(i) + ";\n";
            writeSources({name}, content);
            inputs.insert(name, content);
        }
        // Computed up front, so each output file can be checked against it.
        const FileMap formatted = indentDirectly(inputs);
        m_prompts->cancelAfterProgressUpdates = cancelAfter;
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        const FileMap made = filesIn(outputDirectory());
        int formattedCount = 0;
        // Each output file must equal either its formatted form or its input, and formatted ones
        // are counted.
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            QVERIFY2(it.value() == formatted.value(it.key()) || it.value() == inputs.value(it.key()),
                     qPrintable(it.key()));
            formattedCount += it.value() == formatted.value(it.key()) ? 1 : 0;
        }
        if (message.startsWith(uiText("已取消"))) {
            // "Not yet started" must mean nothing was formatted; otherwise the message must give
            // the formatted count out of the files made.
            if (message.contains(uiText("尚未开始整理")))
                QCOMPARE(formattedCount, 0);
            else
                QVERIFY2(message.contains(uiText("已整理 %1/%2 个文件").arg(formattedCount).arg(made.size())),
                         qPrintable(message + QStringLiteral(" / formatted: %1").arg(formattedCount)));
        } else {
            // the formatter finished before the cancel came
            QCOMPARE(message, Completed);
            QCOMPARE(made, formatted);
        }
        // The sources are unchanged in every row.
        QCOMPARE(filesIn(m_sources), inputs);
    }

    void anUnreadableChosenDirectorySaysSo()
    {
        writeSources({"a.c"});
        // Keeps the scratch path reachable while the sources folder loses every permission.
        QVERIFY(makeReachable(m_scratch->path()));
        QVERIFY(QFile::setPermissions(m_sources, QFileDevice::Permissions()));
        m_prompts->queueDirectory(m_sources);
        {
            // The job runs only inside this scope; the permissions are restored after it, so
            // cleanup can delete the folder.
            const UnprivilegedScope user;
            m_job->IndentDirItemClick();
        }
        QVERIFY(QFile::setPermissions(m_sources, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner));
        // Exact message with the chosen path, and no output folder.
        QCOMPARE(m_prompts->messages, QStringList{uiText("无法读取所选目录：\n") + m_sources});
        QVERIFY(outputs().isEmpty());
    }

    void whenNoFileManagerOpensTheOutputTheUserIsToldWhereItIs()
    {
        writeSources({"a.c"});
        // Opening the folder is still attempted and recorded, then a second message gives the
        // output path.
        m_prompts->openFolderSucceeds = false;
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->openedFolders, QStringList{outputDirectory()});
        QCOMPARE(m_prompts->messages.size(), 2);
        QCOMPARE(m_prompts->messages.first(), Completed);
        QCOMPARE(m_prompts->messages.last(),
                 uiText("无法自动打开整理代码目录（没有找到可以打开目录的程序），整理结果在：\n") +
                     outputDirectory());
    }

    void aFullFileSystemIsRefusedBeforeAnythingIsWritten()
    {
        // The program directory will sit on a 1 MiB filesystem.
        const QString mountPoint = m_scratch->filePath("small");
        QVERIFY(QDir().mkdir(mountPoint));
        // in a mount namespace of the test's own: a killed test leaks no mount
        const SmallFileSystem small(mountPoint, 1024 * 1024);
        // Skipped, not failed, where the mount is not possible.
        if (!small.isMounted())
            QSKIP("cannot mount a small tmpfs here");
        makeJob(mountPoint + "/", m_indent);
        writeSources({"a.c"});
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        // Taken right after the job, while the small filesystem is still mounted.
        const QStringList left = outputs();
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().startsWith(uiText("磁盘空间不足")),
                 qPrintable(m_prompts->messages.first()));
        // The job must refuse before writing anything, leaving no output folder on the small
        // filesystem.
        QVERIFY(left.isEmpty());
        QVERIFY(m_prompts->openedFolders.isEmpty());
    }

    void theTreeJobMirrorsTheSourcesOfATree_data()
    {
        // The second row adds a folder whose name has double quotes, which the script cannot
        // carry.
        QTest::addColumn<bool>("withUnsafeName");
        QTest::newRow("clean tree") << false;
        QTest::newRow("a folder name the script cannot carry") << true;
    }

    void theTreeJobMirrorsTheSourcesOfATree()
    {
        QFETCH(bool, withUnsafeName);
        QDir sources(m_sources);
        // empty has nothing, docs only text, .git a source, -dash a name beginning with a dash.
        for (const char *folder : {"sub/deeper", "empty", "docs", ".git", "-dash"})
            QVERIFY(sources.mkpath(folder));
        writeSources(
            {"a.c", ".hidden.c", "sub/b.c", "sub/deeper/c.h", "sub/deeper/a.c", ".git/x.c", "-dash/d.cpp"});
        QVERIFY(writeAll(m_sources + "/notes.txt", "notes\n"));
        QVERIFY(writeAll(m_sources + "/docs/readme.txt", "readme\n"));
        // A link back to the root and a link to sub; neither may be followed or copied.
        QVERIFY(QFile::link(".", m_sources + "/loop"));
        QVERIFY(QFile::link("sub", m_sources + "/sub-link"));
        if (withUnsafeName) {
            QVERIFY(sources.mkpath("say \"hi\""));
            writeSources({"say \"hi\"/e.c"});
        }
        const FileMap before = filesIn(m_sources);
        m_prompts->queueDirectory(m_sources);
        // The tree flow: one chooser prompt and no notice.
        m_job->IndentTreeItemClick();

        QCOMPARE(m_prompts->directoryPrompts, QStringList{uiText("请选择要整理的目录树（含子目录）")});
        QVERIFY(m_prompts->informationQuestions.isEmpty());
        const QString out = outputDirectory();
        QStringList made;
        QDirIterator it(out, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            made << it.next().mid(out.size() + 1);
        made.sort();
        // Kept: sources at every depth, hidden files and the -dash folder. Left out: .git, empty,
        // docs, text files and both links.
        QCOMPARE(made, (QStringList{"-dash", "-dash/d.cpp", ".hidden.c", "a.c", "sub", "sub/b.c",
                                    "sub/deeper", "sub/deeper/a.c", "sub/deeper/c.h"}));
        const FileMap formatted = indentDirectly({{"a.c", Messy}});
        // Every kept file holds Messy and must match a hand run on a.c.
        for (const char *file :
             {"-dash/d.cpp", ".hidden.c", "a.c", "sub/b.c", "sub/deeper/a.c", "sub/deeper/c.h"})
            QVERIFY2(readAll(out + "/" + file) == formatted.value("a.c"), file);
        // Nested folders are made by mkdir lines in the script.
        QVERIFY(scriptLines().contains("mkdir \"" + out + "/sub/deeper\""));
        QCOMPARE(filesIn(m_sources), before);

        // The file under the quoted folder is named in a single message, while everything else in
        // the tree is still made.
        if (withUnsafeName) {
            QCOMPARE(m_prompts->messages.size(), 1);
            QVERIFY2(m_prompts->messages.first().contains(m_sources + "/say \"hi\"/e.c"),
                     qPrintable(m_prompts->messages.first()));
            QVERIFY(m_prompts->openedFolders.isEmpty());
        } else {
            QCOMPARE(m_prompts->messages, QStringList{Completed});
            QCOMPARE(m_prompts->openedFolders, QStringList{out});
        }
    }

    void aSourceReplacedMidRunIsSkippedNotCopied_data()
    {
        // swap chooses what replaces part of the tree; skipped and copied are paths below the
        // tree.
        QTest::addColumn<QString>("swap");
        QTest::addColumn<QStringList>("skipped"); // below the tree
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("folder swapped for a link")
            << "folder link" << QStringList{"zz/x.c", "zz/y.c"} << QStringList{"a.c"};
        QTest::newRow("folder swapped for another folder")
            << "folder moved in" << QStringList{"zz/x.c", "zz/y.c"} << QStringList{"a.c"};
        QTest::newRow("file swapped for a link")
            << "file link" << QStringList{"zz/x.c"} << QStringList{"a.c", "zz/y.c"};
    }

    // The tree is scanned, then while the first copy is made a part of it is replaced by something
    // from outside the tree; nothing from outside may reach the output.
    void aSourceReplacedMidRunIsSkippedNotCopied()
    {
        QFETCH(QString, swap);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, copied);
        const QString outside = m_scratch->filePath("outside");
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QDir(m_sources).mkpath("zz"));
        writeSources({"a.c", "zz/x.c", "zz/y.c"});
        const QByteArray secret = "int secret = 42; /* outside the tree */\n";
        QVERIFY(writeAll(outside + "/x.c", secret));
        QVERIFY(writeAll(outside + "/y.c", secret));

        bool swapped = false;
        // Runs once, at the first update (after the first copy), after the tree has been scanned.
        m_prompts->duringJob = [&](int done) {
            if (done != 1 || swapped)
                return;
            const QString zz = m_sources + "/zz";
            // Renames zz away and links an outside folder in its place.
            if (swap == "folder link")
                swapped = QDir().rename(zz, m_scratch->filePath("zz-old")) && QFile::link(outside, zz);
            else if (swap == "folder moved in")
                swapped = QDir().rename(zz, m_scratch->filePath("zz-old")) && QDir().rename(outside, zz);
            else
                swapped = QFile::remove(zz + "/x.c") && QFile::link(outside + "/x.c", zz + "/x.c");
        };
        m_prompts->queueDirectory(m_sources);
        m_job->IndentTreeItemClick();
        // Without the swap the test would prove nothing.
        QVERIFY(swapped);

        const QString out = outputDirectory();
        QStringList made;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            made << it.next().mid(out.size() + 1);
        made.sort();
        // Only the expected files exist, so no outside content reached the output.
        QCOMPARE(made, copied);
        const QByteArray formatted = indentDirectly({{"a.c", Messy}}).value("a.c");
        for (const QString &file : copied)
            QCOMPARE(readAll(out + "/" + file), formatted);

        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains(uiText(
                     "以下文件在整理开始后被替换（例如所在的目录换成了指向别处的链接），未复制，已跳过：")),
                 qPrintable(message));
        // Each skipped path is listed indented by two spaces, followed by a newline or ending the
        // message.
        for (const QString &file : skipped)
            QVERIFY2(message.contains("  " + m_sources + "/" + file + "\n") ||
                         message.contains("  " + m_sources + "/" + file),
                     qPrintable(message));
        // The completion wording must not appear, and no folder is opened.
        QVERIFY(!message.contains(uiText("代码风格整理完成")));
        QVERIFY(m_prompts->openedFolders.isEmpty());
    }

    void aReadOnlySourceGivesAWritableCopy()
    {
        writeSources({"a.c", "b.c"});
        // Owner and group read only.
        QVERIFY(QFile::setPermissions(m_sources + "/a.c", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();
        QCOMPARE(m_prompts->messages, QStringList{Completed});
        // The copy can be written, which the formatter needs; the source keeps its read-only mode.
        QVERIFY(QFile::permissions(outputDirectory() + "/a.c") & QFileDevice::WriteOwner);
        QVERIFY(!(QFile::permissions(m_sources + "/a.c") & QFileDevice::WriteOwner));
        QCOMPARE(filesIn(outputDirectory()), indentDirectly({{"a.c", Messy}, {"b.c", Messy}}));
    }

    // indent leaves the "\r" of a CRLF line at the start of the next one: an all-CRLF source is
    // formatted as its LF twin and keeps CRLF; a mixed one is formatted as it is and named.
    void crLfSourcesKeepTheirLineEnds()
    {
        // Only the first LF of the doubled text becomes CRLF, so the file mixes both line ends.
        QByteArray mixed = Messy + Messy;
        mixed.replace(mixed.indexOf('\n'), 1, "\r\n");
        writeSources({"crlf.c"}, withCrLf(Messy));
        writeSources({"mixed.c"}, mixed);
        writeSources({"lf.c"}, Messy);
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        // The hand run uses the LF twin for crlf.c and the mixed text as it is.
        const FileMap direct = indentDirectly({{"crlf.c", Messy}, {"mixed.c", mixed}, {"lf.c", Messy}});
        const FileMap result = filesIn(outputDirectory());
        // crlf.c gets the LF result converted back to CRLF; mixed.c and lf.c get indent's output
        // unchanged.
        QCOMPARE(result.value("crlf.c"), withCrLf(direct.value("crlf.c")));
        QCOMPARE(result.value("mixed.c"), direct.value("mixed.c"));
        QCOMPARE(result.value("lf.c"), direct.value("lf.c"));
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        // Only the mixed file is named; the all-CRLF one counts as clean.
        QVERIFY2(message.contains(uiText("行尾混用了 CRLF 和 LF")) && message.contains("mixed.c") &&
                     !message.contains("crlf.c"),
                 qPrintable(message));
    }

    // A .indent.pro that is a FIFO would hang indent, and the window with it: the job names it instead.
    void aProfileThatIsNoFileIsNamed()
    {
        writeSources({"a.c"});
        const QString workingDirectory = QDir::currentPath();
        // The FIFO goes into the working directory, where indent would read it.
        QVERIFY(QDir::setCurrent(m_scratch->path()));
        const QString profile = m_scratch->filePath(".indent.pro");
        QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0644), 0);
        m_prompts->queueDirectory(m_sources);
        {
            // The job runs inside HangGuard's scope.
            const HangGuard guard("a job with a FIFO as .indent.pro");
            m_job->IndentDirItemClick();
        }
        QDir::setCurrent(workingDirectory);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().contains(profile), qPrintable(m_prompts->messages.first()));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        // The copy stays as copied, and the FIFO's path is named in the message.
        QCOMPARE(filesIn(outputDirectory()), (FileMap{{"a.c", Messy}}));
    }

    // indent that never ends is stopped at the job's time limit: the file is named and its copy kept as
    // it was copied.
    void aFormatterPastTheTimeLimitIsStoppedAndNamed()
    {
        qputenv("FAKE_INDENT_MODE", "hang");
        // The job is built by hand because makeJob cannot pass Context's fourth member, set to 1
        // here, which the expected message treats as a one-second limit.
        m_prompts = std::make_unique<RecordingPrompts>();
        m_prompts->scriptPath = m_program + "cmd.bat";
        m_job = std::make_unique<FormattingJob>(FormattingJob::Context{m_program,
                                                                       QStringLiteral(FAKE_INDENT_PATH),
                                                                       [this] { return m_parameterText; }, 1},
                                                *m_prompts);
        m_job->setClock([] { return Stamp; });
        writeSources({"a.c"});
        m_prompts->queueFiles({m_sources + "/a.c"});
        {
            const HangGuard guard("a job whose indent never ends");
            m_job->IndentFileItemClick();
        }
        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains(uiText("indent 运行超过 1 秒，已被停止")) && message.contains("a.c"),
                 qPrintable(message));
        // The copy is kept exactly as copied.
        QCOMPARE(filesIn(outputDirectory()), (FileMap{{"a.c", Messy}}));
    }

    // Profiles the job would otherwise run for minutes on, writing gigabytes: refused before indent
    // starts, named with the word.
    void aProfileBeyondTheBoundsIsRefused_data()
    {
        // named is the fragment the single message must contain for each profile.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("named");
        // Negative value written directly after the short option.
        QTest::newRow("negative, glued") << QByteArray("-d-2000000000\n") << QString("\"-d\"");
        QTest::newRow("negative, long")
            << QByteArray("--indent-level-2000000000\n") << QString("--indent-level");
        QTest::newRow("too large") << QByteArray("-i2000000000\n") << QString("at most 100");
        // An option indent does not have, given after a valid one.
        QTest::newRow("no option") << QByteArray("-kr -xyzzy\n") << QString("is no option of indent");
    }

    void aProfileBeyondTheBoundsIsRefused()
    {
        QFETCH(QByteArray, profile);
        QFETCH(QString, named);
        writeSources({"a.c"});
        const QString workingDirectory = QDir::currentPath();
        // The profile goes into the working directory, as in the FIFO test.
        QVERIFY(QDir::setCurrent(m_scratch->path()));
        QVERIFY(writeAll(m_scratch->filePath(".indent.pro"), profile));
        m_prompts->queueDirectory(m_sources);
        {
            const HangGuard guard("a job with an unbounded .indent.pro");
            m_job->IndentDirItemClick();
        }
        QDir::setCurrent(workingDirectory);
        QCOMPARE(m_prompts->messages.size(), 1);
        QVERIFY2(m_prompts->messages.first().contains(named), qPrintable(m_prompts->messages.first()));
        // indent is refused before it starts, so the copy is untouched.
        QCOMPARE(filesIn(outputDirectory()), (FileMap{{"a.c", Messy}}));
    }

    // indent would join code to a comment in the first file and split the literals of the second: the
    // first copy stays as it was and is named with its line; the second is formatted around its
    // literals, which come back whole.
    void codeIndentWouldChangeIsNeverWritten()
    {
        // A one-line function followed by a // comment, inside a namespace.
        const QByteArray joined = "namespace n {\nint f() { return 1; } // one\n}\nint x;\n";
        // A u8 literal with non-ASCII bytes, a digit-separated number and a raw string with quotes
        // inside.
        const QByteArray literals = "static const char *s=u8\"caf\xc3\xa9\";\nlong big=1'000'000;\n"
                                    "auto r=R\"(a \"quoted\" text)\";\n";
        writeSources({"a.c"});
        writeSources({"joined.hpp"}, joined);
        writeSources({"literals.cpp"}, literals);
        m_prompts->queueDirectory(m_sources);
        m_job->IndentDirItemClick();

        QCOMPARE(m_prompts->messages.size(), 1);
        const QString message = m_prompts->messages.first();
        QVERIFY2(message.contains(uiText("indent 会改动其中的代码")) &&
                     message.contains(uiText("joined.hpp：第 ")),
                 qPrintable(message));
        QVERIFY2(!message.contains("literals.cpp"), qPrintable(message));
        QVERIFY(m_prompts->openedFolders.isEmpty());
        const FileMap result = filesIn(outputDirectory());
        // The joined file is left byte for byte as copied, and named with a line in the message.
        QCOMPARE(result.value("joined.hpp"), joined);
        const QByteArray formatted = result.value("literals.cpp");
        // The literals file is formatted yet keeps each literal whole, and it is not named in the
        // message.
        QVERIFY2(formatted != literals && formatted.contains("u8\"caf\xc3\xa9\"") &&
                     formatted.contains("1'000'000") && formatted.contains("R\"(a \"quoted\" text)\""),
                 formatted.constData());
        QCOMPARE(result.value("a.c"), indentDirectly({{"a.c", Messy}}).value("a.c"));
    }
};

// Runs the suite with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestFormattingJob)
#include "tst_formattingjob.moc"
