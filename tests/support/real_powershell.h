#pragma once

#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "tests/support/temp_home.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

#include <gtest/gtest.h>

// Runs the scripts the application composes under a real PowerShell 7 (installed by scripts/setup.sh as
// a .NET tool; VANTREL_PWSH names it), on this Linux machine, instead of faking their answers.
//
// What stands in for Windows, in tests/support/pwsh/prelude.ps1: Windows-only cmdlets are functions that
// record their call and answer from the test's table; Windows programs are one small program on the PATH
// the scripts get (tests/support/tool_shadow) that does the same and writes real standard error and exit
// codes; the registry is a folder of keys and a file of values; SystemRoot, LOCALAPPDATA, ProgramData,
// TEMP and the profile point into the test's own tree, so file scripts act on real files there.
// "Start-Process -Verb RunAs" of PowerShell runs the elevated command in place, to its end.
//
// One PowerShell serves a whole test program: its start costs seconds, a script a few milliseconds.
namespace vantrel::testing {

using PsJson = nlohmann::ordered_json;

// The PowerShell 7 to run, or why there is none (empty program).
struct PwshLocation {
    QString program;
    QString missing;
};
PwshLocation findPwsh();

// Skips the test when there is no PowerShell 7 (saying why, once per program), or fails it when CI is
// set: there the script-execution tests must run.
#define VANTREL_REQUIRE_PWSH()                                                                   \
    do {                                                                                         \
        const ::vantrel::testing::PwshLocation vantrelPwsh = ::vantrel::testing::findPwsh();     \
        if (vantrelPwsh.program.isEmpty()) {                                                     \
            if (::vantrel::testing::pwshRequired()) FAIL() << vantrelPwsh.missing.toStdString(); \
            ::vantrel::testing::notePwshSkipped(vantrelPwsh.missing);                            \
            GTEST_SKIP() << vantrelPwsh.missing.toStdString();                                   \
        }                                                                                        \
    } while (false)
bool pwshRequired();
void notePwshSkipped(const QString& why);

// One answer of the table: the last rule whose command is the one called (programs match without
// ".exe" and in any letter case) and whose pattern, when set, is found in its arguments joined by
// blanks.
struct ToolRule {
    QString command;
    QString match;         // regular expression; empty: any arguments
    QStringList out;       // lines on standard output (cmdlets: strings in the output)
    QStringList err;       // programs: lines on standard error
    int exitCode = 0;      // programs
    QString json;          // cmdlets: a JSON text whose values are output as objects
    QString error;         // cmdlets: written as an error (it obeys -ErrorAction)
    bool decline = false;  // Start-Process -Verb RunAs: the user refuses the prompt
};

// One recorded call of a shadowed cmdlet or program.
struct ToolCall {
    QString command;
    QStringList args;
    QStringList input;  // names (or texts) of what was piped in
    QString line() const { return (QStringList{command} + args).join(QLatin1Char(' ')); }
};

class RealPowerShell final : public ProcessLauncher, public ChildProcessStarter {
public:
    // Installs itself as the process launcher and the child starter for its life. Call only after
    // VANTREL_REQUIRE_PWSH.
    RealPowerShell();
    ~RealPowerShell() override;
    RealPowerShell(const RealPowerShell&) = delete;
    RealPowerShell& operator=(const RealPowerShell&) = delete;

    // The test's tree (a TempHome: the application's own folders agree with the scripts').
    const TempHome& home() const { return _home; }
    QString systemRoot() const { return _home.root() + QStringLiteral("/Windows"); }
    QString programData() const { return _home.root() + QStringLiteral("/ProgramData"); }

    void on(ToolRule rule);
    // A program or cmdlet that prints these lines.
    void answer(const QString& command, const QString& match, const QStringList& out, int exitCode = 0);
    void declineElevation();

    QList<ToolCall> calls() const;
    // Calls of one command (in any letter case, with or without ".exe"), each as its line.
    QStringList callsOf(const QString& command) const;

    // The registry: keys as "HKLM\\SOFTWARE\\…".
    void addKey(const QString& key);
    // A key that exists but whose values this user may not read.
    void denyKey(const QString& key);
    void setValue(const QString& key, const QString& name, const PsJson& value);
    bool keyExists(const QString& key) const;
    std::optional<PsJson> value(const QString& key, const QString& name) const;

    // Every PowerShell script run through this harness by the program so far.
    static int scriptsRun();

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments,
                                   ProcessOptions options = {}) override;
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = {}) override;
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override;

    // The script a PowerShell command line carries (-EncodedCommand, -Command or -File), else none.
    static std::optional<QString> scriptOf(const QString& program, const QStringList& arguments);

private:
    ProcessResult runScript(const QString& script, int timeoutMs);
    ProcessResult runTool(const QString& program, const QStringList& arguments);
    void writeTable() const;
    void writeValues(const PsJson& values) const;
    PsJson readValues() const;

    TempHome _home;
    QString _tablePath;
    QString _callsPath;
    QString _hive;
    QString _work;
    std::vector<ToolRule> _rules;
};

}  // namespace vantrel::testing
