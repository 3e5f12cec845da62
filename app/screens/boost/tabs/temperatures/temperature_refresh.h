#pragma once

#include "app/models/component_readings.h"
#include "app/services/boost/temperatures.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

// Where the refresh gets its readings and its process check. The defaults are the real sources.
struct TemperatureRefreshSources {
    std::function<QCoro::Task<TemperatureReadings>()> temperatures;  // readAllTemperatures
    std::function<QCoro::Task<PowerReadings>()> powerReadings;       // readComponentPowerReadings
    // HwinfoService::checkRunning: none when the process table gave no answer.
    std::function<QCoro::Task<std::optional<bool>>()> monitorRunning;
    // Whether this platform has the hardware-monitor module at all (Windows). Where it has not, the
    // module can never be installed, so each tick skips the install and process checks and loads.
    bool monitorModule = false;
    // Whether this version can install the module. Where it cannot and the module is not there, the
    // native readings are all there is: each tick loads them, as without the module.
    bool moduleInstallable = true;
    // Ends the long-lived reader the sources keep, if any: called when the refresh stops (the tab is
    // left, the screen closes) and when it is destroyed (the engine ends, the application quits). The
    // next reading starts it again.
    std::function<void()> endReader;
    // Tells the sources, before each load, whether the hardware monitor may be there to ask: not where
    // the platform has the module and it is not installed (three reads a second of a port nobody
    // serves cost more than the rest of the load).
    std::function<void(bool)> askMonitor;

    // Windows' own sensors through one long-lived reader (not one PowerShell per second), ended by
    // endReader, and the monitor through one kept network client; the other sources as `read` says
    // (tests point the monitor elsewhere).
    static TemperatureRefreshSources real(BoostService::SensorSources read = {});
};

struct TemperatureRefreshTimings {
    std::chrono::milliseconds period{1000};
    // Temperatures and power together: past it the load ends as failed and the old readings stay.
    std::chrono::milliseconds pairLimit{12000};
};

// The temperatures tab's readings and their one-second refresh, for as long as the boost screen lives.
// Its owner (the tab's module) calls _startTemperaturesAutoRefresh when the tab is shown and
// _stopTemperaturesAutoRefresh when another tab is or the screen closes; the module management (install,
// start of the monitor) writes the hwinfo fields. Every change of its state is one changed() signal.
// Work it started and still waits for when it is destroyed ends without touching anything.
class TemperatureRefresh final : public QObject {
    Q_OBJECT
public:
    // tabShown: whether the temperatures tab is the one the screen shows now.
    explicit TemperatureRefresh(std::function<bool()> tabShown,
                                TemperatureRefreshSources sources = TemperatureRefreshSources::real(),
                                TemperatureRefreshTimings timings = {}, QObject* parent = nullptr);
    // Ends the sources' reader.
    ~TemperatureRefresh() override;

    // (Re)starts the periodic tick; the first comes one period later. Never two timers.
    void _startTemperaturesAutoRefresh();
    // Stops the tick and ends the sources' reader.
    void _stopTemperaturesAutoRefresh();
    // Fetches temperatures and power together and, when both came within the pair limit, replaces both
    // lists. Does nothing while a load runs. Never raises.
    QCoro::Task<> _loadTemperatures();
    // One tick of the timer (public for the module and the benchmark): stops the timer when the tab is
    // no longer shown, else checks the monitor's process and loads, as the platform allows. A tick that
    // comes while the last check still runs does nothing: checks never overlap.
    QCoro::Task<> _onTemperaturesTick();

    const QList<ComponentTemperature>& temperatures() const { return _temperatures; }
    // Why the system's sensors were not read when the last load could not read them (its reading did
    // not run, raised, or the load ran out of time with nothing shown); none when they were read.
    const std::optional<ReadFailure>& temperaturesUnread() const { return _temperaturesUnread; }
    const QList<ComponentPowerReading>& powerReadings() const { return _powerReadings; }
    // Why the system's power source was not read at the last load (not run, refused, raised, or no
    // answer in time with nothing shown); none when it was read.
    const std::optional<ReadFailure>& powerUnread() const { return _powerUnread; }
    // Why the hardware monitor gave no power readings at the last load, where there is one to ask.
    const std::optional<ReadFailure>& powerMonitorUnread() const { return _powerMonitorUnread; }
    bool temperaturesLoading() const { return _temperaturesLoading; }
    // At least one load has ended, with or without readings (the tab's first opening also sets it).
    bool temperaturesInitialised() const { return _temperaturesInitialised; }
    // A load has ended, with or without readings: what it gave is shown until the next one ends.
    bool temperaturesLoadEnded() const { return _temperaturesLoadEnded; }
    // The end of the last load that replaced the readings with at least one; none before the first, and
    // after a load that gave none.
    std::optional<QDateTime> temperaturesUpdatedAt() const { return _temperaturesUpdatedAt; }
    bool temperaturesTimerActive() const { return _temperaturesTimer.isActive(); }
    bool monitorCheckRunning() const { return _monitorChecking; }
    // No module to check: not on this platform, or not installed and not installable by this version.
    bool nativeReadingsOnly() const;
    bool hwinfoInstalled() const { return _hwinfoInstalled; }
    bool hwinfoRunning() const { return _hwinfoRunning; }
    bool hwinfoInstalling() const { return _hwinfoInstalling; }
    double hwinfoInstallProgress() const { return _hwinfoInstallProgress; }
    QString hwinfoInstallStatus() const { return _hwinfoInstallStatus; }

    void setTemperaturesInitialised(bool initialised);
    void setHwinfoInstalled(bool installed);
    void setHwinfoRunning(bool running);
    void setHwinfoInstalling(bool installing);
    void setHwinfoInstallProgress(double fraction, const QString& status);

signals:
    void changed();

private:
    template <typename T>
    void assign(T& field, T value);

    std::function<bool()> _tabShown;
    TemperatureRefreshSources _sources;
    TemperatureRefreshTimings _timings;

    QTimer _temperaturesTimer;
    QList<ComponentTemperature> _temperatures;
    std::optional<ReadFailure> _temperaturesUnread;
    QList<ComponentPowerReading> _powerReadings;
    std::optional<ReadFailure> _powerUnread;
    std::optional<ReadFailure> _powerMonitorUnread;
    bool _temperaturesLoading = false;
    bool _monitorChecking = false;
    bool _temperaturesInitialised = false;
    bool _temperaturesLoadEnded = false;
    std::optional<QDateTime> _temperaturesUpdatedAt;
    bool _hwinfoInstalled = false;
    bool _hwinfoRunning = false;
    bool _hwinfoInstalling = false;
    double _hwinfoInstallProgress = 0.0;
    QString _hwinfoInstallStatus;
};

}  // namespace vantrel
