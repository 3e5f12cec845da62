#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/large_file_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/large_files.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {
class SystemReadings;
}

namespace vantrel::boosttabs {

// The work the two storage tabs ask for; tests answer in its place.
struct StorageServices {
    std::function<QCoro::Task<BoostService::LargeFileScanResult>(
        QString folder, int minimumMb, BoostService::LargeFileProgress progress,
        std::shared_ptr<BoostService::LargeFileScan> scan)>
        findLargeFiles;
    std::function<QCoro::Task<>(std::shared_ptr<BoostService::LargeFileScan> scan)> cancelLargeFileScan;
    std::function<QCoro::Task<ToolRun>(QString drive)> optimizeDrive;
    std::function<bool(const QString& path)> showFileInFolder;
    // The folder chooser; none when the user cancels.
    std::function<QCoro::Task<std::optional<QString>>(QString title, QString initialDirectory)> pickDirectory;

    static StorageServices live();
};

// The minimum-size choices of the large-file tab, in MB, in the selector's order (the sixth entry is
// the custom value).
inline constexpr int kLargeFileSizeChoices[] = {500, 1024, 2048, 5120, 10240};
inline constexpr int kLargeFileMinimumMb = 1;
inline constexpr int kLargeFileMaximumMb = 10240;

// What the custom-size dialog opens with: whole gigabytes when the minimum is one, else megabytes.
struct LargeFileSizeEntry {
    QString text;
    bool gigabytes = false;
    bool operator==(const LargeFileSizeEntry&) const = default;
};
LargeFileSizeEntry customSizePreset(int minimumMb);
// The size a "Valider" gives, in MB, rounded half away from zero and not yet limited; none when the
// text is not a finite number above 0 (',' reads as the decimal point).
std::optional<int> customSizeMb(const QString& text, bool gigabytes);

// Tabs 7 ("Disques") and 8 ("Gros fichiers"). The large-file scan and each drive's optimisation live
// here, with the screen, so leaving a tab keeps a scan running with its counts and coming back shows
// them as they are.
//
// Scans are numbered: the progress and result of a scan reach the tab only while no later scan has
// started, so a cancelled scan that returns late never overwrites a newer one. After a plain cancel
// its partial list still arrives and becomes the results.
class StorageModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit StorageModule(const BoostModuleContext& context,
                           StorageServices services = StorageServices::live());
    ~StorageModule() override;

    QList<int> tabIds() const override { return {kDisksTab, kLargeFilesTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // --- Tab 8, as the view reads it ---
    bool largeFileScanning() const { return _largeFileScanning; }
    const QList<LargeFileInfo>& largeFiles() const { return _largeFiles; }
    int largeFileMinMb() const { return _largeFileMinMb; }
    QString largeFileScanDir() const;
    qint64 largeFileScannedCount() const { return _largeFileScannedCount; }
    qint64 largeFileFoundCount() const { return _largeFileFoundCount; }
    // Changes each time the results are replaced, so a view rebuilds its rows only then.
    int largeFilesVersion() const { return _largeFilesVersion; }
    // How the last scan ended, so an empty list is told from one never made or one that failed, and a
    // list of everything from what a stopped scan had seen.
    enum class LargeFileScanEnd {
        NotYet,
        Done,         // the whole folder was searched
        Interrupted,  // the search stopped before its end: the list is what it had found
        Cancelled,    // the user cancelled: the list is what it had found
        Failed,       // the folder could not be searched at all
        PartlyRead,   // searched to its end, but Windows refused folders below it
    };
    LargeFileScanEnd largeFileScanEnd() const { return _largeFileScanEnd; }
    // PartlyRead: how many folders Windows refused to list, and its words for the first.
    qint64 largeFileUnreadFolders() const { return _largeFileUnreadFolders; }
    const QString& largeFileUnreadWhy() const { return _largeFileUnreadWhy; }
    // The minimum the last finished scan used, in MB.
    int largeFileScannedMinMb() const { return _largeFileScannedMinMb; }

    // --- Tab 8 actions, public under their design names ---
    QCoro::Task<> _scanLargeFiles();
    QCoro::Task<> _cancelLargeFileScan();
    QCoro::Task<> _pickScanDirectory();
    QCoro::Task<> _pickCustomLargeFileSize();
    void setLargeFileMinMb(int minimumMb);
    // A click on a result row.
    void openLargeFile(const LargeFileInfo& file);

    // --- Tab 7 ---
    // The drives the screen read last; they notify through their own changed().
    const SystemReadings& readings() const;
    bool isOptimizing(const QString& drive) const { return _optimizingDrives.contains(drive); }
    // The optimise button of a drive card; nothing while that drive is being optimised.
    QCoro::Task<> _optimizeDrive(QString drive);
    // The drives read again now, after a reading that failed (the screen's reading, which the other tabs
    // share).
    void rereadDisks() { host().refreshReadings(); }

private:
    void onScanProgress(int scanNumber, qint64 scanned, qint64 found);

    StorageServices _services;

    bool _largeFileScanning = false;
    QList<LargeFileInfo> _largeFiles;
    int _largeFileMinMb = kLargeFileSizeChoices[0];
    std::optional<QString> _largeFileScanDir;  // the screen's user folder until one is chosen
    qint64 _largeFileScannedCount = 0;
    qint64 _largeFileFoundCount = 0;
    int _largeFilesVersion = 0;
    LargeFileScanEnd _largeFileScanEnd = LargeFileScanEnd::NotYet;
    qint64 _largeFileUnreadFolders = 0;
    QString _largeFileUnreadWhy;
    int _largeFileScannedMinMb = 0;
    int _scanNumber = 0;
    std::shared_ptr<BoostService::LargeFileScan> _currentScan;

    QSet<QString> _optimizingDrives;
};

std::unique_ptr<BoostTabModule> makeStorageModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
