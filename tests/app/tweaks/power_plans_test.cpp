/*
 * Covers the product's own power plan from script to ledger, then the reading of the active plan
 * and the switch to another one. The script prints one record per step, the parser turns the
 * records into an outcome and a message, and the ledger is marked only from what those records
 * confirm. Fixture tests set the process answer before the awaited call and then look at the
 * scripts that ran. The ledger is static state shared between tests, so its fixture clears it on
 * both sides of each one.
 */
#include "app/services/boost/power_plans.h"
#include "app/platform/box_store.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/accepted_writes.h"
#include "tests/support/async.h"

#include <QMap>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using testing::TweakTest;

// The product plan's values as Windows' own power settings name them.
struct Row {
    // Either a powercfg alias or a GUID; powercfg accepts both in this place.
    const char* subgroup;
    const char* setting;
    // Kept as text because it is compared with the characters found in the script.
    const char* value;
};
// The order is part of the contract: a row's position, counted from 1, is the number in its VALUE
// record. STANDBYIDLE is row 20, so a refusal of "20 DC" in the cases below is reported as sleep
// on battery.
const Row kRows[] = {
    {"SUB_PROCESSOR", "PROCTHROTTLEMIN", "5"},
    {"SUB_PROCESSOR", "PROCTHROTTLEMAX", "100"},
    {"SUB_PROCESSOR", "PERFBOOSTMODE", "3"},
    {"SUB_PROCESSOR", "PERFINCTHRESHOLD", "15"},
    {"SUB_PROCESSOR", "PERFDECTHRESHOLD", "60"},
    {"SUB_PROCESSOR", "PERFINCTIME", "1"},
    {"SUB_PROCESSOR", "PERFDECTIME", "1000"},
    {"SUB_PROCESSOR", "CPMINCORES", "10"},
    {"SUB_PROCESSOR", "SYSCOOLPOL", "1"},
    {"SUB_PROCESSOR", "LATENCYHINTPERF", "80"},
    {"SUB_DISK", "DISKIDLE", "0"},
    {"SUB_DISK", "0b2d69d7-a2a1-449c-9680-f91c70521c60", "0"},
    {"19caa586-e017-445c-aa8f-b7c0351b1f61", "12bbebe6-58d6-4636-95bb-3217ef867c1a", "0"},
    {"2a737441-1930-4402-8d77-b2bebba308a3", "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", "1"},
    {"2a737441-1930-4402-8d77-b2bebba308a3", "d4e98f31-5ffe-4ce1-be31-1b38b384c009", "1"},
    {"SUB_PCIEXPRESS", "ASPM", "0"},
    {"SUB_VIDEO", "GPUPREFERENCE", "2"},
    {"SUB_VIDEO", "VIDEOIDLE", "0"},
    {"SUB_VIDEO", "ADAPTBRIGHT", "0"},
    {"SUB_SLEEP", "STANDBYIDLE", "0"},
    {"SUB_SLEEP", "HIBERNATEIDLE", "0"},
    {"SUB_SLEEP", "HYBRIDSLEEP", "0"},
    {"54533251-82be-4824-96c1-47b60b740d00", "4d2b0152-7d5c-498b-88e2-34345392a2c5", "0"},
};

TEST(VantrelPlanScript, AppliesTheRowsInOrderMainsThenBatteryEachWithItsRecord) {
    const QString script = _vantrelPerformancePlanScript();
    // Matches two adjacent lines, the powercfg call and the record that prints its exit code.
    // $LASTEXITCODE holds the code of the last native program, so the record has to follow its own
    // call directly. A call without such a record does not match and is then missing from the
    // comparison. MultilineOption lets ^ and $ work at each line of the script.
    static const QRegularExpression kLine(
        QStringLiteral("^ *powercfg (/set[ad]cvalueindex) \\$id (\\S+) (\\S+) (\\S+) 2>&1 \\| Out-Null\\n"
                       " *'VALUE\\|\\|\\|(\\d+)\\|\\|\\|(AC|DC)\\|\\|\\|' \\+ \\$global:LASTEXITCODE$"),
        QRegularExpression::MultilineOption);
    QStringList applied;
    for (auto it = kLine.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        // Flattens a match into one line such as "/setacvalueindex SUB_PROCESSOR PROCTHROTTLEMIN 5
        // #1 AC", the same form as the expected entries.
        applied << m.captured(1) + ' ' + m.captured(2) + ' ' + m.captured(3) + ' ' + m.captured(4) + " #" +
                       m.captured(5) + ' ' + m.captured(6);
    }
    QStringList expected;
    int row = 0;
    for (const Row& r : kRows) {
        ++row;
        // The three-argument call fills %1 to %3 in one pass, and the next one fills the lowest
        // marker left, %4, with the row number.
        expected << QStringLiteral("/setacvalueindex %1 %2 %3 #%4 AC")
                        .arg(r.subgroup, r.setting, r.value)
                        .arg(row);
        expected << QStringLiteral("/setdcvalueindex %1 %2 %3 #%4 DC")
                        .arg(r.subgroup, r.setting, r.value)
                        .arg(row);
    }
    // The 23 rows give 46 entries. Whole lists are compared, so a missing, extra or swapped
    // setting fails as well as a wrong value.
    EXPECT_EQ(applied, expected);
}

// --- The plan run's records, read whole ---

struct PlanOutcome {
    const char* name;
    QString output;
    VantrelPlanResult::Outcome outcome;
    QString message;
    // Counts settings, not records: a setting is confirmed only when both its mains and its
    // battery value were accepted.
    int confirmed;
};

class VantrelPlanRecords : public ::testing::TestWithParam<PlanOutcome> {};

TEST_P(VantrelPlanRecords, SayWhatWindowsConfirmed) {
    const PlanOutcome& c = GetParam();
    const VantrelPlanResult r = _parseVantrelPlanOutput(c.output);
    EXPECT_EQ(r.outcome, c.outcome);
    // An applied plan has an empty message; the other outcomes must carry a text for the user.
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(r.confirmed.size(), c.confirmed);
    // The identifiers must match the confirmed settings in number, since the ledger is marked by
    // identifier.
    EXPECT_EQ(r.confirmedIds.size(), c.confirmed);
}

using O = VantrelPlanResult::Outcome;
// A setting refused on both supplies is named once without a suffix, while one refused on a single
// supply says which. Refusing "1 AC", "1 DC" and "20 DC" touches two settings, so 23 - 2 = 21 stay
// confirmed. Five refused settings give three names and "2 autre(s)", with 18 confirmed. A refused
// plan name leaves all 23 values confirmed yet still makes the outcome Partial. When the
// activation is refused or never reached, nothing counts as confirmed, even if the values were
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Outputs, VantrelPlanRecords,
    ::testing::Values(
        PlanOutcome{"allConfirmed", testing::planRecords(), O::Applied, {}, 23},
        // The activation succeeded and every value was refused: the fault this reading mends.
        PlanOutcome{
            "everyValueRefused", testing::planRecords(1), O::Partial,
            "Plan Vantrel Performance partiellement appliqué : plan activé, mais Windows n'a accepté aucun "
            "de ses 23 réglages",
            0},
        PlanOutcome{
            "twoValuesRefused", testing::planRecords(0, {{"1 AC", 1}, {"1 DC", 1}, {"20 DC", 5}}), O::Partial,
            "Plan Vantrel Performance partiellement appliqué : échec pour état minimal du processeur, mise "
            "en veille (sur batterie)",
            21},
        PlanOutcome{
            "manyValuesRefused",
            testing::planRecords(0, {{"1 AC", 1}, {"2 AC", 1}, {"3 AC", 1}, {"4 AC", 1}, {"5 AC", 1}}),
            O::Partial,
            "Plan Vantrel Performance partiellement appliqué : échec pour état minimal du processeur (sur "
            "secteur), état maximal du processeur (sur secteur), mode turbo du processeur (sur "
            "secteur) et 2 autre(s)",
            18},
        // A value whose record never came is not confirmed.
        PlanOutcome{"aValueNeverReported",
                    testing::planRecords().remove(QStringLiteral("VALUE|||23|||DC|||0\r\n")), O::Partial,
                    "Plan Vantrel Performance partiellement appliqué : échec pour intervalle de contrôle des "
                    "performances du processeur (sur batterie)",
                    22},
        PlanOutcome{"nameRefused", QStringLiteral("NAME|||1\r\n") + testing::planRecords(), O::Partial,
                    "Plan Vantrel Performance partiellement appliqué : échec pour nom du plan", 23},
        PlanOutcome{
            "activationRefused", testing::planRecords(0, {{"active", 5}}), O::Failed,
            "Plan Vantrel Performance non appliqué : activation refusée (powercfg /setactive : code 5)", 0},
        PlanOutcome{"stoppedBeforeActivation", testing::planRecords(0, {}, false) + "ERROR|||Accès refusé.",
                    O::Failed, "Plan Vantrel Performance non appliqué : Accès refusé.", 0},
        PlanOutcome{"noPlan", "PLAN|||NONE|||powercfg /duplicatescheme : code 1", O::Failed,
                    "Plan Vantrel Performance non appliqué : powercfg /duplicatescheme : code 1", 0},
        PlanOutcome{"nothingSaid", "", O::Unconfirmed,
                    "Plan Vantrel Performance non confirmé par Windows (vérification conseillée)", 0},
        // A marker of the plan's old form, or one quoted in another text, says nothing.
        PlanOutcome{"oldMarker", "VANTREL_PLAN:5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d", O::Unconfirmed,
                    "Plan Vantrel Performance non confirmé par Windows (vérification conseillée)", 0},
        PlanOutcome{"quotedRecord", "Erreur : PLAN|||5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d", O::Unconfirmed,
                    "Plan Vantrel Performance non confirmé par Windows (vérification conseillée)", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Adds a clean ledger and a store folder of its own to the process fixture.
class VantrelPlanLedger : public TweakTest {
protected:
    void SetUp() override {
        // The base has to be set up first, because the lines below use its home folder.
        TweakTest::SetUp();
        VantrelOptimizationLedger::reset();
        BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
    }
    // The ledger outlives the fixture object, so marks left here would reach the next test.
    void TearDown() override { VantrelOptimizationLedger::reset(); }
};

// The plan's optimisations are marked only when the plan was applied whole; its values, each once
// Windows confirmed it.
TEST_F(VantrelPlanLedger, RecordsOnlyWhatWindowsConfirmed) {
    // Only the mains value of the first setting is refused. Its battery value is accepted, but
    // that is not enough to mark the setting.
    answerDirect(testing::planRecords(0, {{"1 AC", 1}}).toUtf8());
    const VantrelPlanResult partial = await(setVantrelPerformancePlan());
    EXPECT_EQ(partial.outcome, VantrelPlanResult::Outcome::Partial);
    // These two identifiers stand for the plan as a whole, so one refused value is enough to keep
    // them unmarked.
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_power_plan")));
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("power_throttling_off")));
    EXPECT_FALSE(
        VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_PROCESSOR/PROCTHROTTLEMIN")));
    EXPECT_TRUE(
        VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_PROCESSOR/PROCTHROTTLEMAX")));
    // 23 settings less the refused one. The exact count also shows that no identifier of the whole
    // plan slipped in.
    EXPECT_EQ(VantrelOptimizationLedger::appliedIds().size(), 22);

    answerDirect(testing::planRecords().toUtf8());
    // A second, complete run fills in what the first left out: the refused setting and the
    // identifiers of the whole plan are now marked.
    EXPECT_TRUE(await(setVantrelPerformancePlan()).applied());
    for (const QString& id : VantrelOptimizationLedger::markedIds())
        EXPECT_TRUE(VantrelOptimizationLedger::isApplied(id)) << id.toStdString();
    EXPECT_TRUE(
        VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_plan:SUB_PROCESSOR/PROCTHROTTLEMIN")));
    // Both attempts ran a script: a partly applied plan is tried again in full rather than skipped
    // or resumed.
    ASSERT_EQ(direct().size(), 2);
    EXPECT_EQ(direct().front(), _vantrelPerformancePlanScript());
}

// A run that failed confirms nothing, whatever it printed before failing.
TEST_F(VantrelPlanLedger, ARunThatFailedIsFailedAndMarksNothing) {
    // The records are those of a perfect run, but the exit code is 1, and the exit code wins.
    answerDirect(testing::planRecords().toUtf8(), 1);
    const VantrelPlanResult r = await(setVantrelPerformancePlan());
    EXPECT_EQ(r.outcome, VantrelPlanResult::Outcome::Failed);
    EXPECT_TRUE(VantrelOptimizationLedger::appliedIds().isEmpty());
}

TEST_F(VantrelPlanLedger, PassesAStartFailureOnAndLeavesTheLedgerAlone) {
    fake.failToStart(QStringLiteral("powershell"));
    // A program that never started is raised, not returned as a Failed result, so a caller has to
    // handle both ways of failing.
    EXPECT_THROW(await(setVantrelPerformancePlan()), ProcessStartError);
    EXPECT_TRUE(VantrelOptimizationLedger::appliedIds().isEmpty());
}

// ---------------------------------------------------------------- active plan

struct ActivePlan {
    const char* name;
    // What powercfg prints, label included; the label changes with the language of Windows.
    const char* output;
    const char* planName;
    const char* guid;
};

// Each case is read twice from the same output, once for the name and once for the identifier.
class ActivePlanReading : public testing::TweakTest, public ::testing::WithParamInterface<ActivePlan> {};

TEST_P(ActivePlanReading, GivesTheDisplayNameAndTheIdentifier) {
    answerDirect(GetParam().output);
    // The table holds UTF-8 bytes, so accented names need fromUtf8 before they are compared.
    EXPECT_EQ(await(getCurrentPowerPlan()), QString::fromUtf8(GetParam().planName));
    EXPECT_EQ(await(getCurrentPowerPlanGuid()), QString::fromUtf8(GetParam().guid));
    // Two reads mean two runs: neither call reuses the other's answer, so a plan changed in
    // between would be noticed.
    EXPECT_EQ(direct(), (QStringList{kActiveSchemeScript, kActiveSchemeScript}));
}

// The label differs in every language, so only the identifier and the outer brackets can be relied
// on. "(Jeu (4K) – copie (2))" must give "Jeu (4K) – copie (2)", inner brackets kept. The English
// answer has no line end, and the others show that a trailing CRLF does not get into the name.
INSTANTIATE_TEST_SUITE_P(
    Recorded, ActivePlanReading,
    ::testing::Values(
        ActivePlan{
            "french",
            "GUID du mode de gestion de l’alimentation : 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (Performances "
            "élevées)\r\n",
            "Performances élevées", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
        ActivePlan{"english", "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)",
                   "Balanced", "381b4222-f694-41f0-9685-ff5bb260df2e"},
        ActivePlan{
            "german",
            "GUID des Energieschemas: a1841308-3541-4fab-bc81-f71556f20b4a  (Energiesparmodus – Über)\r\n",
            "Energiesparmodus – Über", "a1841308-3541-4fab-bc81-f71556f20b4a"},
        // From the first "(" to the last ")", deliberately: a greedy replace of '.*\((.*)\).*' would keep
        // only "copie)" of these names.
        ActivePlan{"nameWithParentheses",
                   "Power Scheme GUID: 5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d  (Vantrel Performance (copie))",
                   "Vantrel Performance (copie)", "5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d"},
        ActivePlan{
            "nameWithTwoBracketedParts",
            "GUID du mode de gestion de l’alimentation : 5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d  (Jeu (4K) "
            "– copie (2))\r\n",
            "Jeu (4K) – copie (2)", "5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d"}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer without a plan line is no plan: it was read as a plan named "" or named after an error.
class UnreadableActivePlan : public testing::TweakTest, public ::testing::WithParamInterface<const char*> {};

// Name and identifier must both refuse the answer, so a caller never gets one without the other.
TEST_P(UnreadableActivePlan, IsUnknownNeverAName) {
    answerDirect(GetParam());
    EXPECT_THROW(await(getCurrentPowerPlan()), ReadingUnavailable);
    EXPECT_THROW(await(getCurrentPowerPlanGuid()), ReadingUnavailable);
}

// Two of these answers contain a bracketed part, "(0x5)" and "(commande)". Without an identifier
// before it, such a part must not be taken for a plan name.
INSTANTIATE_TEST_SUITE_P(Recorded, UnreadableActivePlan,
                         ::testing::Values("", "Accès refusé (0x5).",
                                           "powercfg : Le terme « powercfg » n'est pas reconnu (commande)."));

// ---------------------------------------------------------------- activation by identifier

TEST_F(TweakTest, PlanByIdentifierRunsOnlyForAWellFormedIdentifier) {
    // Besides empty and blank text, the list has identifiers one digit short and one too long, one
    // without hyphens and one ending in "g", which is no hexadecimal digit. The quoted case would
    // close the script's literal and add a command, the line break tests that the match covers the
    // entire text, and braces are refused although Windows often writes GUIDs with them.
    for (const char* bad :
         {"", "   ", "381b4222-f694-41f0-9685-ff5bb260df2", "381b4222-f694-41f0-9685-ff5bb260df2e1",
          "381b4222f69441f09685ff5bb260df2e", "381b4222-f694-41f0-9685-ff5bb260df2g",
          "381b4222-f694-41f0-9685-ff5bb260df2e'; Remove-Item C:\\ -Recurse; '",
          "381b4222-f694-41f0-9685-ff5bb260df2e\nx", "{381b4222-f694-41f0-9685-ff5bb260df2e}"}) {
        EXPECT_FALSE(await(setPowerPlanByGuid(QString::fromUtf8(bad)))) << bad;
    }
    // Refusal happens before any process is started, so a malformed identifier never becomes part
    // of a script.
    EXPECT_EQ(processes(), 0);
}

TEST_F(TweakTest, PlanByIdentifierIsTrueOnlyForOk) {
    // The PART record gives the step, its status and a detail, and the PARTS line gives the number
    // of steps. Success needs both.
    answerDirect("PART|||activation|||OK|||0\r\nPARTS|||1\r\n");
    // Surrounding spaces are removed before the check, but the letter case is kept as given, as
    // the script compared below shows.
    EXPECT_TRUE(await(setPowerPlanByGuid(QStringLiteral("  381B4222-F694-41f0-9685-ff5bb260df2e "))));
    ASSERT_EQ(direct().size(), 1);
    EXPECT_EQ(direct().front(),
              _setPowerPlanByGuidScript(QStringLiteral("381B4222-F694-41f0-9685-ff5bb260df2e")));
    // powercfg refuses an unknown plan through its exit code only: the program step decides by it.
    EXPECT_THAT(direct().front().toStdString(),
                HasSubstr("Invoke-VantrelProgram 'activation' { powercfg /setactive "
                          "'381B4222-F694-41f0-9685-ff5bb260df2e' }"));

    answerDirect("PART|||activation|||FAILED|||powercfg : code 1\r\nPARTS|||1\r\n");
    // A refused activation is answered with false here, while the built-in plans below raise an
    // error for the same records.
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
    // A run that stopped before its count line confirms nothing.
    answerDirect("PART|||activation|||OK|||0\r\n");
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
    fake.failToStart(QStringLiteral("powershell"));
    // Even a PowerShell that cannot start gives false, so this call alone cannot tell the caller
    // why the switch failed.
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
}

TEST_F(TweakTest, BuiltInPlansAreDirectRuns) {
    answerDirect("PART|||activation|||OK|||0\r\nPARTS|||1\r\n");
    await(setPowerSaverPlan());
    await(setBalancedPlan());
    // ASSERT protects the two index accesses that follow.
    ASSERT_EQ(direct().size(), 2);
    // Built-in plans are chosen by their fixed Windows identifiers, which do not depend on the
    // display language as the names do.
    EXPECT_THAT(direct()[0].toStdString(),
                HasSubstr("{ powercfg /setactive 'a1841308-3541-4fab-bc81-f71556f20b4a' }"));
    EXPECT_THAT(direct()[1].toStdString(),
                HasSubstr("{ powercfg /setactive '381b4222-f694-41f0-9685-ff5bb260df2e' }"));
}

// The switch was taken as done whatever powercfg answered: "Plan Équilibré activé" after a refusal.
TEST_F(TweakTest, ABuiltInPlanThatPowercfgDidNotActivateRaises) {
    // "%25" is the escaped percent sign, so the detail "Acc%25s refus" must reach the user as
    // "Acc%s refus". Decoding has to leave the resulting "%s" as plain text and not treat it as a
    // format marker.
    answerDirect("PART|||activation|||FAILED|||powercfg : code 1 : Acc%25s refus\r\nPARTS|||1\r\n");
    try {
        await(setBalancedPlan());
        // Reached only when nothing was thrown; without it a silent success would pass the test.
        ADD_FAILURE() << "a refused activation was taken as done";
    } catch (const PsRunError& e) {
        EXPECT_THAT(std::string(e.what()), HasSubstr("powercfg : code 1 : Acc%s refus"));
    }
    // The same refusal is still the answer in force, so the power saver plan is checked against it
    // too.
    EXPECT_THROW(await(setPowerSaverPlan()), PsRunError);
    answerDirect("OK\r\n");
    // A bare OK is not enough: without the PART and PARTS records no step is known to have run, so
    // the switch is not confirmed.
    EXPECT_THROW(await(setBalancedPlan()), PsRunError);
}

}  // namespace
}  // namespace vantrel::BoostService
