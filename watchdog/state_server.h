#pragma once

// The link's server: one TCP listener on 127.0.0.1, one served client (the application inside
// the runner this watchdog started), the saved UI state it hands back, and the flags the
// supervisor reads. Runs on its own thread (runStateServer).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watchdog/link_protocol.h"
#include "watchdog/log.h"
#include "watchdog/net.h"
#include "watchdog/process_id.h"

namespace vantrel::watchdog {

struct LinkServerOptions {
    std::uint16_t port = kLinkPort;  // 0: any free port (tests)
    // How often the loop wakes to look at `running`; also bounds how long stopping takes.
    std::chrono::milliseconds pollInterval{500};
    std::size_t maxLineBytes = kMaxLineBytes;
    // Connections whose owner the system could not name yet wait here for their first bytes.
    std::size_t maxPendingConnections = 4;
    // While another program holds the port: how often to try again, and to say so again.
    std::chrono::milliseconds listenRetry{2000};
    std::chrono::milliseconds listenWarningInterval{60000};
    // Refused connections are logged at most once per interval, with their count.
    std::chrono::milliseconds refusalLogInterval{1000};
};

class StateServer {
public:
    explicit StateServer(LinkServerOptions options = {});
    ~StateServer();
    StateServer(const StateServer&) = delete;
    StateServer& operator=(const StateServer&) = delete;

    WatchdogLinkState& link() { return _link; }
    SavedUiState savedState() const;
    // What the SET_STATE answers tell the runner started next: why it was started.
    void setRestartCause(RestartCause cause);

    // Body of the server thread: sets the listener up, then serves while link().running holds.
    // A port held by another program is tried again every listenRetry, with a warning, for as long as
    // the watchdog runs: the application talks only to its own watchdog, so a stranger on the port
    // gets nothing, but the runner is not watched for hangs until the link listens.
    // Returns 0 after an orderly stop, 1 when the listener never came up.
    int runStateServer();

    // Completes with true once the server listens at its first try, false when that try failed (the
    // server keeps trying; port() tells when it listens).
    std::shared_future<bool> setUpResult() const { return _setUpFuture; }
    std::uint16_t port() const { return _port.load(); }

    // Names the runner whose connections are served. start() launches the runner and returns
    // its process id (none when the start failed); a connection that arrives meanwhile waits for
    // the name instead of being refused.
    std::optional<ProcessId> publishRunner(const std::function<std::optional<ProcessId>()>& start);
    // No runner: every connection is refused, and the runner's connection still being served is heard
    // no more (its lines would otherwise count for the next runner).
    void clearRunner();

    // Acts on one received line (no CR or LF, never empty).
    void handleLine(std::string_view line);
    std::string buildSetStateLine() const;

    // Waits until no client connection is being served (after the runner ended: its socket
    // closed and every line it sent handled), up to timeout. True when none is left.
    bool waitUntilNoClient(std::chrono::milliseconds timeout);

private:
    struct Connection {
        net::Socket socket;
        net::Endpoint peer;
        net::Endpoint local;
    };

    // The verdict, and for a runner the count of ended runners it was given under.
    net::PeerVerdict _verify(const Connection& connection, std::uint64_t* era = nullptr);
    void _accept(const net::Socket& listener);
    void _adopt(Connection connection, std::uint64_t era, std::string_view firstBytes);
    void _refuse(const Connection& connection);
    void _logRefusals(std::uint64_t count);
    bool _waitForListener(net::SocketLibrary& library, std::optional<net::Socket>& listener);
    void _readClient();
    void _readPending(std::size_t index);
    void _endClient();
    void _feed(std::string_view bytes);
    // The served client's bytes: acted on while it belongs to the current runner, else it is ended.
    void _feedFromRunner(std::string_view bytes);
    void _closeAll();

    LinkServerOptions _options;
    WatchdogLinkState _link;
    std::atomic<std::uint16_t> _port{0};
    std::promise<bool> _setUp;
    std::shared_future<bool> _setUpFuture;

    mutable std::mutex _stateMutex;  // guards _state and _restartCause
    SavedUiState _state;
    RestartCause _restartCause = RestartCause::None;

    std::mutex _socketMutex;  // guards _client
    std::condition_variable _clientGone;
    net::Socket _client;

    // Guards _runner and _endedRunners; held while the served client's lines are acted on, so that
    // once clearRunner returns none of the ended runner's lines can touch the link state any more.
    std::mutex _runnerMutex;
    std::optional<ProcessId> _runner;
    std::uint64_t _endedRunners = 0;

    // Owned by the server thread only.
    std::uint64_t _clientEra = 0;  // _endedRunners when the served client was adopted
    LineFramer _framer;
    std::vector<Connection> _pending;
    std::vector<char> _readBuffer;
    LogThrottle _refusals;
    std::uint16_t _lastRefusedPort = 0;
};

}  // namespace vantrel::watchdog
