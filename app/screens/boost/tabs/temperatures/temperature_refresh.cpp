#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"

#include "app/common/async.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/sensor_reader.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace vantrel {

namespace {

const char* const kTag = "[Temperatures]";

struct ReadingPair {
    TemperatureReadings temperatures;
    PowerReadings powerReadings;
};

const QString kReadingFailed = QStringLiteral("la lecture a échoué");

// A source that raises gives `fallback`: one failing reading never costs the other.
template <typename T>
QCoro::Task<T> orElse(std::function<QCoro::Task<T>()> source, T fallback) {
    try {
        if (source) co_return co_await source();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "a reading failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << kTag << "a reading failed";
    }
    co_return fallback;
}

// Both readings started at once, then both awaited.
QCoro::Task<ReadingPair> readPair(TemperatureRefreshSources sources) {
    // Temperatures that raised read nothing: said so, never shown as "no sensor".
    auto temperatures =
        orElse(sources.temperatures, TemperatureReadings{{}, ReadFailure{kReadingFailed, true}});
    auto power =
        orElse(sources.powerReadings, PowerReadings{{}, ReadFailure{kReadingFailed, true}, std::nullopt});
    ReadingPair pair;
    pair.temperatures = co_await std::move(temperatures);
    pair.powerReadings = co_await std::move(power);
    co_return pair;
}

QCoro::Task<std::optional<bool>> monitorRunning(std::function<QCoro::Task<std::optional<bool>>()> check) {
    try {
        if (check) co_return co_await check();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "the monitor's process check failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << kTag << "the monitor's process check failed";
    }
    co_return std::nullopt;
}

}  // namespace

TemperatureRefreshSources TemperatureRefreshSources::real(BoostService::SensorSources read) {
    TemperatureRefreshSources sources;
    // The readings in flight hold the reader too (their sources are copies): it goes with the last.
    read.nativeReader = std::make_shared<BoostService::NativeSensorReader>();
    // One network client for the monitor's reads, up to three a second, rather than one each.
    read.monitor.useClient(std::make_shared<HwinfoClient>());
    // Whether the monitor is asked is the refresh's to say at each load; the readings are copies.
    auto askMonitor = std::make_shared<bool>(read.askMonitor);
    sources.temperatures = [read, askMonitor] {
        BoostService::SensorSources now = read;
        now.askMonitor = *askMonitor;
        return BoostService::readAllTemperatures(now);
    };
    sources.powerReadings = [read, askMonitor] {
        BoostService::SensorSources now = read;
        now.askMonitor = *askMonitor;
        return BoostService::readComponentPowerReadings(now);
    };
    sources.askMonitor = [askMonitor](bool asked) { *askMonitor = asked; };
    sources.endReader = [reader = read.nativeReader] { reader->stop(); };
    sources.monitorRunning = [] { return HwinfoService::checkRunning(); };
    sources.monitorModule = platform::windowsFacilitiesAvailable();
    return sources;
}

TemperatureRefresh::TemperatureRefresh(std::function<bool()> tabShown, TemperatureRefreshSources sources,
                                       TemperatureRefreshTimings timings, QObject* parent)
    : QObject(parent), _tabShown(std::move(tabShown)), _sources(std::move(sources)), _timings(timings) {
    _temperaturesTimer.setSingleShot(false);
    connect(&_temperaturesTimer, &QTimer::timeout, this,
            [this] { fireAndForget(_onTemperaturesTick(), kTag); });
}

TemperatureRefresh::~TemperatureRefresh() {
    if (_sources.endReader) _sources.endReader();
}

template <typename T>
void TemperatureRefresh::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    emit changed();
}

void TemperatureRefresh::_startTemperaturesAutoRefresh() {
    // Restarting the one timer replaces the running schedule: the next tick is a full period away.
    _temperaturesTimer.start(_timings.period);
}

void TemperatureRefresh::_stopTemperaturesAutoRefresh() {
    _temperaturesTimer.stop();
    if (_sources.endReader) _sources.endReader();
}

QCoro::Task<> TemperatureRefresh::_onTemperaturesTick() {
    QPointer self(this);
    if (!_tabShown || !_tabShown()) {
        _stopTemperaturesAutoRefresh();
        co_return;
    }
    // A load or check still running is waited for, not joined by another.
    if (_temperaturesLoading || _monitorChecking) co_return;
    if (nativeReadingsOnly()) {
        fireAndForget(_loadTemperatures(), kTag);
        co_return;
    }
    if (_hwinfoInstalling || !_hwinfoInstalled) co_return;

    _monitorChecking = true;
    const std::optional<bool> running = co_await monitorRunning(_sources.monitorRunning);
    if (!self) co_return;
    _monitorChecking = false;
    // No answer says nothing of the monitor: what was known stands, and readings go on if it ran.
    if (running) assign(_hwinfoRunning, *running);
    if (_hwinfoRunning) fireAndForget(_loadTemperatures(), kTag);
}

bool TemperatureRefresh::nativeReadingsOnly() const {
    return !_sources.monitorModule ||
           (!_sources.moduleInstallable && !_hwinfoInstalled && !_hwinfoInstalling);
}

QCoro::Task<> TemperatureRefresh::_loadTemperatures() {
    if (_temperaturesLoading) co_return;
    QPointer self(this);
    assign(_temperaturesLoading, true);
    if (_sources.askMonitor) _sources.askMonitor(!_sources.monitorModule || _hwinfoInstalled);

    std::optional<ReadingPair> pair;
    try {
        pair = co_await waitAtMost(readPair(_sources), _timings.pairLimit, kTag);
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "the load failed:" << e.what();
    }
    if (!self) co_return;

    // Both lists or neither: a time-out keeps what was shown, with its time.
    if (pair) {
        _temperatures = std::move(pair->temperatures.readings);
        _temperaturesUnread = std::move(pair->temperatures.unread);
        _powerReadings = std::move(pair->powerReadings.readings);
        _powerUnread = std::move(pair->powerReadings.unread);
        _powerMonitorUnread = std::move(pair->powerReadings.monitorUnread);
        // "Mis à jour" tells when readings came: a load that gave none updated nothing shown.
        if (_temperatures.isEmpty() && _powerReadings.isEmpty())
            _temperaturesUpdatedAt.reset();
        else
            _temperaturesUpdatedAt = QDateTime::currentDateTime();
    } else {
        qDebug().noquote() << kTag << "no readings within" << _timings.pairLimit.count()
                           << "ms; the last ones stay";
        // Nothing shown yet: the empty view must say the reading did not answer, not that there is
        // no sensor.
        const ReadFailure late{QStringLiteral("la lecture n'a pas répondu à temps"), true};
        if (_temperatures.isEmpty()) _temperaturesUnread = late;
        if (_powerReadings.isEmpty()) _powerUnread = late;
    }
    _temperaturesInitialised = true;
    _temperaturesLoadEnded = true;
    _temperaturesLoading = false;
    emit changed();
}

void TemperatureRefresh::setTemperaturesInitialised(bool initialised) {
    assign(_temperaturesInitialised, initialised);
}

void TemperatureRefresh::setHwinfoInstalled(bool installed) {
    assign(_hwinfoInstalled, installed);
}

void TemperatureRefresh::setHwinfoRunning(bool running) {
    assign(_hwinfoRunning, running);
}

void TemperatureRefresh::setHwinfoInstalling(bool installing) {
    assign(_hwinfoInstalling, installing);
}

void TemperatureRefresh::setHwinfoInstallProgress(double fraction, const QString& status) {
    if (_hwinfoInstallProgress == fraction && _hwinfoInstallStatus == status) return;
    _hwinfoInstallProgress = fraction;
    _hwinfoInstallStatus = status;
    emit changed();
}

}  // namespace vantrel
