/*
 * Tests RowExampleMaker against the embedded indent. The data-driven test asks for every option
 * row under two sets of check states: nothing ticked, and the last built-in style. For each
 * example found, it checks that the sides differ and that the source is a corpus part. It then
 * reruns indent directly on that source with the row off and on, and requires identical bytes.
 * exampleOf turns the maker's asynchronous request into a blocking call by waiting on its ready
 * signal. initTestCase must succeed first, because every other test uses the formatter it deploys
 * into the scratch directory. Further tests cover the maker's cache and the changed-character
 * spans that exampleChanges computes.
 */
#include "CellTable.h"
#include "FormatterRun.h"
#include "RowExample.h"
#include "StyleStore.h"
#include "TestFiles.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Row examples made with the real embedded indent: every example shown is what indent itself makes of
// its part without and with the row, and a row without one says why.
Q_DECLARE_METATYPE(CheckStates)

class TestRowExample : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void corpusPartsSmallestFirst();
    void everyRowUnderBuiltInSelections_data();
    void everyRowUnderBuiltInSelections();
    void answersAreCached();
    void changedCharacters_data();
    void changedCharacters();

private:
    // Blocks for up to 60 seconds; on timeout it returns a default-constructed RowExample, which
    // the callers' checks then reject.
    RowExample exampleOf(RowExampleMaker &maker, int row, const CheckStates &checks);
    QByteArray formatDirectly(const QByteArray &source, const QString &parameterText);

    // Holds the deployed formatter and every file that formatDirectly writes, for the whole test
    // run.
    QTemporaryDir m_scratch;
    QString m_formatter;
    // Numbers the direct-run files so that no run overwrites the file of an earlier one.
    int m_nextFile = 0;
};

void TestRowExample::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // A failed QVERIFY in initTestCase stops every test function from running, so all later runs
    // share this setup.
    QVERIFY(isolateFromIndentSettings(m_scratch.path()));
    m_formatter = deployedFormatter(m_scratch.path());
    QVERIFY(!m_formatter.isEmpty());
}

RowExample TestRowExample::exampleOf(RowExampleMaker &maker, int row, const CheckStates &checks)
{
    // The spy is attached before the request, so an emission during request is still recorded; the
    // first argument of the first emission is the RowExample.
    QSignalSpy ready(&maker, &RowExampleMaker::ready);
    maker.request(row, checks);
    if (!ready.wait(60000))
        return {};
    return ready.first().first().value<RowExample>();
}

QByteArray TestRowExample::formatDirectly(const QByteArray &source, const QString &parameterText)
{
    // Gives direct0.c, direct1.c and so on, one fresh file per call.
    const QString file = m_scratch.filePath(QStringLiteral("direct%1.c").arg(m_nextFile++));
    if (!writeAll(file, source))
        return {};
    QProcess indent;
    indent.setProcessEnvironment(formatterEnvironment());
    // The output is read from standard output below, and -npro comes ahead of the row's own
    // options.
    indent.start(m_formatter,
                 formatterArguments({file}, standardOutputOptions(QStringList{QStringLiteral("-npro")} +
                                                                  formatterOptions(parameterText))));
    // A failed start or a hang gives an empty array, which then fails the comparison with the
    // example.
    if (!indent.waitForFinished(30000))
        return {};
    return indent.readAllStandardOutput();
}

void TestRowExample::corpusPartsSmallestFirst()
{
    // The corpus must have at least two parts, none blank and none containing the //@@ marker,
    // with sizes never decreasing; for example, 40, 40, 120 passes and 120, 40 fails.
    const QList<QByteArray> parts = exampleParts();
    QVERIFY(parts.size() > 1);
    for (qsizetype at = 0; at < parts.size(); ++at) {
        QVERIFY(!parts.at(at).trimmed().isEmpty());
        QVERIFY(!parts.at(at).contains("//@@"));
        if (at > 0)
            QVERIFY(parts.at(at - 1).size() <= parts.at(at).size());
    }
}

void TestRowExample::everyRowUnderBuiltInSelections_data()
{
    QTest::addColumn<CheckStates>("checks");
    QTest::newRow("nothing ticked") << CheckStates{};
    const QVector<StyleRecord> styles = builtInStyles();
    // Assumes builtInStyles is not empty and takes its final entry.
    QTest::newRow("the recommended style") << checkStatesOf(styles.last());
}

void TestRowExample::everyRowUnderBuiltInSelections()
{
    QFETCH(CheckStates, checks);
    RowExampleMaker maker(m_formatter);
    // One maker serves every row, so its cache carries over from row to row; each answer is
    // awaited before the next request.
    for (int row = 0; row < OptionCount; ++row) {
        const RowExample example = exampleOf(maker, row, checks);
        // The option text only labels failures.
        const QString what = QString::fromUtf8(OptionCatalogue[size_t(row)].optionText);
        QCOMPARE(example.row, row);
        // A row with no example must give a reason, and nothing else is checked for it.
        if (!example.found) {
            QVERIFY2(!example.reason.isEmpty(), qPrintable(what));
            continue;
        }
        QVERIFY2(example.before != example.after, qPrintable(what));
        // The example's source must be one of the corpus parts, byte for byte.
        QVERIFY2(exampleParts().contains(example.source), qPrintable(what));
        // a row that makes indent fail shows its messages, which a direct run does not give
        if (example.before.startsWith('\0') || example.after.startsWith('\0'))
            continue;
        // The same checks with this row's state given as false, then true; both sides must equal a
        // direct run exactly.
        QCOMPARE(example.before, formatDirectly(example.source, parameterTextWith(checks, row, false)));
        QCOMPARE(example.after, formatDirectly(example.source, parameterTextWith(checks, row, true)));
    }
}

void TestRowExample::answersAreCached()
{
    RowExampleMaker maker(m_formatter);
    // This first request fills the cache for row 10 with no checks.
    const RowExample first = exampleOf(maker, 10, CheckStates{}); // "-br"
    QVERIFY(first.found);
    QVERIFY(first.after.contains(") {"));
    // The repeated request must not emit within the call, must answer within one second instead of
    // a real run's sixty, and must give the same after text.
    QSignalSpy ready(&maker, &RowExampleMaker::ready);
    maker.request(10, CheckStates{});
    QCOMPARE(ready.size(), 0); // from the event loop, never within the call
    QVERIFY(ready.wait(1000));
    QCOMPARE(ready.first().first().value<RowExample>().after, first.after);

    // Only row 10 is ticked, so row 5 yields no example and a reason naming -br.
    CheckStates withBr{};
    withBr[10] = true;
    const RowExample overridden = exampleOf(maker, 5, withBr); // "-bl" before "-br": overridden
    QVERIFY(!overridden.found);
    QCOMPARE(overridden.reason, QString::fromUtf8("被 -br 覆盖"));
}

using Spans = QVector<QVector<int>>; // line, start, length

// Flattens ChangedSpan into line, start, length triples so that QCOMPARE can match them against
// literal Spans rows.
Spans spansOf(const QVector<ChangedSpan> &spans)
{
    Spans plain;
    for (const ChangedSpan &span : spans)
        plain.append({span.line, span.start, span.length});
    return plain;
}

void TestRowExample::changedCharacters_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<Spans>("beforeSpans");
    QTest::addColumn<Spans>("afterSpans");

    // A zero-length span at column 2 marks where the blank goes in the before text; the after text
    // marks the blank itself.
    QTest::newRow("a blank") << QByteArray("if(x)\n") << QByteArray("if (x)\n") << Spans{{0, 2, 0}}
                             << Spans{{0, 2, 1}};
    QTest::newRow("a brace moves") << QByteArray("a\nif (x) {\nb\n") << QByteArray("a\nif (x)\n{\nb\n")
                                   << Spans{{1, 0, 8}} << Spans{{1, 0, 6}, {2, 0, 1}};
    QTest::newRow("same") << QByteArray("a\n") << QByteArray("a\n") << Spans{} << Spans{};
}

void TestRowExample::changedCharacters()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(Spans, beforeSpans);
    QFETCH(Spans, afterSpans);
    // Text ending in a newline splits with a trailing empty element, for example "a\n" into "a"
    // and ""; both sides split the same way.
    const ExampleChanges changes = exampleChanges(before.split('\n'), after.split('\n'));
    QCOMPARE(spansOf(changes.before), beforeSpans);
    QCOMPARE(spansOf(changes.after), afterSpans);
}

QTEST_GUILESS_MAIN(TestRowExample)
#include "tst_rowexample.moc"
