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
#include <QXmlStreamReader>

#include <stdexcept>

namespace vantrel::BoostService {

const QString kPowerShellProgram = QStringLiteral("powershell");
const QString kRanNothingMessage = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");
const QString kUnreadableErrorMessage = QStringLiteral("PowerShell a signalé une erreur illisible.");

namespace {

const QString kNoStatus = QStringLiteral("Commande admin terminée sans statut.");
const QLatin1String kErrorMark("ERROR:");
const QLatin1String kDeclinedMark("DECLINED:");
const QLatin1String kRecordMark("VANTREL-RAN:");
const QLatin1String kWrapOpen("try {\n");
// The script's ending error is written to standard error as its bare message: PowerShell itself reports
// it there only under "Stop" (and then as CLIXML), while under the prefix's "SilentlyContinue" a thrown
// error or a .NET method's ends the try without a word and the run exits with 1.
const QLatin1String kWrapClose(
    "\n} catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 } finally { '");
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
            QStringLiteral("impossible de lire %1 (%2)").arg(path, file.errorString()).toStdString());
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
        result.error = _psErrorMessage(_decodePsOutput(process.standardError));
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
        const ChildOutput output =
            options.standardInput ? ChildOutput::CaptureOutputAndInput : ChildOutput::CaptureStandardOutput;
        auto starting = childProcessStarter().start(kPowerShellProgram, arguments, output);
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
        result.error =
            _shownErrorText(said.startsWith(kErrorMark) ? trimPs(said.mid(kErrorMark.size())) : said);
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
        result.error = _shownErrorText(result.error);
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
    return kErrorMark + _shownErrorText(error);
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
      _reason(_shownErrorText(result.error)),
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
            // The start's cause is what the user can act on (a missing or blocked PowerShell).
            return _notStartedFailure(result.error);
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
    const QString why = _shownErrorText(result.error.trimmed());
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

namespace {

const QLatin1String kClixmlMark("#< CLIXML");

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// PowerShell's serializer writes each character XML cannot hold (and every line end) as "_xHHHH_", and a
// literal "_x" as "_x005F_x".
QString decodeSerializedText(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'_' && i + 7 <= text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
            isHexDigit(text[i + 2]) && isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) &&
            isHexDigit(text[i + 5])) {
            out.append(QChar(char16_t(text.mid(i + 2, 4).toUInt(nullptr, 16))));
            i += 7;
            continue;
        }
        out.append(text[i]);
        ++i;
    }
    return out;
}

// PowerShell 7 colours its error view with terminal escape sequences, redirected or not.
QString withoutTerminalCodes(const QString& text) {
    // CSI sequences (ESC [ … final byte), OSC strings (ESC ] … BEL or ESC \), and two-character escapes.
    static const QRegularExpression kCodes(QStringLiteral(
        "\\x{1B}(?:\\[[0-?]*[ -/]*[@-~]|\\][^\\x{07}\\x{1B}]*(?:\\x{07}|\\x{1B}\\\\)?|[@-Z\\\\-_])"));
    QString out = text;
    out.remove(kCodes);
    // What is left of the controls says nothing a user can read.
    out.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });
    return out;
}

QStringList linesOf(const QString& text) {
    QStringList lines = withoutTerminalCodes(text).split(QLatin1Char('\n'));
    for (QString& line : lines) line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return lines;
}

QString firstLineSaid(const QString& text) {
    for (const QString& line : linesOf(text)) {
        const QString t = trimPs(line);
        if (!t.isEmpty()) return t;
    }
    return {};
}

// The message of the first error record in the host's printed form.
QString recordMessage(const QString& text) {
    QStringList lines = linesOf(text);
    while (!lines.isEmpty() && trimPs(lines.first()).isEmpty()) lines.removeFirst();
    if (lines.isEmpty()) return {};
    static const QRegularExpression kBar(QStringLiteral("^\\s*\\|\\s?(.*)$"));
    static const QRegularExpression kUnderline(QStringLiteral("^\\s*\\|\\s*~+\\s*$"));
    // PowerShell 7's concise view: "<command>: " then "Line |", the numbered code line, its underline,
    // and the message on the "| " lines after it.
    if (lines.size() > 1 && trimPs(lines[1]) == QLatin1String("Line |")) {
        QStringList message;
        bool underlined = false;
        for (qsizetype i = 2; i < lines.size(); ++i) {
            if (!underlined) {
                underlined = kUnderline.match(lines[i]).hasMatch();
                continue;
            }
            const QRegularExpressionMatch bar = kBar.match(lines[i]);
            if (!bar.hasMatch()) break;
            const QString part = trimPs(bar.captured(1));
            if (!part.isEmpty()) message << part;
        }
        if (!message.isEmpty()) return message.join(QLatin1Char(' '));
    }
    // Windows PowerShell 5.1's normal view: the message, then its position ("At line:1 char:1" or "At
    // <file>:<line> char:<column>", then "+ " lines) or at once its category lines.
    static const QRegularExpression kPosition(QStringLiteral("^At \\S.*char:\\d+$"));
    static const QRegularExpression kCategory(QStringLiteral("^\\+ (CategoryInfo|FullyQualifiedErrorId)\\b"));
    qsizetype end = 0;
    while (end < lines.size()) {
        const QString t = trimPs(lines[end]);
        if (kPosition.match(t).hasMatch() || kCategory.match(t).hasMatch()) break;
        ++end;
    }
    if (end > 0 && end < lines.size()) {
        QStringList message;
        for (qsizetype i = 0; i < end; ++i) {
            const QString part = trimPs(lines[i]);
            if (!part.isEmpty()) message << part;
        }
        // The view puts the command (or program, or script file) in front of the message.
        static const QRegularExpression kCommand51(
            QStringLiteral("^(?:[A-Za-z][A-Za-z0-9_.-]*|\\S.*\\.ps1) : (?=\\S)"));
        return message.join(QLatin1Char(' ')).remove(kCommand51);
    }
    // A record printed on one line: 7's "<command>: <message>".
    static const QRegularExpression kCommand7(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*: (?=\\S)"));
    return trimPs(lines.first()).remove(kCommand7);
}

// One piece of a standard error stream, in the order it was written.
struct ErrorPiece {
    QString text;
    bool record = false;  // error records from a CLIXML document; else plain text
};

// Reads the CLIXML document at the start of `doc`: its error strings (one piece per run of them) and any
// text written straight to the console between its elements. Returns how much of `doc` it took, or -1
// when the document is not readable up to its end.
qsizetype readClixml(const QString& doc, std::vector<ErrorPiece>& pieces) {
    QXmlStreamReader xml(doc);
    int depth = 0;
    bool inRecords = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (depth == 0 && xml.name() != QLatin1String("Objs")) return -1;
                if (depth == 1 && xml.name() == QLatin1String("S") &&
                    xml.attributes()
                            .value(QLatin1String("S"))
                            .compare(QLatin1String("Error"), Qt::CaseInsensitive) == 0) {
                    const QString text = xml.readElementText();
                    if (xml.hasError()) return -1;
                    if (!inRecords) pieces.push_back({QString(), true});
                    pieces.back().text += decodeSerializedText(text);
                    inRecords = true;
                    continue;  // readElementText ended on the string's end tag
                }
                if (depth == 1) inRecords = false;
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                if (depth == 0) return qsizetype(xml.characterOffset());
                break;
            case QXmlStreamReader::Characters:
                if (depth == 1 && !xml.isWhitespace()) {
                    pieces.push_back({xml.text().toString(), false});
                    inRecords = false;
                }
                break;
            default:
                break;
        }
    }
    return -1;
}

bool looksLikeMarkup(const QString& text) {
    const QString t = trimPs(text);
    return t.startsWith(QLatin1String("#<")) || t.startsWith(QLatin1String("<Objs"));
}

}  // namespace

QString _psErrorMessage(const QString& standardError) {
    std::vector<ErrorPiece> pieces;
    bool unreadable = false;
    qsizetype pos = 0;
    while (pos < standardError.size()) {
        qsizetype mark = standardError.indexOf(kClixmlMark, pos);
        while (mark > 0 && standardError[mark - 1] != u'\n')
            mark = standardError.indexOf(kClixmlMark, mark + 1);
        if (mark < 0) {
            pieces.push_back({standardError.mid(pos), false});
            break;
        }
        if (mark > pos) pieces.push_back({standardError.mid(pos, mark - pos), false});
        const qsizetype docStart = mark + kClixmlMark.size();
        const qsizetype taken = readClixml(standardError.mid(docStart), pieces);
        if (taken < 0) {
            unreadable = true;
            break;
        }
        pos = docStart + taken;
    }
    for (const ErrorPiece& piece : pieces) {
        const QString message = piece.record ? recordMessage(piece.text) : firstLineSaid(piece.text);
        if (!message.isEmpty()) return _shownErrorText(message);
    }
    return unreadable ? kUnreadableErrorMessage : QString();
}

QString _shownErrorText(const QString& error) {
    return looksLikeMarkup(error) ? kUnreadableErrorMessage : error;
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
