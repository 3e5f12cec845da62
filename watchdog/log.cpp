#include "watchdog/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vantrel::watchdog {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

}  // namespace

void logLine(std::string_view text) {
    std::string line;
    line.reserve(kLogPrefix.size() + text.size() + 1);
    line.append(kLogPrefix).append(text).push_back('\n');
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

}  // namespace vantrel::watchdog
