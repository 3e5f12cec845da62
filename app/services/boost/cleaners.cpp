#include "app/services/boost/cleaners.h"

#include "app/common/worker_task.h"
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/junk_places.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"

#include <QCoroTimer>
#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace vantrel::BoostService {

using platform::EntryKind;
using platform::EntryStatus;
using platform::FileTree;
using platform::FileTreeError;
using platform::FolderListing;
using platform::NativePath;

// The bin holds one folder per account, named for its security identifier: the user's own is what
// emptying the bin clears (the others are closed to them). A bin that is not there is empty; any other
// error while listing it leaves its size unread (the run stops on it).
const QString kRecycleBinSizeScript = QStringLiteral(
    "$drive = $env:SystemDrive\n"
    "if (-not $drive) { $drive = 'C:' }\n"
    "$sid = [System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value\n"
    "$bin = Join-Path (Join-Path $drive '$Recycle.Bin') $sid\n"
    "$listing = $null\n"
    "$files = @(Get-ChildItem -LiteralPath $bin -Force -Recurse -File -ErrorAction SilentlyContinue "
    "-ErrorVariable listing)\n"
    "$refused = @($listing | Where-Object { $_.CategoryInfo.Category -ne 'ObjectNotFound' })\n"
    "if ($refused.Count -gt 0) { throw $refused[0] }\n"
    "$sum = [int64]0\n"
    "foreach ($f in $files) { $sum += $f.Length }\n"
    "$sum");
// 'OK' once the cmdlet returned; its error goes to standard error with exit code 1 (see emptyRecycleBin for
// the bin that is already empty). A PowerShell that ran nothing printed no 'OK': the bin is unconfirmed.
const QString kClearRecycleBinScript = QStringLiteral(
    "try { Clear-RecycleBin -Force -ErrorAction Stop; 'OK' } catch { "
    "[Console]::Error.WriteLine($_.Exception.Message); exit 1 }");
// 'OK' after ipconfig's exit code was checked: the flush is confirmed by its own answer, not by a
// PowerShell that merely ended well.
const QString kFlushDnsScript =
    _checkedNativeTools({QStringLiteral("ipconfig /flushdns")}) + QStringLiteral("\n'OK'");
// Each log is tried whatever became of the one before.
const QString kClearEventLogsScript =
    _checkedNativeTools({QStringLiteral("wevtutil cl Application"), QStringLiteral("wevtutil cl System"),
                         QStringLiteral("wevtutil cl Setup")});
const QString kIconCacheScript = _checkedNativeTools({QStringLiteral("ie4uinit.exe -show")});
const QString kDnsNotFlushed = QStringLiteral("Cache DNS non vidé");
const QString kUnresolvedPlace =
    QStringLiteral("emplacement introuvable (son dossier n'a pas pu être déterminé)");

// Windows PowerShell 5.1's Remove-Item -Recurse (and Get-ChildItem -Recurse) go through junctions and
// symbolic links and empty their targets; Windows.old holds old profile junctions whose absolute
// targets name the current profile. So the walk is our own: each entry is judged by its own
// attributes (1024 is the reparse-point bit), a link is deleted as an entry and never entered, a file's
// size counts once Windows has deleted it (made writable first), and folders are removed last, deepest
// first (a folder is always found after the one that holds it). What Windows keeps (a folder it will not
// list, an entry or folder it will not delete) is counted once with the first of its reasons, in
// Windows' words: nothing kept is ever passed over as emptied.
const QString kRemoveFolderContentsFunction =
    QString::fromLatin1(scriptrecords::kFailureFunction) +
    QStringLiteral(
        "function Remove-VantrelFolderContents([string]$Folder) {\n"
        "    $freed = [int64]0\n"
        "    $kept = New-Object System.Collections.Generic.HashSet[string]\n"
        "    $why = ''\n"
        "    $folders = New-Object System.Collections.Generic.List[string]\n"
        "    $pending = New-Object System.Collections.Generic.Stack[string]\n"
        "    $pending.Push($Folder)\n"
        "    while ($pending.Count -gt 0) {\n"
        "        $current = $pending.Pop()\n"
        "        try { $entries = @(Get-ChildItem -LiteralPath $current -Force -ErrorAction Stop) }\n"
        "        catch {\n"
        "            [void]$kept.Add($current)\n"
        "            if (-not $why) { $why = Get-VantrelFailure $_ }\n"
        "            continue\n"
        "        }\n"
        "        foreach ($entry in $entries) {\n"
        "            try {\n"
        "                if (([int]$entry.Attributes -band 1024) -ne 0) {\n"
        "                    if ($entry.PSIsContainer) { [System.IO.Directory]::Delete($entry.FullName, "
        "$false) "
        "}\n"
        "                    else { [System.IO.File]::Delete($entry.FullName) }\n"
        "                } elseif ($entry.PSIsContainer) {\n"
        "                    $folders.Add($entry.FullName)\n"
        "                    $pending.Push($entry.FullName)\n"
        "                } else {\n"
        "                    $size = [int64]$entry.Length\n"
        "                    $entry.Attributes = 'Normal'\n"
        "                    [System.IO.File]::Delete($entry.FullName)\n"
        "                    $freed += $size\n"
        "                }\n"
        "            } catch {\n"
        "                [void]$kept.Add($entry.FullName)\n"
        "                if (-not $why) { $why = Get-VantrelFailure $_ }\n"
        "            }\n"
        "        }\n"
        "    }\n"
        "    for ($i = $folders.Count - 1; $i -ge 0; $i--) {\n"
        "        try { [System.IO.Directory]::Delete($folders[$i], $false) }\n"
        "        catch {\n"
        "            [void]$kept.Add($folders[$i])\n"
        "            if (-not $why) { $why = Get-VantrelFailure $_ }\n"
        "        }\n"
        "    }\n"
        "    [pscustomobject]@{ Freed = $freed; Kept = $kept.Count; Why = $why }\n"
        "}\n");

namespace {

using Clock = std::chrono::steady_clock;

BoostResult resultSince(qint64 freed, Clock::time_point start) {
    return BoostResult{freed, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)};
}

// A place that could not be resolved (a blank variable; elsewhere than Windows, no root or a place outside
// it) is no folder found empty: the work on it fails, and a list's other places are still worked on.
bool unresolved(const QString& place) {
    return place.trimmed().isEmpty();
}

void requireResolved(const QString& place) {
    if (unresolved(place))
        throw FolderAccessError(kUnresolvedPlace.left(1).toUpper() + kUnresolvedPlace.mid(1));
}

QString unresolvedPart(qsizetype count) {
    return QString::number(count) + QStringLiteral(" emplacement(s) introuvable(s)");
}

// A place that is a real folder (a link in its place is not one) is its own target. One that is not
// there has nothing to empty; one Windows will not show is unread, and the run stops on it with its words.
QString targetCheck() {
    return QStringLiteral(
        "$emptied = [pscustomobject]@{ Freed = [int64]0; Kept = 0; Why = '' }\n"
        "$item = $null\n"
        "try { $item = Get-Item -LiteralPath $target -Force -ErrorAction Stop }\n"
        "catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }\n"
        "if ($item -and $item.PSIsContainer -and ([int]$item.Attributes -band 1024) -eq 0) {\n");
}

// The last line of both removals: what went, how many entries Windows kept and why.
QString emptiedRecord() {
    return QStringLiteral(
        "'EMPTIED|||' + $emptied.Freed + '|||' + $emptied.Kept + '|||' + (Clean $emptied.Why)");
}

FileTree* tree() {
    return &FileTree::current();
}

// Calls `each` with the cache2 folder of every Firefox profile that has one. Profiles are listed
// without following links: a profile that is a link is left alone like any other link. A profile or a
// cache whose status cannot be read is named in `unread` when it is given. Raises FolderAccessError when
// the profiles folder exists and cannot be read.
void forEachFirefoxCache(FileTree& files, const NativePath& profiles, QStringList* unread,
                         const std::function<void(const NativePath&)>& each) {
    if (!_isFolderOrRaise(files, profiles)) return;
    FileTreeError error;
    std::unique_ptr<FolderListing> listing = files.list(profiles, &error);
    if (!listing) {
        if (error.notFound) return;
        throw FolderAccessError(
            QStringLiteral("Impossible de lire le dossier ") % _unreadText(profiles, error),
            _unreadText(profiles, error));
    }
    const auto note = [unread](const NativePath& path, const FileTreeError& why) {
        if (unread && !why.notFound) *unread << _unreadText(path, why);
    };
    while (listing->next()) {
        const NativePath profile = _childPath(profiles, listing->name());
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing->status(&statusError);
        if (!status) note(profile, statusError);
        if (!status || status->kind != EntryKind::Folder) continue;
        const NativePath cache = _childPath(profile, _nativePath(QStringLiteral("cache2")));
        FileTreeError cacheError;
        const std::optional<EntryStatus> cacheStatus = files.status(cache, &cacheError);
        if (!cacheStatus) note(cache, cacheError);
        if (cacheStatus && cacheStatus->kind == EntryKind::Folder) each(cache);
    }
    if (listing->error()) note(profiles, *listing->error());
}

// Calls `each` with every thumbnail cache file of the Explorer folder (with the listing, so it can
// delete the current entry). A file whose status cannot be read is named in `unread` when it is given.
// Missing folder: nothing. Raises FolderAccessError when the folder cannot be read.
void forEachThumbnail(FileTree& files, const NativePath& folder, QStringList* unread,
                      const std::function<void(FolderListing&, const EntryStatus&)>& each) {
    if (!_isFolderOrRaise(files, folder)) return;
    FileTreeError error;
    std::unique_ptr<FolderListing> listing = files.list(folder, &error);
    if (!listing) {
        if (error.notFound) return;
        throw FolderAccessError(QStringLiteral("Impossible de lire le dossier ") % _unreadText(folder, error),
                                _unreadText(folder, error));
    }
    // The name decides, not the full path: a profile folder called "thumbcache_…" must not select all.
    const NativePath marker = _nativePath(QStringLiteral("thumbcache_"));
    while (listing->next()) {
        if (listing->name().find(marker) == NativePath::npos) continue;
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing->status(&statusError);
        if (!status && unread && !statusError.notFound)
            *unread << _unreadText(_childPath(folder, listing->name()), statusError);
        if (!status || status->kind != EntryKind::File) continue;
        each(*listing, *status);
    }
    if (listing->error() && unread && !listing->error()->notFound)
        *unread << _unreadText(folder, *listing->error());
}

// The file-system work is put on its worker by plain functions, never inside a coroutine: GCC 12
// destroys a lambda's init-captures twice when the lambda is made inside a co_await expression.

// Raises FolderAccessError when the place's status cannot be read: a place Windows will not show is not
// known to be absent.
QCoro::Task<bool> isFolder(const QString& place) {
    return onWorker([files = tree(), path = _nativePath(place)] { return _isFolderOrRaise(*files, path); });
}

QCoro::Task<BoostResult> emptyFolder(const QString& place) {
    const Clock::time_point start = Clock::now();
    return _timed(start, onWorker([files = tree(), path = _nativePath(place)] {
                      return _deleteFolderContentsNow(*files, path);
                  }));
}

// A part that could not be read makes no estimate: FolderAccessError names it.
void requireWhole(const QStringList& unread) {
    if (!unread.isEmpty())
        throw FolderAccessError(QStringLiteral("Impossible de mesurer ") + unread.first(), unread.first());
}

qint64 browserCacheSizeNow(FileTree& files, const JunkPlaces& places) {
    FileTally tally;
    _tallyBrowserCachesNow(files, places, tally);
    return tally.bytes();
}

// Each cache is emptied whatever became of the others; one that cannot be read is named.
Emptying clearBrowserCachesNow(FileTree& files, const JunkPlaces& places) {
    QStringList folders;
    for (const QString& cache : places.browserCaches)
        if (!unresolved(cache)) folders << cache;
    Emptying total = _cleanFoldersNow(files, folders);
    if (unresolved(places.firefoxProfiles)) return total;
    try {
        forEachFirefoxCache(files, _nativePath(places.firefoxProfiles), &total.unread,
                            [&](const NativePath& cache) {
                                total += _cleanFoldersNow(files, QStringList{_fromNativePath(cache)});
                            });
    } catch (const FolderAccessError& e) {
        total.unread << e.place();
    }
    return total;
}

QStringList browserPlaces(const JunkPlaces& places) {
    return places.browserCaches + QStringList{places.firefoxProfiles};
}

qint64 thumbnailSizeNow(FileTree& files, const QString& folder) {
    FileTally tally;
    _tallyThumbnailsNow(files, folder, tally);
    return tally.bytes();
}

Emptying clearThumbnailsNow(FileTree& files, const QString& folder) {
    Emptying emptying;
    forEachThumbnail(files, _nativePath(folder), &emptying.unread,
                     [&emptying](FolderListing& listing, const EntryStatus& status) {
                         _removeListedFile(listing, status, emptying);
                     });
    return emptying;
}

Emptying crashDumpsNow(FileTree& files, const JunkPlaces& places) {
    Emptying total = _cleanFoldersNow(files, places.crashDumpFolders);
    if (!unresolved(places.memoryDump)) _removeFileNow(files, _nativePath(places.memoryDump), total);
    return total;
}

}  // namespace

void _tallyPlacesNow(FileTree& files, const QStringList& places, FileTally& tally) {
    for (const QString& place : places) requireResolved(place);
    for (const QString& place : places) {
        const FolderSize size = _tallyFolderNow(files, _nativePath(place), tally);
        if (size.partial)
            throw FolderAccessError(QStringLiteral("Impossible de mesurer le dossier ") + size.unread,
                                    size.unread);
    }
}

void _tallyBrowserCachesNow(FileTree& files, const JunkPlaces& places, FileTally& tally) {
    // A size that leaves a cache out is no size of the caches.
    for (const QString& place : browserPlaces(places)) requireResolved(place);
    _tallyPlacesNow(files, places.browserCaches, tally);
    QStringList unread;
    QStringList partial;
    forEachFirefoxCache(files, _nativePath(places.firefoxProfiles), &unread, [&](const NativePath& cache) {
        const FolderSize size = _tallyFolderNow(files, cache, tally);
        if (size.partial) partial << size.unread;
    });
    requireWhole(unread + partial);
}

void _tallyThumbnailsNow(FileTree& files, const QString& folder, FileTally& tally) {
    requireResolved(folder);
    const NativePath native = _nativePath(folder);
    QStringList unread;
    forEachThumbnail(files, native, &unread, [&](FolderListing& listing, const EntryStatus& status) {
        FileTreeError error;
        const NativePath path = _childPath(native, listing.name());
        if (const std::optional<platform::FileIdentity> identity = listing.identity(&error))
            tally.add(*identity, status.size, path);
        else if (!error.notFound)
            unread << _unreadText(path, error);
    });
    requireWhole(unread);
}

void _tallyCrashDumpsNow(FileTree& files, const JunkPlaces& places, FileTally& tally) {
    requireResolved(places.memoryDump);
    _tallyPlacesNow(files, places.crashDumpFolders, tally);
    const NativePath dump = _nativePath(places.memoryDump);
    FileTreeError error;
    const std::optional<EntryStatus> status = files.status(dump, &error);
    if (!status) {
        if (error.notFound) return;
        throw FolderAccessError(QStringLiteral("Impossible de mesurer ") + _unreadText(dump, error),
                                _unreadText(dump, error));
    }
    if (status->kind != EntryKind::File) return;
    const std::optional<platform::FileIdentity> identity = files.identity(dump, &error);
    if (identity)
        tally.add(*identity, status->size, dump);
    else if (!error.notFound)
        throw FolderAccessError(QStringLiteral("Impossible de mesurer ") + _unreadText(dump, error),
                                _unreadText(dump, error));
}

QString _clearUpdateCacheScript(const QString& target) {
    return QString::fromLatin1(scriptrecords::kCleanFunction) % kRemoveFolderContentsFunction %
           QStringLiteral("$target = ") % _psQuoted(target) % QStringLiteral("\n") % targetCheck() %
           QStringLiteral("    $emptied = Remove-VantrelFolderContents $target\n}\n") % emptiedRecord();
}

// The folder itself goes once it is empty; one Windows keeps is counted as kept.
QString _clearWindowsOldScript(const QString& target) {
    return QString::fromLatin1(scriptrecords::kCleanFunction) % kRemoveFolderContentsFunction %
           QStringLiteral("$target = ") % _psQuoted(target) % QStringLiteral("\n") % targetCheck() %
           QStringLiteral(
               "    $emptied = Remove-VantrelFolderContents $target\n"
               "    if ($emptied.Kept -eq 0) {\n"
               "        try { [System.IO.Directory]::Delete($target, $false) }\n"
               "        catch { $emptied.Kept = 1; $emptied.Why = Get-VantrelFailure $_ }\n"
               "    }\n"
               "}\n") %
           emptiedRecord();
}

std::optional<FolderEmptying> _parseFolderEmptying(const QString& output) {
    const QList<QStringView> lines = scriptrecords::lines(output);
    if (lines.isEmpty()) return std::nullopt;
    const QStringList f = scriptrecords::recordFields(lines.last());
    if (f.size() != 4 || f[0] != QLatin1String("EMPTIED")) return std::nullopt;
    const std::optional<qint64> freed = _parseDecimalCount(f[1]);
    const std::optional<qint64> kept = _parseDecimalCount(f[2]);
    if (!freed || !kept) return std::nullopt;
    return FolderEmptying{*freed, *kept, f[3]};
}

QString _keptText(const FolderEmptying& emptied) {
    QString text = QString::number(emptied.kept) + QStringLiteral(" élément(s) conservé(s) par Windows");
    if (!emptied.why.trimmed().isEmpty()) text += QStringLiteral(" : ") + emptied.why.trimmed();
    return text;
}

std::optional<qint64> _parseDecimalCount(const QString& output) {
    static const QRegularExpression kDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    const QString text = output.trimmed();
    if (!kDigits.match(text).hasMatch()) return std::nullopt;
    return text.toLongLong();
}

QString _unexpectedAnswer(const QString& output) {
    const QString text = output.trimmed();
    if (text.isEmpty()) return QStringLiteral("Windows n'a rien répondu");
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (firstLine.startsWith(QLatin1String("ERROR:"))) {
        const QString message = firstLine.mid(6).trimmed();
        return message.isEmpty() ? QStringLiteral("l'autorisation administrateur a été refusée") : message;
    }
    return QStringLiteral("réponse inattendue de Windows (") % firstLine.left(120) % QLatin1Char(')');
}

QString _runFailure(const PsResult& run) {
    if (run.status == PsStatus::Declined || run.error.trimmed().isEmpty())
        return QStringLiteral("l'autorisation administrateur a été refusée");
    return run.error.trimmed();
}

namespace {

QString dnsFailure(const PsResult& run) {
    return kDnsNotFlushed + QStringLiteral(" : ") +
           (run.ok() ? QStringLiteral("Windows n'a pas confirmé le vidage") : _writeFailure(run));
}

QString windowsOldFailure(const PsResult& run) {
    return QStringLiteral("Dossier Windows.old non supprimé : ") +
           (run.ok() ? _unexpectedAnswer(run.output) : _runFailure(run));
}

QString windowsOldKept(const FolderEmptying& emptied) {
    return QStringLiteral("Dossier Windows.old non supprimé : ") +
           (emptied.why.trimmed().isEmpty() ? QStringLiteral("Windows a refusé la suppression de son contenu")
                                            : emptied.why.trimmed());
}

}  // namespace

// --- Size probes ---

namespace {

QCoro::Task<qint64> resolvedSize(QString place) {
    requireResolved(place);
    co_return co_await _wholeSize(place);
}

}  // namespace

QCoro::Task<qint64> getUserTempSize() {
    return resolvedSize(junkPlaces().userTemp);
}

QCoro::Task<qint64> getWindowsTempSize() {
    return resolvedSize(junkPlaces().windowsTemp);
}

QCoro::Task<qint64> getPrefetchSize() {
    return resolvedSize(junkPlaces().prefetch);
}

QCoro::Task<qint64> getUpdateCacheSize() {
    return resolvedSize(junkPlaces().updateDownload);
}

QCoro::Task<qint64> getRecycleBinSize() {
    const std::optional<qint64> size = _parseDecimalCount(co_await _runPsChecked(kRecycleBinSizeScript));
    if (!size) throw ReadingUnavailable(QStringLiteral("la taille de la corbeille n'a pas été donnée"));
    co_return *size;
}

namespace {

QCoro::Task<qint64> browserCacheSizeOnWorker(JunkPlaces places) {
    return onWorker([files = tree(), places] { return browserCacheSizeNow(*files, places); });
}

QCoro::Task<Emptying> clearBrowserCachesOnWorker(JunkPlaces places) {
    return onWorker([files = tree(), places] { return clearBrowserCachesNow(*files, places); });
}

QCoro::Task<qint64> thumbnailSizeOnWorker(QString folder) {
    return onWorker([files = tree(), folder] { return thumbnailSizeNow(*files, folder); });
}

QCoro::Task<Emptying> clearThumbnailsOnWorker(QString folder) {
    return onWorker([files = tree(), folder] { return clearThumbnailsNow(*files, folder); });
}

}  // namespace

QCoro::Task<qint64> getBrowserCacheSize() {
    const JunkPlaces places = junkPlaces();
    // A size that leaves a cache out is no size of the caches.
    for (const QString& place : browserPlaces(places)) requireResolved(place);
    co_return co_await browserCacheSizeOnWorker(places);
}

QCoro::Task<qint64> getThumbnailCacheSize() {
    const QString folder = junkPlaces().explorerCache;
    requireResolved(folder);
    co_return co_await thumbnailSizeOnWorker(folder);
}

// --- Cleaners ---

namespace {

QCoro::Task<BoostResult> emptyResolvedFolder(QString place) {
    requireResolved(place);
    co_return co_await emptyFolder(place);
}

// The list's places that could be resolved are emptied; the others make the result's failed part, and a
// list none of which could be resolved is a failure.
QCoro::Task<BoostResult> cleanResolvedFolders(QStringList places) {
    const qsizetype missing = std::count_if(places.cbegin(), places.cend(), unresolved);
    if (missing == places.size()) requireResolved(QString());
    BoostResult result = co_await _cleanFolders(places);
    if (missing > 0) result.failedParts << unresolvedPart(missing);
    co_return result;
}

}  // namespace

QCoro::Task<BoostResult> cleanUserTemp() {
    return emptyResolvedFolder(junkPlaces().userTemp);
}

QCoro::Task<BoostResult> cleanWindowsTemp() {
    return emptyResolvedFolder(junkPlaces().windowsTemp);
}

QCoro::Task<BoostResult> cleanPrefetch() {
    return emptyResolvedFolder(junkPlaces().prefetch);
}

namespace {

// The bin's size, or none when it could not be read: the emptying goes on without it.
QCoro::Task<std::optional<qint64>> recycleBinSizeIfRead() {
    try {
        co_return co_await getRecycleBinSize();
    } catch (const PsRunError& e) {
        qDebug().noquote() << "[BoostService] recycle bin not measured:" << e.what();
    } catch (const ReadingUnavailable& e) {
        qDebug().noquote() << "[BoostService] recycle bin not measured:" << e.what();
    }
    co_return std::nullopt;
}

}  // namespace

// Why the bin was not emptied, in French.
QString recycleBinFailure(const PsResult& run) {
    return QStringLiteral("Corbeille non vidée : ") +
           (run.ok() ? QStringLiteral("Windows n'a pas confirmé le vidage") : _writeFailure(run));
}

QCoro::Task<BoostResult> emptyRecycleBin() {
    const Clock::time_point start = Clock::now();
    const std::optional<qint64> before = co_await recycleBinSizeIfRead();
    const PsResult run = co_await runPowerShell(kClearRecycleBinScript);
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    co_await QCoro::sleepFor(std::chrono::milliseconds(250));
    const std::optional<qint64> after = co_await recycleBinSizeIfRead();
    // Clear-RecycleBin also fails on a bin that is already empty: a failed run whose bin then reads as
    // empty did what was asked; one whose bin still holds something, or cannot be read, did not.
    const bool cleared = run.ok() && _lastLineIsOk(run.output);
    if (!cleared && after.value_or(1) != 0) throw MaintenanceError(recycleBinFailure(run));
    BoostResult result = resultSince(before && after ? std::max<qint64>(0, *before - *after) : 0, start);
    // Either measure missing: what was freed is unknown, so the figure is only a lower bound.
    result.partial = !before || !after;
    co_return result;
}

QCoro::Task<BoostResult> clearBrowserCaches() {
    const Clock::time_point start = Clock::now();
    const JunkPlaces places = junkPlaces();
    const QStringList all = browserPlaces(places);
    const qsizetype missing = std::count_if(all.cbegin(), all.cend(), unresolved);
    if (missing == all.size()) requireResolved(QString());
    BoostResult result = co_await _timed(start, clearBrowserCachesOnWorker(places));
    if (missing > 0) result.failedParts << unresolvedPart(missing);
    co_return result;
}

QCoro::Task<BoostResult> clearThumbnailCache() {
    const Clock::time_point start = Clock::now();
    const QString folder = junkPlaces().explorerCache;
    requireResolved(folder);
    co_return co_await _timed(start, clearThumbnailsOnWorker(folder));
}

QCoro::Task<BoostResult> clearUpdateCache() {
    const Clock::time_point start = Clock::now();
    const QString place = junkPlaces().updateDownload;
    if (unresolved(place))
        throw MaintenanceError(QStringLiteral("Cache Windows Update non vidé : ") % kUnresolvedPlace);
    const PsResult run = co_await runPowerShell(_clearUpdateCacheScript(place), _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const QString notEmptied = QStringLiteral("Cache Windows Update non vidé : ");
    const std::optional<FolderEmptying> emptied = run.ok() ? _parseFolderEmptying(run.output) : std::nullopt;
    if (!emptied)
        throw MaintenanceError(notEmptied % (run.ok() ? _unexpectedAnswer(run.output) : _runFailure(run)));
    BoostResult result = resultSince(emptied->freed, start);
    // What Windows kept is still there: nothing freed is a failure, something freed is no whole emptying.
    if (emptied->kept > 0) {
        if (emptied->freed == 0) throw MaintenanceError(notEmptied % _keptText(*emptied));
        result.failedParts << QStringLiteral("Cache Windows Update (") % _keptText(*emptied) %
                                  QLatin1Char(')');
    }
    co_return result;
}

QCoro::Task<BoostResult> clearWindowsErrorReports() {
    return cleanResolvedFolders(junkPlaces().errorReports);
}

namespace {

QCoro::Task<Emptying> crashDumpsOnWorker(JunkPlaces places) {
    return onWorker([files = tree(), places] { return crashDumpsNow(*files, places); });
}

}  // namespace

QCoro::Task<BoostResult> clearCrashDumps() {
    const Clock::time_point start = Clock::now();
    const JunkPlaces places = junkPlaces();
    const QStringList all = places.crashDumpFolders + QStringList{places.memoryDump};
    const qsizetype missing = std::count_if(all.cbegin(), all.cend(), unresolved);
    if (missing == all.size()) requireResolved(QString());
    BoostResult result = co_await _timed(start, crashDumpsOnWorker(places));
    if (missing > 0) result.failedParts << unresolvedPart(missing);
    co_return result;
}

QCoro::Task<BoostResult> clearDeliveryOptimization() {
    return cleanResolvedFolders(junkPlaces().deliveryOptimization);
}

QCoro::Task<BoostResult> clearAppCaches() {
    return cleanResolvedFolders(junkPlaces().appCaches);
}

QCoro::Task<BoostResult> clearOfficeCache() {
    return cleanResolvedFolders(junkPlaces().officeCaches);
}

QCoro::Task<BoostResult> clearStoreCache() {
    return cleanResolvedFolders(junkPlaces().storeCaches);
}

QCoro::Task<> _flushDnsConfirmed() {
    const PsResult run = co_await runPowerShell(kFlushDnsScript);
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok() || !_lastLineIsOk(run.output)) throw MaintenanceError(dnsFailure(run));
}

QCoro::Task<BoostResult> flushDnsCache() {
    const Clock::time_point start = Clock::now();
    co_await _flushDnsConfirmed();
    co_return resultSince(0, start);
}

QCoro::Task<BoostResult> clearOldEventLogs() {
    const Clock::time_point start = Clock::now();
    co_await _runCheckedWrite(kClearEventLogsScript, QStringLiteral("Journaux d'événements non effacés"));
    co_return resultSince(0, start);
}

QCoro::Task<BoostResult> clearWindowsOld() {
    const Clock::time_point start = Clock::now();
    const QString place = junkPlaces().windowsOld;
    if (unresolved(place))
        throw MaintenanceError(QStringLiteral("Dossier Windows.old non vérifié : ") % kUnresolvedPlace);
    BoostResult result = resultSince(0, start);
    bool present = false;
    try {
        present = co_await isFolder(place);
    } catch (const FolderAccessError& e) {
        throw MaintenanceError(QStringLiteral("Dossier Windows.old non vérifié : ") + e.place());
    }
    if (!present) co_return result;
    // A previous installation holds folders that not even an administrator may list: both measures skip
    // them, and the figure is then only what could be counted.
    const FolderSize before = co_await _measureFolder(place);
    const PsResult run = co_await runPowerShell(_clearWindowsOldScript(place), _elevatedOptions());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    // A refused prompt or a removal that did not run to its end freed nothing: a failure, not "0 o".
    const std::optional<FolderEmptying> emptied = run.ok() ? _parseFolderEmptying(run.output) : std::nullopt;
    if (!emptied) throw MaintenanceError(windowsOldFailure(run));
    const FolderSize left = co_await _measureFolder(place);
    const qint64 freed = std::max<qint64>(0, before.bytes - left.bytes);
    if (freed == 0 && (left.bytes > 0 || emptied->kept > 0)) throw MaintenanceError(windowsOldKept(*emptied));
    result = resultSince(freed, start);
    result.partial = before.partial || left.partial;
    // What Windows kept is still on the disk: the bytes freed count, but the folder was not removed.
    if (left.bytes > 0)
        result.failedParts << QStringLiteral("Windows.old (") % formatBytes(left.bytes) %
                                  QStringLiteral(" conservés par Windows)");
    else if (emptied->kept > 0)
        result.failedParts << QStringLiteral("Windows.old (") % _keptText(*emptied) % QLatin1Char(')');
    co_return result;
}

QCoro::Task<> clearIconCache() {
    co_await _runCheckedWrite(kIconCacheScript, QStringLiteral("Cache des icônes non reconstruit"));
}

}  // namespace vantrel::BoostService
