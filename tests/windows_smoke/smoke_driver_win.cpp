// Plays a Windows user with the packaged product, for the smoke test (smoke.sh): starts
// vantrel_watchdog.exe from the unpacked folder, waits for the runner to save the window as its first
// frame shows it (VANTREL_FIRST_FRAME_PNG), opens the tray icon's context menu as a right click on
// the icon does, chooses "Quitter" with the keyboard, and checks that the runner and the watchdog end,
// each with 0. Each step is waited for as long as the product runs (a first start in a new Wine
// prefix on a loaded machine is slow), and always in the runner that runs now: the watchdog may have
// started another one meanwhile, which the report then shows.
//
// Two sessions. In the first, before the quit, the runner runs many pattern matches on Qt's thread
// pool and lets those threads end (VANTREL_POOL_EXERCISE_MARK), as after a benchmark: the quit must
// then end the runner within a few seconds (its exit used to hang for ever there). The second is the
// user starting Vantrel again: the window must come back; then its runner hangs (all its threads
// suspended), which its watchdog must notice through the link and end, and start another runner, whose
// window quits as well.
//
//   windows_smoke_driver.exe <unpacked folder> <png file>
//
// The watchdog and its runners talk over a port of the driver's own (VANTREL_LINK_PORT, a free port
// the system hands out), while the driver holds the product's port 31847 unless another program (a
// Vantrel on the same machine) already does: the smoke test passes beside a running Vantrel or another
// test run, and fails when anything calls the product's port.
//
// Says what it saw on standard output; exit code 0 when all of it happened, else 1, with the step that
// failed on standard error. Whatever it started is ended before it returns. The watchdog's and the
// runner's own log lines go to the same output, and the hung-runner step names the sockets on the
// link's port when it suspends the runner and when it fails, so that a failure says where the link stood.

#include <winsock2.h>
// after winsock2.h
#include <tlhelp32.h>
#include <windows.h>
// after windows.h
#include <iphlpapi.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "native/win32_text.h"

namespace {

using namespace std::chrono_literals;
using vantrel::native::narrow;

// The notification-area callback message of Qt's tray icon window, and the classes of the windows a
// context menu opens in: the system's own menu, or Qt's popup when Qt draws the menu itself.
constexpr UINT kTrayCallback = WM_APP + 101;
constexpr const wchar_t* kTrayWindowTitle = L"QTrayIconMessageWindow";
constexpr const wchar_t* kSystemMenuClass = L"#32768";
constexpr const wchar_t* kQtPopupClass = L"QWindowPopup";
constexpr UINT kMenuGetHandle = 0x01E1;  // MN_GETHMENU

// Seconds since the driver started, so that a slow step shows in the report.
std::string elapsed() {
    static const auto start = std::chrono::steady_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%01lld s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000 / 100));
    return text;
}

void say(const std::string& line) {
    std::printf("smoke: [%s] %s\n", elapsed().c_str(), line.c_str());
    std::fflush(stdout);
}

int fail(const std::string& line) {
    std::fprintf(stderr, "smoke: [%s] FAILED: %s\n", elapsed().c_str(), line.c_str());
    std::fflush(stderr);
    return 1;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(100ms);
    }
}

std::optional<std::uint64_t> fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    return (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The runner the watchdog started: a process of that name whose parent is the watchdog.
DWORD childNamed(DWORD parent, const wchar_t* name) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && ::lstrcmpiW(entry.szExeFile, name) == 0) {
            found = entry.th32ProcessID;
            break;
        }
    }
    ::CloseHandle(snapshot);
    return found;
}

struct WindowSearch {
    DWORD process;
    const wchar_t* className;  // contained in the class name, or null
    const wchar_t* title;      // or null
    bool visibleOnly;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != search->process) return TRUE;
    if (search->visibleOnly && !::IsWindowVisible(window)) return TRUE;
    wchar_t text[256] = {};
    if (search->className) {
        ::GetClassNameW(window, text, 256);
        if (std::wstring(text).find(search->className) == std::wstring::npos) return TRUE;
    }
    if (search->title) {
        ::GetWindowTextW(window, text, 256);
        if (std::wstring(text) != search->title) return TRUE;
    }
    search->found = window;
    return FALSE;
}

HWND findWindow(DWORD process, const wchar_t* className, const wchar_t* title, bool visibleOnly) {
    WindowSearch search{process, className, title, visibleOnly};
    ::EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "class 'title' (visible)" of each top-level window of a process, for the failure report.
std::string describeWindows(DWORD process) {
    struct Listing {
        DWORD process;
        std::string text;
    } listing{process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* l = reinterpret_cast<Listing*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner != l->process) return TRUE;
            wchar_t className[128] = {}, title[128] = {};
            ::GetClassNameW(window, className, 128);
            ::GetWindowTextW(window, title, 128);
            l->text += "\n  " + narrow(className) + " '" + narrow(title) + "'" +
                       (::IsWindowVisible(window) ? " (visible)" : "");
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&listing));
    return listing.text;
}

// The link's port, set once by run() before any session.
unsigned short gLinkPort = 0;

// One of the system's TCP tables, read whole; empty when it cannot be read.
std::vector<unsigned char> tcpTable(TCP_TABLE_CLASS kind) {
    std::vector<unsigned char> buffer(64 * 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        const DWORD result = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, kind, 0);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
        buffer.resize(size + size / 2);
    }
    return {};
}

// The sockets on the link's port, for the report: whether the watchdog listens (and the process the
// system names for its listener) and the runner's connection's state. The connections are listed
// without their owners: under Wine naming them costs a walk of every process's files per row of the
// machine's table (a minute for 9,000 rows here).
std::string describeLink() {
    std::string text;
    const auto listeners = tcpTable(TCP_TABLE_OWNER_PID_LISTENER);
    if (listeners.empty()) return "the TCP table could not be read";
    const auto* owned = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(listeners.data());
    for (DWORD i = 0; i < owned->dwNumEntries; ++i) {
        if (ntohs(static_cast<u_short>(owned->table[i].dwLocalPort)) != gLinkPort) continue;
        text += (text.empty() ? "" : ", ") + std::string("listener of process ") +
                std::to_string(owned->table[i].dwOwningPid);
    }
    const auto connections = tcpTable(TCP_TABLE_BASIC_CONNECTIONS);
    if (connections.empty()) return text + "; the connections could not be read";
    const auto* table = reinterpret_cast<const MIB_TCPTABLE*>(connections.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW& row = table->table[i];
        const unsigned short local = ntohs(static_cast<u_short>(row.dwLocalPort));
        const unsigned short remote = ntohs(static_cast<u_short>(row.dwRemotePort));
        if (local != gLinkPort && remote != gLinkPort) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(local) + "->" + std::to_string(remote) +
                " state " + std::to_string(row.dwState);
    }
    return "on the link's port " + std::to_string(gLinkPort) + " (" + std::to_string(table->dwNumEntries) +
           " connections on the machine): " + (text.empty() ? "no socket" : text);
}

std::wstring menuText(HMENU menu, int position) {
    wchar_t text[128] = {};
    ::GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
    std::wstring s(text);
    if (const auto tab = s.find(L'\t'); tab != std::wstring::npos) s.resize(tab);
    return s;
}

class Process {
public:
    explicit Process(HANDLE handle = nullptr) : _handle(handle) {}
    ~Process() {
        if (!_handle) return;
        if (::WaitForSingleObject(_handle, 0) == WAIT_TIMEOUT) ::TerminateProcess(_handle, 99);
        ::CloseHandle(_handle);
    }
    Process(const Process&) = delete;
    Process(Process&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
    Process& operator=(Process&& other) noexcept {
        std::swap(_handle, other._handle);
        return *this;
    }
    HANDLE handle() const { return _handle; }
    bool running() const { return _handle && ::WaitForSingleObject(_handle, 0) == WAIT_TIMEOUT; }
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout) const {
        if (::WaitForSingleObject(_handle, DWORD(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        ::GetExitCodeProcess(_handle, &code);
        return code;
    }

private:
    HANDLE _handle;
};

// The runner the watchdog runs now. The watchdog may start another one (after a crash, or after a kill
// for silence when a start stalls), whose windows are its own: every step looks at the current one,
// and the runners seen are told apart in the report.
class Runners {
public:
    explicit Runners(DWORD watchdog) : _watchdog(watchdog) {}

    // The current runner's id; 0 while none runs.
    DWORD current() {
        const DWORD id = childNamed(_watchdog, L"vantrel_launcher.exe");
        if (id == 0 || (!_seen.empty() && _seen.back().first == id)) return id;
        Process process(
            ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id));
        if (!process.handle()) return 0;  // gone already; the next look finds its successor
        if (!_seen.empty()) say("the watchdog started another runner: " + history());
        _seen.emplace_back(id, std::move(process));
        say("runner " + std::to_string(id) + " started");
        return id;
    }
    Process* process(DWORD id) {
        for (auto& [seen, process] : _seen)
            if (seen == id) return &process;
        return nullptr;
    }
    // "pid (ended with code) → pid (running)" for every runner seen.
    std::string history() const {
        std::string text;
        for (const auto& [id, process] : _seen) {
            text += (text.empty() ? "" : " -> ") + std::to_string(id);
            if (const auto code = process.waitForExit(0ms))
                text += " (ended with " + std::to_string(*code) + ")";
            else
                text += " (running)";
        }
        return text;
    }

private:
    DWORD _watchdog;
    std::vector<std::pair<DWORD, Process>> _seen;
};

// Waits for a step for as long as the product lives: a step that cannot happen any more (the watchdog
// ended) fails at once, one that is only slow (a loaded machine, a first start in a new Wine prefix)
// is waited for. The bound only keeps a broken build from running past the test's own time-out.
constexpr auto kStepBound = 240s;

bool waitWhileAlive(const Process& watchdog, const std::function<bool()>& condition) {
    return waitUntil([&] { return condition() || !watchdog.running(); }, kStepBound) && condition();
}

// How long a runner may take to end after "Quitter", and its watchdog after it: a few seconds, on a
// loaded machine under Wine.
constexpr auto kQuitBound = 20s;

// One session: start, first frame, (the pool's work when `mark` is given), tray, "Quitter", both ended.
// Suspends every thread of a process: a runner whose interface hangs.
bool suspendProcess(DWORD process) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int suspended = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process) continue;
        HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        if (::SuspendThread(thread) != DWORD(-1)) ++suspended;
        ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    return suspended > 0;
}

// True when something called the product's link port 31847 while this driver holds it; the application
// of a runner whose watchdog listens on the test's port never should.
bool productPortCalled();

// How a session goes before its quit.
enum class Before {
    Nothing,
    PoolWork,  // the runner matches patterns on many pool threads, which then end
    Hang,      // the runner hangs: the watchdog must end it for silence and start another
};

int session(const std::wstring& folder, const std::wstring& png, const std::wstring& mark, Before before) {
    ::DeleteFileW(png.c_str());
    ::DeleteFileW(mark.c_str());
    // Handed down to the runner through the watchdog.
    ::SetEnvironmentVariableW(L"VANTREL_FIRST_FRAME_PNG", png.c_str());
    ::SetEnvironmentVariableW(L"VANTREL_POOL_EXERCISE_MARK",
                              before == Before::PoolWork ? mark.c_str() : nullptr);

    const std::wstring program = folder + L"\\vantrel_watchdog.exe";
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &info))
        return fail("cannot start " + narrow(program) + ": " + vantrel::native::lastWin32ErrorText());
    ::CloseHandle(info.hThread);
    // Declared first, ended last: the watchdog must not outlive a runner it would start again.
    Runners runners(info.dwProcessId);
    Process watchdog(info.hProcess);
    say("watchdog started");
    const auto watchdogState = [&] {
        const auto code = watchdog.waitForExit(0ms);
        return code ? "the watchdog ended with " + std::to_string(*code) : std::string("the watchdog runs");
    };

    if (!waitWhileAlive(watchdog, [&] { return runners.current() != 0; }))
        return fail("the watchdog started no vantrel_launcher.exe; " + watchdogState());

    // Saved at the first frame; complete once its size stops changing.
    std::uint64_t lastSize = 0;
    if (!waitWhileAlive(watchdog, [&] {
            const auto size = fileSize(png);
            const bool settled = size && *size > 0 && *size == lastSize;
            lastSize = size.value_or(0);
            return settled;
        }))
        return fail("no first frame was saved to " + narrow(png) + "; " + watchdogState() +
                    "; runners: " + runners.history());
    say("first frame saved (" + std::to_string(lastSize) + " bytes)");
    // The application links up before its first frame: on the product's port it would never reach the
    // watchdog listening on the test's port, which then could not end it if it hung.
    if (productPortCalled())
        return fail("the product's port 31847 was called, not the link's port " + std::to_string(gLinkPort) +
                    ": the application in the zip does not take VANTREL_LINK_PORT while its watchdog does "
                    "(built from older sources than the watchdog?); runners: " +
                    runners.history());

    if (before == Before::Hang) {
        // The link must have told the watchdog that the interface is up (UI_READY) for its silence
        // limit to run: under Wine it used to refuse its watchdog, and a hung runner stayed for ever.
        const DWORD hung = runners.current();
        ::DeleteFileW(png.c_str());
        if (!suspendProcess(hung)) return fail("runner " + std::to_string(hung) + " could not be suspended");
        say("runner " + std::to_string(hung) + " suspended: its watchdog must end it and start another; " +
            describeLink());
        if (!waitWhileAlive(watchdog, [&] {
                const DWORD now = runners.current();
                return now != 0 && now != hung;
            }))
            return fail("the watchdog did not end the hung runner; " + watchdogState() +
                        "; runners: " + runners.history() + "; " + describeLink());
        lastSize = 0;
        if (!waitWhileAlive(watchdog, [&] {
                const auto size = fileSize(png);
                const bool settled = size && *size > 0 && *size == lastSize;
                lastSize = size.value_or(0);
                return settled;
            }))
            return fail("the restarted runner saved no first frame; " + watchdogState() +
                        "; runners: " + runners.history());
        say("the restarted runner's first frame saved; runners: " + runners.history());
    }

    if (before == Before::PoolWork) {
        // The pool's threads matched patterns, then ended: the state a benchmark leaves behind.
        if (!waitWhileAlive(watchdog, [&] { return fileSize(mark).value_or(0) > 0; }))
            return fail("the runner did not report its pool threads' end in " + narrow(mark) + "; " +
                        watchdogState() + "; runners: " + runners.history());
        say("the pool's threads matched patterns and ended");
    }

    // The tray icon of the runner that runs now: the one that saved the frame may have been replaced.
    DWORD runnerId = 0;
    HWND tray = nullptr;
    if (!waitWhileAlive(watchdog, [&] {
            runnerId = runners.current();
            tray = runnerId ? findWindow(runnerId, nullptr, kTrayWindowTitle, false) : nullptr;
            return tray != nullptr;
        }))
        return fail("the runner has no tray icon window; " + watchdogState() + "; runners: " +
                    runners.history() + (runnerId ? "; its windows:" + describeWindows(runnerId) : ""));
    say("tray icon window found");
    // A right click on the icon, as the notification area reports it (NOTIFYICON_VERSION_4: the event
    // in the low word, the icon's id 0 in the high word, the point in wparam).
    ::PostMessageW(tray, kTrayCallback, MAKEWPARAM(200, 200), MAKELPARAM(WM_CONTEXTMENU, 0));

    HWND menuWindow = nullptr;
    bool systemMenu = false;
    if (!waitWhileAlive(watchdog, [&] {
            menuWindow = findWindow(runnerId, kSystemMenuClass, nullptr, true);
            systemMenu = menuWindow != nullptr;
            if (!menuWindow) menuWindow = findWindow(runnerId, kQtPopupClass, nullptr, true);
            return menuWindow != nullptr;
        }))
        return fail("the tray icon's context menu did not open; " + watchdogState() + "; runners: " +
                    runners.history() + "; the runner's windows:" + describeWindows(runnerId));

    if (systemMenu) {
        const auto menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, kMenuGetHandle, 0, 0));
        const int count = menu ? ::GetMenuItemCount(menu) : 0;
        int quit = -1;
        std::string items;
        for (int i = 0; i < count; ++i) {
            const std::wstring text = menuText(menu, i);
            if (text.empty()) continue;  // the separator
            items += (items.empty() ? "" : " | ") + narrow(text);
            if (text == L"Quitter") quit = i;
        }
        say("tray menu (the system's): " + items);
        if (quit < 0) return fail("the tray menu has no \"Quitter\"");
        // Up from nothing chosen lands on the last item.
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_UP, 0);
        if (!waitWhileAlive(
                watchdog, [&] { return (::GetMenuState(menu, UINT(quit), MF_BYPOSITION) & MF_HILITE) != 0; }))
            return fail("\"Quitter\" could not be chosen with the keyboard");
    } else {
        // Qt's own menu: "Ouvrir Vantrel", a separator, "Quitter". Up from nothing chosen lands on the
        // last item, as in the system's menus.
        say("tray menu (Qt's) opened");
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_UP, 0);
    }
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
    say("\"Quitter\" chosen");

    // A runner stuck in its exit is ended by its watchdog 10 s after its quit, with another code.
    const auto runnerCode = runners.process(runnerId)->waitForExit(kQuitBound);
    if (!runnerCode)
        return fail("the runner did not end within " + std::to_string(kQuitBound.count()) +
                    " s of \"Quitter\"");
    say("runner ended with " + std::to_string(*runnerCode));
    const auto watchdogCode = watchdog.waitForExit(kQuitBound);
    if (!watchdogCode) return fail("the watchdog did not end after the runner's normal quit");
    say("watchdog ended with " + std::to_string(*watchdogCode));
    if (*runnerCode != 0 || *watchdogCode != 0) return fail("an exit code was not 0");
    return 0;
}

// The product's link port (watchdog/link_protocol.h) and the variable that moves it.
constexpr unsigned short kProductLinkPort = 31847;
constexpr const wchar_t* kLinkPortVariable = L"VANTREL_LINK_PORT";

// A loopback listener that no other socket may share (SO_EXCLUSIVEADDRUSE); INVALID_SOCKET when the
// port is taken.
SOCKET listenExclusively(unsigned short port) {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    const BOOL on = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

unsigned short portOf(SOCKET s) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// True when a connection waits on the listener.
bool called(SOCKET listener) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    timeval now{};
    return ::select(0, &readable, nullptr, nullptr, &now) > 0;
}

SOCKET gProductPort = INVALID_SOCKET;

bool productPortCalled() {
    return gProductPort != INVALID_SOCKET && called(gProductPort);
}

int run(const std::wstring& folder, const std::wstring& png) {
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return fail("the socket library did not start");
    // A port the system hands out, free once the probe is closed; inherited by the watchdog and its
    // runners.
    const SOCKET probe = listenExclusively(0);
    const unsigned short linkPort = probe == INVALID_SOCKET ? 0 : portOf(probe);
    if (probe != INVALID_SOCKET) ::closesocket(probe);
    if (linkPort == 0) return fail("no free loopback port for the link");
    ::SetEnvironmentVariableW(kLinkPortVariable, std::to_wstring(linkPort).c_str());
    gLinkPort = linkPort;
    const SOCKET productPort = listenExclusively(kProductLinkPort);
    gProductPort = productPort;
    say("the link on port " + std::to_string(linkPort) + "; the product's port " +
        std::to_string(kProductLinkPort) +
        (productPort != INVALID_SOCKET ? " held by this driver" : " held by another program"));

    // The runner's own log lines (the link's refusals among them) go to the test's output, not to the
    // debugger's channel, which Wine drops.
    ::SetEnvironmentVariableW(L"QT_FORCE_STDERR_LOGGING", L"1");

    const std::wstring mark = png + L".pool";
    say("first session: the pool's work, then \"Quitter\"");
    int failed = session(folder, png, mark, Before::PoolWork);
    if (!failed) {
        say("second session: Vantrel started again, its runner hangs");
        failed = session(folder, png, mark, Before::Hang);
    }
    if (productPort != INVALID_SOCKET) {
        if (called(productPort) && !failed)
            failed = fail("something called the product's port " + std::to_string(kProductLinkPort));
        ::closesocket(productPort);
    }
    return failed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_smoke_driver <unpacked folder> <png file>\n");
        return 2;
    }
    return run(argv[1], argv[2]);
}
