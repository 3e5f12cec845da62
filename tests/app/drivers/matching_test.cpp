/*
 * Tests the path from scan findings to the driver rows a user sees. Helpers that normalise
 * versions, dates and labels are checked first, then `_findInstalledMatch`, which pairs an offer
 * with an installed driver, then `_buildDriverRows`, which combines devices, offers and installed
 * drivers into rows. The last tests run the whole analysis, with a `FakeProcessLauncher` answering
 * each PowerShell script from recorded text. The launcher is not handed to the services, so a test
 * must create it before the call and keep it alive until `await` returns.
 */
#include "app/platform/process_launcher.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/runner.h"
#include "tests/app/drivers/driver_fakes.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::matching_test {
namespace {

using testing::await;
using testing::driverCandidate;
using testing::driverDevice;
using testing::FakeProcessLauncher;
namespace BS = BoostService;
namespace DS = DriverScannerService;

// The text a row shows for an unknown version or date. The normalisers turn it back into an empty
// string, so the placeholder compares like no value at all.
const QString kNotGiven = QStringLiteral("Non communiquée");

// The strings are passed by position, so swapping two of them would still compile. The date is
// written day first, as the recorded script output has it.
DriverInfo installedDriver(QString name, QString version, QString manufacturer, QString date, QString cls) {
    return DriverInfo{std::move(name), std::move(version), std::move(manufacturer), std::move(date),
                      std::move(cls)};
}

// ---------------------------------------------------------------- normalisers and dates

struct NormCase {
    // One input goes through both normalisers, because they strip different characters and a case
    // shows the two results side by side.
    QString in;
    QString version;
    QString date;
};
class DriverNormalise : public ::testing::TestWithParam<NormCase> {};
TEST_P(DriverNormalise, VersionAndDate) {
    EXPECT_EQ(BS::normalizeVersion(GetParam().in), GetParam().version);
    EXPECT_EQ(BS::normalizeDate(GetParam().in), GetParam().date);
}
// Both forms lose their spaces and become lower case. The version form also loses dashes, slashes
// and brackets, so `01 / 02 / 2024` gives `01022024` as a version and `01/02/2024` as a date.
// Letters stay, which keeps `V1.2.3` different from `1.2.3`. The placeholder collapses to empty
// with or without its accent, its final e or its capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverNormalise,
    ::testing::Values(
        NormCase{QStringLiteral("31.0.101.4502 "), QStringLiteral("31.0.101.4502"),
                 QStringLiteral("31.0.101.4502")},
        NormCase{QStringLiteral("V1.2.3"), QStringLiteral("v1.2.3"), QStringLiteral("v1.2.3")},
        NormCase{QStringLiteral(" 1.2-3 (Beta) "), QStringLiteral("1.23beta"), QStringLiteral("1.2-3(beta)")},
        NormCase{QStringLiteral("01 / 02 / 2024"), QStringLiteral("01022024"), QStringLiteral("01/02/2024")},
        NormCase{QStringLiteral(" Non communiquée "), QString(), QString()},
        NormCase{QStringLiteral(" Non communiquee "), QString(), QString()},
        NormCase{QStringLiteral("NON COMMUNIQUÉ"), QString(), QString()},
        NormCase{QStringLiteral("NON COMMUNIQUE"), QString(), QString()},
        NormCase{QString(), QString(), QString()}));

TEST(DriverDates, DayMonthYearIsoAndFallback) {
    const SystemTime epoch = testing::localTime(1970, 1, 1);
    // The day comes first, so this is 5 March and not 3 May. The spaces around it are ignored.
    EXPECT_EQ(BS::parseDriverDate(QStringLiteral(" 05/03/2024 ")), testing::localTime(2024, 3, 5));
    // An ISO text keeps its time of day, read as local time: hour 10 survives.
    EXPECT_EQ(BS::parseDriverDate(QStringLiteral("2024-03-05T10:00:00")), testing::localTime(2024, 3, 5, 10));
    // Day and month need two digits in the slash form. Text in no accepted form gives the epoch
    // instead of an error, a value that sorts before any real driver date.
    EXPECT_EQ(BS::parseDriverDate(QStringLiteral("5/3/2024")), epoch);
    EXPECT_EQ(BS::parseDriverDate(QStringLiteral("garbage")), epoch);
    EXPECT_EQ(BS::parseDriverDate(QString()), epoch);
}

TEST(DriverClassMatch, KnownComponentsAcceptTheirClassesOnly) {
    EXPECT_TRUE(BS::classMatches(QStringLiteral("Carte graphique"), QStringLiteral("Display")));
    EXPECT_FALSE(BS::classMatches(QStringLiteral("Carte graphique"), QStringLiteral("Net")));
    // The class is compared without regard to case, since the recorded outputs contain both `Net`
    // and `NET`.
    EXPECT_TRUE(BS::classMatches(QStringLiteral("Audio"), QStringLiteral("AUDIOENDPOINT")));
    EXPECT_FALSE(BS::classMatches(QStringLiteral("Stockage"), QStringLiteral("SCSIAdapter")));
    // This component accepts even a made-up class, so a match on it says nothing about the kind of
    // device and the provider has to decide.
    EXPECT_TRUE(BS::classMatches(QStringLiteral("Souris / HID"), QStringLiteral("Anything")));
}

TEST(DriverTextTables, DifferFromTheScannersNameTables) {
    // A space is needed before "lan" and after "elan"; "net" counts; no Corsair row.
    EXPECT_EQ(BS::_componentFromText(QStringLiteral("ELAN Touchpad")), QStringLiteral("Souris / HID"));
    // Here the space before "LAN" is present, so the network row applies, whereas "ELAN" must fall
    // through to the touchpad row.
    EXPECT_EQ(BS::_componentFromText(QStringLiteral("Intel Wireless LAN")), QStringLiteral("Réseau"));
    EXPECT_EQ(BS::_componentFromText(QStringLiteral("Marvell NetCard")), QStringLiteral("Réseau"));
    EXPECT_EQ(BS::_componentFromText(QStringLiteral("Samsung RAID")), QStringLiteral("Stockage"));
    // The text names a printer as well, yet the sensor label wins, so reordering the rows of the
    // table can change this result.
    EXPECT_EQ(BS::_componentFromText(QStringLiteral("Fingerprint printer")), QStringLiteral("Capteur"));
    EXPECT_EQ(BS::_providerFromText(QStringLiteral("Corsair iCUE")), QString());
    EXPECT_EQ(BS::_providerFromText(QStringLiteral("Western Digital SN850")), QStringLiteral("WD / SanDisk"));
}

// ---------------------------------------------------------------- installed match

class DriverInstalledMatch : public ::testing::Test {
protected:
    // The list is built so that a wrong rule picks a wrong driver. Two Intel network drivers
    // differ in date and in the case of their class, the Realtek network driver is newer than
    // both, and the NVIDIA display driver is the newest of the four.
    const QList<DriverInfo> installed{
        installedDriver(QStringLiteral("Intel(R) Ethernet I219-V"), QStringLiteral("12.19.2.45"),
                        QStringLiteral("Intel"), QStringLiteral("10/10/2022"), QStringLiteral("Net")),
        installedDriver(QStringLiteral("Intel(R) Wi-Fi 6E AX211"), QStringLiteral("23.30.0.6"),
                        QStringLiteral("Intel"), QStringLiteral("15/01/2024"), QStringLiteral("NET")),
        installedDriver(QStringLiteral("Realtek PCIe GbE"), QStringLiteral("10.68"),
                        QStringLiteral("Realtek"), QStringLiteral("01/06/2024"), QStringLiteral("Net")),
        installedDriver(QStringLiteral("NVIDIA GeForce RTX 4090"), QStringLiteral("32.0.15.6094"),
                        QStringLiteral("NVIDIA"), QStringLiteral("20/08/2024"), QStringLiteral("Display")),
    };

    // Sets just the three fields given here. With the default arguments, provider and component
    // stay empty, which makes the matcher work from the name.
    std::optional<DriverInfo> match(const QString& name, const QString& provider = {},
                                    const QString& component = {}) const {
        DriverUpdateInfo row;
        row.name = name;
        row.provider = provider;
        row.component = component;
        return BS::_findInstalledMatch(row, installed);
    }
};

TEST_F(DriverInstalledMatch, NewestDriverOfTheSameClassAndProvider) {
    // Realtek's driver of 1 June 2024 is newer but has the wrong provider. Of the two Intel
    // network drivers, 15 January 2024 beats 10 October 2022, so the Wi-Fi driver is returned.
    const auto m =
        match(QStringLiteral("Intel - Net - 23.40"), QStringLiteral("Intel"), QStringLiteral("Réseau"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->deviceName, QStringLiteral("Intel(R) Wi-Fi 6E AX211"));
}

TEST_F(DriverInstalledMatch, LabelsComeFromTheNameWhenTheRowHasNone) {
    // The name has to supply both labels: "Realtek" the provider and "Ethernet" the network
    // component. With the provider lost, nothing would tie this row to Realtek's driver.
    const auto m = match(QStringLiteral("Realtek Ethernet Controller 10.70"));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->deviceName, QStringLiteral("Realtek PCIe GbE"));
}

// An unrelated driver must never stand in for the installed one.
TEST_F(DriverInstalledMatch, NoQualifyingDriverIsNone) {
    EXPECT_FALSE(match(QStringLiteral("Broadcom Bluetooth 12.0")).has_value());
    // The NVIDIA driver has the right class here but the wrong provider. One agreeing label is not
    // enough.
    EXPECT_FALSE(match(QStringLiteral("AMD Radeon"), QStringLiteral("AMD"), QStringLiteral("Carte graphique"))
                     .has_value());
    // An empty installed list gives no match, even for a name whose labels can be worked out.
    DriverUpdateInfo row;
    row.name = QStringLiteral("Intel Wi-Fi");
    EXPECT_FALSE(BS::_findInstalledMatch(row, {}).has_value());
}

// ---------------------------------------------------------------- rows

class DriverRows : public ::testing::Test {
protected:
    // Tests fill `scan.packages` and, where needed, `installed` before building rows. With
    // `installed` left empty, a version can come only from the devices set up below.
    FullScanResult scan;
    QList<DriverInfo> installed;

    void SetUp() override {
        scan.devices = {
            driverDevice(QStringLiteral("Intel Arc A770"), QStringLiteral("PCI\\VEN_8086&DEV_56A0"),
                         QStringLiteral("Display"), QStringLiteral("Intel"), QStringLiteral("31.0.101.4502"),
                         QStringLiteral("01/01/2024")),
            driverDevice(QStringLiteral("RTX 4090"), QStringLiteral("PCI\\VEN_10DE&DEV_2684"),
                         QStringLiteral("Display"), QStringLiteral("NVIDIA"), QStringLiteral("566.36"),
                         QStringLiteral("01/01/2024"))};
    }
    DriverPackage offer(QString name, QString source, QString hardwareId, QString version, QString date) {
        DriverPackage p = driverCandidate(std::move(name), std::move(source), std::move(hardwareId),
                                          QStringLiteral("Vendor"), QStringLiteral("Carte graphique"));
        p.newVersion = std::move(version);
        p.newDate = std::move(date);
        // The source and name are read back from `p`, because the parameters were moved from
        // above. An NVIDIA offer gets a download address and the others an update identity, the
        // two forms that `updateIdOrUrl` can hold.
        p.updateIdOrUrl = p.source == QLatin1String("nvidia") ? QStringLiteral("https://x/a.exe")
                                                              : QStringLiteral("%1#1").arg(p.name);
        return p;
    }
    QStringList rowNames() const {
        QStringList out;
        for (const DriverUpdateInfo& r : BS::_buildDriverRows(scan, installed)) out << r.name;
        return out;
    }
};

TEST_F(DriverRows, SameVersionIsDroppedUnlessWindowsUpdateChangesTheDate) {
    // The first two offers equal the installed 31.0.101.4502 once the trailing space is gone, and
    // the lower-case hardware ID still finds its device. The first stays because its date differs;
    // the second goes because its date equals 01/01/2024 after trimming. The third also has
    // another date, but that exception is not for NVIDIA. The fourth stays because `v566.36` and
    // `566.36` remain different after normalising.
    scan.packages = {
        offer(QStringLiteral("wu same version other date"), QStringLiteral("windows_update"),
              QStringLiteral("pci\\ven_8086&dev_56a0"), QStringLiteral("31.0.101.4502 "),
              QStringLiteral("02/02/2024")),
        offer(QStringLiteral("wu same version same date"), QStringLiteral("windows_update"),
              QStringLiteral("PCI\\VEN_8086&DEV_56A0"), QStringLiteral("31.0.101.4502"),
              QStringLiteral(" 01/01/2024")),
        offer(QStringLiteral("nvidia same version other date"), QStringLiteral("nvidia"),
              QStringLiteral("PCI\\VEN_10DE&DEV_2684"), QStringLiteral("566.36"),
              QStringLiteral("Thu Dec 05, 2024")),
        offer(QStringLiteral("letter survives normalisation"), QStringLiteral("nvidia"),
              QStringLiteral("PCI\\VEN_10DE&DEV_2684"), QStringLiteral("v566.36"), QString()),
    };
    // The rows come back in name order, not in the order of the packages, so the last offer is
    // listed first.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("letter survives normalisation"),
                                       QStringLiteral("wu same version other date")}));
}

TEST_F(DriverRows, ReviewFindingsAreNeverListed) {
    DriverPackage audit = offer(QStringLiteral("audit"), QStringLiteral("outdated"), {}, {}, {});
    // Having a version does not get an `outdated` finding listed: it describes the driver already
    // in place, not one to install.
    DriverPackage amdOld =
        offer(QStringLiteral("amd old"), QStringLiteral("outdated"), {}, QStringLiteral("1"), {});
    DriverPackage review = offer(QStringLiteral("review"), QStringLiteral("realtek"), {}, {}, {});
    // This one comes from a vendor source, so the install method is what marks it as nothing to
    // install.
    review.installMethod = QStringLiteral("manual_review");
    scan.packages = {audit, amdOld, review};
    EXPECT_TRUE(rowNames().isEmpty());
}

TEST_F(DriverRows, ProblemDeviceRowAndItsFields) {
    // The provider, versions, dates and update identity are left empty, so the row has to fill in
    // its own texts and build its own identity.
    DriverPackage problem =
        driverCandidate(QStringLiteral("SM Bus - Driver non installé"), QStringLiteral("pnputil"),
                        QStringLiteral("PCI\\VEN_8086&DEV_A323"), {}, QStringLiteral("Système"));
    problem.sourceLabel = QStringLiteral("Périphérique");
    scan.packages = {problem};
    const QList<DriverUpdateInfo> rows = BS::_buildDriverRows(scan, installed);
    ASSERT_EQ(rows.size(), 1);
    const DriverUpdateInfo& r = rows[0];
    EXPECT_TRUE(r.id.startsWith(QStringLiteral("scan:pnputil:")));
    // `toULongLong` reports failure on empty text too, so an identity that ends right after the
    // prefix does not pass.
    bool numeric = false;
    r.id.mid(QStringLiteral("scan:pnputil:").size()).toULongLong(&numeric);
    EXPECT_TRUE(numeric) << r.id.toStdString();
    // The identity tells rows apart and stays the same for the same name.
    EXPECT_EQ(BS::_buildDriverRows(scan, installed)[0].id, r.id);
    EXPECT_EQ(r.installMethod, QStringLiteral("pnputil_inf"));
    // The generated identity goes into `id` alone. This field stays empty, so nothing can take it
    // for a real update or download.
    EXPECT_TRUE(r.updateIdOrUrl.isEmpty());
    EXPECT_EQ(r.provider, QStringLiteral("Fournisseur inconnu"));
    EXPECT_EQ(r.installedVersion, kNotGiven);
    EXPECT_EQ(r.installedDate, kNotGiven);
    EXPECT_EQ(r.newVersion, kNotGiven);
    EXPECT_EQ(r.newDate, kNotGiven);
    EXPECT_FALSE(r.isInstalling);
    EXPECT_EQ(r.progress, 0.0);
    EXPECT_TRUE(r.progressText.isEmpty());
}

TEST_F(DriverRows, InstalledVersionFromTheMatchOrNotGiven) {
    // Neither offer has a hardware ID, so no scanned device can supply the installed version and
    // the match on provider and component has to.
    DriverPackage intel = driverCandidate(QStringLiteral("Intel - Net - 23.40.0.4"), QStringLiteral("intel"),
                                          {}, QStringLiteral("Intel"), QStringLiteral("Réseau"));
    intel.newVersion = QStringLiteral("23.40.0.4");
    intel.updateIdOrUrl = QStringLiteral("id#2");
    DriverPackage amd = driverCandidate(QStringLiteral("AMD - Display"), QStringLiteral("windows_update"), {},
                                        QStringLiteral("AMD"), QStringLiteral("Carte graphique"));
    amd.newVersion = QStringLiteral("31.0.1");
    amd.updateIdOrUrl = QStringLiteral("id#3");
    scan.packages = {intel, amd};
    installed = {installedDriver(QStringLiteral("Intel(R) Wi-Fi 6E AX211"), QStringLiteral("23.30.0.6"),
                                 QStringLiteral("Intel"), QStringLiteral("15/01/2024"),
                                 QStringLiteral("Net"))};
    const QList<DriverUpdateInfo> rows = BS::_buildDriverRows(scan, installed);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, QStringLiteral("AMD - Display"));
    EXPECT_EQ(rows[0].installedVersion, kNotGiven);  // the Intel Wi-Fi driver is not the AMD GPU's
    EXPECT_EQ(rows[0].installedDate, kNotGiven);
    EXPECT_EQ(rows[1].installedVersion, QStringLiteral("23.30.0.6"));
    EXPECT_EQ(rows[1].installedDate, QStringLiteral("15/01/2024"));
    // An offer with an update identity of its own uses it as the row's `id`; the generated `scan:`
    // form is for offers without one.
    EXPECT_EQ(rows[1].id, QStringLiteral("id#2"));
}

// ---------------------------------------------------------------- installed drivers and the whole analysis

TEST(DriverInstalledList, LinesNeedSixFields) {
    // The sixth field has to be there although it is not kept. The second line stops at the class
    // and is dropped. In the third, six bars in a row are two separators around an empty date, so
    // it still counts six fields. The first has a seventh, which is ignored.
    const QList<DriverInfo> drivers = BS::_parseInstalledDrivers(
        QStringLiteral("NVIDIA GeForce RTX "
                       "4090|||32.0.15.6094|||NVIDIA|||20/08/2024|||DISPLAY|||oem5.inf|||PCI\\VEN_10DE\r\n"
                       "Five fields|||1|||M|||d|||C\r\n"
                       "Realtek Audio|||6.0|||Realtek||||||MEDIA|||oem9.inf\r\n"));
    ASSERT_EQ(drivers.size(), 2);
    EXPECT_EQ(drivers[0], installedDriver(QStringLiteral("NVIDIA GeForce RTX 4090"),
                                          QStringLiteral("32.0.15.6094"), QStringLiteral("NVIDIA"),
                                          QStringLiteral("20/08/2024"), QStringLiteral("DISPLAY")));
    EXPECT_TRUE(drivers[1].driverDate.isEmpty());
    EXPECT_EQ(drivers[1].deviceClass, QStringLiteral("MEDIA"));
}

TEST(DriverAnalysis, EndToEndAgainstRecordedOutputs) {
    FakeProcessLauncher launcher;
    // Answers are registered by script text, and a distinctive fragment is enough, as with the
    // NVIDIA lookup below. Scripts without an answer here must not make the analysis incomplete,
    // which `complete()` checks.
    launcher.onScript(
        DS::kInventoryScript,
        "NVIDIA GeForce RTX 4090|||PCI\\VEN_10DE&DEV_2684\\4&1|||PCI\\VEN_10DE&DEV_2684&SUBSYS_1|||"
        "Display|||NVIDIA|||32.0.15.6094|||20/08/2024|||oem5.inf|||False\r\n"
        "Intel Wi-Fi 6E AX211|||PCI\\VEN_8086&DEV_51F0\\3&2|||PCI\\VEN_8086&DEV_51F0|||Net|||Intel|||"
        "23.30.0.6|||15/01/2024|||oem7.inf|||False\r\n");
    // The last field, the hardware ID, is empty, so provider, component and installed version of
    // this offer must come from its title and the installed list.
    launcher.onScript(
        DS::kWindowsUpdateScript,
        "Intel - Network - 23.40.0.4|||4e0b6e3a-1c5d-4b71-9f0e-2a8c3d5e7f10#2|||34|||23.40.0.4|||"
        "01/06/2024|||\r\n");
    launcher.onScript(
        QStringLiteral("AjaxDriverService.php"),
        "NVIDIA_FOUND|||566.36|||https://us.download.nvidia.com/566.36.exe|||Thu Dec 05, 2024\r\n");
    launcher.onScript(DS::kPnpMissingScript,
                      "MISSING|||Bluetooth Device|||BTH\\MS_RFCOMM|||Bluetooth|||28|||BTH\\1\r\n");
    launcher.onScript(
        BS::kInstalledDriversScript,
        "Intel(R) Wi-Fi 6E AX211|||23.30.0.6|||Intel|||15/01/2024|||NET|||oem7.inf|||PCI\\1\r\n");

    QList<double> fractions;
    const BS::DriverAnalysis analysis =
        await(BS::checkAllDriverUpdates([&fractions](const QString&, double f) { fractions << f; }));
    EXPECT_TRUE(analysis.complete()) << analysis.unreadSources.join(u'\n').toStdString();
    const QList<DriverUpdateInfo>& rows = analysis.rows;

    QStringList names;
    for (const DriverUpdateInfo& r : rows) names << r.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Bluetooth Device - Driver non installé"),
                                  QStringLiteral("Intel - Network - 23.40.0.4"),
                                  QStringLiteral("NVIDIA Game Ready Driver 566.36")}));
    // The row count is asserted before indexing, because the comparison of names above does not
    // stop the test when it fails.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].installedVersion, QStringLiteral("23.30.0.6"));
    EXPECT_EQ(rows[1].provider, QStringLiteral("Intel"));
    EXPECT_EQ(rows[1].component, QStringLiteral("Réseau"));
    // The installed list holds just the Intel driver, so this version comes from the hardware
    // inventory. It stands for 560.94 in NVIDIA's numbering, which is why 566.36 is offered.
    EXPECT_EQ(rows[2].installedVersion, QStringLiteral("32.0.15.6094"));
    EXPECT_EQ(rows[2].id, QStringLiteral("https://us.download.nvidia.com/566.36.exe"));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.back(), 1.0);
    // The installed drivers are read after the scan, once.
    EXPECT_TRUE(launcher.scripts().back().endsWith(BS::kInstalledDriversScript));
}

// Where PowerShell cannot start (as on Linux) the scan still completes with its error entries, and the
// analysis fails on the installed-driver read.
TEST(DriverAnalysis, FailsWhenPowerShellCannotStart) {
    FakeProcessLauncher launcher;
    launcher.failToStart(QStringLiteral("powershell"));
    const FullScanResult scan = await(DS::fullScan({}));
    // With no hardware list there are no NVIDIA, AMD, Intel or Realtek devices to look up, so
    // those checks add no errors and three entries remain.
    EXPECT_EQ(scan.errors.size(), 3);
    EXPECT_TRUE(scan.errors.value(0).startsWith(QStringLiteral("Échec énumération matériel : ")));
    EXPECT_TRUE(scan.errors.value(1).startsWith(QStringLiteral("Windows Update : ")));
    EXPECT_TRUE(scan.errors.value(2).startsWith(QStringLiteral("Périphériques manquants : ")));

    QList<double> fractions;
    EXPECT_THROW(await(BS::checkAllDriverUpdates([&fractions](const QString&, double f) { fractions << f; })),
                 BS::ReadingUnavailable);
    // Progress must reach 1.0 although the call throws, or a progress display would stay
    // unfinished. `value()` returns 0.0 for an index outside the list, so an empty list fails the
    // check instead of crashing.
    EXPECT_EQ(fractions.value(fractions.size() - 1), 1.0);
}

}  // namespace
}  // namespace vantrel::matching_test
