/*
 * Holds the application's state in memory, mirrors it to storage and tells listeners after each
 * visible change. Start-up runs as a coroutine begun by the constructor: it loads the library,
 * then the settings, then confirms the saved account and starts the presence beat. Library edits
 * write to storage first and then reload, which rebuilds the entries, the category order and the
 * filtered view in that order. Account state changes on sign-in, sign-out or a refusal from the
 * service, and a repeating timer retries a start-up check that got no clear answer. Coroutines
 * that wait on outside work hold a QPointer, because the object may be destroyed before they
 * resume.
 */
#include "app/services/vantrel_provider.h"

#include "app/common/async.h"
#include "app/common/exception_text.h"
#include "app/common/json.h"
#include "app/services/account_service.h"
#include "app/services/boost/timer_resolution.h"
#include "app/services/icon_service.h"
#include "app/services/launcher_service.h"
#include "app/services/presence_service.h"
#include "app/services/voice_service.h"
#include "app/services/web_client.h"
#include "app/services/web_outcome.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <exception>

namespace vantrel {

namespace {

// Gives callers one form for "nothing": "  Jeux " becomes "Jeux", while an absent text and "   "
// both become none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// A reply in which jsonInt finds no status counts as a success, so the reply's other fields then
// decide. With a status, 200 to 299 pass: 204 does, 302 does not.
bool isSuccessStatus(const Json& reply) {
    const std::optional<std::int64_t> status = jsonInt(reply, "http_status");
    return !status || (*status >= 200 && *status < 300);
}

// Used categories: trimmed, without the empty ones and repeats, in order of first appearance.
QStringList usedCategories(const QList<AppItem>& apps) {
    QStringList used;
    for (const AppItem& app : apps) {
        if (!app.category) continue;
        const QString name = app.category->trimmed();
        // The comparison is case-sensitive, so "Jeux" and "jeux" stay two categories here.
        if (!name.isEmpty() && !used.contains(name)) used << name;
    }
    return used;
}

// The sort is stable: names that differ only by case compare equal and keep the order in which
// they came.
void sortByLowerCase(QStringList& names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
}

}  // namespace

VantrelProvider::VantrelProvider(StorageService& storage, LauncherService& launcher, VoiceService& voice,
                                 QObject* parent)
    : VantrelProvider(storage, launcher, voice, nullptr, Options{}, parent) {}

VantrelProvider::VantrelProvider(StorageService& storage, LauncherService& launcher, VoiceService& voice,
                                 std::unique_ptr<IconService> iconService, Options options, QObject* parent)
    : QObject(parent),
      _storage(storage),
      _launcher(launcher),
      _voice(voice),
      _iconService(iconService ? std::move(iconService) : std::make_unique<IconService>()),
      _options(options) {
    // Both timers are only configured here and repeat until stopped. This one starts in
    // _startPresenceTracking, once the client id exists; the account timer starts in
    // _scheduleAccountRefreshRetry.
    _presenceTimer.setSingleShot(false);
    connect(&_presenceTimer, &QTimer::timeout, this,
            [this] { fireAndForget(_sendPresenceBeat(), "[Presence]"); });
    // Any request that finds the token refused ends the session here, whichever screen sent it.
    setSessionRefusedListener(this, [this](const QString& token) { _onSessionRefused(token); });
    _accountRefreshTimer.setSingleShot(false);
    connect(&_accountRefreshTimer, &QTimer::timeout, this,
            [this] { fireAndForget(_accountRetryTick(), "[Account]"); });
    // Kept last because the coroutine runs at once, up to its first suspension, while still inside
    // the constructor. Storage, the icon service and the refusal listener must be ready by then; a
    // token refused during the start-up refresh ends the session through that listener.
    fireAndForget(_initialize(), "[VantrelProvider]");
}

VantrelProvider::~VantrelProvider() {
    dispose();
}

// May be called by hand and again by the destructor: the flag makes the second call do nothing.
// _startPresenceTracking reads the same flag, so a first beat still under way cannot start the
// timer afterwards.
void VantrelProvider::dispose() {
    if (_disposed) return;
    _disposed = true;
    _presenceTimer.stop();
    _accountRefreshTimer.stop();
    removeSessionRefusedListener(this);
    _voice.stopListening();
}

QCoro::Task<> VantrelProvider::initialized() {
    if (_initialized) co_return;
    // The flag is set just before the signal is emitted, so a caller either returns above or is
    // waiting in time for the emission.
    co_await qCoro(this, &VantrelProvider::initializationFinished);
}

void VantrelProvider::_fail(const QString& prefix, const QString& detail) {
    _errorMessage = prefix + detail;
    _notify();
}

// --- Start-up ---------------------------------------------------------------------------------------

QCoro::Task<> VantrelProvider::_initialize() {
    // Becomes null when the object is destroyed during one of the awaits below. It is tested after
    // each of them, before any member is touched, and in the catch block as well.
    QPointer self(this);
    _isLoading = true;
    _notify();
    try {
        // The user's category order is read before the first load: that load keeps only the
        // categories in use and stores the result, so reading it afterwards would lose the order.
        _categoryOrder = _storage.categoryOrder();
        co_await loadApps();
        if (!self) co_return;
        co_await _refreshLegacyShortcutIcons();
        if (!self) co_return;

        _userName = _storage.userName();
        _iconScale = _storage.iconScale();
        _dashboardTutorialSeen = _storage.dashboardTutorialSeen();
        _boostTutorialSeen = _storage.boostTutorialSeen();
        _rirIzeroFirstEverSeen = _storage.rirIzeroFirstEverSeen();
        _gameBoostPermanentActive = _storage.gameBoostPermanentActive();
        _gameBoostPermanentBackupId = _storage.gameBoostPermanentBackupId();
        _gameBoostPermanentSince = _storage.gameBoostPermanentSince();
        _accountToken = _storage.accountToken();
        _accountUsername = _storage.accountUser();
        _appShortcuts = _storage.appShortcuts();
        // setAccentColor stores a 64-bit integer, but the other integer types are accepted too.
        // Narrowing to 32 bits keeps the colour's bits even from a negative Int: -9744453 becomes
        // 4285222843, which is 0xFF6B4FBB. A value of a non-integer type is ignored and the
        // default accent stays.
        if (const std::optional<QVariant> accent = _storage.getSettingValue(QStringLiteral("accent_color"))) {
            const int type = accent->metaType().id();
            if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
                type == QMetaType::ULongLong)
                _accentArgb = quint32(accent->toLongLong());
        }

        if (!_accountToken.isEmpty()) {
            const bool refreshed = co_await refreshAccount();
            if (!self) co_return;
            // A failed refresh that leaves the token in place means the service gave no clear
            // answer, so it is worth asking again. After a refusal the token is already empty and
            // no retry is scheduled.
            if (!refreshed && !_accountToken.isEmpty()) _scheduleAccountRefreshRetry();
        }

        fireAndForget(BoostService::resumePersistentTimerBoostIfNeeded(), "[TimerBoost]");

        // The first beat is awaited inside this call, so initialized() completes only after that
        // beat has ended.
        co_await _startPresenceTracking();
        if (!self) co_return;
        _errorMessage.reset();
    } catch (...) {
        if (!self) co_return;
        _errorMessage =
            QStringLiteral("Erreur d'initialisation : ") + exceptionText(std::current_exception());
    }
    // Reached after a failure as well as after a success; otherwise the loading state would never
    // end and callers of initialized() would wait forever. The flag goes up before the two
    // signals, so a slot that calls initialized() returns at once.
    _isLoading = false;
    _initialized = true;
    _notify();
    emit initializationFinished();
}

// Runs one pass over the entries that point to a .lnk file and renews their cached icons. Once the
// flag is stored, later starts leave at the first test. If the flag cannot be read, it counts as
// not set and the pass runs.
QCoro::Task<> VantrelProvider::_refreshLegacyShortcutIcons() {
    QPointer self(this);
    try {
        if (_storage.getSetting<bool>(QStringLiteral("shortcut_icon_refresh_v3"), false).value_or(false))
            co_return;
        int changedCount = 0;
        // The loop suspends at each extraction, and _apps may be replaced meanwhile. Iterating
        // over a copy keeps the iterators valid, and the copy is cheap because QList shares its
        // data.
        const QList<AppItem> snapshot = _apps;
        for (const AppItem& app : snapshot) {
            if (!app.executablePath.endsWith(QStringLiteral(".lnk"), Qt::CaseInsensitive)) continue;
            const std::optional<QString> icon = co_await _iconService->extractIconToCache(app.executablePath);
            if (!self) co_return;
            // An extraction that found nothing, or gave the path the entry already has, causes no
            // write and does not count as a change.
            if (!icon || icon->isEmpty() || icon == app.iconPath) continue;
            _storage.addApp(app.copyWith(std::nullopt, std::nullopt, *icon));
            ++changedCount;
        }
        _storage.setSetting(QStringLiteral("shortcut_icon_refresh_v3"), true);
        if (changedCount > 0) {
            _setApps(_storage.getAllApps());
            _syncCategoryOrder();
            _applySearchFilter();
            _notify();
        }
    } catch (const std::exception& e) {
        // Left for the next start: the flag is only stored once every entry went through.
        qDebug().noquote() << "[VantrelProvider] shortcut icons not refreshed:" << e.what();
    }
}

// --- Library ----------------------------------------------------------------------------------------

QCoro::Task<> VantrelProvider::loadApps() {
    try {
        // The order matters. _setApps computes the used categories that _syncCategoryOrder reads,
        // and the search keys that _applySearchFilter reads by the same index as the entries.
        // Filtering against keys of an earlier library would pair entries with the wrong names or
        // read past the end.
        _setApps(_storage.getAllApps());
        _syncCategoryOrder();
        _applySearchFilter();
        _notify();
    } catch (const std::exception& e) {
        _fail(QStringLiteral("Erreur de chargement : "), QString::fromUtf8(e.what()));
    }
    // Nothing above suspends, so a caller that awaits this goes on without returning to the event
    // loop. That is why callers use members after it without testing their QPointer again; adding
    // an await here would require that test in each of them.
    co_return;
}

// An icon path already present is kept and nothing is extracted. When extraction gives none, the
// entry comes back unchanged. No member is touched after the await, so the check that the provider
// still exists is left to the callers.
QCoro::Task<AppItem> VantrelProvider::_withIcon(AppItem app) {
    if (app.iconPath && !app.iconPath->isEmpty()) co_return app;
    const std::optional<QString> icon = co_await _iconService->extractIconToCache(app.executablePath);
    if (icon) co_return app.copyWith(std::nullopt, std::nullopt, *icon);
    co_return app;
}

QCoro::Task<bool> VantrelProvider::_storeWithIcon(AppItem app, QString failurePrefix) {
    QPointer self(this);
    try {
        const AppItem withIcon = co_await _withIcon(std::move(app));
        if (!self) co_return false;
        _storage.addApp(withIcon);
        co_await loadApps();
        _errorMessage.reset();
        co_return true;
    } catch (...) {
        if (self) _fail(failurePrefix, exceptionText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> VantrelProvider::addApp(AppItem app) {
    // This is no coroutine itself: the entry moves into the frame of _storeWithIcon, which owns it
    // across the awaits.
    return _storeWithIcon(std::move(app), QStringLiteral("Erreur d'ajout : "));
}

// Entries are stored one at a time and the library is reloaded once, after the last. If the third
// of five fails, the result is 2 and the first two remain in storage.
QCoro::Task<int> VantrelProvider::addApps(QList<AppItem> apps) {
    QPointer self(this);
    int added = 0;
    try {
        for (AppItem& app : apps) {
            const AppItem withIcon = co_await _withIcon(std::move(app));
            if (!self) co_return added;
            _storage.addApp(withIcon);
            ++added;
        }
        co_await loadApps();
        _errorMessage.reset();
        co_return added;
    } catch (...) {
        if (self)
            _fail(QStringLiteral("Erreur d'ajout multiple : "), exceptionText(std::current_exception()));
        co_return added;
    }
}

QCoro::Task<bool> VantrelProvider::updateApp(AppItem app) {
    return _storeWithIcon(std::move(app), QStringLiteral("Erreur de mise à jour : "));
}

QCoro::Task<bool> VantrelProvider::deleteApp(QString id) {
    try {
        _storage.deleteApp(id);
        co_await loadApps();
        _errorMessage.reset();
        co_return true;
    } catch (...) {
        _fail(QStringLiteral("Erreur de suppression : "), exceptionText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<bool> VantrelProvider::deleteApps(QStringList ids) {
    try {
        _storage.deleteApps(ids);
        co_await loadApps();
        // Cleared only once the deletion went through: when storage raises, the selection stays
        // and the user can try again.
        _selectedAppIds.clear();
        _errorMessage.reset();
        co_return true;
    } catch (...) {
        _fail(QStringLiteral("Erreur de suppression multiple : "), exceptionText(std::current_exception()));
        co_return false;
    }
}

QCoro::Task<> VantrelProvider::moveApp(QString draggedId, std::optional<QString> beforeId,
                                       std::optional<QString> category) {
    if (beforeId && draggedId == *beforeId) co_return;
    try {
        QList<AppItem> apps = _apps;
        const auto dragged =
            std::find_if(apps.begin(), apps.end(), [&](const AppItem& a) { return a.id == draggedId; });
        if (dragged == apps.end()) co_return;
        AppItem moved = *dragged;
        apps.erase(dragged);
        // A move without a category leaves the entry uncategorised.
        moved.category = trimmedOrNone(category);
        // The target is looked up after the dragged entry was taken out, so its index needs no
        // correction. From a, b, c, d, moving a before c leaves b, c, d, finds c at 1 and gives b,
        // a, c, d. Without a target, or with an unknown one, the entry goes to the end.
        qsizetype insertAt = apps.size();
        if (beforeId) {
            for (qsizetype i = 0; i < apps.size(); ++i) {
                if (apps[i].id == *beforeId) {
                    insertAt = i;
                    break;
                }
            }
        }
        apps.insert(insertAt, moved);
        // The entry carries the new category and the list carries the new position. Both are
        // written before the reload, which replaces _apps with what storage returns.
        _storage.addApp(moved);
        _storage.reorderApps(apps);
        co_await loadApps();
    } catch (...) {
        _fail(QStringLiteral("Erreur de déplacement : "), exceptionText(std::current_exception()));
    }
}

QCoro::Task<bool> VantrelProvider::launchApp(AppItem app) {
    QPointer self(this);
    try {
        if (!StorageService::isAppPathValid(app.executablePath)) {
            // The whole sentence is passed as the prefix with an empty detail, since _fail simply
            // joins the two.
            _fail(QStringLiteral("«\u00A0") + app.name +
                      QStringLiteral(
                          "\u00A0» est introuvable — le raccourci a probablement été déplacé ou supprimé. "
                          "Modifiez la tuile pour pointer vers le bon fichier."),
                  QString());
            co_return false;
        }
        const LauncherService::LaunchOutcome outcome = co_await _launcher.launchAppWithCause(app);
        const bool launched = outcome.launched;
        // The launch has already been decided, so its result is returned even when the provider is
        // gone; only the bookkeeping is skipped.
        if (!self) co_return launched;
        if (launched) {
            app.incrementLaunchCount();
            try {
                _storage.addApp(app);
            } catch (const BoxError& e) {
                // The game did start: an uncounted launch is not a failed one.
                qDebug().noquote() << "[VantrelProvider] launch count not saved:" << e.what();
            }
            // The library in memory counts too: a later edit or move stores the entry from there.
            for (AppItem& entry : _apps) {
                if (entry.id != app.id) continue;
                entry.launchCount = app.launchCount;
                entry.lastLaunched = app.lastLaunched;
            }
            // The filtered list holds its own copies, and the loop above detached _apps from it if
            // they were shared. Without this call it would keep showing the old count. The search
            // keys stay valid because neither name nor category changed.
            _applySearchFilter();
            _errorMessage.reset();
        } else {
            // The name alone left the user guessing: the cause the launcher saw goes with it.
            _errorMessage =
                QStringLiteral("Échec du lancement : ") + app.name +
                (outcome.failure.isEmpty() ? QString()
                                           : QStringLiteral(" — ") + outcome.failure + QLatin1Char('.'));
        }
        _notify();
        co_return launched;
    } catch (...) {
        if (self) _fail(QStringLiteral("Erreur de lancement : "), exceptionText(std::current_exception()));
        co_return false;
    }
}

// Saved names come first if still in use, then the rest by name regardless of case. With the saved
// order Outils, Jeux, Web and the used categories Jeux, bureau, Audio, Outils, the result is
// Outils, Jeux, Audio, bureau; Web is dropped.
QStringList VantrelProvider::categories() const {
    const QStringList& used = _usedCategories;
    QStringList result;
    for (const QString& name : _categoryOrder)
        if (used.contains(name) && !result.contains(name)) result << name;
    QStringList rest;
    for (const QString& name : used)
        if (!result.contains(name)) rest << name;
    sortByLowerCase(rest);
    return result + rest;
}

// Must follow _setApps, because categories() reads _usedCategories. A category that falls out of
// use loses its saved place: when it comes back, it is added after the names already in the order.
void VantrelProvider::_syncCategoryOrder() {
    // The stored order keeps the user's order for the categories in use and adds new ones by name.
    _categoryOrder = categories();
    _storage.setCategoryOrder(_categoryOrder);
}

QCoro::Task<> VantrelProvider::reorderCategories(int oldIndex, int newIndex) {
    QStringList names = categories();
    if (oldIndex < 0 || oldIndex >= names.size() || newIndex < 0) co_return;
    const QString name = names.takeAt(oldIndex);
    // The new index is a gap counted before the removal, so a move towards the end subtracts one.
    // With a, b, c, d, moving 0 to 3 gives target 2 and b, c, a, d; moving 3 to 1 gives a, d, b,
    // c. A larger index is limited to the end of the shortened list.
    const qsizetype target = std::min<qsizetype>(oldIndex < newIndex ? newIndex - 1 : newIndex, names.size());
    names.insert(target, name);
    _categoryOrder = names;
    _storage.setCategoryOrder(_categoryOrder);
    _notify();
}

void VantrelProvider::_setApps(QList<AppItem> apps) {
    _apps = std::move(apps);
    // What every keystroke in the search field and every screen build would otherwise recompute over
    // the whole library: the lower-case forms the filter compares, and the categories in use.
    _searchKeys.clear();
    _searchKeys.reserve(_apps.size());
    for (const AppItem& app : _apps)
        _searchKeys.push_back({app.name.toLower(), app.category.value_or(QString()).toLower()});
    _usedCategories = usedCategories(_apps);
}

void VantrelProvider::_applySearchFilter() {
    const QString filter = _categoryFilter ? _categoryFilter->toLower() : QString();
    const QString query = _searchQuery.toLower();
    if (!_categoryFilter && query.isEmpty()) {
        _filteredApps = _apps;  // every entry, in library order (shared until one of the lists changes)
        return;
    }
    QList<AppItem> result;
    result.reserve(_apps.size());
    for (qsizetype i = 0; i < _apps.size(); ++i) {
        const AppItem& app = _apps.at(i);
        const SearchKey& key = _searchKeys[size_t(i)];
        // A category of none compares as the empty text.
        if (_categoryFilter && key.category != filter) continue;
        if (!query.isEmpty()) {
            // The text may match either field: "aud" keeps an entry named "Mixer" in the category
            // "Audio". When a category filter is set as well, the entry must pass both tests.
            const bool inName = key.name.contains(query);
            const bool inCategory = app.category && key.category.contains(query);
            if (!inName && !inCategory) continue;
        }
        result << app;
    }
    // Room was reserved for the whole library; the unused part is released because this list is
    // kept as a member.
    result.squeeze();
    _filteredApps = std::move(result);
}

void VantrelProvider::searchApps(const QString& query) {
    _searchQuery = query;
    _applySearchFilter();
    _notify();
}

void VantrelProvider::clearSearch() {
    _searchQuery.clear();
    _applySearchFilter();
    _notify();
}

void VantrelProvider::setCategoryFilter(std::optional<QString> category) {
    // A blank category clears the filter, so "  " shows the same entries as none.
    _categoryFilter = trimmedOrNone(category);
    _applySearchFilter();
    _notify();
}

// --- Shortcuts --------------------------------------------------------------------------------------

QCoro::Task<> VantrelProvider::setAppShortcut(QString appId, std::optional<QString> shortcut) {
    const std::optional<QString> text = trimmedOrNone(shortcut);
    if (text) {
        // A shortcut opens one entry: whoever had it loses it.
        for (auto it = _appShortcuts.begin(); it != _appShortcuts.end();) {
            // Texts are compared exactly. erase() returns the next position, so the iterator
            // advances only when nothing was removed. The entry being set is skipped, as insert()
            // overwrites its value below.
            if (it.key() != appId && it.value() == *text)
                it = _appShortcuts.erase(it);
            else
                ++it;
        }
        _appShortcuts.insert(appId, *text);
    } else {
        _appShortcuts.remove(appId);
    }
    _storage.setAppShortcuts(_appShortcuts);
    _notify();
    co_return;
}

std::optional<QString> VantrelProvider::getAppShortcut(const QString& appId) const {
    const auto it = _appShortcuts.constFind(appId);
    if (it == _appShortcuts.cend()) return std::nullopt;
    return it.value();
}

std::optional<AppItem> VantrelProvider::findAppByShortcut(const QString& shortcut) const {
    for (auto it = _appShortcuts.cbegin(); it != _appShortcuts.cend(); ++it) {
        if (it.value() != shortcut) continue;
        for (const AppItem& app : _apps)
            if (app.id == it.key()) return app;
        // setAppShortcut leaves one holder per text, so the search ends at the first match. If
        // that id has no entry in the library, the result is none.
        return std::nullopt;
    }
    return std::nullopt;
}

// --- Appearance and flags ---------------------------------------------------------------------------

QCoro::Task<bool> VantrelProvider::setAccentColor(QColor color) {
    _accentArgb = color.rgba();
    _notify();
    // Stored as 64 bits because an opaque colour does not fit a signed 32-bit integer: the default
    // 0xFF6B4FBB is 4285222843, above 2147483647. _initialize reads this type back.
    co_return _storage.setSetting(QStringLiteral("accent_color"),
                                  QVariant::fromValue<qint64>(qint64(_accentArgb)));
}

QCoro::Task<bool> VantrelProvider::setIconScale(double scale) {
    _iconScale = scale;
    const bool stored = _storage.setIconScale(scale);
    _notify();
    co_return stored;
}

QCoro::Task<bool> VantrelProvider::setUserName(QString name) {
    _userName = name.trimmed();
    const bool stored = _storage.setUserName(_userName);
    _notify();
    co_return stored;
}

void VantrelProvider::setBoostMode(bool on) {
    _isBoostMode = on;
    _notify();
}

QCoro::Task<> VantrelProvider::setDashboardTutorialSeen() {
    _dashboardTutorialSeen = true;
    _storage.setDashboardTutorialSeen();
    _notify();
    co_return;
}

QCoro::Task<> VantrelProvider::setBoostTutorialSeen() {
    _boostTutorialSeen = true;
    _storage.setBoostTutorialSeen();
    _notify();
    co_return;
}

QCoro::Task<> VantrelProvider::setRirIzeroFirstEverSeen() {
    // Only the first call writes and notifies; later ones leave without effect.
    if (_rirIzeroFirstEverSeen) co_return;
    _rirIzeroFirstEverSeen = true;
    _storage.setRirIzeroFirstEverSeen();
    _notify();
}

QCoro::Task<> VantrelProvider::setGameBoostPermanent(bool active, QString backupId,
                                                     std::optional<SystemTime> since) {
    // Switching off clears the backup id and the date whatever the caller passed, so neither
    // outlives the state it describes. Switching on without a date takes the current time.
    _gameBoostPermanentActive = active;
    _gameBoostPermanentBackupId = active ? backupId : QString();
    _gameBoostPermanentSince = active ? std::optional(since.value_or(nowMicros())) : std::nullopt;
    _storage.setGameBoostPermanent(_gameBoostPermanentActive, _gameBoostPermanentBackupId,
                                   _gameBoostPermanentSince);
    _notify();
    co_return;
}

void VantrelProvider::setAppSetting(const QString& key, const QVariant& value) {
    _storage.setSetting(key, value);
}

// --- Account ----------------------------------------------------------------------------------------

QCoro::Task<bool> VantrelProvider::loginAccount(QString username, QString password) {
    QPointer self(this);
    _isAccountBusy = true;
    _notify();
    bool success = false;
    try {
        const std::optional<Json> reply = co_await AccountService::login(username, password);
        if (!self) co_return false;
        if (!reply) {
            _errorMessage = QStringLiteral("Connexion compte impossible (réseau ou certificat)");
        } else if (jsonBool(*reply, "ok") == true && isSuccessStatus(*reply)) {
            const QString token = jsonString(*reply, "token").value_or(QString());
            const Json* user = jsonObject(*reply, "user");
            // Both parts are checked before anything is assigned, so an incomplete reply leaves
            // the previous token and name as they were.
            if (token.isEmpty() || !user) {
                _errorMessage = QStringLiteral("Réponse serveur invalide");
            } else {
                _accountToken = token;
                _accountUsername = jsonString(*user, "username").value_or(QString());
                _storage.setAccountToken(_accountToken);
                _storage.setAccountUser(_accountUsername);
                _errorMessage.reset();
                _sessionExpiredNotice.reset();
                success = true;
            }
        } else {
            // The service's own words take precedence; the texts below are used only when it sent
            // none or only blanks.
            const QString error = jsonString(*reply, "error").value_or(QString()).trimmed();
            if (!error.isEmpty()) {
                _errorMessage = error;
            } else if (isSuccessStatus(*reply)) {
                // Accepted, yet no sign-in in it: a refusal without words, or a reply of the wrong shape.
                const QString status = toQ((*reply)["http_status"].dump());
                _errorMessage = jsonBool(*reply, "ok") == false
                                    ? QStringLiteral("Connexion refusée par le service Vantrel (HTTP ") +
                                          status + QStringLiteral(").")
                                    : QStringLiteral("Réponse illisible du service Vantrel (HTTP ") + status +
                                          QStringLiteral(").");
            } else if (reply->contains("http_status")) {
                const Json& status = (*reply)["http_status"];
                const QString statusText =
                    status.is_string() ? toQ(status.get<std::string>()) : toQ(status.dump());
                _errorMessage =
                    QStringLiteral("Connexion compte impossible (HTTP ") + statusText + QStringLiteral(")");
            } else {
                _errorMessage = QStringLiteral("Connexion compte impossible");
            }
        }
    } catch (...) {
        if (!self) co_return false;
        _errorMessage = QStringLiteral("Erreur réseau compte");
        success = false;
    }
    _isAccountBusy = false;
    _notify();
    co_return success;
}

QCoro::Task<bool> VantrelProvider::loginWithDiscordToken(QString token) {
    QPointer self(this);
    _isAccountBusy = true;
    _notify();
    bool success = false;
    try {
        const AccountService::MeReply reply = co_await AccountService::meWithStatus(token);
        if (!self) co_return false;
        const bool accepted = reply.status >= 200 && reply.status < 300;
        // Points into reply.body, so it is valid only while reply lives, which here is until the
        // end of the try block.
        const Json* user = accepted && reply.body ? jsonObject(*reply.body, "user") : nullptr;
        if (reply.status == 401 || reply.status == 403) {
            _errorMessage = QStringLiteral("Jeton Discord invalide ou expiré");
        } else if (!accepted || !reply.body) {
            _errorMessage = QStringLiteral("Connexion Discord impossible. ") + reply.failure;
        } else if (jsonBool(*reply.body, "ok") != true) {
            _errorMessage = QStringLiteral("Jeton Discord invalide ou expiré");
        } else if (!user) {
            _errorMessage = QStringLiteral("Réponse serveur invalide");
        } else {
            // The token passed in becomes the account's token only now, after the service accepted
            // it and named its user. On each of the branches above, the session in place is kept.
            _accountToken = token;
            _accountUsername = jsonString(*user, "username").value_or(QString());
            _storage.setAccountToken(_accountToken);
            _storage.setAccountUser(_accountUsername);
            _errorMessage.reset();
            _sessionExpiredNotice.reset();
            success = true;
        }
    } catch (...) {
        if (!self) co_return false;
        _errorMessage = QStringLiteral("Erreur réseau");
        success = false;
    }
    _isAccountBusy = false;
    _notify();
    co_return success;
}

QCoro::Task<> VantrelProvider::logoutAccount() {
    // Nothing of this object is touched after the request: it may be gone by then.
    _accountRefreshTimer.stop();
    // Signed out here first: the service's answer to the sign-out (a 401 among them) is no expired
    // session, it is the one the user just ended.
    const QString token = _accountToken;
    _accountToken.clear();
    _accountUsername.clear();
    _isBoostMode = false;
    // Without a token there was no session to end, so an expiry notice still on display stays
    // there.
    if (!token.isEmpty()) _sessionExpiredNotice.reset();
    _storage.setAccountToken(QString());
    _storage.setAccountUser(QString());
    _notify();
    if (token.isEmpty()) co_return;
    try {
        co_await AccountService::logout(token);
    } catch (...) {
    }
}

QCoro::Task<bool> VantrelProvider::refreshAccount() {
    QPointer self(this);
    // False has three meanings: no token, a token refused and now forgotten, or a reply that
    // confirmed nothing and leaves the token in place. Callers tell the last case apart by looking
    // at the token afterwards.
    if (_accountToken.isEmpty()) co_return false;
    const AccountService::MeReply reply = co_await AccountService::meWithStatus(_accountToken);
    if (!self) co_return false;
    if (reply.status == 401 || reply.status == 403) {
        // A 401 ended the session already (the listener); a 403 refuses the token all the same.
        _onSessionRefused(_accountToken);
        co_return false;
    }
    // Only a 2xx reply confirms the session, whatever its body says.
    const bool accepted = reply.status >= 200 && reply.status < 300;
    const Json* user = reply.body ? jsonObject(*reply.body, "user") : nullptr;
    if (!accepted || !reply.body || jsonBool(*reply.body, "ok") != true || !user) co_return false;
    // A reply without a username still confirms the session, and the name already known is kept.
    _accountUsername = jsonString(*user, "username").value_or(_accountUsername);
    _storage.setAccountUser(_accountUsername);
    _notify();
    co_return true;
}

void VantrelProvider::_onSessionRefused(const QString& token) {
    // Several requests may report the same refusal: the first clears the token, and the others
    // stop here without notifying again. A late refusal of a token since replaced does not match
    // and leaves the new session alone.
    if (_accountToken.isEmpty() || token != _accountToken) return;
    qDebug().noquote() << "[Account] session refused by the service: signed out";
    // The service holds the token for nothing any more: no sign-out request is sent.
    _accountRefreshTimer.stop();
    _accountToken.clear();
    _accountUsername.clear();
    _isBoostMode = false;
    _storage.setAccountToken(QString());
    _storage.setAccountUser(QString());
    _sessionExpiredNotice = kSessionExpiredText;
    _notify();
}

void VantrelProvider::_scheduleAccountRefreshRetry() {
    _accountRefreshTimer.stop();
    _accountRefreshTimer.start(_options.accountRetryPeriod);
}

QCoro::Task<> VantrelProvider::_accountRetryTick() {
    QPointer self(this);
    // Covers a tick that arrives after the session has ended.
    if (_accountToken.isEmpty()) {
        _accountRefreshTimer.stop();
        co_return;
    }
    const bool refreshed = co_await refreshAccount();
    // After an unclear answer the timer keeps running and the next tick asks again. After a
    // refusal _onSessionRefused has already stopped it.
    if (self && refreshed) _accountRefreshTimer.stop();
}

// --- Presence ---------------------------------------------------------------------------------------

QCoro::Task<> VantrelProvider::_startPresenceTracking() {
    QPointer self(this);
    _clientId = _storage.clientId().trimmed();
    if (_clientId.isEmpty()) {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        // bounded() gives 0 to 999998, padded to six digits: with 1000 milliseconds and 42, the id
        // is "vn-1000-000042". It is stored, so the next start finds it and makes no new one.
        const int random = int(QRandomGenerator::global()->bounded(999999));
        _clientId = QStringLiteral("vn-%1-%2").arg(ms).arg(random, 6, 10, QLatin1Char('0'));
        _storage.setClientId(_clientId);
    }
    co_await _sendPresenceBeat();
    // dispose() may run while the first beat is awaited; starting the timer after that would send
    // beats again from a provider already shut down.
    if (!self || _disposed) co_return;
    _presenceTimer.stop();
    _presenceTimer.start(_options.presencePeriod);
}

QCoro::Task<> VantrelProvider::_sendPresenceBeat() {
    QPointer self(this);
    const std::optional<int> online = co_await PresenceService::sendHeartbeat(_clientId);
    // A beat without an answer changes nothing to show. The number is not kept in this object;
    // listeners are only told that it may have changed.
    if (self && online) _notify();
}

}  // namespace vantrel
