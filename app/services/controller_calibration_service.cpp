/*
 * Sends fixed series of feature reports to a controller and keeps a bounded JSON list of
 * calibration records on disk. The model-based centre and range calls go through forType, which
 * filters the model and picks the DualShock 4 or DualSense routine; these write through send and
 * pause through _wait. A range calibration takes two calls, begin then finish, and the caller
 * decides when the second comes. On the history side, loading and saving share readHistory, and
 * addRecord ends in saveHistory, which reads the file again before writing. The only state held in
 * memory is the replaceable wait function.
 */
#include "app/services/controller_calibration_service.h"

#include "app/common/json.h"
#include "app/platform/user_folders.h"
#include "app/services/hid_controller_service.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vantrel {

namespace {

// The DualSense routines use this one report for both centre and range and tell them apart by the
// data bytes, while the DualShock 4 has a separate report for each.
constexpr int kDs5Report = 0x82;
constexpr int kDs4CenterReport = 0xA0;
constexpr int kDs4RangeReport = 0x90;
// Applied by addRecord alone; saveHistory writes whatever number of records it is given.
constexpr qsizetype kHistoryLimit = 20;
constexpr auto kStatusDelay = std::chrono::milliseconds(80);
constexpr auto kStepDelay = std::chrono::milliseconds(100);

// One instance for the whole process, created on first use. Empty means that _wait uses the real
// timer.
ControllerCalibrationService::WaitFunction& installedWait() {
    static ControllerCalibrationService::WaitFunction wait;
    return wait;
}

QCoro::Task<bool> send(const QString& devicePath, int reportId, QList<int> data) {
    return HidControllerService::sendFeatureReport(devicePath, reportId, std::move(data));
}

QString hexBytes(const std::optional<QByteArray>& bytes) {
    // A report that never came is logged as "none", which keeps it distinct from an empty one,
    // logged as no text at all.
    if (!bytes) return QStringLiteral("none");
    return QString::fromLatin1(bytes->toHex(' '));
}

// A read of the history file: what it held, and whether it was there but could not be read whole.
struct HistoryRead {
    QList<CalibRecord> records;
    bool failed = false;  // the file is there but could not be read at all
    // Filled only together with `failed`; the reasons for single entries left out go to the log
    // instead.
    QString error;
    int leftOut = 0;  // entries that are no records, left out of `records`
};

HistoryRead readHistory(const QString& path) {
    HistoryRead read;
    // No path and no file both count as a successful read of an empty history, so a first run
    // raises no notice and moves nothing aside.
    if (path.isEmpty() || !QFile::exists(path)) return read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.failed = true;
        read.error = file.errorString();
        return read;
    }
    const std::optional<Json> document = parseJson(file.readAll());
    if (!document || !document->is_array()) {
        read.failed = true;
        read.error =
            document ? QStringLiteral("the top level is not an array") : QStringLiteral("invalid JSON");
        return read;
    }
    // One bad entry never hides the others: it is left out and counted.
    for (const Json& entry : *document) {
        QString error;
        std::optional<CalibRecord> record = CalibRecord::fromJson(entry, &error);
        if (!record) {
            qDebug().noquote() << "[CALIB] history entry left out:" << error;
            ++read.leftOut;
            continue;
        }
        read.records << *record;
    }
    return read;
}

bool writeHistory(const QString& path, const QList<CalibRecord>& records, QString& error) {
    if (path.isEmpty()) {
        error = QStringLiteral("no Documents folder");
        return false;
    }
    Json array = Json::array();
    for (const CalibRecord& record : records) array.push_back(record.toJson());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // open, write or commit leaves the previous history as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(dumpJson(array)) < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

// Keeps an unreadable history for support instead of writing over it. False when it stays in place.
bool keepAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = path + QStringLiteral(".bad-") + stamp;
    // QFile::rename and QFile::copy refuse an existing target, so a taken name gets a counter:
    // ".bad-<stamp>" first, then ".bad-<stamp>-2", ".bad-<stamp>-3" and so on.
    for (int n = 2; QFile::exists(aside); ++n) aside = path + QStringLiteral(".bad-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, aside)) return false;
    qDebug().noquote() << "[CALIB] unreadable history kept aside as" << QDir::toNativeSeparators(aside);
    return true;
}

// Keeps a copy of a history about to lose the entries it holds that are no records. False when none
// could be made.
bool copyAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString aside = path + QStringLiteral(".bad-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n) aside = path + QStringLiteral(".bad-%1-%2").arg(stamp).arg(n);
    // A copy, unlike the rename in keepAside, leaves the history in place, so it is still there if
    // the write that follows fails.
    if (!QFile::copy(path, aside)) return false;
    qDebug().noquote() << "[CALIB] history with unreadable entries copied to"
                       << QDir::toNativeSeparators(aside);
    return true;
}

}  // namespace

QCoro::Task<> ControllerCalibrationService::_wait(std::chrono::milliseconds duration) {
    // Looked up at each pause, so a function installed while a sequence is running takes effect
    // from its next pause.
    if (const WaitFunction& wait = installedWait()) return wait(duration);
    return QCoro::sleepFor(duration);
}

void ControllerCalibrationService::installWait(WaitFunction wait) {
    installedWait() = std::move(wait);
}

bool ControllerCalibrationService::_ds5CalibResponseOk(const std::optional<QByteArray>& report) {
    // The size test comes first because at() must stay within the array. The cast matters where
    // char is signed: the byte 0x83 would read as -125 and never equal 0x83.
    return report && report->size() >= 4 && quint8(report->at(0)) == 0x83 && report->at(1) == 1 &&
           report->at(2) == 1;
}

QCoro::Task<bool> ControllerCalibrationService::calibrateCenterDs5(QString devicePath) {
    const QList<int> begin{1, 1, 1}, step{3, 1, 1}, finish{2, 1, 1};
    const bool beginSent = co_await send(devicePath, kDs5Report, begin);
    if (!beginSent) co_return false;
    co_await _wait(kStatusDelay);
    const std::optional<QByteArray> status = co_await HidControllerService::receiveFeatureReport(devicePath);
    if (!_ds5CalibResponseOk(status))
        qDebug().noquote() << "[CALIB] DS5 center begin response invalid: " + hexBytes(status);
    // The results of the four steps are ignored, so a refused step neither stops the loop nor
    // changes the answer; the finish is still sent. The pauses of a full run add up to 80 + 4 ×
    // 100 + 80 + 80 = 640 ms, besides the transfers.
    for (int i = 0; i < 4; ++i) {
        co_await _wait(kStepDelay);
        co_await send(devicePath, kDs5Report, step);
    }
    co_await _wait(kStatusDelay);
    const bool finishSent = co_await send(devicePath, kDs5Report, finish);
    if (!finishSent) co_return false;
    co_await _wait(kStatusDelay);
    // The closing status is read and dropped: the answer depends only on the begin and finish
    // writes.
    co_await HidControllerService::receiveFeatureReport(devicePath);
    co_return true;
}

QCoro::Task<bool> ControllerCalibrationService::calibrateCenterDs4(QString devicePath) {
    const QList<int> first{4, 1, 0}, step{10, 1, 0};
    const bool firstSent = co_await send(devicePath, kDs4CenterReport, first);
    if (!firstSent) co_return false;
    co_await _wait(kStatusDelay);
    // The first step comes 180 ms after the opening write, 80 from the wait above and 100 from the
    // loop. Step results are ignored here too.
    for (int i = 0; i < 4; ++i) {
        co_await _wait(kStepDelay);
        co_await send(devicePath, kDs4CenterReport, step);
    }
    co_return true;
}

namespace {

// Shared body of both range calls; `step` becomes the first data byte, 1 to begin and 2 to finish.
// The status that follows is read but not checked.
QCoro::Task<bool> ds5RangeStep(QString devicePath, int step) {
    const QList<int> data{step, 1, 2};
    const bool dataSent = co_await send(devicePath, kDs5Report, data);
    if (!dataSent) co_return false;
    co_await ControllerCalibrationService::_wait(kStatusDelay);
    co_await HidControllerService::receiveFeatureReport(devicePath);
    co_return true;
}

}  // namespace

QCoro::Task<bool> ControllerCalibrationService::beginRangeDs5(QString devicePath) {
    return ds5RangeStep(std::move(devicePath), 1);
}

QCoro::Task<bool> ControllerCalibrationService::finishRangeDs5(QString devicePath) {
    return ds5RangeStep(std::move(devicePath), 2);
}

QCoro::Task<bool> ControllerCalibrationService::beginRangeDs4(QString devicePath) {
    return send(devicePath, kDs4RangeReport, {1, 1, 2});
}

QCoro::Task<bool> ControllerCalibrationService::finishRangeDs4(QString devicePath) {
    return send(devicePath, kDs4RangeReport, {2, 1, 2});
}

namespace {

// forType is a plain function that hands on tasks, so it cannot co_return false itself and needs
// this finished task for a refusal.
QCoro::Task<bool> refused() {
    co_return false;
}

using Sequence = QCoro::Task<bool> (*)(QString);

QCoro::Task<bool> forType(ControllerType type, const char* what, Sequence ds4, Sequence ds5,
                          QString devicePath) {
    if (!ControllerCalibrationService::supportsFirmwareCalibration(type)) {
        qDebug().noquote() << "[CALIB]" << what << "refused: unknown controller model, nothing sent";
        return refused();
    }
    // Whatever passes the check and is not ds4 gets the DualSense routine. A model added to
    // supportsFirmwareCalibration therefore needs its own branch here unless it takes the same
    // reports.
    return type == ControllerType::ds4 ? ds4(std::move(devicePath)) : ds5(std::move(devicePath));
}

}  // namespace

bool ControllerCalibrationService::supportsFirmwareCalibration(ControllerType type) {
    // With no default case, an enum value not listed here falls through to false, so a new model
    // is refused until it is added on purpose.
    switch (type) {
        case ControllerType::ds4:
        case ControllerType::ds5:
        case ControllerType::ds5Edge:
            return true;
        case ControllerType::unknown:
            break;
    }
    return false;
}

QCoro::Task<bool> ControllerCalibrationService::calibrateCenter(ControllerType type, QString devicePath) {
    return forType(type, "center calibration", &calibrateCenterDs4, &calibrateCenterDs5,
                   std::move(devicePath));
}

QCoro::Task<bool> ControllerCalibrationService::beginRange(ControllerType type, QString devicePath) {
    return forType(type, "range begin", &beginRangeDs4, &beginRangeDs5, std::move(devicePath));
}

QCoro::Task<bool> ControllerCalibrationService::finishRange(ControllerType type, QString devicePath) {
    return forType(type, "range finish", &finishRangeDs4, &finishRangeDs5, std::move(devicePath));
}

QString ControllerCalibrationService::_historyFilePath() {
    const QString documents = UserFolders::documents();
    if (documents.isEmpty()) return {};
    const QString folder = QDir(documents).filePath(QStringLiteral("Vantrel"));
    // The result is not tested: if the folder cannot be made, reads find no file and a write
    // reports the error when it opens its own. Loading the history also creates the folder.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("controller_calib_history.json"));
}

QList<CalibRecord> ControllerCalibrationService::loadHistory() {
    // Drops the flags, so an empty list may mean no history or an unreadable one; loadHistoryRead
    // tells them apart.
    return loadHistoryRead().records;
}

ControllerCalibrationService::CalibHistory ControllerCalibrationService::loadHistoryRead() {
    const HistoryRead read = readHistory(_historyFilePath());
    if (read.failed) qDebug().noquote() << "[CALIB] loadHistory erreur: " + read.error;
    return {read.records, read.failed, read.leftOut};
}

QString ControllerCalibrationService::_historyNoticeText(const CalibHistory& history) {
    // Tested first because a failed read leaves leftOut at 0 and would otherwise give no notice.
    // The two later cases differ only in French singular and plural.
    if (history.unreadable)
        return QStringLiteral(
            "Historique des calibrations illisible : il n'est pas affiché et sera mis de "
            "côté au prochain enregistrement.");
    if (history.leftOut == 1)
        return QStringLiteral("1 calibration de l'historique est illisible et n'est pas affichée.");
    if (history.leftOut > 1)
        return QString::number(history.leftOut) +
               QStringLiteral(" calibrations de l'historique sont illisibles et ne sont pas affichées.");
    return {};
}

QCoro::Task<> ControllerCalibrationService::addRecord(CalibRecord record) {
    const QString path = _historyFilePath();
    HistoryRead read = readHistory(path);
    if (read.failed) {
        qDebug().noquote() << "[CALIB] loadHistory erreur: " + read.error;
        // Must come before saveHistory, which tests only leftOut, and that is 0 after a failed
        // read. Once the file is renamed, the new one starts with this record alone.
        if (!keepAside(path)) {
            qDebug().noquote()
                << "[CALIB] saveHistory erreur: the unreadable history could not be moved aside; "
                   "record not written";
            co_return;
        }
    }
    read.records.prepend(record);
    // With 20 stored records the prepend makes 21 and the last, the oldest, is cut. The size test
    // is needed because resize would pad a shorter list with blank records.
    if (read.records.size() > kHistoryLimit) read.records.resize(kHistoryLimit);
    co_await saveHistory(std::move(read.records));
}

QCoro::Task<> ControllerCalibrationService::saveHistory(QList<CalibRecord> records) {
    const QString path = _historyFilePath();
    // Entries that are no records would leave the file with this write (a deleted row, a new record):
    // a copy keeps them first, and without one nothing is written.
    if (readHistory(path).leftOut > 0 && !copyAside(path)) {
        qDebug().noquote() << "[CALIB] saveHistory erreur: no copy of the history could be kept; not written";
        co_return;
    }
    QString error;
    // With no Documents folder the path is empty and writeHistory reports that here; the caller
    // gets no sign that the save failed.
    if (!writeHistory(path, records, error)) qDebug().noquote() << "[CALIB] saveHistory erreur: " + error;
    co_return;
}

}  // namespace vantrel
