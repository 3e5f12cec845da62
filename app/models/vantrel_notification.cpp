/*
 * Turns one announcement of the web service from JSON into a VantrelNotification and supplies what
 * is needed to show it: severity, colour, date and links. fromJson is strict about the id alone
 * and raises NotificationFormatError for it; the loosely typed text members go through
 * notificationText and the date through parseNotificationDate. For the body,
 * _extractNotificationLinks finds the links and _notificationLinkUri turns one of them into an
 * address to open.
 */
#include "app/models/vantrel_notification.h"

#include "app/common/iso_time.h"
#include "app/common/web_address.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace vantrel {

// The number 5 becomes "5" and true becomes "true", so a member of an unexpected type still gives
// readable text.
QString notificationText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

std::optional<QDateTime> parseNotificationDate(const Json& value) {
    if (value.is_null()) return std::nullopt;
    QString text = notificationText(value);
    // Only the first blank becomes a "T": "2024-05-01 10:00:00" turns into "2024-05-01T10:00:00",
    // while a second blank, say before an offset, stays and fails the pattern.
    const int space = text.indexOf(QLatin1Char(' '));
    if (space >= 0) text[space] = QLatin1Char('T');
    // Only the ISO forms: the blank was the one liberty the service takes.
    static const QRegularExpression isoShape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,6})?)?"
                       "(Z|[+-]\\d{2}:?\\d{2})?)?$"));
    if (!isoShape.match(text).hasMatch()) return std::nullopt;
    // The pattern checks digits, not the calendar: "2024-13-45" matches it, so the result still
    // has to be tested.
    const std::optional<SystemTime> time = parseIsoTime(text);
    if (!time) return std::nullopt;
    // QDateTime counts milliseconds, so finer digits are cut off: .123456 s is kept as .123 s.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

VantrelNotification VantrelNotification::fromJson(const Json& object) {
    if (!object.is_object()) throw NotificationFormatError("announcement is not an object");
    VantrelNotification n;
    const auto id = object.find("id");
    if (id == object.end() || !id->is_number())
        throw NotificationFormatError("announcement without a numeric id");
    if (id->is_number_float()) {
        // A fraction is dropped (7.9 gives 7, -7.9 gives -7). The bound sits just under 2^63,
        // about 9.22e18, because casting a larger double to a 64-bit integer is undefined.
        const double value = id->get<double>();
        if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
            throw NotificationFormatError("announcement id out of range");
        n.id = static_cast<std::int64_t>(std::trunc(value));
    } else if (id->is_number_unsigned()) {
        // The JSON library parses non-negative integers as unsigned, so an ordinary id such as 42
        // comes through here.
        const auto value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT64_MAX))
            throw NotificationFormatError("announcement id out of range");
        n.id = static_cast<std::int64_t>(value);
    } else {
        n.id = id->get<std::int64_t>();
    }
    const auto text = [&](const char* key) {
        const auto it = object.find(key);
        return it == object.end() || it->is_null() ? QString() : notificationText(*it);
    };
    n.title = text("title");
    n.body = text("body");
    // Absent or null keeps the default "info".
    if (const auto it = object.find("severity"); it != object.end() && !it->is_null())
        n.severity = notificationText(*it);
    if (const auto it = object.find("created_at"); it != object.end())
        n.created_at = parseNotificationDate(*it);
    // Only the JSON value true counts as read; 1 or "true" leaves the announcement unread.
    if (const auto it = object.find("read"); it != object.end()) n.read = it->is_boolean() && it->get<bool>();
    return n;
}

// The comparison is exact, so "Danger" with a capital falls through to Info.
NotificationSeverity notificationSeverity(const QString& severity) {
    if (severity == QLatin1String("danger")) return NotificationSeverity::Danger;
    if (severity == QLatin1String("warning")) return NotificationSeverity::Warning;
    if (severity == QLatin1String("success")) return NotificationSeverity::Success;
    return NotificationSeverity::Info;
}

QColor notificationSeverityColor(const QString& severity) {
    switch (notificationSeverity(severity)) {
        case NotificationSeverity::Danger:
            return QColor::fromRgba(0xFFE53935);
        case NotificationSeverity::Warning:
            return QColor::fromRgba(0xFFF59E0B);
        case NotificationSeverity::Success:
            return QColor::fromRgba(0xFF22C55E);
        case NotificationSeverity::Info:
            break;
    }
    return QColor::fromRgba(0xFF3B82F6);
}

QStringList _extractNotificationLinks(const QString& text) {
    // French text puts a no-break space before "!", "?" and ":": every Unicode space ends a link.
    static const QRegularExpression link(
        QStringLiteral("(?:https?://|www\\.)[^\\s<>)\\]]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailing(QStringLiteral("[.,;:!?]+$"));
    QStringList links;
    QSet<QString> seen;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        QString found = it.next().captured(0).trimmed();
        // Punctuation goes before the duplicate test, so a link met once in mid-sentence and once
        // before a full stop is listed once.
        found.remove(trailing);
        if (found.isEmpty() || seen.contains(found)) continue;
        seen.insert(found);
        links << found;
    }
    return links;
}

std::optional<QUrl> _notificationLinkUri(const QString& link) {
    QString text = link.trimmed();
    if (text.isEmpty()) return std::nullopt;
    if (!text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        text.prepend(QStringLiteral("https://"));
    // Tolerant: characters such as "|" in a query are what people paste; the browser gets them encoded.
    return webAddress(text, QUrl::TolerantMode);
}

}  // namespace vantrel
