#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/timer_resolution_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/timer_resolution.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {
class TimerEngine;
class TimerResolutionState;
}  // namespace vantrel

namespace vantrel::boosttabs {

// Tab 17, "Faible Latence": the period of the Windows system timer and three modes (the finest period,
// a balanced one, the Windows default). A mode counts as applied only while the companion program holds
// it; it is then saved as permanent and the application asks to start at logon, so the choice comes
// back after a restart. The screen's start restores a saved choice, and its tick starts the companion
// again when it died and refreshes the reading. The timer state is the screen's (TimerResolutionState):
// the performance tab's load reads it, the one-click routine applies periods too.
class LowLatencyModule final : public BoostTabModule {
    Q_OBJECT
public:
    LowLatencyModule(const BoostModuleContext& context, TimerEngine& timerEngine);

    QList<int> tabIds() const override { return {kLowLatencyTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The screen's start restores a saved mode; its tick keeps the mode in force.
    QCoro::Task<> startWork(int tabId) override;
    QCoro::Task<> refreshTick(int tabId) override;

    QCoro::Task<> _restorePersistentTimerResolution();
    QCoro::Task<> _refreshTimerResolutionPeriodic();

    TimerResolutionState& timer() const;
    bool companionRunning() const;

    // A reading the tab can work with: present, both bounds above 0.
    static bool readingAvailable(const std::optional<TimerResolutionInfo>& info);
    // The status pill: "Indisponible", "Boost détecté", "Personnalisé", "Boost activé", "Mode réduit"
    // or "Par défaut". A wanted period (this screen's choice) speaks before the reading.
    static QString _timerResolutionStatusLabel(const std::optional<TimerResolutionInfo>& info,
                                               std::optional<int> wanted);
    // The chip to mark: "none", "boost", "balanced", "custom" (no chip) or "default".
    static QString _timerResolutionActiveMode(const std::optional<TimerResolutionInfo>& info,
                                              std::optional<int> wanted);
    // The restart notice: the companion holds a period of 1 ms or more that is not yet global.
    static bool showsRestartNotice(const std::optional<TimerResolutionInfo>& info, bool companionRunning);

    // The three modes; each does nothing while another runs or without an available reading.
    QCoro::Task<> _applyTimerResolutionBoost();
    QCoro::Task<> _applyTimerResolutionBalanced();
    QCoro::Task<> _applyTimerResolutionReduced();
    QCoro::Task<> _resetTimerResolutionDefault();

private:
    enum class Mode { Boost, Balanced };
    QCoro::Task<> applyMode(Mode mode);
    // The reading a mode starts from: the one shown when available, else a fresh one (shown by the tab,
    // or why it failed). None when the module went.
    QCoro::Task<std::optional<BoostService::TimerAttempt>> startingReading();
    // "la résolution … n'a pas pu être lue (why)": what a mode says when it had no reading to start from.
    static QString unreadCause(const QString& failure);

    // Each re-assert starts programs (the stop's taskkill, the companion or a PowerShell): one that did
    // not hold is tried again after twice as many ticks as the last wait, up to kMaxReassertWait ticks,
    // never on every tick.
    static constexpr int kMaxReassertWait = 60;
    void reassertFailed();

    TimerEngine& _timerEngine;
    int _reassertWait = 0;     // ticks still to pass before the next re-assert
    int _reassertBackoff = 0;  // the wait after the last failed re-assert, in ticks
};

std::unique_ptr<BoostTabModule> makeLowLatencyModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
