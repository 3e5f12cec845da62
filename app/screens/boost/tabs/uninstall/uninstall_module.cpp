/*
 * Holds the state behind the uninstall tab: the program list with its filter and selection, the
 * queue of uninstallers, and the leftovers they leave. A confirmed selection goes through
 * runQueue(), one program at a time, then removeLeftovers() cleans or gathers what remains, and
 * _cleanResidualPanel() removes what the user ticks. System work and questions go through the
 * replaceable functions of UninstallServices. The long operations are coroutines that can outlive
 * the module, so they hold a QPointer to it and test it after a wait before touching members.
 * State is written first and signalled after, since listeners read it back.
 */
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/uninstall/uninstall_dialogs.h"
#include "app/screens/boost/tabs/uninstall/uninstall_style.h"
#include "app/screens/boost/tabs/uninstall/uninstall_tab.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/leftover_guard.h"
#include "app/services/boost/uninstall.h"
#include "app/widgets/icons.h"

#include <QCoroTimer>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <chrono>
#include <exception>

namespace vantrel::boosttabs {

namespace {

constexpr const char* kModuleTag = "[BoostUninstall]";
// In logical pixels, like the radius below. Both are multiplied by the device pixel ratio when
// painting: at 1.5 an icon is 42 device pixels wide with a radius of 10.5.
constexpr int kIconSize = 28;
constexpr qreal kIconRadius = 7;
using uninstallstyle::kOrange;

// Not a coroutine itself: it hands on the service's task, so a failure surfaces where that task is
// awaited.
QCoro::Task<QList<InstalledAppInfo>> liveInventory() {
    return BoostService::getInstalledApps();
}

QCoro::Task<QHash<QString, QString>> liveIcons(QList<InstalledAppInfo> apps) {
    return BoostService::extractInstalledAppIcons(std::move(apps));
}

QPixmap roundedIcon(const QImage& image, qreal dpr) {
    // Everything here is drawn in device pixels, and the ratio is set on the pixmap only at the
    // end. Set before painting, it would make the painter scale these coordinates a second time.
    const int px = qRound(kIconSize * dpr);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, px, px), kIconRadius * dpr, kIconRadius * dpr);
    p.setClipPath(clip);
    // The picture keeps its proportions and is centred on the transparent square. At a ratio of
    // 1.5, a 32 x 16 image becomes 42 x 21 and is drawn 10.5 pixels from the top.
    const QImage fitted = image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPointF((px - fitted.width()) / 2.0, (px - fitted.height()) / 2.0), fitted);
    // The painter has to let go of the pixmap before the pixmap is changed and returned.
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

}  // namespace

// Picks the list of one kind, so that callers handle the four kinds with the same code. The result
// refers into `scan` and lives no longer than it does, so do not pass a temporary and keep the
// reference.
const QStringList& residualItems(const ResidualScanResult& scan, ResidualKind kind) {
    switch (kind) {
        case ResidualKind::File:
            return scan.files;
        case ResidualKind::Folder:
            return scan.dirs;
        case ResidualKind::RegistryKey:
            return scan.regKeys;
        case ResidualKind::Service:
            // Leaves the switch for the return below it, which also gives the function a value on
            // the path after the switch.
            break;
    }
    return scan.services;
}

QStringList& residualItems(ResidualScanResult& scan, ResidualKind kind) {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting the const away is legal because the caller's scan was passed as non-const.
    return const_cast<QStringList&>(residualItems(std::as_const(scan), kind));
}

// The real functions behind the module. Another set can be given to the constructor to run the
// same flow without touching installed programs. The pause between uninstallers is not set here
// and keeps the default of the struct.
UninstallServices UninstallServices::live() {
    UninstallServices s;
    s.getInstalledApps = &liveInventory;
    s.extractIcons = &liveIcons;
    s.launchUninstall = &BoostService::launchUninstall;
    s.isAppActuallyGone = &BoostService::isAppActuallyGone;
    s.scanResidualFiles = &BoostService::scanResidualFiles;
    s.cleanResidualFiles = &BoostService::cleanResidualFiles;
    s.confirm = &confirmUninstallDialog;
    s.confirmFolderRemoval = &confirmFolderRemovalDialog;
    return s;
}

UninstallModule::UninstallModule(const BoostModuleContext& context, UninstallServices services)
    : BoostTabModule(context), _services(std::move(services)) {}

UninstallModule::~UninstallModule() = default;

QWidget* UninstallModule::buildTabView(int, QWidget* parent) {
    return new UninstallTab(*this, parent);
}

QWidget* UninstallModule::dialogParent() const {
    return &host().widget();
}

// --- List ---

const QList<InstalledAppInfo>& UninstallModule::_visibleInstalledApps() const {
    // Filled on the first read after a change and kept until a setter or a reload resets it. The
    // index returns positions in _installedApps, so the two must be replaced together: positions
    // {4, 0} give the fifth program, then the first. The returned reference holds until the next
    // reset.
    if (!_visible) {
        QList<InstalledAppInfo> out;
        const QList<int> positions = _index.visible(_filter);
        out.reserve(positions.size());
        for (int i : positions) out << _installedApps[i];
        _visible = std::move(out);
    }
    return *_visible;
}

QPixmap UninstallModule::_letterIcon(qreal devicePixelRatio) {
    const int px = qRound(kIconSize * devicePixelRatio);
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Unlike roundedIcon(), this scales the painter and draws in logical pixels, so the glyph's
    // inset of 6 leaves a 16-pixel square inside the 28 at every ratio.
    p.scale(devicePixelRatio, devicePixelRatio);
    QColor fill = kOrange;
    fill.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, kIconSize, kIconSize), kIconRadius, kIconRadius);
    // The same computer the installed-programs picker of the home screen shows for a program
    // without an icon.
    paintGlyph(p, Glyph::Computer, QRectF(6, 6, kIconSize - 12, kIconSize - 12), kOrange);
    p.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QPixmap UninstallModule::appIcon(const InstalledAppInfo& app, qreal devicePixelRatio) const {
    // Empty for a program without an extracted icon, which includes all programs until the
    // extraction has ended; those go straight to the placeholder.
    const QString path = _installedAppIcons.value(app.id);
    // The ratio is part of the key because the pixmap is rendered for it: moving the window to a
    // screen with another ratio makes a new entry instead of stretching the old one.
    const QString key = path + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (!path.isEmpty()) {
        const auto cached = _decodedIcons.constFind(key);
        if (cached != _decodedIcons.constEnd()) {
            // A null entry stands for a file that did not decode. It falls through to the
            // placeholder without another read of the disk.
            if (!cached->isNull()) return *cached;
        } else {
            const QImage image(path);
            // A file that does not decode is remembered as such: it is not read again on every paint.
            const QPixmap icon = image.isNull() ? QPixmap() : roundedIcon(image, devicePixelRatio);
            _decodedIcons.insert(key, icon);
            if (!icon.isNull()) return icon;
        }
    }
    // One placeholder per ratio, shared by the programs without a usable icon.
    const QString letterKey = QStringLiteral("@letter@") + QString::number(devicePixelRatio);
    auto letter = _decodedIcons.constFind(letterKey);
    if (letter == _decodedIcons.constEnd())
        letter = _decodedIcons.insert(letterKey, _letterIcon(devicePixelRatio));
    return *letter;
}

void UninstallModule::setSearch(const QString& text) {
    // An unchanged text sends no signal and keeps the cached rows. The other setters work alike.
    if (text == _filter.search) return;
    _filter.search = text;
    // Has to precede the signal: a listener that reads the visible programs during listChanged()
    // would otherwise get the rows of the old filter.
    _visible.reset();
    emit listChanged();
}

void UninstallModule::setDriveFilter(const QString& drive) {
    // An empty drive is ignored and leaves the current filter in place; it does not clear it.
    if (drive.isEmpty() || drive == _filter.drive) return;
    _filter.drive = drive;
    _visible.reset();
    emit listChanged();
}

void UninstallModule::setSortField(InstalledAppSortField field) {
    if (field == _filter.field) return;
    _filter.field = field;
    _visible.reset();
    emit listChanged();
}

void UninstallModule::toggleSortDirection() {
    _filter.ascending = !_filter.ascending;
    _visible.reset();
    emit listChanged();
}

void UninstallModule::toggleSelected(const QString& id) {
    // QSet::remove() tells whether the id was there, so a single lookup decides: a selected id
    // goes out, an unselected one comes in.
    if (!_selectedInstalledAppIds.remove(id)) _selectedInstalledAppIds.insert(id);
    emit selectionChanged();
}

void UninstallModule::toggleSelectAllVisible() {
    _selectedInstalledAppIds = toggledVisibleSelection(_selectedInstalledAppIds, _visibleInstalledApps());
    emit selectionChanged();
}

QCoro::Task<> UninstallModule::ensureLoaded(int) {
    // Reads the inventory only while there is none, so coming back to the tab does not read it
    // again.
    if (installedAppsEmpty()) co_await _loadInstalledApps();
}

// Replaces the whole inventory. If the read fails, `apps` stays empty: the list and the selection
// are emptied and _installedAppsFailure holds the cause. A later read that succeeds clears that
// cause.
QCoro::Task<> UninstallModule::_loadInstalledApps() {
    QPointer self(this);
    _installedAppsLoading = true;
    emit queueChanged();
    QList<InstalledAppInfo> apps;
    std::optional<ReadFailure> failure;
    try {
        auto loading = _services.getInstalledApps();
        apps = co_await std::move(loading);
    } catch (...) {
        failure = readFailure(std::current_exception());
        qDebug().noquote() << kModuleTag << "inventory failed:" << failure->why;
    }
    // From here on members are touched, and the module may have been destroyed during the read.
    if (!self) co_return;
    _installedAppsLoading = false;
    _installedAppsRead = true;
    _installedAppsFailure = failure;
    _installedApps = apps;
    // List, index and cached rows change together before a signal goes out, because the index's
    // positions only make sense for the list it was built from.
    _index = InstalledAppIndex(_installedApps);
    _visible.reset();
    // Programs that went away leave the selection silently.
    QSet<QString> present;
    for (const InstalledAppInfo& app : _installedApps) present.insert(app.id);
    // With {a, b} selected and {b, c} read, only b stays selected.
    _selectedInstalledAppIds.intersect(present);
    emit listChanged();
    emit selectionChanged();
    emit queueChanged();
    // Started without being awaited: the rows can appear at once with the placeholder, and
    // iconsChanged() follows when the files are ready.
    fireAndForget(_extractInstalledAppIcons(_installedApps), kModuleTag);
}

QCoro::Task<> UninstallModule::_extractInstalledAppIcons(QList<InstalledAppInfo> apps) {
    QPointer self(this);
    // One extraction at a time; a call made while one runs ends here.
    if (_installedAppIconsLoading) co_return;
    _installedAppIconsLoading = true;
    try {
        auto extracting = _services.extractIcons(std::move(apps));
        QHash<QString, QString> icons = co_await std::move(extracting);
        if (self) {
            _installedAppIcons = icons;
            emit iconsChanged();
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << kModuleTag << "icons failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << kModuleTag << "icons failed";
    }
    // Reached after a failure too. If the flag stayed set, the guard above would turn away every
    // later extraction.
    if (self) _installedAppIconsLoading = false;
}

QCoro::Task<> UninstallModule::launchSelectedUninstall() {
    if (_selectedInstalledAppIds.isEmpty()) co_return;
    QList<InstalledAppInfo> chosen;
    // Goes through the full list, not the visible rows, so programs selected and then filtered out
    // are included. The queue follows the order of the list, not that of the clicks.
    for (const InstalledAppInfo& app : _installedApps)
        if (_selectedInstalledAppIds.contains(app.id)) chosen << app;
    co_await _confirmAndLaunchUninstall(chosen);
}

// --- Queue ---

QCoro::Task<> UninstallModule::_confirmAndLaunchUninstall(QList<InstalledAppInfo> apps) {
    // Asks, then starts the queue. The state is tested before the question and again after it,
    // because the event loop keeps running while the dialog is open.
    QPointer self(this);
    if (apps.isEmpty()) {
        host().showMessage(QStringLiteral("Aucune application sélectionnée"));
        co_return;
    }
    // Nothing is queued twice: the list is only offered while no queue is shown.
    if (_uninstallRunning || _uninstallFinished) co_return;
    UninstallConfirmation confirmation;
    confirmation.apps = apps;
    // Finds the queued programs the filters hide, for the dialog to mark. With a and b queued and
    // a search that shows only a, hiddenIds is {b}.
    QSet<QString> shown;
    for (const InstalledAppInfo& app : _visibleInstalledApps()) shown.insert(app.id);
    for (const InstalledAppInfo& app : apps)
        if (!shown.contains(app.id)) confirmation.hiddenIds.insert(app.id);
    bool accepted = false;
    try {
        auto asking = _services.confirm(dialogParent(), confirmation);
        accepted = co_await std::move(asking);
    } catch (const std::exception& e) {
        // A question that fails counts as a refusal: `accepted` is still false, so nothing starts.
        qDebug().noquote() << kModuleTag << "confirmation failed:" << e.what();
    }
    if (!self || !accepted || _uninstallRunning || _uninstallFinished) co_return;

    // From here to the signals there is no wait, so listeners cannot see a half-reset state. What
    // the previous queue left behind is cleared here, not when its view is closed.
    _uninstallRunning = true;
    _uninstallFinished = false;
    _uninstallCancelRequested = false;
    _uninstallQueue = apps;
    _uninstallCurrentIndex = 0;
    // One empty entry per program, at the same position as in the queue. Empty means not handled
    // yet, and stays so for programs a cancellation skips.
    _uninstallResults = QList<std::optional<UninstallOutcome>>(apps.size());
    _selectedInstalledAppIds.clear();
    _residualScan.reset();
    _residualUnscanned.clear();
    _residualAutoCleaning = false;
    _residualCleaning = false;
    _residualCleanedCount = 0;
    _residualRefusals.clear();
    _residualChosen = {};
    _residualAtRestart = {};
    emit selectionChanged();
    emit queueChanged();
    // The inventory is passed as a copy from before the first removal. The reload in runQueue()
    // replaces _installedApps while the leftover scans still need the old list.
    co_await runQueue(apps, _installedApps);
}

// Runs the uninstallers strictly one after the other, then hands the removed programs over to the
// leftover step. Both lists are the coroutine's own copies, so changes to the members do not
// affect it.
QCoro::Task<> UninstallModule::runQueue(QList<InstalledAppInfo> queue, QList<InstalledAppInfo> listed) {
    QPointer self(this);
    for (int i = 0; i < queue.size(); ++i) {
        // A cancellation is only looked at here, between two programs; a running uninstaller is
        // left to finish. Cancelled during the second of five, the second still gets its outcome
        // and the last three keep an empty one.
        if (!self || _uninstallCancelRequested) break;
        _uninstallCurrentIndex = i;
        emit queueChanged();
        const InstalledAppInfo app = queue[i];
        bool removed = false;
        try {
            auto launching = _services.launchUninstall(app);
            removed = co_await std::move(launching);
        } catch (const std::exception& e) {
            qDebug().noquote() << kModuleTag << "uninstaller failed:" << e.what();
        }
        if (!self) co_return;
        // A launch that reports success is taken at its word. Otherwise the check decides: gone
        // gives Removed, present gives StillInstalled, and a check that throws gives Unverified.
        UninstallOutcome outcome = UninstallOutcome::Removed;
        // An uninstaller that could not start or ran past its limits leaves the verdict to the check; a
        // check that could not be made is no verdict, so the program is not said to be still there.
        if (!removed) {
            try {
                auto checking = _services.isAppActuallyGone(app);
                const bool gone = co_await std::move(checking);
                outcome = gone ? UninstallOutcome::Removed : UninstallOutcome::StillInstalled;
            } catch (const std::exception& e) {
                qDebug().noquote() << kModuleTag << "verification failed:" << e.what();
                outcome = UninstallOutcome::Unverified;
            }
            if (!self) co_return;
        }
        _uninstallResults[i] = outcome;
        emit queueChanged();
        // The pause falls only between programs: a queue of three waits twice, and the last
        // outcome is followed at once by the end of the queue.
        if (i + 1 < queue.size()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(_services.pauseBetweenMs));
            if (!self) co_return;
        }
    }
    if (!self) co_return;
    // Only confirmed removals go on. Leftovers of a program that is still installed, unverified or
    // skipped are not scanned, since its files may still be in use.
    QList<InstalledAppInfo> removed;
    for (int i = 0; i < queue.size(); ++i)
        if (_uninstallResults.value(i) == UninstallOutcome::Removed) removed << queue[i];
    _uninstallRunning = false;
    _uninstallFinished = true;
    // One past the last position, also after a cancellation: no program is current any more.
    _uninstallCurrentIndex = int(queue.size());
    emit queueChanged();
    // With nothing removed, the inventory is still right and there are no leftovers to look for.
    if (removed.isEmpty()) co_return;
    // The list refreshes alongside the leftover scans instead of waiting for them.
    fireAndForget(_loadInstalledApps(), kModuleTag);
    co_await removeLeftovers(removed, listed);
}

// Handles the removed programs one by one: scan, split off what is surely the program's own, ask
// about its folders, clean, and keep the rest for the panel. Results gather in local variables and
// reach the members only at the end, so the panel appears once, complete. A failure with one
// program does not stop the next.
QCoro::Task<> UninstallModule::removeLeftovers(QList<InstalledAppInfo> removed,
                                               QList<InstalledAppInfo> listed) {
    QPointer self(this);
    _residualAutoCleaning = true;
    emit queueChanged();
    int cleaned = 0;
    ResidualScanResult waiting;
    ResidualScanResult chosen;
    QStringList unscanned;
    QStringList refusals;
    for (const InstalledAppInfo& app : removed) {
        ResidualScanResult scan;
        std::optional<QString> failure;
        try {
            auto scanning = _services.scanResidualFiles(app, listed);
            scan = co_await std::move(scanning);
        } catch (const std::exception& e) {
            qDebug().noquote() << kModuleTag << "leftover scan failed for" << app.name << ":" << e.what();
            failure = readFailure(std::current_exception()).why;
        } catch (...) {
            failure = readFailure(std::current_exception()).why;
        }
        if (!self) co_return;
        if (failure) {
            // Not looked at is not clean: the user is told which program was not checked, and why. The
            // cause follows a colon, never a bracket: it may hold one of its own.
            QString why = failure->trimmed();
            while (why.endsWith(QLatin1Char('.'))) why.chop(1);
            // The cause loses its trailing full stops so the line can be placed inside a longer
            // text: "Accès refusé." for the program Foo gives "Foo : Accès refusé".
            unscanned << app.name + QStringLiteral(" : ") + why;
            continue;
        }
        if (scan.isEmpty()) continue;
        // Only the program's own uninstall key goes without asking. Its install folder, which its
        // uninstaller left, may hold what the user keeps (saves, settings, a cancelled removal): it goes
        // only on the user's word. What was found by name may be another program's and waits for
        // "Nettoyer".
        ResidualScanResult own =
            BoostService::_surelyOwnLeftovers(scan, app.installLocation, app.registryPath);
        // Refused folders are noted apart and taken out after the loop, because own.dirs cannot
        // shrink while it is being walked.
        QStringList kept;
        for (const QString& folder : std::as_const(own.dirs)) {
            bool remove = false;
            // Without a function to ask with, or when asking fails, the answer is no and the
            // folder stays.
            if (_services.confirmFolderRemoval) {
                try {
                    auto asking = _services.confirmFolderRemoval(dialogParent(), app, folder);
                    remove = co_await std::move(asking);
                } catch (const std::exception& e) {
                    qDebug().noquote() << kModuleTag << "folder question failed:" << e.what();
                }
                if (!self) co_return;
            }
            if (!remove) kept << folder;
        }
        // Must come before the merge below. The panel receives the scan minus `own`, so a folder
        // still in `own` would be missing from it. If the scan finds folders A and B, `own` holds
        // A and the user keeps A, then both A and B end up in the panel.
        for (const QString& folder : std::as_const(kept)) own.dirs.removeAll(folder);
        waiting = waiting.mergedWith(scan.without(own));
        if (own.isEmpty()) continue;
        ResidualCleanResult result;
        try {
            auto cleaning = _services.cleanResidualFiles(own);
            result = co_await std::move(cleaning);
        } catch (const std::exception& e) {
            qDebug().noquote() << kModuleTag << "leftover removal failed:" << e.what();
            // An exception gives no account of the single items, so the whole batch is treated as
            // refused, with the same cause written for each folder and key.
            result.refused = own;
            for (const QString& item : own.dirs + own.regKeys)
                result.reasons << item + QStringLiteral(" : ") + QString::fromUtf8(e.what());
        }
        if (!self) co_return;
        cleaned += result.removed;
        if (!result.complete()) {
            // What could not be removed stays offered, ticked, for "Nettoyer".
            waiting = waiting.mergedWith(result.refused);
            chosen = chosen.mergedWith(result.refused);
            refusals << result.reasons;
        }
    }
    // Published together, after the last program, and followed by one signal.
    _residualCleanedCount = cleaned;
    _residualUnscanned = unscanned;
    _residualRefusals = refusals;
    // _residualScan stays empty when nothing waits. Otherwise only refused items and services
    // start ticked: with a refused key K, a service S and a file F found by name, K and S are
    // ticked and F is not.
    if (!waiting.isEmpty()) {
        _residualScan = waiting;
        // The scan lists a service only when its program file lies in the removed program's own
        // folder: those are ticked. Folders, files and keys left here were found by their name.
        _residualChosen = chosen.mergedWith(ResidualScanResult{{}, {}, {}, waiting.services});
    }
    _residualAutoCleaning = false;
    emit queueChanged();
    // Said last, once the panel already shows the refused items the message speaks of.
    if (!refusals.isEmpty()) host().showFailure(residualRefusedText(refusals));
}

void UninstallModule::requestUninstallCancel() {
    // Only raises the flag that runQueue() reads before its next program. A second request, or one
    // without a running queue, changes nothing and sends no signal.
    if (!_uninstallRunning || _uninstallCancelRequested) return;
    _uninstallCancelRequested = true;
    emit queueChanged();
}

void UninstallModule::closeUninstallView() {
    // Closing has to wait for the end of the queue: runQueue() writes its outcomes by position
    // into _uninstallResults, which is emptied below.
    if (_uninstallRunning) return;
    _uninstallRunning = false;
    _uninstallFinished = false;
    _uninstallCancelRequested = false;
    _uninstallQueue.clear();
    _uninstallResults.clear();
    // No queue at all, as opposed to a position in one or the size of one that has ended.
    _uninstallCurrentIndex = -1;
    emit queueChanged();
}

bool UninstallModule::isResidualChosen(ResidualKind kind, const QString& item) const {
    return residualItems(_residualChosen, kind).contains(item);
}

void UninstallModule::setResidualChosen(ResidualKind kind, const QString& item, bool chosen) {
    // Accepts only items the panel lists. Nothing changes during a clean either, because
    // _cleanResidualPanel() replaces the ticked items when it ends and would overwrite the click.
    if (!_residualScan || _residualCleaning || !residualItems(*_residualScan, kind).contains(item)) return;
    // Windows already took its deletion: another one would change nothing before the restart.
    if (chosen && residualItems(_residualAtRestart, kind).contains(item)) return;
    // A reference into _residualChosen itself, so the assignments below change the member.
    QStringList& list = residualItems(_residualChosen, kind);
    if (chosen == list.contains(item)) return;
    if (chosen) {
        // In the panel's order, whatever the order of the clicks.
        QStringList ordered;
        // Rebuilt by walking the panel's list: with A, B, C listed and C ticked, ticking A gives
        // A, C. `list` is still read here, which is why it is only replaced after the loop.
        for (const QString& candidate : residualItems(*_residualScan, kind))
            if (candidate == item || list.contains(candidate)) ordered << candidate;
        list = ordered;
    } else {
        list.removeAll(item);
    }
    emit residualChoiceChanged();
}

QCoro::Task<> UninstallModule::_cleanResidualPanel() {
    QPointer self(this);
    // Needs a panel, at least one ticked item and no clean under way, so a double click starts a
    // single removal.
    if (!_residualScan || _residualCleaning || _residualChosen.isEmpty()) co_return;
    _residualCleaning = true;
    emit queueChanged();
    // A copy, because _residualChosen is replaced below while the batch that was sent is still
    // needed to work out the earlier marks.
    const ResidualScanResult scan = _residualChosen;
    try {
        auto cleaning = _services.cleanResidualFiles(scan);
        const ResidualCleanResult result = co_await std::move(cleaning);
        if (self) {
            // What Windows did not let go stays offered, still ticked; what it removes at its next start
            // stays listed, unticked and marked; without either the panel goes. What was marked before
            // and not asked for again keeps its place.
            const ResidualScanResult earlierMarked = _residualAtRestart.without(scan);
            // Example: A, B and C are sent while D was marked earlier. If A is removed, B refused
            // and C left for the restart, the marked items become D and C, the panel shows B, C
            // and D, and only B stays ticked.
            _residualAtRestart = earlierMarked.mergedWith(result.atRestart);
            const ResidualScanResult left = result.refused.mergedWith(_residualAtRestart);
            if (left.isEmpty())
                _residualScan.reset();
            else
                _residualScan = left;
            _residualChosen = result.refused;
            QString said = residualRemovedText(result.removed);
            if (!result.restartNotes.isEmpty())
                said += QLatin1Char(' ') + residualAtRestartText(result.restartNotes);
            // Items waiting for a restart are reported in the same sentence; whether it is shown
            // as a message or as a failure depends on complete() alone.
            if (result.complete())
                host().showMessage(said);
            else
                host().showFailure(said + QLatin1Char(' ') + residualRefusedText(result.reasons));
        }
    } catch (const std::exception& e) {
        // The panel and its ticks have not been changed at this point, so the user can try again
        // with the same choice.
        qDebug().noquote() << kModuleTag << "leftover clean failed:" << e.what();
        if (self) host().showFailure(QStringLiteral("Erreur lors du nettoyage résiduel."));
    }
    if (!self) co_return;
    // Lowered after success and failure alike; otherwise the panel would refuse ticks and further
    // cleans.
    _residualCleaning = false;
    emit queueChanged();
}

QString residualRemovedText(int count) {
    // Only exactly 1 is singular, so 0 gives "0 éléments supprimés.".
    const QString plural = count == 1 ? QString() : QStringLiteral("s");
    return QString::number(count) + QStringLiteral(" élément") + plural + QStringLiteral(" supprimé") +
           plural + QStringLiteral(".");
}

// Meant for at least one reason. The reasons are joined and closed with one full stop, added only
// if missing: "A : refusé" and "B : occupé." give "2 suppressions refusées par Windows : A :
// refusé ; B : occupé. Ces éléments restent proposés."
QString residualRefusedText(const QStringList& reasons) {
    const qsizetype count = reasons.size();
    // Windows' reasons mostly end with their own full stop.
    QString list = reasons.join(QStringLiteral(" ; "));
    if (!list.endsWith(QLatin1Char('.'))) list += QLatin1Char('.');
    if (count == 1)
        return QStringLiteral("Suppression refusée par Windows pour ") + list +
               QStringLiteral(" Cet élément reste proposé.");
    return QString::number(count) + QStringLiteral(" suppressions refusées par Windows : ") + list +
           QStringLiteral(" Ces éléments restent proposés.");
}

// Built like the refusal text, with the same care for the final full stop, but it ends by asking
// for the restart that completes the removal. Its caller leaves it out when there are no notes.
QString residualAtRestartText(const QStringList& notes) {
    QString list = notes.join(QStringLiteral(" ; "));
    if (!list.endsWith(QLatin1Char('.'))) list += QLatin1Char('.');
    if (notes.size() == 1)
        return QStringLiteral("1 élément supprimé au redémarrage : ") + list +
               QStringLiteral(" Redémarrez le PC pour terminer.");
    return QString::number(notes.size()) + QStringLiteral(" éléments supprimés au redémarrage : ") + list +
           QStringLiteral(" Redémarrez le PC pour terminer.");
}

std::unique_ptr<BoostTabModule> makeUninstallModule(const BoostModuleContext& context) {
    return std::make_unique<UninstallModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_uninstall_module.cpp"
