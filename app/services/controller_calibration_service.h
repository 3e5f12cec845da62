#pragma once

#include "app/models/calib_record.h"
#include "app/models/controller.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

// Writes a stick calibration into the controller's own firmware with vendor feature reports, and keeps
// the history of these attempts in Documents/Vantrel/controller_calib_history.json (newest first, 20 at
// most). Static and stateless; every transfer opens its own handle through HidControllerService, so the
// callers stop the live poller around a sequence (the device would otherwise see both).
//
// The sequences answer whether the controller accepted their decisive writes (see each); a refused
// write, a device that cannot be opened and missing transfer functions all count as refused. The waits
// between the writes are timers: the interface stays live. History reads never fail (empty list) and
// writes never raise (logged); neither ever loses stored entries to a damaged file.
//
// Names with a leading underscore are public under their design names, for the tests.
class ControllerCalibrationService {
public:
    // Whether this product knows the model's calibration reports: ds4, ds5 and ds5Edge. An unknown Sony
    // device gets nothing written (vendor reports of another model could do anything to it); the
    // callers say so instead of reporting a refusal the controller never made.
    static bool supportsFirmwareCalibration(ControllerType type);
    // The entries the wizards use: the DualShock 4 sequence for ds4, the DualSense one for ds5 and
    // ds5Edge; nothing sent and the answer false for a model supportsFirmwareCalibration() refuses.
    static QCoro::Task<bool> calibrateCenter(ControllerType type, QString devicePath);
    static QCoro::Task<bool> beginRange(ControllerType type, QString devicePath);
    static QCoro::Task<bool> finishRange(ControllerType type, QString devicePath);

    // DualSense centre: begin (0x82: 1,1,1), status read, four steps (3,1,1), finish (2,1,1), status
    // read. False when the begin or the finish is refused; a bad begin status is only logged.
    static QCoro::Task<bool> calibrateCenterDs5(QString devicePath);
    // DualShock 4 centre: 0xA0 4,1,0 then four times 10,1,0. False only when the first write is refused.
    static QCoro::Task<bool> calibrateCenterDs4(QString devicePath);
    // DualSense range: 0x82 1,1,2 (begin) or 2,1,2 (finish), then a status read when accepted.
    static QCoro::Task<bool> beginRangeDs5(QString devicePath);
    static QCoro::Task<bool> finishRangeDs5(QString devicePath);
    // DualShock 4 range: one write of 0x90 1,1,2 (begin) or 2,1,2 (finish), nothing read.
    static QCoro::Task<bool> beginRangeDs4(QString devicePath);
    static QCoro::Task<bool> finishRangeDs4(QString devicePath);

    // A DualSense status report is good when present, at least 4 bytes long and starting 0x83, 1, 1.
    static bool _ds5CalibResponseOk(const std::optional<QByteArray>& report);

    // The history file, its folder made when missing; empty when there is no Documents folder.
    static QString _historyFilePath();
    // The stored entries, newest first; empty when the file is missing or cannot be read. An entry that
    // is no record (CalibRecord::fromJson) is left out alone.
    static QList<CalibRecord> loadHistory();
    // The same load with what it could not read, for the tab to say.
    struct CalibHistory {
        QList<CalibRecord> records;
        bool unreadable = false;  // the file is there but could not be read at all
        int leftOut = 0;          // entries that are no records
        bool operator==(const CalibHistory&) const = default;
    };
    static CalibHistory loadHistoryRead();
    // What the tab says of a load that could not read everything; empty when it read it all.
    static QString _historyNoticeText(const CalibHistory& history);
    // Puts the record first and keeps the 20 newest. A file that exists but cannot be read is first
    // renamed aside to "<file>.bad-<local time>", and one holding entries that are no records is first
    // copied there; when even that fails nothing is written, so the stored entries are never replaced by
    // this one alone.
    static QCoro::Task<> addRecord(CalibRecord record);
    // Replaces the file with these records, in this order, compact UTF-8 JSON; the old file stays whole
    // until the new one is complete. A file holding entries that are no records is first copied aside
    // as above; when that fails nothing is written.
    static QCoro::Task<> saveHistory(QList<CalibRecord> records);

    // The pause between two steps of a sequence: a timer.
    static QCoro::Task<> _wait(std::chrono::milliseconds duration);
    // Tests replace the timer (an empty function puts it back).
    using WaitFunction = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    static void installWait(WaitFunction wait);
};

}  // namespace vantrel
