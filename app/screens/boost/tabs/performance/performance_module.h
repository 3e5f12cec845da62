#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tweak_writes.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {
class TimerEngine;
}

namespace vantrel::boosttabs {

// One Windows setting of the performance tab: its texts, whether games want it on, its reading, its
// write and its two snacks.
struct PerformanceSetting {
    QString title;
    QString subtitle;
    QString tooltip;
    QString icon;
    bool recommended = false;
    bool initial = false;  // Windows' own default; never shown as a reading
    std::function<QCoro::Task<bool>()> read;
    std::function<QCoro::Task<WriteOutcome>(bool)> write;
    QString snackOn;
    QString snackOff;
};
// The eight rows in display order: four system settings, then four advanced ones.
inline constexpr int kPerformanceSettingCount = 8;
const std::array<PerformanceSetting, kPerformanceSettingCount>& performanceSettings();

// Tab 5, "Performances": eight Windows settings as switches, the memory purge and the processes that
// use the most memory. Its load also reads the system timer for the low-latency tab (shared through
// TimerResolutionState).
class PerformanceModule final : public BoostTabModule {
    Q_OBJECT
public:
    PerformanceModule(const BoostModuleContext& context, TimerEngine& timerEngine);

    QList<int> tabIds() const override { return {kPerformanceTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The readings, when the tab shows without its process list.
    QCoro::Task<> ensureLoaded(int tabId) override;
    QCoro::Task<> warmUp(int tabId) override;

    bool topProcessesEmpty() const { return _topMemoryProcesses.isEmpty(); }
    // Reads the eight settings, the timer and the heaviest processes together. Each setting keeps its
    // previous value when its own reading fails (unknown until one reading succeeded); the timer and
    // the processes are kept unless every reading succeeded.
    QCoro::Task<> _loadPerformance();

    // --- What the view reads ---
    bool loadingPerformance() const;
    // None until a reading of the setting succeeded.
    std::optional<bool> settingValue(int index) const { return _values.at(index); }
    // Why the setting is unknown: the last reading's failure while no value is known, else none.
    const std::optional<BoostService::ReadFailure>& settingFailure(int index) const {
        return _failures.at(index);
    }
    // {"name", "memoryBytes"}, heaviest first.
    const QList<QVariantMap>& topMemoryProcesses() const { return _topMemoryProcesses; }
    // No processes to show because the last reading did not come in whole (a later failure keeps an
    // earlier list).
    bool topProcessesUnreadable() const { return _topProcessesFailure.has_value(); }
    // Why the list could not be read; none once it was.
    const std::optional<BoostService::ReadFailure>& topProcessesFailure() const {
        return _topProcessesFailure;
    }

    // --- What the view does ---
    // Writes the setting; once it happened (and the screen is still shown) the row shows it. A change
    // that did not happen says what failed, and the row shows the setting as read again.
    QCoro::Task<> switchSetting(int index, bool value);
    // A tap on a setting whose state is unknown: reads it again; the row shows it once read, and a
    // reading that fails again says so.
    QCoro::Task<> readSettingAgain(int index);
    // Purges the memory, says what it freed and asks the screen for fresh system figures.
    QCoro::Task<> freeMemory();

private:
    void setLoading(bool loading);

    TimerEngine& _timerEngine;
    std::array<std::optional<bool>, kPerformanceSettingCount> _values{};
    std::array<std::optional<BoostService::ReadFailure>, kPerformanceSettingCount> _failures{};
    QList<QVariantMap> _topMemoryProcesses;
    std::optional<BoostService::ReadFailure> _topProcessesFailure;
    int _loadsRunning = 0;
};

std::unique_ptr<BoostTabModule> makePerformanceModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
