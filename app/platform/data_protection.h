#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Protects small secrets (the key of the encrypted box) for the current user. Qt-free so the Windows
// side can be cross-built on its own.
//
// Windows: the data-protection API in current-user scope (CryptProtectData / CryptUnprotectData).
// Elsewhere there is no such service: the bytes are handed back unchanged and the file that holds
// them is made readable by its owner only (writeOwnerOnlyFile), which is the whole protection there.
namespace DataProtection {

using Bytes = std::vector<unsigned char>;

// True where protect() really transforms the bytes.
bool isAvailable();

// nullopt when the system refuses (for instance another user's blob on unprotect).
std::optional<Bytes> protect(const Bytes& plain);
std::optional<Bytes> unprotect(const Bytes& sealed);

// Replaces `path` with `content` so that only the current user can read or write it. The content is
// written beside the target first and then moved over it, so a crash never leaves half a file.
bool writeOwnerOnlyFile(const std::filesystem::path& path, const Bytes& content,
                        std::string* error = nullptr);

}  // namespace DataProtection

}  // namespace vantrel
