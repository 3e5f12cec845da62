/*
 * Tests the sources the driver scan draws on: Windows Update, NVIDIA, AMD, Intel, Realtek, the AMD
 * chipset query and devices with a problem. A `_scan` function runs a PowerShell script through
 * the process launcher, and a `_parse` function turns the output, with fields split by `|||`, into
 * `DriverPackage` values. Many tests give literal text straight to a parser; those that go through
 * a scan function need a `FakeProcessLauncher` alive first. The two layers treat failure
 * differently: a parser finds nothing in an error marker, while the scan function raises, so that
 * a failed reading is not taken for "no update".
 */
#include "app/config/build_config.h"
#include "app/services/boost/runner.h"
#include "app/services/driver_scanner_service.h"
#include "tests/app/drivers/driver_fakes.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::sources_test {
namespace {

using testing::await;
using testing::driverDevice;
using testing::FakeProcessLauncher;
using ::testing::HasSubstr;
namespace DS = DriverScannerService;
namespace BS = BoostService;

// Used as the first half of an update identity; the part after `#` differs between lines, so the
// tests can tell the candidates apart.
const QString kGuid = QStringLiteral("4e0b6e3a-1c5d-4b71-9f0e-2a8c3d5e7f10");

// The product number in the hardware ID, 2684, is one the NVIDIA table knows. The default driver
// version converts to 560.94.
HardwareDevice rtx4090(const QString& driverVersion = QStringLiteral("32.0.15.6094")) {
    return driverDevice(QStringLiteral("NVIDIA GeForce RTX 4090"),
                        QStringLiteral("PCI\\VEN_10DE&DEV_2684&SUBSYS_1"), QStringLiteral("Display"),
                        QStringLiteral("NVIDIA"), driverVersion, QStringLiteral("20/08/2024"));
}

// ---------------------------------------------------------------- Windows Update

TEST(DriverSourceWindowsUpdate, LinesBecomeCandidates) {
    // The fields are title, identity, size, version, date and hardware ID. The four lines try a
    // full line, one that ends after an unreadable size, one without a separator and one with
    // nothing after its title.
    const QString output = QStringLiteral(
                               "Intel Corporation - Display - 31.0.101.5522|||%1#201|||412|||31.0.101.5522|||"
                               "14/03/2024|||PCI\\VEN_8086&DEV_A780\r\n"
                               "Realtek - Net - 10.68.1003.2023|||%1#3|||not a size\r\n"
                               "no separator\r\n"
                               "Lone title|||\r\n")
                               .arg(kGuid);
    const QList<DriverPackage> found = DS::_parseWindowsUpdate(output);
    // Just the line without a separator is dropped. Fields absent at the end of a line do not cost
    // the candidate.
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].name, QStringLiteral("Intel Corporation - Display - 31.0.101.5522"));
    EXPECT_EQ(found[0].updateIdOrUrl, kGuid + QStringLiteral("#201"));
    EXPECT_EQ(found[0].sizeMb, 412);
    EXPECT_EQ(found[0].newVersion, QStringLiteral("31.0.101.5522"));
    EXPECT_EQ(found[0].newDate, QStringLiteral("14/03/2024"));
    EXPECT_EQ(found[0].hardwareId, QStringLiteral("PCI\\VEN_8086&DEV_A780"));
    EXPECT_EQ(found[0].source, QStringLiteral("windows_update"));
    EXPECT_EQ(found[0].sourceLabel, QStringLiteral("Windows Update"));
    EXPECT_EQ(found[0].installMethod, QStringLiteral("windows_update"));
    // The parser leaves the provider open even though the title names Intel; labels are worked out
    // from the text when the rows are built.
    EXPECT_TRUE(found[0].provider.isEmpty());
    // A size that is not a number becomes 0 and the candidate is kept.
    EXPECT_EQ(found[1].sizeMb, 0);
    EXPECT_TRUE(found[1].newVersion.isEmpty());
    EXPECT_TRUE(found[2].updateIdOrUrl.isEmpty());
}

TEST(DriverSourceWindowsUpdate, ErrorOutputGivesNothingEvenWithLinesAfterIt) {
    // The second line would be a valid candidate by itself. After an error marker the list may be
    // incomplete, so nothing from it is used.
    EXPECT_TRUE(
        DS::_parseWindowsUpdate(QStringLiteral("ERROR:0x8024402C\r\nTitle|||%1#1|||3").arg(kGuid)).isEmpty());
    EXPECT_TRUE(DS::_parseWindowsUpdate(QStringLiteral("   ")).isEmpty());
}

TEST(DriverSourceWindowsUpdate, PowerShellThatCannotStartReachesTheScan) {
    FakeProcessLauncher launcher;
    launcher.failToStart(QStringLiteral("powershell"));
    // Caught here through the standard base type, while `FailuresRaiseInsteadOfGivingNoCandidate`
    // expects `BS::ReadingUnavailable` for the same failure. The exception must keep satisfying
    // both.
    EXPECT_THROW(await(DS::_scanWindowsUpdate()), std::runtime_error);
}

// ---------------------------------------------------------------- NVIDIA

struct WinVerCase {
    QString windows;
    QString display;
};
class DriverNvidiaVersion : public ::testing::TestWithParam<WinVerCase> {};
TEST_P(DriverNvidiaVersion, WindowsVersionToDisplayVersion) {
    EXPECT_EQ(DS::_nvidiaWinVerToDisplay(GetParam().windows), GetParam().display);
}
// The display version is the last digit of the third part followed by the fourth part, with a
// point before the last two digits: `15` and `6094` give 5 and 6094, then 560.94. Zeros must
// survive, as in 500.94 and 560.01. With fewer than four parts the text comes back unchanged, and
// four parts that are not numbers give 0.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverNvidiaVersion,
    ::testing::Values(WinVerCase{QStringLiteral("32.0.15.6094"), QStringLiteral("560.94")},
                      WinVerCase{QStringLiteral("31.0.15.3623"), QStringLiteral("536.23")},
                      WinVerCase{QStringLiteral("30.0.14.7141"), QStringLiteral("471.41")},
                      WinVerCase{QStringLiteral("32.0.15.0094"), QStringLiteral("500.94")},
                      WinVerCase{QStringLiteral("32.0.15.6001"), QStringLiteral("560.01")},
                      WinVerCase{QStringLiteral("31.0.101"), QStringLiteral("31.0.101")},
                      WinVerCase{QStringLiteral("x.y.zz.w"), QStringLiteral("0.00")}));

struct NvidiaReplyCase {
    // Becomes part of the test name through the generator at the end of the list. GoogleTest
    // accepts just letters, digits and underscores there, and the names must be unique.
    const char* name;
    QString installedWindowsVersion;
    QString reply;
    bool offered;
};
class DriverNvidiaReply : public ::testing::TestWithParam<NvidiaReplyCase> {};
TEST_P(DriverNvidiaReply, OfferedOnlyWhenNewer) {
    const HardwareDevice gpu = rtx4090(GetParam().installedWindowsVersion);
    // The reply carries NVIDIA's display numbering, so the installed Windows version is converted
    // before the two are compared. Without an installed version the parser gets an empty string.
    const QString installed =
        gpu.driverVersion.isEmpty() ? QString() : DS::_nvidiaWinVerToDisplay(gpu.driverVersion);
    EXPECT_EQ(DS::_parseNvidia(GetParam().reply, gpu, installed).has_value(), GetParam().offered);
}
// 32.0.15.6636 is 566.36, so a plain 560.94 counts as older and is refused. `560.94 Hotfix` is not
// a number; the two are then compared as text, and being different is enough for an offer. The
// three-part version stays `31.0.101`, which is no number either, with the same result. A reply
// without its date still counts, but one with neither version nor address does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverNvidiaReply,
    ::testing::Values(
        NvidiaReplyCase{"sameVersion", QStringLiteral("32.0.15.6094"),
                        QStringLiteral("NVIDIA_FOUND|||560.94|||https://x/560.94.exe|||d"), false},
        NvidiaReplyCase{"newer", QStringLiteral("32.0.15.6094"),
                        QStringLiteral("NVIDIA_FOUND|||566.36|||https://x/566.36.exe|||d"), true},
        NvidiaReplyCase{"olderThanInstalled", QStringLiteral("32.0.15.6636"),
                        QStringLiteral("NVIDIA_FOUND|||560.94|||https://x/560.94.exe|||d"), false},
        NvidiaReplyCase{"notANumberComparesAsText", QStringLiteral("32.0.15.6636"),
                        QStringLiteral("NVIDIA_FOUND|||560.94 Hotfix|||https://x/h.exe|||d"), true},
        NvidiaReplyCase{"threePartVersionIsNoMatch", QStringLiteral("31.0.101"),
                        QStringLiteral("NVIDIA_FOUND|||566.36|||https://x/566.36.exe|||d"), true},
        NvidiaReplyCase{"nothingInstalled", QString(),
                        QStringLiteral("NVIDIA_FOUND|||566.36|||https://x/a.exe"), true},
        NvidiaReplyCase{"emptyVersionAndUrl", QString(), QStringLiteral("NVIDIA_FOUND|||||||||d"), false},
        NvidiaReplyCase{"none", QString(), QStringLiteral("NVIDIA_NONE"), false},
        NvidiaReplyCase{"error", QString(), QStringLiteral("NVIDIA_ERROR:The operation has timed out."),
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriverSourceNvidia, CandidateCarriesTheDownload) {
    const HardwareDevice gpu = rtx4090();
    const auto p = DS::_parseNvidia(
        QStringLiteral(
            "NVIDIA_FOUND|||566.36|||https://us.download.nvidia.com/566.36-desktop.exe|||Thu Dec 05, 2024"),
        gpu, QStringLiteral("560.94"));
    ASSERT_TRUE(p.has_value());
    // The whole structure is compared, so a field that is filled unexpectedly fails the test as
    // well. Those not set here, such as the size, must keep their defaults.
    DriverPackage expected;
    expected.name = QStringLiteral("NVIDIA Game Ready Driver 566.36");
    expected.newVersion = QStringLiteral("566.36");
    expected.newDate = QStringLiteral("Thu Dec 05, 2024");
    expected.source = QStringLiteral("nvidia");
    expected.sourceLabel = QStringLiteral("NVIDIA GeForce");
    expected.updateIdOrUrl = QStringLiteral("https://us.download.nvidia.com/566.36-desktop.exe");
    expected.installMethod = QStringLiteral("silent_exe");
    // These arguments belong to the `silent_exe` method: the installer runs with them and without
    // a user to answer it, so they have to travel with the candidate.
    expected.silentArgs = QStringLiteral("-s -noreboot -noeula");
    expected.hardwareId = gpu.hardwareId;
    expected.provider = QStringLiteral("NVIDIA");
    expected.component = QStringLiteral("Carte graphique");
    EXPECT_EQ(*p, expected);
}

TEST(DriverSourceNvidia, LooksUpOnlyGpusTheProductTableKnows) {
    FakeProcessLauncher launcher;
    launcher.onScript(QStringLiteral("AjaxDriverService.php"),
                      "NVIDIA_FOUND|||566.36|||https://x/566.36.exe|||d\r\n");
    HardwareDevice unknown = rtx4090();
    unknown.hardwareId = QStringLiteral("PCI\\VEN_10DE&DEV_1234");
    EXPECT_FALSE(await(DS::_scanNvidia(unknown)).has_value());
    // For an unknown product no process is started, even though the launcher would have answered
    // with an offer.
    EXPECT_TRUE(launcher.calls().empty());

    EXPECT_TRUE(await(DS::_scanNvidia(rtx4090())).has_value());
    ASSERT_EQ(launcher.calls().size(), 1u);
    const std::string script = launcher.calls()[0].script().toStdString();
    // `psid` and `pfid` are the pair the product table holds for 2684. The single quotes are part
    // of the expected text: PowerShell then takes the address literally, including its `&`
    // characters.
    EXPECT_THAT(script, HasSubstr(QStringLiteral(
                                      "'https://%1/services_toolkit/services/com/nvidia/services/"
                                      "AjaxDriverService.php?func=DriverManualLookup&psid=131&pfid=1066&"
                                      "osID=57&is64bit=1&languageCode=1033&beta=0&isWHQL=1&dltype=-1&dch=1'")
                                      .arg(QString::fromUtf8(config::kNvidiaLookupHost))
                                      .toStdString()));
    // The limit is part of the script, so a server that does not answer cannot hold up the scan
    // for long.
    EXPECT_THAT(script, HasSubstr("-TimeoutSec 20"));
}

TEST(DriverSourceNvidia, ProductTableRows) {
    EXPECT_EQ(DS::_nvidiaProduct(QStringLiteral("2684")), (DS::NvidiaProduct{131, 1066}));
    EXPECT_EQ(DS::_nvidiaProduct(QStringLiteral("2C15")), (DS::NvidiaProduct{131, 1065}));
    EXPECT_EQ(DS::_nvidiaProduct(QStringLiteral("1B80")), (DS::NvidiaProduct{101, 845}));
    // An unknown or empty product number gives no entry rather than a default product, which would
    // fetch a driver for another card.
    EXPECT_FALSE(DS::_nvidiaProduct(QStringLiteral("1234")).has_value());
    EXPECT_FALSE(DS::_nvidiaProduct(QString()).has_value());
}

// ---------------------------------------------------------------- AMD

TEST(DriverSourceAmd, WindowsUpdateAndAgeMarkers) {
    const HardwareDevice gpu =
        driverDevice(QStringLiteral("AMD Radeon RX 7900 XTX"), QStringLiteral("PCI\\VEN_1002&DEV_744C"),
                     QStringLiteral("Display"));
    // The hardware ID is taken from the device, as the reply has none. The last value,
    // 31.0.21001.45002, must not end up as the new version.
    const auto wu = DS::_parseAmd(QStringLiteral("AMD_WU|||AMD - Display - 31.0.24033.1003|||%1#200|||621|||"
                                                 "31.0.24033.1003|||12/11/2024|||31.0.21001.45002\r\n")
                                      .arg(kGuid),
                                  gpu);
    ASSERT_TRUE(wu.has_value());
    EXPECT_EQ(wu->name, QStringLiteral("AMD - Display - 31.0.24033.1003"));
    EXPECT_EQ(wu->updateIdOrUrl, kGuid + QStringLiteral("#200"));
    EXPECT_EQ(wu->sizeMb, 621);
    EXPECT_EQ(wu->newVersion, QStringLiteral("31.0.24033.1003"));
    EXPECT_EQ(wu->newDate, QStringLiteral("12/11/2024"));
    EXPECT_EQ(wu->source, QStringLiteral("windows_update"));
    EXPECT_EQ(wu->sourceLabel, QStringLiteral("Windows Update (AMD)"));
    EXPECT_EQ(wu->hardwareId, gpu.hardwareId);
    EXPECT_EQ(wu->provider, QStringLiteral("AMD"));
    EXPECT_EQ(wu->component, QStringLiteral("Carte graphique"));

    // The marker with an empty title still gives a candidate, under a general name.
    EXPECT_EQ(DS::_parseAmd(QStringLiteral("AMD_WU|||"), gpu)->name, QStringLiteral("AMD Display Driver"));

    // An old driver with no update found is reported with the version and date from the marker.
    // Source `outdated` and method `manual_review` are what later keep it out of the rows that
    // `_buildDriverRows` returns.
    const auto old = DS::_parseAmd(QStringLiteral("AMD_OLD|||31.0.12027.9001|||01/02/2023"), gpu);
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(old->name, QStringLiteral("AMD Display Driver (plus de 6 mois - AMD Radeon RX 7900 XTX)"));
    EXPECT_EQ(old->newVersion, QStringLiteral("31.0.12027.9001"));
    EXPECT_EQ(old->newDate, QStringLiteral("01/02/2023"));
    EXPECT_EQ(old->source, QStringLiteral("outdated"));
    EXPECT_EQ(old->installMethod, QStringLiteral("manual_review"));

    // The last text contains a valid marker, but not at the start, and must not be accepted. The
    // error marker gives no candidate here; raising is left to `_scanAmd`.
    for (const char* other :
         {"AMD_UPTODATE|||31.0.1", "AMD_NODATA", "AMD_ERROR:boom", "", "garbage AMD_WU|||x"}) {
        EXPECT_FALSE(DS::_parseAmd(QString::fromUtf8(other), gpu).has_value()) << other;
    }
}

// PowerShell's -match ignores case and finds the pattern anywhere; ATI must not hit "Corporation".
TEST(DriverSourceAmd, VendorFiltersDoNotTakeOtherVendorsDrivers) {
    // Reads the patterns out of the script itself, so the test checks the filters that really run
    // and not a copy of them.
    static const QRegularExpression kMatch(QStringLiteral("-match '([^']*)'"));
    QStringList patterns;
    for (auto it = kMatch.globalMatch(DS::kAmdScript); it.hasNext();) patterns << it.next().captured(1);
    // The count keeps the loop from passing without having tested anything, for example after the
    // quoting in the script changes. A filter added to the script has to be counted here too.
    ASSERT_EQ(patterns.size(), 3);
    for (const QString& pattern : patterns) {
        const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
        ASSERT_TRUE(re.isValid()) << pattern.toStdString();
        for (const char* other :
             {"Intel Corporation", "NVIDIA Corporation", "NVIDIA - Display - 32.0.15.6636"}) {
            EXPECT_FALSE(re.match(QString::fromUtf8(other)).hasMatch())
                << pattern.toStdString() << " / " << other;
        }
        // The other direction: a pattern made too narrow would lose AMD's own drivers, including
        // those under the older ATI name.
        for (const char* amd : {"ATI Technologies Inc.", "AMD - Display - 31.0.24033.1003"}) {
            EXPECT_TRUE(re.match(QString::fromUtf8(amd)).hasMatch()) << pattern.toStdString() << " / " << amd;
        }
    }
}

TEST(DriverSourceAmd, NeedsAnAmdDeviceWithAProductId) {
    FakeProcessLauncher launcher;
    // The fragment is found because the script contains the marker it prints.
    launcher.onScript(QStringLiteral("AMD_WU"), "AMD_WU|||AMD - Display|||x#1|||1|||1.2.3|||01/01/2024");
    // The vendor alone is not enough. Without a `DEV_` part no process is started, as the empty
    // call list confirms.
    EXPECT_FALSE(await(DS::_scanAmd(driverDevice(QStringLiteral("AMD"), QStringLiteral("PCI\\VEN_1002"))))
                     .has_value());
    EXPECT_TRUE(launcher.calls().empty());
    EXPECT_TRUE(
        await(DS::_scanAmd(driverDevice(QStringLiteral("AMD"), QStringLiteral("PCI\\VEN_1002&DEV_744C"))))
            .has_value());
}

// ---------------------------------------------------------------- Intel, Realtek, AMD chipset

TEST(DriverSourceIntel, LinesWithAtLeastThreeFields) {
    // The marker counts as a field, so the second line has exactly three and is kept, while the
    // third has two and is dropped. Size and component then fall back to 0 and "Système".
    const QList<DriverPackage> found = DS::_parseIntel(
        QStringLiteral(
            "INTEL_WU|||Intel - Bluetooth - 23.60.0.1|||%1#1|||12|||23.60.0.1|||01/05/2024|||bluetooth\r\n"
            "INTEL_WU|||Intel - Extension - 1.0|||%1#2\r\n"
            "INTEL_WU|||too short\r\n")
            .arg(kGuid));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].component, QStringLiteral("Bluetooth"));
    EXPECT_EQ(found[0].provider, QStringLiteral("Intel"));
    EXPECT_EQ(found[0].source, QStringLiteral("intel"));
    EXPECT_EQ(found[0].sourceLabel, QStringLiteral("Intel (Windows Update)"));
    EXPECT_EQ(found[0].sizeMb, 12);
    EXPECT_EQ(found[1].component, QStringLiteral("Système"));
    EXPECT_EQ(found[1].sizeMb, 0);
    EXPECT_TRUE(DS::_parseIntel(QStringLiteral("INTEL_NONE")).isEmpty());
    EXPECT_TRUE(DS::_parseIntel(QStringLiteral("INTEL_ERROR:0x80240438")).isEmpty());
}

// The script prints only ASCII keys, so no console code page can spoil the accents the user reads.
TEST(DriverSourceIntel, ComponentKeysBecomeFrenchLabels) {
    EXPECT_FALSE(DS::kIntelScript.contains(QStringLiteral("é")));
    // An empty key gives the general system label. Text that is not a known key, like "Caméra",
    // passes through unchanged, so a ready-made label is not lost.
    const std::pair<const char*, const char*> cases[] = {
        {"gpu", "Carte graphique"}, {"network", "Réseau"}, {"audio", "Audio"},
        {"storage", "Stockage"},    {"usb", "USB"},        {"chipset", "Chipset / Système"},
        {"system", "Système"},      {"", "Système"},       {"Caméra", "Caméra"},
    };
    for (const auto& [key, label] : cases) {
        const QList<DriverPackage> found =
            DS::_parseIntel(QStringLiteral("INTEL_WU|||Intel - x|||%1#1|||1|||1.0|||01/05/2024|||%2")
                                .arg(kGuid, QString::fromUtf8(key)));
        ASSERT_EQ(found.size(), 1) << key;
        EXPECT_EQ(found[0].component, QString::fromUtf8(label)) << key;
    }
}

TEST(DriverSourceRealtek, FirstOldDriverOnly) {
    // The first line has three fields, marker included, and is skipped without ending the search.
    // The next is complete and is returned, so the network driver after it is not reported.
    const auto p = DS::_parseRealtek(
        QStringLiteral("RT_DEV|||short|||1.0\r\n"
                       "RT_DEV|||Realtek High Definition "
                       "Audio|||6.0.9235.1|||03/03/2021|||MEDIA|||HDAUDIO\\FUNC_01&VEN_10EC\r\n"
                       "RT_DEV|||Realtek PCIe GbE|||10.50|||01/01/2020|||Net|||PCI\\VEN_10EC&DEV_8168\r\n"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->name, QStringLiteral("Realtek High Definition Audio"));
    EXPECT_EQ(p->newVersion, QStringLiteral("6.0.9235.1"));
    EXPECT_EQ(p->newDate, QStringLiteral("03/03/2021"));
    EXPECT_EQ(p->component, QStringLiteral("Audio"));
    EXPECT_EQ(p->hardwareId, QStringLiteral("HDAUDIO\\FUNC_01&VEN_10EC"));
    EXPECT_EQ(p->installMethod, QStringLiteral("pnputil_inf"));
    EXPECT_EQ(p->provider, QStringLiteral("Realtek"));

    // Four fields are enough. Without a class the component falls back to "Audio", even for a card
    // reader, and the hardware ID stays empty.
    const auto minimal =
        DS::_parseRealtek(QStringLiteral("RT_DEV|||Realtek Card Reader|||10.0.1|||01/01/2019"));
    ASSERT_TRUE(minimal.has_value());
    EXPECT_EQ(minimal->component, QStringLiteral("Audio"));
    EXPECT_TRUE(minimal->hardwareId.isEmpty());
    EXPECT_FALSE(DS::_parseRealtek(QStringLiteral("RT_NONE")).has_value());
}

TEST(DriverSourceAmdChipset, LinesBecomeChipsetCandidates) {
    // The component is the same for every candidate of this source, so the line needs no key for
    // it. The second line, with a marker and a title, is too short and is dropped.
    const QList<DriverPackage> found = DS::_parseAmdChipset(
        QStringLiteral("AMD_CS|||AMD - System - 2.0.0.2|||%1#4|||1|||2.0.0.2|||09/09/2023\r\nAMD_CS|||x\r\n")
            .arg(kGuid));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].source, QStringLiteral("amd_chipset"));
    EXPECT_EQ(found[0].sourceLabel, QStringLiteral("AMD Chipset (Windows Update)"));
    EXPECT_EQ(found[0].component, QStringLiteral("Chipset / Système"));
    EXPECT_EQ(found[0].provider, QStringLiteral("AMD"));
    EXPECT_TRUE(DS::_parseAmdChipset(QStringLiteral("AMD_CS_ERROR:boom")).isEmpty());
}

// A source that could not be read raises, so the scan lists it as an error instead of "nothing found":
// PowerShell that cannot start, a run that failed, or the script's own error marker.
TEST(DriverSources, FailuresRaiseInsteadOfGivingNoCandidate) {
    FakeProcessLauncher launcher;
    const HardwareDevice device = rtx4090();
    const HardwareDevice amd = driverDevice(QStringLiteral("AMD"), QStringLiteral("PCI\\VEN_1002&DEV_744C"));
    // Runs the eight readings against whatever the launcher is set to at that moment, so each kind
    // of failure needs just a new setting and another call. `why` tells the rounds apart in a
    // failure message.
    const auto everySourceRaises = [&](const char* why) {
        EXPECT_THROW(await(DS::_scanNvidia(device)), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanAmd(amd)), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanIntel({device})), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanRealtek({device})), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanAmdChipset()), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanPnpMissingDrivers()), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::_scanWindowsUpdate()), BS::ReadingUnavailable) << why;
        EXPECT_THROW(await(DS::enumerateHardware()), BS::ReadingUnavailable) << why;
    };
    launcher.failToStart(QStringLiteral("powershell"));
    everySourceRaises("not started");
    // Now the process does start but ends with exit code 1. Its empty output must not be read as a
    // valid answer with no drivers in it.
    launcher.setDefault(ProcessResult{1, {}, QByteArray("Accès refusé"), false, false});
    everySourceRaises("exit code 1");
    // Here the run itself succeeds and the failure shows only in the printed marker. An exit code
    // check alone would miss it.
    for (const char* marker : {"NVIDIA_ERROR", "AMD_ERROR", "INTEL_ERROR", "RT_ERROR", "AMD_CS_ERROR",
                               "PNP_ERROR", "ENUM_ERROR", "ERROR"}) {
        // A launcher of its own for each marker, which takes over from the outer one while it
        // exists. The text after the colon is what must reach the user.
        FakeProcessLauncher answering;
        answering.setDefault(vantrel::testing::output(QByteArray(marker) + ":Le service ne répond pas\r\n"));
        // The lambda gives false when no exception arrives, so a marker that a scan function
        // ignores, or one without a matching line below, fails the test.
        const bool raised = [&] {
            try {
                // Markers are compared whole. Plain `ERROR` is contained in the other seven, so a
                // search for part of the text would run the wrong function.
                if (QByteArray(marker) == "NVIDIA_ERROR") await(DS::_scanNvidia(device));
                if (QByteArray(marker) == "AMD_ERROR") await(DS::_scanAmd(amd));
                if (QByteArray(marker) == "INTEL_ERROR") await(DS::_scanIntel({device}));
                if (QByteArray(marker) == "RT_ERROR") await(DS::_scanRealtek({device}));
                if (QByteArray(marker) == "AMD_CS_ERROR") await(DS::_scanAmdChipset());
                if (QByteArray(marker) == "PNP_ERROR") await(DS::_scanPnpMissingDrivers());
                if (QByteArray(marker) == "ENUM_ERROR") await(DS::enumerateHardware());
                if (QByteArray(marker) == "ERROR") await(DS::_scanWindowsUpdate());
            } catch (const BS::ReadingUnavailable& e) {
                // The marker, its colon and the line end are removed, and the remaining message
                // follows a fixed French introduction.
                EXPECT_EQ(e.why(), QStringLiteral("la lecture a échoué : Le service ne répond pas"))
                    << marker;
                return true;
            }
            return false;
        }();
        EXPECT_TRUE(raised) << marker;
    }
    // The Intel and Realtek checks do not even start without their devices.
    launcher.clearCalls();
    EXPECT_TRUE(await(DS::_scanIntel({})).isEmpty());
    EXPECT_FALSE(await(DS::_scanRealtek({})).has_value());
    EXPECT_TRUE(launcher.calls().empty());
}

// ---------------------------------------------------------------- problem devices

TEST(DriverSourceProblemDevices, MissingLines) {
    // The fields are name, hardware ID, class, problem code and instance. Three, counting the
    // marker, are needed, so "too short" is dropped. The error marker on the last line is skipped
    // and the four devices before it are kept, unlike in `_parseWindowsUpdate`, where a leading
    // marker empties the list.
    const QList<DriverPackage> found = DS::_parsePnpMissing(QStringLiteral(
        "MISSING|||Contrôleur SM Bus|||PCI\\VEN_8086&DEV_A323|||System|||28|||PCI\\VEN_8086\\3\r\n"
        "MISSING|||Unknown thing|||ACPI\\X|||\r\n"
        "MISSING|||Bare|||USB\\VID_1\r\n"
        "MISSING|||too short\r\n"
        "MISSING||||||USB\\VID_2|||USB|||10|||USB\\2\r\n"
        "PNP_ERROR:boom\r\n"));
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].name, QStringLiteral("Contrôleur SM Bus - Driver non installé"));
    EXPECT_EQ(found[0].hardwareId, QStringLiteral("PCI\\VEN_8086&DEV_A323"));
    EXPECT_EQ(found[0].component, QStringLiteral("Chipset / Système"));
    EXPECT_EQ(found[0].source, QStringLiteral("pnputil"));
    EXPECT_EQ(found[0].sourceLabel, QStringLiteral("Périphérique"));
    EXPECT_EQ(found[0].installMethod, QStringLiteral("pnputil_inf"));
    EXPECT_TRUE(found[0].provider.isEmpty());
    // Without a problem code the name gets the general ending "Driver manquant".
    EXPECT_EQ(found[1].name, QStringLiteral("Unknown thing - Driver manquant"));
    // An empty class and an absent one both give "Système", while the class `System` above gives
    // "Chipset / Système".
    EXPECT_EQ(found[1].component, QStringLiteral("Système"));
    EXPECT_EQ(found[2].component, QStringLiteral("Système"));
    // A device Windows gives no name: the French words come from here, not from the script.
    EXPECT_EQ(found[3].name, QStringLiteral("Périphérique inconnu - Impossible de démarrer"));
    EXPECT_EQ(found[3].hardwareId, QStringLiteral("USB\\VID_2"));
}

// The script prints Windows' problem code; what it means is written here, in French.
TEST(DriverSourceProblemDevices, ProblemCodesInFrench) {
    // A number without a text of its own, such as 43, is shown as "Erreur code 43", so the user
    // can still look it up. Text that is not a number is returned as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "Non configuré"},   {"3", "Driver corrompu"},      {"10", "Impossible de démarrer"},
        {"22", "Désactivé"},      {"28", "Driver non installé"}, {"31", "Ne fonctionne pas correctement"},
        {"43", "Erreur code 43"}, {"déjà dit", "déjà dit"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(DS::_deviceProblemText(QString::fromUtf8(code)), QString::fromUtf8(text)) << code;
    EXPECT_FALSE(DS::kPnpMissingScript.contains(QStringLiteral("é")));
    // Like the accents, the French word for an unnamed device must stay out of the script; a
    // nameless device is printed as an empty field and named when parsed.
    EXPECT_FALSE(DS::kInventoryScript.contains(QStringLiteral("inconnu")));
}

}  // namespace
}  // namespace vantrel::sources_test
