/*
 * Runs the controller calibration sequences against a fake HID backend and compares what reached
 * it, byte for byte and in order. Feature writes, status reads and waits land in one timeline,
 * because the fixture installs a wait that notes its length there and returns at once. One table
 * pins the full sequences, reached directly or through the entries that pick by controller type; a
 * second refuses one transfer at a time to show which writes decide the result. Single tests cover
 * unplugging, a bad status, an unexpected failure, a missing device and the status check itself.
 */
#include "app/services/controller_calibration_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_hid_backend.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vantrel {
namespace {

using testing::FakeHidInstall;

const QString kDevice = QStringLiteral("\\\\?\\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000#{4d1e55b2}");

QCoro::Task<> noWait() {
    co_return;
}

// The fake in use, its timeline shared with the waits, which take no time.
class CalibrationTest : public ::testing::Test {
protected:
    CalibrationTest() {
        fake->addDevice({kDevice.toStdString(), std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}});
        // The lambda holds a pointer to the fixture's own fake, so each wait is noted among the
        // transfers and its place between them can be checked.
        FakeHidInstall* install = &fake;
        ControllerCalibrationService::installWait([install](std::chrono::milliseconds ms) {
            (*install)->note(QStringLiteral("wait %1").arg(ms.count()));
            return noWait();
        });
    }
    // The service would otherwise keep a wait that points into this fixture. The destructor body
    // runs before the members are destroyed, so the wait is taken out while `fake` still exists.
    ~CalibrationTest() override { ControllerCalibrationService::installWait({}); }

    FakeHidInstall fake;
};

using Sequence = std::function<QCoro::Task<bool>(QString)>;

struct SequenceCase {
    const char* name;
    Sequence run;
    QStringList timeline;
};

// Begin, status, four steps, finish, status: eight transfers. A wait follows each write, and
// another 100 ms separates the begin status from the first step. The last step is followed by 80
// ms rather than 100.
const QStringList kDs5Center{"set 82 01 01 01", "wait 80",  "get 83",          "wait 100",
                             "set 82 03 01 01", "wait 100", "set 82 03 01 01", "wait 100",
                             "set 82 03 01 01", "wait 100", "set 82 03 01 01", "wait 80",
                             "set 82 02 01 01", "wait 80",  "get 83"};
// No status is read here and nothing waits after the last step. The 80 and the 100 stay two
// entries: merging them into one wait of 180 ms would fail the comparison.
const QStringList kDs4Center{"set a0 04 01", "wait 80",  "wait 100",     "set a0 0a 01", "wait 100",
                             "set a0 0a 01", "wait 100", "set a0 0a 01", "wait 100",     "set a0 0a 01"};
const QStringList kDs5RangeBegin{"set 82 01 01 02", "wait 80", "get 83"};
const QStringList kDs5RangeFinish{"set 82 02 01 02", "wait 80", "get 83"};
const QStringList kDs4RangeBegin{"set 90 01 01 02"};
const QStringList kDs4RangeFinish{"set 90 02 01 02"};

// Binds the controller type, so that the entries taking a type fit the same `Sequence` signature
// as those made for one controller and both kinds can share a table.
Sequence byType(QCoro::Task<bool> (*entry)(ControllerType, QString), ControllerType type) {
    return [entry, type](QString path) { return entry(type, std::move(path)); };
}

class SequenceTable : public CalibrationTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTable, WritesTheGoldenBytesWithTheirWaits) {
    const SequenceCase& c = GetParam();
    EXPECT_TRUE(testing::await(c.run(kDevice)));
    EXPECT_EQ(fake->timeline(), c.timeline);
    // Timeline entries carry no path, so the target of each transfer is checked apart.
    for (const auto& transfer : fake->transfers()) EXPECT_EQ(transfer.path, kDevice.toStdString());
}

using S = ControllerCalibrationService;
INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceTable,
    ::testing::Values(
        SequenceCase{"CenterDualSense", &S::calibrateCenterDs5, kDs5Center},
        SequenceCase{"CenterDualShock4", &S::calibrateCenterDs4, kDs4Center},
        SequenceCase{"RangeBeginDualSense", &S::beginRangeDs5, kDs5RangeBegin},
        SequenceCase{"RangeFinishDualSense", &S::finishRangeDs5, kDs5RangeFinish},
        SequenceCase{"RangeBeginDualShock4", &S::beginRangeDs4, kDs4RangeBegin},
        SequenceCase{"RangeFinishDualShock4", &S::finishRangeDs4, kDs4RangeFinish},
        SequenceCase{"CenterOfADs5", byType(&S::calibrateCenter, ControllerType::ds5), kDs5Center},
        SequenceCase{"CenterOfADs5Edge", byType(&S::calibrateCenter, ControllerType::ds5Edge), kDs5Center},
        SequenceCase{"CenterOfADs4", byType(&S::calibrateCenter, ControllerType::ds4), kDs4Center},
        SequenceCase{"RangeBeginOfADs5Edge", byType(&S::beginRange, ControllerType::ds5Edge), kDs5RangeBegin},
        SequenceCase{"RangeBeginOfADs4", byType(&S::beginRange, ControllerType::ds4), kDs4RangeBegin},
        SequenceCase{"RangeFinishOfADs5", byType(&S::finishRange, ControllerType::ds5), kDs5RangeFinish},
        SequenceCase{"RangeFinishOfADs4", byType(&S::finishRange, ControllerType::ds4), kDs4RangeFinish}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(CalibrationTest, AnUnknownSonyPadGetsNothingAndEveryEntryRefuses) {
    EXPECT_FALSE(S::supportsFirmwareCalibration(ControllerType::unknown));
    for (ControllerType known : {ControllerType::ds4, ControllerType::ds5, ControllerType::ds5Edge})
        EXPECT_TRUE(S::supportsFirmwareCalibration(known)) << controllerTypeName(known).toStdString();
    // The device is present, so the refusals come from the type alone. The empty timeline below
    // rules out waits as well as transfers.
    EXPECT_FALSE(testing::await(S::calibrateCenter(ControllerType::unknown, kDevice)));
    EXPECT_FALSE(testing::await(S::beginRange(ControllerType::unknown, kDevice)));
    EXPECT_FALSE(testing::await(S::finishRange(ControllerType::unknown, kDevice)));
    EXPECT_TRUE(fake->timeline().isEmpty());
}

struct RefusalCase {
    const char* name;
    Sequence run;
    int refusedTransfer;  // 1 for the first write
    bool expect;
    int transfers;  // how many were tried in all
};

class RefusalTable : public CalibrationTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused begin, finish or DualShock 4 first write ends the sequence with false; a refused step
// or status read is passed over. So refusing transfer 3 of the DualSense centre still gives true
// after all 8, while refusing 7 gives false and leaves the last status unread. The refused
// transfer itself counts as tried.
TEST_P(RefusalTable, OnlyTheDecisiveWritesDecide) {
    const RefusalCase& c = GetParam();
    fake->refuseTransferAt(c.refusedTransfer);
    EXPECT_EQ(testing::await(c.run(kDevice)), c.expect);
    EXPECT_EQ(int(fake->transfers().size()), c.transfers)
        << fake->timeline().join(QStringLiteral(" | ")).toStdString();
}

// DualSense centre: 1 begin, 2 status, 3-6 steps, 7 finish, 8 status. DualShock 4 centre: 1 first write,
// 2-5 steps. DualSense range: 1 write, 2 status.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusalTable,
    ::testing::Values(RefusalCase{"Ds5CenterBegin", &S::calibrateCenterDs5, 1, false, 1},
                      RefusalCase{"Ds5CenterBeginStatus", &S::calibrateCenterDs5, 2, true, 8},
                      RefusalCase{"Ds5CenterFirstStep", &S::calibrateCenterDs5, 3, true, 8},
                      RefusalCase{"Ds5CenterLastStep", &S::calibrateCenterDs5, 6, true, 8},
                      RefusalCase{"Ds5CenterFinish", &S::calibrateCenterDs5, 7, false, 7},
                      RefusalCase{"Ds5CenterFinishStatus", &S::calibrateCenterDs5, 8, true, 8},
                      RefusalCase{"Ds4CenterFirstWrite", &S::calibrateCenterDs4, 1, false, 1},
                      RefusalCase{"Ds4CenterSecondWrite", &S::calibrateCenterDs4, 2, true, 5},
                      RefusalCase{"Ds4CenterLastWrite", &S::calibrateCenterDs4, 5, true, 5},
                      RefusalCase{"Ds5RangeBeginWrite", &S::beginRangeDs5, 1, false, 1},
                      RefusalCase{"Ds5RangeBeginStatus", &S::beginRangeDs5, 2, true, 2},
                      RefusalCase{"Ds5RangeFinishWrite", &S::finishRangeDs5, 1, false, 1},
                      RefusalCase{"Ds5RangeFinishStatus", &S::finishRangeDs5, 2, true, 2},
                      RefusalCase{"Ds4RangeBegin", &S::beginRangeDs4, 1, false, 1},
                      RefusalCase{"Ds4RangeFinish", &S::finishRangeDs4, 1, false, 1}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Transfers 4 to 6 are steps, so their failure after the unplugging is passed over. Transfer 7 is
// the finish write, which fails and ends the sequence before the status read: 7 tried, not 8.
TEST_F(CalibrationTest, AnUnpluggedControllerFailsTheSequenceAtItsNextDecisiveWrite) {
    fake->unplugAtTransfer(4);
    EXPECT_FALSE(testing::await(S::calibrateCenterDs5(kDevice)));
    EXPECT_EQ(fake->transfers().size(), 7u);
}

TEST_F(CalibrationTest, ABadDualSenseBeginStatusIsLoggedAndTheSequenceGoesOn) {
    testing::LogCapture log;
    // The third byte is 02 where 01 is expected. Only three bytes are given, yet the log line
    // shows a fourth, 00, so the rest of the report reads as zero.
    fake->setStatusReport(QByteArray::fromHex("83 01 02"));
    EXPECT_TRUE(testing::await(S::calibrateCenterDs5(kDevice)));
    EXPECT_EQ(fake->timeline(), kDs5Center);
    EXPECT_TRUE(log.contains(QStringLiteral("[CALIB] DS5 center begin response invalid: 83 01 02 00")));
}

// A refusal becomes false, but an exception of another kind is not swallowed: it travels through
// the task and out of the await.
TEST_F(CalibrationTest, AFailureOtherThanARefusalReachesTheCaller) {
    fake->failTransferAt(1);
    EXPECT_THROW(testing::await(S::calibrateCenterDs4(kDevice)), std::runtime_error);
}

// The attempt is recorded although the path names no device. It counts as a refused begin write,
// so nothing follows it.
TEST_F(CalibrationTest, AControllerThatCannotBeOpenedRefusesTheFirstWrite) {
    EXPECT_FALSE(testing::await(S::calibrateCenterDs5(QStringLiteral("\\\\?\\hid#gone"))));
    EXPECT_EQ(fake->transfers().size(), 1u);
}

TEST(Ds5StatusReport, GoodOnlyWhenItStartsWithItsIdAndOneOne) {
    using B = std::optional<QByteArray>;
    EXPECT_TRUE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("83 01 01 00"))));
    EXPECT_TRUE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("83 01 01 07 00 00"))));
    // The right three bytes are not enough: a fourth must be there, though its value is not fixed,
    // as 00 and 07 both pass above.
    EXPECT_FALSE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("83 01 01"))));
    EXPECT_FALSE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("82 01 01 00"))));
    EXPECT_FALSE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("83 02 01 00"))));
    EXPECT_FALSE(S::_ds5CalibResponseOk(B(QByteArray::fromHex("83 01 00 00"))));
    EXPECT_FALSE(S::_ds5CalibResponseOk(std::nullopt));
}

}  // namespace
}  // namespace vantrel
