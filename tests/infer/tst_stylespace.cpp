/*
 * Checks the search-space helpers: which catalogue rows a search may tick, how StyleKeys folds
 * selections that indent would format the same way into one key, and how effectiveSettings spells
 * out the settings indent ends up using. It also checks which settings a source text gives indent
 * no chance to use, and which neighbouring selections are generated from a starting point. Two
 * small helpers turn a space-separated option string into CheckStates and an option name into its
 * catalogue row. The data-driven slots pair a _data table with the slot of the same name, and
 * QtTest runs that slot once per row.
 */
#include "CellTable.h"
#include "SelectionChanges.h"
#include "OptionCatalogue.h"
#include "StyleSpace.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Turns a Latin-1 option string such as "-bap -ts4" into ticked-row states, so most tests can
// state their selections as indent command lines.
CheckStates selection(const char *options)
{
    return checkStatesFor(QString::fromLatin1(options));
}

// Catalogue row index of one option, used to probe proposability and choice-group membership by
// option name.
int row(const char *option)
{
    return catalogueRowOf(option);
}

} // namespace

// Which selections a search may propose, which of them indent formats alike, and the changes it looks at.
class TestStyleSpace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aProposalNeverTicksTheRowsThatAreNoLayout()
    {
        const QVector<int> rows = proposableRows();
        // Exactly five rows are not proposable, and the loop below names them, so a change to the
        // non-layout rows must update both the count and the list.
        QCOMPARE(rows.size(), OptionCount - 5);
        for (const char *option : {"-st", "-npro", "-v", "-pmt", "-T"}) {
            QVERIFY2(!rows.contains(row(option)), option);
            QVERIFY(!isProposableRow(row(option)));
        }
        // The negated verbosity row stays a candidate even though -v is excluded; the data rows
        // below show it leaves the key unchanged anyway.
        QVERIFY(isProposableRow(row("-nv")));
        const CheckStates recommended = selection("-bap -T -ts4 -v -st -npro -pmt");
        // proposableSelection clears the five non-layout rows and keeps the rest, so of these
        // seven options only -bap and -ts4 survive.
        QCOMPARE(proposableSelection(recommended), selection("-bap -ts4"));
    }

    // Each row gives two selections, the idle setting names a source cannot show, and whether both
    // selections must yield one key and one effective-settings map.
    void selectionsThatFormatAlikeShareAKey_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("idle");
        QTest::addColumn<bool>("alike");
        const QStringList none;
        // -bl and -br share a choice; with both ticked -br takes effect, so the pair matches -br
        // alone but not -bl alone, as the next row checks.
        QTest::newRow("an overridden row") << "-bl -br"
                                           << "-br" << none << true;
        QTest::newRow("the other member wins") << "-bl -br"
                                               << "-bl" << none << false;
        QTest::newRow("the GNU preset is indent's default") << "-gnu"
                                                            << "" << none << true;
        QTest::newRow("a row restating the default") << "-bap -nbad -lp"
                                                     << "" << none << true;
        QTest::newRow("a row restating the preset") << "-kr -br -i4"
                                                    << "-kr" << none << true;
        QTest::newRow("an explicit row beats the preset") << "-kr -i2"
                                                          << "-kr" << none << false;
        // Without -lc the comment length follows -l, so -lc80 under -l80 restates it; once -fca
        // formats comments, an -lc of its own value makes a difference.
        QTest::newRow("comment length follows the line length") << "-l80 -lc80"
                                                                << "-l80" << none << true;
        QTest::newRow("a comment length of its own") << "-fca -l80 -lc100"
                                                     << "-fca -l80" << none << false;
        QTest::newRow("continuation indent 0 is the indentation") << "-kr -ci0"
                                                                  << "-kr" << none << true;
        // -bli matters only when braces sit on their own line: ignored with -br, significant with
        // -bl.
        QTest::newRow("brace indent with braces on the if line") << "-br -bli4"
                                                                 << "-br" << none << true;
        QTest::newRow("brace indent with braces below") << "-bl -bli4"
                                                        << "-bl" << none << false;
        // -pi is ignored while continuations line up at parentheses, the default; under -nlp it
        // counts unless it equals the value derived from the indentation, so -pi2 matches -nlp
        // alone with the default indent but not under -i4.
        QTest::newRow("paren indent while lining up") << "-pi2"
                                                      << "" << none << true;
        QTest::newRow("paren indent without lining up") << "-i4 -nlp -pi2"
                                                        << "-i4 -nlp" << none << false;
        QTest::newRow("paren indent as derived") << "-nlp -pi2"
                                                 << "-nlp" << none << true;
        QTest::newRow("struct brace indent on the struct line") << "-brs -sbi4"
                                                                << "-brs" << none << true;
        // -lc has no effect until -fca makes comments formatted.
        QTest::newRow("comment length when no comment is formatted") << "-lc120"
                                                                     << "" << none << true;
        QTest::newRow("comment length when comments are formatted") << "-fca -lc120"
                                                                    << "-fca" << none << false;
        QTest::newRow("verbosity is no layout") << "-nv -bad"
                                                << "-bad" << none << true;
        // A setting named idle is dropped from the key, so -nsaf matches the empty selection;
        // naming saf idle does not make -nsai idle.
        QTest::newRow("an idle setting") << "-nsaf"
                                         << "" << QStringList{"saf"} << true;
        QTest::newRow("another setting is not idle") << "-nsai"
                                                     << "" << QStringList{"saf"} << false;
    }

    // Both the compact key and the readable map must give the expected outcome, so the two
    // readings cannot drift apart on these cases.
    void selectionsThatFormatAlikeShareAKey()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, idle);
        QFETCH(bool, alike);
        const StyleKeys keys(idle);
        QCOMPARE(keys.key(checkStatesFor(first)) == keys.key(checkStatesFor(second)), alike);
        QCOMPARE(effectiveSettings(checkStatesFor(first), idle) ==
                     effectiveSettings(checkStatesFor(second), idle),
                 alike);
    }

    void theFastKeyReadsBackAsTheEffectiveSettings()
    {
        // the compact key against the plain reading of the option effects, over selections of every density
        QRandomGenerator random(20240518);
        const QStringList idle{"cli", "lps"};
        const StyleKeys keys(idle);
        for (int round = 0; round < 2000; ++round) {
            CheckStates checks{};
            // Density runs from 2 to 13 over the rounds, so a row is ticked with probability 1/2
            // in round 0 and 1/13 in round 11, covering dense and sparse selections.
            const int density = 2 + round % 12;
            for (const int candidate : proposableRows())
                checks[size_t(candidate)] = random.bounded(density) == 0;
            // describe decodes a key into the same map effectiveSettings builds, so equality means
            // the key keeps every distinction the map makes.
            QCOMPARE(keys.describe(keys.key(checks)), effectiveSettings(checks, idle));
        }
    }

    void theEffectiveSettingsSpellOutWhatIndentUses()
    {
        // An empty selection shows indent's own defaults; "*" marks a setting that has no effect
        // in that context.
        const QMap<QString, QString> plain = effectiveSettings({});
        QCOMPARE(plain.value("br"), QString("-bl"));
        QCOMPARE(plain.value("l"), QString("-l78"));
        QCOMPARE(plain.value("lc"), QString("*")); // no comment is formatted
        QCOMPARE(plain.value("pi"), QString("*")); // lined up at parentheses
        QCOMPARE(plain.value("ci"), QString("-ci2"));
        QCOMPARE(plain.value("cbi"), QString("-cbi2"));
        // Non-layout settings never appear in the map.
        QVERIFY(!plain.contains("v"));
        QVERIFY(!plain.contains("pmt"));
        // With -kr and -nlp, -pi is derived from the preset's indentation, and -lc follows -l100
        // once -fca formats comments.
        const QMap<QString, QString> kr = effectiveSettings(selection("-kr -fca -nlp -l100"));
        QCOMPARE(kr.value("br"), QString("-br"));
        QCOMPARE(kr.value("bli"), QString("*"));
        QCOMPARE(kr.value("lc"), QString("-lc100"));
        QCOMPARE(kr.value("pi"), QString("-pi4"));
        QCOMPARE(kr.value("c"), QString("-c33"));
    }

    // Each row gives a source text and the setting names it gives indent no chance to use;
    // QCOMPARE on the lists also checks their order.
    void settingsTheSourcesCannotShow_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("idle");
        // An empty source exercises none of the constructs, so all ten names come back.
        QTest::newRow("nothing") << QByteArray() << QStringList{"saf", "sai", "saw", "ss",  "cdw",
                                                                "ce",  "cli", "cp",  "lps", "bbo"};
        QTest::newRow("every construct")
            << QByteArray("#  define X\nint f(void) { for (;;) ; while (a && b) ; do x(); while (0);\n"
                          " if (a) ; else switch (x) { }\n#if 1\n#else\n#endif\n}\n")
            << QStringList();
        // Keywords count only as whole words, so identifiers that merely contain them exercise
        // nothing.
        QTest::newRow("words inside longer names do not count")
            << QByteArray("int format, iffy, doit, elsewhere, switcher, forward, whiley;\n")
            << QStringList{"saf", "sai", "saw", "ss", "cdw", "ce", "cli", "cp", "lps", "bbo"};
        // Plain words count even inside a comment, and a tab between the hash and the directive
        // makes lps no longer idle.
        QTest::newRow("a word in a comment counts") << QByteArray("/* for while */\n#\tinclude <x.h>\n")
                                                    << QStringList{"sai", "cdw", "ce", "cli", "cp", "bbo"};
    }

    void settingsTheSourcesCannotShow()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, idle);
        // The scope prefix reaches the free function, because this slot has the same name.
        QCOMPARE(::settingsTheSourcesCannotShow({text}), idle);
    }

    void theNeighbourhoods()
    {
        // -T is not proposable, so it is carried through every change but never flipped.
        const CheckStates start = selection("-br -brs -i4 -l80 -npcs -npsl -nut -ce -T");
        const int rows = int(proposableRows().size());
        // One change per proposable row, and one per unordered pair: with n rows that is n(n-1)/2,
        // so 90 rows would give 4005.
        QCOMPARE(singleRowChanges(start).size(), rows);
        QCOMPARE(twoRowChanges(start).size(), rows * (rows - 1) / 2);
        for (const SelectionChange &change : twoRowChanges(start)) {
            QCOMPARE(change.rows.size(), 2);
            // Both rows a change names must really differ from the start.
            QVERIFY(change.checks[size_t(change.rows.at(0))] != start[size_t(change.rows.at(0))]);
            QVERIFY(change.checks[size_t(change.rows.at(1))] != start[size_t(change.rows.at(1))]);
        }

        QStringList swaps;
        for (const SelectionChange &change : choiceSwaps(start))
            swaps.append(ParameterTextFor(change.checks).trimmed());
        // the other member of "-br", "-brs", "-ce", "-i4", "-npcs", "-npsl" and "-nut", three line lengths
        QCOMPARE(swaps.size(), 7 + 3);
        // Swapping -br for its partner -bl keeps every other row, including the non-proposable -T.
        QVERIFY(swaps.contains("-bl -brs -ce -i4 -l80 -npcs -npsl -nut -T"));
        QVERIFY(swaps.contains("-br -brs -ce -i4 -l120 -npcs -npsl -nut -T"));
        // Line lengths form one choice group and presets another, while -lc values and the
        // brace-break rows sit in separate groups.
        QCOMPARE(choiceOf(row("-l74")), choiceOf(row("-l120")));
        QCOMPARE(choiceOf(row("-kr")), choiceOf(row("-orig")));
        QVERIFY(choiceOf(row("-l74")) != choiceOf(row("-lc74")));
        QVERIFY(choiceOf(row("-bbb")) != choiceOf(row("-bs")));
    }

    void aPresetTakesThePlaceOfTheRowsThatRestateIt()
    {
        const CheckStates start = selection("-br -brs -i4 -l80 -ncs -npcs -npsl -nut -ts4");
        QStringList found;
        for (const SelectionChange &change : presetCompactions(start))
            found.append(ParameterTextFor(change.checks).trimmed());
        // -kr restates five of the rows; "-nce" keeps the else where the selection had it
        QVERIFY2(found.contains("-kr -l80 -nce -ncs -nut -ts4"), qPrintable(found.join('\n')));
        // A compaction must tick strictly fewer rows than the start, or it would not be a
        // compaction.
        for (const SelectionChange &change : presetCompactions(start))
            QVERIFY(tickedRowCount(change.checks) < tickedRowCount(start));
        // A selection already using the preset has nothing left to fold into it.
        QVERIFY(presetCompactions(selection("-kr -l80")).isEmpty());
    }
};

// Runs without a GUI platform, since none of these tests opens a window.
QTEST_GUILESS_MAIN(TestStyleSpace)
#include "tst_stylespace.moc"
