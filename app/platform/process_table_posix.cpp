#include "app/platform/process_table.h"

#include <QFile>

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace vantrel::platform {

namespace {

// Walks the process folders of /proc (every running process has one, named by its id, and nothing else
// there is all digits) and counts those `counted` accepts.
template <typename Counted>
ProcessTableCount walkProcesses(Counted counted) {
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
        if (digits && counted(name)) ++count;
        errno = 0;
    }
    const int readError = errno;
    ::closedir(folder);
    if (readError != 0) {
        return {std::nullopt,
                QStringLiteral("/proc illisible : ") + QString::fromLocal8Bit(std::strerror(readError))};
    }
    return {count, {}};
}

}  // namespace

ProcessTableCount countProcesses() {
    return walkProcesses([](const char*) { return true; });
}

ProcessTableCount countProcessesNamed(const QString& name) {
    // The kernel keeps the first 15 bytes of a program's name.
    const QByteArray wanted = name.toUtf8().left(15).toLower();
    return walkProcesses([&wanted](const char* id) {
        // A process that ended meanwhile has no name left: it is not counted.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(id)));
        if (!comm.open(QIODevice::ReadOnly)) return false;
        return comm.readAll().trimmed().toLower() == wanted;
    });
}

}  // namespace vantrel::platform
