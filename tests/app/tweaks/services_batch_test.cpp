#include "app/services/boost/runner.h"
#include "app/services/boost/windows_services.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using testing::TweakTest;

TEST_F(TweakTest, ServicesBatchReadsEveryStateInOneRun) {
    answerDirect("SysMain|Running\r\nWSearch|Stopped\r\nFax|NotFound\r\nSpooler|running\r\n");
    const QStringList names{QStringLiteral("SysMain"), QStringLiteral("WSearch"), QStringLiteral("Fax"),
                            QStringLiteral("Spooler"), QStringLiteral("Themes")};
    const QHash<QString, bool> running = await(getServicesRunning(names));
    EXPECT_EQ(processes(), 1);
    ASSERT_EQ(direct().size(), 1);
    EXPECT_EQ(direct().front(), _servicesRunningScript(names));
    EXPECT_EQ(
        direct().front(),
        QStringLiteral("foreach ($n in @('SysMain', 'WSearch', 'Fax', 'Spooler', 'Themes')) {\n"
                       "  try { $s = [string](Get-Service -Name $n -ErrorAction Stop).Status } catch { $s = "
                       "'NotFound' }\n"
                       "  $n + '|' + $s\n"
                       "}"));
    // The single-service rule per row; a row the output left out is not running.
    const QHash<QString, bool> expected{{QStringLiteral("SysMain"), true},
                                        {QStringLiteral("WSearch"), false},
                                        {QStringLiteral("Fax"), false},
                                        {QStringLiteral("Spooler"), true},
                                        {QStringLiteral("Themes"), false}};
    EXPECT_EQ(running, expected);
}

TEST_F(TweakTest, ServicesBatchKeepsNamesThatAreNotServiceNamesOutOfTheScript) {
    answerDirect("SysMain|Running\r\n");
    const QString injected = QStringLiteral("x'); Stop-Computer; ('");
    const QHash<QString, bool> running = await(getServicesRunning({QStringLiteral("SysMain"), injected}));
    ASSERT_EQ(direct().size(), 1);
    EXPECT_FALSE(direct().front().contains(QLatin1String("Stop-Computer")));
    EXPECT_TRUE(running.value(QStringLiteral("SysMain")));
    EXPECT_FALSE(running.value(injected, true));
}

TEST_F(TweakTest, ServicesBatchWithoutAValidNameRunsNothing) {
    const QHash<QString, bool> running = await(getServicesRunning({QStringLiteral("bad name")}));
    EXPECT_EQ(processes(), 0);
    EXPECT_FALSE(running.value(QStringLiteral("bad name"), true));
}

TEST(ServicesBatchParser, OnlyTheNamesAskedForAndTheLastWordCounts) {
    const QStringList names{QStringLiteral("SysMain"), QStringLiteral("WSearch")};
    // A stray line of the output cannot add a row, and a name is matched whole.
    const QHash<QString, bool> running = _parseServicesRunning(
        QStringLiteral("Intrus|Running\nSysMainX|Running\nWSearch|StartPending\nSysMain|Running"), names);
    EXPECT_EQ(running.size(), 2);
    EXPECT_TRUE(running.value(QStringLiteral("SysMain")));
    EXPECT_FALSE(running.value(QStringLiteral("WSearch")));
}

// A failed run read nothing: every service "stopped" would be shown as the PC's state.
TEST_F(TweakTest, AFailedServiceReadingRaisesInsteadOfReadingStopped) {
    answerDirect("SysMain|Running\r\n", 1);
    EXPECT_THROW(await(getServicesRunning({QStringLiteral("SysMain")})), PsRunError);
    EXPECT_THROW(await(isServiceRunning(QStringLiteral("SysMain"))), PsRunError);
}

TEST_F(TweakTest, ServicesBatchPassesAPowerShellThatCannotStartOn) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(getServicesRunning({QStringLiteral("SysMain")})), ProcessStartError);
}

}  // namespace
}  // namespace vantrel::BoostService
