/*
 * Exercises parseFormatArguments, filtersStandardInput and formatUsage as pure functions of a list
 * of byte arguments, without formatting any file. Each data-driven slot pairs a *_data table with
 * a fetching slot. Valid rows parse the arguments and compare the FormatOptions fields they name.
 * Invalid rows require options to be empty and the error text to contain a fragment. The other
 * slots check one option group each. The last three read formatUsage's text back: every option it
 * lists must be known to the parser, and every line must fit 80 columns with the exit-status texts
 * aligned.
 */
#include "FormatArguments.h"

#include <QRegularExpression>
#include <QTest>

using Mode = FormatOptions::Mode;
// Registers the enum with QMetaType so that QTest::addColumn<Mode> and QFETCH can carry it through
// data rows; without it the tables holding a Mode column would not compile.
Q_DECLARE_METATYPE(FormatOptions::Mode)

// How the command line of zabo-format is read; running it is tested on the executable (tests/app).
class TestFormatArguments : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the arguments and the fields expected after parsing. An empty QByteArray in
    // output means no directory was given, and an empty paths list belongs to modes that take no
    // files.
    void validCommandLines_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("diff");
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QByteArrayList>("paths");
        QTest::addColumn<QByteArray>("output");

        // A lone file with no mode option falls back to StandardOutput, with diff and recursive
        // off.
        QTest::newRow("one file") << QByteArrayList{"a.c"} << Mode::StandardOutput << false << false
                                  << QByteArrayList{"a.c"} << QByteArray();
        QTest::newRow("check") << QByteArrayList{"--check", "src", "b.h"} << Mode::Check << false << false
                               << QByteArrayList{"src", "b.h"} << QByteArray();
        // --diff without --check still selects Check and sets diff, and -r is the short form of
        // --recursive.
        QTest::newRow("diff implies check") << QByteArrayList{"--diff", "-r", "src"} << Mode::Check << true
                                            << true << QByteArrayList{"src"} << QByteArray();
        QTest::newRow("check and diff") << QByteArrayList{"--check", "--diff", "src"} << Mode::Check << true
                                        << false << QByteArrayList{"src"} << QByteArray();
        // Short switches can be grouped, so -ri reads as -r followed by -i and gives InPlace with
        // recursion.
        QTest::newRow("in place, grouped") << QByteArrayList{"-ri", "src"} << Mode::InPlace << false << true
                                           << QByteArrayList{"src"} << QByteArray();
        QTest::newRow("output") << QByteArrayList{"--output", "out", "src"} << Mode::Output << false << false
                                << QByteArrayList{"src"} << QByteArray("out");
        QTest::newRow("output=") << QByteArrayList{"--output=out", "--recursive", "src"} << Mode::Output
                                 << false << true << QByteArrayList{"src"} << QByteArray("out");
        // Inside a group, -o takes the rest of the word as its value, so -rodir is -r plus the
        // output directory dir, not the further switches d, i and r.
        QTest::newRow("-o glued") << QByteArrayList{"-rodir", "src"} << Mode::Output << false << true
                                  << QByteArrayList{"src"} << QByteArray("dir");
        // A separate value after -o is taken as it stands, even when it begins with a dash like an
        // option.
        QTest::newRow("-o value with a dash") << QByteArrayList{"-o", "-out", "src"} << Mode::Output << false
                                              << false << QByteArrayList{"src"} << QByteArray("-out");
        // After -- every word is a path, including ones shaped like options, so --diff here is a
        // file name and diff stays false.
        QTest::newRow("names after --") << QByteArrayList{"--check", "--", "-a.c", "--diff"} << Mode::Check
                                        << false << false << QByteArrayList{"-a.c", "--diff"} << QByteArray();
        // --=x after -- stays a path; the invalid row named --=x shows the same word refused when
        // it comes before any --.
        QTest::newRow("--=x after --") << QByteArrayList{"--check", "--", "--=x", "-ri"} << Mode::Check
                                       << false << false << QByteArrayList{"--=x", "-ri"} << QByteArray();
        // Paths stay bytes, so a name that does not decode as text passes through unchanged
        // instead of being refused or altered.
        QTest::newRow("undecodable name") << QByteArrayList{"--check", "caf\xe9.c"} << Mode::Check << false
                                          << false << QByteArrayList{"caf\xe9.c"} << QByteArray();
        // --help overrides every other mode and needs no file, even with --check given before it.
        QTest::newRow("help wins") << QByteArrayList{"--check", "--help"} << Mode::Help << false << false
                                   << QByteArrayList{} << QByteArray();
        QTest::newRow("list styles") << QByteArrayList{"--list-styles"} << Mode::ListStyles << false << false
                                     << QByteArrayList{} << QByteArray();
        // Unlike StandardOutput, which takes exactly one file, --infer accepts several paths and
        // -r.
        QTest::newRow("infer") << QByteArrayList{"--infer", "-r", "src", "a.c"} << Mode::Infer << false
                               << true << QByteArrayList{"src", "a.c"} << QByteArray();
    }

    // --print-profile sets printProfile whether it stands before --infer or after the path, so
    // option order does not matter.
    void inferPrintsAProfileWithPrintProfile()
    {
        for (const QByteArrayList &arguments : {QByteArrayList{"--print-profile", "--infer", "a.c"},
                                                QByteArrayList{"--infer", "a.c", "--print-profile"}}) {
            const ParsedFormatArguments parsed = parseFormatArguments(arguments);
            QVERIFY2(parsed.options, qPrintable(parsed.error));
            QCOMPARE(parsed.options->mode, Mode::Infer);
            QVERIFY(parsed.options->printProfile);
        }
        // options is dereferenced unchecked because a plain --infer with one file is expected to
        // parse; printProfile must default to false.
        QVERIFY(!parseFormatArguments({"--infer", "a.c"}).options->printProfile);
    }

    // --annotate is a --check that names lines, with or without the diff; it rewrites nothing
    void annotateIsACheck()
    {
        // Both lines must come out as Check with annotate set, whether or not --check and --diff
        // are spelled out.
        for (const QByteArrayList &arguments : {QByteArrayList{"--annotate", "-r", "."},
                                                QByteArrayList{"--check", "--diff", "--annotate", "."}}) {
            const ParsedFormatArguments parsed = parseFormatArguments(arguments);
            QVERIFY2(parsed.options, qPrintable(parsed.error));
            QCOMPARE(parsed.options->mode, Mode::Check);
            QVERIFY(parsed.options->annotate);
            // diff follows only whether --diff was given, so --annotate alone leaves it false.
            QCOMPARE(parsed.options->diff, arguments.contains("--diff"));
        }
        QVERIFY(!parseFormatArguments({"--check", "a.c"}).options->annotate);
        // --in-place rewrites files, so pairing it with --annotate is refused as a clash between
        // modes.
        const ParsedFormatArguments inPlace = parseFormatArguments({"--annotate", "--in-place", "a.c"});
        QVERIFY(!inPlace.options);
        QVERIFY2(inPlace.error.contains(QStringLiteral("cannot be combined")), qPrintable(inPlace.error));
    }

    void validCommandLines()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(Mode, mode);
        QFETCH(bool, diff);
        QFETCH(bool, recursive);
        QFETCH(QByteArrayList, paths);
        QFETCH(QByteArray, output);
        // QVERIFY2 on options ends the row before the dereferences below, printing the parser's
        // error so that a refused line shows why it failed.
        const ParsedFormatArguments parsed = parseFormatArguments(arguments);
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QCOMPARE(parsed.options->mode, mode);
        QCOMPARE(parsed.options->diff, diff);
        QCOMPARE(parsed.options->recursive, recursive);
        QCOMPARE(parsed.options->paths, paths);
        QCOMPARE(parsed.options->outputDirectory, output);
    }

    void forceReadOnly()
    {
        // forceReadOnly stays off unless asked for; asking for it alongside -ri keeps InPlace, and
        // invalidCommandLines shows it refused beside --check.
        const ParsedFormatArguments plain = parseFormatArguments({"-i", "a.c"});
        QVERIFY(plain.options && !plain.options->forceReadOnly);
        const ParsedFormatArguments forced = parseFormatArguments({"--force-read-only", "-ri", "src"});
        QVERIFY2(forced.options, qPrintable(forced.error));
        QVERIFY(forced.options->forceReadOnly);
        QCOMPARE(forced.options->mode, Mode::InPlace);
    }

    void styleAndConfig()
    {
        // In C++ source && is two ampersand characters, so the style name K&&R must be kept
        // verbatim, and --config= gives its path as bytes.
        const ParsedFormatArguments parsed =
            parseFormatArguments({"--style", "K&&R", "--config=/etc/z.dat", "a.c"});
        QVERIFY(parsed.options);
        QCOMPARE(parsed.options->style, std::optional<QString>(QStringLiteral("K&&R")));
        QCOMPARE(parsed.options->configPath, QByteArray("/etc/z.dat"));

        // The style name goes in as UTF-8 bytes and must come back as the same QString, so
        // non-ASCII names are decoded rather than kept as Latin-1.
        const ParsedFormatArguments chinese =
            parseFormatArguments({QString::fromUtf8("--style=Zabo推荐风格").toUtf8(), "a.c"});
        QVERIFY(chinese.options);
        QCOMPARE(*chinese.options->style, QString::fromUtf8("Zabo推荐风格"));

        // Without --style, both the optional style and repositoryProfile stay unset.
        const ParsedFormatArguments none = parseFormatArguments({"a.c"});
        QVERIFY(none.options);
        QVERIFY(!none.options->style);
        QVERIFY(!none.options->repositoryProfile);

        // The style name file selects the repository's own profile, setting repositoryProfile.
        const ParsedFormatArguments file = parseFormatArguments({"--style=file", "--check", "src"});
        QVERIFY(file.options);
        QVERIFY(file.options->repositoryProfile);
    }

    void selectionOptions()
    {
        // Repeated --exclude values accumulate in the order given, in both the separate and the =
        // form, and options may be interleaved with paths.
        const ParsedFormatArguments parsed =
            parseFormatArguments({"--check", "--single-pass", "--exclude", "vendor", "--exclude=*.pb.c", "-r",
                                  "--since", "origin/main", "src", "lib"});
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QVERIFY(parsed.options->singlePass);
        QCOMPARE(parsed.options->excludes, (QByteArrayList{"vendor", "*.pb.c"}));
        QCOMPARE(parsed.options->since, QByteArray("origin/main"));
        // lines stays empty when --lines is not given.
        QVERIFY(parsed.options->lines.isEmpty());

        const ParsedFormatArguments lines =
            parseFormatArguments({"--lines", "3:7", "--lines=10:10", "--in-place", "a.c"});
        QVERIFY2(lines.options, qPrintable(lines.error));
        QCOMPARE(lines.options->lines, (QList<LineRange>{{3, 7}, {10, 10}}));

        // The path - stands for standard input. Here --stdin-name names it so that --since can
        // apply, and it counts as the one file StandardOutput needs.
        const ParsedFormatArguments input =
            parseFormatArguments({"--stdin-name", "src/a.c", "--since", "HEAD", "-"});
        QVERIFY2(input.options, qPrintable(input.error));
        QCOMPARE(input.options->mode, Mode::StandardOutput);
        QCOMPARE(input.options->paths, QByteArrayList{"-"});
        QCOMPARE(input.options->standardInputName, std::optional<QByteArray>("src/a.c"));
        // Check mode also accepts standard input on its own.
        QVERIFY(parseFormatArguments({"--check", "-"}).options);
    }

    void colourAndTimeLimit()
    {
        // With no options, colour is Auto and the time limit is the DefaultIndentTimeLimitSeconds
        // constant.
        const ParsedFormatArguments defaults = parseFormatArguments({"a.c"});
        QCOMPARE(defaults.options->colour, FormatOptions::Colour::Auto);
        QCOMPARE(defaults.options->timeLimitSeconds, FormatOptions::DefaultIndentTimeLimitSeconds);
        const ParsedFormatArguments given =
            parseFormatArguments({"--color=never", "--time-limit", "600", "--check", "a.c"});
        QVERIFY2(given.options, qPrintable(given.error));
        QCOMPARE(given.options->colour, FormatOptions::Colour::Never);
        QCOMPARE(given.options->timeLimitSeconds, 600);
        // --color alone means always, as ls, diff and git read it; its value is never the next word
        const ParsedFormatArguments alone = parseFormatArguments({"--color", "--diff", "a.c"});
        QVERIFY2(alone.options, qPrintable(alone.error));
        QCOMPARE(alone.options->colour, FormatOptions::Colour::Always);
    }

    // filtersStandardInput judges from the raw arguments, without a full parse, whether the call
    // would act as a filter reading standard input and writing the result to standard output. Rows
    // are true only when - stands as a path and nothing picks a mode that writes elsewhere.
    void whatFiltersStandardInput_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<bool>("filters");
        QTest::newRow("the editor's line")
            << QByteArrayList{"--style", "file", "--stdin-name", "a.c", "-"} << true;
        // A mistyped option still counts as a filter, so unknown words are not rejected at this
        // stage; file is skipped as if it were a value.
        QTest::newRow("a mistyped option") << QByteArrayList{"--sytle", "file", "-"} << true;
        // A - given as the value of --style is no path, so a.c is the file and nothing is
        // filtered.
        QTest::newRow("a style named -") << QByteArrayList{"--style", "-", "a.c"} << false;
        // A glued --stdin-name=- keeps - as its value, leaving a.c as the only path.
        QTest::newRow("a glued value") << QByteArrayList{"--stdin-name=-", "a.c"} << false;
        // After --, the word - still means standard input.
        QTest::newRow("after --") << QByteArrayList{"--", "-"} << true;
        QTest::newRow("checked") << QByteArrayList{"--check", "-"} << false;
        // --diff after - still implies Check, so the order of words does not change the answer.
        QTest::newRow("a diff") << QByteArrayList{"-", "--diff"} << false;
        QTest::newRow("in place") << QByteArrayList{"-i", "-"} << false;
        QTest::newRow("a file") << QByteArrayList{"a.c"} << false;
        // every option that chooses a mode writes something else than the buffer
        for (const char *mode :
             {"--annotate", "--infer", "--list-styles", "--print-profile", "--version", "-h", "-o"})
            QTest::addRow("%s", mode) << QByteArrayList{mode, "-"} << false;
        // Options that only tune formatting keep the filter; 5 is read as --time-limit's value,
        // not as a path.
        QTest::newRow("a setting") << QByteArrayList{"--single-pass", "--time-limit", "5", "-"} << true;
    }

    void whatFiltersStandardInput()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(bool, filters);
        QCOMPARE(filtersStandardInput(arguments), filters);
    }

    // The error column is a fragment matched with contains, so each row pins the key words rather
    // than the whole message.
    void invalidCommandLines_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QString>("error");
        // An empty command line is an error rather than help.
        QTest::newRow("nothing") << QByteArrayList{} << "no file given";
        QTest::newRow("check without files") << QByteArrayList{"--check"} << "no file or directory given";
        QTest::newRow("infer without files")
            << QByteArrayList{"--infer", "-r"} << "no file or directory given";
        QTest::newRow("infer from a style")
            << QByteArrayList{"--infer", "--style", "GNU", "a.c"} << "it takes no --style or --config";
        QTest::newRow("infer and check")
            << QByteArrayList{"--infer", "--check", "a.c"} << "--infer and --check cannot be combined";
        // A word starting with one dash, other than - itself, is read as switches and reported
        // whole, so a file named like this needs -- before it.
        QTest::newRow("unknown option") << QByteArrayList{"-x.c"} << "unknown option \"-x.c\"";
        QTest::newRow("two modes") << QByteArrayList{"--check", "--in-place", "a.c"}
                                   << "--check and --in-place cannot be combined";
        // StandardOutput writes one result, so it takes exactly one file.
        QTest::newRow("two files to standard output") << QByteArrayList{"a.c", "b.c"} << "exactly one file";
        QTest::newRow("output without directory")
            << QByteArrayList{"--output"} << "--output needs a directory";
        // A value-taking option at the end of the line reports its missing value, even after a
        // valid path.
        QTest::newRow("style without name")
            << QByteArrayList{"a.c", "--style"} << "--style needs a style name";
        QTest::newRow("value for a switch")
            << QByteArrayList{"--check=yes", "a.c"} << "--check takes no value";
        QTest::newRow("list styles with files")
            << QByteArrayList{"--list-styles", "a.c"} << "--list-styles takes no file";
        // Standard input must be the only path, whatever the mode.
        QTest::newRow("standard input and a file")
            << QByteArrayList{"--check", "-", "a.c"} << "formatted alone";
        QTest::newRow("standard input in place") << QByteArrayList{"--in-place", "-"} << "need files";
        QTest::newRow("standard input to a directory")
            << QByteArrayList{"--output", "out", "-"} << "need files";
        // -r with standard input is refused rather than ignored.
        QTest::newRow("standard input, recursive")
            << QByteArrayList{"--check", "-r", "-"} << "-r means nothing";
        QTest::newRow("a name without standard input")
            << QByteArrayList{"--stdin-name", "a.c", "b.c"} << "give \"-\" as the file";
        QTest::newRow("lines of two files")
            << QByteArrayList{"--check", "--lines", "1:2", "a.c", "b.c"} << "--lines needs exactly one file";
        QTest::newRow("lines of a tree")
            << QByteArrayList{"--check", "--lines", "1:2", "-r", "src"} << "--lines needs exactly one file";
        // A range needs both numbers, with FIRST at least 1 and not above LAST; 5:2, 0:2 and a
        // bare 5 all fail the same way.
        QTest::newRow("lines backwards") << QByteArrayList{"--lines", "5:2", "a.c"} << "FIRST:LAST";
        QTest::newRow("lines from zero") << QByteArrayList{"--lines", "0:2", "a.c"} << "FIRST:LAST";
        QTest::newRow("lines without a range") << QByteArrayList{"--lines", "5", "a.c"} << "FIRST:LAST";
        QTest::newRow("lines and since")
            << QByteArrayList{"--lines", "1:2", "--since", "HEAD", "a.c"} << "cannot be combined";
        QTest::newRow("since of unnamed standard input")
            << QByteArrayList{"--since", "HEAD", "-"} << "--since needs --stdin-name";
        // --since only goes with modes that format files, so --list-styles refuses it.
        QTest::newRow("since without formatting")
            << QByteArrayList{"--since", "HEAD", "--list-styles"} << "--since goes with";
        // An empty pattern after = is refused.
        QTest::newRow("empty exclude")
            << QByteArrayList{"--exclude=", "--check", "a.c"} << "--exclude needs a pattern";
        QTest::newRow("profile of the repository printed")
            << QByteArrayList{"--print-profile", "--style", "file"} << "--print-profile prints a saved style";
        // "--=x" is no "--": the switches after it are not read as names
        QTest::newRow("--=x") << QByteArrayList{"--check", "--=x", "-ri", "a.c"} << "unknown option \"--=x\"";
        // --= alone is likewise unknown; the empty name before = is not taken as --.
        QTest::newRow("--= alone") << QByteArrayList{"--check", "--=", "a.c"} << "unknown option \"--=\"";
        // An unknown option is echoed together with its glued value.
        QTest::newRow("unknown option with a value")
            << QByteArrayList{"--check", "--width=80", "a.c"} << "unknown option \"--width=80\"";
        QTest::newRow("infer from standard input")
            << QByteArrayList{"--infer", "-"}
            << "--infer learns from files and directories, not standard input";
        QTest::newRow("colour of another kind")
            << QByteArrayList{"--color=sometimes", "a.c"} << "auto, always or never";
        // The limit must be positive, and only ASCII digits are read, so non-ASCII bytes are
        // refused the same way as 0.
        QTest::newRow("no time at all") << QByteArrayList{"--time-limit", "0", "a.c"} << "--time-limit needs";
        QTest::newRow("time in other digits")
            << QByteArrayList{"--time-limit", "\xd9\xa8", "a.c"} << "--time-limit needs";
        QTest::newRow("--force-read-only without --in-place")
            << QByteArrayList{"--check", "--force-read-only", "a.c"}
            << "--force-read-only goes with --in-place";
        // --width without = is reported as unknown rather than taking a.c as a value.
        QTest::newRow("unknown long option")
            << QByteArrayList{"--width", "a.c"} << "unknown option \"--width\"";
    }

    void invalidCommandLines()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QString, error);
        // Each row must fail with options empty and an error containing the fragment; a row that
        // parses fails at the first check, before the error is read.
        const ParsedFormatArguments parsed = parseFormatArguments(arguments);
        QVERIFY(!parsed.options);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
    }

    void theHelpNamesEveryModeAndExitStatus()
    {
        // Each listed fragment must appear somewhere in the text: options, topics, and the four
        // exit codes written with two spaces on each side, as in the status table.
        const QString usage = formatUsage();
        for (const char *part :
             {"--check",      "--diff",       "--in-place",    "--output",      "--list-styles",
              "--style",      "--style file", "--config",      "--single-pass", "--exclude",
              "--stdin-name", "--lines",      "--since",       "--recursive",   "--force-read-only",
              "hard links",   "read-only",    "-pmt",          "--infer",       "--help",
              "--",           "Exit status:", "~/.indent.pro", "settled",       "/* *INDENT-OFF* */",
              "  0  ",        "  1  ",        "  2  ",         "  130  "})
            QVERIFY2(usage.contains(QLatin1String(part)), part);
        // --annotate is checked separately from the list.
        QVERIFY(usage.contains(QStringLiteral("--annotate")));
    }

    // Every option the help lists is one the parser knows, with or without its value as the help says.
    void everyOptionTheHelpListsIsParsed()
    {
        // Matches option lines: two spaces, an optional short form and comma, the long name, an
        // optional [=WHEN] and an optional uppercase placeholder, then two spaces or the end of
        // the line. For example, "  -o, --output DIR  text" captures -o, --output and " DIR".
        static const QRegularExpression line(
            QStringLiteral("^  (?:(-[a-z]), )?\\s*(--[a-z-]+)(\\[=WHEN\\])?( [A-Z:]+)?(?:  |$)"));
        int options = 0;
        for (const QString &text : formatUsage().split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(text);
            // The bare -- line is skipped because it is no option that can be parsed alone.
            if (!match.hasMatch() || match.captured(2) == QLatin1String("--"))
                continue;
            ++options;
            QByteArrayList names{match.captured(2).toLatin1()};
            if (!match.captured(1).isEmpty())
                names.append(match.captured(1).toLatin1());
            for (const QByteArray &name : names) {
                QByteArrayList arguments{name};
                // A placeholder containing a colon gets 1:2 as a range; any other placeholder gets
                // 3. Options marked [=WHEN] are passed bare, since --color alone is valid.
                if (!match.captured(4).isEmpty())
                    arguments.append(match.captured(4).contains(QLatin1Char(':')) ? "1:2" : "3");
                // Each form is parsed with a.c after it. Only an unknown option error fails the
                // row; other errors from mismatched combinations are expected and ignored.
                const ParsedFormatArguments parsed = parseFormatArguments(arguments + QByteArrayList{"a.c"});
                QVERIFY2(!parsed.error.contains(QLatin1String("unknown option")), qPrintable(parsed.error));
            }
        }
        // Requires more than 20 matches, so a regex that stopped matching the layout cannot pass
        // vacuously.
        QVERIFY(options > 20);
    }

    // A terminal of 80 columns shows every line whole, and the statuses' texts start in one column.
    void theHelpFitsEightyColumns()
    {
        const QStringList lines = formatUsage().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            QVERIFY2(line.size() <= 80, qPrintable(line));
        // The Exit status: heading must be present and must not be the first line.
        const qsizetype statuses = lines.indexOf(QStringLiteral("Exit status:"));
        QVERIFY(statuses > 0);
        QStringList rows;
        // A status row is a number after optional spaces, then two spaces and text. That text must
        // start at column 7, and any indented continuation line below the heading must also start
        // there, so wrapped explanations line up.
        static const QRegularExpression row(QStringLiteral("^ *([0-9]+)  (\\S.*)$"));
        for (qsizetype index = statuses + 1; index < lines.size(); ++index) {
            const QRegularExpressionMatch match = row.match(lines.at(index));
            if (match.hasMatch()) {
                rows.append(match.captured(1));
                QCOMPARE(match.capturedStart(2), 7);
            } else if (lines.at(index).startsWith(QLatin1Char(' '))) {
                QCOMPARE(lines.at(index).indexOf(QRegularExpression(QStringLiteral("\\S"))), 7);
            }
        }
        // Exactly the four statuses, in this order, with no other numbered rows after the heading.
        QCOMPARE(rows, (QStringList{"0", "1", "2", "130"}));
    }
};

QTEST_GUILESS_MAIN(TestFormatArguments)
#include "tst_formatarguments.moc"
