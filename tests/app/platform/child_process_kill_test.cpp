// A child that is killed and dropped goes without the interface waiting for it, and leaves no zombie.
#include "app/platform/child_process.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTest>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace child_process_kill_test {

using namespace std::chrono_literals;

// The process's state letter from /proc (R, S, Z...), or 0 once it is gone altogether.
char processState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0 || end + 2 >= text.size()) return 0;
    return text.at(end + 2);
}

struct Started {
    std::shared_ptr<ChildProcess> child;
    qint64 pid = 0;
};

// A shell that names its process id, then becomes a long sleep.
Started startSleeper() {
    auto run = [](QStringList arguments) -> QCoro::Task<Started> {
        std::shared_ptr<ChildProcess> child = co_await childProcessStarter().start(
            QStringLiteral("/bin/sh"), std::move(arguments), ChildOutput::CaptureStandardOutput);
        const std::optional<QString> line = co_await readFirstLine(child, 5s);
        co_return Started{std::move(child), line ? line->toLongLong() : 0};
    };
    return await(run({QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 60")}));
}

// Runs the destructors deleteLater asked for, as the event loop would, and says how long that took.
qint64 destroyDroppedObjectsMs() {
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return clock.elapsed();
}

// Killed first or dropped while still running, the child is ended and reaped once the event loop runs
// again; the destruction itself returns at once.
class DroppedChild : public ::testing::TestWithParam<bool> {};

TEST_P(DroppedChild, IsReapedWithoutWaitingOnTheCaller) {
    const bool killFirst = GetParam();
    Started started = startSleeper();
    ASSERT_GT(started.pid, 0);
    ASSERT_NE(processState(started.pid), 0);
    bool finishedSeen = false;
    QObject::connect(started.child.get(), &ChildProcess::finished, [&] { finishedSeen = true; });

    QElapsedTimer clock;
    clock.start();
    if (killFirst) started.child->kill();
    started.child.reset();
    const qint64 destroyed = destroyDroppedObjectsMs();
    // A wait for the end would have heard it right here; the bound only allows for a busy machine.
    EXPECT_FALSE(finishedSeen) << "the end was waited for in place";
    EXPECT_LT(clock.elapsed(), 500) << "the kill and the destruction wait for nothing";
    EXPECT_LT(destroyed, 500);

    // Neither left running nor left a zombie: the system's record of it goes once it is reaped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processState(started.pid) == 0; }, 5000))
        << "state " << processState(started.pid);
}

INSTANTIATE_TEST_SUITE_P(KillThenDrop, DroppedChild, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "KilledThenDropped" : "DroppedWhileRunning");
});

// A child that ended on its own is gone by the time it is dropped: nothing is left to reap.
TEST(DroppedChildEnded, LeavesNothingBehind) {
    auto run = [](QStringList arguments) -> QCoro::Task<std::shared_ptr<ChildProcess>> {
        std::shared_ptr<ChildProcess> child = co_await childProcessStarter().start(
            QStringLiteral("/bin/sh"), std::move(arguments), ChildOutput::DiscardAll);
        co_return child;
    };
    std::shared_ptr<ChildProcess> child = await(run({QStringLiteral("-c"), QStringLiteral("exit 0")}));
    bool ended = false;
    QObject::connect(child.get(), &ChildProcess::finished, [&] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    child.reset();
    EXPECT_LT(destroyDroppedObjectsMs(), 500);
}

}  // namespace child_process_kill_test
}  // namespace vantrel::testing
