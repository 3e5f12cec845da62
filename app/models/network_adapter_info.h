#pragma once

#include <QString>

namespace vantrel {

// One network adapter offered for a reset. `name` (the interface alias) is what every adapter
// operation takes; the other two may be empty.
struct NetworkAdapterInfo {
    QString name;
    QString description;
    QString status;

    bool operator==(const NetworkAdapterInfo&) const = default;
};

}  // namespace vantrel
