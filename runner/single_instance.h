#pragma once

// One runner per user session. The first runner holds the instance lock (the named mutex on Windows,
// an flock()ed file elsewhere) and listens on a local socket (a named pipe named after the same GUID
// on Windows, a short socket file in the per-user runtime folder elsewhere); a second runner finds
// the lock taken, asks the first over that socket to bring its window to the front, and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include "watchdog/instance_lock.h"

namespace vantrel::runner {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    // The lock with its listening socket, or nullptr when another runner holds the lock.
    static std::unique_ptr<SingleInstance> acquire();

    // The second runner's side: asks the running one to show its window. True when it confirmed.
    static bool askRunningInstanceToShow(std::chrono::milliseconds timeout);

    static QString serverName();

#ifndef _WIN32
    // The longest path a local socket can have on Linux (sockaddr_un::sun_path without its NUL).
    static constexpr qsizetype kMaxSocketPathBytes = 107;
    // The socket's path for a value of XDG_RUNTIME_DIR (empty: unset) and a user id.
    static QString socketPathFor(const QByteArray& runtimeDir, unsigned uid);
#endif

    // False when the socket could not be opened: a later runner cannot reach this one.
    bool listening() const;

signals:
    void showRequested();

private:
    explicit SingleInstance(std::unique_ptr<watchdog::InstanceLock> lock);
    void onConnection();

    std::unique_ptr<watchdog::InstanceLock> _lock;
    QLocalServer _server;
};

}  // namespace vantrel::runner
