/*
 * Reads and writes the JSON lines of the link without a full JSON parser. Incoming lines are
 * searched for quoted names, and the fields found are merged into the saved UI state, where a
 * missing or unusable field leaves the old value. Outgoing SET_STATE lines are assembled from that
 * state, with the page text escaped again. Apart from the clock, each function depends on its
 * arguments alone.
 */
#include "watchdog/link_protocol.h"

#include <chrono>
#include <limits>

namespace vantrel::watchdog {
namespace {

// The quotes belong to the search text, so a key does not match the end of a longer one. The tail
// fixes the kind of value: a colon for numbers, a colon and an opening quote for text.
std::string quotedKey(std::string_view key, std::string_view tail) {
    std::string needle;
    needle.reserve(key.size() + 2 + tail.size());
    needle.push_back('"');
    needle.append(key);
    needle.push_back('"');
    needle.append(tail);
    return needle;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly four hex digits, so "00e9" gives 0xE9. On failure out may hold a partial value, so
// use it only after true.
bool readHex4(std::string_view text, std::size_t pos, std::uint32_t& out) {
    if (pos + 4 > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0) return false;
        out = out * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
}

// Expects a code point up to 0x10FFFF that is no surrogate; the callers replace lone surrogates
// first. For example, U+00E9 becomes the bytes C3 A9.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::uint32_t kReplacementChar = 0xFFFD;

// Length of the valid UTF-8 sequence starting at text[pos], or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, which is why two-byte sequences need no overlong
    // check below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (pos + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendInt(std::string& out, std::int32_t value) {
    out.append(std::to_string(value));
}

}  // namespace

std::uint64_t monotonicMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 1;
}

LinkMessage recognizeLine(std::string_view line) {
    if (line.find("\"UI_READY\"") != std::string_view::npos) return LinkMessage::UiReady;
    if (line.find("\"UI_CLOSING\"") != std::string_view::npos) return LinkMessage::UiClosing;
    if (line.find("\"UPDATE_STATE\"") != std::string_view::npos) return LinkMessage::UpdateState;
    return LinkMessage::Other;
}

std::int32_t readIntField(std::string_view line, std::string_view key, std::int32_t fallback) {
    const std::string needle = quotedKey(key, ":");
    std::size_t pos = line.find(needle);
    if (pos == std::string_view::npos) return fallback;
    pos += needle.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    bool negative = false;
    if (pos < line.size() && line[pos] == '-') {
        negative = true;
        ++pos;
    }
    // One more than the largest int32, because the digits are read before the sign is applied:
    // 2147483648 is valid after a minus and gives the fallback without one.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    std::size_t digits = 0;
    bool overflow = false;
    for (; pos < line.size() && line[pos] >= '0' && line[pos] <= '9'; ++pos, ++digits) {
        // After an overflow the digits are still skipped but no longer added, so the 64-bit value
        // cannot overflow however long the number is.
        if (!overflow) {
            value = value * 10 + (line[pos] - '0');
            overflow = value > kLimit;
        }
    }
    if (digits == 0 || overflow) return fallback;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return fallback;
    }
    return static_cast<std::int32_t>(value);
}

std::string readStringField(std::string_view line, std::string_view key) {
    const std::string needle = quotedKey(key, ":\"");
    std::size_t pos = line.find(needle);
    if (pos == std::string_view::npos) return {};
    pos += needle.size();
    std::string out;
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == '"') return out;
        if (c != '\\') {
            // Bytes outside escapes are copied unchecked; escapeJsonString deals with invalid
            // UTF-8 when the text is sent back.
            out.push_back(c);
            ++pos;
            continue;
        }
        // A lone backslash at the end of the line is a broken escape, and the text read so far is
        // discarded.
        if (pos + 1 >= line.size()) return {};
        const char e = line[pos + 1];
        pos += 2;
        switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!readHex4(line, pos, cp)) return {};
                pos += 4;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (pos + 1 < line.size() && line[pos] == '\\' && line[pos + 1] == 'u' &&
                        readHex4(line, pos + 2, low) && low >= 0xDC00 && low <= 0xDFFF) {
                        // Consumes the whole second escape: backslash, u and four digits.
                        pos += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // Only the high half is replaced; whatever follows has not been consumed
                        // and is decoded on its own.
                        cp = kReplacementChar;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = kReplacementChar;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                return {};
        }
    }
    return {};  // no closing quote
}

void applyUpdateState(SavedUiState& state, std::string_view line) {
    // Window positions may be negative, for instance on a monitor left of the main one, so neither
    // -1 nor 0 can stand for a missing field.
    constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min();
    const std::string page = readStringField(line, "page");
    // The fallback -2 keeps a missing tab apart from an explicit -1. With no tab the page is still
    // taken; with -1 both the saved page and the saved tab stay.
    const std::int32_t tab = readIntField(line, "tab", -2);
    if (!page.empty() && tab != -1) state.page = page;
    if (tab >= 0) state.tab = tab;
    if (const std::int32_t x = readIntField(line, "winX", kNoPosition); x != kNoPosition) state.winX = x;
    if (const std::int32_t y = readIntField(line, "winY", kNoPosition); y != kNoPosition) state.winY = y;
    // Zero or negative sizes are ignored, so 0 can double as the fallback for a missing field.
    if (const std::int32_t w = readIntField(line, "winW", 0); w > 0) state.winW = w;
    if (const std::int32_t h = readIntField(line, "winH", 0); h > 0) state.winH = h;
}

std::string escapeJsonString(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceLength(text, pos);
            if (length == 0) {
                // Replaces one byte and tries again at the next, so valid text after the damage
                // survives. E2 82 followed by "a" gives two replacement characters and then the
                // "a".
                appendUtf8(out, kReplacementChar);
                ++pos;
            } else {
                out.append(text.substr(pos, length));
                pos += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                if (c < 0x20) {
                    out.append("\\u00");
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0x0F]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++pos;
    }
    return out;
}

std::optional<std::uint16_t> linkPortFromText(std::string_view text) {
    // Five digits at most keep the sum at 99999 or less, so it cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5) return std::nullopt;
    std::uint32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (port < 1024 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

std::string_view restartCauseWord(RestartCause cause) {
    switch (cause) {
        case RestartCause::None:
            return {};
        case RestartCause::Crash:
            return "crash";
        case RestartCause::Hang:
            return "hang";
        case RestartCause::GraphicsReset:
            return "graphics-reset";
        case RestartCause::DriverInstall:
            return "driver-install";
    }
    // Reached only by a value outside the enum; like None, it adds no restart member.
    return {};
}

std::string buildSetStateLine(const SavedUiState& state, RestartCause cause) {
    std::string line;
    // A starting size only; the string grows if the numbers need more room.
    line.reserve(96 + state.page.size());
    line.append(R"({"type":"SET_STATE","page":")");
    // The page came from the application and may hold quotes or control characters. Escaping them
    // also keeps a line feed in it from ending the line early.
    line.append(escapeJsonString(state.page));
    line.append(R"(","tab":)");
    appendInt(line, state.tab);
    line.append(R"(,"winX":)");
    appendInt(line, state.winX);
    line.append(R"(,"winY":)");
    appendInt(line, state.winY);
    line.append(R"(,"winW":)");
    appendInt(line, state.winW);
    line.append(R"(,"winH":)");
    appendInt(line, state.winH);
    // The word goes in unescaped because restartCauseWord returns only fixed plain words. A crash
    // adds ,"restart":"crash" before the closing brace.
    if (const std::string_view word = restartCauseWord(cause); !word.empty()) {
        line.append(R"(,"restart":")");
        line.append(word);
        line.push_back('"');
    }
    line.append("}\n");
    return line;
}

}  // namespace vantrel::watchdog
