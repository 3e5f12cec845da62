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
};

}  // namespace vantrel
