// The GPU presets with one step refused at a time, run for real under PowerShell 7: what the user is
// told, what the registry holds afterwards, and what the backup records as applied. A preset whose every
// step was refused must never read as applied, and a partly refused one says what failed.
#include "app/services/boost/gpu_presets.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/reg_export.h"

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace gpu_preset_refusals {

namespace BS = BoostService;

// Written in the hive form, with no colon after the root, as setValue, value and
// refuseRegistryWrite are given it here. It holds two of the five values an apply deletes, and the
// Export case's pattern counts on its last part being NVTweak.
const QString kNvTweak =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kNvPanel =
    QStringLiteral("HKCU\\SOFTWARE\\NVIDIA Corporation\\Global\\NvControlPanel2\\Client");
// It holds just the fifth cleanup value, which the restore tests leave out by taking mid(0, 4) of
// the list.
const QString kGameConfig = QStringLiteral("HKCU\\System\\GameConfigStore");
const QString kGraphicsDrivers = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
// It holds four of the seven AMD values, at positions 2 to 5 of kAmdValues. The AMD restore test
// picks them out by those positions.
const QString kAmdKmdap = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters");
const QString kAtikmpag = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters");

// One registry value by its place. The lists built from it are ordered, and the checks compare
// names in that order.
struct Value {
    QString key;
    QString name;
};

// The older NVIDIA tweaks an apply deletes; a restore deletes the first four.
const QList<Value> kNvidiaCleanup = {
    {kNvTweak, QStringLiteral("DisableDynamicPstate")},
    {kNvTweak, QStringLiteral("RmEnableGsync")},
    {kNvPanel, QStringLiteral("AllowGSyncInWindowed")},
    {kNvPanel, QStringLiteral("AllowGSyncInFullscreen")},
    {kGameConfig, QStringLiteral("GameDVR_FSEBehaviorMode")},
};

// The order is part of the expectation: the EveryValue message names the values in this sequence,
// and the restore test takes mid(2, 4) as the four under kAmdKmdap. A value inserted before those
// four would shift that slice.
const QList<Value> kAmdValues = {
    {kGraphicsDrivers, QStringLiteral("HwSchMode")},
    {kGraphicsDrivers, QStringLiteral("TdrDelay")},
    {kAmdKmdap, QStringLiteral("PP_SclkDeepSleepDisable")},
    {kAmdKmdap, QStringLiteral("PP_PcieDeepSleepEnable")},
    {kAmdKmdap, QStringLiteral("PP_GPUPowerGatingDisable")},
    {kAmdKmdap, QStringLiteral("PP_MemPllPowerGatingDisable")},
    {kAtikmpag, QStringLiteral("DisableDrmdmaPowerGating")},
};

// A backup that failed: nothing is changed after it.
const char* const kNoBackup =
    "Sauvegarde impossible : aucun réglage n'a été appliqué. Relancez Vantrel en administrateur.";

// Keeps the list's order, so the result can be compared directly with what held() returns when
// nothing was removed.
QStringList names(const QList<Value>& values) {
    QStringList out;
    for (const Value& v : values) out << v.name;
    return out;
}

// Starts with the separator because it is appended to a first part of the message. The case tables
// spell the same text out in full instead.
const QString kNoProfile = QStringLiteral(" ; profil pilote non importé : fichiers de profil absents");

// The refusals in the case tables are plain functions handed the fixture, so they cannot reach
// what EngineTest keeps protected. The public part is what they may use to change the tree and the
// fake shell.
class GpuPresetEngine : public EngineTest {
public:
    RealPowerShell& shell() { return *ps; }
    QString inTree(const QString& relative, const QByteArray& content = "x") {
        return file(relative, content);
    }

    // The driver's profile as NVIDIA Profile Inspector takes it, and the installed tool ending with
    // `exitCode`.
    void inspectorEnds(int exitCode) {
        // The assets folder made here must be the one the override below names; otherwise the
        // import would count as having no profile files.
        file(QStringLiteral("assets/d0.bin"),
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><Profile><ProfileName>x</ProfileName></Profile>");
        // Replaces the empty folder set in SetUp, so it has to run after it, as it does when a
        // case injects it.
        BS::overrideNvidiaProfileAssetsForTests(root() + QStringLiteral("/assets"));
        file(QStringLiteral("Program Files/NVIDIA Profile Inspector/nvidiaProfileInspector.exe"), "MZ");
        // Start-Process is answered by this rule whenever its arguments name the inspector, so the
        // two-byte file above only has to exist.
        ToolRule rule;
        rule.command = QStringLiteral("Start-Process");
        rule.match = QStringLiteral("nvidiaProfileInspector");
        // Stands for the process object the script gets back: inspectorEnds(1) answers
        // {"ExitCode":1}, which the ProfileImport case expects to be told as a failed import.
        rule.json = QStringLiteral("{\"ExitCode\":%1}").arg(exitCode);
        ps->on(rule);
    }

protected:
    void SetUp() override {
        // The base comes first because folder() below works through ps, which the base creates.
        EngineTest::SetUp();
        // A skip in the base ends only the base's own SetUp; without this return the next line
        // would go on to use ps, which is created after the PowerShell requirement.
        if (IsSkipped()) return;
        // No profile files unless a case brings them: the import is then not tried.
        BS::overrideNvidiaProfileAssetsForTests(folder(QStringLiteral("sans-profils")));
    }
    void TearDown() override {
        // The override outlives the fixture object, so it is lifted here or the next test would
        // look for its profiles in this test's tree.
        BS::overrideNvidiaProfileAssetsForTests(std::nullopt);
        EngineTest::TearDown();
    }
    // Answers the query for video controllers with the given objects. A rule given later for the
    // same call comes before it, which is how the Detection case turns the list into an error.
    void cards(const QString& json) {
        cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_VideoController"), json);
    }
    // Setting the values beforehand is what gives a refused deletion something to leave behind.
    // The checks look at whether a value is there, not at its data.
    void holdValues(const QList<Value>& values) {
        for (const Value& v : values) ps->setValue(v.key, v.name, 1);
    }
    // The names of `values` the registry still holds.
    QStringList held(const QList<Value>& values) const {
        QStringList names;
        for (const Value& v : values) {
            // Names come out in the order of `values`, not of the hive, so expected lists must
            // follow that order too.
            if (ps->value(v.key, v.name)) names << v.name;
        }
        return names;
    }
    // What the backup records as not applied, one line each; empty when it records every part applied.
    static QStringList unconfirmed(const std::optional<QString>& backup) {
        // No backup also gives an empty list, the same as a backup with everything confirmed. The
        // apply tests therefore allow for backupKept when they check emptiness.
        if (!backup) return {};
        // The path is given with Windows separators, which Qt would not take as folders on another
        // system.
        QFile f(QDir::fromNativeSeparators(*backup) + QStringLiteral("/unconfirmed.txt"));
        // A file that cannot be opened reads as nothing unconfirmed, so a whole apply may leave no
        // such file at all.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// One refused step of a preset and what it must come to.
struct RefusalCase {
    // Becomes the last part of the test's name, so it must be unique in its table and made of
    // letters, digits and underscores.
    const char* name;
    // Runs once the starting state is in place and just before the call under test. It may be
    // empty, which is why the tests check it before calling it.
    std::function<void(GpuPresetEngine&)> inject;
    // Together with partial it tells three outcomes apart: true and false for done, false and true
    // for done in part, false and false for nothing done. No case sets both.
    bool success;
    bool partial;
    // UTF-8 text compared in full, accents and punctuation included, so a change of wording in the
    // service shows up here.
    const char* message;
    // AmdApplyRefusal reads it the other way round, as the values missing afterwards, because that
    // preset writes values where the NVIDIA one deletes them.
    QStringList held;  // the preset's values still in the registry afterwards
    // Read by the two apply tests. It is false where the run stopped before a complete backup
    // existed, and the restore tests do not look at it.
    bool backupKept = true;
};

// Key and name are captured by copy because the returned function runs long after this call, when
// its case is tested.
std::function<void(GpuPresetEngine&)> refuse(const QString& key, const QString& name = {}) {
    return [key, name](GpuPresetEngine& t) { t.shell().refuseRegistryWrite(key, name); };
}

// --- NVIDIA apply ---

class NvidiaApplyRefusal : public GpuPresetEngine, public ::testing::WithParamInterface<RefusalCase> {};

// The preset is run once against five values that are all present, and the answer, the registry
// and the backup are then checked against each other, so a message cannot claim more than what was
// really deleted.
TEST_P(NvidiaApplyRefusal, SaysWhatFailedAndRecordsOnlyWhatWasConfirmed) {
    const RefusalCase& c = GetParam();
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
    holdValues(kNvidiaCleanup);
    // Comes after cards() so that a rule injected here for the same query is the one that answers.
    if (c.inject) c.inject(*this);
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_EQ(r.success, c.success) << r.message.toStdString();
    EXPECT_EQ(r.partial, c.partial);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(held(kNvidiaCleanup), c.held);
    EXPECT_EQ(r.backupPath.has_value(), c.backupKept);
    // Looked up afresh rather than taken from the result. With no backup both sides are empty, so
    // a half-made folder must not be found as the latest one.
    EXPECT_EQ(await(BS::latestNvidiaOptimizationBackupPath()), r.backupPath);
    // Only an apply whose every part was confirmed makes its preset the current one.
    const bool whole = c.success && r.profileImported;
    // A kept backup is not enough to name a current preset: in the single-deletion cases there is
    // a backup, yet nothing is expected here.
    EXPECT_EQ(await(BS::currentNvidiaPreset()),
              whole ? std::make_optional(NvidiaOptimizationPreset::esport) : std::nullopt);
    // With a backup kept and something refused, at least one line must be recorded. For
    // ProfileImport both `whole` and !backupKept are false, so an empty list fails the test.
    EXPECT_EQ(unconfirmed(r.backupPath).isEmpty(), whole || !c.backupKept);
}

// Only NothingRefused and ProfileImport bring profile files. The other cases that get past the
// backup therefore fail on two counts, and their message joins the refused deletion and the absent
// profile with " ; ".
INSTANTIATE_TEST_SUITE_P(
    Steps, NvidiaApplyRefusal,
    ::testing::Values(
        RefusalCase{"NothingRefused",
                    [](GpuPresetEngine& t) { t.inspectorEnds(0); },
                    true,
                    false,
                    "PROFIL 'Vantrel Esport' Appliqué (profil pilote importé, effet non vérifié)",
                    {}},
        RefusalCase{"DisableDynamicPstate",
                    refuse(kNvTweak, QStringLiteral("DisableDynamicPstate")),
                    false,
                    true,
                    "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                    "DisableDynamicPstate ; profil pilote non importé : fichiers de profil absents",
                    {QStringLiteral("DisableDynamicPstate")}},
        RefusalCase{
            "RmEnableGsync",
            refuse(kNvTweak, QStringLiteral("RmEnableGsync")),
            false,
            true,
            "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour RmEnableGsync ; "
            "profil pilote non importé : fichiers de profil absents",
            {QStringLiteral("RmEnableGsync")}},
        RefusalCase{"AllowGSyncInWindowed",
                    refuse(kNvPanel, QStringLiteral("AllowGSyncInWindowed")),
                    false,
                    true,
                    "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                    "AllowGSyncInWindowed ; profil pilote non importé : fichiers de profil absents",
                    {QStringLiteral("AllowGSyncInWindowed")}},
        RefusalCase{"AllowGSyncInFullscreen",
                    refuse(kNvPanel, QStringLiteral("AllowGSyncInFullscreen")),
                    false,
                    true,
                    "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                    "AllowGSyncInFullscreen ; profil pilote non importé : fichiers de profil absents",
                    {QStringLiteral("AllowGSyncInFullscreen")}},
        RefusalCase{"GameDVR_FSEBehaviorMode",
                    refuse(kGameConfig, QStringLiteral("GameDVR_FSEBehaviorMode")),
                    false,
                    true,
                    "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour "
                    "GameDVR_FSEBehaviorMode ; profil pilote non importé : fichiers de profil absents",
                    {QStringLiteral("GameDVR_FSEBehaviorMode")}},
        // Said "Réglages registre appliqués" with every value still there.
        RefusalCase{"EveryDeletion",
                    [](GpuPresetEngine& t) {
                        // Refusing the three keys without a value name covers all five deletions
                        // (two, two and one). With no profile to import either, nothing at all
                        // succeeded, so the outcome is "non appliqué" and not partial.
                        for (const QString& key : {kNvTweak, kNvPanel, kGameConfig})
                            t.shell().refuseRegistryWrite(key);
                    },
                    false, false,
                    "PROFIL 'Vantrel Esport' non appliqué : suppression refusée pour DisableDynamicPstate, "
                    "RmEnableGsync, AllowGSyncInWindowed, AllowGSyncInFullscreen, GameDVR_FSEBehaviorMode ; "
                    "profil pilote non importé : fichiers de profil absents",
                    names(kNvidiaCleanup)},
        RefusalCase{"ProfileImport",
                    [](GpuPresetEngine& t) { t.inspectorEnds(1); },
                    false,
                    true,
                    "PROFIL 'Vantrel Esport' partiellement appliqué : import du profil pilote échoué",
                    {}},
        // The backup's last step: nothing may change after it.
        RefusalCase{"Record",
                    [](GpuPresetEngine& t) { t.shell().refusePathChange(QStringLiteral("/preset\\.txt$")); },
                    false, false, kNoBackup, names(kNvidiaCleanup), false},
        RefusalCase{"DriverProfilesCopy",
                    [](GpuPresetEngine& t) {
                        // Gives the backup a driver profile to copy; the tree has none by default,
                        // and the refusal below would have nothing to meet.
                        t.inTree(QStringLiteral("ProgramData/NVIDIA Corporation/Drs/nvdrsdb0.bin"),
                                 "profils");
                        // Aims at the copy's destination, the drs folder inside the backup, and
                        // not at the driver's own Drs folder it is read from.
                        t.shell().refusePathChange(QStringLiteral("/drs/nvdrsdb0\\.bin$"));
                    },
                    false, false, kNoBackup, names(kNvidiaCleanup), false},
        // reg.exe refused an export: no backup, so nothing may change.
        RefusalCase{"Export",
                    [](GpuPresetEngine& t) {
                        // The space after NVTweak ends the key argument, so the pattern hits the
                        // export of that key alone and not a file name that happens to contain the
                        // word.
                        t.shell().toolFails(QStringLiteral("reg"), QStringLiteral("^export .*\\\\NVTweak "),
                                            1, {kRegAccessDenied});
                    },
                    false, false, kNoBackup, names(kNvidiaCleanup), false},
        // The hidden reg.exe of one deletion could not be started.
        RefusalCase{
            "DeletionNotStarted",
            [](GpuPresetEngine& t) {
                // The trailing space closes the value's name, so the other four deletions still
                // start. The user is told the same as for a deletion that reg.exe itself refused.
                t.shell().cmdletFails(QStringLiteral("Start-Process"), QStringLiteral("/v RmEnableGsync "),
                                      QStringLiteral("Accès refusé."));
            },
            false,
            true,
            "PROFIL 'Vantrel Esport' partiellement appliqué : suppression refusée pour RmEnableGsync ; "
            "profil pilote non importé : fichiers de profil absents",
            {QStringLiteral("RmEnableGsync")}},
        // A list Windows would not give is no machine without a card: nothing runs.
        RefusalCase{"Detection",
                    [](GpuPresetEngine& t) {
                        // Same command and match as in cards(), but given later, so it answers
                        // first and the card listed there is not seen.
                        ToolRule rule;
                        rule.command = QStringLiteral("Get-CimInstance");
                        rule.match = QStringLiteral("Win32_VideoController");
                        rule.error = QStringLiteral("Accès refusé.");
                        t.shell().on(rule);
                    },
                    false, false,
                    "Détection du GPU impossible : Windows n'a pas pu lister les cartes graphiques",
                    names(kNvidiaCleanup), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that is not there is gone as the preset asks, though reg.exe fails on it.
TEST_F(GpuPresetEngine, NvidiaValuesAlreadyAbsentAreConfirmedGone) {
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
    // The key exists without any of its values, and the other two keys do not exist at all, so all
    // five deletions meet an absent value.
    ps->addKey(kNvTweak);
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("Réglages registre appliqués") + kNoProfile);
    // Success and full confirmation are separate: the registry part succeeded, yet the backup
    // still records the profile that was not imported.
    EXPECT_EQ(unconfirmed(r.backupPath),
              QStringList{QStringLiteral("profil pilote non importé : fichiers de profil absents")});
}

// --- NVIDIA restore ---

const QString kNvidiaBackup =
    QStringLiteral("LocalAppData/Vantrel/NvidiaProfileBackups/2025-03-14_10-00-00-000/");
// Relative to the test's tree and ending in a slash, so file names can be appended directly. It is
// the one AMD backup there, hence the latest.
const QString kAmdBackup = QStringLiteral("LocalAppData/Vantrel/AmdProfileBackups/2025-03-14_10-00-00-000/");

// A class of its own ties the restore cases to the restore test; sharing the apply class would run
// each table against both tests.
class NvidiaRestoreRefusal : public GpuPresetEngine, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NvidiaRestoreRefusal, SaysWhatWasNotPutBack) {
    const RefusalCase& c = GetParam();
    inTree(kNvidiaBackup + QStringLiteral("preset.txt"), "Esport");
    // Its file name is what the Import case expects to read in the message when the import is
    // refused.
    inTree(kNvidiaBackup + QStringLiteral("reg_nvtweak.reg"), keyExport(kNvTweak));
    // The default answer to an import is success. The Import case adds its failing rule
    // afterwards, and the later rule is the one that answers.
    ps->answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    // GameDVR_FSEBehaviorMode is left out because a restore does not delete it.
    holdValues(kNvidiaCleanup.mid(0, 4));
    if (c.inject) c.inject(*this);
    const NvidiaOptimizationResult r = await(BS::restoreLatestNvidiaOptimizationBackup());
    EXPECT_EQ(r.success, c.success) << r.message.toStdString();
    EXPECT_EQ(r.partial, c.partial);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(held(kNvidiaCleanup.mid(0, 4)), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NvidiaRestoreRefusal,
    ::testing::Values(
        RefusalCase{"NothingRefused",
                    {},
                    true,
                    false,
                    "Backup NVIDIA restauré (registre ; la sauvegarde ne contient pas de profils DRS). "
                    "Redémarrage conseillé pour recharger le driver.",
                    {}},
        // The hidden reg.exe deletions were never asked how they went.
        RefusalCase{"Deletion",
                    refuse(kNvPanel, QStringLiteral("AllowGSyncInFullscreen")),
                    false,
                    true,
                    "Restauration incomplète : suppression refusée pour AllowGSyncInFullscreen.",
                    {QStringLiteral("AllowGSyncInFullscreen")}},
        RefusalCase{"Import",
                    [](GpuPresetEngine& t) {
                        // The expected list of held values is empty: the deletions go through even
                        // though the import fails, so the outcome is partial.
                        t.shell().toolFails(QStringLiteral("reg"), QStringLiteral("^import"), 1,
                                            {QStringLiteral("ERROR: Access is denied.")});
                    },
                    false,
                    true,
                    "Restauration incomplète : reg_nvtweak.reg refusé(s).",
                    {}},
        RefusalCase{"DriverProfilesCopy",
                    [](GpuPresetEngine& t) {
                        // Without a saved driver profile the restore has none to copy back, as the
                        // message of NothingRefused says.
                        t.inTree(kNvidiaBackup + QStringLiteral("drs/nvdrsdb0.bin"), "profils");
                        // No end anchor, so whatever is written below the driver's folder is
                        // refused. The registry part is still reported as restored.
                        t.shell().refusePathChange(QStringLiteral("/ProgramData/NVIDIA Corporation/Drs/"));
                    },
                    false,
                    true,
                    "Restauration incomplète : registre restauré, profils DRS du pilote non copiés. "
                    "Redémarrage conseillé pour recharger le driver.",
                    {}},
        RefusalCase{
            "Prompt", [](GpuPresetEngine& t) { t.shell().declineElevation(); }, false, false,
            "Restauration non effectuée : l'autorisation administrateur a été refusée. Aucun réglage n'a été "
            "modifié.",
            names(kNvidiaCleanup.mid(0, 4))}),
    [](const auto& info) { return std::string(info.param.name); });

// --- AMD apply ---

class AmdApplyRefusal : public GpuPresetEngine, public ::testing::WithParamInterface<RefusalCase> {};

// The hive starts without the AMD values, so a value found afterwards was written by this apply.
TEST_P(AmdApplyRefusal, SaysWhatFailedAndRecordsOnlyWhatWasConfirmed) {
    const RefusalCase& c = GetParam();
    if (c.inject) c.inject(*this);
    const AmdOptimizationResult r = await(BS::applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_EQ(r.success, c.success) << r.message.toStdString();
    EXPECT_EQ(r.partial, c.partial);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    QStringList missing;
    for (const Value& v : kAmdValues) {
        // Collected in the order of kAmdValues. With TdrDelay refused the list must be exactly
        // TdrDelay: HwSchMode, under the same key, has to be written all the same.
        if (!ps->value(v.key, v.name)) missing << v.name;
    }
    EXPECT_EQ(missing, c.held) << "the values not written";
    EXPECT_EQ(r.backupPath.has_value(), c.backupKept);
    // Success alone decides here, unlike the NVIDIA test, whose condition also asks for the
    // imported driver profile.
    EXPECT_EQ(await(BS::currentAmdPreset()),
              c.success ? std::make_optional(AmdOptimizationPreset::esport) : std::nullopt);
    EXPECT_EQ(unconfirmed(r.backupPath).isEmpty(), c.success || !c.backupKept);
}

// One name serves as the test's name, the value to refuse and the expected missing value, so the
// three cannot drift apart. The outcome is partial because the other six values are still written.
RefusalCase amdValueRefused(const char* name, const QString& key, const char* message) {
    return RefusalCase{
        name, refuse(key, QString::fromLatin1(name)), false, true, message, {QString::fromLatin1(name)}};
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AmdApplyRefusal,
    ::testing::Values(
        RefusalCase{"NothingRefused",
                    {},
                    true,
                    false,
                    "PROFIL 'Vantrel Esport' appliqué — redémarrage requis pour activer HAGS.",
                    {}},
        amdValueRefused("HwSchMode", kGraphicsDrivers,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour HwSchMode"),
        amdValueRefused("TdrDelay", kGraphicsDrivers,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour TdrDelay"),
        amdValueRefused("PP_SclkDeepSleepDisable", kAmdKmdap,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour "
                        "PP_SclkDeepSleepDisable"),
        amdValueRefused("PP_PcieDeepSleepEnable", kAmdKmdap,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour "
                        "PP_PcieDeepSleepEnable"),
        amdValueRefused("PP_GPUPowerGatingDisable", kAmdKmdap,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour "
                        "PP_GPUPowerGatingDisable"),
        amdValueRefused("PP_MemPllPowerGatingDisable", kAmdKmdap,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour "
                        "PP_MemPllPowerGatingDisable"),
        amdValueRefused("DisableDrmdmaPowerGating", kAtikmpag,
                        "PROFIL 'Vantrel Esport' partiellement appliqué : écriture refusée pour "
                        "DisableDrmdmaPowerGating"),
        RefusalCase{"EveryValue",
                    [](GpuPresetEngine& t) {
                        // The keys are not there at the start, so refusing their creation blocks
                        // all seven values: two, four and one.
                        for (const QString& key : {kGraphicsDrivers, kAmdKmdap, kAtikmpag})
                            t.shell().refuseKeyCreation(key);
                    },
                    false, false,
                    "PROFIL 'Vantrel Esport' non appliqué : écriture refusée pour HwSchMode, TdrDelay, "
                    "PP_SclkDeepSleepDisable, PP_PcieDeepSleepEnable, PP_GPUPowerGatingDisable, "
                    "PP_MemPllPowerGatingDisable, DisableDrmdmaPowerGating",
                    names(kAmdValues)},
        RefusalCase{"Export",
                    [](GpuPresetEngine& t) {
                        // The key has to exist for its export to be tried; this test sets no
                        // values beforehand that would have created it.
                        t.shell().addKey(kGraphicsDrivers);
                        t.shell().toolFails(QStringLiteral("reg"),
                                            QStringLiteral("^export .*\\\\GraphicsDrivers "), 1,
                                            {kRegAccessDenied});
                    },
                    false, false, kNoBackup, names(kAmdValues), false},
        RefusalCase{"Record",
                    [](GpuPresetEngine& t) { t.shell().refusePathChange(QStringLiteral("/preset\\.txt$")); },
                    false, false, kNoBackup, names(kAmdValues), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- AMD restore ---

class AmdRestoreRefusal : public GpuPresetEngine, public ::testing::WithParamInterface<RefusalCase> {};

// The backup holds no export of amdkmdap's key (it did not exist): the restore clears the values the
// preset made there.
TEST_P(AmdRestoreRefusal, SaysWhatWasNotPutBack) {
    // Here held means values still present, as in the NVIDIA tests: the restore has to remove
    // them.
    const RefusalCase& c = GetParam();
    inTree(kAmdBackup + QStringLiteral("preset.txt"), "Esport");
    // Positions 2 to 5, from PP_SclkDeepSleepDisable to PP_MemPllPowerGatingDisable. The two
    // GraphicsDrivers values before them and the atikmpag one after them stay out.
    const QList<Value> kmdap = kAmdValues.mid(2, 4);
    holdValues(kmdap);
    if (c.inject) c.inject(*this);
    const AmdOptimizationResult r = await(BS::restoreLatestAmdOptimizationBackup());
    EXPECT_EQ(r.success, c.success) << r.message.toStdString();
    EXPECT_EQ(r.partial, c.partial);
    EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    EXPECT_EQ(held(kmdap), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AmdRestoreRefusal,
    ::testing::Values(
        RefusalCase{"NothingRefused",
                    {},
                    true,
                    false,
                    "Backup AMD restauré. Redémarrage conseillé pour recharger le driver.",
                    {}},
        // The export of another key is imported after the values are cleared.
        RefusalCase{
            "Import",
            [](GpuPresetEngine& t) {
                // The backup otherwise holds nothing but preset.txt, so without this file there
                // would be no import to refuse.
                t.inTree(kAmdBackup + QStringLiteral("reg_graphicsdrivers.reg"), keyExport(kGraphicsDrivers));
                // The four values are expected gone all the same: the failed import makes the
                // restore incomplete without bringing them back.
                t.shell().toolFails(QStringLiteral("reg"), QStringLiteral("^import"), 1, {kRegAccessDenied});
            },
            false,
            true,
            "Restauration incomplète : reg_graphicsdrivers.reg refusé(s).",
            {}},
        RefusalCase{
            "Prompt",
            [](GpuPresetEngine& t) { t.shell().declineElevation(); },
            false,
            false,
            "Restauration non effectuée : l'autorisation administrateur a été refusée. Aucun réglage n'a été "
            "modifié.",
            {QStringLiteral("PP_SclkDeepSleepDisable"), QStringLiteral("PP_PcieDeepSleepEnable"),
             QStringLiteral("PP_GPUPowerGatingDisable"), QStringLiteral("PP_MemPllPowerGatingDisable")}},
        RefusalCase{"Deletion",
                    refuse(kAmdKmdap, QStringLiteral("PP_GPUPowerGatingDisable")),
                    false,
                    true,
                    "Restauration incomplète : suppression refusée pour PP_GPUPowerGatingDisable.",
                    {QStringLiteral("PP_GPUPowerGatingDisable")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace gpu_preset_refusals
}  // namespace vantrel::testing
