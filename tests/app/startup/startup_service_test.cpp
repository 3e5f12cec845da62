/*
 * Checks how starting the program at login is switched on, switched off and read back, with a fake
 * launcher playing the command-line tools. A test scripts exit codes, output and error text in
 * FakeProcessLauncher, runs one operation of ScheduledTaskAutostart to its end with await, then
 * compares the result, the recorded commands or the failure text. Two places count as start-up,
 * the schtasks task and the older Run value read through reg: a listing in either means on, off
 * needs both known to be absent, and anything else is unread. StartupService forwards to one
 * installed backend, so a test that installs its own also takes it out. The last part runs
 * XdgAutostart on real files in a temporary folder.
 */
#include "app/services/startup_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantrel {
namespace {

using testing::FakeProcessLauncher;

// The path holds a space on purpose: unquoted in the task's command, it could be cut after
// "Program".
const QString kProgram = QStringLiteral("C:\\Program Files\\Vantrel\\vantrel_launcher.exe");

// Names the same key and value as kRegQuery, so what is removed is what the reading looks for. /f
// stops reg from waiting for a confirmation that nobody would give.
const QStringList kRegDelete{QStringLiteral("delete"),
                             QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("/v"), QStringLiteral("vantrel_launcher"), QStringLiteral("/f")};
const QStringList kRegQuery{QStringLiteral("query"),
                            QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("/v"), QStringLiteral("vantrel_launcher")};
// The quotes around the program are characters of the argument itself, since schtasks stores the
// /TR text as the command line to run. That text sits at index 4, where
// PathWithShellCharactersStaysOneArgument looks for it. /F replaces a task of the same name
// instead of asking.
const QStringList kCreate{QStringLiteral("/Create"),
                          QStringLiteral("/TN"),
                          QStringLiteral("Vantrel Launcher"),
                          QStringLiteral("/TR"),
                          QLatin1Char('"') + kProgram + QLatin1Char('"'),
                          QStringLiteral("/SC"),
                          QStringLiteral("ONLOGON"),
                          QStringLiteral("/RL"),
                          QStringLiteral("HIGHEST"),
                          QStringLiteral("/F")};
const QStringList kDelete{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                          QStringLiteral("Vantrel Launcher"), QStringLiteral("/F")};
// CSV without a header leaves just the row of the task, in the shape of kListed, so a listing can
// be recognised by the task name whatever the language of the status column.
const QStringList kQuery{QStringLiteral("/Query"), QStringLiteral("/TN"), QStringLiteral("Vantrel Launcher"),
                         QStringLiteral("/FO"),    QStringLiteral("CSV"), QStringLiteral("/NH")};
// What reg query prints for the old value.
const QByteArray kLegacyListed =
    "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
    "    vantrel_launcher    REG_SZ    \"C:\\Vantrel\\vantrel_launcher.exe\"\r\n\r\n";
// What schtasks prints for a task it found, in the query's CSV form.
const QByteArray kListed = "\"\\Vantrel Launcher\",\"N/A\",\"Ready\"\r\n";
// What the tools write on standard error with their exit code 1: an absence, in English or French, or a
// refusal, which ends with the same code.
const QByteArray kNoTask = "ERROR: The system cannot find the file specified.\r\n";
const QByteArray kNoTaskFr = "ERREUR : Le fichier spécifié est introuvable.\r\n";
// The default reason for a reg failure with code 1 in answer(). Its wording differs from kNoTask,
// so an absence has to be recognised separately for each tool.
const QByteArray kNoValue = "ERROR: The system was unable to find the specified registry key or value.\r\n";
const QByteArray kNoValueFr =
    "ERREUR : le système n'a pas trouvé la clé ou la valeur de Registre spécifiée.\r\n";
const QByteArray kDenied = "ERROR: Access is denied.\r\n";
const QByteArray kDeniedFr = "ERREUR : Accès refusé.\r\n";

using Commands = std::vector<std::pair<QString, QStringList>>;

// Keeps the program and arguments of each call in the order they were made. Comparing the whole
// list therefore catches a wrong order and an extra command as well as a missing one.
Commands commandsOf(const FakeProcessLauncher& launcher) {
    Commands out;
    for (const auto& call : launcher.calls()) out.emplace_back(call.program, call.arguments);
    return out;
}

// A tool's answer; a failure (exit code 1) says why on standard error: by default that there is no
// such task or value.
void answer(FakeProcessLauncher& launcher, const QString& program, const QString& firstArg, int exitCode,
            QByteArray out = {}, QByteArray err = {}) {
    // The default fills in only an empty text with code 1; other codes keep an empty standard
    // error. A case that needs a tool to fail with 1 and give no reason passes a bare line break,
    // as ReadSaysNothingWithOne does.
    if (exitCode == 1 && err.isEmpty()) err = program == QLatin1String("reg") ? kNoValue : kNoTask;
    launcher.on(
        [=](const FakeProcessLauncher::Call& c) {
            // Only the program and the first argument are matched, so the rest of the command line
            // is left to the tests that compare commands. value(0) gives an empty string for a
            // call without arguments instead of reading out of range. Both lambdas capture by copy
            // because they run after answer() has returned.
            return c.program == program && c.arguments.value(0) == firstArg;
        },
        [=](const FakeProcessLauncher::Call&) {
            ProcessResult result = testing::output(out, exitCode);
            result.standardError = err;
            return result;
        });
}

// --- what the tools said ---

// The query after a change is what confirms it; the query alone is the state. -2: the tool cannot start.
// The old Run value starts the program as well as the task does: reg's answer for it counts too.
enum class Op { Enable, Disable, Read };
// An aggregate whose trailing members have defaults, so a row can stop at the expected result when
// the old value is simply absent. Members are filled by position: a new one goes at the end, or
// the existing rows shift.
struct ToolCase {
    const char* name;
    Op op;
    // One code serves both commands, as a row performs a single operation. Read rows change
    // nothing, so their value here has no effect.
    int changeExit;          // /Create or /Delete
    int queryExit;           // /Query
    QByteArray queryOutput;  // /Query
    // For Read, an empty optional means the state could not be told. Enable and Disable answer yes
    // or no, so the test reads an empty optional there as false.
    std::optional<bool> expected;
    // With this default and an empty legacyErr, answer() supplies kNoValue, which reads as a known
    // absence. Any other failing code, such as 5, leaves the old value unread.
    int legacyExit = 1;  // reg query of the old value; 1: reg found none
    QByteArray legacyOutput = {};
    QByteArray changeErr = {};  // why /Create or /Delete failed (default: no such task)
    QByteArray queryErr = {};   // why /Query failed (default: no such task)
    QByteArray legacyErr = {};  // why reg query failed (default: no such value)
};

class ScheduledTaskAnswers : public ::testing::TestWithParam<ToolCase> {};

// Scripts both tools in full before the operation, then runs it. For DisableRunValueLeftBehind,
// /Delete gives 0 and /Query gives 1 with kNoTask, so the task is gone, but reg still lists the
// old value: the state is on and disable must answer false.
TEST_P(ScheduledTaskAnswers, DecideTheResult) {
    const ToolCase& c = GetParam();
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("reg"), QStringLiteral("delete"), 1);  // no legacy value: ignored
    answer(launcher, QStringLiteral("reg"), QStringLiteral("query"), c.legacyExit, c.legacyOutput,
           c.legacyErr);
    for (const char* change : {"/Create", "/Delete"}) {
        if (c.changeExit == -2)
            launcher.on(
                [change](const FakeProcessLauncher::Call& call) {
                    // The captured pointer refers to a string literal, so it stays valid after the
                    // loop has moved on.
                    return call.program == QLatin1String("schtasks") &&
                           call.arguments.value(0) == QLatin1String(change);
                },
                [](const FakeProcessLauncher::Call& call) -> ProcessResult {
                    // Throwing from the handler plays a tool that never started, which is
                    // different from one that ran and failed. The return type is written out
                    // because a body that only throws would otherwise be deduced as void.
                    throw ProcessStartError(call.program, QStringLiteral("absent"));
                });
        else
            answer(launcher, QStringLiteral("schtasks"), QString::fromLatin1(change), c.changeExit, {},
                   c.changeErr);
    }
    // Scripted apart from the changes, so a row can let the change succeed and the confirming
    // query fail.
    if (c.queryExit == -2)
        launcher.on(
            [](const FakeProcessLauncher::Call& call) {
                return call.program == QLatin1String("schtasks") &&
                       call.arguments.value(0) == QLatin1String("/Query");
            },
            [](const FakeProcessLauncher::Call& call) -> ProcessResult {
                throw ProcessStartError(call.program, QStringLiteral("absent"));
            });
    else
        answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), c.queryExit, c.queryOutput,
               c.queryErr);
    ScheduledTaskAutostart task(kProgram);
    switch (c.op) {
        case Op::Enable:
            EXPECT_EQ(testing::await(task.enable()), c.expected.value_or(false));
            break;
        case Op::Disable:
            EXPECT_EQ(testing::await(task.disable()), c.expected.value_or(false));
            break;
        case Op::Read:
            // Compared as optionals, without value_or: replacing an unread state with false here
            // would hide the difference these rows check.
            EXPECT_EQ(testing::await(task.readEnabled()), c.expected);
            // Under either name an unread state stays unread, never off.
            EXPECT_EQ(testing::await(task.isEnabled()), c.expected);
            break;
    }
}

// Enable needs both a successful /Create and a listing afterwards: EnableRefused fails although a
// task is listed. Disable goes by the state read afterwards, so a /Delete that returned 1 still
// succeeds when both places are absent. For Read, one listing outweighs an unread neighbour:
// ReadTaskUnreadRunValueListed has /Query ending with 5 and reg listing the value, giving true.
// ReadNoTaskRunValueUnread has the task absent and reg ending with 5, giving no answer rather than
// false.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScheduledTaskAnswers,
    ::testing::Values(
        ToolCase{"EnableListedAfter", Op::Enable, 0, 0, kListed, true},
        ToolCase{"EnableRefused", Op::Enable, 1, 0, kListed, false},
        ToolCase{"EnableNoSchtasks", Op::Enable, -2, -2, {}, false},
        // Wine's schtasks: 0 for everything, and a query that lists nothing.
        ToolCase{"EnableSaidZeroButNotListed", Op::Enable, 0, 0, {}, false},
        ToolCase{"EnableSaidZeroButGone", Op::Enable, 0, 1, {}, false},
        ToolCase{"DisableGoneAfter", Op::Disable, 0, 1, {}, true},
        // 1: there was no task, which is the state asked for
        ToolCase{"DisableNoTaskToDelete", Op::Disable, 1, 1, {}, true},
        ToolCase{"DisableRefused", Op::Disable, 2, 0, kListed, false},
        ToolCase{"DisableNoSchtasks", Op::Disable, -2, -2, {}, false},
        ToolCase{"DisableSaidZeroButStillListed", Op::Disable, 0, 0, kListed, false},
        ToolCase{"DisableSaidZeroButUnread", Op::Disable, 0, 0, {}, false},
        ToolCase{"ReadListed", Op::Read, 0, 0, kListed, true},
        ToolCase{"ReadListedWithoutFolder", Op::Read, 0, 0, "\"Vantrel Launcher\",\"N/A\",\"Prêt\"\n", true},
        ToolCase{"ReadNoSuchTask", Op::Read, 0, 1, {}, false},
        ToolCase{"ReadZeroListingNothing", Op::Read, 0, 0, {}, std::nullopt},
        ToolCase{"ReadZeroListingAnother", Op::Read, 0, 0, "\"\\Vantrel Launcher 2\",\"N/A\",\"Ready\"\r\n",
                 std::nullopt},
        ToolCase{"ReadOtherFailure", Op::Read, 0, 5, {}, std::nullopt},
        ToolCase{"ReadNoSchtasks", Op::Read, 0, -2, {}, std::nullopt},
        // The old Run value, whose removal Windows refused, still starts the program.
        ToolCase{"DisableRunValueLeftBehind", Op::Disable, 0, 1, {}, false, 0, kLegacyListed},
        ToolCase{"ReadTheRunValueAlone", Op::Read, 0, 1, {}, true, 0, kLegacyListed},
        ToolCase{"ReadTaskUnreadRunValueListed", Op::Read, 0, 5, {}, true, 0, kLegacyListed},
        ToolCase{"ReadNoTaskRunValueUnread", Op::Read, 0, 1, {}, std::nullopt, 5},
        ToolCase{"ReadNoTaskRunValueSaidZeroListingNothing", Op::Read, 0, 1, {}, std::nullopt, 0},
        ToolCase{"DisableRunValueUnread", Op::Disable, 0, 1, {}, false, 5},
        // Exit code 1 is also "access is denied": only the text tells "not found", in either language.
        ToolCase{"ReadNoSuchTaskInFrench", Op::Read, 0, 1, {}, false, 1, {}, {}, kNoTaskFr, kNoValueFr},
        ToolCase{"ReadTaskRefused", Op::Read, 0, 1, {}, std::nullopt, 1, {}, {}, kDenied},
        ToolCase{"ReadTaskRefusedInFrench", Op::Read, 0, 1, {}, std::nullopt, 1, {}, {}, kDeniedFr},
        ToolCase{"ReadRunValueRefused", Op::Read, 0, 1, {}, std::nullopt, 1, {}, {}, {}, kDenied},
        ToolCase{"ReadSaysNothingWithOne", Op::Read, 0, 1, {}, std::nullopt, 1, {}, {}, "\r\n"},
        // A refused delete, then a refused query: the task is still there, not "disabled".
        ToolCase{"DisableRefusedThenUnread", Op::Disable, 1, 1, {}, false, 1, {}, kDenied, kDenied},
        ToolCase{"DisableNoTaskToDeleteInFrench",
                 Op::Disable,
                 1,
                 1,
                 {},
                 true,
                 1,
                 {},
                 kNoTaskFr,
                 kNoTaskFr,
                 kNoValueFr}),
    [](const auto& info) { return std::string(info.param.name); });

// --- why a state was not read ---

// An unread state says why, in the words of the tool that could not tell; a state read says nothing.
struct ReadCauseCase {
    const char* name;
    int queryExit;  // -2: schtasks cannot start
    QByteArray queryOutput;
    QByteArray queryErr;
    int legacyExit;
    QByteArray legacyErr;
    // Empty when the state could be read, whether it is on or off.
    QString expected;
};

class ScheduledTaskReadCause : public ::testing::TestWithParam<ReadCauseCase> {};

// Reads the state through StartupService but asks the backend itself for the cause, which stays
// available after the backend is taken out.
TEST_P(ScheduledTaskReadCause, NamesTheToolsOwnWords) {
    const ReadCauseCase& c = GetParam();
    FakeProcessLauncher launcher;
    // The output is left empty, so the old value is never listed in these cases: it is either
    // absent or refused.
    answer(launcher, QStringLiteral("reg"), QStringLiteral("query"), c.legacyExit, {}, c.legacyErr);
    if (c.queryExit == -2)
        launcher.on(
            [](const FakeProcessLauncher::Call& call) { return call.program == QLatin1String("schtasks"); },
            [](const FakeProcessLauncher::Call& call) -> ProcessResult {
                throw ProcessStartError(call.program, QStringLiteral("le fichier est introuvable"));
            });
    else
        answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), c.queryExit, c.queryOutput,
               c.queryErr);
    ScheduledTaskAutostart task(kProgram);
    StartupService::installBackend(&task);
    testing::await(StartupService::readEnabled());
    // The service was given the address of a local object, so it must be cleared before the test
    // ends, or a later call would reach a destroyed backend.
    StartupService::installBackend(nullptr);
    EXPECT_EQ(task.readFailure(), c.expected);
}

// The tool's text loses its line end and final full stop and gets the tool's name in front:
// "ERREUR : Accès refusé." from schtasks becomes "schtasks : ERREUR : Accès refusé". WineRegWords
// already begins with "reg:" and gets no second name. Without any text the exit code is given, as
// with 5. Two causes are joined by " ; ", schtasks first. In Listed the refused reg leaves no
// cause, because the listed task already settles the state.
INSTANTIATE_TEST_SUITE_P(
    Causes, ScheduledTaskReadCause,
    ::testing::Values(
        ReadCauseCase{
            "TaskRefused", 1, {}, kDeniedFr, 1, {}, QStringLiteral("schtasks : ERREUR : Accès refusé")},
        // Wine's schtasks: 0, and nothing listed.
        ReadCauseCase{
            "ZeroListingNothing",
            0,
            {},
            {},
            1,
            {},
            QStringLiteral("schtasks a répondu sans lister la tâche «\u00A0Vantrel Launcher\u00A0» ni dire "
                           "qu'elle est absente")},
        ReadCauseCase{
            "ZeroListingAnother",
            0,
            "\"\\Autre\",\"N/A\",\"Ready\"\r\n",
            {},
            1,
            {},
            QStringLiteral("schtasks a répondu sans lister la tâche «\u00A0Vantrel Launcher\u00A0» ni dire "
                           "qu'elle est absente (\"\\Autre\",\"N/A\",\"Ready\")")},
        ReadCauseCase{
            "OtherExitCode", 5, {}, {}, 1, {}, QStringLiteral("schtasks s'est terminé avec le code 5")},
        ReadCauseCase{
            "NoTaskRunValueRefused", 1, {}, {}, 1, kDenied, QStringLiteral("reg : ERROR: Access is denied")},
        ReadCauseCase{"BothRefused",
                      1,
                      {},
                      kDenied,
                      1,
                      kDeniedFr,
                      QStringLiteral("schtasks : ERROR: Access is denied ; reg : ERREUR : Accès refusé")},
        ReadCauseCase{
            "SchtasksCannotStart",
            -2,
            {},
            {},
            1,
            {},
            startFailureText(QStringLiteral("schtasks"), QStringLiteral("le fichier est introuvable"))},
        // Wine's reg words its absence its own way, and names itself.
        ReadCauseCase{"WineRegWords",
                      1,
                      {},
                      {},
                      1,
                      "reg: Unable to find the specified registry value.\r\n",
                      QStringLiteral("reg: Unable to find the specified registry value")},
        ReadCauseCase{"Absent", 1, {}, {}, 1, {}, QString()},
        ReadCauseCase{"Listed", 0, kListed, {}, 1, kDenied, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- command lines ---

// The old Run value goes only once the task is there: a task Windows refused must not take away the
// start-up the user had.
struct EnableCase {
    const char* name;
    int createExit;
    QByteArray queryOutput;
    bool enabled;
    // The full sequence, so a reg delete missing from this list must not have been sent.
    Commands expected;
    // Empty after a success.
    const char* failure;  // what the settings page names as the cause
};

class ScheduledTaskEnable : public ::testing::TestWithParam<EnableCase> {};

// reg gets no scripted answer, because what matters here is whether its delete is sent at all;
// EnableGoesOnWhenRegCannotStart covers a reg that fails.
TEST_P(ScheduledTaskEnable, RemovesTheRunValueOnlyOnceTheTaskIsReadBack) {
    const EnableCase& c = GetParam();
    FakeProcessLauncher launcher;
    // No error text is given, so a code of 1 takes kNoTask from answer(), which is where the
    // wording expected in the Refused row comes from.
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Create"), c.createExit);
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), 0, c.queryOutput);
    ScheduledTaskAutostart task(kProgram);
    EXPECT_EQ(testing::await(task.enable()), c.enabled);
    EXPECT_EQ(commandsOf(launcher), c.expected);
    EXPECT_EQ(task.failure(), QString::fromUtf8(c.failure));
}

// The three rows stop at successive steps. Refused ends after /Create, without looking at the task
// that /Query would have listed. CreatedButNotListed ends after the query and keeps the old value.
// Only Created goes on to the reg delete.
INSTANTIATE_TEST_SUITE_P(
    Answers, ScheduledTaskEnable,
    ::testing::Values(
        EnableCase{"Created",
                   0,
                   kListed,
                   true,
                   {{QStringLiteral("schtasks"), kCreate},
                    {QStringLiteral("schtasks"), kQuery},
                    {QStringLiteral("reg"), kRegDelete}},
                   ""},
        EnableCase{"Refused",
                   1,
                   kListed,
                   false,
                   {{QStringLiteral("schtasks"), kCreate}},
                   "schtasks : ERROR: The system cannot find the file specified"},
        EnableCase{"CreatedButNotListed",
                   0,
                   {},
                   false,
                   {{QStringLiteral("schtasks"), kCreate}, {QStringLiteral("schtasks"), kQuery}},
                   "schtasks ne liste pas la tâche «\u00A0Vantrel Launcher\u00A0» après l'avoir créée"}),
    [](const auto& info) { return std::string(info.param.name); });

// The old value is deleted after the task has been read back, so a missing reg comes too late to
// undo the start-up just set: enable still answers true. No answer is scripted for /Create, which
// leaves it to the launcher's default.
TEST(ScheduledTaskAutostart, EnableGoesOnWhenRegCannotStart) {
    FakeProcessLauncher launcher;
    launcher.failToStart(QStringLiteral("reg"));
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), 0, kListed);
    ScheduledTaskAutostart task(kProgram);
    EXPECT_TRUE(testing::await(task.enable()));
}

// Disabling sends both deletes, the old value first, then two queries to confirm; the reading
// after it adds two more, six commands in all. The results are dropped because no answer is
// scripted and only the commands are compared.
TEST(ScheduledTaskAutostart, DisableAndQueryCommandLines) {
    FakeProcessLauncher launcher;
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.disable());
    testing::await(task.isEnabled());
    // Neither the task nor the old value lists anything here: each reading asks for both.
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("reg"), kRegDelete},
                                              {QStringLiteral("schtasks"), kDelete},
                                              {QStringLiteral("schtasks"), kQuery},
                                              {QStringLiteral("reg"), kRegQuery},
                                              {QStringLiteral("schtasks"), kQuery},
                                              {QStringLiteral("reg"), kRegQuery}}));
}

TEST(ScheduledTaskAutostart, PathWithShellCharactersStaysOneArgument) {
    FakeProcessLauncher launcher;
    const QString odd = QStringLiteral("C:\\Games & Tools\\100%\\vantrel_launcher.exe");
    ScheduledTaskAutostart task(odd);
    testing::await(task.enable());
    // An assertion rather than an expectation, because the next line takes the first call and
    // would read out of range if there were none.
    ASSERT_GE(launcher.calls().size(), 1u);
    const auto& create = launcher.calls()[0];
    EXPECT_EQ(create.program, QStringLiteral("schtasks"));  // no cmd in between to read "&" or "%"
    // Index 4 is the text after /TR. The space, "&" and "%" must arrive unchanged inside the one
    // pair of quotes.
    EXPECT_EQ(create.arguments.value(4), QLatin1Char('"') + odd + QLatin1Char('"'));
}

// The legacy Run value moves over only when the task is known to be absent and reg lists the value:
// a stand-in reg or schtasks (Wine's) that answers 0 without a listing moves nothing.
struct MigrationCase {
    const char* name;
    int queryExit;
    QByteArray queryOutput;
    int regExit;
    QByteArray regOutput;
    // Shows how far the migration went: each unsuitable answer ends the list early.
    Commands expected;
};

class LegacyMigration : public ::testing::TestWithParam<MigrationCase> {};

// The scripted answers stay fixed for the whole run, so a /Create cannot change what the later
// /Query says. That is how ValueWithoutTask gets a task that still reads as absent. The outcome is
// judged by the commands alone.
TEST_P(LegacyMigration, MovesTheValueOnlyOnAnswersReadFromTheOutput) {
    const MigrationCase& c = GetParam();
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), c.queryExit, c.queryOutput);
    answer(launcher, QStringLiteral("reg"), QStringLiteral("query"), c.regExit, c.regOutput);
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.migrateLegacyAutostart());
    EXPECT_EQ(commandsOf(launcher), c.expected);
}

// The sequence of a migration that looked in both places and found nothing to move. The task comes
// first because reg is asked only once the task is known to be absent.
const Commands kQueriedBoth{{QStringLiteral("schtasks"), kQuery}, {QStringLiteral("reg"), kRegQuery}};

// TaskInPlace and TaskUnread both stop after one command, even though reg would list the old
// value: an existing task needs no move, and an unread one gives no ground for creating another.
// ValueWithoutTask goes on to /Create and the confirming query, but no delete follows.
INSTANTIATE_TEST_SUITE_P(
    Answers, LegacyMigration,
    ::testing::Values(
        MigrationCase{"ValueWithoutTask",
                      1,
                      {},
                      0,
                      kLegacyListed,
                      // The task still reads as absent after it was made: the old value stays.
                      {{QStringLiteral("schtasks"), kQuery},
                       {QStringLiteral("reg"), kRegQuery},
                       {QStringLiteral("schtasks"), kCreate},
                       {QStringLiteral("schtasks"), kQuery}}},
        MigrationCase{"RegSaidZeroListingNothing", 1, {}, 0, {}, kQueriedBoth},
        MigrationCase{"Neither", 1, {}, 1, {}, kQueriedBoth},
        MigrationCase{"TaskInPlace", 0, kListed, 0, kLegacyListed, {{QStringLiteral("schtasks"), kQuery}}},
        MigrationCase{"TaskUnread", 0, {}, 0, kLegacyListed, {{QStringLiteral("schtasks"), kQuery}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A single command is expected: once the task is listed the state is known, and reg is not asked.
// The recorded query also shows that the answer came from the installed backend.
TEST(StartupService, ForwardsToTheInstalledBackend) {
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), 0, kListed);
    ScheduledTaskAutostart task(kProgram);
    StartupService::installBackend(&task);
    EXPECT_EQ(testing::await(StartupService::isEnabled()), std::optional<bool>(true));
    // Clears the pointer to the local task before it is destroyed, so that later tests do not call
    // through it.
    StartupService::installBackend(nullptr);
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("schtasks"), kQuery}}));
}

// --- XDG autostart stand-in ---

class XdgAutostartTest : public ::testing::Test {
protected:
    // Each test gets its own fixture and so its own directory, removed with its contents when the
    // fixture is destroyed. Nothing is written to the user's real autostart folder.
    QTemporaryDir dir;
    // A subfolder that the tests do not create themselves, so enabling has to work when the
    // autostart folder does not exist yet.
    QString folder() const { return dir.path() + QStringLiteral("/autostart"); }
    // Gives an empty string when the file cannot be opened, which makes the content checks fail
    // instead of passing unnoticed.
    QString read(const XdgAutostart& entry) const {
        QFile f(entry.entryPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Follows one entry from absent to present and back, reading the state after each change.
TEST_F(XdgAutostartTest, EnableWritesAnEntryThatDisableRemoves) {
    XdgAutostart entry(folder(), QStringLiteral("/opt/vantrel/vantrel_launcher"));
    EXPECT_EQ(testing::await(entry.isEnabled()), std::optional<bool>(false));
    EXPECT_TRUE(testing::await(entry.disable()));  // nothing to remove is success
    EXPECT_TRUE(testing::await(entry.enable()));
    EXPECT_EQ(testing::await(entry.isEnabled()), std::optional<bool>(true));
    const QString text = read(entry);
    // The group header has to come before the keys, hence the check at the very start of the text.
    // The Exec check includes the line breaks on both sides, so it matches a whole line and not a
    // part of another key.
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/vantrel/vantrel_launcher\"\n")));
    EXPECT_TRUE(testing::await(entry.disable()));
    EXPECT_EQ(testing::await(entry.isEnabled()), std::optional<bool>(false));
    // Disabling has to remove the file itself, not just mark the entry as off.
    EXPECT_FALSE(QFile::exists(entry.entryPath()));
}

struct ExecCase {
    const char* path;
    // Empty when the path cannot be written as a value.
    const char* exec;
};
class XdgExecValue : public ::testing::TestWithParam<ExecCase> {};

// execValue is static and works on text alone, so these cases need neither a folder nor an entry.
TEST_P(XdgExecValue, QuotesThePathForDesktopEntries) {
    EXPECT_EQ(XdgAutostart::execValue(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().exec));
}

// Two layers of escaping add up. Inside the quotes a "$", backtick, quote or backslash gets a
// backslash, and the desktop entry's string format then doubles each backslash. So "$" comes out
// with two backslashes before it, and a single backslash in the path becomes four. A "%" is
// doubled because it otherwise starts a field code. A space needs nothing beyond the quotes, and
// an empty path gives an empty value.
INSTANTIATE_TEST_SUITE_P(Paths, XdgExecValue,
                         ::testing::Values(ExecCase{"/opt/v/run", "\"/opt/v/run\""},
                                           ExecCase{"/home/a b/run", "\"/home/a b/run\""},
                                           ExecCase{"/x/$HOME/`id`", "\"/x/\\\\$HOME/\\\\`id\\\\`\""},
                                           ExecCase{"/x/say \"hi\"", "\"/x/say \\\\\"hi\\\\\"\""},
                                           ExecCase{"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
                                           ExecCase{"/x/100%", "\"/x/100%%\""},
                                           // a line break would start a new key of the entry
                                           ExecCase{"/x/a\nHidden=true", ""}, ExecCase{"", ""}));

// The line break would add a second Exec line to the entry. Since execValue has no value for such
// a path, enable answers false, leaves no file behind, not even a partial one, and puts the reason
// in failure().
TEST_F(XdgAutostartTest, UnwritablePathIsRefused) {
    XdgAutostart entry(folder(), QStringLiteral("/x/a\nExec=/bin/evil"));
    EXPECT_FALSE(testing::await(entry.enable()));
    EXPECT_FALSE(QFile::exists(entry.entryPath()));
    EXPECT_EQ(entry.failure(),
              QStringLiteral("le chemin du programme ne peut pas être écrit dans une entrée de démarrage"));
}

}  // namespace
}  // namespace vantrel
