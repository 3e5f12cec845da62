/*
 * Turns chat messages and their attachments into JSON and back. Writing goes through messageJson
 * for both the history and the request form, which differ only in the timestamp. Reading sets
 * defaults first and lets readText overwrite them where a text is present, so absent and null
 * members need no extra step. Apart from list elements that are not objects, which are skipped, a
 * value of the wrong kind gives up the whole message.
 */
#include "app/models/ai_chat_message.h"

namespace vantrel {

namespace {

// Three outcomes because callers treat them differently: WrongKind rejects the object, Absent
// keeps the default.
enum class Read { Absent, Text, WrongKind };

// A text member where null counts as absent and every other kind is wrong.
Read readText(const Json& object, const char* key, QString& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return Read::Absent;
    if (!it->is_string()) return Read::WrongKind;
    // Written only here, so on Absent or WrongKind the caller's preset value stays.
    out = toQ(it->get<std::string>());
    return Read::Text;
}

// A list member read element by element; elements that are not objects are skipped. False when the
// member is neither absent, null nor a list, or when an object element is wrong.
template <typename Attachment>
bool readList(const Json& object, const char* key, QList<Attachment>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_array()) return false;
    for (const Json& element : *it) {
        if (!element.is_object()) continue;
        std::optional<Attachment> item = Attachment::fromJson(element);
        // One bad attachment fails the list; items read before it are already in out, so the
        // caller has to discard out on false, as AiChatMessage::fromJson does.
        if (!item) return false;
        out.append(std::move(*item));
    }
    return true;
}

template <typename Attachment>
Json listJson(const QList<Attachment>& items) {
    Json list = Json::array();
    for (const Attachment& item : items) list.push_back(item.toJson());
    return list;
}

Json messageJson(const AiChatMessage& message, bool withTimestamp) {
    Json json = Json::object();
    json["role"] = toStd(message.role);
    json["content"] = toStd(message.content);
    if (withTimestamp && message.timestamp) json["timestamp"] = toStd(isoLocalText(*message.timestamp));
    // Left out when empty; readList takes the missing member as an empty list, so the message
    // reads back the same.
    if (!message.images.isEmpty()) json["images"] = listJson(message.images);
    if (!message.files.isEmpty()) json["files"] = listJson(message.files);
    return json;
}

}  // namespace

Json ChatImageAttachment::toJson() const {
    Json json = Json::object();
    json["mimeType"] = toStd(mimeType);
    json["data"] = toStd(data);
    return json;
}

std::optional<ChatImageAttachment> ChatImageAttachment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    // An empty string under "mimeType" is still a text and replaces this default.
    ChatImageAttachment image{QStringLiteral("image/png"), QString()};
    if (readText(json, "mimeType", image.mimeType) == Read::WrongKind) return std::nullopt;
    if (readText(json, "data", image.data) == Read::WrongKind) return std::nullopt;
    return image;
}

Json ChatFileAttachment::toJson() const {
    Json json = Json::object();
    json["fileName"] = toStd(fileName);
    json["content"] = toStd(content);
    return json;
}

std::optional<ChatFileAttachment> ChatFileAttachment::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    ChatFileAttachment file{QStringLiteral("fichier.txt"), QString()};
    if (readText(json, "fileName", file.fileName) == Read::WrongKind) return std::nullopt;
    if (readText(json, "content", file.content) == Read::WrongKind) return std::nullopt;
    return file;
}

Json AiChatMessage::toJson() const {
    return messageJson(*this, true);
}

Json AiChatMessage::toRequestJson() const {
    return messageJson(*this, false);
}

std::optional<AiChatMessage> AiChatMessage::fromJson(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    AiChatMessage message;
    message.role = QStringLiteral("user");
    if (readText(json, "role", message.role) == Read::WrongKind) return std::nullopt;
    if (readText(json, "content", message.content) == Read::WrongKind) return std::nullopt;
    QString time;
    const Read timeRead = readText(json, "timestamp", time);
    if (timeRead == Read::WrongKind) return std::nullopt;
    // A text that is no time ends as none and the entry is kept, while a number under "timestamp"
    // has already rejected it above.
    const std::optional<SystemTime> parsed = timeRead == Read::Text ? parseIsoTime(time) : std::nullopt;
    message.timestamp = parsed;
    if (!readList(json, "images", message.images)) return std::nullopt;
    if (!readList(json, "files", message.files)) return std::nullopt;
    return message;
}

}  // namespace vantrel
