/*
 * Turns plain C strings and numbers into readings for tests and prints readings field by field in
 * failure messages. GoogleTest finds PrintTo by argument-dependent lookup, so the two overloads
 * stand in vantrel and not in the nested testing namespace with the builders.
 */
#pragma once

// Temperature and power readings as a sensor source gives them, and how a failed expectation prints them.

#include "app/models/component_readings.h"
#include "app/services/boost/temperatures.h"

#include <ostream>

namespace vantrel {

inline void PrintTo(const ComponentTemperature& r, std::ostream* os) {
    *os << "{" << r.label.toStdString() << ", " << r.celsius << " °C, " << r.category.toStdString() << ", "
        << r.kind.toStdString() << ", " << r.hardware.toStdString() << "}";
}

// The estimate mark is printed only when set, so two readings that differ in nothing else still
// print differently.
inline void PrintTo(const ComponentPowerReading& r, std::ostream* os) {
    *os << "{" << r.label.toStdString() << ", " << r.watts << " W, " << r.category.toStdString() << ", "
        << r.kind.toStdString() << ", " << r.hardware.toStdString() << (r.estimated ? ", estimate" : "")
        << "}";
}

namespace testing {

// A temperature reading with the kind its category gives.
inline ComponentTemperature temperature(const char* label, double celsius, const char* category,
                                        const char* hardware = "") {
    // The kind comes from the service's own mapping, so it follows any change made there.
    const QString c = QString::fromUtf8(category);
    return {QString::fromUtf8(label), celsius, c, BoostService::_tempKind(c), QString::fromUtf8(hardware)};
}

inline ComponentPowerReading power(const char* label, double watts, const char* category,
                                   const char* hardware = "", bool estimated = false) {
    // Here the kind is chosen on the spot: exactly "GPU" gives "gpu", and any other category, even
    // "gpu" in lower case, gives "cpu".
    const QString c = QString::fromUtf8(category);
    return {QString::fromUtf8(label),
            watts,
            c,
            c == QLatin1String("GPU") ? QStringLiteral("gpu") : QStringLiteral("cpu"),
            QString::fromUtf8(hardware),
            estimated};
}

}  // namespace testing
}  // namespace vantrel
