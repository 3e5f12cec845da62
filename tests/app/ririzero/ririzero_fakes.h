/*
 * Stands in for Windows and for the boost screen, so that a run can be driven without touching the
 * machine. The table of operations built by services() points back into one fake object, where
 * nearly every call passes through answer(), which logs it, waits if told to, then fails or hands
 * back its value. Writes change the shared values map only after that step, so a later reading
 * sees what an earlier write left. A test therefore sets values, failures and gates first, starts
 * the run, then reads the log. The link half keeps what the run reports to the screen.
 */
#pragma once

#include "app/screens/boost/tabs/ririzero/ririzero_run.h"
#include "app/services/boost/confirmed_parts.h"
#include "tests/support/boost_fakes.h"

#include <QCoroSignal>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <exception>
#include <ostream>
#include <stdexcept>

// Texts in failure messages as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel::testing {

using boosttabs::RirIzeroRestoreReport;
using boosttabs::RirIzeroScreenLink;
using boosttabs::RirIzeroServices;
using boosttabs::RirIzeroTimings;

// Windows as the one-click routine sees it: every operation answers from `values`, is logged in
// `calls` (with its argument), and may be made to raise (`failing`), to be declined (`declined`, for
// the writes that report whether Windows confirmed them) or to wait for a gate (`holds`).
class FakeRirIzeroWindows {
public:
    // Filled at the moment of the call, so operations that later fail, are declined or are still
    // waiting appear here too. answer() also counts earlier calls from this list: clearing it
    // restarts the count used by failingFrom.
    QStringList calls;
    // Keys are setting names, not operation names. A key that is absent reads as an invalid
    // QVariant, hence false, 0 or an empty list, which is why optional keys such as
    // "privacyFailed" and "driversUnread" need no entry here.
    QMap<QString, QVariant> values = {
        {"admin", true},
        {"plan", "Équilibré"},
        {"planGuid", "381b4222-f694-41f0-9685-ff5bb260df2e"},
        {"tipsDisabled", false},
        {"gameMode", false},
        {"bgApps", true},
        {"throttlingDisabled", false},
        {"visual", 0},
        {"transparency", true},
        {"animations", true},
        {"gameDvr", true},
        {"msi", false},
        {"coreParking", true},
        {"diagTrack", true},
        {"companion", true},
        {"companionInstalled", true},
        {"logonTask", true},
        {"privacy",
         QStringList{"Télémétrie Microsoft (DiagTrack)", "Suggestions Windows", "Presse-papiers cloud"}},
        {"junk", 0},
        {"shortcuts", 2},
        {"updateCache", 0},
        {"defender", "OK"},
        {"firewall", true},
        {"drivers", 0},
        {"hardening", QStringList{"Pare-feu Windows", "Registre à distance"}},
        {"sfc", "Windows Resource Protection did not find any integrity violations."},
        {"chkdsk", "Windows has scanned the file system and found no problems."},
        {"drives", 1},
        {"recycle", 0},
        {"browsers", 0},
        {"thumbs", 0},
        {"quickScan", "OK"},
    };
    // Answered as it stands. Applying the plan does not change values["plan"] or
    // values["planGuid"], so a test that reads the plan back afterwards must set those itself.
    BoostService::VantrelPlanResult planResult = appliedPlan();
    // What a reading answers, while timerResult is what a request answers. By default they differ
    // only in the third number, 156250 against 10000, and a request never copies its result here,
    // so a reading made after it still gives 156250.
    TimerResolutionInfo timer{5000, 156250, 156250, true};
    std::optional<TimerResolutionInfo> timerResult = TimerResolutionInfo{5000, 156250, 10000, true};
    // Why a reading or a request gave none, as the timer engine says it.
    QString timerFailure;
    // Starts empty, and is then whatever the last saveTimerResolutionPref call left, or what the
    // test put there.
    std::optional<std::pair<int, bool>> timerPref;
    // Holds names without arguments: "setGameMode" fails both setGameMode(true) and
    // setGameMode(false), while an entry "setGameMode(true)" would match nothing. The same goes
    // for failingFrom, raising, declined, partlyRefused and holds.
    QSet<QString> failing;
    // Operations that answer this many calls, then fail every later one.
    QMap<QString, int> failingFrom;
    // What a failing operation raises instead of its generic error.
    QMap<QString, std::exception_ptr> raising;
    // Looked up only by write(). Operations built on plain() return no value to decline, so naming
    // setGameMode here has no effect, whereas setMsiMode would answer false.
    QSet<QString> declined;
    // Tool runs that fail while their output reads like a success.
    QSet<QString> failedTools;
    // The gates belong to the test and must outlive the calls waiting on them. A call waits for
    // the next opened signal after it arrives, so opening a gate beforehand does not let it
    // through.
    QMap<QString, Gate*> holds;
    // The firewall write's effect on the next reading.
    bool firewallTurnsOn = true;
    QList<BoostBackupEntry> backups;
    // Empty by default, so createBackup answers no entry until a test sets one. A created entry is
    // not added to backups either: listBackups keeps answering the list the test gave.
    std::optional<BoostBackupEntry> createdBackup;
    RirIzeroRestoreReport restoreReport{QStringLiteral("Registre restauré"), 1, 0};

    // Each function captures this, so the fake must stay alive, at the same address, for as long
    // as the returned table or a task started from it is in use.
    RirIzeroServices services() {
        RirIzeroServices o;
        o.isRunningAsAdmin = [this] { return answer<bool>("isRunningAsAdmin", values["admin"].toBool()); };
        o.getCurrentPowerPlan = [this] {
            return answer<QString>("getCurrentPowerPlan", values["plan"].toString());
        };
        o.getCurrentPowerPlanGuid = [this] {
            return answer<QString>("getCurrentPowerPlanGuid", values["planGuid"].toString());
        };
        o.setVantrelPerformancePlan = [this] {
            return answer<BoostService::VantrelPlanResult>("setVantrelPerformancePlan", planResult);
        };
        // The empty key means the call is logged and confirmed but no stored value changes, so the
        // plan readings stay as they were.
        o.setPowerPlanByGuid = [this](QString guid) {
            return write("setPowerPlanByGuid(" + guid + ")", "", {});
        };
        // Changes the plan name only; values["planGuid"] keeps its earlier value.
        o.setBalancedPlan = [this] {
            return plain("setBalancedPlan", "plan", QStringLiteral("Utilisation normale"));
        };
        // The stored flag is the opposite of the setter's argument: setWindowsTipsEnabled(true)
        // stores tipsDisabled = false, hence the negation in the setter.
        o.areWindowsTipsDisabled = [this] { return read("areWindowsTipsDisabled", "tipsDisabled"); };
        o.setWindowsTipsEnabled = [this](bool on) {
            return plain(named("setWindowsTipsEnabled", on), "tipsDisabled", !on);
        };
        o.isGameModeEnabled = [this] { return read("isGameModeEnabled", "gameMode"); };
        o.setGameMode = [this](bool on) { return plain(named("setGameMode", on), "gameMode", on); };
        o.areBackgroundAppsEnabled = [this] { return read("areBackgroundAppsEnabled", "bgApps"); };
        o.setBackgroundApps = [this](bool on) { return plain(named("setBackgroundApps", on), "bgApps", on); };
        o.isNetworkThrottlingDisabled = [this] {
            return read("isNetworkThrottlingDisabled", "throttlingDisabled");
        };
        // Here the argument already means "disabled", so it is stored without negation, and a
        // logged setNetworkThrottling(true) is the call that turns throttling off.
        o.setNetworkThrottling = [this](bool off) {
            return write(named("setNetworkThrottling", off), "throttlingDisabled", off);
        };
        o.getVisualEffectsSetting = [this] {
            return answer<int>("getVisualEffectsSetting", values["visual"].toInt());
        };
        o.setVisualEffectsPerformance = [this] { return plain("setVisualEffectsPerformance", "visual", 2); };
        o.setVisualEffectsByValue = [this](int v) {
            return plain("setVisualEffectsByValue(" + QString::number(v) + ")", "visual", v);
        };
        o.isTransparencyEnabled = [this] { return read("isTransparencyEnabled", "transparency"); };
        o.setTransparency = [this](bool on) {
            return plain(named("setTransparency", on), "transparency", on);
        };
        o.isAnimationEnabled = [this] { return read("isAnimationEnabled", "animations"); };
        o.setAnimation = [this](bool on) { return plain(named("setAnimation", on), "animations", on); };
        o.isGameDvrEnabled = [this] { return read("isGameDvrEnabled", "gameDvr"); };
        o.setGameDvr = [this](bool on) { return plain(named("setGameDvr", on), "gameDvr", on); };
        o.isMsiModeEnabled = [this] { return read("isMsiModeEnabled", "msi"); };
        o.setMsiMode = [this](bool on) { return write(named("setMsiMode", on), "msi", on); };
        o.isCoreParkingEnabled = [this] { return read("isCoreParkingEnabled", "coreParking"); };
        o.setCoreParking = [this](bool on) { return write(named("setCoreParking", on), "coreParking", on); };
        o.isDiagTrackEnabled = [this] { return read("isDiagTrackEnabled", "diagTrack"); };
        o.setDiagTrack = [this](bool on) { return write(named("setDiagTrack", on), "diagTrack", on); };

        // Logged as getTimerResolutionInfo, not under the member's name, so failing, holds and the
        // others must use that key. An unavailable timer becomes an empty attempt carrying
        // timerFailure.
        o.readTimerResolution = [this] {
            return answer<BoostService::TimerAttempt>(
                "getTimerResolutionInfo", timer.isAvailable()
                                              ? BoostService::TimerAttempt{timer}
                                              : BoostService::TimerAttempt{std::nullopt, timerFailure});
        };
        // Its key is setTimerResolutionPersistent, again different from the member's name.
        // Clearing timerResult gives a request that returns normally with no resolution and
        // timerFailure as the reason, as opposed to failing, which throws.
        o.requestTimerResolutionPersistent = [this](int r) {
            return answer<BoostService::TimerAttempt>(
                "setTimerResolutionPersistent(" + QString::number(r) + ")",
                timerResult ? BoostService::TimerAttempt{timerResult}
                            : BoostService::TimerAttempt{std::nullopt, timerFailure});
        };
        o.stopTimerResolutionPersistent = [this] {
            return answer<TimerResolutionInfo>("stopTimerResolutionPersistent", timer);
        };
        o.setTimerResolutionRaw = [this](int r) {
            return answer<std::optional<TimerResolutionInfo>>(
                "setTimerResolutionRaw(" + QString::number(r) + ")", timerResult);
        };
        o.resetTimerResolutionRaw = [this](int r) {
            return answer<std::optional<TimerResolutionInfo>>(
                "resetTimerResolutionRaw(" + QString::number(r) + ")", timerResult);
        };
        // The preference is stored before the logged call, so timerPref already has the new value
        // while a gate holds the call, and keeps it if the call then fails. An empty period clears
        // it and is logged as "none".
        o.saveTimerResolutionPref = [this](std::optional<int> r, bool permanent) {
            timerPref = r ? std::optional(std::make_pair(*r, permanent)) : std::nullopt;
            return plain(QStringLiteral("saveTimerResolutionPref(%1,%2)")
                             .arg(r ? QString::number(*r) : QStringLiteral("none"))
                             .arg(permanent),
                         "", 0);
        };
        o.loadTimerPref = [this] {
            return answer<std::optional<std::pair<int, bool>>>("loadTimerPref", timerPref);
        };
        // This and timerCompanionInstalled are plain synchronous answers: they are not logged, and
        // neither failing nor holds can reach them.
        o.isTimerBoostActive = [this] { return values["companion"].toBool(); };
        o.timerCompanionInstalled = [this] { return values["companionInstalled"].toBool(); };
        o.enableStartAtLogon = [this] { return read("enableStartAtLogon", "logonTask"); };

        o.applyPrivacyMaintenance = [this] { return actions("applyPrivacyMaintenance", "privacy"); };
        o.cleanMaintenanceJunk = [this] { return freed("cleanMaintenanceJunk", "junk"); };
        o.repairBrokenShortcuts = [this] { return number("repairBrokenShortcuts", "shortcuts"); };
        o.clearUpdateCache = [this] { return freed("clearUpdateCache", "updateCache"); };
        o.updateDefenderSignatures = [this] { return tool("updateDefenderSignatures", "defender", true); };
        o.isWindowsFirewallEnabled = [this] { return read("isWindowsFirewallEnabled", "firewall"); };
        // With firewallTurnsOn false the key is empty: the write still answers true, but the next
        // isWindowsFirewallEnabled gives the old state. That lets a test tell a confirmed write
        // from a setting that really changed.
        o.setWindowsFirewallEnabled = [this] {
            return write("setWindowsFirewallEnabled", firewallTurnsOn ? "firewall" : "", true);
        };
        o.checkAllDriverUpdates = [this] { return driverRows(); };
        o.applySecurityHardening = [this] { return actions("applySecurityHardening", "hardening"); };
        o.runSystemFileRepair = [this] { return tool("runSystemFileRepair", "sfc"); };
        o.runDiskCheck = [this] { return tool("runDiskCheck", "chkdsk"); };
        o.optimizeAllDrives = [this] { return number("optimizeAllDrives", "drives"); };
        o.emptyRecycleBin = [this] { return freed("emptyRecycleBin", "recycle"); };
        o.clearBrowserCaches = [this] { return freed("clearBrowserCaches", "browsers"); };
        o.clearThumbnailCache = [this] { return freed("clearThumbnailCache", "thumbs"); };
        o.flushDns = [this] { return plain("flushDns", "", 0); };
        o.runDefenderQuickScan = [this] { return tool("runDefenderQuickScan", "quickScan", true); };
        o.clearIconCache = [this] { return plain("clearIconCache", "", 0); };

        // The second argument is dropped and does not appear in the log; only the label does.
        o.createBackup = [this](QString label, QString) {
            return answer<std::optional<BoostBackupEntry>>("createBackup(" + label + ")", createdBackup);
        };
        o.listBackups = [this] { return answer<QList<BoostBackupEntry>>("listBackups", backups); };
        // Logged by entry id. The entry is not looked up in backups, and values are not rolled
        // back: the prepared report is the whole effect.
        o.restoreBackup = [this](BoostBackupEntry entry) {
            return answer<RirIzeroRestoreReport>("restoreBackup(" + entry.id + ")", restoreReport);
        };
        return o;
    }

    static BoostService::VantrelPlanResult appliedPlan() {
        BoostService::VantrelPlanResult plan;
        plan.outcome = BoostService::VantrelPlanResult::Outcome::Applied;
        plan.planId = QStringLiteral("5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d");
        return plan;
    }
    // Settings whose write Windows refuses in part (the first of their values written, the other not).
    QSet<QString> partlyRefused;

    // Only the calls whose name starts with one of the prefixes, in order.
    QStringList callsStartingWith(const QStringList& prefixes) const {
        QStringList out;
        for (const QString& c : calls) {
            for (const QString& p : prefixes) {
                // One match is enough. Without the break, a call matching two prefixes, such as
                // "set" and "setGame" for setGameMode(true), would be listed twice.
                if (c.startsWith(p)) {
                    out << c;
                    break;
                }
            }
        }
        return out;
    }

    // Both parameters are taken by value because the coroutine may be suspended on a gate long
    // after the caller's temporaries are gone. It also means the answer is fixed at the time of
    // the call, not when the gate opens.
    template <typename T>
    QCoro::Task<T> answer(QString name, T value) {
        const QString base = name.section('(', 0, 0);
        // Counted before the call is appended, so the first call sees 0. With failingFrom at 2,
        // calls seeing 0 and 1 answer, and the third, seeing 2, fails, as do those after it; at 0
        // even the first fails.
        const auto calledBefore = std::count_if(calls.cbegin(), calls.cend(), [&base](const QString& call) {
            return call.section('(', 0, 0) == base;
        });
        // Logged before the wait, so a test can see that a held operation has been reached while
        // it is still pending.
        calls << name;
        // value() gives a null pointer for a name without a gate, and unlike operator[] adds no
        // entry to the map.
        if (Gate* gate = holds.value(base)) co_await qCoro(gate, &Gate::opened);
        // Checked after the gate, so a test can hold a call, mark it as failing, then open the
        // gate and have that same call fail.
        if (failing.contains(base) || (failingFrom.contains(base) && calledBefore >= failingFrom[base])) {
            // An entry in raising only chooses the exception; alone it makes nothing fail. The
            // name must also be in failing, or have reached its failingFrom limit.
            if (raising.contains(base)) std::rethrow_exception(raising[base]);
            throw std::runtime_error(QString(base + QStringLiteral(" a échoué")).toStdString());
        }
        co_return value;
    }

private:
    // Builds the logged form, such as "setGameMode(true)". The parenthesis matters: everything
    // before the first one is the name used for lookups.
    static QString named(const char* name, bool value) {
        return QString::fromLatin1(name) + (value ? "(true)" : "(false)");
    }
    // The value is read before answer() may wait, so a held reading gives the state at the time it
    // was asked, even if a write finishes in between.
    QCoro::Task<bool> read(QString name, QString key) {
        const bool value = values[key].toBool();
        co_return co_await answer<bool>(name, value);
    }
    // A part of the write that Windows refused: the setting's first value stays written.
    void refusePart(const QString& name) const {
        const QString base = name.section('(', 0, 0);
        if (partlyRefused.contains(base))
            throw BoostService::SettingWriteError(base, {QStringLiteral("première valeur")},
                                                  {QStringLiteral("seconde valeur")}, {});
    }
    // A write that reports nothing: it either returns or throws. The value is stored last, so a
    // call that fails or is refused in part leaves the map unchanged for the next reading.
    QCoro::Task<> plain(QString name, QString key, QVariant value) {
        co_await answer<bool>(name, true);
        refusePart(name);
        if (!key.isEmpty()) values[key] = value;
    }
    QCoro::Task<bool> write(QString name, QString key, QVariant value) {
        // Decided when the call starts, before any gate, so adding a name to declined while its
        // call is held affects only later calls.
        const bool declinedNow = declined.contains(name.section('(', 0, 0));
        co_await answer<bool>(name, true);
        // Comes before the declined answer: a name in both partlyRefused and declined throws
        // instead of answering false.
        refusePart(name);
        if (declinedNow) co_return false;
        if (!key.isEmpty()) values[key] = value;
        co_return true;
    }
    QCoro::Task<int> number(QString name, QString key) {
        const int value = values[key].toInt();
        co_return co_await answer<int>(name, value);
    }
    // A bundle of actions: values[key] lists those done, values[key + "Failed"] those refused.
    QCoro::Task<BoostService::UpkeepActions> actions(QString name, QString key) {
        // For applyPrivacyMaintenance the keys are "privacy" and "privacyFailed". Setting the
        // second does not remove anything from the first, so a test moving an action to the
        // refused list must edit both.
        const BoostService::UpkeepActions value{values[key].toStringList(),
                                                values[key + QStringLiteral("Failed")].toStringList()};
        co_return co_await answer<BoostService::UpkeepActions>(name, value);
    }
    QCoro::Task<QString> text(QString name, QString key) {
        const QString value = values[key].toString();
        co_return co_await answer<QString>(name, value);
    }
    // A tool run: a value that starts with "ERROR:" (its NULs dropped) is a failed run with the rest
    // as its reason; an empty Defender answer is a run that said nothing; a name in failedTools fails
    // whatever its value prints; anything else succeeded.
    QCoro::Task<ToolRun> tool(QString name, QString key, bool answers = false) {
        ToolRun run;
        run.output = values[key].toString();
        // Only this copy is stripped, for the checks below; run.output keeps its NULs so the
        // caller receives the raw text.
        const QString plainText = QString(run.output).remove(QChar(u'\0')).trimmed();
        const bool failed = plainText.startsWith(QLatin1String("ERROR:"));
        // Only the two Defender runs pass answers = true. For the others, sfc and chkdsk included,
        // an empty output still counts as a success.
        run.ok = !failedTools.contains(name) && !failed && !(answers && plainText.isEmpty());
        // "ERROR: access denied" gives the reason "access denied", 6 being the length of the
        // prefix. A run failed through failedTools with ordinary output gets "refus", and one that
        // failed with no output keeps its error untouched, as nothing was said.
        if (failed)
            run.error = plainText.mid(6).trimmed();
        else if (!run.ok && !plainText.isEmpty())
            run.error = QStringLiteral("refus");
        co_return co_await answer<ToolRun>(name, run);
    }
    // The stored number is a count of bytes, read as 64 bits so that sizes beyond 2 GB can be
    // given.
    QCoro::Task<BoostResult> freed(QString name, QString key) {
        BoostResult result;
        result.freedBytes = values[key].toLongLong();
        co_return co_await answer<BoostResult>(name, result);
    }
    // values["driversUnread"]: how many sources the analysis could not read.
    QCoro::Task<BoostService::DriverAnalysis> driverRows() {
        BoostService::DriverAnalysis analysis;
        // Only the number of rows is meaningful: 3 in values["drivers"] gives three default-built
        // entries.
        analysis.rows = QList<DriverUpdateInfo>(values["drivers"].toInt());
        // Numbered from 1: a value of 2 gives "Source 1 : illisible" and "Source 2 : illisible".
        // Rows and unread sources are independent, so an analysis can have both.
        for (int i = 0; i < values["driversUnread"].toInt(); ++i)
            analysis.unreadSources << QStringLiteral("Source %1 : illisible").arg(i + 1);
        co_return co_await answer<BoostService::DriverAnalysis>(QStringLiteral("checkAllDriverUpdates"),
                                                                analysis);
    }
};

// The boost screen a run reports to: records the snacks, reloads and timer and plan writes.
class FakeRirIzeroLink final : public RirIzeroScreenLink {
public:
    // Both timer fields are what the run reads back through the getters, so a test may preset
    // them, and each setter replaces them.
    std::optional<TimerResolutionInfo> info;
    std::optional<int> applied;
    QStringList snacks;
    QStringList failures;
    // Keeps timer, plan and reload notices in one list so their relative order can be checked.
    // Snacks are not in it, so their order against these events is not recorded.
    QStringList events;

    std::optional<TimerResolutionInfo> timerInfo() const override { return info; }
    std::optional<int> appliedTimerResolution() const override { return applied; }
    // The event carries no value; the latest one is in info. The applied period below is
    // different, logged as "applied=10000" or "applied=none".
    void setTimerInfo(std::optional<TimerResolutionInfo> value) override {
        info = value;
        events << QStringLiteral("timerInfo");
    }
    void setAppliedTimerResolution(std::optional<int> period) override {
        applied = period;
        events
            << QStringLiteral("applied=%1").arg(period ? QString::number(*period) : QStringLiteral("none"));
    }
    void setCurrentPowerPlan(QString name) override { events << QStringLiteral("plan=") + name; }
    void setPowerPlanUnread(ReadFailure why) override { events << QStringLiteral("planUnread=") + why.why; }
    void snack(const QString& text) override { snacks << text; }
    // Failures are snacks too, in the error colour: both lists hold them.
    void snackFailure(const QString& text) override {
        snacks << text;
        failures << text;
    }
    void reloadTweakTabs() override { events << QStringLiteral("reload"); }
};

// A run whose waits are short.
inline RirIzeroTimings shortRirIzeroTimings() {
    // Fields not set here keep their defaults. Eight polls of 5 ms make a nominal grace of 40 ms,
    // so a test that cancels a stuck step does not wait long.
    RirIzeroTimings t;
    t.cancelPoll = std::chrono::milliseconds(5);
    t.cancelGracePolls = 8;
    t.softwareHealthLimit = std::chrono::milliseconds(100);
    return t;
}

}  // namespace vantrel::testing
