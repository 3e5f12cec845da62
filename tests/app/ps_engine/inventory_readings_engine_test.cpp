// The PC's inventory readings and the removal and install steps built on them, run for real under
// PowerShell 7: the system probes, the uninstall launch and its "is it gone" check, the five vendor driver
// lookups and DISM, winget's install and the update icons. Each runs its main path and a refusal, and the
// caller gets what Windows answered, or an error: never an empty list, a removed program or an install
// nobody confirmed.
#include "app/models/installed_app_info.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/uninstall.h"
#include "app/services/driver_scanner_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QDateTime>
#include <QTimeZone>

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace inventory_readings_engine {

namespace BS = BoostService;
namespace DS = DriverScannerService;
using ::testing::HasSubstr;
using ::testing::Not;

// What a reading gave its caller, as one text: the value, or "raised: <why>".
using Reading = std::function<QString()>;

QString raisedOr(const std::function<QString()>& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        return QStringLiteral("raised: ") + QString::fromUtf8(e.what());
    }
}

// --- The system probes ---

struct ProbeCase {
    const char* name;
    QString command;  // the cmdlet Windows answers the probe with
    QString match;
    QString json;      // its answer on the main path
    Reading read;      // what the caller gets, as text
    QString answered;  // what the caller gets from that answer
    QString refused;   // what the caller gets when Windows refuses the cmdlet
};

const QString kRefusal = QStringLiteral("Accès refusé");

QString modulesText() {
    QStringList out;
    for (const RamModuleInfo& m : await(BS::getRamModules()))
        out << m.manufacturer + QLatin1Char(' ') + QString::number(m.speedMhz) + QLatin1Char(' ') +
                   m.memoryType;
    return out.join(QStringLiteral("; "));
}

QString processesText() {
    QStringList out;
    for (const QVariantMap& p : await(BS::getTopMemoryProcesses()))
        out << p.value(QStringLiteral("name")).toString() + QLatin1Char('=') +
                   p.value(QStringLiteral("memoryBytes")).toString();
    return out.join(QStringLiteral("; "));
}

QString networkText() {
    const QMap<QString, QString> info = await(BS::getNetworkInfo());
    QStringList out;
    for (auto it = info.cbegin(); it != info.cend(); ++it) out << it.key() + QLatin1Char('=') + it.value();
    return out.join(QStringLiteral("; "));
}

QString pcConfigText() {
    const PcConfigInfo pc = await(BS::getPcConfig());
    return pc.motherboard + QStringLiteral(" / ") + pc.cpu + QStringLiteral(" / ") + pc.gpu;
}

QString disksText() {
    QStringList out;
    for (const DiskUsageInfo& d : await(BS::getDiskUsage())) out << d.drive;
    return out.join(QStringLiteral("; "));
}

class Probes : public EngineTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(Probes, GiveWhatWindowsAnsweredAndRaiseWhenItRefused) {
    const ProbeCase& c = GetParam();
    cmdlet(c.command, c.match, c.json);
    EXPECT_EQ(raisedOr(c.read), c.answered);

    cmdlet(c.command, c.match, {}, kRefusal);
    const QString refused = raisedOr(c.read);
    if (c.refused.isEmpty()) {
        EXPECT_THAT(refused.toStdString(), HasSubstr("raised: "));
        EXPECT_THAT(refused.toStdString(), HasSubstr(kRefusal.toStdString()));
    } else {
        EXPECT_EQ(refused.toStdString(), c.refused.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inventory, Probes,
    ::testing::Values(
        ProbeCase{"MemoryModules",
                  QStringLiteral("Get-CimInstance"),
                  QStringLiteral("Win32_PhysicalMemory"),
                  QStringLiteral(R"([{"Manufacturer":"Kingston","ConfiguredClockSpeed":3200,"Speed":2666,)"
                                 R"("Capacity":17179869184,"SMBIOSMemoryType":26,"FormFactor":8,)"
                                 R"("BankLabel":"BANK 0","PartNumber":"KF432"}])"),
                  modulesText,
                  QStringLiteral("Kingston 3200 DDR4"),
                  {}},
        ProbeCase{"TopProcesses",
                  QStringLiteral("Get-Process"),
                  {},
                  QStringLiteral(R"([{"ProcessName":"jeu","WorkingSet64":2048,"Id":7},)"
                                 R"({"ProcessName":"chrome","WorkingSet64":4096,"Id":9}])"),
                  processesText,
                  QStringLiteral("chrome=4096; jeu=2048"),
                  {}},
        ProbeCase{
            "NetworkInformation",
            QStringLiteral("Get-NetIPConfiguration"),
            {},
            QStringLiteral(R"([{"InterfaceAlias":"Ethernet","IPv4Address":[{"IPAddress":"192.168.1.20"}],)"
                           R"("IPv4DefaultGateway":[{"NextHop":"192.168.1.1"}],)"
                           R"("DNSServer":[{"ServerAddresses":["1.1.1.1","8.8.8.8"]}]}])"),
            networkText,
            QStringLiteral("adapter=Ethernet; dns=1.1.1.1; gateway=192.168.1.1; ip=192.168.1.20"),
            {}},
        // The PC configuration says which of its parts could not be read; the others keep what Windows
        // answered ("Inconnu(e)" here, where the harness answers that one query only).
        ProbeCase{"BoardName", QStringLiteral("Get-WmiObject"), QStringLiteral("Win32_BaseBoard"),
                  QStringLiteral(R"({"Product":"ROG STRIX B550-F"})"), pcConfigText,
                  QStringLiteral("ROG STRIX B550-F / Inconnu / Inconnue"),
                  QStringLiteral("Lecture impossible : la lecture a échoué : Accès refusé") +
                      QStringLiteral(" / Inconnu / Inconnue")},
        ProbeCase{"ProcessorName", QStringLiteral("Get-WmiObject"), QStringLiteral("Win32_Processor"),
                  QStringLiteral(R"({"Name":"AMD Ryzen 7 5800X"})"), pcConfigText,
                  QStringLiteral("Inconnue / AMD Ryzen 7 5800X / Inconnue"),
                  QStringLiteral("Inconnue / ") +
                      QStringLiteral("Lecture impossible : la lecture a échoué : Accès refusé") +
                      QStringLiteral(" / Inconnue")},
        ProbeCase{
            "GraphicsName", QStringLiteral("Get-WmiObject"), QStringLiteral("Win32_VideoController"),
            QStringLiteral(R"([{"Name":"Intel(R) UHD Graphics 630"},{"Name":"NVIDIA GeForce RTX 3070"}])"),
            pcConfigText, QStringLiteral("Inconnue / Inconnu / NVIDIA GeForce RTX 3070"),
            QStringLiteral("Inconnue / Inconnu / ") +
                QStringLiteral("Lecture impossible : la lecture a échoué : Accès refusé")},
        ProbeCase{"FixedDrives",
                  QStringLiteral("Get-CimInstance"),
                  QStringLiteral("Win32_LogicalDisk"),
                  QStringLiteral(R"([{"DeviceID":"C:","Size":1000,"FreeSpace":400}])"),
                  disksText,
                  QStringLiteral("C:"),
                  {}}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// A PC with no connection at all answers no configuration and no error: that, and only that, is an
// empty summary.
TEST_F(EngineTest, NoConnectionIsAnEmptyNetworkSummary) {
    cmdlet(QStringLiteral("Get-NetIPConfiguration"), {},
           QStringLiteral(R"([{"InterfaceAlias":"Wi-Fi","IPv4Address":[{"IPAddress":"169.254.3.4"}]}])"));
    EXPECT_TRUE(await(BS::getNetworkInfo()).isEmpty());
}

// The boot time Windows would not give is not taken for a boot just now: the uptime comes from the
// system's own tick counter instead.
TEST_F(EngineTest, ARefusedBootTimeFallsBackToTheTickCounter) {
    const qint64 bootedAt = QDateTime::currentSecsSinceEpoch() - 3600;
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"),
           QStringLiteral(R"({"LastBootUpTime":"%1"})")
               .arg(QDateTime::fromSecsSinceEpoch(bootedAt, QTimeZone::utc()).toString(Qt::ISODate)));
    const auto answered = std::chrono::duration_cast<std::chrono::seconds>(await(BS::getSystemUptime()));
    EXPECT_NEAR(static_cast<double>(answered.count()), 3600.0, 60.0);

    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"), {}, kRefusal);
    const std::optional<QString> boot = await(BS::_runPsReading(BS::kBootSecondsScript));
    EXPECT_FALSE(boot.has_value()) << boot.value_or(QString()).toStdString();
    // The fallback is this machine's own counter, whatever it says; never the refused boot time's hour.
    const auto counted = std::chrono::duration_cast<std::chrono::seconds>(await(BS::getSystemUptime()));
    EXPECT_GT(counted.count(), 0);
}

// --- The uninstall launch and its "is it gone" check ---

const QString kUninstallKey =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JeuTest");

class Uninstall : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ps->setValue(kUninstallKey, QStringLiteral("DisplayName"), "JeuTest");
        // The uninstall's polls are recorded, not waited.
        ToolRule noWait;
        noWait.command = QStringLiteral("Start-Sleep");
        ps->on(noWait);
    }
    // A program whose uninstaller is reg.exe removing its own uninstall key: what a real uninstaller does
    // to the registry, as the harness's reg.exe does it to the fake hive.
    static InstalledAppInfo program() {
        InstalledAppInfo app;
        app.id = QStringLiteral("JeuTest|HKCU");
        app.name = QStringLiteral("JeuTest");
        app.uninstallCommand = QStringLiteral("reg.exe delete \"") + kUninstallKey + QStringLiteral("\" /f");
        app.registryPath =
            QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\JeuTest");
        return app;
    }
};

TEST_F(Uninstall, AProgramWhoseKeyWentIsRemovedAndSaysSo) {
    EXPECT_TRUE(await(BS::launchUninstall(program())));
    EXPECT_FALSE(ps->keyExists(kUninstallKey));
    EXPECT_THAT(ps->callsOf(QStringLiteral("reg")).join(u'\n').toStdString(), HasSubstr("delete"));
    EXPECT_TRUE(await(BS::isAppActuallyGone(program())));
}

// The uninstaller could not start: not removed, and the check still finds the program there.
TEST_F(Uninstall, AnUninstallerThatCouldNotStartRemovedNothing) {
    ps->cmdletFails(QStringLiteral("Start-Process"), QStringLiteral("reg"),
                    QStringLiteral("Accès refusé par la stratégie de l'entreprise"));
    EXPECT_FALSE(await(BS::launchUninstall(program())));
    EXPECT_TRUE(ps->keyExists(kUninstallKey));
    EXPECT_FALSE(await(BS::isAppActuallyGone(program())));
}

// A key Windows would not let this user read is no proof that the program went: the check is unread.
TEST_F(Uninstall, ACheckWindowsRefusedIsNoVerdict) {
    ps->cmdletFails(QStringLiteral("Get-ItemProperty"), QStringLiteral("JeuTest"), kRegistryAccessDenied);
    try {
        const bool gone = await(BS::isAppActuallyGone(program()));
        ADD_FAILURE() << "a refused check read as " << (gone ? "gone" : "present");
    } catch (const BS::ReadingUnavailable& e) {
        EXPECT_THAT(e.why().toStdString(), HasSubstr("registry access is not allowed"));
    }
}

InstalledAppInfo storeApp() {
    InstalledAppInfo app;
    app.id = QStringLiteral("appx|Jeu.Store_1.0.0.0_x64__abc");
    app.name = QStringLiteral("Jeu Store");
    app.uninstallCommand = QStringLiteral("appx:Jeu.Store_1.0.0.0_x64__abc");
    return app;
}

TEST_F(EngineTest, AStorePackageIsRemovedOnlyWhenWindowsNoLongerListsIt) {
    EXPECT_TRUE(await(BS::launchUninstall(storeApp())));
    EXPECT_THAT(ps->callsOf(QStringLiteral("Remove-AppxPackage")).join(u'\n').toStdString(),
                HasSubstr("Jeu.Store_1.0.0.0_x64__abc"));

    ps->cmdletFails(QStringLiteral("Remove-AppxPackage"), {},
                    QStringLiteral("Échec du déploiement (0x80073CFA)"));
    cmdlet(QStringLiteral("Get-AppxPackage"), {},
           QStringLiteral(R"({"PackageFullName":"Jeu.Store_1.0.0.0_x64__abc"})"));
    EXPECT_FALSE(await(BS::launchUninstall(storeApp())));
}

// --- The five vendor driver lookups ---

HardwareDevice device(const QString& hardwareId, const QString& cls, const QString& version = {}) {
    return HardwareDevice{
        QStringLiteral("Carte"), hardwareId, hardwareId, cls, QString(), version, QString()};
}

class DriverSources : public EngineTest {
protected:
    // The reason a source raised, or the empty text when it gave an answer.
    template <typename T>
    static QString unread(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const BS::ReadingUnavailable& e) {
            return e.why();
        }
        return {};
    }
    void pendingUpdates(const QString& json) {
        cmdlet(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), json);
    }
    void searchFails() {
        cmdlet(QStringLiteral("IUpdateSearcher.Search"), {}, {}, QStringLiteral("0x8024402C"));
    }
    static QString update(const QString& title, int revision) {
        return QStringLiteral(
                   R"({"Title":"%1","Identity":{"UpdateID":"0f4c1a52-3b1e-4c7d-9a55-6b1f0c2d9e11",)"
                   R"("RevisionNumber":%2},"MaxDownloadSize":104857600,)"
                   R"("LastDeploymentChangeTime":"2024-03-05T00:00:00","BundledUpdates":[]})")
            .arg(title)
            .arg(revision);
    }
};

TEST_F(DriverSources, NvidiaAnswersItsDriverAndAnUnreachableServiceIsUnread) {
    const HardwareDevice card = device(QStringLiteral("PCI\\VEN_10DE&DEV_2684"), QStringLiteral("Display"),
                                       QStringLiteral("32.0.15.6094"));
    cmdlet(QStringLiteral("Invoke-RestMethod"), QStringLiteral("psid=131.*pfid=1066"),
           QStringLiteral(
               R"({"Success":1,"IDS":[{"downloadInfo":{"Version":"566.36",)"
               R"("DownloadURL":"https://example.invalid/566.36.exe","ReleaseDateTime":"5 déc. 2024"}}]})"));
    const std::optional<DriverPackage> found = await(DS::_scanNvidia(card));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("NVIDIA Game Ready Driver 566.36"));
    EXPECT_EQ(found->updateIdOrUrl, QStringLiteral("https://example.invalid/566.36.exe"));

    cmdlet(QStringLiteral("Invoke-RestMethod"), {}, {},
           QStringLiteral("Le nom distant n'a pas pu être résolu"));
    EXPECT_THAT(unread(DS::_scanNvidia(card)).toStdString(),
                HasSubstr("Le nom distant n'a pas pu être résolu"));
}

TEST_F(DriverSources, AmdOffersItsUpdateAndARefusedDriverListIsUnread) {
    const HardwareDevice card = device(QStringLiteral("PCI\\VEN_1002&DEV_73BF"), QStringLiteral("Display"));
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"),
           QStringLiteral(R"([{"DeviceClass":"Display","Manufacturer":"Advanced Micro Devices, Inc.",)"
                          R"("DriverVersion":"31.0.21001.45002","DriverDate":"2023-01-01T00:00:00"}])"));
    pendingUpdates(QLatin1Char('[') + update(QStringLiteral("AMD - Display - 31.0.24002.92"), 4) +
                   QLatin1Char(']'));
    const std::optional<DriverPackage> found = await(DS::_scanAmd(card));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->sourceLabel, QStringLiteral("Windows Update (AMD)"));
    EXPECT_EQ(found->newVersion, QStringLiteral("31.0.24002.92"));

    // Windows would not list the installed drivers: the source says so instead of "no AMD driver".
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), {}, kRefusal);
    EXPECT_THAT(unread(DS::_scanAmd(card)).toStdString(), HasSubstr(kRefusal.toStdString()));
}

// A search that could not run says nothing of what Windows Update offers, whatever the installed
// driver's age: a recent driver read as up to date, an old one as a finding for review.
TEST_F(DriverSources, AnAmdSearchThatFailedIsUnreadWhateverTheDriversAge) {
    const HardwareDevice card = device(QStringLiteral("PCI\\VEN_1002&DEV_73BF"), QStringLiteral("Display"));
    searchFails();
    for (const QDate day : {QDate::currentDate().addDays(-20), QDate(2021, 1, 1)}) {
        cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"),
               QStringLiteral(R"([{"DeviceClass":"Display","Manufacturer":"Advanced Micro Devices, Inc.",)"
                              R"("DriverVersion":"31.0.21001.45002","DriverDate":"%1T00:00:00"}])")
                   .arg(day.toString(Qt::ISODate)));
        EXPECT_THAT(unread(DS::_scanAmd(card)).toStdString(), HasSubstr("0x8024402C"))
            << day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(DriverSources, IntelListsItsUpdatesAndAFailedSearchIsUnread) {
    const QList<HardwareDevice> intel{
        device(QStringLiteral("PCI\\VEN_8086&DEV_9A49"), QStringLiteral("Display"))};
    pendingUpdates(QStringLiteral("[%1,%2]").arg(
        update(QStringLiteral("Intel Corporation - Display - 31.0.101.4502"), 1),
        update(QStringLiteral("Realtek - Audio - 6.0.9600.1"), 2)));
    const QList<DriverPackage> found = await(DS::_scanIntel(intel));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].component, QStringLiteral("Carte graphique"));
    EXPECT_EQ(found[0].newVersion, QStringLiteral("31.0.101.4502"));

    searchFails();
    EXPECT_THAT(unread(DS::_scanIntel(intel)).toStdString(), HasSubstr("0x8024402C"));
}

TEST_F(DriverSources, RealtekFindsItsOldDriverAndARefusedDriverListIsUnread) {
    const QList<HardwareDevice> realtek{
        device(QStringLiteral("HDAUDIO\\FUNC_01&VEN_10EC"), QStringLiteral("MEDIA"))};
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"),
           QStringLiteral(R"([{"DeviceName":"Realtek High Definition Audio","Manufacturer":"Realtek",)"
                          R"("DriverVersion":"6.0.9000.1","DriverDate":"2020-02-01T00:00:00",)"
                          R"("DeviceClass":"MEDIA","DeviceID":"HDAUDIO\\FUNC_01"}])"));
    const std::optional<DriverPackage> found = await(DS::_scanRealtek(realtek));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, QStringLiteral("Realtek High Definition Audio"));
    EXPECT_EQ(found->newDate, QStringLiteral("01/02/2020"));

    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), {}, kRefusal);
    EXPECT_THAT(unread(DS::_scanRealtek(realtek)).toStdString(), HasSubstr(kRefusal.toStdString()));
}

TEST_F(DriverSources, AmdChipsetListsItsUpdatesAndAFailedSearchIsUnread) {
    pendingUpdates(QStringLiteral("[%1,%2]").arg(update(QStringLiteral("AMD - Chipset - 5.12.0.38"), 1),
                                                 update(QStringLiteral("AMD - Display - 31.0.24002.92"), 2)));
    const QList<DriverPackage> found = await(DS::_scanAmdChipset());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, QStringLiteral("AMD - Chipset - 5.12.0.38"));

    searchFails();
    EXPECT_THAT(unread(DS::_scanAmdChipset()).toStdString(), HasSubstr("0x8024402C"));
}

// An empty inventory is named in the analysis' reason once, its own sentence's stop dropped inside the
// brackets.
TEST_F(DriverSources, AnAnalysisWithAnEmptyInventoryEndsItsReasonOnce) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPEntity"), QStringLiteral("[]"));
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), QStringLiteral("[]"));
    pendingUpdates(QStringLiteral("[]"));
    const QString why = unread(BS::checkAllDriverUpdates({}));
    EXPECT_THAT(why.toStdString(),
                HasSubstr("Détection matériel incomplète (timeout ou aucune réponse WMI))"));
    EXPECT_THAT(why.toStdString(), Not(HasSubstr(").)")));
}

// The NVIDIA lookup could not reach its service while Windows Update found a driver: the analysis
// showed that row alone, as if the NVIDIA card were up to date.
TEST_F(DriverSources, AnAnalysisWithRowsAndAnUnreadSourceSaysItIsIncomplete) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPEntity"),
           QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4090","DeviceID":"PCI\\VEN_10DE&DEV_2684\\4&1",)"
                          R"("HardwareID":["PCI\\VEN_10DE&DEV_2684&SUBSYS_1"],"PNPClass":"Display",)"
                          R"("ConfigManagerErrorCode":0}])"));
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver"), QStringLiteral("[]"));
    pendingUpdates(QLatin1Char('[') + update(QStringLiteral("Realtek - Audio - 6.0.9600.1"), 1) +
                   QLatin1Char(']'));
    cmdlet(QStringLiteral("Invoke-RestMethod"), {}, {},
           QStringLiteral("Le nom distant n'a pas pu être résolu"));
    const BS::DriverAnalysis analysis = await(BS::checkAllDriverUpdates({}));
    ASSERT_EQ(analysis.rows.size(), 1);
    EXPECT_EQ(analysis.rows[0].name, QStringLiteral("Realtek - Audio - 6.0.9600.1"));
    ASSERT_EQ(analysis.unreadSources.size(), 1);
    EXPECT_THAT(analysis.unreadSources[0].toStdString(), HasSubstr("NVIDIA : "));
    EXPECT_THAT(analysis.unreadSources[0].toStdString(), HasSubstr("Le nom distant n'a pas pu être résolu"));
}

// --- DISM ---

TEST_F(EngineTest, DismAddsTheDriverOrSaysWhyItDidNot) {
    const QString inf = file(QStringLiteral("Pilotes/net.inf"), "[Version]");
    ps->answer(QStringLiteral("dism"), QStringLiteral("Add-Driver"),
               {QStringLiteral("L'opération a réussi.")}, 0);
    const DriverInstallResultInfo done = await(DS::_installDism(inf));
    EXPECT_TRUE(done.ok) << done.message.toStdString();
    EXPECT_EQ(done.message, QStringLiteral("Driver installé via DISM."));
    EXPECT_THAT(ps->callsOf(QStringLiteral("dism")).join(u'\n').toStdString(),
                HasSubstr("/Driver:" + inf.toStdString()));

    ps->toolFails(QStringLiteral("dism"), QStringLiteral("Add-Driver"), 740,
                  {QStringLiteral("Erreur : 740 Des autorisations élevées sont requises.")});
    const DriverInstallResultInfo refused = await(DS::_installDism(inf));
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.message.toStdString(), HasSubstr("Échec DISM : "));
    EXPECT_THAT(refused.message.toStdString(), HasSubstr("740"));
}

// --- winget: one upgrade, and the update icons ---

// winget runs as a process of its own, its output going straight to the console rather than through
// the script: here it prints nothing, and its exit code alone is the answer.
TEST_F(EngineTest, AWingetUpgradeIsInstalledOnlyWhenWingetSaysSo) {
    ps->answer(QStringLiteral("winget"), QStringLiteral("^upgrade --id"), {}, 0);
    EXPECT_TRUE(await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"))));
    EXPECT_THAT(ps->callsOf(QStringLiteral("winget")).join(u'\n').toStdString(),
                HasSubstr("upgrade --id Mozilla.Firefox --exact"));

    ps->toolFails(QStringLiteral("winget"), QStringLiteral("^upgrade --id"), 1, {});
    EXPECT_FALSE(await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"))));
}

const QByteArray kIconHead("\x00\x00\x01\x00....", 8);

// The icon an upgrade's program names in its uninstall entry; an entry Windows would not let this user
// read gives its program no icon (the list shows its placeholder) and the others still come.
TEST_F(EngineTest, UpdateIconsComeFromTheEntriesWindowsLetsUsRead) {
    const QString firefoxIcon = file(QStringLiteral("Apps/firefox.ico"), kIconHead);
    const QString discordIcon = file(QStringLiteral("Apps/discord.ico"), kIconHead);
    const QString uninstall =
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    ps->setValue(uninstall + QStringLiteral("Firefox"), QStringLiteral("DisplayName"), "Mozilla Firefox");
    ps->setValue(uninstall + QStringLiteral("Firefox"), QStringLiteral("DisplayIcon"),
                 firefoxIcon.toStdString());
    ps->setValue(uninstall + QStringLiteral("Discord"), QStringLiteral("DisplayName"), "Discord");
    ps->setValue(uninstall + QStringLiteral("Discord"), QStringLiteral("DisplayIcon"),
                 discordIcon.toStdString());
    const QList<AppUpdateInfo> updates{{QStringLiteral("Mozilla Firefox"), QStringLiteral("Mozilla.Firefox"),
                                        QStringLiteral("120.0"), QStringLiteral("121.0")},
                                       {QStringLiteral("Discord"), QStringLiteral("Discord.Discord"),
                                        QStringLiteral("1.0"), QStringLiteral("1.1")}};
    const QHash<QString, QString> icons = await(BS::getUpdateIcons(updates));
    EXPECT_EQ(icons.size(), 2);
    EXPECT_TRUE(icons.value(QStringLiteral("Mozilla.Firefox")).endsWith(QStringLiteral(".png")));

    ps->denyKey(uninstall + QStringLiteral("Discord"));
    const QHash<QString, QString> readable = await(BS::getUpdateIcons(updates));
    EXPECT_TRUE(readable.contains(QStringLiteral("Mozilla.Firefox")));
    EXPECT_FALSE(readable.contains(QStringLiteral("Discord.Discord")));
}

}  // namespace inventory_readings_engine
}  // namespace vantrel::testing
