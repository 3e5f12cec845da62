/*
 * Keeps a line-based JSON link to the watchdog over loopback TCP and rebuilds it after a loss.
 * start runs _connect, which reaches the port, has trustPeer judge the other end and only then
 * adopts the socket and sends UI_READY. Incoming bytes go through _onReadyRead for decoding and
 * _onData for splitting, and come out as signals. A lost link ends in _onDisconnect, which arms
 * the timer that calls start again. notifyClosing sets _closing, which stops that cycle.
 */
#include "app/services/ipc_service.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/common/signal_wait.h"
#include "app/platform/link_peer.h"
#include "app/platform/user_folders.h"

#include <QCoroAbstractSocket>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpSocket>

#include <cmath>

namespace vantrel {

namespace {

const QByteArray kClosingLine = QByteArrayLiteral("{\"type\":\"UI_CLOSING\"}\n");

// Converts recursively. Signed and unsigned integers stay apart so that values above the qint64
// maximum survive. A JSON null becomes an invalid QVariant, but its key stays in the map.
QVariant toVariant(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return toQ(value.get<std::string>());
        case Json::value_t::boolean:
            return value.get<bool>();
        case Json::value_t::number_integer:
            return QVariant::fromValue<qint64>(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return QVariant::fromValue<quint64>(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return value.get<double>();
        case Json::value_t::array: {
            QVariantList list;
            for (const Json& item : value) list << toVariant(item);
            return list;
        }
        case Json::value_t::object: {
            QVariantMap map;
            for (const auto& [key, item] : value.items()) map.insert(toQ(key), toVariant(item));
            return map;
        }
        default:
            return {};
    }
}

}  // namespace

namespace {

// trustPeer stays empty here, which makes the constructor install the check against the watchdog's
// process id.
IpcService::Options productOptions() {
    IpcService::Options options;
    options.port = IpcService::linkPort();
    return options;
}

}  // namespace

quint16 IpcService::linkPort() {
    const QByteArray text = qgetenv(kLinkPortVariable);
    // Five digits at most keep the sum below at 99999, so it cannot overflow.
    if (text.isEmpty() || text.size() > 5) return kDefaultPort;
    uint port = 0;
    for (const char c : text) {
        // Digits only: a sign, a blank or a hex prefix gives the default port.
        if (c < '0' || c > '9') return kDefaultPort;
        port = port * 10 + uint(c - '0');
    }
    // "02000" gives 2000, while "80" and "70000" are out of range and give the default.
    return port >= 1024 && port <= 65535 ? quint16(port) : kDefaultPort;
}

IpcService::IpcService(QObject* parent) : IpcService(productOptions(), parent) {}

IpcService::IpcService(Options options, QObject* parent)
    : QObject(parent), _options(std::move(options)), _decoder(QStringDecoder::Utf8) {
    // A check supplied by the caller wins: the environment is then not read and _noWatchdog stays
    // false.
    if (!_options.trustPeer) {
        bool ok = false;
        const qint64 pid = qEnvironmentVariable(kWatchdogPidVariable).toLongLong(&ok);
        if (ok && pid > 0) {
            // The id is captured by value, since the lambda is called long after the constructor
            // has returned.
            _options.trustPeer = [pid](quint16 serverPort, quint16 clientPort) {
                return platform::loopbackPeerIsProcess(serverPort, clientPort, pid);
            };
        } else {
            _noWatchdog = true;
        }
    }
    // One shot per failure: each failed attempt arms the timer anew through _scheduleReconnect.
    _reconnectTimer.setSingleShot(true);
    connect(&_reconnectTimer, &QTimer::timeout, this, [this] { fireAndForget(start(), "[IPC]"); });
}

IpcService::~IpcService() {
    if (_socket) {
        // Deleting an open socket can emit disconnected, which would run _onDisconnect on an
        // object being destroyed.
        _socket->disconnect(this);
        delete _socket;
    }
}

QCoro::Task<> IpcService::start() {
    co_await _connect();
}

QCoro::Task<bool> IpcService::_connect() {
    // One attempt at a time: a call made during another attempt, or after closing began, returns
    // the present state and opens no second socket.
    if (_closing || _connected || _connecting) co_return _connected;
    if (_noWatchdog) {
        // Started without the watchdog (the log-on task, a developer run): no peer could be trusted.
        if (!_refusalLogged) qDebug() << "[IPC] no watchdog named for this process; the link stays off";
        _refusalLogged = true;
        // Releases anyone waiting in firstState. No reconnect is scheduled, because the process id
        // is read only in the constructor.
        if (!_firstState) _completeFirstState({});
        co_return false;
    }
    _connecting = true;
    // This object can be destroyed during any wait below, taking its child socket with it. After
    // each co_await, self must be checked before a member is touched.
    QPointer self(this);
    auto* socket = new QTcpSocket(this);
    QPointer<QTcpSocket> guard(socket);
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), _options.port);

    // Waits for the attempt's outcome: connected, or back to unconnected after an error. A refused
    // connection on the loopback is known at once, so a missing watchdog costs no waiting.
    const auto deadline = std::chrono::steady_clock::now() + _options.connectTimeout;
    // The state is tested again on each pass because stateChanged also reports steps in between,
    // such as connecting.
    while (guard && guard->state() != QAbstractSocket::ConnectedState &&
           guard->state() != QAbstractSocket::UnconnectedState) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline is fixed, so signals do not extend it: with 2000 ms allowed and 150 ms
        // used, the next wait gets 1850.
        if (left.count() <= 0) break;
        co_await nextSignal(guard.data(), &QAbstractSocket::stateChanged, left);
    }
    if (!self) co_return false;

    // Checked before a single byte goes out: UI_READY already tells the listener we are here.
    std::optional<bool> verdict;
    if (guard && guard->state() == QAbstractSocket::ConnectedState) {
        verdict = _options.trustPeer(guard->peerPort(), guard->localPort());
        const auto namingDeadline = std::chrono::steady_clock::now() + _options.peerNamingWait;
        // Only an unknown owner is asked about again; true or false ends the loop. With 3000 ms
        // and a 50 ms poll that is at most about 60 further questions.
        while (!verdict && std::chrono::steady_clock::now() < namingDeadline) {
            co_await QCoro::sleepFor(_options.peerNamingPoll);
            if (!self) co_return false;
            if (!guard || guard->state() != QAbstractSocket::ConnectedState || _closing) break;
            verdict = _options.trustPeer(guard->peerPort(), guard->localPort());
        }
    }
    _connecting = false;
    // The state is read again because the link may have dropped during the polling. An owner still
    // unknown counts as not trusted.
    const bool trusted =
        guard && guard->state() == QAbstractSocket::ConnectedState && verdict.value_or(false);
    if (guard && guard->state() == QAbstractSocket::ConnectedState && !trusted) {
        // Once per run of refusals: a stranger holding the port would otherwise fill the log every 3 s.
        if (!_refusalLogged) {
            if (verdict)
                qDebug() << "[IPC] port" << _options.port
                         << "is held by a program other than this process's watchdog; not talking to it";
            else
                qDebug() << "[IPC] the system did not name the program holding port" << _options.port
                         << "within" << _options.peerNamingWait.count() << "ms; not talking to it";
        }
        _refusalLogged = true;
        guard->abort();
    }
    // Shared exit for failure, refusal and closing. The socket was not adopted yet, so it is
    // released here and not by _onDisconnect.
    if (!guard || !trusted || _closing) {
        if (guard) guard->deleteLater();
        if (!_firstState) _completeFirstState({});
        _scheduleReconnect();
        co_return false;
    }
    // After a good connection, a later refusal is logged again.
    _refusalLogged = false;

    _socket = socket;
    _connected = true;
    // Half a line or half a character left from the previous connection must not be joined to the
    // new stream.
    _buffer.clear();
    _decoder = QStringDecoder(QStringDecoder::Utf8);
    connect(socket, &QTcpSocket::readyRead, this, &IpcService::_onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &IpcService::_onDisconnect);
    // One loss can raise both errorOccurred and disconnected. The first call clears _socket, so
    // the second returns at once.
    connect(socket, &QTcpSocket::errorOccurred, this, &IpcService::_onDisconnect);
    emit connectedChanged(true);
    _write(QByteArrayLiteral("{\"type\":\"UI_READY\"}\n"));
    // Bytes that came with the connection are handled like any later ones.
    if (_socket && _socket->bytesAvailable() > 0) _onReadyRead();
    // Not simply true: the write or the read just above may already have dropped the link.
    co_return _connected;
}

void IpcService::_scheduleReconnect() {
    if (_closing) return;
    // Starting a running timer restarts it, so repeated calls leave a single pending attempt.
    _reconnectTimer.start(_options.reconnectDelay);
}

void IpcService::_onDisconnect() {
    if (!_socket) return;
    QTcpSocket* socket = _socket;
    _socket = nullptr;
    // Must come before abort, whose own disconnected signal would otherwise call back into this
    // method.
    socket->disconnect(this);
    socket->abort();
    // This often runs inside one of the socket's own signals, so the socket may not be deleted on
    // the spot.
    socket->deleteLater();
    const bool wasConnected = _connected;
    _connected = false;
    if (wasConnected) emit connectedChanged(false);
    _scheduleReconnect();
}

void IpcService::_onReadyRead() {
    if (!_socket) return;
    const QByteArray bytes = _socket->readAll();
    // The decoder keeps state between reads: if "é" (C3 A9) is split, C3 is held until A9 arrives.
    const QString text = _decoder.decode(bytes);
    if (_decoder.hasError()) {
        qDebug() << "[IPC] malformed text from the watchdog; reconnecting";
        _onDisconnect();
        return;
    }
    _onData(text);
}

// Collects text until a line break ends a message: '{"type":"SET_' waits in _buffer until
// 'STATE"}' and its line break arrive. Lines that are not usable messages are skipped and the link
// stays up.
void IpcService::_onData(const QString& chunk) {
    _buffer += chunk;
    qsizetype newline;
    while ((newline = _buffer.indexOf(QLatin1Char('\n'))) >= 0) {
        const QString line = _buffer.left(newline).trimmed();
        _buffer.remove(0, newline + 1);
        if (line.isEmpty()) continue;

        const std::optional<Json> message = parseJson(line);
        if (!message || !message->is_object()) continue;
        if (jsonString(*message, "type") != QStringLiteral("SET_STATE")) continue;
        std::optional<int> tab;
        if (message->contains("tab")) {
            const std::optional<std::int64_t> value = jsonInt(*message, "tab");
            // A "tab" that is no integer drops the whole message, while a missing one is accepted
            // and clears the last tab.
            if (!value) continue;
            tab = int(*value);
        }
        // Set before the signals below, so a listener that asks lastKnownTab gets this message's
        // value.
        _lastTab = tab;
        const QVariantMap state = toVariant(*message).toMap();
        // If the first attempt failed, the empty map is already stored, and this state goes out
        // through stateReceived alone.
        if (!_firstState) _completeFirstState(state);
        emit stateReceived(state);
    }
}

void IpcService::_write(const QByteArray& line) {
    if (!_connected || !_socket) return;
    // A full count means the socket has buffered the line, not that it was delivered.
    if (_socket->write(line) != line.size()) _onDisconnect();
}

void IpcService::_completeFirstState(const QVariantMap& state) {
    // Stored before the signal, so that hasFirstState is already true for whoever it wakes.
    _firstState = state;
    emit firstStateReady(state);
}

// Only waits; the state is completed by a connection attempt, so start has to be called as well.
QCoro::Task<QVariantMap> IpcService::firstState() {
    if (_firstState) co_return *_firstState;
    const auto state = co_await qCoro(this, &IpcService::firstStateReady);
    co_return state;
}

std::optional<int> IpcService::lastKnownTab() const {
    if (!_firstState) return std::nullopt;
    return _lastTab;
}

void IpcService::updateState(const QString& page, int tab, std::optional<int> winX, std::optional<int> winY,
                             std::optional<int> winW, std::optional<int> winH) {
    if (!_connected || !_socket) return;
    Json message = Json::object();
    message["type"] = "UPDATE_STATE";
    message["page"] = toStd(page);
    message["tab"] = tab;
    if (winX) message["winX"] = *winX;
    if (winY) message["winY"] = *winY;
    if (winW) message["winW"] = *winW;
    if (winH) message["winH"] = *winH;
    _write(dumpJson(message) + '\n');
}

void IpcService::sendFrameHeartbeat() {
    if (_closing) return;
    _write(QByteArrayLiteral("{\"type\":\"HEARTBEAT\"}\n"));
}

QCoro::Task<> IpcService::notifyClosing() {
    // Set first: an attempt still in progress sees it after its wait and gives up, and
    // _scheduleReconnect does nothing from here on.
    _closing = true;
    _reconnectTimer.stop();

    // The flag survives a lost link message: the watchdog reads it after the process ends.
    const QString localAppData = UserFolders::localAppData();
    if (!localAppData.isEmpty()) {
        const QString folder = localAppData + QStringLiteral("/Vantrel");
        if (QDir().mkpath(folder)) {
            // QSaveFile writes to a temporary file and puts it in place on commit, so a
            // half-written flag does not appear.
            QSaveFile flag(folder + QStringLiteral("/graceful_exit.flag"));
            if (flag.open(QIODevice::WriteOnly)) {
                flag.write("1");
                flag.commit();
            }
        }
    }

    if (!_connected || !_socket) co_return;
    // A guarded copy, because _onDisconnect may clear _socket and release the object during the
    // wait.
    QPointer<QTcpSocket> socket = _socket;
    if (socket->write(kClosingLine) != kClosingLine.size()) co_return;
    socket->flush();
    while (socket && socket->bytesToWrite() > 0) {
        const std::optional<qint64> written =
            co_await qCoro(socket.data()).waitForBytesWritten(_options.closingFlushTimeout);
        // The timeout applies to each round, and another round follows only if bytes have left.
        if (!written || *written <= 0) break;
    }
}

}  // namespace vantrel
