/*
 * Raises a flag by creating its file and takes it by deleting that file, so the file system holds
 * the whole state.
 */
#include "native/flag_files.h"

#include <fstream>
#include <system_error>

namespace vantrel::native {

bool raiseFlag(const std::filesystem::path& flag) {
    std::error_code error;
    // The error is dropped: without the folder the write below fails and reports it.
    std::filesystem::create_directories(flag.parent_path(), error);
    std::ofstream out(flag, std::ios::binary | std::ios::trunc);
    out << '1';
    out.close();
    return !out.fail();
}

bool takeFlag(const std::filesystem::path& flag) {
    std::error_code error;
    // False covers both an absent flag and a failed removal.
    return std::filesystem::remove(flag, error);
}

}  // namespace vantrel::native
