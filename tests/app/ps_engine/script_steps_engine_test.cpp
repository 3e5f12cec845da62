// The shared steps of the composed scripts under a real PowerShell 7: each step confirms what it did or
// says Windows' words, a reading tells "nothing there" from "refused", and the one reader of their
// records gives each outcome back.
#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/script_steps.h"
#include "app/services/boost/script_values.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace script_steps {

namespace BS = BoostService;
using ::testing::HasSubstr;

// The form the fake registry takes. The scripts below write the same key as
// HKCU:\Software\Vantrel\Steps, so changing one means changing the other.
const QString kKey = QStringLiteral("HKCU\\Software\\Vantrel\\Steps");

// Declared early because the two types need each other: a case holds functions taking a
// StepsEngine, and StepsEngine derives from a template over the case.
class StepsEngine;

// One row of the table. The test first calls arrange to prepare the fake system, then step to get
// the script text, and compares the record with the three remaining fields.
struct StepCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    std::function<void(StepsEngine&, RealPowerShell&)> arrange;
    std::function<QString(const StepsEngine&)> step;  // the call, its values quoted
    BS::StepOutcome outcome;
    // An empty text is contained in every string, so a row that leaves this empty checks nothing
    // about the detail.
    QString detail;      // what the detail holds (a part of it)
    // Compared in full, unlike the detail: an empty list requires that the step gave no values.
    QStringList values;  // a reading's values
};

// GoogleTest finds this through the namespace of StepCase, so it has to stay beside the type.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class StepsEngine : public EngineTest, public ::testing::WithParamInterface<StepCase> {
public:
    // These wrappers are public because the functions in the table are not members and work
    // through a StepsEngine reference. It is const so that step functions, which get a const
    // reference, can call it.
    QString tree() const { return root(); }
    QString made(const QString& relative) const { return file(relative); }
    // With an error text the rule stands for a cmdlet that fails; without one it answers with the
    // JSON.
    void rule(const QString& command, const QString& match, const QString& json, const QString& error = {}) {
        cmdlet(command, match, json, error);
    }
};

// The optional second text is a PowerShell table from exit code to outcome, placed after the
// block. Without it, program("stop 'Spooler'") gives: Invoke-VantrelProgram 'step' { sc.exe stop
// 'Spooler' }.
QString program(const QString& args, const QString& codes = {}) {
    return QStringLiteral("Invoke-VantrelProgram 'step' { sc.exe ") + args + QStringLiteral(" }") +
           (codes.isEmpty() ? QString() : QStringLiteral(" ") + codes);
}

// Removes a path below the test's tree.
std::function<QString(const StepsEngine&)> removal(const char* relative) {
    // A function is returned and not a text because the path of the tree is known only while a
    // test runs. Only the pointer is captured, so the argument must outlive the table, as a string
    // literal does.
    return [relative](const StepsEngine& t) -> QString {
        return QStringLiteral("Remove-VantrelPath 'step' ") +
               BS::_psQuoted(t.tree() + QLatin1Char('/') + QLatin1String(relative));
    };
}

// A step whose call holds no value of the test's tree.
std::function<QString(const StepsEngine&)> call(const char* text) {
    // As in removal, only the pointer is kept, so pass a string literal.
    return [text](const StepsEngine&) { return QString::fromUtf8(text); };
}

// Reads the value V of the test key.
QString readValue(const StepsEngine&) {
    return QStringLiteral(
        "Read-VantrelValue 'step' { (Get-ItemProperty -LiteralPath 'HKCU:\\Software\\Vantrel\\Steps' -Name "
        "V).V }");
}

// Built once, at the first call, when the tests are registered. No fixture exists yet at that
// point, so anything that needs the tree or the fake must stay inside the lambdas.
const std::vector<StepCase>& stepCases() {
    static const std::vector<StepCase> k = {
        {"ProgramEndingWithZero",
         [](StepsEngine&, RealPowerShell& ps) {
             ps.answer(QStringLiteral("sc.exe"), QStringLiteral("^stop "), {QStringLiteral("STOP_PENDING")});
         },
         [](const StepsEngine&) { return program(QStringLiteral("stop 'Spooler'")); },
         BS::StepOutcome::Ok,
         QStringLiteral("0"),
         {}},
        {"ProgramFailingSaysItsCodeAndWords",
         [](StepsEngine&, RealPowerShell& ps) {
             // The two printed lines must come back joined by a space, after the tool's name and
             // its code, as the expected detail shows.
             ps.toolFails(QStringLiteral("sc.exe"), QStringLiteral("^stop "), 5,
                          {QStringLiteral("[SC] OpenService FAILED 5:"), QStringLiteral("Accès refusé.")});
         },
         [](const StepsEngine&) { return program(QStringLiteral("stop 'Spooler'")); },
         BS::StepOutcome::Failed,
         QStringLiteral("sc.exe : code 5 : [SC] OpenService FAILED 5: Accès refusé."),
         {}},
        {"ProgramCodeMeaningNothingThere",
         [](StepsEngine&, RealPowerShell& ps) {
             ps.toolFails(QStringLiteral("sc.exe"), QStringLiteral("^delete "), 1060,
                          {QStringLiteral("[SC] OpenService FAILED 1060:")});
         },
         [](const StepsEngine&) {
             // The table turns 1060 into NONE, so deleting a service that is already gone is no
             // failure. Code 5 above has no table and gives Failed.
             return program(QStringLiteral("delete 'Gone'"), QStringLiteral("@{ 0 = 'OK'; 1060 = 'NONE' }"));
         },
         BS::StepOutcome::None,
         {},
         {}},
        {"ProgramThatCannotBeFound",
         [](StepsEngine&, RealPowerShell&) {},
         [](const StepsEngine&) {
             // No program runs here, so there is no exit code to read. The step must still end as
             // Failed and name the tool.
             return QStringLiteral("Invoke-VantrelProgram 'step' { vantrel-no-such-tool /x }");
         },
         BS::StepOutcome::Failed,
         QStringLiteral("vantrel-no-such-tool"),
         {}},
        {"RemovalOfAFolderCountsWhatWent",
         [](StepsEngine& t, RealPowerShell&) {
             // The detail expected is 4: the folders Junk and sub and the files a.txt and b.txt,
             // so the top folder counts as well.
             t.made(QStringLiteral("Junk/a.txt"));
             t.made(QStringLiteral("Junk/sub/b.txt"));
         },
         removal("Junk"),
         BS::StepOutcome::Ok,
         QStringLiteral("4"),
         {}},
        {"RemovalOfWhatIsNotThere",
         [](StepsEngine&, RealPowerShell&) {},
         removal("Nothing"),
         BS::StepOutcome::None,
         {},
         {}},
        {"RefusedRemovalSaysWindowsWordsAndTheCount",
         [](StepsEngine& t, RealPowerShell& ps) {
             t.made(QStringLiteral("Kept/a.txt"));
             // The closing $ limits the refusal to the folder itself. The file in it is not
             // counted as removed either, hence 0 out of 2.
             ps.refusePathChange(QStringLiteral("/Kept$"));
         },
         removal("Kept"),
         BS::StepOutcome::Failed,
         QStringLiteral("is denied. (0 sur 2 supprimés)"),
         {}},
        {"RemovalOfARegistryKey",
         [](StepsEngine&, RealPowerShell& ps) { ps.setValue(kKey, QStringLiteral("V"), PsJson(1)); },
         [](const StepsEngine&) {
             // The count is 1: the key counts, the value V in it does not.
             return QStringLiteral("Remove-VantrelPath 'step' 'HKCU:\\Software\\Vantrel\\Steps'");
         },
         BS::StepOutcome::Ok,
         QStringLiteral("1"),
         {}},
        {"ServiceSetAndReadBack",
         [](StepsEngine& t, RealPowerShell&) {
             // What Get-Service answers is what the step reads back, here the Disabled and Stopped
             // that were asked for.
             t.rule(QStringLiteral("Get-Service"), QStringLiteral("SysMain"),
                    QStringLiteral(R"({"Name":"SysMain","Status":"Stopped","StartType":"Disabled"})"));
         },
         call("Set-VantrelService 'step' 'SysMain' 'Disabled' 'Stopped'"),
         BS::StepOutcome::Ok,
         {},
         {}},
        {"ServiceThatReadsBackOtherwise",
         [](StepsEngine& t, RealPowerShell&) {
             // Set-Service reports no error here, yet the service reads back as Automatic and
             // Running. The step must trust the reading and give both states in its detail.
             t.rule(QStringLiteral("Get-Service"), QStringLiteral("SysMain"),
                    QStringLiteral(R"({"Name":"SysMain","Status":"Running","StartType":"Automatic"})"));
         },
         call("Set-VantrelService 'step' 'SysMain' 'Disabled' 'Stopped'"),
         BS::StepOutcome::Failed,
         QStringLiteral("relu : démarrage Automatic, état Running"),
         {}},
        {"ServiceRefused",
         [](StepsEngine& t, RealPowerShell&) {
             t.rule(QStringLiteral("Set-Service"), QStringLiteral("SysMain"), {},
                    QStringLiteral(
                        "Service 'SysMain' cannot be configured due to the following error: Accès refusé"));
         },
         call("Set-VantrelService 'step' 'SysMain' 'Disabled' ''"),
         BS::StepOutcome::Failed,
         QStringLiteral("Accès refusé"),
         {}},
        {"ReadingGivesItsValues",
         [](StepsEngine&, RealPowerShell& ps) { ps.setValue(kKey, QStringLiteral("V"), PsJson(3)); },
         [](const StepsEngine&) {
             // The detail holds how many values were read, here 1, while the value itself is a
             // text, "3", although a number was stored.
             return QStringLiteral(
                 "Read-VantrelValue 'step' { (Get-ItemProperty -LiteralPath "
                 "'HKCU:\\Software\\Vantrel\\Steps' "
                 "-Name V).V }");
         },
         BS::StepOutcome::Ok,
         QStringLiteral("1"),
         {QStringLiteral("3")}},
        {"ReadingOfAMissingKeyIsNothingThere",
         [](StepsEngine&, RealPowerShell&) {},
         [](const StepsEngine&) {
             // The key was not created, so the cmdlet raises an error. The step has to recognise
             // it as absence and give None, not a failure.
             return QStringLiteral(
                 "Read-VantrelValue 'step' { (Get-ItemProperty -LiteralPath "
                 "'HKCU:\\Software\\Vantrel\\Steps' "
                 "-Name V).V }");
         },
         BS::StepOutcome::None,
         {},
         {}},
        {"RefusedReadingIsNoNothingThere",
         [](StepsEngine&, RealPowerShell& ps) {
             // The value does exist, so the answer None would be false. Only the refusal set on
             // the next line keeps it from being read.
             ps.setValue(kKey, QStringLiteral("V"), PsJson(3));
             ps.denyKey(kKey);
         },
         [](const StepsEngine&) {
             return QStringLiteral(
                 "Read-VantrelValue 'step' { (Get-ItemProperty -LiteralPath "
                 "'HKCU:\\Software\\Vantrel\\Steps' "
                 "-Name V).V }");
         },
         BS::StepOutcome::Refused,
         QStringLiteral("not allowed"),
         {}},
    };
    return k;
}

TEST_P(StepsEngine, EachStepSaysWhatWindowsDid) {
    const StepCase& c = GetParam();
    c.arrange(*this, *ps);
    // The definitions come first, since PowerShell must have run them before the call. The line
    // break keeps the closing part from running into the step's last line.
    const BS::PsResult result =
        run(BS::kStepFunctions + c.step(*this) + QLatin1Char('\n') + BS::kWritePartsEnd);
    // This holds for the rows that expect Failed or Refused too: a step records its failure and
    // lets the script go on to its end.
    ASSERT_TRUE(result.ok()) << result.errorText().toStdString();
    const BS::StepRecords records = BS::_parseStepRecords(result.output);
    // Checked before the step is looked up, so a script that was cut short is reported as such and
    // not as a missing record.
    ASSERT_TRUE(records.complete()) << result.output.toStdString();
    const BS::StepRecord* step = records.find(QStringLiteral("step"));
    // find gives a null pointer for a name without a record, so the test must stop here before
    // reading through it.
    ASSERT_NE(step, nullptr) << result.output.toStdString();
    EXPECT_EQ(step->outcome, c.outcome) << result.output.toStdString();
    EXPECT_THAT(step->detail.toStdString(), HasSubstr(c.detail.toStdString()));
    EXPECT_EQ(step->values, c.values);
    EXPECT_THAT(ps->unansweredRefusals(), ::testing::IsEmpty());
}

// The last argument names each test after its case instead of a number, so one can be picked by
// name, for example ProgramEndingWithZero.
INSTANTIATE_TEST_SUITE_P(Steps, StepsEngine, ::testing::ValuesIn(stepCases()),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return info.param.name; });

// The reader: what a script printed, a run cut short, and lines that only look like records.
TEST(StepRecords, ReadsEachOutcomeAndKnowsARunCutShort) {
    // Of the six PART lines four are records. "bad" says FAILED without giving a reason and "odd"
    // has an unknown outcome, so both are dropped, which agrees with the closing count of 4. The
    // noise line and the \r\n ending must not disturb the rest.
    const BS::StepRecords whole = BS::_parseStepRecords(QStringLiteral(
        "noise\r\nVALUE|||read|||a%7Cb\nPART|||read|||OK|||1\nPART|||write|||FAILED|||Acc%25s refus\n"
        "PART|||gone|||NONE\nPART|||locked|||REFUSED|||non\nPART|||bad|||FAILED\nPART|||odd|||MAYBE\n"
        "PARTS|||4\n"));
    ASSERT_EQ(whole.steps.size(), 4);
    EXPECT_TRUE(whole.complete());
    // The separator is made of bars, so a bar inside a value travels as %7C and is put back only
    // after the line has been split.
    EXPECT_EQ(whole.find(QStringLiteral("read"))->values, QStringList{QStringLiteral("a|b")});
    // %25 becomes a plain %, and the result is not decoded a second time.
    EXPECT_EQ(whole.find(QStringLiteral("write"))->detail, QStringLiteral("Acc%s refus"));
    EXPECT_EQ(whole.find(QStringLiteral("gone"))->outcome, BS::StepOutcome::None);
    EXPECT_EQ(whole.find(QStringLiteral("locked"))->outcome, BS::StepOutcome::Refused);
    // A lookup by name must treat a malformed line as if the step had never reported.
    EXPECT_EQ(whole.find(QStringLiteral("bad")), nullptr);

    // There is a valid record but no PARTS line, so the run cannot be taken as finished.
    const BS::StepRecords cut = BS::_parseStepRecords(QStringLiteral("PART|||read|||OK\n"));
    EXPECT_FALSE(cut.complete());
    // "write" has no record in this run, so the reason given is that the script stopped early. In
    // the whole run below, the step's own words are used.
    EXPECT_EQ(BS::_stepFailure(cut, QStringLiteral("write")),
              QStringLiteral("le script s'est arrêté avant sa fin"));
    EXPECT_EQ(BS::_stepFailure(whole, QStringLiteral("write")), QStringLiteral("Acc%s refus"));
}

// The parts of a write are read by the same reader: a part that found nothing to remove holds, a
// refused one fails with Windows' words.
TEST(StepRecords, WritePartsReadNothingThereAsHeldAndARefusalAsFailed) {
    // The second argument lists the parts the caller expects, and each ends up as confirmed or
    // failed.
    const BS::WriteParts parts = BS::_parseWriteParts(
        QStringLiteral("PART|||a|||NONE\nPART|||b|||REFUSED|||Accès refusé\nPARTS|||2\n"),
        {QStringLiteral("a"), QStringLiteral("b")});
    // NONE counts as confirmed because the part is already in the state a removal should leave.
    EXPECT_EQ(parts.confirmed, QStringList{QStringLiteral("a")});
    EXPECT_EQ(parts.failed, QStringList{QStringLiteral("b")});
    EXPECT_EQ(parts.reason, QStringLiteral("Accès refusé"));
}

}  // namespace script_steps
}  // namespace vantrel::testing
