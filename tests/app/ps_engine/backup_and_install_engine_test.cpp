// Steps whose outcome is a program's exit code, run for real under PowerShell 7: a registry backup that
// reg.exe could not make stops the GPU presets before anything is written, an installer's exit code 1 is
// a failure, and pnputil's reason for refusing a driver reaches the message the user reads.
#include "app/services/boost/gpu_presets.h"
#include "app/services/driver_scanner_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace backup_and_install_engine {

namespace BS = BoostService;
using ::testing::HasSubstr;

// A key exists for a test only once the test passes it to addKey. Tests depend on that to tell a
// key that is missing from one whose export fails.
const QString kGraphicsDrivers = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
const QString kAmdKmdap = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters");
const QString kAtikmpag = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters");
const QString kNvTweak =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kGamesTasks = QStringLiteral(
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games");
const QString kGameConfigStore = QStringLiteral("HKCU\\System\\GameConfigStore");

// The tests start from a reg.exe that succeeds and then add a narrower failing rule. They rely on
// that later rule winning over the general one from SetUp, so the order of the calls matters.
class GpuBackupFirst : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip raised in the base SetUp only returns from that function. Without this check the
        // rest of this SetUp would still run and use ps in a skipped test.
        if (IsSkipped()) return;
        // The empty pattern leaves the arguments open, so export, add and delete get this same
        // success line unless a test says otherwise.
        ps->answer(QStringLiteral("reg"), {}, {QStringLiteral("L'opération a réussi.")});
    }
    void TearDown() override {
        // The override is set through a free function and would outlive the fixture, so it is
        // taken off here even for tests that never set it.
        BS::overrideNvidiaProfileAssetsForTests(std::nullopt);
        EngineTest::TearDown();
    }
    void cards(const QString& json) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-CimInstance");
        // Matching on the class name keeps this rule from answering other Get-CimInstance queries.
        rule.match = QStringLiteral("Win32_VideoController");
        rule.json = json;
        ps->on(rule);
    }
    // The calls of reg.exe with this verb (export, add, delete), each as its arguments after the verb.
    QStringList reg(const QString& verb) const {
        // Reads the calls recorded so far, so it is meant to be used after the apply has been
        // awaited. The verb is dropped from each result: "export KEY FILE" comes back as "KEY
        // FILE".
        QStringList found;
        for (const ToolCall& call : ps->calls()) {
            // The command may have been recorded as a full path, in either case and with or
            // without its extension, so only the lowercased file name is compared. For a call with
            // no arguments, value(0) gives an empty string and the call is left out.
            const QString program = QFileInfo(call.command).fileName().toLower();
            if ((program == QStringLiteral("reg") || program == QStringLiteral("reg.exe")) &&
                call.args.value(0).compare(verb, Qt::CaseInsensitive) == 0)
                found << call.args.mid(1).join(QLatin1Char(' '));
        }
        return found;
    }
};

TEST_F(GpuBackupFirst, AnAmdExportThatFailedStopsTheApplyBeforeAnyValue) {
    // All three keys have to exist. If amdkmdap were missing it would count as nothing to save,
    // and the failure arranged below would not be reached.
    for (const QString& key : {kGraphicsDrivers, kAmdKmdap, kAtikmpag}) ps->addKey(key);
    // The pattern hits one export out of three and the other two still succeed, which shows that a
    // single failed export is enough to stop the apply.
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^export .*amdkmdap"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const AmdOptimizationResult r = await(BS::applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_FALSE(r.success);
    EXPECT_THAT(r.message.toStdString(), HasSubstr("Sauvegarde impossible"));
    EXPECT_THAT(reg(QStringLiteral("add")), ::testing::IsEmpty());
    // The exports that did succeed must not pass for a backup: neither the result nor the later
    // lookup may offer one, or a restore could start from a set that lacks a key.
    EXPECT_FALSE(r.backupPath.has_value());
    EXPECT_EQ(await(BS::latestAmdOptimizationBackupPath()), std::nullopt);
}

// A key that does not exist has nothing to save: the apply goes on, and the restore clears what it wrote.
TEST_F(GpuBackupFirst, AnAmdKeyThatDoesNotExistIsNotExportedAndTheApplyGoesOn) {
    // Of the three keys the previous test creates, only this one is there, hence the single export
    // expected below.
    ps->addKey(kGraphicsDrivers);
    const AmdOptimizationResult r = await(BS::applyAmdOptimization(AmdOptimizationPreset::esport));
    EXPECT_TRUE(r.success) << r.message.toStdString();
    const QStringList exports = reg(QStringLiteral("export"));
    // This has to be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(exports.size(), 1) << exports.join(QLatin1Char('\n')).toStdString();
    EXPECT_THAT(exports.first().toStdString(), HasSubstr("GraphicsDrivers"));
    EXPECT_FALSE(reg(QStringLiteral("add")).isEmpty());
    EXPECT_TRUE(r.backupPath.has_value());
}

TEST_F(GpuBackupFirst, AnNvidiaExportThatFailedStopsTheApplyBeforeAnyChange) {
    cards(QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])"));
    BS::overrideNvidiaProfileAssetsForTests(folder(QStringLiteral("sans-profils")));
    // As in the AMD test, each key exists, so the refusal of GameConfigStore is a failed export
    // and not a missing key.
    for (const QString& key : {kNvTweak, kGamesTasks, kGameConfigStore}) ps->addKey(key);
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^export .*GameConfigStore"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const NvidiaOptimizationResult r = await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport));
    EXPECT_FALSE(r.success);
    EXPECT_THAT(r.message.toStdString(), HasSubstr("Sauvegarde impossible"));
    EXPECT_THAT(reg(QStringLiteral("delete")), ::testing::IsEmpty());
    EXPECT_FALSE(r.backupPath.has_value());
    EXPECT_EQ(await(BS::latestNvidiaOptimizationBackupPath()), std::nullopt);
}

// --- Driver installers ---

class DriverExitCodes : public EngineTest {
protected:
    void signature(const char* status) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-AuthenticodeSignature");
        rule.json = QStringLiteral(R"({"Status":"%1","StatusMessage":""})").arg(QLatin1String(status));
        ps->on(rule);
    }
    // Start-Process is answered by this rule, so no setup program runs. The code under test sees
    // the installer's exit code only as the ExitCode property of the returned object.
    void installerExits(int code) {
        ToolRule rule;
        rule.command = QStringLiteral("Start-Process");
        rule.json = QStringLiteral(R"({"ExitCode":%1})").arg(code);
        ps->on(rule);
    }
};

// Success and restart are separate answers: 3010 expects both to be true, while 0 expects success
// with no restart.
struct ExitCase {
    int code;
    bool success;
    bool reboot;
};

// WithParamInterface adds only the parameter, since the fixture base already comes from
// EngineTest.
class InstallerExit : public DriverExitCodes, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(InstallerExit, OnlyTheSuccessCodesAreASuccess) {
    const ExitCase& c = GetParam();
    // The signature is valid in each case, so the exit code is the only thing that changes the
    // outcome.
    signature("Valid");
    installerExits(c.code);
    const QString setup = file(QStringLiteral("Temp/vantrel_driver_1/driver_nvidia.exe"), "MZ");
    const DriverInstallResultInfo r = await(DriverScannerService::_installSilentExe(
        QDir::toNativeSeparators(setup), QStringLiteral("-s -noreboot"), false));
    EXPECT_EQ(r.ok, c.success) << r.message.toStdString();
    EXPECT_EQ(r.needsReboot, c.reboot);
    // Exactly one start is expected for each code, so a failing installer must not be launched a
    // second time.
    EXPECT_EQ(ps->callsOf(QStringLiteral("Start-Process")).size(), 1);
    if (!c.success) {
        // The whole message is compared, code included: for 1603 it ends with "code de sortie
        // 1603)".
        EXPECT_EQ(r.message,
                  QStringLiteral("Échec installation (le programme d'installation a renvoyé le code de "
                                 "sortie %1)")
                      .arg(c.code));
    }
}

// 1 is every installer framework's failure (NSIS, Inno Setup, InstallShield); 3010 installed with a
// restart to come, 1641 installed with the restart started.
INSTANTIATE_TEST_SUITE_P(Codes, InstallerExit,
                         ::testing::Values(ExitCase{0, true, false}, ExitCase{1, false, false},
                                           ExitCase{2, false, false}, ExitCase{3010, true, true},
                                           ExitCase{1641, true, true}, ExitCase{1603, false, false}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST_F(DriverExitCodes, PnputilsReasonReachesTheMessage) {
    toolWithErrors(QStringLiteral("pnputil"), QStringLiteral("/add-driver"),
                   QStringLiteral("Échec de l'ajout du package de pilotes : le hachage n'est pas présent."),
                   1);
    const QString inf = file(QStringLiteral("Temp/vantrel_driver_2/driver_realtek.inf"), "[Version]");
    const DriverInstallResultInfo r = await(DriverScannerService::_installInf(QDir::toNativeSeparators(inf)));
    EXPECT_FALSE(r.ok);
    // The expected text is a prefix, then pnputil's own sentence, then the exit code. Full
    // equality also checks that the accented letters come through the engine's output intact.
    EXPECT_EQ(r.message,
              QStringLiteral("Échec pnputil : Échec de l'ajout du package de pilotes : le hachage n'est "
                             "pas présent. (code de sortie 1)"));
    EXPECT_THAT(ps->callsOf(QStringLiteral("pnputil")), ::testing::SizeIs(1));
}

// A French pnputil says "redémarrage", accent and all, in the console's code page: an install it
// reports that way still asks for the restart.
TEST_F(DriverExitCodes, AFrenchRestartNoticeAsksForARestart) {
    // The rule sets no exit code, so the text is the only sign of a restart. The word opens a
    // sentence here with a capital R, so the search for it cannot depend on case.
    ToolRule added;
    added.command = QStringLiteral("pnputil");
    added.match = QStringLiteral("/add-driver");
    added.out = {QStringLiteral("Package de pilotes ajouté. Redémarrage du système nécessaire.")};
    ps->on(added);
    const QString inf = file(QStringLiteral("Temp/vantrel_driver_4/driver_realtek.inf"), "[Version]");
    const DriverInstallResultInfo r = await(DriverScannerService::_installInf(QDir::toNativeSeparators(inf)));
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.needsReboot);
}

}  // namespace backup_and_install_engine
}  // namespace vantrel::testing
