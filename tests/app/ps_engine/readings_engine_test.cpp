// Readings whose failure used to read as a value, run for real under PowerShell 7: the installed
// programs, the leftover scan, the installed drivers and the driver scanner's sources, and winget's
// upgrade listing. Each gives what Windows answered on the main path, and raises when the cmdlet
// failed, the tool exited with an error or PowerShell could not start: never an empty list, "no
// leftover" or "up to date".
#include "app/models/installed_app_info.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/uninstall.h"
#include "app/services/driver_scanner_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/fake_process_launcher.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace readings_engine {

namespace BS = BoostService;
namespace DS = DriverScannerService;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Readings : public EngineTest {
protected:
    // The reason a reading raised, or the empty text when it did not.
    template <typename T>
    static QString unreadReason(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const BS::ReadingUnavailable& e) {
            return e.why();
        }
        return {};
    }
};

// --- The installed programs ---

// A machine without any program answers an empty JSON list: that, and only that, is "no program".
TEST_F(Readings, AnInventoryOfNothingIsAnEmptyListAndAnUnstartedOneIsNoList) {
    const BS::PsResult r = run(BS::kInstalledAppsScript);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.output.trimmed(), QStringLiteral("[]"));
    EXPECT_THAT(await(BS::getInstalledApps()), IsEmpty());

    // One program alone still comes back as a list.
    const QString key =
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Outil");
    ps->setValue(key, QStringLiteral("DisplayName"), "Outil");
    const QList<InstalledAppInfo> one = await(BS::getInstalledApps());
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].name, QStringLiteral("Outil"));

    FakeProcessLauncher unstartable;
    unstartable.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(unreadReason(BS::getInstalledApps()),
              QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"));
}

// The harness's Get-ChildItem is PowerShell's own: a listing Windows refuses is made by a function of the
// run itself, ahead of the composed script, failing as the registry and file providers fail.
QString listingRefused(const QString& pattern, const QString& message) {
    return QStringLiteral(
               "function Get-ChildItem {\n"
               "  [CmdletBinding()] param([string]$LiteralPath, [string]$Path, [switch]$Directory, "
               "[switch]$File, [switch]$Force)\n"
               "  if (($LiteralPath + $Path) -match '") +
           pattern + QStringLiteral("') { Write-Error -Message '") + message +
           QStringLiteral(
               "' -Category PermissionDenied; return }\n"
               "  Microsoft.PowerShell.Management\\Get-ChildItem @PSBoundParameters\n"
               "}\n");
}

// A listing Windows refused (the users' hives, GOG's games) is a list read in part: no list, its reason
// naming the place. A listing that is not there (no GOG here) is none.
struct InventoryRefusal {
    const char* name;
    const char* refused;  // what the refused listing's path matches
    const char* place;    // what the reason names
};

class InventoryRefusals : public Readings, public ::testing::WithParamInterface<InventoryRefusal> {};

TEST_P(InventoryRefusals, AreNoList) {
    const InventoryRefusal& c = GetParam();
    ps->setValue(QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Outil"),
                 QStringLiteral("DisplayName"), "Outil");
    const BS::PsResult read = run(BS::kInstalledAppsScript);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    const BS::PsResult r = run(listingRefused(QString::fromLatin1(c.refused),
                                              QStringLiteral("Requested registry access is not allowed.")) +
                               BS::kInstalledAppsScript);
    EXPECT_FALSE(r.ok()) << r.output.toStdString();
    EXPECT_THAT(r.error.toStdString(), HasSubstr("Requested registry access is not allowed."));
    EXPECT_THAT(r.error.toStdString(), HasSubstr(c.place));
}

INSTANTIATE_TEST_SUITE_P(Sources, InventoryRefusals,
                         ::testing::Values(InventoryRefusal{"UserHives", "^HKU:", "HKU:"},
                                           InventoryRefusal{"GogGames", "GOG\\.com", "GOG.com"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The leftover scan ---

TEST_F(Readings, TheLeftoverScanFindsWhatIsLeftAndAFailedServiceReadIsNoCleanScan) {
    const QString left = folder(QStringLiteral("ProgramData/JeuTest Studio"));
    file(QStringLiteral("ProgramData/JeuTest Studio/save.dat"), "save");
    folder(QStringLiteral("ProgramData/Autre"));
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"),
           QStringLiteral(
               R"([{"Name":"Spooler","DisplayName":"Spouleur","PathName":"C:\\Windows\\spoolsv.exe"}])"));
    InstalledAppInfo app;
    app.id = QStringLiteral("JeuTest|HKLM");
    app.name = QStringLiteral("JeuTest");
    const ResidualScanResult scan = await(BS::scanResidualFiles(app, {app}));
    const QString dirs = scan.dirs.join(u';');
    EXPECT_EQ(scan.dirs.size(), 1) << dirs.toStdString();
    EXPECT_TRUE(dirs.contains(QStringLiteral("JeuTest Studio"))) << dirs.toStdString();
    EXPECT_THAT(scan.services, IsEmpty());
    EXPECT_TRUE(QFileInfo::exists(left));

    // Windows would not list its services: the scan did not see everything, so it is no reading.
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"), {},
           QStringLiteral("Accès refusé"));
    EXPECT_THAT(unreadReason(BS::scanResidualFiles(app, {app})).toStdString(),
                HasSubstr("la lecture a échoué"));

    FakeProcessLauncher unstartable;
    unstartable.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(unreadReason(BS::scanResidualFiles(app, {app})),
              QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"));
}

// A place Windows would not list may hold what is left: no clean scan, and the place is named. Places
// that are not there (no Programs folder here) hold nothing.
TEST_F(Readings, ALeftoverPlaceWindowsWouldNotListIsNoCleanScan) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"), QStringLiteral("[]"));
    const QString script = BS::_scanResidualScript(QStringLiteral("JeuTest"), {}, {});
    const BS::PsResult clean = run(script);
    ASSERT_TRUE(clean.ok()) << clean.error.toStdString();
    EXPECT_TRUE(BS::_parseResidualScan(clean.output).isEmpty()) << clean.output.toStdString();
    for (const char* place : {"ProgramData", "Temp", "HKCU:"}) {
        const BS::PsResult r =
            run(listingRefused(QString::fromLatin1(place), QStringLiteral("Accès refusé")) + script);
        EXPECT_FALSE(r.ok()) << place << ": " << r.output.toStdString();
        EXPECT_THAT(r.error.toStdString(), HasSubstr("Accès refusé")) << place;
        EXPECT_THAT(r.error.toStdString(), HasSubstr(place));
    }
}

// --- The installed drivers and the scanner's readings ---

TEST_F(Readings, InstalledDriversAreReadAndAWmiThatFailsIsNoList) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), QStringLiteral(R"([
        {"DeviceName":"Realtek PCIe GbE","DriverVersion":"10.68.0.1","Manufacturer":"Realtek","DriverDate":"2023-05-04T00:00:00","DeviceClass":"NET","InfName":"oem3.inf","DeviceID":"PCI\\1"},
        {"DeviceName":"","DriverVersion":"1.0","DeviceClass":"SYSTEM","DeviceID":"ROOT\\2"}
    ])"));
    const QList<DriverInfo> drivers = await(BS::getInstalledDrivers());
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers[0].deviceName, QStringLiteral("Realtek PCIe GbE"));
    EXPECT_EQ(drivers[0].driverVersion, QStringLiteral("10.68.0.1"));
    EXPECT_EQ(drivers[0].driverDate, QStringLiteral("04/05/2023"));

    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), {},
           QStringLiteral("Classe non valide"));
    EXPECT_THAT(unreadReason(BS::getInstalledDrivers()).toStdString(), HasSubstr("Classe non valide"));
}

// The devices cannot be read while the installed drivers can: the scan finds nothing because it could
// not look, and the analysis says so instead of "nothing to update".
TEST_F(Readings, AnAnalysisThatCouldNotReadTheDevicesIsNotUpToDate) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPEntity"), {},
           QStringLiteral("Le service WMI ne répond pas"));
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"),
           QStringLiteral(
               R"({"DeviceName":"Carte","DriverVersion":"1.0","DeviceClass":"NET","DeviceID":"PCI\\1"})"));
    EXPECT_THAT(unreadReason(DS::enumerateHardware()).toStdString(),
                HasSubstr("Le service WMI ne répond pas"));
    EXPECT_THAT(unreadReason(DS::_scanPnpMissingDrivers()).toStdString(),
                HasSubstr("Le service WMI ne répond pas"));

    const QString why = unreadReason(BS::checkAllDriverUpdates({}));
    EXPECT_THAT(why.toStdString(), HasSubstr("des sources n'ont pas pu être lues"));
    EXPECT_THAT(why.toStdString(), HasSubstr("Échec énumération matériel"));
    EXPECT_THAT(why.toStdString(), HasSubstr("Périphériques manquants"));
}

// --- winget's upgrade listing ---

class WingetListing : public Readings {
protected:
    void winget(const QStringList& out, int exitCode, const QString& err = {}) {
        ToolRule rule;
        rule.command = QStringLiteral("winget");
        rule.match = QStringLiteral("^upgrade");
        rule.out = out;
        if (!err.isEmpty()) rule.err = {err};
        rule.exitCode = exitCode;
        ps->on(rule);
    }
};

TEST_F(WingetListing, TheTableIsReadAndWingetsOwnNothingIsTheEmptyList) {
    winget({QStringLiteral("Nom              ID                 Version  Disponible  Source"),
            QStringLiteral("-----------------------------------------------------------------"),
            QStringLiteral("Mozilla Firefox  Mozilla.Firefox    120.0.1  121.0       winget"),
            QStringLiteral("1 mises à niveau disponibles.")},
           0, QStringLiteral("   - \\ |"));
    EXPECT_TRUE(await(BS::isWingetAvailable()));
    const QList<AppUpdateInfo> updates = await(BS::getWingetUpdates());
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].id, QStringLiteral("Mozilla.Firefox"));
    EXPECT_EQ(updates[0].availableVersion, QStringLiteral("121.0"));
    EXPECT_THAT(ps->callsOf(QStringLiteral("winget")).value(0).toStdString(), HasSubstr("upgrade"));

    winget({QStringLiteral("Aucun package installé ne correspond aux critères d'entrée.")}, 0);
    EXPECT_THAT(await(BS::getWingetUpdates()), IsEmpty());
    // winget's "no package found" code, as Windows gives it, with nothing printed.
    winget({}, -1978335212);
    EXPECT_THAT(await(BS::getWingetUpdates()), IsEmpty());
}

TEST_F(WingetListing, AListingThatFailedOrCannotBeReadIsAnError) {
    // The source could not be updated: winget ends with its own error code, its text on standard error.
    winget({QStringLiteral("Échec de la mise à jour de la source : winget")}, -1978335217,
           QStringLiteral("Une erreur inattendue s'est produite"));
    EXPECT_THROW(await(BS::getWingetUpdates()), BS::WingetListingError);
    // An answer with neither a table nor winget's "nothing to upgrade".
    winget({QStringLiteral("Die Quellen werden aktualisiert")}, 0);
    EXPECT_THROW(await(BS::getWingetUpdates()), BS::WingetListingError);

    FakeProcessLauncher unstartable;
    unstartable.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(BS::getWingetUpdates()), ProcessStartError);
    EXPECT_THROW(await(BS::isWingetAvailable()), ProcessStartError);
}

}  // namespace readings_engine
}  // namespace vantrel::testing
