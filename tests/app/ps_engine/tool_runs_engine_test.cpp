// The Windows tools of the maintenance run (Defender, the disk check, a drive's optimisation), run for
// real under PowerShell 7: a tool that failed is a failed run whatever it printed. (The settings
// switches: optimiser_families_engine_test.cpp.)
#include "app/services/boost/large_files.h"
#include "app/services/boost/upkeep.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace tool_runs_engine {

namespace BS = BoostService;
using ::testing::HasSubstr;

// Each test scripts the harness's PowerShell through ps, then awaits one BoostService call and
// checks ok, error or output, and often the commands that ran.
class ToolRuns : public EngineTest {
protected:
    // The rule sets a command and an error but no match, so it isn't tied to particular arguments.
    // It must be added before the call it is meant to break.
    void failing(const QString& command, const QString& message) {
        ToolRule rule;
        rule.command = command;
        rule.error = message;
        ps->on(rule);
    }
};

// --- Defender ---

TEST_F(ToolRuns, DefenderSucceedsWhenItsCmdletReturned) {
    // No rule is set here: success must come from the cmdlet having returned, since no output is
    // supplied to judge by.
    const ToolRun update = await(BS::updateDefenderSignatures());
    EXPECT_TRUE(update.ok) << update.error.toStdString();
    const ToolRun scan = await(BS::runDefenderQuickScan());
    EXPECT_TRUE(scan.ok) << scan.error.toStdString();
    const QStringList scans = ps->callsOf(QStringLiteral("Start-MpScan"));
    // A fatal check, because scans[0] below is out of range on an empty list.
    ASSERT_EQ(scans.size(), 1);
    EXPECT_THAT(scans[0].toStdString(), HasSubstr("QuickScan"));
}

TEST_F(ToolRuns, ADefenderErrorFailsWithDefendersMessage) {
    // The accented text also checks that the message survives the trip from PowerShell back to
    // QString unharmed.
    failing(QStringLiteral("Update-MpSignature"), QStringLiteral("Le service Defender est arrêté."));
    failing(QStringLiteral("Start-MpScan"), QStringLiteral("Analyse impossible"));
    const ToolRun update = await(BS::updateDefenderSignatures());
    EXPECT_FALSE(update.ok);
    EXPECT_THAT(update.error.toStdString(), HasSubstr("Le service Defender est arrêté."));
    EXPECT_FALSE(await(BS::runDefenderQuickScan()).ok);
}

// --- The disk check and the system file checker, elevated ---

TEST_F(ToolRuns, TheDiskCheckGivesChkdsksOutputThroughTheElevatedRun) {
    // Only a chkdsk call matching /scan gets this text.
    ps->answer(QStringLiteral("chkdsk"), QStringLiteral("/scan"),
               {QStringLiteral("Windows a analysé le système de fichiers et n'a trouvé aucun problème.")});
    const ToolRun check = await(BS::runDiskCheck());
    ASSERT_TRUE(check.ok) << check.error.toStdString();
    EXPECT_THAT(check.output.toStdString(), HasSubstr("aucun problème"));
    // ElementsAre compares the whole list, so a second chkdsk run or one extra argument fails the
    // test.
    EXPECT_THAT(ps->callsOf(QStringLiteral("chkdsk")), ::testing::ElementsAre("chkdsk C: /scan"));
}

TEST_F(ToolRuns, ARefusedPromptIsAFailedToolRunNotItsText) {
    ps->declineElevation();
    // This text reads like a good result. It is planted so that a run judged by its output would
    // wrongly pass.
    ps->answer(QStringLiteral("sfc"), {}, {QStringLiteral("did not find any integrity violations")});
    const ToolRun repair = await(BS::runSystemFileRepair());
    EXPECT_FALSE(repair.ok);
    EXPECT_FALSE(repair.error.isEmpty());
    // With the prompt declined, sfc must not have started at all.
    EXPECT_TRUE(ps->callsOf(QStringLiteral("sfc")).isEmpty());
}

// --- One drive's optimisation ---

TEST_F(ToolRuns, ADriveOptimisationSucceedsOnlyWhenOptimizeVolumeReturned) {
    const ToolRun done = await(BS::optimizeDrive(QStringLiteral("D:")));
    EXPECT_TRUE(done.ok) << done.error.toStdString();
    const QStringList optimised = ps->callsOf(QStringLiteral("Optimize-Volume"));
    ASSERT_EQ(optimised.size(), 1);
    EXPECT_THAT(optimised[0].toStdString(), HasSubstr("-DriveLetter D"));

    // Added after the first run succeeded, so the same call on the same drive now fails and only
    // the cmdlet's error can explain the difference.
    failing(QStringLiteral("Optimize-Volume"),
            QStringLiteral("Le volume ne prend pas en charge l'optimisation."));
    const ToolRun failed = await(BS::optimizeDrive(QStringLiteral("D:")));
    EXPECT_FALSE(failed.ok);
    EXPECT_THAT(failed.error.toStdString(), HasSubstr("ne prend pas en charge"));
}

}  // namespace tool_runs_engine
}  // namespace vantrel::testing
