#pragma once

// Tells its owner that a USB device was plugged in, unplugged, or that the device tree changed, so the
// owner can scan again. A worker on a thread of its own ("device-watch") that talks to its owner only
// through the reply channel, one short message per change ("arrival", "removal", "change"), quick
// repeats dropped.
//
// Qt-free. Windows: a hidden window registered for USB device-interface notices, its own message loop,
// ended by WM_QUIT. Linux: a udev monitor on the "usb" subsystem. A watcher that cannot start (no
// window, no udev) ends at once and sends nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::devicewatch {

enum class Change { Arrival, Removal, Change };

// "arrival", "removal", "change".
const char* typeOf(Change change);
// WM_DEVICECHANGE's event code: DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVNODES_CHANGED; none
// for every other code.
std::optional<Change> changeFromWindowsEvent(std::uintptr_t eventCode);
// A udev action: "add", "remove", "change"; none for the others ("bind", "unbind", "move"…).
std::optional<Change> changeFromUdevAction(std::string_view action);

// Milliseconds since the Unix epoch.
std::int64_t nowMs();

// A message goes out when its kind differs from the last one sent, or when more than 1000 ms have
// passed since the last one sent (not since the last event seen): a steady stream of one kind every
// 600 ms gives one message every 1200 ms.
class RepeatRule {
public:
    bool admit(Change change, std::int64_t nowMs);

private:
    std::optional<Change> _lastKind;
    std::int64_t _lastMs = 0;
};

// The reply channel: called on the worker's thread with the message's "type".
using Reply = std::function<void(const std::string& type)>;
using Clock = std::function<std::int64_t()>;

// One running worker. Ending it (stop() or the destructor) makes its thread leave its loop, release
// its resources and end; the owner must stop listening first and expect nothing afterwards.
class Watcher {
public:
    virtual ~Watcher() = default;
    virtual void stop() = 0;
};

// Starts a worker on its own thread; none when the thread itself cannot be made. A worker whose window
// or monitor cannot be had runs to its end at once, silently.
std::unique_ptr<Watcher> startWatcher(Reply reply, Clock clock = nowMs);

// The worker's body, run on the thread the watcher made: state reset, the rule applied to every event.
// Shared by both platforms.
class WorkerState {
public:
    WorkerState(Reply reply, Clock clock) : _reply(std::move(reply)), _clock(std::move(clock)) {}
    void onEvent(Change change) {
        if (_rule.admit(change, _clock())) _reply(typeOf(change));
    }

private:
    Reply _reply;
    Clock _clock;
    RepeatRule _rule;
};

}  // namespace vantrel::devicewatch
