#pragma once

#include <QUrl>

namespace vantrel {

// Hands web addresses and files to the desktop's default action (the Windows shell's "open";
// xdg-open's handlers on Linux). A seam so tests can see what would have been opened.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    virtual bool canOpen(const QUrl& url) = 0;
    virtual bool open(const QUrl& url) = 0;

    static LinkOpener& current();
    // Installs an opener (not owned); nullptr restores the desktop one.
    static void install(LinkOpener* opener);
};

inline LinkOpener& linkOpener() {
    return LinkOpener::current();
}

}  // namespace vantrel
