#pragma once

#include "app/common/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace vantrel {

// A malformed announcement (not an object, no numeric id): it is left out of the list it came in.
class NotificationFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One announcement of the web service.
struct VantrelNotification {
    std::int64_t id = 0;
    QString title;
    QString body;
    QString severity = QStringLiteral("info");
    std::optional<QDateTime> created_at;  // local date-time, for display
    bool read = false;

    // Raises NotificationFormatError when "id" is not a number; other members fall back to defaults.
    static VantrelNotification fromJson(const Json& object);
    VantrelNotification withRead(bool value) const {
        VantrelNotification copy = *this;
        copy.read = value;
        return copy;
    }
    bool operator==(const VantrelNotification&) const = default;
};

// The text form the service's loosely typed members are read through: strings as they are, anything
// else as its JSON text.
QString notificationText(const Json& value);
// "2024-05-01 10:00:00" and ISO forms; none when absent, null or unparsable.
std::optional<QDateTime> parseNotificationDate(const Json& value);

// Severity look: "danger", "warning", "success"; anything else is information.
enum class NotificationSeverity { Danger, Warning, Success, Info };
NotificationSeverity notificationSeverity(const QString& severity);
QColor notificationSeverityColor(const QString& severity);

// Web links in an announcement's text, in order, each once, without trailing punctuation.
QStringList _extractNotificationLinks(const QString& text);
// The address a link opens: "https://" is put in front of a bare "www." link; none when it is not
// an http(s) address with a host.
std::optional<QUrl> _notificationLinkUri(const QString& link);

}  // namespace vantrel
