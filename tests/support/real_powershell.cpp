/*
 * Runs the application's PowerShell scripts in one long-lived PowerShell 7 process and answers the
 * Windows programs they call from a table of rules. Tests add rules, and each addition rewrites
 * the table file. run(), start() and startDetached() send a script to the server as one line of
 * JSON, or start the tool shadow for another program. Both get the same table, call log and fake
 * registry by environment variables, so the tests read back from those files what happened. The
 * destructor compares the log with the refusals and fails the test for one never met.
 */
#include "tests/support/real_powershell.h"

// The harness runs PowerShell 7 on the Linux build only; the Windows build of the tests has no use for it.
#ifndef _WIN32

#include "tests/support/script_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It goes to posix_spawn, so the server starts with
// the test program's own environment.
extern char** environ;

namespace vantrel::testing {

namespace {

// Windows programs the scripts may call; each name is linked to the tool shadow, also in lower case (the
// prelude finds a program in any letter case through that one, as Windows does).
const char* const kShadowedPrograms[] = {
    "netsh",    "powercfg",   "sc",         "reg",      "w32tm",
    "winget",   "ipconfig",   "chkdsk",     "sfc",      "dism",
    "pnputil",  "bcdedit",    "schtasks",   "wevtutil", "cleanmgr",
    "taskkill", "net",        "fsutil",     "defrag",   "wmic",
    "cmd",      "shutdown",   "explorer",   "rundll32", "regsvr32",
    "vssadmin", "nvidia-smi", "wusa",       "msiexec",  "ping",
    "tracert",  "nslookup",   "route",      "arp",      "gpupdate",
    "icacls",   "takeown",    "attrib",     "robocopy", "timeout",
    "tzutil",   "wuauclt",    "UsoClient",  "ffmpeg",   "nvidiaProfileInspector",
    "ie4uinit", "rocm-smi",   "tasklist",   "certutil", "compact",
    "wsreset",  "setx",       "reagentc",   "MpCmdRun", "cipher",
    "auditpol", "netstat",    "systeminfo", "whoami",   "lodctr",
    "winmgmt",  "bitsadmin",  "mountvol",   "diskpart", "logman",
    "gpresult", "esentutl",
};

QString harnessFolder() {
    return QStringLiteral(VANTREL_PS_HARNESS_DIR);
}

// Counts over the whole test program, not for one RealPowerShell object, and goes up once the
// server is ready, before the script is sent.
int gScriptsRun = 0;
bool gSkipNoted = false;

// The one PowerShell of this test program, and the PATH folder of the tool shadow.
class Server {
public:
    // Built on first use and destroyed when the program exits, so PowerShell's slow start is paid
    // for once and the process outlives each test's RealPowerShell.
    static Server& instance() {
        static Server server;
        return server;
    }

    // Starts the server on the first call. A failure stays in _error, so later calls give the same
    // reason at once instead of trying again. When the server already runs, *why is left as it
    // was.
    bool ready(QString* why) {
        if (_pid > 0) return true;
        if (!_error.isEmpty()) {
            *why = _error;
            return false;
        }
        _error = start();
        *why = _error;
        return _error.isEmpty();
    }

    // One line out, one line back, strictly in turn. The request must hold no raw line break,
    // which the JSON dump sees to by escaping them. Without the flush the request could stay in
    // the stream's buffer while the read below waits for its answer. The read has no time limit of
    // its own: the script's limit travels inside the request.
    std::optional<std::string> ask(const std::string& line) {
        if (std::fputs((line + "\n").c_str(), _in) < 0 || std::fflush(_in) != 0) return std::nullopt;
        std::string answer;
        // The character stays an int so that EOF differs from the byte 0xFF. A server that dies
        // before answering gives an empty line, which becomes nullopt.
        for (int c = std::fgetc(_out); c != EOF && c != '\n'; c = std::fgetc(_out)) answer.push_back(char(c));
        if (answer.empty()) return std::nullopt;
        return answer;
    }

    QString bin() const { return _bin; }

    // The order matters: waiting before the input is closed would hang, since the server would
    // still be reading. The folder of links goes last, when no script can need it.
    ~Server() {
        if (_in) std::fclose(_in);  // the server ends when its input closes
        if (_out) std::fclose(_out);
        if (_pid > 0) waitpid(_pid, nullptr, 0);
        if (!_bin.isEmpty()) QDir(_bin).removeRecursively();
    }

private:
    // Returns an empty string on success, else the reason, which ready() keeps.
    QString start() {
        const PwshLocation pwsh = findPwsh();
        if (pwsh.program.isEmpty()) return pwsh.missing;
        // Beside the shadow program, not in a test's temporary folder: the tests come and go, the
        // server stays.
        const QString shadow = QStringLiteral(VANTREL_PS_TOOL_SHADOW);
        _bin = QFileInfo(shadow).absolutePath() + QStringLiteral("/ps_tool_bin_") +
               QString::number(QCoreApplication::applicationPid());
        // The process id in the name keeps test programs that run side by side apart. A folder
        // left by an earlier process with the same id has to go first, because QFile::link fails
        // on a name that exists.
        QDir(_bin).removeRecursively();
        if (!QDir().mkpath(_bin)) return QStringLiteral("no folder for the tool shadow");
        QStringList names;
        // Each file name may be listed once only, or the second link would fail. "netsh" gives
        // netsh and netsh.exe, already in lower case; "UsoClient" gives UsoClient, usoclient,
        // UsoClient.exe and usoclient.exe.
        for (const char* name : kShadowedPrograms) {
            const QString base = QString::fromLatin1(name);
            for (const QString& file : QStringList{base, base + QStringLiteral(".exe")}) {
                if (!names.contains(file)) names << file;
                if (!names.contains(file.toLower())) names << file.toLower();
            }
        }
        for (const QString& file : names) {
            if (!QFile::link(shadow, _bin + QLatin1Char('/') + file))
                return QStringLiteral("cannot link ") + file;
        }
        int toServer[2];
        int fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0) return QStringLiteral("no pipe for PowerShell");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads requests on its standard input and answers on its standard output. Its
        // standard error is not redirected and goes where the test program's goes.
        posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
        // The child must not keep the parent's ends: holding the write end of its own input, it
        // would never see the end of file that the destructor relies on.
        posix_spawn_file_actions_addclose(&actions, toServer[1]);
        posix_spawn_file_actions_addclose(&actions, fromServer[0]);
        const std::string program = QFile::encodeName(pwsh.program).toStdString();
        const std::string script =
            QFile::encodeName(harnessFolder() + QStringLiteral("/server.ps1")).toStdString();
        std::vector<std::string> words{program, "-NoLogo", "-NoProfile", "-NonInteractive", "-File", script};
        std::vector<char*> argv;
        argv.reserve(words.size() + 1);
        // argv points into the strings of `words`, so these must stay unchanged until posix_spawn
        // has returned. The null pointer after them marks the end of the list.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        // The two ends closed next belong to the child. If the parent kept the write end of the
        // answers, reading from a dead server would block instead of reporting the end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(toServer[0]);
        ::close(fromServer[1]);
        if (spawned != 0) {
            // After a failed spawn the value of the pid is unspecified, and a positive one would
            // make ready() and the destructor believe in a running server.
            _pid = -1;
            ::close(toServer[1]);
            ::close(fromServer[0]);
            return QStringLiteral("PowerShell 7 did not start: ") + QString::fromLocal8Bit(strerror(spawned));
        }
        _in = fdopen(toServer[1], "w");
        _out = fdopen(fromServer[0], "r");
        return {};
    }

    QString _bin;
    // Positive once the server has been started; ready() and the destructor go by this alone.
    pid_t _pid = -1;
    FILE* _in = nullptr;
    FILE* _out = nullptr;
    QString _error;
};

// The form in which program names are compared: folder, letter case and ".exe" are dropped, so
// "/tools/Reg.EXE" and "reg" both become "reg".
QString programKey(QString name) {
    name = QFileInfo(name).fileName().toLower();
    if (name.endsWith(QLatin1String(".exe"))) name.chop(4);
    return name;
}

// The command, exit code, decline flag and both output lists are written for every rule, the lists
// even when empty. The other fields appear only when set, so a rule without a limit has no "times"
// at all rather than a zero.
PsJson ruleJson(const ToolRule& r) {
    PsJson rule = {{"command", r.command.toStdString()}, {"exit", r.exitCode}, {"decline", r.decline}};
    if (!r.match.isEmpty()) rule["match"] = r.match.toStdString();
    PsJson out = PsJson::array();
    for (const QString& l : r.out) out.push_back(l.toStdString());
    PsJson err = PsJson::array();
    for (const QString& l : r.err) err.push_back(l.toStdString());
    rule["stdout"] = out;
    rule["stderr"] = err;
    if (!r.json.isEmpty()) rule["json"] = r.json.toStdString();
    if (!r.error.isEmpty()) rule["error"] = r.error.toStdString();
    if (!r.writes.isEmpty()) rule["writes"] = r.writes.toStdString();
    if (!r.category.isEmpty()) rule["category"] = r.category.toStdString();
    if (r.times > 0) rule["times"] = r.times;
    return rule;
}

// Names what the rule matches and how it refuses or is limited; plain output is left out. Command
// "reg", match "add" and exit code 1 read: reg matching /add/ (exit code 1).
QString ruleDescription(const ToolRule& r) {
    QString text = r.command;
    if (!r.match.isEmpty()) text += QStringLiteral(" matching /") + r.match + QLatin1Char('/');
    QStringList answers;
    if (r.decline) answers << QStringLiteral("declined prompt");
    if (!r.error.isEmpty()) answers << QStringLiteral("error \"") + r.error + QLatin1Char('"');
    if (r.exitCode != 0) answers << QStringLiteral("exit code ") + QString::number(r.exitCode);
    if (!r.err.isEmpty())
        answers << QStringLiteral("standard error \"") + r.err.join(QStringLiteral("\\n")) + QLatin1Char('"');
    if (r.times > 0) answers << QStringLiteral("first %1 call(s) only").arg(r.times);
    if (!answers.isEmpty())
        text += QStringLiteral(" (") + answers.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

// "HKEY_LOCAL_MACHINE\\A" and "HKLM:\\A\\" are the table's "HKLM\\A".
QString shortKey(QString key) {
    // Done first, so that the tests for a root and for a trailing separator need to know the
    // backslash only.
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    static const std::pair<const char*, const char*> kRoots[] = {{"HKEY_LOCAL_MACHINE", "HKLM"},
                                                                 {"HKEY_CURRENT_USER", "HKCU"},
                                                                 {"HKEY_CLASSES_ROOT", "HKCR"},
                                                                 {"HKEY_USERS", "HKU"}};
    if (key.startsWith(QLatin1String("Registry::"), Qt::CaseInsensitive)) key = key.mid(10);
    for (const auto& [longName, shortName] : kRoots) {
        const QString root = QString::fromLatin1(longName);
        // The root must be the whole key or end at a separator; otherwise a longer first part that
        // merely begins with a root's name would be cut.
        if (key.compare(root, Qt::CaseInsensitive) == 0 ||
            key.startsWith(root + QLatin1Char('\\'), Qt::CaseInsensitive))
            key = QString::fromLatin1(shortName) + key.mid(root.size());
    }
    // A short root has at most four letters before its colon: in "HKLM:\A" the colon is at index
    // 4, in "HKU:\A" at index 3. A first colon further on belongs to the key's own text and stays.
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    if (colon > 0 && colon <= 4) key.remove(colon, 1);
    while (key.endsWith(QLatin1Char('\\'))) key.chop(1);
    return key;
}

// A finished child whose whole output arrives at the next turn of the event loop: the scripts run to
// their end in the harness, and the streamed readers see the same lines.
class FinishedChild final : public ChildProcess {
public:
    // The zero timer gives the caller time to connect: signals emitted in the constructor would
    // reach nobody. The order is output, end of output, finish, and empty output sends no signal.
    // With `this` as the timer's context, a child destroyed earlier emits nothing.
    FinishedChild(QByteArray output, int exitCode) {
        QTimer::singleShot(0, this, [this, output, exitCode] {
            if (!_killed && !output.isEmpty()) emit standardOutputReady(output);
            emit standardOutputClosed();
            emit finished(_killed ? -1 : exitCode);
        });
    }
    // There is no process left to stop, so this only sets a mark. Set before the timer fires, it
    // holds back the output and turns the exit code into -1; set later, it changes nothing.
    void kill() override { _killed = true; }

private:
    bool _killed = false;
};

}  // namespace

// VANTREL_PWSH goes before the built-in path, with no falling back: if it names something that
// cannot be executed, the built-in path is not tried. The result holds either the program or the
// reason it is missing, not both.
PwshLocation findPwsh() {
    QString program = qEnvironmentVariable("VANTREL_PWSH");
    if (program.isEmpty()) program = QStringLiteral(VANTREL_PWSH_DEFAULT);
    if (QFileInfo(program).isExecutable()) return {program, {}};
    return {{},
            QStringLiteral("no PowerShell 7 at %1 (scripts/setup.sh installs it where the .NET SDK is)")
                .arg(program)};
}

// Any text in CI counts, "false" and "0" included; only an unset or empty variable means not
// required.
bool pwshRequired() {
    return !qEnvironmentVariableIsEmpty("CI");
}

void notePwshSkipped(const QString& why) {
    // Many tests may skip for the same reason; the note is printed for the first of them only.
    if (gSkipNoted) return;
    gSkipNoted = true;
    std::cout << "[pwsh] script-execution tests skipped: " << why.toStdString() << std::endl;
}

RealPowerShell::RealPowerShell() {
    QDir root(_home.root());
    // The hive's roots are there from the start, as the prelude makes them: a hive read before and after
    // a script compares what the script wrote.
    for (const char* folder : {"Windows/Temp", "Windows/System32", "ProgramData", "hive/HKLM", "hive/HKCU",
                               "hive/HKCR", "hive/HKU", "work"})
        root.mkpath(QString::fromLatin1(folder));
    _tablePath = root.filePath(QStringLiteral("table.json"));
    _callsPath = root.filePath(QStringLiteral("calls.jsonl"));
    _hive = root.filePath(QStringLiteral("hive"));
    _work = root.filePath(QStringLiteral("work"));
    // The folder an elevated run makes for its files (see _adminOnlyFolderScript).
    _varying << QStringLiteral("vantrel-[0-9a-f]{32}");
    // Written while there are no rules yet, so that the table file exists even for a test that
    // adds none.
    writeTable();
    // Process starts may arrive from here on, so the folders, paths and table have to be ready.
    // The destructor installs nullptr, not the launcher that was there before, so two of these
    // objects cannot be nested.
    ProcessLauncher::install(this);
    ChildProcessStarter::install(this);
}

RealPowerShell::~RealPowerShell() {
    // The end of the test: an injected refusal that no call met fails it. After a fatal failure the
    // test stopped early, and its unmet refusals say nothing more.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Reading the calls can throw, and an exception leaving a destructor would end the whole test
    // program; it becomes a failure of this test instead. The launchers are then taken out on
    // either path.
    try {
        if (test && !::testing::Test::HasFatalFailure()) {
            for (const QString& rule : unansweredRefusals())
                ADD_FAILURE() << "this refusal answered no call, so the test never met it: "
                              << rule.toStdString();
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the calls could not be checked against the refusals: " << e.what();
    }
    ProcessLauncher::install(nullptr);
    ChildProcessStarter::install(nullptr);
}

void RealPowerShell::addRule(PsJson json, const QString& description, bool refusal) {
    // A recorded call names the rule that answered it by this index, and unansweredRefusals()
    // compares it with the place in _rules. So rules are only appended; removing or reordering
    // them would credit calls to the wrong rule. The first rule is #0.
    json["index"] = _rules.size();
    const QString named = QLatin1Char('#') + QString::number(_rules.size()) + QLatin1Char(' ') + description;
    _rules.push_back(Rule{std::move(json), named, refusal});
    writeTable();
}

void RealPowerShell::on(ToolRule rule) {
    // A rule that refuses has to answer at least one call before the test ends, unless mayGoUnused
    // is set.
    addRule(ruleJson(rule), ruleDescription(rule), rule.refuses() && !rule.mayGoUnused);
}

void RealPowerShell::answer(const QString& command, const QString& match, const QStringList& out,
                            int exitCode) {
    ToolRule rule;
    rule.command = command;
    rule.match = match;
    rule.out = out;
    rule.exitCode = exitCode;
    on(rule);
}

void RealPowerShell::declineElevation() {
    // Matching on RunAs leaves other uses of Start-Process alone. The refusal is expected to be
    // met, as with the other rules that refuse.
    ToolRule rule;
    rule.command = QStringLiteral("Start-Process");
    rule.match = QStringLiteral("RunAs");
    rule.decline = true;
    on(rule);
}

void RealPowerShell::toolFails(const QString& command, const QString& match, int exitCode,
                               const QStringList& err) {
    ToolRule rule;
    rule.command = command;
    rule.match = match;
    rule.exitCode = exitCode;
    rule.err = err;
    on(rule);
}

void RealPowerShell::cmdletFails(const QString& command, const QString& match, const QString& message) {
    ToolRule rule;
    rule.command = command;
    rule.match = match;
    // A cmdlet fails through an error message, where toolFails() gives a program an exit code and
    // lines on standard error.
    rule.error = message;
    on(rule);
}

void RealPowerShell::refuseRegistryWrite(const QString& key, const QString& valueName) {
    // The key is brought to the table's short, lower-case form, so "HKEY_LOCAL_MACHINE\Software\A"
    // is stored as "hklm\software\a". A value name keeps its case; without one the rule has no
    // "name" field.
    PsJson rule = {
        {"command", "*registry"}, {"scope", "write"}, {"key", shortKey(key).toLower().toStdString()}};
    if (!valueName.isEmpty()) rule["name"] = valueName.toStdString();
    addRule(rule,
            QStringLiteral("registry write refused: ") + shortKey(key) +
                (valueName.isEmpty() ? QString() : QStringLiteral(" value ") + valueName),
            true);
}

void RealPowerShell::refuseKeyCreation(const QString& key) {
    addRule({{"command", "*registry"}, {"scope", "create"}, {"key", shortKey(key).toLower().toStdString()}},
            QStringLiteral("registry key creation refused: ") + shortKey(key), true);
}

void RealPowerShell::refusePathChange(const QString& pattern) {
    // The pattern goes into the table as given, so the caller has to escape characters of a
    // literal path that mean something in a pattern.
    addRule({{"command", "*path"}, {"path", pattern.toStdString()}},
            QStringLiteral("change of paths matching /") + pattern + QStringLiteral("/ refused"), true);
}

void RealPowerShell::refuseListing(const QString& pattern) {
    addRule({{"command", "*list"}, {"path", pattern.toStdString()}},
            QStringLiteral("listing of folders matching /") + pattern + QStringLiteral("/ refused"), true);
}

bool RealPowerShell::isWindowsProgram(const QString& command) {
    const QString key = programKey(command);
    for (const char* name : kShadowedPrograms) {
        // The listed name is lowered too, because some entries, such as MpCmdRun, hold capitals
        // while the key never does.
        if (key == QString::fromLatin1(name).toLower()) return true;
    }
    return false;
}

namespace {

// Only ASCII punctuation is escaped: std::regex takes "\_" and escaped letters for classes, and reads
// UTF-8 byte by byte.
QString escapedText(QStringView text) {
    QString out;
    for (const QChar c : text) {
        // A space is escaped as well, which argumentsPattern() counts on when it joins arguments
        // and looks for -EncodedCommand. "C:\a_b" becomes "C\:\\a_b".
        if (c.unicode() < 128 && !c.isLetterOrNumber() && c != u'_') out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// One argument as a pattern: its text, and the varying parts' patterns where they stand in it.
QString argumentPattern(const QString& arg, const QStringList& varying) {
    // Goes from left to right, each time taking the earliest match of any varying pattern; on a
    // tie the one listed first wins. The text before it is escaped and the pattern itself put in
    // unescaped. With the varying pattern "[0-9]", the argument "x.7z" becomes "x\.(?:[0-9])z".
    QString out;
    qsizetype from = 0;
    while (from < arg.size()) {
        qsizetype best = -1;
        qsizetype bestLength = 0;
        QString bestPattern;
        for (const QString& pattern : varying) {
            const QRegularExpressionMatch m = QRegularExpression(pattern).match(arg, from);
            // An empty match is passed over, since it would not move `from` forward and the loop
            // would never end.
            if (m.hasMatch() && m.capturedLength() > 0 && (best < 0 || m.capturedStart() < best)) {
                best = m.capturedStart();
                bestLength = m.capturedLength();
                bestPattern = pattern;
            }
        }
        if (best < 0) break;
        // The group keeps an alternation inside a varying pattern from splitting the whole
        // expression.
        out += escapedText(QStringView(arg).mid(from, best - from)) + QStringLiteral("(?:") + bestPattern +
               QLatin1Char(')');
        from = best + bestLength;
    }
    return out + escapedText(QStringView(arg).mid(from));
}

// The arguments as one pattern.
QString argumentsPattern(const QStringList& args, const QStringList& varying) {
    // The script an -EncodedCommand carries names the run's own temporary files: any script matches.
    QStringList parts;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i > 0 && args[i - 1].compare(QLatin1String("-EncodedCommand"), Qt::CaseInsensitive) == 0) {
            parts << QStringLiteral("\\S+");
            continue;
        }
        parts << argumentPattern(args[i], varying);
    }
    // Also inside one argument (Start-Process's -ArgumentList text).
    static const QRegularExpression kEncoded(
        QStringLiteral(R"((\\-EncodedCommand\\ )(?:[A-Za-z0-9]|\\[+/=])+)"),
        QRegularExpression::CaseInsensitiveOption);
    return QLatin1Char('^') + parts.join(QStringLiteral("\\ ")).replace(kEncoded, QStringLiteral("\\1\\S+")) +
           QLatin1Char('$');
}

}  // namespace

QString RealPowerShell::exactArguments(const QStringList& args) {
    // No part may vary here, except the script after -EncodedCommand, which argumentsPattern()
    // leaves open in any case.
    return argumentsPattern(args, {});
}

QString RealPowerShell::matchingArguments(const QStringList& args) const {
    return argumentsPattern(args, _varying);
}

void RealPowerShell::varies(const QString& pattern) {
    // Holds for patterns built afterwards; a rule already in the table keeps the pattern it was
    // made with.
    _varying << pattern;
}

// Turns a recorded call into a rule that denies access to the same call when the script runs
// again. The answer takes the form its kind of command uses: exit code and standard error for a
// program, error message and category for a cmdlet. The returned description lacks the "#" number
// that the failure message of an unmet refusal carries.
QString RealPowerShell::refuseCall(const ToolCall& call) {
    ToolRule rule;
    rule.command = call.command;
    rule.match = matchingArguments(call.args);
    if (isWindowsProgram(call.command)) {
        const QString program = programKey(call.command);
        // Programs report a denial differently: these two end with 1, while sc and the remaining
        // ones end with 5, the Windows error code for denied access. Scripts that look at the exit
        // code depend on the difference.
        if (program == QLatin1String("reg") || program == QLatin1String("schtasks")) {
            rule.exitCode = 1;
            rule.err = {kRegAccessDenied};
        } else if (program == QLatin1String("sc")) {
            rule.exitCode = 5;
            rule.err = {QStringLiteral("[SC] OpenService FAILED 5:"), QString(),
                        QStringLiteral("Access is denied.")};
        } else {
            rule.exitCode = 5;
            rule.err = {QStringLiteral("Access is denied.")};
        }
    } else {
        // These four get the registry's own wording of the denial, other cmdlets the general one.
        // The category is the same for both, for scripts that test it instead of the text.
        static const QStringList kRegistryCmdlets{
            QStringLiteral("Get-ItemProperty"), QStringLiteral("Set-ItemProperty"),
            QStringLiteral("New-ItemProperty"), QStringLiteral("Remove-ItemProperty")};
        rule.error = kRegistryCmdlets.contains(call.command) ? kRegistryAccessDenied
                                                             : QStringLiteral("Access is denied.");
        rule.category = QStringLiteral("PermissionDenied");
    }
    on(rule);
    return ruleDescription(rule);
}

void RealPowerShell::writeTable() const {
    PsJson rules = PsJson::array();
    for (const Rule& r : _rules) rules.push_back(r.json);
    // The table is replaced as a whole. The file is closed, and so flushed, on return, before the
    // next script can be started to read it.
    QFile file(_tablePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(PsJson{{"rules", rules}}.dump()));
}

QStringList RealPowerShell::unansweredRefusals() const {
    // One call is enough to count a refusal as met, however often it was answered. Rules that are
    // not refusals are never reported.
    std::set<int> answered;
    for (const ToolCall& call : calls()) answered.insert(call.rule);
    QStringList out;
    for (std::size_t i = 0; i < _rules.size(); ++i) {
        if (_rules[i].refusal && !answered.count(int(i))) out << _rules[i].description;
    }
    return out;
}

QList<ToolCall> RealPowerShell::calls() const {
    QList<ToolCall> out;
    QFile file(_callsPath);
    // No log file means that nothing has been called yet, so the list is empty and this is no
    // error.
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        // With exceptions turned off, a line that does not parse gives a discarded value, which is
        // no object and is skipped like any other non-object.
        const PsJson record = PsJson::parse(line.toStdString(), nullptr, false);
        if (!record.is_object()) continue;
        ToolCall call;
        call.command = QString::fromStdString(record.value("command", ""));
        // An entry that is not a string becomes a null string instead of being left out, so the
        // later arguments keep their positions.
        for (const auto& a : record.value("args", PsJson::array()))
            call.args << (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString());
        for (const auto& a : record.value("input", PsJson::array()))
            call.input << (a.is_string() ? QString::fromStdString(a.get<std::string>()) : QString());
        // A call without an integer here keeps the default of ToolCall.
        if (record.contains("rule") && record["rule"].is_number_integer())
            call.rule = record["rule"].get<int>();
        out << call;
    }
    return out;
}

QStringList RealPowerShell::callsOf(const QString& command) const {
    QStringList out;
    for (const ToolCall& call : calls()) {
        // Both names are reduced to their key, so asking for "reg" also finds calls recorded as
        // "REG.exe".
        if (programKey(call.command) == programKey(command)) out << call.line();
    }
    return out;
}

void RealPowerShell::addKey(const QString& key) {
    // A key is a folder below the hive: "HKLM\Software\A" is HKLM/Software/A there. Missing parent
    // keys are made along with it, and an existing key is left alone. The copy is needed because
    // replace() changes the string it works on.
    QDir(_hive).mkpath(QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

void RealPowerShell::denyKey(const QString& key) {
    // The marker file lies in the key's own folder, so the key has to exist first. hive() lists
    // folders only, so the marker does not show up in its snapshot.
    addKey(key);
    QFile marker(_hive + QLatin1Char('/') + QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')) +
                 QStringLiteral("/.denied"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
}

PsJson RealPowerShell::readValues() const {
    QFile file(_hive + QStringLiteral("/values.json"));
    // A missing file, like one that does not hold a JSON object, counts as a hive without values,
    // so callers get an object in each case.
    if (!file.open(QIODevice::ReadOnly)) return PsJson::object();
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    PsJson values = PsJson::parse(bytes.toStdString(), nullptr, false);
    return values.is_object() ? values : PsJson::object();
}

void RealPowerShell::writeValues(const PsJson& values) const {
    QFile file(_hive + QStringLiteral("/values.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(values.dump()));
}

void RealPowerShell::setValue(const QString& key, const QString& name, const PsJson& value) {
    addKey(key);
    PsJson values = readValues();
    // Values are filed under the key in lower case, while the folder made by addKey() keeps the
    // given case. Value names keep their case, and a value that exists is replaced.
    values[key.toLower().toStdString()][name.toStdString()] = value;
    writeValues(values);
}

bool RealPowerShell::keyExists(const QString& key) const {
    // Asks the file system, so on Linux the key must be spelled in the case its folder has;
    // value() ignores the case of the key.
    return QFileInfo(_hive + QLatin1Char('/') + QString(key).replace(QLatin1Char('\\'), QLatin1Char('/')))
        .isDir();
}

std::optional<PsJson> RealPowerShell::value(const QString& key, const QString& name) const {
    const PsJson values = readValues();
    const std::string k = key.toLower().toStdString();
    // The checks come first because reading an absent key from a constant JSON object is
    // undefined. A stored JSON null is returned as a value, distinct from nullopt.
    if (!values.contains(k) || !values[k].contains(name.toStdString())) return std::nullopt;
    return values[k][name.toStdString()];
}

PsJson RealPowerShell::hive() const {
    PsJson keys = PsJson::array();
    QDirIterator it(_hive, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext())
        found
            << QDir(_hive).relativeFilePath(it.next()).replace(QLatin1Char('/'), QLatin1Char('\\')).toLower();
    // A folder walk has no fixed order. Sorted, in lower case and relative to the hive, the keys
    // of two snapshots of the same state compare equal.
    found.sort();
    for (const QString& k : found) keys.push_back(k.toStdString());
    return {{"keys", keys}, {"values", readValues()}};
}

int RealPowerShell::scriptsRun() {
    return gScriptsRun;
}

// Gives nullopt only for a program that is not PowerShell. PowerShell without one of the three
// switches, or with a script file that cannot be read, gives an empty script, which still goes to
// the harness and not to the tool shadow.
std::optional<QString> RealPowerShell::scriptOf(const QString& program, const QStringList& arguments) {
    const QString base = QFileInfo(program).completeBaseName().toLower();
    if (base != QLatin1String("powershell") && base != QLatin1String("pwsh")) return std::nullopt;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        const QString word = arguments[i].toLower();
        if (word == QLatin1String("-encodedcommand")) {
            const QByteArray bytes = QByteArray::fromBase64(arguments[i + 1].toLatin1());
            // The Base64 text holds UTF-16 with two bytes to a unit, so 8 bytes are 4 units.
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
        // PowerShell takes all the words after -Command as the script, so the rest is joined and
        // the search ends here.
        if (word == QLatin1String("-command")) return arguments.mid(i + 1).join(QLatin1Char(' '));
        if (word == QLatin1String("-file")) {
            QFile file(arguments[i + 1]);
            if (!file.open(QIODevice::ReadOnly)) return QString();
            QByteArray bytes = file.readAll();
            if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
            return QString::fromUtf8(bytes);
        }
    }
    return QString();
}

// Blocks until the script has ended. Only trouble with the harness throws: no server, no answer,
// or an answer that is no JSON object. A script that fails comes back as an ordinary result with
// its exit code.
ProcessResult RealPowerShell::runScript(const QString& script, int timeoutMs, bool clixml) {
    ProcessResult result;
    QString why;
    Server& server = Server::instance();
    if (!server.ready(&why)) throw ProcessStartError(QStringLiteral("pwsh"), why);
    ++gScriptsRun;
    const QString profile = _home.userProfile();
    // The Windows folders all lie inside the test's home, so what a script writes through them
    // goes with the test. PATH names only the folder of links, so that the listed Windows programs
    // resolve to the tool shadow. The last three variables name the files this object writes and
    // reads.
    const PsJson env = {
        {"SystemRoot", systemRoot().toStdString()},
        {"windir", systemRoot().toStdString()},
        {"SystemDrive", _home.root().toStdString()},
        {"ProgramData", programData().toStdString()},
        {"ALLUSERSPROFILE", programData().toStdString()},
        {"ProgramFiles", QString(_home.root() + QStringLiteral("/Program Files")).toStdString()},
        {"ProgramFiles(x86)", QString(_home.root() + QStringLiteral("/Program Files (x86)")).toStdString()},
        {"LOCALAPPDATA", _home.localAppData().toStdString()},
        {"APPDATA", _home.appData().toStdString()},
        {"USERPROFILE", profile.toStdString()},
        {"HOME", profile.toStdString()},
        {"TEMP", _home.temp().toStdString()},
        {"TMP", _home.temp().toStdString()},
        {"TMPDIR", _home.temp().toStdString()},
        {"PATH", Server::instance().bin().toStdString()},
        {"VANTREL_PS_TABLE", _tablePath.toStdString()},
        {"VANTREL_PS_CALLS", _callsPath.toStdString()},
        {"VANTREL_PS_HIVE", _hive.toStdString()},
    };
    const PsJson job = {{"script", script.toStdString()}, {"env", env},
                        {"work", _work.toStdString()},    {"cwd", _home.root().toStdString()},
                        {"timeoutMs", timeoutMs},         {"clixml", clixml}};
    const std::optional<std::string> answer = server.ask(job.dump());
    if (!answer)
        throw ProcessStartError(QStringLiteral("pwsh"), QStringLiteral("the harness stopped answering"));
    const PsJson reply = PsJson::parse(*answer, nullptr, false);
    // What the server said instead of a JSON object becomes the text of the error, so its message
    // reaches the test's output.
    if (!reply.is_object()) throw ProcessStartError(QStringLiteral("pwsh"), QString::fromStdString(*answer));
    const QByteArray out = QByteArray::fromStdString(reply.value("stdout", ""));
    // What Windows PowerShell writes once [Console]::OutputEncoding is UTF-8 (the runner's prefix): a
    // byte-order mark, then the text.
    result.standardOutput = out.isEmpty() ? out : QByteArray("\xEF\xBB\xBF") + out + "\r\n";
    result.standardError = QByteArray::fromStdString(reply.value("stderr", ""));
    result.exitCode = reply.value("exit", 0);
    result.timedOut = reply.value("timedOut", false);
    // A run that hit its limit hands over no standard output, even where the server sent part of
    // it. Its standard error and exit code stay.
    if (result.timedOut) result.standardOutput.clear();
    return result;
}

// Started with -EncodedCommand and its standard error redirected, PowerShell (5.1 and 7) writes its error
// stream there as CLIXML; with -Command or -File as text.
static bool writesClixml(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("-EncodedCommand"), Qt::CaseInsensitive);
}

// A program the application starts itself is the tool shadow too, with the scripts' table, calls and hive:
// one implementation answers both (reg.exe writes the fake hive either way).
ProcessResult RealPowerShell::runTool(const QString& program, const QStringList& arguments) {
    QProcess shadow;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_PS_TABLE"), _tablePath);
    env.insert(QStringLiteral("VANTREL_PS_CALLS"), _callsPath);
    env.insert(QStringLiteral("VANTREL_PS_HIVE"), _hive);
    // The shadow is started under its own path here, not through a link, so this variable carries
    // the name of the program that was asked for.
    env.insert(QStringLiteral("VANTREL_PS_PROGRAM"), QFileInfo(program).fileName());
    shadow.setProcessEnvironment(env);
    const QString exitFile = _callsPath + QStringLiteral(".exit");
    // A file left by an earlier program would otherwise be read below as this one's exit code.
    QFile::remove(exitFile);
    shadow.start(QStringLiteral(VANTREL_PS_TOOL_SHADOW), arguments);
    ProcessResult result;
    // Thirty seconds is the limit for each program. A program that ends with a failure code passes
    // this test; only a crash, a failed start or a run over the limit throws.
    if (!shadow.waitForFinished(30000) || shadow.exitStatus() != QProcess::NormalExit)
        throw ProcessStartError(program, QStringLiteral("the tool shadow did not run"));
    result.standardOutput = shadow.readAllStandardOutput();
    result.standardError = shadow.readAllStandardError();
    result.exitCode = shadow.exitCode();
    // A Windows code above 255 (3010, say) comes whole through the file beside the calls.
    QFile whole(exitFile);
    // A Linux process reports only the low eight bits of its code, so 3010 would arrive as 194.
    // Without the file the code of the process stands.
    if (whole.open(QIODevice::ReadOnly)) result.exitCode = whole.readAll().trimmed().toInt();
    return result;
}

QCoro::Task<ProcessResult> RealPowerShell::run(QString program, QStringList arguments,
                                               ProcessOptions options) {
    // This decides the path for all three ways of starting: a script goes to the server, anything
    // else to the shadow. Only scripts enter the script log. Nothing is awaited, so the program
    // has ended by the time the result is returned.
    const std::optional<QString> script = scriptOf(program, arguments);
    if (!script) co_return runTool(program, arguments);
    scriptlog::recordCall(program, arguments, options.standardInput);
    co_return runScript(*script, options.timeoutMs, writesClixml(arguments));
}

bool RealPowerShell::startDetached(const QString& program, const QStringList& arguments, const QString&) {
    // Nothing is detached here: the call returns after the program has ended, and its output and
    // exit code are dropped. A harness that cannot run throws, so false is never returned. No time
    // limit is given, hence -1.
    if (const std::optional<QString> script = scriptOf(program, arguments)) {
        runScript(*script, -1, writesClixml(arguments));
        return true;
    }
    runTool(program, arguments);
    return true;
}

QCoro::Task<std::shared_ptr<ChildProcess>> RealPowerShell::start(QString program, QStringList arguments,
                                                                 ChildOutput output) {
    const std::optional<QString> script = scriptOf(program, arguments);
    if (script) scriptlog::recordCall(program, arguments);
    // The program runs to its end before the child object exists; FinishedChild then plays the
    // result back through its signals.
    const ProcessResult result =
        script ? runScript(*script, -1, writesClixml(arguments)) : runTool(program, arguments);
    QByteArray bytes = output == ChildOutput::CaptureStandardOutput ? result.standardOutput : QByteArray();
    // runScript() puts a byte-order mark before the text, which a reader of streamed lines would
    // take for part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // A timed-out run reports -1, the same code as a killed child.
    co_return std::make_shared<FinishedChild>(bytes, result.timedOut ? -1 : result.exitCode);
}

}  // namespace vantrel::testing

#endif
