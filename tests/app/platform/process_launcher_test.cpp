#include "app/platform/process_launcher.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gtest/gtest.h>
#include <QCoroTask>

namespace vantrel {
namespace {

TEST(QProcessLauncher, CollectsOutputErrorAndExitCode) {
    QProcessLauncher launcher;
    const QStringList args{QStringLiteral("-c"),
                           QStringLiteral("printf 'out\\303\\251'; printf err >&2; exit 3")};
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("/bin/sh"), args));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.standardOutput, QByteArray("out\xc3\xa9"));
    EXPECT_EQ(r.standardError, QByteArray("err"));
    EXPECT_FALSE(r.timedOut);
}

TEST(QProcessLauncher, StartFailureReachesTheCaller) {
    QProcessLauncher launcher;
    EXPECT_THROW(testing::await(launcher.run(QStringLiteral("/nonexistent/vantrel-tool"), {})),
                 ProcessStartError);
}

TEST(QProcessLauncher, TimeOutKillsTheChild) {
    QProcessLauncher launcher;
    ProcessOptions options;
    options.timeoutMs = 50;
    const QStringList args{QStringLiteral("30")};
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("sleep"), args, options));
    EXPECT_TRUE(r.timedOut);
}

TEST(QProcessLauncher, FeedsStandardInput) {
    QProcessLauncher launcher;
    ProcessOptions options;
    options.standardInput = "bonjour";
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("cat"), {}, options));
    EXPECT_EQ(r.standardOutput, QByteArray("bonjour"));
}

TEST(FakeProcessLauncher, DecodesEncodedCommandsAndAnswersNewestRuleFirst) {
    testing::FakeProcessLauncher fake;
    fake.onScript(QStringLiteral("Get-Thing"), "first");
    fake.onScript(QStringLiteral("Get-Thing"), "second");
    const QString script = QStringLiteral("Get-Thing -Name 'é'");
    const QByteArray utf16(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    const QStringList args{QStringLiteral("-EncodedCommand"), QString::fromLatin1(utf16.toBase64())};
    const ProcessResult r = testing::await(processLauncher().run(QStringLiteral("powershell"), args));
    EXPECT_EQ(r.standardOutput, QByteArray("second"));
    ASSERT_EQ(fake.scripts().size(), 1);
    EXPECT_EQ(fake.scripts().first(), script);
}

}  // namespace
}  // namespace vantrel
