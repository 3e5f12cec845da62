#pragma once

#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/services/controller_calibration_service.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_hid_backend.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTimer>

#include <memory>
#include <vector>

namespace vantrel::testing {

// A timer the test ticks by hand.
class HandTicker final : public boosttabs::CalibTicker {
public:
    using CalibTicker::CalibTicker;
    void start(std::chrono::milliseconds period) override {
        _period = period;
        _active = true;
    }
    void stop() override { _active = false; }
    bool isActive() const override { return _active; }
    std::chrono::milliseconds period() const { return _period; }
    // One period passes (nothing when stopped).
    void tick() {
        if (_active) emit ticked();
    }

private:
    std::chrono::milliseconds _period{0};
    bool _active = false;
};

inline QCoro::Task<> noCalibWait() {
    co_return;
}

// A pause of the calibrations: no time, but one turn of the event loop, as a timer would give.
inline QCoro::Task<> oneTurn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

// A DualSense on the fake HID stack, a hand-driven clock whose pauses take no time, and the host the
// calibrations talk to, recording what they ask. The poller calls, pauses and feature transfers share
// the fake's timeline.
class CalibEngineTest : public ::testing::Test {
protected:
    inline static const QString kPadPath =
        QStringLiteral("\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000#{4d1e}");
    // A DualShock 4 some tests link instead.
    inline static const QString kOtherPadPath =
        QStringLiteral("\\\\?\\hid#vid_054c&pid_09cc&mi_03#7&aa&0&0000#{4d1e}");

    CalibEngineTest() {
        fake->addDevice({kPadPath.toStdString(), std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
        FakeHidInstall* install = &fake;
        ControllerCalibrationService::installWait([install](std::chrono::milliseconds ms) {
            (*install)->note(QStringLiteral("wait %1").arg(ms.count()));
            return noCalibWait();
        });
    }
    ~CalibEngineTest() override { ControllerCalibrationService::installWait({}); }

    boosttabs::CalibClock handClock() {
        boosttabs::CalibClock clock;
        clock.makeTicker = [this](QObject* parent) -> boosttabs::CalibTicker* {
            auto* ticker = new HandTicker(parent);
            tickers.push_back(ticker);
            return ticker;
        };
        FakeHidInstall* install = &fake;
        clock.wait = [install](std::chrono::milliseconds ms) {
            (*install)->note(QStringLiteral("pause %1").arg(ms.count()));
            return oneTurn();
        };
        clock.now = [] { return SystemTime(std::chrono::seconds(1'700'000'000)); };
        return clock;
    }

    boosttabs::CalibHost host() {
        boosttabs::CalibHost h;
        h.controllerInfo = [this] { return info; };
        h.latestState = [this] { return state; };
        h.stopPolling = [this] { fake->note(QStringLiteral("poller stop")); };
        h.startPolling = [this] { fake->note(QStringLiteral("poller start")); };
        h.snack = [this](const QString& text) { snacks << text; };
        h.writeSetting = [this](const QString& key, const QString& value) { settings.append({key, value}); };
        h.historyLoaded = [this](ControllerCalibrationService::CalibHistory read) {
            history = std::move(read.records);
        };
        h.reglages = [this] { return stored; };
        h.setReglages = [this](const boosttabs::ManetteReglages& r) { stored = r; };
        return h;
    }

    boosttabs::ControllerCalibration& make(boosttabs::ManetteReglages start = {}) {
        tickers.clear();
        stored = start;
        calibration = std::make_unique<boosttabs::ControllerCalibration>(host(), handClock());
        return *calibration;
    }
    // The quick sampler's and the guided wizard's timers, made in that order.
    HandTicker& restTimer() { return *tickers.at(0); }
    HandTicker& wizardTimer() { return *tickers.at(1); }

    static ControllerState rest(int lx = 128, int ly = 128, int rx = 128, int ry = 128) {
        ControllerState s = ControllerState::neutral(ControllerType::ds5);
        s.lx = lx;
        s.ly = ly;
        s.rx = rx;
        s.ry = ry;
        return s;
    }
    // Waits until the poller was started again `n` times in all: the firmware steps so far are over
    // (none may outlive its test: they run on worker threads and write to the fake).
    void pollerStarted(int n) {
        VANTREL_EVENTUALLY(fake->timeline().count(QStringLiteral("poller start")) == n);
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TempHome home;
    FakeHidInstall fake;
    std::optional<ControllerInfo> info = ControllerInfo{kPadPath, kSonyVendorId, 0x0CE6, ControllerType::ds5};
    std::optional<ControllerState> state = rest();
    QStringList snacks;
    QList<std::pair<QString, QString>> settings;
    std::optional<QList<CalibRecord>> history;
    boosttabs::ManetteReglages stored;  // the owner's correction
    std::vector<HandTicker*> tickers;
    std::unique_ptr<boosttabs::ControllerCalibration> calibration;
};

}  // namespace vantrel::testing
