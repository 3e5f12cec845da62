/*
 * Builds service and site addresses by joining a base without trailing slashes to the caller's
 * path, with an optional override that replaces the service base alone.
 */
#include "app/config/api_endpoint.h"

#include "app/config/build_config.h"

namespace vantrel {

namespace {
std::optional<QString> gBaseOverride;

QString withoutTrailingSlash(QString text) {
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}
}  // namespace

QString ApiEndpoint::baseUrl() {
    // An override holding an empty text still counts, as only its presence is tested.
    return withoutTrailingSlash(gBaseOverride ? *gBaseOverride : QString::fromUtf8(config::kApiBaseUrl));
}

QUrl ApiEndpoint::url(const QString& pathAndQuery) {
    return QUrl(baseUrl() + pathAndQuery);
}

QUrl ApiEndpoint::sitePage(const QString& path) {
    return QUrl(withoutTrailingSlash(QString::fromUtf8(config::kWebSiteUrl)) + path);
}

void ApiEndpoint::setBaseUrlOverride(std::optional<QString> baseUrl) {
    gBaseOverride = std::move(baseUrl);
}

std::optional<QString> ApiEndpoint::baseUrlOverride() {
    return gBaseOverride;
}

}  // namespace vantrel
