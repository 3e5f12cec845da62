#include "app/common/worker_task.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace vantrel::detail {

QThreadPool* workerPool() {
    static QMutex mutex;
    static QPointer<QThreadPool> pool;
    QMutexLocker lock(&mutex);
    if (!pool) {
        // A parent must live on the creating thread; created elsewhere (or before the application
        // object), the pool is never destroyed, rather than destroyed at exit while threads the system
        // already ended still count as busy in it.
        QCoreApplication* app = QCoreApplication::instance();
        pool = new QThreadPool(app && app->thread() == QThread::currentThread() ? app : nullptr);
        pool->setMaxThreadCount(QThreadPool::globalInstance()->maxThreadCount());
    }
    return pool.data();
}

}  // namespace vantrel::detail
