#include "app/common/worker_task.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <QFuture>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel::worker_task_test {
namespace {

using testing::await;

// What the blocking work waits on, as a call that the operating system holds until the test lets go.
struct HeldCall {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;
    std::atomic<int> waiting{0};

    void release() {
        {
            std::lock_guard lock(mutex);
            free = true;
        }
        released.notify_all();
    }
};

// As many blocked calls as Qt's shared pool has threads (two on a two-core machine, where two devices
// slow to open did it) still leave that pool free: Qt's raster painting hands it parts of a fill and
// waits for them on the GUI thread, and froze for as long as the calls were held.
TEST(WorkerTask, HeldCallsLeaveQtsSharedPoolFree) {
    auto held = std::make_shared<HeldCall>();
    const int count = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    std::vector<QCoro::Task<int>> calls;
    for (int i = 0; i < count; ++i) {
        calls.push_back(onWorker([held, i] {
            std::unique_lock lock(held->mutex);
            ++held->waiting;
            held->released.wait(lock, [&] { return held->free; });
            return i;
        }));
    }
    const bool allHeld =
        QTest::qWaitFor([&] { return held->waiting.load() == count; }, testing::kEventuallyMs);

    std::atomic<bool> sharedPoolRan{false};
    QFuture<void> shared =
        QtConcurrent::run(QThreadPool::globalInstance(), [&sharedPoolRan] { sharedPoolRan = true; });
    const bool ranWhileHeld = QTest::qWaitFor([&] { return sharedPoolRan.load(); }, testing::kEventuallyMs);

    held->release();
    shared.waitForFinished();
    for (int i = 0; i < count; ++i) EXPECT_EQ(await(std::move(calls[i])), i);
    EXPECT_TRUE(allHeld) << "the held calls did not all start";
    EXPECT_TRUE(ranWhileHeld) << "Qt's shared pool ran nothing while the calls were held";
}

}  // namespace
}  // namespace vantrel::worker_task_test
