// The harness's answers that change from one call to the next, or from one run to the next, under a real
// PowerShell 7: a rule that answers only its first calls, a refusal of another run's call whose folder
// name varies, and reg.exe's export and import on the fake hive, round trip included.
#include "app/common/reg_export_check.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QRegularExpression>

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace harness_answers {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QString kKey = QStringLiteral("HKCU\\Software\\Vantrel");

class HarnessAnswers : public EngineTest {
protected:
    QStringList lines(const QString& script) {
        const BoostService::PsResult r = run(script);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        return r.output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // A program's answer as a script sees it: what it printed and wrote on standard error, then its
    // exit code.
    QStringList program(const QString& call) {
        return lines(
            QStringLiteral("$ErrorActionPreference = 'Continue'\n%1 2>&1 | ForEach-Object { \"$_\" }\n"
                           "'exit ' + $LASTEXITCODE\n")
                .arg(call));
    }
    // The hive without the order its files keep keys and values in.
    static nlohmann::json unordered(const PsJson& hive) { return nlohmann::json::parse(hive.dump()); }
    static QString quoted(const QString& text) {
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QLatin1Char('\'');
    }
};

// The same call answers one thing before a step and another after it: the later answer is given first,
// the earlier one after it with `times`.
TEST_F(HarnessAnswers, ARuleWithTimesAnswersOnlyItsFirstCalls) {
    ToolRule after;
    after.command = QStringLiteral("Get-ComputerRestorePoint");
    after.json = QStringLiteral(R"([{"SequenceNumber":1},{"SequenceNumber":2}])");
    ps->on(after);
    ToolRule before = after;
    before.json = QStringLiteral(R"([{"SequenceNumber":1}])");
    before.times = 1;
    ps->on(before);
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"), {QStringLiteral("after")});
    ToolRule first;
    first.command = QStringLiteral("powercfg");
    first.match = QStringLiteral("^/getactivescheme$");
    first.out = {QStringLiteral("first")};
    first.times = 2;
    ps->on(first);

    EXPECT_THAT(lines(QStringLiteral("1..3 | ForEach-Object { @(Get-ComputerRestorePoint).Count }\n"
                                     "1..3 | ForEach-Object { & powercfg /getactivescheme }\n")),
                ElementsAre("1", "2", "2", "first", "first", "after"));
}

// A refusal of another run's call matches this run's, whose backup folder has another name.
TEST_F(HarnessAnswers, ARefusalOfAnotherRunsCallMatchesWhateverVaries) {
    ps->setValue(kKey, QStringLiteral("Mode"), 1);
    ps->varies(QStringLiteral("Backups/[0-9]{13,}"));
    const QString otherRun = root() + QStringLiteral("/Backups/1765900000000/reg_0.reg");
    ToolCall call;
    call.command = QStringLiteral("reg");
    call.args = {QStringLiteral("export"), kKey, otherRun, QStringLiteral("/y")};
    ps->refuseCall(call);
    folder(QStringLiteral("Backups/1765900012345"));
    const QString thisRun = root() + QStringLiteral("/Backups/1765900012345/reg_0.reg");
    EXPECT_THAT(program(QStringLiteral("& reg.exe export ") + quoted(kKey) + QLatin1Char(' ') +
                        quoted(thisRun) + QStringLiteral(" /y")),
                ElementsAre(kRegAccessDenied, "exit 1"));
    EXPECT_FALSE(QFileInfo::exists(thisRun));
    EXPECT_THAT(ps->unansweredRefusals(), IsEmpty());
    // Without the varying part the other run's line is not this one's.
    EXPECT_FALSE(QRegularExpression(RealPowerShell::exactArguments({otherRun})).match(thisRun).hasMatch());
}

// What reg.exe export writes is what reg.exe import reads back, and the application's own check of an
// export takes it.
TEST_F(HarnessAnswers, RegExportWritesWhatImportReadsBack) {
    ps->setValue(kKey, QStringLiteral("Mode"), 38);
    ps->setValue(kKey, QStringLiteral("Chemin"), "C:\\Jeux\\\"L'été\"");
    ps->setValue(kKey, QStringLiteral("Liste"), PsJson::array({"un", "deux"}));
    ps->setValue(kKey, QStringLiteral("Octets"), PsJson{{"binary", {1, 2, 255}}});
    ps->setValue(kKey, QStringLiteral("Grand"), 5000000000LL);
    ps->setValue(kKey + QStringLiteral("\\Enfant"), QString(), "défaut");
    const nlohmann::json before = unordered(ps->hive());
    const QString file = root() + QStringLiteral("/export.reg");

    EXPECT_THAT(program(QStringLiteral("& reg.exe export ") + quoted(kKey) + QLatin1Char(' ') + quoted(file) +
                        QStringLiteral(" /y")),
                ElementsAre("The operation completed successfully.", "exit 0"));
    QFile exported(file);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    const RegExportCheck check = checkRegExport(bytes, kKey);
    EXPECT_TRUE(check.accepted) << check.reason.toStdString();

    EXPECT_THAT(lines(QStringLiteral("Remove-Item -LiteralPath 'HKCU:\\Software\\Vantrel' -Recurse -Force\n"
                                     "Test-Path -LiteralPath 'HKCU:\\Software\\Vantrel'\n")),
                ElementsAre("False"));
    // reg.exe says it succeeded on standard error.
    EXPECT_THAT(program(QStringLiteral("& reg.exe import ") + quoted(file)),
                ElementsAre("The operation completed successfully.", "exit 0"));
    EXPECT_EQ(unordered(ps->hive()), before);
}

struct RegFailure {
    const char* name;
    std::function<void(RealPowerShell&, const QString& root)> world;
    QString call;  // "%1" stands for the test's root
    QStringList answer;
};

class RegFailures : public HarnessAnswers, public ::testing::WithParamInterface<RegFailure> {};

// Each failure answers as reg.exe does, and writes nothing.
TEST_P(RegFailures, AnswerAsRegDoesAndWriteNothing) {
    GetParam().world(*ps, root());
    const PsJson before = ps->hive();
    EXPECT_EQ(program(QString(GetParam().call).replace(QStringLiteral("%1"), root())), GetParam().answer);
    EXPECT_EQ(ps->hive(), before);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/out.reg")));
    EXPECT_THAT(ps->unansweredRefusals(), IsEmpty());
}

void importable(RealPowerShell& ps, const QString& root) {
    ps.addKey(QStringLiteral("HKLM\\SOFTWARE"));
    QFile file(root + QStringLiteral("/in.reg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString text = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel]\r\n"
        "\"Mode\"=dword:00000002\r\n\r\n");
    file.write("\xFF\xFE", 2);
    QByteArray utf16;
    for (const QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    file.write(utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegFailures,
    ::testing::Values(
        RegFailure{
            "exportOfAMissingKey",
            [](RealPowerShell&, const QString&) {},
            QStringLiteral("& reg.exe export 'HKCU\\Software\\Absent' '%1/out.reg' /y"),
            {QStringLiteral("ERROR: The system was unable to find the specified registry key or value."),
             QStringLiteral("exit 1")}},
        RegFailure{"exportOfADeniedKey",
                   [](RealPowerShell& ps, const QString&) { ps.denyKey(kKey); },
                   QStringLiteral("& reg.exe export 'HKCU\\Software\\Vantrel' '%1/out.reg' /y"),
                   {kRegAccessDenied, QStringLiteral("exit 1")}},
        RegFailure{"exportToARefusedFile",
                   [](RealPowerShell& ps, const QString& root) {
                       ps.addKey(kKey);
                       ps.refusePathChange(QRegularExpression::escape(root + QStringLiteral("/out.reg")));
                   },
                   QStringLiteral("& reg.exe export 'HKCU\\Software\\Vantrel' '%1/out.reg' /y"),
                   {kRegAccessDenied, QStringLiteral("exit 1")}},
        RegFailure{"importOfARefusedKey",
                   [](RealPowerShell& ps, const QString& root) {
                       importable(ps, root);
                       ps.refuseKeyCreation(QStringLiteral("HKLM\\SOFTWARE\\Vantrel"));
                   },
                   QStringLiteral("& reg.exe import '%1/in.reg'"),
                   {QStringLiteral("ERROR: Error accessing the registry."), QStringLiteral("exit 1")}},
        RegFailure{
            "importOfAFileThatIsNoScript",
            [](RealPowerShell& ps, const QString& root) { ps.home().file(QStringLiteral("in.reg"), "x=1"); },
            QStringLiteral("& reg.exe import '%1/in.reg'"),
            {QStringLiteral("ERROR: The specified file is not a registry script. You can only import "
                            "binary registry files from within the registry editor."),
             QStringLiteral("exit 1")}}),
    [](const auto& info) { return std::string(info.param.name); });

// An administrators-only folder made with its rights fails as .NET fails when refused as a call.
TEST_F(HarnessAnswers, ARefusedFolderCreationWithRightsThrowsAndMakesNothing) {
    const QString made = root() + QStringLiteral("/Windows/Temp/vantrel-0123456789abcdef0123456789abcdef");
    // Recorded in another run, whose folder had another name.
    ToolCall call;
    call.command = QStringLiteral("CreateDirectory");
    call.args = {root() + QStringLiteral("/Windows/Temp/vantrel-fedcba9876543210fedcba9876543210"),
                 QStringLiteral("protected")};
    ps->refuseCall(call);
    EXPECT_THAT(
        lines(QStringLiteral("$acl = New-Object System.Security.AccessControl.DirectorySecurity\n"
                             "$acl.SetAccessRuleProtection($true, $false)\n"
                             "try { $null = [System.IO.Directory]::CreateDirectory(%1, $acl); 'made' }\n"
                             "catch { $_.Exception.InnerException.GetType().FullName + '|' + "
                             "$_.Exception.InnerException.Message }\n")
                  .arg(quoted(made))),
        ElementsAre("System.UnauthorizedAccessException|Access is denied."));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_THAT(ps->unansweredRefusals(), IsEmpty());
}

}  // namespace harness_answers
}  // namespace vantrel::testing
