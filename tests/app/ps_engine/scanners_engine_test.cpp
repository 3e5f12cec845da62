// The conflict scan and the driver inventory, their scripts run for real under PowerShell 7 against the
// registry stand-in and the WMI and task-scheduler shadows: what a machine holds is found, a clean
// machine gives nothing, and a reading that did not answer is a failed reading, never "nothing found".
#include "app/services/boost/script_values.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/driver_scanner_service.h"
#include "app/services/icon_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <chrono>

namespace vantrel::testing {
namespace scanners_engine {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

class ConflictScanner : public EngineTest {
protected:
    static QStringList idsOf(const QList<DetectedConflict>& found) {
        QStringList ids;
        for (const DetectedConflict& c : found) ids << c.id;
        return ids;
    }
};

// One finding per kind of evidence, each from a different scanner script.
TEST_F(ConflictScanner, FindsWhatEachScannerLooksFor) {
    ps->addKey(QStringLiteral("HKLM\\SOFTWARE\\AtlasOS"));
    cmdlet(QStringLiteral("Get-ScheduledTask"), {},
           QStringLiteral(R"([{"TaskName":"GoogleUpdateTaskMachineUA"},{"TaskName":"WinUtil-Debloat"}])"));
    cmdlet(QStringLiteral("Get-Process"), {}, QStringLiteral(R"([{"ProcessName":"explorer"}])"));
    ps->setValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
                 QStringLiteral("Win32PrioritySeparation"), 38);
    const QString nic = QStringLiteral(
        "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{4d36e972-e325-11ce}");
    ps->setValue(nic, QStringLiteral("TcpAckFrequency"), 1);
    ps->setValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\DiagTrack"),
                 QStringLiteral("Start"), 4);

    const vantrel::ConflictScan scan = await(ConflictDetectionService().scan());
    EXPECT_EQ(scan.failedReadings, 0) << scan.failures.join(QStringLiteral("; ")).toStdString();
    const QStringList ids = idsOf(scan.conflicts);
    for (const char* id :
         {"atlasos_reg", "winutil_task", "priority_separation", "tcp_ack_freq", "svc_diagtrack"})
        EXPECT_TRUE(ids.contains(QString::fromLatin1(id))) << id << " in " << ids.join(u',').toStdString();
    for (const DetectedConflict& c : scan.conflicts) {
        if (c.id == QStringLiteral("priority_separation")) {
            EXPECT_THAT(c.evidence.value_or(QString()).toStdString(), HasSubstr("0x26"));
        }
        if (c.id == QStringLiteral("winutil_task")) {
            EXPECT_EQ(c.evidence, std::make_optional(QStringLiteral("WinUtil-Debloat")));
        }
    }
}

TEST_F(ConflictScanner, AStockMachineHoldsNoConflict) {
    ps->setValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
                 QStringLiteral("Win32PrioritySeparation"), 2);
    ps->setValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\DiagTrack"),
                 QStringLiteral("Start"), 2);
    const vantrel::ConflictScan scan = await(ConflictDetectionService().scan());
    EXPECT_EQ(scan.failedReadings, 0);
    EXPECT_THAT(idsOf(scan.conflicts), IsEmpty());
}

// Readings that did not answer in time: each counts as failed, with its reason for the user.
TEST_F(ConflictScanner, ReadingsThatDidNotAnswerAreFailuresNotAClearScan) {
    ps->addKey(QStringLiteral("HKLM\\SOFTWARE\\AtlasOS"));
    ConflictDetectionService::Options options;
    options.psTimeout = std::chrono::milliseconds(1);
    const vantrel::ConflictScan scan = await(ConflictDetectionService(options).scan());
    EXPECT_EQ(scan.failedReadings, 6);
    EXPECT_FALSE(scan.failures.isEmpty());
}

// --- The driver inventory ---

class DriverInventory : public EngineTest {
protected:
    void wmi(const QString& className, const QString& json) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-CimInstance");
        rule.match = className + QStringLiteral("\\b");
        rule.json = json;
        ps->on(rule);
    }
};

TEST_F(DriverInventory, JoinsEachDeviceToItsSignedDriver) {
    wmi(QStringLiteral("Win32_PnPEntity"), QStringLiteral(R"([
        {"Name":"NVIDIA GeForce RTX 4070","DeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1","HardwareID":["PCI\\VEN_10DE&DEV_2786&SUBSYS_1"],"PNPClass":"Display","Manufacturer":"NVIDIA","ConfigManagerErrorCode":0},
        {"Name":"Carte |||\nréseau","DeviceID":"PCI\\VEN_8086&DEV_15F3\\2","HardwareID":null,"PNPClass":"Net","Manufacturer":"Intel","ConfigManagerErrorCode":28},
        {"Name":null,"DeviceID":"USB\\VID_046D&PID_C52B\\5","HardwareID":["USB\\VID_046D&PID_C52B"],"PNPClass":"USB","Manufacturer":"","ConfigManagerErrorCode":10}
    ])"));
    wmi(QStringLiteral("Win32_PnPSignedDriver"), QStringLiteral(R"([
        {"DeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1","DriverVersion":"31.0.15.3623","DriverDate":"2023-05-04T00:00:00","InfName":"oem12.inf","Manufacturer":"NVIDIA","DeviceClass":"DISPLAY"}
    ])"));
    const QList<HardwareDevice> devices = await(DriverScannerService::enumerateHardware());
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0].name, QStringLiteral("NVIDIA GeForce RTX 4070"));
    EXPECT_EQ(devices[0].hardwareId, QStringLiteral("PCI\\VEN_10DE&DEV_2786&SUBSYS_1"));
    EXPECT_EQ(devices[0].driverVersion, QStringLiteral("31.0.15.3623"));
    EXPECT_EQ(devices[0].driverDate, QStringLiteral("04/05/2023"));
    EXPECT_EQ(devices[0].vendorId(), QStringLiteral("10DE"));
    // A name that held the field separator and a line break stays one record, its bars kept; without an
    // id of its own the device is known by its instance id.
    EXPECT_EQ(devices[1].name, QStringLiteral("Carte ||| réseau"));
    EXPECT_EQ(devices[1].hardwareId, QStringLiteral("PCI\\VEN_8086&DEV_15F3\\2"));
    EXPECT_TRUE(devices[1].driverVersion.isEmpty());
    EXPECT_EQ(devices[2].name, QStringLiteral("Périphérique inconnu"));

    // The problem's words are the application's, in French, whatever the console's encoding.
    const QList<DriverPackage> missing = await(DriverScannerService::_scanPnpMissingDrivers());
    ASSERT_EQ(missing.size(), 2);
    EXPECT_EQ(missing[0].name, QStringLiteral("Carte ||| réseau - Driver non installé"));
    EXPECT_EQ(missing[1].name, QStringLiteral("Périphérique inconnu - Impossible de démarrer"));
}

// A name that starts or ends with a bar, next to the separator, or that holds an escape's own text: each
// reads back whole, and the fields after it stay where they were.
TEST_F(DriverInventory, ANameWithBarsAtItsEndsShiftsNoField) {
    const QStringList names = {QStringLiteral("|Manette sans fil"), QStringLiteral("Contrôleur audio|"),
                               QStringLiteral("||Hub 100%7C %25||")};
    QStringList entities;
    QStringList drivers;
    for (int i = 0; i < names.size(); ++i) {
        // One pass of arg(): the names hold '%' followed by digits.
        entities << QStringLiteral(
                        R"({"Name":"%1","DeviceID":"USB\\VID_%2\\1","HardwareID":["USB\\VID_%2"],)"
                        R"("PNPClass":"USB","Manufacturer":"Fabricant %2","ConfigManagerErrorCode":0})")
                        .arg(names[i], QString::number(i));
        drivers << QStringLiteral(R"({"DeviceID":"USB\\VID_%1\\1","DriverVersion":"1.%1","DriverDate":)"
                                  R"("2024-02-0%2T00:00:00","InfName":"oem%1.inf","DeviceClass":"USB"})")
                       .arg(i)
                       .arg(i + 1);
    }
    wmi(QStringLiteral("Win32_PnPEntity"), QLatin1Char('[') + entities.join(u',') + QLatin1Char(']'));
    wmi(QStringLiteral("Win32_PnPSignedDriver"), QLatin1Char('[') + drivers.join(u',') + QLatin1Char(']'));

    const QList<HardwareDevice> devices = await(DriverScannerService::enumerateHardware());
    ASSERT_EQ(devices.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QString n = QString::number(i);
        EXPECT_EQ(devices[i].name, names[i].trimmed());
        EXPECT_EQ(devices[i].deviceId, QStringLiteral("USB\\VID_") + n + QStringLiteral("\\1"));
        EXPECT_EQ(devices[i].hardwareId, QStringLiteral("USB\\VID_") + n);
        EXPECT_EQ(devices[i].deviceClass, QStringLiteral("USB"));
        EXPECT_EQ(devices[i].manufacturer, QStringLiteral("Fabricant ") + n);
        EXPECT_EQ(devices[i].driverVersion, QStringLiteral("1.") + n);
        EXPECT_EQ(devices[i].driverDate, QStringLiteral("0%1/02/2024").arg(i + 1));
    }
}

// A WMI that fails is no device list, never an empty one: the scan lists it among its errors.
TEST_F(DriverInventory, AWmiThatFailsIsNoDeviceList) {
    ToolRule failing;
    failing.command = QStringLiteral("Get-CimInstance");
    failing.error = QStringLiteral("Classe non valide");
    ps->on(failing);
    EXPECT_THROW(await(DriverScannerService::enumerateHardware()), BoostService::ReadingUnavailable);
    EXPECT_THROW(await(DriverScannerService::_scanPnpMissingDrivers()), BoostService::ReadingUnavailable);
}

// --- Installing a downloaded driver ---

class DriverInstall : public EngineTest {};

TEST_F(DriverInstall, PnputilDecidesByItsExitCodeNotByItsErrorStream) {
    const QString inf = file(QStringLiteral("Drivers/net/e1d.inf"), "[Version]");
    // A note on standard error, then success with a restart to come.
    toolWithErrors(QStringLiteral("pnputil"), QStringLiteral("/add-driver"),
                   QStringLiteral("Remarque : le pilote remplace une version plus ancienne."), 3010);
    const DriverInstallResultInfo done = await(DriverScannerService::_installInf(inf));
    EXPECT_TRUE(done.ok) << done.message.toStdString();
    EXPECT_TRUE(done.needsReboot);
    EXPECT_THAT(ps->callsOf(QStringLiteral("pnputil")),
                ::testing::ElementsAre(QStringLiteral("pnputil /add-driver ") +
                                       QDir::toNativeSeparators(inf) + QStringLiteral(" /install")));

    toolWithErrors(QStringLiteral("pnputil"), QStringLiteral("/add-driver"),
                   QStringLiteral("Échec de l'ajout du pilote : accès refusé."), 5);
    const DriverInstallResultInfo refused = await(DriverScannerService::_installInf(inf));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(
        refused.message,
        QStringLiteral("Échec pnputil : Échec de l'ajout du pilote : accès refusé. (code de sortie 5)"));
}

TEST_F(DriverInstall, AnInstallerWhoseSignatureIsNotValidNeverStarts) {
    const QString exe = file(QStringLiteral("Drivers/setup.exe"), "MZ");
    cmdlet(QStringLiteral("Get-AuthenticodeSignature"), {},
           QStringLiteral(R"({"Status":"HashMismatch","StatusMessage":"Le hachage ne correspond pas."})"));
    const DriverInstallResultInfo r =
        await(DriverScannerService::_installSilentExe(exe, QStringLiteral("/s"), false));
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(ps->callsOf(QStringLiteral("Start-Process")), IsEmpty());

    cmdlet(QStringLiteral("Get-AuthenticodeSignature"), {}, QStringLiteral(R"({"Status":"Valid"})"));
    cmdlet(QStringLiteral("Start-Process"), {}, QStringLiteral(R"({"ExitCode":3010})"));
    const DriverInstallResultInfo done =
        await(DriverScannerService::_installSilentExe(exe, QStringLiteral("/s /noreboot"), false));
    EXPECT_TRUE(done.ok) << done.message.toStdString();
    EXPECT_TRUE(done.needsReboot);
    const QStringList started = ps->callsOf(QStringLiteral("Start-Process"));
    ASSERT_EQ(started.size(), 1);
    EXPECT_THAT(started[0].toStdString(), HasSubstr("/s /noreboot"));
}

// A check or a start Windows refused is said in Windows' words: no signature read is no "invalid
// signature", and no process started has no exit code.
TEST_F(DriverInstall, ARefusedCheckOrStartIsSaidInWindowsWords) {
    const QString exe = file(QStringLiteral("Drivers/setup.exe"), "MZ");
    cmdlet(QStringLiteral("Get-AuthenticodeSignature"), {}, {}, QStringLiteral("Accès refusé."));
    const DriverInstallResultInfo unchecked =
        await(DriverScannerService::_installSilentExe(exe, QStringLiteral("/s"), false));
    EXPECT_FALSE(unchecked.ok);
    EXPECT_EQ(unchecked.message, QStringLiteral("Échec installation (Accès refusé.)"));
    EXPECT_THAT(ps->callsOf(QStringLiteral("Start-Process")), IsEmpty());

    cmdlet(QStringLiteral("Get-AuthenticodeSignature"), {}, QStringLiteral(R"({"Status":"Valid"})"));
    cmdlet(QStringLiteral("Start-Process"), {}, {}, QStringLiteral("Accès refusé."));
    const DriverInstallResultInfo unstarted =
        await(DriverScannerService::_installSilentExe(exe, QStringLiteral("/s"), false));
    EXPECT_FALSE(unstarted.ok);
    EXPECT_EQ(unstarted.message, QStringLiteral("Échec installation (Accès refusé.)"));
}

// Every INF of the archive goes to pnputil; one refused is a partial install, not a success.
TEST_F(DriverInstall, AnArchiveWithOneRefusedInfIsNoSuccess) {
    file(QStringLiteral("pack/a/one.inf"), "[Version]");
    file(QStringLiteral("pack/b/two.inf"), "[Version]");
    const QString zip = root() + QStringLiteral("/pilote.zip");
    const BoostService::PsResult packed = run(
        QStringLiteral("Compress-Archive -Path ") +
        BoostService::_psQuoted(root() + QStringLiteral("/pack/*")) + QStringLiteral(" -DestinationPath ") +
        BoostService::_psQuoted(zip) + QStringLiteral(" -ErrorAction Stop"));
    ASSERT_TRUE(packed.ok()) << packed.error.toStdString();
    ps->answer(QStringLiteral("pnputil"), QStringLiteral("one\\.inf"), {QStringLiteral("Pilote ajouté.")});
    toolWithErrors(QStringLiteral("pnputil"), QStringLiteral("two\\.inf"), QStringLiteral("Échec."), 1);
    const DriverInstallResultInfo r = await(DriverScannerService::_installFromZip(zip));
    EXPECT_FALSE(r.ok) << r.message.toStdString();
    EXPECT_EQ(ps->callsOf(QStringLiteral("pnputil")).size(), 2);
    // Which driver failed and pnputil's code, in a sentence: never the script's own line.
    EXPECT_EQ(r.message,
              QStringLiteral("Échec extraction/installation : certains drivers ont échoué, 1 sur 2 : "
                             "two.inf (code 1)."));
}

// --- Icon extraction: System.Drawing exists on Windows only, so here only its failure path runs ---

class IconExtraction : public EngineTest {};

// The image cannot be drawn: the run fails and leaves no file that could pass for the icon.
TEST_F(IconExtraction, AnImageThatCannotBeDrawnGivesNoIcon) {
    const QString png = file(QStringLiteral("Games/jeu.png"), "\x89PNG\r\n");
    const QString entry =
        file(QStringLiteral("Desktop/Jeu.url"),
             "[InternetShortcut]\r\nURL=https://example.com/\r\nIconFile=" + png.toUtf8() + "\r\n");
    const QString out = root() + QStringLiteral("/icons/jeu.png");
    QDir().mkpath(root() + QStringLiteral("/icons"));
    EXPECT_FALSE(await(IconService::_extractWithPowerShell(entry, out)));
    EXPECT_FALSE(QFileInfo::exists(out));
}

}  // namespace scanners_engine
}  // namespace vantrel::testing
