#pragma once

#include <QString>

namespace vantrel {

// One optional Windows service of the services catalogue, with the French texts the services tab shows.
struct WindowsFeatureInfo {
    QString id;           // stable key of the row
    QString title;        // French display name
    QString description;  // French explanation, also the row's tooltip
    QString serviceName;  // the Windows service name the service operations take
    QString category;     // "performance", "privacy", "unused", "xbox", "appearance" or "network"

    bool operator==(const WindowsFeatureInfo&) const = default;
};

}  // namespace vantrel
