#pragma once

#include "app/models/large_file_info.h"
#include "app/models/tool_run.h"
#include "app/platform/file_tree.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {
class ChildProcess;
}

// The large-file scan behind the "Gros fichiers" tab, drive optimisation behind "Disques", and the
// row action that shows a file in its folder.
namespace vantrel::BoostService {

// How far a scan got: entries examined so far and files kept so far. Called on the caller's thread.
using LargeFileProgress = std::function<void(qint64 scanned, qint64 found)>;

// One scan's own slot and cancel token. A scan never shares them with another, so cancelling one scan
// never stops, and starting one never revives, another.
class LargeFileScan {
public:
    LargeFileScan();
    ~LargeFileScan();

    // Raises the token, takes the search process out of the slot and kills it. Never raises.
    void cancel();
    bool cancelled() const { return _cancel->load(); }

    // --- For the scan itself ---
    // The running PowerShell search, none outside of it and after a cancel.
    const std::shared_ptr<ChildProcess>& process() const { return _process; }
    void setProcess(std::shared_ptr<ChildProcess> process) { _process = std::move(process); }
    // The token as the walk's worker reads it: shared, so it outlives this object if need be.
    std::shared_ptr<const std::atomic<bool>> token() const { return _cancel; }

private:
    std::shared_ptr<ChildProcess> _process;
    std::shared_ptr<std::atomic<bool>> _cancel;
};

// How far a scan went.
enum class LargeFileScanOutcome {
    Complete,     // the whole folder was searched
    Interrupted,  // the search stopped before its end (PowerShell failed, was ended, or never printed
                  // its DONE line; the walk failed): the files are those found until then
    Cancelled,    // the user cancelled: the files are those found until then
    Unreadable,   // the folder itself could not be listed: nothing is known of what it holds
    PartlyRead,   // searched to its end, but Windows refused folders below it (unreadFolders): the
                  // files are those of the folders it could read
};

// What a scan gave: at most 50 files, largest first, and how far it went. Only a Complete scan says
// what the folder holds; any other list is what was seen before it stopped.
struct LargeFileScanResult {
    QList<LargeFileInfo> files;
    LargeFileScanOutcome outcome = LargeFileScanOutcome::Complete;
    qint64 unreadFolders = 0;  // folders below that could not be listed
    QString unreadWhy = {};    // Windows' words for the first of them
    bool complete() const { return outcome == LargeFileScanOutcome::Complete; }
};

// The 50 largest files at or above `minimumMb` MB (× 1 048 576) below the folder, largest first.
// A missing folder gives an empty, Unreadable result at once, without a progress call. A drive root or a
// path ending with '\' or ':' takes one streamed PowerShell search, and the in-app walk when that keeps
// nothing or cannot start; any other folder takes the walk directly. A search that ended without its
// DONE line or with a failed status gives what it had found as Interrupted, a cancelled scan as
// Cancelled. Never raises.
QCoro::Task<LargeFileScanResult> findLargeFiles(QString folder, int minimumMb, LargeFileProgress progress,
                                                std::shared_ptr<LargeFileScan> scan);
// Cancels that scan; nothing when it has ended or is null.
QCoro::Task<> cancelLargeFileScan(std::shared_ptr<LargeFileScan> scan);

// The in-app walk: every entry below the folder is numbered in listing order (files, folders and
// links alike); links are never followed. Progress goes out every 500 entries and for every kept file,
// as queued calls from the worker the walk runs on. The cancel token is checked before each entry. An
// entry that vanished is skipped; one whose status Windows refused and a sub-folder that cannot be
// listed are skipped and counted (the result is then PartlyRead); a folder that cannot be listed at the
// top gives nothing, as Unreadable.
QCoro::Task<LargeFileScanResult> _scanLargeFilesInApp(QString folder, qint64 minimumBytes,
                                                      LargeFileProgress progress,
                                                      std::shared_ptr<LargeFileScan> scan);

// --- Parts, for tests and the benchmark ---
inline constexpr int kLargeFileResultLimit = 50;
inline constexpr qint64 kWalkProgressEvery = 500;

// True for the forms the PowerShell search takes: a trailing '\' or ':', or a drive root.
bool _takesPowerShellSearch(const QString& folder);
// The search script for that folder (normalised to end with '\', quotes doubled) and minimum.
QString _largeFileSearchScript(const QString& folder, qint64 minimumBytes);

// What the search's lines told so far.
struct LargeFileSearchState {
    qint64 scanned = 0;
    QList<LargeFileInfo> kept;
    // The DONE line came: the script walked the whole folder.
    bool done = false;
    // The UNREAD line: how many folders Windows refused to list, and its words for the first.
    qint64 unread = 0;
    QString unreadWhy = {};
};
// Takes one output line of the search into the state; true when it calls for a progress report
// (a kept file, a count line).
bool _takeLargeFileLine(const QString& line, LargeFileSearchState& state);
// The files sorted by size, largest first, cut to the limit.
QList<LargeFileInfo> _largestFiles(QList<LargeFileInfo> files);

// The walk itself, synchronous, on the calling thread. `progress` is called on that thread.
struct LargeFileWalk {
    qint64 handled = 0;
    QList<LargeFileInfo> kept;  // every kept file, in listing order
    bool listed = false;        // the folder itself could be listed
    qint64 unreadFolders = 0;   // folders below it that could not be listed (or broke off), entries unread
    QString unreadWhy = {};     // the reason given for the first of them
};
LargeFileWalk _walkLargeFilesNow(platform::FileTree& tree, const QString& folder, qint64 minimumBytes,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(qint64 handled, qint64 kept)>& progress);

// --- Drive optimisation ---
// Optimises the drive ("C:") with Optimize-Volume in one elevated run (one prompt). It succeeded only
// when the run did and the script's last line is 'OK' (printed once the optimisation returned without
// error). A drive id whose letter is not one of A..Z runs nothing and fails; so does a PowerShell that
// cannot start. Never raises.
QCoro::Task<ToolRun> optimizeDrive(QString drive);
QString _optimizeDriveScript(const QString& letter);
// The letter of a drive id ("C:" → "C"), or none when what is left is not a single letter A..Z.
std::optional<QString> _driveLetter(const QString& drive);

// Shows the file in the file manager: Explorer with the file selected on Windows, its folder through
// the desktop's opener elsewhere. Not awaited; false when nothing could be started.
bool showFileInFolder(const QString& path);

}  // namespace vantrel::BoostService
