#pragma once

#include <QString>

#include <optional>

namespace vantrel {

// The user's folders with their Windows meaning. On Linux: LOCALAPPDATA / APPDATA from the environment
// when set (tests and the watchdog rely on this), else the XDG data and config homes; Documents from
// the XDG documents folder; the support folder from Qt's per-application data location.
class UserFolders {
public:
    static QString documents();
    static QString appSupport();
    static QString localAppData();
    static QString appData();
    static QString userProfile();
    static QString temp();

    // Tests point the folders that are not driven by the environment at their own temporary tree.
    struct Overrides {
        std::optional<QString> documents;
        std::optional<QString> appSupport;
        std::optional<QString> userProfile;
    };
    static void setOverrides(const Overrides& overrides);
    static void clearOverrides();
};

}  // namespace vantrel
