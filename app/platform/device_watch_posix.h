#pragma once

// The Linux worker's wait, apart from udev so that a test can drive it with a poll of its own.
// Linux only; Qt-free.

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>

namespace vantrel::devicewatch {

struct WaitLoop {
    // ::poll, or a stand-in.
    std::function<int(pollfd* fds, nfds_t count, int timeoutMs)> poll;
    // Where the one line about a poll that keeps failing goes (stderr by default).
    std::function<void(const std::string& line)> log;
    // A poll that fails for another reason than a signal, or a source said readable (or in error) that
    // then gives nothing, is tried again after a pause that doubles from `firstPause`; after
    // `failuresBeforeGivingUp` such tries in a row the worker ends. A descriptor that went bad never
    // heals, a source at its end stays readable for ever, and a shortage of memory that lasts this long
    // is no passing one: retrying at full speed would only burn a core.
    std::chrono::milliseconds firstPause{50};
    int failuresBeforeGivingUp = 6;

    static WaitLoop live();
};

enum class WaitEnd {
    Stopped,       // the owner signalled the stop descriptor
    SourceClosed,  // the source hung up or is no descriptor any more, or kept giving nothing; logged once
    PollFailed,    // poll kept failing; logged once
};

// Waits on `sourceFd` and `stopFd` together and calls `onReadable` whenever the source has data or an
// error to report (reading takes a socket's error away: a netlink socket's overrun is one, and passes),
// until one of the ends above. `onReadable` says whether it took a message.
WaitEnd runWaitLoop(int sourceFd, int stopFd, const std::function<bool()>& onReadable, const WaitLoop& loop);

}  // namespace vantrel::devicewatch
