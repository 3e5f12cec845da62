/*
 * Runs the apply and restore of the GPU presets against a faked process launcher, so no script is
 * executed here. A test first sets what the scripts print (`answer`) and what happens while the
 * elevated one runs (`during`), then awaits the service. It then checks the result's message, the
 * backup folders left on disk and the text kept in `elevated`. The service judges a run by the
 * lines it printed and by whether a backup record was written, so most tests vary these two. The
 * restore tests also read the script back, to check which exports it imports and in what order it
 * works.
 */
#include "app/platform/process_launcher.h"
#include "app/services/boost/gpu_presets.h"
#include "tests/app/gpu_presets/gpu_fixture.h"
#include "tests/support/async.h"
#include "tests/support/reg_export.h"

#include <QCryptographicHash>
#include <QMap>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace vantrel::testing {
namespace {

using namespace BoostService;
using ::testing::ElementsAreArray;

// The reply to the adapter query: a JSON array of names. Tests that pass `{}` instead give the
// query no names at all.
const QByteArray kNvidiaAdapter = "[\"NVIDIA GeForce RTX 4070\"]";

// A profile export of ours, as NVIDIA Profile Inspector writes them: UTF-16LE with its mark.
QByteArray profileFixture() {
    // The declared encoding and the profile name are the two parts the import test expects to find
    // changed in the file handed to the script.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><Profile><ProfileName>Vantrel "
        "Esport</ProfileName></Profile>");
    return utf16Le(xml);
}

// The lines of a script that start with the prefix, in order.
QStringList linesStarting(const QString& script, const QString& prefix) {
    // Lines are trimmed before the test and in the result, so neither indentation nor a trailing
    // `\r` matters. A statement written over several lines gives its first line alone, and no
    // match gives an empty list, which callers read with `value(0)` when they must not crash.
    QStringList out;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(prefix)) out << line.trimmed();
    }
    return out;
}

// Converts to UTF-8 `std::string`, which gtest prints as readable text when two lists differ.
// Order and duplicates are kept, as the matchers compare both.
std::vector<std::string> std8(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// --- NVIDIA apply ---

struct NvidiaOutcomeCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold no spaces or
    // punctuation.
    const char* name;
    // What the elevated script prints, one marker to a line. A null string stands for a run that
    // said nothing.
    QString printed;
    bool declined;
    bool wroteRecord;  // the elevated run got as far as the record
    // The expected flag. A missing profile file still counts as success, while a value that could
    // not be deleted does not, even with the import confirmed.
    bool success;
    // The whole message as UTF-8, compared exactly, accents and punctuation included.
    const char* message;
    // Whether the run's backup folder is still there afterwards. In every row it equals
    // `wroteRecord`: a folder with a record is kept even after a failure, as it is what a restore
    // needs, and one without is removed.
    bool folderKept;
};

class NvidiaApplyOutcomes : public GpuPresetsTest, public ::testing::WithParamInterface<NvidiaOutcomeCase> {};

// Sets the fake's replies, applies the esport preset, then compares the result with what is on
// disk. The hook has to be set before the call, since the record must appear while the script is
// supposed to be running.
TEST_P(NvidiaApplyOutcomes, GiveResultMessageAndFolder) {
    answer(kNvidiaAdapter, GetParam().printed, GetParam().declined);
    if (GetParam().wroteRecord) during = writeRecordOf;
    const NvidiaOptimizationResult result = await(applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_EQ(result.success, GetParam().success);
    EXPECT_EQ(result.message, QString::fromUtf8(GetParam().message));
    const QStringList left = folders(nvidiaRoot());
    // An assertion and not an expectation, because `left[0]` is read below and would be out of
    // range on an empty list.
    ASSERT_EQ(left.size(), GetParam().folderKept ? 1 : 0);
    if (GetParam().folderKept) {
        EXPECT_EQ(result.backupPath, QDir::toNativeSeparators(nvidiaRoot() + QLatin1Char('/') + left[0]));
        // Only an apply whose every part was confirmed, the driver profile's import included, makes its
        // preset the driver's current one.
        const bool imported = GetParam().printed.contains(QStringLiteral("PROFILE:IMPORTED"));
        EXPECT_EQ(result.profileImported, imported);
        // Both conditions are needed. `ValueNotDeleted` has its import confirmed but fails, and
        // `CleanedOnly` succeeds without an import: neither gives a current preset. `Imported`
        // meets both and reads back as esport.
        EXPECT_EQ(await(currentNvidiaPreset()), imported && GetParam().success
                                                    ? std::make_optional(NvidiaOptimizationPreset::esport)
                                                    : std::nullopt);
    } else {
        EXPECT_EQ(result.backupPath, std::nullopt);
        // The lookup must agree with the result: a run that left no record leaves no backup to
        // offer for a restore.
        EXPECT_EQ(await(latestNvidiaOptimizationBackupPath()), std::nullopt);
    }
}

// The record decides the wording. Without the end confirmed, a run that wrote its record is
// "incomplète", since values may have changed after it, while one that did not is "non effectuée"
// and says that no setting was changed. `StoppedAfterTheRecord` and `SaidNothing` show the two
// sides. Markers are matched as whole lines, so `ERROR: not OK` does not count as `OK`.
INSTANTIATE_TEST_SUITE_P(
    Outputs, NvidiaApplyOutcomes,
    ::testing::Values(
        NvidiaOutcomeCase{"Imported", QStringLiteral("PROFILE:IMPORTED\r\nOK"), false, true, true,
                          "PROFIL 'Vantrel Esport' Appliqué (profil pilote importé, effet non vérifié)",
                          true},
        // Said "préparé" and then, in the tab, "Profil NVIDIA appliqué": only registry values changed.
        NvidiaOutcomeCase{
            "CleanedOnly", QStringLiteral("PROFILE:NOFILE\r\nOK"), false, true, true,
            "Réglages registre appliqués ; profil pilote non importé : fichiers de profil absents", true},
        NvidiaOutcomeCase{"ValueNotDeleted",
                          QStringLiteral("REFUSED:RmEnableGsync\r\nPROFILE:IMPORTED\r\nOK"), false, true,
                          false,
                          "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                          "RmEnableGsync",
                          true},
        // A record line that names no value of the preset is no refusal of one, nor a confirmation.
        NvidiaOutcomeCase{
            "UnknownRecordLine", QStringLiteral("REFUSED:Autre\r\nPROFILE:IMPORTED\r\nOK"), false, true, true,
            "PROFIL 'Vantrel Esport' Appliqué (profil pilote importé, effet non vérifié)", true},
        // Ended without saying how the import went: not confirmed.
        NvidiaOutcomeCase{
            "ProfileUnsaid", QStringLiteral("OK"), false, true, false,
            "Application incomplète : le script s'est terminé sans confirmer toutes ses étapes.", true},
        // Nothing ran, and rights were not the cause: the refusal is said, and that nothing changed.
        NvidiaOutcomeCase{"PromptRefused", QString(), true, false, false,
                          "Application non effectuée : l'autorisation administrateur a été refusée. Aucun "
                          "réglage n'a été modifié.",
                          false},
        // The elevated script said nothing before its backup record: it changed nothing.
        NvidiaOutcomeCase{"SaidNothing", QString(), false, false, false,
                          "Application non effectuée : le script s'est terminé sans confirmer toutes ses "
                          "étapes. Aucun réglage n'a été modifié.",
                          false},
        NvidiaOutcomeCase{
            "StoppedAfterTheRecord", QStringLiteral("Access denied"), false, true, false,
            "Application incomplète : le script s'est terminé sans confirmer toutes ses étapes.", true},
        // A marker inside a longer line is no confirmation.
        NvidiaOutcomeCase{"MarkerNotOnItsOwn", QStringLiteral("PROFILE:IMPORTED\r\nERROR: not OK"), false,
                          false, false,
                          "Application non effectuée : le script s'est terminé sans confirmer toutes ses "
                          "étapes. Aucun réglage n'a été modifié.",
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GpuPresetsTest, NvidiaApplyWithoutAnNvidiaCardWritesNothing) {
    // The elevated reply is one that would mean full success, so the failure below can come from
    // the adapter's name alone.
    answer("[\"AMD Radeon RX 7800 XT\"]", QStringLiteral("PROFILE:IMPORTED\r\nOK"));
    const NvidiaOptimizationResult result =
        await(applyNvidiaOptimization(NvidiaOptimizationPreset::performance));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Carte AMD détectée : optimisation NVIDIA indisponible"));
    EXPECT_EQ(result.backupPath, std::nullopt);
    // The refusal comes before the administrator prompt: no elevated script was started.
    EXPECT_TRUE(elevated.isEmpty());
    // The root itself is missing, so no backup folder was prepared and then removed; a check on
    // its content alone would not tell.
    EXPECT_FALSE(QFileInfo::exists(nvidiaRoot()));
}

// With the profile files there, what the run says of the tool names why the profile was not imported.
TEST_F(GpuPresetsTest, NvidiaApplyWithoutImportSaysWhy) {
    // The performance preset goes with `d1.bin` here, and the esport one with `d0.bin` in the
    // import test. The file must exist, or the missing import could be put down to an absent
    // profile file instead of the tool.
    home.file(QStringLiteral("assets/d1.bin"), profileFixture());
    overrideNvidiaProfileAssetsForTests(home.root() + QStringLiteral("/assets"));
    // Each pair is the printed output and the whole message expected. Both turns share one home
    // folder, so the replies and the hook are set again in each.
    for (const auto& [printed, why] :
         {std::pair{QStringLiteral("PROFILE:NOTOOL\r\nOK"),
                    QStringLiteral("Réglages registre appliqués ; profil pilote non importé : outil absent")},
          std::pair{
              QStringLiteral("PROFILE:FAILED\r\nOK"),
              QStringLiteral(
                  "PROFIL 'Vantrel Performance' partiellement appliqué : import du profil pilote échoué")}}) {
        answer(kNvidiaAdapter, printed);
        during = writeRecordOf;
        const NvidiaOptimizationResult result =
            await(applyNvidiaOptimization(NvidiaOptimizationPreset::performance));
        // A tool that is not there is no failure of the run; one that failed is.
        EXPECT_EQ(result.success, printed.startsWith(QStringLiteral("PROFILE:NOTOOL")));
        EXPECT_FALSE(result.profileImported);
        EXPECT_EQ(result.message, why);
        // Holds for the successful turn too: registry values alone do not make a preset the
        // driver's current one.
        EXPECT_EQ(await(currentNvidiaPreset()), std::nullopt);
    }
}

// The adapter query works and the elevated start fails, so the exception arises once the run has
// begun its preparations. It must reach the caller unchanged, but not before the folders made for
// the run are gone.
TEST_F(GpuPresetsTest, NvidiaApplyErrorReachesTheCallerAfterTheCleanUp) {
    fake.onScript(QStringLiteral("Win32_VideoController"), kNvidiaAdapter);
    fake.onScript(QStringLiteral("Start-Process"), [](const FakeProcessLauncher::Call&) -> ProcessResult {
        throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("denied"));
    });
    // Gives the run a profile to write out, so that there is a private temporary folder to clean
    // up and the last check means something.
    home.file(QStringLiteral("assets/d1.bin"), profileFixture());
    overrideNvidiaProfileAssetsForTests(home.root() + QStringLiteral("/assets"));
    EXPECT_THROW(await(applyNvidiaOptimization(NvidiaOptimizationPreset::performance)), ProcessStartError);
    EXPECT_TRUE(folders(nvidiaRoot()).isEmpty());
    // `vn-` is the prefix of the run's temporary folder, as the import test confirms. One left
    // behind would keep a copy of the profile on disk after the failure.
    EXPECT_TRUE(QDir(home.temp()).entryList(QStringList{QStringLiteral("vn-*")}, QDir::Dirs).isEmpty());
}

TEST_F(GpuPresetsTest, NvidiaApplyImportsAPrivateUtf8ProfileForTheGlobalProfile) {
    home.file(QStringLiteral("assets/d0.bin"), profileFixture());
    overrideNvidiaProfileAssetsForTests(home.root() + QStringLiteral("/assets"));
    // Filled by the hook, because the file and its folder exist only while the script runs; by the
    // time the call returns there is nothing left to read.
    QString written;
    QString folder;
    answer(kNvidiaAdapter, QStringLiteral("PROFILE:IMPORTED\r\nOK"));
    // Takes the place of the elevated script: finds the path given to `nip` in its text and
    // examines the file there. A failed `ASSERT` leaves this lambda alone, and the test goes on to
    // its later checks.
    during = [&](const QString& script) {
        const QString nip = assignedIn(script, QStringLiteral("nip"));
        folder = QFileInfo(nip).absolutePath();
        written = readText(nip);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type bits: a folder's mode of 040700 gives 0700, meaning that
        // its owner alone can list, enter or write it. The profile waits there until a run with
        // administrator rights reads it.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(QFileInfo(nip).fileName(), QStringLiteral("esport.nip"));
    };
    EXPECT_TRUE(await(applyNvidiaOptimization(NvidiaOptimizationPreset::esport)).success);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QLatin1String("vn-")));
    // Two changes from the fixture: the declaration now names utf-8, to match the bytes written,
    // and the profile name is `Base Profile`, so the settings go to the global profile and not to
    // one of our own.
    EXPECT_EQ(written, QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Profile><ProfileName>Base "
                                      "Profile</ProfileName></Profile>"));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(GpuPresetsTest, NvidiaApplyWithoutAssetRunsWithoutImport) {
    // This folder is never created, so the lookup of the preset's asset finds nothing.
    overrideNvidiaProfileAssetsForTests(home.root() + QStringLiteral("/no-assets"));
    answer(kNvidiaAdapter, QStringLiteral("PROFILE:NOFILE\r\nOK"));
    const NvidiaOptimizationResult result =
        await(applyNvidiaOptimization(NvidiaOptimizationPreset::performance));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral(
                  "Réglages registre appliqués ; profil pilote non importé : fichiers de profil absents"));
    // The missing file does not stop the run: the registry part still goes through the one
    // elevated script.
    ASSERT_EQ(elevated.size(), 1);
    // A null `QString` equals an empty one, so this passes when `nip` is assigned an empty string:
    // the script has no file to import.
    EXPECT_EQ(assignedIn(elevated[0], QStringLiteral("nip")), QString());
}

// Builds the script directly, with no launcher involved, and checks its text. The sample paths
// hold an accent, a space and backslashes, which must come through PowerShell's quoting intact.
TEST_F(GpuPresetsTest, NvidiaApplyScript) {
    const QString script = _nvidiaApplyScript(
        QStringLiteral("C:\\Users\\Zoé\\Backups\\2025-03-14_09-26-53-123"), NvidiaOptimizationPreset::esport,
        QStringLiteral("C:\\Temp\\vn-a1\\esport.nip"), QStringLiteral("C:\\Program Files\\Vantrel"));
    EXPECT_EQ(assignedIn(script, QStringLiteral("bp")),
              QStringLiteral("C:\\Users\\Zoé\\Backups\\2025-03-14_09-26-53-123"));
    // `ElementsAreArray` wants the same lines in the same order and no others, so an export added
    // to or dropped from the script fails here. These files are what the restore can later put
    // back.
    EXPECT_THAT(
        std8(linesStarting(script, QStringLiteral("& reg.exe export"))),
        ElementsAreArray(std8({
            "& reg.exe export 'HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak' "
            "(Join-Path $bp 'reg_nvtweak.reg') /y 2>&1 | Out-Null",
            "& reg.exe export 'HKLM\\SOFTWARE\\Microsoft\\Windows "
            "NT\\CurrentVersion\\Multimedia\\SystemProfile' "
            "(Join-Path $bp 'reg_multimedia.reg') /y 2>&1 | Out-Null",
            "& reg.exe export 'HKLM\\SOFTWARE\\Microsoft\\Windows "
            "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games' (Join-Path $bp 'reg_games.reg') /y "
            "2>&1 | Out-Null",
            "& reg.exe export 'HKCU\\System\\GameConfigStore' (Join-Path $bp 'reg_gamedvr.reg') /y 2>&1 | "
            "Out-Null",
        })));
    // `-ErrorAction Stop` turns a failed write into a terminating error, so the script does not
    // carry on as if its record were there. This matters because the service takes the record as
    // the sign that changes may have begun.
    EXPECT_THAT(
        std8(linesStarting(script, QStringLiteral("Set-Content"))),
        ElementsAreArray(std8({"Set-Content -LiteralPath (Join-Path $bp 'preset.txt') -Value 'Esport' "
                               "-Encoding utf8 -ErrorAction Stop"})));
    // Only places that take administrator rights to fill, in this order.
    EXPECT_THAT(std8(linesStarting(script, QStringLiteral("$places"))),
                ElementsAreArray(
                    std8({"$places = @((Join-Path 'C:\\Program Files\\Vantrel' "
                          "'tools\\nvidiaProfileInspector.exe'), (Join-Path $env:ProgramFiles 'NVIDIA "
                          "Profile Inspector\\nvidiaProfileInspector.exe'), (Join-Path $env:ProgramFiles "
                          "'NVIDIA Corporation\\NVIDIA Profile Inspector\\nvidiaProfileInspector.exe'))"})));
    // The tool found is started with administrator rights, so the script may not look for it where
    // an ordinary user can put files. PowerShell ignores case in variable names, hence the
    // case-insensitive search.
    for (const char* userPlace : {"LOCALAPPDATA", "APPDATA", "USERPROFILE"})
        EXPECT_FALSE(script.contains(QLatin1String(userPlace), Qt::CaseInsensitive)) << userPlace;
    EXPECT_EQ(assignedIn(script, QStringLiteral("nip")), QStringLiteral("C:\\Temp\\vn-a1\\esport.nip"));
    // The import itself, and the inspector's exit code deciding it, run for real in the ps_engine tests.
    // Each value through a hidden reg.exe, confirmed gone; then how the import went and the end.
    EXPECT_THAT(
        std8(linesStarting(script, QStringLiteral("Remove-PresetValue '"))),
        ElementsAreArray(std8({
            "Remove-PresetValue 'delete "
            "\"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak\" /v "
            "DisableDynamicPstate /f' "
            "'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak' "
            "'DisableDynamicPstate'",
            "Remove-PresetValue 'delete "
            "\"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak\" /v "
            "RmEnableGsync /f' 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak' "
            "'RmEnableGsync'",
            "Remove-PresetValue 'delete \"HKCU\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client\" /v "
            "AllowGSyncInWindowed /f' 'HKCU:\\SOFTWARE\\NVIDIA Corporation\\Global\\NvControlPanel2\\Client' "
            "'AllowGSyncInWindowed'",
            "Remove-PresetValue 'delete \"HKCU\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client\" /v "
            "AllowGSyncInFullscreen /f' 'HKCU:\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client' "
            "'AllowGSyncInFullscreen'",
            "Remove-PresetValue 'delete \"HKCU\\System\\GameConfigStore\" /v GameDVR_FSEBehaviorMode /f' "
            "'HKCU:\\System\\GameConfigStore' 'GameDVR_FSEBehaviorMode'",
        })));
    // `OK` must be the very last line: it stands for every step before it having been reached. The
    // profile's state comes just before, and the service needs both to tell a full apply from an
    // incomplete one.
    EXPECT_TRUE(script.endsWith(QLatin1String("'PROFILE:' + $profileState\n'OK'")));
    // The copy of the driver's profiles follows no link (see the restore for the other way).
    EXPECT_TRUE(script.contains(QLatin1String("Copy-PlainTree $drs (Join-Path $bp 'drs')")));
}

// --- AMD apply ---

struct AmdColumnCase {
    const char* name;
    AmdOptimizationPreset preset;
    // The word written to the backup's record, which differs from the label shown to the user.
    const char* record;
    // In the order of `names` in the test below; the two lists are matched by index, so a value
    // out of place would be checked against the wrong registry entry.
    std::vector<int> values;  // HwSchMode, TdrDelay, then the five power values
    const char* label;
};

class AmdApplyColumns : public GpuPresetsTest, public ::testing::WithParamInterface<AmdColumnCase> {};

TEST_P(AmdApplyColumns, WriteTheirValuesAndRecord) {
    // No adapter names are given, and this apply still goes ahead: unlike the other one, it does
    // not depend on the card's name being found.
    answer({}, QStringLiteral("OK"));
    during = writeRecordOf;
    const AmdOptimizationResult result = await(applyAmdOptimization(GetParam().preset));
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("PROFIL '") + QString::fromUtf8(GetParam().label) +
                                  QStringLiteral("' appliqué — redémarrage requis pour activer HAGS."));
    ASSERT_EQ(elevated.size(), 1);
    // Runs in parallel with `keys` and with the case's `values`: entry i of the three lists
    // together makes one `reg.exe add` line.
    const QStringList names{"HwSchMode",
                            "TdrDelay",
                            "PP_SclkDeepSleepDisable",
                            "PP_PcieDeepSleepEnable",
                            "PP_GPUPowerGatingDisable",
                            "PP_MemPllPowerGatingDisable",
                            "DisableDrmdmaPowerGating"};
    const QStringList keys{"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters",
                           "HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters"};
    QStringList expected;
    // For the esport row, i = 2 takes `PP_SclkDeepSleepDisable`, the amdkmdap key and the value 1,
    // and gives a line ending in `/v 'PP_SclkDeepSleepDisable' /t REG_DWORD /d 1 /f 2>&1 |
    // Out-Null`.
    for (int i = 0; i < names.size(); ++i) {
        // The two-string `arg` fills `%1` and `%2` in a single pass, and the number then takes the
        // remaining `%3`.
        expected << QStringLiteral("& reg.exe add '%1' /v '%2' /t REG_DWORD /d %3 /f 2>&1 | Out-Null")
                        .arg(keys[i], names[i])
                        .arg(GetParam().values[size_t(i)]);
    }
    EXPECT_THAT(std8(linesStarting(elevated[0], QStringLiteral("& reg.exe add"))),
                ElementsAreArray(std8(expected)));
    // Seven values but three distinct keys (GraphicsDrivers, amdkmdap, atikmpag), and an export
    // covers a whole key.
    EXPECT_EQ(linesStarting(elevated[0], QStringLiteral("& reg.exe export")).size(), 3);
    // `value(0)` gives an empty string when no line matches, so a missing record fails the check
    // instead of reading out of range.
    EXPECT_TRUE(linesStarting(elevated[0], QStringLiteral("Set-Content"))
                    .value(0)
                    .contains(QStringLiteral("-Value '%1'").arg(QString::fromUtf8(GetParam().record))));
    // The preset is read back from what the run recorded. Balanced is recorded as `Performance`,
    // so it comes back as performance and cannot be told from it.
    EXPECT_EQ(await(currentAmdPreset()), GetParam().preset == AmdOptimizationPreset::esport
                                             ? AmdOptimizationPreset::esport
                                             : AmdOptimizationPreset::performance);
}

// The first two values, 2 and 10, are the same for all presets; the last five are 1, 0, 1, 1, 1
// for esport and the exact opposite for performance. The balanced row repeats the performance one
// whole, values, record and label.
INSTANTIATE_TEST_SUITE_P(Presets, AmdApplyColumns,
                         ::testing::Values(AmdColumnCase{"Esport",
                                                         AmdOptimizationPreset::esport,
                                                         "Esport",
                                                         {2, 10, 1, 0, 1, 1, 1},
                                                         "Vantrel Esport"},
                                           AmdColumnCase{"Performance",
                                                         AmdOptimizationPreset::performance,
                                                         "Performance",
                                                         {2, 10, 0, 1, 0, 0, 0},
                                                         "Vantrel Performance"},
                                           AmdColumnCase{"BalancedWritesPerformance",
                                                         AmdOptimizationPreset::balanced,
                                                         "Performance",
                                                         {2, 10, 0, 1, 0, 0, 0},
                                                         "Vantrel Performance"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PowerShell that runs nothing (blocked, or Wine's stand-in): no value is confirmed, the empty folder
// goes, and the message says what happened instead of asking for rights the run never needed.
TEST_F(GpuPresetsTest, AmdApplyThatRanNothingIsNotApplied) {
    answer({}, QString());
    // Singles out the launch that asks for elevation by its `Start-Process`; other scripts are
    // still answered as set above.
    fake.runNothing([](const FakeProcessLauncher::Call& c) {
        return c.script().contains(QLatin1String("Start-Process"));
    });
    const AmdOptimizationResult result = await(applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_FALSE(result.success);
    // Not even partly done: a partial result would tell the user that some values had changed.
    EXPECT_FALSE(result.partial);
    EXPECT_EQ(result.message,
              QStringLiteral("Application non effectuée : PowerShell s'est terminé sans exécuter "
                             "le script. Aucun réglage n'a été modifié."));
    EXPECT_EQ(result.backupPath, std::nullopt);
    EXPECT_TRUE(folders(amdRoot()).isEmpty());
    EXPECT_EQ(await(currentAmdPreset()), std::nullopt);
}

TEST_F(GpuPresetsTest, AmdApplyFailures) {
    // The last argument declines the administrator prompt, which is a different cause, and a
    // different message, from a script that ran and said nothing.
    answer({}, QString(), true);
    AmdOptimizationResult result = await(applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Application non effectuée : l'autorisation administrateur a été "
                             "refusée. Aucun réglage n'a été modifié."));
    EXPECT_EQ(result.backupPath, std::nullopt);
    EXPECT_TRUE(folders(amdRoot()).isEmpty());

    // Replaces the declined reply by a launch that fails outright. Here the exception becomes a
    // result with a message, while the other card's apply lets the same exception through to its
    // caller; callers have to handle the two differently.
    fake.onScript(QStringLiteral("Start-Process"), [](const FakeProcessLauncher::Call&) -> ProcessResult {
        throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("introuvable"));
    });
    result = await(applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Erreur inattendue : Impossible de lancer PowerShell : introuvable"));
    // The folder prepared for the backup is removed on this path too, or a later restore would
    // have an empty folder to skip.
    EXPECT_TRUE(folders(amdRoot()).isEmpty());
}

// Windows' own refusal stops the run before its backup record: its words, and that nothing changed.
TEST_F(GpuPresetsTest, AnApplyWindowsRefusedBeforeAnyChangeGivesWindowsWords) {
    fake.onScript(QStringLiteral("Win32_VideoController"), kNvidiaAdapter);
    // The error text already ends with a full stop, and the expected message holds just one before
    // "Aucun réglage": the sentence is joined without doubling it.
    answerSharedElevationError(fake, QStringLiteral("Accès refusé."));
    const NvidiaOptimizationResult result = await(applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Application non effectuée : Accès refusé. Aucun réglage n'a été modifié."));
    EXPECT_TRUE(folders(nvidiaRoot()).isEmpty());
}

// --- Restores ---

class GpuRestoreTest : public GpuPresetsTest {
protected:
    // What each import block copies into the run's own folder, by name, with the digest the copy must have.
    struct Import {
        QString source;
        QString digest;
    };
    // Reads the import blocks back out of a script, keyed by the name of the copy. A block that
    // departs from the expected form is not matched and so goes missing from the map, which the
    // callers' comparison of keys then reports.
    static QMap<QString, Import> importsIn(const QString& script) {
        // Captures the copy's name, the source path and the digest. `(?:[^']|'')*` reads a
        // single-quoted PowerShell string, where `''` is one quote, so `'a''b'` is taken whole.
        // The pattern also fixes the order of steps: copy, hash the copy if copying raised no
        // error, then compare. Hashing the copy and not the source matters, as the copy is the
        // file that gets imported.
        static const QRegularExpression kBlock(QStringLiteral(
            "\\$c = Join-Path \\$vr '((?:[^']|'')*)'\\n[^\\n]*\\nCopy-Item -LiteralPath "
            "'((?:[^']|'')*)' -Destination \\$c "
            "-Force -ErrorAction SilentlyContinue -ErrorVariable copyRefusal\\n"
            "if \\(\\$copyRefusal\\.Count -eq 0\\) \\{ \\$copyHash = Get-FileHash -LiteralPath "
            "\\$c -Algorithm SHA256 -ErrorAction SilentlyContinue -ErrorVariable hashRefusal \\}\\n"
            "[^\\n]*\\n[^\\n]* elseif \\(\\$copyHash\\.Hash -eq '([0-9a-f]{64})'\\)"));
        // A `QMap` sorts its keys, so `keys()` comes out in alphabetical order whatever the order
        // in the script.
        QMap<QString, Import> out;
        for (auto it = kBlock.globalMatch(script); it.hasNext();) {
            const auto m = it.next();
            out.insert(unquotePs(m.captured(1)), {unquotePs(m.captured(2)), m.captured(3)});
        }
        return out;
    }
    // Gives 64 lower-case hex digits for the 32 bytes, the form the pattern above accepts.
    // `Get-FileHash` prints upper case, but PowerShell's `-eq` ignores case, so the script's
    // comparison still holds.
    static QString sha256(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    // The imports sit inside the folder only administrators can write, made before and removed after.
    static void expectImportsInTheRunsOwnFolder(const QString& script) {
        // `indexOf` gives -1 for a text that is absent, so the first expectation must rule that
        // out before the positions are compared.
        const qsizetype locked = script.indexOf(QLatin1String("CreateDirectory($vr, $acl)"));
        const qsizetype removed = script.indexOf(QLatin1String("Remove-Item -LiteralPath $vr"));
        EXPECT_GE(locked, 0);
        EXPECT_LT(locked, script.indexOf(QLatin1String("Copy-Item")));
        // The first removal has to come after the last import: removing the folder any earlier
        // would take away a copy still to be imported.
        EXPECT_GT(removed, script.lastIndexOf(QLatin1String("reg.exe import $c")));
    }
};

// Export files spell the hive out in full, while the scripts use the short `HKLM`. Fixtures must
// use the long form to look like real exports.
const QString kNvTweakFull =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kMultimediaFull = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile");

TEST_F(GpuRestoreTest, NvidiaImportsCheckedCopiesOfItsOwnExportsOnly) {
    const QString folder = backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"));
    const QByteArray nvtweak = exportOf(kNvTweakFull);
    // This export names a subkey of the one its file stands for, and is still accepted: exporting
    // a key writes its subkeys as well.
    const QByteArray multimedia = exportOf(kMultimediaFull + QStringLiteral("\\Tasks\\Games"));
    writeBytes(folder + QStringLiteral("/reg_nvtweak.reg"), nvtweak);
    writeBytes(folder + QStringLiteral("/reg_multimedia.reg"), multimedia);
    // Games' export naming another key, and a file no backup writes.
    writeBytes(
        folder + QStringLiteral("/reg_games.reg"),
        exportOf(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                 QStringLiteral("\"x\"=\"C:\\\\evil.exe\"")));
    // Holds valid content under an unknown name. It must not be imported, and the message does not
    // mention it either.
    writeBytes(folder + QStringLiteral("/reg_evil.reg"), exportOf(kNvTweakFull));
    // The script reports no file as changed or failed, so the refusal in the message below comes
    // from the service's own reading of the exports before the run.
    answer({}, QStringLiteral("DRS:NONE\r\nOK"));

    const NvidiaOptimizationResult result = await(restoreLatestNvidiaOptimizationBackup());
    // A refused export makes the restore incomplete even though the script ended with `OK`; the
    // exports that passed are imported all the same.
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Restauration incomplète : reg_games.reg refusé(s)."));
    EXPECT_EQ(result.backupPath, folder);

    ASSERT_EQ(elevated.size(), 1);
    const auto imports = importsIn(elevated[0]);
    EXPECT_EQ(imports.keys(), (QStringList{"reg_multimedia.reg", "reg_nvtweak.reg"}));
    // The digest in the script is that of the bytes the service checked. If the file changes
    // between that check and the elevated run, the copy no longer matches and is not imported.
    EXPECT_EQ(imports.value("reg_nvtweak.reg").digest, sha256(nvtweak));
    EXPECT_EQ(imports.value("reg_multimedia.reg").digest, sha256(multimedia));
    EXPECT_EQ(imports.value("reg_nvtweak.reg").source, QDir::toNativeSeparators(folder + "/reg_nvtweak.reg"));
    expectImportsInTheRunsOwnFolder(elevated[0]);
    EXPECT_EQ(assignedIn(elevated[0], QStringLiteral("backup")), folder);
    // Imports first, then the four clean-up values, each through a hidden reg.exe and confirmed gone.
    const QStringList deletes = linesStarting(elevated[0], QStringLiteral("Remove-PresetValue '"));
    // Four lines where the apply script has five: `GameDVR_FSEBehaviorMode` is not among them.
    // Each names the key twice, once as `reg.exe` writes it and once as a PowerShell drive path,
    // used to confirm that the value is gone.
    EXPECT_THAT(
        std8(deletes),
        ElementsAreArray(std8({
            "Remove-PresetValue 'delete "
            "\"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak\" /v "
            "DisableDynamicPstate /f' "
            "'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak' "
            "'DisableDynamicPstate'",
            "Remove-PresetValue 'delete "
            "\"HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak\" /v "
            "RmEnableGsync /f' 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak' "
            "'RmEnableGsync'",
            "Remove-PresetValue 'delete \"HKCU\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client\" /v "
            "AllowGSyncInWindowed /f' 'HKCU:\\SOFTWARE\\NVIDIA Corporation\\Global\\NvControlPanel2\\Client' "
            "'AllowGSyncInWindowed'",
            "Remove-PresetValue 'delete \"HKCU\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client\" /v "
            "AllowGSyncInFullscreen /f' 'HKCU:\\SOFTWARE\\NVIDIA "
            "Corporation\\Global\\NvControlPanel2\\Client' "
            "'AllowGSyncInFullscreen'",
        })));
    // The last digest check belongs to the last import block, so a first deletion placed after it
    // stands outside them all. Deleting earlier would let an import bring a value back.
    EXPECT_GT(elevated[0].indexOf(deletes.value(0)), elevated[0].lastIndexOf(QLatin1String("Get-FileHash")));
    EXPECT_TRUE(elevated[0].contains(
        QLatin1String("Copy-PlainTree $drs (Join-Path $env:ProgramData 'NVIDIA Corporation\\Drs')")));
}

struct RestoreOutcomeCase {
    const char* name;
    QString printed;
    bool declined;
    // A restore without driver profiles in its backup still succeeds, but one that does not say
    // how they went is a failure.
    bool success;
    const char* message;
};

class NvidiaRestoreOutcomes : public GpuRestoreTest,
                              public ::testing::WithParamInterface<RestoreOutcomeCase> {};

// The newest folder is not always the one restored: a folder without a record is passed over for
// an older one that has it. The expected path is the same in all rows, so the backup used is named
// even when the prompt was refused.
TEST_P(NvidiaRestoreOutcomes, SayWhatHappened) {
    const QString older = backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"));
    writeBytes(older + QStringLiteral("/reg_nvtweak.reg"), exportOf(kNvTweakFull));
    // What a refused apply left: newer, but no backup.
    backup(nvidiaRoot(), QStringLiteral("2025-03-15_09-00-00-000"), QByteArray());
    answer({}, GetParam().printed, GetParam().declined);
    const NvidiaOptimizationResult result = await(restoreLatestNvidiaOptimizationBackup());
    EXPECT_EQ(result.success, GetParam().success);
    EXPECT_EQ(result.message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(result.backupPath, older);
}

// Shortfalls are joined in a fixed order, whatever the order printed: refused files, values not
// deleted, then driver profiles, as in `EverythingShort`. `CHANGED` and `FAILED` lines read the
// same to the user, and the number after `DRS:FAILED:` is not shown. A silent run is "incomplète"
// here, where the apply can say that nothing changed: a restore writes no record to tell how far
// it went.
INSTANTIATE_TEST_SUITE_P(
    Outputs, NvidiaRestoreOutcomes,
    ::testing::Values(
        RestoreOutcomeCase{
            "Restored", QStringLiteral("DRS:OK\r\nOK"), false, true,
            "Backup NVIDIA restauré (DRS + registre). Redémarrage conseillé pour recharger le driver."},
        RestoreOutcomeCase{
            "RestoredWithoutDrsInTheBackup", QStringLiteral("DRS:NONE\r\nOK"), false, true,
            "Backup NVIDIA restauré (registre ; la sauvegarde ne contient pas de profils DRS). "
            "Redémarrage conseillé pour recharger le driver."},
        // The DRS copy's failure was swallowed, and the message still said "(DRS + registre)".
        RestoreOutcomeCase{"DrsCopyFailed", QStringLiteral("DRS:FAILED:2\r\nOK"), false, false,
                           "Restauration incomplète : registre restauré, profils DRS du pilote non copiés. "
                           "Redémarrage conseillé pour recharger le driver."},
        RestoreOutcomeCase{"SilentOnDrs", QStringLiteral("OK"), false, false,
                           "Restauration incomplète : registre restauré, profils DRS du pilote non copiés. "
                           "Redémarrage conseillé pour recharger le driver."},
        RestoreOutcomeCase{"AlteredBeforeTheImport",
                           QStringLiteral("DRS:NONE\r\nCHANGED:reg_nvtweak.reg\r\nOK"), false, false,
                           "Restauration incomplète : reg_nvtweak.reg refusé(s)."},
        // The four values are deleted after the imports, each confirmed gone or named.
        RestoreOutcomeCase{
            "ValueNotCleared",
            QStringLiteral("DRS:OK\r\nREFUSED:RmEnableGsync\r\nREFUSED:AllowGSyncInWindowed\r\nOK"), false,
            false,
            "Restauration incomplète : suppression refusée pour RmEnableGsync, "
            "AllowGSyncInWindowed."},
        RestoreOutcomeCase{
            "EverythingShort",
            QStringLiteral("DRS:FAILED:1\r\nFAILED:reg_nvtweak.reg\r\nREFUSED:RmEnableGsync\r\nOK"), false,
            false,
            "Restauration incomplète : reg_nvtweak.reg refusé(s) ; suppression refusée pour "
            "RmEnableGsync ; profils DRS du pilote non copiés."},
        RestoreOutcomeCase{"PromptRefused", QString(), true, false,
                           "Restauration non effectuée : l'autorisation administrateur a été refusée. Aucun "
                           "réglage n'a été modifié."},
        RestoreOutcomeCase{
            "SaidNothing", QString(), false, false,
            "Restauration incomplète : le script s'est terminé sans confirmer toutes ses étapes."},
        RestoreOutcomeCase{
            "ErrorMentioningOk", QStringLiteral("ERROR:TOKEN invalide"), false, false,
            "Restauration incomplète : le script s'est terminé sans confirmer toutes ses étapes."}),
    [](const auto& info) { return std::string(info.param.name); });

// A restore whose PowerShell ran nothing did no step: said so, with the cause, not a call for rights.
TEST_F(GpuRestoreTest, ARestoreThatRanNothingSaysSo) {
    const QString older = backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"));
    writeBytes(older + QStringLiteral("/reg_nvtweak.reg"), exportOf(kNvTweakFull));
    // A reply that would mean success, so the failure below can only come from the launch that ran
    // nothing.
    answer({}, QStringLiteral("DRS:OK\r\nOK"));
    fake.runNothing([](const FakeProcessLauncher::Call& c) {
        return c.script().contains(QLatin1String("Start-Process"));
    });
    const NvidiaOptimizationResult result = await(restoreLatestNvidiaOptimizationBackup());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Restauration non effectuée : PowerShell s'est terminé sans exécuter "
                             "le script. Aucun réglage n'a été modifié."));
    // The elevated script was never reached. This is what allows the message to say that no
    // setting was changed, which `SaidNothing` above cannot.
    EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(GpuRestoreTest, WithoutABackupNothingRuns) {
    // The empty record makes this a folder that holds no backup, so the root exists and still
    // offers nothing to restore.
    backup(amdRoot(), QStringLiteral("2025-03-15_09-00-00-000"), QByteArray());
    answer({}, QStringLiteral("OK"));
    const NvidiaOptimizationResult nvidia = await(restoreLatestNvidiaOptimizationBackup());
    EXPECT_EQ(nvidia.message, QStringLiteral("Aucun backup NVIDIA Vantrel trouvé."));
    EXPECT_EQ(nvidia.backupPath, std::nullopt);
    const AmdOptimizationResult amd = await(restoreLatestAmdOptimizationBackup());
    EXPECT_FALSE(amd.success);
    EXPECT_EQ(amd.message, QStringLiteral("Aucun backup AMD Vantrel trouvé."));
    // The search for a backup comes first: without one, not even the adapter query is started, and
    // no administrator prompt appears.
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(GpuRestoreTest, AmdDeletesThePresetValuesThenImportsExceptWhereRefused) {
    const QString folder = backup(amdRoot(), QStringLiteral("2025-03-14_09-26-53-123456"), "Esport");
    // GraphicsDrivers' export holds a deletion: refused, so its key is left alone. Atikmpag's key did not
    // exist when the backup was made: no export, but the values the preset created there go.
    writeBytes(
        folder + QStringLiteral("/reg_graphicsdrivers.reg"),
        exportOf(QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers"),
                 QStringLiteral("\"TdrDelay\"=-")));
    // The one export that passes here. With a refused file and an absent one beside it, this
    // covers the three ways a key can be treated.
    const QByteArray kmdap = exportOf(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters"));
    writeBytes(folder + QStringLiteral("/reg_amdkmdap.reg"), kmdap);
    answer({}, QStringLiteral("OK"));

    const AmdOptimizationResult result = await(restoreLatestAmdOptimizationBackup());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, QStringLiteral("Restauration incomplète : reg_graphicsdrivers.reg refusé(s)."));
    ASSERT_EQ(elevated.size(), 1);
    const QString script = elevated[0];
    EXPECT_EQ(importsIn(script).keys(), QStringList{"reg_amdkmdap.reg"});
    EXPECT_EQ(importsIn(script).value("reg_amdkmdap.reg").digest, sha256(kmdap));
    expectImportsInTheRunsOwnFolder(script);
    // Position of a value's deletion, or -1 when the script has none. The `/v` before the name and
    // the ` /f'` after it make sure that the whole name is matched.
    const auto deleted = [&](const char* name) {
        return script.indexOf(QStringLiteral("/v %1 /f'").arg(QLatin1String(name)));
    };
    // Both values belong to the refused export. Deleting them with nothing to import afterwards
    // would lose the user's earlier settings, so they must stay as they are.
    EXPECT_LT(deleted("HwSchMode"), 0);
    EXPECT_LT(deleted("TdrDelay"), 0);
    for (const char* name : {"PP_SclkDeepSleepDisable", "PP_PcieDeepSleepEnable", "PP_GPUPowerGatingDisable",
                             "PP_MemPllPowerGatingDisable", "DisableDrmdmaPowerGating"})
        EXPECT_GE(deleted(name), 0) << name;
    // Inside amdkmdap's block, after its digest check and before its import.
    const qsizetype check = script.indexOf(QLatin1String("Get-FileHash"));
    // There is a single import in this script, so the first one found is amdkmdap's.
    const qsizetype import = script.indexOf(QLatin1String("reg.exe import $c"));
    EXPECT_LT(check, deleted("PP_SclkDeepSleepDisable"));
    // The order matters: the import puts back the values that existed before the preset, and would
    // leave those the preset had added. Deleting after it would remove the restored values as
    // well.
    EXPECT_LT(deleted("PP_MemPllPowerGatingDisable"), import);
    EXPECT_TRUE(script.trimmed().endsWith(QLatin1String("'OK'")));
}

TEST_F(GpuRestoreTest, AmdRestoredWhenEveryExportPasses) {
    const QString folder = backup(amdRoot(), QStringLiteral("2025-03-14_09-26-53-123456"), "Performance");
    // The only export in this backup. The other two are absent, which is not a refusal, so the
    // restore still counts as complete.
    writeBytes(folder + QStringLiteral("/reg_atikmpag.reg"),
               exportOf(QStringLiteral(
                   "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters")));
    answer({}, QStringLiteral("OK"));
    const AmdOptimizationResult result = await(restoreLatestAmdOptimizationBackup());
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("Backup AMD restauré. Redémarrage conseillé pour recharger le driver."));
    EXPECT_EQ(result.backupPath, folder);
    // All seven values the preset writes are deleted, those of the two keys without an export
    // included: such a key held nothing to put back.
    EXPECT_EQ(linesStarting(elevated.value(0), QStringLiteral("Remove-PresetValue 'delete")).size(), 7);
}

// --- Where Windows' tools are not there ---

TEST_F(GpuPresetsTest, WithoutWindowsNothingStarts) {
    // Must come before any service call. It makes the service act as on a system without Windows'
    // own tools.
    platform::overrideWindowsFacilitiesForTests(false);
    // Two valid backups, so the restores would have work to do, and their message must be about
    // the system and not about a missing backup.
    backup(nvidiaRoot(), QStringLiteral("2025-03-14_09-26-53-123456"));
    backup(amdRoot(), QStringLiteral("2025-03-14_09-26-53-123456"), "Esport");
    EXPECT_TRUE(await(getNvidiaGpuSupport()).names.isEmpty());
    const QString unavailable = QStringLiteral("Optimisation GPU indisponible sur ce système.");
    EXPECT_EQ(await(applyNvidiaOptimization(NvidiaOptimizationPreset::esport)).message, unavailable);
    EXPECT_EQ(await(applyAmdOptimization(AmdOptimizationPreset::esport)).message, unavailable);
    EXPECT_EQ(await(restoreLatestNvidiaOptimizationBackup()).message, unavailable);
    const AmdOptimizationResult amd = await(restoreLatestAmdOptimizationBackup());
    EXPECT_FALSE(amd.success);
    EXPECT_EQ(amd.message, unavailable);
    EXPECT_TRUE(fake.calls().empty());
    // The count is unchanged: the applies made no folder of their own, and the restores removed
    // none.
    EXPECT_EQ(folders(nvidiaRoot()).size(), 1);
    EXPECT_EQ(folders(amdRoot()).size(), 1);
}

}  // namespace
}  // namespace vantrel::testing
