/*
 * Checks that error texts are sorted into graphics-device errors, which stay out of the crash log,
 * and ordinary ones, which are appended to it. The text matcher and the record layout are tested
 * on their own; the fixture's tests then raise errors and read the log back from a temporary home.
 * While an ErrorHooks object lives, errors escaping unawaited tasks and Qt's messages go through
 * the same sorting, and its destruction ends that.
 */
#include "app/shell/error_hooks.h"
#include "app/common/async.h"
#include "app/common/driver_install_flag.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

namespace vantrel {
namespace {

struct GpuCase {
    const char* text;
    bool gpu;
};

class IsGpuError : public ::testing::TestWithParam<GpuCase> {};

TEST_P(IsGpuError, RecognisesGraphicsDeviceErrorsByText) {
    EXPECT_EQ(_isGpuError(QString::fromUtf8(GetParam().text)), GetParam().gpu) << GetParam().text;
}

// The accepted texts differ in case, and "QRhiD3D11" has its marker inside a longer word, so
// matching must ignore both case and word boundaries.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsGpuError,
    ::testing::Values(GpuCase{"Device lost while presenting", true}, GpuCase{"DEVICE RESET detected", true},
                      GpuCase{"ID3D11Device::CreateTexture2D failed", true},
                      GpuCase{"d3d12 swap chain", true}, GpuCase{"DXGI_ERROR_DEVICE_REMOVED", true},
                      GpuCase{"VK_ERROR_DEVICE_LOST", true}, GpuCase{"QRhiD3D11: Failed to present", true},
                      GpuCase{"The graphics device is in an invalid state", true},
                      GpuCase{"Invalid DEVICE handle", true},
                      // "invalid" alone, or "device" alone, is an ordinary error.
                      GpuCase{"invalid argument", false},
                      GpuCase{"FormatException: Invalid radix-10 number", false},
                      GpuCase{"audio device busy", false}, GpuCase{"", false},
                      GpuCase{"null check operator used on a null value", false}));

TEST(CrashRecord, HasTheExactLayout) {
    // The closing "---" line and its newline let records be appended back to back and still be
    // told apart.
    EXPECT_EQ(crashRecordText(QStringLiteral("2026-03-01T10:20:30.123"), QStringLiteral("boom"),
                              QStringLiteral("#0 main\n#1 start")),
              QStringLiteral("[2026-03-01T10:20:30.123]\nError: boom\n\nStack:\n#0 main\n#1 start\n\n---\n"));
}

class CrashLog : public testing::TempHomeTest {
protected:
    QString readLog() const {
        QFile f(home.localAppData() + QStringLiteral("/Vantrel/crash.log"));
        // A log that can't be opened reads as empty, so a check for an empty log also holds when
        // the file was never created.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(CrashLog, AppendsRecordsUnderLocalAppDataCreatingTheFolder) {
    _writeCrashLog(QStringLiteral("FormatException: bad"), QStringLiteral("#0 parse"));
    _writeCrashLog(QStringLiteral("second"), QStringLiteral("#0 other"));
    const QString log = readLog();
    // The time varies, so only its shape is matched, with three or six fraction digits. The
    // anchors leave no room for text before the first record or for a third one.
    static const QRegularExpression record(QStringLiteral(
        "^\\[\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?\\]\\nError: FormatException: "
        "bad\\n\\nStack:\\n#0 parse\\n\\n---\\n\\[[^\\]]+\\]\\nError: second\\n\\nStack:\\n#0 "
        "other\\n\\n---\\n$"));
    EXPECT_TRUE(record.match(log).hasMatch()) << log.toStdString();
}

TEST_F(CrashLog, ZoneWritesOrdinaryErrorsAndSwallowsGraphicsErrors) {
    ErrorHooks::zoneError(std::make_exception_ptr(std::runtime_error("Unexpected D3D11 failure")));
    EXPECT_TRUE(readLog().isEmpty());
    ErrorHooks::zoneError(std::make_exception_ptr(std::invalid_argument("FormatException: 12a")));
    EXPECT_TRUE(readLog().contains(QStringLiteral("Error: FormatException: 12a\n\nStack:\n")));
}

// A task nobody waits for runs inside the engine too: what escapes it is judged like a start-up error,
// and only while the engine's hooks are in place.
TEST_F(CrashLog, ErrorsEscapingUnawaitedTasksReachTheZone) {
    // The co_return makes this lambda a coroutine. Without it the throw would leave at the call
    // itself instead of through the task.
    const auto failing = [](const char* what) -> QCoro::Task<> {
        throw std::runtime_error(what);
        co_return;
    };
    {
        // The inner scope ends the hooks' life before the last task is started.
        ErrorHooks hooks;
        fireAndForget(failing("dxgi_error_device_removed"), "[Test]");
        EXPECT_TRUE(readLog().isEmpty()) << "graphics errors are only noted";
        fireAndForget(failing("StateError: no element"), "[Test]");
        EXPECT_TRUE(readLog().contains(QStringLiteral("Error: StateError: no element\n\nStack:\n")));
    }
    // The log already holds the StateError record, so the last check compares contents instead of
    // expecting an empty log.
    const QString before = readLog();
    fireAndForget(failing("after the engine"), "[Test]");
    EXPECT_EQ(readLog(), before);
}

TEST_F(CrashLog, PlatformHookReportsOnlyGraphicsErrorsHandled) {
    EXPECT_TRUE(ErrorHooks::platformError(QStringLiteral("dxgi_error_device_hung")));
    EXPECT_FALSE(ErrorHooks::platformError(QStringLiteral("bad state")));
    EXPECT_TRUE(readLog().isEmpty());  // the platform hook never writes the log itself
}

// Qt's warnings are the framework's error channel: graphics errors there are noted, the rest pass on.
TEST(FrameworkHook, SwallowsGraphicsWarningsAndPassesOthersOn) {
    // Static because a message handler is a plain function pointer, to which only a lambda without
    // captures converts. It outlives one run of the test, hence the clear.
    static QStringList seen;
    seen.clear();
    // This handler has to be in place before the hooks are made, since it is the one they pass
    // messages on to and the one that is active again afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { seen << message; });
    {
        ErrorHooks hooks;
        // The flag shows in the expected note as "driverInstall=true", so it must be set before
        // the warning is sent.
        setDriverInstallActive(true);
        qWarning("DXGI_ERROR_DEVICE_REMOVED in present");
        qWarning("QWidget::setLayout: layout already set");
        setDriverInstallActive(false);
    }
    qWarning("after the engine");
    qInstallMessageHandler(previous);
    // The graphics warning is replaced by a note rather than dropped, so three messages give three
    // entries.
    EXPECT_EQ(seen, QStringList({QStringLiteral("[Vantrel] device lost GPU ignoré (driverInstall=true)."),
                                 QStringLiteral("QWidget::setLayout: layout already set"),
                                 QStringLiteral("after the engine")}));
}

}  // namespace
}  // namespace vantrel
