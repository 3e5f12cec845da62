#include "app/platform/system_counters.h"

#include "native/win32_text.h"

#include <windows.h>

#include <vector>

namespace vantrel::platform {

namespace {

QString counterCallWords(const char* step, DWORD code) {
    return QString::fromLatin1(step) + QStringLiteral(" : ") +
           QString::fromStdString(native::win32ErrorText(code));
}

quint64 fileTimeTicks(const FILETIME& time) {
    return (quint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

using NtStatus = LONG;
using QueryTimerResolution = NtStatus(NTAPI*)(PULONG, PULONG, PULONG);
using StatusToDosError = ULONG(NTAPI*)(NtStatus);

// An ntdll export, found at run time as every ntdll function is: none (with GetLastError set) where this
// Windows has no such export.
template <typename Function>
Function ntdllFunction(const char* name) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(ntdll, name)));
}

// An NTSTATUS in Windows' words: through the Win32 code ntdll maps it to, whose message the system has
// in the user's language; the bare status where ntdll has no mapping.
QString ntStatusWords(const char* step, NtStatus status) {
    if (const auto toDos = ntdllFunction<StatusToDosError>("RtlNtStatusToDosError")) {
        const ULONG code = toDos(status);
        if (code != ERROR_MR_MID_NOT_FOUND) return counterCallWords(step, code);
    }
    return QString::fromLatin1(step) +
           QStringLiteral(" : NTSTATUS 0x%1").arg(ulong(status), 8, 16, QLatin1Char('0'));
}

// Critical-error boxes ("insert a disk") off for the calling thread while a volume is asked, put back after.
class NoErrorBoxes {
public:
    NoErrorBoxes() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &_before); }
    ~NoErrorBoxes() { ::SetThreadErrorMode(_before, nullptr); }
    NoErrorBoxes(const NoErrorBoxes&) = delete;
    NoErrorBoxes& operator=(const NoErrorBoxes&) = delete;

private:
    DWORD _before = 0;
};

}  // namespace

TimerPeriodsReading readTimerPeriods() {
    const auto query = ntdllFunction<QueryTimerResolution>("NtQueryTimerResolution");
    if (!query)
        return {std::nullopt, counterCallWords("GetProcAddress(NtQueryTimerResolution)", ::GetLastError())};
    ULONG minimum = 0;
    ULONG maximum = 0;
    ULONG current = 0;
    // Anything but STATUS_SUCCESS is no reading: the values may be left as they were.
    const NtStatus status = query(&minimum, &maximum, &current);
    if (status != 0) return {std::nullopt, ntStatusWords("NtQueryTimerResolution", status)};
    return {TimerPeriods{qint64(minimum), qint64(maximum), qint64(current)}, {}};
}

VolumeSpace readVolumeSpace(const QString& root, const QString& drive) {
    NoErrorBoxes quiet;
    ULARGE_INTEGER callerFree{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER totalFree{};
    const std::wstring path = root.toStdWString();
    if (!::GetDiskFreeSpaceExW(path.c_str(), &callerFree, &total, &totalFree))
        return {drive, std::nullopt, std::nullopt, counterCallWords("GetDiskFreeSpaceExW", ::GetLastError())};
    // The volume's free space, as the drive's properties show it, whatever this user's quota.
    return {drive, qint64(total.QuadPart), qint64(totalFree.QuadPart), {}};
}

FixedVolumesReading readFixedVolumes() {
    std::vector<wchar_t> roots(128);
    for (;;) {
        const DWORD length = ::GetLogicalDriveStringsW(DWORD(roots.size()), roots.data());
        if (length == 0) return {std::nullopt, counterCallWords("GetLogicalDriveStringsW", ::GetLastError())};
        if (length < roots.size()) break;
        roots.assign(length + 1, L'\0');  // a drive was added between the two calls: ask again
    }
    QList<VolumeSpace> volumes;
    // "C:\<NUL>D:\<NUL><NUL>": each root, then an empty one.
    for (const wchar_t* root = roots.data(); *root; root += wcslen(root) + 1) {
        if (::GetDriveTypeW(root) != DRIVE_FIXED) continue;
        QString drive = QString::fromWCharArray(root);
        if (drive.endsWith(QLatin1Char('\\'))) drive.chop(1);
        volumes.append(readVolumeSpace(QString::fromWCharArray(root), drive));
    }
    return {volumes, {}};
}

PhysicalMemoryReading readPhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!::GlobalMemoryStatusEx(&status))
        return {std::nullopt, counterCallWords("GlobalMemoryStatusEx", ::GetLastError())};
    if (status.ullTotalPhys == 0 || status.ullAvailPhys > status.ullTotalPhys)
        return {std::nullopt, QStringLiteral("GlobalMemoryStatusEx : valeurs incohérentes")};
    return {PhysicalMemory{qint64(status.ullTotalPhys), qint64(status.ullAvailPhys)}, {}};
}

ProcessorTimesReading readProcessorTimes() {
    FILETIME idle{};
    FILETIME kernel{};
    FILETIME user{};
    if (!::GetSystemTimes(&idle, &kernel, &user))
        return {std::nullopt, counterCallWords("GetSystemTimes", ::GetLastError())};
    // The kernel time holds the idle time.
    return {ProcessorTimes{fileTimeTicks(idle), fileTimeTicks(kernel) + fileTimeTicks(user)}, {}};
}

UptimeReading readUptime() {
    return {std::chrono::milliseconds(::GetTickCount64()), {}};
}

}  // namespace vantrel::platform
