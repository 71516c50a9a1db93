/*
 * Works out what GNU indent makes of catalogue rows handed to it in a given order: a note per row
 * (takes effect, overridden wholly or in part, used as a type name, left out, missing its type
 * name) and the option that finally sets each setting. resolve runs three passes. optionPositions
 * sets "-st" aside and pairs each "-T" with the row after it. settingWinners walks the remaining
 * options in order to find each setting's last writer, and a preset never beats an explicit
 * option. noteOverrides then marks each option against those winners. optionNotes and one
 * appliedSettings read the ticked rows in catalogue order, while sequenceNotes and the other take
 * any order.
 */
#include "OptionEffects.h"
#include "OptionCatalogue.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

// The settings a row sets, each with the option that sets it (the row's own text, or the option of a
// preset's expansion).
struct SettingWrite
{
    QString setting;
    QString option;
};

// A Setting row writes its one setting under its own text, and a Preset row writes one setting per
// word of its expansion, found through settingOfOption. Rows of other kinds write nothing, so they
// never win a setting and are never overridden.
QVector<SettingWrite> writesOf(int row)
{
    const OptionEffect &effect = optionEffect(row);
    QVector<SettingWrite> writes;
    if (effect.kind == OptionKind::Setting) {
        writes.append({QString::fromUtf8(effect.what), optionText(row)});
    } else if (effect.kind == OptionKind::Preset) {
        for (const QString &option : presetExpansion(row))
            writes.append({settingOfOption(option), option});
    }
    return writes;
}

QString rowList(const QVector<int> &rows)
{
    QStringList texts;
    for (const int row : rows)
        texts.append(optionText(row));
    return texts.join(QString::fromUtf8("、"));
}

} // namespace

OptionEffect optionEffect(int row)
{
    const IndentOption &option = indentOptionOfRow(row);
    return {option.kind, option.what};
}

QString settingOfOption(const QString &option)
{
    const OptionMatch match = matchShortOption(option);
    // Empty when the option matches nothing, or matches an option that sets no single setting,
    // such as a preset.
    if (!match.option || match.option->kind != OptionKind::Setting)
        return {};
    return QString::fromLatin1(match.option->what);
}

QStringList presetExpansion(int row)
{
    // The row is range-checked before optionEffect is asked, so an out-of-range row or a
    // non-preset row gives an empty list.
    if (row < 0 || row >= OptionCount || optionEffect(row).kind != OptionKind::Preset)
        return {};
    return QString::fromLatin1(optionEffect(row).what).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool RowNote::hasNoEffect() const
{
    // These four mean the row changes nothing in the run; TakesEffect and PartlyOverridden rows
    // still do.
    return effect == Effect::Overridden || effect == Effect::TypeName || effect == Effect::LeftOut ||
           effect == Effect::MissingTypeName;
}

namespace {

// What indent makes of rows handed to it in this order, position by position.
struct Resolution
{
    QVector<RowNote> notes;
    QHash<QString, AppliedSetting> applied;
};

// The positions of rows whose options indent gets as options: "-st" is left out, and a bare "-T"
// takes the next row as its type name.
QVector<int> optionPositions(const QVector<int> &rows, Resolution &result)
{
    QVector<int> handed;
    for (int at = 0; at < rows.size(); ++at) {
        // resolve sized notes to rows.size(), so every position has a note, and this pass gives
        // each one LeftOut or TakesEffect.
        RowNote &note = result.notes[at];
        if (optionEffect(rows.at(at)).kind == OptionKind::StandardOutput) {
            note.effect = RowNote::Effect::LeftOut;
            continue;
        }
        note.effect = RowNote::Effect::TakesEffect;
        handed.append(at);
    }
    QVector<int> options;
    // Only handed positions are walked, so a "-st" between "-T" and the next row is skipped. With
    // rows "-T", "-st", "-br", the "-br" becomes the type name.
    for (int index = 0; index < handed.size(); ++index) {
        const int at = handed.at(index);
        if (optionEffect(rows.at(at)).kind != OptionKind::TypeName) {
            options.append(at);
        } else if (index + 1 < handed.size()) {
            // The partner is consumed here: its note says TypeName and it never reaches options,
            // so its own settings are not applied.
            const int partner = handed.at(++index);
            result.notes[at].typeNameRow = rows.at(partner);
            result.notes[partner].effect = RowNote::Effect::TypeName;
            result.notes[partner].typeNameRow = rows.at(at);
        } else {
            result.notes[at].effect = RowNote::Effect::MissingTypeName;
        }
    }
    return options;
}

// Which position each setting ends up with: explicit options in order, presets only where nothing
// explicit has been set.
QHash<QString, int> settingWinners(const QVector<int> &rows, const QVector<int> &options, Resolution &result)
{
    QHash<QString, int> winner;
    QHash<QString, bool> explicitlySet;
    for (const int at : options) {
        const int row = rows.at(at);
        const bool preset = optionEffect(row).kind == OptionKind::Preset;
        for (const SettingWrite &write : writesOf(row)) {
            // A preset skips any setting an earlier explicit option set. A later explicit option
            // still overwrites the preset's write, because explicitlySet is only consulted for
            // presets. So "-br" before or after a preset that expands to "-bl" wins either way.
            if (preset && explicitlySet.value(write.setting))
                continue;
            winner[write.setting] = at;
            // applied tracks the same last writer as winner, with the exact option that set it
            // (the expansion word, for a preset).
            result.applied[write.setting] = {write.option, row};
            if (!preset)
                explicitlySet[write.setting] = true;
        }
    }
    return winner;
}

// The note of the row at position at: which rows override it, wholly or in part.
void noteOverrides(const QVector<int> &rows, int at, const QHash<QString, int> &winner, RowNote &note)
{
    const int row = rows.at(at);
    const bool preset = optionEffect(row).kind == OptionKind::Preset;
    const QVector<SettingWrite> writes = writesOf(row);
    for (const SettingWrite &write : writes) {
        // A setting this row won falls back to at, so it counts as no override.
        const int by = winner.value(write.setting, at);
        if (by == at)
            continue;
        if (preset)
            note.replaced.append({write.option, rows.at(by)});
        if (!note.byRows.contains(rows.at(by)))
            note.byRows.append(rows.at(by));
    }
    std::sort(note.byRows.begin(), note.byRows.end());
    if (note.byRows.isEmpty())
        return;
    // A preset that lost only some of its settings is PartlyOverridden, and its text is built from
    // replaced, so byRows is dropped. A Setting row has one write, so any loss makes it wholly
    // Overridden.
    if (preset && note.replaced.size() < writes.size()) {
        note.effect = RowNote::Effect::PartlyOverridden;
        note.byRows.clear();
    } else {
        note.effect = RowNote::Effect::Overridden;
    }
}

Resolution resolve(const QVector<int> &rows)
{
    Resolution result;
    // Sized before optionPositions, which writes notes by position.
    result.notes.resize(rows.size());
    const QVector<int> options = optionPositions(rows, result);
    const QHash<QString, int> winner = settingWinners(rows, options, result);
    for (const int at : options)
        noteOverrides(rows, at, winner, result.notes[at]);
    return result;
}

QVector<int> selectedRows(const CheckStates &checks)
{
    QVector<int> rows;
    for (int row = 0; row < OptionCount; ++row) {
        // Ascending row order is the catalogue order, which is the order the parameter text hands
        // options to indent.
        if (checks[size_t(row)])
            rows.append(row);
    }
    return rows;
}

} // namespace

RowNotes optionNotes(const CheckStates &checks)
{
    RowNotes notes{};
    const QVector<int> rows = selectedRows(checks);
    const Resolution resolution = resolve(rows);
    for (int at = 0; at < rows.size(); ++at)
        notes[size_t(rows.at(at))] = resolution.notes.at(at);
    return notes;
}

QVector<RowNote> sequenceNotes(const QVector<int> &rowsInOrder)
{
    return resolve(rowsInOrder).notes;
}

QHash<QString, AppliedSetting> appliedSettings(const QVector<int> &rowsInOrder)
{
    return resolve(rowsInOrder).applied;
}

QHash<QString, AppliedSetting> appliedSettings(const CheckStates &checks)
{
    return resolve(selectedRows(checks)).applied;
}

QString rowNoteText(const RowNote &note)
{
    switch (note.effect) {
    case RowNote::Effect::NotSelected:
        return {};
    case RowNote::Effect::TakesEffect:
        if (note.typeNameRow >= 0)
            return QString::fromUtf8("把 %1 作为类型名").arg(optionText(note.typeNameRow));
        return QString::fromUtf8("生效");
    case RowNote::Effect::Overridden:
        return QString::fromUtf8("被 %1 覆盖").arg(rowList(note.byRows));
    case RowNote::Effect::PartlyOverridden: {
        // grouped by the row that wins, in catalogue order
        QMap<int, QStringList> byRow;
        for (const RowNote::Replaced &replaced : note.replaced)
            byRow[replaced.byRow].append(replaced.presetOption);
        QStringList parts;
        for (auto group = byRow.cbegin(); group != byRow.cend(); ++group)
            parts.append(QString::fromUtf8("%1 被 %2 覆盖")
                             .arg(group.value().join(QString::fromUtf8("、")), optionText(group.key())));
        return QString::fromUtf8("部分被覆盖：") + parts.join(QString::fromUtf8("，"));
    }
    case RowNote::Effect::TypeName:
        return QString::fromUtf8("作为 -T 的类型名");
    case RowNote::Effect::LeftOut:
        return QString::fromUtf8("任务中不使用");
    case RowNote::Effect::MissingTypeName:
        return QString::fromUtf8("后面没有类型名，indent 将报错退出");
    }
    return {};
}

QStringList optionNoteTexts(const CheckStates &checks)
{
    const RowNotes notes = optionNotes(checks);
    QStringList texts;
    texts.reserve(OptionCount);
    for (const RowNote &note : notes)
        texts.append(rowNoteText(note));
    return texts;
}
