#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/startup_entry.h"
#include "app/models/windows_feature_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/windows_services.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace vantrel {
class PowerPlanState;
}

namespace vantrel::boosttabs {

// Tabs 9, 10 and 11: the programs Windows starts at logon ("Démarrage"), the optional Windows services
// ("Services") and the power plan with the suggestion and clipboard switches ("Optimisations"). Every
// switch shows a change only once it happened; one that did not leaves the row as it was and says so.
class WindowsSettingsModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit WindowsSettingsModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kStartupTab, kServicesTab, kOptimisationsTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // A tab's list, when it shows without it (the optimisations tab: without the plan's name).
    QCoro::Task<> ensureLoaded(int tabId) override;
    QCoro::Task<> warmUp(int tabId) override;

    bool startupEntriesEmpty() const { return _startupEntries.isEmpty(); }
    // A listing that cannot be read keeps the previous entries and says so (startupUnreadable).
    QCoro::Task<> _loadStartupEntries();
    bool featuresEmpty() const { return _features.isEmpty(); }
    // The catalogue and the state of its services, read in one run; a failed reading keeps both.
    QCoro::Task<> _loadFeatures();
    bool powerPlanNameEmpty() const;
    // The plan and the three switches, read together; a failed reading keeps all four.
    QCoro::Task<> _loadOptimisations();

    // --- Startup (tab 9) ---
    // Scripts and script hosts, and the maintenance and update helpers: what the "Tâches au démarrage"
    // category lists. Decided on the command and name alone, whatever the entry's source.
    static bool _isScriptStartupEntry(const StartupEntry& entry);
    bool loadingStartup() const { return _loadingStartup > 0; }
    const QList<StartupEntry>& startupEntries() const { return _startupEntries; }
    // Why the last reading of the list failed (an empty list is then no answer); none after one that
    // succeeded.
    const std::optional<BoostService::ReadFailure>& startupFailure() const { return _startupFailure; }
    // The sources the last reading could not read (their entries are not in the list), named in French.
    const QStringList& startupUnreadSources() const { return _startupUnreadSources; }
    bool showScriptStartupEntries() const { return _showScriptStartupEntries; }
    void setShowScriptStartupEntries(bool scripts);
    // The entry moves to its new group at once; back again, with the failure snack, when the switch did
    // not happen.
    QCoro::Task<> switchStartupEntry(StartupEntry entry, bool enable);

    // --- Services (tab 10) ---
    bool loadingFeatures() const { return _loadingFeatures > 0; }
    // True when the last reading of the services failed, and why.
    bool featuresUnreadable() const { return _featuresFailure.has_value(); }
    const std::optional<BoostService::ReadFailure>& featuresFailure() const { return _featuresFailure; }
    const QList<WindowsFeatureInfo>& features() const { return _features; }
    // A row whose state Windows did not give is Unread: neither running nor stopped on screen.
    BoostService::ServiceState featureState(const QString& id) const {
        return _featureRunning.value(id, BoostService::ServiceState::Unread);
    }
    bool featureRunning(const QString& id) const {
        return featureState(id) == BoostService::ServiceState::Running;
    }
    const QHash<QString, BoostService::ServiceState>& featureRunningMap() const { return _featureRunning; }
    // Why the last start or stop of a row did not happen; it stays on the row until the row changes or
    // is read again.
    const QHash<QString, QString>& featureErrors() const { return _featureErrors; }
    // Starts a service shown as stopped, stops one shown as running; a row whose state is unread asks
    // for a refresh first. A change that did not happen says why.
    QCoro::Task<> toggleFeature(QString id);

    // --- Optimisations (tab 11) ---
    enum class Plan { VantrelPerformance, Balanced, PowerSaver };
    enum class Suggestion { BlockTips, ClipboardHistory, CloudClipboard };
    bool loadingOptimisations() const { return _loadingOptimisations > 0; }
    // The active plan's name lives with the screen: Game Boost and the one-click routine change it too.
    PowerPlanState& powerPlan() const;
    std::optional<bool> suggestionValue(Suggestion which) const;
    // Why the suggestion is unknown: the last reading's failure while no state is known, else none.
    const std::optional<BoostService::ReadFailure>& suggestionFailure(Suggestion which) const {
        return _suggestionFailures.at(std::size_t(which));
    }
    // True when the plan could not be read and no earlier reading is known.
    bool powerPlanUnreadable() const;
    // Only a plan Windows applied whole is announced; a partial one says what failed.
    QCoro::Task<> applyPowerPlan(Plan plan);
    // A change that did not happen says what failed, and the row shows the setting as read again.
    QCoro::Task<> setSuggestion(Suggestion which, bool value);
    // A tap on a suggestion whose state is unknown: reads it again and says what came of it.
    QCoro::Task<> readSuggestionAgain(Suggestion which);

private:
    std::optional<bool>& suggestionSlot(Suggestion which);
    static QCoro::Task<bool> readSuggestion(Suggestion which);

    int _loadingStartup = 0;
    QList<StartupEntry> _startupEntries;
    std::optional<BoostService::ReadFailure> _startupFailure;
    QStringList _startupUnreadSources;
    bool _showScriptStartupEntries = false;

    QList<WindowsFeatureInfo> _features;
    QHash<QString, BoostService::ServiceState> _featureRunning;  // by catalogue id; a missing id is unread
    QHash<QString, QString> _featureErrors;
    int _loadingFeatures = 0;
    std::optional<BoostService::ReadFailure> _featuresFailure;
    // A reading started before a toggle or a switch finished must not put back the state it replaced.
    quint64 _writeClock = 0;
    QHash<QString, quint64> _featureWrittenAt;

    // None until a reading (or a confirmed switch) gave the state.
    std::optional<bool> _windowsTipsDisabled;
    std::optional<bool> _clipboardHistoryEnabled;
    std::optional<bool> _cloudClipboardEnabled;
    int _loadingOptimisations = 0;
    std::array<quint64, 3> _suggestionWrittenAt{};                                  // by Suggestion
    std::array<std::optional<BoostService::ReadFailure>, 3> _suggestionFailures{};  // by Suggestion
};

std::unique_ptr<BoostTabModule> makeWindowsSettingsModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
