/*
 * Checks the driver scanner on fixed data: text from the inventory script is parsed into devices,
 * devices yield ids and labels, old driver dates yield audit findings, and findings are merged
 * with other driver candidates. Most tests call one step directly with literal input, so they need
 * neither a process nor real hardware. The two tests that run the whole enumeration put a fake
 * process launcher in place first and then await the result. Label and id rules are tables of
 * cases, where a new rule means a new row. The expected French labels are literal strings, so a
 * change of wording in the scanner has to be repeated here.
 */
#include "app/services/driver_scanner_service.h"
#include "tests/app/drivers/driver_fakes.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::inventory_test {
namespace {

using testing::await;
using testing::driverCandidate;
using testing::driverDevice;
using testing::FakeProcessLauncher;
using testing::localTime;
namespace DS = DriverScannerService;

// Both overloads keep the list order, so comparing their result with a literal list checks the
// order as well as which items survived.
QStringList namesOf(const QList<HardwareDevice>& devices) {
    QStringList out;
    for (const HardwareDevice& d : devices) out << d.name;
    return out;
}

QStringList namesOf(const QList<DriverPackage>& packages) {
    QStringList out;
    for (const DriverPackage& p : packages) out << p.name;
    return out;
}

// ---------------------------------------------------------------- inventory lines

TEST(DriverInventory, ReadsDevicesAndSkipsVirtualAndShortLines) {
    // Fields are separated by "|||" in the order name, device id, hardware id, class,
    // manufacturer, driver version, driver date. The ROOT, HTREE and SW rows have at least four
    // fields, so their short length cannot be what drops them. The lower-case root row differs
    // from a virtual one by case alone and must stay, which makes the prefix test case-sensitive.
    // The "Too short" row has three fields, one below the minimum, and the last row has spaces
    // around its fields to exercise trimming.
    const QString output = QStringLiteral(
        "NVIDIA GeForce RTX 4080|||PCI\\VEN_10DE&DEV_2704&SUBSYS_40BF1458\\4&2283F625&0&0019|||"
        "PCI\\VEN_10DE&DEV_2704&SUBSYS_40BF1458|||Display|||NVIDIA|||32.0.15.6094|||22/08/"
        "2024|||oem42.inf|||False\r\n"
        "Microsoft Basic Render|||ROOT\\BasicRender\\0000|||ROOT\\BasicRender|||System|||Microsoft|||10.0|||"
        "21/06/2006|||c.inf|||False\r\n"
        "Root hub tree|||HTREE\\ROOT\\0|||HTREE\\ROOT\\0|||System\r\n"
        "Software device|||SW\\{1234}\\X|||SW\\{1234}|||SoftwareDevice\r\n"
        "Lower-case root is a real id|||root\\thing\\0|||root\\thing|||System\r\n"
        "Too short|||PCI\\VEN_8086&DEV_1234|||PCI\\VEN_8086\r\n"
        "no separator at all\r\n"
        "  Intel SMBus  |||  PCI\\VEN_8086&DEV_7A23\\3&11583659&0&FC  "
        "|||PCI\\VEN_8086&DEV_7A23|||System\r\n");
    // Three of the eight rows survive, in the order of the input.
    const QList<HardwareDevice> devices = DS::_parseInventory(output);
    EXPECT_EQ(namesOf(devices),
              (QStringList{QStringLiteral("NVIDIA GeForce RTX 4080"),
                           QStringLiteral("Lower-case root is a real id"), QStringLiteral("Intel SMBus")}));
    // An assertion that stops the test, because the lines below index the list up to element 2.
    ASSERT_EQ(devices.size(), 3);
    // The initialisers are positional and follow the field order of the text. The .inf name and
    // the final False of the input row have no counterpart among these values.
    EXPECT_EQ(devices[0],
              (HardwareDevice{QStringLiteral("NVIDIA GeForce RTX 4080"),
                              QStringLiteral("PCI\\VEN_10DE&DEV_2704&SUBSYS_40BF1458\\4&2283F625&0&0019"),
                              QStringLiteral("PCI\\VEN_10DE&DEV_2704&SUBSYS_40BF1458"),
                              QStringLiteral("Display"), QStringLiteral("NVIDIA"),
                              QStringLiteral("32.0.15.6094"), QStringLiteral("22/08/2024")}));
    // Four fields are enough; the missing ones are empty, and every field is trimmed.
    EXPECT_EQ(devices[2].deviceId, QStringLiteral("PCI\\VEN_8086&DEV_7A23\\3&11583659&0&FC"));
    EXPECT_EQ(devices[2].deviceClass, QStringLiteral("System"));
    EXPECT_TRUE(devices[2].manufacturer.isEmpty());
    EXPECT_TRUE(devices[2].driverVersion.isEmpty());
    EXPECT_TRUE(devices[2].driverDate.isEmpty());
}

// Windows may give a device no name: the script leaves the field empty and the French words come from
// here, whatever the console's encoding.
TEST(DriverInventory, ADeviceWithoutANameIsAnUnknownDevice) {
    // The name field holds two spaces, so it counts as missing only once it has been trimmed. The
    // other three fields are enough for the row to be kept.
    const QList<HardwareDevice> devices =
        DS::_parseInventory(QStringLiteral("  |||PCI\\VEN_8086&DEV_1\\0|||PCI\\VEN_8086&DEV_1|||System\r\n"));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, QStringLiteral("Périphérique inconnu"));
    // The replacement text must stay out of the script, or it would depend on the console's
    // encoding.
    EXPECT_FALSE(DS::kInventoryScript.contains(QStringLiteral("inconnu")));
}

// The marker row carries four fields, so the field count alone would let it through as a device
// named after the error. The leading spaces show that the marker is recognised after trimming.
// Empty output also gives an empty list instead of an error.
TEST(DriverInventory, ScriptErrorMarkerGivesNoDevices) {
    EXPECT_TRUE(DS::_parseInventory(QStringLiteral("  ENUM_ERROR:Accès refusé|||x|||y|||z")).isEmpty());
    EXPECT_TRUE(DS::_parseInventory(QString()).isEmpty());
}

// The inventory must not query per device: each class is read once and joined by device id.
TEST(DriverInventory, ScriptReadsEachWmiClassOnce) {
    // The count covers the whole script text, so naming the class a second time, even in a script
    // comment, breaks the test.
    EXPECT_EQ(DS::kInventoryScript.count(QStringLiteral("Win32_PnPEntity")), 1);
    EXPECT_EQ(DS::kInventoryScript.count(QStringLiteral("Win32_PnPSignedDriver")), 1);
    // In .NET a "/" in a custom date format becomes the separator of the current culture, while
    // the invariant culture keeps the slash. The age audit reads dates with slashes only.
    EXPECT_THAT(DS::kInventoryScript.toStdString(), ::testing::HasSubstr("InvariantCulture"));
}

TEST(DriverInventory, RunsDirectlyAndDecodesBrokenBytesAsReplacementCharacters) {
    // The enumeration takes no launcher argument, so the fake has to exist before the call that
    // should use it.
    FakeProcessLauncher launcher;
    // The byte E9 is "é" in Latin-1. In UTF-8 it opens a three-byte sequence, and the "s" after it
    // cannot continue one, so exactly one byte is invalid and one U+FFFD is expected. The "s" also
    // ends the hex escape, since it is not a hex digit.
    launcher.onScript(
        QStringLiteral("Win32_PnPSignedDriver"),
        QByteArray("Carte r\xE9seau|||PCI\\VEN_10EC&DEV_8125\\01|||PCI\\VEN_10EC&DEV_8125|||Net\r\n"));
    const QList<HardwareDevice> devices = await(DS::enumerateHardware());
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].name, QStringLiteral("Carte r\uFFFDseau"));
    // One enumeration means one process. The size is asserted before the first call is inspected.
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_TRUE(launcher.calls()[0].arguments.contains(QStringLiteral("-EncodedCommand")));
    // Only the end is compared, which leaves room for text placed in front of the inventory
    // script.
    EXPECT_TRUE(launcher.calls()[0].script().endsWith(DS::kInventoryScript));
}

// A launch failure travels through the awaited result as an exception. It must not turn into an
// empty list, which the caller could not tell from a machine without devices; this differs from
// the error marker printed by a script that did run.
TEST(DriverInventory, PowerShellThatCannotStartReachesTheCaller) {
    FakeProcessLauncher launcher;
    launcher.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(DS::enumerateHardware()), std::runtime_error);
}

// ---------------------------------------------------------------- ids and labels

struct IdCase {
    // Becomes the suffix of the generated test name, so it must be unique in its suite and contain
    // only letters, digits or underscores. The same holds for the other case tables.
    const char* name;
    QString hardwareId;
    QString vendor;
    QString product;
};
class DriverDeviceIds : public ::testing::TestWithParam<IdCase> {};
TEST_P(DriverDeviceIds, VendorAndProductFollowVenAndDev) {
    // Only the hardware id is filled in, so both ids have to be derived from that field alone.
    HardwareDevice d;
    d.hardwareId = GetParam().hardwareId;
    EXPECT_EQ(d.vendorId(), GetParam().vendor);
    EXPECT_EQ(d.productId(), GetParam().product);
}
// Both ids need four hex digits after their prefix: VEN_10DE gives 10DE, while VEN_10D and DEV_26
// are too short and give empty strings. Prefixes match in either case and the digits come back in
// upper case, so dev_73bf gives 73BF. VID_ and PID_ are not accepted as substitutes for VEN_ and
// DEV_.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverDeviceIds,
    ::testing::Values(IdCase{"pci", QStringLiteral("PCI\\VEN_10DE&DEV_2684&SUBSYS_16F310DE&REV_A1"),
                             QStringLiteral("10DE"), QStringLiteral("2684")},
                      IdCase{"lowerCaseHexIsUpperCased", QStringLiteral("pci\\ven_1002&dev_73bf"),
                             QStringLiteral("1002"), QStringLiteral("73BF")},
                      IdCase{"usbCarriesNoVendorId", QStringLiteral("USB\\VID_046D&PID_C52B&REV_1211"),
                             QString(), QString()},
                      IdCase{"shortHexIsNoId", QStringLiteral("PCI\\VEN_10D&DEV_26"), QString(), QString()},
                      IdCase{"empty", QString(), QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClassCase {
    const char* name;
    QString deviceClass;
    QString deviceLabel;   // the device's own label
    QString problemLabel;  // the problem-device table's label
};
// Runs one class through both lookups, the member of the device and the free function for problem
// devices, so that merging the two tables would fail here.
class DriverClassTables : public ::testing::TestWithParam<ClassCase> {};
// The two class tables differ on purpose; each must answer with its own label.
TEST_P(DriverClassTables, EachTableKeepsItsOwnLabels) {
    HardwareDevice d;
    d.deviceClass = GetParam().deviceClass;
    EXPECT_EQ(d.componentLabel(), GetParam().deviceLabel);
    EXPECT_EQ(DS::_componentFromClass(GetParam().deviceClass), GetParam().problemLabel);
}
// "Système" is the fallback of both tables. HIDClass and SCSIAdapter reach it in the device table
// but have their own label in the other. "Displays" contains "Display" and still falls back, so
// classes are compared whole, unlike the keyword search on names further down.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverClassTables,
    ::testing::Values(
        ClassCase{"display", QStringLiteral("Display"), QStringLiteral("Carte graphique"),
                  QStringLiteral("Carte graphique")},
        ClassCase{"mouse", QStringLiteral("Mouse"), QStringLiteral("Souris"), QStringLiteral("Souris / HID")},
        ClassCase{"hidOnlyInProblemTable", QStringLiteral("HIDClass"), QStringLiteral("Système"),
                  QStringLiteral("Souris / HID")},
        ClassCase{"scsiOnlyInProblemTable", QStringLiteral("SCSIAdapter"), QStringLiteral("Système"),
                  QStringLiteral("Stockage")},
        ClassCase{"audioEndpoint", QStringLiteral("AudioEndpoint"), QStringLiteral("Audio"),
                  QStringLiteral("Audio")},
        ClassCase{"monitor", QStringLiteral("Monitor"), QStringLiteral("Écran"), QStringLiteral("Écran")},
        ClassCase{"exactMatchOnly", QStringLiteral("Displays"), QStringLiteral("Système"),
                  QStringLiteral("Système")},
        ClassCase{"empty", QString(), QStringLiteral("Système"), QStringLiteral("Système")}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProviderCase {
    const char* name;
    QString hardwareId;
    QString manufacturer;
    QString label;
};
class DriverProviderLabel : public ::testing::TestWithParam<ProviderCase> {};
// The vendor id is looked up first; the manufacturer text counts only when that gives no label.
TEST_P(DriverProviderLabel, VendorIdFirstThenManufacturerText) {
    HardwareDevice d;
    d.hardwareId = GetParam().hardwareId;
    d.manufacturer = GetParam().manufacturer;
    EXPECT_EQ(d.providerLabel(), GetParam().label);
}
// The first row pairs a vendor id with a contradicting manufacturer, and the id wins. The ACPI and
// USB rows have no VEN_ part, so their text decides: a known name inside it is shortened to the
// table's label, and an unknown one is returned unchanged. With neither id nor text the label is
// empty, not a fallback word.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverProviderLabel,
    ::testing::Values(ProviderCase{"vendorWinsOverManufacturer", QStringLiteral("PCI\\VEN_10DE&DEV_2684"),
                                   QStringLiteral("Intel Corporation"), QStringLiteral("NVIDIA")},
                      ProviderCase{"sandiskVendor", QStringLiteral("PCI\\VEN_15B7&DEV_5017"), QString(),
                                   QStringLiteral("Sandisk/WD")},
                      ProviderCase{"advancedMicro", QStringLiteral("ACPI\\AMDI0010"),
                                   QStringLiteral("Advanced Micro Devices, Inc."), QStringLiteral("AMD")},
                      ProviderCase{"atheros", QStringLiteral("USB\\VID_0CF3&PID_E500"),
                                   QStringLiteral("Qualcomm Atheros Communications"),
                                   QStringLiteral("Qualcomm Atheros")},
                      ProviderCase{"unknownKeepsText", QStringLiteral("HID\\VID_1234"),
                                   QStringLiteral("Contoso Ltd"), QStringLiteral("Contoso Ltd")},
                      ProviderCase{"nothing", QString(), QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    QString text;
    QString component;
    QString provider;
};
// The component and the provider are searched separately in the same text, so each row checks two
// independent tables.
class DriverNameTables : public ::testing::TestWithParam<NameCase> {};
// Plain substring tests, rows in order: a keyword inside a longer word counts.
TEST_P(DriverNameTables, FirstRowWithAContainedKeywordWins) {
    EXPECT_EQ(DS::_componentFromName(GetParam().text), GetParam().component);
    EXPECT_EQ(DS::_providerFromName(GetParam().text), GetParam().provider);
}
// Row order settles names with several keywords: "AMD Radeon HD Audio" also contains "audio", but
// the graphics row comes earlier. "Research" contains "arc" and "ELAN" contains "lan", so the
// keyboard counts as a graphics card and the touchpad as network. Reordering rows or matching
// whole words would change these results. Without a match the component falls back to "Système",
// while the provider stays empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverNameTables,
    ::testing::Values(NameCase{"radeonBeforeAudio", QStringLiteral("AMD Radeon HD Audio"),
                               QStringLiteral("Carte graphique"), QStringLiteral("AMD")},
                      NameCase{"arcInsideResearch", QStringLiteral("Microsoft Research Keyboard"),
                               QStringLiteral("Carte graphique"), QStringLiteral("Microsoft")},
                      NameCase{"lanInsideElan", QStringLiteral("ELAN Touchpad"), QStringLiteral("Réseau"),
                               QStringLiteral("ELAN")},
                      NameCase{"killerIsQualcomm", QStringLiteral("Killer E2600 Gigabit Ethernet"),
                               QStringLiteral("Réseau"), QStringLiteral("Qualcomm")},
                      NameCase{"corsair", QStringLiteral("Corsair iCUE USB Hub"), QStringLiteral("USB"),
                               QStringLiteral("Corsair")},
                      NameCase{"westernDigital", QStringLiteral("SanDisk Extreme NVMe"),
                               QStringLiteral("Stockage"), QStringLiteral("WD / SanDisk")},
                      NameCase{"nothingKnown", QStringLiteral("Contoso Widget"), QStringLiteral("Système"),
                               QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- age audit

class DriverAgeAudit : public ::testing::Test {
protected:
    // Noon, so that a change of daylight-saving time between the two dates cannot move a day boundary.
    const SystemTime now = localTime(2024, 6, 15, 12);
    // The same calendar day as the time above. Test dates are counted back from it, so the two
    // must be changed together.
    const QDate today{2024, 6, 15};

    // Passes the fixed time in, so the results do not depend on the day the tests run.
    QStringList auditedNames(const QList<HardwareDevice>& devices) const {
        return namesOf(DS::_scanOutdatedDrivers(devices, now));
    }
};

// A driver is reported when its age is greater than the limit of its class, not when it is equal.
// For Display the limit is 180 days: 18/12/2023 is exactly 180 days before 15/06/2024 and passes,
// 17/12/2023 is 181 and is reported. For DiskDrive it is 365, so 16/06/2023 passes and 15/06/2023
// is reported. The upper-case DISPLAY shows that the class is matched without regard to case, and
// a USB driver of 300 days is still accepted.
TEST_F(DriverAgeAudit, LimitIsStrictlyExceeded) {
    const QList<HardwareDevice> devices{
        driverDevice(QStringLiteral("gpu180"), QStringLiteral("PCI\\A"), QStringLiteral("Display"), {}, {},
                     testing::ddMMyyyy(today.addDays(-180))),
        driverDevice(QStringLiteral("gpu181"), QStringLiteral("PCI\\B"), QStringLiteral("DISPLAY"), {}, {},
                     testing::ddMMyyyy(today.addDays(-181))),
        driverDevice(QStringLiteral("bt181"), QStringLiteral("PCI\\C"), QStringLiteral("Bluetooth"), {}, {},
                     testing::ddMMyyyy(today.addDays(-181))),
        driverDevice(QStringLiteral("disk365"), QStringLiteral("PCI\\D"), QStringLiteral("DiskDrive"), {}, {},
                     testing::ddMMyyyy(today.addDays(-365))),
        driverDevice(QStringLiteral("disk366"), QStringLiteral("PCI\\E"), QStringLiteral("DiskDrive"), {}, {},
                     testing::ddMMyyyy(today.addDays(-366))),
        driverDevice(QStringLiteral("usb300"), QStringLiteral("PCI\\F"), QStringLiteral("USB"), {}, {},
                     testing::ddMMyyyy(today.addDays(-300))),
    };
    // Joining the names checks selection, order and the date suffix in one comparison. The marker
    // %1 occurs twice, and a single arg call fills both places.
    EXPECT_EQ(
        auditedNames(devices).join(QLatin1Char(',')),
        QStringLiteral("gpu181 (driver ancien : %1),bt181 (driver ancien : %1),disk366 (driver ancien : %2)")
            .arg(testing::ddMMyyyy(today.addDays(-181)), testing::ddMMyyyy(today.addDays(-366))));
}

// The dates that are present lie in 2001, far beyond any limit above, so only their form can keep
// them out. Day and month need two digits, and 31/02/2001 has the right shape but is no real day.
// A device without a usable date is left out of the findings instead of being treated as old.
TEST_F(DriverAgeAudit, OnlyDayMonthYearDatesAreAudited) {
    const QList<HardwareDevice> devices{
        driverDevice(QStringLiteral("iso"), QStringLiteral("PCI\\A"), QStringLiteral("Display"), {}, {},
                     QStringLiteral("2001-01-01")),
        driverDevice(QStringLiteral("none"), QStringLiteral("PCI\\B"), QStringLiteral("Display")),
        driverDevice(QStringLiteral("short"), QStringLiteral("PCI\\C"), QStringLiteral("Display"), {}, {},
                     QStringLiteral("1/1/2001")),
        driverDevice(QStringLiteral("impossible"), QStringLiteral("PCI\\D"), QStringLiteral("Display"), {},
                     {}, QStringLiteral("31/02/2001")),
    };
    EXPECT_TRUE(auditedNames(devices).isEmpty());
}

// The finding takes over the hardware id, and its provider and component are the labels worked out
// for the device: class MEDIA becomes "Audio". The driver date goes into the name.
TEST_F(DriverAgeAudit, FindingCarriesTheDevicesLabelsForReview) {
    const QList<DriverPackage> found = DS::_scanOutdatedDrivers(
        {driverDevice(QStringLiteral("Realtek Audio"), QStringLiteral("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897"),
                      QStringLiteral("MEDIA"), QStringLiteral("Realtek"), QStringLiteral("6.0.9"),
                      QStringLiteral("01/01/2020"))},
        now);
    ASSERT_EQ(found.size(), 1);
    // Comparing whole packages also catches a compared field that the scan fills unexpectedly,
    // since fields not set here keep their defaults.
    DriverPackage expected;
    expected.name = QStringLiteral("Realtek Audio (driver ancien : 01/01/2020)");
    expected.source = QStringLiteral("outdated");
    expected.sourceLabel = QStringLiteral("Driver ancien (audit)");
    expected.installMethod = QStringLiteral("manual_review");
    expected.hardwareId = QStringLiteral("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897");
    expected.provider = QStringLiteral("Realtek");
    expected.component = QStringLiteral("Audio");
    EXPECT_EQ(found[0], expected);
}

// ---------------------------------------------------------------- de-duplication

TEST(DriverDedup, VendorPackageBeatsFindingsWhateverTheOrder) {
    // Both candidates share this hardware id. One carries it in lower case, so they are duplicates
    // only if the key ignores case.
    const QString hw = QStringLiteral("PCI\\VEN_10DE&DEV_2684");
    const DriverPackage audit =
        driverCandidate(QStringLiteral("RTX (driver ancien)"), QStringLiteral("outdated"), hw);
    const DriverPackage nvidia = driverCandidate(QStringLiteral("NVIDIA Game Ready Driver 566.36"),
                                                 QStringLiteral("nvidia"), hw.toLower());
    // Running both orders proves that the source decides, not the position in the list. The empty
    // second argument is the device list, so no labels can come from a device.
    for (const auto& order : {QList<DriverPackage>{audit, nvidia}, QList<DriverPackage>{nvidia, audit}}) {
        const QList<DriverPackage> kept = DS::_deduplicatePackages(order, {});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept[0].source, QStringLiteral("nvidia"));
    }
}

// Neither source has priority over the other here, so the position decides. The order in which a
// caller appends its candidates therefore matters: with the audit finding first, the update would
// be the one dropped.
TEST(DriverDedup, WithoutAPreferredSourceTheFirstAppendedStays) {
    const QString hw = QStringLiteral("PCI\\VEN_1002&DEV_73BF");
    const QList<DriverPackage> kept = DS::_deduplicatePackages(
        {driverCandidate(QStringLiteral("AMD Radeon driver"), QStringLiteral("windows_update"), hw),
         driverCandidate(QStringLiteral("AMD Display Driver (plus de 6 mois - RX 6800)"),
                         QStringLiteral("outdated"), hw)},
        {});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].source, QStringLiteral("windows_update"));
}

TEST(DriverDedup, LabelsComeFromTheDeviceThenFromTheName) {
    const HardwareDevice nic =
        driverDevice(QStringLiteral("Intel Ethernet I225-V"), QStringLiteral("PCI\\VEN_8086&DEV_15F3"),
                     QStringLiteral("Net"), QStringLiteral("Intel"));
    // The input order is b, a, C. A case-sensitive sort would put "C" before "a", because capitals
    // have lower character codes, so the expected a, b, C also shows that case is ignored.
    const QList<DriverPackage> kept = DS::_deduplicatePackages(
        {
            // Matched through the device id, ignoring case; its own component stays.
            driverCandidate(QStringLiteral("b: keeps component"), QStringLiteral("pnputil"),
                            nic.deviceId.toLower(), {}, QStringLiteral("Audio")),
            driverCandidate(QStringLiteral("a: from device"), QStringLiteral("windows_update"),
                            nic.hardwareId),
            driverCandidate(QStringLiteral("C: Realtek USB Audio from name"),
                            QStringLiteral("windows_update"), QStringLiteral("USB\\VID_0BDA&PID_4014")),
        },
        {nic});
    ASSERT_EQ(kept.size(), 3);
    // Sorted by lower-case name.
    EXPECT_EQ(namesOf(kept),
              (QStringList{QStringLiteral("a: from device"), QStringLiteral("b: keeps component"),
                           QStringLiteral("C: Realtek USB Audio from name")}));
    // This candidate came without provider or component, so both are taken from the device: class
    // Net becomes "Réseau".
    EXPECT_EQ(kept[0].provider, QStringLiteral("Intel"));
    EXPECT_EQ(kept[0].component, QStringLiteral("Réseau"));
    // Gaps are filled field by field. The missing provider comes from the device, while the
    // component already set to "Audio" is not replaced by the device's "Réseau".
    EXPECT_EQ(kept[1].provider, QStringLiteral("Intel"));
    EXPECT_EQ(kept[1].component, QStringLiteral("Audio"));
    // No device has this USB id, so the name is searched instead. It contains both "USB" and
    // "Audio", and the audio row wins.
    EXPECT_EQ(kept[2].provider, QStringLiteral("Realtek"));
    EXPECT_EQ(kept[2].component, QStringLiteral("Audio"));
}

// Without a hardware id the key is made of the fields the source set: the general search and the Intel
// search find the same update under two keys, and both stay.
TEST(DriverDedup, KeyWithoutHardwareIdUsesTheSourcesOwnLabels) {
    // The three candidates share one title apart from case, and none has a hardware id. The second
    // and third also share source and labels when case is ignored, so they merge; the first has no
    // labels and stays apart.
    const QString title = QStringLiteral("Intel - System - 10.1.19.4");
    const QList<DriverPackage> kept = DS::_deduplicatePackages(
        {driverCandidate(title, QStringLiteral("windows_update")),
         driverCandidate(title, QStringLiteral("intel"), {}, QStringLiteral("Intel"),
                         QStringLiteral("Chipset / Système")),
         driverCandidate(title.toUpper(), QStringLiteral("intel"), {}, QStringLiteral("INTEL"),
                         QStringLiteral("Chipset / Système"))},
        {});
    ASSERT_EQ(kept.size(), 2);
    // Both remaining names are equal, so sorting cannot separate them, and the expected order is
    // that of the input.
    EXPECT_EQ(kept[0].source, QStringLiteral("windows_update"));
    EXPECT_EQ(kept[0].provider, QStringLiteral("Intel"));  // filled from the name after grouping
    EXPECT_EQ(kept[1].source, QStringLiteral("intel"));
    // The mixed-case title shows that the earlier of the two merged candidates was kept, with its
    // spelling unchanged.
    EXPECT_EQ(kept[1].name, title);
}

}  // namespace
}  // namespace vantrel::inventory_test
