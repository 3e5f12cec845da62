#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/app_update_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/screens/boost/tabs/app_updates/update_icon_cache.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel::boosttabs {

// The winget work the updates tab asks for; tests answer in its place.
struct AppUpdateServices {
    std::function<QCoro::Task<bool>()> isWingetAvailable;
    std::function<QCoro::Task<QList<AppUpdateInfo>>()> getWingetUpdates;
    std::function<QCoro::Task<bool>(QString packageId)> installWingetUpdate;
    std::function<QCoro::Task<QHash<QString, QString>>(QList<AppUpdateInfo> updates)> getUpdateIcons;

    static AppUpdateServices live();
};

// Tab 27, "Mise à jour": the upgrades winget offers, a selection of them and the install run that takes
// them one after the other. All of it lives here, with the screen, so a listing or a run goes on while
// the user visits other tabs and coming back shows it as it is; a new boost screen lists again.
//
// Listings never overlap, nor do install runs. A listing that fails (time-out, PowerShell missing) ends
// with a status saying so and an empty list; an install call that fails counts as a failed install and
// the run goes on with the next update.
class AppUpdatesModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit AppUpdatesModule(const BoostModuleContext& context,
                              AppUpdateServices services = AppUpdateServices::live());

    QList<int> tabIds() const override { return {kAppUpdatesTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Hooks ---
    // The tab switch's first listing: nothing once a listing has finished.
    QCoro::Task<> ensureLoaded(int tabId) override;
    bool appUpdatesLoaded() const { return _appUpdatesLoaded; }
    // The last check failed: the status is its failure, not a finding about the applications.
    bool appUpdatesCheckFailed() const { return _appUpdatesCheckFailed; }

    // --- Operations, public under their design names ---
    QCoro::Task<> _loadAppUpdates(bool force);
    QCoro::Task<> _loadUpdateIconsAsync(QList<AppUpdateInfo> updates);
    QCoro::Task<> _installSelectedAppUpdates();

    // --- Selection ---
    void toggleSelected(const QString& id);
    void selectAllListed();
    void clearSelection();
    bool allListedSelected() const;

    // --- State, as the views read it ---
    bool appUpdatesLoading() const { return _appUpdatesLoading; }
    bool appUpdatesInstalling() const { return _appUpdatesInstalling; }
    const QString& appUpdatesStatus() const { return _appUpdatesStatus; }
    const QList<AppUpdateInfo>& appUpdates() const { return _appUpdates; }
    const QSet<QString>& selectedAppUpdateIds() const { return _selectedAppUpdateIds; }
    const QHash<QString, QString>& appUpdateIcons() const { return _appUpdateIcons; }
    const QList<AppUpdateInfo>& appUpdateQueue() const { return _appUpdateQueue; }
    const QList<std::optional<bool>>& appUpdateResults() const { return _appUpdateResults; }
    int appUpdateCurrentIndex() const { return _appUpdateCurrentIndex; }
    int appUpdateTotal() const { return _appUpdateTotal; }
    // Change each time the list or the icon map is replaced, so a view rebuilds its rows only then.
    int appUpdatesVersion() const { return _appUpdatesVersion; }

    // Decoded pictures and letter tiles of the rows, made once for the screen's life.
    UpdateIconCache& iconCache() { return _iconCache; }

private:
    AppUpdateServices _services;

    bool _appUpdatesLoading = false;
    bool _appUpdatesLoaded = false;
    bool _appUpdatesCheckFailed = false;
    bool _appUpdatesInstalling = false;
    QString _appUpdatesStatus;
    QList<AppUpdateInfo> _appUpdates;
    QSet<QString> _selectedAppUpdateIds;
    QHash<QString, QString> _appUpdateIcons;
    QList<AppUpdateInfo> _appUpdateQueue;
    QList<std::optional<bool>> _appUpdateResults;
    int _appUpdateCurrentIndex = 0;
    int _appUpdateTotal = 0;

    int _appUpdatesVersion = 0;
    // The icon lookup writes fixed files: a lookup asked for while one runs waits for it, and only the
    // newest list asked for meanwhile is looked up next.
    bool _iconLookupRunning = false;
    std::optional<QList<AppUpdateInfo>> _pendingIconLookup;
    UpdateIconCache _iconCache;
};

std::unique_ptr<BoostTabModule> makeAppUpdatesModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
