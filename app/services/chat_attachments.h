#pragma once

#include "app/models/ai_chat_message.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// What the chat accepts as attachments of one message, and the reading of one chosen file.
namespace ChatAttachments {

inline constexpr int kMaxImages = 4;
inline constexpr int kMaxFiles = 3;
inline constexpr qint64 kMaxImageBytes = 6'291'456;  // 6 MiB
inline constexpr qint64 kMaxFileBytes = 307'200;     // 300 KiB

// The chooser's filter, in this order: the five picture extensions, then the 45 text ones.
const QStringList& extensions();

// The extension of a path: the text after its last '.', in lower case (empty without one).
QString extensionOf(const QString& path);
// The picture type of an extension ("png" → "image/png", "jpg"/"jpeg" → "image/jpeg", "webp", "gif");
// none for everything else, which is read as a text file.
std::optional<QString> imageMimeType(const QString& extension);
// The last component of a path split at '\' or '/'.
QString fileNameOf(const QString& path);

// One chosen file, read or refused. The size is tested before anything is read, so a huge file costs
// nothing.
struct Outcome {
    enum class Kind {
        Image,    // `image` holds it
        File,     // `file` holds it
        Refused,  // `message`: the French text the chat shows for 4 s
        Failed,   // the file could not be read as a picture; `message` says why, for the log only
    };
    Kind kind = Kind::Failed;
    ChatImageAttachment image;
    ChatFileAttachment file;
    QString message;
};

inline const QString kTooManyImages = QStringLiteral("Maximum 4 images par message.");
inline const QString kImageTooLarge = QStringLiteral("Image trop volumineuse (max 6 Mo).");
inline const QString kTooManyFiles = QStringLiteral("Maximum 3 fichiers par message.");
inline const QString kFileTooLarge = QStringLiteral("Fichier trop volumineux (max 300 Ko).");
inline const QString kNotText = QStringLiteral("Ce fichier ne peut pas être lu comme texte.");

// Reads the file at `path` as the next attachment of a message that already holds `pendingImages`
// pictures and `pendingFiles` text files. Blocking: run it on a worker for files that may be large.
Outcome read(const QString& path, int pendingImages, int pendingFiles);

}  // namespace ChatAttachments

}  // namespace vantrel
