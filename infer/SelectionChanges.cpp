/*
 * Builds the selections next to a given one: each is a copy of the check states with some rows
 * flipped, plus the list of flipped rows. The generators are independent and none changes its
 * input. choiceOf gives every row a group number so that callers can tell which changes touch the
 * same exclusive choice.
 */
#include "SelectionChanges.h"
#include "OptionCatalogue.h"

#include "OptionEffects.h"
#include "StyleSpace.h"

#include <QHash>

namespace {

// Takes the checks by value, so every change owns its copy; row is used as an index without a
// range check.
CheckStates toggled(CheckStates checks, int row)
{
    checks[size_t(row)] = !checks[size_t(row)];
    return checks;
}

} // namespace

// Linear scan, and the first choice containing the row wins; a row in none gets OptionCount plus
// the row, so distinct free rows never share a number.
int choiceOf(int row)
{
    const QVector<QVector<int>> &choices = exclusiveChoices();
    for (qsizetype index = 0; index < choices.size(); ++index) {
        if (choices.at(index).contains(row))
            return int(index);
    }
    return OptionCount + row;
}

QVector<SelectionChange> singleRowChanges(const CheckStates &checks)
{
    QVector<SelectionChange> changes;
    // One change per proposable row: a ticked row is unticked, an unticked one ticked.
    for (const int row : proposableRows())
        changes.append({toggled(checks, row), {row}});
    return changes;
}

// For a choice {a, b, c} with only a ticked this gives two changes, a to b and a to c; from and to
// are never the same row, because from is ticked and to is not.
QVector<SelectionChange> choiceSwaps(const CheckStates &checks)
{
    QVector<SelectionChange> changes;
    for (const QVector<int> &choice : exclusiveChoices()) {
        for (const int from : choice) {
            if (!checks[size_t(from)])
                continue;
            for (const int to : choice) {
                if (!checks[size_t(to)])
                    changes.append({toggled(toggled(checks, from), to), {from, to}});
            }
        }
    }
    return changes;
}

QVector<SelectionChange> presetCompactions(const CheckStates &checks)
{
    const QMap<QString, QString> before = effectiveSettings(checks);
    const int rowsBefore = tickedRowCount(checks);
    QVector<SelectionChange> changes;
    // The baseline settings and ticked count above are taken once and reused for every preset.
    for (const int preset : proposableRows()) {
        const QStringList expansion = presetExpansion(preset);
        // A preset that is already ticked, or that expands to fewer than two settings, cannot
        // shorten the selection.
        if (expansion.size() < 2 || checks[size_t(preset)])
            continue;
        SelectionChange change{toggled(checks, preset), {preset}};
        // Unticks each ticked setting row whose text appears in the preset's expansion.
        for (const int row : proposableRows()) {
            if (checks[size_t(row)] && optionEffect(row).kind == OptionKind::Setting &&
                expansion.contains(optionText(row))) {
                change.checks[size_t(row)] = false;
                change.rows.append(row);
            }
        }
        const QMap<QString, QString> after = effectiveSettings(change.checks);
        // For every setting whose value the change lost, the old value is looked up as catalogue
        // text and that row is ticked again if it is proposable; settings absent from before are
        // not considered.
        for (auto setting = before.cbegin(); setting != before.cend(); ++setting) {
            if (after.value(setting.key()) == setting.value())
                continue;
            const int row = catalogueRowOf(setting.value().toLatin1().constData());
            if (row >= 0 && isProposableRow(row) && !change.checks[size_t(row)]) {
                change.checks[size_t(row)] = true;
                change.rows.append(row);
            }
        }
        // Example: two restating rows removed, the preset added and one row restored leaves the
        // count unchanged, so that change is dropped.
        if (tickedRowCount(change.checks) < rowsBefore)
            changes.append(change);
    }
    return changes;
}

QVector<SelectionChange> twoRowChanges(const CheckStates &checks)
{
    const QVector<int> rows = proposableRows();
    QVector<SelectionChange> changes;
    // n rows give n(n-1)/2 pairs, e.g. 40 rows give 780 changes; with no rows this reserves 0.
    changes.reserve(rows.size() * (rows.size() - 1) / 2);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const CheckStates one = toggled(checks, rows.at(i));
        for (qsizetype j = i + 1; j < rows.size(); ++j)
            changes.append({toggled(one, rows.at(j)), {rows.at(i), rows.at(j)}});
    }
    return changes;
}
