#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrel::testing {

// How the loopback server below behaves.
struct LoopbackBehaviour {
    enum class Mode {
        Normal,
        Slow,    // transfers move at most `bytesPerSecond` each way
        Cut,     // a download connection is closed after `cutAfterBytes` bytes
        Silent,  // connections are accepted and never answered
    };
    Mode mode = Mode::Normal;
    std::uint64_t bytesPerSecond = 0;
    std::uint64_t cutAfterBytes = 0;
};

// The server the stand-in speed-test tool measures against: TCP on 127.0.0.1 and a free port, one
// thread per connection, never any other address. Lines it understands on a connection:
//   "PING\n"      answered "PONG\n" at once (repeat on the same connection);
//   "DOWNLOAD\n"  answered with data, block after block, until the client closes;
//   "UPLOAD\n"    followed by data from the client until it shuts its side; while the data comes,
//                 "RECEIVING <bytes> <microseconds>\n" every 50 ms with the count of data bytes read
//                 so far and the time since "UPLOAD" was read, and at the end "RECEIVED <bytes>\n"
//                 with the count of all data bytes that arrived.
// The test decides how it behaves: at full speed, slowed down, cutting a transfer, or silent.
// Linux only (POSIX sockets): the stand-in tool it serves is a Linux program.
class LoopbackSpeedServer {
public:
    // The environment variable the stand-in reads the server's "127.0.0.1:<port>" from.
    static constexpr const char* kAddressVariable = "VANTREL_SPEEDTEST_STANDIN_SERVER";

    using Behaviour = LoopbackBehaviour;

    explicit LoopbackSpeedServer(Behaviour behaviour = {});
    ~LoopbackSpeedServer();
    LoopbackSpeedServer(const LoopbackSpeedServer&) = delete;
    LoopbackSpeedServer& operator=(const LoopbackSpeedServer&) = delete;

    int port() const;
    std::string address() const;  // "127.0.0.1:<port>"
    // Connections served so far.
    int connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel::testing
