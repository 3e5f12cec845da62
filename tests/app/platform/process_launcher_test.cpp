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

TEST(QProcessLauncher, StartFailureReachesTheCallerInFrenchWithTheSystemReason) {
    QProcessLauncher launcher;
    try {
        testing::await(launcher.run(QStringLiteral("/nonexistent/vantrel-tool"), {}));
        FAIL() << "the missing program started";
    } catch (const ProcessStartError& e) {
        const QString shown = QString::fromUtf8(e.what());
        EXPECT_FALSE(e.reason().trimmed().isEmpty());
        EXPECT_EQ(shown, QStringLiteral("Impossible de lancer vantrel-tool : ") + e.reason().trimmed());
        EXPECT_FALSE(shown.contains(QLatin1String("cannot start"))) << shown.toStdString();
    }
}

struct StartFailureCase {
    const char* program;
    const char* reason;
    const char* shown;
};

class StartFailureText : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(StartFailureText, NamesTheProgramAsTheUserKnowsIt) {
    const StartFailureCase& c = GetParam();
    const ProcessStartError error(QString::fromUtf8(c.program), QString::fromUtf8(c.reason));
    EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.shown));
    EXPECT_EQ(error.reason(), QString::fromUtf8(c.reason));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailureText,
    ::testing::Values(
        StartFailureCase{"powershell", "not found", "Impossible de lancer PowerShell : not found"},
        StartFailureCase{"powershell.exe", "Access is denied.",
                         "Impossible de lancer PowerShell : Access is denied."},
        StartFailureCase{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.EXE", "x",
                         "Impossible de lancer PowerShell : x"},
        StartFailureCase{"/usr/bin/pwsh", "execve failed", "Impossible de lancer PowerShell : execve failed"},
        StartFailureCase{"winsat.exe", "missing", "Impossible de lancer winsat : missing"},
        StartFailureCase{"shutdown", "  ", "Impossible de lancer shutdown."}));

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
