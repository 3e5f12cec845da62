// A stand-in for the outside speed-test tool, for tests and the benchmark only (never installed). It
// measures for real against the loopback server whose "127.0.0.1:<port>" the environment variable
// VANTREL_SPEEDTEST_STANDIN_SERVER names, and prints what it measured as the tool's JSON lines:
// "testStart", "ping", "download" and "upload" progress (bandwidth in bytes/s, elapsed in ms), then
// "result". Every figure is of bytes the receiving side has read: an upload's come from the server's
// own count. A connection that fails or is cut ends it with a "log" line and exit code 2.
//   VANTREL_SPEEDTEST_STANDIN_PHASE_MS  length of each transfer phase (default 3000)
//   VANTREL_SPEEDTEST_STANDIN_PINGS     round trips of the ping phase (default 20)
// It takes the tool's arguments and ignores them.
#include "tests/support/speedtest_standin/loopback_speed_server.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 128 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    return text;
}

void print(Json line) {
    Json out = Json::object();
    out["type"] = line["type"];
    out["timestamp"] = timestamp();
    for (auto it = line.begin(); it != line.end(); ++it)
        if (it.key() != "type") out[it.key()] = it.value();
    std::printf("%s\n", out.dump().c_str());
    std::fflush(stdout);
}

long envNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    return std::strtol(text, nullptr, 10);
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Connection {
public:
    // `noDelay` for round trips of small messages; transfers keep TCP's default, as bulk senders
    // (and the reference tools the benchmark compares with) do.
    Connection(const std::string& host, int port, bool noDelay = false) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) throw Failure("no socket");
        const int one = 1;
        if (noDelay) ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A safety net for a server that never answers: the app ends the tool long before.
        timeval limit{120, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(port));
        if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) throw Failure("bad server address");
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw Failure("cannot connect to the server");
    }
    ~Connection() { ::close(_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void send(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t sent = ::send(_fd, data, size, MSG_NOSIGNAL);
            if (sent <= 0) throw Failure("connection cut while sending");
            data += sent;
            size -= std::size_t(sent);
        }
    }
    void send(const std::string& text) { send(text.data(), text.size()); }
    ssize_t receive(char* buffer, std::size_t size) { return ::recv(_fd, buffer, size, 0); }
    // The server's answers are single lines with nothing after them. `spin`: wait for the answer by
    // polling instead of sleeping in the kernel, as latency tools do, so the measured round trip is
    // the network's and not the time the scheduler takes to wake the tool up.
    std::string line(bool spin = false) {
        const auto giveUp = Clock::now() + std::chrono::seconds(120);
        while (true) {
            const std::size_t end = _pending.find('\n');
            if (end != std::string::npos) {
                std::string text = _pending.substr(0, end);
                _pending.erase(0, end + 1);
                return text;
            }
            char buffer[256];
            const ssize_t got = ::recv(_fd, buffer, sizeof buffer, spin ? MSG_DONTWAIT : 0);
            if (got < 0 && spin && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < giveUp)
                continue;
            if (got <= 0) throw Failure("connection cut while waiting for an answer");
            _pending.append(buffer, std::size_t(got));
        }
    }
    // A whole line when one has already arrived, without waiting for one.
    std::optional<std::string> lineIfArrived() {
        while (_pending.find('\n') == std::string::npos) {
            char buffer[256];
            const ssize_t got = ::recv(_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
            if (got <= 0) throw Failure("connection cut while waiting for an answer");
            _pending.append(buffer, std::size_t(got));
        }
        return line();
    }
    void shutdownSending() { ::shutdown(_fd, SHUT_WR); }

private:
    int _fd = -1;
    std::string _pending;
};

struct Transfer {
    double bandwidth = 0;  // bytes per second
    std::uint64_t bytes = 0;
    double elapsedMs = 0;
};

Json transferJson(const Transfer& t, double progress) {
    Json j = Json::object();
    j["bandwidth"] = std::llround(t.bandwidth);
    j["bytes"] = t.bytes;
    j["elapsed"] = std::llround(t.elapsedMs);
    if (progress >= 0) j["progress"] = progress;
    return j;
}

struct Ping {
    double latency = 0;
    double jitter = 0;
    double low = 0;
    double high = 0;
};

Ping measurePing(const std::string& host, int port, int count) {
    Connection connection(host, port, true);
    std::vector<double> rtts;
    Ping ping;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        connection.send("PING\n");
        if (connection.line(true) != "PONG") throw Failure("unexpected answer to a ping");
        rtts.push_back(msSince(start));
        double sum = 0;
        for (const double r : rtts) sum += r;
        ping.latency = sum / double(rtts.size());
        double jitter = 0;
        for (std::size_t k = 1; k < rtts.size(); ++k) jitter += std::abs(rtts[k] - rtts[k - 1]);
        ping.jitter = rtts.size() > 1 ? jitter / double(rtts.size() - 1) : 0;
        ping.low = *std::min_element(rtts.begin(), rtts.end());
        ping.high = *std::max_element(rtts.begin(), rtts.end());
        Json line = {
            {"type", "ping"},
            {"ping",
             {{"jitter", ping.jitter}, {"latency", ping.latency}, {"progress", double(i + 1) / count}}}};
        print(line);
    }
    return ping;
}

Transfer download(const std::string& host, int port, double phaseMs) {
    Connection connection(host, port);
    connection.send("DOWNLOAD\n");
    std::vector<char> buffer(kBlock);
    Transfer t;
    const auto start = Clock::now();
    auto nextReport = start + kProgressEvery;
    while (true) {
        const ssize_t got = connection.receive(buffer.data(), buffer.size());
        if (got <= 0) throw Failure("connection cut during the download");
        t.bytes += std::uint64_t(got);
        t.elapsedMs = msSince(start);
        t.bandwidth = t.elapsedMs > 0 ? double(t.bytes) * 1000.0 / t.elapsedMs : 0;
        if (Clock::now() >= nextReport) {
            print(
                {{"type", "download"}, {"download", transferJson(t, std::min(1.0, t.elapsedMs / phaseMs))}});
            nextReport += kProgressEvery;
        }
        if (t.elapsedMs >= phaseMs) return t;
    }
}

// The server's count of an upload's bytes: "RECEIVING <bytes> <microseconds>" while they come,
// "RECEIVED <bytes>" once they have all arrived.
struct UploadCount {
    bool final = false;
    std::uint64_t bytes = 0;
    double elapsedMs = 0;
};

UploadCount parseUploadCount(const std::string& answer) {
    unsigned long long bytes = 0;
    unsigned long long micros = 0;
    char tail = 0;
    if (std::sscanf(answer.c_str(), "RECEIVING %llu %llu%c", &bytes, &micros, &tail) == 2)
        return {false, bytes, double(micros) / 1000.0};
    if (std::sscanf(answer.c_str(), "RECEIVED %llu%c", &bytes, &tail) == 1) return {true, bytes, 0};
    throw Failure("unexpected answer to the upload");
}

Transfer upload(const std::string& host, int port, double phaseMs) {
    Connection connection(host, port);
    connection.send("UPLOAD\n");
    const std::vector<char> block(kBlock, 'u');
    Transfer t;
    const auto start = Clock::now();
    auto nextReport = start + kProgressEvery;
    while (msSince(start) < phaseMs) {
        connection.send(block.data(), block.size());
        if (Clock::now() < nextReport) continue;
        // The live figure is what the server has read, as it counts it: the bytes handed to this
        // socket run ahead of it by what the two sockets' buffers hold (megabytes on a loopback).
        std::optional<UploadCount> latest;
        while (const std::optional<std::string> answer = connection.lineIfArrived()) {
            latest = parseUploadCount(*answer);
            if (latest->final) throw Failure("upload ended early by the server");
        }
        if (latest && latest->elapsedMs > 0) {
            t.bytes = latest->bytes;
            t.elapsedMs = latest->elapsedMs;
            t.bandwidth = double(t.bytes) * 1000.0 / t.elapsedMs;
            print({{"type", "upload"}, {"upload", transferJson(t, std::min(1.0, t.elapsedMs / phaseMs))}});
        }
        // From now, not from the missed report times: a send that waited long yields one line, not a burst.
        nextReport = Clock::now() + kProgressEvery;
    }
    connection.shutdownSending();
    UploadCount total;
    while (!total.final) total = parseUploadCount(connection.line());
    // Until the last byte has arrived and been counted: the data still in the buffers when sending
    // stopped is in the figure, and so is the time it took to get there.
    t.elapsedMs = msSince(start);
    t.bytes = total.bytes;
    t.bandwidth = double(t.bytes) * 1000.0 / t.elapsedMs;
    return t;
}

}  // namespace

int main(int, char**) {
    const char* server = std::getenv(vantrel::testing::LoopbackSpeedServer::kAddressVariable);
    const std::string address = server ? server : "";
    const std::size_t colon = address.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : address.substr(0, colon);
    const int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
    const double phaseMs = double(envNumber("VANTREL_SPEEDTEST_STANDIN_PHASE_MS", 3000));
    const int pings = int(std::max(1L, envNumber("VANTREL_SPEEDTEST_STANDIN_PINGS", 20)));
    // Only the loopback: the stand-in never measures against another address.
    if (host != "127.0.0.1" || port <= 0) {
        print({{"type", "log"}, {"level", "error"}, {"message", "no loopback server given"}});
        return 3;
    }
    const Json serverJson = {{"id", 1},
                             {"host", host},
                             {"port", port},
                             {"name", "Vantrel loopback"},
                             {"location", "Localhost"},
                             {"country", "Loopback"},
                             {"ip", host}};
    try {
        print({{"type", "testStart"},
               {"isp", "Loopback"},
               {"interface", {{"internalIp", host}, {"name", "lo"}, {"externalIp", host}}},
               {"server", serverJson}});
        const Ping ping = measurePing(host, port, pings);
        const Transfer down = download(host, port, phaseMs);
        const Transfer up = upload(host, port, phaseMs);
        print({{"type", "result"},
               {"ping",
                {{"jitter", ping.jitter}, {"latency", ping.latency}, {"low", ping.low}, {"high", ping.high}}},
               {"download", transferJson(down, -1)},
               {"upload", transferJson(up, -1)},
               {"packetLoss", 0},
               {"isp", "Loopback"},
               {"interface", {{"internalIp", host}, {"name", "lo"}, {"isVpn", false}, {"externalIp", host}}},
               {"server", serverJson},
               {"result", {{"id", "standin"}, {"url", ""}, {"persisted", false}}}});
    } catch (const Failure& e) {
        print({{"type", "log"}, {"level", "error"}, {"message", e.what()}});
        return 2;
    } catch (const std::exception& e) {
        print({{"type", "log"}, {"level", "error"}, {"message", e.what()}});
        return 2;
    }
    return 0;
}
