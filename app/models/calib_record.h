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

    // Missing keys and null take their defaults: "type" center (also for a text naming no type),
    // "calibratedAt" now (also when not a readable time), "success" true, "controllerType" ds5 (also for
    // a text naming no type). A present value of another JSON kind, or an entry that is not an object,
    // gives nullopt and says why in `error`.
    static std::optional<CalibRecord> fromJson(const Json& object, QString* error = nullptr);
    // The keys in the stored order: type, calibratedAt, success, controllerType.
    Json toJson() const;

    bool operator==(const CalibRecord&) const = default;
};

}  // namespace vantrel
