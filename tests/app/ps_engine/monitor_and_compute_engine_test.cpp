// The hardware monitor's install and start scripts and the benchmark's compute loop, run for real under
// PowerShell 7: what each step confirmed is what its caller reads, and a refused step is no install, no
// start and no figure.
#include "app/services/benchmark/benchmark_gpu.h"
#include "app/services/hwinfo_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/scoped_env.h"

#include <QCryptographicHash>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace monitor_and_compute_engine {

namespace BS = BoostService;
using ::testing::HasSubstr;

// The caller reads the last line of the script's output (the install's and the start's verdicts).
QString lastLine(const QString& output) {
    const QString text = output.trimmed();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1).trimmed();
}

class MonitorModule : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        env.set("ProgramData", ps->programData());
    }
    // The monitor's release archive: its program one folder down, as the release packs it.
    QString archive() {
        file(QStringLiteral("Release/LibreHardwareMonitor/LibreHardwareMonitor.exe"), "MZ monitor");
        file(QStringLiteral("Release/LibreHardwareMonitor/LibreHardwareMonitorLib.dll"), "MZ lib");
        const QString zip = root() + QStringLiteral("/Downloads/module_temp.zip");
        folder(QStringLiteral("Downloads"));
        const BS::PsResult packed =
            run(QStringLiteral("Compress-Archive -Path '%1' -DestinationPath '%2'")
                    .arg(root() + QStringLiteral("/Release/LibreHardwareMonitor"), zip));
        EXPECT_TRUE(packed.ok()) << packed.error.toStdString();
        return zip;
    }
    static QString sha256(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
    }
    ScopedEnv env;
};

TEST_F(MonitorModule, TheInstallUnpacksTheCheckedArchiveIntoTheAdministratorsFolder) {
    const QString zip = archive();
    const BS::PsResult run = EngineTest::run(HwinfoService::_installScript(zip, sha256(zip)), true);
    ASSERT_TRUE(run.ok()) << run.error.toStdString();
    EXPECT_EQ(lastLine(run.output), QStringLiteral("INSTALLED"));
    EXPECT_TRUE(QFileInfo(HwinfoService::exePath()).isFile()) << HwinfoService::exePath().toStdString();
    EXPECT_TRUE(
        QFileInfo::exists(HwinfoService::installRoot() + QStringLiteral("/LibreHardwareMonitor.config")));

    // An archive whose digest is not the expected one is never unpacked.
    const BS::PsResult changed = EngineTest::run(HwinfoService::_installScript(zip, QString(64, u'0')), true);
    ASSERT_TRUE(changed.ok()) << changed.error.toStdString();
    EXPECT_EQ(lastLine(changed.output), QStringLiteral("CHANGED"));
}

// The install folder cannot be made: the run fails, which the caller shows as "Erreur installation : …",
// and no monitor is there.
TEST_F(MonitorModule, AnInstallFolderWindowsRefusedIsNoInstall) {
    const QString zip = archive();
    ps->refusePathChange(QStringLiteral("/Vantrel/sensors"));
    const BS::PsResult run = EngineTest::run(HwinfoService::_installScript(zip, sha256(zip)), true);
    EXPECT_EQ(run.status, BS::PsStatus::Error) << run.output.toStdString();
    EXPECT_THAT(run.error.toStdString(), HasSubstr("denied"));
    EXPECT_NE(lastLine(run.output), QStringLiteral("INSTALLED"));
    EXPECT_FALSE(QFileInfo(HwinfoService::exePath()).isFile());
}

// A running monitor holds the files the install replaces: one Windows would not list or end stops the
// install before anything is replaced, with Windows' words.
TEST_F(MonitorModule, ARunningMonitorWindowsWouldNotEndStopsTheInstall) {
    const QString zip = archive();
    cmdlet(QStringLiteral("Get-Process"), QStringLiteral("LibreHardwareMonitor"),
           QStringLiteral(R"({"Name":"LibreHardwareMonitor","Id":4242})"));
    ps->cmdletFails(QStringLiteral("Stop-Process"), {}, QStringLiteral("Access is denied."));
    const BS::PsResult ended = EngineTest::run(HwinfoService::_installScript(zip, sha256(zip)), true);
    ASSERT_TRUE(ended.ok()) << ended.error.toStdString();
    EXPECT_EQ(lastLine(ended.output), QStringLiteral("STOP:Access is denied."));
    EXPECT_FALSE(QFileInfo(HwinfoService::exePath()).isFile());

    cmdlet(QStringLiteral("Get-Process"), QStringLiteral("LibreHardwareMonitor"), {},
           QStringLiteral("Access is denied."));
    const BS::PsResult listed = EngineTest::run(HwinfoService::_installScript(zip, sha256(zip)), true);
    ASSERT_TRUE(listed.ok()) << listed.error.toStdString();
    EXPECT_EQ(lastLine(listed.output), QStringLiteral("STOP:Access is denied."));
    EXPECT_FALSE(QFileInfo(HwinfoService::exePath()).isFile());
}

TEST_F(MonitorModule, TheStartSaysStartedOnlyWhenWindowsMadeTheProcess) {
    folder(QStringLiteral("ProgramData/Vantrel/sensors"));
    cmdlet(QStringLiteral("Invoke-CimMethod"), QStringLiteral("Win32_Process"),
           QStringLiteral(R"({"ReturnValue":0})"));
    const BS::PsResult started = run(HwinfoService::_startScript(), true);
    ASSERT_TRUE(started.ok()) << started.error.toStdString();
    EXPECT_EQ(lastLine(started.output), QStringLiteral("STARTED"));
    EXPECT_THAT(ps->callsOf(QStringLiteral("Invoke-CimMethod")).join(u'\n').toStdString(),
                HasSubstr("-ClassName Win32_Process -MethodName Create"));

    // Windows answered the creation with an error code: not started.
    cmdlet(QStringLiteral("Invoke-CimMethod"), QStringLiteral("Win32_Process"),
           QStringLiteral(R"({"ReturnValue":2})"));
    EXPECT_EQ(lastLine(run(HwinfoService::_startScript(), true).output), QStringLiteral("FAILED:2"));

    // The creation itself was refused: the elevated run fails.
    cmdlet(QStringLiteral("Invoke-CimMethod"), QStringLiteral("Win32_Process"), {},
           QStringLiteral("Accès refusé"));
    const BS::PsResult refused = run(HwinfoService::_startScript(), true);
    EXPECT_EQ(refused.status, BS::PsStatus::Error);
    EXPECT_NE(lastLine(refused.output), QStringLiteral("STARTED"));
}

// The benchmark's compute loop, with few steps: a figure of thousands of steps per second.
TEST_F(EngineTest, TheComputeLoopGivesItsRate) {
    const BS::PsResult run = EngineTest::run(BenchmarkService::_gpuComputeScript(2000));
    ASSERT_TRUE(run.ok()) << run.error.toStdString();
    EXPECT_GT(BenchmarkService::_parseComputeOutput(run.output), 0.0) << run.output.toStdString();
    EXPECT_GT(await(BenchmarkService::_gpuComputeStress(BenchmarkService::_gpuComputeScript(2000))), 0.0);
}

// The loop's pool refused (a language policy that allows no runspace), or the loops it runs stopped:
// no figure. With WinSAT silent too, the fallback leaves the GPU without an average, which the benchmark
// shows as "GPU non mesuré" rather than a score.
struct ComputeRefusal {
    const char* name;
    const char* rule;
};

class ComputeLoopRefusals : public EngineTest, public ::testing::WithParamInterface<ComputeRefusal> {};

TEST_P(ComputeLoopRefusals, GiveNoFigure) {
    cmdlet(QString::fromUtf8(GetParam().rule), {}, {},
           QStringLiteral("Cette opération est bloquée par la stratégie de l'ordinateur."));
    const BS::PsResult run = EngineTest::run(BenchmarkService::_gpuComputeScript(2000));
    EXPECT_EQ(run.status, BS::PsStatus::Error);
    EXPECT_EQ(BenchmarkService::_parseComputeOutput(run.output), 0.0) << run.output.toStdString();

    ps->toolFails(QStringLiteral("winsat"), {}, 1, {QStringLiteral("Échec de l'évaluation.")});
    const BenchmarkService::Gpu3dStress stress = await(BenchmarkService::_gpu3dStress());
    EXPECT_EQ(stress.scored, BenchmarkService::FpsReading{});
    EXPECT_EQ(stress.measured, BenchmarkService::FpsReading{});
}

INSTANTIATE_TEST_SUITE_P(Benchmark, ComputeLoopRefusals,
                         ::testing::Values(ComputeRefusal{"PoolRefused", "RunspacePool.Create"},
                                           ComputeRefusal{"LoopsStopped", "RunspacePool.Loop"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace monitor_and_compute_engine
}  // namespace vantrel::testing
