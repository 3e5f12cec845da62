#pragma once

#include <exception>

#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/tabs/overview/overview_module.h"
#include "tests/support/async.h"
#include "tests/support/boost_fakes.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <list>
#include <memory>

namespace vantrel::testing {

// A boost screen over fake surroundings and fake probes whose answers the test sets. Its tab modules
// are `tabModules` (the real overview by default); a FakeTabModule stands in for every other tab, and
// `hooks` says what they answer.
class BoostScreenTest : public ::testing::Test {
protected:
    QStringList log;
    FakeBoostEnvironment env{log};
    QList<BoostModuleFactory> tabModules = {boosttabs::makeOverviewModule};
    FakeTabHooks* hooks = nullptr;        // the last opened screen's
    std::list<FakeTabHooks> openedHooks;  // one per screen opened; each outlives its screen
    std::unique_ptr<BoostScreen> screen;

    PcConfigInfo pcConfig{QStringLiteral("B550 AORUS ELITE"), QStringLiteral("AMD Ryzen 5 5600X"),
                          QStringLiteral("NVIDIA GeForce RTX 3060")};
    QList<RamModuleInfo> modules;
    bool modulesFail = false;
    // When set, what the module reading raises instead (the runner's own errors).
    std::exception_ptr modulesError;
    // The process table as the screen reads it on each refresh: unread unless a test counts.
    platform::ProcessTableCount processTable;
    // A reading that listed no drive unless a test gives some (or none: Windows would not list them).
    SystemInfoCombined systemInfo = [] {
        SystemInfoCombined read;
        read.disks.emplace();
        return read;
    }();
    bool systemInfoFails = false;
    // When set, what the system reading raises instead (the runner's own errors).
    std::exception_ptr systemInfoError;
    bool holdSystemInfo = false;
    bool holdPcConfig = false;
    bool holdModules = false;
    Gate systemInfoGate;
    Gate pcConfigGate;
    Gate modulesGate;
    int systemInfoCalls = 0;

    void TearDown() override { screen.reset(); }

    BoostScreen& open(BoostScreen::Args args = {}) {
        hooks = &openedHooks.emplace_back(log);
        BoostScreenProbes probes;
        probes.getPcConfig = [this] { return fakePcConfig(); };
        probes.getRamModules = [this] { return fakeModules(); };
        probes.getSystemInfoCombined = [this] { return fakeSystemInfo(); };
        probes.countProcesses = [this] { return processTable; };
        BoostModuleList modules{tabModules, FakeTabModule::factory(*hooks)};
        screen = std::make_unique<BoostScreen>(std::move(args), env, std::move(modules), probes);
        // Whether this program is the active one belongs to the display, which other programs share, and
        // follows the windows of earlier cases: the cases tell the screen its lifecycle themselves.
        QObject::disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, screen.get(),
                            &BoostScreen::didChangeAppLifecycleState);
        return *screen;
    }

    // Only the calls made from now on.
    void clearLog() { log.clear(); }
    // Lets queued work (finished fakes, zero timers) run.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    template <typename T>
    static T findOne(QWidget* root, const QString& name) {
        return root->findChild<T>(name);
    }

private:
    QCoro::Task<PcConfigInfo> fakePcConfig() {
        if (holdPcConfig) co_await qCoro(&pcConfigGate, &Gate::opened);
        PcConfigInfo copy = pcConfig;  // QCoro 0.8 moves from an lvalue given to co_return
        co_return copy;
    }
    QCoro::Task<QList<RamModuleInfo>> fakeModules() {
        if (holdModules) co_await qCoro(&modulesGate, &Gate::opened);
        if (modulesError) std::rethrow_exception(modulesError);
        if (modulesFail) throw ProcessStartErrorStandIn();
        QList<RamModuleInfo> copy = modules;
        co_return copy;
    }
    QCoro::Task<SystemInfoCombined> fakeSystemInfo() {
        ++systemInfoCalls;
        if (holdSystemInfo) co_await qCoro(&systemInfoGate, &Gate::opened);
        if (systemInfoError) std::rethrow_exception(systemInfoError);
        if (systemInfoFails) throw ProcessStartErrorStandIn();
        SystemInfoCombined copy = systemInfo;
        co_return copy;
    }
    struct ProcessStartErrorStandIn : std::runtime_error {
        ProcessStartErrorStandIn() : std::runtime_error("powershell could not start") {}
    };
};

}  // namespace vantrel::testing
