/*
 * Finds indent's profile, reads it and turns its words into the options the program passes on, or
 * into a problem. findFormatterProfile picks the file unless the style options turn profiles off.
 * readFormatterProfile reads it with a size cap and splits it into words. profileOptions walks
 * those words in order and puts each into options, into leftOut for words that steer indent's
 * output or messages rather than the layout, or into a problem that ends the walk and drops every
 * option. FormatterProfile::problem turns the resulting status into a message.
 */
#include "FormatterProfile.h"

#include "Descriptor.h"
#include "IndentOptions.h"
#include "UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUtf8StringView>

#include <algorithm>
#include <cstring>

namespace {

const QString ProfileName = QStringLiteral(".indent.pro");
const QString ProfileVariable = QStringLiteral("INDENT_PROFILE");

// indent reads a profile word into a buffer of BUFSIZ bytes and overruns it with a longer one.
constexpr qsizetype LongestWord = 8191;

// A table row: a word takes role when its name begins with the whole of name.
struct NamedRole
{
    const char *name;
    IndentWordRole role;
};

// Long names that begin a word decide its role in this order, as in indent's own table; every other
// long name only formats.
const NamedRole LongRoles[] = {
    {"version", IndentWordRole::Version},
    {"verbose", IndentWordRole::Verbose},
    {"usage", IndentWordRole::Usage},
    {"standard-output", IndentWordRole::StandardOutput},
    {"output-file", IndentWordRole::OutputFile},
    {"output", IndentWordRole::OutputFile},
    {"help", IndentWordRole::Usage},
};

// Short names in table order: a name earlier in the list that begins the word wins.
const NamedRole ShortRoles[] = {
    {"version", IndentWordRole::Version},   {"v", IndentWordRole::Verbose},
    {"st", IndentWordRole::StandardOutput}, {"orig", IndentWordRole::Setting},
    {"o", IndentWordRole::OutputFile},      {"hnl", IndentWordRole::Setting},
    {"h", IndentWordRole::Usage},
};

// The largest value of a numeric option that a layout can sensibly use: lines up to 10000
// columns, a comment or declaration column up to 1000, any other indentation or tab up to 100.
struct NumericBound
{
    const char *shortName;
    const char *longName;
    int largest;
};
// Only the options named here get a larger bound. Every other numeric option is capped at
// LargestIndentation.
const NumericBound NumericBounds[] = {
    {"l", "line-length", 10000},        {"lc", "comment-line-length", 10000},
    {"c", "comment-indentation", 1000}, {"cd", "declaration-comment-column", 1000},
    {"cp", "else-endif-column", 1000},  {"di", "declaration-indentation", 1000},
};
constexpr int LargestIndentation = 100;

// How much of a refused word a message shows.
constexpr qsizetype ShownWordLength = 12;

// The name after a long prefix ("--" or "+"), or nothing for a short option or a non-option.
bool longName(const QString &word, QString *name)
{
    // "--" is tested before '+', so "--x" gives "x". A single "-" or any other start means a short
    // option or no option at all.
    if (word.startsWith(QLatin1String("--")))
        *name = word.mid(2);
    else if (word.startsWith(QLatin1Char('+')))
        *name = word.mid(1);
    else
        return false;
    return true;
}

// A minus sign at position with a digit after it: a negative number glued to an option's name.
bool isSignedNumberAt(const QString &name, qsizetype position)
{
    // With name "il-2" and position 2, the '-' is followed by '2', so "-il-2" reads as "-il" with
    // the value "-2".
    return position + 1 < name.size() && name.at(position) == QLatin1Char('-') &&
           name.at(position + 1).isDigit();
}

// A bare "-" counts as option-like here. profileOptions refuses it separately.
bool isOptionLike(const QByteArray &word)
{
    return word.startsWith('-') || word.startsWith('+');
}

// Adds the quotes without escaping. shownWord escapes first and then calls this.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Presets indent reads that no catalogue row carries.
const char *const UncataloguedPresets[] = {"linux", "linux-style"};

// The name must match exactly, so "-linux" and "--linux-style" are known but "-linuxx" is not.
bool isUncataloguedPreset(const QString &name)
{
    return std::any_of(std::begin(UncataloguedPresets), std::end(UncataloguedPresets),
                       [&](const char *preset) { return name == QLatin1String(preset); });
}

} // namespace

QString settingProblem(const QString &word)
{
    QString option;
    QString value;
    // A numeric option with its value glued on, such as "-i4", is judged only by its value.
    if (gluedNumericOption(word, &option, &value))
        return numericValueProblem(option, value);
    QString name;
    // A word starting with "--" or '+' is looked up by its long name only. A short word is known
    // if the catalogue matches it, if it names a preset, or if it is "-T" with a type name glued
    // on, such as "-Tsize_t".
    const bool known = longName(word, &name)
                           ? matchLongOption(name).option != nullptr || isUncataloguedPreset(name)
                           : matchShortOption(word).option != nullptr || isUncataloguedPreset(word.mid(1)) ||
                                 (word.startsWith(QLatin1String("-T")) && word.size() > 2);
    return known ? QString() : QStringLiteral("%1 is no option of indent").arg(shownWord(word));
}

IndentWordRole indentWordRole(const QString &word)
{
    QString name;
    if (longName(word, &name)) {
        for (const NamedRole &candidate : LongRoles) {
            // The word must begin with the whole table name: "--verbosely" is Verbose, but
            // "--verb" only formats.
            if (name.startsWith(QLatin1String(candidate.name)))
                return candidate.role;
        }
        return IndentWordRole::Setting;
    }
    // A word with neither prefix is left as a Setting here. profileOptions has already refused it.
    if (!word.startsWith(QLatin1Char('-')))
        return IndentWordRole::Setting;
    name = word.mid(1);
    for (const NamedRole &candidate : ShortRoles) {
        // Table order decides: "-version" hits "version" before "v"; "-orig" and "-hnl" hit their
        // Setting rows before "o" and "h", so neither is taken for an output file or for usage.
        if (name.startsWith(QLatin1String(candidate.name)))
            return candidate.role;
    }
    return IndentWordRole::Setting;
}

bool gluedNumericOption(const QString &word, QString *option, QString *value)
{
    QString name;
    const bool isLong = longName(word, &name);
    if (!isLong) {
        if (!word.startsWith(QLatin1Char('-')))
            return false;
        name = word.mid(1);
    }
    // the longest numeric name that begins the word: "-cli4" is "-cli" 4, never "-c" "li4"
    qsizetype longest = 0;
    const auto consider = [&](const QString &candidate) {
        // A candidate counts only if something follows it, and that something is not a letter. It
        // may be '-' only when a digit comes next. So a bare "-cli" is not glued, and "-cli4"
        // rejects "c" because 'l' follows it.
        if (name.size() > candidate.size() && name.startsWith(candidate) && candidate.size() > longest &&
            !name.at(candidate.size()).isLetter() &&
            (name.at(candidate.size()) != QLatin1Char('-') || isSignedNumberAt(name, candidate.size())))
            longest = candidate.size();
    };
    for (const IndentOption &numeric : IndentOptions) {
        if (!numeric.numeric)
            continue;
        if (!isLong) {
            consider(QString::fromLatin1(numeric.shortName));
            continue;
        }
        // longNames holds several names separated by blanks. Each is tried as a prefix.
        for (const QString &longName : QString::fromLatin1(numeric.longNames).split(u' ', Qt::SkipEmptyParts))
            consider(longName);
    }
    if (longest == 0)
        return false;
    *option = word.left(word.size() - name.size() + longest);
    *value = name.mid(longest);
    return true;
}

QString numericValueProblem(const QString &option, const QString &value)
{
    QString name;
    const bool isLong = longName(option, &name);
    if (!isLong)
        name = option.mid(1);
    // a label may sit left of the code it labels; nothing else has a sensible negative value
    const bool mayBeNegative = name == QLatin1String(isLong ? "indent-label" : "il");
    // Only "-il" and "--indent-label" may have a leading minus. For any other option, "-2" goes to
    // the digit check whole.
    const bool negative = mayBeNegative && value.startsWith(QLatin1Char('-'));
    const QString digits = negative ? value.mid(1) : value;
    if (!isAsciiNumber(digits))
        return QStringLiteral("%1 needs a number in ASCII digits, not %2")
            .arg(quoted(option), shownWord(value));
    // Options missing from NumericBounds keep the cap of 100.
    int largest = LargestIndentation;
    for (const NumericBound &bound : NumericBounds) {
        if (name == QLatin1String(isLong ? bound.longName : bound.shortName))
            largest = bound.largest;
    }
    bool fits = false;
    const int number = digits.toInt(&fits);
    // An overflow in toInt clears fits and gets the same message as too large a number. The sign
    // is not counted, so "-il" with "-500" compares 500 with 100 and is refused.
    if (!fits || number > largest)
        return QStringLiteral("%1 %2 is beyond any sensible layout (at most %3)")
            .arg(quoted(option), shownWord(value))
            .arg(largest);
    return QString();
}

QString shownWord(const QString &word)
{
    QString escaped = word.left(ShownWordLength);
    // Backslashes are doubled before quotes are escaped. The other order would double the
    // backslash just added before each quote.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    QString shown = withControlsShown(escaped);
    // A word of 16 characters such as "--line-length=80" shows as "--line-lengt..." inside quotes.
    if (word.size() > ShownWordLength)
        shown += QStringLiteral("...");
    return quoted(shown);
}

bool takesNextWord(const QString &word)
{
    // A bare "-T" takes the next word as its type name. A glued "-Tname" does not.
    if (word == QLatin1String("-T"))
        return true;
    QString name;
    if (longName(word, &name)) {
        const OptionMatch match = matchLongOption(name);
        // A long numeric option takes the next word only when no number was matched into the word
        // itself.
        return match.option && match.option->numeric && match.number.isEmpty();
    }
    if (!word.startsWith(QLatin1Char('-')))
        return false;
    // The whole name after '-' must name a numeric option, such as "-i".
    const IndentOption *option = indentOptionNamed(QStringView(word).mid(1));
    return option && option->numeric;
}

ProfileOptions profileOptions(const QList<QByteArray> &words)
{
    ProfileOptions result;
    for (qsizetype index = 0; index < words.size() && result.problem.isEmpty(); ++index) {
        const QByteArray &bytes = words.at(index);
        // The UTF-8 check comes before the length check, so a long word that is not valid UTF-8
        // gets the UTF-8 message.
        if (!QUtf8StringView(bytes).isValidUtf8()) {
            result.problem = QStringLiteral("a word is not valid UTF-8 text");
            break;
        }
        const QString word = QString::fromUtf8(bytes);
        if (bytes.size() > LongestWord) {
            result.problem = QStringLiteral("a word is longer than indent reads (%1 bytes)").arg(LongestWord);
        } else if (!isOptionLike(bytes) || bytes == "-") {
            // on a command line it would be a file to format, or standard input
            result.problem =
                QStringLiteral("%1 is not an option (word %2)").arg(shownWord(word)).arg(index + 1);
        } else if (takesNextWord(word)) {
            if (index + 1 == words.size()) {
                result.problem = QStringLiteral("%1 at the end has no value").arg(shownWord(word));
                break;
            }
            // The value word is taken whatever it looks like. If it starts with '-', the numeric
            // check judges it as a number and can refuse it.
            const QByteArray &value = words.at(++index);
            if (!QUtf8StringView(value).isValidUtf8()) {
                result.problem = QStringLiteral("a word is not valid UTF-8 text");
                break;
            }
            const QString valueText = QString::fromUtf8(value);
            // A "-T" value is a type name, so the number check skips it.
            if (word != QLatin1String("-T"))
                result.problem = numericValueProblem(word, valueText);
            // Both words go in even when a problem was just found. The clearing below removes
            // them.
            result.options << word << valueText;
        } else if (indentWordRole(word) == IndentWordRole::Setting) {
            result.problem = settingProblem(word);
            if (!result.problem.isEmpty())
                result.problem += QStringLiteral(" (word %1)").arg(index + 1);
            result.options.append(word);
        } else {
            // Words that are neither option values nor settings, such as "-v", "-st" or "-o", go
            // to leftOut and never reach options.
            result.leftOut.append(word);
            // "-o FILE": the file goes with it; an option after a bare "-o" stays an option
            if (indentWordRole(word) == IndentWordRole::OutputFile && index + 1 < words.size() &&
                !isOptionLike(words.at(index + 1)))
                result.leftOut.append(QString::fromUtf8(words.at(++index)));
        }
    }
    // A single problem drops every option, so a partly good profile adds nothing.
    if (!result.problem.isEmpty())
        result.options.clear();
    return result;
}

QString FormatterProfile::problem() const
{
    const QString shown = quoted(path);
    switch (status) {
    case Status::None:
    // Both the absence of a profile and a profile read without trouble give an empty message.
    case Status::Read:
        return QString();
    case Status::NotRegular:
        return QStringLiteral("indent profile %1 is not a regular file (a FIFO, a device or a directory); "
                              "it was not read")
            .arg(shown);
    case Status::TooLarge:
        return QStringLiteral("indent profile %1 is larger than %2 KiB; it was not read")
            .arg(shown)
            .arg(MaximumBytes / 1024);
    case Status::Unreadable:
        return QStringLiteral("indent profile %1 cannot be read: %2")
            .arg(shown, QString::fromLocal8Bit(std::strerror(error)));
    case Status::Unusable:
        return QStringLiteral("indent profile %1 cannot be used: %2").arg(shown, options.problem);
    }
    return QString();
}

FormatterProfile readFormatterProfile(const QString &path, const QString &workingDirectory)
{
    FormatterProfile profile;
    const QDir here(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    // A relative path is resolved against workingDirectory, or against the current directory when
    // that is empty.
    profile.path = here.absoluteFilePath(path);
    // canonicalFilePath follows symlinks, so a link to /dev/null also counts as no profile and
    // ends up Read with no options.
    if (QFileInfo(profile.path).canonicalFilePath() == QLatin1String("/dev/null")) {
        profile.status = FormatterProfile::Status::Read; // the usual way of naming no profile at all
        return profile;
    }
    const RegularFileRead read =
        readRegularFile(QFile::encodeName(profile.path), FormatterProfile::MaximumBytes);
    switch (read.status) {
    case RegularFileRead::Status::Read:
        // Only a read that succeeded is split into words and checked. Every other outcome keeps
        // empty options.
        profile.options = profileOptions(indentProfileWords(read.bytes));
        profile.status = profile.options.problem.isEmpty() ? FormatterProfile::Status::Read
                                                           : FormatterProfile::Status::Unusable;
        break;
    case RegularFileRead::Status::NotRegular:
        profile.status = FormatterProfile::Status::NotRegular;
        break;
    case RegularFileRead::Status::TooLarge:
        profile.status = FormatterProfile::Status::TooLarge;
        break;
    case RegularFileRead::Status::Failed:
        profile.status = FormatterProfile::Status::Unreadable;
        profile.error = read.error;
        break;
    }
    return profile;
}

FormatterProfile findFormatterProfile(const QStringList &styleOptions, const QProcessEnvironment &environment,
                                      const QString &workingDirectory)
{
    if (formatterIgnoresProfile(styleOptions))
        return FormatterProfile();
    const QDir here(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    // contains() tests only whether the variable is set, not its value. A set variable wins over
    // both .indent.pro lookups, and a failure to read its file is reported, not passed over.
    if (environment.contains(ProfileVariable))
        return readFormatterProfile(environment.value(ProfileVariable), here.path());
    const QString local = here.absoluteFilePath(ProfileName);
    // An unreadable .indent.pro in the working directory is passed over silently, and the lookup
    // moves on to HOME.
    if (QFileInfo(local).isReadable())
        return readFormatterProfile(local);
    const QString home = environment.value(QStringLiteral("HOME"));
    // The HOME profile is tried only when HOME is set and non-empty. A relative HOME is then
    // resolved against the working directory.
    if (!home.isEmpty() && QFileInfo(home + QLatin1Char('/') + ProfileName).isReadable())
        return readFormatterProfile(home + QLatin1Char('/') + ProfileName, here.path());
    // No profile was found, so an empty FormatterProfile is returned, just as when profiles are
    // switched off.
    return FormatterProfile();
}

bool formatterIgnoresProfile(const QStringList &options)
{
    // Only whole words in these three spellings switch the profile off. An abbreviation or a
    // prefix of them does not count.
    return options.contains(QStringLiteral("-npro")) ||
           options.contains(QStringLiteral("--ignore-profile")) ||
           options.contains(QStringLiteral("+ignore-profile"));
}
