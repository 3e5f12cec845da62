/*
 * Starts and watches what the watchdog's tests need, and undoes it again in destructors: folders
 * are deleted, the idle process is ended, the earlier log sink is put back. Waiting is done by
 * polling against a steady-clock deadline, so a change of the system time cannot stretch or cut a
 * timeout. LinkClient keeps received bytes in a buffer between calls, and its socket is dropped as
 * soon as a receive yields nothing.
 */
#include "watchdog_test_support.h"

#include <fstream>
#include <random>
#include <thread>

#include "watchdog/child_process.h"
#include "watchdog/user_folders.h"

namespace vantrel::watchdog::testing {

TempDir::TempDir() {
    std::random_device random;
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        _path = base / ("vantrel-watchdog-test-" + std::to_string(random()));
        // False means the folder already exists, so another number is drawn; other errors throw.
        if (fs::create_directory(_path)) break;
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // The error_code overload reports failure without throwing, which matters in a destructor;
    // leftovers then stay on disk.
    fs::remove_all(_path, error);
}

fs::path binaryFolder() {
    return ownFolder();
}

#ifdef _WIN32
static constexpr const char* kExe = ".exe";
#else
static constexpr const char* kExe = "";
#endif

fs::path fakeRunnerPath() {
    return binaryFolder() / (std::string("watchdog_fake_runner") + kExe);
}
fs::path watchdogProgramPath() {
    return binaryFolder() / (std::string("vantrel_watchdog") + kExe);
}

std::uint16_t freeLoopbackPort() {
    net::SocketLibrary library;
    // Port 0 lets the system choose. The number is not reserved for the caller, and 0 comes back
    // on failure.
    auto socket = net::listenLoopback(0, 1);
    if (!socket) return 0;
    const auto local = net::localEndpoint(*socket);
    return local ? net::portOf(*local) : 0;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        // One last look, since pred may have become true during the final sleep.
        if (std::chrono::steady_clock::now() > deadline) return pred();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<std::string> readLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> linesStartingWith(const fs::path& file, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : readLines(file)) {
        // Searching backwards from position 0 can only match at the start of the line.
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
}

OtherProcess::OtherProcess()
    : _child(startChildProcess(makeLaunchCommand(fakeRunnerPath(), {"--run", "hang"}))) {}

OtherProcess::~OtherProcess() {
    if (_child) {
        _child->terminate(1);
        _child->waitFor(3s);
    }
}

ProcessId OtherProcess::pid() const {
    return _child ? _child->pid() : 0;
}

LogCapture::LogCapture() {
    // The sink holds this object's address until the destructor restores the previous one, so
    // nested captures must end in reverse order.
    _previous = setLogSink([this](std::string_view line) {
        std::lock_guard lock(_mutex);
        _lines.emplace_back(line);
    });
}

LogCapture::~LogCapture() {
    setLogSink(std::move(_previous));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

bool LogCapture::contains(const std::string& part) const {
    std::lock_guard lock(_mutex);
    for (const std::string& line : _lines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

LinkClient::LinkClient(std::uint16_t port) : _socket(net::connectLoopback(port)) {}

bool LinkClient::sendRaw(const std::string& bytes) {
    return _socket && net::sendAll(*_socket, bytes);
}

std::optional<std::string> LinkClient::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines come first: after receiving "A\nB\nC", two calls return "A" and "B"
        // without reading, and "C" waits for its LF.
        if (const std::size_t lf = _buffer.find('\n'); lf != std::string::npos) {
            std::string line = _buffer.substr(0, lf);
            _buffer.erase(0, lf + 1);
            return line;
        }
        if (!_socket || std::chrono::steady_clock::now() > deadline) return std::nullopt;
        const net::NativeSocket handle = _socket->handle();
        // Short waits let the loop recheck the deadline while the peer is silent.
        if (!net::waitReadable({&handle, 1}, 20ms)[0]) continue;
        char chunk[4096];
        const long n = net::receiveSome(*_socket, chunk, sizeof chunk);
        if (n <= 0) {
            _socket.reset();
            continue;
        }
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Bytes read here are discarded, so fetch expected lines with readLine first. A client that never
// connected also yields true.
bool LinkClient::closedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (_socket && std::chrono::steady_clock::now() < deadline) {
        const net::NativeSocket handle = _socket->handle();
        if (!net::waitReadable({&handle, 1}, 20ms)[0]) continue;
        char chunk[256];
        if (net::receiveSome(*_socket, chunk, sizeof chunk) <= 0) _socket.reset();
    }
    return !_socket;
}

}  // namespace vantrel::watchdog::testing
