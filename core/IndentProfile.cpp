/*
 * Turns an indent profile, or a whole indent command line, into ticks on the option catalogue's
 * rows (a ProfileImport), and writes a selection back out as a profile. parseIndentProfile picks
 * the split: shell words after comments are removed when the first word is an indent command,
 * otherwise indent's own profile splitting. ProfileReader then reads the words one at a time,
 * collecting ticks, unmapped words, file words and the order the options came in. finish runs once
 * after all words: it settles "-T" pairs, then a bare trailing "-T", then reconcileOrder compares
 * what the input order and the catalogue order each set. The rest builds the report texts and
 * rewraps long lines.
 */
#include "IndentProfile.h"
#include "OptionCatalogue.h"

#include "IndentOptions.h"
#include "OptionEffects.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>

namespace {

// The catalogue row readTakingOption records for a "-T" pair; only rows after it are accepted as
// partners, and readWord never ticks it from a single word.
constexpr int TypeNameRow = 88;

bool isNumericShortName(const QString &name)
{
    // Whether the short name belongs to an option that takes a number; unknown names count as not
    // numeric.
    const IndentOption *option = indentOptionNamed(name);
    return option && option->numeric;
}

int rowOfOption(const QString &option)
{
    // Built once, on the first call, from every catalogue row; if two rows share an option text
    // the later one wins, and text not in the catalogue gives -1.
    static const QHash<QString, int> rows = [] {
        QHash<QString, int> byText;
        for (int row = 0; row < OptionCount; ++row)
            byText.insert(QString::fromUtf8(OptionCatalogue[size_t(row)].optionText), row);
        return byText;
    }();
    return rows.value(option, -1);
}

// Each comment becomes one blank; a "//" comment ends before its line end.
QString withoutComments(QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype slash = text.indexOf(u'/', at);
        const QChar next = slash >= 0 && slash + 1 < text.size() ? text.at(slash + 1) : QChar();
        if (next != u'*' && next != u'/') {
            const qsizetype end = slash < 0 ? text.size() : slash + 1;
            result += text.mid(at, end - at);
            at = end;
            continue;
        }
        result += text.mid(at, slash - at);
        result += QLatin1Char(' ');
        const qsizetype end = next == u'*' ? text.indexOf(u"*/", slash + 2) : text.indexOf(u'\n', slash + 2);
        // An unclosed block comment runs to the end; a "//" comment stops at its newline, which is
        // kept, so the words on either side stay apart.
        at = end < 0 ? text.size() : (next == u'*' ? end + 2 : end);
    }
    return result;
}

// The blanks indent's profile reader and a shell split words at.
bool isBlank(QChar c)
{
    // Every blank but the newline sits inside one line, so a word never spans a line break.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QVector<QStringView> wordsOf(QStringView text)
{
    QVector<QStringView> words;
    qsizetype at = 0;
    while (at < text.size()) {
        while (at < text.size() && isBlank(text.at(at)))
            ++at;
        const qsizetype start = at;
        while (at < text.size() && !isBlank(text.at(at)))
            ++at;
        if (at > start)
            words.append(text.mid(start, at - start));
    }
    return words;
}

bool isIndentCommand(const QString &word)
{
    // Only the file name is compared, so a path such as /usr/bin/indent also counts.
    const QString name = QFileInfo(word).fileName();
    return name == QLatin1String("indent") || name == QLatin1String("indent.exe");
}

QString sanitizedComment(QString text)
{
    text.replace(QLatin1String("*/"), QLatin1String("* /"));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool isLeftOutOfProfile(const QString &option)
{
    return option == QLatin1String("-npro") || option == QLatin1String("-st");
}

// The catalogue's order replaces the input's: where a setting comes out differently, drop the
// selection's winner when it did nothing in the input, then list what still differs.
void reconcileOrder(const QVector<int> &inputOrder, ProfileImport &result)
{
    // wanted is what the input order ends up setting; inputNotes marks, for each position, whether
    // a later option overrode it.
    const QHash<QString, AppliedSetting> wanted = appliedSettings(inputOrder);
    const QVector<RowNote> inputNotes = sequenceNotes(inputOrder);
    // idle gets every setting row with an overridden appearance and busy every one with an
    // effective appearance; after the subtraction, idle holds only rows that never took effect in
    // the input.
    QSet<int> idle;
    QSet<int> busy;
    for (int at = 0; at < inputOrder.size(); ++at) {
        const int row = inputOrder.at(at);
        if (optionEffect(row).kind != OptionKind::Setting)
            continue;
        if (inputNotes.at(at).effect == RowNote::Effect::Overridden)
            idle.insert(row);
        else
            busy.insert(row);
    }
    idle.subtract(busy);

    QHash<QString, AppliedSetting> selected;
    // Repeated until nothing is dropped, because unticking one winner can hand its setting to
    // another ticked row; the loop ends since each round unticks at least one row.
    for (bool dropped = true; dropped;) {
        dropped = false;
        selected = appliedSettings(result.checks);
        for (auto setting = selected.cbegin(); setting != selected.cend(); ++setting) {
            const int row = setting.value().row;
            // A winner is dropped only when its result differs from the input's, it never took
            // effect in the input, and it is still ticked.
            if (setting.value().option != wanted.value(setting.key()).option && idle.contains(row) &&
                result.checks[size_t(row)]) {
                result.checks[size_t(row)] = false;
                result.overridden.append(optionText(row));
                dropped = true;
            }
        }
    }
    std::sort(result.overridden.begin(), result.overridden.end());

    // Every setting named on either side, sorted and without duplicates, so each difference is
    // listed once and in a stable order, including one side falling back to the default.
    QStringList settings = wanted.keys() + selected.keys();
    settings.sort();
    settings.removeDuplicates();
    const QString byDefault = QString::fromUtf8("默认值");
    for (const QString &setting : settings) {
        const QString was = wanted.value(setting).option;
        const QString is = selected.value(setting).option;
        if (was != is)
            result.changed.append(QString::fromUtf8("%1 变为 %2")
                                      .arg(was.isEmpty() ? byDefault : was, is.isEmpty() ? byDefault : is));
    }
}

// Reads the words one option at a time, remembering what the selection can keep and, for the order's
// sake, where each mapped row last appeared.
class ProfileReader
{
public:
    // Reads the word at `at` and any word it takes; returns where the next one starts.
    qsizetype readWord(const QVector<QStringView> &words, qsizetype at);
    ProfileImport finish();

private:
    qsizetype readTakingOption(const QString &name, const QVector<QStringView> &words, qsizetype at,
                               QString written);
    void keepFirstTypeNamePair();
    void keepBareTypeName();
    QVector<int> orderAsIndentReadsIt() const;

    struct TypeNamePair
    {
        int partnerRow;
        QString written;
    };
    // One mapped option, or a "-T" with its partner, as indent reads it.
    struct InputUnit
    {
        int row;
        int typeNamePartner = -1;
    };

    ProfileImport m_result;
    // Every "-T" whose partner maps to a row after TypeNameRow, in input order; only the first one
    // can be ticked.
    QVector<TypeNamePair> m_pairs;
    // Rows ticked by an option standing on its own, as opposed to being a pair's partner.
    std::array<bool, OptionCount> m_wantedAsOption{};
    // Every mapped option and pair in input order, repeats included; orderAsIndentReadsIt reduces
    // it to last appearances.
    QVector<InputUnit> m_input;
    // Set when "-T" is the last word and has nothing after it.
    bool m_bareTypeName = false;
};

qsizetype ProfileReader::readWord(const QVector<QStringView> &words, qsizetype at)
{
    const QString word = words.at(at++).toString();
    // A single character, a lone "-" included, or a word without a leading '-' or '+' is taken as
    // a file name.
    const bool isOption =
        word.size() > 1 && (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('+')));
    if (!isOption) {
        m_result.files.append(word);
        return at;
    }
    // "-o FILE" in its long spellings too: the file goes with it
    static const QStringList outputNames{QStringLiteral("--output-file"), QStringLiteral("--output"),
                                         QStringLiteral("+output-file"), QStringLiteral("+output")};
    // Long and '+' spellings go through shortOptionForm; an empty result means no known option,
    // and the word is kept as unmapped.
    QString option = outputNames.contains(word) ? QStringLiteral("-o") : shortOptionForm(word);
    if (option.isEmpty()) {
        m_result.unmapped.append(word);
        return at;
    }
    const QString name = option.mid(1);
    if (name == QLatin1String("T") || name == QLatin1String("o"))
        return readTakingOption(name, words, at, word);

    QString written = word;
    // "-l 80", "--line-length 80": the number as the next word
    if (isNumericShortName(name) && at < words.size() && isAsciiNumber(words.at(at))) {
        written += QLatin1Char(' ');
        written += words.at(at);
        option += words.at(at++);
    }
    const int row = rowOfOption(option);
    // Options outside the catalogue are kept as written; the type-name row is only reached through
    // pairs and a bare trailing "-T".
    if (row < 0 || row == TypeNameRow) {
        m_result.unmapped.append(written);
        return at;
    }
    m_result.checks[size_t(row)] = true;
    m_wantedAsOption[size_t(row)] = true;
    m_input.append(InputUnit{row});
    return at;
}

qsizetype ProfileReader::readTakingOption(const QString &name, const QVector<QStringView> &words,
                                          qsizetype at, QString written)
{
    // A "-T" with no word after it is settled later by keepBareTypeName.
    if (name == QLatin1String("T") && at == words.size()) {
        m_bareTypeName = true;
        return at;
    }
    // A trailing "-o" has no partner, so it is kept unmapped as it was written.
    const QString partner = at < words.size() ? words.at(at++).toString() : QString();
    if (!partner.isEmpty())
        written += QLatin1Char(' ') + partner;
    const int partnerRow = rowOfOption(partner);
    // Only a "-T" whose partner maps to a row after TypeNameRow becomes a pair; "-o FILE" and any
    // other "-T" go to unmapped with their word.
    if (name == QLatin1String("T") && partnerRow > TypeNameRow) {
        m_pairs.append({partnerRow, written});
        m_input.append(InputUnit{TypeNameRow, partnerRow});
    } else {
        m_result.unmapped.append(written);
    }
    return at;
}

// The selection holds one "-T", which takes the next ticked row: a pair maps only when that row is its
// partner and the partner is not also wanted as an option of its own.
void ProfileReader::keepFirstTypeNamePair()
{
    for (qsizetype index = 0; index < m_pairs.size(); ++index) {
        const TypeNamePair &pair = m_pairs.at(index);
        // Only the first pair can be kept, and only when every row between TypeNameRow and its
        // partner is unticked. Example: with partner row 92 and rows 89 to 91 unticked, rows 88
        // and 92 are ticked.
        bool keeps = index == 0 && !m_wantedAsOption[size_t(pair.partnerRow)];
        for (int row = TypeNameRow + 1; keeps && row < pair.partnerRow; ++row)
            keeps = !m_result.checks[size_t(row)];
        if (keeps) {
            m_result.checks[size_t(TypeNameRow)] = true;
            m_result.checks[size_t(pair.partnerRow)] = true;
        } else {
            m_result.unmapped.append(pair.written);
        }
    }
}

// What indent makes of the input depends only on where each option, and each "-T" pair, last
// appears: a later explicit option beats an earlier one, an explicit one beats any preset, a later
// preset beats an earlier one, and pairs set nothing. So only those last appearances are resolved, which
// keeps the work bounded by the catalogue whatever the length of the input.
QVector<int> ProfileReader::orderAsIndentReadsIt() const
{
    // Standalone options and pair partners are tracked apart, so a pair never hides its partner's
    // own appearance.
    std::array<bool, OptionCount> seenAlone{};
    std::array<bool, OptionCount> seenAsPartner{};
    QVector<InputUnit> lastAppearances;
    // Walking backwards keeps each unit's last appearance; the second loop restores input order
    // and puts each partner right after TypeNameRow. Example: rows A, B, A give B, A.
    for (auto unit = m_input.crbegin(); unit != m_input.crend(); ++unit) {
        const bool pair = unit->typeNamePartner >= 0;
        bool &seen = pair ? seenAsPartner[size_t(unit->typeNamePartner)] : seenAlone[size_t(unit->row)];
        if (seen)
            continue;
        seen = true;
        lastAppearances.append(*unit);
    }
    QVector<int> rows;
    for (auto unit = lastAppearances.crbegin(); unit != lastAppearances.crend(); ++unit) {
        rows.append(unit->row);
        if (unit->typeNamePartner >= 0)
            rows.append(unit->typeNamePartner);
    }
    return rows;
}

// The selection's "-T" takes the next ticked row, so a bare one survives only as the last ticked row.
void ProfileReader::keepBareTypeName()
{
    if (!m_bareTypeName)
        return;
    // Any ticked row after TypeNameRow would be taken as the type name, so the bare "-T" is left
    // out and the report names that row.
    for (int row = TypeNameRow + 1; row < OptionCount; ++row) {
        if (m_result.checks[size_t(row)]) {
            m_result.bareTypeName = ProfileImport::BareTypeName::Unkept;
            m_result.bareTypeNameWouldTake = row;
            m_result.unmapped.append(optionText(TypeNameRow));
            return;
        }
    }
    m_result.bareTypeName = ProfileImport::BareTypeName::Kept;
    // No ticked row follows it, so the bare "-T" is ticked as the last row.
    m_result.checks[size_t(TypeNameRow)] = true;
}

ProfileImport ProfileReader::finish()
{
    // The order matters: pairs tick their partners before keepBareTypeName looks for ticked rows
    // after TypeNameRow, and reconcileOrder sees the final ticks.
    keepFirstTypeNamePair();
    keepBareTypeName();
    reconcileOrder(orderAsIndentReadsIt(), m_result);
    // m_result is moved out, so finish yields its result only once.
    return std::move(m_result);
}

} // namespace

QString shortOptionForm(const QString &option)
{
    // "--name" and "+name" are looked up as long names; a word starting with a single '-' comes
    // back unchanged; any other word gives an empty string.
    QString name;
    if (option.startsWith(QLatin1String("--")))
        name = option.mid(2);
    else if (option.startsWith(QLatin1Char('+')))
        name = option.mid(1);
    else
        return option.startsWith(QLatin1Char('-')) ? option : QString();
    // A match's number, when it has one, is appended to the short name, so a numeric long option
    // keeps its value.
    const OptionMatch match = matchLongOption(name);
    if (!match.option)
        return {};
    return QLatin1Char('-') + QLatin1String(match.option->shortName) + match.number;
}

QStringList knownLongOptions()
{
    QStringList options;
    for (const IndentOption &option : IndentOptions) {
        for (const QString &name : longNamesOf(option))
            options.append(option.numeric ? name + QLatin1String("3") : name);
    }
    return options;
}

QList<QByteArray> indentProfileWords(const QByteArray &text)
{
    QList<QByteArray> words;
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        const unsigned char c = static_cast<unsigned char>(text.at(at));
        // Every byte up to and including the space separates words, control characters too.
        if (c <= ' ') {
            ++at;
        } else if (c == '/') {
            const char next = at + 1 < size ? text.at(at + 1) : '\0';
            if (next == '/') {
                const qsizetype end = text.indexOf('\n', at + 2);
                // A "//" comment ends after its newline; an unclosed block comment runs to the end
                // of the text.
                at = end < 0 ? size : end + 1;
            } else if (next == '*') {
                const qsizetype end = text.indexOf("*/", at + 2);
                at = end < 0 ? size : end + 2;
            } else {
                ++at; // indent warns of "unpalatable characters" and goes on with the next one
            }
        } else {
            const qsizetype start = at;
            while (at<size &&static_cast<unsigned char>(text.at(at))> ' ' && text.at(at) != '/')
                ++at;
            words.append(text.mid(start, at - start));
        }
    }
    return words;
}

ProfileImport parseIndentProfile(const QString &text)
{
    ProfileReader reader;
    // a command line pasted whole ("indent -kr src/a.c") splits at blanks, as a shell splits it
    const QString cleaned = withoutComments(text);
    const QVector<QStringView> shellWords = wordsOf(cleaned);
    // Only the first word decides; it is the command itself and is not read as an option or file.
    if (!shellWords.isEmpty() && isIndentCommand(shellWords.first().toString())) {
        for (qsizetype at = 1; at < shellWords.size();)
            at = reader.readWord(shellWords, at);
        return reader.finish();
    }
    // anything else is a profile, split as indent and zabo-format --style file split one
    QStringList words;
    // The profile split works on UTF-8 bytes, and each word is decoded back afterwards.
    for (const QByteArray &word : indentProfileWords(text.toUtf8()))
        words.append(QString::fromUtf8(word));
    QVector<QStringView> views;
    views.reserve(words.size());
    // The views point into words, which lives until the reading below is done.
    for (const QString &word : std::as_const(words))
        views.append(word);
    for (qsizetype at = 0; at < views.size();)
        at = reader.readWord(views, at);
    return reader.finish();
}

QString reportedWords(const QStringList &words, const QString &separator)
{
    // Words are shown once each, in order of first appearance.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &word : words) {
        if (!seen.contains(word)) {
            seen.insert(word);
            distinct.append(word);
        }
    }
    QStringList shown;
    for (qsizetype at = 0; at < std::min<qsizetype>(distinct.size(), ReportedWordLimit); ++at) {
        const QString &word = distinct.at(at);
        // At most ReportedWordLimit words are shown, each cut to ReportedWordLength characters
        // with its full length noted.
        shown.append(word.size() > ReportedWordLength
                         ? word.left(ReportedWordLength) +
                               QString::fromUtf8("…（共 %1 个字符）").arg(word.size())
                         : word);
    }
    QString text = shown.join(separator);
    const QString more = distinct.size() > ReportedWordLimit ? QStringLiteral(" …") : QString();
    // Totals follow only when duplicates were merged or the limit cut the list; the first count is
    // of all words.
    if (distinct.size() < words.size())
        text += more + QString::fromUtf8("（共 %1 个，不同的 %2 个）").arg(words.size()).arg(distinct.size());
    else if (!more.isEmpty())
        text += more + QString::fromUtf8("（共 %1 个）").arg(words.size());
    return text;
}

QString profileImportReport(const ProfileImport &import)
{
    const QString blank = QStringLiteral(" ");
    QStringList lines;
    // The first line either confirms that every option mapped, counting the ignored file words, or
    // lists the unmapped ones.
    if (import.unmapped.isEmpty() && import.files.isEmpty())
        lines.append(QString::fromUtf8("所有参数均已对应到参数表。"));
    else if (import.unmapped.isEmpty())
        lines.append(QString::fromUtf8("所有参数均已对应到参数表；另有 %1 个词不是参数，已忽略。")
                         .arg(import.files.size()));
    else
        lines.append(QString::fromUtf8("未收录的参数：") + reportedWords(import.unmapped, blank));
    if (!import.files.isEmpty())
        lines.append(QString::fromUtf8("已忽略的文件参数：") + reportedWords(import.files, blank));
    if (!import.overridden.isEmpty())
        lines.append(QString::fromUtf8("被后面的参数覆盖、未选中：") +
                     reportedWords(import.overridden, blank));
    if (!import.changed.isEmpty())
        lines.append(QString::fromUtf8("参数表的顺序改变了效果：") +
                     reportedWords(import.changed, QString::fromUtf8("，")));
    if (import.bareTypeName == ProfileImport::BareTypeName::Kept)
        lines.append(
            QString::fromUtf8("最后的 -T 后面没有类型名：已照原样选中，indent 读取这样的配置会报错退出。"));
    else if (import.bareTypeName == ProfileImport::BareTypeName::Unkept)
        lines.append(QString::fromUtf8("最后的 -T 后面没有类型名，未选中：选中后它会把 %1 当作类型名。")
                         .arg(optionText(import.bareTypeNameWouldTake)));
    return lines.join(QLatin1Char('\n'));
}

QStringList optionsLeftOutOfProfile(const QString &parameterText)
{
    QStringList leftOut;
    // After simplified, a single space separates options, whatever whitespace stood between them
    // in the text.
    const QStringList options = parameterText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : options) {
        if (isLeftOutOfProfile(option))
            leftOut.append(option);
    }
    return leftOut;
}

QByteArray indentProfileText(const QString &styleName, const QString &parameterText)
{
    QStringList options = parameterText.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Left-out options are not written as options; a comment line names them instead.
    options.removeIf(isLeftOutOfProfile);

    QStringList lines;
    lines.append(QString::fromUtf8("/* Zabo 风格：%1 */").arg(sanitizedComment(styleName)));
    const QStringList leftOut = optionsLeftOutOfProfile(parameterText);
    if (!leftOut.isEmpty())
        lines.append(QString::fromUtf8("/* 未写入 %1：它们在配置文件中没有意义 */")
                         .arg(leftOut.join(QLatin1Char(' '))));
    for (qsizetype at = 0; at < options.size(); ++at) {
        // "-T" stays on one line with its type name; a trailing "-T" stands alone on its line.
        if (options.at(at) == QLatin1String("-T") && at + 1 < options.size()) {
            lines.append(options.at(at) + QLatin1Char(' ') + options.at(at + 1));
            ++at;
        } else {
            lines.append(options.at(at));
        }
    }
    // The profile ends with a newline and is encoded as UTF-8.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString profileWithShortLines(const QString &text, int longest)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Lines no longer than longest are left as they are.
        if (line.size() <= longest)
            continue;
        const qsizetype comment = line.indexOf(QLatin1String("//"));
        // Breaks are looked for only before a "//", so a trailing comment stays whole in the last
        // piece.
        const qsizetype end = comment < 0 ? line.size() : comment;
        QString broken;
        broken.reserve(line.size() + line.size() / longest + 1);
        qsizetype lineStart = 0;
        qsizetype lastBlank = -1;
        for (qsizetype at = 0; at < end; ++at) {
            const QChar c = line.at(at);
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
                lastBlank = at;
            // Once a piece reaches longest characters it breaks at the last blank seen, which is
            // dropped; a word longer than longest stays whole. Example: longest 5 turns "aa bb cc"
            // into "aa bb" and "cc".
            if (at - lineStart >= longest && lastBlank > lineStart) {
                broken += QStringView(line).mid(lineStart, lastBlank - lineStart);
                broken += QLatin1Char('\n');
                lineStart = lastBlank + 1;
            }
        }
        broken += QStringView(line).mid(lineStart);
        line = broken;
    }
    return lines.join(QLatin1Char('\n'));
}
