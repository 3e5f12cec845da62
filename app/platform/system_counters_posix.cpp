/*
 * Gives Linux readings of volumes, memory, processor times and uptime, each as a value or as a
 * French text saying why there is none. The readings taken from /proc share one path: the whole
 * file is fetched as text, a parser turns it into figures, and whichever step fails supplies the
 * text. No state is kept between calls, so they can be made in any order.
 */
#include "app/platform/system_counters.h"

#include <QFile>

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vantrel::platform {

namespace {

QString counterErrnoWords(const QString& step, int code) {
    return step + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(code));
}

// The whole of a small file of /proc, or why not.
std::optional<QByteArray> readProcText(const QString& path, QString& failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = path + QStringLiteral(" illisible : ") + file.errorString();
        return std::nullopt;
    }
    // Files of /proc announce a size of zero, so the text is read to its end instead of by a size
    // asked beforehand.
    return file.readAll();
}

}  // namespace

TimerPeriodsReading readTimerPeriods() {
    return {std::nullopt, QStringLiteral("disponible uniquement sous Windows")};
}

VolumeSpace readVolumeSpace(const QString& root, const QString& drive) {
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(root).constData(), &space) != 0)
        return {drive, std::nullopt, std::nullopt, counterErrnoWords(QStringLiteral("statvfs"), errno)};
    // Block counts are in units of f_frsize, with f_bsize standing in when that is zero. Widening
    // first keeps the products in 64 bits: 1,000,000 blocks of 4096 give 4,096,000,000 bytes.
    const auto unit = qint64(space.f_frsize ? space.f_frsize : space.f_bsize);
    // What an ordinary user may still write, as Windows counts the free space for the caller.
    return {drive, qint64(space.f_blocks) * unit, qint64(space.f_bavail) * unit, {}};
}

FixedVolumesReading readFixedVolumes() {
    QString failure;
    const std::optional<QByteArray> table = readProcText(QStringLiteral("/proc/self/mounts"), failure);
    if (!table) return {std::nullopt, failure};
    QList<VolumeSpace> volumes;
    // A volume that cannot be asked stays in the list with its own failure text, so it does not
    // hide the others.
    for (const QString& mount : _parseBlockMounts(*table)) volumes.append(readVolumeSpace(mount, mount));
    return {volumes, {}};
}

PhysicalMemoryReading readPhysicalMemory() {
    QString failure;
    const std::optional<QByteArray> text = readProcText(QStringLiteral("/proc/meminfo"), failure);
    if (!text) return {std::nullopt, failure};
    if (std::optional<PhysicalMemory> memory = _parseMeminfo(*text)) return {memory, {}};
    return {std::nullopt, QStringLiteral("/proc/meminfo illisible : MemTotal ou MemAvailable absent")};
}

ProcessorTimesReading readProcessorTimes() {
    QString failure;
    const std::optional<QByteArray> text = readProcText(QStringLiteral("/proc/stat"), failure);
    if (!text) return {std::nullopt, failure};
    if (std::optional<ProcessorTimes> times = _parseProcStat(*text)) return {times, {}};
    return {std::nullopt, QStringLiteral("/proc/stat illisible : ligne «\u00A0cpu\u00A0» absente")};
}

UptimeReading readUptime() {
    timespec now{};
    // CLOCK_BOOTTIME also counts the time spent suspended, which CLOCK_MONOTONIC leaves out.
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return {std::nullopt, counterErrnoWords(QStringLiteral("clock_gettime"), errno)};
    // Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12,345.
    return {std::chrono::milliseconds(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000), {}};
}

}  // namespace vantrel::platform
