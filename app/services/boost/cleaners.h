#pragma once

#include "app/models/boost_result.h"
#include "app/platform/file_tree.h"
#include "app/services/boost/runner.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Junk cleaners and their size probes. Each cleaner deletes one kind of disposable data and reports
// what it freed; each probe measures the same places without deleting anything. The places come from
// junkPlaces() at every call. Folder work runs through the folder routines (on a worker thread); the
// recycle bin, DNS, event logs, icon cache, Windows Update cache and Windows.old go through PowerShell.
//
// Only what is gone counts: a folder cleaner's freedBytes are the bytes of the files Windows deleted;
// what it kept ("5,0 Ko conservés par Windows : <its words>") and every folder or entry it could not read
// ("<path> non lu : <its words>") are named in the result's failedParts, beside the bytes gone.
//
// Failures: the folder cleaners fail only where noted (a folder that must be emptied cannot be
// read: FolderAccessError). A place that could not be resolved (see junkPlaces) is never clean nor
// empty: the probe or cleaner of a single place raises FolderAccessError (kUnresolvedPlace; the two
// PowerShell ones MaintenanceError); a cleaner of several places empties those that were resolved and
// names the others in its result's failedParts, and raises when none was. The PowerShell ones raise
// ProcessStartError when PowerShell cannot start, and MaintenanceError (French) where noted when their run
// failed: a failure is never reported as work done. What a cleaner deleted is gone for good.
namespace vantrel::BoostService {

// --- Size probes, in bytes ---
// A part of their places that could not be read (a folder Windows will not list, an entry whose status
// it will not show) makes no size: they raise FolderAccessError naming it, never a part for the whole.
QCoro::Task<qint64> getUserTempSize();
QCoro::Task<qint64> getWindowsTempSize();
QCoro::Task<qint64> getPrefetchSize();
QCoro::Task<qint64> getUpdateCacheSize();
// The system drive's recycle bin (drive C on nearly every PC), one direct PowerShell run. Raises PsRunError
// when the run failed (the bin could not be listed) and ReadingUnavailable when it printed no size: unknown,
// never 0.
QCoro::Task<qint64> getRecycleBinSize();
// Chrome and Edge caches and every Firefox profile's cache2. Raises FolderAccessError when any of them,
// or the Firefox profiles folder, cannot be read whole.
QCoro::Task<qint64> getBrowserCacheSize();
// The thumbnail cache files. Raises FolderAccessError when their folder, or one of them, cannot be read.
QCoro::Task<qint64> getThumbnailCacheSize();

// --- Cleaners ---
// Raise FolderAccessError when their folder cannot be read (its status or its listing refused).
QCoro::Task<BoostResult> cleanUserTemp();
QCoro::Task<BoostResult> cleanWindowsTemp();
QCoro::Task<BoostResult> cleanPrefetch();
// Measures, clears every drive's bin, waits 250 ms and measures again: freed is the difference, never
// below 0 (both measures cover the system drive only). When either measure could not be read the bin is still
// emptied, and the result is partial (a lower bound of 0). Raises MaintenanceError when the clearing was
// not confirmed (it failed, or its script did not say it ran) and the bin does not read as empty
// afterwards.
QCoro::Task<BoostResult> emptyRecycleBin();
// A cache folder or the profiles folder that cannot be read is named in failedParts; the other caches
// are still emptied.
QCoro::Task<BoostResult> clearBrowserCaches();
// Raises FolderAccessError when the thumbnail cache folder cannot be read; a cache file whose status
// Windows will not show is named in failedParts.
QCoro::Task<BoostResult> clearThumbnailCache();
// Elevated (one prompt): the script removes the download cache's content and says the bytes of the
// files Windows deleted and what it kept. A run that did not end with that record (a refused prompt, a
// cache folder Windows would not show, an error record, nothing) raises MaintenanceError with a French
// text, and so does one that freed nothing while Windows kept entries; entries kept beside bytes freed
// are named in failedParts.
QCoro::Task<BoostResult> clearUpdateCache();
// These six raise only when none of their places could be resolved.
QCoro::Task<BoostResult> clearWindowsErrorReports();
QCoro::Task<BoostResult> clearCrashDumps();
QCoro::Task<BoostResult> clearDeliveryOptimization();
QCoro::Task<BoostResult> clearAppCaches();
QCoro::Task<BoostResult> clearOfficeCache();
QCoro::Task<BoostResult> clearStoreCache();
// Free nothing (0 bytes). Raise MaintenanceError when the program (ipconfig, wevtutil for any of the
// three logs) did not exit with 0; the DNS flush also when its script did not confirm it ran to its end.
QCoro::Task<BoostResult> flushDnsCache();
QCoro::Task<BoostResult> clearOldEventLogs();
// Elevated (one prompt). Freed is the size measured before, less what is left afterwards; 0 without a
// run when there is no Windows.old (one whose status Windows will not show raises MaintenanceError). The
// removal's record says what Windows kept, empty folders and the folder itself included. Folders that cannot
// be listed are left out of both measures, and the result is then marked partial (a lower bound). Raises
// ProcessStartError when PowerShell cannot start, and MaintenanceError when the removal did not run to its
// end (a refused prompt included) or removed nothing of what is there: a refusal is never "0 o libérés". When
// Windows kept part of it, what was freed is given with failedParts naming "Windows.old" and what is left.
QCoro::Task<BoostResult> clearWindowsOld();
// The DNS flush alone, confirmed as flushDnsCache's (the network tab's action).
QCoro::Task<> _flushDnsConfirmed();
// Asks Windows to rebuild its icon cache. Raises MaintenanceError when ie4uinit did not exit with 0.
QCoro::Task<> clearIconCache();

// --- The analysis's measures (worker side): every file of their places noted in the tally, each once ---
// Each raises FolderAccessError naming a place that could not be resolved or read whole: a part is no size.
class FileTally;
struct JunkPlaces;
// Folders; a missing one adds nothing.
void _tallyPlacesNow(platform::FileTree& files, const QStringList& places, FileTally& tally);
// Chrome and Edge caches, and every Firefox profile's cache2.
void _tallyBrowserCachesNow(platform::FileTree& files, const JunkPlaces& places, FileTally& tally);
// The thumbnail cache files of the Explorer folder.
void _tallyThumbnailsNow(platform::FileTree& files, const QString& folder, FileTally& tally);
// The crash-dump folders and the system's memory dump.
void _tallyCrashDumpsNow(platform::FileTree& files, const JunkPlaces& places, FileTally& tally);

// --- Scripts and parsers, exposed for their tests ---
extern const QString kRecycleBinSizeScript;
extern const QString kClearRecycleBinScript;
extern const QString kFlushDnsScript;
extern const QString kClearEventLogsScript;
extern const QString kIconCacheScript;
// What a flush that failed did not do, in French.
extern const QString kDnsNotFlushed;
// Why a place was not worked on: it could not be resolved.
extern const QString kUnresolvedPlace;
// The PowerShell function both removals share: it empties a folder without entering any link.
extern const QString kRemoveFolderContentsFunction;
QString _clearUpdateCacheScript(const QString& target);
QString _clearWindowsOldScript(const QString& target);
// What a removal's last line said: the bytes of the files Windows deleted, how many entries it kept
// (folders it would not list included) and its words for the first of them.
struct FolderEmptying {
    qint64 freed = 0;
    qint64 kept = 0;
    QString why = {};
};
// The EMPTIED record a removal ends with; nullopt when its last line is none (a run cut short).
std::optional<FolderEmptying> _parseFolderEmptying(const QString& output);
// "<n> élément(s) conservé(s) par Windows : <why>".
QString _keptText(const FolderEmptying& emptied);
// A count that a script must print: only a trimmed run of decimal digits; nullopt otherwise.
std::optional<qint64> _parseDecimalCount(const QString& output);
// Why a script's answer was not a count, in French: the "ERROR:" message, or what came instead.
QString _unexpectedAnswer(const QString& output);
// Why a run did not succeed, in French: its error, or a refused authorisation when it says nothing.
QString _runFailure(const PsResult& run);

}  // namespace vantrel::BoostService
