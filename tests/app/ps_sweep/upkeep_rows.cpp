// The upkeep bundles: every drive's optimisation, the security and privacy bundles, the shortcuts'
// repair and a winget upgrade.
#include "app/services/boost/app_updates.h"
#include "app/services/boost/upkeep.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace upkeep_rows {

namespace BS = BoostService;

// Runs the upkeep actions in small prepared worlds and reduces what they return to an Outcome. The
// setups answer a cmdlet with JSON or add a registry key, while bundle() and counted() wrap a
// service call into the function that a row runs. Both wrappers await the task inside their own
// try block, so an exception becomes a failed outcome with its message.
void volumes(RealPowerShell& ps) {
    cmdletAnswers(
        ps, QStringLiteral("Get-Volume"), {},
        QStringLiteral(
            R"([{"DriveLetter":"C","DriveType":"Fixed"},{"DriveLetter":"D","DriveType":"Fixed"}])"));
}

void hardenedWorld(RealPowerShell& ps) {
    // All three profiles are on and, below, RemoteRegistry is stopped and disabled: the state that
    // a reading made after the hardening should find.
    cmdletAnswers(ps, QStringLiteral("Get-NetFirewallProfile"), {},
                  QStringLiteral(R"([{"Name":"Domain","Enabled":true},{"Name":"Private","Enabled":true},)"
                                 R"({"Name":"Public","Enabled":true}])"));
    cmdletAnswers(ps, QStringLiteral("Get-Service"), {},
                  QStringLiteral(R"({"Name":"RemoteRegistry","Status":"Stopped","StartType":"Disabled"})"));
}

void privacyWorld(RealPowerShell& ps) {
    ps.addKey(QStringLiteral("HKCU\\Software\\Microsoft\\Clipboard"));
}

// Takes a function that makes the task, not the task itself, so nothing starts while the rows are
// being built. The copy captured in the returned function stays valid after this call ends.
std::function<Outcome(RealPowerShell&)> bundle(std::function<QCoro::Task<BS::UpkeepActions>()> run) {
    return [run](RealPowerShell&) {
        try {
            const BS::UpkeepActions a = await(run());
            // An empty failed list is done, even if nothing was done either. With done {A} and
            // failed {B} the outcome is partial and its text is "B"; with failed {B} alone it is
            // failed.
            if (a.failed.isEmpty()) return Outcome::done(text(a.done.join(QStringLiteral(", "))));
            const std::string failed = text(a.failed.join(QStringLiteral(", ")));
            return a.done.isEmpty() ? Outcome::failed(failed) : Outcome::partial(failed);
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// The same wrapping for actions that return a number. Zero is done with the text "0"; only an
// exception makes the row fail.
std::function<Outcome(RealPowerShell&)> counted(std::function<QCoro::Task<int>()> run) {
    return [run](RealPowerShell&) {
        try {
            return Outcome::done(std::to_string(await(run())));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

INSTANTIATE_TEST_SUITE_P(Upkeep, Sweep,
                         ::testing::Values(Row{"OptimizeAllDrives", "optimizeAllDrives", volumes,
                                               counted([] { return BS::optimizeAllDrives(); })},
                                           Row{"SecurityHardening", "applySecurityHardening", hardenedWorld,
                                               bundle([] { return BS::applySecurityHardening(); })},
                                           Row{"PrivacyMaintenance", "applyPrivacyMaintenance", privacyWorld,
                                               bundle([] { return BS::applyPrivacyMaintenance(); })},
                                           Row{"BrokenShortcuts", "repairBrokenShortcuts", noWorld,
                                               counted([] { return BS::repairBrokenShortcuts(); })},
                                           Row{"WingetInstall", "installWingetUpdate", noWorld, writeBool([] {
                                                   return BS::installWingetUpdate(
                                                       QStringLiteral("Mozilla.Firefox"));
                                               })}),
                         rowName);

}  // namespace upkeep_rows
}  // namespace vantrel::testing::sweep
