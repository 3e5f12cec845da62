#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantrel {

// The one check for an address that goes to the desktop's "open" (LinkOpener): only a web page, an
// http or https address (scheme in any letter case) with a host, never a file, a relative path or
// another program's scheme (javascript:, mailto:, a custom handler). None for anything else.
// Strict parsing refuses what a browser would have to guess at; tolerant parsing takes what people
// paste (a "|" in a query) and hands it on encoded.
std::optional<QUrl> webAddress(const QString& text, QUrl::ParsingMode mode = QUrl::TolerantMode);

}  // namespace vantrel
