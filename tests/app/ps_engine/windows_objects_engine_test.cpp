// The scripts that reach Windows through COM objects, compiled Win32 signatures, a web download or the
// NVIDIA profile tool, run for real under PowerShell 7. The prelude's stand-ins (WScript.Shell, Windows
// Update's session, WebClient, the types Add-Type declares) record their calls and answer from each
// test's table, so a script's own logic and its output contract run as they would on Windows.
#include "app/models/installed_app_info.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/memory_purge.h"
#include "app/services/boost/upkeep.h"
#include "app/services/driver_scanner_service.h"
#include "app/services/icon_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace windows_objects_engine {

namespace BS = BoostService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Lets each test script the answers of Windows tools, run a real service call, then check both its
// result and the tool calls it made. A test first registers rules and creates files under its own
// root, then awaits the service, and last reads the call log through argsOf or looks at the disk.
// Rules have to be in place before the call they answer. The log matters as much as the result: it
// is how a test shows that an install was skipped or a handle closed.
class WindowsObjects : public EngineTest {
protected:
    // match is a regular expression tried on the call's arguments, so dots in names are escaped,
    // and a pattern such as " 1200$" picks the call whose last argument is 1200 but not 21200. An
    // empty match takes calls of that command whatever their arguments. out gives plain output
    // lines, json gives objects, error makes the call fail.
    void rule(const QString& command, const QString& match, const QStringList& out = {},
              const QString& json = {}, const QString& error = {}) {
        ToolRule r;
        r.command = command;
        r.match = match;
        r.out = out;
        r.json = json;
        r.error = error;
        // Tests rely on a later rule winning over an earlier one that fits the same call: they set
        // a general answer first and then a narrower exception, or replace an answer between two
        // runs.
        ps->on(r);
    }
    void failing(const QString& command, const QString& match, const QString& error) {
        rule(command, match, {}, {}, error);
    }
    // The arguments of each call of one stand-in method, in order.
    QList<QStringList> argsOf(const QString& command) const {
        QList<QStringList> out;
        for (const ToolCall& call : ps->calls()) {
            // The name must match exactly, and calls stay in the order they were made, so a test
            // can compare the whole list and catch an extra, missing or reordered call.
            if (call.command == command) out << call.args;
        }
        return out;
    }
    // A shortcut as the WScript.Shell stand-in reads it: the JSON of its properties.
    QString shortcut(const QString& relative, const QString& target) const {
        // Going through QJsonDocument escapes the backslashes, so a target such as
        // \\nas\jeux\x.exe reads back unchanged. An empty target is still written as a TargetPath
        // property holding an empty string.
        const QJsonObject o{{QStringLiteral("TargetPath"), target}};
        return file(relative, QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
};

// --- WScript.Shell: the broken-shortcut repair ---

TEST_F(WindowsObjects, OnlyAShortcutWhoseTargetIsPlainlyGoneIsRemoved) {
    const QString kept = file(QStringLiteral("Games/jeu.exe"));
    // parti.exe is never created, while the Games folder around it exists because of jeu.exe: the
    // target itself is what is missing.
    const QString gone =
        shortcut(QStringLiteral("Profile/Desktop/Ancien.lnk"), root() + QStringLiteral("/Games/parti.exe"));
    const QString alive = shortcut(QStringLiteral("Profile/Desktop/Jeu.lnk"), kept);
    // A target on a network share may only be unreachable for now, so its absence proves nothing
    // and the shortcut has to stay.
    const QString share =
        shortcut(QStringLiteral("Profile/Desktop/Partage.lnk"), QStringLiteral("\\\\nas\\jeux\\x.exe"));
    // An empty target leaves no path to test, which is different from a path that is gone, so this
    // shortcut is kept too.
    const QString blank =
        shortcut(QStringLiteral("AppData/Microsoft/Windows/Start Menu/Store.lnk"), QString());
    // The machine-wide Start Menu is searched as well as the user's desktop; without that folder
    // the count below would be 1.
    const QString menuGone =
        shortcut(QStringLiteral("ProgramData/Microsoft/Windows/Start Menu/Programs/Vieux.lnk"),
                 root() + QStringLiteral("/Program Files/Vieux/vieux.exe"));
    // Five shortcuts are in place and two have a missing local target, Ancien.lnk and Vieux.lnk,
    // hence 2.
    EXPECT_EQ(await(BS::repairBrokenShortcuts()), 2);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(QFileInfo::exists(menuGone));
    for (const QString& path : {alive, share, blank})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

// Without the shell object nothing was looked at: that is no "0 shortcuts repaired".
TEST_F(WindowsObjects, AShortcutRepairWithoutTheShellObjectIsAFailure) {
    const QString gone =
        shortcut(QStringLiteral("Profile/Desktop/Ancien.lnk"), root() + QStringLiteral("/parti.exe"));
    // Only the creation of WScript.Shell fails; the pattern leaves other New-Object calls alone.
    failing(QStringLiteral("New-Object"), QStringLiteral("WScript\\.Shell"),
            QStringLiteral("Classe non enregistrée"));
    EXPECT_ANY_THROW(await(BS::repairBrokenShortcuts()));
    // The target really is missing, so this shortcut would be removed in a normal run. That it is
    // still there shows the failure came before any deletion.
    EXPECT_TRUE(QFileInfo::exists(gone));
}

// A shortcut Windows will not remove, or one that cannot be read, was not judged: the repair says how
// many it removed and names what it left, never a plain count.
TEST_F(WindowsObjects, AShortcutLeftUnjudgedMakesThePartialRepairSaid) {
    const QString gone =
        shortcut(QStringLiteral("Profile/Desktop/Ancien.lnk"), root() + QStringLiteral("/Games/parti.exe"));
    const QString locked =
        shortcut(QStringLiteral("Profile/Desktop/Verrou.lnk"), root() + QStringLiteral("/Games/aussi.exe"));
    // The refusal is tied to the end of the path, so Verrou.lnk resists while Ancien.lnk beside it
    // can still be removed in the same run.
    ps->refusePathChange(QStringLiteral("Verrou\\.lnk$"));
    try {
        await(BS::repairBrokenShortcuts());
        // Reached only if the call returned normally. Without this line a repair that threw
        // nothing would skip the checks in the handler unnoticed.
        ADD_FAILURE() << "a shortcut Windows kept read as a whole repair";
    } catch (const BS::MaintenanceError& e) {
        // Ancien.lnk gives the 1 removed and Verrou.lnk the 1 not checked. A refused deletion
        // counts as unchecked, not as removed, and the message must also carry the file's name and
        // the reason.
        EXPECT_THAT(e.text().toStdString(), HasSubstr("1 supprimé(s), 1 non vérifié(s)"));
        EXPECT_THAT(e.text().toStdString(), HasSubstr("Verrou.lnk"));
        EXPECT_THAT(e.text().toStdString(), HasSubstr("denied"));
    }
    // The exception does not undo the work: what could be removed before it was thrown stays
    // removed.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(locked));

    // The locked one again, and one that cannot be read.
    file(QStringLiteral("Profile/Desktop/Illisible.lnk"), "pas un raccourci");
    // Ancien.lnk went in the first run, so nothing is left to remove: 0 removed. Verrou.lnk is
    // still refused and Illisible.lnk holds text that is not the expected JSON, which makes 2 not
    // checked.
    try {
        await(BS::repairBrokenShortcuts());
        ADD_FAILURE() << "an unreadable shortcut read as judged";
    } catch (const BS::MaintenanceError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("0 supprimé(s), 2 non vérifié(s)"));
    }
}

// --- Windows Update through its COM session: the driver search and one driver's install ---

const char kPendingDriver[] = R"([{"Title":"NVIDIA - Display - 31.0.15.5222","Identity":{"UpdateID":
"0f4c1a52-3b1e-4c7d-9a55-6b1f0c2d9e11","RevisionNumber":201},"MaxDownloadSize":734003200,
"LastDeploymentChangeTime":"2024-03-05T00:00:00","DriverHardwareID":"PCI\\VEN_10DE&DEV_2786",
"DriverModel":"NVIDIA GeForce RTX 4070","DriverClass":"Display","BundledUpdates":[],"EulaAccepted":true}])";
// Must stay equal to the UpdateID in the JSON above. Tests add "#201", its RevisionNumber, where
// the full identity is wanted.
const char kPendingId[] = "0f4c1a52-3b1e-4c7d-9a55-6b1f0c2d9e11";

TEST_F(WindowsObjects, TheWindowsUpdateSearchGivesEachPendingDriverWithItsDevice) {
    // The search criteria text is what tells the two searches apart: IsInstalled=0 asks for
    // pending updates, IsInstalled=1 for installed ones.
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), {},
         QString::fromUtf8(kPendingDriver));
    const QList<DriverPackage> found = await(DriverScannerService::_scanWindowsUpdate());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, QStringLiteral("NVIDIA - Display - 31.0.15.5222"));
    // Identity and revision are joined with "#" in one field, the form that
    // _installViaWindowsUpdate is given further down.
    EXPECT_EQ(found[0].updateIdOrUrl, QString::fromLatin1(kPendingId) + QStringLiteral("#201"));
    // MaxDownloadSize is in bytes: 734003200 / 1048576 = 700.
    EXPECT_EQ(found[0].sizeMb, 700);
    // The answer has no version field; the number is taken out of the title "NVIDIA - Display -
    // 31.0.15.5222".
    EXPECT_EQ(found[0].newVersion, QStringLiteral("31.0.15.5222"));
    // Day first: 2024-03-05 becomes 05/03/2024. The 5th of March is a useful choice, since
    // swapping day and month would give a different string.
    EXPECT_EQ(found[0].newDate, QStringLiteral("05/03/2024"));
    EXPECT_EQ(found[0].hardwareId, QStringLiteral("PCI\\VEN_10DE&DEV_2786"));
    // Nested ElementsAre pins the whole log: exactly one registration, with exactly these two
    // arguments. A second AddService2 call during the scan would fail here.
    EXPECT_THAT(argsOf(QStringLiteral("IUpdateServiceManager.AddService2")),
                ElementsAre(ElementsAre(QStringLiteral("7971f918-a847-4430-9279-4a52d1efe18d"),
                                        QStringLiteral("7"))));
}

// A title that ends with a bar, next to the separator: the update's identity and the fields after it
// stay in their places.
TEST_F(WindowsObjects, AnUpdateTitleEndingWithABarShiftsNoField) {
    // The raw strings keep the JSON quotes and double backslashes as they are, and arg() puts the
    // shared identity in place of %1.
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), {},
         QStringLiteral(
             R"([{"Title":"Realtek - Audio 6.0.9600.1|","Identity":{"UpdateID":"%1","RevisionNumber":3},)"
             R"("MaxDownloadSize":10485760,"LastDeploymentChangeTime":"2024-03-05T00:00:00",)"
             R"("DriverHardwareID":"HDAUDIO\\FUNC_01&VEN_10EC","BundledUpdates":[]}])")
             .arg(QString::fromLatin1(kPendingId)));
    const QList<DriverPackage> found = await(DriverScannerService::_scanWindowsUpdate());
    ASSERT_EQ(found.size(), 1);
    // The bar belongs to the title and is kept in the name, while the version read from the same
    // title must come out without it.
    EXPECT_EQ(found[0].name, QStringLiteral("Realtek - Audio 6.0.9600.1|"));
    EXPECT_EQ(found[0].updateIdOrUrl, QString::fromLatin1(kPendingId) + QStringLiteral("#3"));
    // 10485760 / 1048576 = 10. If the bar moved the fields by one, the size, date and hardware id
    // would each land in the wrong place.
    EXPECT_EQ(found[0].sizeMb, 10);
    EXPECT_EQ(found[0].newVersion, QStringLiteral("6.0.9600.1"));
    EXPECT_EQ(found[0].newDate, QStringLiteral("05/03/2024"));
    EXPECT_EQ(found[0].hardwareId, QStringLiteral("HDAUDIO\\FUNC_01&VEN_10EC"));
}

// A search that failed found nothing: the scan must say so, not report "no update".
TEST_F(WindowsObjects, AWindowsUpdateSearchThatFailsIsAnErrorNotAnEmptyList) {
    // The empty pattern makes the search fail whatever its criteria, so no second search can hide
    // the error.
    failing(QStringLiteral("IUpdateSearcher.Search"), QString(), QStringLiteral("0x8024402C"));
    try {
        const QList<DriverPackage> found = await(DriverScannerService::_scanWindowsUpdate());
        ADD_FAILURE() << "a failed search gave " << found.size() << " package(s)";
    } catch (const std::exception& e) {
        // The code Windows gave has to survive from the script's error to the C++ exception, since
        // it is what a user can look up.
        EXPECT_THAT(e.what(), HasSubstr("0x8024402C"));
    }
}

TEST_F(WindowsObjects, AWindowsUpdateInstallDownloadsThenInstallsThatOneUpdate) {
    // The installer gets only an identity, so it must search for the pending update again before
    // it can download it.
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), {},
         QString::fromUtf8(kPendingDriver));
    // ResultCode 2 is the success answer for both steps; the failing download further down uses 4.
    rule(QStringLiteral("IUpdateDownloader.Download"), QString(), {},
         QStringLiteral(R"({"ResultCode":2,"HResult":0})"));
    rule(QStringLiteral("IUpdateInstaller.Install"), QString(), {},
         QStringLiteral(R"({"ResultCode":2,"HResult":0,"RebootRequired":true})"));
    const DriverInstallResult r =
        await(BS::_installViaWindowsUpdate(QString::fromLatin1(kPendingId) + QStringLiteral("#201")));
    EXPECT_TRUE(r.ok) << r.message.toStdString() << "\n" << r.rawOutput.toStdString();
    // Comes from RebootRequired in the installer's answer, apart from ok: an install can succeed
    // and still need a restart.
    EXPECT_TRUE(r.needsReboot);
    // Both calls are recorded with the update's identity alone, without "#201". Comparing the full
    // list also shows that each step ran once and carried no other update.
    const QStringList only{QString::fromLatin1(kPendingId)};
    EXPECT_THAT(argsOf(QStringLiteral("IUpdateDownloader.Download")), ElementsAre(only));
    EXPECT_THAT(argsOf(QStringLiteral("IUpdateInstaller.Install")), ElementsAre(only));
}

TEST_F(WindowsObjects, AWindowsUpdateDownloadThatFailsInstallsNothing) {
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), {},
         QString::fromUtf8(kPendingDriver));
    rule(QStringLiteral("IUpdateDownloader.Download"), QString(), {},
         QStringLiteral(R"({"ResultCode":4,"HResult":-2145124329})"));
    // The identity is passed here without a "#" and revision, a form the installer has to accept
    // as well.
    const DriverInstallResult r = await(BS::_installViaWindowsUpdate(QString::fromLatin1(kPendingId)));
    EXPECT_FALSE(r.ok);
    // The download's own result code is handed on, so a caller can tell a failed download from a
    // failed install.
    EXPECT_EQ(r.downloadResultCode, 4);
    EXPECT_TRUE(argsOf(QStringLiteral("IUpdateInstaller.Install")).isEmpty());
}

// Not pending any more: installed already, or unknown to Windows Update.
TEST_F(WindowsObjects, AWindowsUpdateNoLongerPendingIsFoundAmongTheInstalledOrNowhere) {
    const QString id = QString::fromLatin1(kPendingId);
    // First case: the pending search answers with an empty list and no rule offers the update as
    // installed, so the call cannot report success.
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=0"), {}, QStringLiteral("[]"));
    EXPECT_FALSE(await(BS::_installViaWindowsUpdate(id)).ok);
    // Second case: the pending list is still empty, but the installed search now returns this very
    // identity. That counts as success, because the wanted state is already reached.
    rule(QStringLiteral("IUpdateSearcher.Search"), QStringLiteral("IsInstalled=1"), {},
         QString::fromUtf8(kPendingDriver));
    EXPECT_TRUE(await(BS::_installViaWindowsUpdate(id)).ok);
    // Checked after both runs: neither the unknown update nor the installed one may start a
    // download.
    EXPECT_TRUE(argsOf(QStringLiteral("IUpdateDownloader.Download")).isEmpty());
}

// --- WebClient: a vendor's driver download ---

DriverPackage vendorPackage(const QString& url) {
    // The address goes into updateIdOrUrl, the field that holds "identity#revision" for Windows
    // Update packages; source and installMethod mark this one as a vendor's installer.
    DriverPackage p;
    p.name = QStringLiteral("Realtek Audio");
    p.source = QStringLiteral("realtek");
    p.updateIdOrUrl = url;
    p.installMethod = QStringLiteral("silent_exe");
    return p;
}

TEST_F(WindowsObjects, ADownloadedDriverIsTheFileTheServerSent) {
    const QString url = QStringLiteral("https://download.example.com/audio/setup.exe");
    // The output line becomes the content of the downloaded file, which lets the test follow these
    // bytes to the path that comes back.
    rule(QStringLiteral("WebClient.DownloadFile"), QStringLiteral("example\\.com"),
         {QStringLiteral("MZ-installeur")});
    const std::optional<QString> path = await(DriverScannerService::downloadDriver(vendorPackage(url)));
    ASSERT_TRUE(path.has_value());
    QFile got(*path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << path->toStdString();
    // Compares every byte, so an added line end or an encoding mark would fail.
    EXPECT_EQ(got.readAll(), QByteArray("MZ-installeur"));
    ASSERT_EQ(argsOf(QStringLiteral("WebClient.DownloadFile")).size(), 1);
    // The first argument is the source address and must arrive unaltered. value(0) gives an empty
    // string if there is none, so a bad record fails the comparison instead of stopping the
    // program.
    EXPECT_EQ(argsOf(QStringLiteral("WebClient.DownloadFile"))[0].value(0), url);
}

TEST_F(WindowsObjects, ADownloadThatFailsGivesNoFile) {
    // The failure must come back as an empty optional, not as an exception and not as a path to a
    // file that was never received.
    failing(QStringLiteral("WebClient.DownloadFile"), QString(), QStringLiteral("(404) Not Found."));
    EXPECT_EQ(await(DriverScannerService::downloadDriver(
                  vendorPackage(QStringLiteral("https://download.example.com/audio/setup.exe")))),
              std::nullopt);
}

// --- NVIDIA Profile Inspector: the profile import of a preset ---

class ProfileImport : public WindowsObjects {
protected:
    void SetUp() override {
        WindowsObjects::SetUp();
        // The base setup can end without an engine, and rule() would then go through a null
        // pointer.
        if (!ps) return;
        // The optimisation looks at the graphics card, so the machine is given one NVIDIA model.
        rule(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_VideoController"), {},
             QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
        file(QStringLiteral("assets/d0.bin"),
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><Profile><ProfileName>x</ProfileName></Profile>");
        // Redirects the profile lookup to the d0.bin written just above, so the tests need no
        // shipped assets.
        BS::overrideNvidiaProfileAssetsForTests(root() + QStringLiteral("/assets"));
        // Placed under this test's Program Files, where the service is expected to find an
        // installed copy; the path is kept to compare with the command that gets started.
        inspector =
            file(QStringLiteral("Program Files/NVIDIA Profile Inspector/nvidiaProfileInspector.exe"), "MZ");
    }
    // The redirection outlives the fixture object, so it is cleared here. Otherwise later tests in
    // the same process would look for profiles under this test's root.
    void TearDown() override {
        BS::overrideNvidiaProfileAssetsForTests(std::nullopt);
        WindowsObjects::TearDown();
    }
    // Sets how the started program ends: inspectorEnds(1) answers the launch with {"ExitCode":1}.
    // It must be called before the preset is applied.
    void inspectorEnds(int exitCode) {
        rule(QStringLiteral("Start-Process"), QStringLiteral("nvidiaProfileInspector"), {},
             QStringLiteral("{\"ExitCode\":%1}").arg(exitCode));
    }
    QString inspector;
};

TEST_F(ProfileImport, ThePresetsProfileIsImportedByTheInstalledInspector) {
    inspectorEnds(0);
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    EXPECT_TRUE(r.profileImported) << r.message.toStdString();
    // Other launches may be logged too, so only those carrying -import are kept, and there must be
    // exactly one.
    const QStringList starts = ps->callsOf(QStringLiteral("Start-Process")).filter(QStringLiteral("-import"));
    ASSERT_EQ(starts.size(), 1);
    EXPECT_THAT(starts[0].toStdString(), HasSubstr(inspector.toStdString()));
    // The profile is stored as d0.bin but has to reach the inspector under a .nip name. The quote
    // in the pattern checks that the path ends there and is quoted, which paths with spaces need.
    EXPECT_THAT(starts[0].toStdString(), HasSubstr(".nip\""));
}

// The inspector ran and said it failed: the preset's profile is not the driver's, and the preset is
// only partly applied.
TEST_F(ProfileImport, AnImportTheInspectorRefusedIsNotAnImport) {
    // The program starts normally and only its exit code reports failure, so a launch without an
    // error must not be taken for an import.
    inspectorEnds(1);
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_FALSE(r.profileImported);
    EXPECT_FALSE(r.success);
    EXPECT_THAT(r.message.toStdString(),
                HasSubstr("partiellement appliqué : import du profil pilote échoué"));
    // A partly applied preset must not be read back as the current one.
    EXPECT_EQ(await(BS::currentNvidiaPreset()), std::nullopt);
}

// --- Add-Type with Win32 signatures: the working-set trim, the default audio endpoint ---

const char kProcesses[] = R"([{"Id":0,"ProcessName":"Idle"},{"Id":4,"ProcessName":"System"},
{"Id":1200,"ProcessName":"jeu"},{"Id":1300,"ProcessName":"navigateur"}])";

TEST_F(WindowsObjects, TheMemoryPurgeTrimsEveryProcessButWindowsOwnAndClosesItsHandles) {
    rule(QStringLiteral("Get-Process"), QString(), {}, QString::fromUtf8(kProcesses));
    // The same reading is given before and after the trim, so the freed amount is exactly 0 and
    // the test does not depend on the real machine's memory.
    rule(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"), {},
         QStringLiteral(R"({"FreePhysicalMemory":1048576})"));
    // The output is the handle that OpenProcess returns. Different numbers, 71 and 72, make it
    // possible to follow each process through the later calls.
    rule(QStringLiteral("OpenProcess"), QStringLiteral(" 1200$"), {QStringLiteral("71")});
    rule(QStringLiteral("OpenProcess"), QStringLiteral(" 1300$"), {QStringLiteral("72")});
    rule(QStringLiteral("EmptyWorkingSet"), QString(), {QStringLiteral("true")});
    const BS::MemoryPurge purge = await(BS::freeStandbyMemory());
    // A gain of 0 is a valid result: success is judged by the processes trimmed, not by the
    // figure.
    EXPECT_EQ(purge.freedBytes, 0) << "the same free memory before and after";
    EXPECT_EQ(purge.trimmed, 2);
    EXPECT_TRUE(purge.complete());
    QStringList opened;
    // The process id is the third argument of OpenProcess. Ids 0 and 4, Idle and System, must not
    // even be opened.
    for (const QStringList& args : argsOf(QStringLiteral("OpenProcess"))) opened << args.value(2);
    EXPECT_EQ(opened, (QStringList{QStringLiteral("1200"), QStringLiteral("1300")}));
    // Each handle is wrapped in its own list because argsOf returns one argument list per call.
    // The same value serves for both checks: what was trimmed must be closed, once each and in the
    // same order.
    const QList<QStringList> handles{{QStringLiteral("71")}, {QStringLiteral("72")}};
    EXPECT_EQ(argsOf(QStringLiteral("EmptyWorkingSet")), handles);
    EXPECT_EQ(argsOf(QStringLiteral("CloseHandle")), handles);
}

// A process Windows will not open, or will not trim, kept its memory: it is named with Windows' words,
// beside the figure that was measured.
TEST_F(WindowsObjects, AProcessWindowsRefusedIsNamedNotPassedOver) {
    rule(QStringLiteral("Get-Process"), QString(), {}, QString::fromUtf8(kProcesses));
    rule(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"), {},
         QStringLiteral(R"({"FreePhysicalMemory":1048576})"));
    // Only process 1200 is refused; 1300 must still be trimmed, so one refusal does not end the
    // loop.
    failing(QStringLiteral("OpenProcess"), QStringLiteral(" 1200$"), QStringLiteral("Access is denied."));
    rule(QStringLiteral("OpenProcess"), QStringLiteral(" 1300$"), {QStringLiteral("72")});
    rule(QStringLiteral("EmptyWorkingSet"), QString(), {QStringLiteral("true")});
    const BS::MemoryPurge purge = await(BS::freeStandbyMemory());
    EXPECT_EQ(purge.trimmed, 1);
    EXPECT_EQ(purge.untrimmed, QStringList{QStringLiteral("jeu")});
    EXPECT_EQ(purge.why, QStringLiteral("Access is denied."));
    // Process 1200 never gave a handle, so 72 is the only one to close.
    EXPECT_EQ(argsOf(QStringLiteral("CloseHandle")), QList<QStringList>{{QStringLiteral("72")}});

    // Opened but not trimmed: EmptyWorkingSet's false is no trim.
    rule(QStringLiteral("OpenProcess"), QStringLiteral(" 1200$"), {QStringLiteral("71")});
    // Here the handle is the only argument, so the pattern is anchored at both ends. The general
    // "true" set earlier still answers for 71: jeu is now trimmed and navigateur is the one left.
    rule(QStringLiteral("EmptyWorkingSet"), QStringLiteral("^72$"), {QStringLiteral("false")});
    const BS::MemoryPurge second = await(BS::freeStandbyMemory());
    EXPECT_EQ(second.trimmed, 1);
    EXPECT_EQ(second.untrimmed, QStringList{QStringLiteral("navigateur")});
}

// Without a process list nothing was trimmed: no figure.
TEST_F(WindowsObjects, AMemoryPurgeWithoutTheProcessListIsAFailure) {
    failing(QStringLiteral("Get-Process"), QString(), QStringLiteral("Access is denied."));
    // The memory reading works, which leaves the missing process list as the only reason for the
    // failure.
    rule(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"), {},
         QStringLiteral(R"({"FreePhysicalMemory":1048576})"));
    EXPECT_ANY_THROW(await(BS::freeStandbyMemory()));
}

// Without the compiled helper nothing was trimmed: whatever the free memory did meanwhile is no gain.
TEST_F(WindowsObjects, AMemoryPurgeWhoseHelperDidNotCompileIsAFailure) {
    rule(QStringLiteral("Get-Process"), QString(), {}, QString::fromUtf8(kProcesses));
    rule(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"), {},
         QStringLiteral(R"({"FreePhysicalMemory":1048576})"));
    // The pattern looks for WsTrim in the Add-Type call, so only that helper fails to compile; the
    // process list and memory reading still answer.
    failing(QStringLiteral("Add-Type"), QStringLiteral("WsTrim"),
            QStringLiteral("Cannot add type. Compilation errors occurred."));
    EXPECT_ANY_THROW(await(BS::freeStandbyMemory()));
}

// A free-memory reading that did not answer cannot give a gain either.
TEST_F(WindowsObjects, AMemoryPurgeWithoutAFreeMemoryReadingIsAFailure) {
    rule(QStringLiteral("Get-Process"), QString(), {}, QString::fromUtf8(kProcesses));
    failing(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_OperatingSystem"),
            QStringLiteral("Invalid class"));
    EXPECT_ANY_THROW(await(BS::freeStandbyMemory()));
}

// The short form, a braced identifier alone. The service has to build the full endpoint id from
// it.
const char kEndpoint[] = "{8f3c2e10-1a2b-4c3d-9e8f-0a1b2c3d4e5f}";

TEST_F(WindowsObjects, TheDefaultDeviceIsSetForEveryRoleOfItsEndpoint) {
    rule(QStringLiteral("SetDefaultEndpoint"), QString(), {QStringLiteral("0")});
    EXPECT_TRUE(await(TroubleshootService::setDefaultDevice(QString::fromLatin1(kEndpoint), true)));
    // With true as the second argument, the id sent must carry the {0.0.1.00000000}. prefix.
    const QString full = QStringLiteral("{0.0.1.00000000}.") + QString::fromLatin1(kEndpoint);
    // Three calls are expected, for roles 0, 1 and 2 in that order. Setting only the first would
    // leave some programs on the old device.
    EXPECT_THAT(argsOf(QStringLiteral("SetDefaultEndpoint")),
                ElementsAre(ElementsAre(full, QStringLiteral("0")), ElementsAre(full, QStringLiteral("1")),
                            ElementsAre(full, QStringLiteral("2"))));
}

TEST_F(WindowsObjects, ADefaultDeviceARoleRefusedOrWithoutItsHelperIsNotSet) {
    rule(QStringLiteral("SetDefaultEndpoint"), QString(), {QStringLiteral("0")});
    // Roles 0 and 1 still answer 0 and only role 2 is refused. Two successes out of three must not
    // be reported as a device that was set.
    rule(QStringLiteral("SetDefaultEndpoint"), QStringLiteral(" 2$"), {QStringLiteral("-2147024809")});
    EXPECT_FALSE(await(TroubleshootService::setDefaultDevice(QString::fromLatin1(kEndpoint), false)));
    failing(QStringLiteral("Add-Type"), QStringLiteral("VantrelAudioDefault"),
            QStringLiteral("Cannot add type."));
    EXPECT_FALSE(await(TroubleshootService::setDefaultDevice(QString::fromLatin1(kEndpoint), false)));
}

// --- System.Drawing: a game entry's icon, the installed programs' icons ---

// What the System.Drawing stand-in saved: "VANTREL-PNG " and the picture's source.
QString drawnFrom(const QString& png) {
    // The two texts in brackets can never equal a real path, so a failed comparison shows whether
    // the file was missing or was not written by the drawing step.
    QFile f(png);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(no file)");
    const QString text = QString::fromUtf8(f.readAll());
    // The marker with its final space is 12 characters long, so mid(12) leaves just the source.
    return text.startsWith(QLatin1String("VANTREL-PNG ")) ? text.mid(12) : QStringLiteral("(not drawn)");
}

// The length is given by hand: 8 signature bytes and 4 dots make 12.
const QByteArray kPngHead("\x89PNG\r\n\x1a\n....", 12);
// The explicit length is essential here: the data starts with a zero byte, and without it
// QByteArray would stop there and hold nothing.
const QByteArray kIcoHead("\x00\x00\x01\x00....", 8);

TEST_F(WindowsObjects, AShortcutsIconComesFromItsIconFileElseItsTarget) {
    const QString game = file(QStringLiteral("Games/jeu.exe"), "MZ");
    const QString ico = file(QStringLiteral("Games/jeu.ico"), kIcoHead);
    // The folder for the result is created first, as the extraction is only given a full output
    // path.
    QDir().mkpath(root() + QStringLiteral("/icons"));
    const QString out = root() + QStringLiteral("/icons/a.png");
    // This shortcut has no IconLocation, so the target program must supply the icon.
    const QString plain = shortcut(QStringLiteral("Desktop/Jeu.lnk"), game);
    ASSERT_TRUE(await(IconService::_extractWithPowerShell(plain, out)));
    EXPECT_EQ(drawnFrom(out), game);

    // IconLocation has the form "path,index". The ",0" must be split off before the file is
    // opened, and the icon file must then win over the target, which is still present.
    const QJsonObject withIcon{{QStringLiteral("TargetPath"), game},
                               {QStringLiteral("IconLocation"), QString(ico + QStringLiteral(",0"))}};
    const QString iconed = file(QStringLiteral("Desktop/Jeu icone.lnk"), QJsonDocument(withIcon).toJson());
    const QString out2 = root() + QStringLiteral("/icons/b.png");
    ASSERT_TRUE(await(IconService::_extractWithPowerShell(iconed, out2)));
    EXPECT_EQ(drawnFrom(out2), ico);
}

TEST_F(WindowsObjects, AnInternetShortcutsImageIsDrawnIntoTheIcon) {
    const QString png = file(QStringLiteral("Games/jeu.png"), kPngHead);
    // An internet shortcut is INI text, not the JSON used for .lnk files, so the script must read
    // IconFile from its lines.
    const QString entry =
        file(QStringLiteral("Desktop/Jeu.url"),
             "[InternetShortcut]\r\nURL=https://example.com/\r\nIconFile=" + png.toUtf8() + "\r\n");
    QDir().mkpath(root() + QStringLiteral("/icons"));
    const QString out = root() + QStringLiteral("/icons/jeu.png");
    EXPECT_TRUE(await(IconService::_extractWithPowerShell(entry, out)));
    EXPECT_EQ(drawnFrom(out), png);
}

InstalledAppInfo appWithIcon(const QString& id, const QString& displayIcon) {
    InstalledAppInfo app;
    // One letter serves as both id and name, and the test finds the icon again by that letter.
    app.id = id;
    app.name = id;
    app.displayIcon = displayIcon;
    return app;
}

// Each kind of icon source the registry names gives its picture; a file that is not there, a picture
// that cannot be drawn and a program without icons give none, and the others still come.
TEST_F(WindowsObjects, InstalledProgramsGetTheIconTheirEntryNames) {
    const QString ico = file(QStringLiteral("Apps/a.ico"), kIcoHead);
    const QString exe = file(QStringLiteral("Apps/b.exe"), "MZ");
    const QString png = file(QStringLiteral("Apps/c.png"), kPngHead);
    const QString bare = file(QStringLiteral("Apps/d.exe"), "MZ");
    // Has a .png name but no picture inside, so the failure appears only when it is drawn, not
    // when the file is looked up.
    const QString broken = file(QStringLiteral("Apps/e.png"), "pas une image");
    // The answer is the number of icons found: 1 for index 2 of b.exe, 0 for d.exe, which stands
    // for a program without icons.
    rule(QStringLiteral("ExtractIconEx"), QStringLiteral("b\\.exe 2$"), {QStringLiteral("1")});
    rule(QStringLiteral("ExtractIconEx"), QStringLiteral("d\\.exe"), {QStringLiteral("0")});
    const QList<InstalledAppInfo> apps{
        appWithIcon(QStringLiteral("A"), ico),
        appWithIcon(QStringLiteral("B"), QLatin1Char('"') + exe + QStringLiteral("\",2")),
        appWithIcon(QStringLiteral("C"), png),
        appWithIcon(QStringLiteral("D"), bare),
        appWithIcon(QStringLiteral("E"), broken),
        appWithIcon(QStringLiteral("F"), root() + QStringLiteral("/Apps/absent.exe"))};
    const QHash<QString, QString> icons = await(BS::extractInstalledAppIcons(apps));
    // A, B and C remain out of six. D has no icon, E cannot be drawn and F does not exist; they
    // must be absent from the map, not present with an empty path. The keys are printed to show
    // which one is wrong.
    EXPECT_EQ(QStringList(icons.keys()).size(), 3)
        << QStringList(icons.keys()).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(drawnFrom(icons.value(QStringLiteral("A"))), ico);
    // For an icon taken from a program the recorded source includes the index, so this also proves
    // that icon 2 was used and not the first one.
    EXPECT_EQ(drawnFrom(icons.value(QStringLiteral("B"))), exe + QStringLiteral(",2"));
    EXPECT_EQ(drawnFrom(icons.value(QStringLiteral("C"))), png);
}

}  // namespace windows_objects_engine
}  // namespace vantrel::testing
