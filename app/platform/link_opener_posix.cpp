#include "app/platform/link_opener.h"

#include <QDesktopServices>

namespace vantrel::detail {

bool desktopOpen(const QUrl& url, QString& failure) {
    // Qt starts the desktop's opener (xdg-open) and says whether it could.
    if (QDesktopServices::openUrl(url)) return true;
    failure = QStringLiteral("le bureau n'a pas pu lancer de programme pour cette adresse");
    return false;
}

}  // namespace vantrel::detail
