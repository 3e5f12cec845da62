#pragma once

#include "app/common/iso_time.h"
#include "app/models/app_item.h"
#include "app/services/storage_service.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel {

class IconService;
class LauncherService;
class VoiceService;

// The application-wide state: the launcher library and its filtered view, appearance, flags, the
// account session and typed access to every settings key. Screens listen to `changed()` and rebuild.
// User operations never raise: a failure becomes a French text in `errorMessage()` and a false or
// partial result.
class VantrelProvider : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 kDefaultAccentArgb = 0xFF6B4FBB;

    struct Options {
        std::chrono::milliseconds presencePeriod{60'000};
        std::chrono::milliseconds accountRetryPeriod{30'000};
    };

    // Starts loading at once (see `isLoading()` and `initialized()`). The icon service is made here
    // unless one is given.
    VantrelProvider(StorageService& storage, LauncherService& launcher, VoiceService& voice,
                    QObject* parent = nullptr);
    VantrelProvider(StorageService& storage, LauncherService& launcher, VoiceService& voice,
                    std::unique_ptr<IconService> iconService, Options options, QObject* parent = nullptr);
    ~VantrelProvider() override;

    // Completes when the start-up load has ended (at once when it already has).
    QCoro::Task<> initialized();

    // --- State ---
    const QList<AppItem>& apps() const { return _apps; }
    const QList<AppItem>& filteredApps() const { return _filteredApps; }
    QString searchQuery() const { return _searchQuery; }
    std::optional<QString> categoryFilter() const { return _categoryFilter; }
    QSet<QString>& selectedAppIds() { return _selectedAppIds; }
    const QSet<QString>& selectedAppIds() const { return _selectedAppIds; }
    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    // What the user must hear about storage at this start (a damaged file started anew, or no storage
    // at all), once: the call clears it.
    std::optional<QString> takeStorageNotice() { return _storage.takeStartupNotice(); }
    QString userName() const { return _userName; }
    double iconScale() const { return _iconScale; }
    QStringList categoryOrder() const { return _categoryOrder; }
    quint32 accentArgb() const { return _accentArgb; }
    QColor accentColor() const { return QColor::fromRgba(_accentArgb); }
    bool isBoostMode() const { return _isBoostMode; }
    bool dashboardTutorialSeen() const { return _dashboardTutorialSeen; }
    bool boostTutorialSeen() const { return _boostTutorialSeen; }
    bool rirIzeroFirstEverSeen() const { return _rirIzeroFirstEverSeen; }
    bool gameBoostPermanentActive() const { return _gameBoostPermanentActive; }
    QString gameBoostPermanentBackupId() const { return _gameBoostPermanentBackupId; }
    std::optional<SystemTime> gameBoostPermanentSince() const { return _gameBoostPermanentSince; }
    QString accountToken() const { return _accountToken; }
    QString accountUsername() const { return _accountUsername; }
    bool isAccountBusy() const { return _isAccountBusy; }
    bool isAccountLoggedIn() const { return !_accountToken.isEmpty(); }
    // Set when the service refused the account's token (401 to any request that carried it, or the
    // refresh's 401/403): the session is over and the user is told so until the next sign-in.
    std::optional<QString> sessionExpiredNotice() const { return _sessionExpiredNotice; }
    const QMap<QString, QString>& appShortcuts() const { return _appShortcuts; }
    // The user's order for the categories in use, then the others by name.
    QStringList categories() const;

    // --- Library ---
    QCoro::Task<> loadApps();
    QCoro::Task<bool> addApp(AppItem app);
    QCoro::Task<int> addApps(QList<AppItem> apps);
    QCoro::Task<bool> updateApp(AppItem app);
    QCoro::Task<bool> deleteApp(QString id);
    QCoro::Task<bool> deleteApps(QStringList ids);
    QCoro::Task<> moveApp(QString draggedId, std::optional<QString> beforeId,
                          std::optional<QString> category);
    QCoro::Task<bool> launchApp(AppItem app);
    QCoro::Task<> reorderCategories(int oldIndex, int newIndex);
    void searchApps(const QString& query);
    void clearSearch();
    void setCategoryFilter(std::optional<QString> category);

    // --- Shortcuts ---
    QCoro::Task<> setAppShortcut(QString appId, std::optional<QString> shortcut);
    std::optional<QString> getAppShortcut(const QString& appId) const;
    std::optional<AppItem> findAppByShortcut(const QString& shortcut) const;

    // --- Appearance and flags ---
    // Each applies at once and tells whether it was also stored: false when storage is degraded or the
    // write failed (the change then lasts for this session only).
    QCoro::Task<bool> setAccentColor(QColor color);
    QCoro::Task<bool> setIconScale(double scale);
    QCoro::Task<bool> setUserName(QString name);
    void setBoostMode(bool on);
    QCoro::Task<> setDashboardTutorialSeen();
    QCoro::Task<> setBoostTutorialSeen();
    QCoro::Task<> setRirIzeroFirstEverSeen();
    QCoro::Task<> setGameBoostPermanent(bool active, QString backupId = {},
                                        std::optional<SystemTime> since = std::nullopt);

    // --- Settings by key ---
    // The stored value, or the default when absent or of another type; none when storage is degraded.
    template <typename T>
    std::optional<T> getAppSetting(const QString& key, T defaultValue) const {
        return _storage.getSetting<T>(key, std::move(defaultValue));
    }
    // Does not notify; storage errors are swallowed there.
    void setAppSetting(const QString& key, const QVariant& value);

    // --- Account ---
    QCoro::Task<bool> loginAccount(QString username, QString password);
    QCoro::Task<bool> loginWithDiscordToken(QString token);
    QCoro::Task<> logoutAccount();
    QCoro::Task<bool> refreshAccount();
    // The service refused `token`: when it is the account's, the session ends here (the token is
    // forgotten, the boost screen closes) and `sessionExpiredNotice` says so. Another token does nothing.
    void _onSessionRefused(const QString& token);
    bool isAccountRefreshRetryScheduled() const { return _accountRefreshTimer.isActive(); }

    // Stops the presence beat and the listening; the destructor calls it.
    void dispose();

signals:
    void changed();
    void initializationFinished();

private:
    QCoro::Task<> _initialize();
    QCoro::Task<> _refreshLegacyShortcutIcons();
    QCoro::Task<> _startPresenceTracking();
    QCoro::Task<> _sendPresenceBeat();
    QCoro::Task<> _accountRetryTick();
    QCoro::Task<AppItem> _withIcon(AppItem app);
    // Adds or replaces one entry (with its icon), reloads, and reports a failure under the prefix.
    QCoro::Task<bool> _storeWithIcon(AppItem app, QString failurePrefix);
    void _scheduleAccountRefreshRetry();
    void _setApps(QList<AppItem> apps);
    void _syncCategoryOrder();
    void _applySearchFilter();
    void _notify() { emit changed(); }
    void _fail(const QString& prefix, const QString& detail);

    StorageService& _storage;
    LauncherService& _launcher;
    VoiceService& _voice;
    std::unique_ptr<IconService> _iconService;
    Options _options;

    // Replaced through _setApps only, which keeps _searchKeys and _usedCategories in step; a launch updates
    // counts in place, names and categories never change in place.
    QList<AppItem> _apps;
    QList<AppItem> _filteredApps;
    struct SearchKey {
        QString name;      // lower case
        QString category;  // lower case, empty for none
    };
    std::vector<SearchKey> _searchKeys;  // one per entry of _apps
    QStringList _usedCategories;         // trimmed categories of _apps, in order of first appearance
    QString _searchQuery;
    std::optional<QString> _categoryFilter;
    QSet<QString> _selectedAppIds;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    QString _userName;
    double _iconScale = 1.0;
    QStringList _categoryOrder;
    QTimer _presenceTimer;
    QTimer _accountRefreshTimer;
    quint32 _accentArgb = kDefaultAccentArgb;
    bool _isBoostMode = false;
    bool _dashboardTutorialSeen = false;
    bool _boostTutorialSeen = false;
    bool _rirIzeroFirstEverSeen = false;
    bool _gameBoostPermanentActive = false;
    QString _gameBoostPermanentBackupId;
    std::optional<SystemTime> _gameBoostPermanentSince;
    QString _accountToken;
    QString _accountUsername;
    bool _isAccountBusy = false;
    std::optional<QString> _sessionExpiredNotice;
    QMap<QString, QString> _appShortcuts;

    QString _clientId;
    bool _initialized = false;
    bool _disposed = false;
};

}  // namespace vantrel
