#pragma once

#include "app/config/build_config.h"

#include <QString>
#include <QUrl>

namespace vantrel::testing {

// Where the clients go while no fake web service lives: nothing can listen on port 0, on any machine,
// so a request there fails at once without reaching anyone.
inline QString unreachableWebService() {
    return QStringLiteral("http://127.0.0.1:0");
}

// Whether a request goes to the host and port of the web service this build is configured with
// (VANTREL_API_BASE_URL), whatever its path.
inline bool reachesConfiguredWebService(const QUrl& url) {
    const QUrl configured(QString::fromUtf8(config::kApiBaseUrl));
    const auto portOf = [](const QUrl& u) -> int {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return !configured.host().isEmpty() && url.host().compare(configured.host(), Qt::CaseInsensitive) == 0 &&
           portOf(url) == portOf(configured);
}

// Keeps this test program away from the configured web service: before each test the clients are
// pointed at nothing (a test that wants answers starts a FakeWebService), and a request to the
// configured service fails the running test and is stopped before it leaves the process. The shared
// test main installs it; a test program with a main of its own calls it after InitGoogleTest.
void guardConfiguredWebService();

}  // namespace vantrel::testing
