/*
 * Drives RirIzeroRun with fake Windows services and a fake screen link, then checks what a run
 * leaves behind: log lines, progress, snacks, session flags, saved timer choice and snapshot. A
 * test edits the fakes, starts a run with a mode and a map of step keys to booleans, and reads the
 * run and the link afterwards. The fakes' values are read when a service is called, so they can
 * change after setServices, whereas replacing a service itself needs a new setServices call.
 * Result texts and end states are tables of cases over one shared body. Gates hold a service call
 * open so that a cancel, a second run or a change of screen happens while a step is under way.
 */
#include "app/screens/boost/tabs/ririzero/ririzero_run.h"
#include "app/services/boost/maintenance_error.h"
#include "tests/app/ririzero/ririzero_fakes.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>

#include <functional>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using boosttabs::RirIzeroLog;
using boosttabs::RirIzeroOptions;
using boosttabs::RirIzeroRun;

// Shared ground for the plain and the table-driven tests: a run already wired to its fakes, and
// helpers that sort its log by the way each line begins.
class RirIzeroRunTest : public ::testing::Test {
protected:
    FakeRirIzeroWindows windows;
    FakeRirIzeroLink link;
    // Declared last so that it is destroyed first, while the link and the services it was given
    // still exist.
    RirIzeroRun run;

    void SetUp() override {
        // A test that replaces a service or a timing calls the same setter again later; the last
        // call before the run counts.
        run.setServices(windows.services());
        run.setTimings(shortRirIzeroTimings());
        run.attach(&link);
    }

    // Sets the mode first, since it decides how the run treats the steps, then waits for the end.
    // A test that has to act in the middle of a run calls _runRirIzero itself and keeps the task.
    void runMode(const QString& mode, RirIzeroOptions enabled) {
        run.setMode(mode);
        await(run._runRirIzero(std::move(enabled)));
    }

    // Picks the lines that announce a step, such as "[1/8]  …  (0%)". They are written when a step
    // starts, so a step that is later abandoned is counted here too.
    QStringList stepLines() const {
        QStringList out;
        for (const RirIzeroLog& l : run.logs()) {
            if (l.text.startsWith('[')) out << l.text;
        }
        return out;
    }
    // Picks the lines indented by two spaces, where a step's outcome stands behind its ✓, ✗ or ⚠.
    // Announcements begin with a bracket and closing sentences with a letter, so neither is taken.
    QStringList resultLines() const {
        QStringList out;
        for (const RirIzeroLog& l : run.logs()) {
            if (l.text.startsWith(QStringLiteral("  "))) out << l.text;
        }
        return out;
    }
    // Compares the whole text, with its indent, mark and non-breaking spaces. The ok and info
    // flags are not looked at; tests that care about them compare a full RirIzeroLog.
    bool hasLine(const QString& text) const {
        for (const RirIzeroLog& l : run.logs()) {
            if (l.text == text) return true;
        }
        return false;
    }
};

// --- The step filter ---

TEST_F(RirIzeroRunTest, DefaultGameRunHasEightStepsWithTheirPercentages) {
    runMode(boosttabs::kGameMode, boosttabs::defaultGameBoostOptions());
    const QStringList lines = stepLines();
    ASSERT_EQ(lines.size(), 8);
    // The share of steps already done when each one starts: 0/8 is 0, 1/8 is 12.5 and shown as 13,
    // 7/8 is 87.5 and shown as 88. So no announcement says 100; only progress() reaches 1.0, after
    // the last step.
    const QStringList percents = {"0", "13", "25", "38", "50", "63", "75", "88"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("[%1/8]  ").arg(i + 1))) << lines[i].toStdString();
        // In the pattern, %1 is the placeholder and the second percent sign is printed as it
        // stands.
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("  (%1%)").arg(percents[i]))) << lines[i].toStdString();
    }
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Activation du plan Vantrel Performance")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("faible latence")));
    EXPECT_TRUE(lines[7].contains(QStringLiteral("Xbox Game DVR")));
    EXPECT_DOUBLE_EQ(run.progress(), 1.0);
}

TEST(RirIzeroStepPercent, HalvesGoUp) {
    // The case that tells rounding rules apart: cutting off gives 12 and rounding halves to the
    // even number gives 12 as well, while halves going up give 13.
    EXPECT_EQ(RirIzeroRun::stepPercent(1, 8), 13);  // 12.5
    EXPECT_EQ(RirIzeroRun::stepPercent(3, 8), 38);  // 37.5
    EXPECT_EQ(RirIzeroRun::stepPercent(0, 3), 0);
    // 66.67 goes to the nearest whole number, so the rule is not only about halves.
    EXPECT_EQ(RirIzeroRun::stepPercent(2, 3), 67);
}

// A game run runs the ticked tiles and nothing else: the Game DVR has its tile and stays as it is when
// unticked, the network option runs when ticked; what the map holds besides starts false.
TEST_F(RirIzeroRunTest, AGameRunRunsTheTickedTilesAndNothingElse) {
    RirIzeroOptions options = boosttabs::defaultGameBoostOptions();
    // Shows that a key outside the checklist starts false. This is what lets the next loop clear
    // the whole selection by clearing the checklist keys alone.
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        EXPECT_TRUE(!it.value() || boosttabs::gameChecklistKeys().contains(it.key()))
            << it.key().toStdString();
    for (const QString& key : boosttabs::gameChecklistKeys()) options[key] = false;
    options[QStringLiteral("disableThrottling")] = true;
    // Without this, the last check would hold for a reason of no interest: a key with no tile
    // could not have been left unticked.
    ASSERT_TRUE(boosttabs::gameChecklistKeys().contains(QStringLiteral("disableGameDvr")));
    runMode(boosttabs::kGameMode, options);
    const QStringList lines = stepLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Désactivation du bridage réseau")));
    // The fake records a call with its argument, so the check covers the value that was passed and
    // not only that the service was reached.
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setNetworkThrottling(true)")));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("setGameDvr(false)")));
}

TEST_F(RirIzeroRunTest, NoSelectedStepEndsAtOnceWithItsSnack) {
    RirIzeroOptions options = boosttabs::defaultMaintenanceBoostOptions();
    // Every key stays in the map with the value false, so this is an empty selection and not an
    // empty map.
    for (auto it = options.begin(); it != options.end(); ++it) it.value() = false;
    runMode(boosttabs::kMaintenanceMode, options);
    EXPECT_FALSE(run.running());
    // The run stops before it writes anything: no rights line, no announcement, and no result
    // panel to show for it. The snack is the only trace.
    EXPECT_TRUE(run.logs().isEmpty());
    EXPECT_EQ(link.snacks, QStringList{QStringLiteral("Aucune étape sélectionnée.")});
    EXPECT_FALSE(run.showResult());
}

// The run goes on either way; only a check that answered "no" tells the user they are not an
// administrator, one that could not be made says so.
struct AdminLineCase {
    // Used as the suffix of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    const char* name;
    // Makes the rights check itself fail. The case that uses it also sets admin to false, and the
    // expected line shows that a failed check is not reported as a "no".
    bool checkFails;
    bool admin;
    QString line;  // the run's first line about the rights; empty: none
};
class RirIzeroAdminLine : public RirIzeroRunTest, public ::testing::WithParamInterface<AdminLineCase> {};
TEST_P(RirIzeroAdminLine, SaysWhatTheCheckFound) {
    const AdminLineCase& c = GetParam();
    // Both fakes are set before the run starts, because the rights line comes ahead of the first
    // step.
    if (c.checkFails) windows.failing << QStringLiteral("isRunningAsAdmin");
    windows.values[QStringLiteral("admin")] = c.admin;
    runMode(boosttabs::kMaintenanceMode, {{QStringLiteral("flushDnsHealth"), true}});
    // With no rights line the log still has two lines, the announcement and the result, so first()
    // has something to return in each case.
    ASSERT_GE(run.logs().size(), 2);
    // Both warnings contain this word, so one search finds either of them and its absence means
    // that neither was written.
    const bool rightsLine = run.logs().first().text.contains(QStringLiteral("administrateur"));
    if (c.line.isEmpty())
        EXPECT_FALSE(rightsLine) << run.logs().first().text.toStdString();
    else
        EXPECT_EQ(run.logs().first(), (RirIzeroLog{c.line, false, true}));
    // The DNS step is confirmed in all three cases: whatever the check found, the run is not
    // stopped by it.
    EXPECT_TRUE(hasLine(QStringLiteral("  ✓ Cache DNS vidé")));
}
// An empty line in the first row means that an administrator gets no sentence about rights. The
// other two rows share their ending and differ in what they claim to know.
INSTANTIATE_TEST_SUITE_P(
    Checks, RirIzeroAdminLine,
    ::testing::Values(
        AdminLineCase{"Administrator", false, true, {}},
        AdminLineCase{
            "NotAdministrator", false, false,
            QStringLiteral("Mode non administrateur : certaines étapes Windows peuvent être ignorées.")},
        AdminLineCase{
            "CheckFailed", true, false,
            QStringLiteral(
                "Droits administrateur non vérifiés : certaines étapes Windows peuvent être ignorées.")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Result texts, one step at a time ---

// What the maintenance services raise when Windows did not do the work.
QCoro::Task<> notDone(QString text) {
    // The co_return below is not reached, but it makes the function a coroutine. The exception is
    // then kept in the task and raised where the step awaits it; a plain function would throw at
    // the call itself.
    throw BoostService::MaintenanceError(text);
    co_return;
}
// Same construction for services that return a BoostResult, since a Task<> would not fit their
// signature. The text is taken by value, so the coroutine owns it after the caller's temporary is
// gone.
QCoro::Task<BoostResult> nothingFreed(QString text) {
    throw BoostService::MaintenanceError(text);
    co_return BoostResult{};
}

// One row of the result table: which step runs alone, how the fakes are changed beforehand, and
// the exact line it must log.
struct StepCase {
    const char* name;
    QString mode;
    // The step's key in the options map. It can differ from the name of the service behind it,
    // which is what the fakes use: flushDnsHealth calls flushDns.
    QString key;
    // Changes what the fakes answer. A null function leaves their defaults, under which most steps
    // here are confirmed.
    std::function<void(FakeRirIzeroWindows&, FakeRirIzeroLink&)> setup;
    // Compared in full, including the two leading spaces. Its mark also tells the test which flags
    // the log entry must carry.
    QString line;  // the step's result line, with its mark
    // Replaces a service altogether, for answers the fake cannot be told to give. An empty
    // function counts as a missing operation and is logged as a module that is not available.
    std::function<void(boosttabs::RirIzeroServices&)> tweakOps = nullptr;
};

// Joins the run fixture to a StepCase parameter, so each row gets fresh fakes and a fresh run.
class RirIzeroStepTextTest : public RirIzeroRunTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RirIzeroStepTextTest, LogsItsResult) {
    const StepCase& c = GetParam();
    if (c.setup) c.setup(windows, link);
    // Works on its own copy of the services: tweakOps changes that copy, and only setServices
    // hands it to the run. Doing it after setServices would leave the run with the untouched set.
    boosttabs::RirIzeroServices ops = windows.services();
    if (c.tweakOps) c.tweakOps(ops);
    run.setServices(ops);
    runMode(c.mode, {{c.key, true}});
    const QStringList results = resultLines();
    // A single step must leave a single result line. The assert also protects the access to
    // results[0], and on failure prints what was logged.
    ASSERT_EQ(results.size(), 1) << results.join('\n').toStdString();
    EXPECT_EQ(results[0], c.line);
    // Only a confirmed step is a success line; an unconfirmed one is a grey line, not a ✓.
    const bool confirmed = c.line.startsWith(QStringLiteral("  ✓"));
    // The result is the log's last entry, because a run that is not permanent adds no closing line
    // after its steps.
    EXPECT_EQ(run.logs().last().ok, confirmed);
    // A ⚠ line is marked as information and a ✗ line carries neither flag, so the three marks stay
    // apart in the data as well as in the text.
    EXPECT_EQ(run.logs().last().info, c.line.startsWith(QStringLiteral("  ⚠")));
}

// A plan that was not made at all. Its error text comes back after "non appliqué : " in the
// expected line.
BoostService::VantrelPlanResult failedPlan() {
    BoostService::VantrelPlanResult plan;
    plan.outcome = BoostService::VantrelPlanResult::Outcome::Failed;
    plan.error = QStringLiteral("powercfg /duplicatescheme : code 1");
    return plan;
}

// Starts from the applied plan and changes only the outcome and the two lists, so the rest looks
// like a plan that was really activated. The names in failed are joined by a comma in the step's
// line.
BoostService::VantrelPlanResult partialPlan() {
    BoostService::VantrelPlanResult plan = FakeRirIzeroWindows::appliedPlan();
    plan.outcome = BoostService::VantrelPlanResult::Outcome::Partial;
    plan.confirmed = {QStringLiteral("état minimal du processeur")};
    plan.failed = {QStringLiteral("mise en veille"), QStringLiteral("veille hybride (sur batterie)")};
    return plan;
}

// The wording shared by a refused authorisation and by a firewall that still reads as off after
// being switched on.
const QString kDeclined =
    QStringLiteral("  ✗ Erreur : Action non appliquée : autorisation administrateur refusée ou erreur.");
const QString kGame = QStringLiteral("game");
const QString kKeep = QStringLiteral("maintenance");

// Game steps. Each row runs one step, and rows for the same step change one fact at a time:
// already on, switched, refused, refused in part. The timer rows do most of the work, since their
// line depends on the companion being there, on the reading before and on the result after.
// Expected texts go through nb() where a figure and its unit are joined by an underscore.
INSTANTIATE_TEST_SUITE_P(
    Game, RirIzeroStepTextTest,
    ::testing::Values(
        StepCase{"planApplied", kGame, "highPerf", nullptr, "  ✓ Plan Vantrel Performance appliqué"},
        StepCase{"planCorrected", kGame, "highPerf",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["plan"] = "Vantrel Performance"; },
                 "  ✓ Plan Vantrel Performance corrigé"},
        StepCase{"planNotMade", kGame, "highPerf",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.planResult = failedPlan(); },
                 "  ✗ Erreur : Plan Vantrel Performance non appliqué : powercfg /duplicatescheme : code 1"},
        // Activated with values refused: no ✓, and what failed is named.
        StepCase{"planPartial", kGame, "highPerf",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.planResult = partialPlan(); },
                 "  ✗ Plan Vantrel Performance partiellement appliqué : échec pour mise en veille, veille "
                 "hybride (sur batterie)"},
        StepCase{"planUnverified", kGame, "highPerf",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.planResult = {}; },
                 "  ⚠ Plan non confirmé par Windows (vérification conseillée)"},
        StepCase{"gameModeAlreadyOn", kGame, "gameMode",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["gameMode"] = true; },
                 "  ✓ Déjà activé"},
        StepCase{"gameModeSwitched", kGame, "gameMode", nullptr, "  ✓ Game Mode activé"},
        StepCase{"gameModeWriteFails", kGame, "gameMode",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failing << "setGameMode"; },
                 "  ✗ Erreur : setGameMode a échoué"},
        // Windows refused one of its two values: no ✓, and the refused value is named.
        StepCase{"gameModePartlyRefused", kGame, "gameMode",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.partlyRefused << "setGameMode"; },
                 "  ✗ Réglage «\u00A0setGameMode\u00A0» partiellement appliqué : échec pour seconde valeur"},
        StepCase{"msiPartlyRefused", kGame, "enableMsiMode",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.partlyRefused << "setMsiMode"; },
                 "  ✗ Réglage «\u00A0setMsiMode\u00A0» partiellement appliqué : échec pour seconde valeur"},
        StepCase{"visualAlready", kGame, "visualPerf",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["visual"] = 2; },
                 "  ✓ Déjà appliqué"},
        StepCase{"msiDeclined", kGame, "enableMsiMode",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.declined << "setMsiMode"; }, kDeclined},
        StepCase{"coreParkingSwitched", kGame, "disableCoreParking", nullptr,
                 "  ✓ Core Parking désactivé — tous les cœurs actifs"},
        StepCase{"timerBalanced", kGame, "timerResolution", nullptr,
                 nb("  ✓ Latence équilibrée à 1,00_ms — actif tant que Vantrel est ouvert")},
        StepCase{"timerHardwareLimit", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                     // Timer values count 10,000 to the millisecond. The third one, 5000, is the
                     // period in force, hence "0,500 ms" in the line. With no value in the last
                     // field, the step puts the difference from 1,00 ms down to the hardware.
                     w.timerResult = TimerResolutionInfo{5000, 156250, 5000, std::nullopt};
                 },
                 nb("  ✓ Timer 0,500_ms actif — limite matérielle pour ce CPU")},
        StepCase{"timerNeedsRestart", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                     // 156250 is 15.625 ms, shown as 15,63. The only other change from the row
                     // above is false in the last field, and that turns the line into advice to
                     // restart.
                     w.timerResult = TimerResolutionInfo{5000, 156250, 156250, false};
                 },
                 nb("  ✓ Timer 15,63_ms actif — redémarre le PC une fois pour stabiliser 1,00_ms")},
        // The zip carries no companion: the step says so rather than guessing at the system.
        StepCase{
            "timerWithoutCompanion", kGame, "timerResolution",
            [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                // Both values are false: the companion is neither running nor installed. The next
                // row leaves it installed, and the message changes from "not supplied" to
                // "stopped".
                w.values["companion"] = false;
                w.values["companionInstalled"] = false;
            },
            "  ✗ Erreur : Timer équilibré indisponible : timer_boost\\VantrelTimerBoost.exe n'est pas fourni "
            "avec cette version de Vantrel (sans lui, la résolution ne tient pas)"},
        StepCase{
            "timerCompanionStopped", kGame, "timerResolution",
            [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["companion"] = false; },
            "  ✗ Erreur : Timer équilibré indisponible : VantrelTimerBoost.exe s'est arrêté, la résolution "
            "ne tient pas"},
        StepCase{"timerNoResult", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.timerResult = std::nullopt; },
                 "  ✗ Erreur : Timer équilibré indisponible : VantrelTimerBoost.exe n'a pas confirmé la "
                 "résolution demandée"},
        // Why the companion gave no reading, in its own terms: its start error, its exit code.
        StepCase{"timerCompanionDidNotStart", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                     // No result at all, with a cause beside it. Without the cause the line ends
                     // at "demandée", as in the row above.
                     w.timerResult = std::nullopt;
                     // The cause ends with a full stop here, and the expected line has it in
                     // brackets without that stop.
                     w.timerFailure = QStringLiteral(
                         "Impossible de lancer VantrelTimerBoost : l'accès au programme est refusé.");
                 },
                 "  ✗ Erreur : Timer équilibré indisponible : VantrelTimerBoost.exe n'a pas confirmé la "
                 "résolution demandée (Impossible de lancer VantrelTimerBoost : l'accès au programme est "
                 "refusé)"},
        StepCase{
            "timerOneShotFailed", kGame, "timerResolution",
            [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                w.timerResult = std::nullopt;
                // With the companion not installed, the message names two facts, the missing
                // program and the unconfirmed resolution, and the cause follows in brackets.
                w.values["companionInstalled"] = false;
                w.timerFailure = QStringLiteral("la lecture a échoué : NtSetTimerResolution : -1073741811");
            },
            "  ✗ Erreur : Timer équilibré indisponible : timer_boost\\VantrelTimerBoost.exe n'est pas "
            "fourni avec cette version de Vantrel, et Windows n'a pas confirmé la résolution demandée (la "
            "lecture a échoué : NtSetTimerResolution : -1073741811)"},
        StepCase{"timerUnreadWithCause", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                     // An empty reading gives no bounds to work with, so the step gives up before
                     // it asks for a period. The cause is added after a dash.
                     w.timer = TimerResolutionInfo{};
                     w.timerFailure =
                         QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)");
                 },
                 "  ✗ Erreur : Faible latence indisponible : la résolution du minuteur système n'a pas pu "
                 "être lue — PowerShell n'a pas pu être lancé (le programme est introuvable)"},
        StepCase{"timerBoundsZero", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.timer = TimerResolutionInfo{}; },
                 "  ✗ Erreur : Faible latence indisponible : la résolution du minuteur système n'a pas pu "
                 "être lue"},
        StepCase{
            "timerBoundsZeroWithoutCompanion", kGame, "timerResolution",
            [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                // The same empty reading with the companion missing as well: the second fact is
                // added after a semicolon, not put in place of the first.
                w.timer = TimerResolutionInfo{};
                w.values["companionInstalled"] = false;
            },
            "  ✗ Erreur : Faible latence indisponible : la résolution du minuteur système n'a pas pu être "
            "lue ; timer_boost\\VantrelTimerBoost.exe n'est pas fourni avec cette version de Vantrel"},
        StepCase{"timerFromTheScreen", kGame, "timerResolution",
                 [](FakeRirIzeroWindows& w, FakeRirIzeroLink& l) {
                     w.timer = TimerResolutionInfo{};  // would say "unavailable": the screen's reading wins
                     // The reading's own period, 15.63 ms, is not the one in the expected line. It
                     // only gives the step usable bounds; the 1,00 ms comes from the result of the
                     // later request.
                     l.info = TimerResolutionInfo{5000, 156250, 156250, true};
                 },
                 nb("  ✓ Latence équilibrée à 1,00_ms — actif tant que Vantrel est ouvert")}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Maintenance steps, on the same test body. Sizes are divided by 1024: 1536 bytes read "1,5 Ko", 3
// × 1048576 read "3,0 Mo", and 512 stay in "o". Where a step has several parts, the rows follow
// one rule: all done is ✓, some done is a "partiellement" line with ✗, and none done is an
// "Erreur" line.
INSTANTIATE_TEST_SUITE_P(
    Maintenance, RirIzeroStepTextTest,
    ::testing::
        Values(StepCase{"privacy", kKeep, "privacyProtection", nullptr,
                        "  ✓ 3 réglage(s) de confidentialité ajustés"},
               StepCase{"privacyNothingDone", kKeep, "privacyProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // Nothing adjusted and one setting refused, so the step is an error.
                            // The row below keeps the default adjusted settings, and the same kind
                            // of refusal then counts as partial.
                            w.values["privacy"] = QStringList{};
                            w.values["privacyFailed"] = QStringList{"Suggestions Windows"};
                        },
                        "  ✗ Erreur : Aucun réglage de confidentialité n'a pu être ajusté : échec pour "
                        "Suggestions Windows"},
               // One service of the four refused: the others are done, and the step says which failed.
               StepCase{
                   "privacySecondServiceRefused", kKeep, "privacyProtection",
                   [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                       w.values["privacyFailed"] = QStringList{"Télémétrie Push (dmwappushservice)"};
                   },
                   "  ✗ Protection de la vie privée partiellement appliquée : échec pour Télémétrie Push "
                   "(dmwappushservice)"},
               // Nothing was there to delete: said in words, never as a "0 o" figure.
               StepCase{"junkNothing", kKeep, "junkCleanup", nullptr,
                        "  ✓ Rien libéré : aucun fichier temporaire à supprimer"},
               StepCase{"hardwareHealthNotYet", kKeep, "hardwareHealth", nullptr, "  ⚠ Bientôt disponible"},
               StepCase{"junkSized", kKeep, "junkCleanup",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["junk"] = 1536; },
                        nb("  ✓ 1,5_Ko libérés")},
               StepCase{"updateCacheClean", kKeep, "registryCleanup", nullptr,
                        "  ✓ Cache Windows Update déjà propre"},
               StepCase{
                   "updateCacheSized", kKeep, "registryCleanup",
                   [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["updateCache"] = 3 * 1048576; },
                   nb("  ✓ 3,0_Mo libérés dans le cache Windows Update")},
               StepCase{"updateCacheRefused", kKeep, "registryCleanup",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failing << "clearUpdateCache"; },
                        "  ✗ Erreur : clearUpdateCache a échoué"},
               StepCase{"defenderUpdated", kKeep, "antivirusProtection", nullptr,
                        "  ✓ Signatures Defender mises à jour"},
               StepCase{"defenderUpdateFailed", kKeep, "antivirusProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The ERROR: prefix marks the failure and is cut from the text shown.
                            // It has no space after it here, while other rows have one, and both
                            // come out clean.
                            w.values["defender"] = "ERROR:Échec de la mise à jour (0x80240438)";
                        },
                        "  ✗ Erreur : Signatures Defender non mises à jour : Échec de la mise à jour "
                        "(0x80240438)"},
               StepCase{"defenderNoAnswer", kKeep, "antivirusProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["defender"] = ""; },
                        "  ✗ Erreur : Signatures Defender non mises à jour"},
               StepCase{"firewallAlreadyOn", kKeep, "firewallProtection", nullptr, "  ✓ Pare-feu déjà actif"},
               StepCase{"firewallSwitchedOn", kKeep, "firewallProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["firewall"] = false; },
                        "  ✓ Pare-feu Windows activé"},
               StepCase{"firewallStillOff", kKeep, "firewallProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The two values work together: the firewall reads as off, and asking
                            // for it to be switched on changes nothing. The step reads the state
                            // again after the request, so it does not log a success.
                            w.values["firewall"] = false;
                            w.firewallTurnsOn = false;
                        },
                        kDeclined},
               // Neither switched on nor read back: the reading's failure is the reason given.
               StepCase{"firewallNeitherWrittenNorRead", kKeep, "firewallProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The write is declined and the state cannot be read back. The line
                            // gives the reading's failure and not the general text about
                            // authorisation.
                            w.failing << "isWindowsFirewallEnabled";
                            w.declined << "setWindowsFirewallEnabled";
                        },
                        "  ✗ Erreur : Pare-feu non activé : isWindowsFirewallEnabled a échoué"},
               StepCase{"driversToReview", kKeep, "softwareHealth",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["drivers"] = 3; },
                        "  ✓ 3 pilote(s) à revoir"},
               StepCase{"driversNone", kKeep, "softwareHealth", nullptr,
                        "  ✓ Aucune mise à jour pilote importante détectée"},
               // Rows found while a source went unread are no complete review.
               StepCase{"driversIncomplete", kKeep, "softwareHealth",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // Two drivers were found, but one source could not be read. The count
                            // is still shown, with ⚠ in place of the ✓ that three drivers get in a
                            // complete review.
                            w.values["drivers"] = 2;
                            w.values["driversUnread"] = 1;
                        },
                        "  ⚠ 2 pilote(s) à revoir — analyse incomplète : 1 lecture(s) impossible(s)"},
               StepCase{"hardeningDone", kKeep, "antispywareRemoval", nullptr,
                        "  ✓ 2 réglage(s) de sécurité ajustés"},
               // The firewall and the remote registry both refused: Defender's update alone is no ✓.
               StepCase{"hardeningDefenderOnly", kKeep, "antispywareRemoval",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The Defender update keeps its default success, which is why this is
                            // a partial result and not an error, although both lists say that no
                            // other setting went through.
                            w.values["hardening"] = QStringList{};
                            w.values["hardeningFailed"] =
                                QStringList{"Pare-feu Windows", "Registre à distance : Accès refusé, code 5"};
                        },
                        // Each failed action is set apart by a semicolon: its cause may hold commas.
                        "  ✗ Durcissement sécurité partiellement appliqué : échec pour Pare-feu Windows ; "
                        "Registre à distance : Accès refusé, code 5"},
               StepCase{"hardeningFirewallRefused", kKeep, "antispywareRemoval",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // One setting done and one refused, with the update also done: only
                            // the refused one is named.
                            w.values["hardening"] = QStringList{"Registre à distance"};
                            w.values["hardeningFailed"] = QStringList{"Pare-feu Windows"};
                        },
                        "  ✗ Durcissement sécurité partiellement appliqué : échec pour Pare-feu Windows"},
               StepCase{"hardeningDefenderNotUpdated", kKeep, "antispywareRemoval",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The two lists keep their defaults and only the update fails. It is
                            // added to the failures under its own name, "signatures Defender".
                            w.values["defender"] = "ERROR: indisponible";
                        },
                        "  ✗ Durcissement sécurité partiellement appliqué : échec pour signatures Defender"},
               StepCase{
                   "hardeningNothing", kKeep, "antispywareRemoval",
                   [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                       // Both lists and the update report failure, so nothing is left that was
                       // done and the line becomes an error. The update's failure comes last,
                       // after those of the list.
                       w.values["hardening"] = QStringList{};
                       w.values["hardeningFailed"] = QStringList{"Pare-feu Windows", "Registre à distance"};
                       w.values["defender"] = "ERROR: indisponible";
                   },
                   "  ✗ Erreur : Aucun réglage de sécurité n'a pu être ajusté : échec pour Pare-feu "
                   "Windows ; Registre à distance ; signatures Defender"},
               StepCase{"sfcClean", kKeep, "vulnerabilityFixes", nullptr, "  ✓ Intégrité Windows correcte"},
               StepCase{"sfcUtf16Repaired", kKeep, "vulnerabilityFixes",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // Text in two-byte characters that was read one byte at a time has a
                            // null after each letter. QStringLiteral takes its length from the
                            // literal and so keeps those nulls, while a conversion from a plain
                            // char pointer would stop after the "R". The step must drop them
                            // before it looks for "Repaired".
                            const QString wide = QStringLiteral("R\0e\0p\0a\0i\0r\0e\0d\0 files");
                            w.values["sfc"] = wide;
                        },
                        "  ✓ Fichiers système vérifiés et réparations appliquées"},
               StepCase{"sfcRefused", kKeep, "vulnerabilityFixes",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The same nulls inside the error prefix: once they are gone the text
                            // is "ERROR: refus", and "refus" is what remains to show.
                            w.values["sfc"] = QString(QStringLiteral("E\0R\0R\0O\0R\0:\0 refus"));
                        },
                        "  ✗ Erreur : Action non appliquée : refus"},
               StepCase{"chkdskClean", kKeep, "diskCheck", nullptr, "  ✓ Aucune erreur disque détectée"},
               StepCase{"chkdskRefused", kKeep, "diskCheck",
                        [](FakeRirIzeroWindows& w,
                           FakeRirIzeroLink&) { w.values["chkdsk"] = "ERROR: The operation was canceled"; },
                        "  ✗ Erreur : Action non appliquée : The operation was canceled"},
               // A run that never reached the tool says so, rather than blaming a refused authorisation.
               StepCase{"chkdskRanNothing", kKeep, "diskCheck",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The cause is passed on word for word after the general opening, so
                            // the log tells this apart from a cancelled authorisation.
                            w.values["chkdsk"] = "ERROR: PowerShell s'est terminé sans exécuter le script.";
                        },
                        "  ✗ Erreur : Action non appliquée : PowerShell s'est terminé sans exécuter le "
                        "script."},
               // A run that failed is an error line even when what it printed reads as a clean result.
               StepCase{"chkdskFailedButCleanText", kKeep, "diskCheck",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failedTools << "runDiskCheck"; },
                        "  ✗ Erreur : Action non appliquée : refus"},
               StepCase{
                   "sfcFailedButCleanText", kKeep, "vulnerabilityFixes",
                   [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failedTools << "runSystemFileRepair"; },
                   "  ✗ Erreur : Action non appliquée : refus"},
               StepCase{"defenderFailedButOkText", kKeep, "antivirusProtection",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) {
                            // The tool is marked as failed while its text keeps the default, which
                            // reads as a success. The failure mark decides, and the reason shown
                            // is the fake's own.
                            w.failedTools << "updateDefenderSignatures";
                        },
                        "  ✗ Erreur : Signatures Defender non mises à jour : refus"},
               StepCase{
                   "quickScanFailedButOkText", kKeep, "defenderQuickScan",
                   [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failedTools << "runDefenderQuickScan"; },
                   "  ✗ Erreur : Analyse non disponible : refus"},
               StepCase{"drivesOptimised", kKeep, "diskOptimization", nullptr, "  ✓ 1 disque(s) optimisé(s)"},
               StepCase{"drivesRefused", kKeep, "diskOptimization",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.failing << "optimizeAllDrives"; },
                        "  ✗ Erreur : optimizeAllDrives a échoué"},
               StepCase{"missingOperation", kKeep, "diskOptimization", nullptr,
                        "  ✗ Erreur : Module indisponible dans cette version.",
                        [](boosttabs::RirIzeroServices& ops) { ops.optimizeAllDrives = {}; }},
               StepCase{"recycleEmpty", kKeep, "emptyRecycleBin", nullptr, "  ✓ Corbeille déjà vide"},
               StepCase{"thumbsSized", kKeep, "clearThumbnailCache",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["thumbs"] = 512; },
                        nb("  ✓ 512_o libérés (miniatures)")},
               StepCase{"quickScanUnavailable", kKeep, "defenderQuickScan",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["quickScan"] = "ERROR: x"; },
                        "  ✗ Erreur : Analyse non disponible : x"},
               StepCase{"quickScanNoAnswer", kKeep, "defenderQuickScan",
                        [](FakeRirIzeroWindows& w, FakeRirIzeroLink&) { w.values["quickScan"] = ""; },
                        "  ⚠ Analyse non vérifiée"},
               // ie4uinit only takes the request: the line says no more than that.
               StepCase{"iconCache", kKeep, "clearIconCache", nullptr,
                        "  ✓ Reconstruction du cache des icônes demandée à Windows"},
               // A Windows step that did not do its work is an error line, never its success text.
               StepCase{"dnsNotFlushed", kKeep, "flushDnsHealth", nullptr,
                        "  ✗ Erreur : Cache DNS non vidé : ipconfig /flushdns : code 1",
                        [](boosttabs::RirIzeroServices& ops) {
                            // The lambda is not a coroutine: it only hands back the task made by
                            // notDone, so it has no state that must outlive the call.
                            ops.flushDns = [] {
                                return notDone("Cache DNS non vidé : ipconfig /flushdns : code 1");
                            };
                        }},
               StepCase{"iconCacheNotRebuilt", kKeep, "clearIconCache", nullptr,
                        "  ✗ Erreur : Cache des icônes non reconstruit : ie4uinit.exe -show : code 1",
                        [](boosttabs::RirIzeroServices& ops) {
                            ops.clearIconCache = [] {
                                // The message is logged as it was raised, after "Erreur : ", with
                                // nothing added by the step.
                                return notDone(
                                    "Cache des icônes non reconstruit : ie4uinit.exe -show : code 1");
                            };
                        }},
               StepCase{"junkPartlyCleaned", kKeep, "junkCleanup", nullptr,
                        nb("  ⚠ 2,0_Ko libérés — en échec : Corbeille ; Cache Windows Update"),
                        [](boosttabs::RirIzeroServices& ops) {
                            // A lambda that is itself a coroutine and captures nothing. A capture
                            // would live in the lambda object and not in the coroutine's frame, so
                            // it could be gone when the coroutine resumes.
                            ops.cleanMaintenanceJunk = []() -> QCoro::Task<BoostResult> {
                                BoostResult result;
                                // 2048 bytes make "2,0 Ko". Since something was freed, the failed
                                // parts turn the line into ⚠ and not into an error.
                                result.freedBytes = 2048;
                                result.failedParts = {QStringLiteral("Corbeille"),
                                                      QStringLiteral("Cache Windows Update")};
                                co_return result;
                            };
                        }},
               // Nothing measured as gone and parts that failed: no "0 o" figure, and each part's cause.
               StepCase{"junkFailedWithNothingFreed", kKeep, "junkCleanup", nullptr,
                        "  ✗ Erreur : Fichiers temporaires utilisateur : Emplacement introuvable ; "
                        "Fichiers temporaires Windows : Accès refusé",
                        [](boosttabs::RirIzeroServices& ops) {
                            ops.cleanMaintenanceJunk = []() -> QCoro::Task<BoostResult> {
                                BoostResult result;
                                // freedBytes is not set, and that is the difference from the row
                                // above: with nothing freed, the parts become the error text,
                                // joined by a semicolon.
                                result.failedParts = {
                                    QStringLiteral(
                                        "Fichiers temporaires utilisateur : Emplacement introuvable"),
                                    QStringLiteral("Fichiers temporaires Windows : Accès refusé")};
                                co_return result;
                            };
                        }},

               StepCase{"binNotEmptied", kKeep, "emptyRecycleBin", nullptr,
                        "  ✗ Erreur : Corbeille non vidée : Access is denied.",
                        [](boosttabs::RirIzeroServices& ops) {
                            // This service returns a BoostResult, hence nothingFreed and not
                            // notDone.
                            ops.emptyRecycleBin = [] {
                                return nothingFreed("Corbeille non vidée : Access is denied.");
                            };
                        }}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// A review cut short at its limit found nothing only because it did not finish: no ✓ for it.
TEST_F(RirIzeroRunTest, TheDriverReviewGivesUpAtItsLimitWithoutAVerdict) {
    // Not opened anywhere in the test, so runMode can return only because the step stops waiting
    // at its own limit.
    Gate never;
    windows.holds[QStringLiteral("checkAllDriverUpdates")] = &never;
    runMode(boosttabs::kMaintenanceMode, {{QStringLiteral("softwareHealth"), true}});
    // An empty list from an unfinished review must not be read as "no update found"; the ⚠ line
    // takes the place of that verdict.
    EXPECT_FALSE(hasLine(QStringLiteral("  ✓ Aucune mise à jour pilote importante détectée")));
    EXPECT_TRUE(hasLine(QStringLiteral("  ⚠ Analyse des pilotes non terminée dans le délai")));
}

TEST_F(RirIzeroRunTest, TheTimerStepSavesAPermanentChoiceOnlyForThePermanentRun) {
    // The flag has to be set before the run, which uses it up: it is false again at the end, so
    // the second run below is an ordinary one without any call to clear it.
    run.setGameBoostPermanentPending(true);
    runMode(boosttabs::kGameMode, {{QStringLiteral("timerResolution"), true}});
    // 10000 is 1.00 ms in the timer's unit, and the second value says whether the choice is
    // permanent.
    EXPECT_EQ(windows.timerPref, std::make_optional(std::make_pair(10000, true)));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("enableStartAtLogon")));
    // The link is told the period too, so the screen knows what is now in force.
    EXPECT_EQ(link.applied, std::optional<int>(10000));

    // The recorded calls add up over runs. Without this the logon call of the first run would
    // still be found below.
    windows.calls.clear();
    runMode(boosttabs::kGameMode, {{QStringLiteral("timerResolution"), true}});
    // The period is saved for an ordinary run as well, but marked as not permanent and with no
    // start at logon.
    EXPECT_EQ(windows.timerPref, std::make_optional(std::make_pair(10000, false)));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("enableStartAtLogon")));
}

// A permanent period comes back after a restart only through the logon task: refused, the step is no ✓.
TEST_F(RirIzeroRunTest, APermanentTimerWhoseLogonTaskIsRefusedSaysItWillNotComeBack) {
    run.setGameBoostPermanentPending(true);
    // Makes the logon task fail while the timer itself is still set.
    windows.values["logonTask"] = false;
    runMode(boosttabs::kGameMode, {{QStringLiteral("timerResolution"), true}});
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("enableStartAtLogon")));
    // The line says both things: the period is active now, and it will not return after a restart.
    // The mark is ✗ although the timer request succeeded.
    EXPECT_TRUE(
        hasLine(nb("  ✗ Timer 1,00_ms actif — non rétabli au redémarrage : lancement avec Windows refusé")));
    EXPECT_FALSE(hasLine(nb("  ✓ Latence équilibrée à 1,00_ms — actif tant que Vantrel est ouvert")));
}

TEST_F(RirIzeroRunTest, ATimerThatDidNotHoldSavesNothing) {
    // The default result would be a good 1.00 ms reading, but with the companion stopped it does
    // not last. Saving it would record a period that is not in force.
    windows.values["companion"] = false;
    runMode(boosttabs::kGameMode, {{QStringLiteral("timerResolution"), true}});
    EXPECT_FALSE(windows.timerPref.has_value());
    EXPECT_FALSE(link.applied.has_value());
}

// --- End of a run ---

TEST_F(RirIzeroRunTest, AMaintenanceRunReportsItsFreedBytes) {
    windows.values["junk"] = 1024;
    windows.values["recycle"] = 512;
    runMode(boosttabs::kMaintenanceMode,
            {{QStringLiteral("junkCleanup"), true}, {QStringLiteral("emptyRecycleBin"), true}});
    // The run adds up what its steps freed: 1024 + 512 = 1536 bytes, which the snack shows as 1,5
    // Ko.
    EXPECT_EQ(run.freedBytes(), 1536);
    EXPECT_EQ(link.snacks, QStringList{nb("Entretien PC terminé. 1,5_Ko libérés.")});
    // The screen is asked to reload once for the whole run, not once for each step.
    EXPECT_EQ(link.events.count(QStringLiteral("reload")), 1);
}

TEST_F(RirIzeroRunTest, TheEndSaysHowManyStepsWindowsDidNotConfirm) {
    // One step of each kind: the plan ends as ⚠, the Game Mode as ✗, and the background apps are
    // confirmed. The first two both count as not confirmed, hence 2 out of 3.
    windows.planResult = {};
    windows.failing << QStringLiteral("setGameMode");
    runMode(boosttabs::kGameMode, {{QStringLiteral("highPerf"), true},
                                   {QStringLiteral("gameMode"), true},
                                   {QStringLiteral("disableBgApps"), true}});
    EXPECT_EQ(link.snacks,
              QStringList{QStringLiteral("Boost Jeu terminé. 2 étape(s) sur 3 non confirmée(s).")});
}

// A run whose every step failed is a failure, whatever else it says; one that only ran unconfirmed
// steps too. Only a confirmed step makes a run "terminé".
TEST_F(RirIzeroRunTest, ARunThatConfirmedNothingSaysItFailedAndStartsNoSession) {
    // Both chosen steps fail, so there is no change to undo and the run opens no session.
    windows.failing << QStringLiteral("setGameMode") << QStringLiteral("setBackgroundApps");
    runMode(boosttabs::kGameMode,
            {{QStringLiteral("gameMode"), true}, {QStringLiteral("disableBgApps"), true}});
    EXPECT_EQ(link.snacks, QStringList{QStringLiteral("Boost Jeu échoué : aucune étape n'a été confirmée.")});
    EXPECT_FALSE(run.gameBoostSessionActive());

    // The plan may have changed without Windows saying so: the way back stays offered.
    link.snacks.clear();
    // An empty plan result means unverified, not refused. The snack still says the run failed, but
    // the session is kept because the plan may have been switched.
    windows.planResult = {};
    runMode(boosttabs::kGameMode, {{QStringLiteral("highPerf"), true}});
    EXPECT_EQ(link.snacks, QStringList{QStringLiteral("Boost Jeu échoué : aucune étape n'a été confirmée.")});
    EXPECT_TRUE(run.gameBoostSessionActive());

    // A plan activated with some of its values refused changed Windows: the way back stays offered.
    run.setGameBoostSessionActive(false);
    windows.planResult = partialPlan();
    runMode(boosttabs::kGameMode, {{QStringLiteral("highPerf"), true}});
    EXPECT_TRUE(run.gameBoostSessionActive());
}

// The permanent mode keeps only what Windows confirmed, and says how much that is.
TEST_F(RirIzeroRunTest, APermanentRunCountsTheOptimisationsThatStay) {
    // One step of the two fails, which gives the "1 … sur 2" of the closing sentence.
    windows.failing << QStringLiteral("setGameMode");
    run.setGameBoostPermanentPending(true);
    runMode(boosttabs::kGameMode,
            {{QStringLiteral("gameMode"), true}, {QStringLiteral("disableBgApps"), true}});
    EXPECT_EQ(
        run.logs().last().text,
        QStringLiteral("Mode permanent activé : 1 optimisation(s) sur 2 confirmée(s) resteront en place "
                       "jusqu'à votre prochain clic sur «\u00A0Désactiver le mode permanent\u00A0»."));
}

TEST_F(RirIzeroRunTest, ARunThatFreesNothingSaysOnlyThatItEnded) {
    runMode(boosttabs::kGameMode, boosttabs::defaultGameBoostOptions());
    // The comparison covers the whole list, so a second snack, or a "0 o" figure added to this
    // one, would fail.
    EXPECT_EQ(link.snacks, QStringList{QStringLiteral("Boost Jeu terminé.")});
    runMode(boosttabs::kMaintenanceMode, {{QStringLiteral("junkCleanup"), true}});
    // The link still holds the snack of the first run, so only the latest is read.
    EXPECT_EQ(link.snacks.last(), QStringLiteral("Entretien PC terminé."));
}

// One row of the end-state table: how the single step's run is started and interrupted, and which
// flags must be left afterwards.
struct EndCase {
    const char* name;
    // Chooses the mode, the step to run and the service to hold, which must match each other.
    bool game;
    bool permanentPending;
    bool cancelled;
    // Expected, not set. It is false in the permanent rows and true in the others.
    bool showResult;
    // Expected as well. Only the game run that is neither permanent, cancelled nor failed leaves a
    // session open.
    bool sessionActive;
    bool stepFails = false;  // the run's one step is refused
};

class RirIzeroEndStateTest : public RirIzeroRunTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RirIzeroEndStateTest, EndsInItsState) {
    const EndCase& c = GetParam();
    Gate gate;
    // The name of the service and not of the step, since the fake's holds and failures are both
    // looked up by service.
    const QString held = c.game ? QStringLiteral("setGameMode") : QStringLiteral("flushDns");
    windows.holds[held] = &gate;
    if (c.stepFails) windows.failing << held;
    run.setMode(c.game ? boosttabs::kGameMode : boosttabs::kMaintenanceMode);
    run.setGameBoostPermanentPending(c.permanentPending);
    const RirIzeroOptions options = c.game ? RirIzeroOptions{{QStringLiteral("gameMode"), true}}
                                           : RirIzeroOptions{{QStringLiteral("flushDnsHealth"), true}};
    // The coroutine runs as far as the held call before it returns its task, so running() is
    // already true on the next line.
    auto task = run._runRirIzero(options);
    EXPECT_TRUE(run.running());
    // The request comes while the step is held. Opening the gate first could let the run end
    // before there was anything to cancel.
    if (c.cancelled) run._requestRirIzeroCancel();
    gate.open();
    VANTREL_EVENTUALLY(!run.running());
    EXPECT_EQ(run.showResult(), c.showResult);
    EXPECT_EQ(run.gameBoostSessionActive(), c.sessionActive);
    // Both requests are used up by the run, whether it was cancelled or failed, so neither can
    // affect the next one.
    EXPECT_FALSE(run.gameBoostPermanentPending());
    EXPECT_FALSE(run.cancelRequested());
    const bool permanentLine = run.logs().last().text.startsWith(QStringLiteral("Mode permanent activé"));
    // The permanent sentence belongs to game runs that were asked to be permanent and went to
    // their end; a cancel removes it.
    EXPECT_EQ(permanentLine, c.game && c.permanentPending && !c.cancelled);
}

// After the name the columns are game, permanent, cancelled, then the expected result panel and
// session, then the optional failure of the step.
INSTANTIATE_TEST_SUITE_P(
    All, RirIzeroEndStateTest,
    ::testing::Values(EndCase{"session", true, false, false, true, true},
                      EndCase{"sessionCancelled", true, false, true, true, false},
                      EndCase{"permanent", true, true, false, false, false},
                      EndCase{"permanentCancelled", true, true, true, false, false},
                      EndCase{"maintenance", false, false, false, true, false},
                      EndCase{"maintenanceCancelled", false, false, true, true, false},
                      // Nothing confirmed: nothing to stop, so no session.
                      EndCase{"sessionFailed", true, false, false, true, false, true},
                      EndCase{"permanentFailed", true, true, false, false, false, true},
                      EndCase{"maintenanceFailed", false, false, false, true, false, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// --- Cancel ---

TEST_F(RirIzeroRunTest, ACancelAbandonsTheRunningStepAfterItsGrace) {
    // Never opened before the run ends, so the step cannot finish by itself and the cancel has to
    // give up on it.
    Gate never;
    windows.holds[QStringLiteral("setGameMode")] = &never;
    run.setMode(boosttabs::kGameMode);
    auto task = run._runRirIzero(boosttabs::defaultGameBoostOptions());
    // Waits until the second step has really called Windows. A cancel sent earlier could stop the
    // run between steps and miss the case meant here.
    VANTREL_EVENTUALLY(windows.calls.contains(QStringLiteral("setGameMode(true)")));
    run._requestRirIzeroCancel();
    EXPECT_TRUE(run.cancelRequested());
    // value(0) gives an empty string if no snack was shown, so the check fails with a readable
    // message where an index would go out of range.
    EXPECT_EQ(link.snacks.value(0),
              QStringLiteral("Arrêt en cours — l'étape actuelle sera ignorée dans 2 s…"));
    VANTREL_EVENTUALLY(!run.running());
    // The abandoned step gets an information line of its own in place of a result.
    EXPECT_EQ(run.logs().last(),
              (RirIzeroLog{QStringLiteral("  ⚠ Étape ignorée (arrêt demandé)"), false, true}));
    // The abandoned step counts as passed: the first was done and the second skipped, so progress
    // is 0.25.
    EXPECT_DOUBLE_EQ(run.progress(), 2.0 / 8.0);
    EXPECT_EQ(stepLines().size(), 2);
    // The next step was never started, in keeping with the two announcements counted above.
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("setBackgroundApps(false)")));
    EXPECT_EQ(link.snacks.last(), QStringLiteral("Boost Jeu interrompu."));
    // The first step was confirmed before the cancel, and still an interrupted run leaves no
    // session.
    EXPECT_FALSE(run.gameBoostSessionActive());

    // The abandoned step's late answer changes nothing.
    const int lines = int(run.logs().size());
    never.open();
    // Lets the step, resumed by the gate, run on to where it would log. Without this turn of the
    // event loop the size could be compared too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(run.logs().size(), lines);
}

TEST_F(RirIzeroRunTest, AStepEndingWithinTheGraceIsLoggedThenTheRunStops) {
    Gate gate;
    windows.holds[QStringLiteral("setGameMode")] = &gate;
    auto timings = shortRirIzeroTimings();
    timings.cancelPoll = std::chrono::milliseconds(1000);  // the grace cannot run out during the test
    run.setTimings(timings);
    run.setMode(boosttabs::kGameMode);
    auto task = run._runRirIzero(boosttabs::defaultGameBoostOptions());
    // The step must be inside its call when the cancel arrives, so that it is the running step
    // that gets the grace.
    VANTREL_EVENTUALLY(windows.calls.contains(QStringLiteral("setGameMode(true)")));
    run._requestRirIzeroCancel();
    // Opened right after the request, so the step finishes while the run is still waiting for it.
    gate.open();
    VANTREL_EVENTUALLY(!run.running());
    const QList<RirIzeroLog>& logs = run.logs();
    ASSERT_GE(logs.size(), 2);
    // The finished step keeps its ✓. The interruption is a separate line after it, unlike the
    // abandoned step, whose own line says it was skipped.
    EXPECT_EQ(logs[logs.size() - 2], (RirIzeroLog{QStringLiteral("  ✓ Game Mode activé"), true, false}));
    EXPECT_EQ(logs.last().text, QStringLiteral("Interruption demandée — étapes restantes ignorées."));
}

TEST_F(RirIzeroRunTest, ASecondRunWhileOneGoesDoesNothing) {
    Gate gate;
    windows.holds[QStringLiteral("flushDns")] = &gate;
    run.setMode(boosttabs::kMaintenanceMode);
    // The first run stays at its gate, so the second is asked for while running() is true.
    auto first = run._runRirIzero({{QStringLiteral("flushDnsHealth"), true}});
    // Has to return at once. If the second call waited for the first run, this await would not
    // end, as the gate is opened only further down.
    await(run._runRirIzero({{QStringLiteral("junkCleanup"), true}}));
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("cleanMaintenanceJunk")));
    gate.open();
    VANTREL_EVENTUALLY(!run.running());
}

TEST_F(RirIzeroRunTest, ARunOutlivesItsScreenAndReportsToTheNextOne) {
    // One gate for each step, so that the screen can be changed at a known point between them.
    Gate first;
    Gate second;
    windows.holds[QStringLiteral("flushDns")] = &first;
    windows.holds[QStringLiteral("clearIconCache")] = &second;
    run.setMode(boosttabs::kMaintenanceMode);
    // Connected before the run starts, so that no line is missed when the count is compared at the
    // end.
    QSignalSpy appended(&run, &RirIzeroRun::logAppended);
    auto task = run._runRirIzero(
        {{QStringLiteral("flushDnsHealth"), true}, {QStringLiteral("clearIconCache"), true}});
    // Given the link to remove, while the first step is still held: from here on the run has no
    // screen to report to.
    run.detach(&link);  // the screen that started it closes
    first.open();
    // Three lines are the first announcement, its result and the second announcement. The run is
    // then held at the second gate, so the new link is attached in the middle of a run.
    VANTREL_EVENTUALLY(run.logs().size() == 3);
    FakeRirIzeroLink next;
    run.attach(&next);  // a new boost screen opens during the run
    second.open();
    VANTREL_EVENTUALLY(!run.running());
    // The old link gets nothing after it was detached, and the closing snack goes to whichever
    // link is attached when the run ends.
    EXPECT_TRUE(link.snacks.isEmpty());
    EXPECT_EQ(next.snacks, QStringList{QStringLiteral("Entretien PC terminé.")});
    // One signal for each line, including those written while no screen was attached.
    EXPECT_EQ(appended.size(), run.logs().size());
}

// --- The pre-run snapshot ---

TEST_F(RirIzeroRunTest, AGameRunTakesTheSnapshotWithTheScreensTimer) {
    // The period known to the screen, 0.5 ms here, is what the snapshot must store as the timer to
    // go back to.
    link.applied = 5000;
    windows.values["visual"] = 3;
    runMode(boosttabs::kGameMode, {{QStringLiteral("gameMode"), true}});
    // Guards the reads below, since the snapshot is optional and stays empty until a game run has
    // made one.
    ASSERT_TRUE(run.snapshot().has_value());
    EXPECT_EQ(run.snapshot()->timerResolution, std::optional<int>(5000));
    EXPECT_EQ(run.snapshot()->visualEffects, 3);
    EXPECT_TRUE(run.snapshot()->backgroundAppsEnabled);
    EXPECT_FALSE(run.snapshot()->gameModeEnabled);  // read before the step switched it on
    EXPECT_TRUE(hasLine(QStringLiteral("Sauvegarde Rir Izero créée")));
}

TEST_F(RirIzeroRunTest, AFailedSnapshotReadKeepsThePreviousOne) {
    runMode(boosttabs::kGameMode, {{QStringLiteral("gameMode"), true}});
    const auto first = run.snapshot();
    // A single reading out of the set fails, and that is enough for the new snapshot to be dropped
    // as a whole.
    windows.failing << QStringLiteral("isDiagTrackEnabled");
    // Makes the second snapshot differ from the first. With equal values the comparison could not
    // tell a kept snapshot from a replaced one.
    windows.values["visual"] = 2;
    runMode(boosttabs::kGameMode, {{QStringLiteral("visualPerf"), true}});
    EXPECT_EQ(run.snapshot(), first);
}

TEST_F(RirIzeroRunTest, AMaintenanceRunTakesNoSnapshot) {
    runMode(boosttabs::kMaintenanceMode, {{QStringLiteral("flushDnsHealth"), true}});
    EXPECT_FALSE(run.snapshot().has_value());
    // The power plan is not even read, so the snapshot is not begun, rather than made and then
    // thrown away.
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("getCurrentPowerPlanGuid")));
    EXPECT_FALSE(hasLine(QStringLiteral("Sauvegarde Rir Izero créée")));
}

}  // namespace
}  // namespace vantrel::testing
