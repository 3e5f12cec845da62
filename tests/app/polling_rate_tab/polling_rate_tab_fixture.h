/*
 * Runs the polling rate tab inside the boost screen with the driver service, controller link and
 * device watcher replaced by fakes. FakePollingDriver::services hands the module lambdas that
 * answer from the fake's fields and write to one shared `calls` list, so a test can check the
 * order of steps across services. A test sets answers and hold flags first, then opens the tab and
 * clicks or plays a watcher message. The lambdas keep a pointer to the fake, so they must not be
 * called once it is gone.
 */
#pragma once

#include "app/screens/boost/tabs/polling_rate/polling_rate_module.h"
#include "app/screens/boost/tabs/polling_rate/polling_rate_tab.h"
#include "app/widgets/palette.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// The default ids equal the fake's controllerVid and controllerPid, so a pad made with them counts
// as in use as soon as controllerLinked is true. Pass other ids for a device that is not the
// linked controller.
inline PollingDevice pollingPad(const char* name, int portSpeed, const char* id, int vid = 0x054C,
                                int pid = 0x0CE6) {
    PollingDevice device;
    device.name = QString::fromUtf8(name);
    device.vid = vid;
    device.pid = pid;
    device.instanceId = QString::fromUtf8(id);
    device.usbInstanceId = device.instanceId;
    device.portSpeed = portSpeed;
    return device;
}

// A worker that the test drives: its reply is called as the worker thread would.
class FakeDeviceWatcher final : public devicewatch::Watcher {
public:
    // Keeps a reference, and the destructor may still write through it, so the list must outlive
    // the watcher.
    FakeDeviceWatcher(QStringList& calls) : _calls(calls) {}
    ~FakeDeviceWatcher() override { stop(); }
    void stop() override {
        // An explicit stop followed by destruction logs a single "watch stop".
        if (_stopped) return;
        _stopped = true;
        _calls << QStringLiteral("watch stop");
    }

private:
    QStringList& _calls;
    bool _stopped = false;
};

// The driver service and the controller link as the tab sees them; each call answers what the test set,
// at once unless held.
class FakePollingDriver {
public:
    QList<PollingDevice> devices;
    PollingGlobalStatus status{true, false, false, true};
    PollingGlobalStatus statusAfterForce{true, false, false, true};
    PollingApplyResult applyResult{true, QString(), false};
    PollingApplyResult restoreResult{true, QString(), false};
    PollingApplyResult installResult{true, QString(), false};
    PollingApplyResult uninstallResult{true, QString(), false};
    QList<std::pair<int, QString>> installSteps;
    // A hold flag is read when the call reaches it, so set it before the action. The wait ends at
    // the next `opened` signal; one emitted before the call began waiting does not count.
    bool holdScan = false;
    Gate scanGate;
    // Set: the scan raises this.
    std::optional<QString> scanError;
    bool holdApply = false;
    Gate applyGate;
    bool holdInstall = false;
    Gate installGate;

    // Driver builds this version is taken to ship no digest for.
    QStringList unshippedBuilds;

    bool controllerLinked = false;
    int controllerVid = 0x054C;
    int controllerPid = 0x0CE6;
    // When false, the start is still logged, but the module gets a null watcher and watchReply is
    // left as it was.
    bool watcherStarts = true;
    // Both times are copied when services() runs, so a change after the module is made has no
    // effect.
    std::chrono::milliseconds appliedPause{30};
    std::chrono::milliseconds removalRescan{1000};

    QStringList calls;
    QElapsedTimer clock;
    // Milliseconds since services() was last called; -1 means it has not happened. Comparing this
    // with applyStartedAt gives the real time between the two steps.
    qint64 controllerStoppedAt = -1;
    qint64 applyStartedAt = -1;
    devicewatch::Reply watchReply;

    boosttabs::PollingRateServices services() {
        clock.start();
        boosttabs::PollingRateServices s;
        s.scanDevices = [this] { return scan(); };
        s.readStatus = [this](bool force) { return readStatus(force); };
        // The status passed in is ignored by the fake, so it appears neither in the log nor in the
        // result.
        s.applyRate = [this](PollingDevice device, int hz, QStringList further, PollingGlobalStatus given) {
            return apply(std::move(device), hz, std::move(further), given);
        };
        s.restoreDevice = [this](PollingDevice device) {
            calls << QStringLiteral("restore %1").arg(device.instanceId);
            return answer(restoreResult);
        };
        s.installDriverOnly = [this](PollingProgress progress) { return install(std::move(progress)); };
        s.uninstallDriver = [this] {
            calls << QStringLiteral("uninstall");
            return answer(uninstallResult);
        };
        s.driverBuildShipped = [this](const QString& variant) { return !unshippedBuilds.contains(variant); };
        s.startWatcher = [this](devicewatch::Reply reply) -> std::unique_ptr<devicewatch::Watcher> {
            calls << QStringLiteral("watch start");
            if (!watcherStarts) return nullptr;
            // A later start replaces the stored reply, and stopping does not clear it, so a test
            // can also play a message that arrives after the stop.
            watchReply = std::move(reply);
            return std::make_unique<FakeDeviceWatcher>(calls);
        };
        s.controllerInUse = [this](int vid, int pid) {
            return controllerLinked && vid == controllerVid && pid == controllerPid;
        };
        s.stopControllerPolling = [this] {
            calls << QStringLiteral("controller stop");
            controllerStoppedAt = clock.elapsed();
        };
        s.startControllerPolling = [this] { calls << QStringLiteral("controller start"); };
        // Must stay equal to the value that pause() compares with, or "pause 300" is no longer
        // logged.
        s.controllerPause = std::chrono::milliseconds(300);
        s.appliedPause = appliedPause;
        s.removalRescan = removalRescan;
        s.pause = [this](std::chrono::milliseconds delay) { return pause(delay); };
        return s;
    }

    // Counts whole entries: "apply" does not match "apply A 1000 []".
    int countOf(const QString& call) const { return int(calls.count(call)); }

private:
    QCoro::Task<QList<PollingDevice>> scan() {
        calls << QStringLiteral("scan");
        if (holdScan) co_await qCoro(&scanGate, &Gate::opened);
        // Thrown after the gate, so a held scan can be made to fail on release. The device list is
        // also read only then, and may be changed during the hold.
        if (scanError) throw std::runtime_error(scanError->toStdString());
        QList<PollingDevice> copy = devices;
        co_return copy;
    }
    QCoro::Task<PollingGlobalStatus> readStatus(bool force) {
        calls << (force ? QStringLiteral("status forced") : QStringLiteral("status"));
        // The forced answer replaces the stored one, so later unforced reads return it too.
        if (force) status = statusAfterForce;
        PollingGlobalStatus copy = status;
        co_return copy;
    }
    QCoro::Task<PollingApplyResult> apply(PollingDevice device, int hz, QStringList further,
                                          PollingGlobalStatus) {
        applyStartedAt = clock.elapsed();
        // Device A at 1000 with further devices B and C is logged as "apply A 1000 [B,C]"; with
        // none the brackets are empty.
        calls << QStringLiteral("apply %1 %2 [%3]")
                     .arg(device.instanceId)
                     .arg(hz)
                     .arg(further.join(QLatin1Char(',')));
        if (holdApply) co_await qCoro(&applyGate, &Gate::opened);
        PollingApplyResult copy = applyResult;
        co_return copy;
    }
    QCoro::Task<PollingApplyResult> install(PollingProgress progress) {
        calls << QStringLiteral("install");
        // All steps are reported before the hold, so a held install rests at the last step's
        // progress.
        for (const auto& [percent, label] : installSteps) progress(percent, label);
        if (holdInstall) co_await qCoro(&installGate, &Gate::opened);
        PollingApplyResult copy = installResult;
        co_return copy;
    }
    // Takes its result by value at the call, unlike the calls with a gate, which read theirs after
    // it opens.
    QCoro::Task<PollingApplyResult> answer(PollingApplyResult result) { co_return result; }
    QCoro::Task<> pause(std::chrono::milliseconds delay) {
        // Pauses are told apart by length alone: the default 30 and 1000 ms ones really sleep but
        // leave no entry, while any other set to 300 would be logged as well.
        if (delay == std::chrono::milliseconds(300)) calls << QStringLiteral("pause 300");
        co_await QCoro::sleepFor(delay);
    }
};

class PollingRateTabTest : public BoostScreenTest {
protected:
    FakePollingDriver driver;
    SnackRecorder snacks;
    // Does not own the module; it turns null when the module is destroyed.
    QPointer<boosttabs::PollingRateModule> module;

    void SetUp() override {
        // The services are built when the factory runs, not here, so a test can still set the
        // driver's fields before it opens the screen.
        tabModules = {[this](const BoostModuleContext& context) -> std::unique_ptr<BoostTabModule> {
            auto made = std::make_unique<boosttabs::PollingRateModule>(context, driver.services());
            module = made.get();
            return made;
        }};
    }
    // The screen on another tab, then tab 25 selected: the path that also starts the watcher.
    void openAndSelect(QSize size = QSize(1200, 760)) {
        open({kOverviewTab, std::nullopt, {}});
        screen->resize(size);
        screen->show();
        settle();
        await(screen->_selectTab(kPollingRateTab));
        settle();
    }
    template <typename T = QWidget>
    T* find(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }
    void click(const char* name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        // Clicking a disabled button does nothing in Qt, so without this check the test would go
        // on as if the click had worked. A failed assertion leaves only this helper, not the
        // calling test.
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        settle();
    }
    void message(const char* type) {
        // Fails if no watcher has started successfully, since calling an empty function would
        // throw. The reply runs directly on the test's thread.
        ASSERT_TRUE(driver.watchReply);
        driver.watchReply(type);
        settle();
    }
};

}  // namespace vantrel::testing
