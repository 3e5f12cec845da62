#include "app/platform/device_watch.h"

#include <libudev.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

// Linux: a udev monitor on the "usb" subsystem, polled together with an event descriptor that the
// owner signals to end the worker.
namespace vantrel::devicewatch {

namespace {

void watchUdev(int stopFd, WorkerState& state) {
    udev* context = udev_new();
    if (!context) return;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", nullptr) >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {stopFd, POLLIN, 0}};
        while (true) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0) continue;  // interrupted by a signal
            if (fds[1].revents) break;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            if (!(fds[0].revents & POLLIN)) continue;
            udev_device* device = udev_monitor_receive_device(monitor);
            if (!device) continue;
            const char* action = udev_device_get_action(device);
            if (action) {
                if (const std::optional<Change> change = changeFromUdevAction(action)) state.onEvent(*change);
            }
            udev_device_unref(device);
        }
    }
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
}

class UdevWatcher final : public Watcher {
public:
    UdevWatcher(int stopFd, Reply reply, Clock clock) : _stopFd(stopFd) {
        _thread = std::thread([stopFd, reply = std::move(reply), clock = std::move(clock)]() mutable {
            pthread_setname_np(pthread_self(), "device-watch");
            WorkerState state(std::move(reply), std::move(clock));
            watchUdev(stopFd, state);
        });
    }
    ~UdevWatcher() override {
        stop();
        ::close(_stopFd);
    }
    void stop() override {
        if (!_thread.joinable()) return;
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
        return nullptr;
    }
}

}  // namespace vantrel::devicewatch
