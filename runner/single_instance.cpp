#include "runner/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QThread>

#include <cstdlib>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "runner/host_platform.h"

namespace vantrel::runner {
namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShowAnswer = "shown\n";

}  // namespace

QString SingleInstance::serverName() {
    const QString name =
        QString::fromStdString(watchdog::kRunnerLockName).replace(QLatin1Char('\\'), QLatin1Char('_'));
#ifdef _WIN32
    return name;  // a pipe name, per machine like the mutex
#else
    // Beside the lock file: the session's runtime folder, else /tmp with the user id in the name.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return QDir(QString::fromLocal8Bit(runtime)).filePath(name + QStringLiteral(".sock"));
    return QStringLiteral("/tmp/vantrel-%1-%2.sock").arg(::getuid()).arg(name);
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
    QLocalServer::removeServer(serverName());
    instance->_server.listen(serverName());
    return instance;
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
