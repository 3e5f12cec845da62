#pragma once

#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace vantrel::boosttabs {

// The software stick correction of the controller tab: four centre offsets in normalised units (-1 to
// 1, 0 = none), the reach of each stick (0.5 to 1.0, 1.0 = full) and the report-rate setting, which
// nothing changes. The live test draws the sticks with it; the calibrations set it.
struct ManetteReglages {
    double calibCenterLX = 0.0;
    double calibCenterLY = 0.0;
    double calibCenterRX = 0.0;
    double calibCenterRY = 0.0;
    double stickRangeL = 1.0;
    double stickRangeR = 1.0;
    int pollingRate = 60;

    bool operator==(const ManetteReglages&) const = default;
};

// Where the correction is kept, one text value per key; the save writes them in this order.
inline constexpr QLatin1String kStickRangeLKey{"manette_stick_range_l"};
inline constexpr QLatin1String kStickRangeRKey{"manette_stick_range_r"};
inline constexpr QLatin1String kPollingRateKey{"manette_polling_rate"};
inline constexpr QLatin1String kCalibCenterRXKey{"manette_calib_center_rx"};
inline constexpr QLatin1String kCalibCenterRYKey{"manette_calib_center_ry"};
inline constexpr QLatin1String kCalibCenterLXKey{"manette_calib_center_lx"};
inline constexpr QLatin1String kCalibCenterLYKey{"manette_calib_center_ly"};

// The shortest text that reads back as exactly `value`, always with a point or an exponent: 1.0,
// 0.0, -0.046875, 1e-7 (sizes under 0.000001 and from 1e21 up take the exponent form).
QString shortestDoubleText(double value);

// The seven (key, text) pairs of the correction, in the order they are written.
QList<std::pair<QString, QString>> manetteReglagesTexts(const ManetteReglages& reglages);

// The correction stored under the seven keys, read through `read` (nullopt: no value). A missing
// value, a text that is not a finite number, an offset outside -1..1, a reach outside 0.5..1.0 or a
// rate that is not a whole number above 0 keeps that field's start value.
ManetteReglages readManetteReglages(const std::function<std::optional<QString>(const QString& key)>& read);

}  // namespace vantrel::boosttabs
