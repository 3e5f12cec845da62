#pragma once

#include "app/common/iso_time.h"
#include "app/common/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace vantrel {

// A picture sent with a message: its MIME type ("image/png", "image/jpeg", "image/webp", "image/gif")
// and the file's bytes in standard Base64 with padding, on one line.
struct ChatImageAttachment {
    QString mimeType;
    QString data;

    // {"mimeType", "data"}; the history file and the request use the same form.
    Json toJson() const;
    // A missing or null "mimeType" gives "image/png", a missing or null "data" the empty text; none
    // when either is present with another kind of value.
    static std::optional<ChatImageAttachment> fromJson(const Json& json);

    bool operator==(const ChatImageAttachment&) const = default;
};

// A text file sent with a message: its name (the last component of its path) and its whole text.
struct ChatFileAttachment {
    QString fileName;
    QString content;

    // {"fileName", "content"}; the history file and the request use the same form.
    Json toJson() const;
    // A missing or null "fileName" gives "fichier.txt", a missing or null "content" the empty text;
    // none when either is present with another kind of value.
    static std::optional<ChatFileAttachment> fromJson(const Json& json);

    bool operator==(const ChatFileAttachment&) const = default;
};

// One entry of a conversation with the assistant, oldest first in the lists that hold them.
struct AiChatMessage {
    QString role;     // "user" or "assistant"; the chat shows any other role as the user's
    QString content;  // may be empty when the user sent attachments only
    // When it was said; none for an entry of the history file that did not carry a readable time, which
    // the chat shows without a time rather than with one nobody read.
    std::optional<SystemTime> timestamp;
    QList<ChatImageAttachment> images;  // in the order attached; empty for answers
    QList<ChatFileAttachment> files;    // in the order attached; empty for answers

    bool isAssistant() const { return role == QLatin1String("assistant"); }

    // History form: "role", "content", "timestamp" (local ISO time, left out when none), then "images"
    // and "files" only when they are not empty.
    Json toJson() const;
    // Request form: the same without "timestamp".
    Json toRequestJson() const;
    // Reads a history entry. Defaults: "role" "user", "content" empty, "timestamp" none (also when it
    // is null or not a readable time), empty lists; list elements that are not objects are skipped.
    // None when a value is present with another kind than expected (a number for the role, an object
    // for a list, an attachment with a number for its name, ...).
    static std::optional<AiChatMessage> fromJson(const Json& json);

    bool operator==(const AiChatMessage&) const = default;
};

}  // namespace vantrel
