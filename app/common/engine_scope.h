#pragma once

#include <functional>
#include <optional>

namespace vantrel {

// State that the process keeps on behalf of the running engine, put back when that engine ends, so the
// engine rebuilt after a graphics-device loss starts like a fresh process. The engine holds an
// EngineScope for its whole life; each piece of such state registers its own reset the moment it is set,
// so nobody keeps a list of them by hand.
//
// Prefer an object that the engine owns and passes by reference. This is for state behind a static
// interface that callers reach without an engine at hand (a service's static operations, a flag read
// by the crash hooks). UI thread only.
class EngineScope {
public:
    // Opens a scope. Scopes may overlap (a test's second engine): the resets run when the last one ends.
    EngineScope();
    // Closing the last open scope runs every reset registered until then, the newest first.
    ~EngineScope();
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

    // Runs `reset` when the engine ends; once per `owner` (a later call for the same owner is ignored
    // until that reset has run). Registered while no engine runs (tests, tools), it waits for the next
    // engine's end, so no state is left behind for the engine after that.
    static void atEnd(const void* owner, std::function<void()> reset);
    // How many scopes are open (engines alive).
    static int openCount();
};

// A value that lives from its first use until the engine's end.
//     EngineScoped<QStringList> gRecent;   ...   gRecent.get() << text;
template <typename T>
class EngineScoped {
public:
    // The value for the running engine, made on first use.
    T& get() {
        if (!_value) {
            _value.emplace();
            EngineScope::atEnd(this, [this] { _value.reset(); });
        }
        return *_value;
    }
    bool has() const { return _value.has_value(); }
    // Drops the value now, as the engine's end would.
    void reset() { _value.reset(); }

private:
    std::optional<T> _value;
};

}  // namespace vantrel
