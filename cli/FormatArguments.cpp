/*
 * Turns the formatter's command-line arguments into FormatOptions, refuses combinations it cannot
 * run, tells whether a run filters standard input, and builds the usage text. All of these read
 * one table, ArgumentOptions, which gives each option its names, how it takes a value, the mode it
 * chooses, the function that applies it, its usage section and its help lines. Parsing runs in a
 * fixed chain: normalizedArguments splits grouped short options and "--name=value", readArguments
 * applies each option and collects paths, chooseMode settles one mode, then modeProblem and
 * selectionProblem check the result. The first non-empty message ends the chain and becomes the
 * error. A set of indexes, filled by normalizedArguments, marks the values that came after "=" so
 * later steps can tell them from separate arguments.
 */
#include "FormatArguments.h"

#include "IndentOptions.h"

#include <QSet>

#include <algorithm>

namespace {

// Arguments arrive as raw bytes; they are decoded with the local 8-bit encoding only where they
// are quoted back in messages.
QString decoded(const QByteArray &argument)
{
    return QString::fromLocal8Bit(argument);
}

// A failed parse carries only the message; its options stay default-constructed and are not meant
// to be read.
ParsedFormatArguments argumentError(const QString &error)
{
    ParsedFormatArguments parsed;
    parsed.error = error;
    return parsed;
}

// "A:B" with 1 <= A <= B.
std::optional<LineRange> lineRangeOf(const QByteArray &text)
{
    // Exactly one ':' is allowed, so "10:20" gives {10, 20}, while "5" (one part) and "1:2:3"
    // (three parts) are refused.
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 2)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const LineRange range{parts.at(0).toInt(&firstOk), parts.at(1).toInt(&lastOk)};
    // Both numbers must convert, the first must be at least 1 and the range may not run backwards:
    // "0:5" and "20:10" are refused, "7:7" is a one-line range.
    if (!firstOk || !lastOk || range.first < 1 || range.last < range.first)
        return std::nullopt;
    return range;
}

// Matches only the three exact lower-case words; anything else, "Always" included, gives no
// colour.
std::optional<FormatOptions::Colour> colourOf(const QByteArray &choice)
{
    if (choice == "auto")
        return FormatOptions::Colour::Auto;
    if (choice == "always")
        return FormatOptions::Colour::Always;
    if (choice == "never")
        return FormatOptions::Colour::Never;
    return std::nullopt;
}

using Mode = FormatOptions::Mode;

// Sets what an option means on options; its value when it takes one. Returns why the value cannot be
// used; empty when it can.
using ApplyOption = QString (*)(FormatOptions &options, const QByteArray &name, const QByteArray &value);

// How an option takes its value. readArguments reads a Required value from the next argument even
// when none was attached with "=", but reads an Optional value only when it was attached.
enum class OptionValue {
    None,
    Required, // the next argument, or after "=" (or glued to a short name)
    Optional, // only after "=": "--color" alone, "--color=never"
};

// One option of zabo-format: the parser, the checks, the usage text and the rule for standard input
// all read this table.
struct ArgumentOption
{
    // A null short name is skipped by argumentOption, so such an option is found only by its long
    // name.
    const char *shortName; // "-o", or nullptr
    const char *longName;  // "--output"
    OptionValue value;
    // The mode it chooses, as a message names it; with one, standard input is not filtered to standard
    // output. Mode::StandardOutput stands for none.
    Mode mode;
    // Null for options that choose no mode; readArguments records a mode only when this is set,
    // and filtersStandardInput stops at any option that has one. --diff and --annotate carry
    // "--check" here, so together with --check they count as one mode.
    const char *modeName;
    // Called with the option as it was typed after normalizing ("-o" or "--output") and a value
    // that is null when none was given.
    ApplyOption apply;
    // Indexes Titles and Closings in formatUsage, whose loop visits sections 0 to 3 only; an
    // option with any other section never appears in the usage text.
    int section;      // of the usage text: 0 modes, 1 style, 2 files, 3 other
    const char *help; // its lines in the usage text
};

// Used by options whose whole effect is the mode they choose, so applying them can never fail.
QString noProblem(FormatOptions &, const QByteArray &, const QByteArray &)
{
    return QString();
}

QString applyOutput(FormatOptions &options, const QByteArray &name, const QByteArray &value)
{
    // isEmpty covers both a missing value (null) and an empty one; the message names the option as
    // typed, so "-o" or "--output".
    if (value.isEmpty())
        return QStringLiteral("%1 needs a directory").arg(decoded(name));
    options.outputDirectory = value;
    return QString();
}

QString applyStyle(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    // Only a missing value is refused here; whether the name is a known style is not checked in
    // this file.
    if (value.isNull())
        return QStringLiteral("--style needs a style name (see --list-styles)");
    // "file" both marks the repository profile, which selectionProblem forbids with
    // --print-profile, and is kept as the style's name.
    options.repositoryProfile = value == "file";
    options.style = decoded(value);
    return QString();
}

QString applyConfig(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    if (value.isEmpty())
        return QStringLiteral("--config needs a file");
    options.configPath = value;
    return QString();
}

QString applyExclude(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    if (value.isEmpty())
        return QStringLiteral("--exclude needs a pattern");
    // Repeated --exclude options accumulate in the order given rather than replacing each other.
    options.excludes.append(value);
    return QString();
}

QString applyStandardInputName(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    if (value.isEmpty())
        return QStringLiteral("--stdin-name needs a path");
    options.standardInputName = value;
    return QString();
}

QString applyLines(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    const std::optional<LineRange> range = lineRangeOf(value);
    if (!range)
        return QStringLiteral("--lines needs FIRST:LAST, such as 10:20");
    // Repeated --lines options accumulate; lineRangeOf has already checked that each range is
    // ordered and starts at 1 or later.
    options.lines.append(*range);
    return QString();
}

QString applySince(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    if (value.isEmpty())
        return QStringLiteral("--since needs a git revision");
    options.since = value;
    return QString();
}

QString applyTimeLimit(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    bool ok = false;
    // toInt sets ok to false for text that is not a number, leaving seconds as 0, which the same
    // check also refuses.
    const int seconds = value.toInt(&ok);
    // Both toInt and isAsciiNumber must accept the text and the value must be at least 1, so "0",
    // "-3" and "abc" are all refused.
    if (!ok || seconds < 1 || !isAsciiNumber(QString::fromLatin1(value)))
        return QStringLiteral("--time-limit needs a number of seconds, 1 or more");
    options.timeLimitSeconds = seconds;
    return QString();
}

QString applyColour(FormatOptions &options, const QByteArray &, const QByteArray &value)
{
    // A bare --color arrives with a null value and is read as "always"; an attached value goes
    // through colourOf as typed.
    const std::optional<FormatOptions::Colour> colour =
        colourOf(value.isNull() ? QByteArray("always") : value);
    if (!colour)
        return QStringLiteral("--color takes auto, always or never");
    options.colour = *colour;
    return QString();
}

// argumentOption returns the first entry whose name matches, and formatUsage prints each section's
// help lines in this table's order. The lambdas capture nothing, so they convert to ApplyOption
// pointers.
const ArgumentOption ArgumentOptions[] = {
    {"-o", "--output", OptionValue::Required, Mode::Output, "--output", applyOutput, 0,
     "  -o, --output DIR    format copies into DIR (new or empty), never touching the\n"
     "                      sources; prints DIR and a summary\n"},
    {nullptr, "--check", OptionValue::None, Mode::Check, "--check", noProblem, 0,
     "      --check         change nothing; name the files that are not in the style\n"},
    {nullptr, "--diff", OptionValue::None, Mode::Check, "--check",
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // Only sets the flag; the mode recorded for --diff is Check.
         options.diff = true;
         return QString();
     },
     0,
     "      --diff          like --check, and print a unified diff that `patch -p1`\n"
     "                      applies in the directory zabo-format ran in (see below)\n"},
    {nullptr, "--annotate", OptionValue::None, Mode::Check, "--check",
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // Like --diff, this only sets a flag on top of the Check mode.
         options.annotate = true;
         return QString();
     },
     0,
     "      --annotate      like --check, and name each file that would change as\n"
     "                      PATH:LINE: at its first changed line on standard error,\n"
     "                      the form compilers use, for CI logs and editors\n"},
    {"-i", "--in-place", OptionValue::None, Mode::InPlace, "--in-place", noProblem, 0,
     "  -i, --in-place      rewrite the files that change, each atomically (see\n"
     "                      below); unchanged files are not touched\n"},
    {nullptr, "--list-styles", OptionValue::None, Mode::ListStyles, "--list-styles", noProblem, 0,
     "      --list-styles   print every style with its options; '*' marks the selected\n"},
    {nullptr, "--print-profile", OptionValue::None, Mode::PrintProfile, "--print-profile", noProblem, 0,
     "      --print-profile print the style as a .indent.pro for indent itself\n"},
    {nullptr, "--infer", OptionValue::None, Mode::Infer, "--infer", noProblem, 0,
     "      --infer         learn the style that changes the files least: print its\n"
     "                      options and the lines it changes over every file given,\n"
     "                      as --check counts them (with --print-profile: the style\n"
     "                      as a .indent.pro, the changed lines on standard error);\n"
     "                      the files are only read; a large tree is learnt from a\n"
     "                      sample of its files\n"},
    {nullptr, "--all-options", OptionValue::None, Mode::StandardOutput, nullptr,
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // Sets a flag only; modeProblem refuses it outside --infer.
         options.allOptions = true;
         return QString();
     },
     0,
     "      --all-options   with --infer: learn a whole profile, any of indent's\n"
     "                      layout options and numbers, for --style file rather\n"
     "                      than a style of catalogue rows kept by Zabo\n"},
    {nullptr, "--style", OptionValue::Required, Mode::StandardOutput, nullptr, applyStyle, 1,
     "      --style NAME    a style as --list-styles shows it (default: the selected)\n"
     "      --style file    the nearest .indent.pro from each file's directory upward;\n"
     "                      all of indent's options may stand in it\n"},
    {nullptr, "--config", OptionValue::Required, Mode::StandardOutput, nullptr, applyConfig, 1,
     "      --config FILE   read the styles from FILE instead of the program's\n"
     "                      Zabocfg.dat; the file is only read, never rewritten\n"},
    {nullptr, "--single-pass", OptionValue::None, Mode::StandardOutput, nullptr,
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // A flag with no mode and no checks of its own in this file.
         options.singlePass = true;
         return QString();
     },
     1, "      --single-pass   indent's one-pass output, as the window's jobs write it\n"},
    {"-r", "--recursive", OptionValue::None, Mode::StandardOutput, nullptr,
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // The checks in modeProblem and selectionProblem forbid it with standard input,
         // --print-profile, --lines and formatting to standard output.
         options.recursive = true;
         return QString();
     },
     2,
     "  -r, --recursive     descend into subdirectories (hidden ones and links to\n"
     "                      directories are skipped); --output mirrors the tree\n"},
    {nullptr, "--exclude", OptionValue::Required, Mode::StandardOutput, nullptr, applyExclude, 2,
     "      --exclude GLOB  leave out the files GLOB matches as a line of a .gitignore\n"
     "                      would: a name without '/' at any depth, one with '/'\n"
     "                      below the argument (or as the file is named); '**',\n"
     "                      '!' and a trailing '/' as git reads them; repeatable.\n"
     "                      A .zaboignore in a file's directory or above leaves\n"
     "                      files out the same way, each below its own directory\n"},
    {nullptr, "--stdin-name", OptionValue::Required, Mode::StandardOutput, nullptr, applyStandardInputName, 2,
     "      --stdin-name PATH  the name standard input stands for: in messages, in the\n"
     "                      search for .indent.pro, for --exclude and --since\n"},
    {nullptr, "--lines", OptionValue::Required, Mode::StandardOutput, nullptr, applyLines, 2,
     "      --lines A:B     keep only the changes that touch lines A to B of the one\n"
     "                      file; repeatable\n"},
    {nullptr, "--since", OptionValue::Required, Mode::StandardOutput, nullptr, applySince, 2,
     "      --since REV     keep only the changes that touch lines changed since the\n"
     "                      git revision REV (new files: every line)\n"},
    {nullptr, "--force-read-only", OptionValue::None, Mode::StandardOutput, nullptr,
     [](FormatOptions &options, const QByteArray &, const QByteArray &) {
         // modeProblem refuses this flag unless the mode is --in-place.
         options.forceReadOnly = true;
         return QString();
     },
     2,
     "      --force-read-only  with --in-place: rewrite read-only files too; they stay\n"
     "                      read-only\n"},
    {nullptr, "--color", OptionValue::Optional, Mode::StandardOutput, nullptr, applyColour, 3,
     "      --color[=WHEN]  colour the diff: auto (the default: only on a terminal,\n"
     "                      and never when NO_COLOR is set and not empty), always\n"
     "                      (also --color alone) or never\n"},
    {nullptr, "--time-limit", OptionValue::Required, Mode::StandardOutput, nullptr, applyTimeLimit, 3,
     "      --time-limit S  stop each indent process that runs longer than S seconds\n"
     "                      (default 60, far beyond what the largest real source\n"
     "                      takes) and name the file it was formatting\n"},
    {"-h", "--help", OptionValue::None, Mode::Help, "--help", noProblem, 3,
     "  -h, --help          show this help and exit\n"},
    {nullptr, "--version", OptionValue::None, Mode::Version, "--version", noProblem, 3,
     "      --version       show the version and exit\n"},
};

// A linear search by exact name, so abbreviations such as "--out" are not recognised; paths and
// values give null.
const ArgumentOption *argumentOption(const QByteArray &name)
{
    for (const ArgumentOption &option : ArgumentOptions) {
        if ((option.shortName && name == option.shortName) || name == option.longName)
            return &option;
    }
    return nullptr;
}

// Only Required options consume the following argument; --color is Optional, so in "--color
// file.c" the file stays a path.
bool takesValue(const QByteArray &name)
{
    const ArgumentOption *option = argumentOption(name);
    return option && option->value == OptionValue::Required;
}

// "-ri", "-oDIR", "-rodir": short switches, the last of which may be -o with its value glued on.
bool isShortGroup(const QByteArray &argument)
{
    // Each character after the dash must be a known short option. The first Required one ends the
    // check, since the rest is its glued value: "-ri" and "-rodir" pass, "-oDIR" passes at once,
    // and "-rx" fails at 'x'.
    for (qsizetype at = 1; at < argument.size(); ++at) {
        const ArgumentOption *option = argumentOption(QByteArray("-") + argument.at(at));
        if (!option)
            return false;
        if (option->value == OptionValue::Required)
            return true;
    }
    return true;
}

// Splits grouped short switches ("-ri" into "-r" "-i", "-oDIR" into "-o" "DIR") and "--name=value" into
// "--name" "value", up to "--"; values are never split.
QList<QByteArray> normalizedArguments(const QList<QByteArray> &arguments, QSet<qsizetype> *attachedValues)
{
    // Each argument that follows a value-taking option is copied as its value unexamined, so "-o
    // --check" makes "--check" the output directory.
    QList<QByteArray> normal;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QByteArray &argument = arguments.at(index);
        // "--" and everything after it are copied unchanged, so later steps can still tell where
        // paths begin.
        if (argument == "--") {
            normal += arguments.mid(index);
            break;
        }
        if (argument.startsWith("--")) {
            const qsizetype equals = argument.indexOf('=');
            // "--=x" names no option: it stays whole and is reported, rather than read as "--"
            if (equals < 0 || equals == 2) {
                normal.append(argument);
                // A Required option last on the line gets no value here; readArguments then passes
                // a null value and the option's apply function refuses it.
                if (takesValue(argument) && index + 1 < arguments.size())
                    normal.append(arguments.at(++index));
                continue;
            }
            normal.append(argument.left(equals));
            // The set records the index the value is about to take in the normalized list: for
            // "--lines=3:4" at the start it holds 1, the index of "3:4".
            attachedValues->insert(normal.size());
            normal.append(argument.mid(equals + 1));
            continue;
        }
        // A plain argument, a lone "-", a two-character option such as "-o", and a group with an
        // unknown letter are all kept whole; the last is then reported as an unknown option.
        if (!argument.startsWith('-') || argument.size() <= 2 || !isShortGroup(argument)) {
            normal.append(argument);
            if (takesValue(argument) && index + 1 < arguments.size())
                normal.append(arguments.at(++index));
            continue;
        }
        // Splits a valid group letter by letter, so "-ri" becomes "-r" "-i".
        for (qsizetype at = 1; at < argument.size(); ++at) {
            const QByteArray option = QByteArray("-") + argument.at(at);
            normal.append(option);
            if (takesValue(option)) {
                // Text after a value-taking letter is its value ("-oDIR" gives "-o" "DIR"); it is
                // not marked as attached, because an attached value only matters for the long
                // forms.
                if (at + 1 < argument.size())
                    normal.append(argument.mid(at + 1));
                else if (index + 1 < arguments.size())
                    normal.append(arguments.at(++index));
                // Stops the group, since every letter after a value-taking option belongs to its
                // value.
                break;
            }
        }
    }
    return normal;
}

// What standard input, --lines and --since allow; empty when the combination is sound.
QString selectionProblem(const FormatOptions &options)
{
    // The modes that produce formatted text; --lines and --since only make sense with these.
    const bool formats = options.mode == Mode::StandardOutput || options.mode == Mode::Check ||
                         options.mode == Mode::InPlace || options.mode == Mode::Output;
    // Standard input is named by a "-" path and must be the only path, in StandardOutput or Check
    // mode, and without -r.
    if (options.paths.contains("-")) {
        if (options.mode == Mode::Infer)
            return QStringLiteral("--infer learns from files and directories, not standard input (-)");
        if (options.paths.size() > 1)
            return QStringLiteral("standard input (-) is formatted alone; name no other file");
        if (options.mode != Mode::StandardOutput && options.mode != Mode::Check)
            return QStringLiteral("standard input (-) goes to standard output or is checked; "
                                  "--in-place and --output need files");
        if (options.recursive)
            return QStringLiteral("-r means nothing for standard input (-)");
    } else if (options.standardInputName) {
        return QStringLiteral("--stdin-name names standard input; give \"-\" as the file");
    }
    if (!options.lines.isEmpty()) {
        if (!options.since.isEmpty())
            return QStringLiteral("--lines and --since cannot be combined");
        // A line range belongs to a single file, so several paths, -r or a mode that does not
        // format are refused.
        if (!formats || options.paths.size() != 1 || options.recursive)
            return QStringLiteral("--lines needs exactly one file (or - for standard input)");
    }
    if (!options.since.isEmpty() && !formats)
        return QStringLiteral("--since goes with formatting, --check, --diff or --in-place");
    // --since compares against git history, which needs a real file name, so standard input needs
    // --stdin-name to stand in for it.
    if (!options.since.isEmpty() && options.paths.contains("-") && !options.standardInputName)
        return QStringLiteral("--since needs --stdin-name to know which file standard input is");
    // The repository profile is what --style file selects, and --print-profile would only echo a
    // profile file that already exists.
    if (options.repositoryProfile && options.mode == Mode::PrintProfile)
        return QStringLiteral("--print-profile prints a saved style; the profile file already is one");
    return QString();
}

} // namespace

namespace {

// The modes the arguments asked for, in order, each once, with the option that named it.
struct GivenModes
{
    // modes and names stay parallel: add appends to both, and chooseMode removes the print-profile
    // entry from both.
    QList<FormatOptions::Mode> modes;
    QStringList names;

    void add(FormatOptions::Mode mode, const QString &name)
    {
        // A mode already given is skipped, so "--check --diff --annotate" records Check once,
        // under the first name given.
        if (!modes.contains(mode)) {
            modes.append(mode);
            names.append(name);
        }
    }
};

// Every option applied to options in turn, and every path collected; the first problem stops it.
QString readArguments(const QList<QByteArray> &arguments, const QSet<qsizetype> &attachedValues,
                      FormatOptions &options, GivenModes &given)
{
    // Walks the normalized list; a value consumed by its option advances index past it, so a value
    // is never taken for a path.
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QByteArray &argument = arguments.at(index);
        if (argument == "--") {
            // Everything after "--" is a path, even text that begins with '-'.
            options.paths += arguments.mid(index + 1);
            break;
        }
        // A lone "-" is the standard-input path, not an option.
        if (!argument.startsWith('-') || argument == "-") {
            options.paths.append(argument);
            continue;
        }
        const ArgumentOption *option = argumentOption(argument);
        if (!option) {
            // Rebuilds the "--name=value" form the user typed, since normalizing split it, so the
            // message quotes the original argument.
            const QByteArray typed =
                attachedValues.contains(index + 1) ? argument + '=' + arguments.at(index + 1) : argument;
            return QStringLiteral(
                       "unknown option \"%1\"; a file whose name begins with \"-\" goes after \"--\"")
                .arg(decoded(typed));
        }
        // An "=" value on an option that takes none, such as "--check=yes", is refused rather than
        // dropped.
        if (attachedValues.contains(index + 1) && option->value == OptionValue::None)
            return QStringLiteral("%1 takes no value").arg(decoded(argument));
        QByteArray value; // null when none was given
        // The value left null here is what a missing value means to the apply functions, such as a
        // bare --color or a Required option at the end of the line.
        if ((option->value == OptionValue::Required && index + 1 < arguments.size()) ||
            (option->value == OptionValue::Optional && attachedValues.contains(index + 1)))
            value = arguments.at(++index);
        // The option is applied before its mode is recorded, so a bad value stops parsing without
        // ever adding that option's mode.
        if (const QString problem = option->apply(options, argument, value); !problem.isEmpty())
            return problem;
        if (option->modeName)
            given.add(option->mode, QString::fromLatin1(option->modeName));
    }
    return QString();
}

// The one mode of the run: --help and --version win over the others, which exclude each other.
QString chooseMode(FormatOptions &options, GivenModes &given)
{
    // --infer prints its proposal as a profile with --print-profile
    if (given.modes.contains(FormatOptions::Mode::Infer) &&
        given.modes.removeOne(FormatOptions::Mode::PrintProfile)) {
        // Keeps names aligned with modes so the combine message below does not name
        // --print-profile.
        given.names.removeOne(QStringLiteral("--print-profile"));
        // --infer with --print-profile stays one Infer mode with a flag, instead of two modes that
        // would be refused together.
        options.printProfile = true;
    }
    // --help, then --version, win even over modes that conflict with each other, so "--check
    // --in-place --help" shows the help.
    if (given.modes.contains(FormatOptions::Mode::Help))
        options.mode = FormatOptions::Mode::Help;
    else if (given.modes.contains(FormatOptions::Mode::Version))
        options.mode = FormatOptions::Mode::Version;
    else if (given.modes.size() > 1)
        return QStringLiteral("%1 cannot be combined").arg(given.names.join(QStringLiteral(" and ")));
    else if (!given.modes.isEmpty())
        options.mode = given.modes.first();
    return QString();
}

// What the chosen mode needs of the other options and of the paths.
QString modeProblem(const FormatOptions &options)
{
    using RunMode = FormatOptions::Mode;
    // Help and version ignore every other option, so the flag checks below skip them.
    const bool helpOrVersion = options.mode == RunMode::Help || options.mode == RunMode::Version;
    if (options.allOptions && options.mode != RunMode::Infer && !helpOrVersion)
        return QStringLiteral("--all-options goes with --infer");
    if (options.forceReadOnly && options.mode != RunMode::InPlace && !helpOrVersion)
        return QStringLiteral("--force-read-only goes with --in-place");
    switch (options.mode) {
    case RunMode::Help:
    case RunMode::Version:
        return QString();
    case RunMode::ListStyles:
        return options.paths.isEmpty() ? QString() : QStringLiteral("--list-styles takes no file");
    case RunMode::PrintProfile:
        // -r counts as a file here, so "--print-profile -r" is refused even with no path.
        return options.paths.isEmpty() && !options.recursive
                   ? QString()
                   : QStringLiteral("--print-profile takes no file");
    case RunMode::Infer:
        if (options.paths.isEmpty())
            return QStringLiteral("no file or directory given");
        // Inferring learns the style itself, so a chosen style or style file contradicts it.
        if (options.style || !options.configPath.isEmpty())
            return QStringLiteral("--infer learns a style from the files; it takes no --style or --config");
        return QString();
    case RunMode::StandardOutput:
        if (options.paths.isEmpty())
            return QStringLiteral("no file given");
        // Formatting to standard output writes one text, so it takes exactly one path and no -r.
        if (options.paths.size() > 1 || options.recursive)
            return QStringLiteral(
                "without a mode exactly one file is formatted to standard output; use --check, "
                "--in-place or --output for more");
        return QString();
    default:
        // Check, InPlace and Output all land here and need at least one path.
        return options.paths.isEmpty() ? QStringLiteral("no file or directory given") : QString();
    }
}

} // namespace

// Runs the steps in order and stops at the first message, so later checks may assume the earlier
// ones passed; on success the error stays empty.
ParsedFormatArguments parseFormatArguments(const QList<QByteArray> &given)
{
    QSet<qsizetype> attachedValues;
    const QList<QByteArray> arguments = normalizedArguments(given, &attachedValues);
    FormatOptions options;
    GivenModes modes;
    QString problem = readArguments(arguments, attachedValues, options, modes);
    if (problem.isEmpty())
        problem = chooseMode(options, modes);
    if (problem.isEmpty())
        problem = modeProblem(options);
    if (problem.isEmpty())
        problem = selectionProblem(options);
    if (!problem.isEmpty())
        return argumentError(problem);
    ParsedFormatArguments parsed;
    parsed.options = options;
    return parsed;
}

// Says whether a run reads standard input and writes the formatted text to standard output, using
// the same normalization as the parser. It does not validate: unknown options are passed over and
// only a "-" path with no mode-choosing option gives true.
bool filtersStandardInput(const QList<QByteArray> &given)
{
    QSet<qsizetype> attachedValues;
    const QList<QByteArray> arguments = normalizedArguments(given, &attachedValues);
    bool standardInput = false;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QByteArray &argument = arguments.at(index);
        // After "--" every argument is a path, so a "-" there counts as standard input too.
        if (argument == "--")
            return standardInput || arguments.mid(index + 1).contains("-");
        // an option that chooses a mode writes something else than the buffer
        if (const ArgumentOption *option = argumentOption(argument); option && option->modeName)
            return false;
        // Skips an attached value or the argument after a Required option, so "-o -" does not
        // count "-" as standard input.
        if (attachedValues.contains(index + 1) || takesValue(argument)) {
            ++index; // a value, never a file
            continue;
        }
        standardInput = standardInput || argument == "-";
    }
    return standardInput;
}

QString formatUsage()
{
    // One title per usage section, indexed by the options' section field.
    static const char *const Titles[] = {
        "Options:\n"
        "  (none)              format one FILE, or standard input (-), to standard "
        "output\n",
        "Style options:\n", "File options:\n", "Other options:\n"};
    // Text printed after each section's options; it must have as many entries as Titles, since
    // both are read at the same index.
    static const char *const Closings[] = {
        "",
        "A named style reads neither ~/.indent.pro nor ./.indent.pro, so every machine\n"
        "formats alike. Each file gets its settled form: indent does not always reach\n"
        "a stable text in one pass, so it runs again on each file that changed until\n"
        "the text stands still or comes back to an earlier one (the first text of\n"
        "that cycle is kept), at most 10 passes. A file still changing then is named,\n"
        "left as it is and counts as \"would change\": fence the region with\n"
        "/* *INDENT-OFF* */ and /* *INDENT-ON* */, or --exclude the file.\n",
        "      --              every argument after it is a file, even one that begins\n"
        "                      with '-'\n"
        "A directory stands for its files ending exactly in .c, .h, .cpp or .hpp.\n"
        "\n"
        "--in-place writes a new file beside the old one and renames it over it, so a\n"
        "file is never half written. The new file keeps the old one's mode, and its\n"
        "owner and group where the user may keep them (a warning names any it could\n"
        "not). It refuses, naming the file (status 2):\n"
        "  a file with several hard links (the other names would keep the old text);\n"
        "  a read-only file, one whose permission bits do not let the user write it\n"
        "  (for root: no owner write bit, as 0444), unless --force-read-only;\n"
        "  a file that changed, or whose directory was swapped for a link or another\n"
        "  directory, while it was being formatted: nothing is ever written outside\n"
        "  the trees given.\n"
        "A link named on the command line is followed and its file rewritten. A link\n"
        "found in a directory is only read: --in-place leaves it and its file as they\n"
        "are, and names it unless that file is formatted under a name of its own in\n"
        "the same run. When the style ticks -pmt, --in-place and --output keep each\n"
        "file's modification time.\n"
        "\n"
        "--diff names each file relative to the working directory, absolute and ../\n"
        "paths included, so that `patch -p1` run there applies it. A file outside the\n"
        "working directory cannot be carried in such a patch: it gets no diff, and a\n"
        "warning names it. A name with a blank gets a tab after it, as diff -u writes\n"
        "it; a name with a tab, a line feed, a quote, a backslash or another control\n"
        "character is written in C quotes, as git writes it (GNU patch 2.7 or later\n"
        "reads them).\n",
        ""};
    QString usage =
        QStringLiteral("Usage: zabo-format [OPTION]... FILE|-\n"
                       "  or:  zabo-format --check [--diff] [--annotate] [OPTION]... [-r] PATH...\n"
                       "  or:  zabo-format --in-place [OPTION]... [-r] PATH...\n"
                       "  or:  zabo-format --output DIR [OPTION]... [-r] PATH...\n"
                       "  or:  zabo-format --list-styles [--config FILE]\n"
                       "  or:  zabo-format --print-profile [--style NAME] [--config FILE]\n"
                       "  or:  zabo-format --infer [--all-options] [--print-profile] [-r] PATH...\n"
                       "Format C and C++ sources with GNU indent in a style kept by Zabo.\n");
    // Four sections, matching the sizes of Titles and Closings; each option's help lands under its
    // section's title.
    for (int section = 0; section < 4; ++section) {
        usage += QLatin1Char('\n') + QString::fromUtf8(Titles[section]);
        for (const ArgumentOption &option : ArgumentOptions) {
            if (option.section == section)
                usage += QString::fromUtf8(option.help);
        }
        usage += QString::fromUtf8(Closings[section]);
    }
    // The closing text about parse failures and exit statuses follows the last section.
    return usage +
           QStringLiteral("\n"
                          "A file that indent could not parse cleanly is formatted if its code comes\n"
                          "out unchanged, and named in a warning. A file whose code (a token outside\n"
                          "comments, or a comment's word) indent would change is left as it is and\n"
                          "named with the line (exit status 1; standard input comes back with 2).\n"
                          "Standard input left out by --exclude or a .zaboignore comes back unchanged.\n"
                          "--check, --infer, --lines and --since need git's line diff (libgit2): without\n"
                          "it they stop with status 2 before doing anything.\n"
                          "\n"
                          "Exit status:\n"
                          "    0  success; with --check: every file is already in the style\n"
                          "    1  --check: some files would change, or indent would change the code of\n"
                          "       some (they are named); --in-place: some never settled, or indent\n"
                          "       would change their code, and were left as they were\n"
                          "    2  an error: bad arguments, a missing file, a damaged style file, an\n"
                          "       unknown style or profile, or a formatter failure (indent's message\n"
                          "       is shown)\n"
                          "  130  interrupted; each file it rewrote is whole, the others are untouched\n");
}
