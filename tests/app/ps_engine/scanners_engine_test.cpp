// The conflict scan and the driver inventory, their scripts run for real under PowerShell 7 against the
// registry stand-in and the WMI and task-scheduler shadows: what a machine holds is found, a clean
// machine gives nothing, and a reading that did not answer is a failed reading, never "nothing found".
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
    void cmdlet(const QString& command, const QString& match, const QString& json) {
        ToolRule rule;
        rule.command = command;
        rule.match = match;
        rule.json = json;
        ps->on(rule);
    }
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
        {"Name":"Carte |||\nréseau","DeviceID":"PCI\\VEN_8086&DEV_15F3\\2","HardwareID":null,"PNPClass":"Net","Manufacturer":"Intel","ConfigManagerErrorCode":28}
    ])"));
    wmi(QStringLiteral("Win32_PnPSignedDriver"), QStringLiteral(R"([
        {"DeviceID":"PCI\\VEN_10DE&DEV_2786\\4&1","DriverVersion":"31.0.15.3623","DriverDate":"2023-05-04T00:00:00","InfName":"oem12.inf","Manufacturer":"NVIDIA","DeviceClass":"DISPLAY"}
    ])"));
    const QList<HardwareDevice> devices = await(DriverScannerService::enumerateHardware());
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].name, QStringLiteral("NVIDIA GeForce RTX 4070"));
    EXPECT_EQ(devices[0].hardwareId, QStringLiteral("PCI\\VEN_10DE&DEV_2786&SUBSYS_1"));
    EXPECT_EQ(devices[0].driverVersion, QStringLiteral("31.0.15.3623"));
    EXPECT_EQ(devices[0].driverDate, QStringLiteral("04/05/2023"));
    EXPECT_EQ(devices[0].vendorId(), QStringLiteral("10DE"));
    // A name that held the field separator and a line break stays one record; without an id of its own
    // the device is known by its instance id.
    EXPECT_EQ(devices[1].name, QStringLiteral("Carte | réseau"));
    EXPECT_EQ(devices[1].hardwareId, QStringLiteral("PCI\\VEN_8086&DEV_15F3\\2"));
    EXPECT_TRUE(devices[1].driverVersion.isEmpty());

    const QList<DriverPackage> missing = await(DriverScannerService::_scanPnpMissingDrivers());
    ASSERT_EQ(missing.size(), 1);
    EXPECT_THAT(missing[0].name.toStdString(), HasSubstr("Carte | réseau"));
}

TEST_F(DriverInventory, AWmiThatFailsInventsNoDevice) {
    ToolRule failing;
    failing.command = QStringLiteral("Get-CimInstance");
    failing.error = QStringLiteral("Classe non valide");
    ps->on(failing);
    EXPECT_THAT(await(DriverScannerService::enumerateHardware()), IsEmpty());
    EXPECT_THAT(await(DriverScannerService::_scanPnpMissingDrivers()), IsEmpty());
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
