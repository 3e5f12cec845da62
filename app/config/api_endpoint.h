#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

// Where the web service lives. The address is a build setting; tests point the clients at a local
// fake service instead.
class ApiEndpoint {
public:
    // The base address without a trailing '/'.
    static QString baseUrl();
    // The base address followed by a path that starts with '/', query included.
    static QUrl url(const QString& pathAndQuery);

    static void setBaseUrlOverride(std::optional<QString> baseUrl);
    static std::optional<QString> baseUrlOverride();

    // A page of the makers' public web site (a build setting too): its address followed by the path.
    static QUrl sitePage(const QString& path);
};

}  // namespace vantrel
