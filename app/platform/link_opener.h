#pragma once

#include <QString>
#include <QUrl>

namespace vantrel {

// Hands web addresses and files to the desktop's default action (the Windows shell's "open";
// xdg-open's handlers on Linux). A seam so tests can see what would have been opened.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    // True only when the desktop took the address: on Windows the shell started its handler and that
    // handler did not give up at once (Wine's browser launcher without a browser exits with an error).
    virtual bool open(const QUrl& url) = 0;
    // Why the last `open` gave false, in the platform's own words; empty when it gave none.
    virtual QString failureText() const { return {}; }

    static LinkOpener& current();
    // Installs an opener (not owned); nullptr restores the desktop one.
    static void install(LinkOpener* opener);
};

namespace detail {
// The desktop's "open" of one address (link_opener_win.cpp, link_opener_posix.cpp); `failure` says why
// it gave false.
bool desktopOpen(const QUrl& url, QString& failure);
}  // namespace detail

inline LinkOpener& linkOpener() {
    return LinkOpener::current();
}

// What the user reads when `url` did not open: `lead` (what could not be opened), then why in the
// opener's own words when it gave some, then the address to open by hand. Call it right after the
// failed `open`: the opener's words are those of its last try. An invalid address was never tried, so
// no words are taken for it.
QString notOpenedText(const QString& lead, const QUrl& url);

}  // namespace vantrel
