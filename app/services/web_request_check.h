#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace vantrel {

// A look at every request to the web service just before it leaves the process (sendWebRequest is the
// one way out). A reason it returns stops the request, which then ends as a reply that is not completed,
// with that reason as its error text. The application installs none; the test programs install one that
// keeps them away from the service the build is configured with (tests/support/web_service_guard.h).
using WebRequestCheck = std::function<std::optional<QString>(const QByteArray& method, const QUrl& url)>;
void setWebRequestCheck(WebRequestCheck check);

}  // namespace vantrel
