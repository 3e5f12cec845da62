// The GPU vendor presets (apply and restore, NVIDIA and AMD), Vantrel's own power plan, and the system
// timer: the one-shot requests, the persistent request and its stop (its reading is ntdll's, no script).
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/system_counter_calls.h"
#include "app/services/boost/timer_resolution.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/reg_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantrel::testing::sweep {
namespace gpu_timer_rows {

namespace BS = BoostService;

const QString kNvTweak =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kNvPanel =
    QStringLiteral("HKCU\\SOFTWARE\\NVIDIA Corporation\\Global\\NvControlPanel2\\Client");
const QString kGameConfig = QStringLiteral("HKCU\\System\\GameConfigStore");
const QString kGraphicsDrivers = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
const QString kAmdKmdap = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters");
const QString kAtikmpag = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters");
const QString kBackupName = QStringLiteral("2025-03-14_10-00-00-000");

// The names an apply or a restore makes for itself: its backup folder (the time it started), the folder
// of the driver profile it prepares, and the administrators' folder its elevated run copies exports into.
const std::string kBackupFolderName = R"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}(?:-\d+)?)";
const std::string kProfileFolderName = "vn-[0-9a-z]+";
const std::string kAdminFolderName = "vantrel-[0-9a-f]{32}";

// ------------------------------------------------------------------------------------------- files

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QString backupFolder(RealPowerShell& ps, const char* root) {
    return ps.home().localAppData() + QStringLiteral("/Vantrel/") + QLatin1String(root) + QLatin1Char('/') +
           kBackupName;
}

// ------------------------------------------------------------------------------------------- GPU presets

void holdValues(RealPowerShell& ps, const QString& key, const QStringList& names) {
    for (const QString& name : names) ps.setValue(key, name, 1);
}

// The older NVIDIA tweaks an apply deletes (a restore, the first four).
void nvidiaTweaks(RealPowerShell& ps) {
    holdValues(ps, kNvTweak, {QStringLiteral("DisableDynamicPstate"), QStringLiteral("RmEnableGsync")});
    holdValues(ps, kNvPanel,
               {QStringLiteral("AllowGSyncInWindowed"), QStringLiteral("AllowGSyncInFullscreen")});
    holdValues(ps, kGameConfig, {QStringLiteral("GameDVR_FSEBehaviorMode")});
}

// An NVIDIA card, its driver's profile files, the profile asset and NVIDIA Profile Inspector, which
// imports it.
void nvidiaMachine(RealPowerShell& ps) {
    ToolRule cards;
    cards.command = QStringLiteral("Get-CimInstance");
    cards.match = QStringLiteral("Win32_VideoController");
    cards.json = QStringLiteral(R"([{"Name":"NVIDIA GeForce RTX 4070"}])");
    ps.on(cards);
    nvidiaTweaks(ps);
    writeFile(ps.programData() + QStringLiteral("/NVIDIA Corporation/Drs/nvdrsdb0.bin"), "profils");
    writeFile(ps.home().root() + QStringLiteral("/assets/d0.bin"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><Profile><ProfileName>x</ProfileName></Profile>");
    BS::overrideNvidiaProfileAssetsForTests(ps.home().root() + QStringLiteral("/assets"));
    writeFile(ps.home().root() +
                  QStringLiteral("/Program Files/NVIDIA Profile Inspector/nvidiaProfileInspector.exe"),
              "MZ");
    ToolRule inspector;
    inspector.command = QStringLiteral("Start-Process");
    inspector.match = QStringLiteral("nvidiaProfileInspector");
    inspector.json = QStringLiteral(R"({"ExitCode":0})");
    ps.on(inspector);
}

// A backup an NVIDIA apply left: its record, the driver's profile files and the export of a key.
void nvidiaBackup(RealPowerShell& ps) {
    const QString folder = backupFolder(ps, "NvidiaProfileBackups");
    writeFile(folder + QStringLiteral("/preset.txt"), "Esport");
    writeFile(folder + QStringLiteral("/drs/nvdrsdb0.bin"), "profils");
    writeFile(folder + QStringLiteral("/reg_nvtweak.reg"), keyExport(kNvTweak));
    ps.answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    holdValues(ps, kNvTweak, {QStringLiteral("DisableDynamicPstate"), QStringLiteral("RmEnableGsync")});
    holdValues(ps, kNvPanel,
               {QStringLiteral("AllowGSyncInWindowed"), QStringLiteral("AllowGSyncInFullscreen")});
}

// The keys an AMD apply backs up are there, so that each is exported.
void amdMachine(RealPowerShell& ps) {
    for (const QString& key : {kGraphicsDrivers, kAmdKmdap, kAtikmpag}) ps.addKey(key);
}

// A backup an AMD apply left: its record and the export of one key; the preset's values are there.
void amdBackup(RealPowerShell& ps) {
    const QString folder = backupFolder(ps, "AmdProfileBackups");
    writeFile(folder + QStringLiteral("/preset.txt"), "Esport");
    writeFile(folder + QStringLiteral("/reg_graphicsdrivers.reg"), keyExport(kGraphicsDrivers));
    ps.answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    holdValues(ps, kGraphicsDrivers, {QStringLiteral("HwSchMode"), QStringLiteral("TdrDelay")});
    holdValues(ps, kAmdKmdap,
               {QStringLiteral("PP_SclkDeepSleepDisable"), QStringLiteral("PP_PcieDeepSleepEnable"),
                QStringLiteral("PP_GPUPowerGatingDisable"), QStringLiteral("PP_MemPllPowerGatingDisable")});
    holdValues(ps, kAtikmpag, {QStringLiteral("DisableDrmdmaPowerGating")});
}

// What the preset tab shows: the message, green only on success; a partial one names what failed.
template <typename Result>
Outcome preset(const Result& r) {
    if (r.success && !r.partial) return Outcome::done(text(r.message));
    if (r.partial) return Outcome::partial(text(r.message));
    return Outcome::failed(text(r.message));
}

template <typename Result>
std::function<Outcome(RealPowerShell&)> presetRun(std::function<QCoro::Task<Result>()> call) {
    return [call](RealPowerShell&) {
        struct Restore {
            ~Restore() { BS::overrideNvidiaProfileAssetsForTests(std::nullopt); }
        } restore;
        try {
            return preset(await(call()));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// ------------------------------------------------------------------------------------------- power plan

const QString kMadePlan = QStringLiteral("6a4f1d2e-3b5c-4d7e-8f90-1a2b3c4d5e6f");

// A Windows without Vantrel's plan, which makes it from the high-performance one.
void noVantrelPlan(RealPowerShell& ps) {
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/list"),
              {QStringLiteral("Modes de gestion de l'alimentation existants (* Actif)"),
               QStringLiteral("-----------------------------------"),
               QStringLiteral("GUID du mode de gestion de l'alimentation : "
                              "381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation normale) *")});
    ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/duplicatescheme "),
              {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kMadePlan +
               QStringLiteral("  (Performances élevées)")});
}

Outcome vantrelPlan(RealPowerShell&) {
    try {
        const BS::VantrelPlanResult r = await(BS::setVantrelPerformancePlan());
        switch (r.outcome) {
            case BS::VantrelPlanResult::Outcome::Applied:
                return Outcome::done(text(r.planId));
            case BS::VantrelPlanResult::Outcome::Partial:
                return Outcome::partial(text(r.message()));
            case BS::VantrelPlanResult::Outcome::Failed:
            case BS::VantrelPlanResult::Outcome::Unconfirmed:
                return Outcome::failed(text(r.message()));
        }
        return Outcome::failed("?");
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

// ------------------------------------------------------------------------------------------- timer

// On Windows every run is a PowerShell process of its own that compiles the timer's type. Here the type
// outlives the run that compiled it, so a run that compiled it would be followed by runs that skip the
// compile: the stand-ins are compiled before the row, outside the table, so that every run of the row
// makes the same calls.
void timerTypeCompiled(RealPowerShell& ps) {
    const QString script = QStringLiteral(
        "if (-not ('VantrelTimerResolution.NativeMethods' -as [type])) { "
        "$all = $global:VantrelStandInBase + [Environment]::NewLine + "
        "(($global:VantrelStandInSources.Keys | Sort-Object | ForEach-Object { "
        "$global:VantrelStandInSources[$_] }) -join [Environment]::NewLine); "
        "Microsoft.PowerShell.Utility\\Add-Type -TypeDefinition $all; Set-VantrelStandInHandler }");
    const ProcessResult r = await(ps.run(QStringLiteral("powershell"),
                                         {QStringLiteral("-NoProfile"), QStringLiteral("-Command"), script}));
    if (r.exitCode != 0)
        ADD_FAILURE() << "the timer's stand-in did not compile: " << r.standardError.toStdString();
}

// ntdll's answers: the bounds 15.625 ms and 0.5 ms, the period in force, and a request granted.
void timer(RealPowerShell& ps) {
    timerTypeCompiled(ps);
    ps.answer(QStringLiteral("NtQueryTimerResolution"), {}, {QStringLiteral("0 156250 5000 5000")});
    ps.answer(QStringLiteral("NtSetTimerResolution"), {}, {QStringLiteral("0 5000")});
}

// The same, with no companion program of an earlier run to end: taskkill finds none (its exit code 128).
void timerWithoutCompanion(RealPowerShell& ps) {
    timer(ps);
    ToolRule none;
    none.command = QStringLiteral("taskkill");
    none.exitCode = 128;
    none.err = {QStringLiteral("ERREUR : le processus \"VantrelTimerBoost.exe\" est introuvable.")};
    none.mayGoUnused = true;
    ps.on(none);
}

// The engine without its companion program beside the program (the one-shot fallback), with its waits
// shortened; the engine's state is forgotten after the row.
template <typename T>
T timerEngine(std::function<QCoro::Task<T>()> call, RealPowerShell& ps) {
    BS::TimerEngineSettings settings;
    settings.settleDelay = std::chrono::milliseconds(1);
    settings.programFolder = ps.home().root() + QStringLiteral("/Programme");
    BS::_setTimerEngineSettingsForTests(settings);
    BS::_resetTimerEngineForTests();
    // The reading after a stop is ntdll's, made in this process: no call of a script to refuse.
    BS::SystemCounterCalls calls;
    calls.timerPeriods = [] {
        return platform::TimerPeriodsReading{platform::TimerPeriods{156250, 5000, 5000}, {}};
    };
    BS::_setSystemCounterCallsForTests(calls);
    struct Restore {
        ~Restore() {
            BS::_resetTimerEngineForTests();
            BS::_setTimerEngineSettingsForTests({});
            BS::_setSystemCounterCallsForTests(std::nullopt);
        }
    } restore;
    return await(call());
}

std::string periods(const TimerResolutionInfo& info) {
    return std::to_string(info.minimum) + "/" + std::to_string(info.maximum) + "/" +
           std::to_string(info.current);
}

// The low-latency tab shows a reading only when both bounds are known; the zero record is "--".
Outcome timerReading(const TimerResolutionInfo& info) {
    return info.isAvailable() ? Outcome::done(periods(info)) : Outcome::unread("--");
}

// A request: none is "Impossible d'activer le mode faible latence".
std::function<Outcome(RealPowerShell&)> timerRequest(
    std::function<QCoro::Task<std::optional<TimerResolutionInfo>>()> call) {
    return [call](RealPowerShell& ps) {
        try {
            const std::optional<TimerResolutionInfo> info =
                timerEngine<std::optional<TimerResolutionInfo>>(call, ps);
            return info ? Outcome::done(periods(*info)) : Outcome::failed("aucune réponse du minuteur");
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// A reading or request with its cause: none is its failure's words, never a bare "--".
std::function<Outcome(RealPowerShell&)> timerAttempt(std::function<QCoro::Task<BS::TimerAttempt>()> call,
                                                     bool reading) {
    return [call, reading](RealPowerShell& ps) {
        try {
            const BS::TimerAttempt attempt = timerEngine<BS::TimerAttempt>(call, ps);
            if (attempt.reading) return Outcome::done(periods(*attempt.reading));
            return reading ? Outcome::unread(text(attempt.failure)) : Outcome::failed(text(attempt.failure));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// The stop: a companion that could not be ended is said; otherwise the fresh reading is shown.
Outcome timerStop(RealPowerShell& ps) {
    try {
        const TimerResolutionInfo info =
            timerEngine<TimerResolutionInfo>([] { return BS::stopTimerResolutionPersistent(); }, ps);
        if (!info.stopFailure.isEmpty()) return Outcome::failed(text(info.stopFailure));
        return timerReading(info);
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    GpuPresets, Sweep,
    ::testing::Values(
        Row{"NvidiaApply",
            "applyNvidiaOptimization",
            nvidiaMachine,
            presetRun<NvidiaOptimizationResult>([] {
                return BS::applyNvidiaOptimization(NvidiaOptimizationPreset::esport);
            }),
            {kBackupFolderName, kProfileFolderName}},
        Row{"NvidiaRestore",
            "restoreLatestNvidiaOptimizationBackup",
            nvidiaBackup,
            presetRun<NvidiaOptimizationResult>([] { return BS::restoreLatestNvidiaOptimizationBackup(); }),
            {kAdminFolderName}},
        Row{"AmdApply",
            "applyAmdOptimization",
            amdMachine,
            presetRun<AmdOptimizationResult>([] {
                return BS::applyAmdOptimization(AmdOptimizationPreset::esport);
            }),
            {kBackupFolderName}},
        Row{"AmdRestore",
            "restoreLatestAmdOptimizationBackup",
            amdBackup,
            presetRun<AmdOptimizationResult>([] { return BS::restoreLatestAmdOptimizationBackup(); }),
            {kAdminFolderName}},
        Row{"VantrelPlan", "setVantrelPerformancePlan", noVantrelPlan, vantrelPlan}),
    rowName);

INSTANTIATE_TEST_SUITE_P(
    Timer, Sweep,
    ::testing::Values(Row{"TimerSetRaw", "setTimerResolutionRaw", timer,
                          timerRequest([] { return BS::setTimerResolutionRaw(5000); })},
                      Row{"TimerResetRaw", "resetTimerResolutionRaw", timer,
                          timerRequest([] { return BS::resetTimerResolutionRaw(5000); })},
                      Row{"TimerPersistent", "setTimerResolutionPersistent", timerWithoutCompanion,
                          timerRequest([] { return BS::setTimerResolutionPersistent(5000); })},
                      Row{"TimerStop", "stopTimerResolutionPersistent", timerWithoutCompanion, timerStop},
                      Row{"TimerPersistentWithCause", "requestTimerResolutionPersistent",
                          timerWithoutCompanion,
                          timerAttempt([] { return BS::requestTimerResolutionPersistent(5000); }, false)}),
    rowName);

}  // namespace gpu_timer_rows
}  // namespace vantrel::testing::sweep
