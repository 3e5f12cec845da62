#pragma once

// One runner per user session. The first runner holds the instance lock (the named mutex on Windows,
// an flock()ed file elsewhere) and listens on a local socket (a named pipe on Windows) named after
// the same GUID; a second runner finds the lock taken, asks the first over that socket to bring its
// window to the front, and ends.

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

signals:
    void showRequested();

private:
    explicit SingleInstance(std::unique_ptr<watchdog::InstanceLock> lock);
    void onConnection();

    std::unique_ptr<watchdog::InstanceLock> _lock;
    QLocalServer _server;
};

}  // namespace vantrel::runner
