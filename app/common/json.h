#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace vantrel {

// Ordered: bodies and files are written with a fixed key order, and integers stay apart from doubles.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& text) {
    return text.toStdString();
}
inline QString toQ(const std::string& text) {
    return QString::fromStdString(text);
}

// Parses without raising; nullopt for anything that is not JSON.
std::optional<Json> parseJson(const QByteArray& bytes);
inline std::optional<Json> parseJson(const QString& text) {
    return parseJson(text.toUtf8());
}
// Compact text, UTF-8, as the web service and the files expect it.
QByteArray dumpJson(const Json& value);

// Typed reads that never raise: a missing key or a value of another type gives nullopt.
std::optional<QString> jsonString(const Json& object, const char* key);
std::optional<std::int64_t> jsonInt(const Json& object, const char* key);
std::optional<double> jsonNumber(const Json& object, const char* key);  // int or double
std::optional<bool> jsonBool(const Json& object, const char* key);
const Json* jsonObject(const Json& object, const char* key);
const Json* jsonArray(const Json& object, const char* key);

}  // namespace vantrel
