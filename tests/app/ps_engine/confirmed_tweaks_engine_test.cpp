// Windows writes under a real PowerShell 7: OK only for what Windows really holds afterwards, written
// where Windows reads it.
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/tweaks.h"
#include "tests/app/ps_engine/engine_fixture.h"

namespace vantrel::testing {
namespace confirmed_tweaks {

namespace BS = BoostService;

const QString kScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kUserKey = QStringLiteral(
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\381b4222-f694-41f0-9685-"
    "ff5bb260df2e"
    "\\54533251-82be-4824-96c1-47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583");

class CoreParkingWrite : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"),
                   {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kScheme +
                    QStringLiteral("  (Utilisation normale)")});
    }
};

TEST_F(CoreParkingWrite, ConfirmsWhenPowercfgAndTheRegistryHoldTheValue) {
    EXPECT_TRUE(await(BS::setCoreParking(false)));
    EXPECT_EQ(ps->value(kUserKey, QStringLiteral("ACSettingIndex")), std::make_optional(PsJson(100)));
    EXPECT_EQ(ps->value(kUserKey, QStringLiteral("DCSettingIndex")), std::make_optional(PsJson(100)));
}

// Once a scheme was found the script said OK whatever powercfg answered.
TEST_F(CoreParkingWrite, APowercfgCallThatFailsIsNoConfirmation) {
    toolWithErrors(QStringLiteral("powercfg"), QStringLiteral("^/setdcvalueindex"),
                   QStringLiteral("Paramètres non valides."), 1);
    EXPECT_FALSE(await(BS::setCoreParking(false)));
}

TEST_F(CoreParkingWrite, AnActivationThatFailsIsNoConfirmation) {
    toolWithErrors(QStringLiteral("powercfg"), QStringLiteral("^/setactive"), QStringLiteral("Accès refusé."),
                   5);
    EXPECT_FALSE(await(BS::setCoreParking(true)));
}

TEST_F(CoreParkingWrite, WithoutAnActiveSchemeNothingIsConfirmed) {
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"), {});
    EXPECT_FALSE(await(BS::setCoreParking(false)));
    EXPECT_FALSE(ps->keyExists(kUserKey));
}

// --- Startup-folder entries: the user's own folder under HKCU, the common one under HKLM ---

const QString kApproved = QStringLiteral(
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder");

// The twelve bytes Explorer writes, as the registry stand-in keeps a binary value: 2 on, 3 off.
PsJson approved(int state) {
    return PsJson{{"binary", PsJson::array({state, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}};
}

class StartupFolderEntries : public EngineTest {
protected:
    // The listing as Windows would run it, its two folder lookups pointed at folders of the test's tree.
    QList<StartupEntry> listing() {
        QString script = BS::kStartupEntriesScript;
        script.replace(QStringLiteral("[Environment]::GetFolderPath('Startup')"),
                       BS::_psQuoted(folder(QStringLiteral("Users/Léa/Startup"))));
        script.replace(QStringLiteral("[Environment]::GetFolderPath('CommonStartup')"),
                       BS::_psQuoted(folder(QStringLiteral("ProgramData/Startup"))));
        const BS::PsResult r = run(script);
        EXPECT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
        const BS::StartupListing parsed = BS::_parseStartupEntries(r.output);
        EXPECT_TRUE(parsed.complete()) << parsed.unreadSources.join(QLatin1Char(',')).toStdString();
        return parsed.entries;
    }
    static const StartupEntry* named(const QList<StartupEntry>& entries, const QString& name) {
        for (const StartupEntry& e : entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }
};

TEST_F(StartupFolderEntries, EachFolderReadsAndWritesItsOwnHive) {
    file(QStringLiteral("Users/Léa/Startup/Notes.lnk"));
    file(QStringLiteral("ProgramData/Startup/Pilote audio.lnk"));
    // The common file is off in HKLM; the same name under HKCU says nothing about it.
    ps->setValue(QStringLiteral("HKLM") + kApproved, QStringLiteral("Pilote audio.lnk"), approved(3));
    ps->setValue(QStringLiteral("HKCU") + kApproved, QStringLiteral("Pilote audio.lnk"), approved(2));
    const QList<StartupEntry> entries = listing();
    const StartupEntry* mine = named(entries, QStringLiteral("Notes"));
    const StartupEntry* common = named(entries, QStringLiteral("Pilote audio"));
    ASSERT_TRUE(mine && common);
    EXPECT_TRUE(mine->approvedKeyPath.startsWith(QStringLiteral("HKCU:")));
    EXPECT_TRUE(common->approvedKeyPath.startsWith(QStringLiteral("HKLM:")));
    EXPECT_FALSE(common->enabled);

    // Switched on: under HKLM, by an elevated run, and read back there.
    const std::optional<BS::StartupSwitch> on = BS::_startupSwitch(*common, true);
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->elevated);
    EXPECT_EQ(run(on->script, on->elevated).output, QStringLiteral("OK"));
    EXPECT_EQ(ps->value(QStringLiteral("HKLM") + kApproved, QStringLiteral("Pilote audio.lnk")), approved(2));

    // The user's own file: under HKCU, without a prompt.
    const std::optional<BS::StartupSwitch> off = BS::_startupSwitch(*mine, false);
    ASSERT_TRUE(off);
    EXPECT_FALSE(off->elevated);
    EXPECT_EQ(run(off->script).output, QStringLiteral("OK"));
    EXPECT_EQ(ps->value(QStringLiteral("HKCU") + kApproved, QStringLiteral("Notes.lnk")), approved(3));
    EXPECT_FALSE(ps->value(QStringLiteral("HKLM") + kApproved, QStringLiteral("Notes.lnk")).has_value());
}

// --- The NVIDIA restore's copy of the driver's profile files ---

class NvidiaDrsRestore : public EngineTest {
protected:
    QString restore(const QString& backup) {
        const BS::PsResult r = run(BS::_nvidiaRestoreScript(backup, {}), true);
        EXPECT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
        return r.output;
    }
};

TEST_F(NvidiaDrsRestore, AWholeCopySaysSo) {
    const QString backup = folder(QStringLiteral("Vantrel/nvidia/2025-03-14"));
    file(QStringLiteral("Vantrel/nvidia/2025-03-14/drs/nvdrsdb0.bin"), "profils");
    file(QStringLiteral("Vantrel/nvidia/2025-03-14/drs/nvdrsdb1.bin"), "profils");
    EXPECT_TRUE(restore(backup).contains(QStringLiteral("DRS:OK")));
    QFile copied(ps->programData() + QStringLiteral("/NVIDIA Corporation/Drs/nvdrsdb0.bin"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("profils"));
}

// The copy's failures were swallowed: the restore then said "(DRS + registre)".
TEST_F(NvidiaDrsRestore, APartialCopySaysSo) {
    const QString backup = folder(QStringLiteral("Vantrel/nvidia/2025-03-14"));
    file(QStringLiteral("Vantrel/nvidia/2025-03-14/drs/nvdrsdb0.bin"), "profils");
    file(QStringLiteral("Vantrel/nvidia/2025-03-14/drs/nvdrsdb1.bin"), "profils");
    // A file that cannot be written where the driver keeps it.
    folder(QStringLiteral("ProgramData/NVIDIA Corporation/Drs/nvdrsdb1.bin"));
    const QString partial = restore(backup);
    EXPECT_TRUE(partial.contains(QStringLiteral("DRS:FAILED:1"))) << partial.toStdString();
    EXPECT_TRUE(partial.trimmed().endsWith(QStringLiteral("OK")));
}

TEST_F(NvidiaDrsRestore, ABackupWithoutProfileFilesSaysSo) {
    EXPECT_TRUE(
        restore(folder(QStringLiteral("Vantrel/nvidia/2025-03-15"))).contains(QStringLiteral("DRS:NONE")));
}

}  // namespace confirmed_tweaks
}  // namespace vantrel::testing
