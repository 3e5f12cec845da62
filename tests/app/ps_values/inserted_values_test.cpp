// Hostile values through one composer (or more) of every service that inserts text into PowerShell.
// The scripts go to the script log between value markers; the syntax check that runs after the tests
// ("ps_syntax") fails when a script does not parse, or when a value leaves its string literal or has a
// part of it expanded. Without the log (a test program run by hand) there is nothing to check.
#include "app/services/boost/cleaners.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/windows_services.h"
#include "app/services/boost_backup_service.h"
#include "app/services/driver_scanner_service.h"
#include "app/services/icon_service.h"
#include "app/services/polling_rate/polling_rate_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/script_log.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;
using testing::scriptlog::marked;
using testing::scriptlog::recordScript;

struct Hostile {
    const char* name;
    QString value;
};

void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.name;
}

// Every way out of a quoted string that PowerShell knows, and a few ways in to expansion.
const Hostile kHostile[] = {
    {"singleQuote", QStringLiteral("O'Brien'; Write-Output pwned; '")},
    {"doubledSingleQuotes", QStringLiteral("''''")},
    {"trailingSingleQuote", QStringLiteral("x'")},
    {"doubleQuote", QStringLiteral("a\"; Write-Output pwned; \"")},
    {"leftSingleQuote", QStringLiteral("a\u2018; Write-Output pwned; \u2018")},
    {"rightSingleQuote", QStringLiteral("L\u2019Aventure\u2019; Write-Output pwned; \u2019")},
    {"lowSingleQuote", QStringLiteral("a\u201A; Write-Output pwned; \u201A")},
    {"reversedSingleQuote", QStringLiteral("a\u201B; Write-Output pwned; \u201B")},
    {"mixedQuoteRun", QStringLiteral("'\u2019'\u2018\u201A'")},
    {"typographicDoubleQuotes", QStringLiteral("\u201Ca\u201D; Write-Output pwned; \u201E")},
    {"subExpression", QStringLiteral("$(Write-Output pwned)")},
    {"variable", QStringLiteral("$env:USERNAME ${x} $_")},
    {"backticks", QStringLiteral("a`nb`t`\"`'`")},
    {"newlines", QStringLiteral("a\nb\r\nc")},
    {"hereStringEnd", QStringLiteral("a\n'@\nWrite-Output pwned\n@'\nb")},
    {"commentAndPipe", QStringLiteral("x # y | Remove-Item; & { 1 }")},
};

class InsertedValues : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override {
        if (!testing::scriptlog::enabled()) {
            GTEST_SKIP() << "VANTREL_PS_SCRIPT_LOG is not set: run these through ctest, which checks what "
                            "they collect";
        }
    }
    QString value() const { return marked(GetParam().value); }
    static void composed(const QString& script) {
        recordScript(QStringLiteral("composed"), QStringLiteral("powershell"), script);
    }
};

TEST_P(InsertedValues, RestorePointDescription) {
    composed(BoostService::_restorePointScript(value()));
}

TEST_P(InsertedValues, ServiceAdapterAndPowerPlanScripts) {
    composed(BoostService::_servicesRunningScript({value(), QStringLiteral("SysMain"), value()}));
    composed(BoostService::_stopServiceScript(value()));
    composed(BoostService::_startServiceScript(value()));
    composed(BoostService::_resetAdapterDnsScript(value()));
    composed(BoostService::_resetAdapterScript(value()));
    composed(BoostService::_setPowerPlanByGuidScript(value()));
}

TEST_P(InsertedValues, StartupEntrySwitches) {
    StartupEntry run;
    run.canToggle = true;
    run.name = value();
    run.command = value();
    run.runKeyPath = value();
    run.approvedKeyPath = value();
    StartupEntry task = run;
    task.taskScopedId = value() + QStringLiteral("|||") + value();
    StartupEntry file = run;
    file.taskScopedId = QStringLiteral("|||") + value();
    for (const StartupEntry& entry : {run, task, file}) {
        for (const bool enable : {false, true}) {
            const auto change = BoostService::_startupSwitch(entry, enable);
            ASSERT_TRUE(change.has_value());
            composed(change->script);
        }
    }
}

TEST_P(InsertedValues, BackupScripts) {
    composed(BoostBackupService::_registryExportScript(value()));
    BackupRestorePlan::RegistryFile file;
    file.fileName = value();
    file.path = value();
    file.digest = QString(64, QLatin1Char('a'));
    composed(BoostBackupService::_registryImportScript({file}));
    // The elevated start: the bootstrap (its paths are the temporary folder's) and its launcher.
    const QString bootstrap =
        BoostService::_elevatedBootstrap(value(), QString(64, QLatin1Char('a')), value());
    composed(bootstrap);
    composed(BoostService::_elevationLauncher(bootstrap));
}

TEST_P(InsertedValues, CleanerRemovalTargets) {
    composed(BoostService::_clearUpdateCacheScript(value()));
    composed(BoostService::_clearWindowsOldScript(value()));
}

TEST_P(InsertedValues, GpuPresetScripts) {
    composed(BoostService::_nvidiaApplyScript(value(), NvidiaOptimizationPreset::esport, value(), value()));
    const BoostService::RegImport import{QStringLiteral("reg_nvtweak.reg"), value(),
                                         QString(64, QLatin1Char('A'))};
    composed(BoostService::_nvidiaRestoreScript(value(), {import}));
    composed(BoostService::_amdApplyScript(value(), AmdOptimizationPreset::balanced));
}

TEST_P(InsertedValues, IconExtractionPaths) {
    composed(IconService::_iconExtractionScript(value(), value()));
}

TEST_P(InsertedValues, DriverDownloadAndInstallers) {
    composed(DriverScannerService::_downloadScript(value(), value()));
    composed(DriverScannerService::_silentExeScript(value(), value(), true));
    composed(DriverScannerService::_infScript(value()));
    composed(DriverScannerService::_zipScript(value(), value()));
    composed(DriverScannerService::_dismScript(value()));
}

// The service keys come back from Windows (the per-user services) or from a diagnosis the caller hands
// back; the device and file come from the audio endpoints.
// No hostile text passes for a device id; composed anyway, each still stays inside its string.
TEST_P(InsertedValues, PollingRateDeviceIds) {
    EXPECT_FALSE(BoostService::_isDeviceInstanceId(GetParam().value));
    EXPECT_FALSE(
        BoostService::_isDeviceInstanceId(QStringLiteral("USB\\VID_054C&PID_0CE6\\") + GetParam().value));
    PollingDevice device;
    device.instanceId = value();
    device.usbInstanceId = QStringLiteral("USB\\VID_054C&PID_0CE6\\5&1");
    composed(PollingRateService::_applyScript(device, 1000, {value()}));
    composed(PollingRateService::_restoreScript(device));
}

TEST_P(InsertedValues, TroubleshooterScripts) {
    composed(TroubleshootService::_reenableScript(value()));
    composed(TroubleshootService::_restartScript(value()));
    composed(TroubleshootService::_wildcardProbeScript(value()));
    composed(TroubleshootService::_recordMicrophoneScript(value()));
    composed(TroubleshootService::_playFileScript(value()));
    composed(TroubleshootService::_setDefaultEndpointScript(value(), true));
}

// The elevated runs put the temporary folder's path into the launcher and into the script file; the
// fake launcher collects both (the file as the bytes PowerShell would read).
class InsertedTemporaryFolder : public InsertedValues {
protected:
    void SetUp() override {
        InsertedValues::SetUp();
        if (IsSkipped()) return;
        const QString folder = home.temp() + QLatin1Char('/') + value();
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv("TMPDIR", folder.toUtf8());  // TempHome puts the variable back
        fake.setDefault(testing::output("OK\r\n"));
    }
    testing::TempHome home;
    FakeProcessLauncher fake;
};

TEST_P(InsertedTemporaryFolder, SharedElevatedRun) {
    (void)await(BoostService::runPowerShell(QStringLiteral("Get-Date"), BoostService::_elevatedOptions()));
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_P(InsertedTemporaryFolder, BackupElevatedRun) {
    BoostBackupEntry entry;
    entry.id = QStringLiteral("1");
    entry.folderPath = home.file(QStringLiteral("backup/power.txt"),
                                 "GUID du mode de gestion de l'alimentation : "
                                 "381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation normale)")
                           .section(QLatin1Char('/'), 0, -2);
    entry.powerPlanSaved = true;
    (void)await(BoostBackupService::restoreBackup(entry));
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_P(InsertedTemporaryFolder, PollingRateElevatedRun) {
    (void)await(PollingRateService::uninstallDriver());
    EXPECT_EQ(fake.calls().size(), 2u);  // the administrator test, then the launcher
}

// The driver download and the archive's extraction folder are made in the temporary folder.
TEST_P(InsertedTemporaryFolder, DriverDownloadAndExtractionFolders) {
    DriverPackage package;
    package.source = QStringLiteral("nvidia");
    package.updateIdOrUrl = QStringLiteral("https://us.download.nvidia.com/a.exe");
    package.installMethod = QStringLiteral("silent_exe");
    (void)await(DriverScannerService::downloadDriver(package));
    (void)await(DriverScannerService::_installFromZip(home.temp() + QStringLiteral("/d.zip")));
    EXPECT_EQ(fake.calls().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Hostile, InsertedValues, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Hostile, InsertedTemporaryFolder, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
