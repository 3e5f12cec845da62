#pragma once

// Small helpers shared by the watchdog's tests: a temporary folder, a loopback client that
// speaks the link's line protocol, a log capture and the fake runner's whereabouts.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "watchdog/child_process.h"
#include "watchdog/log.h"
#include "watchdog/net.h"

namespace vantrel::watchdog::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return _path; }

private:
    fs::path _path;
};

// The test program's own folder, where the fake runner and the watchdog are built.
fs::path binaryFolder();
fs::path fakeRunnerPath();
fs::path watchdogProgramPath();

// A port no one listens on right now.
std::uint16_t freeLoopbackPort();

// Polls until pred holds or timeout passes; returns the last value of pred.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 10s);

std::vector<std::string> readLines(const fs::path& file);
// Lines of file that start with prefix.
std::vector<std::string> linesStartingWith(const fs::path& file, const std::string& prefix);

// A live process that is not this one (the fake runner, idling): a process id that is
// certainly not ours nor one of our threads'.
class OtherProcess {
public:
    OtherProcess();
    ~OtherProcess();
    ProcessId pid() const;

private:
    std::unique_ptr<ChildProcess> _child;
};

// Collects the watchdog's log lines for the lifetime of the object.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> lines() const;
    bool contains(const std::string& part) const;

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    LogSink _previous;
};

// The application's side of the link, for tests.
class LinkClient {
public:
    // Connects to 127.0.0.1:port; check connected().
    explicit LinkClient(std::uint16_t port);
    bool connected() const { return _socket.has_value(); }
    bool sendRaw(const std::string& bytes);
    bool sendLine(const std::string& line) { return sendRaw(line + "\n"); }
    // The next line without its LF, or std::nullopt when none came in time or the link closed.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
    // True when the server closed the connection (within timeout).
    bool closedByServer(std::chrono::milliseconds timeout = 10s);

private:
    net::SocketLibrary _library;
    std::optional<net::Socket> _socket;
    std::string _buffer;
};

}  // namespace vantrel::watchdog::testing
