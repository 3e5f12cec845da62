// Removing a program: its uninstaller, the check that it is gone, and the removal of its leftovers.
#include "app/models/installed_app_info.h"
#include "app/models/residual_scan_result.h"
#include "app/services/boost/uninstall.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QDir>
#include <QFile>

namespace vantrel::testing::sweep {
namespace uninstall_rows {

namespace BS = BoostService;

// Runs a program's removal against a RealPowerShell world: launching the uninstaller, checking
// that the program is gone and clearing what it left behind. Each Row pairs a setup, which puts
// keys, files and tool answers in that world, with a function that calls the service and turns its
// result into an Outcome. The setups and the calls are tied only by the names and paths they both
// spell out, so a key, folder or service renamed on one side must be renamed on the other.
const QString kUninstallKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JeuRetire");
// Written in reg.exe's form; leftoverScan() names the same key as a PowerShell drive path, with a
// colon after HKCU.
const QString kLeftoverKey = QStringLiteral("HKCU\\Software\\JeuRetire");

// The polls between checks return at once.
void noWaits(RealPowerShell& ps) {
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
}

// A program known by its uninstall key, whose uninstaller removes that key.
InstalledAppInfo program() {
    InstalledAppInfo app;
    app.id = QStringLiteral("JeuRetire|HKCU");
    app.name = QStringLiteral("JeuRetire");
    app.registryPath =
        QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JeuRetire");
    // The quotes keep the key a single argument, and /f stops reg.exe from waiting for a
    // confirmation.
    app.uninstallCommand = QStringLiteral("reg.exe delete \"") + kUninstallKey + QStringLiteral("\" /f");
    return app;
}

void installed(RealPowerShell& ps) {
    ps.setValue(kUninstallKey, QStringLiteral("DisplayName"), "JeuRetire");
    noWaits(ps);
}

// Gone: neither its key nor its folder is there.
void removed(RealPowerShell& ps) {
    // Only the parent key exists, so a look for the program's own key finds it absent below a
    // parent that can be read.
    ps.addKey(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
}

InstalledAppInfo removedProgram(RealPowerShell& ps) {
    InstalledAppInfo app = program();
    // No setup creates this folder, so the check has a location to look at and finds nothing
    // there.
    app.installLocation = ps.home().root() + QStringLiteral("/Games/JeuRetire");
    return app;
}

// A leftover of each kind: a temporary file, a folder, a key and the program's service.
void leftovers(RealPowerShell& ps) {
    QDir().mkpath(ps.home().root() + QStringLiteral("/Temp"));
    QFile log(ps.home().root() + QStringLiteral("/Temp/jeuretire.log"));
    if (log.open(QIODevice::WriteOnly)) log.write("journal");
    QDir().mkpath(ps.programData() + QStringLiteral("/JeuRetire/cache"));
    ps.setValue(kLeftoverKey, QStringLiteral("Langue"), "fr");
    ToolRule sc;
    sc.command = QStringLiteral("sc");
    sc.match = QStringLiteral("^delete ");
    sc.out = {QStringLiteral("[SC] DeleteService SUCCESS")};
    ps.on(sc);
    // Deleted, the service is no longer known.
    ToolRule gone;
    gone.command = QStringLiteral("Get-Service");
    gone.error = QStringLiteral("Cannot find any service with service name 'JeuRetireSvc'.");
    gone.category = QStringLiteral("ObjectNotFound");
    // Lets the row pass whether or not the cleaning asks for the service again after deleting it.
    gone.mayGoUnused = true;
    ps.on(gone);
}

ResidualScanResult leftoverScan(RealPowerShell& ps) {
    // One entry for each leftover made above. The folder listed is the parent of the cache folder,
    // so it is not empty when its removal is tried.
    return {{ps.home().root() + QStringLiteral("/Temp/jeuretire.log")},
            {ps.programData() + QStringLiteral("/JeuRetire")},
            {QStringLiteral("HKCU:\\Software\\JeuRetire")},
            {QStringLiteral("JeuRetireSvc")}};
}

Outcome cleaning(RealPowerShell& ps) {
    const ResidualScanResult scan = leftoverScan(ps);
    const ResidualCleanResult r = await(BS::cleanResidualFiles(scan));
    // Both conditions must hold: the count matches the scan and the result calls itself complete.
    // One leftover still there gives a partial outcome with the reasons joined by " | ".
    if (r.removed == scan.totalCount() && r.complete()) return Outcome::done(std::to_string(r.removed));
    return Outcome::partial(text(r.reasons.join(QStringLiteral(" | "))));
}

Outcome goneCheck(RealPowerShell& ps) {
    try {
        // Either answer is a finished check, so both are done and only the text differs; an
        // exception alone means that the check could not be read.
        return await(BS::isAppActuallyGone(removedProgram(ps))) ? Outcome::done("gone")
                                                                : Outcome::done("still there");
    } catch (const std::exception& e) {
        return Outcome::unread(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(Uninstall, Sweep,
                         ::testing::Values(Row{"UninstallRun", "launchUninstall", installed,
                                               writeBool([] { return BS::launchUninstall(program()); })},
                                           Row{"UninstallGone", "isAppActuallyGone", removed, goneCheck},
                                           Row{"LeftoversRemoved", "cleanResidualFiles", leftovers,
                                               cleaning}),
                         rowName);

}  // namespace uninstall_rows
}  // namespace vantrel::testing::sweep
