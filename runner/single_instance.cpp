#include "runner/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#include <string>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>

#include "native/runtime_folder.h"
#endif

#include "runner/host_platform.h"
#include "runner/runner_log.h"

namespace vantrel::runner {
namespace {

const QByteArray kShowRequest = "show\n";
const QByteArray kShowAnswer = "shown\n";

}  // namespace

#ifndef _WIN32
QString SingleInstance::socketPathFor(const QString& runtimeFolder, const QString& tempFolder) {
    // A socket's path must fit sockaddr_un::sun_path (108 bytes with its NUL), so the name is short;
    // the GUID that ends the lock's name would leave almost no room for the folder.
    QString beside = QDir(runtimeFolder).filePath(QStringLiteral("vantrel-runner.sock"));
    if (QFile::encodeName(beside).size() <= kMaxSocketPathBytes) return beside;
    // A runtime folder too deep for any socket: the private temporary folder, under a name per runtime
    // folder, so that two sessions with different folders never answer for each other.
    const QByteArray tag =
        QCryptographicHash::hash(QFile::encodeName(runtimeFolder), QCryptographicHash::Sha256)
            .toHex()
            .left(12);
    return QDir(tempFolder).filePath(QStringLiteral("runner-%1.sock").arg(QString::fromLatin1(tag)));
}

namespace {

// Whether the other end of a connected local socket runs as this user.
bool peerIsThisUser(qintptr descriptor) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(static_cast<int>(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

}  // namespace
#endif

QString SingleInstance::serverName() {
#ifdef _WIN32
    // A pipe name, per machine like the mutex.
    return QString::fromStdString(native::kRunnerLockName).replace(QLatin1Char('\\'), QLatin1Char('_'));
#else
    // Beside the lock file: the private runtime folder (or the data folder that stands in for it) when
    // it has room, else the private /tmp folder.
    const std::optional<native::InstanceFolder> runtime = native::instanceFolder();
    if (!runtime) return {};
    const QString runtimeFolder = QFile::decodeName(QByteArray::fromStdString(runtime->path.string()));
    QString beside = QDir(runtimeFolder).filePath(QStringLiteral("vantrel-runner.sock"));
    if (QFile::encodeName(beside).size() <= kMaxSocketPathBytes) return beside;
    const std::optional<std::filesystem::path> temp = native::privateTempFolder();
    if (!temp) return {};
    return socketPathFor(runtimeFolder, QFile::decodeName(QByteArray::fromStdString(temp->string())));
#endif
}

SingleInstance::SingleInstance(std::unique_ptr<native::InstanceLock> lock) : _lock(std::move(lock)) {
    // Only the same user may ask for the window.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::acquire() {
    native::InstanceLock::Claim claim = native::InstanceLock::claim(native::kRunnerLockName);
    if (claim.outcome == native::InstanceLock::Outcome::HeldElsewhere) return nullptr;
    if (claim.outcome == native::InstanceLock::Outcome::Failed) {
        // Not another runner: waiting for one to answer and leaving with 0 would look like a normal quit
        // to the watchdog. Running unguarded costs at most a second window.
        logLine(std::string("cannot open the instance lock: ")
                    .append(claim.error)
                    .append(" ")
                    .append(kDash)
                    .append(" running without the single-instance guard"));
        return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr));
    }
    if (!claim.note.empty()) logLine(claim.note);
    std::unique_ptr<SingleInstance> instance(new SingleInstance(std::move(claim.lock)));
    // Holding the lock makes any socket left by a runner that crashed ours to replace.
    const QString name = serverName();
    if (!name.isEmpty()) QLocalServer::removeServer(name);
    if (name.isEmpty() || !instance->_server.listen(name)) {
        // The runner still runs (it holds the lock); only the hand-over to a later runner is lost.
        logLine(std::string("cannot listen on ")
                    .append(QFile::encodeName(name).toStdString())
                    .append(": ")
                    .append(name.isEmpty() ? std::string("no private folder for the socket")
                                           : instance->_server.errorString().toStdString())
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
    const QString name = serverName();
    if (name.isEmpty()) return false;
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
#ifndef _WIN32
            if (!peerIsThisUser(socket.socketDescriptor())) {
                logLine(std::string("the hand-over socket ")
                            .append(QFile::encodeName(name).toStdString())
                            .append(" belongs to another user; not talking to it"));
                return false;
            }
#endif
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
