#pragma once

// One runner per user session. The first runner holds the instance lock (the named mutex on Windows,
// an flock()ed file elsewhere) and listens on a local socket (a named pipe named after the same GUID
// on Windows, a short socket file in the per-user private runtime folder elsewhere); a second runner
// finds the lock taken, asks the first over that socket to bring its window to the front, and ends.
// Where another user took the private runtime folder's name, lock and socket move to the user's data
// folder (native/runtime_folder.h), which is logged. A lock that cannot be opened at all is logged and
// the runner goes on without the guard: it is not a sign of another runner.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include "native/instance_lock.h"

namespace vantrel::runner {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // The lock with its listening socket; nullptr only when another runner holds the lock. Without a
    // usable lock the instance holds nothing and does not listen.
    static std::unique_ptr<SingleInstance> acquire();

    // The second runner's side: asks the running one to show its window. True when it confirmed. A
    // socket whose listener is not of this user is never spoken to.
    static bool askRunningInstanceToShow(std::chrono::milliseconds timeout);

    // Empty when there is no private folder for the socket.
    static QString serverName();

#ifndef _WIN32
    // The longest path a local socket can have on Linux (sockaddr_un::sun_path without its NUL).
    static constexpr qsizetype kMaxSocketPathBytes = 107;
    // The socket's path in a private runtime folder, or, when that is too deep for a socket, in the
    // private temporary folder under a name that tells runtime folders apart.
    static QString socketPathFor(const QString& runtimeFolder, const QString& tempFolder);
#endif

    bool holdsLock() const {
        return _lock != nullptr;
    }

    // False when the socket could not be opened: a later runner cannot reach this one.
    bool listening() const;

signals:
    void showRequested();

private:
    explicit SingleInstance(std::unique_ptr<native::InstanceLock> lock);
    void onConnection();

    std::unique_ptr<native::InstanceLock> _lock;
    QLocalServer _server;
};

}  // namespace vantrel::runner
