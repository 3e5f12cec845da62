/*
 * Asks realpath() and sorts the outcome: an empty or relative path is Missing without a system
 * call, ENOENT and ENOTDIR are Missing too, and another errno is Failed with its text.
 */
#include "app/platform/final_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vantrel::platform {

FinalPath finalPathOf(const std::string& utf8Path) {
    FinalPath result;
    if (utf8Path.empty() || utf8Path.front() != '/') return result;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(utf8Path.c_str(), nullptr),
                                                               &std::free);
    if (resolved) {
        result.status = FinalPath::Status::Resolved;
        result.path = resolved.get();
        return result;
    }
    // Saved at once, before a later library call can overwrite errno.
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return result;
    result.status = FinalPath::Status::Failed;
    result.error = std::strerror(code);
    return result;
}

}  // namespace vantrel::platform
