// Elevated imports that go through a folder only administrators can write, run for real under
// PowerShell 7: the folder has its rights from the moment it exists, the import reads the copy made
// there, and a reg.exe that failed is never counted as a key put back.
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost_backup_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/reg_export.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace admin_folder_engine {

namespace BS = BoostService;
using ::testing::HasSubstr;

// The rights the folder must be made with: administrators and SYSTEM only, the owner's implicit right
// to change them withdrawn, nothing inherited from the Windows temporary folder.
const QString kAdminOnlyRights =
    QStringLiteral("protected;S-1-5-32-544=FullControl;S-1-5-18=FullControl;S-1-3-4=ReadPermissions");

// Reads back what a script did from two sources: the tool calls the engine recorded and the
// folders still on disk. The restore tests below share these readers.
class AdminFolder : public EngineTest {
protected:
    // Folders the elevated runs made under the Windows folder and left behind.
    QStringList leftovers() const {
        // Looks at the direct subfolders of the Windows folder and of its Temp folder, and reports
        // names alone, so a failed check shows which folder stayed.
        QStringList found;
        for (const QString& dir : QStringList{ps->systemRoot(), ps->systemRoot() + QStringLiteral("/Temp")}) {
            for (const QString& name : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                if (name.contains(QStringLiteral("vantrel-"))) found << name;
            }
        }
        return found;
    }
    // The rights each folder creation asked for, in order.
    QStringList creations() const {
        QStringList rights;
        for (const ToolCall& call : ps->calls()) {
            // The second argument holds the rights asked for. value() gives an empty string if
            // there is none, so a folder created without rights fails the comparison instead of
            // stopping the test.
            if (call.command == QStringLiteral("CreateDirectory")) rights << call.args.value(1);
        }
        return rights;
    }
    // The files reg.exe was asked to import.
    QStringList imported() const {
        QStringList files;
        for (const ToolCall& call : ps->calls()) {
            // reg may be called by its bare name or by a full path, in either case, so just the
            // lower-case file name is compared.
            const QString program = QFileInfo(call.command).fileName().toLower();
            if ((program == QStringLiteral("reg") || program == QStringLiteral("reg.exe")) &&
                call.args.value(0).compare(QStringLiteral("import"), Qt::CaseInsensitive) == 0)
                files << call.args.value(1);
        }
        return files;
    }
};

TEST_F(AdminFolder, TheBodyRunsInAFolderMadeWithItsRightsAndGoneAfterwards) {
    // The body is placed inside the script that makes the folder, and reaches that folder through
    // $vr. It writes a file and prints whether the file is there, which shows that the rights
    // still let the run itself work in the folder.
    const BS::PsResult r = run(BS::_adminOnlyFolderScript(QStringLiteral(
                                   "  Set-Content -LiteralPath (Join-Path $vr 'copie.reg') -Value 'x'\n"
                                   "  'dedans:' + (Test-Path -LiteralPath (Join-Path $vr 'copie.reg'))\n")) +
                                   QStringLiteral("'OK'"),
                               true);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_THAT(r.output.toStdString(), HasSubstr("dedans:True"));
    // Exactly one creation, with the full set of rights asked for in the call that makes the
    // folder, so there is no moment at which it exists with wider ones.
    EXPECT_THAT(creations(), ::testing::ElementsAre(kAdminOnlyRights));
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(AdminFolder, AnErrorInsideIsTheRunsErrorAndTheFolderStillGoes) {
    // A throw ends the body early. The removal of the folder must still run, and the 'OK' that
    // follows must not hide the error.
    const BS::PsResult r = run(
        BS::_adminOnlyFolderScript(QStringLiteral("  throw 'copie impossible'\n")) + QStringLiteral("'OK'"),
        true);
    EXPECT_EQ(r.status, BS::PsStatus::Error);
    EXPECT_THAT(r.error.toStdString(), HasSubstr("copie impossible"));
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// --- The backup's registry files ---

QByteArray sha256(const QByteArray& bytes) {
    // Lower-case hex, the form in which the entry keeps its digests.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class BackupRegistryImport : public AdminFolder {
protected:
    // Writes each file and records the digest of the same bytes, so the entry passes its check
    // until a test changes a file. The name is part of the content, which gives each file a digest
    // of its own: a mix-up between two files would show.
    BoostBackupEntry backupWith(const QStringList& names) {
        BoostBackupEntry entry;
        entry.id = QStringLiteral("1700000000000");
        entry.folderPath = folder(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000"));
        for (const QString& name : names) {
            const QByteArray content = "Windows Registry Editor Version 5.00\r\n; " + name.toUtf8();
            file(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000/") + name, content);
            entry.registryDigests.insert(name, QString::fromLatin1(sha256(content)));
        }
        return entry;
    }
};

TEST_F(BackupRegistryImport, EachFileIsImportedFromItsCopyInAFolderMadeAdminOnly) {
    ps->answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    const BoostBackupEntry entry = backupWith({QStringLiteral("reg_1.reg"), QStringLiteral("reg_2.reg")});
    const BoostBackupService::RestoreReport report = await(BoostBackupService::restoreBackupReport(entry));
    // Two files are imported and the count is 1, so it must not be read as a number of files.
    EXPECT_EQ(report.confirmed, 1) << report.summary.toStdString();
    EXPECT_EQ(report.failed, 0) << report.summary.toStdString();
    // The folder had its rights when it was made: a user could otherwise add a file of their own to it
    // between its creation and the change of its rights.
    EXPECT_THAT(creations(), ::testing::ElementsAre(kAdminOnlyRights));
    const QStringList files = imported();
    // Stops the test here if the number is wrong; with an empty list the loop below would check
    // nothing and pass.
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        // The script works with native separators and the entry's path has forward slashes, so the
        // path is converted first; otherwise the prefix could never match and the check would
        // prove nothing.
        EXPECT_FALSE(QDir::fromNativeSeparators(f).startsWith(entry.folderPath)) << f.toStdString();
        EXPECT_THAT(f.toStdString(), HasSubstr("vantrel-"));
    }
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(BackupRegistryImport, AFileRegRefusesIsNamedAndNotCounted) {
    ps->answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    // Narrower than the rule above, it must win for reg_2 while reg_1 still gets the success
    // answer. That gives one confirmed, one failed, and a summary that names the refused file.
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^import .*reg_2"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const BoostBackupEntry entry = backupWith({QStringLiteral("reg_1.reg"), QStringLiteral("reg_2.reg")});
    const BoostBackupService::RestoreReport report = await(BoostBackupService::restoreBackupReport(entry));
    EXPECT_EQ(report.confirmed, 1);
    EXPECT_EQ(report.failed, 1);
    EXPECT_THAT(report.summary.toStdString(), HasSubstr("reg_2.reg"));
}

// The file changed between the application's check and the copy: the copy's digest tells, and
// reg.exe never sees it.
TEST_F(BackupRegistryImport, AFileChangedAfterItsCheckIsNeverImported) {
    const BoostBackupEntry entry = backupWith({QStringLiteral("reg_1.reg")});
    const QString path = entry.folderPath + QStringLiteral("/reg_1.reg");
    // Overwrites the file after its digest was recorded, so the entry still holds the digest of
    // the old content.
    file(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000/reg_1.reg"),
         "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autre]");
    // The script is built and run directly, without restoreBackupReport, so that its own
    // comparison of the copy with the digest is what gets tested.
    const QString script = BoostBackupService::_registryImportScript(
        {{QStringLiteral("reg_1.reg"), QDir::toNativeSeparators(path),
          entry.registryDigests.value("reg_1.reg")}});
    const BS::PsResult r = run(script, true);
    // A changed file is no error of the run: the script ends normally and reports it on a CHANGED
    // line, which the caller has to read.
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_THAT(r.output.toStdString(), HasSubstr("CHANGED:reg_1.reg"));
    EXPECT_THAT(imported(), ::testing::IsEmpty());
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

TEST_F(BackupRegistryImport, ARefusedPromptImportsNothingAndSaysSo) {
    // Must be set before the restore asks for elevation. The refusal then comes back in the report
    // as one failure, with nothing confirmed.
    ps->declineElevation();
    const BoostBackupEntry entry = backupWith({QStringLiteral("reg_1.reg")});
    const BoostBackupService::RestoreReport report = await(BoostBackupService::restoreBackupReport(entry));
    EXPECT_EQ(report.confirmed, 0);
    EXPECT_EQ(report.failed, 1);
    EXPECT_THAT(imported(), ::testing::IsEmpty());
}

// --- The AMD preset's restore ---

class AmdRestore : public AdminFolder {
protected:
    // Lays out a backup as the restore expects to find it: a dated folder with the preset's name
    // and two registry exports. The restore is given no path and has to find this folder by
    // itself.
    void SetUp() override {
        AdminFolder::SetUp();
        if (IsSkipped()) return;
        const QString backup =
            QStringLiteral("LocalAppData/Vantrel/AmdProfileBackups/2025-03-14_10-00-00-000/");
        file(backup + QStringLiteral("preset.txt"), "Esport");
        file(backup + QStringLiteral("reg_graphicsdrivers.reg"),
             keyExport(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers"),
                       QStringLiteral("\"TdrDelay\"=dword:00000002")));
        file(backup + QStringLiteral("reg_amdkmdap.reg"),
             keyExport(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters"),
                       QStringLiteral("\"PP_SclkDeepSleepDisable\"=dword:00000000")));
        // No pattern is given, so this answer is not tied to import as in the tests above; a test
        // can still add a narrower refusal after it.
        ps->answer(QStringLiteral("reg"), {}, {QStringLiteral("L'opération a réussi.")});
    }
};

TEST_F(AmdRestore, SucceedsWhenEveryExportWasImportedFromTheAdminFolder) {
    const AmdOptimizationResult r = await(BS::restoreLatestAmdOptimizationBackup());
    EXPECT_TRUE(r.success) << r.message.toStdString();
    // One folder serves both exports: a single creation for the two imports counted below.
    EXPECT_THAT(creations(), ::testing::ElementsAre(kAdminOnlyRights));
    EXPECT_EQ(imported().size(), 2);
    EXPECT_THAT(leftovers(), ::testing::IsEmpty());
}

// The import ran hidden through Start-Process and its exit code was never read: the restore said
// "Backup AMD restauré" with the driver's keys still holding the preset.
TEST_F(AmdRestore, AnImportRegRefusedIsNoRestore) {
    // Refuses one export of the two. That is enough to make the whole restore a failure, and the
    // message must name the file so the user knows which keys were not put back.
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^import .*reg_amdkmdap"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const AmdOptimizationResult r = await(BS::restoreLatestAmdOptimizationBackup());
    EXPECT_FALSE(r.success);
    EXPECT_THAT(r.message.toStdString(), HasSubstr("reg_amdkmdap.reg"));
}

// --- The AMD preset's apply ---

class AmdApply : public EngineTest {};

TEST_F(AmdApply, SucceedsOnceEveryValueWasWritten) {
    const AmdOptimizationResult r = await(BS::applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    QStringList added;
    for (const QString& call : ps->callsOf(QStringLiteral("reg"))) {
        // The spaces around add keep other reg calls, and values with those letters in their name,
        // out of the count.
        if (call.contains(QStringLiteral(" add "))) added << call;
    }
    // The number of values the esport preset writes through reg; it has to change with the preset.
    EXPECT_EQ(added.size(), 7);
}

// reg.exe's answer was never read: a value Windows refused still gave "PROFIL … appliqué".
TEST_F(AmdApply, AValueRegRefusedIsNoApply) {
    // One refused value among the seven must make the whole apply fail.
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^add .*PP_GPUPowerGatingDisable"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const AmdOptimizationResult r = await(BS::applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_FALSE(r.success);
}

// --- The NVIDIA presets: detection, then an apply that backs up first ---

class NvidiaPresets : public EngineTest {
protected:
    // Answers the query for video controllers with this JSON list. Called again in the same test,
    // the later answer must replace the earlier one.
    void cards(const QString& json) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-CimInstance");
        rule.match = QStringLiteral("Win32_VideoController");
        rule.json = json;
        ps->on(rule);
    }
    void TearDown() override {
        // The override is set through a free function and not held by this fixture, so it would
        // last into the next test if it were not withdrawn here.
        BS::overrideNvidiaProfileAssetsForTests(std::nullopt);
        EngineTest::TearDown();
    }
};

TEST_F(NvidiaPresets, TheDetectionNamesEveryCardAndNoneWithoutOne) {
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"},{"Name":"AMD Radeon(TM) Graphics"}])"));
    const NvidiaGpuSupportInfo both = await(BS::getNvidiaGpuSupport());
    EXPECT_EQ(both.names, (QStringList{QStringLiteral("NVIDIA GeForce RTX 4070"),
                                       QStringLiteral("AMD Radeon(TM) Graphics")}));
    // One machine can have both makers at once; each flag is set from the list of names and
    // neither excludes the other.
    EXPECT_TRUE(both.hasNvidia);
    EXPECT_TRUE(both.hasAmd);
    cards(QStringLiteral("[]"));
    // The second detection must ask again: an answer kept from the first would still name the two
    // cards.
    const NvidiaGpuSupportInfo none = await(BS::getNvidiaGpuSupport());
    EXPECT_TRUE(none.names.isEmpty());
    EXPECT_FALSE(none.hasNvidia);
}

TEST_F(NvidiaPresets, AnApplyKeepsTheDriversProfilesAndSaysTheProfileWasNotImported) {
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
    // Stands for the driver's own profile store, with known bytes, so the copy in the backup can
    // be compared exactly.
    file(QStringLiteral("ProgramData/NVIDIA Corporation/Drs/nvdrsdb0.bin"), "profils");
    // Points the presets at a folder without profiles, so there is none to import and the apply
    // has to go on without it.
    BS::overrideNvidiaProfileAssetsForTests(folder(QStringLiteral("sans-profils")));
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    // Success and profileImported are separate answers: the apply can succeed while the profile
    // was not imported, and a caller has to look at both.
    EXPECT_TRUE(r.success) << r.message.toStdString();
    EXPECT_FALSE(r.profileImported);
    ASSERT_TRUE(r.backupPath.has_value());
    const QString backup = QDir::fromNativeSeparators(*r.backupPath);
    QFile copied(backup + QStringLiteral("/drs/nvdrsdb0.bin"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("profils"));
    // The preset's name is in the backup, yet currentNvidiaPreset() must not report it below,
    // because its profile never reached the driver.
    EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/preset.txt")));
    EXPECT_EQ(await(BS::currentNvidiaPreset()), std::nullopt) << "a preset whose profile was not imported";
}

TEST_F(NvidiaPresets, ARefusedPromptAppliesNothingAndLeavesNoBackup) {
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
    ps->declineElevation();
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.backupPath.has_value());
    // The result carries no path, and a fresh search finds no backup either: one left behind would
    // look like the trace of an apply that never took place.
    EXPECT_EQ(await(BS::latestNvidiaOptimizationBackupPath()), std::nullopt);
}

}  // namespace admin_folder_engine
}  // namespace vantrel::testing
