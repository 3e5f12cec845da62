// The composed scripts of each family run for real on real trees and a fake registry: what they leave
// behind and what their callers read back, on the main path and on a failure path.
#include "app/services/boost/cleaners.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/uninstall.h"
#include "app/services/boost_backup_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;
using ::testing::HasSubstr;

// Adds the helpers these families share to the engine fixture: a tree reached through links, and
// files that carry the read-only mark.
class ScriptFamilies : public EngineTest {
protected:
    // A folder outside the one being cleaned, reached through a link inside it: it must stay whole.
    QString outsideWithLink(const QString& inside) {
        // This folder is made apart from the one being cleaned, so a script has no proper way to
        // reach it except through the links below.
        const QString outside = folder(QStringLiteral("Outside"));
        file(QStringLiteral("Outside/precious.txt"), "keep");
        // One link leads to a folder and one to a file, because a recursive delete can go wrong on
        // either kind. The checks are EXPECT and not ASSERT since a fatal assertion returns
        // without a value, which does not compile in a method returning a QString.
        EXPECT_TRUE(makeSymbolicLink(outside, inside + QStringLiteral("/link-to-outside")));
        EXPECT_TRUE(makeSymbolicLink(outside + QStringLiteral("/precious.txt"),
                                     inside + QStringLiteral("/file-link")));
        // The caller keeps this path to check after the run that precious.txt still exists.
        return outside;
    }
    // setPermissions replaces the whole set of permissions, so listing the read flags alone takes
    // the write permission away, the owner's included.
    static void readOnly(const QString& path) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
};

// --- cleaners: the link-safe emptying, elevated through the real bootstrap ---

TEST_F(ScriptFamilies, EmptyingAFolderNeverGoesThroughALinkAndCountsWhatItFreed) {
    const QString target = folder(QStringLiteral("Windows/SoftwareDistribution/Download"));
    file(QStringLiteral("Windows/SoftwareDistribution/Download/a.cab"), QByteArray(1000, 'a'));
    file(QStringLiteral("Windows/SoftwareDistribution/Download/sub/deeper/b.cab"), QByteArray(234, 'b'));
    // A read-only file two levels down shows that the emptying clears such files as well, instead
    // of counting them as kept.
    readOnly(
        file(QStringLiteral("Windows/SoftwareDistribution/Download/sub/locked.cab"), QByteArray(10, 'c')));
    const QString outside = outsideWithLink(target);

    // The second argument asks for the elevated path, so the output checked here has also come
    // back through the bootstrap.
    const BS::PsResult r = run(BS::_clearUpdateCacheScript(target), true);
    ASSERT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    const std::optional<BS::FolderEmptying> emptied = BS::_parseFolderEmptying(r.output);
    // The parser gives an empty optional when it finds no usable record, so this has to stop the
    // test before the fields below are read.
    ASSERT_TRUE(emptied) << r.output.toStdString();
    // 1000 + 234 + 10 = 1244: nested and read-only files count at their full size, while the 4
    // bytes of precious.txt, visible through both links, add nothing.
    EXPECT_EQ(emptied->freed, 1244) << r.output.toStdString();
    EXPECT_EQ(emptied->kept, 0) << r.output.toStdString();
    // Only the contents go. The cache folder itself must survive, unlike the Windows.old folder in
    // the next test.
    EXPECT_TRUE(QDir(target).exists());
    // Hidden and System are asked for so that an entry the default listing passes over would still
    // fail the check. NoDotAndDotDot is needed because the two dot entries would otherwise make
    // every folder look filled.
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

TEST_F(ScriptFamilies, RemovingWindowsOldLeavesLinkedFoldersAndSaysOkOnlyAtTheEnd) {
    const QString target = folder(QStringLiteral("Windows.old"));
    file(QStringLiteral("Windows.old/Windows/System32/old.dll"), QByteArray(50, 'd'));
    const QString outside = outsideWithLink(target);
    const BS::PsResult r = run(BS::_clearWindowsOldScript(target), true);
    ASSERT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    const std::optional<BS::FolderEmptying> emptied = BS::_parseFolderEmptying(r.output);
    ASSERT_TRUE(emptied) << r.output.toStdString();
    // The two links inside the target do not count as kept: they are removed as links, without
    // their targets being entered.
    EXPECT_EQ(emptied->kept, 0);
    // Here the folder itself must be gone too, so a script that merely emptied it would fail.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));

    // A target that is itself a link is not touched at all, and the caller reads nothing freed.
    const QString linked = root() + QStringLiteral("/LinkedOld");
    // The link now stands where the script expects the folder to clean, so a check made only on
    // the entries inside would come too late.
    ASSERT_TRUE(makeSymbolicLink(outside, linked));
    const BS::PsResult onLink = run(BS::_clearUpdateCacheScript(linked), true);
    const std::optional<BS::FolderEmptying> none = BS::_parseFolderEmptying(onLink.output);
    // The optional is filled even though nothing was done: the script still prints a record, and
    // that record holds two zeros. An empty optional would mean output that could not be read.
    ASSERT_TRUE(none) << onLink.output.toStdString();
    EXPECT_EQ(none->freed, 0);
    EXPECT_EQ(none->kept, 0);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
}

// Files Windows will not delete are kept, counted as kept with its words, and their bytes are no bytes
// freed; the folders holding them stay too.
TEST_F(ScriptFamilies, EntriesWindowsKeepsAreCountedKeptNeverFreed) {
    const QString target = folder(QStringLiteral("Windows/SoftwareDistribution/Download"));
    file(QStringLiteral("Windows/SoftwareDistribution/Download/a.cab"), QByteArray(1000, 'a'));
    file(QStringLiteral("Windows/SoftwareDistribution/Download/held/b.cab"), QByteArray(234, 'b'));
    // The pattern is matched against the path. Its escaped dot and closing $ limit the refusal to
    // b.cab, so the folder "held" is not refused itself and stays only because it still has
    // something in it.
    ps->refusePathChange(QStringLiteral("/held/b\\.cab$"));
    const BS::PsResult r = run(BS::_clearUpdateCacheScript(target), true);
    ASSERT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    const std::optional<BS::FolderEmptying> emptied = BS::_parseFolderEmptying(r.output);
    ASSERT_TRUE(emptied) << r.output.toStdString();
    // Of the 1234 bytes in the tree, only the 1000 of a.cab are gone. The 234 of b.cab must not be
    // added before its removal is known to have worked.
    EXPECT_EQ(emptied->freed, 1000);
    EXPECT_EQ(emptied->kept, 2) << "the file and the folder that holds it";
    // The reason is the refusal's own wording, carried through the record to the caller, so a user
    // can be told why something stayed.
    EXPECT_THAT(emptied->why.toStdString(), HasSubstr("denied"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/held/b.cab")));
}

// A cache folder that is not there has nothing to empty; the record says so, not an error.
TEST_F(ScriptFamilies, AMissingCacheFolderIsNothingToEmpty) {
    // No part of this path is created, so the script meets a missing parent as well as a missing
    // folder.
    const BS::PsResult r = run(BS::_clearUpdateCacheScript(root() + QStringLiteral("/Nulle/Part")), true);
    ASSERT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    const std::optional<BS::FolderEmptying> emptied = BS::_parseFolderEmptying(r.output);
    // A record must be there even with nothing to do, otherwise a caller could not tell a missing
    // folder from a script that broke off.
    ASSERT_TRUE(emptied) << r.output.toStdString();
    EXPECT_EQ(emptied->freed, 0);
    EXPECT_EQ(emptied->kept, 0);
}

// --- uninstall: leftover files, folders and keys ---

TEST_F(ScriptFamilies, UninstallLeftoversGoAndWhatTheyLinkToStays) {
    // The apostrophes are deliberate. Inside a single-quoted PowerShell string each must be
    // doubled, so a path pasted in without quoting would end the string early and break the
    // script.
    const QString game = folder(QStringLiteral("Program Files/Jeu d'O'Brien"));
    file(QStringLiteral("Program Files/Jeu d'O'Brien/data/level.pak"), "pak");
    readOnly(file(QStringLiteral("Program Files/Jeu d'O'Brien/readme.txt"), "lisez-moi"));
    // The links sit in a subfolder, so the removal meets them while descending and not at its
    // first level.
    const QString outside = outsideWithLink(game + QStringLiteral("/data"));
    const QString log = file(QStringLiteral("ProgramData/Jeu/log.txt"), "log");

    // The whole output is compared, not just its last line, so a stray line printed by a command
    // in the script would fail this check.
    EXPECT_EQ(run(BS::_removeFolderScript(game)).output, QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(game));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
    EXPECT_EQ(run(BS::_removeFileScript(log)).output, QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(log));

    // The same key is written in two ways: the fake registry takes HKLM\, while the script gets
    // the PowerShell drive form HKLM:\. Both must name one key or the last check would prove
    // nothing.
    const QString key = QStringLiteral("HKLM\\SOFTWARE\\Jeu d'O'Brien");
    // The value is placed in a subkey, so the key can only go if the removal is recursive.
    ps->setValue(key + QStringLiteral("\\Settings"), QStringLiteral("Langue"), "fr");
    EXPECT_EQ(run(BS::_removeRegistryKeyScript(QStringLiteral("HKLM:\\SOFTWARE\\Jeu d'O'Brien"))).output,
              QStringLiteral("OK"));
    EXPECT_FALSE(ps->keyExists(key));
}

TEST_F(ScriptFamilies, ALeftoverThatCannotGoIsNotReportedGone) {
    // A service that stays: sc.exe refuses and the service is still listed.
    toolWithErrors(QStringLiteral("sc"), QStringLiteral("delete"),
                   QStringLiteral("[SC] DeleteService ÉCHEC 5 :"), 5);
    // The answer of Get-Service is fixed, so the service is still listed after the delete,
    // whatever the script did before asking.
    ToolRule service;
    service.command = QStringLiteral("Get-Service");
    service.json = QStringLiteral(R"({"Name":"JeuSvc","Status":"Running"})");
    ps->on(service);
    const BS::PsResult r = run(BS::_removeServiceScript(QStringLiteral("JeuSvc")), true);
    // The script itself ends normally even though the service stayed. Callers therefore cannot
    // rely on the status and must look at the last line, as the next check does.
    EXPECT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    EXPECT_FALSE(BS::_lastLineIsOk(r.output)) << r.output.toStdString();
    // ElementsAre allows exactly this one call, so a refused delete is not tried a second time.
    EXPECT_THAT(ps->callsOf(QStringLiteral("sc.exe")), ::testing::ElementsAre("sc.exe delete JeuSvc"));
}

// --- large files: the streamed search on a real tree ---

TEST_F(ScriptFamilies, TheLargeFileSearchStreamsWhatItFound) {
    const QString drive = folder(QStringLiteral("D"));
    file(QStringLiteral("D/Jeux/énorme.iso"), QByteArray(3000, 'i'));
    file(QStringLiteral("D/Jeux/petit.txt"), QByteArray(10, 't'));
    const QString outside = folder(QStringLiteral("Ailleurs"));
    // At 5000 bytes this file is well over the limit passed below, so it can be missing from the
    // result only because the search did not follow the link.
    file(QStringLiteral("Ailleurs/caché.bin"), QByteArray(5000, 'h'));
    ASSERT_TRUE(makeSymbolicLink(outside, drive + QStringLiteral("/lien")));

    QStringList lines;
    BS::PsOptions options;
    // The lines are captured by reference. That holds because await returns only once the run is
    // over, while the list is still in scope.
    options.onLine = [&lines](const QString& line) {
        lines << line;
        return true;
    };
    // The limit is 1000 bytes: the 3000-byte file passes, the 10-byte file does not.
    const BS::PsResult r = await(BS::runPowerShell(BS::_largeFileSearchScript(drive, 1000), options));
    ASSERT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    BS::LargeFileSearchState state;
    // The lines are fed to the parser one at a time and in order, with the state carrying what was
    // found from one line to the next.
    for (const QString& line : lines) BS::_takeLargeFileLine(line, state);
    // This has to be fatal: it protects both the index 0 below and lines.last(), since a kept file
    // means that at least one line arrived.
    ASSERT_EQ(state.kept.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    // The accented name also checks that the text keeps its encoding from the script to the
    // parser.
    EXPECT_TRUE(state.kept[0].path.endsWith(QStringLiteral("énorme.iso")));
    EXPECT_EQ(state.kept[0].sizeBytes, 3000);
    // The closing line comes last, after the files, so a reader can tell a finished search from
    // one that was cut off.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("DONE|||")));
}

// --- troubleshooter: elevated steps with Windows tools ---

DiagnoseResult sleepNeverSet() {
    // The diagnosis holds a single figure, an AC timeout of 0, which Windows power settings take
    // as "never sleep".
    DiagnoseResult d;
    d.data.insert(QStringLiteral("acTimeoutSec"), 0);
    return d;
}

// The tool writes a remark and ends with code 0. Success must come from the code, since treating
// any remark as an error would report a working repair as failed.
TEST_F(ScriptFamilies, TheSleepRepairSucceedsWhenPowercfgOnlyWritesNotes) {
    toolWithErrors(QStringLiteral("powercfg"), QString(),
                   QStringLiteral("Remarque : le délai s'applique au schéma actif."), 0);
    const QString message = await(TroubleshootService::fix(QStringLiteral("sleep"), sleepNeverSet()));
    EXPECT_EQ(message, QStringLiteral("Mise en veille réglée à 30 min (secteur) et 15 min (batterie). "
                                      "Hibernation réactivée."));
    // One call for each setting the message names: the AC delay, the battery delay and
    // hibernation.
    EXPECT_EQ(ps->callsOf(QStringLiteral("powercfg")).size(), 3);
}

// Both elevated steps failing once reported "Mise en veille réglée … Hibernation réactivée.".
TEST_F(ScriptFamilies, TheSleepRepairSaysSoWhenPowercfgFails) {
    // The setup differs from the test above in its text and in its exit code, 1 instead of 0, and
    // the code is what must turn the result round.
    toolWithErrors(QStringLiteral("powercfg"), QString(), QStringLiteral("Paramètre non valide."), 1);
    const QString message = await(TroubleshootService::fix(QStringLiteral("sleep"), sleepNeverSet()));
    // The repair returns text in both cases, so callers tell a failure from a success by passing
    // the message to isFixFailure.
    EXPECT_TRUE(TroubleshootService::isFixFailure(message)) << message.toStdString();
    EXPECT_THAT(message.toStdString(), HasSubstr("powercfg /change standby-timeout-ac 30 : code 1"));
    // The first step stopped at its first tool; no prompt was raised for the second.
    EXPECT_EQ(ps->callsOf(QStringLiteral("powercfg")).size(), 1);
}

// --- backups: the restore's elevated steps ---

TEST_F(ScriptFamilies, TheBackupRestoreStepsReadTheirToolsExitCodes) {
    // Both rules are for sc and are told apart by the service name in the arguments, so one script
    // can see one tool succeed and fail.
    ps->answer(QStringLiteral("sc"), QStringLiteral("SysMain"),
               {QStringLiteral("[SC] ChangeServiceConfig RÉUSSITE")});
    toolWithErrors(QStringLiteral("sc"), QStringLiteral("Spooler"),
                   QStringLiteral("[SC] OpenService ÉCHEC 1060 :"), 1060);
    ServiceRestoreStep sysMain{QStringLiteral("SysMain"), QStringLiteral("auto"), QStringLiteral("running")};
    ServiceRestoreStep spooler{QStringLiteral("Spooler"), QStringLiteral("demand"),
                               QStringLiteral("stopped")};
    const BS::PsResult services = run(BoostBackupService::_servicesRestoreScript({sysMain, spooler}), true);
    // One failed service does not fail the run. Each service has its own line in the output, and
    // SysMain must be reported even though Spooler could not be set.
    ASSERT_EQ(services.status, BS::PsStatus::Ok) << services.error.toStdString();
    EXPECT_THAT(services.output.toStdString(), HasSubstr("SERVICE:SysMain"));
    EXPECT_THAT(services.output.toStdString(), HasSubstr("FAILED:Spooler"));

    toolWithErrors(QStringLiteral("powercfg"), QString(), QStringLiteral("Le schéma a été activé."), 0);
    const QString scheme = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
    EXPECT_THAT(run(BoostBackupService::_powerRestoreScript(scheme), true).output.toStdString(),
                HasSubstr("POWER:OK"));
    // This rule has the same tool and the same empty match as the one above, so it must take over
    // from it. The first run has to be finished before it is added.
    toolWithErrors(QStringLiteral("powercfg"), QString(), QStringLiteral("Le schéma est introuvable."), 1);
    EXPECT_THAT(run(BoostBackupService::_powerRestoreScript(scheme), true).output.toStdString(),
                HasSubstr("FAILED:power"));
}

// --- output contracts: JSON read back by the application's parsers ---

TEST_F(ScriptFamilies, StartupEntriesComeBackThroughTheParser) {
    // This local hides the fixture's run() for the rest of the test. The script is run by
    // getStartupEntries instead.
    const QString run = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    // Quotes, backslashes and an accent in one command: each has to be escaped in the JSON and
    // come back unchanged, as the comparison below requires.
    ps->setValue(run, QStringLiteral("Discord"),
                 "\"C:\\Users\\Léa\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe");
    ps->setValue(run, QStringLiteral("L'Outil"), "C:\\Outils\\outil.exe");
    ps->setValue(
        QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run"),
        QStringLiteral("L'Outil"), PsJson::array({3, 0, 0, 0}));
    const QList<StartupEntry> entries = await(BS::getStartupEntries()).entries;
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("Discord"));
    EXPECT_EQ(
        entries[0].command,
        QStringLiteral("\"C:\\Users\\Léa\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe"));
    EXPECT_EQ(entries[0].location, QStringLiteral("Utilisateur"));
    // Discord has no value under StartupApproved, and an entry without one counts as enabled.
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(entries[1].name, QStringLiteral("L'Outil"));
}

TEST_F(ScriptFamilies, InstalledProgramsComeBackThroughTheParser) {
    const QString key = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Jeu");
    ps->setValue(key, QStringLiteral("DisplayName"), "Jeu d'été");
    ps->setValue(key, QStringLiteral("UninstallString"), "\"C:\\Jeux\\uninstall.exe\"");
    // Windows stores EstimatedSize in kilobytes, so 2048 must come back as 2048 * 1024 = 2097152
    // bytes.
    ps->setValue(key, QStringLiteral("EstimatedSize"), 2048);
    const QString hidden =
        QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KB1");
    ps->setValue(hidden, QStringLiteral("DisplayName"), "Mise à jour");
    // SystemComponent set to 1 is how Windows marks an entry to be left out of its list of
    // programs. KB1 has a display name and must still be absent, which leaves one app.
    ps->setValue(hidden, QStringLiteral("SystemComponent"), 1);
    const QList<InstalledAppInfo> apps = await(BS::getInstalledApps());
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].name, QStringLiteral("Jeu d'été"));
    EXPECT_EQ(apps[0].estimatedSizeBytes, 2048 * 1024);
}

TEST_F(ScriptFamilies, ProbesReadWhatWindowsManagementAnswers) {
    ToolRule os;
    os.command = QStringLiteral("Get-CimInstance");
    // Both readings go through Get-CimInstance, so the class name in the arguments decides which
    // rule answers.
    os.match = QStringLiteral("Win32_OperatingSystem");
    os.json = QStringLiteral(R"({"TotalVisibleMemorySize":16777216,"FreePhysicalMemory":4194304})");
    ps->on(os);
    ToolRule modules;
    modules.command = QStringLiteral("Get-CimInstance");
    modules.match = QStringLiteral("Win32_PhysicalMemory");
    modules.json = QStringLiteral(
        R"([{"Manufacturer":" Kingston ","ConfiguredClockSpeed":3200,"Speed":2666,"Capacity":17179869184,)"
        R"("SMBIOSMemoryType":26,"FormFactor":8,"BankLabel":"BANK 0","PartNumber":" KF432C16 "},)"
        R"({"Manufacturer":"Samsung","ConfiguredClockSpeed":0,"Speed":2400,"Capacity":8589934592,)"
        R"("SMBIOSMemoryType":26,"FormFactor":12,"BankLabel":"BANK 1","PartNumber":""}])");
    ps->on(modules);

    const RamUsageInfo ram = await(BS::getRamUsage());
    // Windows gives these figures in kilobytes. The LL suffix is needed because 16777216 * 1024 is
    // 17179869184, too large for a 32-bit int.
    EXPECT_EQ(ram.totalBytes, 16777216LL * 1024);
    EXPECT_EQ(ram.freeBytes, 4194304LL * 1024);
    const QList<RamModuleInfo> sticks = await(BS::getRamModules());
    ASSERT_EQ(sticks.size(), 2);
    // The answer holds " Kingston " with spaces around it, so the name is trimmed on the way.
    EXPECT_EQ(sticks[0].manufacturer, QStringLiteral("Kingston"));
    // The configured speed wins over the rated one: 3200 is reported, not 2666.
    EXPECT_EQ(sticks[0].speedMhz, 3200);
    EXPECT_EQ(sticks[0].memoryType, QStringLiteral("DDR4"));
    // A configured speed of 0 is no reading, so the second module falls back to its rated 2400.
    EXPECT_EQ(sticks[1].speedMhz, 2400);
    EXPECT_EQ(sticks[1].formFactor, QStringLiteral("SO-DIMM"));
}

TEST_F(ScriptFamilies, TheBackupServicesReadingIsAJsonList) {
    ToolRule service;
    service.command = QStringLiteral("Get-CimInstance");
    // A single service is the telling case: ConvertTo-Json writes one piped object as a bare
    // object, so the script must make a list of it for its reader.
    service.json = QStringLiteral(R"({"Name":"SysMain","State":"Running","StartMode":"Auto"})");
    ps->on(service);
    const QString output = run(BoostBackupService::_servicesScript()).output;
    // The last argument turns exceptions off. Text that is not JSON then gives a discarded value,
    // which fails the is_array check and prints the output instead of throwing.
    const PsJson list = PsJson::parse(output.toStdString(), nullptr, false);
    ASSERT_TRUE(list.is_array()) << output.toStdString();
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list[0].value("Name", ""), "SysMain");
}

}  // namespace
}  // namespace vantrel::testing
