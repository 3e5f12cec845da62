#pragma once

// Where the native programs keep what must be per user on POSIX: the single-instance lock files and
// the runner's hand-over socket. A name in a folder that others can write (/tmp) can be taken first by
// another user, who would then stop a program from starting or receive what it sends; so everything
// goes into a folder that is ours alone.

#ifndef _WIN32

#include <filesystem>
#include <optional>
#include <string>

#include "native/flag_files.h"

namespace vantrel::native {

// True when `path` is a real folder (not a link) owned by the current user that nobody else may enter
// (no group or other permission bits); otherwise false and `why`.
bool isPrivateFolder(const std::filesystem::path& path, std::string* why = nullptr);

// The session's runtime folder ($XDG_RUNTIME_DIR) when it is set and private; else
// privateTempFolder(). None, with the reason, when neither can be used.
std::optional<std::filesystem::path> privateRuntimeFolder(std::string* why = nullptr);

// "<$TMPDIR, else /tmp>/vantrel-<uid>", created with mode 0700 when missing. None, with the reason,
// when it exists and is not a private folder of ours (another user made it first, or a link).
std::optional<std::filesystem::path> privateTempFolder(std::string* why = nullptr);

// "<localAppDataFolder()>/Vantrel", created with mode 0700 when missing: the user's own folder, which
// nobody else can plant anything in. None, with the reason, when it is a link, not a folder, another
// user's, or open to others for writing.
std::optional<std::filesystem::path> privateDataFolder(std::string* why = nullptr);

// Where the single-instance locks and the runner's hand-over socket live: privateRuntimeFolder(), or,
// when another user (or a link) took that folder's name first, privateDataFolder(), so that the
// instances of a session still find each other. `refusal` says why the first was passed over (for
// the log); empty when it was used. None, with both reasons, when neither can be used.
struct InstanceFolder {
    std::filesystem::path path;
    std::string refusal;
};
std::optional<InstanceFolder> instanceFolder(std::string* why = nullptr);

}  // namespace vantrel::native

#endif
