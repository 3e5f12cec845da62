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
    const auto success = object.find("success");
    if (success != object.end() && !success->is_null()) {
        if (!success->is_boolean()) {
            if (error) *error = QStringLiteral("\"success\" is not a boolean");
            return std::nullopt;
        }
        record.success = success->get<bool>();
    }
    record.type = type == calibTypeName(CalibType::range) ? CalibType::range : CalibType::center;
    const std::optional<SystemTime> when = calibratedAt ? parseIsoTime(*calibratedAt) : std::nullopt;
    record.calibratedAt = when ? *when : nowMicros();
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
