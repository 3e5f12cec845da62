#pragma once

#include "app/common/driver_install_flag.h"
#include "app/platform/process_launcher.h"
#include "app/screens/boost/tabs/drivers/driver_tab_services.h"
#include "app/screens/boost/tabs/drivers/drivers_module.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/powershell_recording.h"
#include "tests/support/snack_recorder.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>

namespace vantrel::testing {

using namespace std::chrono_literals;
using boosttabs::DriversModule;

// One answer of the fake scan, taken in call order.
struct ScanPlan {
    QList<DriverUpdateInfo> result;
    QStringList unread;  // sources the scan could not read, beside its rows
    bool fails = false;
    Gate* hold = nullptr;                             // set: the scan waits for it
    QList<std::pair<QString, double>> progressEarly;  // reported before the hold
    QList<std::pair<QString, double>> progressLate;   // reported after the hold
};
inline ScanPlan scanPlan(QList<DriverUpdateInfo> result, bool fails = false, Gate* hold = nullptr,
                         QList<std::pair<QString, double>> progressLate = {}) {
    ScanPlan plan;
    plan.result = std::move(result);
    plan.fails = fails;
    plan.hold = hold;
    plan.progressLate = std::move(progressLate);
    return plan;
}

// One answer of the fake installer, by row name (a row without one succeeds).
struct InstallPlan {
    DriverInstallResult result{true, false, std::nullopt, std::nullopt, QStringLiteral("Pilote installé."),
                               {}};
    bool throws = false;
    Gate* hold = nullptr;
};

// The driver engine and the system operations as the tab sees them. Every call goes to the shared log,
// installs with the state of the driver-install flag at their start.
class FakeDriverEngine {
public:
    explicit FakeDriverEngine(QStringList& log) : _log(log) {}

    QList<DriverInfo> installed = {{QStringLiteral("NVIDIA GeForce RTX 3060"), QStringLiteral("31.0.15.3623"),
                                    QStringLiteral("NVIDIA"), QStringLiteral("12/06/2023"),
                                    QStringLiteral("Display")}};
    QList<ScanPlan> scans;
    QHash<QString, InstallPlan> installs;
    bool admin = true;
    bool adminThrows = false;
    bool restorePointCreated = true;
    QString restorePointWhy = QStringLiteral("l'autorisation administrateur a été refusée");
    bool restorePointThrows = false;
    Gate* restorePointHold = nullptr;
    bool restartStarts = true;
    int scanCalls = 0;
    // Set: installs go to it instead of the plans (the real installer over a fake PowerShell).
    std::function<QCoro::Task<DriverInstallResult>(DriverUpdateInfo)> installer;

    boosttabs::DriverTabServices services() {
        boosttabs::DriverTabServices s;
        s.getInstalledDrivers = [this] { return getInstalled(); };
        s.checkAllDriverUpdates = [this](DriverScannerService::ProgressCallback cb) {
            return scan(std::move(cb));
        };
        s.installDriverUpdate = [this](DriverUpdateInfo row) { return install(std::move(row)); };
        s.isRunningAsAdmin = [this] { return isAdmin(); };
        s.createRestorePoint = [this](QString description) { return restorePoint(std::move(description)); };
        s.restartComputerNow = [this] { return restart(); };
        return s;
    }

private:
    QCoro::Task<QList<DriverInfo>> getInstalled() {
        _log << QStringLiteral("engine:driverList");
        QList<DriverInfo> copy = installed;
        co_return copy;
    }
    QCoro::Task<BoostService::DriverAnalysis> scan(DriverScannerService::ProgressCallback onProgress) {
        ++scanCalls;
        _log << QStringLiteral("engine:scan");
        const ScanPlan plan = scans.isEmpty() ? ScanPlan{} : scans.takeFirst();
        for (const auto& [text, fraction] : plan.progressEarly) onProgress(text, fraction);
        if (plan.hold) co_await qCoro(plan.hold, &Gate::opened);
        for (const auto& [text, fraction] : plan.progressLate) onProgress(text, fraction);
        if (plan.fails) throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("not found"));
        BoostService::DriverAnalysis copy{plan.result, plan.unread};
        co_return copy;
    }
    QCoro::Task<DriverInstallResult> install(DriverUpdateInfo row) {
        _log << QStringLiteral("engine:install %1 flag=%2").arg(row.name).arg(isDriverInstallActive());
        if (installer) {
            DriverInstallResult real = co_await installer(std::move(row));
            co_return real;
        }
        const InstallPlan plan = installs.value(row.name);
        if (plan.hold) co_await qCoro(plan.hold, &Gate::opened);
        if (plan.throws) throw std::runtime_error("installer crashed");
        DriverInstallResult copy = plan.result;
        co_return copy;
    }
    QCoro::Task<bool> isAdmin() {
        _log << QStringLiteral("engine:isAdmin");
        if (adminThrows) throw std::runtime_error("powershell could not start");
        co_return admin;
    }
    QCoro::Task<BoostService::RestorePointOutcome> restorePoint(QString description) {
        _log << QStringLiteral("engine:restorePoint ") + description;
        if (restorePointHold) co_await qCoro(restorePointHold, &Gate::opened);
        if (restorePointThrows)
            throw ProcessStartError(QStringLiteral("powershell"),
                                    QStringLiteral("le programme est introuvable."));
        co_return BoostService::RestorePointOutcome{restorePointCreated,
                                                    restorePointCreated ? QString() : restorePointWhy};
    }
    QCoro::Task<bool> restart() {
        _log << QStringLiteral("engine:restart");
        co_return restartStarts;
    }

    QStringList& _log;
};

// The main window as a graphics install sees it: logs each call with the driver-install flag, and raises
// on the calls named in `throwOn`.
class FakeInstallWindow final : public boosttabs::DriverInstallWindow {
public:
    explicit FakeInstallWindow(QStringList& log) : _log(log) {}
    void hide() override { call(QStringLiteral("hide")); }
    void show() override { call(QStringLiteral("show")); }
    void focus() override { call(QStringLiteral("focus")); }
    QSize size() const override {
        const_cast<FakeInstallWindow*>(this)->call(QStringLiteral("size"));
        return _size;
    }
    void setSize(const QSize& size) override {
        call(QStringLiteral("setSize %1x%2").arg(size.width()).arg(size.height()));
        _size = size;
    }

    QSet<QString> throwOn;

private:
    void call(const QString& what) {
        _log << QStringLiteral("window:%1 flag=%2").arg(what).arg(isDriverInstallActive());
        if (throwOn.contains(what.section(QLatin1Char(' '), 0, 0)))
            throw std::runtime_error("window call failed");
    }
    QStringList& _log;
    QSize _size{1100, 720};
};

// A row of the analysis with the fields a case cares about.
inline DriverUpdateInfo driverRow(QString name, QString source = QStringLiteral("windows_update"),
                                  QString component = QStringLiteral("Réseau"),
                                  QString provider = QStringLiteral("Intel")) {
    DriverUpdateInfo row;
    row.name = std::move(name);
    row.id = QStringLiteral("scan:") + source + QLatin1Char(':') + row.name;
    row.source = std::move(source);
    row.sourceLabel =
        row.source == QLatin1String("nvidia") ? QStringLiteral("NVIDIA") : QStringLiteral("Windows Update");
    row.component = std::move(component);
    row.provider = std::move(provider);
    row.installedVersion = QStringLiteral("1.0.0.1");
    row.installedDate = QStringLiteral("01/02/2023");
    row.newVersion = QStringLiteral("2.0.0.5");
    row.newDate = QStringLiteral("03/04/2024");
    row.sizeMb = 12;
    row.installMethod = QStringLiteral("windows_update");
    row.updateIdOrUrl = QStringLiteral("0b6a1f2e-1111-2222-3333-444455556666#1");
    return row;
}
inline DriverUpdateInfo gpuRow(QString name) {
    DriverUpdateInfo row = driverRow(std::move(name), QStringLiteral("nvidia"),
                                     QStringLiteral("Carte graphique"), QStringLiteral("NVIDIA"));
    row.updateIdOrUrl = QStringLiteral("https://example.invalid/driver.exe");
    row.installMethod = QStringLiteral("silent_exe");
    return row;
}

// A boost screen opened on the drivers tab, whose module runs over the fake engine, a fake window and
// short waits.
class DriversTabTest : public BoostScreenTest {
protected:
    FakeDriverEngine engine{log};
    std::shared_ptr<FakeInstallWindow> window = std::make_shared<FakeInstallWindow>(log);
    boosttabs::DriverTabTimings timings = shortTimings();
    QPointer<DriversModule> module;
    SnackRecorder snackLog;
    // The screen's background warm-up lists the installed drivers: out of the way of the cases that
    // count the engine's calls (on a slow machine its delay passes inside a case), unless one asks.
    std::chrono::milliseconds warmUpDelay = std::chrono::hours(1);

    static boosttabs::DriverTabTimings shortTimings() {
        boosttabs::DriverTabTimings t;
        t.analysisStart = 1ms;
        t.resultsShown = 1ms;
        // Far enough apart that a case decides which of them a quick install sees.
        t.stageDownloading = 400ms;
        t.stageInstalling = 800ms;
        t.stageStillWorking = 1200ms;
        t.beforeHide = 1ms;
        t.beforeRestore = 1ms;
        t.resizeNudge = 1ms;
        t.followUp = 1ms;
        return t;
    }

    void TearDown() override {
        screen.reset();
        setDriverInstallActive(false);
        settle();
    }

    BoostScreen& openDrivers() {
        tabModules = {[this](const BoostModuleContext& context) -> std::unique_ptr<BoostTabModule> {
            auto made = std::make_unique<DriversModule>(context, engine.services(), timings, window);
            module = made.get();
            return made;
        }};
        BoostScreen& shown = open({kDriversTab, std::nullopt, {}, warmUpDelay});
        shown.resize(1100, 720);
        shown.show();
        settle();
        return shown;
    }

    // Opens the tab and runs an analysis that finds these rows.
    void analyse(QList<DriverUpdateInfo> rows) {
        if (!screen) openDrivers();
        engine.scans.append(scanPlan(std::move(rows)));
        await(module->_checkDriverUpdates());
        settle();
    }

    DriversModule::Row row(const QString& name) const {
        for (const DriversModule::Row& r : module->driverUpdates())
            if (r->name == name) return r;
        return nullptr;
    }

    // The visible child of the window with this name, waited for; nullptr when none comes.
    template <typename T = QWidget>
    T* shown(const QString& name, int ms = kEventuallyMs) const {
        T* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (T* w : screen->window()->findChildren<T*>(name))
                    if (w->isVisible()) found = w;
                return found != nullptr;
            },
            ms);
        return found;
    }
    // The visible child now, without waiting.
    template <typename T = QWidget>
    T* visibleNow(const QString& name) const {
        for (T* w : screen->window()->findChildren<T*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // Presses a button of an open sheet.
    bool press(const QString& buttonName) const {
        auto* button = shown<QPushButton>(buttonName);
        if (!button) return false;
        button->click();
        return true;
    }
    // Clicks a hover button (or any widget) of the tab.
    static void tap(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // The snack the messages asked so far end with (those before it had their turn), or the empty text.
    QString snack() const { return lastSnack(screen.get()); }
    // Every snack asked so far, in order (those still waiting get their turn first).
    const QStringList& snacks() const {
        (void)lastSnack(screen.get());
        return snackLog.shown;
    }
    QVariantAnimation* orb() const { return module->orbController(); }

    // The log lines that start with `prefix`, in order.
    QStringList lines(const QString& prefix) const {
        QStringList out;
        for (const QString& line : log)
            if (line.startsWith(prefix)) out << line;
        return out;
    }
};

}  // namespace vantrel::testing
