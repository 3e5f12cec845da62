/*
 * Routes opening requests through one process-wide opener: the installed one while there is one,
 * else a desktop opener built on first use. The desktop opener keeps the reason of its last failed
 * try, which the message for the user then picks up.
 */
#include "app/platform/link_opener.h"

#include <QFileInfo>

namespace vantrel {

namespace {

class DesktopLinkOpener final : public LinkOpener {
public:
    bool canOpen(const QUrl& url) override {
        if (!url.isValid() || url.scheme().isEmpty()) return false;
        return !url.isLocalFile() || QFileInfo::exists(url.toLocalFile());
    }
    bool open(const QUrl& url) override {
        // Cleared first, so a success never leaves the reason of an earlier failure behind.
        _failure.clear();
        return detail::desktopOpen(url, _failure);
    }
    QString failureText() const override { return _failure; }

private:
    QString _failure;
};

LinkOpener* gInstalledOpener = nullptr;

}  // namespace

LinkOpener& LinkOpener::current() {
    if (gInstalledOpener) return *gInstalledOpener;
    static DesktopLinkOpener desktop;
    return desktop;
}

void LinkOpener::install(LinkOpener* opener) {
    gInstalledOpener = opener;
}

QString notOpenedText(const QString& lead, const QUrl& url) {
    const QString why = url.isValid() ? linkOpener().failureText().trimmed() : QString();
    return lead + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
           QStringLiteral(". Ouvrez cette adresse : ") + url.toString();
}

}  // namespace vantrel
