/*
 * Reads, requests, holds and releases the Windows timer period, counted in units of 100 ns.
 * Holding a period needs a process that stays alive, so a companion program is started, its first
 * output line is taken as the answer, and a watcher restarts it a few times if it ends unasked.
 * Without the companion, a one-shot PowerShell script makes the request. Each new request stops
 * the old companion first; the shared `running` and `wanted` tell the watcher whether an exit was
 * intended. The choice is kept in a JSON file and applied again on resume when marked permanent.
 */
#include "app/services/boost/timer_resolution.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/system_counter_calls.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace vantrel::BoostService {

namespace {

// Serves as the file name looked for, the image name given to taskkill and the subject of the
// messages, so it must stay equal to the name of the installed program.
const QString kTimerCompanionName = QStringLiteral("VantrelTimerBoost.exe");

// Process-wide on purpose: the companion outlives a rebuilt engine, and the application leaves it
// running when it quits. Never destroyed, so no destructor kills the child at exit.
struct EngineState {
    // Set while a started companion is recorded, null otherwise. The watcher compares it with its
    // own process: a difference means that process was replaced or stopped on purpose.
    std::shared_ptr<ChildProcess> running;
    // The period a restart may bring back. It stays set when the companion ends by itself and is
    // emptied by a stop, which is how a pending restart learns that it is no longer wanted.
    std::optional<int> wanted;
    TimerEngineSettings settings;
};
EngineState& engine() {
    static auto* state = new EngineState;
    return *state;
}

// A type that cannot be compiled, or an ntdll call that answers another status than 0, ends the run
// with exit code 1 and the reason on standard error: no reading, rather than a record of zeros or the
// period in force taken for the one asked.
const QString kPrelude = QStringLiteral(
    "if (-not ('VantrelTimerResolution.NativeMethods' -as [type])) {\n"
    "try {\n"
    "Add-Type -ErrorAction Stop -TypeDefinition @\"\n"
    "using System;\n"
    "using System.Runtime.InteropServices;\n"
    "namespace VantrelTimerResolution {\n"
    "    public static class NativeMethods {\n"
    "        [DllImport(\"ntdll.dll\")]\n"
    "        public static extern int NtQueryTimerResolution(out uint MinimumResolution, out uint "
    "MaximumResolution, out uint CurrentResolution);\n"
    "        [DllImport(\"ntdll.dll\")]\n"
    "        public static extern int NtSetTimerResolution(uint DesiredResolution, bool SetResolution, out "
    "uint "
    "CurrentResolution);\n"
    "    }\n"
    "}\n"
    "\"@\n"
    "} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
    "}\n");

// Relies on the type that kPrelude defines, so it must come after it in a script. -Compress keeps
// the record on one line.
const QString kReading = QStringLiteral(
    "$min = [uint32]0\n"
    "$max = [uint32]0\n"
    "$current = [uint32]0\n"
    "$status = [VantrelTimerResolution.NativeMethods]::NtQueryTimerResolution([ref]$min, [ref]$max, "
    "[ref]$current)\n"
    "if ($status -ne 0) { [Console]::Error.WriteLine('NtQueryTimerResolution : ' + $status); exit 1 }\n"
    "[PSCustomObject]@{ minimum100ns = [int]$min; maximum100ns = [int]$max; current100ns = [int]$current } | "
    "ConvertTo-Json -Compress\n");

// Empty, "null" or not a map: none.
std::optional<TimerResolutionInfo> parseReading(const QString& output) {
    const QString text = output.trimmed();
    if (text.isEmpty() || text == QLatin1String("null")) return std::nullopt;
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    return TimerResolutionInfo::fromJson(*json);
}

// Reads one number of the companion's reply. A missing key counts as 0, while a value of another
// type or outside int raises `wrongType`. The flag is never cleared here, so a caller can read
// several keys and test it once at the end.
std::optional<int> strictInt(const Json& map, const char* key, bool& wrongType) {
    if (!map.contains(key)) return 0;
    const Json& v = map.at(key);
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min()) wrongType = true;
        return static_cast<int>(n);
    }
    if (v.is_number()) {
        // Fractions are cut toward zero: 5000.9 gives 5000. The range test is written as a
        // negation so that NaN, for which both comparisons are false, is refused too.
        const double d = std::trunc(v.get<double>());
        if (!(d <= std::numeric_limits<int>::max() && d >= std::numeric_limits<int>::min())) wrongType = true;
        return wrongType ? 0 : static_cast<int>(d);
    }
    wrongType = true;
    return std::nullopt;
}

// Why a run of one of the scripts above gave no reading: its error (ntdll's status, a type that would
// not compile), a time-out, or what it printed instead.
QString readingFailure(const PsResult& run) {
    if (!run.ok()) return _readFailure(run).why;
    // Only the first line is quoted, cut to 120 characters, so that a long unexpected output still
    // makes a short message.
    const QString first = run.output.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    if (first.isEmpty()) return QStringLiteral("Windows n'a rien répondu");
    return QStringLiteral("réponse inattendue de Windows (") + first.left(120) + QLatin1Char(')');
}

// The one-shot request's reading, or why there is none. Raises ProcessStartError when PowerShell cannot
// start, as the readings do.
QCoro::Task<TimerAttempt> requestOnce(int resolution, bool set) {
    // Checked before the number reaches the script, where a negative one could not be cast to
    // uint32.
    if (resolution <= 0) co_return TimerAttempt{std::nullopt, QStringLiteral("période demandée non valide")};
    if (!platform::windowsFacilitiesAvailable())
        co_return TimerAttempt{std::nullopt, _windowsOnlyFailure().why};
    const PsResult run = co_await runPowerShell(_timerSetScript(resolution, set));
    // A PowerShell that cannot start is raised, whereas one that ran and failed becomes an attempt
    // with its reason. Callers that await this must expect both.
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    const std::optional<TimerResolutionInfo> reading = run.ok() ? parseReading(run.output) : std::nullopt;
    if (!reading) co_return TimerAttempt{std::nullopt, readingFailure(run)};
    co_return TimerAttempt{reading};
}

// The period goes as a plain decimal count of 100 ns units: 5000, which is 0.5 ms, gives
// "--resolution" "5000".
QStringList companionArguments(int resolution) {
    return {QStringLiteral("--resolution"), QString::number(resolution)};
}

}  // namespace

// ------------------------------------------------------------------------------------------- scripts

QString _timerSetScript(int resolution, bool set) {
    // Joins three parts in a fixed order: the type definition, the request, then a fresh query.
    // The query comes last so that the record printed is the period in force after the request,
    // which may differ from the one asked for. With 5000 and true the middle part sets $desired to
    // [uint32]5000 and passes $true; false withdraws the request instead.
    return kPrelude + QStringLiteral("$desired = [uint32]") + QString::number(resolution) +
           QStringLiteral(
               "\n$current = [uint32]0\n"
               "$status = [VantrelTimerResolution.NativeMethods]::NtSetTimerResolution($desired, ") +
           (set ? QStringLiteral("$true") : QStringLiteral("$false")) +
           QStringLiteral(
               ", [ref]$current)\n"
               "if ($status -ne 0) { [Console]::Error.WriteLine('NtSetTimerResolution : ' + $status); exit 1 "
               "}\n") +
           kReading;
}

// Accepts a reply only when `success` is JSON true. For example
// {"success":true,"min100ns":156250,"max100ns":5000,"achieved100ns":5000} gives minimum 156250,
// maximum 5000 and current 5000, with globalTimerActive left unset because its key is absent. One
// badly typed field rejects the whole reply rather than giving a record that is partly zeros.
std::optional<TimerResolutionInfo> _parseTimerBoostReply(const QString& line) {
    const std::optional<Json> json = parseJson(line);
    if (!json || !json->is_object()) return std::nullopt;
    const Json& map = *json;
    if (!map.contains("success") || map.at("success") != Json(true)) return std::nullopt;
    bool wrongType = false;
    TimerResolutionInfo info;
    info.minimum = strictInt(map, "min100ns", wrongType).value_or(0);
    info.maximum = strictInt(map, "max100ns", wrongType).value_or(0);
    info.current = strictInt(map, "achieved100ns", wrongType).value_or(0);
    if (map.contains("globalTimerActive")) {
        if (!map.at("globalTimerActive").is_boolean()) return std::nullopt;
        info.globalTimerActive = map.at("globalTimerActive").get<bool>();
    }
    if (wrongType) return std::nullopt;
    return info;
}

// Meant for a line that _parseTimerBoostReply refused: the companion's own `error` text when it
// gives a non-empty one, else the start of the line itself, so the message is never without a
// cause.
QString _timerBoostReplyFailure(const QString& line) {
    const std::optional<Json> json = parseJson(line);
    if (json && json->is_object() && json->contains("error") && json->at("error").is_string()) {
        const QString error = QString::fromStdString(json->at("error").get<std::string>()).trimmed();
        if (!error.isEmpty()) return kTimerCompanionName + QStringLiteral(" : ") + error;
    }
    return QStringLiteral("réponse inattendue de ") + kTimerCompanionName + QStringLiteral(" (") +
           line.trimmed().left(120) + QLatin1Char(')');
}

// ------------------------------------------------------------------------------------------- readings

QCoro::Task<TimerResolutionInfo> getTimerResolutionInfo() {
    // A failed reading becomes a default record here and its cause is dropped; readTimerResolution
    // is the variant that keeps the cause.
    const TimerAttempt read = _readTimerResolutionNow();
    co_return read.reading.value_or(TimerResolutionInfo{});
}

QCoro::Task<TimerAttempt> readTimerResolution() {
    co_return _readTimerResolutionNow();
}

// Asks Windows directly, without a script or a companion, and does not suspend, so it can also be
// called outside a coroutine.
TimerAttempt _readTimerResolutionNow() {
    if (!platform::windowsFacilitiesAvailable()) return TimerAttempt{std::nullopt, _windowsOnlyFailure().why};
    const platform::TimerPeriodsReading read = systemCounterCalls().timerPeriods();
    if (!read.periods) return TimerAttempt{std::nullopt, read.failure};
    const platform::TimerPeriods& periods = *read.periods;
    // The periods arrive as 64-bit values and the record holds int, so each is checked before it
    // is narrowed. A current period of 0 passes this test; only the two bounds must be above 0.
    const auto fits = [](qint64 value) { return value >= 0 && value <= std::numeric_limits<int>::max(); };
    // Bounds of 0 (or past any period Windows has) are no reading of the timer, whatever else came back.
    if (periods.minimum <= 0 || periods.maximum <= 0 || !fits(periods.minimum) || !fits(periods.maximum) ||
        !fits(periods.current)) {
        return TimerAttempt{std::nullopt,
                            QStringLiteral("réponse inattendue de Windows (NtQueryTimerResolution : "
                                           "minimum %1, maximum %2, actuelle %3)")
                                .arg(periods.minimum)
                                .arg(periods.maximum)
                                .arg(periods.current)};
    }
    return TimerAttempt{
        TimerResolutionInfo{int(periods.minimum), int(periods.maximum), int(periods.current), std::nullopt}};
}

// Awaits a PowerShell process that has ended by the time the reading returns, so the request is
// not held afterwards. A PowerShell that cannot start raises through this call.
QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionRaw(int resolution) {
    co_return (co_await requestOnce(resolution, true)).reading;
}

QCoro::Task<std::optional<TimerResolutionInfo>> resetTimerResolutionRaw(int resolution) {
    co_return (co_await requestOnce(resolution, false)).reading;
}

// ------------------------------------------------------------------------------------------- companion

std::optional<QString> _timerBoostExePath() {
    if (!platform::windowsFacilitiesAvailable()) return std::nullopt;
    const QString folder = engine().settings.programFolder.value_or(QCoreApplication::applicationDirPath());
    // QDir takes an empty path as the working directory, so without this test a program lying
    // there could be picked up.
    if (folder.isEmpty()) return std::nullopt;
    const QString path = QDir(folder).filePath(QStringLiteral("timer_boost/") + kTimerCompanionName);
    // A folder bearing the program's name does not count as an installation.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

QCoro::Task<std::optional<TimerResolutionInfo>> setTimerResolutionPersistent(int resolution) {
    co_return (co_await requestTimerResolutionPersistent(resolution)).reading;
}

// Stops what is held, starts the companion for the new period, records it, then waits for its
// first line. A failure to stop or to start the companion comes back as an attempt with a reason,
// but the one-shot path taken without a companion can raise ProcessStartError. A companion that is
// silent or answers badly stays recorded, so isTimerBoostActive can be true after a failed
// attempt.
QCoro::Task<TimerAttempt> requestTimerResolutionPersistent(int resolution) {
    if (resolution < 1) co_return TimerAttempt{std::nullopt, QStringLiteral("période demandée non valide")};
    // A companion that could not be ended goes on holding its own period beside the new one: the period
    // asked for would not be the one in force.
    const TimerResolutionInfo stopped = co_await stopTimerResolutionPersistent();
    if (!stopped.stopFailure.isEmpty()) {
        qDebug().noquote() << "[TimerBoost]" << stopped.stopFailure;
        co_return TimerAttempt{std::nullopt, stopped.stopFailure};
    }

    const std::optional<QString> exe = _timerBoostExePath();
    if (!exe) co_return co_await requestOnce(resolution, true);

    std::shared_ptr<ChildProcess> process;
    try {
        const QStringList args = companionArguments(resolution);
        // Standard output is captured because the reply comes on it; the restarts in the watcher
        // discard it, as nobody reads a reply there.
        process = co_await childProcessStarter().start(*exe, args, ChildOutput::CaptureStandardOutput);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[TimerBoost] companion did not start:" << e.what();
        // Nothing has been recorded yet, so after a failed start `running` and `wanted` stay empty
        // as the stop above left them, and no restart follows.
        co_return TimerAttempt{std::nullopt, QString::fromUtf8(e.what())};
    }
    // Its exit code, should it end before it answers: the only word it leaves (its error stream is
    // not kept).
    auto exitCode = std::make_shared<std::optional<int>>();
    // The code is held through a shared pointer because the connection lasts as long as the
    // process, which normally outlives this coroutine. Making the process the context object ends
    // the connection with it.
    QObject::connect(process.get(), &ChildProcess::finished, process.get(),
                     [exitCode](int code) { *exitCode = code; });
    // Recorded before the reply is awaited, so that a stop arriving meanwhile finds the process to
    // kill, and the watcher finds `running` and `wanted` set if the companion ends early.
    EngineState& state = engine();
    state.running = process;
    state.wanted = resolution;
    fireAndForget(_watchTimerBoostProcess(process, resolution, 0), "[TimerBoost]");

    const std::optional<QString> reply = co_await readFirstLine(process, state.settings.replyTimeout);
    // No line within replyTimeout and an empty line are treated alike; what follows only decides
    // which of the two messages fits.
    if (!reply || reply->isEmpty()) {
        // The output closes a moment before the end is known; a companion still running after that
        // wait is one that said nothing.
        if (!*exitCode) {
            const std::optional<int> ended =
                co_await qCoro(process.get(), &ChildProcess::finished, state.settings.settleDelay);
            if (ended) *exitCode = *ended;
        }
        if (*exitCode)
            co_return TimerAttempt{std::nullopt,
                                   kTimerCompanionName +
                                       QStringLiteral(" s'est arrêté sans répondre (code de sortie ") +
                                       QString::number(**exitCode) + QLatin1Char(')')};
        co_return TimerAttempt{std::nullopt, kTimerCompanionName + QStringLiteral(" n'a pas répondu")};
    }
    // Whatever it answered, the companion keeps running and stays watched.
    const std::optional<TimerResolutionInfo> reading = _parseTimerBoostReply(*reply);
    if (!reading) co_return TimerAttempt{std::nullopt, _timerBoostReplyFailure(*reply)};
    co_return TimerAttempt{reading};
}

// Waits for one companion to end and restarts it if its period is still wanted. Each restart gets
// a watcher of its own with `attempt` one higher: numbers 0, 1 and 2 may restart and number 3
// gives up, so one request leads to at most three restarts. The count does not go back to 0 after
// a long run; only a new request begins again at 0.
QCoro::Task<> _watchTimerBoostProcess(std::shared_ptr<ChildProcess> process, int resolution, int attempt) {
    try {
        co_await qCoro(process.get(), &ChildProcess::finished);
        EngineState& state = engine();
        if (state.running != process) co_return;  // replaced or stopped on purpose
        // Cleared before the delay, so isTimerBoostActive answers false while no companion runs.
        // The local reference goes as well, so the ended process is not kept through the wait.
        state.running.reset();
        process.reset();

        if (state.wanted != resolution || attempt >= 3) co_return;
        co_await QCoro::sleepFor(state.settings.restartDelay);
        // Tested again because a stop, or a request for another period, may have come during the
        // delay.
        if (state.wanted != resolution) co_return;
        // Looked up again rather than remembered: the program may have been removed since the
        // first start, and then no restart is tried.
        const std::optional<QString> exe = _timerBoostExePath();
        if (!exe) co_return;
        const QStringList args = companionArguments(resolution);
        std::shared_ptr<ChildProcess> next =
            co_await childProcessStarter().start(*exe, args, ChildOutput::DiscardAll);
        // Starting also suspends, so the wish can change once more. The new process is not
        // recorded yet and a stop could not have reached it through `running`, so it is killed
        // here.
        if (state.wanted != resolution) {
            next->kill();
            co_return;
        }
        state.running = next;
        fireAndForget(_watchTimerBoostProcess(next, resolution, attempt + 1), "[TimerBoost]");
    } catch (...) {
        // A restart that fails leaves the engine waiting for the next start or stop.
    }
}

// Ends the companion and any leftover instance, waits, then reads the period now in force. The
// reading is returned even when the stop failed, with the reason in `stopFailure`; an empty
// `stopFailure` is what lets requestTimerResolutionPersistent go on.
QCoro::Task<TimerResolutionInfo> stopTimerResolutionPersistent() {
    EngineState& state = engine();
    // Emptied before the first suspension, so a watcher waiting to restart finds its period no
    // longer wanted.
    state.wanted.reset();
    // The record is taken out before the kill: when the end is signalled, the watcher sees another
    // value than its own process and leaves without restarting.
    if (std::shared_ptr<ChildProcess> running = std::exchange(state.running, nullptr)) {
        try {
            running->kill();
        } catch (...) {
        }
    }
    QString stopFailure;
    if (platform::windowsFacilitiesAvailable()) {
        // Also ends instances left by an earlier run of the application. taskkill exits with 0 once it
        // ended them and with 128 when there was none; any other code (an instance started elevated,
        // say, that this user may not end) leaves one running.
        try {
            const QStringList args{QStringLiteral("/f"), QStringLiteral("/im"), kTimerCompanionName};
            const ProcessResult kill = co_await processLauncher().run(QStringLiteral("taskkill"), args);
            if (kill.exitCode != 0 && kill.exitCode != 128) {
                // taskkill's own words are preferred, on one line; its exit code stands in when it
                // wrote nothing.
                QString why = _decodePsOutput(kill.standardError).simplified();
                if (why.isEmpty()) why = QStringLiteral("taskkill : code %1").arg(kill.exitCode);
                stopFailure = kTimerCompanionName + QStringLiteral(" n'a pas pu être arrêté : ") + why;
            }
        } catch (const std::exception& e) {
            stopFailure = kTimerCompanionName + QStringLiteral(" n'a pas pu être arrêté : ") +
                          QString::fromUtf8(e.what());
        }
    }
    // The wait comes before the reading, so that the processes just ended have time to go and the
    // period read is the one left without them. It applies even when nothing was running.
    co_await QCoro::sleepFor(state.settings.settleDelay);
    TimerResolutionInfo reading = co_await getTimerResolutionInfo();
    reading.stopFailure = stopFailure;
    co_return reading;
}

// Tells that a companion is recorded, not that it obtained the period asked for. It is false
// between an unexpected end and the restart.
bool isTimerBoostActive() {
    return engine().running != nullptr;
}

// ------------------------------------------------------------------------------------------- preference

QString _timerPrefFile() {
    return QDir(UserFolders::appData()).filePath(QStringLiteral("Vantrel/timer_pref.json"));
}

// Having no preference is expressed by having no file: an empty or non-positive period removes it,
// whatever `permanent` says. Failures are swallowed, so the caller is not told when the choice
// could not be kept.
QCoro::Task<> saveTimerResolutionPref(std::optional<int> resolution, bool permanent) {
    try {
        const QString path = _timerPrefFile();
        if (!resolution || *resolution < 1) {
            if (QFileInfo::exists(path)) QFile::remove(path);
            co_return;
        }
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) co_return;
        Json body = Json::object();
        body["resolution100ns"] = *resolution;
        body["permanent"] = permanent;
        // Written aside and renamed, so a crash never leaves half a file behind.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) co_return;
        file.write(dumpJson(body));
        file.commit();
    } catch (...) {
    }
    co_return;
}

// A file that is absent, unreadable, not JSON or without a usable period gives none, the same
// answer as no preference.
QCoro::Task<std::optional<TimerPref>> loadTimerPref() {
    try {
        QFile file(_timerPrefFile());
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) co_return std::nullopt;
        const std::optional<Json> json = parseJson(file.readAll());
        if (!json || !json->is_object() || !json->contains("resolution100ns")) co_return std::nullopt;
        const Json& value = json->at("resolution100ns");
        if (!value.is_number()) co_return std::nullopt;
        // The fraction is cut before the range test: 5000.7 loads as 5000, while 0.5 becomes 0 and
        // is refused. The test comes before the cast because converting a double outside int is
        // undefined.
        const double whole = std::trunc(value.get<double>());
        if (!(whole >= 1 && whole <= std::numeric_limits<int>::max())) co_return std::nullopt;
        TimerPref pref;
        pref.resolution100ns = static_cast<int>(whole);
        // An absent or non-boolean `permanent` does not reject the preference; the field keeps
        // TimerPref's own default.
        if (json->contains("permanent") && json->at("permanent").is_boolean()) {
            pref.permanent = json->at("permanent").get<bool>();
        }
        co_return pref;
    } catch (...) {
        co_return std::nullopt;
    }
}

// Applies a saved period again only when it was marked permanent. The outcome of the request is
// dropped, and exceptions, such as a PowerShell that cannot start on the one-shot path, end here
// so that they do not reach the caller.
QCoro::Task<> resumePersistentTimerBoostIfNeeded() {
    try {
        const std::optional<TimerPref> pref = co_await loadTimerPref();
        if (pref && pref->resolution100ns >= 1 && pref->permanent) {
            (void)co_await setTimerResolutionPersistent(pref->resolution100ns);
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[TimerBoost] resume failed:" << e.what();
    } catch (...) {
    }
}

// ------------------------------------------------------------------------------------------- tests

void _setTimerEngineSettingsForTests(const TimerEngineSettings& settings) {
    engine().settings = settings;
}

// Forgets the companion without asking it to end and leaves the settings in place. A watcher still
// waiting on the old process then finds `running` different and does nothing.
void _resetTimerEngineForTests() {
    engine().running.reset();
    engine().wanted.reset();
}

}  // namespace vantrel::BoostService
