#include "app/services/ipc_service.h"
#include "app/platform/link_peer.h"
#include "app/shell/ipc_window_listener.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantrel::testing {
namespace {

constexpr int kWaitMs = 5000;

// The test process plays the watchdog: listeners of this process are the ones the link may trust.
class PlaysTheWatchdog : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv(IpcService::kWatchdogPidVariable, QByteArray::number(QCoreApplication::applicationPid()));
    }
};
[[maybe_unused]] const ::testing::Environment* const kPlaysTheWatchdog =
    ::testing::AddGlobalTestEnvironment(new PlaysTheWatchdog);

// The watchdog's side of the link: a loopback server that reads the client's lines.
class WatchdogPeer {
public:
    explicit WatchdogPeer(quint16 port = 0) {
        listening = server.listen(QHostAddress::LocalHost, port);
#ifdef _WIN32
        // As the watchdog does, so that Wine's table of TCP owners names this listener's process.
        u_long waiting = 0;
        if (listening) ::ioctlsocket(static_cast<SOCKET>(server.socketDescriptor()), FIONREAD, &waiting);
#endif
    }

    quint16 port() const {
        return server.serverPort();
    }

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

// --- Who is at the other end -----------------------------------------------------------------------

#ifndef _WIN32

// Another process listening on the port, as another user's program that bound it first would be. It
// accepts one connection and tells how many bytes it received before the connection ended.
class ForeignListener {
public:
    ForeignListener() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(fds[0]);
            serve(fds[1]);  // never returns
        }
        ::close(fds[1]);
        _pipe = fds[0];
        std::uint16_t port = 0;
        if (readWithin(&port, sizeof port, kWaitMs)) _port = port;
    }
    ~ForeignListener() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_pipe >= 0) ::close(_pipe);
    }
    quint16 port() const { return _port; }
    // Bytes the listener received on its one connection; none when it got no connection at all.
    std::optional<long> bytesReceived() {
        long count = -1;
        if (!readWithin(&count, sizeof count, kWaitMs)) return std::nullopt;
        return count;
    }

private:
    [[noreturn]] static void serve(int out) {
        // Only plain system calls here: this is a fork of a threaded process.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ::_exit(1);
        const std::uint16_t port = ntohs(address.sin_port);
        if (::write(out, &port, sizeof port) != sizeof port) ::_exit(1);
        pollfd waiting{s, POLLIN, 0};
        if (::poll(&waiting, 1, kWaitMs) != 1) ::_exit(0);
        const int client = ::accept(s, nullptr, nullptr);
        long count = 0;
        char buffer[256];
        pollfd reading{client, POLLIN, 0};
        while (::poll(&reading, 1, 1500) == 1) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            count += n;
        }
        if (::write(out, &count, sizeof count) != sizeof count) ::_exit(1);
        ::pause();
        ::_exit(0);
    }

    bool readWithin(void* into, std::size_t size, int ms) {
        pollfd p{_pipe, POLLIN, 0};
        return _pipe >= 0 && ::poll(&p, 1, ms) == 1 &&
               ::read(_pipe, into, size) == static_cast<ssize_t>(size);
    }

    pid_t _pid = -1;
    int _pipe = -1;
    quint16 _port = 0;
};

#else

// Windows has no fork(): the other process is this test program again, running only the test below,
// which the variable turns from a skipped test into the listener. It says its port and, once its one
// connection has ended, the bytes it received, each on a line of standard output.
constexpr const char* kForeignListenerVariable = "VANTREL_TEST_FOREIGN_LISTENER";

class ForeignListener {
public:
    ForeignListener() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kForeignListenerVariable), QStringLiteral("1"));
        _child.setProcessEnvironment(environment);
        _child.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=IpcForeignListener.ServesOneConnection")});
        if (const std::optional<QByteArray> port = readValue("PORT ")) _port = port->toUShort();
    }
    ~ForeignListener() {
        _child.kill();
        _child.waitForFinished(kWaitMs);
    }
    quint16 port() const { return _port; }
    // Bytes the listener received on its one connection; none when it got no connection at all.
    std::optional<long> bytesReceived() {
        const std::optional<QByteArray> count = readValue("BYTES ");
        if (!count) return std::nullopt;
        return count->toLong();
    }

private:
    std::optional<QByteArray> readValue(const QByteArray& prefix) {
        // A program start under Wine takes a few seconds.
        const QDeadlineTimer deadline(4 * kWaitMs);
        for (;;) {
            while (_child.canReadLine()) {
                const QByteArray line = _child.readLine().trimmed();
                if (line.startsWith(prefix)) return line.mid(prefix.size());
            }
            if (deadline.hasExpired() || !_child.waitForReadyRead(int(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    QProcess _child;
    quint16 _port = 0;
};

TEST(IpcForeignListener, ServesOneConnection) {
    if (qEnvironmentVariableIsEmpty(kForeignListenerVariable))
        GTEST_SKIP() << "the other process of IpcPeers, started by it";
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    std::printf("PORT %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    if (!server.waitForNewConnection(kWaitMs)) return;
    std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
    long count = 0;
    while (client->waitForReadyRead(1500)) count += long(client->readAll().size());
    std::printf("BYTES %ld\n", count);
    std::fflush(stdout);
}

#endif

TEST(IpcPeers, AListenerOfAnotherProcessHearsNothingAndFeedsNothing) {
    TempHome home;
    ForeignListener stranger;
    ASSERT_NE(stranger.port(), 0);
    IpcService ipc(fastOptions(stranger.port()));
    await(ipc.start());
    EXPECT_FALSE(ipc.isConnected());
    ASSERT_TRUE(ipc.hasFirstState());
    EXPECT_TRUE(await(ipc.firstState()).isEmpty());
    ipc.sendFrameHeartbeat();
    ipc.updateState(QStringLiteral("boost"), 3);
    // It was reached (so the check is what refused it) and got not even UI_READY.
    EXPECT_EQ(stranger.bytesReceived(), 0L);
}

TEST(IpcPeers, WithoutAWatchdogNamedNobodyIsTrusted) {
    TempHome home;
    const QByteArray named = qgetenv(IpcService::kWatchdogPidVariable);
    qunsetenv(IpcService::kWatchdogPidVariable);
    WatchdogPeer listener;
    ASSERT_TRUE(listener.listening);
    IpcService ipc(fastOptions(listener.port()));
    qputenv(IpcService::kWatchdogPidVariable, named);
    await(ipc.start());
    EXPECT_FALSE(ipc.isConnected());
    EXPECT_TRUE(await(ipc.firstState()).isEmpty());
    EXPECT_FALSE(listener.acceptsWithin(400)) << "not even a connection";
}

TEST(IpcPeers, TheCheckNamesAListenersProcessBeforeTheConnectionIsAccepted) {
    // The watchdog's way: a listener whose process has used it (under Wine the table names no other
    // socket, and no accepted connection at all), reached before the watchdog accepts or reads.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
#ifdef _WIN32
    u_long waiting = 0;
    ::ioctlsocket(static_cast<SOCKET>(server.socketDescriptor()), FIONREAD, &waiting);
#endif
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(client.waitForConnected(kWaitMs));
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_EQ(platform::loopbackPeerIsProcess(server.serverPort(), client.localPort(), self),
              std::optional(true));
    EXPECT_EQ(platform::loopbackPeerIsProcess(server.serverPort(), client.localPort(), self + 1),
              std::optional(false));
}

// Under Wine the table of TCP owners names the watchdog's end only once the watchdog has touched the
// connection it accepted: an owner not named yet is asked for again, and never trusted meanwhile.
struct NamingCase {
    const char* name;
    int unnamedLooks;  // looks that find no owner yet; -1: never named
    bool owner;        // what the look that names it finds
    bool connected;
};

class IpcPeerNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(IpcPeerNaming, AnOwnerNotNamedYetIsAskedForAgainAndOnlyItsAnswerCounts) {
    const NamingCase& c = GetParam();
    TempHome home;
    WatchdogPeer listener;
    ASSERT_TRUE(listener.listening);
    IpcService::Options options = fastOptions(listener.port());
    options.peerNamingWait = std::chrono::milliseconds(600);
    options.peerNamingPoll = std::chrono::milliseconds(20);
    auto looks = std::make_shared<int>(0);
    options.trustPeer = [looks, c](quint16, quint16) -> std::optional<bool> {
        if (c.unnamedLooks < 0 || (*looks)++ < c.unnamedLooks) return std::nullopt;
        return c.owner;
    };
    IpcService ipc(options);
    await(ipc.start());
    EXPECT_EQ(ipc.isConnected(), c.connected);
    if (c.unnamedLooks >= 0) {
        EXPECT_EQ(*looks, c.unnamedLooks + 1) << "asked again until named, then no more";
    }
    ASSERT_TRUE(listener.accept());
    if (c.connected) {
        ASSERT_TRUE(listener.waitForLines(1));
        EXPECT_EQ(listener.lines()[0], R"({"type":"UI_READY"})");
    } else {
        // Refused: the link hangs up, having sent nothing.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return listener.client->state() != QAbstractSocket::ConnectedState; }, kWaitMs));
        EXPECT_TRUE(listener.lines().empty()) << "not even UI_READY";
        EXPECT_TRUE(await(ipc.firstState()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, IpcPeerNaming,
                         ::testing::Values(NamingCase{"NamedAsTheWatchdogAfterSomeLooks", 3, true, true},
                                           NamingCase{"NamedAsAnotherAfterSomeLooks", 3, false, false},
                                           NamingCase{"NeverNamed", -1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stranger on the port that speaks and hangs up at once: connection, text and end reach the link in
// one go (Windows reports them together), and each refused attempt must end cleanly.
class GreetAndHangUp : public QThread {
public:
    GreetAndHangUp() {
        start();
        _ready.acquire();
    }
    ~GreetAndHangUp() override {
        requestInterruption();
        wait();
    }
    quint16 port() const { return _port; }
    int served() const { return _served.loadAcquire(); }

private:
    void run() override {
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost)) _port = server.serverPort();
        _ready.release();
        while (_port != 0 && !isInterruptionRequested()) {
            if (!server.waitForNewConnection(50)) continue;
            std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
            client->write(R"({"type":"SET_STATE","page":"boost","tab":4})"
                          "\n");
            client->waitForBytesWritten(kWaitMs);
            client->disconnectFromHost();
            _served.fetchAndAddRelease(1);
        }
    }

    QSemaphore _ready;
    quint16 _port = 0;
    QAtomicInt _served;
};

TEST(IpcPeers, AStrangerThatSpeaksAndHangsUpAtOnceIsRefusedEveryTime) {
    TempHome home;
    GreetAndHangUp stranger;
    ASSERT_NE(stranger.port(), 0);
    IpcService::Options options = fastOptions(stranger.port());
    options.trustPeer = [](quint16, quint16) { return false; };
    IpcService ipc(options);
    await(ipc.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.served() >= 5; }, 4 * kWaitMs));
    EXPECT_FALSE(ipc.isConnected());
    EXPECT_TRUE(await(ipc.firstState()).isEmpty());
    EXPECT_EQ(ipc.lastKnownTab(), std::nullopt);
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

// The port tests give the link, on every system; the product's own for every value that is not a plain
// user port.
struct LinkPortCase {
    const char* name;
    std::optional<QByteArray> value;  // none: the variable unset
    quint16 port;
};

class LinkPortVariable : public ::testing::TestWithParam<LinkPortCase> {
protected:
    void TearDown() override { qunsetenv(IpcService::kLinkPortVariable); }
};

TEST_P(LinkPortVariable, NamesTheTestsPort) {
    if (GetParam().value)
        qputenv(IpcService::kLinkPortVariable, *GetParam().value);
    else
        qunsetenv(IpcService::kLinkPortVariable);
    EXPECT_EQ(IpcService::linkPort(), GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LinkPortVariable,
    ::testing::Values(LinkPortCase{"Unset", std::nullopt, IpcService::kDefaultPort},
                      LinkPortCase{"Empty", QByteArray(), IpcService::kDefaultPort},
                      LinkPortCase{"UserPort", QByteArray("40123"), 40123},
                      LinkPortCase{"Lowest", QByteArray("1024"), 1024},
                      LinkPortCase{"Highest", QByteArray("65535"), 65535},
                      LinkPortCase{"SystemPort", QByteArray("80"), IpcService::kDefaultPort},
                      LinkPortCase{"Zero", QByteArray("0"), IpcService::kDefaultPort},
                      LinkPortCase{"TooLarge", QByteArray("65536"), IpcService::kDefaultPort},
                      LinkPortCase{"Signed", QByteArray("+40123"), IpcService::kDefaultPort},
                      LinkPortCase{"Spaced", QByteArray(" 40123"), IpcService::kDefaultPort},
                      LinkPortCase{"TrailingText", QByteArray("40123x"), IpcService::kDefaultPort},
                      LinkPortCase{"TooLong", QByteArray("0040123"), IpcService::kDefaultPort}),
    [](const auto& info) { return std::string(info.param.name); });

// The link the application makes calls the port named for the tests, not the product's.
class LinkOnTheTestsPort : public TempHomeTest {};

TEST_F(LinkOnTheTestsPort, TheApplicationsLinkCallsThePortNamedForTheTests) {
    WatchdogPeer testsPeer;
    ASSERT_TRUE(testsPeer.listening);
    qputenv(IpcService::kLinkPortVariable, QByteArray::number(testsPeer.port()));
    IpcService link;
    qunsetenv(IpcService::kLinkPortVariable);
    await(link.start());
    EXPECT_TRUE(link.isConnected());
    EXPECT_TRUE(testsPeer.accept());
}

}  // namespace
}  // namespace vantrel::testing
