/*
 * Builds the device and candidate records the driver tests feed to the scanner, plus the time
 * points and date texts that go with them. The builders take strings by value and move them into
 * the record, so fields a test leaves out stay empty.
 */
#pragma once

#include "app/models/driver_records.h"
#include "app/services/driver_scanner_service.h"

#include <QDate>
#include <QString>

#include <chrono>
#include <utility>

namespace vantrel::testing {

// A device of the inventory with the fields a case cares about.
inline HardwareDevice driverDevice(QString name, QString hardwareId, QString deviceClass = {},
                                   QString manufacturer = {}, QString driverVersion = {},
                                   QString driverDate = {}) {
    HardwareDevice d;
    d.name = std::move(name);
    d.hardwareId = std::move(hardwareId);
    // Built from the field, because the parameter has already been moved from. It is the hardware
    // id plus a fixed instance suffix.
    d.deviceId = d.hardwareId + QStringLiteral("\\4&1A2B3C&0&0008");
    d.deviceClass = std::move(deviceClass);
    d.manufacturer = std::move(manufacturer);
    d.driverVersion = std::move(driverVersion);
    d.driverDate = std::move(driverDate);
    return d;
}

// A candidate as a source would build it.
inline DriverPackage driverCandidate(QString name, QString source, QString hardwareId = {},
                                     QString provider = {}, QString component = {}) {
    DriverPackage p;
    p.name = std::move(name);
    p.source = std::move(source);
    p.hardwareId = std::move(hardwareId);
    p.provider = std::move(provider);
    p.component = std::move(component);
    // Reads p.source, as the parameter was moved away. An unlisted source such as "realtek" or
    // "pnputil" falls through to pnputil_inf.
    p.installMethod = p.source == QLatin1String("windows_update") || p.source == QLatin1String("intel")
                          ? QStringLiteral("windows_update")
                      : p.source == QLatin1String("nvidia")   ? QStringLiteral("silent_exe")
                      : p.source == QLatin1String("outdated") ? QStringLiteral("manual_review")
                                                              : QStringLiteral("pnputil_inf");
    return p;
}

// Local midnight of a day plus a number of hours, as the scanner's clock.
inline SystemTime localTime(int year, int month, int day, int hours = 0) {
    // startOfDay gives the first valid moment of the day, even where a clock change skips
    // midnight.
    const qint64 ms = QDate(year, month, day).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    return SystemTime(std::chrono::milliseconds(ms) + std::chrono::hours(hours));
}

// Day first: 1 December 2023 gives "01/12/2023".
inline QString ddMMyyyy(const QDate& day) {
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

}  // namespace vantrel::testing
