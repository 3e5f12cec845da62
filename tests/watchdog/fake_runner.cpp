// Stands in for vantrel_launcher in the watchdog's tests and benchmark: it plays the application
// side of the link from a small script given on its command line.
//
//   --port N --log FILE --counter FILE --flag FILE --run "step;step;..." [--run ...]
//
// The n-th start (counted in --counter) plays the n-th --run script, the last one once they
// run out. Steps: connect, ready, send:<line>, heartbeat, closing, disconnect, flag, raise:<file>,
// lower:<file> (another flag file beside the --flag one), checkflag, sleep:<ms>, waitfile:<path>,
// hang, crash, exit:<code>. Every start and reply is logged.
// It ends by itself after a minute at the latest.

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "watchdog/net.h"

namespace {

namespace fs = std::filesystem;
namespace net = vantrel::watchdog::net;

struct Options {
    std::uint16_t port = 0;
    fs::path log;
    fs::path counter;
    fs::path flag;
    std::vector<std::string> runs;
    std::vector<std::string> all;
};

Options gOptions;

long long monotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void logLine(const std::string& text) {
    if (gOptions.log.empty()) return;
    std::ofstream out(gOptions.log, std::ios::app | std::ios::binary);
    out << text << '\n';
}

[[noreturn]] void finish(int code) {
    std::fflush(nullptr);
    std::exit(code);
}

[[noreturn]] void crash() {
    logLine("crash us=" + std::to_string(monotonicUs()));
#ifdef _WIN32
    // The exit code of an access violation, without waking a debugger.
    ::TerminateProcess(::GetCurrentProcess(), 0xC0000005);
#else
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
#endif
    std::abort();
}

int nextRunIndex() {
    int index = 0;
    if (!gOptions.counter.empty()) {
        std::ifstream in(gOptions.counter);
        in >> index;
        std::ofstream(gOptions.counter, std::ios::trunc) << index + 1;
    }
    return index;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::optional<net::Socket> gLink;

void send(const std::string& line) {
    if (gLink) net::sendAll(*gLink, line + "\n");
}

std::string readLine(std::chrono::milliseconds timeout) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char c = 0;
    while (gLink && std::chrono::steady_clock::now() < deadline) {
        const net::NativeSocket handle = gLink->handle();
        if (!net::waitReadable({&handle, 1}, std::chrono::milliseconds(50))[0]) continue;
        if (net::receiveSome(*gLink, &c, 1) <= 0) break;
        if (c == '\n') return line;
        line.push_back(c);
    }
    return "(no reply) " + line;
}

void runStep(const std::string& step) {
    const std::size_t colon = step.find(':');
    const std::string name = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    if (name == "connect") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(gLink = net::connectLoopback(gOptions.port)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        logLine(gLink ? "connected" : "connect failed");
    } else if (name == "ready") {
        send(R"({"type":"UI_READY"})");
        logLine("got " + readLine(std::chrono::seconds(5)));
    } else if (name == "send") {
        send(value);
    } else if (name == "heartbeat") {
        send(R"({"type":"HEARTBEAT"})");
    } else if (name == "closing") {
        send(R"({"type":"UI_CLOSING"})");
    } else if (name == "disconnect") {
        gLink.reset();
    } else if (name == "flag") {
        fs::create_directories(gOptions.flag.parent_path());
        std::ofstream(gOptions.flag, std::ios::binary) << "1";
    } else if (name == "raise") {
        // Another flag beside the quit flag, named by its file name (device_loss.flag, ...).
        fs::create_directories(gOptions.flag.parent_path());
        std::ofstream(gOptions.flag.parent_path() / value, std::ios::binary) << "1";
    } else if (name == "lower") {
        std::error_code error;
        fs::remove(gOptions.flag.parent_path() / value, error);
    } else if (name == "checkflag") {
        logLine(fs::exists(gOptions.flag) ? "flag present" : "flag absent");
    } else if (name == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else if (name == "waitfile") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(value)) {
            if (std::chrono::steady_clock::now() > deadline) finish(99);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else if (name == "hang") {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (name == "crash") {
        crash();
    } else if (name == "exit") {
        finish(std::atoi(value.c_str()));
    } else {
        logLine("unknown step " + step);
        finish(98);
    }
}

}  // namespace

int runnerMain(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        gOptions.all.push_back(arg);
        const bool hasValue = i + 1 < argc;
        if (arg == "--port" && hasValue) {
            gOptions.port = static_cast<std::uint16_t>(std::atoi(argv[++i].c_str()));
        } else if (arg == "--log" && hasValue) {
            gOptions.log = argv[++i];
        } else if (arg == "--counter" && hasValue) {
            gOptions.counter = argv[++i];
        } else if (arg == "--flag" && hasValue) {
            gOptions.flag = argv[++i];
        } else if (arg == "--run" && hasValue) {
            gOptions.runs.push_back(argv[++i]);
        } else {
            continue;
        }
        gOptions.all.push_back(argv[i]);
    }
    // Never outlive a test run, whatever happens to the watchdog that started it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::_Exit(97);
    }).detach();
    net::SocketLibrary library;
    const int run = nextRunIndex();
    std::string joined;
    for (const std::string& arg : gOptions.all) joined += (joined.empty() ? "" : "|") + arg;
    logLine("start " + std::to_string(run) + " us=" + std::to_string(monotonicUs()) + " args=" + joined);
    if (gOptions.runs.empty()) finish(0);
    const std::string& script = gOptions.runs[std::min<std::size_t>(run, gOptions.runs.size() - 1)];
    for (const std::string& step : split(script, ';')) {
        if (!step.empty()) runStep(step);
    }
    finish(0);
}

#ifdef _WIN32
// Wide arguments, so that text outside the ANSI code page arrives intact (as UTF-8).
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    return runnerMain(args);
}
#else
int main(int argc, char** argv) {
    return runnerMain(std::vector<std::string>(argv, argv + argc));
}
#endif
