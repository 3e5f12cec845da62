/*
 * Turns one chosen file into an attachment for the chat, or into a refusal with the text to show.
 * The extension alone decides the route: a known picture type is read as bytes and encoded in
 * Base64, and the rest must decode as UTF-8 text. read() checks the count already pending, then
 * has readBounded() fetch the bytes under a size limit, and packs the result in an Outcome whose
 * kind says which member is filled. No state is kept between calls, so the caller has to pass the
 * pending counts.
 */
#include "app/services/chat_attachments.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vantrel::ChatAttachments {

namespace {

// Reads at most `limit` + 1 bytes: a file that grew after its size was tested is still refused, never
// read whole.
std::optional<QByteArray> readBounded(const QString& path, qint64 limit, bool& tooLarge, QString& error) {
    // Callers test this flag before the returned value: a file over the limit also gives nullopt,
    // but leaves the error text empty.
    tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > limit) {
        tooLarge = true;
        return std::nullopt;
    }
    // The extra byte is what reveals growth: with a limit of 307,200, getting 307,201 bytes back
    // proves the file is over it.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return std::nullopt;
    }
    if (bytes.size() > limit) {
        tooLarge = true;
        return std::nullopt;
    }
    return bytes;
}

Outcome refused(const QString& message) {
    Outcome outcome;
    outcome.kind = Outcome::Kind::Refused;
    outcome.message = message;
    return outcome;
}

}  // namespace

// The list is built on the first call and shared afterwards. A picture extension added here also
// needs its type in imageMimeType(), or read() would take the picture for text.
const QStringList& extensions() {
    static const QStringList list = {
        QStringLiteral("png"),  QStringLiteral("jpg"),   QStringLiteral("jpeg"),       QStringLiteral("webp"),
        QStringLiteral("gif"),  QStringLiteral("txt"),   QStringLiteral("json"),       QStringLiteral("xml"),
        QStringLiteral("csv"),  QStringLiteral("log"),   QStringLiteral("md"),         QStringLiteral("yaml"),
        QStringLiteral("yml"),  QStringLiteral("ini"),   QStringLiteral("conf"),       QStringLiteral("cfg"),
        QStringLiteral("toml"), QStringLiteral("env"),   QStringLiteral("properties"), QStringLiteral("reg"),
        QStringLiteral("tsv"),  QStringLiteral("dart"),  QStringLiteral("js"),         QStringLiteral("ts"),
        QStringLiteral("jsx"),  QStringLiteral("tsx"),   QStringLiteral("py"),         QStringLiteral("java"),
        QStringLiteral("kt"),   QStringLiteral("c"),     QStringLiteral("cpp"),        QStringLiteral("h"),
        QStringLiteral("hpp"),  QStringLiteral("cs"),    QStringLiteral("php"),        QStringLiteral("rb"),
        QStringLiteral("go"),   QStringLiteral("rs"),    QStringLiteral("swift"),      QStringLiteral("sql"),
        QStringLiteral("sh"),   QStringLiteral("bat"),   QStringLiteral("ps1"),        QStringLiteral("lua"),
        QStringLiteral("html"), QStringLiteral("htm"),   QStringLiteral("css"),        QStringLiteral("scss"),
        QStringLiteral("less"), QStringLiteral("gradle")};
    return list;
}

QString extensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

std::optional<QString> imageMimeType(const QString& extension) {
    if (extension == QLatin1String("png")) return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (extension == QLatin1String("gif")) return QStringLiteral("image/gif");
    return std::nullopt;
}

QString fileNameOf(const QString& path) {
    // Without a separator both searches give -1, so the cut is -1 and mid(0) returns the whole
    // path.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

Outcome read(const QString& path, int pendingImages, int pendingFiles) {
    bool tooLarge = false;
    QString error;
    if (const std::optional<QString> mime = imageMimeType(extensionOf(path))) {
        // The count excludes the file being read: with 4 pictures pending, a fifth is refused
        // before its file is opened.
        if (pendingImages >= kMaxImages) return refused(kTooManyImages);
        const std::optional<QByteArray> bytes = readBounded(path, kMaxImageBytes, tooLarge, error);
        if (tooLarge) return refused(kImageTooLarge);
        if (!bytes) {
            Outcome outcome;
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = QStringLiteral("image non lue : ") + error;
            return outcome;
        }
        Outcome outcome;
        outcome.kind = Outcome::Kind::Image;
        // Base64 is plain ASCII, so the Latin-1 conversion loses nothing. It grows the data by a
        // third: 6,291,456 bytes become 8,388,608 characters.
        outcome.image = {*mime, QString::fromLatin1(bytes->toBase64())};
        return outcome;
    }

    if (pendingFiles >= kMaxFiles) return refused(kTooManyFiles);
    const std::optional<QByteArray> bytes = readBounded(path, kMaxFileBytes, tooLarge, error);
    if (tooLarge) return refused(kFileTooLarge);
    if (!bytes) return refused(kNotText);
    // Stateless makes a character cut off at the end of the bytes count as an error, instead of
    // being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the conversion to QString is what runs it. The type must
    // stay QString here, or hasError() would be asked before anything was decoded.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return refused(kNotText);
    Outcome outcome;
    outcome.kind = Outcome::Kind::File;
    outcome.file = {fileNameOf(path), text};
    return outcome;
}

}  // namespace vantrel::ChatAttachments
