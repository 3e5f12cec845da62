#include "app/services/boost/large_files.h"

#include "app/common/worker_task.h"
#include "app/platform/child_process.h"
#include "app/platform/link_opener.h"
#include "app/platform/process_launcher.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace vantrel::BoostService {

using platform::EntryKind;
using platform::EntryStatus;
using platform::FileTree;
using platform::FileTreeError;
using platform::FolderListing;
using platform::NativePath;

namespace {

constexpr qint64 kBytesPerMb = 1024 * 1024;
#ifdef Q_OS_WIN
constexpr QLatin1Char kPathSeparator('\\');
#else
constexpr QLatin1Char kPathSeparator('/');
#endif
const QString kSeparator = QStringLiteral("|||");

// Carries the walk's progress from its worker to the thread that started it, as queued signals. It is
// made on that thread and deleted there (deleteLater), whichever side lets go of it last.
class WalkProgressRelay final : public QObject {
    Q_OBJECT
public:
    // Set on the starting thread once the walk's own last report went out: a report still queued
    // behind it (the walk can end before its awaiter first looks) is dropped.
    bool closed = false;
signals:
    void progressed(qint64 handled, qint64 kept);
};

std::shared_ptr<WalkProgressRelay> makeRelay() {
    return std::shared_ptr<WalkProgressRelay>(new WalkProgressRelay,
                                              [](WalkProgressRelay* relay) { relay->deleteLater(); });
}

bool isDriveRoot(const QString& path) {
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]:\\\\?")));
    return kPattern.match(path).hasMatch();
}

// The folder to walk: the folder itself, or what it points at when the user chose a link to a folder
// (links met inside are never followed). None when there is no folder there.
std::optional<QString> scanRoot(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    const std::optional<EntryStatus> status = FileTree::current().status(_nativePath(folder), nullptr);
    if (!status) return std::nullopt;
    if (status->kind == EntryKind::Folder) return folder;
    if (status->kind == EntryKind::Link) {
        const QFileInfo info(folder);
        if (info.isDir()) return info.canonicalFilePath();
    }
    return std::nullopt;
}

// The PowerShell search: streams the script's lines, falls back to the walk when it keeps nothing.
QCoro::Task<LargeFileScanResult> searchWithPowerShell(QString folder, qint64 minimumBytes,
                                                      LargeFileProgress progress,
                                                      std::shared_ptr<LargeFileScan> scan) {
    progress(0, 0);
    LargeFileSearchState state;
    bool searchedToTheEnd = false;
    {
        // The scan's slot holds the process while it runs, so a cancel ends it at once; a cancel that
        // came while it started leaves nothing of it read.
        PsOptions options;
        options.onStarted = [scan](const std::shared_ptr<ChildProcess>& process) {
            if (scan->cancelled())
                process->kill();
            else
                scan->setProcess(process);
        };
        options.onLine = [scan, &state, &progress](const QString& line) {
            if (scan->cancelled() || !scan->process()) return false;
            if (_takeLargeFileLine(line, state)) progress(state.scanned, state.kept.size());
            return true;
        };
        const PsResult run = co_await runPowerShell(_largeFileSearchScript(folder, minimumBytes), options);
        scan->setProcess(nullptr);
        // Its DONE line and the runner's status together: a line alone could come from a run that
        // failed after it, a status alone from one that never walked (a PowerShell that ran nothing).
        searchedToTheEnd = run.ok() && state.done;
        if (run.status == PsStatus::NotStarted) {
            qDebug().noquote() << "[LargeFiles] search not started:" << run.error;
        } else {
            if (!searchedToTheEnd && !scan->cancelled())
                qDebug().noquote() << "[LargeFiles] search interrupted:"
                                   << (run.ok() ? QStringLiteral("no end line") : run.error);
            progress(state.scanned, state.kept.size());
        }
    }
    if (!state.kept.isEmpty()) {
        LargeFileScanResult result;
        result.files = _largestFiles(std::move(state.kept));
        result.unreadFolders = state.unread;
        result.unreadWhy = state.unreadWhy;
        result.outcome = scan->cancelled()   ? LargeFileScanOutcome::Cancelled
                         : !searchedToTheEnd ? LargeFileScanOutcome::Interrupted
                         : state.unread > 0  ? LargeFileScanOutcome::PartlyRead
                                             : LargeFileScanOutcome::Complete;
        co_return result;
    }
    auto walk = _scanLargeFilesInApp(folder, minimumBytes, std::move(progress), std::move(scan));
    co_return co_await std::move(walk);
}

QCoro::Task<LargeFileScanResult> finishWalk(QCoro::Task<LargeFileWalk> running,
                                            std::shared_ptr<WalkProgressRelay> relay,
                                            LargeFileProgress progress,
                                            std::shared_ptr<const std::atomic<bool>> cancelled) {
    LargeFileWalk walk;
    bool failed = false;
    try {
        walk = co_await std::move(running);
    } catch (const std::exception& e) {
        failed = true;
        qDebug().noquote() << "[LargeFiles] walk failed:" << e.what();
    }
    relay->closed = true;
    relay.reset();
    progress(walk.handled, walk.kept.size());
    LargeFileScanResult result;
    result.files = _largestFiles(std::move(walk.kept));
    result.unreadFolders = walk.unreadFolders;
    result.unreadWhy = walk.unreadWhy;
    result.outcome = cancelled->load()        ? LargeFileScanOutcome::Cancelled
                     : failed                 ? LargeFileScanOutcome::Interrupted
                     : !walk.listed           ? LargeFileScanOutcome::Unreadable
                     : walk.unreadFolders > 0 ? LargeFileScanOutcome::PartlyRead
                                              : LargeFileScanOutcome::Complete;
    co_return result;
}

}  // namespace

LargeFileScan::LargeFileScan() : _cancel(std::make_shared<std::atomic<bool>>(false)) {}

LargeFileScan::~LargeFileScan() = default;

void LargeFileScan::cancel() {
    _cancel->store(true);
    if (const std::shared_ptr<ChildProcess> process = std::exchange(_process, nullptr)) process->kill();
}

bool _takesPowerShellSearch(const QString& folder) {
    return folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char(':')) || isDriveRoot(folder);
}

QString _largeFileSearchScript(const QString& folder, qint64 minimumBytes) {
    QString path = folder.trimmed();
    if (isDriveRoot(path) && !path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
    if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
    return QStringLiteral(
               "$ProgressPreference='SilentlyContinue';$ErrorActionPreference='SilentlyContinue';"
               "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;$path='") %
           _escapePsSingleQuoted(path) % QStringLiteral("';$minB=") % QString::number(minimumBytes) %
           QStringLiteral(
               ";$sc=0;$fc=0;$unread=@();Get-ChildItem -LiteralPath $path -Recurse -File -Force -ErrorAction "
               "SilentlyContinue -ErrorVariable +unread|ForEach-Object{  $sc++;  if($_.Length -ge $minB){    "
               "$fc++;    "
               "Write-Output('FILE|||'+$_.FullName+'|||'+[int64]$_.Length+'|||'+$_.LastWriteTime.ToString('"
               "yyyy-MM-dd HH:mm:ss'))  };  if($sc%1000 -eq 0){Write-Output('PROG|||'+$sc+'|||'+$fc)}};"
               "if($unread.Count -gt 0){Write-Output('UNREAD|||'+$unread.Count+'|||'+(([string]$unread[0]."
               "Exception.Message) -replace '[\\r\\n|]+',' '))};"
               "Write-Output('DONE|||'+$sc+'|||'+$fc)");
}

bool _takeLargeFileLine(const QString& line, LargeFileSearchState& state) {
    if (line.startsWith(QLatin1String("FILE|||"))) {
        const QStringList fields = line.split(kSeparator);
        if (fields.size() < 4) return false;
        bool ok = false;
        const qint64 size = fields[2].trimmed().toLongLong(&ok);
        if (!ok || size < 1) return false;
        // The fourth field, the last-write time, is not kept: an unreadable one drops nothing.
        state.kept.append({fields[1], size});
        return true;
    }
    if (line.startsWith(QLatin1String("UNREAD|||"))) {
        const QStringList fields = line.split(kSeparator);
        bool ok = false;
        const qint64 count = fields.value(1).trimmed().toLongLong(&ok);
        // A count that cannot be read still says something was not read.
        state.unread = ok && count > 0 ? count : std::max<qint64>(state.unread, 1);
        state.unreadWhy = fields.mid(2).join(kSeparator).trimmed();
        return false;
    }
    if (line.startsWith(QLatin1String("PROG|||")) || line.startsWith(QLatin1String("DONE|||"))) {
        if (line.startsWith(QLatin1String("DONE|||"))) state.done = true;
        const QStringList fields = line.split(kSeparator);
        bool ok = false;
        const qint64 scanned = fields.size() > 1 ? fields[1].trimmed().toLongLong(&ok) : 0;
        if (fields.size() <= 1 || ok) state.scanned = scanned;
        return true;
    }
    return false;
}

QList<LargeFileInfo> _largestFiles(QList<LargeFileInfo> files) {
    const qsizetype keep = std::min<qsizetype>(files.size(), kLargeFileResultLimit);
    std::partial_sort(
        files.begin(), files.begin() + keep, files.end(),
        [](const LargeFileInfo& a, const LargeFileInfo& b) { return a.sizeBytes > b.sizeBytes; });
    files.resize(keep);
    return files;
}

namespace {

void noteUnread(LargeFileWalk& walk, const FileTreeError& error) {
    if (walk.unreadFolders++ == 0) walk.unreadWhy = QString::fromStdString(error.message);
}

}  // namespace

LargeFileWalk _walkLargeFilesNow(FileTree& tree, const QString& folder, qint64 minimumBytes,
                                 const std::atomic<bool>& cancel,
                                 const std::function<void(qint64, qint64)>& progress) {
    LargeFileWalk walk;
    // Kept paths are built from the root with the system's own separator, so they read as one path
    // (Explorer's /select wants backslashes only; Qt's choosers give forward slashes).
    const QString root = QDir::toNativeSeparators(folder);
    std::unique_ptr<FolderListing> top = tree.list(_nativePath(root), nullptr);
    if (!top) return walk;
    walk.listed = true;
    // Every kept path starts with the root as given, in native separators.
    std::vector<std::pair<std::unique_ptr<FolderListing>, QString>> open;
    open.emplace_back(std::move(top), root.endsWith(kPathSeparator) ? root.chopped(1) : root);
    while (!open.empty()) {
        FolderListing& listing = *open.back().first;
        // A listing that breaks off ends that folder only, as an unreadable sub-folder is skipped; both
        // are counted, so the result says it is partial.
        if (!listing.next()) {
            if (const std::optional<FileTreeError>& error = listing.error(); error && !error->notFound)
                noteUnread(walk, *error);
            open.pop_back();
            continue;
        }
        if (cancel.load(std::memory_order_relaxed)) break;
        const qint64 number = ++walk.handled;
        if (number % kWalkProgressEvery == 0) progress(number, walk.kept.size());
        FileTreeError statusError;
        const std::optional<EntryStatus> status = listing.status(&statusError);
        if (!status) {
            // One that vanished held nothing; one Windows would not show may be a large file or a folder
            // of them: the scan is then only partly read.
            if (!statusError.notFound) noteUnread(walk, statusError);
            continue;
        }
        if (status->kind == EntryKind::File) {
            if (status->size < minimumBytes) continue;
            walk.kept.append(
                {open.back().second + kPathSeparator + _fromNativePath(listing.name()), status->size});
            progress(number, walk.kept.size());
        } else if (status->kind == EntryKind::Folder) {
            QString path = open.back().second + kPathSeparator + _fromNativePath(listing.name());
            FileTreeError error;
            if (std::unique_ptr<FolderListing> inner = listing.open(&error))
                open.emplace_back(std::move(inner), std::move(path));
            else if (!error.notFound)
                noteUnread(walk, error);
        }
    }
    return walk;
}

QCoro::Task<LargeFileScanResult> _scanLargeFilesInApp(QString folder, qint64 minimumBytes,
                                                      LargeFileProgress progress,
                                                      std::shared_ptr<LargeFileScan> scan) {
    const std::shared_ptr<WalkProgressRelay> relay = makeRelay();
    WalkProgressRelay* const context = relay.get();
    QObject::connect(
        context, &WalkProgressRelay::progressed, context,
        [context, progress](qint64 handled, qint64 kept) {
            if (!context->closed) progress(handled, kept);
        },
        Qt::QueuedConnection);
    // Built here, outside any coroutine: GCC 12 destroys a lambda's init-captures twice when the lambda
    // is made inside a co_await expression.
    auto running =
        onWorker([tree = &FileTree::current(), folder, minimumBytes, token = scan->token(), relay] {
            return _walkLargeFilesNow(
                *tree, folder, minimumBytes, *token,
                [&relay](qint64 handled, qint64 kept) { emit relay->progressed(handled, kept); });
        });
    return finishWalk(std::move(running), relay, std::move(progress), scan->token());
}

QCoro::Task<LargeFileScanResult> findLargeFiles(QString folder, int minimumMb, LargeFileProgress progress,
                                                std::shared_ptr<LargeFileScan> scan) {
    if (!scan) scan = std::make_shared<LargeFileScan>();
    if (!progress) progress = [](qint64, qint64) {};
    const std::optional<QString> root = scanRoot(folder);
    if (!root) co_return LargeFileScanResult{{}, LargeFileScanOutcome::Unreadable};
    const qint64 minimumBytes = qint64(minimumMb) * kBytesPerMb;
    if (_takesPowerShellSearch(folder)) {
        auto search = searchWithPowerShell(*root, minimumBytes, std::move(progress), std::move(scan));
        co_return co_await std::move(search);
    }
    auto walk = _scanLargeFilesInApp(*root, minimumBytes, std::move(progress), std::move(scan));
    co_return co_await std::move(walk);
}

QCoro::Task<> cancelLargeFileScan(std::shared_ptr<LargeFileScan> scan) {
    if (scan) scan->cancel();
    co_return;
}

std::optional<QString> _driveLetter(const QString& drive) {
    const QString letter = QString(drive).remove(QLatin1Char(':')).trimmed();
    static const QRegularExpression kLetter(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]")));
    if (!kLetter.match(letter).hasMatch()) return std::nullopt;
    return letter;
}

QString _optimizeDriveScript(const QString& letter) {
    // -ErrorAction Stop turns a failure into an error that ends the script before its last line, so
    // 'OK' is printed only once the optimisation itself has returned.
    return QStringLiteral("Optimize-Volume -DriveLetter ") % _psQuoted(letter) %
           QStringLiteral(" -Verbose -ErrorAction Stop 2>&1 | Out-String\n'OK'");
}

QCoro::Task<ToolRun> optimizeDrive(QString drive) {
    ToolRun result;
    const std::optional<QString> letter = _driveLetter(drive);
    if (!letter) {
        qDebug().noquote() << "[BoostService] not a drive letter, nothing optimised";
        result.error = QStringLiteral("lecteur invalide");
        co_return result;
    }
    const PsResult run = co_await runPowerShell(_optimizeDriveScript(*letter), _elevatedOptions());
    result.output = run.output.trimmed();
    result.ok = run.ok() && _lastLineIsOk(result.output);
    if (!result.ok) {
        result.error = run.ok() ? _unexpectedAnswer(result.output) : _runFailure(run);
        qDebug().noquote() << "[BoostService] optimisation not done:" << result.error;
    }
    co_return result;
}

bool showFileInFolder(const QString& path) {
#ifdef Q_OS_WIN
    const QStringList arguments = {QStringLiteral("/select,"), QDir::toNativeSeparators(path)};
    return processLauncher().startDetached(QStringLiteral("explorer"), arguments);
#else
    const QString folder = QFileInfo(path).absolutePath();
    return linkOpener().open(QUrl::fromLocalFile(folder));
#endif
}

}  // namespace vantrel::BoostService

#include "large_files.moc"
