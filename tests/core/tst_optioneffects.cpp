/*
 * Checks how ticked rows interact with each other. optionEffect classifies each row as a plain
 * setting, a preset that expands to several options, a profile switch, a standard-output switch or
 * the type-name option -T. optionNotes turns a CheckStates into one RowNote per row, saying
 * whether the row takes effect, which rows override it and which row -T consumes. optionNoteTexts
 * and rowNoteText render those notes as the texts the table shows, and checkStatesFor builds a
 * selection from a space-separated option list.
 */
#include "CellTable.h"
#include "OptionCatalogue.h"
#include "OptionEffects.h"
#include "StyleStore.h"
#include "UiText.h"

#include <QTest>

namespace {

// "option=note" for every ticked row, in catalogue order, joined by " | ".
QString describe(const CheckStates &checks)
{
    // Holds one text per catalogue row, so it is indexed by row, not by position among the ticked
    // rows.
    const QStringList notes = optionNoteTexts(checks);
    QStringList parts;
    for (int row = 0; row < OptionCount; ++row) {
        if (checks[size_t(row)])
            parts.append(QString::fromUtf8(OptionCatalogue[size_t(row)].optionText) + QLatin1Char('=') +
                         notes.at(row));
    }
    return parts.join(QLatin1String(" | "));
}

} // namespace

class TestOptionEffects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRowHasItsSetting();
    void presetsExpandToKnownSettings();
    void notesOfSelections_data();
    void notesOfSelections();
    void noEffectRowsAreTheDimmedOnes();
    void recommendedStyleHasTwoRowsWithoutEffect();
};

void TestOptionEffects::everyRowHasItsSetting()
{
    for (int row = 0; row < OptionCount; ++row) {
        const OptionEffect &effect = optionEffect(row);
        const QString option = QString::fromUtf8(OptionCatalogue[size_t(row)].optionText);
        // Only setting rows are checked here, since a preset, switch or -T row has no single
        // setting to name.
        if (effect.kind == OptionKind::Setting)
            QCOMPARE(settingOfOption(option), QString::fromLatin1(effect.what));
    }
    // Rows 30, 35, 58 and 71 are the presets; -gnu, -kr and -orig appear by name in the data rows
    // below.
    QCOMPARE(optionEffect(30).kind, OptionKind::Preset);
    QCOMPARE(optionEffect(35).kind, OptionKind::Preset);
    QCOMPARE(optionEffect(58).kind, OptionKind::Preset);
    QCOMPARE(optionEffect(71).kind, OptionKind::Preset);
    QCOMPARE(optionEffect(72).kind, OptionKind::ProfileSwitch);
    QCOMPARE(optionEffect(87).kind, OptionKind::StandardOutput);
    QCOMPARE(optionEffect(88).kind, OptionKind::TypeName);
    // The setting is the option with its dash and trailing number removed, so -cd41 gives cd while
    // -cdb keeps all its letters; an unknown option gives an empty string.
    QCOMPARE(settingOfOption(QStringLiteral("-cd41")), QStringLiteral("cd"));
    QCOMPARE(settingOfOption(QStringLiteral("-cdb")), QStringLiteral("cdb"));
    QCOMPARE(settingOfOption(QStringLiteral("-di16")), QStringLiteral("di"));
    QCOMPARE(settingOfOption(QStringLiteral("-lc74")), QStringLiteral("lc"));
    QCOMPARE(settingOfOption(QStringLiteral("-xyz")), QString());
}

void TestOptionEffects::presetsExpandToKnownSettings()
{
    for (const int row : {30, 35, 58, 71}) {
        const QStringList expansion = presetExpansion(row);
        QVERIFY(!expansion.isEmpty());
        QStringList settings;
        for (const QString &option : expansion) {
            const QString setting = settingOfOption(option);
            QVERIFY2(!setting.isEmpty(), qPrintable(option));
            // Two options of one preset naming the same setting would make the preset override
            // itself, so each setting may appear only once.
            QVERIFY2(!settings.contains(setting), qPrintable(option)); // one option per setting
            settings.append(setting);
        }
    }
    // The preset in row 58 expands to the single option -ip0; a row that is not a preset expands
    // to nothing.
    QCOMPARE(presetExpansion(58), QStringList{QStringLiteral("-ip0")});
    QVERIFY(presetExpansion(0).isEmpty());
}

void TestOptionEffects::notesOfSelections_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("notes");

    QTest::newRow("nothing") << ""
                             << "";
    // Together the data rows fix the override rules. For one setting, the later ticked row wins.
    // An explicitly ticked setting outranks any preset's expansion. A later preset overrides an
    // earlier one only for the settings both define.
    QTest::newRow("one switch") << "-bad" << uiText("-bad=生效");
    QTest::newRow("-bl -br") << "-bl -br" << uiText("-bl=被 -br 覆盖 | -br=生效");
    QTest::newRow("three brace indents")
        << "-bli0 -bli2 -bli4" << uiText("-bli0=被 -bli4 覆盖 | -bli2=被 -bli4 覆盖 | -bli4=生效");
    QTest::newRow("-nsaf -saf") << "-nsaf -saf" << uiText("-nsaf=被 -saf 覆盖 | -saf=生效");
    QTest::newRow("line lengths") << "-l74 -l120 -lc74"
                                  << uiText("-l74=被 -l120 覆盖 | -l120=生效 | -lc74=生效");
    // A partly overridden preset lists each of its expanded options that lost, together with the
    // row that beat it.
    QTest::newRow("-gnu -i4") << "-gnu -i4" << uiText("-gnu=部分被覆盖：-i2 被 -i4 覆盖 | -i4=生效");
    QTest::newRow("-gnu with two explicit rows")
        << "-gnu -i4 -br"
        << uiText("-br=生效 | -gnu=部分被覆盖：-bl 被 -br 覆盖，-i2 被 -i4 覆盖 | -i4=生效");
    // The row name calls -nip a preset, so its -ip0 yields to the explicit -ip4.
    QTest::newRow("-nip under -ip4") << "-ip4 -nip" << uiText("-ip4=生效 | -nip=被 -ip4 覆盖");
    QTest::newRow("-gnu then -nip") << "-gnu -nip"
                                    << uiText("-gnu=部分被覆盖：-ip5 被 -nip 覆盖 | -nip=生效");
    // -nip sets the same setting as -kr's -ip0 and comes later, so it overrides that part of -kr.
    QTest::newRow("-kr then -nip: same setting")
        << "-kr -nip" << uiText("-kr=部分被覆盖：-ip0 被 -nip 覆盖 | -nip=生效");
    QTest::newRow("-nip then -orig leaves ip alone") << "-nip -orig" << uiText("-nip=生效 | -orig=生效");
    QTest::newRow("-gnu then -kr") << "-gnu -kr"
                                   << uiText("-gnu=部分被覆盖：-nbad、-bap、-nbc、-bbo、-bl、-bls、-ncdb、-"
                                             "nce、-cp1、-cs、-di2、-nfc1、-nfca、"
                                             "-hnl、-i2、-ip5、-lp、-pcs、-nprs、-psl、-saf、-sai、-saw、-"
                                             "nsc、-nsob 被 -kr 覆盖 | -kr=生效");
    // -ip4 outranks both presets, and neither preset's note mentions the other preset.
    QTest::newRow("-ip4 beats both presets")
        << "-ip4 -kr -nip" << uiText("-ip4=生效 | -kr=部分被覆盖：-ip0 被 -ip4 覆盖 | -nip=被 -ip4 覆盖");
    // -T consumes the next ticked row in catalogue order as its type name, whatever that row is,
    // and the consumed row overrides nothing.
    QTest::newRow("-T takes -ts4") << "-T -ts4" << uiText("-T=把 -ts4 作为类型名 | -ts4=作为 -T 的类型名");
    QTest::newRow("-T takes only the next row")
        << "-T -ts2 -ts4" << uiText("-T=把 -ts2 作为类型名 | -ts2=作为 -T 的类型名 | -ts4=生效");
    QTest::newRow("a type name overrides nothing")
        << "-nut -T -ut" << uiText("-nut=生效 | -T=把 -ut 作为类型名 | -ut=作为 -T 的类型名");
    QTest::newRow("-T last") << "-bad -T" << uiText("-bad=生效 | -T=后面没有类型名，indent 将报错退出");
    // -st comes before -T, so it cannot serve as its type name; -T with no later ticked row gets
    // the error note.
    QTest::newRow("-st is not the next option of -T")
        << "-st -T" << uiText("-st=任务中不使用 | -T=后面没有类型名，indent 将报错退出");
    QTest::newRow("-st") << "-st" << uiText("-st=任务中不使用");
    // The profile switch and -pmt each take effect on their own.
    QTest::newRow("-npro and -pmt") << "-npro -pmt" << uiText("-npro=生效 | -pmt=生效");
    QTest::newRow("-nv -v") << "-nv -v" << uiText("-nv=被 -v 覆盖 | -v=生效");
}

void TestOptionEffects::notesOfSelections()
{
    QFETCH(QString, options);
    QFETCH(QString, notes);
    QCOMPARE(describe(checkStatesFor(options)), notes);
}

void TestOptionEffects::noEffectRowsAreTheDimmedOnes()
{
    // hasNoEffect is true for rows that are fully overridden, unused, or consumed as a type name.
    // It is false for a preset that is only partly overridden and for -T once it has a type name.
    const RowNotes notes = optionNotes(checkStatesFor(QStringLiteral("-bl -br -gnu -i4 -st -T -ts4 -v")));
    QVERIFY(notes[5].hasNoEffect());   // -bl
    QVERIFY(!notes[10].hasNoEffect()); // -br
    QVERIFY(!notes[30].hasNoEffect()); // -gnu, partly
    QVERIFY(notes[87].hasNoEffect());  // -st
    QVERIFY(!notes[88].hasNoEffect()); // -T with its type name
    QVERIFY(notes[90].hasNoEffect());  // -ts4
    QVERIFY(!notes[92].hasNoEffect()); // -v
    // byRows names the overriding rows, and typeNameRow names the row of the -T that consumed this
    // one.
    QCOMPARE(notes[5].byRows, QVector<int>{10});
    QCOMPARE(notes[90].typeNameRow, 88);
    QCOMPARE(notes[0].effect, RowNote::Effect::NotSelected);
    // Even an empty selection yields one text for each of the OptionCount rows.
    QVERIFY(optionNoteTexts(checkStatesFor(QString())).size() == OptionCount);
}

void TestOptionEffects::recommendedStyleHasTwoRowsWithoutEffect()
{
    // The recommended style ticks both -cdb and -ncdb as well as the pair -T -ts4, so exactly
    // those two rows end up dimmed.
    const RowNotes notes = optionNotes(checkStatesOf(recommendedStyle()));
    QStringList dimmed;
    for (int row = 0; row < OptionCount; ++row) {
        if (notes[size_t(row)].hasNoEffect())
            dimmed.append(QString::fromUtf8(OptionCatalogue[size_t(row)].optionText) + QLatin1Char('=') +
                          rowNoteText(notes[size_t(row)]));
    }
    QCOMPARE(dimmed, QStringList({uiText("-cdb=被 -ncdb 覆盖"), uiText("-ts4=作为 -T 的类型名")}));
}

QTEST_GUILESS_MAIN(TestOptionEffects)
#include "tst_optioneffects.moc"
