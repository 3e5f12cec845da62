/*
 * Drives a `HidPoller` against the fake HID backend, which can play reports, hold an open or leave
 * a read blocked. The poller opens and reads on a worker, while its messages arrive through the
 * test's event loop and are stored as text in `received`. The tests therefore wait on one side or
 * the other: for a message, for the worker's end, or for the fake to reach a given point. Handle
 * 100 is what the fake gives the first stream, and however that stream ends it must be closed
 * exactly once.
 */
#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_hid_backend.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace vantrel {
namespace {

using testing::FakeHidBackend;
using testing::FakeHidInstall;

const std::string kPad =
    "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// A message as text, so a whole conversation compares in one assertion.
QString describe(const HidPollerMessage& m) {
    switch (m.type) {
        case HidPollerMessage::Type::error:
            return QStringLiteral("error ") + hidPollerErrorText(m.error);
        case HidPollerMessage::Type::ready:
            return QStringLiteral("ready %1").arg(m.handle);
        case HidPollerMessage::Type::state:
            return QStringLiteral("state ") + QString::fromLatin1(m.bytes.toHex(' '));
        case HidPollerMessage::Type::hz:
            return QStringLiteral("hz %1").arg(m.value);
    }
    // Reached when the type matches no case above. Leaving out a default lets compilers warn about
    // an enumerator that is not handled.
    return {};
}

class PollerTest : public ::testing::Test {
protected:
    PollerTest() { fake->addDevice({kPad, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}}); }

    // Records what reaches the interface thread.
    void listen(HidPoller& poller) {
        // With the poller as context object, the lambda runs in the poller's thread and the
        // connection ends with the poller, before `received` goes away.
        QObject::connect(&poller, &HidPoller::message, &poller,
                         [this](const HidPollerMessage& m) { received << describe(m); });
    }
    bool ended() const { return !received.isEmpty() && received.last().startsWith(QStringLiteral("error")); }
    // Lets queued messages arrive for a while.
    static void settle() { QTest::qWait(50); }

    FakeHidInstall fake;
    QStringList received;
};

TEST_F(PollerTest, ReadyThenEveryReportThenDisconnectedWhenUnplugged) {
    fake->playReports(kPad,
                      {QByteArray::fromHex("01 80 80 80 80 00 00 00 08 00 00"), QByteArray::fromHex("01 02"),
                       QByteArray::fromHex("01 ff 00 ff 00 10 20 30 48 01 02 03")},
                      FakeHidBackend::AfterReports::unplug);
    HidPoller poller;
    listen(poller);
    ASSERT_TRUE(poller.start(QString::fromStdString(kPad)));
    VANTREL_EVENTUALLY(ended());
    EXPECT_EQ(received, (QStringList{"ready 100", "state 01 80 80 80 80 00 00 00 08 00 00", "state 01 02",
                                     "state 01 ff 00 ff 00 10 20 30 48 01 02 03", "error disconnected"}));
    EXPECT_TRUE(poller.waitForWorkerEnd(5000));
    EXPECT_EQ(fake->closeCount(100), 1);
    EXPECT_EQ(poller.handle(), -1);
    EXPECT_FALSE(poller.start(QString::fromStdString(kPad))) << "a poller is never restarted";
}

TEST_F(PollerTest, AReadOfFewerThanTwoBytesEndsTheStream) {
    // The lone 01 byte counts as a lost device rather than a short report to skip, so the valid 01
    // 81 behind it is never delivered.
    fake->playReports(
        kPad, {QByteArray::fromHex("01 80"), QByteArray::fromHex("01"), QByteArray::fromHex("01 81")});
    HidPoller poller;
    listen(poller);
    poller.start(QString::fromStdString(kPad));
    VANTREL_EVENTUALLY(ended());
    EXPECT_EQ(received, (QStringList{"ready 100", "state 01 80", "error disconnected"}));
    EXPECT_TRUE(poller.waitForWorkerEnd(5000));
    EXPECT_EQ(fake->closeCount(100), 1);
}

TEST_F(PollerTest, NoBindingsOrNoDeviceEndAtOnceWithTheirError) {
    fake->setLoadFails(true);
    {
        HidPoller poller;
        listen(poller);
        poller.start(QString::fromStdString(kPad));
        VANTREL_EVENTUALLY(ended());
    }
    fake->setLoadFails(false);
    {
        HidPoller poller;
        listen(poller);
        poller.start(QStringLiteral("/dev/hidraw-gone"));
        // `received` still holds the first poller's error, so ended() would be true at once here.
        // The count waits for the second message.
        VANTREL_EVENTUALLY(received.size() == 2);
    }
    EXPECT_EQ(received, (QStringList{"error ffi_load_failed", "error open_failed"}));
    EXPECT_EQ(fake->streamsOpened(), 0);
}

TEST_F(PollerTest, RateComesFromTheInjectedClockAboutOnceASecond) {
    // 2 ms a report: the 500th closes the first window at 1000 ms.
    QList<QByteArray> reports;
    for (int i = 0; i < 1200; ++i) reports << QByteArray::fromHex("01 80 80 80 80 00 00 00 08 00 00");
    fake->playReports(kPad, reports, FakeHidBackend::AfterReports::unplug);
    auto clock = std::make_shared<std::atomic<qint64>>(0);
    // Every call moves the clock on by 2 ms, so the rate depends on the number of reports and not
    // on the machine's speed. The counter is atomic, so it does not matter which thread asks.
    HidPoller poller(nullptr, [clock] { return clock->fetch_add(2) + 2; });
    QStringList rates;
    QObject::connect(&poller, &HidPoller::message, &poller, [&](const HidPollerMessage& m) {
        received << describe(m);
        if (m.type == HidPollerMessage::Type::hz) rates << describe(m);
    });
    poller.start(QString::fromStdString(kPad));
    VANTREL_EVENTUALLY(ended());
    // 1200 reports span 2400 ms: two windows of 500 * 1000 / 1000 = 500 each, then 200 reports
    // over 400 ms, too short for a third.
    EXPECT_EQ(rates, (QStringList{"hz 500", "hz 500"}));
    // Every report was forwarded: 1,200 states between "ready" and the end.
    EXPECT_EQ(received.filter(QStringLiteral("state")).size(), 1200);
}

TEST_F(PollerTest, StopBeforeReadyClosesTheHandleOnceAndReadsNothing) {
    std::atomic<int> reads{0};
    fake->setReadObserver([&](const QByteArray&) { ++reads; });
    fake->playReports(kPad, {QByteArray::fromHex("01 80 80 80 80 00 00 00 08 00 00")});
    fake->holdOpens();
    HidPoller poller;
    listen(poller);
    poller.start(QString::fromStdString(kPad));
    // The worker is now inside the open, so the stop is sure to fall before the ready message.
    // Without this wait it could come before the open was even tried.
    ASSERT_TRUE(fake->waitForHeldOpen(5000));
    poller.stop();
    fake->releaseOpens();
    ASSERT_TRUE(poller.waitForWorkerEnd(5000));
    // A message that must not come cannot be waited for, so queued ones get time to show up. The
    // worker has ended and can add no more.
    settle();
    EXPECT_TRUE(received.isEmpty()) << received.join(QStringLiteral(", ")).toStdString();
    // The open did succeed, so there is a handle to close although it was never reported.
    EXPECT_EQ(fake->streamsOpened(), 1);
    EXPECT_EQ(fake->closeCount(100), 1);
    EXPECT_EQ(reads.load(), 0);
}

TEST_F(PollerTest, StopDuringABlockedReadEndsTheWorkerWhichClosesOnce) {
    HidPoller poller;
    listen(poller);
    poller.start(QString::fromStdString(kPad));
    VANTREL_EVENTUALLY(received == QStringList{"ready 100"});
    EXPECT_EQ(poller.handle(), 100);
    // No reports were set up, so the read has nothing to return. Waiting until it blocks makes
    // sure that stop() has to break a read in progress.
    ASSERT_TRUE(fake->waitForBlockedRead(5000));
    poller.stop();
    // stop() clears the handle at once, without waiting for the worker's end.
    EXPECT_EQ(poller.handle(), -1);
    ASSERT_TRUE(poller.waitForWorkerEnd(5000));
    settle();
    EXPECT_EQ(received, QStringList{"ready 100"}) << "the worker's last message never arrives";
    EXPECT_EQ(fake->closeCount(100), 1);
}

TEST_F(PollerTest, NothingArrivesAfterTheStopEvenWhatWasAlreadyOnItsWay) {
    QList<QByteArray> reports;
    for (int i = 0; i < 2000; ++i) reports << QByteArray::fromHex("01 80 80 80 80 00 00 00 08 00 00");
    fake->playReports(kPad, reports, FakeHidBackend::AfterReports::unplug);
    HidPoller poller;
    int afterStop = 0;
    QObject::connect(&poller, &HidPoller::message, &poller, [&](const HidPollerMessage& m) {
        // stop() is called inside the handler of the first state, so any later delivery would find
        // the poller stopped and be counted.
        if (poller.isStopped()) ++afterStop;
        received << describe(m);
        // The worker is far ahead by now: its messages wait in the queue.
        if (m.type == HidPollerMessage::Type::state) poller.stop();
    });
    poller.start(QString::fromStdString(kPad));
    ASSERT_TRUE(poller.waitForWorkerEnd(5000));
    settle();
    EXPECT_EQ(afterStop, 0);
    // Ready and the first state; the other 1999 states and the disconnect error are dropped.
    EXPECT_EQ(received.size(), 2) << received.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(fake->closeCount(100), 1);
}

TEST_F(PollerTest, ClosingTheReportedHandleEndsTheReadThroughTheWorker) {
    HidPoller poller;
    listen(poller);
    poller.start(QString::fromStdString(kPad));
    VANTREL_EVENTUALLY(poller.handle() == 100);
    ASSERT_TRUE(fake->waitForBlockedRead(5000));
    // This only ends the read. The worker remains the one that closes, which is why its error
    // still arrives and the count below stays at 1.
    testing::await(HidControllerService::closeHandle(100));
    VANTREL_EVENTUALLY(ended());
    EXPECT_EQ(received, (QStringList{"ready 100", "error disconnected"}));
    ASSERT_TRUE(poller.waitForWorkerEnd(5000));
    // The worker closed it; a second close of the same value touches nothing.
    testing::await(HidControllerService::closeHandle(100));
    EXPECT_EQ(fake->closeCount(100), 1);
}

TEST_F(PollerTest, AWorkerThatEndedOnItsOwnIsNotClosedAgainByTheInterface) {
    fake->playReports(kPad, {}, FakeHidBackend::AfterReports::unplug);
    HidPoller poller;
    listen(poller);
    poller.start(QString::fromStdString(kPad));
    VANTREL_EVENTUALLY(ended());
    ASSERT_TRUE(poller.waitForWorkerEnd(5000));
    poller.stop();
    // By now 100 is stale, and -1 and 0 name no open handle; none of the three may add a close.
    testing::await(HidControllerService::closeHandle(100));
    testing::await(HidControllerService::closeHandle(-1));
    testing::await(HidControllerService::closeHandle(0));
    EXPECT_EQ(fake->closeCount(100), 1);
}

TEST_F(PollerTest, DestroyingARunningPollerStopsItsWorker) {
    // The optional lets the test destroy the poller at a chosen moment. Afterwards there is no
    // object left to ask about the worker, so the fake's close count is polled instead.
    std::optional<HidPoller> poller(std::in_place);
    listen(*poller);
    poller->start(QString::fromStdString(kPad));
    ASSERT_TRUE(fake->waitForBlockedRead(5000));
    poller.reset();
    VANTREL_EVENTUALLY(fake->closeCount(100) == 1);
}

}  // namespace
}  // namespace vantrel
