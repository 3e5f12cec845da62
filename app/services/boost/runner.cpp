#include "app/services/boost/runner.h"

#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/elevated_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <stdexcept>

namespace vantrel::BoostService {

const QString kPowerShellProgram = QStringLiteral("powershell");
const QString kRanNothingMessage = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");

namespace {

const QString kNoStatus = QStringLiteral("Commande admin terminée sans statut.");
const QLatin1String kErrorMark("ERROR:");
const QLatin1String kDeclinedMark("DECLINED:");
const QLatin1String kRecordMark("VANTREL-RAN:");
const QLatin1String kWrapOpen("try {\n");
const QLatin1String kWrapClose("\n} finally { '");
const QLatin1String kWrapEnd("' }");

bool isTrimmed(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// Like QString::trimmed, but a byte-order mark at either end goes as well: files PowerShell writes with
// "-Encoding utf8" start with one, and "OK" must still read as "OK".
QString trimPs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// Null when the file is missing; bytes are decoded leniently, so a stray invalid byte never fails a call.
std::optional<QString> readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    return _decodePsOutput(file.readAll());
}

// Windows PowerShell 5.1 turns what a console tool writes on standard error into error records once
// the error stream is redirected, as the wrapper's "2>&1" does, and under "Stop" the first such line
// ends the script: netsh, powercfg, w32tm or reg write notes and progress there on success. So inside an
// elevated script every external program runs with "Continue" and its error lines come back as plain
// output lines; its exit code stays in $LASTEXITCODE for the script to check. Cmdlet errors still stop.
const QString kNativeToolsContinue = QStringLiteral(
    "$ExecutionContext.InvokeCommand.PostCommandLookupAction = {\n"
    "  param($commandName, $lookup)\n"
    "  if ($lookup.Command.CommandType -ne 'Application') { return }\n"
    "  $tool = $lookup.Command\n"
    "  $lookup.CommandScriptBlock = {\n"
    "    $ErrorActionPreference = 'Continue'\n"
    "    $lines = if ($MyInvocation.ExpectingInput) { $input | & $tool @args 2>&1 } else { & $tool @args "
    "2>&1 }\n"
    "    foreach ($line in $lines) {\n"
    "      if ($line -is [System.Management.Automation.ErrorRecord]) { $line.Exception.Message } else { "
    "$line }\n"
    "    }\n"
    "  }.GetNewClosure()\n"
    "}\n");

QString elevatedWrapper(const QString& script, const QString& outPath, const QString& statusPath) {
    return _buildPsScript(QString(), QStringLiteral("Stop")) % QStringLiteral("\n") % kNativeToolsContinue %
           QStringLiteral("try {\n  & {\n") % script % QStringLiteral("\n  } 2>&1 | Out-File -FilePath '") %
           outPath % QStringLiteral("' -Encoding utf8\n  Set-Content -Path '") % statusPath %
           QStringLiteral("' -Value 'OK' -Encoding utf8\n  exit 0\n} catch {\n  $_ | Out-File -FilePath '") %
           outPath % QStringLiteral("' -Encoding utf8 -Append\n  Set-Content -Path '") % statusPath %
           QStringLiteral("' -Value ('ERROR:' + $_.Exception.Message) -Encoding utf8\n  exit 1\n}\n");
}

// The first line of standard error that says something: PowerShell follows an uncaught error's message
// with its position and category lines.
QString firstErrorLine(const QByteArray& standardError) {
    for (const QString& line : _decodePsOutput(standardError).split(QLatin1Char('\n'))) {
        QString t = trimPs(line);
        if (!t.isEmpty()) return t;
    }
    return {};
}

// Takes the record out of the output when it is its last non-empty line, a line of its own; true then.
bool takeRecord(QString& text, const QString& record) {
    qsizetype end = text.size();
    while (end > 0 && isTrimmed(text[end - 1])) --end;
    const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
    if (trimPs(QStringView(text).mid(start, end - start).toString()) != record) return false;
    text.truncate(start);
    return true;
}

PsResult fromProcess(const ProcessResult& process, const QString& record) {
    PsResult result;
    result.exitCode = process.exitCode;
    QString text = _decodePsOutput(process.standardOutput);
    // A killed run may have printed a line that looks like the end: it was not let finish.
    result.completed = !process.timedOut && !process.crashed && takeRecord(text, record);
    result.output = _cleanPsOutput(text);
    if (process.timedOut) {
        result.status = PsStatus::TimedOut;
        result.error = QStringLiteral("PowerShell n'a pas répondu à temps.");
    } else if (process.crashed) {
        result.status = PsStatus::Error;
        result.error = QStringLiteral("PowerShell s'est arrêté brutalement.");
    } else if (process.exitCode != 0) {
        result.status = PsStatus::Error;
        result.error = firstErrorLine(process.standardError);
        if (result.error.isEmpty())
            result.error = QStringLiteral("PowerShell a terminé avec le code %1.").arg(process.exitCode);
    } else if (!result.completed) {
        result.status = PsStatus::Error;
        result.error = kRanNothingMessage;
    } else {
        result.status = PsStatus::Ok;
    }
    return result;
}

// The bare cause: callers that raise again build the user's sentence from it (ProcessStartError), and
// one built here too would be said twice.
PsResult notStarted(const QString& why) {
    PsResult result;
    result.status = PsStatus::NotStarted;
    result.error = why;
    return result;
}

// How long a streamed run that closed its output may take to exit before it is ended.
constexpr std::chrono::seconds kExitAfterOutput{30};

QCoro::Task<PsResult> runStreamed(QStringList arguments, QString record, PsOptions options) {
    std::shared_ptr<ChildProcess> process;
    try {
        auto starting =
            childProcessStarter().start(kPowerShellProgram, arguments, ChildOutput::CaptureStandardOutput);
        process = co_await std::move(starting);
    } catch (const ProcessStartError& e) {
        co_return notStarted(e.reason());
    } catch (const std::exception& e) {
        co_return notStarted(QString::fromUtf8(e.what()));
    }
    ChildLineReader reader(process);
    if (options.onStarted) options.onStarted(process);
    bool timedOut = false;
    QTimer limit;
    if (options.timeLimit.count() >= 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &reader, [&timedOut, process] {
            timedOut = true;
            process->kill();
        });
        limit.start(options.timeLimit);
    }
    PsResult result;
    result.status = PsStatus::Ok;
    // The record is the run's, not the caller's: it never reaches onLine, and counts only as the last
    // line that says something.
    bool recordSeen = false;
    while (true) {
        std::optional<QString> line = co_await reader.nextLine();
        if (!line) break;
        if (trimPs(*line) == record) {
            recordSeen = true;
            continue;
        }
        if (!trimPs(*line).isEmpty()) recordSeen = false;
        if (!options.onLine(*line)) {
            result.status = PsStatus::Error;
            result.error = QStringLiteral("Lecture arrêtée.");
            break;
        }
    }
    // Stopped early (by the caller, at bytes that are not UTF-8): nothing would read the rest.
    if (!reader.outputEnded()) process->kill();
    std::optional<int> exitCode = co_await reader.exited(kExitAfterOutput);
    if (!exitCode) {
        // Its output closed but it does not end: it is not going to say how it went.
        process->kill();
        exitCode = co_await reader.exited(kExitAfterOutput);
    }
    result.exitCode = exitCode.value_or(-1);
    result.completed = !timedOut && recordSeen && exitCode && *exitCode >= 0;
    if (timedOut) {
        result.status = PsStatus::TimedOut;
        result.error = QStringLiteral("PowerShell n'a pas répondu à temps.");
    } else if (!result.ok()) {
        // Stopped by the caller: its reason stands.
    } else if (reader.invalidEncoding()) {
        result.status = PsStatus::Error;
        result.error = QStringLiteral("Sortie illisible.");
    } else if (!exitCode || *exitCode < 0) {
        result.status = PsStatus::Error;
        result.error = QStringLiteral("PowerShell s'est arrêté brutalement.");
    } else if (*exitCode != 0) {
        result.status = PsStatus::Error;
        result.error = QStringLiteral("PowerShell a terminé avec le code %1.").arg(*exitCode);
    } else if (!recordSeen) {
        result.status = PsStatus::Error;
        result.error = kRanNothingMessage;
    }
    co_return result;
}

QCoro::Task<PsResult> runDirect(QString script, PsOptions options) {
    const QString record = _newCompletionRecord();
    const QStringList args = _powerShellArguments(
        _buildPsScript(_withCompletionRecord(script, record), QStringLiteral("SilentlyContinue")),
        options.form);
    if (options.onLine) co_return co_await runStreamed(args, record, std::move(options));
    ProcessOptions process;
    if (options.timeLimit.count() >= 0) process.timeoutMs = int(options.timeLimit.count());
    try {
        const ProcessResult r = co_await processLauncher().run(kPowerShellProgram, args, process);
        co_return fromProcess(r, record);
    } catch (const ProcessStartError& e) {
        co_return notStarted(e.reason());
    }
}

}  // namespace

PsResult _launcherOutcome(const PsResult& launcher) {
    if (launcher.status == PsStatus::NotStarted || launcher.status == PsStatus::TimedOut) return launcher;
    PsResult result;
    result.exitCode = launcher.exitCode;
    if (!launcher.completed) {
        // It did not run its script (no completion record): whatever it printed, nothing was started
        // elevated, and its text is nobody's answer.
        result.status = PsStatus::Error;
        result.error = launcher.error;
        return result;
    }
    const QString said = trimPs(launcher.output);
    if (said.startsWith(kDeclinedMark)) {
        result.status = PsStatus::Declined;
        result.error = trimPs(said.mid(kDeclinedMark.size()));
    } else if (said == QLatin1String("OK") && launcher.ok()) {
        result.status = PsStatus::Ok;
        result.completed = true;
    } else {
        // Start-Process failed for another reason, or said nothing we know: nothing is known to have
        // run elevated.
        result.status = PsStatus::Error;
        result.error = said.startsWith(kErrorMark) ? trimPs(said.mid(kErrorMark.size())) : said;
        if (result.error.isEmpty()) result.error = launcher.error;
        if (result.error.isEmpty()) result.error = QStringLiteral("Le lancement administrateur a échoué.");
    }
    return result;
}

namespace {

QCoro::Task<PsResult> runElevated(QString script, PsOptions options) {
    PsResult result;
    // The folder and everything in it go on every way out of this call.
    std::unique_ptr<QTemporaryDir> dir;
    QString outPath;
    QString statusPath;
    QString bootstrap;
    try {
        dir = _makeElevationFolder(QStringLiteral("vantrel-admin-"));
        const QString base = QDir::toNativeSeparators(dir->path());
        const QString sep = QDir::separator();
        const QString commandPath = base % sep % QStringLiteral("command.ps1");
        outPath = base % sep % QStringLiteral("stdout.txt");
        statusPath = base % sep % QStringLiteral("status.txt");
        const QByteArray written = _writeScriptFile(
            commandPath,
            elevatedWrapper(script, _escapePsSingleQuoted(outPath), _escapePsSingleQuoted(statusPath)));
        bootstrap = _elevatedBootstrap(commandPath, _sha256Hex(written), statusPath);
    } catch (const std::exception& e) {
        co_return notStarted(QString::fromUtf8(e.what()));
    }

    PsOptions launch;
    launch.timeLimit = options.timeLimit;
    const PsResult launched = _launcherOutcome(co_await runDirect(_elevationLauncher(bootstrap), launch));
    if (!launched.ok()) co_return launched;

    try {
        const std::optional<QString> statusText = readUtf8File(statusPath);
        const std::optional<QString> outText = readUtf8File(outPath);
        result.output = outText ? _cleanPsOutput(*outText) : QString();
        result.verdict = statusText ? trimPs(*statusText) : QString();
        result.completed = !result.verdict.isEmpty();
    } catch (const std::exception& e) {
        result.status = PsStatus::Error;
        result.error = QString::fromUtf8(e.what());
        co_return result;
    }
    if (result.verdict == QLatin1String("OK")) {
        result.status = PsStatus::Ok;
        result.exitCode = 0;
    } else {
        result.status = PsStatus::Error;
        if (result.verdict.startsWith(kErrorMark))
            result.error = trimPs(result.verdict.mid(kErrorMark.size()));
        if (result.error.isEmpty()) result.error = result.verdict.isEmpty() ? kNoStatus : result.verdict;
    }
    co_return result;
}

// UTF-8 line by line; a line that is not is a console tool's, in the OEM code page where there is one,
// else with U+FFFD for each malformed sequence.
QString decodeBytes(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = whole.decode(bytes);
    if (!whole.hasError()) return text;
    text.clear();
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString decoded = decoder.decode(line);
        if (decoder.hasError()) {
            if (std::optional<QString> oem = platform::decodeOemCodePage(line)) decoded = std::move(*oem);
        }
        text += decoded;
        if (end < bytes.size()) text += QLatin1Char('\n');
        start = end + 1;
    }
    return text;
}

QString textOf(const PsResult& result) {
    if (result.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, result.error);
    if (!result.completed) throw PsRunError(result);
    return result.output;
}

}  // namespace

QString _newCompletionRecord() {
    return kRecordMark + QUuid::createUuid().toString(QUuid::Id128);
}

QString _withCompletionRecord(const QString& script, const QString& record) {
    return kWrapOpen % script % kWrapClose % record % kWrapEnd;
}

std::optional<RecordedScript> _splitCompletionRecord(const QString& fullScript) {
    static const QString kPrefix = _buildPsScript(QString(), QStringLiteral("SilentlyContinue"));
    static const QRegularExpression kTail(QRegularExpression::escape(kWrapClose) %
                                          QStringLiteral("(VANTREL-RAN:[0-9a-f]{32})") %
                                          QRegularExpression::escape(kWrapEnd) % QStringLiteral("$"));
    if (!fullScript.startsWith(kPrefix + kWrapOpen)) return std::nullopt;
    const QRegularExpressionMatch tail = kTail.match(fullScript);
    if (!tail.hasMatch()) return std::nullopt;
    const qsizetype begin = kPrefix.size() + kWrapOpen.size();
    if (tail.capturedStart() < begin) return std::nullopt;
    return RecordedScript{kPrefix + fullScript.mid(begin, tail.capturedStart() - begin), tail.captured(1)};
}

QString PsResult::errorText() const {
    return kErrorMark + error;
}

QStringList _powerShellArguments(const QString& fullScript, PsForm form) {
    QStringList args{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                     QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass")};
    if (form == PsForm::Command) {
        args << QStringLiteral("-Command") << fullScript;
    } else {
        args << QStringLiteral("-EncodedCommand")
             << QString::fromLatin1(_utf16LeBytes(fullScript).toBase64());
    }
    return args;
}

QCoro::Task<PsResult> runPowerShell(QString script, PsOptions options) {
    if (options.elevated) co_return co_await runElevated(std::move(script), std::move(options));
    co_return co_await runDirect(std::move(script), std::move(options));
}

PsRunError::PsRunError(const PsResult& result)
    : std::runtime_error(result.errorText().toStdString()),
      _status(result.status),
      _reason(result.error),
      _ranScript(result.completed || result.status != PsStatus::Error || result.error != kRanNothingMessage) {
}

QCoro::Task<QString> _runPsChecked(QString script, bool elevated) {
    PsOptions options;
    options.elevated = elevated;
    const PsResult result = co_await runPowerShell(std::move(script), std::move(options));
    if (result.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, result.error);
    if (!result.ok()) throw PsRunError(result);
    co_return result.output;
}

ReadingUnavailable::ReadingUnavailable(const QString& why) : std::runtime_error(why.toStdString()) {}

ReadingUnavailable::ReadingUnavailable(ReadFailure failure)
    : std::runtime_error(failure.why.toStdString()), _retryHelps(failure.retryHelps) {}

ReadFailure _readFailure(const PsResult& result) {
    switch (result.status) {
        case PsStatus::NotStarted:
            return {QStringLiteral("PowerShell n'a pas pu être lancé"), false};
        case PsStatus::TimedOut:
            return {QStringLiteral("Windows n'a pas répondu à temps"), true};
        case PsStatus::Declined:
            return {QStringLiteral("l'autorisation administrateur a été refusée"), true};
        case PsStatus::Ok:
        case PsStatus::Error:
            break;
    }
    // A PowerShell that exits at once without running the script (blocked, or Wine's stand-in) does the
    // same on every try.
    if (!result.completed && result.error == kRanNothingMessage) return {kRanNothingMessage, false};
    const QString why = result.error.trimmed();
    return {why.isEmpty() ? QStringLiteral("la lecture a échoué")
                          : QStringLiteral("la lecture a échoué : ") + why,
            true};
}

ReadFailure _notStartedFailure(const QString& reason) {
    QString cause = reason.trimmed();
    while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
    QString why = QStringLiteral("PowerShell n'a pas pu être lancé");
    if (!cause.isEmpty()) why += QStringLiteral(" (") + cause + QLatin1Char(')');
    return {why, false};
}

ReadFailure _windowsOnlyFailure() {
    return {QStringLiteral("disponible uniquement sous Windows"), false};
}

QString _unreadReason(const PsResult& result) {
    return _readFailure(result).why;
}

QCoro::Task<QString> _readPs(QString script, PsOptions options) {
    const PsResult result = co_await runPowerShell(std::move(script), std::move(options));
    if (!result.ok()) throw ReadingUnavailable(_readFailure(result));
    co_return result.output;
}

QCoro::Task<std::optional<QString>> _runPsReading(QString script) {
    const PsResult result = co_await runPowerShell(std::move(script));
    if (result.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, result.error);
    if (!result.ok()) co_return std::nullopt;
    co_return result.output;
}

QCoro::Task<QString> _runPs(QString script, bool elevated) {
    if (elevated) co_return co_await _runPsElevated(std::move(script));
    co_return co_await _runPsDirect(std::move(script));
}

QCoro::Task<QString> runScript(QString script, bool elevated) {
    co_return co_await _runPs(std::move(script), elevated);
}

QCoro::Task<QString> _runPsDirect(QString script) {
    const PsResult result = co_await runPowerShell(std::move(script));
    // A direct run reports what the script printed, whatever its exit code: errors are the script's to
    // print as markers.
    co_return textOf(result);
}

QCoro::Task<QString> _runPsElevated(QString script) {
    PsOptions options;
    options.elevated = true;
    const PsResult result = co_await runPowerShell(std::move(script), std::move(options));
    if (result.ok()) co_return result.output;
    co_return result.status == PsStatus::NotStarted ? textOf(result) : result.errorText();
}

QString _buildPsScript(const QString& script, const QString& errorAction) {
    return QStringLiteral("$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = '") %
           errorAction %
           QStringLiteral(
               "'; $OutputEncoding = [System.Text.Encoding]::UTF8; [Console]::OutputEncoding = "
               "[System.Text.Encoding]::UTF8; ") %
           script;
}

QByteArray _utf16LeBytes(const QString& text) {
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char* out = bytes.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    }
    return bytes;
}

QString _decodePsOutput(const QVariant& output) {
    if (!output.isValid() || output.isNull()) return {};
    if (output.typeId() == QMetaType::QString) return output.toString();
    if (output.typeId() == QMetaType::QByteArray) return decodeBytes(output.toByteArray());
    return output.toString();
}

QString _cleanPsOutput(const QString& text) {
    static const QString kOpen = QStringLiteral("<Objs");
    static const QString kClose = QStringLiteral("</Objs>");
    // One pass: each search starts where the previous one stopped, so the work stays linear in the
    // length of the output whatever it holds.
    QString kept;
    bool removed = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(kOpen, pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(kClose, open + kOpen.size());
        if (close < 0) break;  // an unclosed block is not a block; nothing after it can close either
        if (!removed) kept.reserve(text.size());
        removed = true;
        kept.append(QStringView(text).mid(pos, open - pos));
        pos = close + kClose.size();
    }
    if (!removed) return trimPs(text);
    kept.append(QStringView(text).mid(pos));
    return trimPs(kept);
}

QString _escapePsSingleQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        out.append(c);
        // PowerShell closes a single-quoted string at any of these, and reads each one doubled as a literal.
        switch (c.unicode()) {
            case u'\'':
            case 0x2018:
            case 0x2019:
            case 0x201A:
            case 0x201B:
                out.append(c);
                break;
            default:
                break;
        }
    }
    return out;
}

QCoro::Task<bool> isRunningAsAdmin() {
    return isRunningAsAdminWithin(std::chrono::milliseconds(-1));
}

QCoro::Task<bool> isRunningAsAdminWithin(std::chrono::milliseconds limit) {
    PsOptions options;
    options.timeLimit = limit;
    // A check that could not be made is not "no": the callers tell the user which one they got.
    const QString out = co_await _readPs(
        QStringLiteral(
            "([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent())"
            ".IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)"),
        std::move(options));
    const QString answer = trimPs(out).toLower();
    if (answer == QLatin1String("true")) co_return true;
    if (answer == QLatin1String("false")) co_return false;
    throw ReadingUnavailable(QStringLiteral("la réponse de Windows est illisible"));
}

QCoro::Task<bool> restartComputerNow() {
    // Elsewhere "shutdown" is another program with other arguments: never hand it Windows' ones.
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    try {
        const QStringList args{QStringLiteral("/r"), QStringLiteral("/t"), QStringLiteral("0")};
        const ProcessResult result = co_await processLauncher().run(QStringLiteral("shutdown"), args);
        co_return !result.crashed && result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

}  // namespace vantrel::BoostService
