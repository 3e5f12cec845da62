#pragma once

#include "app/platform/process_launcher.h"
#include "app/screens/boost/boost_tab_registry.h"
#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/shared/power_plan_state.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/tabs/low_latency/low_latency_module.h"
#include "app/screens/boost/tabs/network/network_module.h"
#include "app/screens/boost/tabs/performance/performance_module.h"
#include "app/screens/boost/tabs/windows_settings/windows_settings_module.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/timer_engine.h"
#include "tests/support/accepted_writes.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/powershell_recording.h"
#include "tests/support/snack_recorder.h"
#include "tests/support/temp_home.h"

#include <QCoroSignal>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// The snack of a write whose PowerShell the fake launcher would not start: the start's cause included.
inline const QString kNotStartedSnack =
    QStringLiteral("Action non appliquée : PowerShell n'a pas pu être lancé (le programme est introuvable).");

// Holds chosen runs until the test opens its gate, so a test can act while a write is in flight (close
// the screen, look at the row). Everything else goes straight to the fake launcher.
class HoldingLauncher final : public ProcessLauncher {
public:
    explicit HoldingLauncher(FakeProcessLauncher& fake) : _fake(fake) { ProcessLauncher::install(this); }
    ~HoldingLauncher() override { ProcessLauncher::install(&_fake); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        if (hold) {
            ++held;
            Gate* gate = &release;
            co_await qCoro(gate, &Gate::opened);
        }
        co_return co_await _fake.run(program, arguments, options);
    }
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override {
        return _fake.startDetached(program, arguments, workingDirectory);
    }

    bool hold = false;
    int held = 0;
    Gate release;

private:
    FakeProcessLauncher& _fake;
};

// The timer engine with a companion program the test plays: whether it is installed, what it replies,
// whether it keeps running. The preference file is the real one (under the test's APPDATA).
class FakeTimerEngine final : public TimerEngine {
public:
    QCoro::Task<TimerResolutionInfo> getTimerResolutionInfo() override {
        const BoostService::TimerAttempt read = co_await readTimerResolution();
        co_return read.reading.value_or(TimerResolutionInfo{});
    }
    QCoro::Task<BoostService::TimerAttempt> readTimerResolution() override {
        calls << QStringLiteral("read");
        BoostService::TimerAttempt answer;
        if (readFailure.isEmpty())
            answer.reading = reading;
        else
            answer.failure = readFailure;
        co_return answer;
    }
    QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionPersistent(int resolution) override {
        const BoostService::TimerAttempt request = co_await requestTimerResolutionPersistent(resolution);
        co_return request.reading;
    }
    QCoro::Task<BoostService::TimerAttempt> requestTimerResolutionPersistent(int resolution) override {
        calls << QStringLiteral("start %1").arg(resolution);
        if (raiseOnStart) throw std::runtime_error("powershell could not start");
        Gate* gate = holdStart;
        if (gate) co_await qCoro(gate, &Gate::opened);
        active = companionInstalled && companionStarts;
        BoostService::TimerAttempt answer;
        if (!companionInstalled) {
            answer.reading = oneShotReading;  // the PowerShell fallback's reading
            if (!oneShotReading) answer.failure = oneShotFailure;
        } else if (companionStarts && companionReplies) {
            TimerResolutionInfo achieved = reading;
            achieved.current = resolution;
            achieved.globalTimerActive = globalTimer;
            answer.reading = achieved;
        } else {
            answer.failure = companionStarts ? silenceFailure : startFailure;
        }
        co_return answer;
    }
    QCoro::Task<TimerResolutionInfo> stopTimerResolutionPersistent() override {
        calls << QStringLiteral("stop");
        active = false;
        TimerResolutionInfo copy = afterStop.value_or(reading);
        co_return copy;
    }
    bool isTimerBoostActive() const override { return active; }
    bool timerCompanionInstalled() const override { return companionInstalled; }
    QCoro::Task<bool> enableStartAtLogon() override {
        calls << QStringLiteral("logon");
        co_return logonTaskMade;
    }
    bool logonTaskMade = true;

    TimerResolutionInfo reading{156250, 5000, 156250, std::nullopt};
    std::optional<TimerResolutionInfo> afterStop;
    std::optional<TimerResolutionInfo> oneShotReading{TimerResolutionInfo{156250, 5000, 5000, std::nullopt}};
    // What the engine says when a reading or a request gives nothing (no failure to read: `reading`).
    QString readFailure;
    QString oneShotFailure = QStringLiteral("NtSetTimerResolution : -1073741790");
    QString startFailure = QStringLiteral("VantrelTimerBoost.exe n'a pas pu être lancé : Accès refusé");
    QString silenceFailure = QStringLiteral("VantrelTimerBoost.exe n'a pas répondu");
    bool companionInstalled = true;
    bool companionStarts = true;
    bool companionReplies = true;
    std::optional<bool> globalTimer = false;
    bool active = false;
    bool raiseOnStart = false;
    Gate* holdStart = nullptr;
    QStringList calls;
};

// A boost screen whose tabs 5, 6, 9, 10, 11 and 17 are the real modules, over the PowerShell recorder
// (every run; elevated runs answer "OK" unless told otherwise), a fake timer engine and a home of its own.
class TweakTabsTest : public BoostScreenTest, protected detail::HomeHolder, public PowerShellRecorder {
protected:
    TweakTabsTest() {
        tabModules = {
            [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                return std::make_unique<boosttabs::PerformanceModule>(c, timerEngine);
            },
            boosttabs::makeNetworkModule,
            boosttabs::makeWindowsSettingsModule,
            [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                return std::make_unique<boosttabs::LowLatencyModule>(c, timerEngine);
            },
        };
    }

    // Plausible answers to every reading of the six tabs (newest rule first, so the narrow needles come
    // after the broad ones).
    void answerLoadedReadings() {
        fake.onScript(QStringLiteral("powercfg /getactivescheme"),
                      "GUID du mode de gestion de l'alimentation : 381b4222-f694-41f0-9685-ff5bb260df2e  "
                      "(Vantrel Performance)");
        fake.onScript(QStringLiteral("AutoGameModeEnabled"), "1");
        fake.onScript(QStringLiteral("GlobalUserDisabled"), "1");
        fake.onScript(QStringLiteral("EnableTransparency"), "1");
        fake.onScript(QStringLiteral("MinAnimate"), "0,0");
        fake.onScript(QStringLiteral("MSISupported"), "0");
        fake.onScript(QStringLiteral("AppCaptureEnabled"), "1");
        fake.onScript(QStringLiteral("ACSettingIndex"), "1");
        fake.onScript(QStringLiteral("WorkingSet64 -Descending"),
                      "Cyberpunk2077|||5798205849|||2\nchrome|||1288490188|||1\nDiscord|||498073600|||3\n"
                      "MsMpEng - un nom de processus bien trop long pour tenir sur la ligne|||287309824|||4\n"
                      "explorer|||145752064|||5\n");
        fake.onScript(QStringLiteral("Get-NetIPConfiguration"),
                      "ip=192.168.1.42\ngateway=192.168.1.1\ndns=1.1.1.1\nadapter=Ethernet\n");
        fake.onScript(QStringLiteral("NetworkThrottlingIndex"), "10");
        fake.onScript(QStringLiteral("SubscribedContent-338389Enabled"), "0");
        fake.onScript(QStringLiteral("EnableClipboardHistory"), "1");
        fake.onScript(QStringLiteral("EnableCloudClipboard"), "0");
        fake.onScript(QStringLiteral("Get-VantrelEnabled"), startupListing());
        fake.onScript(QStringLiteral("Get-Service -Name $n -ErrorAction Stop"), servicesAnswer());
        // Telemetry's reading looks its service up as the services tab does.
        fake.onScript(QStringLiteral("$n = 'DiagTrack'"), "0");
        acceptWrites();
    }
    // Windows accepts every value a direct write asks for (after the readings, whose needles a write
    // script holds too).
    void acceptWrites() {
        fake.onScript(QStringLiteral("'PARTS|||'"),
                      [](const FakeProcessLauncher::Call& c) { return output(acceptedParts(c.body())); });
    }
    // One record per catalogue service: these run, the others are stopped.
    static QByteArray servicesAnswer(const QStringList& unread = {}) {
        const QStringList running = {QStringLiteral("SysMain"),    QStringLiteral("WSearch"),
                                     QStringLiteral("DiagTrack"),  QStringLiteral("Spooler"),
                                     QStringLiteral("XboxGipSvc"), QStringLiteral("Themes"),
                                     QStringLiteral("bthserv")};
        QString out;
        for (const WindowsFeatureInfo& row : BoostService::getToggleableFeatures()) {
            const QString& name = row.serviceName;
            if (unread.contains(name)) continue;
            out += QStringLiteral("SERVICE|||") + name + QStringLiteral("|||") +
                   (running.contains(name) ? QStringLiteral("Running") : QStringLiteral("Stopped")) +
                   QStringLiteral("\r\n");
        }
        return out.toUtf8();
    }
    static QByteArray startupListing() {
        return R"([
 {"Name":"Discord","Command":"\"C:\\Users\\Lea\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe","Location":"Utilisateur","Enabled":true,"CanToggle":true,"RunKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run","TaskScopedId":""},
 {"Name":"Steam","Command":"\"C:\\Program Files (x86)\\Steam\\steam.exe\" -silent","Location":"Utilisateur","Enabled":true,"CanToggle":true,"RunKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run","TaskScopedId":""},
 {"Name":"OneDrive","Command":"C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe /background","Location":"Utilisateur","Enabled":false,"CanToggle":true,"RunKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run","TaskScopedId":""},
 {"Name":"Logitech G HUB","Command":"C:\\Program Files\\LGHUB\\lghub.exe","Location":"Application","Enabled":true,"CanToggle":true,"RunKeyPath":"","ApprovedKeyPath":"","TaskScopedId":"\\|||Logitech G HUB"},
 {"Name":"Notes","Command":"C:\\Users\\Lea\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Notes.lnk","Location":"Dossier utilisateur","Enabled":true,"CanToggle":true,"RunKeyPath":"","ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder","TaskScopedId":"|||Notes.lnk"},
 {"Name":"Backup","Command":"C:\\Scripts\\backup.bat","Location":"Utilisateur","Enabled":false,"CanToggle":true,"RunKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run","ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run","TaskScopedId":""},
 {"Name":"GoogleUpdateTaskMachineUA","Command":"C:\\Program Files (x86)\\Google\\Update\\GoogleUpdate.exe /ua","Location":"Application","Enabled":true,"CanToggle":true,"RunKeyPath":"","ApprovedKeyPath":"","TaskScopedId":"\\|||GoogleUpdateTaskMachineUA"}
])";
    }

    template <typename T>
    T& module(int tabId) {
        return *qobject_cast<T*>(screen->tabs().owner(tabId));
    }
    boosttabs::PerformanceModule& performance() {
        return module<boosttabs::PerformanceModule>(kPerformanceTab);
    }
    boosttabs::NetworkModule& network() { return module<boosttabs::NetworkModule>(kNetworkTab); }
    boosttabs::WindowsSettingsModule& settings() {
        return module<boosttabs::WindowsSettingsModule>(kStartupTab);
    }
    boosttabs::LowLatencyModule& lowLatency() { return module<boosttabs::LowLatencyModule>(kLowLatencyTab); }
    template <typename T>
    T& sharedState() {
        return screen->tabs().shared().get<T>();
    }

    // A screen whose background warm-up does not come during the test, for tests that count the
    // runs of one load (on a slow machine the warm-up's 700 ms can pass inside the test).
    BoostScreen& openWithoutWarmUp() {
        BoostScreen::Args args;
        args.warmUpDelay = std::chrono::hours(1);
        return open(std::move(args));
    }

    // Shows a tab's view without its hooks (no warning, no load).
    QWidget* show(int tabId) {
        screen->setCurrentTabDirect(tabId);
        settle();
        return screen.get();
    }
    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }

    FakeTimerEngine timerEngine;
};

}  // namespace vantrel::testing
