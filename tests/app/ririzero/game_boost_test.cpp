/*
 * Exercises the game boost in its two forms: a session, whose stop writes back the launch
 * defaults, and the permanent mode, which stores a flag with a backup's id and restores that
 * backup when it is turned off. The fake Windows records each operation by name and can make it
 * fail, decline or wait at a gate. A test prepares it, opens the screen, drives the module's
 * coroutines, then checks the snack texts, the run's state, the recorded calls and the stored
 * record. The launch defaults are read as the screen opens, so a failure set before openRirIzero()
 * shapes the snapshot, and one set afterwards shapes only the later steps.
 */
#include "app/screens/boost/shared/power_plan_state.h"
#include "app/widgets/palette.h"
#include "tests/app/ririzero/ririzero_screen_fixture.h"

#include <gtest/gtest.h>
#include <QColor>

#include <functional>

namespace vantrel::testing {
namespace {

using boosttabs::RirIzeroModule;

// A backup that exists but saved nothing: no saved flag is set here, and the reason is the one
// that the refusal in the activation table must repeat.
BoostBackupEntry emptyBackup(const QString& id) {
    BoostBackupEntry entry;
    entry.id = id;
    entry.unreadReason = QStringLiteral("PowerShell n'a pas pu être lancé (programme introuvable)");
    return entry;
}

// One saved part is enough for a backup to count as holding something, which the activation and
// restore cases rely on.
BoostBackupEntry savedBackup(const QString& id) {
    BoostBackupEntry entry;
    entry.id = id;
    entry.servicesSaved = true;
    return entry;
}

// run() is still usable after the screen has been destroyed, while module() belongs to the open
// screen; the tests that close the screen depend on this difference.
class GameBoostTest : public RirIzeroScreenTest {
protected:
    // A finished session game run, as after "Lancer" in "Mode Session".
    void runSession() {
        // The mode is chosen before the options are taken from the module, and the run is awaited
        // to its end, so the session flag checked next is the one that a finished run leaves.
        module()->_setRirIzeroMode(boosttabs::kGameMode);
        await(run()._runRirIzero(module()->gameBoostOptions()));
        ASSERT_TRUE(run().gameBoostSessionActive());
    }
    void stop() {
        // Returns once the restore's coroutine has ended. While another restore is in progress the
        // second one ends at once, so this does not block on the first one's gate.
        await(module()->_restoreRirIzeroBackup());
        settle();
    }
};

// --- Stopping a session ---

struct StopCase {
    // Also becomes part of the test's name, so it must be unique in the table and hold only
    // characters that gtest accepts.
    const char* name;
    std::function<void(FakeRirIzeroWindows&)> beforeOpen;  // the launch defaults' reads
    bool runFirst;                                         // a game run (and its snapshot) before the stop
    // May be null, as in the case without a snapshot; the test looks before it calls.
    std::function<void(FakeRirIzeroWindows&)> beforeStop;
    // Compared whole with the last text shown, so a wrong number of settings fails the case too.
    QString snack;
};

class GameBoostStopTest : public GameBoostTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(GameBoostStopTest, ReportsWhatItRestored) {
    const StopCase& c = GetParam();
    if (c.beforeOpen) c.beforeOpen(windows);
    openRirIzero();
    // Failures meant for the opening end here. Those that the stop should meet are added by
    // beforeStop, which therefore has to come later.
    windows.failing.clear();
    if (c.runFirst) runSession();
    // Set by hand because most cases have no run before the stop. The result is marked as shown
    // for the same reason: the checks that both are false afterwards would otherwise prove
    // nothing.
    run().setGameBoostSessionActive(true);
    run().setShowResult(true);
    if (c.beforeStop) c.beforeStop(windows);
    stop();
    // With nothing shown the index is -1, for which value() returns an empty string, so the
    // comparison fails with a message instead of reading out of range.
    EXPECT_EQ(asked().value(asked().size() - 1), c.snack) << asked().join('\n').toStdString();
    EXPECT_FALSE(run().gameBoostSessionActive());
    EXPECT_FALSE(run().showResult());
    EXPECT_FALSE(module()->rirIzeroRestoring());
}

// Two reads that fail during the opening have different effects: without the power plan's id the
// other defaults are kept, but in noSnapshot the failed isDiagTrackEnabled leaves no defaults at
// all and the stop looks after the plan only. In failureHalfWay the message names the setter that
// failed and gives no count.
INSTANTIATE_TEST_SUITE_P(
    Table, GameBoostStopTest,
    ::testing::Values(StopCase{"everySettingFromLaunchDefaults", nullptr, false,
                               [](FakeRirIzeroWindows& w) { w.values["plan"] = "Vantrel Performance"; },
                               "Paramètres restaurés (valeurs du lancement, 12 réglages)"},
                      // A plan that could not be read stays out of the launch defaults; the other
                      // settings read then are still the ones written back.
                      StopCase{"nineWithoutPlansAndTelemetry",
                               [](FakeRirIzeroWindows& w) {
                                   w.failing << "getCurrentPowerPlanGuid";
                                   w.values["planGuid"] = QString();
                               },
                               true,
                               [](FakeRirIzeroWindows& w) {
                                   // This failure still ends in the message of a full restoration
                                   // with a lower count, while a failing setTransparency in a
                                   // later case makes it partial: the two setters are not treated
                                   // alike.
                                   w.failing << "setDiagTrack";
                                   w.values["plan"] = "Équilibré";
                               },
                               "Paramètres restaurés (valeurs du lancement, 9 réglages)"},
                      StopCase{"declinedSetterNotCounted", nullptr, false,
                               [](FakeRirIzeroWindows& w) {
                                   // Declining differs from failing: the setter is left out of the
                                   // count, and the restoration is not called partial.
                                   w.declined << "setNetworkThrottling";
                                   w.declined << "setDiagTrack";
                               },
                               "Paramètres restaurés (valeurs du lancement, 9 réglages)"},
                      StopCase{"failureHalfWay", nullptr, false,
                               [](FakeRirIzeroWindows& w) { w.failing << "setTransparency"; },
                               "Restauration partielle : setTransparency a échoué"},
                      StopCase{"noSnapshot",
                               [](FakeRirIzeroWindows& w) { w.failing << "isDiagTrackEnabled"; }, false,
                               nullptr, "Mode jeu arrêté. Plan normal restauré si nécessaire."}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(GameBoostTest, TheStopCountsTheRealChangesAndWritesTheSnapshotBack) {
    // Without a plan id at the opening, the snapshot has no plan to write back; the last check of
    // this test depends on it.
    windows.values["planGuid"] = QString();
    openRirIzero();
    runSession();
    // Forgets the calls of the opening and of the run, so the checks below see only what the stop
    // wrote.
    windows.calls.clear();
    stop();
    // The launch defaults: the values before the run, not the boosted ones.
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setGameMode(false)")));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setBackgroundApps(true)")));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setVisualEffectsByValue(0)")));
    // The empty parentheses are a call with an empty id: a plan that was not known must be
    // skipped, not set to nothing.
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("setPowerPlanByGuid()")));
}

// During a session Windows holds the boosted values. Taken as defaults, they would be written back
// by the stop as if they were the user's own, so the screen must leave them unread. The flag is
// set before the opening because that is when the reading would happen.
TEST_F(GameBoostTest, LaunchDefaultsAreNotTakenDuringASession) {
    run().setGameBoostSessionActive(true);
    openRirIzero();
    EXPECT_FALSE(module()->launchDefaults().has_value());
    // Shows that the reading was not even tried, which an empty snapshot alone would not tell from
    // a failed one.
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("getCurrentPowerPlanGuid")));
}

TEST_F(GameBoostTest, LaunchDefaultsAreNotTakenDuringARun) {
    Gate gate;
    // Holds the run at flushDns while the screen opens. Without the gate the run could be over by
    // then, and taking the defaults would be right.
    windows.holds[QStringLiteral("flushDns")] = &gate;
    // No screen is open yet, so the engine is given the fake services here, before the run starts.
    run().setServices(windows.services());
    run().setMode(boosttabs::kMaintenanceMode);
    auto running = run()._runRirIzero({{QStringLiteral("flushDnsHealth"), true}});
    openRirIzero();
    EXPECT_FALSE(module()->launchDefaults().has_value());
    gate.open();
    // The held call refers to the local gate, so the run has to end before the test does.
    VANTREL_EVENTUALLY(!run().running());
}

TEST_F(GameBoostTest, AStopWhileOneRunsDoesNothing) {
    openRirIzero();
    runSession();
    Gate gate;
    // The first restore stops at its setGameMode call and stays in progress for as long as the
    // gate is closed.
    windows.holds[QStringLiteral("setGameMode")] = &gate;
    run().setServices(windows.services());
    auto first = module()->_restoreRirIzeroBackup();
    EXPECT_TRUE(module()->rirIzeroRestoring());
    // Taken while the first restore is waiting, so an equal number after the second stop means
    // that it called nothing in Windows.
    const int calls = int(windows.calls.size());
    stop();
    EXPECT_EQ(windows.calls.size(), calls);
    gate.open();
    VANTREL_EVENTUALLY(!module()->rirIzeroRestoring());
}

// --- Permanent activation ---

struct ActivationCase {
    const char* name;
    // What the attempt to make a backup gives: no value when none could be made, otherwise an
    // entry. An entry that holds nothing is refused as well, with its own text.
    std::optional<BoostBackupEntry> backup;
    bool activated;
    const char* refusal;  // the failure said when not activated
};

class GameBoostActivationTest : public GameBoostTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(GameBoostActivationTest, NeedsABackupThatHoldsSomething) {
    const ActivationCase& c = GetParam();
    windows.createdBackup = c.backup;
    // The answer to the question of which mode to use. It is the same in every case, so the backup
    // alone decides the result.
    modeAnswer = QStringLiteral("permanent");
    openRirIzero();
    await(module()->_enterGameBoostMode());
    // Activation goes on into a run; its end has to be awaited before the last log line and the
    // timer preference are checked.
    VANTREL_EVENTUALLY(!run().running());
    settle();
    EXPECT_EQ(env.permanentGameBoost, c.activated);
    EXPECT_EQ(run().showResult(), false);
    if (c.activated) {
        // Deactivation looks the backup up by this id, so it has to be the id of the backup made
        // just before.
        EXPECT_EQ(env.permanentBackupId, c.backup->id);
        EXPECT_TRUE(env.permanentSince.has_value());
        EXPECT_TRUE(run().logs().last().text.startsWith(QStringLiteral("Mode permanent activé")));
        // The permanent mode does not count as a session, although it goes through a game run.
        EXPECT_FALSE(run().gameBoostSessionActive());
        // The pair that an activation saves. A deactivation clears it, but leaves a different pair
        // such as 5000 alone, so the two sides have to agree on it.
        EXPECT_EQ(windows.timerPref, std::make_optional(std::make_pair(10000, true)));
        EXPECT_TRUE(module()->gameBoostPermanentChosen());
    } else {
        EXPECT_TRUE(asked().contains(QString::fromUtf8(c.refusal)))
            << asked().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(testing::shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
        EXPECT_FALSE(module()->gameBoostPermanentChosen());
        // An empty log shows that the refusal came before any run: no setting is changed without a
        // backup to return to.
        EXPECT_TRUE(run().logs().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GameBoostActivationTest,
    ::testing::Values(ActivationCase{"noBackup", std::nullopt, false,
                                     "Échec de la sauvegarde — mode permanent non activé : le stockage des "
                                     "sauvegardes n'a pas pu être ouvert."},
                      // The backup's own cause: "failed" alone left the user nothing to act on.
                      ActivationCase{
                          "emptyBackup", emptyBackup(QStringLiteral("17")), false,
                          "Échec de la sauvegarde — mode permanent non activé : rien n'a été "
                          "enregistré : PowerShell n'a pas pu être lancé (programme introuvable)."},
                      ActivationCase{"savedBackup", savedBackup(QStringLiteral("42")), true, ""}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) { return std::string(info.param.name); });

// --- Permanent deactivation ---

struct DeactivationCase {
    const char* name;
    // Searched for among the backups. When it is empty or matches none of them, the mode still
    // ends, but nothing is restored.
    QString storedId;
    QList<BoostBackupEntry> backups;
    // A text, then how many parts were confirmed and how many failed. With 1 and 1 the mode ends
    // and the message is shown as a failure; with 0 and 2 nothing was put back, so the mode stays
    // on.
    boosttabs::RirIzeroRestoreReport report;
    // A list that cannot be read is not the same as one without the backup: the backup may still
    // be there, so the mode stays on.
    bool listFails;
    bool stillPermanent;
    QString snack;
    // Anything but a mode turned off with its backup put back whole is shown in the error colour.
    bool failure = true;
};

class GameBoostDeactivationTest : public GameBoostTest,
                                  public ::testing::WithParamInterface<DeactivationCase> {};

TEST_P(GameBoostDeactivationTest, EndsAsItShould) {
    const DeactivationCase& c = GetParam();
    env.permanentGameBoost = true;
    env.permanentBackupId = c.storedId;
    windows.backups = c.backups;
    windows.restoreReport = c.report;
    if (c.listFails) windows.failing << QStringLiteral("listBackups");
    windows.timerPref = std::make_pair(10000, true);  // what the activation run saved
    openRirIzero();
    // Raised after the opening, so that the check further down can show that ending the permanent
    // mode lowers the session flag as well.
    run().setGameBoostSessionActive(true);
    run().setServices(windows.services());
    await(module()->_deactivateGameBoostPermanent());
    settle();
    EXPECT_EQ(env.permanentGameBoost, c.stillPermanent);
    EXPECT_EQ(asked().value(asked().size() - 1), c.snack) << asked().join('\n').toStdString();
    // Compares two truth values, so a success shown in the error colour fails just as a failure
    // shown in another colour does.
    EXPECT_EQ(testing::shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), c.failure);
    EXPECT_FALSE(module()->rirIzeroRestoring());
    EXPECT_FALSE(module()->gameBoostPermanentChosen());
    if (!c.stillPermanent) {
        // Ending the mode clears the id, the session flag and the timer preference together with
        // the permanent flag; one left behind would describe a mode that is no longer on.
        EXPECT_TRUE(env.permanentBackupId.isEmpty());
        EXPECT_FALSE(run().gameBoostSessionActive());
        EXPECT_FALSE(windows.timerPref.has_value());
    } else {
        // While the mode stays on, its id is kept, so that another attempt can find the same
        // backup.
        EXPECT_EQ(env.permanentBackupId, c.storedId);
    }
}

// The last sentence belongs to the check of the power plan. When the plan cannot be read, other
// words take its place, as in AnUnreadablePlanIsNotCalledRestored.
const QString kMissingText = QStringLiteral(
    "Mode permanent désactivé. Sauvegarde introuvable : ses réglages n'ont pas été restaurés. "
    "Plan normal restauré si nécessaire.");

// restoreConfirmed lists another backup first, so the right one has to be found by its id and not
// by its position. In nothingConfirmed the snack is the report's text alone, without the words
// that say the mode was turned off, because it was not.
INSTANTIATE_TEST_SUITE_P(
    Table, GameBoostDeactivationTest,
    ::testing::Values(
        // On without a backup: what Windows holds cannot be told, so it is never called off.
        DeactivationCase{
            "noId",
            QString(),
            {},
            {},
            false,
            false,
            QStringLiteral("État du mode permanent inconnu : aucune sauvegarde ne lui est liée. "
                           "Restaurez une sauvegarde depuis l'onglet Sauvegardes pour annuler ses "
                           "réglages.")},
        // The mode ends, but nothing it changed was put back: the message says so.
        DeactivationCase{"backupMissing", "42", {savedBackup("7")}, {}, false, false, kMissingText},
        DeactivationCase{"restoreConfirmed",
                         "42",
                         {savedBackup("7"), savedBackup("42")},
                         {QStringLiteral("Services restaurés"), 2, 0},
                         false,
                         false,
                         QStringLiteral("Mode permanent désactivé. Services restaurés"),
                         false},
        DeactivationCase{"restorePartial",
                         "42",
                         {savedBackup("42")},
                         {QStringLiteral("Services restaurés • Plan : refusé"), 1, 1},
                         false,
                         false,
                         QStringLiteral("Mode permanent désactivé. Services restaurés • Plan : refusé")},
        DeactivationCase{"nothingConfirmed",
                         "42",
                         {savedBackup("42")},
                         {QStringLiteral("Registre : autorisation refusée"), 0, 2},
                         false,
                         true,
                         QStringLiteral("Registre : autorisation refusée")},
        DeactivationCase{"error",
                         "42",
                         {savedBackup("42")},
                         {},
                         true,
                         true,
                         QStringLiteral("Erreur lors de la désactivation : listBackups a échoué")}),
    [](const ::testing::TestParamInfo<DeactivationCase>& info) { return std::string(info.param.name); });

// Once said "Plan normal restauré si nécessaire." whether or not the plan could be read at all.
TEST_F(GameBoostTest, AnUnreadablePlanIsNotCalledRestored) {
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("42");
    openRirIzero();
    // Set after the opening, so that the deactivation meets the failure. No backup was added for
    // the id 42, which leads to the missing backup's message with the plan's part replaced.
    windows.failing << QStringLiteral("getCurrentPowerPlan");
    run().setServices(windows.services());
    await(module()->_deactivateGameBoostPermanent());
    settle();
    EXPECT_FALSE(env.permanentGameBoost);
    EXPECT_EQ(asked().value(asked().size() - 1),
              QStringLiteral("Mode permanent désactivé. Sauvegarde introuvable : ses réglages n'ont pas été "
                             "restaurés. Plan d'alimentation non vérifié : contrôlez-le dans l'onglet "
                             "Performances."));
}

TEST_F(GameBoostTest, AStopWithoutSnapshotDoesNotCallAnUnreadablePlanRestored) {
    // This failure acts during the opening and leaves the screen without launch defaults.
    windows.failing << QStringLiteral("isDiagTrackEnabled");
    openRirIzero();
    // An assignment, not an addition: it drops the first failure, so at the stop the plan's
    // reading is the one that fails.
    windows.failing = {QStringLiteral("getCurrentPowerPlan")};
    run().setServices(windows.services());
    run().setGameBoostSessionActive(true);
    stop();
    EXPECT_EQ(asked().value(asked().size() - 1),
              QStringLiteral("Mode jeu arrêté. Plan d'alimentation non vérifié : contrôlez-le dans l'onglet "
                             "Performances."));
    EXPECT_FALSE(run().gameBoostSessionActive());
}

// The plan read after the switch back failed: « Lecture impossible » on the Optimisations tab came with
// no cause under it. The state now holds the reading's own failure.
TEST_F(GameBoostTest, APlanUnreadAfterTheSwitchBackKeepsWhy) {
    // The boost's own plan must be the current one, or the stop would have no reason to switch
    // back.
    windows.values["plan"] = "Vantrel Performance";
    openRirIzero();
    windows.failing.clear();
    windows.calls.clear();
    // Lets one reading through and fails from the next on. The first has to succeed so that the
    // stop sees the boost's plan; the one after the switch is the one under test.
    windows.failingFrom[QStringLiteral("getCurrentPowerPlan")] = 1;
    // Takes the place of the usual failure, so that its reason can be followed into the cause that
    // the shared state keeps, compared at the end.
    windows.raising[QStringLiteral("getCurrentPowerPlan")] = std::make_exception_ptr(
        ProcessStartError(QStringLiteral("powershell"), QStringLiteral("le programme est introuvable.")));
    run().setServices(windows.services());
    run().setGameBoostSessionActive(true);
    stop();
    // Without a switch there would be no second reading, and the checks below would be about
    // something else.
    ASSERT_TRUE(windows.calls.contains(QStringLiteral("setBalancedPlan")));
    const PowerPlanState& plan = screen->tabs().shared().get<PowerPlanState>();
    EXPECT_TRUE(plan.unreadable());
    EXPECT_EQ(plan.unreadCause(),
              std::optional<ReadFailure>(ReadFailure{
                  QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"), false}));
}

// --- The permanent mode is the engine's work: closing the screen at any wait leaves it whole ---

// Where the work waits: an operation of Windows, or the record's write (empty name).
struct HoldCase {
    // Names the wait in the test's name; the operation itself may be empty and could not serve
    // there.
    const char* name;
    const char* operation;
};

// The fake Windows was called with that operation (with or without arguments).
bool reached(const FakeRirIzeroWindows& windows, const QString& op) {
    // The opening parenthesis keeps a name from matching a longer one: getCurrentPowerPlan must
    // not be taken as reached because getCurrentPowerPlanGuid was called, while setGameMode must
    // match setGameMode(true).
    for (const QString& call : windows.calls) {
        if (call == op || call.startsWith(op + QLatin1Char('('))) return true;
    }
    return false;
}

class PermanentActivationClosedTest : public GameBoostTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(PermanentActivationClosedTest, TheModeIsRecordedAndAppliedWhenTheScreenCloses) {
    windows.createdBackup = savedBackup(QStringLiteral("42"));
    Gate gate;
    const QString op = QString::fromUtf8(GetParam().operation);
    if (op.isEmpty())
        env.permanentGate = &gate;
    else
        windows.holds[op] = &gate;
    openRirIzero();
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    // Not awaited here: the task stops at the gate, which is opened further down, so an await
    // would never return.
    auto activation = module()->_activateGameBoostPermanent();
    if (op.isEmpty())
        VANTREL_EVENTUALLY(env.permanentWrites == 1);
    else
        VANTREL_EVENTUALLY(reached(windows, op));
    // Destroys the screen while the work is suspended. The module goes with it, so only run(), env
    // and windows may be used from here on.
    screen.reset();
    // The one held call goes on; later calls of the same operation are not held.
    windows.holds.remove(op);
    // The same for the record: the write that is waiting keeps its gate, and later writes find
    // none.
    env.permanentGate = nullptr;
    gate.open();
    // A run that is not running may also be one that has not started, as when the backup is the
    // held step. The busy flag and the log entries make sure that the whole activation has gone
    // by.
    VANTREL_EVENTUALLY(!run().running() && !run().permanentBusy() && run().logs().size() > 2);
    settle();
    EXPECT_TRUE(env.permanentGameBoost);
    EXPECT_EQ(env.permanentBackupId, QStringLiteral("42"));
    // The record alone would not be enough: the setting must also have been written after the
    // screen had gone.
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setGameMode(true)")))
        << windows.calls.join(' ').toStdString();
    EXPECT_EQ(windows.timerPref, std::make_optional(std::make_pair(10000, true)));
    EXPECT_TRUE(run().logs().last().text.startsWith(QStringLiteral("Mode permanent activé")));
    EXPECT_FALSE(run().gameBoostSessionActive());
}

INSTANTIATE_TEST_SUITE_P(EveryWait, PermanentActivationClosedTest,
                         ::testing::Values(HoldCase{"backup", "createBackup"}, HoldCase{"record", ""},
                                           HoldCase{"runStep", "setGameMode"}),
                         [](const auto& info) { return std::string(info.param.name); });

class PermanentDeactivationClosedTest : public GameBoostTest,
                                        public ::testing::WithParamInterface<HoldCase> {};

TEST_P(PermanentDeactivationClosedTest, TheBackupIsRestoredAndTheModeEndsWhenTheScreenCloses) {
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("42");
    windows.backups = {savedBackup(QStringLiteral("42"))};
    // The plan rows need the boost's plan here: with another one setBalancedPlan would not be
    // called, and the wait for it would not be met.
    windows.values["plan"] = "Vantrel Performance";
    // Has to be the pair that an activation saves; another one would be taken for the user's
    // choice and kept, against the check at the end.
    windows.timerPref = std::make_pair(10000, true);
    Gate gate;
    const QString op = QString::fromUtf8(GetParam().operation);
    if (op.isEmpty())
        env.permanentGate = &gate;
    else
        windows.holds[op] = &gate;
    openRirIzero();
    auto deactivation = module()->_deactivateGameBoostPermanent();
    if (op.isEmpty())
        VANTREL_EVENTUALLY(env.permanentWrites == 1);
    else
        VANTREL_EVENTUALLY(reached(windows, op));
    // The deactivation is now suspended without its screen. What follows shows that the engine
    // carries it through to the end.
    screen.reset();
    // The one held call goes on; later calls of the same operation are not held.
    windows.holds.remove(op);
    env.permanentGate = nullptr;
    gate.open();
    // The flag belongs to the engine, so it can still be read without a screen; it falls when the
    // last step is over.
    VANTREL_EVENTUALLY(!run().permanentBusy());
    settle();
    EXPECT_FALSE(env.permanentGameBoost);
    EXPECT_TRUE(env.permanentBackupId.isEmpty());
    // This check and the next three cover the restore, the timer, the plan and the saved
    // preference, so the steps after the held one are known to have run too.
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("restoreBackup(42)")));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("stopTimerResolutionPersistent")));
    EXPECT_TRUE(windows.calls.contains(QStringLiteral("setBalancedPlan")));
    EXPECT_FALSE(windows.timerPref.has_value());
    // A deactivation is not a run and leaves no lines in the run's log.
    EXPECT_TRUE(run().logs().isEmpty());
}

// Every operation listed must be one that a deactivation with a matching backup calls, or the test
// would wait for a call that does not come. The empty name is the record's write.
INSTANTIATE_TEST_SUITE_P(EveryWait, PermanentDeactivationClosedTest,
                         ::testing::Values(HoldCase{"list", "listBackups"},
                                           HoldCase{"restore", "restoreBackup"}, HoldCase{"record", ""},
                                           HoldCase{"timer", "stopTimerResolutionPersistent"},
                                           HoldCase{"timerPref", "loadTimerPref"},
                                           HoldCase{"planRead", "getCurrentPowerPlan"},
                                           HoldCase{"planSwitch", "setBalancedPlan"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameBoostTest, ASecondScreenCannotStartAnotherSwitchMeanwhile) {
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("42");
    windows.backups = {savedBackup(QStringLiteral("42"))};
    Gate gate;
    // Holding the restore puts the first deactivation beyond its listing of the backups, which the
    // count below relies on.
    windows.holds[QStringLiteral("restoreBackup")] = &gate;
    openRirIzero();
    auto first = module()->_deactivateGameBoostPermanent();
    VANTREL_EVENTUALLY(windows.calls.contains(QStringLiteral("restoreBackup(42)")));
    screen.reset();
    openRirIzero();
    // The new screen's module has started nothing itself; it reports the switch that the engine
    // still has in hand.
    EXPECT_TRUE(module()->rirIzeroRestoring());
    // Ends although the gate is closed, so the second request is dropped and not queued behind the
    // first.
    await(module()->_deactivateGameBoostPermanent());
    // The single listing is that of the first deactivation: the second was turned away before it
    // looked at the backups.
    EXPECT_EQ(windows.calls.count(QStringLiteral("listBackups")), 1);
    gate.open();
    VANTREL_EVENTUALLY(!run().permanentBusy());
    EXPECT_FALSE(env.permanentGameBoost);
}

TEST_F(GameBoostTest, ADeactivationKeepsATimerPreferenceTheUserChoseSince) {
    env.permanentGameBoost = true;
    windows.timerPref = std::make_pair(5000, true);  // the low-latency tab's boost, chosen later
    openRirIzero();
    await(module()->_deactivateGameBoostPermanent());
    // Turning the mode off clears only the pair that the mode saved, 10000 with true. A value of
    // 5000 was chosen since, so it stays as it is.
    EXPECT_EQ(windows.timerPref, std::make_optional(std::make_pair(5000, true)));
    // This would be the call that clears the preference; the check shows that it was not cleared
    // and then written again.
    EXPECT_FALSE(windows.calls.contains(QStringLiteral("saveTimerResolutionPref(none,0)")));
}

TEST_F(GameBoostTest, TheTickSkipsWhileAGameBoostOrARunIsInForce) {
    openRirIzero();
    EXPECT_FALSE(module()->_gameBoostRuntimeActive());
    run().setGameBoostSessionActive(true);
    EXPECT_TRUE(module()->_gameBoostRuntimeActive());
    // Lowered before the permanent flag goes up, so that each of the two is shown to be enough
    // alone.
    run().setGameBoostSessionActive(false);
    env.permanentGameBoost = true;
    EXPECT_TRUE(module()->_gameBoostRuntimeActive());
}

TEST_F(GameBoostTest, ASessionGameBoostHoldsTheScreensRefresh) {
    openRirIzero();
    // A refresh still under way after the opening could add its own reading to the count or keep
    // the tick from starting one.
    ASSERT_FALSE(screen->refreshInFlight());
    // Counted from here, because the opening makes readings of its own.
    const int before = systemInfoCalls;
    run().setGameBoostSessionActive(true);
    screen->_onRefreshTick();
    settle();
    EXPECT_EQ(systemInfoCalls, before);
    run().setGameBoostSessionActive(false);
    screen->_onRefreshTick();
    settle();
    // Exactly one more: the tick after the session refreshes again, and the skipped one is not
    // made up for.
    EXPECT_EQ(systemInfoCalls, before + 1);
}

}  // namespace
}  // namespace vantrel::testing
