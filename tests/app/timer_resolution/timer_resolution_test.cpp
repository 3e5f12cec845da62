/*
 * Exercises the Windows timer resolution service: the record of periods with its JSON readers and
 * formatting, the one-shot PowerShell requests, the companion program that holds a period, and the
 * saved preference. Periods are integers counted in units of 100 ns, so 5000 is 0.5 ms and 156250
 * is 15.625 ms. The fixtures build on one another: the engine fixture replaces ntdll, process
 * launching and the delays, the companion fixture adds an installed executable and fake children,
 * and the preference fixture adds the file. The service keeps its state between calls, so each
 * test resets it on the way in and out. Tests await an operation, then look at its result and at
 * what the fakes recorded.
 */
#include "app/services/boost/timer_resolution.h"
#include "app/platform/child_process.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/system_counter_calls.h"
#include "tests/support/async.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;
namespace BS = BoostService;
using namespace std::chrono_literals;

// ---------------------------------------------------------------- the record

TEST(TimerFormat, MillisecondsWithThreeOrTwoDecimals) {
    // Zero and negative periods mean there is no value, so they print a placeholder instead of a
    // number.
    EXPECT_EQ(TimerResolutionInfo::formatMs(0), QStringLiteral("--"));
    EXPECT_EQ(TimerResolutionInfo::formatMs(-1), QStringLiteral("--"));
    EXPECT_EQ(TimerResolutionInfo::formatMs(0.5), nb("0,500_ms"));
    // The value is rounded to three decimals below 1 ms: 0.0996 becomes 0,100. From 1 ms upwards
    // two decimals are printed.
    EXPECT_EQ(TimerResolutionInfo::formatMs(0.0996), nb("0,100_ms"));
    EXPECT_EQ(TimerResolutionInfo::formatMs(1), nb("1,00_ms"));
    // 15.625 is exact in binary, so this is a true tie at two decimals. It has to round up to
    // 15,63, where rounding half to even would print 15,62.
    EXPECT_EQ(TimerResolutionInfo::formatMs(15.625), nb("15,63_ms"));
    EXPECT_EQ(TimerResolutionInfo::formatMs(10.0), nb("10,00_ms"));
}

// The boost period is the smaller of the two bounds and the default period the larger, whichever
// field holds them. Windows calls the coarse period the minimum resolution, so the field named
// minimum normally holds the larger number.
TEST(TimerRecord, DerivedValuesDoNotAssumeWhichBoundIsSmaller) {
    TimerResolutionInfo info{156250, 5000, 5000, false};
    EXPECT_TRUE(info.isAvailable());
    EXPECT_EQ(info.boostFormatted(), nb("0,500_ms"));
    EXPECT_EQ(info.defaultFormatted(), nb("15,63_ms"));
    EXPECT_EQ(info.currentFormatted(), nb("0,500_ms"));
    EXPECT_TRUE(info.isBoosted());
    EXPECT_FALSE(info.isDefaultLike());

    // The bounds are exchanged on purpose, and the current period is 156249, one unit short of
    // 156250. It must still count as default-like, so that comparison needs a tolerance and not
    // plain equality.
    const TimerResolutionInfo swapped{5000, 156250, 156249, std::nullopt};
    EXPECT_DOUBLE_EQ(swapped.boostMs(), 0.5);
    EXPECT_DOUBLE_EQ(swapped.defaultMs(), 15.625);
    EXPECT_FALSE(swapped.isBoosted());
    EXPECT_TRUE(swapped.isDefaultLike());

    // A default-constructed record is the "no reading" value. It must be neither boosted nor
    // default-like, although its current period equals both of its bounds at zero.
    const TimerResolutionInfo zero;
    EXPECT_FALSE(zero.isAvailable());
    EXPECT_FALSE(zero.isBoosted());
    EXPECT_FALSE(zero.isDefaultLike());
    EXPECT_EQ(zero.boostFormatted(), QStringLiteral("--"));
}

struct FromJsonCase {
    const char* name;
    const char* json;
    // Holds minimum, maximum, current and the optional flag, in that order; the aggregate
    // initialisers below depend on it.
    TimerResolutionInfo expected;
};
// Runs the lenient reader, which turns an unusable field into zero or an empty flag and keeps the
// rest of the record.
class TimerFromJson : public ::testing::TestWithParam<FromJsonCase> {};
TEST_P(TimerFromJson, ReadsLeniently) {
    EXPECT_EQ(TimerResolutionInfo::fromJson(Json::parse(GetParam().json)), GetParam().expected);
}
// Reals are cut towards zero (4999.99 gives 4999, -1.5 gives -1), and numeric text is accepted
// with surrounding spaces. Other text, null, a boolean or an absent field gives 0. The flag takes
// a boolean or the text "TRUE" despite its capitals; the number 1 and the text "oui" leave it
// empty, which is different from false.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerFromJson,
    ::testing::Values(FromJsonCase{"integers",
                                   R"({"minimum100ns":156250,"maximum100ns":5000,"current100ns":10000})",
                                   {156250, 5000, 10000, std::nullopt}},
                      FromJsonCase{"realsTruncated",
                                   R"({"minimum100ns":156250.9,"maximum100ns":4999.99,"current100ns":-1.5})",
                                   {156250, 4999, -1, std::nullopt}},
                      FromJsonCase{"numericText",
                                   R"({"minimum100ns":" 156250 ","maximum100ns":"5000","current100ns":"x"})",
                                   {156250, 5000, 0, std::nullopt}},
                      FromJsonCase{"missingAndNull",
                                   R"({"minimum100ns":null,"current100ns":true})",
                                   {0, 0, 0, std::nullopt}},
                      FromJsonCase{"flagBool", R"({"globalTimerActive":false})", {0, 0, 0, false}},
                      FromJsonCase{"flagText", R"({"globalTimerActive":"TRUE"})", {0, 0, 0, true}},
                      FromJsonCase{"flagOther", R"({"globalTimerActive":"oui"})", {0, 0, 0, std::nullopt}},
                      FromJsonCase{"flagNumber", R"({"globalTimerActive":1})", {0, 0, 0, std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    const char* line;
    // Empty when the whole line has to be rejected, as opposed to a record of zeros.
    std::optional<TimerResolutionInfo> expected;
};
// Runs the strict reader used for the companion's answer. Unlike the lenient one, it drops the
// whole reply when a field that is present has the wrong type.
class TimerReply : public ::testing::TestWithParam<ReplyCase> {};
TEST_P(TimerReply, OnlyASuccessfulWellTypedReplyCounts) {
    EXPECT_EQ(BS::_parseTimerBoostReply(QString::fromUtf8(GetParam().line)), GetParam().expected);
}
// Only a real boolean true under "success" lets a reply through. Absent numbers then become 0 and
// 5000.7 is cut to 5000, but "156250" as text rejects everything. The keys also differ from those
// of the script output: min100ns and achieved100ns here, minimum100ns and current100ns there.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimerReply,
    ::testing::Values(
        ReplyCase{
            "documented",
            R"({"success":true,"min100ns":156250,"max100ns":5000,"achieved100ns":5000,"globalTimerActive":false})",
            TimerResolutionInfo{156250, 5000, 5000, false}},
        ReplyCase{"absentFieldsAreZero", R"({"success":true})", TimerResolutionInfo{}},
        ReplyCase{"realsTruncated", R"({"success":true,"achieved100ns":5000.7})",
                  TimerResolutionInfo{0, 0, 5000}},
        ReplyCase{"notSuccessful", R"({"success":false,"min100ns":1})", std::nullopt},
        ReplyCase{"successAsText", R"({"success":"true"})", std::nullopt},
        ReplyCase{"noSuccess", R"({"min100ns":156250})", std::nullopt},
        ReplyCase{"integerAsText", R"({"success":true,"min100ns":"156250"})", std::nullopt},
        ReplyCase{"flagAsText", R"({"success":true,"globalTimerActive":"false"})", std::nullopt},
        ReplyCase{"notAMap", R"([true])", std::nullopt},
        ReplyCase{"malformed", R"({"success":true)", std::nullopt}, ReplyCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- readings and one-shot requests

const QString kPrefix = BS::_buildPsScript(QString(), QStringLiteral("SilentlyContinue"));

// Base fixture for tests that reach the engine. It makes the service believe it runs on Windows
// and shortens its delays, and it leaves the program folder without a companion, so persistent
// requests take the PowerShell route here.
class TimerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::overrideWindowsFacilitiesForTests(true);
        BS::TimerEngineSettings settings;
        // Short delays keep the suite quick, but their proportions matter: tests wait 200 ms by
        // default, which covers both this time-out and several restart delays of 20 ms.
        settings.replyTimeout = 100ms;
        settings.restartDelay = 20ms;
        settings.settleDelay = 1ms;
        // Points the service at a folder inside the temporary home, so a companion is found only
        // when a test creates it there.
        settings.programFolder = home.root() + QStringLiteral("/Programme");
        BS::_setTimerEngineSettingsForTests(settings);
        BS::_resetTimerEngineForTests();
        BS::SystemCounterCalls calls;
        // The lambda reads the fixture's member at call time, so a test can assign a new answer to
        // ntdll after SetUp and have it take effect. It also counts the calls.
        calls.timerPeriods = [this] {
            ++ntdllCalls;
            return ntdll;
        };
        BS::_setSystemCounterCallsForTests(calls);
    }
    void TearDown() override {
        // The installed lambda captures this fixture, so it must be taken out before the fixture
        // is destroyed. The settings and the platform override are put back as well, since they
        // would otherwise carry over into the next test.
        BS::_setSystemCounterCallsForTests(std::nullopt);
        BS::_resetTimerEngineForTests();
        BS::_setTimerEngineSettingsForTests({});
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    testing::TempHome home;
    FakeProcessLauncher fake;
    // What ntdll's NtQueryTimerResolution answers in this process.
    platform::TimerPeriodsReading ntdll{platform::TimerPeriods{156250, 5000, 10000}, {}};
    // Tells a reading made in this process from one made through a script, which would show up in
    // the launcher's calls instead.
    int ntdllCalls = 0;
};

// The two calls must reach ntdll twice, which shows that a reading is not cached. The flag stays
// empty because ntdll's answer holds only the three periods.
TEST_F(TimerEngineTest, ReadingIsNtdllsAnswerAndStartsNothing) {
    EXPECT_EQ(await(BS::getTimerResolutionInfo()), (TimerResolutionInfo{156250, 5000, 10000, std::nullopt}));
    EXPECT_EQ(await(BS::readTimerResolution()),
              (BS::TimerAttempt{TimerResolutionInfo{156250, 5000, 10000, std::nullopt}}));
    EXPECT_EQ(ntdllCalls, 2);
    EXPECT_TRUE(fake.calls().empty());
}

// What ntdll answered, and what the reading gives: the periods, or none with Windows' words.
struct NtdllCase {
    const char* name;
    platform::TimerPeriodsReading answer;
    std::optional<TimerResolutionInfo> reading;
    // Empty when a reading is expected; otherwise the exact text of the reason, compared in full.
    const char* failure;
};
class TimerNtdllAnswer : public TimerEngineTest, public ::testing::WithParamInterface<NtdllCase> {};

TEST_P(TimerNtdllAnswer, IsAReadingOnlyWithBothBounds) {
    // SetUp has already installed the counter, which looks this member up on each call, so
    // assigning it here is enough.
    ntdll = GetParam().answer;
    const BS::TimerAttempt attempt = await(BS::readTimerResolution());
    EXPECT_EQ(attempt.reading, GetParam().reading);
    EXPECT_EQ(attempt.failure.toStdString(), std::string(GetParam().failure));
    // The plain reading has no place for a reason: a failure becomes the zero record there, while
    // the attempt keeps the explanation.
    EXPECT_EQ(await(BS::getTimerResolutionInfo()), GetParam().reading.value_or(TimerResolutionInfo{}));
    EXPECT_TRUE(fake.calls().empty());
}

// Windows' own words are passed on unchanged when the call is refused or not exported. When
// numbers came back but are not plausible, the message lists all three. Both bounds must be
// non-zero, whereas a current period of 0 is accepted. 4294967295, the largest unsigned 32-bit
// value, is rejected even though neither bound is zero.
INSTANTIATE_TEST_SUITE_P(
    Ntdll, TimerNtdllAnswer,
    ::testing::Values(
        NtdllCase{"read",
                  {platform::TimerPeriods{156250, 5000, 5000}, {}},
                  TimerResolutionInfo{156250, 5000, 5000},
                  ""},
        NtdllCase{"currentZero",
                  {platform::TimerPeriods{156250, 5000, 0}, {}},
                  TimerResolutionInfo{156250, 5000, 0},
                  ""},
        NtdllCase{"refused",
                  {std::nullopt, QStringLiteral("NtQueryTimerResolution : Accès refusé.")},
                  std::nullopt,
                  "NtQueryTimerResolution : Accès refusé."},
        NtdllCase{"notExported",
                  {std::nullopt,
                   QStringLiteral(
                       "GetProcAddress(NtQueryTimerResolution) : La procédure spécifiée est introuvable.")},
                  std::nullopt,
                  "GetProcAddress(NtQueryTimerResolution) : La procédure spécifiée est introuvable."},
        NtdllCase{
            "boundsZero",
            {platform::TimerPeriods{0, 0, 0}, {}},
            std::nullopt,
            "réponse inattendue de Windows (NtQueryTimerResolution : minimum 0, maximum 0, actuelle 0)"},
        NtdllCase{
            "oneBoundZero",
            {platform::TimerPeriods{156250, 0, 5000}, {}},
            std::nullopt,
            "réponse inattendue de Windows (NtQueryTimerResolution : minimum 156250, maximum 0, actuelle "
            "5000)"},
        NtdllCase{"pastAnyPeriod",
                  {platform::TimerPeriods{4294967295LL, 5000, 5000}, {}},
                  std::nullopt,
                  "réponse inattendue de Windows (NtQueryTimerResolution : minimum 4294967295, maximum 5000, "
                  "actuelle 5000)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The outputs cover nothing at all, a JSON null, plain error text, and valid JSON that is not an
// object. A request and a release must both report none for each of them, without throwing.
TEST_F(TimerEngineTest, UnreadableOutputIsTheZeroRecordOrNone) {
    for (const QByteArray& out :
         {QByteArray(""), QByteArray(" null \r\n"), QByteArray("Add-Type : erreur"), QByteArray("[1,2]")}) {
        SCOPED_TRACE(out.toStdString());
        fake.onScript(QStringLiteral("NtQueryTimerResolution"), out);
        EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)), std::nullopt);
        EXPECT_EQ(await(BS::resetTimerResolutionRaw(5000)), std::nullopt);
    }
}

// A run that failed is no reading even when it printed one first (the request may not hold): the zero
// record, and no confirmed request or release.
TEST_F(TimerEngineTest, AFailedRunIsNoReadingWhateverItPrinted) {
    // The printed record is complete and would be accepted with exit code 0. The last argument
    // makes the run end with 1, so the exit code alone decides here.
    fake.onScript(QStringLiteral("NtQueryTimerResolution"),
                  R"({"minimum100ns":156250,"maximum100ns":5000,"current100ns":5000})", 1);
    EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)), std::nullopt);
    EXPECT_EQ(await(BS::resetTimerResolutionRaw(5000)), std::nullopt);
}

TEST_F(TimerEngineTest, OneShotRequestAndRelease) {
    // This fragment occurs in both the request and the release, which differ only in the $true or
    // $false that follows, so one canned answer serves both runs.
    fake.onScript(QStringLiteral("NtSetTimerResolution($desired"),
                  R"({"minimum100ns":156250,"maximum100ns":5000,"current100ns":5000})");
    EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)),
              (TimerResolutionInfo{156250, 5000, 5000, std::nullopt}));
    EXPECT_TRUE(await(BS::resetTimerResolutionRaw(5000)).has_value());
    ASSERT_EQ(fake.scripts().size(), 2);
    // Pins the generated text: the period is written into the script as a uint32, and the status
    // is tested straight after the call so that a refusal by ntdll does not pass for success.
    EXPECT_TRUE(fake.scripts()[0].contains(
        QStringLiteral("$desired = [uint32]5000\n$current = "
                       "[uint32]0\n$status = [VantrelTimerResolution.NativeMethods]::NtSetTimerResolution("
                       "$desired, $true, [ref]$current)\nif ($status -ne 0) {")));
    EXPECT_TRUE(
        fake.scripts()[1].contains(QStringLiteral("NtSetTimerResolution($desired, $false, [ref]$current)")));
    // The prefix is what the script builder gives for an empty body, so this checks that the
    // request is exactly that shared preamble followed by its own script.
    EXPECT_EQ(fake.scripts()[0], kPrefix + BS::_timerSetScript(5000, true));

    // Clears the record so that the last check concerns only the two calls below. Periods of 0 and
    // -5 must be turned down before a process is started.
    fake.clearCalls();
    EXPECT_EQ(await(BS::setTimerResolutionRaw(0)), std::nullopt);
    EXPECT_EQ(await(BS::resetTimerResolutionRaw(-5)), std::nullopt);
    EXPECT_TRUE(fake.calls().empty());
}

// A request needs PowerShell; the readings, the stop's included, do not.
TEST_F(TimerEngineTest, PowerShellThatCannotStartReachesTheRequestsOnly) {
    // A one-shot request lets the start error reach its caller as an exception. The stop still
    // returns a minimum of 156250, because its reading comes from ntdll in this process.
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(BS::setTimerResolutionRaw(5000)), ProcessStartError);
    EXPECT_EQ(await(BS::getTimerResolutionInfo()).minimum, 156250);
    EXPECT_EQ(await(BS::stopTimerResolutionPersistent()).minimum, 156250);
}

TEST_F(TimerEngineTest, WithoutWindowsEverythingIsUnavailableAndNothingRuns) {
    platform::overrideWindowsFacilitiesForTests(false);
    // The companion is put in place so that the empty path below is due to the platform and not to
    // an absent file.
    home.file(QStringLiteral("Programme/timer_boost/VantrelTimerBoost.exe"), "MZ");
    EXPECT_EQ(await(BS::getTimerResolutionInfo()), TimerResolutionInfo{});
    EXPECT_EQ(await(BS::setTimerResolutionRaw(5000)), std::nullopt);
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)), std::nullopt);
    EXPECT_EQ(await(BS::stopTimerResolutionPersistent()), TimerResolutionInfo{});
    EXPECT_EQ(BS::_timerBoostExePath(), std::nullopt);
    EXPECT_FALSE(BS::isTimerBoostActive());
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(ntdllCalls, 0);
}

// ---------------------------------------------------------------- the companion program

using testing::FakeChild;
using FakeStarter = testing::FakeChildStarter;

// One line of JSON with its closing line feed. The line feed ends the reply: without it the engine
// goes on waiting for the rest.
const QByteArray kReply =
    R"({"success":true,"min100ns":156250,"max100ns":5000,"achieved100ns":5000,"globalTimerActive":false})"
    "\n";

// Adds an installed companion and a fake starter. Each started child runs the test's behaviour
// function, which plays the program's side: it answers, ends or stays silent.
class TimerCompanionTest : public TimerEngineTest {
protected:
    void SetUp() override {
        TimerEngineTest::SetUp();
        exe = home.file(QStringLiteral("Programme/timer_boost/VantrelTimerBoost.exe"), "MZ");
        // The current period here is 156250 while the companion's reply says 5000, so a result
        // shows by its current period which source it came from.
        ntdll = {platform::TimerPeriods{156250, 5000, 156250}, {}};
    }
    QStringList args(int resolution) const {
        return {QStringLiteral("--resolution"), QString::number(resolution)};
    }
    // Counts the runs and, on the way, checks that each one ends the companion by image name and
    // by force.
    int taskkills() const {
        int n = 0;
        for (const auto& c : fake.calls()) {
            if (c.program == QStringLiteral("taskkill")) {
                EXPECT_EQ(c.arguments, (QStringList{QStringLiteral("/f"), QStringLiteral("/im"),
                                                    QStringLiteral("VantrelTimerBoost.exe")}));
                ++n;
            }
        }
        return n;
    }
    // Lets queued exits, restarts and timers run.
    void settle(int ms = 200) { QTest::qWait(ms); }

    QString exe;
    FakeStarter starter;
};

TEST_F(TimerCompanionTest, StartRunsTheCompanionAndReadsItsReply) {
    // The child answers as soon as it is started. The flag in the result is false and not empty,
    // which only the companion's reply can supply.
    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)),
              (TimerResolutionInfo{156250, 5000, 5000, false}));
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].program, exe);
    EXPECT_EQ(starter.starts[0].arguments, args(5000));
    // Standard output is captured on this first start because the reply has to be read from it.
    EXPECT_EQ(starter.starts[0].output, ChildOutput::CaptureStandardOutput);
    EXPECT_EQ(taskkills(), 1);  // the start stops any earlier instance first
    EXPECT_TRUE(BS::isTimerBoostActive());
}

TEST_F(TimerCompanionTest, ReplyMayArriveInPieces) {
    starter.behaviour = [](FakeChild& c) {
        c.say(kReply.left(10));
        // The first 10 bytes come at once and the rest 5 ms later, well inside the 100 ms
        // time-out. Passing the child as context cancels the timer if the child is destroyed
        // first. The text after the first line feed must not disturb the reply.
        QTimer::singleShot(5, &c, [&c] { c.say(kReply.mid(10) + "ignored second line\n"); });
    };
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)),
              (TimerResolutionInfo{156250, 5000, 5000, false}));
}

// A bad answer only means that the period could not be confirmed. The process may still be holding
// it, so it is neither killed nor forgotten.
TEST_F(TimerCompanionTest, NoUsableReplyGivesNoneButTheCompanionRunsOn) {
    const std::vector<std::function<void(FakeChild&)>> behaviours{
        [](FakeChild& c) {
            c.say(R"({"success":false})"
                  "\n");
        },
        [](FakeChild& c) { c.say("\r\n"); },
        [](FakeChild& c) { c.say("{pas du json\n"); },
        [](FakeChild&) {},  // silent: the reply time-out runs out
        [](FakeChild& c) {
            // The JSON is valid and successful, but without a line feed it is not a finished line,
            // so the wait ends with the time-out.
            c.say(R"({"success":true})"); /* no line feed */
        },
    };
    for (size_t i = 0; i < behaviours.size(); ++i) {
        SCOPED_TRACE(i);
        starter.behaviour = behaviours[i];
        EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)), std::nullopt);
        // Looks at the newest child only, since each further start in the loop kills the one
        // before it.
        EXPECT_FALSE(starter.starts.back().child->killed);
        EXPECT_TRUE(BS::isTimerBoostActive());
    }
}

TEST_F(TimerCompanionTest, StreamClosedBeforeALineGivesNone) {
    starter.behaviour = [](FakeChild& c) {
        c.say("partial");
        // The stream ends with "partial" still unfinished. That remainder must not be taken for a
        // reply.
        emit c.standardOutputClosed();
    };
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)), std::nullopt);
}

TEST_F(TimerCompanionTest, CompanionThatCannotStartRecordsNothing) {
    starter.failStart = true;
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)), std::nullopt);
    // With no process running there is nothing to watch, so the boost must not be shown as active.
    EXPECT_FALSE(BS::isTimerBoostActive());
}

// A request that gave no reading says why, in the companion's own terms.
struct RequestFailureCase {
    const char* name;
    // Receives the starter itself, because a case may either make the start fail or script what
    // the started child does.
    std::function<void(FakeStarter&)> arrange;
    const char* failure;
};

class TimerRequestFailure : public TimerCompanionTest,
                            public ::testing::WithParamInterface<RequestFailureCase> {};

TEST_P(TimerRequestFailure, NamesItsCause) {
    GetParam().arrange(starter);
    const BS::TimerAttempt attempt = await(BS::requestTimerResolutionPersistent(5000));
    EXPECT_EQ(attempt.reading, std::nullopt);
    EXPECT_EQ(attempt.failure.toStdString(), std::string(GetParam().failure));
}

// Each way of failing has its own text. An early end gives the exit code (3), a refusal passes on
// the companion's "error" field, and an unreadable line is quoted in brackets without its line
// feed. Silence is reported only after the reply time-out.
INSTANTIATE_TEST_SUITE_P(
    Companion, TimerRequestFailure,
    ::testing::Values(
        RequestFailureCase{
            "doesNotStart",
            [](FakeStarter& s) {
                s.failStart = true;
                s.startFailure = StartFailureCause::Denied;
            },
            "Impossible de lancer VantrelTimerBoost : l'accès au programme est refusé (il n'est "
            "pas exécutable pour votre compte)."},
        RequestFailureCase{"endsWithoutAnswer",
                           [](FakeStarter& s) { s.behaviour = [](FakeChild& c) { c.end(3); }; },
                           "VantrelTimerBoost.exe s'est arrêté sans répondre (code de sortie 3)"},
        RequestFailureCase{"saysNothing", [](FakeStarter& s) { s.behaviour = [](FakeChild&) {}; },
                           "VantrelTimerBoost.exe n'a pas répondu"},
        RequestFailureCase{"refuses",
                           [](FakeStarter& s) {
                               s.behaviour = [](FakeChild& c) {
                                   c.say(R"({"success":false,"error":"NtSetTimerResolution : 0xC000000D"})"
                                         "\n");
                               };
                           },
                           "VantrelTimerBoost.exe : NtSetTimerResolution : 0xC000000D"},
        RequestFailureCase{
            "answersGarbage",
            [](FakeStarter& s) { s.behaviour = [](FakeChild& c) { c.say("{pas du json\n"); }; },
            "réponse inattendue de VantrelTimerBoost.exe ({pas du json)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the base fixture, where no companion is installed, so the persistent request falls back to
// the PowerShell script and its standard error becomes the reason.
TEST_F(TimerEngineTest, AReadingOrRequestThatFailedSaysWhy) {
    // ntdll's refusal, as the script wrote it on standard error.
    fake.onScript(QStringLiteral("NtSetTimerResolution"), [](const auto&) {
        ProcessResult r;
        r.exitCode = 1;
        // A status printed as a signed number: -1073741811 has the same 32 bits as 0xC000000D.
        r.standardError = QByteArray("NtSetTimerResolution : -1073741811\n");
        return r;
    });
    const BS::TimerAttempt refused = await(BS::requestTimerResolutionPersistent(5000));
    EXPECT_EQ(refused.reading, std::nullopt);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("NtSetTimerResolution : -1073741811")))
        << refused.failure.toStdString();
    // The reading's refusal is ntdll's own, in Windows' words.
    ntdll = {std::nullopt, QStringLiteral("NtQueryTimerResolution : Paramètre incorrect.")};
    const BS::TimerAttempt unreadByNtdll = await(BS::readTimerResolution());
    EXPECT_EQ(unreadByNtdll.reading, std::nullopt);
    EXPECT_EQ(unreadByNtdll.failure, QStringLiteral("NtQueryTimerResolution : Paramètre incorrect."));

    // Away from Windows, a reading and a request give the same fixed reason, whatever ntdll or the
    // script would have answered.
    platform::overrideWindowsFacilitiesForTests(false);
    EXPECT_EQ(await(BS::readTimerResolution()).failure, BS::_windowsOnlyFailure().why);
    EXPECT_EQ(await(BS::requestTimerResolutionPersistent(5000)).failure, BS::_windowsOnlyFailure().why);
}

// One start plus three restarts makes four. Waiting first for the fourth start and then another
// 200 ms, ten times the restart delay, gives a fifth one time to appear before the count is
// checked.
TEST_F(TimerCompanionTest, CompanionThatDiesIsRestartedThreeTimesThenLeft) {
    starter.behaviour = [](FakeChild& c) { c.end(); };
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(5000)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starter.starts.size() >= 4; }, 5000));
    settle();
    ASSERT_EQ(starter.starts.size(), 4u);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(starter.starts[i].program, exe);
        EXPECT_EQ(starter.starts[i].arguments, args(5000));
        // Only the first start has a caller waiting for a reply; the restarts throw their output
        // away.
        EXPECT_EQ(starter.starts[i].output, ChildOutput::DiscardAll);
    }
    EXPECT_FALSE(BS::isTimerBoostActive());  // given up
}

TEST_F(TimerCompanionTest, StopDuringTheRestartWaitPreventsTheRestart) {
    BS::TimerEngineSettings settings;
    settings.replyTimeout = 100ms;
    // The delay is raised from 20 to 150 ms so that the stop, about 20 ms after the child's end,
    // falls inside the wait. The settings are replaced as a whole, so the program folder must be
    // given again or the companion would not be found.
    settings.restartDelay = 150ms;
    settings.settleDelay = 1ms;
    settings.programFolder = home.root() + QStringLiteral("/Programme");
    BS::_setTimerEngineSettingsForTests(settings);

    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(5000)).has_value());
    starter.starts[0].child->end();
    settle(20);  // the watcher now waits before restarting
    // A companion that has ended counts as inactive even while its restart is still pending.
    EXPECT_FALSE(BS::isTimerBoostActive());
    await(BS::stopTimerResolutionPersistent());
    // 300 ms is longer than what remains of the 150 ms delay, so a restart that had not been
    // cancelled would show up as a second start.
    settle(300);
    EXPECT_EQ(starter.starts.size(), 1u);
}

TEST_F(TimerCompanionTest, NewStartWithAnotherResolutionWinsOverAPendingRestart) {
    BS::TimerEngineSettings settings;
    settings.replyTimeout = 100ms;
    settings.restartDelay = 150ms;
    settings.settleDelay = 1ms;
    settings.programFolder = home.root() + QStringLiteral("/Programme");
    BS::_setTimerEngineSettingsForTests(settings);

    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(5000)).has_value());
    starter.starts[0].child->end();
    settle(20);
    // A new request arrives while the restart for 5000 is pending. Exactly two starts may follow
    // from this: a third would be the old watcher bringing back a period that has been replaced.
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(10000)).has_value());
    settle(300);
    ASSERT_EQ(starter.starts.size(), 2u);
    EXPECT_EQ(starter.starts[1].arguments, args(10000));
    EXPECT_TRUE(BS::isTimerBoostActive());
}

TEST_F(TimerCompanionTest, NewStartKillsTheRunningCompanionFirst) {
    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(5000)).has_value());
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(10000)).has_value());
    ASSERT_EQ(starter.starts.size(), 2u);
    EXPECT_TRUE(starter.starts[0].child->killed);
    EXPECT_FALSE(starter.starts[1].child->killed);
    // One taskkill for each start, in addition to killing the child that the service knows. It
    // also reaches instances left by an earlier run.
    EXPECT_EQ(taskkills(), 2);
    settle();
    // Killing a child makes it end, just as a crash would, so the watcher has to tell a deliberate
    // end from one that calls for a restart.
    EXPECT_EQ(starter.starts.size(), 2u);  // the killed one is not restarted
    EXPECT_TRUE(BS::isTimerBoostActive());
}

TEST_F(TimerCompanionTest, StopEndsEveryInstanceAndReadsTheTimer) {
    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    ASSERT_TRUE(await(BS::setTimerResolutionPersistent(5000)).has_value());
    // Both records are emptied after the start, so the single taskkill and the single ntdll call
    // counted below belong to the stop.
    fake.clearCalls();
    ntdllCalls = 0;
    EXPECT_EQ(await(BS::stopTimerResolutionPersistent()),
              (TimerResolutionInfo{156250, 5000, 156250, std::nullopt}));
    EXPECT_TRUE(starter.starts[0].child->killed);
    EXPECT_FALSE(BS::isTimerBoostActive());
    EXPECT_EQ(taskkills(), 1);
    EXPECT_TRUE(fake.scripts().empty());  // the fresh reading is ntdll's, in this process
    EXPECT_EQ(ntdllCalls, 1);
}

// What taskkill's ending says of the instances left by an earlier run: 0 ended them, 128 found none;
// anything else, or a taskkill that never ran, may leave one holding its period.
struct TaskkillCase {
    const char* name;
    std::function<void(FakeProcessLauncher&)> answer;
    const char* stopFailure;  // how the reason starts; empty: every instance ended
};
// Runs a stop and then a start against the same taskkill ending, because both depend on knowing
// that no instance is left.
class TimerTaskkill : public TimerCompanionTest, public ::testing::WithParamInterface<TaskkillCase> {};

TEST_P(TimerTaskkill, AnInstanceLeftRunningIsSaidAndNoNewOneStarts) {
    const TaskkillCase& c = GetParam();
    c.answer(fake);
    const TimerResolutionInfo stopped = await(BS::stopTimerResolutionPersistent());
    const QString said = QString::fromUtf8(c.stopFailure);
    // Every string starts with the empty string, so the cases without a failure need their own
    // test for emptiness.
    EXPECT_TRUE(said.isEmpty() ? stopped.stopFailure.isEmpty() : stopped.stopFailure.startsWith(said))
        << stopped.stopFailure.toStdString();
    // The reading itself is still given.
    EXPECT_EQ(stopped.minimum, 156250);
    starter.behaviour = [](FakeChild& ch) { ch.say(kReply); };
    const std::optional<TimerResolutionInfo> started = await(BS::setTimerResolutionPersistent(5000));
    // The first character is the terminator when no failure is expected, so this reads as "started
    // exactly when the stop had nothing to report". An old instance could hold another period
    // beside the new one, hence no start after a failed stop.
    EXPECT_EQ(started.has_value(), !*c.stopFailure);
    EXPECT_EQ(starter.starts.size(), *c.stopFailure ? 0u : 1u);
}

// Codes 0 and 128 count as success. Otherwise the reason is taskkill's own output with its line
// breaks turned into spaces, or the exit code if it printed nothing. When taskkill cannot start,
// only the beginning is compared, as the rest is the launcher's text.
INSTANTIATE_TEST_SUITE_P(
    Endings, TimerTaskkill,
    ::testing::Values(
        TaskkillCase{"Ended", [](FakeProcessLauncher& f) { f.onProgram(QStringLiteral("taskkill"), {}, 0); },
                     ""},
        TaskkillCase{"NoneRunning",
                     [](FakeProcessLauncher& f) {
                         f.onProgram(QStringLiteral("taskkill"),
                                     ProcessResult{128, {}, "ERREUR : le processus est introuvable.\r\n"});
                     },
                     ""},
        TaskkillCase{
            "Refused",
            [](FakeProcessLauncher& f) {
                f.onProgram(QStringLiteral("taskkill"),
                            ProcessResult{1,
                                          {},
                                          "ERROR: The process with PID 4242 could not be terminated.\r\n"
                                          "Reason: Access is denied.\r\n"});
            },
            "VantrelTimerBoost.exe n'a pas pu être arrêté : ERROR: The process with PID 4242 could not "
            "be terminated. Reason: Access is denied."},
        TaskkillCase{"SaidNothing",
                     [](FakeProcessLauncher& f) { f.onProgram(QStringLiteral("taskkill"), {}, 5); },
                     "VantrelTimerBoost.exe n'a pas pu être arrêté : taskkill : code 5"},
        TaskkillCase{"NotStarted", [](FakeProcessLauncher& f) { f.failToStart(QStringLiteral("taskkill")); },
                     "VantrelTimerBoost.exe n'a pas pu être arrêté : "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerCompanionTest, WithoutTheCompanionTheOneShotRequestIsUsed) {
    // Takes away the copy that SetUp installed, which leaves the one-shot script as the only
    // route.
    QFile::remove(exe);
    // A copy in the working folder is never used: only the one installed beside the program counts.
    const QString savedCwd = QDir::currentPath();
    QDir().mkpath(home.root() + QStringLiteral("/Travail/timer_boost"));
    QFile(home.file(QStringLiteral("Travail/timer_boost/VantrelTimerBoost.exe"), "MZ"));
    QDir::setCurrent(home.root() + QStringLiteral("/Travail"));
    fake.onScript(QStringLiteral("NtSetTimerResolution($desired, $true"),
                  R"({"minimum100ns":156250,"maximum100ns":5000,"current100ns":5000})");

    const auto result = await(BS::setTimerResolutionPersistent(5000));
    // The working folder belongs to the whole process. It is restored before the checks, so a
    // failed one cannot leave later tests in a temporary folder.
    QDir::setCurrent(savedCwd);
    EXPECT_EQ(result, (TimerResolutionInfo{156250, 5000, 5000, std::nullopt}));
    EXPECT_TRUE(starter.starts.empty());
    // The request itself succeeded, but the script has ended and no companion is being watched, so
    // the boost is not active.
    EXPECT_FALSE(BS::isTimerBoostActive());
    EXPECT_EQ(BS::_timerBoostExePath(), std::nullopt);
}

TEST_F(TimerCompanionTest, ResolutionBelowOneRunsNothing) {
    EXPECT_EQ(await(BS::setTimerResolutionPersistent(0)), std::nullopt);
    EXPECT_TRUE(starter.starts.empty());
    // Not even taskkill may run: an invalid period is turned down before the running companion is
    // touched.
    EXPECT_TRUE(fake.calls().empty());
}

// ---------------------------------------------------------------- the preference file

class TimerPrefTest : public TimerCompanionTest {
protected:
    QString prefFile() const { return home.appData() + QStringLiteral("/Vantrel/timer_pref.json"); }
    void writePref(const QByteArray& body) const {
        home.file(QStringLiteral("AppData/Vantrel/timer_pref.json"), body);
    }
    // Gives empty bytes both for an absent file and for an empty one, so tests that expect a
    // deletion ask QFile::exists instead.
    QByteArray readPref() const {
        QFile f(prefFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(TimerPrefTest, SaveWritesTheDocumentedObjectAndLoadReadsItBack) {
    EXPECT_EQ(BS::_timerPrefFile(), prefFile());
    await(BS::saveTimerResolutionPref(5000, true));
    // Compared byte for byte: compact JSON, with the resolution before the permanent flag.
    EXPECT_EQ(readPref(), QByteArray(R"({"resolution100ns":5000,"permanent":true})"));
    EXPECT_EQ(await(BS::loadTimerPref()), (BS::TimerPref{5000, true}));

    await(BS::saveTimerResolutionPref(10000));
    EXPECT_EQ(readPref(), QByteArray(R"({"resolution100ns":10000,"permanent":false})"));

    // No resolution means no preference, so the file is deleted even though permanent is true. A
    // resolution of 0 is treated the same way.
    await(BS::saveTimerResolutionPref(std::nullopt, true));
    EXPECT_FALSE(QFile::exists(prefFile()));
    EXPECT_EQ(await(BS::loadTimerPref()), std::nullopt);
    await(BS::saveTimerResolutionPref(0, true));  // nothing to delete: no error either
    EXPECT_FALSE(QFile::exists(prefFile()));
}

TEST_F(TimerPrefTest, SaveThatCannotWriteIsSwallowed) {
    // An ordinary file takes the place of the folder, so the preference cannot be written beneath
    // it. Saving must not throw, and loading afterwards gives no preference.
    home.file(QStringLiteral("AppData/Vantrel"), "a file where the folder should be");
    EXPECT_NO_THROW(await(BS::saveTimerResolutionPref(5000, true)));
    EXPECT_EQ(await(BS::loadTimerPref()), std::nullopt);
}

struct PrefCase {
    const char* name;
    QByteArray body;
    std::optional<BS::TimerPref> expected;
};
class TimerPrefLoad : public TimerPrefTest, public ::testing::WithParamInterface<PrefCase> {};
TEST_P(TimerPrefLoad, AcceptsOnlyAPositiveNumber) {
    writePref(GetParam().body);
    EXPECT_EQ(await(BS::loadTimerPref()), GetParam().expected);
}
// The resolution must be a JSON number that is at least 1: 5000.9 is cut to 5000, while 0.5 gives
// none, and "5000" as text is refused here although the lenient record reader takes it. A bad or
// absent permanent flag only becomes false and does not reject the file.
INSTANTIATE_TEST_SUITE_P(
    Files, TimerPrefLoad,
    ::testing::Values(
        PrefCase{"full", R"({"resolution100ns":5000,"permanent":true})", BS::TimerPref{5000, true}},
        PrefCase{"notPermanentByDefault", R"({"resolution100ns":5000})", BS::TimerPref{5000, false}},
        PrefCase{"permanentNotBool", R"({"resolution100ns":5000,"permanent":"yes"})",
                 BS::TimerPref{5000, false}},
        PrefCase{"realResolution", R"({"resolution100ns":5000.9,"permanent":true})",
                 BS::TimerPref{5000, true}},
        PrefCase{"zero", R"({"resolution100ns":0,"permanent":true})", std::nullopt},
        PrefCase{"belowOne", R"({"resolution100ns":0.5,"permanent":true})", std::nullopt},
        PrefCase{"negative", R"({"resolution100ns":-5000,"permanent":true})", std::nullopt},
        PrefCase{"text", R"({"resolution100ns":"5000","permanent":true})", std::nullopt},
        PrefCase{"missing", R"({"permanent":true})", std::nullopt},
        PrefCase{"notAMap", R"([5000,true])", std::nullopt},
        PrefCase{"corrupt", R"({"resolution100ns":50)", std::nullopt}, PrefCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TimerPrefTest, ResumeStartsTheCompanionOnlyForAPermanentChoice) {
    starter.behaviour = [](FakeChild& c) { c.say(kReply); };
    // Three situations in a row must start nothing: no file, a choice that is not permanent, and
    // an unreadable file. The starts are counted once after all three.
    await(BS::resumePersistentTimerBoostIfNeeded());  // no file
    writePref(R"({"resolution100ns":5000,"permanent":false})");
    await(BS::resumePersistentTimerBoostIfNeeded());
    writePref("garbage");
    await(BS::resumePersistentTimerBoostIfNeeded());
    EXPECT_TRUE(starter.starts.empty());

    writePref(R"({"resolution100ns":5000,"permanent":true})");
    await(BS::resumePersistentTimerBoostIfNeeded());
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].arguments, args(5000));
}

TEST_F(TimerPrefTest, ResumeSwallowsErrors) {
    writePref(R"({"resolution100ns":5000,"permanent":true})");
    fake.failToStart(QStringLiteral("powershell"));
    // The await has to be inside the macro, because that is where an exception from the operation
    // would come out.
    EXPECT_NO_THROW(await(BS::resumePersistentTimerBoostIfNeeded()));
}

}  // namespace
}  // namespace vantrel
