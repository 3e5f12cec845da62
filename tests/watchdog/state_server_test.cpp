/*
 * Checks the watchdog's side of the link at three levels: lines fed straight into
 * StateServer::handleLine, a real listener with loopback clients, and the LogThrottle on made-up
 * times. In the live tests the server runs on its own thread while the test thread plays both ends
 * around it: it publishes the runner's process id as a supervisor would, and speaks as the runner
 * through LinkClient. Results are read back from the replies, the flags in link(), savedState()
 * and the captured log. The running flag must be true before the server thread starts, and is
 * cleared before that thread is joined. UI_READY is answered but UPDATE_STATE and HEARTBEAT are
 * not, so tests poll with waitUntil after those.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "watchdog/state_server.h"
#include "watchdog_test_support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;
using testing::LinkClient;
using testing::LogCapture;
using testing::waitUntil;

// The answer to UI_READY while no UPDATE_STATE has come in: the same values as a default
// SavedUiState. Replies are compared as whole text, so a change in field order or spacing fails
// these tests too.
const std::string kInitialSetState =
    R"({"type":"SET_STATE","page":"dashboard","tab":0,"winX":-1,"winY":-1,"winW":1100,"winH":720})";

// ---- line handling without a network --------------------------------------------------------

struct HandlingCase {
    // Becomes part of the test's name, so gtest needs it unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    // Fed in this order to one server, so a case can show what a later line does to the effect of
    // an earlier one.
    std::vector<std::string> lines;
    bool uiReady;
    bool closing;
    // The whole state expected after the last line; {} means the defaults, so nothing was changed.
    SavedUiState state;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of HandlingCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const HandlingCase& c, std::ostream* os) {
    *os << c.name;
}

class HandleLineTest : public ::testing::TestWithParam<HandlingCase> {};

// No socket or thread is involved: handleLine runs on the test's own thread, so the results can be
// read at once without polling. The last check holds for the Garbage case too: a line that means
// nothing still shows that the runner is alive.
TEST_P(HandleLineTest, SetsFlagsAndStateAndTouchesLastSeen) {
    StateServer server;
    for (const std::string& line : GetParam().lines) server.handleLine(line);
    EXPECT_EQ(server.link().uiReady.load(), GetParam().uiReady);
    EXPECT_EQ(server.link().closing.load(), GetParam().closing);
    EXPECT_EQ(server.savedState(), GetParam().state);
    EXPECT_NE(server.link().lastSeenMs.load(), 0u);
}

// The less obvious cases: a UI_CLOSING inside another field of a UI_READY line must not count as
// closing. In TabThenWindow the second line carries tab -1, which leaves page and tab alone: the
// state keeps "boost" and 4 although that line says "dashboard", and takes just the window 10, 20,
// 1280, 800.
INSTANTIATE_TEST_SUITE_P(
    Messages, HandleLineTest,
    ::testing::Values(
        HandlingCase{"Ready", {R"({"type":"UI_READY"})"}, true, false, {}},
        HandlingCase{"Closing", {R"({"type":"UI_CLOSING"})"}, false, true, {}},
        HandlingCase{"Heartbeat", {R"({"type":"HEARTBEAT"})"}, false, false, {}},
        HandlingCase{"Garbage", {"hello"}, false, false, {}},
        HandlingCase{"ReadyAndClosingInOneLineIsOnlyReady",
                     {R"({"type":"UI_READY","note":"UI_CLOSING"})"},
                     true,
                     false,
                     {}},
        HandlingCase{"ReadyDoesNotResetState",
                     {R"({"type":"UPDATE_STATE","page":"boost","tab":12})", R"({"type":"UI_READY"})"},
                     true,
                     false,
                     SavedUiState{"boost", 12, -1, -1, 1100, 720}},
        HandlingCase{
            "TabThenWindow",
            {R"({"type":"UPDATE_STATE","page":"boost","tab":4})",
             R"({"type":"UPDATE_STATE","page":"dashboard","tab":-1,"winX":10,"winY":20,"winW":1280,"winH":800})"},
            false,
            false,
            SavedUiState{"boost", 4, 10, 20, 1280, 800}}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts from 1, a time long past, so that the check can tell a fresh stamp from one that was
// merely non-zero already. The 1000 ms leave room for a slow machine between the stamp and the
// comparison.
TEST(HandleLine, UpdatesLastSeenOnEveryLine) {
    StateServer server;
    server.link().lastSeenMs.store(1);
    server.handleLine(R"({"type":"HEARTBEAT"})");
    EXPECT_GE(server.link().lastSeenMs.load(), monotonicMs() - 1000);
}

// ---- a real listener and loopback clients ----------------------------------------------------

// Runs a server on a free port for one test; the test process itself plays the runner unless a
// test names another one.
class LiveServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free one, read back through port(). The 64 is the longest line
    // in bytes, small so that the overlong case is cheap; the JSON lines sent in these tests have
    // to fit in it.
    void SetUp() override { start(LinkServerOptions{0, 20ms, 64, 4}); }

    // The runner is published before the thread starts, so the first client is already known.
    // Waiting for setUpResult() ensures that the server listens before a test asks for port(). If
    // the assertion fails, gtest still calls TearDown, which joins the thread; destroying a
    // joinable std::thread would end the whole program.
    void start(LinkServerOptions options) {
        _server = std::make_unique<StateServer>(options);
        _server->link().running.store(true);
        setRunner(currentProcessId());
        _thread = std::thread([this] { _result = _server->runStateServer(); });
        ASSERT_TRUE(_server->setUpResult().get());
    }

    void TearDown() override { stop(); }

    // May be called twice: a test can stop the server itself to see the result, and TearDown then
    // finds nothing to join and does nothing more.
    int stop() {
        if (_thread.joinable()) {
            _server->link().running.store(false);
            _thread.join();
        }
        // Written by the server thread and read after the join, which is why a plain int is
        // enough. It stays -1 if no server ran.
        return _result;
    }

    // Replaces the runner while the server runs; nullopt stands for no runner. The clients of a
    // test live in the test process, so any id but currentProcessId() turns new ones into
    // strangers.
    void setRunner(std::optional<ProcessId> pid) {
        _server->publishRunner([pid] { return pid; });
    }

    std::uint16_t port() const { return _server->port(); }
    StateServer& server() { return *_server; }

    LogCapture _log;
    std::unique_ptr<StateServer> _server;
    std::thread _thread;
    int _result = -1;
};

TEST_F(LiveServerTest, AnswersUiReadyWithTheSavedState) {
    LinkClient client(port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(client.readLine(), kInitialSetState);
    EXPECT_TRUE(server().link().uiReady.load());
}

// The saved state belongs to the server and not to a connection, so it outlives the first client.
// UPDATE_STATE gets no reply, hence the wait for tab 12 before that client goes away.
TEST_F(LiveServerTest, ReconnectedClientGetsTheUpdatedState) {
    {
        LinkClient first(port());
        ASSERT_TRUE(first.sendLine(R"({"type":"UPDATE_STATE","page":"boost","tab":12})"));
        ASSERT_TRUE(waitUntil([&] { return server().savedState().tab == 12; }));
    }
    LinkClient second(port());
    ASSERT_TRUE(second.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(second.readLine(),
              R"({"type":"SET_STATE","page":"boost","tab":12,"winX":-1,"winY":-1,"winW":1100,"winH":720})");
}

// Asks twice on one connection, because the cause must not be used up by the first answer: a
// runner that asks again still has to learn it.
TEST_F(LiveServerTest, EveryAnswerToTheRestartedRunnerNamesWhyItWasStarted) {
    server().setRestartCause(RestartCause::Hang);
    LinkClient client(port());
    for (int answer = 0; answer < 2; ++answer) {
        ASSERT_TRUE(client.sendLine(R"({"type":"UI_READY"})"));
        EXPECT_EQ(client.readLine(),
                  R"({"type":"SET_STATE","page":"dashboard","tab":0,"winX":-1,"winY":-1,"winW":1100,)"
                  R"("winH":720,"restart":"hang"})");
    }
}

// The 50 ms of silence show that half a line is not acted on. The line end is split as well: the
// \r arrives with the text and the \n by itself, and the \r must not end up in the message.
TEST_F(LiveServerTest, LineSplitAcrossSendsIsHandledOnceComplete) {
    LinkClient client(port());
    ASSERT_TRUE(client.sendRaw(R"({"type":"UI_)"));
    EXPECT_FALSE(client.readLine(50ms).has_value());
    ASSERT_TRUE(client.sendRaw("READY\"}\r"));
    ASSERT_TRUE(client.sendRaw("\n"));
    EXPECT_EQ(client.readLine(), kInitialSetState);
}

// The two answers, tab 3 and then tab 4, prove the order: had both updates been applied before
// answering, both would say 4. The send as a whole is longer than 64 bytes, so the cap has to
// apply to a line and not to what one read brings.
TEST_F(LiveServerTest, LinesMergedInOneSendAreHandledInOrder) {
    LinkClient client(port());
    ASSERT_TRUE(
        client.sendRaw("{\"type\":\"UPDATE_STATE\",\"page\":\"boost\",\"tab\":3}\r\n\r\n"
                       "{\"type\":\"UI_READY\"}\n"
                       "{\"type\":\"UPDATE_STATE\",\"page\":\"boost\",\"tab\":4}\n"
                       "{\"type\":\"UI_READY\"}\n"));
    EXPECT_EQ(client.readLine(),
              R"({"type":"SET_STATE","page":"boost","tab":3,"winX":-1,"winY":-1,"winW":1100,"winH":720})");
    EXPECT_EQ(client.readLine(),
              R"({"type":"SET_STATE","page":"boost","tab":4,"winX":-1,"winY":-1,"winW":1100,"winH":720})");
}

// The first client waits for its answer so that it is surely the current connection before the
// second one comes. Both come from the published runner's process, so the newer one wins.
TEST_F(LiveServerTest, SecondClientReplacesTheFirst) {
    LinkClient first(port());
    ASSERT_TRUE(first.sendLine(R"({"type":"UI_READY"})"));
    ASSERT_TRUE(first.readLine().has_value());

    LinkClient second(port());
    ASSERT_TRUE(second.sendLine(R"({"type":"UPDATE_STATE","page":"boost","tab":9})"));
    ASSERT_TRUE(second.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(second.readLine(),
              R"({"type":"SET_STATE","page":"boost","tab":9,"winX":-1,"winY":-1,"winW":1100,"winH":720})");
    EXPECT_TRUE(first.closedByServer());
}

TEST_F(LiveServerTest, OverlongLineIsDroppedAndTheConnectionKeepsServing) {
    LinkClient client(port());
    // The cap of this server is 64 bytes.
    ASSERT_TRUE(client.sendRaw(std::string(200, 'x')));
    // Still the same line, as the x's had no newline: 400 bytes in all, dropped up to this \n.
    // What follows is a new line and is handled normally.
    ASSERT_TRUE(client.sendRaw(std::string(200, 'y') + "\n"));
    ASSERT_TRUE(client.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(client.readLine(), kInitialSetState);
    EXPECT_TRUE(_log.contains("dropped a link line longer than 64 bytes"));
    // One warning for the whole line, although it went past the cap in two sends.
    EXPECT_EQ(_log.lines().size(), 1u);
}

// The UPDATE_STATE lines serve as markers: once their tab shows up, the blank lines sent before
// them have been read too. The last part sends blank lines alone, and since nothing then changes
// that could be waited for, it sleeps for a fixed time and expects the zeroed stamp to be
// untouched.
TEST_F(LiveServerTest, EmptyLinesAreNotASignOfLife) {
    LinkClient client(port());
    ASSERT_TRUE(client.sendRaw("\n\r\n\n"));
    ASSERT_TRUE(client.sendLine(R"({"type":"UPDATE_STATE","page":"x","tab":1})"));
    ASSERT_TRUE(waitUntil([&] { return server().savedState().tab == 1; }));
    server().link().lastSeenMs.store(0);
    ASSERT_TRUE(client.sendRaw("\r\n\n"));
    ASSERT_TRUE(client.sendLine(R"({"type":"UPDATE_STATE","page":"x","tab":2})"));
    ASSERT_TRUE(waitUntil([&] { return server().savedState().tab == 2; }));
    EXPECT_NE(server().link().lastSeenMs.load(), 0u);
    server().link().lastSeenMs.store(0);
    ASSERT_TRUE(client.sendRaw("\r\n\n\r\n"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server().link().lastSeenMs.load(), 0u);
}

// The heartbeat's stamp shows that the server has taken the connection and read from it, so the
// stop meets a client that is being served. Result 0 is that of a server that did listen.
TEST_F(LiveServerTest, ServerClosesTheClientWhenStopping) {
    LinkClient client(port());
    ASSERT_TRUE(client.sendLine(R"({"type":"HEARTBEAT"})"));
    ASSERT_TRUE(waitUntil([&] { return server().link().lastSeenMs.load() != 0; }));
    EXPECT_EQ(stop(), 0);
    EXPECT_TRUE(client.closedByServer());
}

// The peer check: only the runner this watchdog started may speak on the link.
struct StrangerCase {
    const char* name;
    bool otherRunner;  // another process runs as the runner; otherwise none runs
};

void PrintTo(const StrangerCase& c, std::ostream* os) {
    *os << c.name;
}

// LiveServerTest already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class StrangerTest : public LiveServerTest, public ::testing::WithParamInterface<StrangerCase> {};

// The three lines would leave three different marks (closing, the saved page and tab, uiReady), so
// one that was heard shows up. Their sends are not asserted, as the server may close the
// connection before they are out. Waiting for that close comes first, so the checks look at a
// finished exchange.
TEST_P(StrangerTest, ConnectionIsClosedUnheardAndLogged) {
    testing::OtherProcess other;
    setRunner(GetParam().otherRunner ? std::optional<ProcessId>(other.pid()) : std::nullopt);
    LinkClient stranger(port());
    ASSERT_TRUE(stranger.connected());
    stranger.sendLine(R"({"type":"UI_CLOSING"})");
    stranger.sendLine(R"({"type":"UPDATE_STATE","page":"evil","tab":7})");
    stranger.sendLine(R"({"type":"UI_READY"})");
    EXPECT_TRUE(stranger.closedByServer());
    EXPECT_FALSE(server().link().closing.load());
    EXPECT_FALSE(server().link().uiReady.load());
    EXPECT_EQ(server().link().lastSeenMs.load(), 0u);
    EXPECT_EQ(server().savedState(), SavedUiState{});
    EXPECT_TRUE(_log.contains("refused a link connection"));
}

INSTANTIATE_TEST_SUITE_P(Peers, StrangerTest,
                         ::testing::Values(StrangerCase{"AnotherProcessIsTheRunner", true},
                                           StrangerCase{"NoRunnerRunning", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Publishing another process makes the test's next connection a stranger while the one already
// accepted goes on being served. So the peer is judged when it connects, not at each line, and a
// refused one must not take the place of the current client.
TEST_F(LiveServerTest, StrangerDoesNotDisplaceTheRunnersConnection) {
    LinkClient runner(port());
    ASSERT_TRUE(runner.sendLine(R"({"type":"UI_READY"})"));
    ASSERT_TRUE(runner.readLine().has_value());

    testing::OtherProcess other;
    setRunner(other.pid());
    LinkClient stranger(port());
    stranger.sendLine(R"({"type":"UI_READY"})");
    EXPECT_TRUE(stranger.closedByServer());

    ASSERT_TRUE(runner.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(runner.readLine(), kInitialSetState);
}

// The supervisor judges an ended runner and resets the link state for the next one after clearRunner.
// On a loaded machine the server may not have read the ended runner's connection to its end by then:
// what comes late must not count for the next runner (a stale UI_CLOSING would make its hang a quit,
// a stale UI_READY would start its silence clock before it even connected).
TEST_F(LiveServerTest, AnEndedRunnersConnectionIsHeardNoMore) {
    LinkClient ended(port());
    ASSERT_TRUE(ended.sendLine(R"({"type":"UI_READY"})"));
    ASSERT_TRUE(ended.readLine().has_value());

    // The clearing comes before the resets, as in the supervisor: the other way round, a late line
    // could set the flags again after they were reset.
    server().clearRunner();
    server().link().uiReady.store(false);
    server().link().lastSeenMs.store(0);
    setRunner(currentProcessId());
    ended.sendLine(R"({"type":"UI_CLOSING"})");
    ended.sendLine(R"({"type":"UI_READY"})");
    EXPECT_TRUE(ended.closedByServer());
    EXPECT_FALSE(server().link().closing.load());
    EXPECT_FALSE(server().link().uiReady.load());
    EXPECT_EQ(server().link().lastSeenMs.load(), 0u);

    LinkClient next(port());
    ASSERT_TRUE(next.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(next.readLine(), kInitialSetState);
    EXPECT_TRUE(server().link().uiReady.load());
}

// The port is occupied by a socket of the test's own. The set-up result reports the first failed
// try with false, yet runStateServer goes on trying every 50 ms and must serve clients as usual
// once the port is free.
TEST(StateServerSetUp, APortHeldByAnotherProgramIsTriedAgainUntilItIsFree) {
    LogCapture log;
    net::SocketLibrary library;
    auto holder = net::listenLoopback(0, 1);
    ASSERT_TRUE(holder.has_value());
    const std::uint16_t taken = net::portOf(*net::localEndpoint(*holder));

    LinkServerOptions options{taken, 20ms, kMaxLineBytes, 4};
    options.listenRetry = 50ms;
    StateServer server(options);
    server.link().running.store(true);
    server.publishRunner([] { return std::optional<ProcessId>(currentProcessId()); });
    int result = -1;
    std::thread thread([&] { result = server.runStateServer(); });
    EXPECT_FALSE(server.setUpResult().get());
    EXPECT_TRUE(waitUntil([&] { return log.contains("could not listen"); }));
    // Warned once, not at every try.
    std::this_thread::sleep_for(300ms);
    // The 300 ms above leave time for about six more tries at 50 ms, and the count must still be
    // 1.
    std::size_t warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.find("could not listen") != std::string::npos;
    EXPECT_EQ(warnings, 1u);

    holder.reset();
    // port() gives the wanted number once the server really listens, so the client below does not
    // connect too early.
    ASSERT_TRUE(waitUntil([&] { return server.port() == taken; }));
    EXPECT_TRUE(log.contains("the link listens on 127.0.0.1:" + std::to_string(taken) + " now"));
    LinkClient client(taken);
    ASSERT_TRUE(client.sendLine(R"({"type":"UI_READY"})"));
    EXPECT_EQ(client.readLine(), kInitialSetState);

    server.link().running.store(false);
    thread.join();
    EXPECT_EQ(result, 0);
}

// With a retry wait of 10 s, an end within 2 s shows that the wait itself watches the running
// flag. The result is 1 here because the server never got to listen, against 0 after a normal
// stop.
TEST(StateServerSetUp, StoppingWhileThePortIsHeldEndsTheServer) {
    net::SocketLibrary library;
    auto holder = net::listenLoopback(0, 1);
    ASSERT_TRUE(holder.has_value());
    LinkServerOptions options{net::portOf(*net::localEndpoint(*holder)), 20ms, kMaxLineBytes, 4};
    options.listenRetry = 10s;
    StateServer server(options);
    server.link().running.store(true);
    int result = -1;
    std::thread thread([&] { result = server.runStateServer(); });
    EXPECT_FALSE(server.setUpResult().get());
    const auto stopAt = std::chrono::steady_clock::now();
    server.link().running.store(false);
    thread.join();
    EXPECT_EQ(result, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 2s) << "the retry wait must not hold the end up";
}

// ---- refused connections in the log ---------------------------------------------------------------

struct ThrottleCase {
    const char* name;
    // Made-up times on the throttle's own scale, so no case has to wait for a real clock.
    std::vector<std::uint64_t> events;  // times of the events, ms
    std::uint64_t flushAt;              // 0: no flush
    std::vector<std::uint64_t> lines;   // the counts the written lines stand for, in order
};
void PrintTo(const ThrottleCase& c, std::ostream* os) {
    *os << c.name;
}
class LogThrottleTest : public ::testing::TestWithParam<ThrottleCase> {};

// note() gives a count when a line is due now and nothing when the event is held back; flush()
// gives the held count once the interval has passed, and nothing if none is held.
TEST_P(LogThrottleTest, OneLinePerIntervalCarryingTheCount) {
    LogThrottle throttle(1000ms);
    std::vector<std::uint64_t> lines;
    for (const std::uint64_t t : GetParam().events)
        if (const auto n = throttle.note(t)) lines.push_back(*n);
    if (GetParam().flushAt != 0)
        if (const auto n = throttle.flush(GetParam().flushAt)) lines.push_back(*n);
    EXPECT_EQ(lines, GetParam().lines);
}

// With an interval of 1000 ms, the events 5000, 5100, 5200 and 6100 give 1 at once, hold two back,
// and at 6100 give 3: the two held and the new one. A flush at 6000 is exactly one interval after
// 5000 and is due; at 5900 it is not.
INSTANTIATE_TEST_SUITE_P(
    Bursts, LogThrottleTest,
    ::testing::Values(ThrottleCase{"FirstAtOnce", {5000}, 0, {1}},
                      ThrottleCase{"BurstHeldBack", {5000, 5001, 5002, 5500}, 0, {1}},
                      ThrottleCase{"BurstToldWhenDue", {5000, 5001, 5002, 5500}, 6000, {1, 3}},
                      ThrottleCase{"NothingHeldNothingToTell", {5000}, 9000, {1}},
                      ThrottleCase{
                          "NextEventAfterTheIntervalCarriesTheHeld", {5000, 5100, 5200, 6100}, 0, {1, 3}},
                      ThrottleCase{"FlushTooEarlyWaits", {5000, 5100}, 5900, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Waiting for each stranger to be closed before the next connects makes sure that all 60 were
// refused, so the log has to account for exactly 60.
TEST_F(LiveServerTest, AFloodOfStrangersCostsAFewLinesThatCountThemAll) {
    testing::OtherProcess other;
    setRunner(other.pid());
    constexpr int kStrangers = 60;
    for (int i = 0; i < kStrangers; ++i) {
        LinkClient stranger(port());
        stranger.sendLine(R"({"type":"UI_READY"})");
        EXPECT_TRUE(stranger.closedByServer());
    }
    // The last ones are told once their second has passed.
    std::uint64_t counted = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Each poll reads the whole log again, so the sum starts afresh. A line for a single
            // refusal counts 1; a summary counts the number after "refused ", which is 8
            // characters long, and stoull stops at the space behind it. The two wordings differ,
            // so no line is counted twice.
            counted = 0;
            for (const std::string& line : _log.lines()) {
                if (line.find("refused a link connection") != std::string::npos) counted += 1;
                const auto at = line.find("refused ");
                if (at != std::string::npos && line.find(" link connections (") != std::string::npos)
                    counted += std::stoull(line.substr(at + 8));
            }
            return counted == kStrangers;
        },
        5s))
        << counted;
    std::size_t lines = 0;
    for (const std::string& line : _log.lines()) lines += line.find("refused") != std::string::npos;
    EXPECT_LE(lines, 6u);
}

}  // namespace
}  // namespace vantrel::watchdog
