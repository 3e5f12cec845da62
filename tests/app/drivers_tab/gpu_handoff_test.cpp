/*
 * Drives graphics driver installs through a real drivers module over a fake engine and a fake
 * window, and checks the order of what they leave behind. The saved tab and pending message are
 * written first, then the window hides, the installer runs, the window returns, and a delayed
 * follow-up clears the keys and reports. The engine, the window and the settings all write to one
 * shared log, so a single list can prove the order across them. Cases set their timings before
 * analyse(), because that call opens the screen and builds the module with them. Gates hold an
 * installer open while a case looks at the state in between.
 */
#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "tests/app/drivers_tab/drivers_tab_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// Settings keys as the module writes them. They are spelled out here, so renaming a key in the
// module makes these tests fail.
const QString kSavedTab = QStringLiteral("gpu_recovery_saved_tab");
const QString kPending = QStringLiteral("driver_recovery_pending_message");

class GpuHandOffTest : public DriversTabTest {
protected:
    // Installs one row through the run itself, as "Installer" does after its question.
    DriverInstallResult runInstall(const QString& name, int batch = 1) {
        // Returns when the install task ends, which is before its follow-up: the final row text,
        // the report and the clearing of the saved tab come timings.followUp later. Checks on
        // those must wait.
        return await(module->_runDriverInstall(row(name), true, batch));
    }
    // Builds the expected text with the module's own function, so the cases check where the
    // message goes and not its wording. The batch size is part of the input: use 2 for a row
    // installed in a batch of two.
    QString pendingText(const DriverUpdateInfo& r, int batch = 1) const {
        return boosttabs::_driverRecoverySuccessMessage(batch, r);
    }
    // The settings writes as "key=value", none written as "key=<none>".
    QStringList writes() const {
        QStringList out;
        for (const auto& [key, value] : env.settingWrites)
            out << key + QLatin1Char('=') + (value.isNull() ? QStringLiteral("<none>") : value.toString());
        return out;
    }
    // Everything but the engine's loads and the tab switch, for ordering checks.
    QStringList handOffLog() const {
        QStringList out;
        for (const QString& line : log) {
            // A list of prefixes to keep: a new kind of log line stays out of the ordering checks
            // until its prefix is added here.
            if (line.startsWith(QLatin1String("env:setting")) || line.startsWith(QLatin1String("env:flag")) ||
                line.startsWith(QLatin1String("window:")) ||
                line.startsWith(QLatin1String("engine:install")) || line.startsWith(QLatin1String("dialog")))
                out << line;
        }
        return out;
    }
    // Marks in the log when the success report opens, then closes it.
    void closeReportWhenShown() {
        // The fake window only logs its calls, so the real screen stays visible throughout an
        // install and the report can be found even between a logged hide and show.
        auto* text = shown<QLabel>(QStringLiteral("gpuInstallSuccessText"));
        // A failed ASSERT leaves this helper only; the calling test goes on with its own checks.
        ASSERT_TRUE(text);
        // Logged by the test itself, since the report writes no line of its own. This gives the
        // dialog a place in the order that handOffLog() returns.
        log << QStringLiteral("dialog ") + text->text();
        ASSERT_TRUE(press(QStringLiteral("gpuInstallSuccessOk")));
    }
};

TEST_F(GpuHandOffTest, KeysFirstThenTheWindowGoesAndComesBackThenTheReport) {
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    analyse({gpu});
    // Opening the screen and running the analysis may write settings and log lines too; both
    // records are emptied so that the lists below start with the install.
    env.settingWrites.clear();
    clearLog();
    const DriverInstallResult result = runInstall(gpu.name);
    EXPECT_TRUE(result.ok);
    // The follow-up has not run yet: the installer has succeeded, but the row still counts as
    // installing until the report phase.
    EXPECT_EQ(row(gpu.name)->progressText, QStringLiteral("Finalisation du pilote..."));
    EXPECT_TRUE(row(gpu.name)->isInstalling);
    closeReportWhenShown();
    const QString text = pendingText(gpu);
    // The window starts at 1100x720, so the resize nudge shows as 1101x720 and then 1100x720, one
    // pixel out and back. The process flag is still 1 on both lines, so it is lowered after the
    // last window call. The pending message is emptied before the watchdog's flag goes down, and
    // the saved tab goes last.
    EXPECT_EQ(handOffLog(),
              (QStringList{
                  QStringLiteral("env:setting gpu_recovery_saved_tab=12"),
                  QStringLiteral("env:setting driver_recovery_pending_message=") + text,
                  // The watchdog hears of the installation with the message, before the display goes.
                  QStringLiteral("env:flag driver_install up"), QStringLiteral("window:hide flag=1"),
                  QStringLiteral("engine:install NVIDIA GeForce RTX 3060 flag=1"),
                  QStringLiteral("window:show flag=1"), QStringLiteral("window:focus flag=1"),
                  QStringLiteral("window:size flag=1"), QStringLiteral("window:setSize 1101x720 flag=1"),
                  QStringLiteral("window:setSize 1100x720 flag=1"),
                  QStringLiteral("env:setting driver_recovery_pending_message="),
                  QStringLiteral("env:flag driver_install down"),
                  QStringLiteral("env:setting gpu_recovery_saved_tab="), QStringLiteral("dialog ") + text}));
    // The log prints a removed key as nothing after "=", the same as an empty text. This check on
    // writes() proves that the saved tab was really removed.
    EXPECT_EQ(writes().last(), kSavedTab + QStringLiteral("=<none>"));
    EXPECT_FALSE(isDriverInstallActive());
    EXPECT_EQ(row(gpu.name)->progressText, QStringLiteral("Installé"));
    EXPECT_FALSE(row(gpu.name)->isInstalling);
}

TEST_F(GpuHandOffTest, TheSnackComesBeforeTheWindowHides) {
    // Long enough to look at the state between the snack and the hide; the fixture's usual 1 ms
    // would let the window go too soon.
    timings.beforeHide = 150ms;
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("AMD Radeon RX 7800"));
    analyse({gpu});
    // The task runs at once up to its first wait, so the snack and the raised flag can be checked
    // without awaiting it.
    auto run = module->_runDriverInstall(row(gpu.name), true, 1);
    EXPECT_EQ(snack(),
              QStringLiteral("Installation GPU en cours — l'interface va se masquer momentanément et "
                             "reviendra automatiquement."));
    EXPECT_TRUE(isDriverInstallActive());
    EXPECT_TRUE(lines(QStringLiteral("window:")).isEmpty());
    await(std::move(run));
    closeReportWhenShown();
}

// The flag is raised before the window hides and lowered after it is back, whatever fails on the way.
struct FaultCase {
    const char* name;
    bool installThrows;
    // Compared with the first word of a window call, so "setSize" matches "setSize 1101x720"
    // whatever the size.
    const char* windowThrows;  // "" for none
};
class FlagTest : public GpuHandOffTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FlagTest, IsLoweredInEveryCase) {
    const FaultCase& c = GetParam();
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    engine.installs[gpu.name].throws = c.installThrows;
    // Tests the first character: for "" it is the terminator, and no window call is made to throw.
    if (*c.windowThrows) window->throwOn.insert(QString::fromLatin1(c.windowThrows));
    analyse({gpu});
    const DriverInstallResult result = runInstall(gpu.name);
    EXPECT_FALSE(isDriverInstallActive());
    // Holds for the "hide" case too, because the fake window logs a call before it throws.
    EXPECT_EQ(lines(QStringLiteral("window:hide")), QStringList{QStringLiteral("window:hide flag=1")});
    EXPECT_EQ(lines(QStringLiteral("engine:install")).size(), 1);  // a window fault stops no install
    if (c.installThrows) {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, QStringLiteral("Erreur durant l'installation : installer crashed"));
        // The failed row gets its final text in the follow-up, after runInstall() has returned,
        // hence the wait.
        VANTREL_EVENTUALLY(row(gpu.name)->progressText == QStringLiteral("Échec"));
        EXPECT_EQ(snack(), QStringLiteral("Erreur durant l'installation : installer crashed"));
    } else {
        closeReportWhenShown();
    }
    // The watchdog's flag follows the message: up for the installation, down once it is over.
    EXPECT_EQ(lines(QStringLiteral("env:flag driver_install")).first(),
              QStringLiteral("env:flag driver_install up"));
    // On a success the watchdog's flag goes down in the follow-up, later than the process flag
    // checked above, so its last line has to be waited for.
    VANTREL_EVENTUALLY(lines(QStringLiteral("env:flag driver_install")).last() ==
                       QStringLiteral("env:flag driver_install down"));
}

// In "both" the installer throws first and the window then fails while it is being restored, so
// the flag must survive two faults in one run. The names become part of the test names and must be
// unique, made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, FlagTest,
                         ::testing::Values(FaultCase{"none", false, ""}, FaultCase{"installer", true, ""},
                                           FaultCase{"hide", false, "hide"}, FaultCase{"show", false, "show"},
                                           FaultCase{"size", false, "size"},
                                           FaultCase{"both", true, "setSize"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Timed texts of a row: in order while the installer works, never after it returned.
TEST_F(GpuHandOffTest, TimedStagesShowWhileTheInstallerWorks) {
    timings.stageDownloading = 20ms;
    timings.stageInstalling = 40ms;
    timings.stageStillWorking = 60ms;
    Gate hold;
    DriverUpdateInfo nvidia = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    engine.installs[nvidia.name].hold = &hold;
    analyse({nvidia});
    QStringList texts;
    // The signal can fire several times for one text, so a text is recorded only when it differs
    // from the last one. The list then holds the sequence of distinct texts.
    const QMetaObject::Connection watch = QObject::connect(module, &BoostTabModule::changed, module, [&] {
        const QString now = row(nvidia.name)->progressText;
        if (texts.isEmpty() || texts.last() != now) texts << now;
    });
    auto run = module->_runDriverInstall(row(nvidia.name), true, 1);
    // The installer is reached after the window hid, and the last timed text comes while it works;
    // on a loaded machine either can take longer than the timers' own delays.
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 1);
    VANTREL_EVENTUALLY(!texts.isEmpty() &&
                       texts.last() ==
                           QStringLiteral("Le package NVIDIA travaille encore en arrière-plan..."));
    hold.open();
    await(std::move(run));
    closeReportWhenShown();
    // The lambda refers to locals of this test, while the module lives until TearDown(); a later
    // signal would reach variables that are gone.
    QObject::disconnect(watch);
    // The first text is set at the start, the next three come from the timers at 20, 40 and 60 ms,
    // and the last two follow the installer's return.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Téléchargement du package..."),
                                  QStringLiteral("Téléchargement en cours..."),
                                  QStringLiteral("Extraction et installation NVIDIA..."),
                                  QStringLiteral("Le package NVIDIA travaille encore en arrière-plan..."),
                                  QStringLiteral("Finalisation du pilote..."), QStringLiteral("Installé")}));
}

struct QuickCase {
    const char* name;
    bool ok;
};
class QuickInstallTest : public GpuHandOffTest, public ::testing::WithParamInterface<QuickCase> {};

TEST_P(QuickInstallTest, StagesNeverOverwriteTheFinalRow) {
    // All three delays are far below the 80 ms waited at the end, so a stage timer still alive
    // after the install would have fired by then.
    timings.stageDownloading = 20ms;
    timings.stageInstalling = 30ms;
    timings.stageStillWorking = 40ms;
    DriverUpdateInfo local = driverRow(QStringLiteral("Realtek Audio"));
    local.updateIdOrUrl.clear();
    // The message is left empty on purpose: the snack expected below is the module's general
    // failure text, used when the installer gives none.
    if (!GetParam().ok)
        engine.installs[local.name].result = {false, false, std::nullopt, std::nullopt, {}, {}};
    // Keeps the installer from finishing before the starting text is checked.
    Gate hold;
    engine.installs[local.name].hold = &hold;
    analyse({local});
    auto run = module->_runDriverInstall(row(local.name), true, 1);
    EXPECT_EQ(row(local.name)->progressText, QStringLiteral("Préparation de l'installation..."));
    hold.open();
    await(std::move(run));
    QTest::qWait(80);
    EXPECT_EQ(row(local.name)->progressText,
              GetParam().ok ? QStringLiteral("Installé") : QStringLiteral("Échec"));
    // A failure puts the progress back to 0 instead of leaving it where the install stopped.
    EXPECT_DOUBLE_EQ(row(local.name)->progress, GetParam().ok ? 1.0 : 0.0);
    if (!GetParam().ok) {
        EXPECT_EQ(snack(), QStringLiteral("Échec de la mise à jour."));
    }
}

INSTANTIATE_TEST_SUITE_P(Outcomes, QuickInstallTest,
                         ::testing::Values(QuickCase{"success", true}, QuickCase{"failure", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed graphics install must not be announced at the next start: its text is cleared as soon as
// the installer returns, even when the screen has gone by then.
TEST_F(GpuHandOffTest, AFailureClearsThePendingTextAfterTheScreenClosed) {
    Gate hold;
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    engine.installs[gpu.name].hold = &hold;
    engine.installs[gpu.name].result = {
        false, false, std::nullopt, 20, QStringLiteral("Échec Windows Update"), {}};
    analyse({gpu});
    auto run = module->_runDriverInstall(row(gpu.name), true, 1);
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 1);
    // Destroys the screen while the install task is still suspended. From here module is no longer
    // usable, and neither are row(), snack() and shown(), so the checks rely on the result, the
    // settings and the log.
    screen.reset();
    env.settingWrites.clear();
    hold.open();
    const DriverInstallResult result = await(std::move(run));
    EXPECT_FALSE(result.ok);
    // Exactly one write: the pending text is emptied, but the saved tab stays, since clearing it
    // belongs to the follow-up, which does not run without the screen.
    EXPECT_EQ(writes(), QStringList{kPending + QLatin1Char('=')});
    EXPECT_FALSE(isDriverInstallActive());
    EXPECT_EQ(lines(QStringLiteral("window:show")).size(), 1);  // the window comes back all the same
}

TEST_F(GpuHandOffTest, AFailureWhileShownClearsAtOnceThenReportsAfterTheWait) {
    // Wide enough to separate what happens when the installer returns from what waits for the
    // follow-up.
    timings.followUp = 200ms;
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    // The two numbers are the download and install codes, which the snack appends to the message
    // as "(download=4, install=5)".
    engine.installs[gpu.name].result = {false, false, 4, 5, QStringLiteral("Téléchargement refusé"), {}};
    analyse({gpu});
    env.settingWrites.clear();
    runInstall(gpu.name);
    // The third write is already there when the run returns, with no wait; the saved tab is not
    // yet removed.
    EXPECT_EQ(writes(),
              (QStringList{kSavedTab + QStringLiteral("=12"), kPending + QLatin1Char('=') + pendingText(gpu),
                           kPending + QLatin1Char('=')}));
    EXPECT_EQ(row(gpu.name)->progressText, QStringLiteral("Finalisation du pilote..."));
    VANTREL_EVENTUALLY(row(gpu.name)->progressText == QStringLiteral("Échec"));
    EXPECT_EQ(snack(), QStringLiteral("Téléchargement refusé (download=4, install=5)"));
    EXPECT_EQ(writes().last(), kSavedTab + QStringLiteral("=<none>"));
    // Gives a wrongly opened success report time to appear before its absence is checked.
    settle();
    EXPECT_FALSE(visibleNow(QStringLiteral("gpuInstallSuccessDialog")));
}

TEST_F(GpuHandOffTest, AScreenClosedBeforeTheFollowUpLeavesTheKeysOfASuccess) {
    timings.followUp = 100ms;
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    analyse({gpu});
    runInstall(gpu.name);
    screen.reset();
    // Twice the follow-up delay, so a follow-up that outlived the screen would have shown itself
    // by now.
    QTest::qWait(200);
    // A success clears its message in the follow-up, unlike a failure. With the screen gone first,
    // the text stays stored for the next start to announce.
    EXPECT_EQ(writes().last(), kPending + QLatin1Char('=') + pendingText(gpu));
}

// In a batch the next graphics install writes its keys before the previous one's follow-up: that
// follow-up leaves them, and the last one clears them.
TEST_F(GpuHandOffTest, TwoGraphicsUpdatesInABatchKeepTheSecondOnesKeys) {
    // Must outlast the second install's start, so that its keys are written before the first
    // follow-up comes.
    timings.followUp = 150ms;
    const DriverUpdateInfo first = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    const DriverUpdateInfo second = gpuRow(QStringLiteral("AMD Radeon RX 7800"));
    Gate holdSecond;
    engine.installs[second.name].hold = &holdSecond;
    analyse({first, second});
    env.settingWrites.clear();
    auto run = module->_installAllDriverUpdates();
    // The batch asks about a restore point before it installs anything; no install line appears
    // until this is answered.
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 2);
    // The first install's follow-up comes while the second installer still runs.
    closeReportWhenShown();
    // Still four writes after the first report has closed: its follow-up removed neither key, as
    // both now belong to the second install.
    EXPECT_EQ(writes(),
              (QStringList{
                  kSavedTab + QStringLiteral("=12"), kPending + QLatin1Char('=') + pendingText(first, 2),
                  kSavedTab + QStringLiteral("=12"), kPending + QLatin1Char('=') + pendingText(second, 2)}));
    holdSecond.open();
    await(std::move(run));
    closeReportWhenShown();
    // Skips the four writes checked above and leaves those of the second follow-up.
    EXPECT_EQ(writes().mid(4),
              (QStringList{kPending + QLatin1Char('='), kSavedTab + QStringLiteral("=<none>")}));
    EXPECT_TRUE(log.contains(QStringLiteral("dialog ") + pendingText(first, 2)));
    EXPECT_TRUE(log.contains(QStringLiteral("dialog ") + pendingText(second, 2)));
}

TEST_F(GpuHandOffTest, TheSavedTabIsTheTabShownWhenTheInstallStarts) {
    const DriverUpdateInfo gpu = gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060"));
    // Holds an ordinary row at the head of the batch, which leaves time to change tab before the
    // graphics install begins.
    Gate holdFirst;
    engine.installs[QStringLiteral("Intel Chipset")].hold = &holdFirst;
    analyse({driverRow(QStringLiteral("Intel Chipset")), gpu});
    auto run = module->_installAllDriverUpdates();
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 1);
    await(screen->_selectTab(kOverviewTab));
    env.settingWrites.clear();
    holdFirst.open();
    await(std::move(run));
    // The overview tab is 0, where an install started from the drivers tab saves 12. The tab is
    // therefore read when this row's install begins, not when the batch does.
    EXPECT_EQ(writes().first(), kSavedTab + QStringLiteral("=0"));
    closeReportWhenShown();
}

// The start hook of a boost screen opened after a recovery shows the report with its message.
TEST_F(GpuHandOffTest, TheStartHookShowsTheReportWithItsMessage) {
    // Uses the module's real factory, so the fake engine and window play no part here and the
    // fixture's module pointer stays null.
    tabModules = {boosttabs::makeDriversModule};
    int cleared = 0;
    // The message has spaces at both ends to show that the report trims it. The callback counts
    // how often the screen says the message has been dealt with.
    open({kDriversTab, QStringLiteral("  Le pilote X a été mis à jour.  "), [&] { ++cleared; }});
    screen->show();
    auto* text = shown<QLabel>(QStringLiteral("gpuInstallSuccessText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("Le pilote X a été mis à jour."));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("gpuInstallSuccessTitle"))->text(),
              QStringLiteral("Mise à jour GPU finalisée"));
    // Neither a click beside it nor Escape closes it; only "OK" does.
    auto* dialog = shown<QDialog>(QStringLiteral("gpuInstallSuccessDialog"));
    // The point is in the dialog's own coordinates, close to its top left corner and away from the
    // text and button.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(dialog->isVisible());
    // Showing the report is not enough to drop the stored message: it is cleared once the user has
    // pressed the button, so a report never acknowledged is not lost.
    EXPECT_EQ(cleared, 0);
    ASSERT_TRUE(press(QStringLiteral("gpuInstallSuccessOk")));
    VANTREL_EVENTUALLY(cleared == 1);
}

}  // namespace
}  // namespace vantrel::testing
