#include "app/services/boost/power_plans.h"
#include "app/platform/box_store.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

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
    const char* subgroup;
    const char* setting;
    const char* value;
};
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

TEST(VantrelPlanScript, AppliesTheRowsInOrderMainsThenBattery) {
    const QString script = _vantrelPerformancePlanScript();
    static const QRegularExpression kLine(
        QStringLiteral(
            "^ *powercfg (/set[ad]cvalueindex) \\$id (\\S+) (\\S+) (\\S+)( 2>\\$null)? \\| Out-Null$"),
        QRegularExpression::MultilineOption);
    QStringList applied;
    for (auto it = kLine.globalMatch(script); it.hasNext();) {
        const auto m = it.next();
        applied << m.captured(1) + ' ' + m.captured(2) + ' ' + m.captured(3) + ' ' + m.captured(4) +
                       (m.captured(5).isEmpty() ? "" : " quiet");
    }
    QStringList expected;
    for (const Row& r : kRows) {
        const bool usb = QLatin1String(r.subgroup).startsWith(QLatin1String("2a737441"));
        for (const char* mode : {"/setacvalueindex", "/setdcvalueindex"}) {
            expected << QString::fromLatin1(mode) + ' ' + r.subgroup + ' ' + r.setting + ' ' + r.value +
                            (usb ? " quiet" : "");
        }
    }
    EXPECT_EQ(applied, expected);
}

TEST(VantrelPlanScript, FindsByNameElseDuplicatesHighPerformanceAndPrintsOneResultLine) {
    const QString s = _vantrelPerformancePlanScript();
    const qsizetype find = s.indexOf(QStringLiteral("powercfg /list"));
    const qsizetype create =
        s.indexOf(QStringLiteral("powercfg /duplicatescheme 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"));
    const qsizetype rename =
        s.indexOf(QStringLiteral("powercfg /changename $id 'Vantrel Performance' 'Plan personnalisé Vantrel "
                                 "- toutes les performances au "
                                 "maximum'"));
    const qsizetype values = s.indexOf(QStringLiteral("/setacvalueindex"));
    const qsizetype activate = s.indexOf(QStringLiteral("powercfg /setactive $id"));
    const qsizetype marker = s.indexOf(QStringLiteral("'VANTREL_PLAN:' + $id"));
    EXPECT_TRUE(0 <= find && find < create && create < rename && rename < values && values < activate &&
                activate < marker);
    EXPECT_TRUE(s.contains(
        QStringLiteral("if ($line -match 'Vantrel Performance' -and $line -match '([0-9a-fA-F-]{36})')")));
    EXPECT_TRUE(s.contains(QStringLiteral("'VANTREL_PLAN_ERR'\n")));
    EXPECT_TRUE(s.contains(QStringLiteral("} catch {\n  'VANTREL_PLAN_ERR:' + $_.Exception.Message\n}")));
}

struct PlanOutcome {
    const char* name;
    const char* output;
    bool marks;
};

class VantrelPlanResult : public testing::TweakTest, public ::testing::WithParamInterface<PlanOutcome> {
protected:
    void SetUp() override {
        TweakTest::SetUp();
        VantrelOptimizationLedger::reset();
        BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
    }
    void TearDown() override { VantrelOptimizationLedger::reset(); }
};

TEST_P(VantrelPlanResult, OnlyTheSuccessMarkerMarksTheLedger) {
    answerDirect(GetParam().output);
    const QString result = await(setVantrelPerformancePlan());
    EXPECT_EQ(result, QString::fromUtf8(GetParam().output).trimmed())
        << "the caller gets the result in every case";
    EXPECT_EQ(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_power_plan")), GetParam().marks);
    EXPECT_EQ(VantrelOptimizationLedger::isApplied(QStringLiteral("power_throttling_off")), GetParam().marks);
    ASSERT_EQ(direct().size(), 1);
    EXPECT_EQ(direct().front(), _vantrelPerformancePlanScript());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, VantrelPlanResult,
    ::testing::Values(PlanOutcome{"created", "VANTREL_PLAN:5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d\r\n", true},
                      PlanOutcome{"noPlan", "VANTREL_PLAN_ERR", false},
                      PlanOutcome{"stepFailed", "VANTREL_PLAN_ERR:Accès refusé.", false},
                      PlanOutcome{"junk", "powercfg n'est pas reconnu", false},
                      PlanOutcome{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TweakTest, ProductPlanPassesAStartFailureOnAndLeavesTheLedgerAlone) {
    VantrelOptimizationLedger::reset();
    BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(setVantrelPerformancePlan()), ProcessStartError);
    EXPECT_FALSE(VantrelOptimizationLedger::isApplied(QStringLiteral("vantrel_power_plan")));
    VantrelOptimizationLedger::reset();
}

// ---------------------------------------------------------------- active plan

struct ActivePlan {
    const char* name;
    const char* output;
    const char* planName;
    const char* guid;
};

class ActivePlanReading : public testing::TweakTest, public ::testing::WithParamInterface<ActivePlan> {};

TEST_P(ActivePlanReading, GivesTheDisplayNameAndTheIdentifier) {
    answerDirect(GetParam().output);
    EXPECT_EQ(await(getCurrentPowerPlan()), QString::fromUtf8(GetParam().planName));
    EXPECT_EQ(await(getCurrentPowerPlanGuid()), QString::fromUtf8(GetParam().guid));
    EXPECT_EQ(direct(), (QStringList{kActiveSchemeScript, kActiveSchemeScript}));
}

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

TEST_P(UnreadableActivePlan, IsUnknownNeverAName) {
    answerDirect(GetParam());
    EXPECT_THROW(await(getCurrentPowerPlan()), ReadingUnavailable);
    EXPECT_THROW(await(getCurrentPowerPlanGuid()), ReadingUnavailable);
}

INSTANTIATE_TEST_SUITE_P(Recorded, UnreadableActivePlan,
                         ::testing::Values("", "Accès refusé (0x5).",
                                           "powercfg : Le terme « powercfg » n'est pas reconnu (commande)."));

// ---------------------------------------------------------------- activation by identifier

TEST_F(TweakTest, PlanByIdentifierRunsOnlyForAWellFormedIdentifier) {
    for (const char* bad :
         {"", "   ", "381b4222-f694-41f0-9685-ff5bb260df2", "381b4222-f694-41f0-9685-ff5bb260df2e1",
          "381b4222f69441f09685ff5bb260df2e", "381b4222-f694-41f0-9685-ff5bb260df2g",
          "381b4222-f694-41f0-9685-ff5bb260df2e'; Remove-Item C:\\ -Recurse; '",
          "381b4222-f694-41f0-9685-ff5bb260df2e\nx", "{381b4222-f694-41f0-9685-ff5bb260df2e}"}) {
        EXPECT_FALSE(await(setPowerPlanByGuid(QString::fromUtf8(bad)))) << bad;
    }
    EXPECT_EQ(processes(), 0);
}

TEST_F(TweakTest, PlanByIdentifierIsTrueOnlyForOk) {
    answerDirect("OK\r\n");
    EXPECT_TRUE(await(setPowerPlanByGuid(QStringLiteral("  381B4222-F694-41f0-9685-ff5bb260df2e "))));
    ASSERT_EQ(direct().size(), 1);
    EXPECT_EQ(direct().front(),
              _setPowerPlanByGuidScript(QStringLiteral("381B4222-F694-41f0-9685-ff5bb260df2e")));
    EXPECT_THAT(direct().front().toStdString(),
                HasSubstr("powercfg /setactive '381B4222-F694-41f0-9685-ff5bb260df2e' | Out-Null"));
    // powercfg refuses an unknown plan through its exit code only.
    EXPECT_THAT(direct().front().toStdString(),
                HasSubstr("if ($LASTEXITCODE -eq 0) { 'OK' } else { 'ERR' }"));

    answerDirect("ERR");
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_FALSE(await(setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e"))));
}

TEST_F(TweakTest, BuiltInPlansAreDirectRuns) {
    answerDirect("OK\r\n");
    await(setPowerSaverPlan());
    await(setBalancedPlan());
    ASSERT_EQ(direct().size(), 2);
    EXPECT_THAT(direct()[0].toStdString(),
                HasSubstr("powercfg /setactive 'a1841308-3541-4fab-bc81-f71556f20b4a'"));
    EXPECT_THAT(direct()[1].toStdString(),
                HasSubstr("powercfg /setactive '381b4222-f694-41f0-9685-ff5bb260df2e'"));
}

// The switch was taken as done whatever powercfg answered: "Plan Équilibré activé" after a refusal.
TEST_F(TweakTest, ABuiltInPlanThatPowercfgDidNotActivateRaises) {
    answerDirect("ERR\r\n");
    EXPECT_THROW(await(setBalancedPlan()), PsRunError);
    EXPECT_THROW(await(setPowerSaverPlan()), PsRunError);
}

}  // namespace
}  // namespace vantrel::BoostService
