// The driver engine (the inventory, each update source, the full scan, the analysis, the download and
// the installers) and the conflict detection's full scan and quick check.
#include "app/services/boost/drivers.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/driver_scanner_detail.h"
#include "app/services/driver_scanner_service.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QDate>
#include <QDir>

#include <chrono>
#include <optional>

namespace vantrel::testing::sweep {
namespace drivers_rows {

namespace BS = BoostService;
namespace DS = DriverScannerService;

// A date Windows gives a driver, `days` ago.
QString daysAgo(int days) {
    // The date is counted back from today, so a driver meant to be recent stays recent whenever
    // the test runs. On 31 March 2025, daysAgo(30) gives 2025-03-01T00:00:00: midnight, with no
    // time zone.
    return QDate::currentDate().addDays(-days).toString(Qt::ISODate) + QStringLiteral("T00:00:00");
}

// --- The driver world: one device of each vendor a source looks for, their drivers, the pending
// updates and the NVIDIA lookup's answer ---

const QString kPendingId = QStringLiteral("0f4c1a52-3b1e-4c7d-9a55-6b1f0c2d9e11");

// Builds one result of a Windows Update search as a JSON object. The texts go in unescaped, so a
// caller must pass a hardware ID whose backslashes are already doubled for JSON. Without a
// hardware ID the field is still there, as an empty string.
QString pendingUpdate(const QString& title, const QString& id, int sizeMb, const QString& hardwareId = {}) {
    // The four texts are filled in by one arg call, so a percent sign inside a title is not taken
    // for another marker. The size is widened to 64 bits before the multiplication: 10 MB gives
    // 10485760 bytes, while 2048 MB would already overflow a 32-bit int.
    return QStringLiteral(R"({"Title":"%1","Identity":{"UpdateID":"%2","RevisionNumber":1},)"
                          R"("MaxDownloadSize":%3,"LastDeploymentChangeTime":"2024-03-05T00:00:00",)"
                          R"("DriverHardwareID":"%4","BundledUpdates":[],"EulaAccepted":true})")
        .arg(title, id, QString::number(qint64(sizeMb) * 1048576), hardwareId);
}

// Answers the two WMI classes the inventory is read from. Three of the six devices (both display
// cards and the audio chip) have a row in the driver list under the same DeviceID; the network
// card, the SMBus controller and the card reader have none. A DeviceID changed in one list must be
// changed in the other, or the two no longer join.
void inventory(RealPowerShell& ps) {
    // The word boundary keeps this answer from serving a class whose name merely begins the same
    // way. The card reader is the one device with a nonzero error code, 28, which Windows gives a
    // device with no driver installed.
    cmdletAnswers(
        ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPEntity\\b"),
        QStringLiteral(
            R"([{"Name":"NVIDIA GeForce RTX 4090","DeviceID":"PCI\\VEN_10DE&DEV_2684\\4&1",)"
            R"("HardwareID":["PCI\\VEN_10DE&DEV_2684&SUBSYS_1"],"PNPClass":"Display",)"
            R"("Manufacturer":"NVIDIA",)"
            R"("ConfigManagerErrorCode":0},)"
            R"({"Name":"AMD Radeon RX 6700","DeviceID":"PCI\\VEN_1002&DEV_73DF\\4&2",)"
            R"("HardwareID":["PCI\\VEN_1002&DEV_73DF&SUBSYS_1"],"PNPClass":"Display",)"
            R"("Manufacturer":"Advanced Micro Devices, Inc.","ConfigManagerErrorCode":0},)"
            R"({"Name":"Intel Wi-Fi 6 AX201","DeviceID":"PCI\\VEN_8086&DEV_A0F0\\3",)"
            R"("HardwareID":["PCI\\VEN_8086&DEV_A0F0&SUBSYS_1"],"PNPClass":"Net","Manufacturer":"Intel",)"
            R"("ConfigManagerErrorCode":0},)"
            R"({"Name":"Realtek High Definition Audio","DeviceID":"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4",)"
            R"("HardwareID":["HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897"],"PNPClass":"MEDIA",)"
            R"("Manufacturer":"Realtek",)"
            R"("ConfigManagerErrorCode":0},)"
            R"({"Name":"Contrôleur SMBus AMD","DeviceID":"PCI\\VEN_1022&DEV_790B\\5",)"
            R"("HardwareID":["PCI\\VEN_1022&DEV_790B&SUBSYS_1"],"PNPClass":"System",)"
            R"("Manufacturer":"Advanced Micro Devices, Inc.","ConfigManagerErrorCode":0},)"
            R"({"Name":"Lecteur de cartes","DeviceID":"USB\\VID_0BDA&PID_0129\\6",)"
            R"("HardwareID":["USB\\VID_0BDA&PID_0129"],"PNPClass":"USB","Manufacturer":"Generic",)"
            R"("ConfigManagerErrorCode":28}])"));
    // Recent display drivers: the AMD card's is not old enough for an age finding.
    cmdletAnswers(
        ps, QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_PnPSignedDriver\\b"),
        QStringLiteral(R"([{"DeviceID":"PCI\\VEN_10DE&DEV_2684\\4&1","DeviceName":"NVIDIA GeForce RTX 4090",)"
                       R"("DriverVersion":"32.0.15.6094","DriverDate":"%1","InfName":"oem12.inf",)"
                       R"("Manufacturer":"NVIDIA","DeviceClass":"DISPLAY"},)"
                       R"({"DeviceID":"PCI\\VEN_1002&DEV_73DF\\4&2","DeviceName":"AMD Radeon RX 6700",)"
                       R"("DriverVersion":"31.0.21001.45002","DriverDate":"%1","InfName":"oem13.inf",)"
                       R"("Manufacturer":"Advanced Micro Devices, Inc.","DeviceClass":"Display"},)"
                       R"({"DeviceID":"HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897\\4",)"
                       R"("DeviceName":"Realtek High Definition Audio","DriverVersion":"6.0.9000.1",)"
                       R"("DriverDate":"2020-02-01T00:00:00","InfName":"oem3.inf","Manufacturer":"Realtek",)"
                       R"("DeviceClass":"MEDIA"}])")
            .arg(daysAgo(30)));
}

// Offers four updates to a search for what is not installed, titled vendor, class, version. The
// Realtek one is newer than the inventory's driver (6.0.9600.1 against 6.0.9000.1), as is the AMD
// display one (31.0.24002.92 against 31.0.21001.45002). Only the Realtek update names a hardware
// ID; the others can be tied to a device by their title alone.
void pendingUpdates(RealPowerShell& ps) {
    cmdletAnswers(ps, QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"),
                  QLatin1Char('[') +
                      QStringList{pendingUpdate(QStringLiteral("Realtek - Audio - 6.0.9600.1"), kPendingId,
                                                10, QStringLiteral("HDAUDIO\\\\FUNC_01&VEN_10EC&DEV_0897")),
                                  pendingUpdate(QStringLiteral("AMD - Display - 31.0.24002.92"),
                                                QStringLiteral("5d2b7c1e-8f3a-4b6d-9c0e-1a2b3c4d5e6f"), 600),
                                  pendingUpdate(QStringLiteral("Intel Corporation - Net - 23.40.0.4"),
                                                QStringLiteral("7e9a1b2c-3d4e-4f50-8a6b-7c8d9e0f1a2b"), 40),
                                  pendingUpdate(QStringLiteral("AMD - Chipset - 5.12.0.38"),
                                                QStringLiteral("2c4e6a8b-0d1f-4e3a-9b5c-7d9e1f3a5b7c"), 20)}
                          .join(QLatin1Char(',')) +
                      QLatin1Char(']'));
}

// The answer is given only to a request that carries these two parameters with these values and in
// this order. In NVIDIA's numbering the installed 32.0.15.6094 is 560.94, from its last five
// digits, so the 566.36 offered here is newer. The release date is French text, not an ISO date.
void nvidiaLookup(RealPowerShell& ps) {
    cmdletAnswers(ps, QStringLiteral("Invoke-RestMethod"), QStringLiteral("psid=131.*pfid=1066"),
                  QStringLiteral(R"({"Success":1,"IDS":[{"downloadInfo":{"Version":"566.36",)"
                                 R"("DownloadURL":"https://fr.download.nvidia.com/566.36.exe",)"
                                 R"("ReleaseDateTime":"5 déc. 2024"}}]})"));
}

// The world for the rows that need more than one source. The three parts answer different
// commands, so none of them hides another's answer.
void driverWorld(RealPowerShell& ps) {
    inventory(ps);
    pendingUpdates(ps);
    nvidiaLookup(ps);
}

// Makes a device to hand straight to a source, without reading the inventory. The same hardware ID
// fills both the second and the third member. The values are given by position, so a change in the
// order of HardwareDevice's members must be followed here.
HardwareDevice device(const char* hardwareId, const char* cls, const char* version = "") {
    const QString id = QString::fromLatin1(hardwareId);
    return HardwareDevice{QStringLiteral("Carte"),      id,       id, QString::fromLatin1(cls), QString(),
                          QString::fromLatin1(version), QString()};
}

// An empty list gives "0 found", which is a reading that succeeded and found nothing, not a
// failure.
template <typename T>
std::string count(const QList<T>& list) {
    return std::to_string(list.size()) + " found";
}

// The same for a source that gives at most one package: its name, or "none" when the source
// answered and had nothing to offer.
std::string oneOrNone(const std::optional<DriverPackage>& p) {
    return p ? text(p->name) : std::string("none");
}

// What the scan leaves out is named in its errors: the drivers tab lists them as sources not read.
Outcome scanned(RealPowerShell&) {
    DS::DriverScanTimings timings;
    // The inventory's limit stands for a Windows that never answers, not for a slow test machine.
    timings.inventoryLimit = std::chrono::minutes(5);
    const FullScanResult r = await(DS::fullScan({}, DS::DriverScanSources::real(), timings));
    // The count is told only when every source was read. One error is enough for a partial
    // outcome, even with no candidate at all, and its text is then the errors alone: two of them,
    // A and B, read as "A ; B".
    const std::string found = std::to_string(r.packages.size()) + " candidates";
    if (r.errors.isEmpty()) return Outcome::done(found);
    return Outcome::partial(text(r.errors.join(QStringLiteral(" ; "))));
}

// An analysis that lacks some sources still has rows to show, so it is partial and names those
// sources. An exception leaves no rows, and since the analysis is a reading, it counts as unread
// and not as a failed change.
Outcome analysed(RealPowerShell&) {
    try {
        const BS::DriverAnalysis a = await(BS::checkAllDriverUpdates({}));
        if (a.complete()) return Outcome::done(std::to_string(a.rows.size()) + " rows");
        return Outcome::partial(text(a.unreadSources.join(QStringLiteral(" ; "))));
    } catch (const std::exception& e) {
        return Outcome::unread(e.what());
    }
}

// --- Download and installation ---

const QString kNvidiaUrl = QStringLiteral("https://fr.download.nvidia.com/566.36.exe");

void downloadable(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("WebClient.DownloadFile");
    // The pattern is anchored at the start and ends with a space, so the address must be the whole
    // first argument, with another argument after it. It spells out kNvidiaUrl with its dots
    // escaped; the two must be changed together.
    rule.match = QStringLiteral("^https://fr\\.download\\.nvidia\\.com/566\\.36\\.exe ");
    rule.out = {QStringLiteral("MZ")};
    ps.on(rule);
}

// A program whose signature checks valid and that exits with 0.
void validInstaller(RealPowerShell& ps) {
    // With no pattern, the signature check of whatever file is asked about gets this answer. The
    // launch below is answered only when the program is passed through -FilePath.
    cmdletAnswers(ps, QStringLiteral("Get-AuthenticodeSignature"), {},
                  QStringLiteral(R"({"Status":"Valid","StatusMessage":"Signature vérifiée."})"));
    cmdletAnswers(ps, QStringLiteral("Start-Process"), QStringLiteral("-FilePath"),
                  QStringLiteral(R"({"ExitCode":0})"));
}

// The package behind the download row, the EXE row and vendorRow. Its address is the one
// downloadable answers, and the silent_exe method goes with the silent arguments set here.
DriverPackage nvidiaPackage() {
    DriverPackage p;
    p.name = QStringLiteral("NVIDIA Game Ready Driver 566.36");
    p.newVersion = QStringLiteral("566.36");
    p.source = QStringLiteral("nvidia");
    p.sourceLabel = QStringLiteral("NVIDIA GeForce");
    p.updateIdOrUrl = kNvidiaUrl;
    p.installMethod = QStringLiteral("silent_exe");
    p.silentArgs = QStringLiteral("-s -noreboot -noeula");
    p.provider = QStringLiteral("NVIDIA");
    p.component = QStringLiteral("Carte graphique");
    return p;
}

// A package for a file that is already on disk: version, address and silent arguments stay unset.
// The method is what the INF, archive and DISM rows vary.
DriverPackage packageBy(const char* method, const char* source) {
    DriverPackage p;
    p.name = QStringLiteral("Pilote réseau");
    p.source = QString::fromLatin1(source);
    p.installMethod = QString::fromLatin1(method);
    p.component = QStringLiteral("Réseau");
    return p;
}

// A downloaded file in a folder of the test's temporary folder, as the download leaves it.
QString downloaded(RealPowerShell& ps, const char* name) {
    // The content is the two letters MZ whatever the extension, so the rows with an .inf name hand
    // over a name and a path, not a readable INF. What the install tools say comes from the
    // answers set for them.
    return QDir::toNativeSeparators(
        ps.home().file(QStringLiteral("Temp/vantrel_driver_sweep/") + QString::fromLatin1(name), "MZ"));
}

// An install is either done or failed, with the engine's own message in both cases, so the sweep
// compares the words the user would read. installedRow does the same for the other result type.
Outcome installed(const DriverInstallResultInfo& r) {
    return r.ok ? Outcome::done(text(r.message)) : Outcome::failed(text(r.message));
}

Outcome installedRow(const DriverInstallResult& r) {
    return r.ok ? Outcome::done(text(r.message)) : Outcome::failed(text(r.message));
}

// The drivers tab's words when the download gave no file.
Outcome fetched(RealPowerShell&) {
    // An empty optional carries no cause, so a failed download has one fixed sentence, whichever
    // step went wrong.
    const std::optional<QString> file = await(DS::downloadDriver(nvidiaPackage()));
    return file ? Outcome::done(text(*file)) : Outcome::failed("Échec du téléchargement du pilote.");
}

DriverUpdateInfo windowsUpdateRow() {
    DriverUpdateInfo row;
    row.name = QStringLiteral("Realtek - Audio - 6.0.9600.1");
    // The row's identifier is the update's ID, a hash sign and its revision. pendingUpdate gives
    // every update revision 1, so "#1" points at the Realtek update; another revision there would
    // leave this row naming an update the search does not offer.
    row.id = kPendingId + QStringLiteral("#1");
    row.updateIdOrUrl = row.id;
    row.source = QStringLiteral("windows_update");
    row.sourceLabel = QStringLiteral("Windows Update");
    row.installMethod = QStringLiteral("windows_update");
    return row;
}

// The row form of nvidiaPackage, copied member by member so that the address and arguments cannot
// drift from it. The address serves as the row's identifier too. The new version is not carried
// over.
DriverUpdateInfo vendorRow() {
    const DriverPackage p = nvidiaPackage();
    DriverUpdateInfo row;
    row.name = p.name;
    row.id = p.updateIdOrUrl;
    row.updateIdOrUrl = p.updateIdOrUrl;
    row.source = p.source;
    row.sourceLabel = p.sourceLabel;
    row.installMethod = p.installMethod;
    row.silentArgs = p.silentArgs;
    row.provider = p.provider;
    row.component = p.component;
    return row;
}

// Installing from Windows Update takes a search, a download and an install, and each needs its
// answer here. ResultCode 2 is the Windows Update Agent's value for success, and no restart is
// asked for.
void windowsUpdateInstall(RealPowerShell& ps) {
    pendingUpdates(ps);
    cmdletAnswers(ps, QStringLiteral("IUpdateDownloader.Download"), {},
                  QStringLiteral(R"({"ResultCode":2,"HResult":0})"));
    cmdletAnswers(ps, QStringLiteral("IUpdateInstaller.Install"), {},
                  QStringLiteral(R"({"ResultCode":2,"RebootRequired":false,"HResult":0})"));
}

// Each row holds its test name, the function it covers, the world set up for it and the run whose
// outcome is judged. The excuses are keyed by the same names, such as SourceWindowsUpdate or
// DriverFullScan, so renaming a row means renaming its excuses too.
INSTANTIATE_TEST_SUITE_P(
    DriverScan, Sweep,
    ::testing::Values(
        Row{"DriverInventory", "enumerateHardware", inventory,
            reading<QList<HardwareDevice>>([] { return DS::enumerateHardware(); }, count<HardwareDevice>)},
        Row{"SourceWindowsUpdate", "readSource", pendingUpdates,
            reading<QList<DriverPackage>>([] { return DS::_scanWindowsUpdate(); }, count<DriverPackage>)},
        Row{"SourceNvidia", "readSource", nvidiaLookup,
            reading<std::optional<DriverPackage>>(
                [] { return DS::_scanNvidia(device("PCI\\VEN_10DE&DEV_2684", "Display", "32.0.15.6094")); },
                oneOrNone)},
        Row{"SourceAmd", "readSource", driverWorld,
            reading<std::optional<DriverPackage>>(
                [] { return DS::_scanAmd(device("PCI\\VEN_1002&DEV_73DF&SUBSYS_1", "Display")); },
                oneOrNone)},
        Row{"SourceIntel", "readSource", pendingUpdates,
            reading<QList<DriverPackage>>(
                [] { return DS::_scanIntel({device("PCI\\VEN_8086&DEV_A0F0", "Net")}); },
                count<DriverPackage>)},
        Row{"SourceRealtek", "readSource", inventory,
            reading<std::optional<DriverPackage>>(
                [] { return DS::_scanRealtek({device("HDAUDIO\\FUNC_01&VEN_10EC&DEV_0897", "MEDIA")}); },
                oneOrNone)},
        Row{"SourceAmdChipset", "readSource", pendingUpdates,
            reading<QList<DriverPackage>>([] { return DS::_scanAmdChipset(); }, count<DriverPackage>)},
        Row{"SourceProblemDevices", "readSource", inventory,
            reading<QList<DriverPackage>>([] { return DS::_scanPnpMissingDrivers(); }, count<DriverPackage>)},
        Row{"DriverFullScan", "fullScan", driverWorld, scanned},
        Row{"DriverAnalysis", "checkAllDriverUpdates", driverWorld, analysed}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    DriverInstall, Sweep,
    ::testing::Values(
        Row{"DriverDownload", "downloadDriver", downloadable, fetched},
        Row{"DriverInstallExe", "installDownloaded", validInstaller,
            [](RealPowerShell& ps) {
                // The file is made inside the run, just before the install that takes it, and not
                // in the world's setup.
                return installed(
                    await(DS::installDownloaded(downloaded(ps, "driver_nvidia.exe"), nvidiaPackage())));
            }},
        Row{"DriverInstallInf", "installDownloaded",
            [](RealPowerShell& ps) {
                // The tool answers in French, as on a French Windows, so a success that hung on
                // English words would not be recognised here.
                ps.answer(QStringLiteral("pnputil"), QStringLiteral("/add-driver"),
                          {QStringLiteral("Package de pilotes ajouté.")});
            },
            [](RealPowerShell& ps) {
                return installed(await(DS::installDownloaded(downloaded(ps, "driver_realtek.inf"),
                                                             packageBy("pnputil_inf", "realtek"))));
            }},
        Row{"DriverInstallZip", "installDownloaded",
            [](RealPowerShell& ps) {
                ps.answer(QStringLiteral("pnputil"), QStringLiteral("/add-driver"),
                          {QStringLiteral("Package de pilotes ajouté.")});
            },
            [](RealPowerShell& ps) {
                // The archive holds one INF inside a Realtek subfolder, so the install must look
                // below the top level once it is extracted. The package is the same as in the INF
                // row; the file alone makes the difference.
                const QString zip = QDir::toNativeSeparators(
                    ps.home().file(QStringLiteral("Temp/vantrel_driver_sweep/driver_realtek.zip"),
                                   storedZip("Realtek/HDXRT.inf", "[Version]\r\nClass=MEDIA\r\n")));
                return installed(await(DS::installDownloaded(zip, packageBy("pnputil_inf", "realtek"))));
            }},
        Row{"DriverInstallDism", "installDownloaded",
            [](RealPowerShell& ps) {
                // The pattern is not anchored, so it also matches the option written with a
                // leading slash. The file is an .inf here as well: the package's method is what
                // asks for DISM instead of pnputil.
                ps.answer(QStringLiteral("dism"), QStringLiteral("Add-Driver"),
                          {QStringLiteral("L'opération a réussi.")});
            },
            [](RealPowerShell& ps) {
                return installed(await(
                    DS::installDownloaded(downloaded(ps, "driver_intel.inf"), packageBy("dism", "intel"))));
            }},
        Row{"DriverUpdateFromVendor", "installDriverUpdate",
            [](RealPowerShell& ps) {
                // This update runs the whole path, the download and then the signature check and
                // launch, so it needs both worlds.
                downloadable(ps);
                validInstaller(ps);
            },
            [](RealPowerShell&) { return installedRow(await(BS::installDriverUpdate(vendorRow()))); }},
        Row{"DriverUpdateFromWindowsUpdate", "installDriverUpdate", windowsUpdateInstall,
            [](RealPowerShell&) {
                // An exception is told as a failed install with its own text, not as an unread
                // one, because this row changes the system.
                try {
                    return installedRow(await(BS::installDriverUpdate(windowsUpdateRow())));
                } catch (const std::exception& e) {
                    return Outcome::failed(e.what());
                }
            }}),
    rowName);

// --- Conflict detection ---

using CD = ConflictDetectionService;

// "HKLM:\\A\\B" as the fake hive names it.
QString hiveKey(QString key) {
    // Only the colon of the drive goes: HKLM:\SOFTWARE\X becomes HKLM\SOFTWARE\X. A key without a
    // drive colon comes back unchanged. The key is taken by value because replace edits it in
    // place.
    return key.replace(QStringLiteral(":\\"), QStringLiteral("\\"));
}

// A Windows as it comes: Windows' own values where the checks look, a network interface without a
// latency tweak, the usual processes and tasks.
void stockWindows(RealPowerShell& ps) {
    // The keys, names and defaults come from the service's own tables, so a check added there gets
    // its stock value here with no change to this test.
    for (const CD::TweakValue& t : CD::tweakValues()) ps.setValue(hiveKey(t.key), t.value, t.defaultValue);
    // This table names just the service, so the path to its key is added here.
    for (const CD::ServiceCheck& s : CD::serviceChecks())
        ps.setValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\") + s.service,
                    QStringLiteral("Start"), s.defaultStart);
    // A catalogue entry takes one of three forms: a wildcard over subkeys, a value with a default
    // text, or a value a stock Windows does not have. For the last, the key exists but the value
    // is left out, so the check finds it absent and not its key missing.
    for (const CD::CatalogueCheck& c : CD::registryCatalogue()) {
        // The wildcard is tested first so that the star is never created as a key name. Dropping
        // the last two characters turns HKLM:\A\* into HKLM:\A, and one subkey is made under it.
        // That subkey holds only EnableDHCP, so the value the check looks for is absent.
        if (c.key.endsWith(QStringLiteral("\\*")))
            ps.setValue(hiveKey(c.key.chopped(2)) + QStringLiteral("\\{4d36e972-e325-11ce}"),
                        QStringLiteral("EnableDHCP"), 1);
        else if (c.defaultText)
            ps.setValue(hiveKey(c.key), c.value, c.defaultText->toStdString());
        else
            ps.addKey(hiveKey(c.key));
    }
    for (const CD::QuickSetting& s : CD::quickSettings())
        ps.setValue(hiveKey(s.key), s.value, s.defaultValue);
    cmdletAnswers(ps, QStringLiteral("Get-Process"), {},
                  QStringLiteral(R"([{"ProcessName":"explorer"},{"ProcessName":"PhoneExperienceHost"}])"));
    cmdletAnswers(ps, QStringLiteral("Get-ScheduledTask"), {},
                  QStringLiteral(R"([{"TaskName":"GoogleUpdateTaskMachineUA"}])"));
    // The listing holds one plan, Windows' balanced one, and the star at the end of its line marks
    // it active. The labels are in French; the GUID is the part that does not depend on the
    // language.
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/list"),
              {QStringLiteral("Modes de gestion de l'alimentation existants (* Actif)"),
               QStringLiteral("-----------------------------------"),
               QStringLiteral("GUID du mode de gestion de l'alimentation : "
                              "381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation normale) *")});
}

// The analysis tab shows the findings beside the readings it could not make.
Outcome conflictScan(RealPowerShell&) {
    // The service is a temporary that lives until the end of this statement, so it outlasts the
    // scan only because the scan is awaited in the same statement. Keeping the task and awaiting
    // it later would leave it with a destroyed service.
    const ConflictScan scan = await(CD().scan());
    const std::string found = std::to_string(scan.conflicts.size()) + " findings";
    if (scan.failures.isEmpty()) return Outcome::done(found);
    const std::string why = text(scan.failures.join(QStringLiteral(" ; ")));
    // With failures, the findings decide the outcome: some make it partial, none make it unread,
    // because an empty list cannot then be taken for a clean Windows. No findings and no failures
    // is a complete scan, told as "0 findings".
    return scan.conflicts.isEmpty() ? Outcome::unread(why) : Outcome::partial(why);
}

// The quick check is judged by the rule of conflictScan, with reasons in place of findings, and
// its service must likewise live until the awaited check ends.
Outcome quickVerdict(RealPowerShell&) {
    const PriorOptimizationVerdict verdict = await(CD().quickCheck());
    const std::string found = std::to_string(verdict.reasons.size()) + " reasons";
    if (verdict.failures.isEmpty()) return Outcome::done(found);
    const std::string why = text(verdict.failures.join(QStringLiteral(" ; ")));
    return verdict.reasons.isEmpty() ? Outcome::unread(why) : Outcome::partial(why);
}

// Both rows start from the same stock Windows, so the full scan and the quick check are judged
// against the same values.
INSTANTIATE_TEST_SUITE_P(Conflicts, Sweep,
                         ::testing::Values(Row{"ConflictScan", "scan", stockWindows, conflictScan},
                                           Row{"ConflictQuickCheck", "quickCheck", stockWindows,
                                               quickVerdict}),
                         rowName);

}  // namespace drivers_rows
}  // namespace vantrel::testing::sweep
