/*
 * Checks the driver analysis from the function that works out the orb's look up to the live
 * screen. The screen tests queue scripted scans in engine.scans, start a run by a tap or through
 * the module, and wait for scanCalls to rise. A Gate handed to a scan holds it there, so the state
 * during the run can be checked before open() lets it end. Widgets follow the module's state with
 * a delay, which is why settle() comes before most checks on cards and notices. The last test
 * swaps the scripted engine for the live services.
 */
#include "app/screens/boost/tabs/drivers/driver_orb.h"
#include "tests/app/drivers_tab/drivers_tab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QStandardPaths>

namespace vantrel::testing {
namespace {

using boosttabs::DriverOrb;
using boosttabs::DriverOrbLook;
using boosttabs::driverOrbLook;

// --- The orb's states ---

struct OrbCase {
    const char* name;
    bool running;
    // Fraction from 0 to 1 handed in; ring below is the fraction expected back, which differs when
    // a run stopped short.
    double progress;
    bool done;
    double ring;
    bool accentRing;
    const char* centre;
    const char* caption;
    bool tappable;
};
class OrbLookTest : public ::testing::TestWithParam<OrbCase> {};

// The look is worked out from three plain values, so these cases need no screen.
TEST_P(OrbLookTest, RingCentreCaptionAndTap) {
    const OrbCase& c = GetParam();
    const DriverOrbLook look = driverOrbLook(c.running, c.progress, c.done);
    EXPECT_DOUBLE_EQ(look.ring, c.ring);
    EXPECT_EQ(look.accentRing, c.accentRing);
    EXPECT_EQ(look.centre, QString::fromUtf8(c.centre));
    EXPECT_EQ(look.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(look.tappable, c.tappable);
    // There is no column for animated, because it must equal running in each case.
    EXPECT_EQ(look.animated, c.running);
}

// The centre text cuts the percentage and does not round it: 0.429 is 42.9 percent and reads
// "42%", not "43%". A run that stopped at 0.7 without being done falls back to the ready look,
// with ring 0 and "SCAN", so a stale fraction is not shown. Only the running cases use the accent
// ring and refuse the tap.
INSTANTIATE_TEST_SUITE_P(
    States, OrbLookTest,
    ::testing::Values(
        OrbCase{"ready", false, 0.0, false, 0.0, false, "SCAN", "Cliquez pour analyser", true},
        OrbCase{"runningTruncates", true, 0.429, false, 0.429, true, "42%", "Analyse en cours", false},
        OrbCase{"runningStart", true, 0.05, false, 0.05, true, "5%", "Analyse en cours", false},
        OrbCase{"found", false, 1.0, true, 1.0, false, "100%", "Cliquez pour analyser", true},
        OrbCase{"failedKeepsNoRing", false, 0.7, false, 0.0, false, "SCAN", "Cliquez pour analyser", true}),
    [](const auto& info) { return std::string(info.param.name); });

class DriverAnalysisTest : public DriversTabTest {
protected:
    // The widget, looked up afresh on each call because a tab switch rebuilds it. The inherited
    // orb() gives its animation instead, with state() and loopCount().
    DriverOrb* orbView() const { return screen->findChild<DriverOrb*>(QStringLiteral("driverOrb")); }
    QString status() const {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("driverAnalysisStatus"));
        // A missing label reads as an empty text, so a comparison with the expected status fails
        // instead of crashing.
        return label ? label->text() : QString();
    }
};

TEST_F(DriverAnalysisTest, OpensReadyAndLoadsTheInstalledDriversOnly) {
    // Takes the screen's default delay, and has to be set before openDrivers() opens the screen
    // with it.
    warmUpDelay = BoostScreen::Args{}.warmUpDelay;
    openDrivers();
    // The installed list arrives after the tab opens. Waiting for it first gives the check on
    // scanCalls its meaning: the tab has done its own loading and still asked for no scan.
    VANTREL_EVENTUALLY(module->installedDrivers().size() == 1);
    EXPECT_EQ(engine.scanCalls, 0);  // no analysis starts by itself
    EXPECT_EQ(status(), QStringLiteral("Prêt à vérifier"));
    EXPECT_EQ(orbView()->look(), driverOrbLook(false, 0, false));
    EXPECT_FALSE(visibleNow(QStringLiteral("cancelDriverAnalysisButton")));
    EXPECT_NE(orb()->state(), QAbstractAnimation::Running);
}

TEST_F(DriverAnalysisTest, TapOnTheOrbRunsTheAnalysisWhileTheOrbTurns) {
    openDrivers();
    // The plan keeps a pointer to the gate, so the gate has to live until the scan has passed it.
    Gate scan;
    engine.scans.append(scanPlan({driverRow(QStringLiteral("Intel Wi-Fi"))}, false, &scan,
                                 {{QStringLiteral("Analyse Windows Update..."), 0.3}}));
    tap(orbView());
    VANTREL_EVENTUALLY(engine.scanCalls == 1);
    EXPECT_TRUE(module->driverAnalysisRunning());
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Running);
    // In Qt a loop count of -1 means the animation repeats until it is stopped, which suits a scan
    // of unknown length.
    EXPECT_EQ(orb()->loopCount(), -1);
    EXPECT_TRUE(visibleNow(QStringLiteral("cancelDriverAnalysisButton")));
    tap(orbView());  // a tap while it runs starts nothing
    // Gives a second scan, if the tap had wrongly started one, the time to show up in the count.
    settle();
    EXPECT_EQ(engine.scanCalls, 1);

    scan.open();
    VANTREL_EVENTUALLY(!module->showDriverAnalysisView());
    EXPECT_EQ(status(), QStringLiteral("1 mise à jour trouvée"));
    EXPECT_TRUE(module->driverAnalysisDone());
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Stopped);
    // The module leaves the analysis view first and the cards are built afterwards, so they are
    // counted only after this.
    settle();
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("driverUpdateCard")).size(), 1);
}

TEST_F(DriverAnalysisTest, ProgressReportsMoveTheRingAndTheStatus) {
    openDrivers();
    Gate scan;
    engine.scans.append(scanPlan({}, false, &scan, {{QStringLiteral("Recherche NVIDIA..."), 0.45}}));
    // Calling the module directly gives a handle on the run, which await() below uses to wait for
    // its very end.
    auto running = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(engine.scanCalls == 1);
    EXPECT_EQ(status(), QStringLiteral("Initialisation du scan..."));
    // A run starts at 5 percent, before the scan has reported anything; the scripted 0.45 is still
    // behind the gate.
    EXPECT_EQ(orbView()->look().centre, QStringLiteral("5%"));
    // The progress arrives with the hold's release, before the scan's end is applied.
    QObject::connect(module, &BoostTabModule::changed, module, [this] {
        // The status of the scan is soon replaced by the result text, so it is logged at each
        // change while the run lasts. Reading it after await() would be too late.
        if (module->driverAnalysisRunning()) log << QStringLiteral("seen ") + status();
    });
    scan.open();
    await(std::move(running));
    EXPECT_TRUE(log.contains(QStringLiteral("seen Recherche NVIDIA...")));
    // No update: a full ring and the text that says so, then the notice.
    EXPECT_EQ(status(), QStringLiteral("Aucun pilote prioritaire à mettre à jour."));
    settle();
    EXPECT_TRUE(visibleNow(QStringLiteral("driversUpToDateNotice")));
    EXPECT_FALSE(visibleNow(QStringLiteral("driversInstallAllButton")));
}

// Two is the smallest count that takes the plural; the single row of the test above covers the
// singular.
TEST_F(DriverAnalysisTest, TwoUpdatesReadInThePlural) {
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    EXPECT_EQ(module->driverAnalysisStatus(), QStringLiteral("2 mises à jour trouvées"));
    EXPECT_EQ(module->driverUpdates().size(), 2);
}

// A source that could not be read beside others that gave rows was dropped without a word: the list
// read as the whole answer.
TEST_F(DriverAnalysisTest, RowsFoundWhileASourceWentUnreadSayTheAnalysisIsIncomplete) {
    openDrivers();
    ScanPlan plan = scanPlan({driverRow(QStringLiteral("A"))});
    // One row and one unread source together: the status gives the count of updates first, then
    // the count of failed reads.
    plan.unread = {QStringLiteral("NVIDIA : Le nom distant n'a pas pu être résolu")};
    engine.scans.append(plan);
    await(module->_checkDriverUpdates());
    EXPECT_EQ(module->driverAnalysisStatus(),
              QStringLiteral("1 mise à jour trouvée. Analyse incomplète : 1 lecture(s) impossible(s)"));
    // Unread sources do not make the run a failed one when another source gave rows; the list is
    // still shown.
    EXPECT_FALSE(module->driverAnalysisFailed());
    settle();
    // Fatal, because the rest of the test reads a notice that belongs to the list view.
    ASSERT_FALSE(module->showDriverAnalysisView());
    EXPECT_TRUE(visibleNow(QStringLiteral("driversIncompleteNotice")));
    QStringList texts;
    for (QLabel* label :
         screen->findChild<QWidget*>(QStringLiteral("driversIncompleteNotice"))->findChildren<QLabel*>())
        texts << label->text();
    // The labels are joined with a bar, and the expected piece contains none. The heading and the
    // first unread source must therefore stand in one label, separated by a line break.
    EXPECT_THAT(
        texts.join(u'|').toStdString(),
        ::testing::HasSubstr("Analyse incomplète : 1 lecture(s) impossible(s) :\nNVIDIA : Le nom distant"));
    EXPECT_EQ(module->driverUpdates().size(), 1);

    // A complete analysis after it: the notice goes.
    analyse({driverRow(QStringLiteral("A"))});
    // The unread sources belong to one run and are not carried over to the next.
    EXPECT_EQ(module->driverAnalysisStatus(), QStringLiteral("1 mise à jour trouvée"));
    EXPECT_FALSE(visibleNow(QStringLiteral("driversIncompleteNotice")));
}

TEST_F(DriverAnalysisTest, AFailedScanShowsTheFailedStateWithoutASnack) {
    openDrivers();
    // The second argument makes the scripted scan fail.
    engine.scans.append(scanPlan({}, true));
    await(module->_checkDriverUpdates());
    settle();
    // The start's cause is what the user can act on.
    EXPECT_EQ(status(), QStringLiteral("Échec de l'analyse : PowerShell n'a pas pu être lancé (not found)."));
    EXPECT_TRUE(module->driverAnalysisFailed());
    EXPECT_TRUE(module->showDriverAnalysisView());
    EXPECT_FALSE(module->driverAnalysisRunning());
    // The failed orb looks just like the ready one; only the status text and the failed flag tell
    // them apart.
    EXPECT_EQ(orbView()->look(), driverOrbLook(false, 0, false));
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(snack(), QString());
    // The orb offers the analysis again.
    engine.scans.append(scanPlan({driverRow(QStringLiteral("A"))}));
    tap(orbView());
    VANTREL_EVENTUALLY(!module->showDriverAnalysisView());
}

// Two gates let the runs end in the reverse order of their start, which is the case where a late
// result could overwrite a newer one.
TEST_F(DriverAnalysisTest, CancelThenStartAgainDropsTheFirstRunsLateWork) {
    openDrivers();
    Gate first;
    Gate second;
    engine.scans.append(scanPlan({driverRow(QStringLiteral("Stale row"))}, false, &first,
                                 {{QStringLiteral("Recherche obsolète..."), 0.9}}));
    engine.scans.append(scanPlan({driverRow(QStringLiteral("Fresh row"))}, false, &second,
                                 {{QStringLiteral("Recherche Intel..."), 0.6}}));
    auto firstRun = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(engine.scanCalls == 1);

    // The cancel happens while the first scan is still held, so that scan has yet to deliver its
    // progress and its row.
    tap(visibleNow(QStringLiteral("cancelDriverAnalysisButton")));
    EXPECT_EQ(status(), QStringLiteral("Analyse annulée"));
    EXPECT_EQ(snack(), QStringLiteral("Analyse annulée"));
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(orbView()->look(), driverOrbLook(false, 0, false));

    auto secondRun = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(engine.scanCalls == 2);
    second.open();
    // The second run must be done before the first gate opens, otherwise the first scan would not
    // be the late one.
    VANTREL_EVENTUALLY(module->driverAnalysisDone());
    // The first scan ends late, with progress and a result of its own: neither reaches the tab.
    first.open();
    await(std::move(firstRun));
    await(std::move(secondRun));
    settle();
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(module->driverUpdates().size(), 1);
    EXPECT_EQ(module->driverUpdates().first()->name, QStringLiteral("Fresh row"));
    EXPECT_EQ(module->driverAnalysisStatus(), QStringLiteral("1 mise à jour trouvée"));
    // The cancelled scan reports 0.9 when released; a value below 1.0 here would mean its report
    // got through.
    EXPECT_DOUBLE_EQ(module->driverAnalysisProgress(), 1.0);
    EXPECT_FALSE(module->showDriverAnalysisView());
}

// The orb turns only while a scan runs: every way an analysis ends stops it.
struct EndCase {
    const char* name;
    bool fails;
    bool cancel;
};
// The fixture is already a gtest Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class OrbStopsTest : public DriverAnalysisTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(OrbStopsTest, InEveryEndState) {
    openDrivers();
    Gate hold;
    engine.scans.append(scanPlan({driverRow(QStringLiteral("A"))}, GetParam().fails, &hold));
    auto run = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(engine.scanCalls == 1);
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Running);
    if (GetParam().cancel) module->_cancelDriverAnalysis();
    // Opened in the cancelled case too, since the held scan has to return before the run can be
    // awaited.
    hold.open();
    await(std::move(run));
    settle();
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Stopped);
    // The animation and the look are separate, so both are checked.
    EXPECT_FALSE(orbView()->look().animated);
}

INSTANTIATE_TEST_SUITE_P(Ends, OrbStopsTest,
                         ::testing::Values(EndCase{"found", false, false}, EndCase{"failed", true, false},
                                           EndCase{"cancelled", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverAnalysisTest, NewAnalysisReturnsToTheOrbAndEmptiesTheList) {
    analyse({driverRow(QStringLiteral("A"))});
    Gate hold;
    // Holding the second scan keeps the tab in the running state, which shows that the old rows go
    // at the start of a run and not at its end.
    engine.scans.append(scanPlan({}, false, &hold));
    tap(shown(QStringLiteral("driversNewAnalysisButton")));
    // The count is 2 because analyse() has already used one scan.
    VANTREL_EVENTUALLY(engine.scanCalls == 2);
    settle();
    EXPECT_TRUE(module->driverUpdates().isEmpty());
    EXPECT_TRUE(visibleNow(QStringLiteral("driverOrb")));
    EXPECT_FALSE(visibleNow(QStringLiteral("driverUpdateCard")));
    // Lets the held scan finish rather than leaving it waiting when the test ends.
    hold.open();
}

TEST_F(DriverAnalysisTest, TheStateOutlivesASwitchToAnotherTab) {
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    await(screen->_selectTab(kOverviewTab));
    settle();
    // The tab's widgets are gone at this point. No new scan is queued, so the two cards found
    // after the return are rebuilt from what the module kept.
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("driversTab")));
    await(screen->_selectTab(kDriversTab));
    settle();
    EXPECT_EQ(screen->findChildren<QWidget*>(QStringLiteral("driverUpdateCard")).size(), 2);
}

TEST_F(DriverAnalysisTest, ClosingTheScreenDuringAScanDropsItsEnd) {
    openDrivers();
    Gate hold;
    engine.scans.append(
        scanPlan({driverRow(QStringLiteral("A"))}, false, &hold, {{QStringLiteral("x"), 0.5}}));
    auto run = module->_checkDriverUpdates();
    VANTREL_EVENTUALLY(engine.scanCalls == 1);
    // The module goes with the screen while its run is still waiting at the gate, so the scan's
    // end finds neither.
    screen.reset();
    EXPECT_TRUE(module.isNull());
    hold.open();
    await(std::move(run));  // ends quietly, touching nothing
}

// As a new user would try it on Linux: the real engine, no PowerShell, the analysis fails.
TEST_F(DriverAnalysisTest, OnLinuxTheRealAnalysisEndsFailed) {
    if (!QStandardPaths::findExecutable(QStringLiteral("powershell")).isEmpty() ||
        !QStandardPaths::findExecutable(QStringLiteral("pwsh")).isEmpty())
        GTEST_SKIP() << "PowerShell is installed here";
    // Replaces the module factory before open() uses it. The test keeps a plain pointer, as
    // ownership passes to the caller with the returned unique_ptr.
    tabModules = {[this](const BoostModuleContext& context) -> std::unique_ptr<BoostTabModule> {
        auto made = std::make_unique<DriversModule>(context, boosttabs::DriverTabServices::live(), timings);
        module = made.get();
        return made;
    }};
    open({kDriversTab, std::nullopt, {}});
    screen->show();
    tap(screen->findChild<DriverOrb*>(QStringLiteral("driverOrb")));
    // The cause in brackets comes from a real attempt to start the program, unlike the scripted
    // "not found" above. No gate controls this run, so the wait is given its own limit.
    VANTREL_EVENTUALLY_WITHIN(module->driverAnalysisStatus() ==
                                  QStringLiteral("Échec de l'analyse : PowerShell n'a pas pu être lancé (le "
                                                 "programme est introuvable)."),
                              20000);
    EXPECT_EQ(orb()->state(), QAbstractAnimation::Stopped);
}

}  // namespace
}  // namespace vantrel::testing
