#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tabs/ririzero/ririzero_run.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// What the mode dialog answers: a session, the permanent mode, or nothing (closed).
using GameBoostModeChoice = std::optional<QString>;

// Tab 1, "Rir Izero": the one-click routine in its two modes (game, maintenance) and the Game Boost
// states it leaves (session, permanent). The run itself is the engine's (RirIzeroRun, in the boost
// session): it goes on when this screen closes and the next screen shows it. This module keeps what
// belongs to one screen: the option maps, the permanent choice, the restore in progress, the settings
// read when the screen opened, and whether the first-run notice was scheduled.
class RirIzeroModule final : public BoostTabModule, public RirIzeroScreenLink {
    Q_OBJECT
public:
    explicit RirIzeroModule(const BoostModuleContext& context);
    ~RirIzeroModule() override;

    QList<int> tabIds() const override { return {kRirIzeroTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The screen's start captures the settings as they are; its refresh waits while a run or a Game
    // Boost is in force, so that no reading disturbs them.
    QCoro::Task<> startWork(int tabId) override;
    bool holdsRefresh() const override { return _gameBoostRuntimeActive() || _rirIzeroRunning(); }

    // Reads the settings as they are when the screen opens, unless a run or a Game Boost is in force
    // (then they are boosted values, and a stop falls back on the pre-run snapshot).
    QCoro::Task<> _captureRirIzeroLaunchDefaults();
    bool _gameBoostRuntimeActive() const;
    bool _rirIzeroRunning() const;

    RirIzeroRun& run() const { return *_run; }

    // --- Per-screen state ---
    const RirIzeroOptions& gameBoostOptions() const { return _gameBoostOptions; }
    const RirIzeroOptions& maintenanceBoostOptions() const { return _maintenanceBoostOptions; }
    // The option map of the current mode.
    const RirIzeroOptions& _activeRirIzeroEnabled() const;
    bool gameBoostPermanentChosen() const { return _gameBoostPermanentChosen; }
    // A stop of this screen, or a permanent mode being switched by any screen.
    bool rirIzeroRestoring() const { return _rirIzeroRestoring || (_run && _run->permanentBusy()); }
    const std::optional<RirIzeroBackup>& launchDefaults() const { return _rirIzeroLaunchDefaults; }
    bool firstEverAnalysePrompted() const { return _firstEverAnalysePrompted; }
    bool gameBoostPermanentActive() const;
    std::optional<SystemTime> gameBoostPermanentSince() const;
    // On, with no backup to undo it by: what Windows still holds cannot be told.
    bool gameBoostPermanentUnknown() const;

    // --- Flow of the tab ---
    void _setRirIzeroMode(const QString& mode);
    QCoro::Task<> _enterGameBoostMode();
    void _resetRirIzeroFlow();
    void _toggleRirIzeroOption(const QString& key, bool present);
    // The mode choice asks for the first-run notice once per screen, after the frame that shows it.
    void scheduleFirstEverDialog(QWidget* anchor);
    QCoro::Task<> _showFirstEverAnalyseDialog(QWidget* anchor);
    // Shows the checklist again after a result.
    void relaunch();

    // --- Runs and Game Boost ---
    QCoro::Task<> _runRirIzero();
    void _requestRirIzeroCancel();
    QCoro::Task<> _launchGameBoost();
    QCoro::Task<> _restoreRirIzeroBackup();
    QCoro::Task<> _activateGameBoostPermanent();
    QCoro::Task<> _deactivateGameBoostPermanent();
    QCoro::Task<bool> _restoreNormalPowerPlanIfVantrelActive();

    // The mode dialog; tests answer in its place.
    using ModeDialog = std::function<QCoro::Task<GameBoostModeChoice>(QWidget* anchor)>;
    void setModeDialog(ModeDialog dialog) { _modeDialog = std::move(dialog); }
    // The widget dialogs and snacks are shown over: the tab's view while it is shown, else the screen.
    QWidget* dialogAnchor() const;
    void setViewAnchor(QWidget* view) { _viewAnchor = view; }

    // --- RirIzeroScreenLink ---
    std::optional<TimerResolutionInfo> timerInfo() const override;
    std::optional<int> appliedTimerResolution() const override;
    void setTimerInfo(std::optional<TimerResolutionInfo> info) override;
    void setAppliedTimerResolution(std::optional<int> period) override;
    void setCurrentPowerPlan(QString name) override;
    void setPowerPlanUnread(ReadFailure why) override;
    void snack(const QString& text) override;
    void snackFailure(const QString& text) override;
    void reloadTweakTabs() override;

private:
    void setRestoring(bool restoring);

    QPointer<RirIzeroRun> _run;
    RirIzeroOptions _gameBoostOptions;
    RirIzeroOptions _maintenanceBoostOptions;
    bool _firstEverAnalysePrompted = false;
    bool _gameBoostPermanentChosen = false;
    bool _rirIzeroRestoring = false;
    std::optional<RirIzeroBackup> _rirIzeroLaunchDefaults;
    ModeDialog _modeDialog;
    QPointer<QWidget> _viewAnchor;
};

std::unique_ptr<BoostTabModule> makeRirIzeroModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
