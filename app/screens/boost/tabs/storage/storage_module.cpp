/*
 * Holds the state of the two storage tabs and runs their slow work: the large-file search, its
 * cancelling, the folder and size questions, and drive optimisation. The views call the coroutines
 * here and read the results back when changed is emitted, so the fields that belong together are
 * written before the signal. Because the screen can close during a wait, the coroutines hold a
 * QPointer to the module and check it before touching a member again. A running number ties a
 * search to its reports and its result, so an older search cannot overwrite a newer one.
 */
#include "app/screens/boost/tabs/storage/storage_module.h"

#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tabs/storage/disks_tab.h"
#include "app/screens/boost/tabs/storage/large_file_size_dialog.h"
#include "app/screens/boost/tabs/storage/large_files_tab.h"
#include "app/services/boost/script_values.h"
#include "app/widgets/safe_file_picker.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace vantrel::boosttabs {

namespace {

// Contains no co_await, so it runs as a plain function that hands on what the picker returns, in
// the form the pickDirectory entry takes.
QCoro::Task<std::optional<QString>> pickLiveDirectory(QString title, QString initialDirectory) {
    return SafeFilePicker::getDirectoryPath(std::move(title), std::move(initialDirectory));
}

}  // namespace

StorageServices StorageServices::live() {
    StorageServices s;
    s.findLargeFiles = &BoostService::findLargeFiles;
    s.cancelLargeFileScan = &BoostService::cancelLargeFileScan;
    s.optimizeDrive = &BoostService::optimizeDrive;
    s.showFileInFolder = &BoostService::showFileInFolder;
    s.pickDirectory = &pickLiveDirectory;
    return s;
}

// 2048 becomes "2" in Go, while 1536 becomes "1536" in Mo. The field thus starts from a whole
// number that customSizeMb turns back into the same minimum.
LargeFileSizeEntry customSizePreset(int minimumMb) {
    if (minimumMb >= 1024 && minimumMb % 1024 == 0) return {QString::number(minimumMb / 1024), true};
    return {QString::number(minimumMb), false};
}

std::optional<int> customSizeMb(const QString& text, bool gigabytes) {
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0) return std::nullopt;
    const double mb = std::round(gigabytes ? value * 1024 : value);  // halves away from zero
    // Anything beyond the largest allowed minimum is limited to it later; keep the int in range.
    return int(std::min(mb, double(kLargeFileMaximumMb) * 1024));
}

StorageModule::StorageModule(const BoostModuleContext& context, StorageServices services)
    : BoostTabModule(context), _services(std::move(services)) {}

StorageModule::~StorageModule() {
    // A search or walk left running would go on reading the disk for a screen that is gone.
    if (_currentScan) _currentScan->cancel();
}

// Any id other than kDisksTab gets the large-files view. Both views keep a reference to this
// module, so it must outlive them.
QWidget* StorageModule::buildTabView(int tabId, QWidget* parent) {
    if (tabId == kDisksTab) return new DisksTab(*this, parent);
    return new LargeFilesTab(*this, parent);
}

const SystemReadings& StorageModule::readings() const {
    return shared<SystemReadings>();
}

// Until a folder has been chosen, the user profile is read again at each call instead of being
// stored, so it follows the readings.
QString StorageModule::largeFileScanDir() const {
    return _largeFileScanDir ? *_largeFileScanDir : readings().userProfile();
}

void StorageModule::setLargeFileMinMb(int minimumMb) {
    const int limited = std::clamp(minimumMb, kLargeFileMinimumMb, kLargeFileMaximumMb);
    // Tested after limiting: a request beyond the maximum emits nothing when the maximum is
    // already set.
    if (limited == _largeFileMinMb) return;
    _largeFileMinMb = limited;
    emit changed();
}

void StorageModule::onScanProgress(int scanNumber, qint64 scanned, qint64 found) {
    // A cancelled search may still report after the next one has started; without this test its
    // counts would replace the new ones.
    if (scanNumber != _scanNumber) return;
    _largeFileScannedCount = scanned;
    _largeFileFoundCount = found;
    emit changed();
}

QCoro::Task<> StorageModule::_scanLargeFiles() {
    QPointer self(this);
    if (_largeFileScanning) co_return;
    // Raising the number retires earlier searches. If search 4 is cancelled and 5 starts before 4
    // has returned, 4 finds 5 here when it resumes and drops its result.
    const int number = ++_scanNumber;
    auto scan = std::make_shared<BoostService::LargeFileScan>();
    _currentScan = scan;
    _largeFileScanning = true;
    _largeFiles.clear();
    // Goes up with every change of the list, since the tab recognises a new list by this number
    // alone.
    ++_largeFilesVersion;
    _largeFileScannedCount = 0;
    _largeFileFoundCount = 0;
    emit changed();

    BoostService::LargeFileProgress progress = [self, number](qint64 scanned, qint64 found) {
        if (self) self->onScanProgress(number, scanned, found);
    };
    // Folder and minimum are fixed here, because both can be changed in the controls during the
    // wait.
    const QString folder = largeFileScanDir();
    const int minimum = _largeFileMinMb;
    BoostService::LargeFileScanResult found;
    // Stays Failed if the search throws; found is then still empty, so the tab shows the failure
    // message and no list.
    LargeFileScanEnd end = LargeFileScanEnd::Failed;
    try {
        auto running = _services.findLargeFiles(folder, minimum, std::move(progress), scan);
        found = co_await std::move(running);
        switch (found.outcome) {
            case BoostService::LargeFileScanOutcome::Complete:
                end = LargeFileScanEnd::Done;
                break;
            case BoostService::LargeFileScanOutcome::Interrupted:
                end = LargeFileScanEnd::Interrupted;
                break;
            case BoostService::LargeFileScanOutcome::Cancelled:
                end = LargeFileScanEnd::Cancelled;
                break;
            case BoostService::LargeFileScanOutcome::Unreadable:
                end = LargeFileScanEnd::Failed;
                break;
            case BoostService::LargeFileScanOutcome::PartlyRead:
                end = LargeFileScanEnd::PartlyRead;
                break;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostLargeFiles] scan failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostLargeFiles] scan failed";
    }
    // A later scan owns the tab now: this one's list is dropped.
    if (!self || number != _scanNumber) co_return;
    // The results are all stored before the single changed below: the tab reads them during the
    // signal and must not see a new end beside an old list.
    _largeFileScanning = false;
    _largeFileScanEnd = end;
    _largeFileUnreadFolders = found.unreadFolders;
    _largeFileUnreadWhy = found.unreadWhy;
    _largeFileScannedMinMb = minimum;
    _largeFiles = found.files;
    ++_largeFilesVersion;
    _currentScan.reset();
    emit changed();
}

// Asks the search to stop but writes neither the list nor the end value. _scanLargeFiles does that
// when its search returns, so files found before the stop can still be shown.
QCoro::Task<> StorageModule::_cancelLargeFileScan() {
    QPointer self(this);
    // A local copy keeps the scan object alive through the wait, as _scanLargeFiles may reset the
    // member meanwhile.
    const std::shared_ptr<BoostService::LargeFileScan> scan = _currentScan;
    try {
        auto cancelling = _services.cancelLargeFileScan(scan);
        co_await std::move(cancelling);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostLargeFiles] cancel failed:" << e.what();
    }
    if (!self) co_return;
    _largeFileScanning = false;
    emit changed();
}

QCoro::Task<> StorageModule::_pickScanDirectory() {
    QPointer self(this);
    const QString title = QStringLiteral("Choisir le dossier à analyser");
    const QString initial = largeFileScanDir();
    std::optional<QString> chosen;
    try {
        auto picking = _services.pickDirectory(title, initial);
        chosen = co_await std::move(picking);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostLargeFiles] folder chooser failed:" << e.what();
    }
    // A closed chooser, an empty path and an exception all leave the current folder as it was.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    _largeFileScanDir = *chosen;
    emit changed();
}

QCoro::Task<> StorageModule::_pickCustomLargeFileSize() {
    QPointer self(this);
    const LargeFileSizeEntry preset = customSizePreset(_largeFileMinMb);
    auto asking = askLargeFileMinimum(&host().widget(), preset);
    const LargeFileSizeAnswer answer = co_await std::move(asking);
    if (!self) co_return;
    // An invalid text gives a message and keeps the old minimum; a closed dialog matches neither
    // branch and changes nothing.
    if (std::holds_alternative<LargeFileSizeInvalid>(answer)) {
        host().showMessage(QStringLiteral("Valeur invalide"));
    } else if (const int* mb = std::get_if<int>(&answer)) {
        setLargeFileMinMb(*mb);
    }
    // The selector shows the minimum again, also when the dialog changed nothing.
    emit changed();
}

void StorageModule::openLargeFile(const LargeFileInfo& file) {
    // The file manager opens in a window of its own, which may come up slowly or behind: the click
    // answers here either way.
    if (_services.showFileInFolder(file.path)) {
        host().showMessage(QStringLiteral("Ouverture de l'emplacement de ") + file.name() +
                           QStringLiteral("…"));
        return;
    }
    qDebug().noquote() << "[BoostLargeFiles] the file manager could not be started";
    host().showFailure(QStringLiteral("Impossible d'ouvrir l'emplacement de ") + file.name() +
                       QStringLiteral(" : l'explorateur de fichiers n'a pas pu être lancé."));
}

// Takes the drive by value because the coroutine runs on after its caller has returned. The set
// allows different drives to be optimised at once, while a second request for the same drive is
// ignored.
QCoro::Task<> StorageModule::_optimizeDrive(QString drive) {
    QPointer self(this);
    if (_optimizingDrives.contains(drive)) co_return;
    _optimizingDrives.insert(drive);
    emit changed();
    host().showMessage(QStringLiteral("Optimisation de ") + drive + QStringLiteral(" en cours..."));
    ToolRun run;
    try {
        auto running = _services.optimizeDrive(drive);
        run = co_await std::move(running);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostDisks] optimisation failed:" << e.what();
    }
    if (!self) co_return;
    // Reached after an exception too, so a failed run does not leave the drive marked as busy.
    _optimizingDrives.remove(drive);
    emit changed();
    if (run.ok) {
        host().showMessage(QStringLiteral("Optimisation ") + drive + QStringLiteral(" terminée"));
        co_return;
    }
    // Windows' own reason, when it gave one: a refused prompt reads differently from a drive that
    // cannot be optimised.
    QString failure = QStringLiteral("Échec de l'optimisation de ") + drive;
    // A blank reason leaves the sentence without the " : " part.
    if (!run.error.trimmed().isEmpty()) failure += QStringLiteral(" : ") + run.error.trimmed();
    host().showFailure(failure);
}

std::unique_ptr<BoostTabModule> makeStorageModule(const BoostModuleContext& context) {
    return std::make_unique<StorageModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_storage_module.cpp"
