// The indent profile a run counts, read by the runner instead of by indent: words split as indent
// splits them, options that would change where indent writes left out, and nothing but a regular file
// ever opened. Word roles and value-taking options are proved against the real indent.
#include "CellTable.h"
#include "ChildProcesses.h"
#include "FormatterProfile.h"
#include "FormatterRun.h"
#include "HangLimit.h"
#include "IndentProfile.h"
#include "OptionCatalogue.h"
#include "SmallFileSystem.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// indent reformats this source under the settings used here, so comparing a file against it
// afterwards tells whether indent rewrote that file.
const QByteArray Untidy = "int  main( ){if(1){return 0;}else{ for(;;)x++ ;}}\n";

QByteArray bytes(const char *text)
{
    // Stops at the first NUL, which is why the NUL row builds its bytes with an explicit length.
    return QByteArray(text);
}

} // namespace

// Lets these enumerations travel in QVariant, as QTest data columns need;
// profilesThatAreNoFile_data uses Status as a column.
Q_DECLARE_METATYPE(IndentWordRole)
Q_DECLARE_METATYPE(FormatterProfile::Status)

class TestFormatterProfile : public QObject
{
    Q_OBJECT

private slots:
    // Deploys indent into the scratch directory, cuts it off from the user's indent settings and
    // moves into an empty directory, so no .indent.pro from the build tree is found.
    void initTestCase();

    void profileWords_data();
    void profileWords();
    void wordRolesAreIndentsOwn_data();
    void wordRolesAreIndentsOwn();
    void valueTakingOptionsAreIndentsOwn_data();
    void valueTakingOptionsAreIndentsOwn();
    void profileOptions_data();
    void profileOptions();
    void theImportReadsAProfileAsTheFormatterDoes_data() { profileOptions_data(); }
    void theImportReadsAProfileAsTheFormatterDoes();
    void whichProfileCounts_data();
    void whichProfileCounts();
    void profilesThatAreNoFile_data();
    void profilesThatAreNoFile();
    void runnerFormatsAsIndentReadingTheProfile_data();
    void runnerFormatsAsIndentReadingTheProfile();
    void outputOptionsInTheProfileChangeNothing();
    void refusedProfileStartsNothingAndIsNamed();

private:
    // The real indent over one file with the words after it: what it did.
    struct Probe
    {
        // Stays -1 when indent did not finish in time, because probe then returns the Probe
        // untouched.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        // True when t.c no longer holds Untidy; otherChanged is the same check for o.c.
        bool fileChanged = false;
        bool otherChanged = false;
    };
    Probe probe(const QStringList &arguments, bool withOtherFile);
    QByteArray formatWithIndentProfile(const QByteArray &profile, const QStringList &options,
                                       const QByteArray &source);
    // Gives a new directory d1, d2, ... under the scratch directory on each call, or an empty
    // string when it cannot be made.
    QString freshDirectory();
    bool runIndent(QProcess &indent, const QString &directory, const QStringList &arguments,
                   const QString &profile = QString());

    // Every directory of the test lives under this one, which is removed when the test object is
    // destroyed.
    QTemporaryDir m_scratch;
    QString m_indent;
    int m_directoryCount = 0;
};

void TestFormatterProfile::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    m_indent = deployedFormatter(m_scratch.path());
    QVERIFY(!m_indent.isEmpty());
    QVERIFY(isolateFromIndentSettings(m_scratch.path()));
    QVERIFY(QDir::setCurrent(freshDirectory()));
}

QString TestFormatterProfile::freshDirectory()
{
    const QString directory = m_scratch.filePath(QStringLiteral("d%1").arg(++m_directoryCount));
    return QDir().mkpath(directory) ? directory : QString();
}

// The real indent in directory, without backups, with INDENT_PROFILE set when profile is given; false
// when it did not end in time.
bool TestFormatterProfile::runIndent(QProcess &indent, const QString &directory, const QStringList &arguments,
                                     const QString &profile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VERSION_CONTROL"), QStringLiteral("none"));
    if (!profile.isEmpty())
        environment.insert(QStringLiteral("INDENT_PROFILE"), profile);
    indent.setProcessEnvironment(environment);
    indent.setWorkingDirectory(directory);
    // Standard input is the null device, so an indent that reads standard input ends at once
    // instead of waiting.
    indent.setStandardInputFile(QProcess::nullDevice());
    indent.start(m_indent, arguments);
    // Returns false after HangMilliseconds; exit code and output then say nothing about the run.
    return indent.waitForFinished(HangMilliseconds);
}

TestFormatterProfile::Probe TestFormatterProfile::probe(const QStringList &arguments, bool withOtherFile)
{
    Probe result;
    const QString directory = freshDirectory();
    // Both files start as Untidy, so a changed file shows that indent wrote to it.
    writeAll(directory + QStringLiteral("/t.c"), Untidy);
    writeAll(directory + QStringLiteral("/o.c"), Untidy);
    QProcess indent;
    // "-npro" comes first, so no profile adds words to the one probed; o.c comes last, so WORD
    // sits between the two files.
    if (!runIndent(indent, directory,
                   QStringList{"-npro", "t.c"} + arguments +
                       (withOtherFile ? QStringList{"o.c"} : QStringList())))
        return result;
    result.exitCode = indent.exitCode();
    result.out = indent.readAllStandardOutput();
    result.err = indent.readAllStandardError();
    result.fileChanged = readAll(directory + QStringLiteral("/t.c")) != Untidy;
    result.otherChanged = readAll(directory + QStringLiteral("/o.c")) != Untidy;
    return result;
}

// indent itself reading the profile (INDENT_PROFILE), over a file, with options after it.
QByteArray TestFormatterProfile::formatWithIndentProfile(const QByteArray &profile,
                                                         const QStringList &options, const QByteArray &source)
{
    const QString directory = freshDirectory();
    writeAll(directory + QStringLiteral("/profile"), profile);
    writeAll(directory + QStringLiteral("/t.c"), source);
    QProcess indent;
    // On a timeout or a non-zero exit, the returned text begins with "indent failed: " and carries
    // indent's error output, so a comparison against it fails and shows why.
    if (!runIndent(indent, directory, QStringList{"t.c"} + options, directory + QStringLiteral("/profile")) ||
        indent.exitCode() != 0)
        return "indent failed: " + indent.readAllStandardError();
    return readAll(directory + QStringLiteral("/t.c"));
}

void TestFormatterProfile::profileWords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("words");

    using Words = QList<QByteArray>;
    QTest::newRow("empty") << QByteArray() << Words{};
    // Spaces, tabs, carriage returns and newlines all separate words.
    QTest::newRow("blanks and lines") << bytes(" -kr\t-i8\r\n\n-bl ") << Words{"-kr", "-i8", "-bl"};
    // Bytes 0x01 and 0x1f separate words, but 0x7f stays inside "-bl".
    QTest::newRow("control characters separate")
        << bytes("-kr\x01-i8\x1f-bl\x7f") << Words{"-kr", "-i8", "-bl\x7f"};
    QTest::newRow("NUL separates") << QByteArray("-kr\0-i8", 7) << Words{"-kr", "-i8"};
    QTest::newRow("bytes above ASCII belong to words")
        << bytes("-Tcaf\xc3\xa9 -i8") << Words{"-Tcaf\xc3\xa9", "-i8"};
    QTest::newRow("block comment") << bytes("-kr /* -i8\n -bl */ -nut") << Words{"-kr", "-nut"};
    // A comment's opening ends the word before it, even without a blank.
    QTest::newRow("comment ends a word") << bytes("-kr/* x */-nut") << Words{"-kr", "-nut"};
    QTest::newRow("line comment") << bytes("-kr // -i8 -bl\n-nut // last") << Words{"-kr", "-nut"};
    QTest::newRow("empty block comment") << bytes("-kr /**/ -nut") << Words{"-kr", "-nut"};
    QTest::newRow("slash star slash is no end") << bytes("-kr /*/ -i8 */ -nut") << Words{"-kr", "-nut"};
    QTest::newRow("unterminated comment") << bytes("-kr /* -i8 -bl") << Words{"-kr"};
    // A slash that opens no comment is dropped but still ends a word: "-kr/x" gives "-kr" and "x".
    QTest::newRow("lone slash dropped") << bytes("-kr/x -i8") << Words{"-kr", "x", "-i8"};
    QTest::newRow("slash at the end") << bytes("-kr /") << Words{"-kr"};
}

void TestFormatterProfile::profileWords()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, words);
    QCOMPARE(indentProfileWords(text), words);
}

void TestFormatterProfile::wordRolesAreIndentsOwn_data()
{
    QTest::addColumn<QString>("word");

    // Words of each output-related role, next to near misses that share a prefix ("-stx", "-ofoo",
    // "-o2", "-origx"), so each role is checked by its exact spelling.
    QStringList words = {"-st",
                         "-stx",
                         "--standard-output",
                         "+standard-output",
                         "-o",
                         "-ofoo",
                         "-o2",
                         "--output",
                         "--outputx",
                         "--output-file",
                         "+output-file",
                         "-orig",
                         "-origx",
                         "-v",
                         "-vx",
                         "-ver",
                         "--verbose",
                         "+verbose",
                         "-version",
                         "-versionx",
                         "--version",
                         "+version",
                         "-h",
                         "-hx",
                         "-help",
                         "--help",
                         "+help",
                         "--usage",
                         "+usage",
                         "-hnl",
                         "-nv",
                         "--no-verbosity",
                         "-npro",
                         "-l80",
                         "-Tsize_t",
                         "--use-tabs"};
    // Every catalogue option that takes no next word is added as a setting to be probed; "-pmt" is
    // left out.
    for (const OptionRow &row : OptionCatalogue) {
        const QString option = QString::fromUtf8(row.optionText);
        if (!takesNextWord(option) && option != QLatin1String("-pmt"))
            words.append(option);
    }
    words += knownLongOptions();
    // Long options can also appear in the catalogue or the list above, and repeated rows would
    // share a name.
    words.removeDuplicates();
    for (const QString &word : words)
        QTest::newRow(qPrintable(word)) << word;
}

// indent run as "indent -npro t.c WORD o.c" shows what WORD does: formats both files where they are,
// writes t.c's text into o.c (-o), refuses two files (-st), prints counts (-v), its version, or usage.
void TestFormatterProfile::wordRolesAreIndentsOwn()
{
    QFETCH(QString, word);
    const Probe seen = probe({word}, true);
    IndentWordRole role = IndentWordRole::Setting;
    // The checks go from the most specific sign to the least: a refusal of two files, usage,
    // version, counts, then a run that wrote only o.c. Anything left must have formatted both
    // files with exit code 0 to count as a setting.
    if (seen.err.contains("only one input file when stdout"))
        role = IndentWordRole::StandardOutput;
    else if (seen.err.contains("usage:"))
        role = IndentWordRole::Usage;
    else if (seen.out.contains("GNU indent"))
        role = IndentWordRole::Version;
    else if (seen.out.contains("There were"))
        role = IndentWordRole::Verbose;
    else if (!seen.fileChanged && seen.otherChanged && seen.exitCode == 0)
        role = IndentWordRole::OutputFile;
    else
        QVERIFY2(seen.exitCode == 0 && seen.fileChanged && seen.otherChanged,
                 qPrintable(
                     QStringLiteral("exit %1: %2").arg(seen.exitCode).arg(QString::fromLocal8Bit(seen.err))));
    // Compared as ints because QCOMPARE cannot print the enumeration.
    QCOMPARE(int(indentWordRole(word)), int(role));
}

void TestFormatterProfile::valueTakingOptionsAreIndentsOwn_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("takesValue");

    // Short options that take their value as the next word when written bare, such as "-i 8".
    for (const char *name : {"bli", "c", "cbi", "cd", "ci", "cli", "cp", "d", "di", "i", "il", "ip", "l",
                             "lc", "pi", "ppi", "sbi", "ts", "T"})
        QTest::newRow(name) << QStringLiteral("-%1").arg(QLatin1String(name)) << true;
    for (const QString &option : knownLongOptions()) {
        // numeric long options are listed with a number glued on: the bare name takes the next word
        QString bare = option;
        // An entry ending in "8" is stripped to its bare name, which differs from the entry and so
        // takes a value; an entry with no trailing digit is unchanged and takes none.
        while (!bare.isEmpty() && bare.back().isDigit())
            bare.chop(1);
        QTest::newRow(qPrintable(bare)) << bare << (bare != option);
    }
    // Glued values ("-l80", "-sbi2") and options without a value take no next word.
    for (const char *word : {"-l80", "-Tsize_t", "-bad", "-kr", "-lp", "-cdb", "-nip", "-sbi2"})
        QTest::newRow(word) << QString::fromLatin1(word) << false;
}

void TestFormatterProfile::valueTakingOptionsAreIndentsOwn()
{
    QFETCH(QString, word);
    QFETCH(bool, takesValue);
    QCOMPARE(takesNextWord(word), takesValue);
    // last on the line, a value-taking option has nothing to take
    const Probe seen = probe({word}, false);
    // Run with no file after it, a value-taking option is the last word, so indent reports
    // "missing argument" exactly when takesValue is set.
    QCOMPARE(seen.err.contains("missing argument"), takesValue);
}

void TestFormatterProfile::profileOptions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QString>("problem");

    QTest::newRow("plain") << bytes("-kr -i8\n-bl") << QStringList{"-kr", "-i8", "-bl"} << QStringList()
                           << QString();
    // A value is taken whatever it looks like: the second "-T" takes "-st" as its type name, so
    // "-st" is kept rather than left out.
    QTest::newRow("values as next words")
        << bytes("-l 90 --line-length 80 -T size_t -T -st")
        << QStringList{"-l", "90", "--line-length", "80", "-T", "size_t", "-T", "-st"} << QStringList()
        << QString();
    // "-o out.c" and "--output-file x" leave out both words, but the second "-o" leaves out only
    // itself: "-i8" after it is kept as an option.
    QTest::newRow("output options left out")
        << bytes("-kr -st --standard-output -o out.c -o -i8 --output-file x -v -version -h -bl")
        << QStringList{"-kr", "-i8", "-bl"}
        << QStringList{"-st", "--standard-output", "-o", "out.c", "-o", "--output-file", "x",
                       "-v",  "-version",          "-h"}
        << QString();
    QTest::newRow("a slash between options")
        << bytes("-bap/-br") << QStringList{"-bap", "-br"} << QStringList() << QString();
    // These start like "-o" and "-h" but are settings, so they stay.
    QTest::newRow("-orig and -hnl stay")
        << bytes("-orig -hnl") << QStringList{"-orig", "-hnl"} << QStringList() << QString();
    QTest::newRow("bare -T at the end") << bytes("-kr -T") << QStringList() << QStringList()
                                        << QStringLiteral("\"-T\" at the end has no value");
    QTest::newRow("bare -l at the end") << bytes("-kr -l") << QStringList() << QStringList()
                                        << QStringLiteral("\"-l\" at the end has no value");
    // The word position in the message counts from 1.
    QTest::newRow("a file name") << bytes("-kr main.c") << QStringList() << QStringList()
                                 << QStringLiteral("\"main.c\" is not an option (word 2)");
    QTest::newRow("standard input") << bytes("-kr -") << QStringList() << QStringList()
                                    << QStringLiteral("\"-\" is not an option (word 2)");
    QTest::newRow("not UTF-8") << bytes("-Tcaf\xe9") << QStringList() << QStringList()
                               << QStringLiteral("a word is not valid UTF-8 text");
    // The 9002-byte word is longer than the 8191 bytes indent reads.
    QTest::newRow("overlong word") << "-T" + QByteArray(9000, 'x') << QStringList() << QStringList()
                                   << QStringLiteral("a word is longer than indent reads (8191 bytes)");
}

void TestFormatterProfile::profileOptions()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(QStringList, leftOut);
    QFETCH(QString, problem);
    // The leading "::" names the free function, which the slot of the same name would otherwise
    // hide.
    const ProfileOptions read = ::profileOptions(indentProfileWords(text));
    QCOMPARE(read.options, options);
    QCOMPARE(read.leftOut, leftOut);
    QCOMPARE(read.problem, problem);
}

// The window's import and --style file read one profile alike: where the formatter finds only options,
// the import finds no word that is none, and each option the formatter keeps is ticked or named.
void TestFormatterProfile::theImportReadsAProfileAsTheFormatterDoes()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    const ProfileImport import = parseIndentProfile(QString::fromUtf8(text));
    const ProfileOptions read = ::profileOptions(indentProfileWords(text));
    // Where the formatter meets a word that is no option, the import must list it among its files;
    // rows with other problems are not compared.
    if (problem.contains(QLatin1String("is not an option"))) {
        QVERIFY(!import.files.isEmpty());
        return;
    }
    if (!problem.isEmpty())
        return;
    QVERIFY2(import.files.isEmpty(), qPrintable(import.files.join(' ')));
    const QStringList ticked = ParameterTextFor(import.checks).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : read.options) {
        // Values, "-T" and options that take the next word are skipped; only plain options must
        // show up as a tick or an unmapped word.
        if (!option.startsWith(QLatin1Char('-')) || option == QLatin1String("-T") || takesNextWord(option))
            continue;
        // Long forms are turned into their short spelling before looking among the ticks.
        const QString shortForm = option.startsWith(QLatin1String("--")) ? shortOptionForm(option) : option;
        // The unmapped words are joined and searched as one text, so the option may match inside a
        // longer word.
        QVERIFY2(ticked.contains(shortForm) || import.unmapped.join(' ').contains(option),
                 qPrintable(option + QStringLiteral(" in ") + QString::fromUtf8(text)));
    }
}

// Each style string ends with a blank, as parameter text does.
void TestFormatterProfile::whichProfileCounts_data()
{
    QTest::addColumn<QString>("variable"); // INDENT_PROFILE, "-" for unset
    QTest::addColumn<bool>("local");       // a .indent.pro in the working directory
    QTest::addColumn<bool>("home");        // one in HOME
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("expected"); // "variable", "local", "home", "" for none
    QTest::addColumn<QStringList>("options");

    // Each row expects INDENT_PROFILE over the working directory's .indent.pro over HOME's;
    // "-npro" and "--ignore-profile" in the style read none at all.
    QTest::newRow("nothing") << "-" << false << false << "-kr "
                             << "" << QStringList();
    QTest::newRow("home") << "-" << false << true << "-kr "
                          << "home" << QStringList{"-i3"};
    QTest::newRow("local before home") << "-" << true << true << "-kr "
                                       << "local" << QStringList{"-i2"};
    QTest::newRow("variable before both") << "named.pro" << true << true << "-kr "
                                          << "variable" << QStringList{"-i7"};
    QTest::newRow("-npro") << "named.pro" << true << true << "-kr -npro "
                           << "" << QStringList();
    QTest::newRow("--ignore-profile") << "-" << true << true << "--ignore-profile "
                                      << "" << QStringList();
    // /dev/null named by the variable counts as read, with no options and its own path.
    QTest::newRow("/dev/null") << "/dev/null" << true << true << "-kr "
                               << "/dev/null" << QStringList();
}

void TestFormatterProfile::whichProfileCounts()
{
    QFETCH(QString, variable);
    QFETCH(bool, local);
    QFETCH(bool, home);
    QFETCH(QString, style);
    QFETCH(QString, expected);
    QFETCH(QStringList, options);

    const QString working = freshDirectory();
    const QString homeDirectory = freshDirectory();
    // named.pro is given to INDENT_PROFILE by a relative name, so it is expected to resolve
    // against the working directory.
    QVERIFY(writeAll(working + QStringLiteral("/named.pro"), "-i7"));
    if (local)
        QVERIFY(writeAll(working + QStringLiteral("/.indent.pro"), "-i2"));
    if (home)
        QVERIFY(writeAll(homeDirectory + QStringLiteral("/.indent.pro"), "-i3"));
    // Starts from an empty environment, so only HOME and INDENT_PROFILE take part.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), homeDirectory);
    if (variable != QLatin1String("-"))
        environment.insert(QStringLiteral("INDENT_PROFILE"), variable);

    const FormatterProfile profile = findFormatterProfile(formatterOptions(style), environment, working);
    // "/dev/null" passes through as its own path, and "" gives an empty path for no profile.
    const QString path = expected == QLatin1String("variable") ? working + QStringLiteral("/named.pro")
                         : expected == QLatin1String("local")  ? working + QStringLiteral("/.indent.pro")
                         : expected == QLatin1String("home") ? homeDirectory + QStringLiteral("/.indent.pro")
                                                             : expected;
    QCOMPARE(profile.path, path);
    QCOMPARE(int(profile.status),
             int(expected.isEmpty() ? FormatterProfile::Status::None : FormatterProfile::Status::Read));
    QCOMPARE(profile.options.options, options);
    QVERIFY(profile.usable());
}

void TestFormatterProfile::profilesThatAreNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<FormatterProfile::Status>("status");

    QTest::newRow("FIFO") << "fifo" << FormatterProfile::Status::NotRegular;
    QTest::newRow("link to /dev/zero") << "zero" << FormatterProfile::Status::NotRegular;
    QTest::newRow("directory") << "directory" << FormatterProfile::Status::NotRegular;
    QTest::newRow("larger than 1 MiB") << "large" << FormatterProfile::Status::TooLarge;
    QTest::newRow("dangling link") << "dangling" << FormatterProfile::Status::Unreadable;
    // "dangling -T" matches no kind below, so it gets the last branch: a regular file whose words
    // end in a bare "-T".
    QTest::newRow("ends with -T") << "dangling -T" << FormatterProfile::Status::Unusable;
}

// What a repository or HOME can hold as .indent.pro: each is refused at once, with its path named.
void TestFormatterProfile::profilesThatAreNoFile()
{
    QFETCH(QString, kind);
    QFETCH(FormatterProfile::Status, status);

    const QString working = freshDirectory();
    // The path is encoded for the POSIX calls that make FIFOs and links.
    const QByteArray path = QFile::encodeName(working + QStringLiteral("/.indent.pro"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    else if (kind == QLatin1String("zero"))
        QCOMPARE(::symlink("/dev/zero", path.constData()), 0);
    else if (kind == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(QFile::decodeName(path)));
    else if (kind == QLatin1String("large"))
        QVERIFY(writeAll(QFile::decodeName(path), QByteArray(FormatterProfile::MaximumBytes + 1, ' ')));
    else if (kind == QLatin1String("dangling"))
        QCOMPARE(::symlink("nowhere", path.constData()), 0);
    else
        QVERIFY(writeAll(QFile::decodeName(path), "-kr -T"));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), working);
    const HangGuard guard("reading a hostile .indent.pro");
    // found in the working directory and in HOME alike
    for (const QString &directory : {working, freshDirectory()}) {
        const FormatterProfile profile = findFormatterProfile({"-kr"}, environment, directory);
        // A dangling .indent.pro counts as no profile when found by searching, yet named by
        // INDENT_PROFILE below it is Unreadable.
        if (kind == QLatin1String("dangling")) {
            QCOMPARE(int(profile.status),
                     int(FormatterProfile::Status::None)); // no profile at all, as indent sees it
            continue;
        }
        QCOMPARE(int(profile.status), int(status));
        QVERIFY(!profile.usable());
        QVERIFY2(profile.problem().contains(QFile::decodeName(path)), qPrintable(profile.problem()));
    }
    // The same path named by the variable from an empty directory must be refused the same way.
    environment.insert(QStringLiteral("INDENT_PROFILE"), QFile::decodeName(path));
    const FormatterProfile named = findFormatterProfile({"-kr"}, environment, freshDirectory());
    QCOMPARE(int(named.status), int(status));
    QVERIFY(named.problem().contains(QFile::decodeName(path)));
}

void TestFormatterProfile::runnerFormatsAsIndentReadingTheProfile_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QString>("style");

    // The expected text comes from indent itself, so each row only chooses how profile and style
    // words mix.
    QTest::newRow("one option") << bytes("-i8\n") << "-kr ";
    QTest::newRow("beats a preset, loses to the style") << bytes("-i8 -bl -nut") << "-kr -i2 -br ";
    QTest::newRow("presets in the profile") << bytes("-gnu\n-i6") << "-bli4 ";
    QTest::newRow("comments") << bytes("/* team style */ -i8 // eight\n-bl/**/-bli0\n") << "-kr ";
    QTest::newRow("values as next words") << bytes("-l 60\n-T size_t\n-T\tvalue_t") << "-kr ";
    QTest::newRow("long forms") << bytes("--line-length 70 --braces-on-if-line --no-tabs") << "-gnu ";
    QTest::newRow("-npro in the profile") << bytes("-npro -i8") << "-kr ";
    // The bare "-T" takes "-ts4" as its value.
    QTest::newRow("bare -T in the style") << bytes("-i8") << "-kr -T -ts4 ";
}

void TestFormatterProfile::runnerFormatsAsIndentReadingTheProfile()
{
    QFETCH(QByteArray, profile);
    QFETCH(QString, style);

    const QString directory = freshDirectory();
    // The profile sits in what becomes the working directory and the source file in another
    // directory, so the runner has to find it through the working directory.
    QVERIFY(writeAll(directory + QStringLiteral("/.indent.pro"), profile));
    const QString file = freshDirectory() + QStringLiteral("/t.c");
    const QByteArray sample =
        readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QStringLiteral("/options_sample.c"));
    QVERIFY(writeAll(file, sample));
    QVERIFY(QDir::setCurrent(directory));
    FormatterRequest request;
    request.formatterPath = m_indent;
    request.files = {file};
    request.parameterText = style;
    const FormatterRunResult result = FormatterRunner().run(request);
    QVERIFY(result.succeeded());
    QCOMPARE(result.profile.path, directory + QStringLiteral("/.indent.pro"));
    // The expected text is indent reading the same profile through INDENT_PROFILE, with the
    // style's options after the file.
    QCOMPARE(readAll(file), formatWithIndentProfile(profile, formatterOptions(style), sample));
}

// "-st" in a profile made indent write to standard output and leave the file as it was, so a check
// found nothing to change. The runner leaves such words out and the file is formatted.
void TestFormatterProfile::outputOptionsInTheProfileChangeNothing()
{
    const QString directory = freshDirectory();
    // Output options in the profile: "-st" would send the result to standard output, "-v" would
    // print counts and "-o" would write elsewhere.c.
    QVERIFY(writeAll(directory + QStringLiteral("/.indent.pro"), "-i8 -st\n-v -o elsewhere.c -bl\n"));
    const QString files = freshDirectory();
    QVERIFY(writeAll(files + QStringLiteral("/a.c"), Untidy));
    QVERIFY(writeAll(files + QStringLiteral("/b.c"), Untidy));
    QVERIFY(QDir::setCurrent(directory));
    FormatterRequest request;
    request.formatterPath = m_indent;
    // Two files, since "-st" would also make indent refuse more than one input file.
    request.files = {files + QStringLiteral("/a.c"), files + QStringLiteral("/b.c")};
    request.parameterText = QStringLiteral("-kr ");
    const FormatterRunResult result = FormatterRunner().run(request);
    QVERIFY(result.succeeded());
    // "-o" leaves out its value as well, while "-i8" and "-bl" stay.
    QCOMPARE(result.profile.options.leftOut, (QStringList{"-st", "-v", "-o", "elsewhere.c"}));
    const QByteArray expected = formatWithIndentProfile("-i8 -bl", {"-kr"}, Untidy);
    QCOMPARE(readAll(files + QStringLiteral("/a.c")), expected);
    QCOMPARE(readAll(files + QStringLiteral("/b.c")), expected);
    for (const FormatterProcessResult &run : result.runs)
        QVERIFY(run.standardOutput.isEmpty());
    // No output file is made in either directory.
    QVERIFY(!QFileInfo::exists(directory + QStringLiteral("/elsewhere.c")));
    QVERIFY(!QFileInfo::exists(files + QStringLiteral("/elsewhere.c")));
}

void TestFormatterProfile::refusedProfileStartsNothingAndIsNamed()
{
    const QString directory = freshDirectory();
    const QString profile = directory + QStringLiteral("/.indent.pro");
    // A FIFO as .indent.pro in the working directory.
    QCOMPARE(::mkfifo(QFile::encodeName(profile).constData(), 0644), 0);
    const QString files = freshDirectory();
    QVERIFY(writeAll(files + QStringLiteral("/a.c"), Untidy));
    QVERIFY(QDir::setCurrent(directory));
    FormatterRequest request;
    request.formatterPath = m_indent;
    request.files = {files + QStringLiteral("/a.c")};
    request.parameterText = QStringLiteral("-kr ");
    FormatterRunResult result;
    {
        const HangGuard guard("a run with a FIFO as .indent.pro");
        // The run is made inside its own scope, so the guard's label covers this call alone.
        result = FormatterRunner().run(request);
    }
    QVERIFY(!result.succeeded());
    // Every file counts as failed, and no run of indent starts.
    QCOMPARE(result.failedFiles(), request.files);
    QCOMPARE(int(result.profile.status), int(FormatterProfile::Status::NotRegular));
    for (const FormatterProcessResult &run : result.runs) {
        // Each run is FailedToStart, was never started and names the profile path in its error.
        QCOMPARE(run.outcome, FormatterProcessResult::Outcome::FailedToStart);
        QVERIFY(!run.started);
        QVERIFY2(run.errorString.contains(profile), qPrintable(run.errorString));
    }
    QCOMPARE(readAll(files + QStringLiteral("/a.c")), Untidy);
    // No child process is left behind.
    QCOMPARE(childProcessCount(), 0);

    // the same profile given explicitly, as a repository's would be
    request.profile = readFormatterProfile(profile);
    QCOMPARE(FormatterRunner().run(request).failedFiles(), request.files);
}

QTEST_GUILESS_MAIN(TestFormatterProfile)
#include "tst_formatterprofile.moc"
