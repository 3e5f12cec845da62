/*
 * Keeps the state of the updates tab and changes it through three coroutines: a listing, an icon
 * lookup and an install run. A listing replaces the updates, trims the selection to what is still
 * offered and then starts an icon lookup. An install run copies the selected updates into a queue,
 * records one result per update and ends by starting a forced listing. The coroutines report each
 * step through changed(), on which a view reads the state again. The module can be destroyed while
 * one of them is suspended, so a QPointer is checked before members are touched after a wait.
 */
#include "app/screens/boost/tabs/app_updates/app_updates_module.h"

#include "app/common/async.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/app_updates/app_updates_tab.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/runner.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <utility>

namespace vantrel::boosttabs {

namespace {

constexpr const char* kTag = "[BoostUpdates]";
// The failure message stops at this many names: a run with five failed installs names the first
// three in queue order.
constexpr int kFailuresNamed = 3;

// Why the check failed, as the tab tells it: winget's own cause (its messages are written for the user)
// or the runner's; asking again helps unless PowerShell could not start. Any other error has no words
// for the user.
BoostService::ReadFailure listingFailure(const std::exception_ptr& error) {
    // The stored exception is rethrown only to sort it by type. Types without a handler of their
    // own reach the last one and get an empty cause.
    try {
        std::rethrow_exception(error);
    } catch (const BoostService::WingetListingError& e) {
        return {QString::fromUtf8(e.what()), true};
    } catch (const BoostService::WingetTimeoutError& e) {
        return {QString::fromUtf8(e.what()), true};
    } catch (const ProcessStartError&) {
        return readFailure(error);
    } catch (const BoostService::PsRunError&) {
        return readFailure(error);
    } catch (const BoostService::ReadingUnavailable&) {
        return readFailure(error);
    } catch (...) {
    }
    return {QString(), true};
}

// Why there is no winget, by the tool's name: off Windows it is not looked for at all; on Windows the
// PowerShell run answered and found no winget.exe (a run that failed is a failed check, not this).
QString wingetMissingSentence() {
    return platform::windowsFacilitiesAvailable()
               ? QStringLiteral(
                     "Le gestionnaire de paquets de Windows (winget) est introuvable sur ce PC "
                     "(aucune commande winget.exe) : les mises à jour des applications ne peuvent "
                     "pas être recherchées.")
               : QStringLiteral(
                     "Le gestionnaire de paquets de Windows (winget) n'a pas été recherché : "
                     "disponible uniquement sous Windows.");
}

// These four are plain functions, not coroutines: each hands on the service's own task under the
// signature that AppUpdateServices expects.
QCoro::Task<bool> liveAvailability() {
    return BoostService::isWingetAvailable();
}
QCoro::Task<QList<AppUpdateInfo>> liveListing() {
    return BoostService::getWingetUpdates();
}
QCoro::Task<bool> liveInstall(QString packageId) {
    return BoostService::installWingetUpdate(std::move(packageId));
}
QCoro::Task<QHash<QString, QString>> liveIcons(QList<AppUpdateInfo> updates) {
    return BoostService::getUpdateIcons(std::move(updates));
}

}  // namespace

AppUpdateServices AppUpdateServices::live() {
    AppUpdateServices s;
    s.isWingetAvailable = &liveAvailability;
    s.getWingetUpdates = &liveListing;
    s.installWingetUpdate = &liveInstall;
    s.getUpdateIcons = &liveIcons;
    return s;
}

// No search starts here; the first one comes from ensureLoaded.
AppUpdatesModule::AppUpdatesModule(const BoostModuleContext& context, AppUpdateServices services)
    : BoostTabModule(context), _services(std::move(services)) {}

// The view only reads the module, so one built in the middle of a listing or an install run shows
// it as it stands. The tab id can be ignored because tabIds() names a single tab.
QWidget* AppUpdatesModule::buildTabView(int, QWidget* parent) {
    return new AppUpdatesTab(*this, parent);
}

// A failed check counts as loaded too, so coming back to the tab does not repeat it. The end of an
// install run lowers the flag again.
QCoro::Task<> AppUpdatesModule::ensureLoaded(int) {
    if (!_appUpdatesLoaded) co_await _loadAppUpdates(false);
}

// With force set, a finished listing is done again, but a running one is never doubled: the call
// then returns without queuing another.
QCoro::Task<> AppUpdatesModule::_loadAppUpdates(bool force) {
    QPointer self(this);
    if (_appUpdatesLoading) co_return;
    if (!force && _appUpdatesLoaded) co_return;
    // Nothing suspends between the test of this flag and its raising, so two calls cannot both get
    // past the test.
    _appUpdatesLoading = true;
    _appUpdatesCheckFailed = false;
    _appUpdatesStatus = QStringLiteral("Recherche des mises à jour...");
    emit changed();

    // The outcome is gathered in locals and reaches the members only after the last wait; until
    // then the previous list and selection stay in place.
    std::optional<BoostService::ReadFailure> failure;
    bool available = false;
    QList<AppUpdateInfo> updates;
    try {
        auto asking = _services.isWingetAvailable();
        available = co_await std::move(asking);
        if (!self) co_return;
        if (available) {
            auto listing = _services.getWingetUpdates();
            updates = co_await std::move(listing);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "listing failed:" << e.what();
        failure = listingFailure(std::current_exception());
    } catch (...) {
        qDebug().noquote() << kTag << "listing failed";
        failure = listingFailure(std::current_exception());
    }
    if (!self) co_return;

    // The flags are settled before changed() goes out, because views read them from within that
    // signal.
    _appUpdatesLoading = false;
    _appUpdatesLoaded = true;
    _appUpdatesCheckFailed = failure.has_value();
    if (failure || !available) {
        // What winget offers is unknown now: no row may claim to be offered still.
        _appUpdates.clear();
        _selectedAppUpdateIds.clear();
        _appUpdatesStatus =
            failure ? boosttabs::unreadSentence(QStringLiteral("La vérification des mises à jour a échoué"),
                                                *failure, QStringLiteral("Vérifier"))
                    : wingetMissingSentence();
    } else {
        _appUpdates = updates;
        // A selection outlives a new listing only where its update is still offered: {A, B}
        // selected with {B, C} offered leaves {B}. Otherwise the count on the install button would
        // include updates that have no row.
        QSet<QString> offered;
        for (const AppUpdateInfo& update : std::as_const(_appUpdates)) offered.insert(update.id);
        _selectedAppUpdateIds.intersect(offered);
        _appUpdatesStatus = _appUpdates.isEmpty() ? QStringLiteral("Toutes les applications sont à jour.")
                                                  : QString::number(_appUpdates.size()) +
                                                        QStringLiteral(" mise(s) à jour disponible(s).");
    }
    // Raised before the signal, since the tab compares this number to decide whether its rows must
    // be built again.
    ++_appUpdatesVersion;
    emit changed();
    // The rows are already announced at this point; their pictures follow with a later changed()
    // when the lookup ends.
    if (!_appUpdates.isEmpty()) fireAndForget(_loadUpdateIconsAsync(_appUpdates), kTag);
}

// One call at a time runs the loop, and a call made meanwhile only leaves its list behind. If
// lists 2 and 3 arrive while list 1 is looked up, 3 overwrites 2 and is the next to run.
QCoro::Task<> AppUpdatesModule::_loadUpdateIconsAsync(QList<AppUpdateInfo> updates) {
    QPointer self(this);
    if (_iconLookupRunning) {
        _pendingIconLookup = std::move(updates);
        co_return;
    }
    _iconLookupRunning = true;
    std::optional<QList<AppUpdateInfo>> next = std::move(updates);
    while (next) {
        const QList<AppUpdateInfo> list = std::move(*next);
        next.reset();
        // Stays empty when the lookup throws, which keeps the former icon map. A lookup that finds
        // nothing still returns a map, and that one does replace it.
        std::optional<QHash<QString, QString>> icons;
        try {
            auto looking = _services.getUpdateIcons(list);
            icons = co_await std::move(looking);
        } catch (const std::exception& e) {
            // The rows keep their letter tiles.
            qDebug().noquote() << kTag << "icon lookup failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << kTag << "icon lookup failed";
        }
        if (!self) co_return;
        if (icons) {
            _appUpdateIcons = std::move(*icons);
            ++_appUpdatesVersion;
            emit changed();
        }
        // Taking the waiting list also empties its slot, or the loop would look up the same list
        // forever. Nothing suspends between finding the slot empty and lowering the flag below, so
        // no request is lost in between.
        next = std::exchange(_pendingIconLookup, std::nullopt);
    }
    _iconLookupRunning = false;
}

QCoro::Task<> AppUpdatesModule::_installSelectedAppUpdates() {
    QPointer self(this);
    if (_appUpdatesInstalling || _selectedAppUpdateIds.isEmpty()) co_return;
    // The queue takes the order of the list, as a QSet has none. Selected ids that are not listed
    // drop out, so it can end up empty despite a selection.
    QList<AppUpdateInfo> queue;
    for (const AppUpdateInfo& update : std::as_const(_appUpdates)) {
        if (_selectedAppUpdateIds.contains(update.id)) queue.append(update);
    }
    if (queue.isEmpty()) co_return;

    _appUpdatesInstalling = true;
    _appUpdateQueue = queue;
    _appUpdateTotal = int(queue.size());
    _appUpdateCurrentIndex = 0;
    // One entry per queued update, at the same index: no value until its install has ended, then
    // true or false.
    _appUpdateResults = QList<std::optional<bool>>(queue.size(), std::nullopt);
    _appUpdatesStatus.clear();
    _appUpdatesCheckFailed = false;
    emit changed();

    for (int i = 0; i < queue.size(); ++i) {
        // Announced before the install starts, so that the view can mark this update as the
        // current one.
        _appUpdateCurrentIndex = i;
        emit changed();
        bool installed = false;
        try {
            auto installing = _services.installWingetUpdate(queue[i].id);
            installed = co_await std::move(installing);
        } catch (const std::exception& e) {
            qDebug().noquote() << kTag << "install of" << queue[i].id << "failed:" << e.what();
        } catch (...) {
            qDebug().noquote() << kTag << "install of" << queue[i].id << "failed";
        }
        // A closed screen takes its run along: the winget process already started ends on its own.
        if (!self) co_return;
        QList<std::optional<bool>> results = _appUpdateResults;
        results[i] = installed;
        _appUpdateResults = std::move(results);
        emit changed();
    }

    // The run is over for the views from the next signal on. An index equal to the total lies past
    // the last update, so none is current any more.
    _appUpdatesInstalling = false;
    _appUpdateCurrentIndex = _appUpdateTotal;
    _selectedAppUpdateIds.clear();
    _appUpdatesLoaded = false;
    emit changed();

    QStringList failed;
    for (int i = 0; i < queue.size() && failed.size() < kFailuresNamed; ++i) {
        // An entry without a value does not compare equal to false, so only installs that ended in
        // failure are named.
        if (_appUpdateResults[i] == false) failed << queue[i].name;
    }
    if (!failed.isEmpty()) host().showFailure(QStringLiteral("Échec : ") + failed.join(QStringLiteral(", ")));
    // Asks winget again, since the installs have changed what it offers. The run does not wait for
    // the answer.
    fireAndForget(_loadAppUpdates(true), kTag);
}

void AppUpdatesModule::toggleSelected(const QString& id) {
    // remove() tells whether the id was there: if so it is now deselected, if not it gets
    // selected.
    if (!_selectedAppUpdateIds.remove(id)) _selectedAppUpdateIds.insert(id);
    emit changed();
}

void AppUpdatesModule::selectAllListed() {
    // Emptied first, so that the selection holds exactly the listed ids afterwards.
    _selectedAppUpdateIds.clear();
    for (const AppUpdateInfo& update : std::as_const(_appUpdates)) _selectedAppUpdateIds.insert(update.id);
    emit changed();
}

void AppUpdatesModule::clearSelection() {
    _selectedAppUpdateIds.clear();
    emit changed();
}

bool AppUpdatesModule::allListedSelected() const {
    // An empty list does not count as fully selected; without this test the loop would find no gap
    // and return true.
    if (_appUpdates.isEmpty()) return false;
    for (const AppUpdateInfo& update : _appUpdates) {
        if (!_selectedAppUpdateIds.contains(update.id)) return false;
    }
    return true;
}

std::unique_ptr<BoostTabModule> makeAppUpdatesModule(const BoostModuleContext& context) {
    return std::make_unique<AppUpdatesModule>(context);
}

}  // namespace vantrel::boosttabs
