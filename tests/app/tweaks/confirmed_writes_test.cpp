/*
 * Runs the elevated writes against a fake PowerShell and checks what each one reports. Two
 * parameterised suites cross a table of writes with a table of endings: one for scripts confirmed
 * by a final OK, the other for scripts that report part by part. In both, the fake's answer is
 * prepared first, then the write is called and awaited, and its result or exception is compared.
 * The remaining tests look at the scripts themselves, either as recorded by the fixture or as
 * built.
 */
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/windows_services.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/accepted_writes.h"
#include "tests/support/async.h"
#include "tests/support/shared_elevation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using testing::TweakTest;

// One entry serves both the disable and the enable write, so it is marked as toggleable and
// carries the Run key as well as the StartupApproved key.
StartupEntry userRunValue() {
    StartupEntry e;
    e.name = QStringLiteral("Discord");
    e.command =
        QStringLiteral("C:\\Users\\Léa\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe");
    e.location = QStringLiteral("Utilisateur");
    e.canToggle = true;
    e.runKeyPath = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    e.approvedKeyPath =
        QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return e;
}

// The adapter resets also say why they did not happen (tests/app/tweaks/network_repair_test.cpp).
QCoro::Task<bool> doneOf(QCoro::Task<NetworkResetResult> reset) {
    // Keeps only the done flag, so that the resets fit the Task<bool> signature of the table. The
    // task is taken by value and therefore lives in this coroutine's frame while it is awaited.
    co_return (co_await std::move(reset)).done;
}

// Every elevated write that tells whether it happened.
struct Write {
    const char* name;
    // Holds the call, not a task: a QCoro task starts running as soon as it is created, which
    // would be before the test has prepared the fake's answer.
    std::function<QCoro::Task<bool>()> call;
    // A PowerShell that cannot start raises, apart from a refused or failed write; the adapter resets
    // say it in their result instead.
    bool startFailureRaises = true;
};

// The four resets set startFailureRaises to false; the other five writes keep the default and are
// expected to raise when PowerShell cannot start.
const Write kWrites[] = {
    {"setCoreParking", [] { return setCoreParking(false); }},
    {"stopService", [] { return stopService(QStringLiteral("SysMain")); }},
    {"startService", [] { return startService(QStringLiteral("SysMain")); }},
    {"resetNetworkAdapterDns", [] { return doneOf(resetNetworkAdapterDns(QStringLiteral("Ethernet 2"))); },
     false},
    {"resetNetworkAdapter", [] { return doneOf(resetNetworkAdapter(QStringLiteral("Ethernet 2"))); }, false},
    {"resetTcpIp", [] { return doneOf(resetTcpIp()); }, false},
    {"resetWinsock", [] { return doneOf(resetWinsock()); }, false},
    {"disableStartupEntry", [] { return disableStartupEntry(userRunValue()); }},
    {"enableStartupEntry", [] { return enableStartupEntry(userRunValue()); }},
};

// The first three differ in where the OK line stands, because its position decides the result, not
// its mere presence.
enum class End { OkAlone, OkLast, OkNotLast, Empty, Declined, ErrorRecord, CannotStart };

struct Outcome {
    const char* name;
    End end;
    bool expected;
    // Nothing ran: the write says so by raising, apart from a refused or failed one.
    bool raises = false;
};

const Outcome kOutcomes[] = {
    {"okAlone", End::OkAlone, true},
    {"okAfterOtherLines", End::OkLast, true},
    {"okNotLast", End::OkNotLast, false},
    {"nothingPrinted", End::Empty, false},
    {"declinedPrompt", End::Declined, false},
    {"errorRecord", End::ErrorRecord, false},
    {"powershellCannotStart", End::CannotStart, false, true},
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside the type.
// Failures then show the name instead of the raw bytes of the struct.
void PrintTo(const Write& w, std::ostream* os) {
    *os << w.name;
}
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.name;
}

// TweakTest already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base and make the fixture ambiguous.
class ConfirmedWrite : public testing::TweakTest,
                       public ::testing::WithParamInterface<std::tuple<Write, Outcome>> {};

TEST_P(ConfirmedWrite, IsTrueOnlyWhenItsScriptEndedWithOk) {
    const auto& [write, outcome] = GetParam();
    switch (outcome.end) {
        case End::OkAlone:
            answerElevated(QStringLiteral("OK"));
            break;
        case End::OkLast:
            // A byte order mark, a line before, spaces around and a line break after: none of
            // these may hide that the last line reads OK.
            answerElevated(QChar(0xFEFF) + QStringLiteral("L'opération a réussi.\r\n  OK  \r\n"));
            break;
        case End::OkNotLast:
            // An OK followed by another line does not count, so a search for OK anywhere in the
            // output would fail this case.
            answerElevated(QStringLiteral("OK\r\nAVERTISSEMENT : redémarrage nécessaire"));
            break;
        case End::Empty:
            answerElevated(QString());
            break;
        case End::Declined:
            // The second argument marks the prompt as declined; the output is empty in this case
            // too.
            answerElevated(QString(), true);
            break;
        case End::ErrorRecord:
            // The error text itself ends in "OK", so taking the error message for the script's
            // output would give a false confirmation.
            testing::answerSharedElevationError(fake, QStringLiteral("Accès refusé. OK"));
            break;
        case End::CannotStart:
            fake.failToStart(QStringLiteral("powershell"));
            break;
    }
    // Both flags must hold. For powershellCannotStart, stopService goes through the try block,
    // while resetWinsock falls through and has to return false without raising.
    if (outcome.raises && write.startFailureRaises) {
        // One sentence with the start's cause, said once (the service writes said "PowerShell" twice).
        try {
            await(write.call());
            ADD_FAILURE() << "a write whose PowerShell could not start did not raise";
        } catch (const ProcessStartError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Impossible de lancer PowerShell : le programme est introuvable."));
        }
        return;
    }
    // Starts as the opposite of the expected value, so a call that throws and never assigns it
    // fails the comparison as well.
    bool result = !outcome.expected;
    EXPECT_NO_THROW(result = await(write.call()));
    EXPECT_EQ(result, outcome.expected);
}

// Nine writes times seven outcomes give 63 tests.
INSTANTIATE_TEST_SUITE_P(Writes, ConfirmedWrite,
                         ::testing::Combine(::testing::ValuesIn(kWrites), ::testing::ValuesIn(kOutcomes)),
                         [](const auto& info) {
                             // Gives names such as "stopService_okNotLast". GoogleTest requires
                             // them to be unique and made of letters, digits and underscores,
                             // which also binds the name fields of both tables.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------- elevated toggle scripts

TEST_F(TweakTest, ElevatedTogglesRunTheirOwnScriptElevated) {
    const std::vector<std::pair<std::function<QCoro::Task<bool>()>, QString>> cases{
        {[] { return setMsiMode(true); }, _setMsiModeScript(true)},
        {[] { return setMsiMode(false); }, _setMsiModeScript(false)},
        {[] { return setDiagTrack(true); }, _setDiagTrackScript(true)},
        {[] { return setDiagTrack(false); }, _setDiagTrackScript(false)},
        {[] { return setCoreParking(true); }, _setCoreParkingScript(true)},
        {[] { return setCoreParking(false); }, _setCoreParkingScript(false)},
        {[] { return setNetworkThrottling(true); }, _setNetworkThrottlingScript(true)},
        {[] { return setNetworkThrottling(false); }, _setNetworkThrottlingScript(false)},
    };
    for (const auto& [call, script] : cases) {
        // Cleared on each round, so the size check counts the scripts of this call alone. No
        // answer is prepared here: the fixture's own one confirms the write.
        elevated.clear();
        EXPECT_TRUE(await(call()));
        // Must be fatal, because front() on an empty list is undefined.
        ASSERT_EQ(elevated.size(), 1);
        EXPECT_EQ(elevated.front(), script);
    }
    // Checked once after the loop, so it covers all eight calls: none of them may also run
    // something without elevation.
    EXPECT_TRUE(direct().isEmpty());
    // The loop compares a script with the output of the same builder, so a builder that ignored
    // its argument would pass there; this line catches that for the MSI mode.
    EXPECT_NE(_setMsiModeScript(true), _setMsiModeScript(false));
}

// ---------------------------------------------------------------- elevated writes made of parts

// The elevated writes whose parts each say what Windows holds (confirmed_parts.h): true only when every
// part was confirmed, false when nothing was, and a partial write raised naming what failed.
const Write kPartWrites[] = {
    {"setMsiMode", [] { return setMsiMode(true); }},
    {"setDiagTrack", [] { return setDiagTrack(false); }},
    {"setNetworkThrottling", [] { return setNetworkThrottling(true); }},
};

enum class Answer { Accepted, AcceptedAmidNotes, LastRefused, CountMissing, Nothing, Declined, CannotStart };

struct PartsOutcome {
    const char* name;
    Answer answer;
    bool expected;
};

// For lastPartRefused, the expected false is compared only when the write has a single part; with
// several parts it raises before there is a value to compare.
const PartsOutcome kPartsOutcomes[] = {
    {"accepted", Answer::Accepted, true},
    {"acceptedAmidNotes", Answer::AcceptedAmidNotes, true},
    {"lastPartRefused", Answer::LastRefused, false},
    {"countMissing", Answer::CountMissing, false},
    {"nothingPrinted", Answer::Nothing, false},
    {"declinedPrompt", Answer::Declined, false},
    {"powershellCannotStart", Answer::CannotStart, false},
};

void PrintTo(const PartsOutcome& o, std::ostream* os) {
    *os << o.name;
}

class ElevatedPartsWrite : public testing::TweakTest,
                           public ::testing::WithParamInterface<std::tuple<Write, PartsOutcome>> {};

TEST_P(ElevatedPartsWrite, IsTrueOnlyWhenEveryPartWasConfirmed) {
    const auto& [write, outcome] = GetParam();
    std::optional<bool> partial;  // whether a partial write is raised, for the refused part
    switch (outcome.answer) {
        case Answer::Accepted:
            break;  // the recorder's own answer: every part accepted
        case Answer::AcceptedAmidNotes:
        case Answer::LastRefused:
        case Answer::CountMissing:
            // This answer adds the script to elevated itself, because the manyParts check at the
            // end reads the last recorded script. The enum value is copied into the lambda, while
            // this gives access to the fixture's list.
            testing::answerSharedElevation(
                fake, [this, outcome = outcome.answer](const QString& script) -> QString {
                    elevated << script;
                    QString out = QString::fromUtf8(testing::acceptedParts(script));
                    const QStringList parts = testing::writtenParts(script);
                    if (outcome == Answer::AcceptedAmidNotes)
                        return QString(QStringLiteral("L'opération a réussi.\r\n") + out +
                                       QStringLiteral("AVERTISSEMENT\r\n"));
                    // Drops everything from the PARTS line on. The lines of the single parts still
                    // say OK, yet without the count the output may be cut short, so the write must
                    // not be reported as done.
                    if (outcome == Answer::CountMissing)
                        return out.left(out.indexOf(QStringLiteral("PARTS|||")));
                    // Rewrites only the last part's line, from "PART|||name|||OK" to
                    // "PART|||name|||FAILED|||Accès refusé."; the parts before it stay confirmed,
                    // which is what makes a write of several parts partial.
                    const QString last = QStringLiteral("PART|||") + parts.last();
                    return out.replace(QString(last + QStringLiteral("|||OK")),
                                       QString(last + QStringLiteral("|||FAILED|||Accès refusé.")));
                });
            break;
        case Answer::Nothing:
            answerElevated(QString());
            break;
        case Answer::Declined:
            answerElevated(QString(), true);
            break;
        case Answer::CannotStart:
            fake.failToStart(QStringLiteral("powershell"));
            break;
    }
    // Either path sets partial before it is read below: false after a plain result, or the
    // exception's own flag. An exception of another type leaves the test and fails it.
    try {
        EXPECT_EQ(await(write.call()), outcome.expected);
        partial = false;
    } catch (const SettingWriteError& e) {
        partial = e.partial();
        EXPECT_THAT(e.text().toStdString(), HasSubstr("partiellement appliqué : échec pour "));
    }
    // Only a write with another part confirmed says it was partial; a write of one part that Windows
    // refused is simply not done.
    const bool manyParts = elevated.isEmpty() || testing::writtenParts(elevated.last()).size() > 1;
    EXPECT_EQ(*partial, outcome.answer == Answer::LastRefused && manyParts);
}

// Three writes times seven answers give 21 tests.
INSTANTIATE_TEST_SUITE_P(Writes, ElevatedPartsWrite,
                         ::testing::Combine(::testing::ValuesIn(kPartWrites),
                                            ::testing::ValuesIn(kPartsOutcomes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(ElevatedToggleScripts, CoreParkingWritesItsValueInAllThreePlaces) {
    // Enabling core parking writes 0 and disabling it writes 100; the same value is expected for
    // mains and for battery.
    for (const auto& [enabled, value] :
         {std::pair{true, QStringLiteral("0")}, std::pair{false, QStringLiteral("100")}}) {
        const QString s = _setCoreParkingScript(enabled);
        // With Continue, a non-terminating error in one place does not stop the script from trying
        // the next ones. It has to come first to apply to every command below it.
        EXPECT_TRUE(s.startsWith(QStringLiteral("$ErrorActionPreference = 'Continue'\n")));
        const QString setting = QStringLiteral(
            " $scheme 54533251-82be-4824-96c1-47b60b740d00 0cc5b647-c1df-4637-891a-dec35c318583 ");
        // 1. powercfg, mains then battery
        const qsizetype ac =
            s.indexOf(QStringLiteral("powercfg /setacvalueindex") + setting + value + " 2>$null");
        const qsizetype dc =
            s.indexOf(QStringLiteral("powercfg /setdcvalueindex") + setting + value + " 2>$null");
        // indexOf gives -1 for missing text. Once ac is known to be 0 or more, each "greater than"
        // check proves both that the next step is present and that it comes later.
        EXPECT_GE(ac, 0);
        EXPECT_GT(dc, ac);
        // 2. the user override, created when missing
        const qsizetype user = s.indexOf(QStringLiteral(
            "$user = ('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\' + $scheme + "
            "'\\54533251-82be-4824-96c1-47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583')"));
        EXPECT_GT(user, dc);
        EXPECT_TRUE(
            s.contains(QStringLiteral("if (-not (Test-Path -LiteralPath $user)) { New-Item -Path $user")));
        EXPECT_TRUE(
            s.contains(QStringLiteral("Set-ItemProperty -LiteralPath $user -Name 'ACSettingIndex' -Value ") +
                       value + " -Type DWord -Force"));
        EXPECT_TRUE(
            s.contains(QStringLiteral("Set-ItemProperty -LiteralPath $user -Name 'DCSettingIndex' -Value ") +
                       value + " -Type DWord -Force"));
        // 3. the defaults, only when present, never created
        EXPECT_TRUE(s.contains(QStringLiteral(
            "$defaults = "
            "('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\54533251-82be-4824-96c1-"
            "47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583\\DefaultPowerSchemeValues\\' + $scheme)")));
        EXPECT_TRUE(s.contains(QStringLiteral("if (Test-Path -LiteralPath $defaults) {")));
        EXPECT_FALSE(s.contains(QStringLiteral("New-Item -Path $defaults")));
        EXPECT_TRUE(s.contains(
            QStringLiteral("Set-ItemProperty -LiteralPath $defaults -Name 'ACSettingIndex' -Value ") +
            value));
        EXPECT_TRUE(s.contains(
            QStringLiteral("Set-ItemProperty -LiteralPath $defaults -Name 'DCSettingIndex' -Value ") +
            value));
        // Nothing changes, and nothing says OK, without an active scheme.
        EXPECT_TRUE(s.contains(QStringLiteral("if ($scheme) {")));
        // powercfg puts changed values into force when the scheme is activated, so the
        // confirmation belongs after that step.
        EXPECT_LT(s.indexOf(QStringLiteral("powercfg /setactive $scheme")),
                  s.indexOf(QStringLiteral("'OK'")));
    }
}

}  // namespace
}  // namespace vantrel::BoostService
