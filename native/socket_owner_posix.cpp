/*
 * Looks through the descriptor links of a process under /proc for one that names the wanted
 * socket, stopping at the first match.
 */
#include "native/socket_owner.h"

#include <dirent.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace vantrel::native {

bool processHoldsSocket(std::int64_t pid, unsigned long inode) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    // A socket descriptor appears as a link with this text, such as socket:[12345] for inode
    // 12345.
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool holds = false;
    while (!holds) {
        const dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (entry->d_name[0] == '.') continue;
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        // readlink() adds no terminator, hence the explicit length. A target cut at 63 bytes is
        // longer than the wanted text can be, so truncation causes no false match.
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        // A descriptor may be closed between listing and reading; it is skipped.
        if (length <= 0) continue;
        holds = std::string_view(target, static_cast<std::size_t>(length)) == wanted;
    }
    ::closedir(dir);
    return holds;
}

}  // namespace vantrel::native
