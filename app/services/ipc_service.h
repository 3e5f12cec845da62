#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace vantrel {

// The application's end of the local link to the watchdog: announces the application, proves that the
// interface still renders, reports page, boost tab and window rectangle for a restart, and says when
// the user quits. One JSON object per line over TCP on the loopback.
//
// The link only talks to the watchdog that started this process: any local program, another user's
// included, could hold the port first and would otherwise be fed the application's state and feed it
// a page and a window rectangle of its choosing. The watchdog names itself to its runner in the
// environment variable kWatchdogPidVariable; without it nobody is trusted and the link stays off.
class IpcService : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 31847;
    static constexpr const char* kWatchdogPidVariable = "VANTREL_WATCHDOG_PID";
    // Tests give the link a port of their own in this variable (one to five digits, 1024 to 65535; the
    // watchdog reads it by the same rule and its runners inherit it), so that they pass while Vantrel
    // runs on the same machine and two test runs go side by side. Without it the port is kDefaultPort;
    // either way the link talks only to its own watchdog's listener.
    static constexpr const char* kLinkPortVariable = "VANTREL_LINK_PORT";
    // The port kLinkPortVariable names, else kDefaultPort; the default constructor's.
    static quint16 linkPort();

    struct Options {
        quint16 port = kDefaultPort;
        std::chrono::milliseconds reconnectDelay{3000};
        // A connection attempt on the loopback is answered at once; this only bounds a stuck one.
        std::chrono::milliseconds connectTimeout{2000};
        // How long a quit waits for its last message to leave.
        std::chrono::milliseconds closingFlushTimeout{1000};
        // Whether the end reached at 127.0.0.1:serverPort from clientPort is the watchdog; none while
        // the system does not name that end's owner yet. Empty: the platform's check against the
        // process named by kWatchdogPidVariable.
        std::function<std::optional<bool>(quint16 serverPort, quint16 clientPort)> trustPeer;
        // How long an owner not named yet is asked for again, and how often, before the end is
        // refused. Under Wine a listener is named only once its process has used it, which the
        // watchdog does right after it listens: the wait covers a watchdog still setting up.
        std::chrono::milliseconds peerNamingWait{3000};
        std::chrono::milliseconds peerNamingPoll{50};
    };

    explicit IpcService(QObject* parent = nullptr);
    explicit IpcService(Options options, QObject* parent = nullptr);
    ~IpcService() override;

    // The first connection attempt; returns once it has succeeded or failed.
    QCoro::Task<> start();

    // Page, tab (-1: leave page and tab as they are) and, in that order, the window keys given.
    // Sent only while connected; dropped, not queued, otherwise.
    void updateState(const QString& page, int tab, std::optional<int> winX = std::nullopt,
                     std::optional<int> winY = std::nullopt, std::optional<int> winW = std::nullopt,
                     std::optional<int> winH = std::nullopt);
    void sendFrameHeartbeat();
    // Marks the quit as normal (flag file, then UI_CLOSING); afterwards no heartbeat and no reconnect.
    QCoro::Task<> notifyClosing();

    // The first SET_STATE, or an empty map when the first attempt failed. Waits without a limit; the
    // start-up sequence bounds its own wait.
    QCoro::Task<QVariantMap> firstState();
    bool hasFirstState() const { return _firstState.has_value(); }
    // The tab of the last SET_STATE once the first state is known; none before, or without one.
    std::optional<int> lastKnownTab() const;

    bool isConnected() const { return _connected; }
    bool isClosing() const { return _closing; }

signals:
    void firstStateReady(const QVariantMap& state);
    // Every SET_STATE received.
    void stateReceived(const QVariantMap& state);
    void connectedChanged(bool connected);

private:
    QCoro::Task<bool> _connect();
    void _scheduleReconnect();
    void _onDisconnect();
    void _onReadyRead();
    void _onData(const QString& chunk);
    void _write(const QByteArray& line);
    void _completeFirstState(const QVariantMap& state);

    Options _options;
    bool _noWatchdog = false;  // no watchdog named: nothing to connect to
    bool _refusalLogged = false;
    QPointer<QTcpSocket> _socket;
    QTimer _reconnectTimer;
    QString _buffer;
    QStringDecoder _decoder;
    bool _connected = false;
    bool _closing = false;
    bool _connecting = false;
    std::optional<QVariantMap> _firstState;
    std::optional<int> _lastTab;
};

}  // namespace vantrel
