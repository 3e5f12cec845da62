#pragma once

// The watchdog's side of the line protocol spoken with the application on 127.0.0.1:31847:
// framing, message recognition, the saved UI state and the SET_STATE answer. Pure functions,
// no sockets, so every rule can be checked without a network.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::watchdog {

inline constexpr std::uint16_t kLinkPort = 31847;
// The watchdog names itself to the runner it starts (and so to the application inside) in this
// environment variable, in decimal: the application talks over the link only to the listener that
// belongs to that process.
inline constexpr const char* kWatchdogPidVariable = "VANTREL_WATCHDOG_PID";
// Tests give the link a port of their own in this variable, so that they pass while Vantrel runs on
// the same machine and two test runs go side by side: the watchdog listens there, and the application
// inside its runners, which inherit the variable, calls there. Without it the port is kLinkPort. The
// application still talks only to the listener that belongs to its watchdog's process, wherever that is.
inline constexpr const char* kLinkPortVariable = "VANTREL_LINK_PORT";
// A real message is well under 200 bytes; this only stops a peer that never sends LF.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

// What the watchdog remembers of the application between restarts (memory only).
struct SavedUiState {
    std::string page = "dashboard";
    std::int32_t tab = 0;
    std::int32_t winX = -1;  // -1: no window rectangle known yet
    std::int32_t winY = -1;
    std::int32_t winW = 1100;
    std::int32_t winH = 720;

    bool operator==(const SavedUiState&) const = default;
};

// Why the watchdog started the runner that is running now. The first start has none; a restart names
// what ended the runner before it: a crash (an abnormal exit), a hang (killed after its interface fell
// silent), a graphics reset (it ended while rebuilding its engine after the graphics device was lost)
// or a graphics-driver installation (it ended while the application's install flag was up).
enum class RestartCause { None, Crash, Hang, GraphicsReset, DriverInstall };

// The cause's word on the wire ("crash", "hang", "graphics-reset", "driver-install"); empty for None.
std::string_view restartCauseWord(RestartCause cause);

// Flags shared by the state server and the supervisor; written on one thread, read on the other.
struct WatchdogLinkState {
    std::atomic<bool> running{false};
    std::atomic<bool> closing{false};
    std::atomic<bool> uiReady{false};
    std::atomic<std::uint64_t> lastSeenMs{0};  // 0: no line yet in this cycle
};

// The port kLinkPortVariable's value names: one to five decimal digits, 1024 to 65535. Anything else
// (a system port, a sign, spaces) gives none, and the link keeps kLinkPort. The application reads the
// variable by the same rule.
std::optional<std::uint16_t> linkPortFromText(std::string_view text);

// Steady clock in whole milliseconds; never 0, so 0 can keep meaning "no line yet".
std::uint64_t monotonicMs();

enum class LinkMessage { UiReady, UiClosing, UpdateState, Other };

// Recognised by the quoted type name anywhere in the line, tested in the order
// "UI_READY", "UI_CLOSING", "UPDATE_STATE".
LinkMessage recognizeLine(std::string_view line);

// The integer after "key": (spaces allowed after the colon, optional '-', decimal digits that
// fit a signed 32-bit value); anything else gives fallback.
std::int32_t readIntField(std::string_view line, std::string_view key, std::int32_t fallback);

// The text value after "key":" with its JSON escapes decoded (UTF-8 out); empty text when the
// member is missing, unterminated or carries a broken escape.
std::string readStringField(std::string_view line, std::string_view key);

// Applies the field rules of an UPDATE_STATE line to state.
void applyUpdateState(SavedUiState& state, std::string_view line);

// The body of a JSON string (without the quotes) for text: quote, backslash and control
// characters escaped, invalid UTF-8 replaced by U+FFFD, so the result is always valid JSON.
std::string escapeJsonString(std::string_view text);

// {"type":"SET_STATE","page":...,"tab":...,"winX":...,"winY":...,"winW":...,"winH":...} + LF. After a
// restart a seventh member follows the six the application has always read, "restart" with the
// cause's word; a first start's line is unchanged.
std::string buildSetStateLine(const SavedUiState& state, RestartCause cause = RestartCause::None);

// Splits a byte stream into lines: LF ends a line, one CR before it is dropped, empty lines are
// skipped. A line longer than the cap (CR included) is dropped whole, reported once through
// onDrop when it crosses the cap; the stream goes on with the next line.
class LineFramer {
public:
    explicit LineFramer(std::size_t maxLineBytes = kMaxLineBytes) : _maxLineBytes(maxLineBytes) {}

    template <typename OnLine, typename OnDrop>
    void feed(std::string_view chunk, OnLine&& onLine, OnDrop&& onDrop);

    void reset() {
        _pending.clear();
        _discarding = false;
    }
    std::size_t buffered() const { return _pending.size(); }

private:
    template <typename OnLine>
    static void _emit(std::string_view line, OnLine& onLine) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) onLine(line);
    }

    std::string _pending;
    std::size_t _maxLineBytes;
    bool _discarding = false;
};

template <typename OnLine, typename OnDrop>
void LineFramer::feed(std::string_view chunk, OnLine&& onLine, OnDrop&& onDrop) {
    std::size_t pos = 0;
    while (pos < chunk.size()) {
        const std::size_t lf = chunk.find('\n', pos);
        const std::string_view piece =
            chunk.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        if (_discarding) {
            // The rest of an over-long line: thrown away up to its LF.
        } else if (_pending.size() + piece.size() > _maxLineBytes) {
            _pending.clear();
            _pending.shrink_to_fit();
            _discarding = true;
            onDrop(_maxLineBytes);
        } else if (lf != std::string_view::npos && _pending.empty()) {
            _emit(piece, onLine);  // whole line inside this chunk: no copy
        } else {
            _pending.append(piece);
        }
        if (lf == std::string_view::npos) return;
        if (_discarding) {
            _discarding = false;
        } else if (!_pending.empty()) {
            _emit(_pending, onLine);
            _pending.clear();
        }
        pos = lf + 1;
    }
}

}  // namespace vantrel::watchdog
