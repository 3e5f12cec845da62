/*
 * Checks the text side of the link with tables of sample lines: recognising a message, reading
 * single fields, applying an UPDATE_STATE line to the saved state, building the SET_STATE line,
 * and cutting a byte stream into lines. A table is a case struct, a fixture typed on it, a TEST_P
 * body that runs the functions under test, and an INSTANTIATE list that supplies the rows.
 * Expected values are written out as literal text, so a change in the wire format shows up here as
 * a mismatch. The tests share no state, since bodies build their own SavedUiState or LineFramer,
 * and they may run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "watchdog/link_protocol.h"

namespace vantrel::watchdog {
namespace {

// ---- message recognition -------------------------------------------------------------------

struct RecognitionCase {
    // Becomes the last part of the test's name through the lambda in the INSTANTIATE list.
    // GoogleTest accepts just letters, digits and underscores there, and a name may not repeat
    // within one list.
    const char* name;
    std::string line;
    LinkMessage expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. Without it a failing case would be printed as a dump of the struct's
// raw bytes.
void PrintTo(const RecognitionCase& c, std::ostream* os) {
    *os << c.name;
}

class RecognizeLineTest : public ::testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognizeLineTest, FindsTheQuotedTypeNameInOrder) {
    EXPECT_EQ(recognizeLine(GetParam().line), GetParam().expected);
}

// The two "Wins" rows fix the search order: a quoted UI_READY beats UI_CLOSING, which beats
// UPDATE_STATE, wherever they stand in the line. The name is thus looked for in the whole line,
// not as the value of "type": {"type":"UI_CLOSING","x":"UI_READY"} counts as UiReady. The quotes
// belong to the match, so a bare UI_READY gives Other, as does a well-formed type such as
// HEARTBEAT that has no entry of its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecognizeLineTest,
    ::testing::Values(RecognitionCase{"Ready", R"({"type":"UI_READY"})", LinkMessage::UiReady},
                      RecognitionCase{"Closing", R"({"type":"UI_CLOSING"})", LinkMessage::UiClosing},
                      RecognitionCase{"Update", R"({"type":"UPDATE_STATE","page":"boost","tab":3})",
                                      LinkMessage::UpdateState},
                      RecognitionCase{"Heartbeat", R"({"type":"HEARTBEAT"})", LinkMessage::Other},
                      RecognitionCase{"ReadyWinsOverClosing", R"({"type":"UI_CLOSING","x":"UI_READY"})",
                                      LinkMessage::UiReady},
                      RecognitionCase{"ClosingWinsOverUpdate", R"({"type":"UPDATE_STATE","x":"UI_CLOSING"})",
                                      LinkMessage::UiClosing},
                      RecognitionCase{"UnquotedNameIsNotAMessage", R"({"type":UI_READY})",
                                      LinkMessage::Other},
                      RecognitionCase{"NotJsonAtAll", "UI_READY", LinkMessage::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- field readers ---------------------------------------------------------------------------

struct IntFieldCase {
    const char* name;
    std::string line;
    // Either the number read or -2, the fallback the test body passes in.
    std::int32_t expected;
};

void PrintTo(const IntFieldCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadIntFieldTest : public ::testing::TestWithParam<IntFieldCase> {};

TEST_P(ReadIntFieldTest, ReadsTabOrFallsBack) {
    // The fallback is -2 because -1 is a genuine value in the table; with -1 as fallback the
    // Negative row would also pass if nothing had been read.
    EXPECT_EQ(readIntField(GetParam().line, "tab", -2), GetParam().expected);
}

// Out-of-range numbers fall back rather than clamp or wrap: 2147483647 is read, 2147483648 gives
// -2. Reading stops at the first character that is no digit, so 3.9 gives 3, but at least one
// digit is needed, so a lone minus gives -2. The key is matched with both quotes, which is why
// "mytab":5 is passed over and "tab":6 found. The minimum is spelled -2147483647 - 1 because C++
// reads the literal before negating it, and 2147483648 does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(Tab, ReadIntFieldTest,
                         ::testing::Values(IntFieldCase{"Plain", R"({"tab":12})", 12},
                                           IntFieldCase{"Negative", R"({"tab":-1})", -1},
                                           IntFieldCase{"SpacesAfterColon", R"({"tab":   7})", 7},
                                           IntFieldCase{"DecimalPointEndsNumber", R"({"tab":3.9})", 3},
                                           IntFieldCase{"Missing", R"({"page":"x"})", -2},
                                           IntFieldCase{"QuotedNumber", R"({"tab":"7"})", -2},
                                           IntFieldCase{"PlusSign", R"({"tab":+7})", -2},
                                           IntFieldCase{"LoneMinus", R"({"tab":-})", -2},
                                           IntFieldCase{"Max", R"({"tab":2147483647})", 2147483647},
                                           IntFieldCase{"Min", R"({"tab":-2147483648})", -2147483647 - 1},
                                           IntFieldCase{"AboveRange", R"({"tab":2147483648})", -2},
                                           IntFieldCase{"BelowRange", R"({"tab":-2147483649})", -2},
                                           IntFieldCase{"FarTooManyDigits",
                                                        R"({"tab":99999999999999999999999})", -2},
                                           IntFieldCase{"KeyMustBeQuoted", R"({tab:5})", -2},
                                           IntFieldCase{"OtherKeyEndingInTab", R"({"mytab":5,"tab":6})", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same values and rule as the application's side of the link (IpcService::linkPort).
struct LinkPortCase {
    const char* name;
    const char* text;
    // An empty optional means the text is refused; there is no separate error value for the
    // different reasons.
    std::optional<std::uint16_t> port;
};

void PrintTo(const LinkPortCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkPortTest : public ::testing::TestWithParam<LinkPortCase> {};

TEST_P(LinkPortTest, TakesOnlyAPlainUserPort) {
    EXPECT_EQ(linkPortFromText(GetParam().text), GetParam().port);
}

// The accepted range is 1024 to 65535, tested at both ends and at 65536 just above. The form of
// the text counts as well as its value: "+40123", " 40123" and "0040123" would each parse to the
// valid port 40123, yet all three are refused.
INSTANTIATE_TEST_SUITE_P(
    Values, LinkPortTest,
    ::testing::Values(LinkPortCase{"UserPort", "40123", 40123}, LinkPortCase{"Lowest", "1024", 1024},
                      LinkPortCase{"Highest", "65535", 65535}, LinkPortCase{"Empty", "", std::nullopt},
                      LinkPortCase{"SystemPort", "80", std::nullopt}, LinkPortCase{"Zero", "0", std::nullopt},
                      LinkPortCase{"TooLarge", "65536", std::nullopt},
                      LinkPortCase{"Signed", "+40123", std::nullopt},
                      LinkPortCase{"Spaced", " 40123", std::nullopt},
                      LinkPortCase{"TrailingText", "40123x", std::nullopt},
                      LinkPortCase{"TooLong", "0040123", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct StringFieldCase {
    const char* name;
    std::string line;
    // Empty stands for three outcomes alike: the field is missing, its value is malformed, or it
    // really is "". Callers of readStringField cannot tell them apart.
    std::string expected;
};

void PrintTo(const StringFieldCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadStringFieldTest : public ::testing::TestWithParam<StringFieldCase> {};

TEST_P(ReadStringFieldTest, ReadsPageOrEmpty) {
    EXPECT_EQ(readStringField(GetParam().line, "page"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Page, ReadStringFieldTest,
    ::testing::Values(StringFieldCase{"Plain", R"({"page":"boost"})", "boost"},
                      StringFieldCase{"Empty", R"({"page":""})", ""},
                      StringFieldCase{"Missing", R"({"tab":1})", ""},
                      StringFieldCase{"SpaceBeforeValueIsNotAccepted", R"({"page": "boost"})", ""},
                      StringFieldCase{"Unterminated", R"({"page":"boo)", ""},
                      StringFieldCase{"EscapedQuoteAndBackslash", R"({"page":"a\"b\\c"})", "a\"b\\c"},
                      StringFieldCase{"ControlEscapes", R"({"page":"a\nb\tc\/d"})", "a\nb\tc/d"},
                      StringFieldCase{"UnicodeEscape", R"({"page":"r\u00e9glages"})", "r\xC3\xA9glages"},
                      StringFieldCase{"SurrogatePair", R"({"page":"\ud83c\udfae"})", "\xF0\x9F\x8E\xAE"},
                      StringFieldCase{"LoneSurrogate", R"({"page":"\ud83c!"})", "\xEF\xBF\xBD!"},
                      StringFieldCase{"RawUtf8KeptAsIs", "{\"page\":\"r\xC3\xA9glages\"}", "r\xC3\xA9glages"},
                      StringFieldCase{"BadEscape", R"({"page":"a\qb"})", ""},
                      StringFieldCase{"ShortUnicodeEscape", R"({"page":"\u12"})", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- UPDATE_STATE field rules ---------------------------------------------------------------

struct UpdateCase {
    const char* name;
    std::string line;
    SavedUiState expected;
};

void PrintTo(const UpdateCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds an expected state by position: page, tab, x, y, width, height. The last five are plain
// integers of one type, so swapping two of them still compiles and shows up just as a failing
// comparison.
SavedUiState state(std::string page, std::int32_t tab, std::int32_t x, std::int32_t y, std::int32_t w,
                   std::int32_t h) {
    return SavedUiState{std::move(page), tab, x, y, w, h};
}

class ApplyUpdateStateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(ApplyUpdateStateTest, FromTheInitialState) {
    // Starts from the default state, so a field the line must not touch is expected to keep its
    // default: page "dashboard", tab 0, position -1/-1, size 1100 by 720.
    SavedUiState saved;
    applyUpdateState(saved, GetParam().line);
    EXPECT_EQ(saved, GetParam().expected);
}

// A tab of -1 marks a window report: position and size are taken while page and tab stay, even if
// the line names another page. A tab that is missing or unreadable is different, for then the page
// is still stored: "boost" with tab "7" gives page boost, tab 0. Fields are judged one by one, so
// an empty page does not stop tab 5 from being saved. Negative positions such as -8 are valid, but
// the lowest 32-bit integer is ignored, as are sizes of zero or less.
INSTANTIATE_TEST_SUITE_P(
    Rules, ApplyUpdateStateTest,
    ::testing::Values(
        UpdateCase{"BoostTab", R"({"type":"UPDATE_STATE","page":"boost","tab":12})",
                   state("boost", 12, -1, -1, 1100, 720)},
        UpdateCase{
            "WindowReportKeepsPageAndTab",
            R"({"type":"UPDATE_STATE","page":"dashboard","tab":-1,"winX":-8,"winY":0,"winW":1280,"winH":720})",
            state("dashboard", 0, -8, 0, 1280, 720)},
        UpdateCase{
            "WindowReportOfAnotherPageKeepsPage",
            R"({"type":"UPDATE_STATE","page":"boost","tab":-1,"winX":5,"winY":6,"winW":900,"winH":600})",
            state("dashboard", 0, 5, 6, 900, 600)},
        UpdateCase{"PageWithoutTabStoresPage", R"({"type":"UPDATE_STATE","page":"settings"})",
                   state("settings", 0, -1, -1, 1100, 720)},
        UpdateCase{"EmptyPageStoresOnlyTab", R"({"type":"UPDATE_STATE","page":"","tab":5})",
                   state("dashboard", 5, -1, -1, 1100, 720)},
        UpdateCase{"TabAsTextIgnored", R"({"type":"UPDATE_STATE","page":"boost","tab":"7"})",
                   state("boost", 0, -1, -1, 1100, 720)},
        UpdateCase{"TabWithSpace", R"({"type":"UPDATE_STATE","page":"boost","tab": 7})",
                   state("boost", 7, -1, -1, 1100, 720)},
        UpdateCase{"TabWithDecimals", R"({"type":"UPDATE_STATE","page":"boost","tab":3.9})",
                   state("boost", 3, -1, -1, 1100, 720)},
        UpdateCase{"TabBeyondRange", R"({"type":"UPDATE_STATE","page":"boost","tab":4294967296})",
                   state("boost", 0, -1, -1, 1100, 720)},
        UpdateCase{"NonPositiveSizeIgnored", R"({"type":"UPDATE_STATE","tab":-1,"winW":0,"winH":-5})",
                   state("dashboard", 0, -1, -1, 1100, 720)},
        UpdateCase{"MinimumIntPositionIgnored",
                   R"({"type":"UPDATE_STATE","tab":-1,"winX":-2147483648,"winY":-2147483648})",
                   state("dashboard", 0, -1, -1, 1100, 720)},
        UpdateCase{"PageWithQuoteStoredDecoded", R"({"type":"UPDATE_STATE","page":"a\"b","tab":1})",
                   state("a\"b", 1, -1, -1, 1100, 720)},
        UpdateCase{"NothingUsable", R"({"type":"UPDATE_STATE"})", state("dashboard", 0, -1, -1, 1100, 720)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- SET_STATE --------------------------------------------------------------------------------

TEST(SetStateLine, InitialStateIsTheDocumentedLine) {
    // The closing line feed is part of the result, because the receiver splits the stream on it; a
    // line without one would stay in the receiver's buffer.
    EXPECT_EQ(
        buildSetStateLine(SavedUiState{}),
        "{\"type\":\"SET_STATE\",\"page\":\"dashboard\",\"tab\":0,\"winX\":-1,\"winY\":-1,\"winW\":1100,"
        "\"winH\":720}\n");
}

// All six values differ from the defaults and from each other, so a swapped or forgotten member
// cannot go unnoticed. The y of -2147483647 is one above the value that applyUpdateState ignores,
// hence the lowest position that can be saved.
TEST(SetStateLine, CarriesEverySavedValueInOrder) {
    EXPECT_EQ(buildSetStateLine(state("boost", 12, -8, -2147483647, 1920, 1080)),
              "{\"type\":\"SET_STATE\",\"page\":\"boost\",\"tab\":12,\"winX\":-8,\"winY\":-2147483647,"
              "\"winW\":1920,\"winH\":1080}\n");
}

// After a restart the line names its cause after the six members the application has always read,
// in the same order; a first start's line stays exactly the documented one.
struct CauseCase {
    const char* name;
    RestartCause cause;
    // Raw JSON placed between the winH value and the closing brace. It has to bring its own
    // leading comma; empty means the line ends right after winH.
    const char* tail;
};

void PrintTo(const CauseCase& c, std::ostream* os) {
    *os << c.name;
}

class SetStateCauseTest : public ::testing::TestWithParam<CauseCase> {};

TEST_P(SetStateCauseTest, FollowsTheSixMembers) {
    EXPECT_EQ(buildSetStateLine(state("boost", 13, 5, 6, 1200, 800), GetParam().cause),
              std::string(
                  "{\"type\":\"SET_STATE\",\"page\":\"boost\",\"tab\":13,\"winX\":5,\"winY\":6,\"winW\":1200,"
                  "\"winH\":800") +
                  GetParam().tail + "}\n");
}

// The cause is sent as a word, not as the enum's number, so these spellings are part of the
// protocol: the application sees "graphics-reset", and changing a word here means changing its
// reader too.
INSTANTIATE_TEST_SUITE_P(Causes, SetStateCauseTest,
                         ::testing::Values(CauseCase{"FirstStart", RestartCause::None, ""},
                                           CauseCase{"Crash", RestartCause::Crash, R"(,"restart":"crash")"},
                                           CauseCase{"Hang", RestartCause::Hang, R"(,"restart":"hang")"},
                                           CauseCase{"GraphicsReset", RestartCause::GraphicsReset,
                                                     R"(,"restart":"graphics-reset")"},
                                           CauseCase{"DriverInstall", RestartCause::DriverInstall,
                                                     R"(,"restart":"driver-install")"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EscapeCase {
    const char* name;
    std::string page;
    // The page as it must stand between the quotes on the wire, with escapes already applied.
    std::string escaped;
    // False for pages whose bad bytes get replaced: what is read back then differs from what was
    // put in, so the round trip is not compared.
    bool validUtf8 = true;
};

void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class SetStateEscapingTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SetStateEscapingTest, PageIsAValidJsonString) {
    const std::string line = buildSetStateLine(state(GetParam().page, 0, -1, -1, 1100, 720));
    EXPECT_EQ(line, "{\"type\":\"SET_STATE\",\"page\":\"" + GetParam().escaped +
                        "\",\"tab\":0,\"winX\":-1,\"winY\":-1,\"winW\":1100,\"winH\":720}\n");
    // And the application reads the page back unchanged (unless it was not UTF-8 to begin with).
    if (GetParam().validUtf8) {
        // Feeds the built line to the project's own reader, which proves that escaping and
        // unescaping are inverse: a"b goes out as a\"b and comes back as a"b.
        EXPECT_EQ(readStringField(line, "page"), GetParam().page);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SetStateEscapingTest,
    ::testing::Values(EscapeCase{"Quote", "a\"b", R"(a\"b)"}, EscapeCase{"Backslash", "a\\b", R"(a\\b)"},
                      EscapeCase{"NewlineAndTab", "a\nb\tc", R"(a\nb\tc)"},
                      EscapeCase{"OtherControl", std::string("a\x01z"), R"(a\u0001z)"},
                      EscapeCase{"Utf8Unchanged", "r\xC3\xA9glages", "r\xC3\xA9glages"},
                      EscapeCase{"InvalidUtf8Replaced",
                                 "a\xFF"
                                 "b",
                                 "a\xEF\xBF\xBD"
                                 "b",
                                 false},
                      EscapeCase{"TruncatedUtf8Replaced", "a\xC3", "a\xEF\xBF\xBD", false},
                      EscapeCase{"FakeMemberInjection", R"(x","tab":99,"z":")",
                                 R"(x\",\"tab\":99,\"z\":\")"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- framing ----------------------------------------------------------------------------------

struct FramingCase {
    const char* name;
    // Each entry is passed to feed() in a call of its own, the way separate socket reads would
    // deliver it.
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    // Number of overlong lines reported, not of bytes or chunks discarded.
    int drops = 0;
    std::size_t cap = kMaxLineBytes;
};

void PrintTo(const FramingCase& c, std::ostream* os) {
    *os << c.name;
}

class LineFramerTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(LineFramerTest, YieldsCompleteNonEmptyLines) {
    // One framer serves all chunks of a case, since the unfinished tail of one chunk has to be
    // carried into the next.
    LineFramer framer(GetParam().cap);
    std::vector<std::string> lines;
    int drops = 0;
    for (const std::string& chunk : GetParam().chunks) {
        // The callback gets a string_view, which owns nothing, so the text is copied into a
        // std::string before the callback returns. The size handed to the drop callback is
        // ignored; just the number of calls counts.
        framer.feed(
            chunk, [&](std::string_view line) { lines.emplace_back(line); }, [&](std::size_t) { ++drops; });
    }
    EXPECT_EQ(lines, GetParam().lines);
    EXPECT_EQ(drops, GetParam().drops);
}

// With a cap of 8 a line of 8 characters is kept and one of 9 is dropped. An overlong line is
// reported once, however many chunks it spans: "12345" and "6789" make 9, then "abcdef" and "gh"
// are discarded up to the line feed, and "ok" is delivered again. The report does not wait for the
// line feed, as the last row shows. One CR directly before the LF is removed, even when the two
// arrive in different chunks, and a line left empty by that is skipped.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineFramerTest,
    ::testing::Values(
        FramingCase{"OneLine", {"abc\n"}, {"abc"}}, FramingCase{"CrDropped", {"abc\r\n"}, {"abc"}},
        FramingCase{"OnlyOneCrDropped", {"abc\r\r\n"}, {"abc\r"}},
        FramingCase{"CrInsideKept", {"a\rb\n"}, {"a\rb"}},
        FramingCase{"EmptyLinesSkipped", {"\n\r\n\nabc\n\n"}, {"abc"}}, FramingCase{"NoLfYet", {"abc"}, {}},
        FramingCase{
            "SplitAcrossChunks", {"{\"type\":\"UI_", "REA", "DY\"}\r", "\n"}, {"{\"type\":\"UI_READY\"}"}},
        FramingCase{"MergedInOneChunk", {"a\nb\r\nc\n"}, {"a", "b", "c"}},
        FramingCase{"TailWaitsForNextChunk", {"a\nb", "c\nd"}, {"a", "bc"}},
        FramingCase{"LineAtCapKept", {"12345678\n"}, {"12345678"}, 0, 8},
        FramingCase{"OverlongLineInOneChunkDropped", {"123456789\nok\n"}, {"ok"}, 1, 8},
        FramingCase{"OverlongLineGrowingDroppedOnce", {"12345", "6789", "abcdef", "gh\nok\n"}, {"ok"}, 1, 8},
        FramingCase{"EachOverlongLineReported", {"123456789\n123456789\nok\n"}, {"ok"}, 2, 8},
        FramingCase{"OverlongWithoutLfKeepsDropping", {"123456789", "more", "more"}, {}, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineFramer, BufferStaysBoundedWhilePeerNeverSendsLf) {
    LineFramer framer(64);
    // Each chunk is 64 times the cap, and a hundred of them make 409600 bytes without a line feed;
    // still no more than 64 may stay buffered.
    const std::string chunk(4096, 'x');
    for (int i = 0; i < 100; ++i)
        framer.feed(
            chunk, [](std::string_view) {}, [](std::size_t) {});
    EXPECT_LE(framer.buffered(), 64u);
}

}  // namespace
}  // namespace vantrel::watchdog
