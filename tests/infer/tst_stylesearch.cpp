/*
 * Runs StyleSearch, which looks for a selection of rows, and ProfileSearch, which looks for a
 * whole profile, against the deployed indent through StyleEvaluator. initTestCase deploys the
 * formatter once; init gives each case a new scratch directory, setup points an evaluator at both,
 * and cleanup requires that no child process is left. Cases cover recovering the style a text was
 * formatted in, identical answers from identical sources, cancellation set from the progress
 * callback, formatter and scratch-space failures, and the whole profile's start, choices and local
 * optimum. formatWith formats one text with one parameter text through a throwaway evaluator,
 * returning an empty array when nothing comes back.
 */
#include "CellTable.h"
#include "ChildProcesses.h"
#include "IndentOptions.h"
#include "ProfileSearch.h"
#include "SmallFileSystem.h"
#include "StyleEvaluator.h"
#include "StyleSearch.h"
#include "StyleSpace.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray fixture(const char *name)
{
    return readAll(qEnvironmentVariable("ZABO_TEST_DATA") + QLatin1Char('/') + QLatin1String(name));
}

// Every .c file in ZABO_BENCH_DATA under its bare name, sorted so that each run scores the same
// sources in the same order.
QVector<SourceText> benchSources()
{
    QVector<SourceText> sources;
    const QDir data(QStringLiteral(ZABO_BENCH_DATA));
    for (const QString &name : data.entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name))
        sources.append({QFile::encodeName(name), readAll(data.filePath(name)), false});
    return sources;
}

// Hidden and system entries count too, so a leftover dot-file or socket still fails the emptiness
// checks.
QStringList entriesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// The searches with the real indent: the rows' gives back a style a text was formatted in, says the same
// every time, and stops cleanly when asked or when indent or the scratch space fails; the whole profile's
// beats the rows where they fall short and proves its answer.
class TestStyleSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_deployed.isValid());
        m_formatter = deployedFormatter(m_deployed.path());
        QVERIFY(!m_formatter.isEmpty());
        // Every indent started later inherits this, so the running person's profile cannot change
        // any score.
        qputenv("INDENT_PROFILE", "/dev/null");
    }

    void init()
    {
        // A new scratch directory per case lets each case check that its evaluator left nothing
        // behind.
        m_scratch.reset(new QTemporaryDir);
        QVERIFY(m_scratch->isValid());
    }

    void cleanup() { QCOMPARE(childProcessCount(), 0); }

    void aTextFormattedInAStyleGivesThatStyleBack_data()
    {
        QTest::addColumn<QString>("style");
        // The sample is first formatted in each style; the search then sees only the result.
        QTest::newRow("K&R-like") << "-kr -bad -ncs -cli4";
        QTest::newRow("GNU") << "-gnu";
        QTest::newRow("spaces, four, a hundred columns") << "-nut -i4 -l100";
    }

    void aTextFormattedInAStyleGivesThatStyleBack()
    {
        QFETCH(QString, style);
        const QByteArray formatted = formatWith(fixture("options_sample.c"), style);
        QVERIFY(!formatted.isEmpty());

        StyleEvaluator evaluator({{"sample.c", formatted, false}}, setup());
        const std::atomic_bool cancel{false};
        // std::nullopt: no starting selection is given.
        const SearchResult result = StyleSearch(evaluator).run(std::nullopt, cancel);
        QCOMPARE(result.outcome, SearchResult::Outcome::Found);
        const QString proposal = ParameterTextFor(result.selection);
        // Zero changed lines means indent with the proposal leaves the text as it is, which the
        // next comparison confirms directly.
        QVERIFY2(result.score.changedLines == 0, qPrintable(proposal));
        // the proposal reproduces the text, and needs no more rows than the style it was made with
        QCOMPARE(formatWith(formatted, proposal), formatted);
        // A longer selection with the same output fails: the proposal may tick no more rows than
        // the style itself.
        QVERIFY2(tickedRowCount(result.selection) <= tickedRowCount(checkStatesFor(style)),
                 qPrintable(proposal));
        // The result carries four built-in entries.
        QCOMPARE(result.builtIns.size(), 4);
    }

    void theSameSourcesGiveTheSameAnswer()
    {
        const QByteArray text = fixture("untidy.c");
        SearchResult first;
        SearchResult second;
        for (SearchResult *result : {&first, &second}) {
            // A new evaluator per run, so neither answer can draw on what the other scored.
            StyleEvaluator evaluator({{"untidy.c", text, false}}, setup());
            const std::atomic_bool cancel{false};
            *result = StyleSearch(evaluator).run(checkStatesFor("-kr"), cancel);
            QCOMPARE(result->outcome, SearchResult::Outcome::Found);
        }
        QCOMPARE(ParameterTextFor(second.selection), ParameterTextFor(first.selection));
        QCOMPARE(second.score.changedLines, first.score.changedLines);
        // Beyond the answer, the work must match: as many selections scored and as many rounds.
        QCOMPARE(second.selectionsScored, first.selectionsScored);
        QCOMPARE(second.rounds, first.rounds);
        // start holds the -kr selection the search was given, and the answer may not be worse than
        // it.
        QVERIFY(first.start);
        QCOMPARE(ParameterTextFor(first.start->checks), QString("-kr "));
        QVERIFY(first.score.changedLines <= first.start->score.changedLines);
    }

    void aCancelledSearchLeavesNoProcessAndNoScratchFile()
    {
        std::atomic_bool cancel{false};
        int reports = 0;
        SearchResult result;
        {
            StyleEvaluator evaluator({{"sample.c", fixture("options_sample.c"), false}}, setup());
            // Building the evaluator leaves exactly one entry in the scratch directory; it must be
            // gone once the evaluator is destroyed.
            QCOMPARE(entriesIn(m_scratch->path()).size(), 1);
            result = StyleSearch(evaluator).run(std::nullopt, cancel, [&](const SearchProgress &progress) {
                QVERIFY(progress.indentRuns > 0);
                // Cancel is set from inside the third report; exactly three reports means none
                // followed it.
                if (++reports == 3)
                    cancel = true;
            });
            // Still inside the evaluator's scope: the cancelled run itself must already have
            // collected its processes.
            QCOMPARE(childProcessCount(), 0);
        }
        QCOMPARE(result.outcome, SearchResult::Outcome::Cancelled);
        QCOMPARE(reports, 3);
        QCOMPARE(entriesIn(m_scratch->path()), QStringList());
    }

    void aFormatterThatFailsStopsTheSearchWithItsWords_data()
    {
        QTest::addColumn<QString>("mode");
        // The enum is stored as an int and cast back when compared.
        QTest::addColumn<int>("outcome");
        QTest::newRow("crash") << "crash" << int(StyleScore::Outcome::FormatterFailed);
        QTest::newRow("failure status") << "exit:1" << int(StyleScore::Outcome::FormatterFailed);
        QTest::newRow("hang") << "hang" << int(StyleScore::Outcome::TimedOut);
        QTest::newRow("missing") << "" << int(StyleScore::Outcome::FailedToStart);
    }

    void aFormatterThatFailsStopsTheSearchWithItsWords()
    {
        QFETCH(QString, mode);
        QFETCH(int, outcome);
        // The mode is set before any process starts and cleared only after the evaluator is gone,
        // so later cases run without it.
        qputenv("FAKE_INDENT_MODE", mode.toLatin1());
        EvaluatorSetup broken = setup();
        broken.formatterPath =
            mode.isEmpty() ? m_scratch->filePath("no-indent") : QStringLiteral(FAKE_INDENT_PATH);
        // short only where the formatter hangs for real; a loaded machine may start any other one slowly
        if (mode == "hang")
            broken.timeLimitMilliseconds = 300;
        SearchResult result;
        {
            StyleEvaluator evaluator({{"untidy.c", fixture("untidy.c"), false}}, broken);
            const std::atomic_bool cancel{false};
            result = StyleSearch(evaluator).run(std::nullopt, cancel);
        }
        qunsetenv("FAKE_INDENT_MODE");
        // Every mode ends the search as Failed carrying the evaluator's outcome; only the exit row
        // checks the formatter's own message.
        QCOMPARE(result.outcome, SearchResult::Outcome::Failed);
        QCOMPARE(int(result.failure.outcome), outcome);
        if (mode == "exit:1")
            QVERIFY(result.failure.messages.contains("fake indent: failed"));
        // Even after a failure, the scratch directory must be empty once the evaluator is gone.
        QCOMPARE(entriesIn(m_scratch->path()), QStringList());
    }

    void aScratchSpaceThatRunsFullStopsTheSearchInsteadOfMisleadingIt()
    {
        const QString mountPoint = m_scratch->filePath("small");
        QVERIFY(QDir().mkdir(mountPoint));
        // in a mount namespace of the test's own: a killed test leaks no mount
        const SmallFileSystem small(mountPoint, 20 * 1024 * 1024);
        if (!small.isMounted())
            QSKIP("cannot mount a small tmpfs here");
        EvaluatorSetup onSmall = setup();
        onSmall.scratchBase = mountPoint;
        StyleEvaluator evaluator({{"untidy.c", fixture("untidy.c"), false}}, onSmall);
        // The evaluator must accept the space first, so the failure comes from the space filling
        // later and not from setup.
        QVERIFY2(evaluator.isReady(), qPrintable(evaluator.setupError()));
        // another program fills the file system while the search runs
        QFile filler(mountPoint + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        // Writes 64 KiB blocks until a write comes back short or a flush fails, leaving the file
        // system full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const std::atomic_bool cancel{false};
        const SearchResult result = StyleSearch(evaluator).run(std::nullopt, cancel);
        QCOMPARE(result.outcome, SearchResult::Outcome::Failed);
        // A run that could not write its files must stop the search with OutOfSpace rather than
        // count as a score.
        QCOMPARE(result.failure.outcome, StyleScore::Outcome::OutOfSpace);
    }

    void aScratchSpaceWithoutRoomIsRefusedBeforeAnyRun()
    {
        const QString mountPoint = m_scratch->filePath("tiny");
        QVERIFY(QDir().mkdir(mountPoint));
        // in a mount namespace of the test's own: a killed test leaks no mount
        const SmallFileSystem small(mountPoint, 1024 * 1024);
        if (!small.isMounted())
            QSKIP("cannot mount a small tmpfs here");
        EvaluatorSetup onTiny = setup();
        onTiny.scratchBase = mountPoint;
        StyleEvaluator evaluator({{"untidy.c", fixture("untidy.c"), false}}, onTiny);
        QVERIFY(!evaluator.isReady());
        QVERIFY2(evaluator.setupError().contains("not enough free space"),
                 qPrintable(evaluator.setupError()));
        const std::atomic_bool cancel{false};
        const SearchResult result = StyleSearch(evaluator).run(std::nullopt, cancel);
        QCOMPARE(result.outcome, SearchResult::Outcome::Failed);
        // run still returns, as Failed with ScratchFailed, without starting indent and without
        // leaving any entry on the mount.
        QCOMPARE(result.failure.outcome, StyleScore::Outcome::ScratchFailed);
        QCOMPARE(evaluator.indentRuns(), 0);
        QCOMPARE(entriesIn(mountPoint), QStringList());
    }

    // The whole profile: what it starts from formats as the rows do, what it offers is layout and the
    // code's own numbers, and its answer beats the rows where an option outside them helps and is a local
    // optimum that no change of one option or of two of one concern beats.
    // the search starts from the rows' answer spelled out: it must format every file as the rows do,
    // or the whole profile could end worse than the rows
    void aSelectionSpelledOutFormatsAsTheSelection()
    {
        QVector<CheckStates> selections;
        for (const StyleRecord &record : builtInStyles())
            selections.append(checkStatesOf(record));
        // Every built-in style plus five handwritten selections.
        for (const char *rows : {"-gnu", "-kr", "-orig", "-kr -i2 -bl -l100 -nip", "-orig -di20 -nut -ts4"})
            selections.append(checkStatesFor(QLatin1String(rows)));
        StyleEvaluator evaluator(benchSources(), setup());
        const std::atomic_bool cancel{false};
        for (const CheckStates &checks : selections) {
            const QString rows = ParameterTextFor(checks);
            // profileOfSelection spells the selection out as a whole profile, and its text must
            // format every bench file exactly as the rows' text does.
            const QString profile = profileParameterText(profileOfSelection(checks));
            StyleScore score;
            const QVector<QByteArray> asRows = evaluator.format(rows, cancel, &score);
            // Only the rows' run is checked for a score; were it to fail, two empty results would
            // compare equal.
            QVERIFY2(score.scored(), qPrintable(rows));
            QCOMPARE(evaluator.format(profile, cancel, &score), asRows);
        }
    }

    void theChoicesAreLayoutAndTheCodesOwnNumbers()
    {
        MeasuredLayout measured;
        // Fixed measurements: a step of 8, comment column 49, line length 90.
        measured.indentSteps = {8};
        measured.commentColumns = {49};
        measured.lineLengths = {90};
        QStringList offered;
        for (const SettingChoice &choice : profileChoices(measured)) {
            for (const QString &option : choice.options) {
                const OptionMatch match = matchShortOption(option);
                // Each offered option must be known to matchShortOption as a layout option, and
                // its setting must be the choice's own.
                QVERIFY2(match.option && isLayoutOption(*match.option), qPrintable(option));
                QCOMPARE(QLatin1String(match.option->what), choice.setting);
                offered.append(option);
            }
        }
        // The measured numbers must reach their options, -i8, -c49, -cd49, -l90 and -lc90, along
        // with -ci16 and fixed choices such as -c0 and -brf.
        for (const char *wanted :
             {"-i8", "-ci16", "-c49", "-cd49", "-l90", "-lc90", "-c0", "-di0", "-brf", "-ntac"})
            QVERIFY2(offered.contains(QLatin1String(wanted)), wanted);
        // Presets and options outside layout are never offered.
        for (const char *never :
             {"-st", "-npro", "-v", "-nv", "-pmt", "-npmt", "-T", "-gnu", "-kr", "-orig", "-nip"})
            QVERIFY2(!offered.contains(QLatin1String(never)), never);
        // No option may be offered twice, within one choice or across choices.
        QCOMPARE(offered.size(), QSet<QString>(offered.cbegin(), offered.cend()).size());
    }

    // Code laid out with eight columns, which no row holds: the whole profile finds it, and then no
    // change of one option, nor of two options of one concern, does better, scored one by one as indent
    // formats them without the search's knowledge of which profiles format alike.
    void theAnswerBeatsTheRowsAndNoNeighbourBeatsIt()
    {
        // Made with -kr -i8 -nut -c49; the rows' search runs first, and its answer is where the
        // whole profile starts.
        const QByteArray text = formatWith(fixture("options_sample.c"), QStringLiteral("-kr -i8 -nut -c49"));
        QVERIFY(!text.isEmpty());
        StyleEvaluator evaluator({{"sample.c", text, false}}, setup());
        const std::atomic_bool cancel{false};
        const SearchResult rows = StyleSearch(evaluator).run(std::nullopt, cancel);
        QCOMPARE(rows.outcome, SearchResult::Outcome::Found);
        const ProfileSearchResult whole =
            ProfileSearch(evaluator).run({profileOfSelection(rows.selection)}, cancel);
        QCOMPARE(whole.outcome, SearchResult::Outcome::Found);
        // The whole profile must do strictly better than the rows, hold -i8 under its "i" setting,
        // and spend indent runs proving its answer.
        QVERIFY2(whole.score.changedLines < rows.score.changedLines, qPrintable(whole.parameterText));
        QCOMPARE(whole.profile.value(QStringLiteral("i")), QStringLiteral("-i8"));
        QVERIFY(whole.proofIndentRuns > 0);

        const QVector<SettingChoice> choices = profileChoices(measureLayout({{"sample.c", text, false}}));
        // The neighbours come from choices measured afresh from the text, not from anything the
        // search kept.
        const QStringList neighbours = neighbourTexts(whole.profile, choices);
        // More than a hundred neighbours, so the check covers a real neighbourhood.
        QVERIFY(neighbours.size() > 100);
        // plain is a fresh evaluator over the same text.
        StyleEvaluator plain({{"sample.c", text, false}}, setup());
        const QVector<StyleScore> scores = plain.score(neighbours, cancel);
        for (qsizetype index = 0; index < neighbours.size(); ++index) {
            const StyleScore &score = scores.at(index);
            const qsizetype options = neighbours.at(index).split(u' ', Qt::SkipEmptyParts).size();
            // A neighbour wins with fewer changed lines, or with as many and fewer options,
            // counted as words in its text against the entries of whole.profile; 3 changed lines
            // with 20 options beats 3 with 21.
            const bool better =
                score.scored() &&
                (score.changedLines < whole.score.changedLines ||
                 (score.changedLines == whole.score.changedLines && options < whole.profile.size()));
            QVERIFY2(!better,
                     qPrintable(neighbours.at(index) + QStringLiteral(" beats ") + whole.parameterText));
        }
    }

    void theSameSourcesGiveTheSameAnswerAndACancelStopsCleanly()
    {
        const QVector<SourceText> sources{{"untidy.c", fixture("untidy.c"), false}};
        ProfileSearchResult first;
        ProfileSearchResult second;
        for (ProfileSearchResult *result : {&first, &second}) {
            StyleEvaluator evaluator(sources, setup());
            const std::atomic_bool cancel{false};
            *result = ProfileSearch(evaluator).run({profileOfSelection(checkStatesFor("-kr"))}, cancel);
            QCOMPARE(result->outcome, SearchResult::Outcome::Found);
        }
        QCOMPARE(second.parameterText, first.parameterText);
        QCOMPARE(second.score.changedLines, first.score.changedLines);
        // The count of profiles scored must match as well as the answer.
        QCOMPARE(second.profilesScored, first.profilesScored);

        std::atomic_bool cancel{false};
        int reports = 0;
        ProfileSearchResult stopped;
        {
            StyleEvaluator evaluator({{"sample.c", fixture("options_sample.c"), false}}, setup());
            // Started from no profile at all; every report must be marked wholeProfile, and cancel
            // is set at the third.
            stopped = ProfileSearch(evaluator).run({}, cancel, [&](const SearchProgress &progress) {
                QVERIFY(progress.wholeProfile);
                if (++reports == 3)
                    cancel = true;
            });
            // Processes are gone before the evaluator is, and the scratch directory is empty after
            // it.
            QCOMPARE(childProcessCount(), 0);
        }
        QCOMPARE(stopped.outcome, SearchResult::Outcome::Cancelled);
        QCOMPARE(entriesIn(m_scratch->path()), QStringList());
    }

private:
    EvaluatorSetup setup() const
    {
        // Only the formatter and scratch base are set; every other field keeps its default.
        EvaluatorSetup setup;
        setup.formatterPath = m_formatter;
        setup.scratchBase = m_scratch->path();
        return setup;
    }

    QByteArray formatWith(const QByteArray &text, const QString &parameterText) const
    {
        StyleEvaluator evaluator({{"sample.c", text, false}}, setup());
        const std::atomic_bool cancel{false};
        StyleScore score;
        const QVector<QByteArray> formatted = evaluator.format(parameterText, cancel, &score);
        // value(0) gives an empty array when format returned no text, which callers check with
        // isEmpty.
        return formatted.value(0);
    }

    // m_deployed holds the formatter for the whole test case; m_scratch is replaced before each
    // case.
    QTemporaryDir m_deployed;
    QString m_formatter;
    std::unique_ptr<QTemporaryDir> m_scratch;
};

QTEST_GUILESS_MAIN(TestStyleSearch)
#include "tst_stylesearch.moc"
