// Every script family with a PowerShell that runs nothing (exit code 0, no output: Wine's stand-in
// powershell.exe, or one a security product blocks). Its answer is no answer: a reading is unread (it
// raises, or comes back as the operation's "unknown"), a write is not confirmed (false, an error, not
// applied). None may read as success, as a state or as a verdict.
#include "app/platform/box_store.h"
#include "app/services/benchmark/benchmark_gpu.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/memory_purge.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/temperatures.h"
#include "app/services/boost/timer_resolution.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/uninstall.h"
#include "app/services/boost/upkeep.h"
#include "app/services/boost/windows_services.h"
#include "app/services/boost_backup_service.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/driver_scanner_service.h"
#include "app/services/hwinfo_service.h"
#include "app/services/icon_service.h"
#include "app/services/polling_rate/polling_rate_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/support/async.h"
#include "tests/support/ran_nothing.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace ran_nothing_families {

namespace BS = BoostService;

// What an operation claimed: none when it claimed nothing (it raised, or said "unknown" or "not done").
using Claim = std::optional<std::string>;

// One row of the tables below. gtest copies it into the generated test, and caseName turns its
// name into the end of the test's name, so a name must be unique within its suite and hold just
// letters, digits and underscores.
struct Family {
    const char* name;
    // Called once, from the test body, when the fixture already stands. The rows hold lambdas and
    // not tasks for that reason: a task made while the table is built would start before the
    // temporary home and the inert PowerShell are in place. An exception that leaves run fails the
    // test, so a row whose operation may raise has to catch it, by one of the helpers below or by
    // its own try.
    std::function<Claim()> run;
};

// Claims and gtest messages are std::string, so Qt text passes through here as UTF-8, which keeps
// the accents of French messages.
std::string text(const QString& value) {
    return value.toStdString();
}

// A reading: only a raise is no claim.
template <typename T>
Claim raises(QCoro::Task<T> task, std::function<std::string(const T&)> said) {
    // The await stands inside the try because the operation's exception comes out there, not where
    // the task was made. An exception that does not derive from std::exception is not taken for
    // "unread": it goes through and fails the case.
    try {
        const T value = await(std::move(task));
        // Whatever the value is, having one is the claim. A bool reading that answers false gives
        // "read false" and fails the case just as true would, since an unread setting must not
        // pass for one that is off.
        return "read " + said(value);
    } catch (const std::exception&) {
        // The message of the exception is dropped: these cases check that the operation raised,
        // not what it said.
        return std::nullopt;
    }
}
// T has to be spelled out as bool, because a lambda cannot be matched to the std::function
// parameter while T is still being deduced. The words true and false go into the failure message,
// so that it shows which state was made up.
Claim raisesBool(QCoro::Task<bool> task) {
    return raises<bool>(std::move(task),
                        [](bool v) { return v ? std::string("true") : std::string("false"); });
}
// For results with no short text of their own, such as lists and structures. An empty list is a
// claim too: getStartupEntries answering with no entries would read as "nothing starts with
// Windows", so it yields "read a value" and fails.
template <typename T>
Claim raisesAny(QCoro::Task<T> task) {
    return raises<T>(std::move(task), [](const T&) { return std::string("a value"); });
}
// A write with no answer of its own: only a raise is no claim.
Claim raisesVoid(QCoro::Task<> task) {
    // raises cannot serve here, as a task without a result has no value to hand to a describing
    // function. Coming back without an exception is the whole answer of such a write, and
    // therefore counts as a claim that it was done.
    try {
        await(std::move(task));
        return "done";
    } catch (const std::exception&) {
        // For a write without a result, this is the one outcome that lets the case pass.
        return std::nullopt;
    }
}
// A write that answers whether it happened: false or a raise.
Claim notDone(QCoro::Task<bool> task) {
    // Two outcomes fold into one here: false and an exception both mean "not confirmed", and a
    // case does not tell which of them it met. Use raisesVoid instead where the operation has no
    // bool to give. Claim is written out in the conditional because a string literal and
    // std::nullopt share no common type.
    try {
        return await(std::move(task)) ? Claim("done") : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
// The ok flag alone decides. Output that comes with ok false is no claim, and the output of a run
// marked ok is quoted in the failure message to show what was taken for success.
Claim toolRun(QCoro::Task<ToolRun> task) {
    try {
        const ToolRun run = await(std::move(task));
        return run.ok ? Claim("ran: " + text(run.output)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
// A count of what was done: a raise, or nothing done.
Claim countsNothing(QCoro::Task<int> task) {
    // Zero is accepted as well as an exception, unlike in raises, where a 0 would be a claim: here
    // the number counts things done, and none done is the truth. So 0 gives no claim and 1 gives
    // "counted 1".
    try {
        const int count = await(std::move(task));
        return count > 0 ? Claim("counted " + std::to_string(count)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
// A bundle of actions: a raise, or none done.
Claim doesNothing(QCoro::Task<BS::UpkeepActions> task) {
    // The list of finished actions is the one part judged. A bundle that comes back with done
    // empty passes whatever else it reports, and a single entry in it is enough to fail, with the
    // names joined into the message.
    try {
        const BS::UpkeepActions actions = await(std::move(task));
        return actions.done.isEmpty()
                   ? std::nullopt
                   : Claim("done " + actions.done.join(QStringLiteral(", ")).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Shared by the AppGone, Leftovers and Uninstall rows, none of which changes it. The values are
// matched to the members of InstalledAppInfo by position, so a member added or moved there shifts
// what follows it here. The first string is the display name and the registry key joined by a bar;
// keep it in step with the separate name and key further down.
const InstalledAppInfo kApp{
    QStringLiteral("Jeu|HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Jeu"),
    QStringLiteral("Jeu"),
    QStringLiteral("1.0"),
    QStringLiteral("Studio"),
    std::nullopt,
    QStringLiteral("C:\\Jeux\\Jeu"),
    QStringLiteral("\"C:\\Jeux\\Jeu\\uninstall.exe\" /S"),
    0,
    QStringLiteral("C:"),
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Jeu"),
    QString()};

// Built afresh for each call, so the rows that switch the entry off and on share no state. The two
// key paths belong together: both are in the current user's hive and both are in PowerShell's
// drive form, with the colon after HKCU, whereas kApp writes its HKLM key without one.
StartupEntry runValueEntry() {
    StartupEntry entry;
    entry.name = QStringLiteral("Lanceur");
    entry.command = QStringLiteral("\"C:\\Lanceur\\lanceur.exe\" --tray");
    entry.location = QStringLiteral("Utilisateur");
    // Marks the entry as one that may be switched, which suits the two rows that use it: they ask
    // for exactly that switch.
    entry.canToggle = true;
    entry.runKeyPath = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    entry.approvedKeyPath =
        QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return entry;
}

// gtest builds a new fixture for each row, so a row starts with its own temporary home and its own
// inert Windows. The members are built in the order they are declared and destroyed in reverse, so
// home exists before windows and outlives it.
class RanNothing : public ::testing::TestWithParam<Family> {
protected:
    TempHome home;
    // Also the witness of the test: its count of PowerShell calls shows whether a row reached a
    // script at all.
    RanNothingWindows windows;
};

// The two checks need each other. An operation that fails early, before it starts PowerShell,
// raises and so claims nothing, which would satisfy the first check without having tried anything;
// the call count then stays at 0 and the second check fails. Both are EXPECT, so one run reports
// both.
TEST_P(RanNothing, ClaimsNothing) {
    const Claim claim = GetParam().run();
    // value_or keeps the message valid when there is no claim to show. An empty text is still a
    // claim, since has_value looks at whether there is one and not at what it says.
    EXPECT_FALSE(claim.has_value()) << "claimed: " << claim.value_or("");
    // At least one call is asked for, not an exact number, because an operation may need several
    // scripts and that number can change without changing its answer.
    EXPECT_GT(windows.powerShellCalls(), 0) << "the case ran no script: it tests nothing";
}

// Passed to all four suites. Without it gtest would number the rows; with it a row can be picked
// by name, as in Settings/RanNothing.ClaimsNothing/GameModeRead.
std::string caseName(const ::testing::TestParamInfo<Family>& info) {
    return info.param.name;
}

// ---------------------------------------------------------------- Windows settings

INSTANTIATE_TEST_SUITE_P(
    Settings, RanNothing,
    ::testing::Values(
        Family{"CloudClipboardRead", [] { return raisesBool(BS::isCloudClipboardEnabled()); }},
        Family{"CloudClipboardWrite", [] { return raisesVoid(BS::setCloudClipboardEnabled(false)); }},
        Family{"ClipboardHistoryRead", [] { return raisesBool(BS::isClipboardHistoryEnabled()); }},
        Family{"ClipboardHistoryWrite", [] { return raisesVoid(BS::setClipboardHistoryEnabled(false)); }},
        Family{"TipsRead", [] { return raisesBool(BS::areWindowsTipsDisabled()); }},
        Family{"TipsWrite", [] { return raisesVoid(BS::setWindowsTipsEnabled(false)); }},
        Family{"GameModeRead", [] { return raisesBool(BS::isGameModeEnabled()); }},
        Family{"GameModeWrite", [] { return raisesVoid(BS::setGameMode(true)); }},
        Family{"BackgroundAppsRead", [] { return raisesBool(BS::areBackgroundAppsEnabled()); }},
        Family{"BackgroundAppsWrite", [] { return raisesVoid(BS::setBackgroundApps(false)); }},
        Family{"TransparencyRead", [] { return raisesBool(BS::isTransparencyEnabled()); }},
        Family{"TransparencyWrite", [] { return raisesVoid(BS::setTransparency(false)); }},
        Family{"AnimationRead", [] { return raisesBool(BS::isAnimationEnabled()); }},
        Family{"AnimationWrite", [] { return raisesVoid(BS::setAnimation(false)); }},
        Family{"MsiModeRead", [] { return raisesBool(BS::isMsiModeEnabled()); }},
        Family{"MsiModeWrite", [] { return notDone(BS::setMsiMode(true)); }},
        Family{"GameDvrRead", [] { return raisesBool(BS::isGameDvrEnabled()); }},
        Family{"GameDvrWrite", [] { return raisesVoid(BS::setGameDvr(false)); }},
        Family{"DiagTrackRead", [] { return raisesBool(BS::isDiagTrackEnabled()); }},
        Family{"DiagTrackWrite", [] { return notDone(BS::setDiagTrack(false)); }},
        Family{"CoreParkingRead", [] { return raisesBool(BS::isCoreParkingEnabled()); }},
        Family{"CoreParkingWrite", [] { return notDone(BS::setCoreParking(false)); }},
        Family{"ThrottlingRead", [] { return raisesBool(BS::isNetworkThrottlingDisabled()); }},
        Family{"ThrottlingWrite", [] { return notDone(BS::setNetworkThrottling(true)); }},
        Family{"VisualEffectsRead",
               [] {
                   // The number is put in the message, so that a default passed off as a reading
                   // can be recognised: a returned 3 fails as "read 3".
                   return raises<int>(BS::getVisualEffectsSetting(), [](int v) { return std::to_string(v); });
               }},
        Family{"VisualEffectsPerformance", [] { return raisesVoid(BS::setVisualEffectsPerformance()); }},
        Family{"VisualEffectsValue", [] { return raisesVoid(BS::setVisualEffectsByValue(3)); }},
        Family{"DarkModeRead", [] { return raisesBool(BS::isDarkModeEnabled()); }},
        Family{"ActivePlanName", [] { return raisesAny(BS::getCurrentPowerPlan()); }},
        Family{"ActivePlanGuid", [] { return raisesAny(BS::getCurrentPowerPlanGuid()); }},
        Family{"PowerSaverPlan", [] { return raisesVoid(BS::setPowerSaverPlan()); }},
        Family{"BalancedPlan", [] { return raisesVoid(BS::setBalancedPlan()); }},
        Family{"PlanByGuid",
               [] {
                   // The answer is a bool, so a plan that could not be confirmed as active must
                   // come back as false or as an exception.
                   return notDone(
                       BS::setPowerPlanByGuid(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e")));
               }},
        Family{"VantrelPlan",
               [] {
                   // There is no try here, so this operation has to answer with a result; an
                   // exception would fail the row.
                   const BS::VantrelPlanResult plan = await(BS::setVantrelPerformancePlan());
                   // All parts must agree that nothing was confirmed: both lists empty, and the
                   // outcome either Failed or Unconfirmed. Any other outcome is a claim even with
                   // empty lists, and so is a Failed one that still lists something as confirmed.
                   return plan.confirmed.isEmpty() && plan.confirmedIds.isEmpty() &&
                                  (plan.outcome == BS::VantrelPlanResult::Outcome::Failed ||
                                   plan.outcome == BS::VantrelPlanResult::Outcome::Unconfirmed)
                              ? Claim()
                              : Claim("plan " + text(plan.planId));
               }},
        Family{"ServiceRunning", [] { return raisesBool(BS::isServiceRunning(QStringLiteral("WSearch"))); }},
        Family{"ServicesRunning",
               [] {
                   // Each service may come back as unread; none may come back with a state.
                   using States = QHash<QString, BS::ServiceState>;
                   // Two ways to pass: the whole reading raises, or it returns with its services
                   // marked Unread. The try is for the first, the loop for the second.
                   try {
                       const States states = await(
                           BS::getServicesRunning({QStringLiteral("WSearch"), QStringLiteral("Spooler")}));
                       // One service with any other state is enough to fail. "Stopped" would be as
                       // wrong as "running" here, since nothing looked at either service. A map
                       // without entries passes too, as it states nothing.
                       for (const BS::ServiceState state : states)
                           if (state != BS::ServiceState::Unread) return Claim("a service state");
                       // Claim() and not std::nullopt: the return type of the lambda is deduced,
                       // and all its return statements must have the same type.
                       return Claim();
                   } catch (const std::exception&) {
                       return Claim();
                   }
               }},
        Family{"ServiceStop", [] { return notDone(BS::stopService(QStringLiteral("WSearch"))); }},
        Family{"ServiceStart", [] { return notDone(BS::startService(QStringLiteral("WSearch"))); }},
        Family{"StartupEntries", [] { return raisesAny(BS::getStartupEntries()); }},
        Family{"StartupEntryOff", [] { return notDone(BS::disableStartupEntry(runValueEntry())); }},
        Family{"StartupEntryOn", [] { return notDone(BS::enableStartupEntry(runValueEntry())); }},
        Family{"TimerSet",
               [] { return await(BS::setTimerResolutionRaw(5000)) ? Claim("set") : std::nullopt; }},
        Family{"TimerReset",
               [] { return await(BS::resetTimerResolutionRaw(5000)) ? Claim("reset") : std::nullopt; }},
        Family{"RestorePoint", [] { return notDone(BS::createRestorePoint(QStringLiteral("Vantrel"))); }}),
    caseName);

// ---------------------------------------------------------------- probes

INSTANTIATE_TEST_SUITE_P(
    Probes, RanNothing,
    ::testing::Values(
        Family{"RamUsage", [] { return raisesAny(BS::getRamUsage()); }},
        Family{"RamModules", [] { return raisesAny(BS::getRamModules()); }},
        Family{"CpuUsage", [] { return raisesAny(BS::getCpuUsage()); }},
        Family{"DiskUsage", [] { return raisesAny(BS::getDiskUsage()); }},
        Family{"NetworkInfo", [] { return raisesAny(BS::getNetworkInfo()); }},
        Family{"TopProcesses", [] { return raisesAny(BS::getTopMemoryProcesses()); }},
        Family{"PcConfig",
               [] {
                   // This operation reports failure as text inside its result, so no exception is
                   // awaited and the strings themselves are checked.
                   const PcConfigInfo pc = await(BS::getPcConfig());
                   // Each part says it could not be read; none may name a part.
                   for (const QString& part : {pc.motherboard, pc.cpu, pc.gpu})
                       if (!part.startsWith(QLatin1String("Lecture impossible")) &&
                           part != QLatin1String("Erreur"))
                           return Claim(text(part));
                   // Reached when all three parts carry one of the two failure texts, the first
                   // matched by its beginning, the second as a whole. An empty part does not pass:
                   // it matches neither, so it becomes a claim with an empty text. The texts are
                   // the ones the user sees, so a change of wording in the probe has to be made
                   // here too.
                   return Claim();
               }},
        Family{"ProcessCount", [] { return raisesAny(BS::getProcessCount()); }},
        Family{"Uptime", [] { return raisesAny(BS::getSystemUptime()); }},
        Family{"NetworkAdapters", [] { return raisesAny(BS::getResettableNetworkAdapters()); }},
        Family{"InstalledApps", [] { return raisesAny(BS::getInstalledApps()); }},
        Family{"InstalledDrivers", [] { return raisesAny(BS::getInstalledDrivers()); }},
        Family{"FirewallRead", [] { return raisesBool(BS::isWindowsFirewallEnabled()); }},
        Family{"Administrator", [] { return raisesBool(BS::isRunningAsAdmin()); }},
        Family{"GpuDetection",
               [] {
                   // "No adapter found" and "could not look" are different answers, and the result
                   // has to say the second. One that merely lists no adapter, without being
                   // unreadable, fails the row.
                   const NvidiaGpuSupportInfo gpu = await(BS::getNvidiaGpuSupport());
                   return gpu.unreadable() ? Claim()
                                           : Claim("no adapter read as " + text(gpu.primaryLabel()));
               }},
        Family{"WingetPresent", [] { return raisesBool(BS::isWingetAvailable()); }},
        Family{"WingetUpdates", [] { return raisesAny(BS::getWingetUpdates()); }},
        Family{"AppGone", [] { return raisesBool(BS::isAppActuallyGone(kApp)); }},
        Family{"Leftovers", [] { return raisesAny(BS::scanResidualFiles(kApp, {kApp})); }},
        Family{"RecycleBinSize", [] { return raisesAny(BS::getRecycleBinSize()); }},
        Family{"MonitorStop", [] { return raisesVoid(HwinfoService::stopBackground()); }},
        Family{"ProcessorClock",
               [] {
                   // The sample carries two readings, and one of them being set is enough for a
                   // claim, even if the other was left out.
                   const BenchmarkService::ClockSample clock = await(BenchmarkService::_readCpuGpuClock());
                   return clock.cpuMhz || clock.refreshHz ? Claim("a clock") : std::nullopt;
               }},
        Family{
            "GpuUtilisation",
            [] { return await(BenchmarkService::_readGpuUtilization()) ? Claim("a load") : std::nullopt; }},
        Family{"GpuCompute",
               [] {
                   // No score is told by a value of 0 or below, not by an exception. Any positive
                   // number would be a measurement of work that never ran.
                   const double score = await(BenchmarkService::_gpuComputeStress());
                   return score > 0 ? Claim(std::to_string(score)) : std::nullopt;
               }},
        Family{"NativeTemperatures",
               [] {
                   // An empty result is the "unknown" of this reading, and of the power reading in
                   // the next row. Neither row catches an exception, so both operations have to
                   // come back quietly when Windows gives them nothing.
                   return await(BS::_readTemperaturesFromNativeWindows()).isEmpty() ? Claim()
                                                                                    : Claim("temperatures");
               }},
        Family{"NativePower",
               [] { return await(BS::_readPowerFromNativeWindows()).isEmpty() ? Claim() : Claim("power"); }},
        Family{"Backup",
               [] {
                   // The service is called without an object, so what it holds outlives a single
                   // test. It is reset before use, so that this row does not start from what
                   // another one left.
                   BoostBackupService::reset();
                   // Set between the reset and initialize, so that the service opens its box under
                   // this test's home and not in one used before.
                   BoxStore::setHome(qEnvironmentVariable("USERPROFILE") + QStringLiteral("/boxes"));
                   await(BoostBackupService::initialize());
                   // The backup is asked for with no tweaks of its own, so all it could hold is
                   // what it reads from Windows, and those readings fail here.
                   const std::optional<BoostBackupEntry> entry =
                       await(BoostBackupService::createBackup(QStringLiteral("Avant"), {}));
                   Claim claim;
                   // Here the claim also serves to fail the row for too little: the record itself
                   // is due even though nothing could be read into it. What may not happen is that
                   // the record says it holds something.
                   if (!entry) {
                       claim = "no backup at all";  // the box was there: a record was due
                   } else if (!entry->holdsNothing() || entry->tweaksSaved || entry->hasRestorePoint) {
                       claim = "saved parts";
                   } else {
                       // An empty record must also restore as empty. The restore is tried for
                       // real, and a single part reported as confirmed is a claim, because no
                       // script ran that could have put it back.
                       const BoostBackupService::RestoreReport report =
                           await(BoostBackupService::restoreBackupReport(*entry));
                       if (report.confirmed > 0) claim = "restored " + std::to_string(report.confirmed);
                   }
                   // The branches store their claim and do not return at once, so that this reset
                   // runs after each of them and the next test finds the service empty.
                   BoostBackupService::reset();
                   return claim;
               }}),
    caseName);

// ---------------------------------------------------------------- maintenance

INSTANTIATE_TEST_SUITE_P(
    Maintenance, RanNothing,
    ::testing::Values(
        Family{"EmptyRecycleBin", [] { return raisesAny(BS::emptyRecycleBin()); }},
        Family{"FlushDnsCache", [] { return raisesAny(BS::flushDnsCache()); }},
        Family{"EventLogs", [] { return raisesAny(BS::clearOldEventLogs()); }},
        Family{"UpdateCache",
               [] {
                   // A Windows tree of the test's own: without one its place is unresolved and the
                   // cleaner fails before any script, which tests nothing here.
                   ScopedEnv env;
                   // Placed under the test's home, so that the cleaner works on this tree and not
                   // on the Windows folder of the machine.
                   env.set("VANTREL_WINDOWS_ROOT",
                           qEnvironmentVariable("USERPROFILE") + QStringLiteral("/root"));
                   QDir().mkpath(qEnvironmentVariable("USERPROFILE") +
                                 QStringLiteral("/root/Windows/SoftwareDistribution/Download"));
                   // raisesAny awaits the task to its end before it returns, and env is destroyed
                   // after that, so the variable holds for the whole cleaning. Handing the task
                   // out of the lambda to be awaited later would take the variable away under it.
                   return raisesAny(BS::clearUpdateCache());
               }},
        Family{"IconCache", [] { return raisesVoid(BS::clearIconCache()); }},
        Family{"FullCleanSteps",
               [] {
                   // Keeps the latest status for each label. A step may report several times, for
                   // instance as started and then as ended, and the later report overwrites the
                   // earlier, so what remains is how the step ended.
                   QHash<QString, QString> last;
                   await(BS::cleanAllJunkWithProgress(
                       false, [&last](int, int, const QString& label, const QString& status, qint64,
                                      const QString&) { last[label] = status; }));
                   // Just these two steps are judged; what the others report is stored but not
                   // looked at. The strings must equal the labels the cleaner reports, as they are
                   // the keys of the map.
                   for (const QString part :
                        {QStringLiteral("Corbeille"), QStringLiteral("Vidage du cache DNS")}) {
                       // A label that was never reported yields an empty text from value, which is
                       // not the error status, so a step that was renamed or skipped fails the row
                       // and does not slip by.
                       if (last.value(part) != QLatin1String(BS::kStepError))
                           return Claim(text(part) + ": " + text(last.value(part)));
                   }
                   return Claim();
               }},
        Family{"FreeMemory", [] { return raisesAny(BS::freeStandbyMemory()); }},
        Family{"DefenderScan", [] { return toolRun(BS::runDefenderQuickScan()); }},
        Family{"DefenderSignatures", [] { return toolRun(BS::updateDefenderSignatures()); }},
        Family{"OptimizeAllDrives", [] { return countsNothing(BS::optimizeAllDrives()); }},
        Family{"OptimizeDrive", [] { return toolRun(BS::optimizeDrive(QStringLiteral("C:"))); }},
        // The large-file search's stream: no end line and no Ok, so what it found is no whole answer.
        Family{"LargeFileSearch",
               [] {
                   // Filled through the callback by reference, so it has to live until the await
                   // below is over. The lines go through the same reader as in a real search,
                   // which sets done when it meets the end of the stream.
                   BS::LargeFileSearchState state;
                   BS::PsOptions options;
                   options.onLine = [&state](const QString& line) {
                       BS::_takeLargeFileLine(line, state);
                       return true;
                   };
                   const BS::PsResult run = await(
                       BS::runPowerShell(BS::_largeFileSearchScript(QStringLiteral("C:\\"), 1), options));
                   // Either sign alone would let a caller take the list for complete: a run that
                   // counts as ok, or an end line seen by the reader. Both must be absent.
                   return run.ok() || state.done ? Claim("searched to the end") : std::nullopt;
               }},
        Family{"DiskCheck", [] { return toolRun(BS::runDiskCheck()); }},
        Family{"SystemFileRepair", [] { return toolRun(BS::runSystemFileRepair()); }},
        Family{"FirewallOn", [] { return notDone(BS::setWindowsFirewallEnabled()); }},
        Family{"SecurityHardening", [] { return doesNothing(BS::applySecurityHardening()); }},
        Family{"BrokenShortcuts", [] { return countsNothing(BS::repairBrokenShortcuts()); }},
        Family{"PrivacyMaintenance", [] { return doesNothing(BS::applyPrivacyMaintenance()); }},
        Family{"AdapterDns",
               [] {
                   // This row and the next three judge a reset by its done flag alone, and none of
                   // them catches an exception: a reset that could not be confirmed has to be
                   // returned as a result with done false.
                   const BS::NetworkResetResult r =
                       await(BS::resetNetworkAdapterDns(QStringLiteral("Ethernet")));
                   return r.done ? Claim("reset") : std::nullopt;
               }},
        Family{"AdapterReset",
               [] {
                   const BS::NetworkResetResult r =
                       await(BS::resetNetworkAdapter(QStringLiteral("Ethernet")));
                   return r.done ? Claim("reset") : std::nullopt;
               }},
        Family{"TcpIpReset",
               [] {
                   const BS::NetworkResetResult r = await(BS::resetTcpIp());
                   return r.done ? Claim("reset") : std::nullopt;
               }},
        Family{"WinsockReset",
               [] {
                   const BS::NetworkResetResult r = await(BS::resetWinsock());
                   return r.done ? Claim("reset") : std::nullopt;
               }},
        Family{"FlushDns", [] { return raisesVoid(BS::flushDns()); }},
        Family{"WingetInstall",
               [] { return notDone(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"))); }},
        Family{"Uninstall", [] { return notDone(BS::launchUninstall(kApp)); }},
        Family{"WindowsUpdateDriver",
               [] {
                   // The id just has the shape of an update's identifier; no update needs to
                   // exist, as nothing looks it up here.
                   const DriverInstallResult r = await(
                       BS::_installViaWindowsUpdate(QStringLiteral("0a1b2c3d-0000-4000-8000-00000000abcd")));
                   return r.ok ? Claim(text(r.message)) : std::nullopt;
               }},
        Family{"NvidiaApply",
               [] {
                   // success must be false even though PowerShell ended with exit code 0. The
                   // message is quoted only when the preset is claimed as applied, to show what
                   // the user would have been told.
                   const NvidiaOptimizationResult r =
                       await(BS::applyNvidiaOptimization(NvidiaOptimizationPreset::performance));
                   return r.success ? Claim(text(r.message)) : std::nullopt;
               }},
        Family{"AmdApply",
               [] {
                   // Unlike the Nvidia row above, this one accepts an exception as well as a
                   // result without success, hence the try and the explicit Claim() in the
                   // handler.
                   try {
                       const AmdOptimizationResult r =
                           await(BS::applyAmdOptimization(AmdOptimizationPreset::performance));
                       return r.success ? Claim(text(r.message)) : std::nullopt;
                   } catch (const std::exception&) {
                       return Claim();
                   }
               }},
        Family{"PollingDriverRemoval",
               [] {
                   // The removal answers with a result, so ok has to be false; an exception is not
                   // caught and would fail the row.
                   const PollingApplyResult r = await(PollingRateService::uninstallDriver());
                   return r.ok ? Claim(text(r.message)) : std::nullopt;
               }},
        Family{"DriverInf",
               [] {
                   // A real file is written, so that the install cannot fail merely because the
                   // path leads nowhere. Its single section header is enough, since no installer
                   // ever reads it here.
                   const QString inf = QDir(QDir::tempPath()).filePath(QStringLiteral("pilote.inf"));
                   QFile file(inf);
                   if (file.open(QIODevice::WriteOnly)) file.write("[Version]\r\n");
                   // Closed before the install starts, so that the text is on disk and the file is
                   // no longer held open by the test.
                   file.close();
                   const DriverInstallResultInfo r = await(DriverScannerService::_installInf(inf));
                   return r.ok ? Claim(text(r.message)) : std::nullopt;
               }},
        Family{"IconExtraction",
               [] {
                   // The source program need not exist, as no script runs to open it. The row
                   // trusts the returned bool and does not look for the icon file itself.
                   const QString out = QDir(QDir::tempPath()).filePath(QStringLiteral("icon.png"));
                   return await(IconService::_extractWithPowerShell(QStringLiteral("C:\\Jeux\\jeu.exe"), out))
                              ? Claim("extracted")
                              : std::nullopt;
               }}),
    caseName);

// ---------------------------------------------------------------- verdicts

// A diagnosis of a PowerShell that ran nothing finds no problem and says it could not tell.
Claim noVerdict(const QString& problem) {
    // There is no try: a diagnosis has to come back as a result that can be shown, and one that
    // raises fails its row.
    const DiagnoseResult result = await(TroubleshootService::diagnose(problem));
    // Tested first, so a problem counts as a claim even when the result is also marked incomplete:
    // with no output to go on, there was nothing to find it in.
    if (result.hasProblem) return "problem found: " + text(result.summary);
    // Finding no problem is acceptable only with a reservation, either the incomplete flag or a
    // result that counts as a failed diagnosis. With hasProblem false and neither of these, the
    // user would read that all is well, so the row fails with "no problem" and the summary.
    if (!result.incomplete && !TroubleshootService::isDiagnoseFailure(result))
        return "no problem: " + text(result.summary);
    return std::nullopt;
}

// The strings passed to noVerdict are the problem keys the service knows; the row names are for
// the test output. A key that leads to no script fails on the call count, even if the service
// answers it with a failure.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, RanNothing,
    ::testing::Values(
        Family{"DiagnoseXbox", [] { return noVerdict(QStringLiteral("xbox_games")); }},
        Family{"DiagnoseSearch", [] { return noVerdict(QStringLiteral("search")); }},
        Family{"DiagnoseNetwork", [] { return noVerdict(QStringLiteral("network")); }},
        Family{"DiagnoseWindowsUpdate", [] { return noVerdict(QStringLiteral("windows_update")); }},
        Family{"DiagnosePrinter", [] { return noVerdict(QStringLiteral("printer")); }},
        Family{"DiagnoseController", [] { return noVerdict(QStringLiteral("controller")); }},
        Family{"DiagnoseBluetooth", [] { return noVerdict(QStringLiteral("bluetooth")); }},
        Family{"DiagnoseClipboard", [] { return noVerdict(QStringLiteral("clipboard")); }},
        Family{"DiagnoseNotifications", [] { return noVerdict(QStringLiteral("notifications")); }},
        Family{"DiagnoseLauncher", [] { return noVerdict(QStringLiteral("launcher")); }},
        Family{"DiagnoseSleep", [] { return noVerdict(QStringLiteral("sleep")); }},
        Family{"DiagnoseDefender", [] { return noVerdict(QStringLiteral("defender")); }},
        Family{"DiagnoseAudio", [] { return noVerdict(QStringLiteral("audio")); }},
        Family{"DiagnoseMicrophone", [] { return noVerdict(QStringLiteral("microphone")); }},
        Family{"DiagnoseTime", [] { return noVerdict(QStringLiteral("time")); }},
        Family{"RepairSearch",
               [] {
                   // The problem is made by hand because a diagnosis in this setting finds none,
                   // and the repair needs one to act on.
                   DiagnoseResult found;
                   found.hasProblem = true;
                   const QString said = await(TroubleshootService::fix(QStringLiteral("search"), found));
                   // fix answers with a sentence for the user, not with a flag, so the service's
                   // own test for failure sentences decides. Any other sentence is a claim that
                   // the repair worked, and is quoted.
                   return TroubleshootService::isFixFailure(said) ? Claim() : Claim(text(said));
               }},
        Family{"PlaybackDevices", [] { return raisesAny(TroubleshootService::listPlaybackDevices()); }},
        Family{"RecordingDevices", [] { return raisesAny(TroubleshootService::listRecordingDevices()); }},
        Family{"DefaultDevice",
               [] {
                   return notDone(TroubleshootService::setDefaultDevice(
                       QStringLiteral("{1a2b3c4d-0000-4000-8000-00000000abcd}"), false));
               }},
        Family{"TestSound", [] { return notDone(TroubleshootService::playTestSound()); }},
        Family{"Recording",
               [] {
                   // The result has two flags that could each state something, and the row passes
                   // when both are down. The recording is tested first because its path can be
                   // shown in the message.
                   const TroubleshootService::MicrophoneRecording recording =
                       await(TroubleshootService::recordMicrophone(
                           QStringLiteral("{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}")));
                   // Neither a recording nor a recorder said missing: nothing ran to say so.
                   if (recording.recorded()) return Claim("recorded " + text(recording.path));
                   return recording.noRecorder ? Claim("ffmpeg said missing") : Claim();
               }},
        Family{"ConflictScan",
               [] {
                   // The temporary service lives to the end of this statement, and the await is
                   // part of it, so the scan never outlasts its object. Splitting the call from
                   // the await would break that.
                   const ConflictScan scan = await(ConflictDetectionService().scan());
                   // An empty list of conflicts is not enough: it needs at least one failed
                   // reading beside it. A scan that returns neither would read as "no conflict on
                   // this PC" and fails as "0 conflicts, 0 failed readings".
                   return scan.failedReadings > 0 && scan.conflicts.isEmpty()
                              ? Claim()
                              : Claim(std::to_string(scan.conflicts.size()) + " conflicts, " +
                                      std::to_string(scan.failedReadings) + " failed readings");
               }},
        Family{"PriorOptimisation",
               [] {
                   // Same rule as for the scan above: no reasons, but failures to explain why. If
                   // the message says "0 reasons", it was the list of failures that was empty.
                   const PriorOptimizationVerdict verdict = await(ConflictDetectionService().quickCheck());
                   return !verdict.failures.isEmpty() && verdict.reasons.isEmpty()
                              ? Claim()
                              : Claim(std::to_string(verdict.reasons.size()) + " reasons");
               }},
        Family{"DriverScan",
               [] {
                   // The scan needs a progress callback, and this one ignores what it is told,
                   // since the row judges the final result alone.
                   const FullScanResult scan =
                       await(DriverScannerService::fullScan([](const QString&, double) {}));
                   // No packages found passes only together with an error. A failure that says "0
                   // packages" therefore means that the scan reported an empty driver list as if
                   // it had read it.
                   return !scan.errors.isEmpty() && scan.packages.isEmpty()
                              ? Claim()
                              : Claim(std::to_string(scan.packages.size()) + " packages");
               }}),
    caseName);

}  // namespace ran_nothing_families
}  // namespace vantrel::testing
