/*
 * Parses, writes and reads JSON so that malformed text or an unexpected shape becomes an empty
 * result instead of an exception. The typed readers share one lookup and check the value's type
 * before converting it, so a missing key, a non-object and a wrong type look the same to the
 * caller.
 */
#include "app/common/json.h"

namespace vantrel {

std::optional<Json> parseJson(const QByteArray& bytes) {
    // The last argument turns exceptions off; bad input then yields a discarded value. A literal
    // null still parses as a value.
    Json value = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

QByteArray dumpJson(const Json& value) {
    // Invalid UTF-8 is replaced by U+FFFD; the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<QString> jsonString(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return toQ(v->get<std::string>());
}

std::optional<std::int64_t> jsonInt(const Json& object, const char* key) {
    const Json* v = member(object, key);
    // 3.0 is refused here, though jsonNumber accepts it.
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<std::int64_t>();
}

std::optional<double> jsonNumber(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<bool> jsonBool(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// The pointer refers into `object` and must not outlive it.
const Json* jsonObject(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_object() ? v : nullptr;
}

const Json* jsonArray(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v && v->is_array() ? v : nullptr;
}

}  // namespace vantrel
