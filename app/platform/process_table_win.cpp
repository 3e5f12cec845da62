/*
 * Counts running processes in one pass over a Tool Help snapshot. Both public functions hand
 * walkProcesses a test for each entry, and it owns the snapshot handle from creation to close. A
 * walk that breaks off early yields no count rather than a partial one, with the failed call and
 * its message as the reason.
 */
#include "app/platform/process_table.h"

#include "native/win32_text.h"

#include <windows.h>

#include <tlhelp32.h>

namespace vantrel::platform {

namespace {

QString systemWords(const char* step, DWORD code) {
    return QString::fromLatin1(step) + QStringLiteral(" : ") +
           QString::fromStdString(native::win32ErrorText(code));
}

}  // namespace

namespace {

// Walks the snapshot and counts the entries `counted` accepts.
template <typename Counted>
ProcessTableCount walkProcesses(Counted counted) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {std::nullopt, systemWords("CreateToolhelp32Snapshot", GetLastError())};
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof(entry);
    int count = 0;
    int seen = 0;
    bool more = Process32FirstW(snapshot, &entry);
    const DWORD first = more ? DWORD(ERROR_SUCCESS) : GetLastError();
    if (!more && first != ERROR_NO_MORE_FILES) {
        ProcessTableCount failed{std::nullopt, systemWords("Process32First", first)};
        CloseHandle(snapshot);
        return failed;
    }
    while (more) {
        ++seen;
        if (counted(entry)) ++count;
        more = Process32NextW(snapshot, &entry);
    }
    // Read straight after the Process32NextW that returned false, before CloseHandle could change
    // the last error. With no entry seen there was no such call, and the empty list stands as a
    // count of 0.
    const DWORD ended = seen > 0 ? GetLastError() : DWORD(ERROR_NO_MORE_FILES);
    ProcessTableCount result{count, {}};
    if (ended != ERROR_NO_MORE_FILES) result = {std::nullopt, systemWords("Process32Next", ended)};
    CloseHandle(snapshot);
    return result;
}

}  // namespace

ProcessTableCount countProcesses() {
    return walkProcesses([](const PROCESSENTRY32W&) { return true; });
}

ProcessTableCount countProcessesNamed(const QString& name) {
    const QString file = name + QStringLiteral(".exe");
    return walkProcesses([&file](const PROCESSENTRY32W& entry) {
        return QString::fromWCharArray(entry.szExeFile).compare(file, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace vantrel::platform
