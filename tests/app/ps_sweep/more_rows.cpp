// Start-up entries, the icon cache, the restart and the administrators check.
#include "app/services/boost/cleaners.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/startup_entries.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace more_rows {

namespace BS = BoostService;

// Registry paths spelled with a bare HKCU root, as runValue() hands them to the test's registry.
// runValueEntry() names the same two keys in PowerShell's drive form, HKCU:\, so a change to one
// spelling needs the same change in the other.
const QString kRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApproved =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

// The entry given to the disable and enable calls. Its name, command and key paths repeat what
// runValue() writes, so that the entry describes a value that exists in the row's registry.
StartupEntry runValueEntry() {
    StartupEntry entry;
    entry.name = QStringLiteral("Lanceur");
    // The inner quotes belong to the stored command: they keep the program's path apart from the
    // --tray argument.
    entry.command = QStringLiteral("\"C:\\Lanceur\\lanceur.exe\" --tray");
    entry.location = QStringLiteral("Utilisateur");
    entry.canToggle = true;
    entry.runKeyPath = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    entry.approvedKeyPath =
        QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return entry;
}

// Writes the Run value, then creates the approval key with no value in it. Both toggle rows
// therefore begin with an entry for which no on or off state has been recorded.
void runValue(RealPowerShell& ps) {
    ps.setValue(kRun, QStringLiteral("Lanceur"), "\"C:\\Lanceur\\lanceur.exe\" --tray");
    ps.addKey(kApproved);
}

// This account holds the administrators' role.
void administrator(RealPowerShell& ps) {
    // The anchors hold the match to the whole word, so a longer role name containing
    // "Administrator" would not get this answer.
    ps.answer(QStringLiteral("WindowsPrincipal.IsInRole"), QStringLiteral("^Administrator$"),
              {QStringLiteral("True")});
}

// Reports a reading, so an exception becomes unread rather than failed.
Outcome listing(RealPowerShell&) {
    try {
        const BS::StartupListing l = await(BS::getStartupEntries());
        // An incomplete listing is unread even if some entries came back, and names the sources
        // that were missed. A complete one with a single entry gives "1 entries".
        return l.complete() ? Outcome::done(std::to_string(l.entries.size()) + " entries")
                            : Outcome::unread(text(l.unreadSources.join(QStringLiteral(", "))));
    } catch (const std::exception& e) {
        return Outcome::unread(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    More, Sweep,
    ::testing::Values(
        Row{"StartupEntries", "getStartupEntries", runValue, listing},
        Row{"StartupEntryOff", "disableStartupEntry", runValue,
            writeBool([] { return BS::disableStartupEntry(runValueEntry()); })},
        Row{"StartupEntryOn", "enableStartupEntry", runValue,
            writeBool([] { return BS::enableStartupEntry(runValueEntry()); })},
        Row{"IconCache", "clearIconCache", noWorld, writeRaises([] { return BS::clearIconCache(); })},
        Row{"RestartNow", "restartComputerNow", noWorld, writeBool([] { return BS::restartComputerNow(); })},
        Row{"AdminCheck", "isRunningAsAdmin", administrator,
            readingBool([] { return BS::isRunningAsAdmin(); })},
        Row{"AdminCheckWithin", "isRunningAsAdminWithin", administrator,
            readingBool([] { return BS::isRunningAsAdminWithin(std::chrono::seconds(60)); })}),
    rowName);

}  // namespace more_rows
}  // namespace vantrel::testing::sweep
