/*
 * Checks the one-click routine twice over: its pure layout, date and tally functions through
 * tables of values, then the whole tab on a boost screen running against a fake Windows. The
 * screen tests prepare `env`, `windows` or `modeAnswer` first, call openRirIzero(), then click
 * widgets found by object name and read back their text and dynamic properties. The run belongs to
 * the session in `env`, not to the screen, so tests reach it through run() even after the screen
 * is gone. Work that finishes later is awaited with VANTREL_EVENTUALLY, and settle() lets the view
 * catch up before it is read.
 */
#include "tests/app/ririzero/ririzero_screen_fixture.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/common/async.h"
#include "app/widgets/view_parts.h"

namespace vantrel::testing {
namespace {

using boosttabs::ChecklistLayout;
using boosttabs::ModeChoiceLayout;
using boosttabs::RirIzeroTab;

// --- Layout rules at their boundaries ---

struct ModeChoiceCase {
    int width;
    // Read from the table below: whether the cards sit side by side, the width of the whole group,
    // and the width of one card. When they are stacked the last two are equal.
    ModeChoiceLayout expected;
};

class ModeChoiceLayoutTest : public ::testing::TestWithParam<ModeChoiceCase> {};

TEST_P(ModeChoiceLayoutTest, FollowsTheWidth) {
    EXPECT_EQ(boosttabs::modeChoiceLayout(GetParam().width), GetParam().expected);
}

// The rows fit one rule: take 48 off the width, clamp the rest, and split it in two around a gap
// of 16 once the width reaches 760. So 760 gives 712 and (712 - 16) / 2 = 348; 1400 is capped at
// 760 and gives 372. On the narrow side 300 - 48 = 252 is raised to 280, and 600 - 48 = 552 is cut
// to 520.
INSTANTIATE_TEST_SUITE_P(Boundaries, ModeChoiceLayoutTest,
                         ::testing::Values(ModeChoiceCase{300, {false, 280, 280}},    // held at its least
                                           ModeChoiceCase{600, {false, 520, 520}},    // narrow: at most 520
                                           ModeChoiceCase{759, {false, 520, 520}},    // last narrow width
                                           ModeChoiceCase{760, {true, 712, 348}},     // first wide width
                                           ModeChoiceCase{1400, {true, 760, 372}}));  // wide: at most 760

struct ChecklistCase {
    int width;
    // True for the game checklist, false for maintenance. It changes the column count only in the
    // rows at 1080.
    bool game;
    ChecklistLayout expected;
};

class ChecklistLayoutTest : public ::testing::TestWithParam<ChecklistCase> {};

TEST_P(ChecklistLayoutTest, FollowsTheWidthAndMode) {
    EXPECT_EQ(boosttabs::checklistLayout(GetParam().width, GetParam().game), GetParam().expected);
}

// Here too 48 comes off the width, then the columns share the rest with gaps of 8, rounded down.
// 700 gives (652 - 8) / 2 = 322, and 1079 gives (1031 - 8) / 2 = 511. At 1080 the two modes part:
// the game list takes three columns, (1032 - 16) / 3 = 338, and maintenance four, (1032 - 24) / 4
// = 252. Each pair of neighbouring widths pins the exact pixel at which the layout changes.
INSTANTIATE_TEST_SUITE_P(Boundaries, ChecklistLayoutTest,
                         ::testing::Values(ChecklistCase{699, false, {false, 1, 651}},
                                           ChecklistCase{700, false, {false, 2, 322}},
                                           ChecklistCase{1079, true, {false, 2, 511}},
                                           ChecklistCase{1080, true, {true, 3, 338}},
                                           ChecklistCase{1079, false, {false, 2, 511}},
                                           ChecklistCase{1080, false, {true, 4, 252}}));

// The moment is built from local time and the text is expected in local time, so the test passes
// in any time zone. Without a date the function still returns the full stop, since its result is
// appended straight to a sentence.
TEST(RirIzeroPermanentSince, WritesDayMonthHourAndMinuteOnTwoDigits) {
    const QDateTime local(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime);
    const SystemTime since{std::chrono::milliseconds(local.toMSecsSinceEpoch())};
    EXPECT_EQ(boosttabs::permanentSinceText(since), QStringLiteral(" depuis le 05/03 à 09:07."));
    EXPECT_EQ(boosttabs::permanentSinceText(std::nullopt), QStringLiteral("."));
}

struct TallyCase {
    // Becomes the last part of the test's name through the lambda below, so it must be unique in
    // the table and hold only characters that GoogleTest accepts in a name.
    const char* name;
    QList<boosttabs::RirIzeroLog> logs;
    // The confirmed count first, then the failed one.
    boosttabs::RirIzeroRunTally expected;
};

class RunTally : public ::testing::TestWithParam<TallyCase> {};

TEST_P(RunTally, CountsOnlyStepLinesByTheirOutcome) {
    EXPECT_EQ(boosttabs::rirIzeroRunTally(GetParam().logs), GetParam().expected);
}

// This line carries the same two flags as the "⚠ Non confirmé" line in the table, yet that one
// counts as a failure and this one not at all. The flags alone therefore cannot tell a step's
// heading from an unconfirmed step; the tally has to look at the text as well.
const boosttabs::RirIzeroLog kInfoLine{QStringLiteral("[1/2]  Plan"), false, true};
const boosttabs::RirIzeroLog kOkLine{QStringLiteral("  ✓ Plan appliqué"), true, false};
const boosttabs::RirIzeroLog kErrorLine{QStringLiteral("  ✗ Erreur : refusé"), false, false};

// In "mixed" the two ✓ lines and the one ✗ line give {2, 1}, and both headings are ignored. In
// "unconfirmed" the warning line goes to the failed side, giving {1, 1}, so the confirmed and
// failed counts still add up to the number of steps that ended.
INSTANTIATE_TEST_SUITE_P(
    RirIzero, RunTally,
    ::testing::Values(TallyCase{"empty", {}, {0, 0}}, TallyCase{"infoOnly", {kInfoLine, kInfoLine}, {0, 0}},
                      TallyCase{"allFailed", {kInfoLine, kErrorLine, kInfoLine, kErrorLine}, {0, 2}},
                      TallyCase{"mixed", {kInfoLine, kOkLine, kInfoLine, kErrorLine, kOkLine}, {2, 1}},
                      // A step Windows did not confirm is not a confirmed one.
                      TallyCase{"unconfirmed",
                                {kInfoLine, kOkLine, kInfoLine,
                                 boosttabs::RirIzeroLog{QStringLiteral("  ⚠ Non confirmé"), false, true}},
                                {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The tab on a screen ---

class RirIzeroTabTest : public RirIzeroScreenTest {
protected:
    QList<QWidget*> tiles() const { return shownNamed(QStringLiteral("ririzeroTile")); }
    // Looks the tile up afresh on each call, so a test need not hold a pointer across a click that
    // may rebuild the view. Gives null when no shown tile has that key.
    QWidget* tile(const QString& key) const {
        for (QWidget* t : tiles()) {
            if (t->property("key").toString() == key) return t;
        }
        return nullptr;
    }
    // An absent bar gives an empty string, so a comparison with an expected label fails with a
    // readable message instead of crashing.
    QString runBarLabel() const {
        QWidget* bar = shownOne(QStringLiteral("ririzeroRunBar"));
        return bar ? bar->property("label").toString() : QString();
    }
    // Hidden dialogs are passed over, so one that has closed but is not yet deleted counts as
    // gone. Tests use a null result to mean "closed".
    QDialog* openDialog(const QString& name) const {
        // A sheet inside the window, or a window of its own over a window not shown.
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
        }
        return nullptr;
    }
};

// Drives the state directly, without clicks, to show which part of it decides the view: a chosen
// mode opens the checklist, a result to show takes precedence over that mode, and a reset clears
// both and returns to the choice.
TEST_F(RirIzeroTabTest, ViewFollowsTheRunState) {
    openRirIzero();
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::ModeChoice);
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    settle();
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::Checklist);
    run().setShowResult(true);
    settle();
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::Run);
    module()->_resetRirIzeroFlow();
    settle();
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::ModeChoice);
}

// Every step a game run may run has its tile, the Game DVR's included; with none ticked there is
// nothing to run. A tile says whether it is selected (its tick box, and in words for assistive tools),
// never "Actif", which would read as Windows' state.
TEST_F(RirIzeroTabTest, SessionModeShowsATileForEveryStepAndNoneTickedRunsNothing) {
    // Must be set before openRirIzero(), which installs the canned answer on the module. Left
    // unset, the click on the game card would open the real dialog and wait for someone to answer
    // it.
    modeAnswer = QStringLiteral("session");
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    ASSERT_EQ(tab()->view(), RirIzeroTab::View::Checklist);
    ASSERT_EQ(tiles().size(), 9);
    ASSERT_NE(tile(QStringLiteral("disableGameDvr")), nullptr);
    EXPECT_EQ(runBarLabel(), QStringLiteral("Lancer"));
    // Reads the description at the time of the call, so the same lambda serves before and after
    // the clicks. The key must belong to a shown tile, as the result of tile() is used directly.
    const auto stateOf = [this](const QString& key) { return tile(key)->accessibleDescription(); };
    for (QWidget* t : tiles()) {
        for (QLabel* label : t->findChildren<QLabel*>()) {
            EXPECT_NE(label->text(), QStringLiteral("Actif"));
            EXPECT_NE(label->text(), QStringLiteral("Off"));
        }
    }
    EXPECT_EQ(stateOf(QStringLiteral("disableGameDvr")), QStringLiteral("Sélectionné"));
    EXPECT_EQ(stateOf(QStringLiteral("disableThrottling")), QStringLiteral("Non sélectionné"));
    // A click toggles, so only the ticked steps are clicked; clicking disableThrottling, which
    // starts unticked, would select it and leave the run bar enabled.
    for (const QString& key : boosttabs::gameChecklistKeys()) {
        if (module()->gameBoostOptions().value(key)) click(tile(key));
    }
    EXPECT_EQ(stateOf(QStringLiteral("disableGameDvr")), QStringLiteral("Non sélectionné"));
    EXPECT_EQ(runBarLabel(), QStringLiteral("Aucun module actif"));
    EXPECT_FALSE(shownOne(QStringLiteral("ririzeroRunBar"))->isEnabled());
}

// Maintenance needs no `modeAnswer`: its card leads to the checklist without asking anything.
TEST_F(RirIzeroTabTest, MaintenanceWithEveryTileOffDisablesTheRunBar) {
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeMaintenance")));
    ASSERT_EQ(tiles().size(), 18);
    // Follows the key order of the checklist and skips what is already off. That order matters for
    // the last check, which expects diskCheck to be the last tile clicked.
    for (const QString& key : boosttabs::maintenanceChecklistKeys()) {
        if (module()->maintenanceBoostOptions().value(key)) click(tile(key));
    }
    EXPECT_EQ(runBarLabel(), QStringLiteral("Aucun module actif"));
    EXPECT_FALSE(shownOne(QStringLiteral("ririzeroRunBar"))->isEnabled());
    EXPECT_EQ(tile(QStringLiteral("diskCheck"))->property("focused").toBool(), true);  // the last one touched
}

// Every tile's title is read whole, on two lines where its column is narrow, at the usual window widths.
class TileTitles : public RirIzeroTabTest, public ::testing::WithParamInterface<int> {};

TEST_P(TileTitles, ShowTheirWholeText) {
    openRirIzero(GetParam());
    click(shownOne(QStringLiteral("ririzeroModeMaintenance")));
    // The word wrap and the row heights depend on the final column widths, so the layout gets time
    // to come to rest before anything is measured.
    QTest::qWait(50);
    settle();
    ASSERT_EQ(tiles().size(), 18);
    for (QWidget* t : tiles()) {
        auto* title = t->findChild<QLabel*>(QStringLiteral("ririzeroTileTitle"));
        ASSERT_NE(title, nullptr);
        // Measures the wrapped text in the width the label really has, with a height of 10000 so
        // that nothing limits it downwards. A needed width above the room means that a single word
        // is too long for the line; a needed height above it means that a line is cut off.
        const QRect room = title->contentsRect();
        const QRect needed = title->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                               Qt::TextWordWrap, title->text());
        EXPECT_LE(needed.width(), room.width()) << title->text().toStdString() << " at " << GetParam();
        EXPECT_LE(needed.height(), room.height()) << title->text().toStdString() << " at " << GetParam();
        // geometry() is in the coordinates of the title's parent, so the comparison with the
        // tile's own rectangle relies on the title being a direct child of the tile.
        EXPECT_TRUE(t->rect().contains(title->geometry())) << title->text().toStdString();
    }
    // For a person to look at, when asked.
    const QString folder = qEnvironmentVariable("VANTREL_RENDER_DIR");
    // An unset variable reads as an empty string, so an ordinary run writes no picture. The width
    // in the file name keeps the two runs from overwriting each other.
    if (!folder.isEmpty())
        screen->grab().save(folder + QStringLiteral("/ririzero_tile_titles_%1.png").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(WindowWidths, TileTitles, ::testing::Values(1100, 1920));

// Counts the warning over a full cycle: ticking gives one, unticking gives the second, and the
// click on gameMode must leave the count at 2, which ties the warning to the network option alone.
TEST_F(RirIzeroTabTest, TheNetworkOptionWarnsAboutVpnsOnEveryToggle) {
    modeAnswer = QStringLiteral("session");
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    const QString vpn =
        QStringLiteral("Option réseau déconseillée si un VPN est actif. Laissez-la désactivée si possible.");
    click(tile(QStringLiteral("disableThrottling")));
    EXPECT_TRUE(tile(QStringLiteral("disableThrottling"))->property("ticked").toBool());
    // Once the warning had its time (asked again while it shows, it stays on screen longer instead).
    endShownSnack(screen.get());
    click(tile(QStringLiteral("disableThrottling")));
    EXPECT_FALSE(tile(QStringLiteral("disableThrottling"))->property("ticked").toBool());
    EXPECT_EQ(asked().count(vpn), 2);
    click(tile(QStringLiteral("gameMode")));
    EXPECT_EQ(asked().count(vpn), 2);
}

// `modeAnswer` stays unset on purpose: were the mode dialog not skipped, the real one would appear
// and the checklist would not be reached. The record in `env` is complete here, with the flag, the
// backup and the date, and is in place before the screen opens.
TEST_F(RirIzeroTabTest, ThePermanentModeSkipsTheDialogAndShowsItsSelector) {
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("42");
    env.permanentSince = SystemTime{std::chrono::milliseconds(
        QDateTime(QDate(2026, 3, 5), QTime(9, 7), Qt::LocalTime).toMSecsSinceEpoch())};
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    ASSERT_EQ(tab()->view(), RirIzeroTab::View::Checklist);
    auto* text = qobject_cast<QLabel*>(shownOne(QStringLiteral("gameBoostModeText")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Mode permanent actif depuis le 05/03 à 09:07."));
    // While the permanent mode is on there is nothing to launch, so the selector with its
    // deactivation takes the place of the run bar.
    EXPECT_EQ(shownOne(QStringLiteral("ririzeroRunBar")), nullptr);
    EXPECT_NE(shownOne(QStringLiteral("gameBoostDeactivate")), nullptr);
}

// The flag alone is not enough for the tab to claim that the mode is active: without a backup id
// it says that the state is unknown and points to the backups. Deactivation stays on offer, so the
// user is not left stuck in that state.
TEST_F(RirIzeroTabTest, APermanentModeWithoutItsBackupIsNeverShownAsKnown) {
    env.permanentGameBoost = true;  // a record left half-written: on, with no backup named
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    auto* text = qobject_cast<QLabel*>(shownOne(QStringLiteral("gameBoostModeText")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              QStringLiteral(
                  "État du mode permanent inconnu. Restaurez une sauvegarde depuis l'onglet Sauvegardes."));
    EXPECT_NE(shownOne(QStringLiteral("gameBoostDeactivate")), nullptr);
}

// Goes through both kinds of result on one screen. A session stays active after its run ends, so
// its result offers a stop and no relaunch; maintenance leaves nothing active, so it is the other
// way round.
TEST_F(RirIzeroTabTest, ASessionResultOffersTheStopAndAMaintenanceResultARelaunch) {
    modeAnswer = QStringLiteral("session");
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    ASSERT_EQ(tab()->view(), RirIzeroTab::View::Run);
    EXPECT_NE(shownOne(QStringLiteral("ririzeroStopGame")), nullptr);
    EXPECT_NE(shownOne(QStringLiteral("ririzeroChangeMode")), nullptr);
    EXPECT_EQ(shownOne(QStringLiteral("ririzeroRelaunch")), nullptr);

    // Leaving and choosing the session again goes straight back to the result with its stop.
    click(shownOne(QStringLiteral("ririzeroChangeMode")));
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::Run);
    EXPECT_NE(shownOne(QStringLiteral("ririzeroStopGame")), nullptr);

    // The stop finishes asynchronously. The test waits for the session to end before it switches
    // to maintenance, so that the second result cannot be mistaken for that of a session still
    // active.
    click(shownOne(QStringLiteral("ririzeroStopGame")));
    VANTREL_EVENTUALLY(!run().gameBoostSessionActive());
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    settle();
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    EXPECT_NE(shownOne(QStringLiteral("ririzeroRelaunch")), nullptr);
    EXPECT_EQ(shownOne(QStringLiteral("ririzeroStopGame")), nullptr);
    // Relaunching goes back to the checklist, where the steps can still be changed; it does not
    // start a run by itself.
    click(shownOne(QStringLiteral("ririzeroRelaunch")));
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::Checklist);
}

// A run whose every step failed (as every Windows step does here) is no success: no tick, no full
// green bar, no "terminé".
TEST_F(RirIzeroTabTest, TheHeaderFollowsTheStepsConfirmed) {
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeMaintenance")));
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    QWidget* status = shownOne(QStringLiteral("ririzeroStatus"));
    ASSERT_NE(status, nullptr);
    const boosttabs::RirIzeroRunTally first = boosttabs::rirIzeroRunTally(run().logs());
    // The first run has to confirm something, otherwise the second would show no contrast. Whether
    // it also had failures is left open, and the expected outcome follows from the tally.
    ASSERT_GT(first.confirmed, 0);
    EXPECT_EQ(status->property("outcome").toString(),
              first.failed == 0 ? QStringLiteral("ok") : QStringLiteral("partial"));

    // Every operation the run made now fails.
    for (const QString& call : windows.calls) windows.failing.insert(call.section('(', 0, 0));
    // Each recorded call was cut at its first parenthesis, so "name(args)" marks the operation
    // "name" as failing whatever its arguments. The relaunch only opens the checklist; the click
    // on the run bar starts the second run.
    click(shownOne(QStringLiteral("ririzeroRelaunch")));
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    const boosttabs::RirIzeroRunTally second = boosttabs::rirIzeroRunTally(run().logs());
    ASSERT_GT(second.failed, 0);
    // Looked up again because the tab has been through the checklist since the first result, so
    // the earlier pointer may no longer be the widget on display.
    status = shownOne(QStringLiteral("ririzeroStatus"));
    ASSERT_NE(status, nullptr);
    auto* title = qobject_cast<QLabel*>(shownOne(QStringLiteral("ririzeroStatusTitle")));
    auto* text = qobject_cast<QLabel*>(shownOne(QStringLiteral("ririzeroStatusText")));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(title->text().endsWith(QStringLiteral(" terminé")));
    // The total is confirmed plus failed. With 3 confirmed and 5 failed the text would begin "3
    // étape(s) sur 8 confirmée(s)" and the bar would be filled to 3 / 8 = 0.375.
    EXPECT_TRUE(text->text().startsWith(QStringLiteral("%1 étape(s) sur %2 confirmée(s)")
                                            .arg(second.confirmed)
                                            .arg(second.confirmed + second.failed)));
    const double filled = shownOne(QStringLiteral("ririzeroProgress"))->property("filled").toDouble();
    EXPECT_DOUBLE_EQ(filled, double(second.confirmed) / (second.confirmed + second.failed));
    // The outcome "failed" is kept for a run with no confirmed step. If some step still succeeds
    // without any of the failing operations, only the general checks above apply.
    if (second.confirmed == 0) {
        EXPECT_EQ(status->property("outcome").toString(), QStringLiteral("failed"));
        EXPECT_EQ(title->text(), QStringLiteral("Mode Entretien échoué"));
    }
}

// Windows refused part of two steps (the plan's values, one of Game Mode's values): their lines name what
// failed in the error colour, no ✓; the run is not "terminé", and the way back is still offered since
// Windows did change.
TEST_F(RirIzeroTabTest, StepsWindowsRefusedInPartSayWhatFailedAndKeepTheWayBack) {
    // Sets up two different partial refusals: the plan returns its own lists of confirmed and
    // failed values, while setGameMode is merely named and the fake reports its second value as
    // refused. Both must be in place before the run starts.
    modeAnswer = QStringLiteral("session");
    windows.planResult.outcome = BoostService::VantrelPlanResult::Outcome::Partial;
    windows.planResult.confirmed = {QStringLiteral("état minimal du processeur")};
    windows.planResult.failed = {QStringLiteral("veille hybride (sur batterie)")};
    windows.partlyRefused << QStringLiteral("setGameMode");
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    const QStringList lines = tab()->findChild<boosttabs::RirIzeroLogPanel*>()->lines();
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "  ✗ Plan Vantrel Performance partiellement appliqué : échec pour veille hybride (sur batterie)")));
    // The no-break spaces inside the French quotes are written as escapes because they look like
    // plain spaces in an editor, and the comparison is exact.
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "  ✗ Réglage «\u00A0setGameMode\u00A0» partiellement appliqué : échec pour seconde valeur")));
    EXPECT_FALSE(lines.contains(QStringLiteral("  ✓ Plan Vantrel Performance appliqué")));
    EXPECT_FALSE(lines.contains(QStringLiteral("  ✓ Game Mode activé")));
    EXPECT_EQ(shownOne(QStringLiteral("ririzeroStatus"))->property("outcome").toString(),
              QStringLiteral("partial"));
    EXPECT_NE(shownOne(QStringLiteral("ririzeroStopGame")), nullptr);
    // Two refused steps out of the eight in the default selection. Only this part of the snack is
    // matched, so the wording around it may change freely.
    EXPECT_THAT(asked().join('\n').toStdString(), ::testing::HasSubstr("2 étape(s) sur 8 non confirmée(s)"));
}

TEST_F(RirIzeroTabTest, TheRunViewInterruptsAndItsLogGrowsLineByLine) {
    Gate gate;
    // The fake holds a pointer to this local gate and stops inside flushDns until it opens, which
    // keeps the run in progress for as long as the checks need.
    windows.holds[QStringLiteral("flushDns")] = &gate;
    openRirIzero();
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    // The option is named flushDnsHealth and the Windows operation it reaches flushDns. With this
    // single step selected, the run is certain to be waiting at the gate when the view is
    // examined.
    auto running = run()._runRirIzero({{QStringLiteral("flushDnsHealth"), true}});
    settle();
    ASSERT_EQ(tab()->view(), RirIzeroTab::View::Run);
    // This local `log` hides the fixture's `log` of recorded events for the rest of the test.
    auto* log = tab()->findChild<boosttabs::RirIzeroLogPanel*>();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->lineCount(), run().logs().size());
    EXPECT_FALSE(shownOne(QStringLiteral("ririzeroChange"))->isEnabled());
    click(shownOne(QStringLiteral("ririzeroInterrupt")));
    EXPECT_TRUE(run().cancelRequested());
    EXPECT_EQ(shownOne(QStringLiteral("ririzeroInterrupt"))->property("label").toString(),
              QStringLiteral("Arrêt…"));
    // The gate is still closed here, so the run must end without waiting for the operation in
    // progress. An interruption that waited for it would never get past this line.
    VANTREL_EVENTUALLY(!run().running());
    settle();
    EXPECT_EQ(tab()->findChild<boosttabs::RirIzeroLogPanel*>(), log);  // the same panel, never rebuilt
    EXPECT_EQ(log->lines().last(), QStringLiteral("  ⚠ Étape ignorée (arrêt demandé)"));
    EXPECT_EQ(log->lineCount(), run().logs().size());
    EXPECT_TRUE(asked().contains(QStringLiteral("Entretien PC interrompu.")));
    // Opened last so that the held operation can finish before the gate goes out of scope.
    gate.open();
}

TEST_F(RirIzeroTabTest, ARunOutlivesItsScreenAndTheNextScreenShowsIt) {
    Gate gate;
    windows.holds[QStringLiteral("flushDns")] = &gate;
    openRirIzero();
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    // The module is destroyed along with the screen two lines below, so the task is left to run on
    // its own instead of being held by the test.
    fireAndForget(module()->_runRirIzero());
    settle();
    screen.reset();  // the user leaves the boost screen
    // Builds a second screen over the same session while the run waits at the gate. The new tab
    // must open on the run view straight away, and the closing snack must reach this screen, not
    // the one that is gone.
    openRirIzero();
    ASSERT_EQ(tab()->view(), RirIzeroTab::View::Run);
    gate.open();
    VANTREL_EVENTUALLY(!run().running());
    settle();
    EXPECT_TRUE(run().showResult());
    EXPECT_TRUE(asked().last().startsWith(QStringLiteral("Entretien PC terminé.")));
    EXPECT_EQ(tab()->findChild<boosttabs::RirIzeroLogPanel*>()->lineCount(), run().logs().size());
}

// --- The first-run notice ---

TEST_F(RirIzeroTabTest, TheFirstRunNoticeComesOncePerScreenAndLaterKeepsTheChoice) {
    env.firstEverSeen = false;
    openRirIzero();
    VANTREL_EVENTUALLY(openDialog(QStringLiteral("firstEverAnalyseDialog")) != nullptr);
    QDialog* dialog = openDialog(QStringLiteral("firstEverAnalyseDialog"));
    click(dialog->findChild<QPushButton*>(QStringLiteral("firstEverLater")));
    VANTREL_EVENTUALLY(openDialog(QStringLiteral("firstEverAnalyseDialog")) == nullptr);
    // Putting the notice off counts as an answer too, so it is recorded as seen. The user stays on
    // this tab, at the mode choice.
    EXPECT_TRUE(log.contains(QStringLiteral("env:rirIzeroFirstEverSeen")));
    EXPECT_EQ(tab()->view(), RirIzeroTab::View::ModeChoice);
    EXPECT_EQ(screen->currentTab(), kRirIzeroTab);
}

// Each answer closes the notice at the first click, delivered as the window system delivers it (to the
// window, which finds the widget under the pointer).
class FirstRunNoticeClick : public RirIzeroTabTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstRunNoticeClick, ClosesItAtOnce) {
    env.firstEverSeen = false;
    openRirIzero();
    VANTREL_EVENTUALLY(openDialog(QStringLiteral("firstEverAnalyseDialog")) != nullptr);
    QDialog* dialog = openDialog(QStringLiteral("firstEverAnalyseDialog"));
    auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(GetParam()));
    ASSERT_NE(button, nullptr);
    // The notice may be a sheet inside the main window, so the click goes to whichever top-level
    // window holds the button, at the button's centre in that window's coordinates.
    QWidget* top = button->window();
    ASSERT_NE(top->windowHandle(), nullptr);
    const QPoint at = button->mapTo(top, button->rect().center());
    // Confirms that the window would hand a click at this point to the button itself. Clicking the
    // widget directly would succeed even with something lying over it.
    ASSERT_EQ(top->childAt(at), button) << "something lies over the button";
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
    settle();
    // Checked straight after settle(), without polling, because closing late would be the very
    // failure this test looks for.
    EXPECT_EQ(openDialog(QStringLiteral("firstEverAnalyseDialog")), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("env:rirIzeroFirstEverSeen")));
}

INSTANTIATE_TEST_SUITE_P(Buttons, FirstRunNoticeClick,
                         ::testing::Values("firstEverLater", "firstEverAnalyse"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(RirIzeroTabTest, TheFirstRunNoticeIsAskedOnlyOnceByAScreen) {
    env.firstEverSeen = false;
    openRirIzero();
    VANTREL_EVENTUALLY(openDialog(QStringLiteral("firstEverAnalyseDialog")) != nullptr);
    // reject() closes the notice without choosing either button, so nothing is recorded as seen.
    // The test then leaves the mode choice and returns to it, which must not bring the notice back
    // on this screen.
    openDialog(QStringLiteral("firstEverAnalyseDialog"))->reject();  // closed without an answer
    settle();
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    settle();
    module()->_resetRirIzeroFlow();
    settle();
    // Absence cannot be polled for, so a short wait gives a notice opened with a delay the chance
    // to appear before the check.
    QTest::qWait(20);
    EXPECT_EQ(openDialog(QStringLiteral("firstEverAnalyseDialog")), nullptr);
    EXPECT_FALSE(env.firstEverSeen);
}

TEST_F(RirIzeroTabTest, GoingToTheAnalysisChangesTabWithItsHooks) {
    env.firstEverSeen = false;
    openRirIzero();
    VANTREL_EVENTUALLY(openDialog(QStringLiteral("firstEverAnalyseDialog")) != nullptr);
    // Forgets what opening the screen recorded, so the entries found below come from the click.
    clearLog();
    click(openDialog(QStringLiteral("firstEverAnalyseDialog"))
              ->findChild<QPushButton*>(QStringLiteral("firstEverAnalyse")));
    VANTREL_EVENTUALLY(screen->currentTab() == kAnalyseTab);
    EXPECT_TRUE(log.contains(QStringLiteral("env:rirIzeroFirstEverSeen")));
    EXPECT_TRUE(log.contains(QStringLiteral("env:watchdog boost 19"))) << log.join('\n').toStdString();
}

// --- What the routine asks of the other tabs ---

TEST_F(RirIzeroTabTest, ItsReloadAfterARunReachesTheThreeTweakTabs) {
    openRirIzero();
    // Without this, loads made while the screen was opening could spoil the counts. Each of the
    // three tweak tabs must load exactly once, and the other three not at all.
    clearLog();
    module()->reloadTweakTabs();
    for (const char* load : {"loadPerformance", "loadNetwork", "loadOptimisations"})
        EXPECT_EQ(log.count(QString::fromLatin1(load)), 1) << load;
    for (const char* other : {"loadStartupEntries", "loadFeatures", "loadDrivers"})
        EXPECT_FALSE(log.contains(QString::fromLatin1(other))) << other;
}

// A snack shown over a session's result rises above its actions: it never hides "Arrêter le mode Jeu",
// at the narrowest and the widest window alike.
TEST_F(RirIzeroTabTest, ASnackLeavesTheSessionsStopUncovered) {
    modeAnswer = QStringLiteral("session");
    openRirIzero();
    click(shownOne(QStringLiteral("ririzeroModeGame")));
    click(shownOne(QStringLiteral("ririzeroRunBar")));
    VANTREL_EVENTUALLY(!run().running());
    settle();
    // One screen is resized through the three widths, so each step also checks that the layout
    // adapts to a change of size. The stop button is looked up again each time.
    for (const int width : {900, 1280, 1920}) {
        screen->resize(width, 820);
        settle();
        QWidget* stop = shownOne(QStringLiteral("ririzeroStopGame"));
        ASSERT_NE(stop, nullptr);
        boostview::showSnack(tab(),
                             QStringLiteral("Sauvegarde créée avant le boost : tout peut être rétabli."),
                             boostview::SnackTone::Error);
        QLabel* snack = nullptr;
        // The assignment sits inside the condition so that every poll searches again, since the
        // snack may not exist yet at the first one.
        VANTREL_EVENTUALLY((snack = screen->findChild<QLabel*>(QStringLiteral("boostSnack"))) != nullptr &&
                           snack->isVisible());
        QTest::qWait(200);  // the snack looks again once the rows settled
        // The two widgets may have different parents, so both rectangles are brought into the
        // screen's coordinates before they are compared. The check on the top edge makes sure that
        // rising above the actions does not push the snack off the screen.
        const QRect snackRect(snack->mapTo(screen.get(), QPoint(0, 0)), snack->size());
        const QRect stopRect(stop->mapTo(screen.get(), QPoint(0, 0)), stop->size());
        EXPECT_FALSE(snackRect.intersects(stopRect)) << width;
        EXPECT_GE(snackRect.top(), 0);
        // Closed before the next width, so that the next measurement is not made on a snack placed
        // for this one.
        snack->close();
        settle();
    }
}

}  // namespace
}  // namespace vantrel::testing
