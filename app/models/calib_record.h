#pragma once

#include "app/common/iso_time.h"
#include "app/common/json.h"
#include "app/models/controller.h"

#include <QString>

#include <optional>

namespace vantrel {

// What a firmware calibration set: the rest position of both sticks, or their outer reach.
enum class CalibType { center, range };

// "center", "range".
QString calibTypeName(CalibType type);

// One entry of the calibration history: which sequence ran, when (local time), whether the controller
// accepted it, and on which kind of controller.
struct CalibRecord {
    CalibType type = CalibType::center;
    SystemTime calibratedAt{};
    bool success = true;
    ControllerType controllerType = ControllerType::ds5;

    // An entry is what ran, when and how it ended: nullopt, with why in `error`, for an entry that is
    // not an object, a "type" that is not "center" or "range", a "calibratedAt" that is not a readable
    // time, a "success" that is not a boolean, or a "controllerType" of another JSON kind than text. A
    // missing, null or unknown "controllerType" reads as unknown.
    static std::optional<CalibRecord> fromJson(const Json& object, QString* error = nullptr);
    // The keys in the stored order: type, calibratedAt, success, controllerType.
    Json toJson() const;

    bool operator==(const CalibRecord&) const = default;
};

}  // namespace vantrel
