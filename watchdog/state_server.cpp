/*
 * Serves the link from a single thread: that thread accepts connections, checks whether their
 * owner is the current runner, cuts the received bytes into lines and acts on each line. A
 * connection whose owner is still unknown waits in a pending list and is judged again when it
 * first sends. Other threads start, name and clear runners, read the flags and wait for the client
 * to go. Three mutexes separate the runner's identity, the saved state and the client socket; line
 * handling takes the latter two while already holding the runner's, so that order must be kept. A
 * runner is published before its connections count, and cleared once its end has been awaited.
 */
#include "watchdog/state_server.h"

#include <algorithm>
#include <string>
#include <thread>

#include "watchdog/log.h"

namespace vantrel::watchdog {
namespace {

// Bytes taken by one receive; longer input simply stays in the socket for the next pass of the
// loop.
constexpr std::size_t kReadChunk = 4096;

}  // namespace

StateServer::StateServer(LinkServerOptions options)
    : _options(options),
      _setUpFuture(_setUp.get_future().share()),
      _framer(options.maxLineBytes),
      _readBuffer(kReadChunk),
      _refusals(options.refusalLogInterval) {}

StateServer::~StateServer() = default;

SavedUiState StateServer::savedState() const {
    std::lock_guard lock(_stateMutex);
    return _state;
}

void StateServer::setRestartCause(RestartCause cause) {
    std::lock_guard lock(_stateMutex);
    _restartCause = cause;
}

// The namespace must be spelled out in the call, because this member hides the free function of
// the same name.
std::string StateServer::buildSetStateLine() const {
    std::lock_guard lock(_stateMutex);
    return watchdog::buildSetStateLine(_state, _restartCause);
}

// The lock is held for the whole of start(), so a verdict asked for meanwhile blocks until the
// process id is stored. start() must therefore not call back into anything that takes
// _runnerMutex.
std::optional<ProcessId> StateServer::publishRunner(const std::function<std::optional<ProcessId>()>& start) {
    std::lock_guard lock(_runnerMutex);
    _runner = start();
    return _runner;
}

void StateServer::clearRunner() {
    std::lock_guard lock(_runnerMutex);
    _runner.reset();
    // Outdates the served client without touching its socket: one adopted at count 0 no longer
    // matches once this makes it 1, and the server thread ends it at its next bytes.
    ++_endedRunners;
}

void StateServer::handleLine(std::string_view line) {
    // Stored before the line is recognized, so even an unknown message counts as a sign of life.
    _link.lastSeenMs.store(monotonicMs());
    switch (recognizeLine(line)) {
        case LinkMessage::UiReady: {
            _link.uiReady.store(true);
            // Built under the state lock, sent under the socket lock: never both at once.
            const std::string reply = buildSetStateLine();
            std::lock_guard lock(_socketMutex);
            if (_client.valid()) net::sendAll(_client, reply);
            break;
        }
        case LinkMessage::UiClosing:
            _link.closing.store(true);
            break;
        case LinkMessage::UpdateState: {
            std::lock_guard lock(_stateMutex);
            applyUpdateState(_state, line);
            break;
        }
        case LinkMessage::Other:
            break;
    }
}

bool StateServer::waitUntilNoClient(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_socketMutex);
    // The wait gives up _socketMutex while it sleeps, which lets the server thread close the
    // client. With no client it returns true at once.
    return _clientGone.wait_for(lock, timeout, [this] { return !_client.valid(); });
}

// Returns false only when the watchdog stops; failed attempts, including a socket library that is
// not ready, just lead to another round.
bool StateServer::_waitForListener(net::SocketLibrary& library, std::optional<net::Socket>& listener) {
    const std::string where = "127.0.0.1:" + std::to_string(_options.port);
    LogThrottle warnings(_options.listenWarningInterval);
    while (_link.running.load()) {
        if (const auto tries = warnings.note(monotonicMs())) {
            logLine("watchdog: the link could not listen on " + where +
                    (*tries > 1 ? " (" + std::to_string(*tries) + " attempts since the last warning)" : "") +
                    "; another program may hold the port. The interface is not watched for hangs and gets "
                    "no saved state until the link listens; trying again");
        }
        // Sleeps in short slices so that the end of the watchdog is not held up.
        const auto until = std::chrono::steady_clock::now() + _options.listenRetry;
        while (_link.running.load() && std::chrono::steady_clock::now() < until) {
            // With the default 500 ms poll interval a slice is 100 ms, so a stop is seen after
            // about that long instead of the full 2000 ms retry pause.
            std::this_thread::sleep_for(std::min(_options.pollInterval, std::chrono::milliseconds(100)));
        }
        if (!_link.running.load()) break;
        if (library.ok()) listener = net::listenLoopback(_options.port, 1);
        if (listener) {
            logLine("watchdog: the link listens on " + where + " now");
            return true;
        }
    }
    return false;
}

int StateServer::runStateServer() {
    net::SocketLibrary library;
    std::optional<net::Socket> listener;
    if (library.ok()) listener = net::listenLoopback(_options.port, 1);
    // The port is known before anyone is told the server is set up.
    if (listener) {
        if (const auto local = net::localEndpoint(*listener)) _port.store(net::portOf(*local));
    }
    // A promise takes one value only, so this function can run once per server. The first result
    // is reported even on failure, which keeps those waiting on it from being held through the
    // retries.
    _setUp.set_value(listener.has_value());
    if (!listener) {
        if (!_waitForListener(library, listener)) return 1;
        if (const auto local = net::localEndpoint(*listener)) _port.store(net::portOf(*local));
    }

    // Slot 0 is the listener, slot 1 the client if there is one, and the pending connections
    // follow. The results come back in the same order.
    std::vector<net::NativeSocket> watched;
    while (_link.running.load()) {
        watched.clear();
        watched.push_back(listener->handle());
        bool hasClient = false;
        {
            // Needed only to look at the socket. The handle stays good during the wait below
            // because this same thread is the one that replaces or closes the client.
            std::lock_guard lock(_socketMutex);
            if (_client.valid()) {
                watched.push_back(_client.handle());
                hasClient = true;
            }
        }
        for (const Connection& c : _pending) watched.push_back(c.socket.handle());

        const std::vector<bool> ready = net::waitReadable(watched, _options.pollInterval);
        if (!_link.running.load()) break;
        // Done on every wake-up, so a held-back count gets logged even if no further connection is
        // refused.
        if (const auto held = _refusals.flush(monotonicMs())) _logRefusals(*held);
        std::size_t index = 1;
        // The index moves on only when a client was watched: pending results then start at 2,
        // otherwise at 1.
        if (hasClient && ready[index++]) _readClient();
        // Pending connections were appended last; walk them from the back so removals keep indices.
        for (std::size_t i = _pending.size(); i-- > 0;) {
            if (ready[index + i]) _readPending(i);
        }
        // Accepting comes last because it can append to or evict from the pending list, which
        // would no longer match the results gathered above.
        if (ready[0]) _accept(*listener);
    }
    _closeAll();
    listener->close();
    return 0;
}

net::PeerVerdict StateServer::_verify(const Connection& connection, std::uint64_t* era) {
    std::lock_guard lock(_runnerMutex);
    // Read under the same lock as the verdict, so a runner cleared right afterwards leaves the
    // caller with an outdated count that later gives the connection away.
    if (era) *era = _endedRunners;
    if (!_runner) return net::PeerVerdict::Stranger;
    return net::checkPeer(connection.peer, connection.local, *_runner);
}

void StateServer::_accept(const net::Socket& listener) {
    Connection connection;
    auto socket = net::acceptConnection(listener, connection.peer);
    if (!socket) return;
    connection.socket = std::move(*socket);
    if (const auto local = net::localEndpoint(connection.socket)) connection.local = *local;
    std::uint64_t era = 0;
    switch (_verify(connection, &era)) {
        case net::PeerVerdict::Runner:
            _adopt(std::move(connection), era, {});
            break;
        case net::PeerVerdict::Stranger:
            _refuse(connection);
            break;
        case net::PeerVerdict::Unknown:
            // When the list is full the oldest entry gives way: with the default limit of 4, a
            // fifth unknown connection pushes out the first.
            if (_pending.size() >= _options.maxPendingConnections) {
                _refuse(_pending.front());
                _pending.erase(_pending.begin());
            }
            _pending.push_back(std::move(connection));
            break;
    }
}

void StateServer::_readPending(std::size_t index) {
    Connection connection = std::move(_pending[index]);
    // Taken off the list before anything is decided, so each way out of this function either hands
    // the connection over or closes it.
    _pending.erase(_pending.begin() + static_cast<std::ptrdiff_t>(index));
    const long n = net::receiveSome(connection.socket, _readBuffer.data(), _readBuffer.size());
    if (n <= 0) return;  // gone before saying anything: nothing to act on
    // The owner is known once the peer has sent; still unknown now means it cannot be trusted.
    std::uint64_t era = 0;
    if (_verify(connection, &era) == net::PeerVerdict::Runner) {
        // These bytes have already left the socket, so they travel along; otherwise the runner's
        // first line would be lost.
        _adopt(std::move(connection), era, std::string_view(_readBuffer.data(), static_cast<std::size_t>(n)));
    } else {
        _refuse(connection);
    }
}

void StateServer::_adopt(Connection connection, std::uint64_t era, std::string_view firstBytes) {
    {
        std::lock_guard lock(_socketMutex);
        // A new connection of the runner replaces the one being served.
        _client = std::move(connection.socket);
    }
    _clientEra = era;
    // Drops a half-received line of the previous client, which would otherwise be joined to the
    // new client's first bytes.
    _framer.reset();
    if (!firstBytes.empty()) _feedFromRunner(firstBytes);
}

void StateServer::_refuse(const Connection& connection) {
    // The socket closes with the Connection that owns it.
    _lastRefusedPort = net::portOf(connection.peer);
    if (const auto count = _refusals.note(monotonicMs())) _logRefusals(*count);
}

void StateServer::_logRefusals(std::uint64_t count) {
    if (count == 1) {
        logLine("watchdog: refused a link connection from port " + std::to_string(_lastRefusedPort) +
                ": it does not belong to the runner started by this watchdog");
    } else {
        logLine("watchdog: refused " + std::to_string(count) + " link connections (the last from port " +
                std::to_string(_lastRefusedPort) +
                "): they do not belong to the runner started by this watchdog");
    }
}

void StateServer::_readClient() {
    long n = 0;
    {
        std::lock_guard lock(_socketMutex);
        n = net::receiveSome(_client, _readBuffer.data(), _readBuffer.size());
    }
    // An orderly close and a failed receive are treated alike. The socket lock is already released
    // here, as it must be: _endClient takes it again, and so does the answer to a ready message.
    if (n <= 0) {
        _endClient();
        return;
    }
    _feedFromRunner(std::string_view(_readBuffer.data(), static_cast<std::size_t>(n)));
}

void StateServer::_feedFromRunner(std::string_view bytes) {
    {
        // The supervisor judges an ended runner, then resets the link state for the next one, only
        // after clearRunner: a line of the old runner read late (a loaded machine can keep this thread
        // waiting longer than the supervisor waits for it) must not land in the next runner's state,
        // where a stale UI_CLOSING would turn that runner's hang into a quit.
        std::lock_guard lock(_runnerMutex);
        // For example, a client adopted at count 2 is heard while the count is 2; after
        // clearRunner makes it 3, its bytes are discarded and the connection ends.
        if (_clientEra == _endedRunners) {
            _feed(bytes);
            return;
        }
    }
    _endClient();
}

void StateServer::_feed(std::string_view bytes) {
    // One receive may carry several lines or only part of one. An overlong line is logged and
    // dropped, and the connection goes on.
    _framer.feed(
        bytes, [this](std::string_view line) { handleLine(line); },
        [](std::size_t limit) {
            logLine("watchdog: dropped a link line longer than " + std::to_string(limit) + " bytes");
        });
}

void StateServer::_endClient() {
    {
        std::lock_guard lock(_socketMutex);
        _client.close();
    }
    _framer.reset();
    // Wakes waitUntilNoClient after the lock is released. Replacing a client in _adopt does not
    // notify, since one is still being served.
    _clientGone.notify_all();
}

void StateServer::_closeAll() {
    _pending.clear();
    // Runs even without a client, so a thread waiting for the client to go is woken at shutdown
    // too.
    _endClient();
}

}  // namespace vantrel::watchdog
