#pragma once

#include "app/common/json.h"

#include <QString>

#include <optional>

namespace vantrel {

// One reading of the Windows system timer. Periods are in 100 ns units, as Windows counts them
// (5000 = 0.5 ms). Windows does not say which bound is the smaller one, so nothing here assumes it.
struct TimerResolutionInfo {
    int minimum = 0;
    int maximum = 0;
    int current = 0;
    // From the companion program: true when its request holds system-wide, false when it only holds while
    // the application runs (a restart makes it global).
    std::optional<bool> globalTimerActive = {};
    // From a stop: why a companion program could not be ended (Windows' words), empty when every one
    // was. One left running still holds its period, whatever the reading says of the timer.
    QString stopFailure = {};

    // Both bounds known; the zero record stands for a failed reading.
    bool isAvailable() const { return minimum > 0 && maximum > 0; }
    int finest() const { return minimum < maximum ? minimum : maximum; }
    int coarsest() const { return minimum < maximum ? maximum : minimum; }

    double boostMs() const { return finest() / 10000.0; }
    double defaultMs() const { return coarsest() / 10000.0; }
    QString boostFormatted() const { return formatMs(boostMs()); }
    QString defaultFormatted() const { return formatMs(defaultMs()); }
    QString currentFormatted() const { return formatMs(current / 10000.0); }
    bool isBoosted() const;
    bool isDefaultLike() const;

    // "--" for 0 or less; 3 decimals below 1 ms, 2 from 1 ms up (halves away from zero): "0.500 ms", "15.63
    // ms".
    static QString formatMs(double ms);
    // Lenient: numbers give their integer part, other values are parsed as integer text (0 on failure).
    static TimerResolutionInfo fromJson(const Json& map);

    bool operator==(const TimerResolutionInfo&) const = default;
};

}  // namespace vantrel
