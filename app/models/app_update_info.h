#pragma once

#include <QString>

namespace vantrel {

// One upgrade that winget offers for an installed application. Every field is trimmed; `name`, `id` and
// `availableVersion` are never empty in a record the listing gives, `currentVersion` may be.
struct AppUpdateInfo {
    QString name;  // as winget shows it, possibly cut with "…" when winget's column was too narrow
    QString id;    // winget package id
    QString currentVersion;
    QString availableVersion;

    bool operator==(const AppUpdateInfo&) const = default;
};

}  // namespace vantrel
