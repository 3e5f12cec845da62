/*
 * Runs a thread that waits on a udev monitor and on a stop descriptor, and reports USB changes
 * through the shared worker state. The owner's stop writes to that descriptor and joins the
 * thread; the descriptor is closed only afterwards. The wait itself knows nothing of udev: it gets
 * two descriptors and a callback that says whether a message was taken, and it handles retries,
 * pauses and the reasons to end.
 */
#include "app/platform/device_watch_posix.h"
#include "app/platform/device_watch.h"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// Linux: a udev monitor on the "usb" subsystem, polled together with an event descriptor that the
// owner signals to end the worker.
namespace vantrel::devicewatch {

WaitLoop WaitLoop::live() {
    WaitLoop loop;
    loop.poll = [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); };
    loop.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return loop;
}

WaitEnd runWaitLoop(int sourceFd, int stopFd, const std::function<bool()>& onReadable, const WaitLoop& loop) {
    pollfd fds[2] = {{sourceFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A limit of zero or less counts as 1: the first failure then ends the wait.
    const int limit = std::max(1, loop.failuresBeforeGivingUp);
    int failures = 0;
    auto pause = loop.firstPause;
    // One more try that went wrong in a row: false once they are too many; else the pause before the
    // next, on the stop descriptor alone so the owner's stop still ends it at once (a poll that cannot
    // even do that leaves a plain sleep, bounded by the pause). `stopped` tells the stop came.
    const auto pauseAfterFailure = [&](const std::string& what, bool& stopped) {
        // With the defaults, five failures are followed by pauses of 50, 100, 200, 400 and 800 ms,
        // and the sixth in a row gives up without a pause.
        if (++failures >= limit) {
            if (loop.log)
                loop.log("[DeviceWatch] " + what + " " + std::to_string(failures) +
                         " times in a row; device changes are no longer watched");
            return false;
        }
        pollfd stop = {stopFd, POLLIN, 0};
        const int paused = loop.poll(&stop, 1, int(pause.count()));
        if (paused > 0 && stop.revents) stopped = true;
        if (paused < 0 && errno != EINTR) std::this_thread::sleep_for(pause);
        pause *= 2;
        return true;
    };
    while (true) {
        const int ready = loop.poll(fds, 2, -1);
        bool stopped = false;
        if (ready < 0) {
            // Copied at once, since building the message may change errno.
            const int error = errno;
            if (error == EINTR) continue;  // a signal, not a failure
            if (!pauseAfterFailure(std::string("poll failed (") + std::strerror(error) + ")", stopped))
                return WaitEnd::PollFailed;
            if (stopped) return WaitEnd::Stopped;
            continue;
        }
        // Checked before the source, so a steady flow of events cannot hold up the owner's stop.
        if (fds[1].revents) return WaitEnd::Stopped;
        if (fds[0].revents & (POLLHUP | POLLNVAL)) {
            if (loop.log) loop.log("[DeviceWatch] the source closed; device changes are no longer watched");
            return WaitEnd::SourceClosed;
        }
        if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
        // Only a message really taken starts the count and the pause over; a poll that merely
        // succeeds does not, or a source that stays readable but empty would be retried for ever.
        if (onReadable()) {
            failures = 0;
            pause = loop.firstPause;
            continue;
        }
        if (!pauseAfterFailure("the source gave nothing", stopped)) return WaitEnd::SourceClosed;
        if (stopped) return WaitEnd::Stopped;
    }
}

namespace {

void watchUdev(int stopFd, WorkerState& state) {
    udev* context = udev_new();
    if (!context) return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    // The filter goes in before receiving is enabled, so no event of another subsystem gets
    // queued.
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
        const auto receive = [monitor, &state] {
            udev_device* device = udev_monitor_receive_device(monitor);
            if (!device) return false;
            const char* action = udev_device_get_action(device);
            if (action) {
                // An action without a kind, such as "bind", is not reported but still counts as a
                // message taken, so it does not add to the failures.
                if (const std::optional<Change> change = changeFromUdevAction(action)) state.onEvent(*change);
            }
            udev_device_unref(device);
            return true;
        };
        runWaitLoop(udev_monitor_get_fd(monitor), stopFd, receive, WaitLoop::live());
    }
    // Released only after the wait has returned, because the polled descriptor belongs to the
    // monitor.
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
}

class UdevWatcher final : public Watcher {
public:
    UdevWatcher(int stopFd, Reply reply, Clock clock) : _stopFd(stopFd) {
        // The thread gets its own copy of the descriptor number and owns the callbacks, so it
        // never touches the watcher object.
        _thread = std::thread([stopFd, reply = std::move(reply), clock = std::move(clock)]() mutable {
            pthread_setname_np(pthread_self(), "device-watch");
            WorkerState state(std::move(reply), std::move(clock));
            watchUdev(stopFd, state);
        });
    }
    ~UdevWatcher() override {
        // Joins the worker first, so the descriptor is not closed while it is still being polled.
        stop();
        ::close(_stopFd);
    }
    void stop() override {
        // Makes a second stop, such as the destructor's after an explicit one, do nothing. It must
        // not be called from inside the reply: that runs on the worker, and a thread cannot join
        // itself.
        if (!_thread.joinable()) return;
        // An eventfd takes an 8-byte integer. The worker never reads it back, so the descriptor
        // stays readable and the stop is seen whether it comes during a pause or the main wait.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(_stopFd, &one, sizeof one);
        _thread.join();
    }

private:
    int _stopFd;
    std::thread _thread;
};

}  // namespace

std::unique_ptr<Watcher> startWatcher(Reply reply, Clock clock) {
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) return nullptr;
    try {
        return std::make_unique<UdevWatcher>(stopFd, std::move(reply), std::move(clock));
    } catch (const std::exception&) {
        ::close(stopFd);
        // The thread could not be made: the watcher's destructor does not run when its constructor
        // throws, so the descriptor is closed here.
        return nullptr;
    }
}

}  // namespace vantrel::devicewatch
