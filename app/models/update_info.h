#pragma once

#include "app/common/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// One published update, as the update manifest describes it. Built only from a manifest; the field
// names follow the manifest's members.
struct UpdateInfo {
    QString latest_version;         // trimmed, never empty
    QStringList changelog;          // the text lines in order; other items are skipped
    QString download_url;           // empty when the manifest gives none
    bool mandatory = false;         // only the JSON value true makes it mandatory
    std::optional<QString> sha256;  // trimmed and lower-cased; none when absent or empty

    // None when the manifest is not an object, has no usable "latest_version", or carries a member of
    // the wrong type ("latest_version", "download_url" or "sha256" not text, "changelog" not a list):
    // a manifest that is wrong in one place is not trusted in the others.
    static std::optional<UpdateInfo> fromManifest(const Json& manifest);

    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace vantrel
