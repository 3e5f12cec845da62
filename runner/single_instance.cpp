#include "runner/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "runner/host_platform.h"
#include "runner/runner_log.h"

namespace vantrel::runner {
namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShowAnswer = "shown\n";

}  // namespace

#ifndef _WIN32
QString SingleInstance::socketPathFor(const QByteArray& runtimeDir, unsigned uid) {
    // A socket's path must fit sockaddr_un::sun_path (108 bytes with its NUL), so the name is short;
    // the GUID that ends the lock's name would leave almost no room for the folder.
    if (!runtimeDir.startsWith('/')) return QStringLiteral("/tmp/vantrel-%1-runner.sock").arg(uid);
    const QString beside =
        QDir(QFile::decodeName(runtimeDir)).filePath(QStringLiteral("vantrel-runner.sock"));
    if (QFile::encodeName(beside).size() <= kMaxSocketPathBytes) return beside;
    // A runtime folder too deep for any socket: /tmp, per user and per runtime folder, so that two
    // sessions with different folders never answer for each other.
    const QByteArray tag = QCryptographicHash::hash(runtimeDir, QCryptographicHash::Sha256).toHex().left(12);
    return QStringLiteral("/tmp/vantrel-%1-runner-%2.sock").arg(uid).arg(QString::fromLatin1(tag));
}
#endif

QString SingleInstance::serverName() {
#ifdef _WIN32
    // A pipe name, per machine like the mutex.
    return QString::fromStdString(watchdog::kRunnerLockName).replace(QLatin1Char('\\'), QLatin1Char('_'));
#else
    // Beside the lock file: the session's runtime folder when it has room, else /tmp.
    return socketPathFor(qgetenv("XDG_RUNTIME_DIR"), ::getuid());
#endif
}

SingleInstance::SingleInstance(std::unique_ptr<watchdog::InstanceLock> lock) : _lock(std::move(lock)) {
    // Only the same user may ask for the window.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::acquire() {
    auto lock = watchdog::InstanceLock::acquire(watchdog::kRunnerLockName);
    if (!lock) return nullptr;
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(lock)));
    // Holding the lock makes any socket left by a runner that crashed ours to replace.
    const QString name = serverName();
    QLocalServer::removeServer(name);
    if (!instance->_server.listen(name)) {
        // The runner still runs (it holds the lock); only the hand-over to a later runner is lost.
        logLine(std::string("cannot listen on ")
                    .append(QFile::encodeName(name).toStdString())
                    .append(": ")
                    .append(instance->_server.errorString().toStdString())
                    .append(" ")
                    .append(kDash)
                    .append(" a runner started later cannot bring this window forward"));
    }
    return instance;
}

bool SingleInstance::listening() const {
    return _server.isListening();
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64) socket->abort();  // not one of ours
                return;
            }
            const QByteArray line = socket->readLine();
            if (line == kShowRequest) {
                emit showRequested();
                socket->write(kShowAnswer);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askRunningInstanceToShow(std::chrono::milliseconds timeout) {
    allowOtherProcessToComeForward();
    const QDeadlineTimer deadline(timeout);
    // The first runner may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kShowRequest);
            socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            // A runner rebuilding its engine answers only once it is done: the wait covers that.
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            }
            return socket.canReadLine() && socket.readLine() == kShowAnswer;
        }
        QThread::msleep(50);
    }
    return false;
}

}  // namespace vantrel::runner
