#include "app/services/ipc_service.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

constexpr int kWaitMs = 5000;

// The watchdog's side of the link: a loopback server that reads the client's lines.
class WatchdogPeer {
public:
    explicit WatchdogPeer(quint16 port = 0) { listening = server.listen(QHostAddress::LocalHost, port); }

    quint16 port() const { return server.serverPort(); }

    bool accept() {
        if (!server.hasPendingConnections() && !QSignalSpy(&server, &QTcpServer::newConnection).wait(kWaitMs))
            return false;
        client.reset(server.nextPendingConnection());
        received.clear();
        return bool(client);
    }

    // True when another connection arrives within the time given.
    bool acceptsWithin(int ms) {
        if (server.hasPendingConnections()) return true;
        return QSignalSpy(&server, &QTcpServer::newConnection).wait(ms);
    }

    std::vector<std::string> lines() {
        if (client) received += client->readAll();
        std::vector<std::string> out;
        qsizetype start = 0, end;
        while ((end = received.indexOf('\n', start)) >= 0) {
            out.emplace_back(received.constData() + start, end - start);
            start = end + 1;
        }
        return out;
    }

    bool waitForLines(size_t count) {
        return QTest::qWaitFor([&] { return lines().size() >= count; }, kWaitMs);
    }

    void send(const QByteArray& bytes) {
        client->write(bytes);
        client->flush();
    }

    void drop() {
        client->disconnectFromHost();
        client.reset();
    }

    QTcpServer server;
    bool listening = false;
    std::unique_ptr<QTcpSocket> client;
    QByteArray received;
};

QByteArray setState(const std::string& page, int tab) {
    nlohmann::ordered_json j = {{"type", "SET_STATE"}, {"page", page}, {"tab", tab}, {"winX", -1},
                                {"winY", -1},          {"winW", 1100}, {"winH", 720}};
    return QByteArray::fromStdString(j.dump() + "\n");
}

IpcService::Options fastOptions(quint16 port) {
    IpcService::Options options;
    options.port = port;
    options.reconnectDelay = std::chrono::milliseconds(100);
    return options;
}

class IpcTest : public TempHomeTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.listening);
        ipc = std::make_unique<IpcService>(fastOptions(peer.port()));
    }

    // Connects and reads UI_READY.
    void connectLink() {
        await(ipc->start());
        ASSERT_TRUE(ipc->isConnected());
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(peer.waitForLines(1));
        ASSERT_EQ(peer.lines()[0], R"({"type":"UI_READY"})");
    }

    WatchdogPeer peer;
    std::unique_ptr<IpcService> ipc;
};

TEST_F(IpcTest, FirstStateComesFromTheFirstSetState) {
    connectLink();
    EXPECT_FALSE(ipc->lastKnownTab().has_value());
    EXPECT_FALSE(ipc->hasFirstState());

    peer.send(setState("boost", 7));
    const QVariantMap first = await(ipc->firstState());
    EXPECT_EQ(first.value(QStringLiteral("page")).toString(), QStringLiteral("boost"));
    EXPECT_EQ(first.value(QStringLiteral("tab")).toInt(), 7);
    EXPECT_EQ(first.value(QStringLiteral("winW")).toInt(), 1100);
    EXPECT_EQ(ipc->lastKnownTab(), 7);

    // Later states only move the last tab; the first state stays the first.
    QSignalSpy states(ipc.get(), &IpcService::stateReceived);
    peer.send(setState("boost", 12));
    ASSERT_TRUE(states.wait(kWaitMs));
    EXPECT_EQ(ipc->lastKnownTab(), 12);
    EXPECT_EQ(await(ipc->firstState()).value(QStringLiteral("tab")).toInt(), 7);
}

// --- Framing -----------------------------------------------------------------------------------------

struct FramingCase {
    std::string name;
    std::vector<QByteArray> chunks;
    std::vector<QString> pages;  // pages of the states received, in order
    std::optional<int> lastTab;
};

class IpcFraming : public IpcTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(IpcFraming, LinesAreCutAndFilteredOneByOne) {
    connectLink();
    QSignalSpy states(ipc.get(), &IpcService::stateReceived);
    for (const QByteArray& chunk : GetParam().chunks) {
        peer.send(chunk);
        QTest::qWait(30);  // let each chunk arrive on its own
    }
    // A closing marker proves that everything before it has been handled.
    peer.send(setState("marker", 99));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return states.size() >= qsizetype(GetParam().pages.size() + 1); }, kWaitMs));

    std::vector<QString> pages;
    for (const QList<QVariant>& args : states)
        pages.push_back(args[0].toMap().value(QStringLiteral("page")).toString());
    ASSERT_EQ(pages.back(), QStringLiteral("marker"));
    pages.pop_back();
    EXPECT_EQ(pages, GetParam().pages);

    if (!GetParam().pages.empty()) {
        // The state before the marker decides the tab seen by then.
        const QVariantMap beforeMarker = states[states.size() - 2][0].toMap();
        const std::optional<int> tab = beforeMarker.contains(QStringLiteral("tab"))
                                           ? std::optional(beforeMarker[QStringLiteral("tab")].toInt())
                                           : std::nullopt;
        EXPECT_EQ(tab, GetParam().lastTab);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, IpcFraming,
    ::testing::Values(
        FramingCase{"TwoLinesInOneChunk", {setState("a", 1) + setState("b", 2)}, {"a", "b"}, 2},
        FramingCase{"OneLineSplitOverTwoChunks",
                    {QByteArray(R"({"type":"SET_ST)"), QByteArray(R"(ATE","page":"boost","tab":4})"
                                                                  "\n")},
                    {"boost"},
                    4},
        FramingCase{
            "CharacterSplitOverTwoChunks",
            {QByteArray("{\"type\":\"SET_STATE\",\"page\":\"\xc3"), QByteArray("\xa9"
                                                                               "cran\",\"tab\":3}\n")},
            {QString::fromUtf8("écran")},
            3},
        FramingCase{"JunkIsDropped",
                    {QByteArray("hello\n[1,2]\n\"text\"\n"
                                "{\"type\":\"SET_STATE\",\"page\":\"badtab\",\"tab\":\"x\"}\n"
                                "{\"type\":\"SET_STATE\",\"page\":\"floattab\",\"tab\":1.5}\n"
                                "{\"type\":\"OTHER\",\"page\":\"other\",\"tab\":9}\n"
                                "\r\n   \n"
                                "{\"type\":\"SET_STATE\",\"page\":\"dashboard\",\"tab\":0}\r\n")},
                    {"dashboard"},
                    0},
        FramingCase{"StateWithoutTab",
                    {QByteArray("{\"type\":\"SET_STATE\",\"page\":\"x\"}\n")},
                    {"x"},
                    std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(IpcTest, MissingTabLeavesNoLastTab) {
    connectLink();
    peer.send(setState("boost", 5));
    ASSERT_EQ(await(ipc->firstState()).value(QStringLiteral("tab")).toInt(), 5);
    QSignalSpy states(ipc.get(), &IpcService::stateReceived);
    peer.send("{\"type\":\"SET_STATE\",\"page\":\"dashboard\"}\n");
    ASSERT_TRUE(states.wait(kWaitMs));
    EXPECT_FALSE(ipc->lastKnownTab().has_value());
}

// --- Messages sent ---------------------------------------------------------------------------------

TEST_F(IpcTest, UpdateStateCarriesOnlyTheGivenWindowKeysInOrder) {
    connectLink();
    ipc->updateState(QStringLiteral("boost"), 3);
    ipc->updateState(QStringLiteral("dashboard"), -1, 10, 20, 1280, 800);
    ipc->updateState(QStringLiteral("dashboard"), -1, std::nullopt, 5, std::nullopt, 600);
    ipc->sendFrameHeartbeat();
    ASSERT_TRUE(peer.waitForLines(5));
    const auto lines = peer.lines();
    EXPECT_EQ(lines[1], R"({"type":"UPDATE_STATE","page":"boost","tab":3})");
    EXPECT_EQ(
        lines[2],
        R"({"type":"UPDATE_STATE","page":"dashboard","tab":-1,"winX":10,"winY":20,"winW":1280,"winH":800})");
    EXPECT_EQ(lines[3], R"({"type":"UPDATE_STATE","page":"dashboard","tab":-1,"winY":5,"winH":600})");
    EXPECT_EQ(lines[4], R"({"type":"HEARTBEAT"})");
}

// Reported in the units the restore applies: the frame's origin (what move() places) and the inside's
// size (what resize() takes) — a frame-sized report would grow the window at every restore.
TEST_F(IpcTest, WindowMovesAndResizesAreReportedInTheUnitsTheRestoreApplies) {
    connectLink();
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    IpcWindowListener listener(*ipc, &window);
    const size_t before = peer.lines().size();

    window.move(150, 160);
    window.resize(500, 350);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto lines = peer.lines();
            if (lines.size() <= before) return false;
            const auto last = nlohmann::json::parse(lines.back(), nullptr, false);
            return last.is_object() && last.value("winW", 0) == 500 && last.value("winH", 0) == 350;
        },
        kWaitMs));
    const auto last = nlohmann::json::parse(peer.lines().back());
    EXPECT_EQ(last["type"], "UPDATE_STATE");
    EXPECT_EQ(last["page"], "dashboard");
    EXPECT_EQ(last["tab"], -1);
    EXPECT_EQ(last["winX"], window.frameGeometry().x());
    EXPECT_EQ(last["winY"], window.frameGeometry().y());

    // Restoring what was reported gives back the same window.
    QWidget restored;
    restored.resize(last["winW"].get<int>(), last["winH"].get<int>());
    restored.move(last["winX"].get<int>(), last["winY"].get<int>());
    restored.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&restored));
    EXPECT_EQ(restored.frameGeometry(), window.frameGeometry());
}

// --- Without a watchdog ----------------------------------------------------------------------------

TEST(IpcWithoutWatchdog, FirstStateIsEmptyAtOnceAndTheLinkKeepsTrying) {
    TempHome home;
    quint16 port;
    {
        WatchdogPeer probe;  // a port that was free a moment ago
        port = probe.port();
    }
    IpcService ipc(fastOptions(port));
    await(ipc.start());
    EXPECT_FALSE(ipc.isConnected());
    ASSERT_TRUE(ipc.hasFirstState());
    EXPECT_TRUE(await(ipc.firstState()).isEmpty());
    EXPECT_FALSE(ipc.lastKnownTab().has_value());

    // Nothing written while disconnected is kept for later.
    ipc.updateState(QStringLiteral("dashboard"), -1, 1, 2, 3, 4);
    ipc.sendFrameHeartbeat();

    WatchdogPeer late(port);
    ASSERT_TRUE(late.listening);
    ASSERT_TRUE(late.accept());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipc.isConnected(); }, kWaitMs));
    ipc.sendFrameHeartbeat();
    ASSERT_TRUE(late.waitForLines(2));
    EXPECT_EQ(late.lines(), (std::vector<std::string>{R"({"type":"UI_READY"})", R"({"type":"HEARTBEAT"})"}));

    late.send(setState("boost", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipc.lastKnownTab().has_value(); }, kWaitMs));
    EXPECT_EQ(ipc.lastKnownTab(), 2);
    EXPECT_TRUE(await(ipc.firstState()).isEmpty());
}

TEST_F(IpcTest, ReconnectsAfterTheWatchdogDrops) {
    connectLink();
    QSignalSpy connection(ipc.get(), &IpcService::connectedChanged);
    peer.drop();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.waitForLines(1));
    EXPECT_EQ(peer.lines()[0], R"({"type":"UI_READY"})");
    EXPECT_TRUE(ipc->isConnected());
    ASSERT_GE(connection.size(), 2);
    EXPECT_FALSE(connection[0][0].toBool());
}

TEST_F(IpcTest, MalformedTextEndsTheConnectionAndALaterOneWorks) {
    connectLink();
    peer.send("\xff\xfe\xfd\n");
    ASSERT_TRUE(peer.acceptsWithin(kWaitMs));
    ASSERT_TRUE(peer.accept());
    peer.send(setState("boost", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ipc->lastKnownTab() == 1; }, kWaitMs));
}

// --- Quitting --------------------------------------------------------------------------------------

TEST_F(IpcTest, ClosingWritesTheFlagThenSaysGoodbyeAndStaysQuiet) {
    connectLink();
    await(ipc->notifyClosing());

    QFile flag(home.localAppData() + QStringLiteral("/Vantrel/graceful_exit.flag"));
    ASSERT_TRUE(flag.open(QIODevice::ReadOnly));
    EXPECT_EQ(flag.readAll(), "1");

    ipc->sendFrameHeartbeat();
    ipc->updateState(QStringLiteral("boost"), 4);  // still reported while the link lasts
    ASSERT_TRUE(peer.waitForLines(3));
    const auto lines = peer.lines();
    EXPECT_EQ(lines[1], R"({"type":"UI_CLOSING"})");
    EXPECT_EQ(lines[2], R"({"type":"UPDATE_STATE","page":"boost","tab":4})");
    EXPECT_EQ(lines.size(), 3u);

    peer.drop();
    EXPECT_FALSE(peer.acceptsWithin(1000)) << "a closing application must not reconnect";
    EXPECT_FALSE(ipc->isConnected());
}

TEST_F(IpcTest, ClosingReplacesAStaleFlagAndWorksWithoutALink) {
    home.file(QStringLiteral("LocalAppData/Vantrel/graceful_exit.flag"), "stale-content");
    await(ipc->notifyClosing());
    QFile flag(home.localAppData() + QStringLiteral("/Vantrel/graceful_exit.flag"));
    ASSERT_TRUE(flag.open(QIODevice::ReadOnly));
    EXPECT_EQ(flag.readAll(), "1");
    // Closed before it ever connected: it does not start a link any more.
    await(ipc->start());
    EXPECT_FALSE(ipc->isConnected());
    EXPECT_FALSE(peer.acceptsWithin(500));
}

}  // namespace
}  // namespace vantrel::testing
