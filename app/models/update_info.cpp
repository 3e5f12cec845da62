/*
 * Turns an update manifest into a record, or none when it cannot be used. Only a non-blank version
 * is required; the other members may be absent, but a changelog, address or digest of the wrong
 * type rejects the whole manifest.
 */
#include "app/models/update_info.h"

namespace vantrel {

namespace {

// The member's text; none when absent or null; false when it holds another type.
bool optionalText(const Json& manifest, const char* key, std::optional<QString>& out) {
    const auto it = manifest.find(key);
    if (it == manifest.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = QString::fromStdString(it->get<std::string>());
    return true;
}

}  // namespace

std::optional<UpdateInfo> UpdateInfo::fromManifest(const Json& manifest) {
    if (!manifest.is_object()) return std::nullopt;
    UpdateInfo info;

    std::optional<QString> version;
    // The helper also succeeds on an absent or null member, so the second test is what makes the
    // version mandatory.
    if (!optionalText(manifest, "latest_version", version) || !version) return std::nullopt;
    info.latest_version = version->trimmed();
    if (info.latest_version.isEmpty()) return std::nullopt;

    if (const auto it = manifest.find("changelog"); it != manifest.end() && !it->is_null()) {
        if (!it->is_array()) return std::nullopt;
        // Entries that are not strings are skipped without rejecting the manifest.
        for (const Json& line : *it)
            if (line.is_string()) info.changelog << QString::fromStdString(line.get<std::string>());
    }

    std::optional<QString> url;
    if (!optionalText(manifest, "download_url", url)) return std::nullopt;
    info.download_url = url.value_or(QString());

    // Only a JSON true counts: the text "true", 1 or null gives false and does not reject the
    // manifest.
    if (const auto it = manifest.find("mandatory"); it != manifest.end())
        info.mandatory = it->is_boolean() && it->get<bool>();

    std::optional<QString> digest;
    if (!optionalText(manifest, "sha256", digest)) return std::nullopt;
    if (digest) {
        // Trimmed and lowercased so that " AB12 " is stored as "ab12"; a blank digest is treated
        // like an absent one.
        const QString cleaned = digest->trimmed().toLower();
        if (!cleaned.isEmpty()) info.sha256 = cleaned;
    }
    return info;
}

}  // namespace vantrel
