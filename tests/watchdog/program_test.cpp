// The built vantrel_watchdog program itself, with the fake runner copied beside it under the
// runner's name: the way a person starts it. Its link runs on a port of the test's own while the
// product's port is held, as it is on a machine where Vantrel runs, and on Linux its single-instance
// lock is in a runtime folder of the test's own: nothing here meets a Vantrel or another test run.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdlib>
#endif

#include <fstream>
#include <optional>
#include <string>

#include "native/instance_lock.h"
#include "watchdog/child_process.h"
#include "watchdog/link_protocol.h"
#include "watchdog_test_support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;
using testing::linesStartingWith;
using testing::TempDir;
using testing::waitUntil;
namespace fs = std::filesystem;

// Set for the programs this test starts, which inherit it; unset with none.
void setVariable(const char* name, const std::optional<fs::path>& value) {
#ifdef _WIN32
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    ::SetEnvironmentVariableW(wide.c_str(), value ? value->wstring().c_str() : nullptr);
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

class WatchdogProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // The lock and the runner's hand-over socket live in the session's runtime folder: this test's
        // own, private as the session's is. (Windows' named mutex is the Wine server's, one per test
        // program; on a real Windows a running Vantrel holds it and the cases below are skipped.)
        fs::create_directories(_dir.path() / "runtime");
        fs::permissions(_dir.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        setVariable("XDG_RUNTIME_DIR", _dir.path() / "runtime");
#endif
        if (!native::InstanceLock::acquire(native::kWatchdogLockName))
            GTEST_SKIP() << "a watchdog already runs on this machine";
        fs::create_directories(app());
        fs::copy_file(testing::watchdogProgramPath(), app() / testing::watchdogProgramPath().filename());
        fs::copy_file(testing::fakeRunnerPath(), app() / kRunnerFileName);
        setVariable("LOCALAPPDATA", _dir.path() / "local");
        _linkPort = testing::freeLoopbackPort();
        ASSERT_NE(_linkPort, 0);
        setVariable(kLinkPortVariable, fs::path(std::to_string(_linkPort)));
        // Held here unless another program (Vantrel itself) already holds it.
        _productPort = net::listenLoopback(kLinkPort, 4);
    }

    void TearDown() override {
        // A failed case must not leave a watchdog behind.
        for (const auto& watchdog : _started) {
            if (!watchdog->waitFor(0ms)) {
                watchdog->terminate(1);
                watchdog->waitFor(3s);
            }
        }
        if (_productPort) {
            const net::NativeSocket handle = _productPort->handle();
            EXPECT_FALSE(net::waitReadable({&handle, 1}, 0ms)[0]) << "something called the product's port";
        }
        setVariable(kLinkPortVariable, std::nullopt);
        setVariable("LOCALAPPDATA", std::nullopt);
#ifndef _WIN32
        setVariable("XDG_RUNTIME_DIR", _savedRuntimeFolder);
#endif
    }

    fs::path app() const {
        return _dir.path() / "app";
    }
    fs::path flag() const {
        return _dir.path() / "local" / "Vantrel" / "graceful_exit.flag";
    }
    fs::path file(const std::string& name) const {
        return _dir.path() / name;
    }

    std::vector<std::string> tail(const fs::path& log, const std::string& run) const {
        return {"--log", log.string(), "--flag", flag().string(), "--run", run};
    }

    ChildProcess* startWatchdog(const std::vector<std::string>& args) {
        auto child =
            startChildProcess(makeLaunchCommand(app() / testing::watchdogProgramPath().filename(), args));
        if (!child) return nullptr;
        _started.push_back(std::move(child));
        return _started.back().get();
    }

    net::SocketLibrary _sockets;
    TempDir _dir;
    std::vector<std::unique_ptr<ChildProcess>> _started;
    std::uint16_t _linkPort = 0;
    std::optional<net::Socket> _productPort;
#ifndef _WIN32
    std::optional<fs::path> _savedRuntimeFolder = [] {
        const char* value = std::getenv("XDG_RUNTIME_DIR");
        return value ? std::optional<fs::path>(value) : std::nullopt;
    }();
#endif
};

// The link listens on the port the variable names, where the runner it starts reaches it, and nothing
// calls the product's port (checked after each case).
TEST_F(WatchdogProgramTest, TheLinkListensOnThePortTheVariableNames) {
    const fs::path log = file("runner.log");
    std::vector<std::string> args = tail(log, "connect;ready;closing;flag;exit:0");
    args.insert(args.begin(), {"--port", std::to_string(_linkPort)});

    auto watchdog = startWatchdog(args);
    ASSERT_NE(watchdog, nullptr);
    ASSERT_TRUE(watchdog->waitFor(30s));
    EXPECT_EQ(watchdog->exitCode(), 0u);
    EXPECT_EQ(linesStartingWith(log, "connected"), std::vector<std::string>{"connected"});
    const auto replies = linesStartingWith(log, "got ");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].rfind(R"(got {"type":"SET_STATE")", 0), 0u) << replies[0];
}

TEST_F(WatchdogProgramTest, StartsTheRunnerBesideItAndEndsOnANormalQuit) {
    fs::create_directories(flag().parent_path());
    std::ofstream(flag()) << "1";  // left over from an earlier run
    const fs::path log = file("runner.log");
    const auto args = tail(log, "checkflag;flag;exit:3");

    auto watchdog = startWatchdog(args);
    ASSERT_NE(watchdog, nullptr);
    ASSERT_TRUE(watchdog->waitFor(30s));
    EXPECT_EQ(watchdog->exitCode(), 0u);

    const auto starts = linesStartingWith(log, "start ");
    ASSERT_EQ(starts.size(), 1u);
    std::string joined;
    for (const std::string& arg : args) joined += (joined.empty() ? "" : "|") + arg;
    EXPECT_EQ(starts[0].substr(starts[0].find(" args=") + 6), joined);
    EXPECT_EQ(linesStartingWith(log, "flag "), std::vector<std::string>{"flag absent"});
    EXPECT_FALSE(fs::exists(flag()));
}

#ifdef _WIN32
// The text of the message box a process shows (its static text), and closes it; none while it shows
// none.
std::optional<std::wstring> takeMessageBox(ProcessId process) {
    struct Search {
        DWORD process;
        HWND box = nullptr;
    } search{static_cast<DWORD>(process)};
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            wchar_t className[32] = {};
            ::GetClassNameW(window, className, 32);
            if (owner != s->process || std::wstring(className) != L"#32770") return TRUE;
            s->box = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.box) return std::nullopt;
    // Its static controls' texts (the icon's is empty), whatever their ids.
    std::wstring text;
    ::EnumChildWindows(
        search.box,
        [](HWND child, LPARAM context) -> BOOL {
            wchar_t className[32] = {};
            ::GetClassNameW(child, className, 32);
            if (::lstrcmpiW(className, L"Static") != 0) return TRUE;
            wchar_t part[1024] = {};
            ::GetWindowTextW(child, part, 1024);
            *reinterpret_cast<std::wstring*>(context) += part;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    // Found as it is being made: its controls come a moment later.
    if (text.empty()) return std::nullopt;
    ::PostMessageW(search.box, WM_COMMAND, IDOK, 0);
    return text;
}
#endif

TEST_F(WatchdogProgramTest, SecondWatchdogSaysSoWhenTheRunnerDoesNotAnswerAndTheFirstGoesOn) {
    // The fake runner has no hand-over pipe: a runner that does not answer, as a stuck one.
    const fs::path firstLog = file("first.log");
    const fs::path secondLog = file("second.log");
    const fs::path go = file("go");

    auto first = startWatchdog(tail(firstLog, "waitfile:" + go.string() + ";exit:0"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !linesStartingWith(firstLog, "start ").empty(); }, 30s));

    auto second = startWatchdog(tail(secondLog, "exit:0"));
    ASSERT_NE(second, nullptr);
#ifdef _WIN32
    // Told in a message box, which waits for the user.
    std::optional<std::wstring> told;
    ASSERT_TRUE(waitUntil([&] { return (told = takeMessageBox(second->pid())).has_value(); }, 30s))
        << "the second start showed nothing";
    EXPECT_NE(told->find(L"Gestionnaire des t\u00e2ches"), std::wstring::npos)
        << "told: " << std::string(told->begin(), told->end());
#endif
    ASSERT_TRUE(second->waitFor(30s));
    EXPECT_EQ(second->exitCode(), 0u);
    EXPECT_FALSE(fs::exists(secondLog));  // its runner never started
    EXPECT_FALSE(first->waitFor(0ms));

    std::ofstream(go) << "go";
    ASSERT_TRUE(first->waitFor(30s));
    EXPECT_EQ(first->exitCode(), 0u);
    EXPECT_EQ(linesStartingWith(firstLog, "start ").size(), 1u);
}

TEST_F(WatchdogProgramTest, SecondStartWhileTheFirstSessionQuitsWaitsAndTakesOver) {
    // The first runner quits (its flag is up) but does not end: its watchdog ends it after the grace,
    // and the start made meanwhile runs once it has.
    const fs::path firstLog = file("first.log");
    const fs::path secondLog = file("second.log");
    auto first = startWatchdog(tail(firstLog, "flag;sleep:60000;exit:0"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(flag()); }, 30s));

    auto second = startWatchdog(tail(secondLog, "exit:0"));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(first->waitFor(30s)) << "the first watchdog waited for its stuck runner";
    EXPECT_EQ(first->exitCode(), 0u);
    ASSERT_TRUE(second->waitFor(30s));
    EXPECT_EQ(second->exitCode(), 0u);
    EXPECT_EQ(linesStartingWith(secondLog, "start ").size(), 1u) << "the second start ran its runner";
}

#ifndef _WIN32
// Whoever starts the watchdog may ignore SIGCHLD, and the watchdog inherits that: the system would then
// reap its runners itself, and a crash (or a kill for silence) would read as exit code 0, a normal quit.
TEST_F(WatchdogProgramTest, ACrashIsRestartedWhenTheStarterIgnoresChildSignals) {
    const fs::path log = file("runner.log");
    const std::vector<std::string> args{"--log",  log.string(),    "--counter", file("counter").string(),
                                        "--flag", flag().string(), "--run",     "crash",
                                        "--run",  "exit:0"};
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
    auto watchdog = startWatchdog(args);
    ::sigaction(SIGCHLD, &previous, nullptr);
    ASSERT_NE(watchdog, nullptr);
    ASSERT_TRUE(watchdog->waitFor(60s));
    EXPECT_EQ(watchdog->exitCode(), 0u);
    EXPECT_EQ(linesStartingWith(log, "start ").size(), 2u) << "the crashed runner was started again";
}
#endif

}  // namespace
}  // namespace vantrel::watchdog
