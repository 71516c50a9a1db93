// The rows' examples and the grid's search, against baselines measured in the same run. Example: from a
// request (what hovering a row asks for) to its answer, the median over every row under the recommended
// style with nothing cached, against one direct indent run over the whole example corpus (target <= 3x),
// and the longest the event loop waited meanwhile (target <= 50 ms). Search: the window's work for each
// keystroke of typed queries, from the text changing to the grid's rows hidden and shown (target <= 16 ms).
// Usage: options_bench [rounds]   (offscreen: QT_QPA_PLATFORM=offscreen)
#include "Application.h"
#include "BenchStatistics.h"
#include "CellTable.h"
#include "FormatterDeployment.h"
#include "FormatterRun.h"
#include "Main.h"
#include "RowExample.h"
#include "ScriptedPrompts.h"
#include "StyleStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times one indent process over the whole file, from start to exit; `-npro` goes ahead of the
// style's options so that indent reads no profile and only those options count.
double directRunMilliseconds(const QString &formatter, const QString &file, const QString &parameterText)
{
    QElapsedTimer timer;
    timer.start();
    QProcess indent;
    indent.setProcessEnvironment(formatterEnvironment());
    indent.start(formatter,
                 formatterArguments({file}, standardOutputOptions(QStringList{QStringLiteral("-npro")} +
                                                                  formatterOptions(parameterText))));
    // Waits at most 30 s and ignores the result, so a run that takes longer is timed at that point
    // instead of failing the bench.
    indent.waitForFinished(30000);
    indent.readAllStandardOutput();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir scratch;
    const FormatterDeployment deployment = DeployFormatter(scratch.path());
    if (!deployment.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(deployment.error));
        return 1;
    }
    // The same check states feed the direct run's parameter text and every row request, so both
    // sides format with the same options.
    const CheckStates recommended = checkStatesOf(builtInStyles().last());
    const QString parameterText = ParameterTextFor(recommended);

    const QString corpus = scratch.filePath(QStringLiteral("examples.c"));
    QFile file(corpus);
    // All example parts are joined into one file, so the baseline is a single process over the
    // whole example corpus.
    if (!file.open(QIODevice::WriteOnly) || file.write(exampleParts().join()) < 0)
        return 1;
    file.close();
    std::vector<double> direct;
    for (int round = 0; round < rounds; ++round)
        direct.push_back(directRunMilliseconds(deployment.formatterPath, corpus, parameterText));

    std::vector<double> examples;
    double longestStall = 0;
    QElapsedTimer sinceTick;
    // Ticks every 1 ms; each tick records the gap since the previous one, so a request that blocks
    // the loop for 40 ms shows up as a gap of about 40 ms in longestStall.
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });
    for (int round = 0; round < rounds; ++round) {
        // A new maker each round, so no answer comes from an earlier round's cache.
        RowExampleMaker maker(deployment.formatterPath); // nothing cached
        for (int row = 0; row < OptionCount; ++row) {
            QEventLoop loop;
            // One request at a time: the nested loop returns only when the maker reports ready,
            // and that interval is the recorded time.
            QObject::connect(&maker, &RowExampleMaker::ready, &loop, [&loop] { loop.quit(); });
            QElapsedTimer timer;
            timer.start();
            // The clock restarts just before the request, so idle time between requests is not
            // counted as a stall.
            sinceTick.start();
            ticker.start();
            maker.request(row, recommended);
            loop.exec();
            ticker.stop();
            examples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    QTemporaryDir program;
    ScriptedPrompts prompts;
    StartupEnvironment environment;
    environment.programDirectory = program.path() + QLatin1Char('/');
    environment.tempDirectory = scratch.path();
    environment.prompts = &prompts;
    // A no-op, so nothing the window does can end the bench before the measurements are printed.
    environment.exitProgram = [](int) {};
    if (!createWindows(environment))
        return 1;
    MainForm->show();
    auto *search = MainForm->findChild<QLineEdit *>(QStringLiteral("SearchEdit"));
    std::vector<double> keystrokes;
    for (int round = 0; round < rounds; ++round) {
        // Each query is typed one character at a time; "-lc120", for example, gives six
        // keystrokes: "-", "-l", "-lc", and so on.
        for (const QString &query : {QStringLiteral("--blank-lines-after"), QString::fromUtf8("花括号 缩进"),
                                     QStringLiteral("-lc120")}) {
            for (qsizetype length = 1; length <= query.size(); ++length) {
                QElapsedTimer timer;
                timer.start();
                search->setText(query.left(length));
                // Posted events are handled inside the timed span, so work the window defers after
                // the text change is counted too.
                QCoreApplication::processEvents();
                keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            // Clearing between queries is not timed.
            search->clear();
        }
    }
    destroyWindows();

    const double baseline = median(direct);
    QTextStream out(stdout);
    out << "direct indent over the example corpus: " << baseline << " ms (median of " << rounds << ")\n";
    out << "row example, request to answer: " << median(examples) << " ms median over " << examples.size()
        << " requests, " << median(examples) / baseline << "x the direct run (target <= 3x)\n";
    out << "longest event-loop stall while examples were made: " << longestStall << " ms (target <= 50 ms)\n";
    // The maximum is taken over at least rounds × 33 keystrokes, one for each character of the
    // three queries, so the vector is never empty.
    out << "search, per keystroke: " << median(keystrokes) << " ms median, "
        << *std::max_element(keystrokes.begin(), keystrokes.end()) << " ms at most (target <= 16 ms)\n";
    return 0;
}
