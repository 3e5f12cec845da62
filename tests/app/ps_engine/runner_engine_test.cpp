// The runner's direct and elevated runs under a real PowerShell 7: the preference prefix, the decoder,
// the elevated bootstrap and wrapper, and what each way a run can end gives as its status.
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;
using ::testing::HasSubstr;

class RunnerEngine : public EngineTest {};

TEST_F(RunnerEngine, ADirectRunGivesWhatTheScriptPrintedAndItsExitCode) {
    const BS::PsResult ok = run(QStringLiteral("Write-Output 'Paramètres d’’été ✓'; 'deux'"));
    EXPECT_EQ(ok.status, BS::PsStatus::Ok);
    EXPECT_EQ(ok.output, QStringLiteral("Paramètres d’été ✓\r\ndeux"));

    const BS::PsResult failed = run(QStringLiteral("'partiel'; exit 3"));
    EXPECT_EQ(failed.status, BS::PsStatus::Error);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.output, QStringLiteral("partiel"));

    // Inside the runner's completion wrap a throw ends the run with its error, even under the prefix's
    // "SilentlyContinue" (a bare script there would go on with its next statement).
    const BS::PsResult ignored = run(QStringLiteral("throw 'ignoré'; 'suite'"));
    EXPECT_EQ(ignored.status, BS::PsStatus::Error);
    EXPECT_EQ(ignored.output, QString());
    EXPECT_THAT(ignored.error.toStdString(), HasSubstr("ignoré"));
    const BS::PsResult thrown = run(QStringLiteral("$ErrorActionPreference = 'Stop'; throw 'Accès refusé'"));
    EXPECT_EQ(thrown.status, BS::PsStatus::Error);
    EXPECT_THAT(thrown.error.toStdString(), HasSubstr("Accès refusé"));
}

// The harness writes what "powershell -EncodedCommand" writes on standard error: the error stream as
// CLIXML, its records in 5.1's view. The runner reads Windows' message out of it.
TEST_F(RunnerEngine, TheHarnessWritesTheErrorStreamAsPowerShellDoes) {
    const QString script =
        QStringLiteral("$ErrorActionPreference = 'Continue'; Write-Error 'Accès refusé au dossier.'; exit 2");
    const QStringList arguments = BS::_powerShellArguments(
        BS::_buildPsScript(script, QStringLiteral("SilentlyContinue")), BS::PsForm::EncodedCommand);
    const ProcessResult raw = await(ps->run(BS::kPowerShellProgram, arguments));
    EXPECT_EQ(raw.exitCode, 2);
    EXPECT_TRUE(raw.standardError.startsWith("#< CLIXML\r\n<Objs ")) << raw.standardError.toStdString();
    EXPECT_TRUE(raw.standardError.contains("<S S=\"Error\">")) << raw.standardError.toStdString();

    const BS::PsResult r = run(script);
    EXPECT_EQ(r.status, BS::PsStatus::Error);
    EXPECT_EQ(r.error, QStringLiteral("Accès refusé au dossier."));
}

// The real PowerShell 7 program, not the harness's server, started with the runner's own argument list
// ("powershell" is all the runner names; here it is pwsh). Its standard error is what PowerShell itself
// writes: CLIXML for an "-EncodedCommand" run's error stream, the wrap's line for an ending error.
class RealPwshProgram final : public ProcessLauncher {
public:
    explicit RealPwshProgram(QString pwsh) : _pwsh(std::move(pwsh)) { ProcessLauncher::install(this); }
    ~RealPwshProgram() override { ProcessLauncher::install(nullptr); }
    RealPwshProgram(const RealPwshProgram&) = delete;
    RealPwshProgram& operator=(const RealPwshProgram&) = delete;

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        EXPECT_EQ(program, BS::kPowerShellProgram);
        ProcessResult result = co_await _real.run(_pwsh, std::move(arguments), std::move(options));
        errors << QString::fromUtf8(result.standardError);
        co_return result;
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }

    QStringList errors;  // each run's standard error, in the order they ended

private:
    QString _pwsh;
    QProcessLauncher _real;
};

TEST(RunnerRealPwsh, AFailedRunSaysWindowsOwnMessageWithoutMarkup) {
    VANTREL_REQUIRE_PWSH();
    RealPwshProgram pwsh(findPwsh().program);
    const struct {
        const char* script;
        const char* message;
        const char* standardError;  // what PowerShell wrote, so that each case shows the path it takes
    } cases[] = {
        // The error stream, written under "Continue", then a failing exit: CLIXML, colour codes and all.
        {"$ErrorActionPreference = 'Continue'; Get-Item -LiteralPath '/vantrel/absent' ; exit 2",
         "Cannot find path '/vantrel/absent' because it does not exist.", "#< CLIXML"},
        // A thrown error under the prefix's "SilentlyContinue": PowerShell alone says nothing.
        {"throw 'Accès refusé au service.'", "Accès refusé au service.", "Accès refusé au service."},
    };
    // Both start at once: a PowerShell start is most of the cost.
    std::vector<QCoro::Task<BS::PsResult>> runs;
    for (const auto& c : cases) runs.push_back(BS::runPowerShell(QString::fromUtf8(c.script)));
    for (size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        const BS::PsResult result = await(std::move(runs[i]));
        EXPECT_EQ(result.status, BS::PsStatus::Error) << c.script;
        EXPECT_TRUE(result.completed) << c.script;
        EXPECT_THAT(pwsh.errors.join(QLatin1Char('\n')).toStdString(), HasSubstr(c.standardError));
        const QString shown = BS::_unreadReason(result);
        EXPECT_EQ(shown, QStringLiteral("la lecture a échoué : ") + QString::fromUtf8(c.message));
        for (const char* markup : {"#<", "<Objs", "_x", "\x1B"})
            EXPECT_FALSE(shown.contains(QLatin1String(markup))) << shown.toStdString();
    }
}

// The completion record as PowerShell prints it: last, after a table, and after "exit N" too; never in
// the output the callers get.
TEST_F(RunnerEngine, TheCompletionRecordComesLastAndNeverReachesTheCaller) {
    const BS::PsResult table = run(QStringLiteral(
        "[pscustomobject]@{ Nom = 'Jeu'; Taille = 42 }, [pscustomobject]@{ Nom = 'Outil'; Taille = 7 } | "
        "Format-Table -AutoSize"));
    EXPECT_EQ(table.status, BS::PsStatus::Ok);
    EXPECT_TRUE(table.completed);
    EXPECT_THAT(table.output.toStdString(), HasSubstr("Outil"));
    EXPECT_THAT(table.output.toStdString(), ::testing::Not(HasSubstr("VANTREL-RAN")));

    const BS::PsResult exited = run(QStringLiteral("'avant'; exit 4; 'après'"));
    EXPECT_EQ(exited.status, BS::PsStatus::Error);
    EXPECT_EQ(exited.exitCode, 4);
    EXPECT_TRUE(exited.completed);
    EXPECT_EQ(exited.output, QStringLiteral("avant"));

    // A .NET error that ends its statement ends the whole run, as the wrap's try makes it.
    const BS::PsResult parse = run(QStringLiteral("'avant'; [int]::Parse('x'); 'après'"));
    EXPECT_EQ(parse.status, BS::PsStatus::Error);
    EXPECT_EQ(parse.exitCode, 1);
    EXPECT_EQ(parse.output, QStringLiteral("avant"));
}

TEST_F(RunnerEngine, AStreamedRunEndsWithItsExitCode) {
    QStringList lines;
    BS::PsOptions options;
    options.onLine = [&lines](const QString& line) {
        lines << line;
        return true;
    };
    const BS::PsResult failed = await(BS::runPowerShell(QStringLiteral("'un'; exit 3"), options));
    EXPECT_EQ(failed.status, BS::PsStatus::Error);
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(lines, QStringList{QStringLiteral("un")})
        << "the record is the run's, not a line of the caller";
}

TEST_F(RunnerEngine, TheDirectPrefixSilencesErrorsThatTheScriptDoesNotStopOn) {
    const BS::PsResult r = run(QStringLiteral("Get-Item -LiteralPath 'nulle-part'; 'suite'"));
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_EQ(r.output, QStringLiteral("suite"));
}

TEST_F(RunnerEngine, TheCommandFormCarriesTheSameScript) {
    BS::PsOptions options;
    options.form = BS::PsForm::Command;
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("'L''Aventure'; 1 + 2"), options));
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_EQ(r.output, QStringLiteral("L'Aventure\r\n3"));
}

TEST_F(RunnerEngine, ATimeLimitEndsTheRun) {
    BS::PsOptions options;
    options.timeLimit = std::chrono::milliseconds(300);
    const BS::PsResult r =
        await(BS::runPowerShell(QStringLiteral("'avant'; Start-Sleep -Seconds 20"), options));
    EXPECT_EQ(r.status, BS::PsStatus::TimedOut);
}

TEST_F(RunnerEngine, StreamedLinesArriveOneByOne) {
    QStringList lines;
    BS::PsOptions options;
    options.onLine = [&lines](const QString& line) {
        lines << line;
        return true;
    };
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("'un'; 'deux'; 'trois'"), options));
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("un"), QStringLiteral("deux"), QStringLiteral("trois")}));
}

// ---------------------------------------------------------------- elevated runs, through the bootstrap

QStringList adminFolders(const QString& temp) {
    return QDir(temp).entryList({QStringLiteral("vantrel-admin-*")}, QDir::AllEntries | QDir::Hidden);
}

TEST_F(RunnerEngine, AnElevatedRunThatSucceedsGivesItsOutputAndTheVerdictApart) {
    const BS::PsResult r = run(QStringLiteral("'Terminé ✓'; 'OK'"), true);
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_EQ(r.verdict, QStringLiteral("OK"));
    EXPECT_TRUE(BS::_lastLineIsOk(r.output)) << r.output.toStdString();
    EXPECT_THAT(r.output.toStdString(), HasSubstr("Terminé ✓"));
    EXPECT_TRUE(adminFolders(ps->home().temp()).isEmpty());
    // One launcher, one elevation.
    EXPECT_EQ(ps->callsOf(QStringLiteral("Start-Process")).size(), 1);
}

// An elevated step that throws came back as its error record, which every caller reading an "ERROR:"
// prefix took for success.
TEST_F(RunnerEngine, AnErrorThrownInsideAnElevatedRunIsAnErrorStatus) {
    const BS::PsResult r = run(QStringLiteral("'avant'; throw 'Impossible de régler la veille'"), true);
    EXPECT_EQ(r.status, BS::PsStatus::Error);
    EXPECT_EQ(r.error, QStringLiteral("Impossible de régler la veille"));
    EXPECT_EQ(r.verdict, QStringLiteral("ERROR:Impossible de régler la veille"));
    // The runner's "ERROR:" text is the status's, never the record.
    EXPECT_EQ(r.errorText(), QStringLiteral("ERROR:Impossible de régler la veille"));
    // A cmdlet error stops an elevated script (error action "Stop"): what follows never runs.
    const BS::PsResult stopped = run(QStringLiteral("Get-Item -LiteralPath 'nulle-part'; 'OK'"), true);
    EXPECT_EQ(stopped.status, BS::PsStatus::Error);
    EXPECT_FALSE(BS::_lastLineIsOk(stopped.output));
}

TEST_F(RunnerEngine, ARefusedPromptIsDeclinedAndRunsNothing) {
    ps->declineElevation();
    const QString marker = root() + QStringLiteral("/ran.txt");
    const BS::PsResult r =
        run(QStringLiteral("Set-Content -LiteralPath ") + BS::_psQuoted(marker) + QStringLiteral(" -Value x"),
            true);
    EXPECT_EQ(r.status, BS::PsStatus::Declined);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(adminFolders(ps->home().temp()).isEmpty());
}

// The script file waits in a folder the user's own programs can write: a file changed between its
// writing and the elevated start must not run.
TEST_F(RunnerEngine, AScriptFileSwappedBeforeTheElevatedStartIsRefused) {
    const QString marker = root() + QStringLiteral("/swapped-ran.txt");
    // The launcher's own script swaps the file just before Start-Process: the same moment a program of
    // the user could.
    const QString evil =
        QStringLiteral("Set-Content -LiteralPath ") + BS::_psQuoted(marker) + QStringLiteral(" -Value owned");
    const QString prelude =
        QStringLiteral(
            "Get-ChildItem -Path $env:TEMP -Filter 'vantrel-admin-*' -Directory | ForEach-Object { "
            "Set-Content -LiteralPath (Join-Path $_.FullName 'command.ps1') -Value ") +
        BS::_psQuoted(evil) + QStringLiteral(" }\n");
    // Run the elevated start by hand with that swap in front of it, through the runner's own pieces.
    const std::unique_ptr<QTemporaryDir> dir = BS::_makeElevationFolder(QStringLiteral("vantrel-admin-"));
    const QString command = dir->filePath(QStringLiteral("command.ps1"));
    const QString status = dir->filePath(QStringLiteral("status.txt"));
    const QByteArray written = BS::_writeScriptFile(command, QStringLiteral("'fine'"));
    const QString launcher =
        prelude + BS::_elevationLauncher(BS::_elevatedBootstrap(command, BS::_sha256Hex(written), status));
    const BS::PsResult launched = run(launcher);
    EXPECT_TRUE(launched.ok()) << launched.error.toStdString();
    EXPECT_EQ(launched.output, QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the swapped script ran";
    QFile refusal(status);
    ASSERT_TRUE(refusal.open(QIODevice::ReadOnly));
    EXPECT_EQ(BS::_cleanPsOutput(BS::_decodePsOutput(refusal.readAll())), BS::kRefusedScript);
}

// ---------------------------------------------------------------- Windows tools inside elevated steps

// Windows PowerShell 5.1 makes a tool's standard-error line an error record once the error stream is
// redirected, as the elevated wrapper's "2>&1" does; under "Stop" it ended the step although the tool
// succeeded. The harness puts that behaviour back, so this failed before tools ran with "Continue".
TEST_F(RunnerEngine, AToolThatWritesToStandardErrorAndSucceedsDoesNotStopAnElevatedStep) {
    ToolRule netsh;
    netsh.command = QStringLiteral("netsh");
    netsh.out = {QStringLiteral("Réinitialisation du catalogue Winsock réussie.")};
    netsh.err = {QStringLiteral("Vous devez redémarrer l'ordinateur.")};
    ps->on(netsh);
    const BS::PsResult r =
        run(QStringLiteral("netsh winsock reset\nif ($LASTEXITCODE -eq 0) { 'OK' }"), true);
    EXPECT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    EXPECT_TRUE(BS::_lastLineIsOk(r.output)) << r.output.toStdString();
    // The tool's error line is kept, as a line of the output.
    EXPECT_THAT(r.output.toStdString(), HasSubstr("Vous devez redémarrer"));
    EXPECT_EQ(ps->callsOf(QStringLiteral("netsh")), QStringList{QStringLiteral("netsh winsock reset")});
}

TEST_F(RunnerEngine, AToolThatFailsLeavesItsExitCodeForTheScriptToCheck) {
    toolWithErrors(QStringLiteral("powercfg"), QString(), QStringLiteral("Paramètre non valide."), 1);
    const BS::PsResult r =
        run(QStringLiteral(
                "powercfg -h on\nif ($LASTEXITCODE -eq 0) { 'OK' } else { 'FAILED:' + $LASTEXITCODE }"),
            true);
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("FAILED:1"));
}

// Windows' exit codes above 255 (a service marked for deletion, a restart wanted or begun) reach an
// elevated step whole, as they reach a direct one: the elevated wrapper's own program hook replaces the
// harness's, and the step saw only the code's low byte (1072 as 48, 3010 as 194, 1641 as 105).
class ElevatedExitCodes : public RunnerEngine, public ::testing::WithParamInterface<int> {};

TEST_P(ElevatedExitCodes, ReachTheStepWhole) {
    toolWithErrors(QStringLiteral("sc.exe"), QString(), QStringLiteral("[SC] DeleteService"), GetParam());
    const QString script = QStringLiteral("& sc.exe delete Exemple\n'CODE:' + $LASTEXITCODE");
    const BS::PsResult elevated = run(script, true);
    EXPECT_EQ(elevated.status, BS::PsStatus::Ok) << elevated.error.toStdString();
    EXPECT_THAT(elevated.output.toStdString(), HasSubstr("CODE:" + std::to_string(GetParam())));
    const BS::PsResult direct = run(script);
    EXPECT_THAT(direct.output.toStdString(), HasSubstr("CODE:" + std::to_string(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(AboveOneByte, ElevatedExitCodes, ::testing::Values(1072, 3010, 1641, 1));

// Direct runs keep 5.1's behaviour: a tool's error lines merged into the output are error records there,
// which the scripts that read tools' output turn into text.
TEST_F(RunnerEngine, ADirectReadingOfAToolGetsItsLines) {
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("/a"),
               {QStringLiteral("Les états de veille suivants sont disponibles sur ce système :"),
                QStringLiteral("    Veille (S3)")});
    const BS::PsResult r = run(QStringLiteral("powercfg /a 2>&1"));
    EXPECT_EQ(r.status, BS::PsStatus::Ok);
    EXPECT_THAT(r.output.toStdString(), HasSubstr("Veille (S3)"));
}

// A script file is run with "&" and so has a script scope of its own: a table the prelude kept in a
// "$script:" variable was not found from there, and keys named by their long root were not read.
TEST_F(RunnerEngine, TheRegistryStandInReadsKeysNamedByTheirLongRoot) {
    ps->setValue(QStringLiteral("HKLM\\SOFTWARE\\Vantrel"), QStringLiteral("Version"), PsJson("2.1"));
    const BS::PsResult r = run(QStringLiteral(
        "(Get-ItemProperty -LiteralPath 'Registry::HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel' -Name "
        "Version -ErrorAction Stop).Version"));
    EXPECT_EQ(r.status, BS::PsStatus::Ok) << r.error.toStdString();
    EXPECT_EQ(r.output, QStringLiteral("2.1"));
}

}  // namespace
}  // namespace vantrel::testing
