#pragma once

// Where the native programs keep what must be per user on POSIX: the single-instance lock files and
// the runner's hand-over socket. A name in a folder that others can write (/tmp) can be taken first by
// another user, who would then stop a program from starting or receive what it sends; so everything
// goes into a folder that is ours alone.

#ifndef _WIN32

#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace vantrel::native

#endif
