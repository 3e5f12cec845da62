// Inventories and listings: installed programs, drivers, winget's upgrades, leftovers of a program.
#include "app/models/gpu_presets.h"
#include "app/models/installed_app_info.h"
#include "app/models/residual_scan_result.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/uninstall.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QDir>

namespace vantrel::testing::sweep {
namespace readings_rows {

namespace BS = BoostService;

// A single per-user uninstall key holding nothing but a DisplayName, so the inventory has to cope
// with a program that gives no version, publisher or uninstall command.
void oneProgram(RealPowerShell& ps) {
    ps.setValue(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Outil"),
                QStringLiteral("DisplayName"), "Outil");
}

// One signed driver, returned as an array of one. The doubled backslash in DeviceID is JSON
// escaping inside a raw string: the value read is PCI\1.
void drivers(RealPowerShell& ps) {
    cmdletAnswers(
        ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"),
        QStringLiteral(
            R"([{"DeviceName":"Realtek PCIe GbE","DriverVersion":"10.68.0.1","Manufacturer":"Realtek","DriverDate":"2023-05-04T00:00:00","DeviceClass":"NET","InfName":"oem3.inf","DeviceID":"PCI\\1"}])"));
}

// Mimics the table winget prints on a French Windows: translated headers, a rule of dashes, one
// upgrade and a closing count that is not a program.
void wingetTable(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("winget");
    // The spacing matters: each value starts under its header, at columns 0, 17, 36, 45 and 57.
    // "Mozilla Firefox" contains a space, so cutting the row at every blank would split the name.
    // Keep the columns aligned when editing a line.
    rule.out = {QStringLiteral("Nom              ID                 Version  Disponible  Source"),
                QStringLiteral("-----------------------------------------------------------------"),
                QStringLiteral("Mozilla Firefox  Mozilla.Firefox    120.0.1  121.0       winget"),
                QStringLiteral("1 mises à niveau disponibles.")};
    ps.on(rule);
}

// The program whose leftovers are searched for. Only its id and name are set, and the name must
// stay the start of the folder made in leftoverWorld().
InstalledAppInfo game() {
    InstalledAppInfo app;
    app.id = QStringLiteral("JeuTest|HKLM");
    app.name = QStringLiteral("JeuTest");
    return app;
}

// Sets up one folder whose name starts with the program's but goes on with "Studio", so it is not
// an exact match. The only service listed has nothing in common with the program.
void leftoverWorld(RealPowerShell& ps) {
    QDir().mkpath(ps.programData() + QStringLiteral("/JeuTest Studio"));
    cmdletAnswers(
        ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"),
        QStringLiteral(
            R"([{"Name":"Spooler","DisplayName":"Spouleur","PathName":"C:\\Windows\\spoolsv.exe"}])"));
}

// Reports the size alone, so an empty list gives "0 items" and is not treated as unread here. The
// leftovers row reuses it on the result's dirs.
template <typename T>
std::string count(const QList<T>& list) {
    return std::to_string(list.size()) + " items";
}

// The leftovers row passes game() both as the program to scan for and as the only member of the
// list beside it. Its formatter counts dirs alone, so anything else the scan finds does not show
// in the outcome.
INSTANTIATE_TEST_SUITE_P(
    Readings, Sweep,
    ::testing::Values(
        Row{"InstalledApps", "getInstalledApps", oneProgram,
            reading<QList<InstalledAppInfo>>([] { return BS::getInstalledApps(); }, count<InstalledAppInfo>)},
        Row{"InstalledDrivers", "getInstalledDrivers", drivers,
            reading<QList<DriverInfo>>([] { return BS::getInstalledDrivers(); }, count<DriverInfo>)},
        Row{"WingetUpdates", "getWingetUpdates", wingetTable,
            reading<QList<AppUpdateInfo>>([] { return BS::getWingetUpdates(); }, count<AppUpdateInfo>)},
        Row{"GpuDetection", "getNvidiaGpuSupport",
            [](RealPowerShell& ps) {
                cmdletAnswers(ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_VideoController"),
                              QStringLiteral(R"({"Name":"NVIDIA GeForce RTX 4070"})"));
            },
            [](RealPowerShell&) {
                const NvidiaGpuSupportInfo gpu = await(BS::getNvidiaGpuSupport());
                // This probe carries its failure in the result, and failure is dereferenced only
                // on the unreadable() branch. There is no try here, so an exception would leave
                // the lambda.
                return gpu.unreadable() ? Outcome::unread(text(*gpu.failure))
                                        : Outcome::done(text(gpu.primaryLabel()));
            }},
        Row{"Leftovers", "scanResidualFiles", leftoverWorld,
            reading<ResidualScanResult>([] { return BS::scanResidualFiles(game(), {game()}); },
                                        [](const ResidualScanResult& r) { return count(r.dirs); })}),
    rowName);

}  // namespace readings_rows
}  // namespace vantrel::testing::sweep
