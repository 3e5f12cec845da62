/*
 * Checks how one PowerShell run answers for a whole list of services. A test sets the fake's
 * output, awaits the read, then looks at the process count, the script that ran and the state of
 * each name. The parser is also fed single outputs directly, with no process behind it. Both share
 * the record form SERVICE|||name|||state, where Unread may carry an error text as a fourth field.
 * A run that fails or cannot start raises instead of giving states.
 */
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
    // Four records answer five names: Themes has none, so its Unread below can only come from the
    // list that was asked for.
    answerDirect(
        "SERVICE|||SysMain|||Running\r\nSERVICE|||WSearch|||Stopped\r\nSERVICE|||Fax|||NotFound\r\n"
        "SERVICE|||Spooler|||Unread|||Access is denied\r\n");
    const QStringList names{QStringLiteral("SysMain"), QStringLiteral("WSearch"), QStringLiteral("Fax"),
                            QStringLiteral("Spooler"), QStringLiteral("Themes")};
    const QHash<QString, ServiceState> states = await(getServicesRunning(names));
    EXPECT_EQ(processes(), 1);
    ASSERT_EQ(direct().size(), 1);
    // The script is compared with what the builder gives for the same list, so this pins the names
    // passed on, not the wording of the script.
    EXPECT_EQ(direct().front(), _servicesRunningScript(names));
    // A refused query and a row the output left out are unread, never "stopped".
    const QHash<QString, ServiceState> expected{{QStringLiteral("SysMain"), ServiceState::Running},
                                                {QStringLiteral("WSearch"), ServiceState::NotRunning},
                                                {QStringLiteral("Fax"), ServiceState::NotRunning},
                                                {QStringLiteral("Spooler"), ServiceState::Unread},
                                                {QStringLiteral("Themes"), ServiceState::Unread}};
    EXPECT_EQ(states, expected);
}

TEST_F(TweakTest, ServicesBatchKeepsNamesThatAreNotServiceNamesOutOfTheScript) {
    answerDirect("SERVICE|||SysMain|||Running\r\n");
    // Pasted as it stands between single quotes, this name would end the string after x and add a
    // command of its own.
    const QString injected = QStringLiteral("x'); Stop-Computer; ('");
    const QHash<QString, ServiceState> states =
        await(getServicesRunning({QStringLiteral("SysMain"), injected}));
    ASSERT_EQ(direct().size(), 1);
    EXPECT_FALSE(direct().front().contains(QLatin1String("Stop-Computer")));
    EXPECT_EQ(states.value(QStringLiteral("SysMain")), ServiceState::Running);
    // A name that fails the check reads as NotRunning, while a valid name without a record reads
    // as Unread.
    EXPECT_EQ(states.value(injected), ServiceState::NotRunning);
}

TEST_F(TweakTest, ServicesBatchWithoutAValidNameRunsNothing) {
    const QHash<QString, ServiceState> states = await(getServicesRunning({QStringLiteral("bad name")}));
    EXPECT_EQ(processes(), 0);
    EXPECT_EQ(states.value(QStringLiteral("bad name")), ServiceState::NotRunning);
}

struct ParseCase {
    const char* name;
    const char* output;
    ServiceState state;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ServicesBatchParser : public ::testing::TestWithParam<ParseCase> {};

// Each record is read whole: a word that only looks like a state, or a record that is not one, reads
// nothing.
TEST_P(ServicesBatchParser, ReadsTheRecordWhole) {
    const ParseCase& c = GetParam();
    const QStringList names{QStringLiteral("SysMain")};
    EXPECT_EQ(_parseServicesRunning(QString::fromUtf8(c.output), names).value(QStringLiteral("SysMain")),
              c.state);
}

// The state word is compared whole and with its case: "Running" counts, "running" and "NotRunning"
// do not. With two records for one service the first decides, so Stopped followed by Running gives
// NotRunning. The case names end up in the test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, ServicesBatchParser,
    ::testing::Values(
        ParseCase{"Running", "SERVICE|||SysMain|||Running", ServiceState::Running},
        ParseCase{"StartPendingIsNotYetRunning", "SERVICE|||SysMain|||StartPending",
                  ServiceState::NotRunning},
        ParseCase{"MissingServiceIsNotRunning", "SERVICE|||SysMain|||NotFound", ServiceState::NotRunning},
        ParseCase{"LowerCaseWordIsNoState", "SERVICE|||SysMain|||running", ServiceState::Unread},
        ParseCase{"WordInsideATextIsNoState", "SERVICE|||SysMain|||NotRunning", ServiceState::Unread},
        ParseCase{"RefusedQuery", "SERVICE|||SysMain|||Unread|||Accès refusé", ServiceState::Unread},
        ParseCase{"OldFormIsNoRecord", "SysMain|Running", ServiceState::Unread},
        ParseCase{"OtherNameIsNoAnswer", "SERVICE|||SysMainX|||Running", ServiceState::Unread},
        ParseCase{"NothingPrinted", "", ServiceState::Unread},
        ParseCase{"FirstRecordWins", "SERVICE|||SysMain|||Stopped\nSERVICE|||SysMain|||Running",
                  ServiceState::NotRunning}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed run read nothing: every service "stopped" would be shown as the PC's state.
TEST_F(TweakTest, AFailedServiceReadingRaisesInsteadOfReadingStopped) {
    // The exit code 1 outweighs the well-formed Running record.
    answerDirect("SERVICE|||SysMain|||Running\r\n", 1);
    EXPECT_THROW(await(getServicesRunning({QStringLiteral("SysMain")})), PsRunError);
    EXPECT_THROW(await(isServiceRunning(QStringLiteral("SysMain"))), PsRunError);
}

TEST_F(TweakTest, ServicesBatchPassesAPowerShellThatCannotStartOn) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(getServicesRunning({QStringLiteral("SysMain")})), ProcessStartError);
}

}  // namespace
}  // namespace vantrel::BoostService
