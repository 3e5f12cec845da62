#include "app/models/calib_record.h"

namespace vantrel {

QString calibTypeName(CalibType type) {
    return type == CalibType::range ? QStringLiteral("range") : QStringLiteral("center");
}

namespace {

// The text under `key`: nullopt when absent or null; false when present with another kind.
bool readText(const Json& object, const char* key, std::optional<QString>& out, QString* error) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) {
        if (error) *error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key));
        return false;
    }
    out = toQ(it->get<std::string>());
    return true;
}

}  // namespace

std::optional<CalibRecord> CalibRecord::fromJson(const Json& object, QString* error) {
    if (!object.is_object()) {
        if (error) *error = QStringLiteral("an entry is not an object");
        return std::nullopt;
    }
    CalibRecord record;
    std::optional<QString> type, calibratedAt, controllerType;
    if (!readText(object, "type", type, error) || !readText(object, "calibratedAt", calibratedAt, error) ||
        !readText(object, "controllerType", controllerType, error))
        return std::nullopt;
    // What ran, when and how it ended are the entry: without any of them it would show a calibration
    // nobody recorded (a "Réussie" for an outcome not read, the time of reading for its date).
    if (type == calibTypeName(CalibType::range)) {
        record.type = CalibType::range;
    } else if (type == calibTypeName(CalibType::center)) {
        record.type = CalibType::center;
    } else {
        if (error) *error = QStringLiteral("\"type\" names no calibration");
        return std::nullopt;
    }
    const std::optional<SystemTime> when = calibratedAt ? parseIsoTime(*calibratedAt) : std::nullopt;
    if (!when) {
        if (error) *error = QStringLiteral("\"calibratedAt\" is not a readable time");
        return std::nullopt;
    }
    record.calibratedAt = *when;
    const auto success = object.find("success");
    if (success == object.end() || !success->is_boolean()) {
        if (error) *error = QStringLiteral("\"success\" is not a boolean");
        return std::nullopt;
    }
    record.success = success->get<bool>();
    record.controllerType = ControllerType::unknown;
    if (controllerType) {
        if (const auto known = controllerTypeFromName(*controllerType)) record.controllerType = *known;
    }
    return record;
}

Json CalibRecord::toJson() const {
    Json object = Json::object();
    object["type"] = toStd(calibTypeName(type));
    object["calibratedAt"] = toStd(isoLocalText(calibratedAt));
    object["success"] = success;
    object["controllerType"] = toStd(controllerTypeName(controllerType));
    return object;
}

}  // namespace vantrel
