#include "app/platform/process_table.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace vantrel::platform {

ProcessTableCount countProcesses() {
    // Every running process has a folder in /proc named by its id, and nothing else there is all digits.
    DIR* folder = ::opendir("/proc");
    if (!folder) {
        return {std::nullopt,
                QStringLiteral("/proc illisible : ") + QString::fromLocal8Bit(std::strerror(errno))};
    }
    int count = 0;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        bool digits = *name != '\0';
        for (const char* c = name; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
        if (digits) ++count;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0) {
        return {std::nullopt,
                QStringLiteral("/proc illisible : ") + QString::fromLocal8Bit(std::strerror(readError))};
    }
    return {count, {}};
}

}  // namespace vantrel::platform
