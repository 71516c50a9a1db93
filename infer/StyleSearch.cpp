/*
 * Searches for a style selection, a set of check states over catalogue rows, by local search over
 * a SelectionSpace that says which selections count as the same, how a step changes rows and how
 * steps combine. A SearchRun first stands on the defaults. It then scores every built-in style,
 * and the optional starting selection, both as given and reduced to proposable rows, and starts
 * from whichever seed ranks best. It then lets the LocalSearch settle and gathers counts and the
 * found selection into a SearchResult. StyleSearch::run builds a fresh SearchRun for each call and
 * shares only the evaluator with it.
 */
#include "StyleSearch.h"

#include "AnsiText.h"
#include "CellTable.h"
#include "LocalSearch.h"
#include "SelectionChanges.h"
#include "StyleSpace.h"
#include "StyleStore.h"

#include <optional>

namespace {

// Gathers the text of each evaluator source in order; the keys of SelectionSpace are built from
// them once.
QVector<QByteArray> sourceTexts(const StyleEvaluator &evaluator)
{
    QVector<QByteArray> texts;
    for (const SourceText &source : evaluator.sources())
        texts.append(source.text);
    return texts;
}

// Each change becomes one step: its check states are the step's style and its rows are the parts,
// and the choiceOf each row is kept in the same order so that steps touching one choice can be
// told apart.
QVector<StyleStep<CheckStates>> stepsOf(const QVector<SelectionChange> &changes)
{
    QVector<StyleStep<CheckStates>> steps;
    steps.reserve(changes.size());
    for (const SelectionChange &change : changes) {
        QVector<int> choices;
        for (const int row : change.rows)
            choices.append(choiceOf(row));
        steps.append({change.checks, change.rows, choices});
    }
    return steps;
}

// Selections of catalogue rows: a step toggles rows, and two steps combine unless they touch one choice.
class SelectionSpace : public StyleNeighbourhood<CheckStates>
{
public:
    // The keys are computed once from the evaluator's sources at construction, and every keyOf
    // call uses them.
    explicit SelectionSpace(const StyleEvaluator &evaluator)
        : m_keys(settingsTheSourcesCannotShow(sourceTexts(evaluator)))
    {}

    // Selections that get one key are treated as one, so each key is scored once.
    QByteArray keyOf(const CheckStates &checks) const override
    {
        // a selection with a row never proposed is scored exactly as it is
        if (proposableSelection(checks) != checks)
            return "as given: " + ParameterTextFor(checks).toLatin1();
        return m_keys.key(checks);
    }
    QString textOf(const CheckStates &checks) const override { return ParameterTextFor(checks); }
    // A selection's size is its number of ticked rows.
    int sizeOf(const CheckStates &checks) const override { return tickedRowCount(checks); }
    // one row, one exclusive choice or one preset in place of the rows that restate it
    QVector<StyleStep<CheckStates>> steps(const CheckStates &checks) const override
    {
        return stepsOf(singleRowChanges(checks) + choiceSwaps(checks) + presetCompactions(checks));
    }
    QVector<StyleStep<CheckStates>> singles(const CheckStates &checks) const override
    {
        return stepsOf(singleRowChanges(checks));
    }
    QVector<StyleStep<CheckStates>> pairs(const CheckStates &checks) const override
    {
        return stepsOf(twoRowChanges(checks));
    }
    // Only the rows named in step.parts take the step's values; every other row keeps its value
    // from checks. For example, with row 3 unticked in checks, and a step whose parts are {3} and
    // whose style ticks row 3, the result has row 3 ticked and nothing else changed.
    CheckStates withStep(const CheckStates &checks, const StyleStep<CheckStates> &step) const override
    {
        CheckStates combined = checks;
        for (const int row : step.parts)
            combined[size_t(row)] = step.style[size_t(row)];
        return combined;
    }

private:
    StyleKeys m_keys;
};

QVector<ScoredStyle> builtInStylesAsGiven()
{
    QVector<ScoredStyle> styles;
    for (const StyleRecord &record : builtInStyles())
        styles.append({styleNameOf(record), checkStatesOf(record), {}});
    return styles;
}

// Members are built in declaration order, and m_search is built from m_space, so m_space must stay
// declared before it.
class SearchRun
{
public:
    SearchRun(StyleEvaluator &evaluator, const std::atomic_bool &cancel,
              const StyleSearch::Progress &progress)
        : m_evaluator(evaluator)
        , m_space(evaluator)
        , m_search(m_space, evaluator, cancel, progress, false)
    {}

    SearchResult run(const std::optional<CheckStates> &start);

private:
    bool startFromSeeds(const std::optional<CheckStates> &start, SearchResult &result);
    SearchResult finish(SearchResult result, SearchResult::Outcome outcome);

    StyleEvaluator &m_evaluator;
    SelectionSpace m_space;
    LocalSearch<CheckStates> m_search;
};

bool SearchRun::startFromSeeds(const std::optional<CheckStates> &start, SearchResult &result)
{
    // The default selection is scored first and becomes the best so far; a seed replaces it only
    // if it ranks before it. A false return here, or from scoreAll, ends the run as cancelled.
    if (!m_search.standOnDefaults(CheckStates{}))
        return false;
    auto best = m_search.current();

    // the styles as the user has them (a bare "-T" and all), and as seeds without the rows never proposed
    QVector<ScoredStyle> asGiven = builtInStylesAsGiven();
    if (start)
        asGiven.append({QString(), *start, {}});
    // Each style adds two selections, as given and reduced to proposable rows, and all of them are
    // scored in one batch before any score is read back.
    QVector<CheckStates> selections;
    for (const ScoredStyle &style : asGiven)
        selections += {style.checks, proposableSelection(style.checks)};
    if (!m_search.scoreAll(selections))
        return false;
    for (ScoredStyle &style : asGiven) {
        // The score reported for a style is its as-given score, while the seed compared against
        // best is its reduced form.
        style.score = m_search.scoreOf(style.checks);
        const auto seed = m_search.rank(proposableSelection(style.checks));
        if (seed.before(best))
            best = seed;
    }
    // The starting selection was appended last, so takeLast removes it before the rest become the
    // built-ins.
    if (start)
        result.start = asGiven.takeLast();
    result.builtIns = asGiven;
    m_search.startAt(best);
    return true;
}

SearchResult SearchRun::finish(SearchResult result, SearchResult::Outcome outcome)
{
    // outcomeOf may report an outcome other than the one requested, filling result.failure; the
    // selection and its score are set only when the outcome is Found.
    result.outcome = m_search.outcomeOf(outcome, &result.failure);
    result.rounds = m_search.rounds();
    result.indentRuns = m_evaluator.indentRuns();
    result.selectionsScored = m_search.book().size();
    if (result.outcome == SearchResult::Outcome::Found) {
        result.selection = m_search.current().style;
        result.score = m_search.scoreOf(result.selection);
    }
    return result;
}

SearchResult SearchRun::run(const std::optional<CheckStates> &start)
{
    SearchResult result;
    // A failed seeding or a settle that stopped both end as Cancelled; any other ending is Found.
    if (!startFromSeeds(start, result) || m_search.settle() == LocalSearch<CheckStates>::Ending::Stopped)
        return finish(result, SearchResult::Outcome::Cancelled);
    return finish(result, SearchResult::Outcome::Found);
}

} // namespace

StyleSearch::StyleSearch(StyleEvaluator &evaluator)
    : m_evaluator(evaluator)
{}

SearchResult StyleSearch::run(const std::optional<CheckStates> &start, const std::atomic_bool &cancel,
                              const Progress &progress)
{
    return SearchRun(m_evaluator, cancel, progress).run(start);
}

// Appends the suffix unless the name already ends with it, so applying this twice gives the same
// text as applying it once.
QString styleDisplayName(const QString &name)
{
    const QString suffix = QString::fromUtf8("风格");
    return name.endsWith(suffix) ? name : name + suffix;
}
