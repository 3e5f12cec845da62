/*
 * Accepts text as a URL only for http or https with a host.
 */
#include "app/common/web_address.h"

namespace vantrel {

std::optional<QUrl> webAddress(const QString& text, QUrl::ParsingMode mode) {
    const QUrl url(text, mode);
    // A bare "example.com" parses as a path without a host, so it stops here.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return url;
}

}  // namespace vantrel
