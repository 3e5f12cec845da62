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
// "Start-Process -Verb RunAs" of PowerShell runs the elevated command in place, to its end. A test can
// make any step fail as Windows would (the refusals below) and read back what was written.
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

// One answer of the table: the last rule (still answering, see `times`) whose command is the one called
// (programs match without
// ".exe" and in any letter case) and whose pattern, when set, is found in its arguments joined by
// blanks. The registry cmdlets match their key in "HKCU\\…" form, then the value's name and value
// (Remove-ItemProperty: key and name; New-Item and Remove-Item of a key: the key); Start-Process its
// own arguments; New-Object the type name (or "-ComObject <ProgId>"); Add-Type the names it declares.
//
// A refusal (a rule with an error, a declined prompt, a non-zero exit code or lines on standard error)
// that answered no call by the end of the test fails that test, naming the rule: an injection the
// scripts never met proves nothing. Plain answers may go unused (a fixture's defaults serve cases that
// do not all reach them), and so may a refusal marked `mayGoUnused`: how this Windows answers any such
// call (every other counter path fails, say), not a failure the test sets out to inject.
struct ToolRule {
    QString command;
    QString match;         // regular expression; empty: any arguments
    QStringList out;       // lines on standard output (cmdlets: strings in the output)
    QStringList err;       // programs: lines on standard error
    int exitCode = 0;      // programs
    QString json;          // cmdlets: a JSON text whose values are output as objects
    QString error;         // cmdlets: written as the cmdlet's error (it obeys -ErrorAction); New-Object's
                           // ends its statement, as the real one's does
    bool decline = false;  // Start-Process -Verb RunAs: the user refuses the prompt
    bool mayGoUnused = false;
    QString writes{};    // programs: the file `out` goes into instead of standard output (a recorder's)
    QString category{};  // cmdlets: the error's category, InvalidOperation when empty; "PermissionDenied"
                         // makes it Windows' access error (an UnauthorizedAccessException)
    // Answers only this many calls (0: every one); after them the rule is passed over and an earlier
    // rule answers, so that the same call can answer one thing before a step and another after it (a
    // list of restore points that grows by one): the later answer first, then this rule with times 1.
    int times = 0;

    bool refuses() const { return !error.isEmpty() || decline || exitCode != 0 || !err.isEmpty(); }
};

// reg.exe works on the fake hive without a rule, as it works on the registry: add and delete write it,
// export writes the key with its sub-keys into the named file as reg.exe does (UTF-16LE with its mark,
// "Windows Registry Editor Version 5.00", one section per key, dword:, hex(b): for a number beyond 32
// bits, hex(7): for a list, hex: for bytes), and import writes back what such a file says (sections,
// values, "-" removals; it says it succeeded on standard error, as reg.exe does). A missing key answers
// reg.exe's error, a key denyKey() made is refused, and so is an export whose file a refusePathChange()
// pattern names or an import that a refused key or value meets (then nothing of the file is written).
// A rule with exit code 0 for the same call answers in reg.exe's place once the work is done.

// What Windows answers to a refused registry write: the provider's error (a SecurityException, category
// PermissionDenied) and reg.exe's standard error (exit code 1).
inline const QString kRegistryAccessDenied = QStringLiteral("Requested registry access is not allowed.");
inline const QString kRegAccessDenied = QStringLiteral("ERROR: Access is denied.");
// The account's security identifier, as [WindowsIdentity]::GetCurrent().User reads it without a rule of
// the test's (rule command "WindowsIdentity.User").
inline const QString kAccountSid = QStringLiteral("S-1-5-21-1001");

// One recorded call of a shadowed cmdlet or program.
struct ToolCall {
    QString command;
    QStringList args;
    QStringList input;  // names (or texts) of what was piped in
    int rule = -1;      // the rule that answered it, in the order they were given; -1: none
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

    // --- Refusals. Each one must answer at least one call of the test (see ToolRule). ---

    // A program whose arguments match `match` (any when empty) exits with `exitCode` after writing `err`
    // on standard error: `toolFails("reg", "^delete ", 1, {kRegAccessDenied})`. Also when a script
    // starts it with Start-Process (its -PassThru process has that ExitCode).
    void toolFails(const QString& command, const QString& match, int exitCode, const QStringList& err);
    // A cmdlet (shadowed or the prelude's own: the registry cmdlets, Start-Process, New-Object, Add-Type)
    // whose arguments match `match` fails with `message` and does nothing. The file cmdlets (New-Item,
    // Remove-Item, Set-Content, Add-Content, Clear-Content, Out-File, Copy-Item, Move-Item) match the
    // full paths they change, with "/".
    void cmdletFails(const QString& command, const QString& match, const QString& message);
    // Windows refuses to write the key (in any of its forms: "HKLM\\…", "HKEY_LOCAL_MACHINE\\…",
    // "HKLM:\\…") and its values, or with `valueName` only that value (a name in any letter case): the
    // registry cmdlets fail as the registry provider does (kRegistryAccessDenied), the .NET
    // RegistryKey's SetValue and CreateSubKey throw, reg.exe add and delete answer kRegAccessDenied
    // with exit code 1, and nothing is written. Without a value name the key cannot be created, removed
    // (nor a key holding it), nor hold a new sub-key either.
    void refuseRegistryWrite(const QString& key, const QString& valueName = {});
    // The key cannot be created (New-Item, also as a parent made by -Force; CreateSubKey; reg add), as
    // Windows refuses a key under a parent the user may not write.
    void refuseKeyCreation(const QString& key);
    // Files and folders whose full path (with "/") matches `pattern` cannot be written, created or
    // removed: Remove-Item, New-Item, Set-Content, Add-Content, Clear-Content, Out-File, Copy-Item and
    // Move-Item fail with "Access to the path … is denied." (PermissionDenied), [System.IO.File]'s Delete,
    // WriteAllText, WriteAllBytes, AppendAllText, Copy and Move and [System.IO.Directory]'s Delete and
    // CreateDirectory throw it. A folder removed with what it holds is refused whole. The ">" and ">>"
    // redirections are not refused.
    void refusePathChange(const QString& pattern);
    // Folders whose full path (with "/") matches `pattern` cannot be listed: Get-ChildItem of one fails
    // with "Access to the path … is denied." (PermissionDenied); a recursive listing above one lists the
    // rest and writes that error for it. Other readings of the folder are not refused.
    void refuseListing(const QString& pattern);

    // Refuses this one call as Windows refuses it, and any other with the same command and arguments
    // (the rule matches the whole argument line, the parts that vary from run to run whatever they are,
    // see varies()): a Windows program exits with its access-denied code and standard error (reg and
    // schtasks: 1 and "ERROR: Access is denied."; sc: 5 and its "[SC] … FAILED 5" lines; the others: 5
    // and "Access is denied."); a registry cmdlet's read or write fails with the provider's
    // kRegistryAccessDenied; any other cmdlet or stand-in method with "Access is denied." (category
    // PermissionDenied). Returns the rule's description.
    QString refuseCall(const ToolCall& call);
    // A part of the arguments that is not the same from one run to the next: a folder named for the
    // time it was made ("Backups/[0-9]{13}"), a random name. A call of another run refused with
    // refuseCall matches whatever stands there in this run. `pattern` must read alike in both dialects
    // (.NET's and ECMAScript): literal text, character classes, counts. The administrators-only folder
    // of an elevated run ("vantrel-" and a GUID) always varies.
    void varies(const QString& pattern);
    // Whether a recorded command is one of the Windows programs of the tool shadow.
    static bool isWindowsProgram(const QString& command);
    // A pattern that matches exactly these arguments joined by blanks, in both regular-expression dialects
    // of the harness (.NET's and std::regex's ECMAScript).
    static QString exactArguments(const QStringList& args);
    // exactArguments, with the parts that vary (see varies()) matched whatever they are.
    QString matchingArguments(const QStringList& args) const;

    QList<ToolCall> calls() const;
    // Calls of one command (in any letter case, with or without ".exe"), each as its line.
    QStringList callsOf(const QString& command) const;
    // The refusals that answered no call yet, each described (what the end of the test checks).
    QStringList unansweredRefusals() const;

    // The registry: keys as "HKLM\\…".
    void addKey(const QString& key);
    // A key that exists but whose values this user may not read.
    void denyKey(const QString& key);
    void setValue(const QString& key, const QString& name, const PsJson& value);
    bool keyExists(const QString& key) const;
    std::optional<PsJson> value(const QString& key, const QString& name) const;
    // The whole fake hive, to compare before and after a refused write: {"keys": [sorted, lower case],
    // "values": {key: {name: value}}}.
    PsJson hive() const;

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
    // A rule as the table gives it to the prelude and the tool shadow, and how a failure names it.
    struct Rule {
        PsJson json;
        QString description;
        bool refusal = false;
    };
    void addRule(PsJson json, const QString& description, bool refusal);
    ProcessResult runScript(const QString& script, int timeoutMs, bool clixml);
    ProcessResult runTool(const QString& program, const QStringList& arguments);
    void writeTable() const;
    void writeValues(const PsJson& values) const;
    PsJson readValues() const;

    TempHome _home;
    QString _tablePath;
    QString _callsPath;
    QString _hive;
    QString _work;
    std::vector<Rule> _rules;
    QStringList _varying;
};

}  // namespace vantrel::testing
