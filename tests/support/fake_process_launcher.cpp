/*
 * Answers process runs from rules the test sets, starting nothing. Each run or detached start is
 * recorded, its script is logged if it is PowerShell, and the newest rule that matches decides
 * what happens; a run without a rule gets `_default`. PowerShell results normally have their
 * script's completion record added at the end, as the runner expects one. The scripts are decoded
 * from the recorded arguments whenever they are asked for.
 */
#include "tests/support/fake_process_launcher.h"

#include "tests/support/script_log.h"

#include "app/services/boost/runner.h"

#include <QCoroTimer>
#include <QFileInfo>

#include <chrono>

namespace vantrel::testing {

bool isPowerShellProgram(const QString& program) {
    // Folder, extension and case do not count: "PowerShell.EXE" gives "powershell".
    const QString base = QFileInfo(program).completeBaseName().toLower();
    return base == QLatin1String("powershell") || base == QLatin1String("pwsh");
}

ProcessResult withRecord(ProcessResult result, const QString& record) {
    // A run that was cut short never reached the end of its script, so it gets no record.
    if (record.isEmpty() || result.timedOut || result.crashed) return result;
    // Puts the record on a line of its own: "ok" becomes "ok", a line end, the record and another
    // line end.
    if (!result.standardOutput.isEmpty() && !result.standardOutput.endsWith('\n'))
        result.standardOutput += "\r\n";
    result.standardOutput += record.toLatin1() + "\r\n";
    return result;
}

namespace {
bool isPowerShell(const QString& program) {
    return isPowerShellProgram(program);
}

// The text without the runner's completion wrap, when it has one.
QString unwrapped(const QString& text) {
    const std::optional<BoostService::RecordedScript> split = BoostService::_splitCompletionRecord(text);
    return split ? split->script : text;
}
}  // namespace

ProcessResult output(QByteArray standardOutput, int exitCode) {
    ProcessResult r;
    r.exitCode = exitCode;
    r.standardOutput = std::move(standardOutput);
    return r;
}

QString FakeProcessLauncher::decodeEncodedCommand(const QStringList& arguments) {
    // Stops one short of the end, so a flag with no value after it is passed over.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i].compare(QLatin1String("-EncodedCommand"), Qt::CaseInsensitive) == 0) {
            const QByteArray bytes = QByteArray::fromBase64(arguments[i + 1].toLatin1());
            // The argument is Base64 over UTF-16, two bytes to a character: "ZABpAHIA" gives six
            // bytes and so the three characters "dir".
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
    }
    return {};
}

QString FakeProcessLauncher::recordOf(const QStringList& arguments) {
    QString text = decodeEncodedCommand(arguments);
    // No encoded script, so the plain -Command form is tried. Text without a completion wrap gives
    // an empty record, and withRecord then adds nothing.
    if (text.isEmpty()) {
        const qsizetype i = arguments.indexOf(QStringLiteral("-Command"));
        if (i >= 0 && i + 1 < arguments.size()) text = arguments[i + 1];
    }
    const std::optional<BoostService::RecordedScript> split = BoostService::_splitCompletionRecord(text);
    return split ? split->record : QString();
}

QString FakeProcessLauncher::Call::script() const {
    return isPowerShell(program) ? unwrapped(decodeEncodedCommand(arguments)) : QString();
}

QString FakeProcessLauncher::Call::commandText() const {
    const qsizetype i = arguments.indexOf(QStringLiteral("-Command"));
    return i >= 0 && i + 1 < arguments.size() ? unwrapped(arguments[i + 1]) : QString();
}

QString FakeProcessLauncher::Call::rawScript() const {
    if (!isPowerShell(program)) return {};
    const QString encoded = decodeEncodedCommand(arguments);
    if (!encoded.isEmpty()) return encoded;
    const qsizetype i = arguments.indexOf(QStringLiteral("-Command"));
    return i >= 0 && i + 1 < arguments.size() ? arguments[i + 1] : QString();
}

QString FakeProcessLauncher::Call::record() const {
    return isPowerShell(program) ? recordOf(arguments) : QString();
}

QString FakeProcessLauncher::Call::body() const {
    // Built once, from an empty script, to get the text the runner puts in front of every script
    // with this preference. A script that starts differently is returned whole.
    static const QString kPrefix =
        BoostService::_buildPsScript(QString(), QStringLiteral("SilentlyContinue"));
    QString text = script();
    if (text.isEmpty()) text = commandText();
    return text.startsWith(kPrefix) ? text.mid(kPrefix.size()) : text;
}

FakeProcessLauncher::FakeProcessLauncher() {
    ProcessLauncher::install(this);
}
FakeProcessLauncher::~FakeProcessLauncher() {
    ProcessLauncher::install(nullptr);
}

void FakeProcessLauncher::on(Matcher matcher, Responder responder) {
    Rule rule;
    rule.matcher = std::move(matcher);
    rule.responder = std::move(responder);
    // Rules are kept in the order they were added and searched from the back, so a test can set a
    // broad rule first and override it with a narrower one.
    _rules.push_back(std::move(rule));
}

void FakeProcessLauncher::onProgram(const QString& program, ProcessResult result) {
    on([program](const Call& c) { return c.program == program; }, [result](const Call&) { return result; });
}

void FakeProcessLauncher::onProgram(const QString& program, QByteArray standardOutput, int exitCode) {
    onProgram(program, output(std::move(standardOutput), exitCode));
}

void FakeProcessLauncher::onScript(const QString& needle, Responder responder) {
    on(
        [needle](const Call& c) {
            // Both forms are searched without the completion wrap, so a needle found only in the
            // wrap does not match.
            return isPowerShell(c.program) &&
                   (c.script().contains(needle) || c.commandText().contains(needle));
        },
        std::move(responder));
}

void FakeProcessLauncher::onScript(const QString& needle, QByteArray standardOutput, int exitCode) {
    const ProcessResult result = output(std::move(standardOutput), exitCode);
    onScript(needle, [result](const Call&) { return result; });
}

void FakeProcessLauncher::failToStart(const QString& program, StartFailureCause cause) {
    Rule rule;
    rule.matcher = [program](const Call& c) { return c.program == program; };
    // No responder is needed: run() throws before it would call one.
    rule.failStart = true;
    rule.startFailure = cause;
    _rules.push_back(std::move(rule));
}

void FakeProcessLauncher::failToStartSaying(const QString& program, const QString& words) {
    failToStart(program, StartFailureCause::Refused);
    // Relies on failToStart having just added its rule at the back.
    _rules.back().startFailureWords = words;
}

void FakeProcessLauncher::hangUntilTimeout(Matcher matcher) {
    Rule rule;
    rule.matcher = std::move(matcher);
    rule.hang = true;
    _rules.push_back(std::move(rule));
}

void FakeProcessLauncher::runNothing(Matcher matcher) {
    Rule rule;
    rule.matcher = std::move(matcher);
    rule.ranNothing = true;
    _rules.push_back(std::move(rule));
}

void FakeProcessLauncher::onRaw(Matcher matcher, Responder responder) {
    Rule rule;
    rule.matcher = std::move(matcher);
    rule.responder = std::move(responder);
    rule.raw = true;
    _rules.push_back(std::move(rule));
}

const FakeProcessLauncher::Rule* FakeProcessLauncher::match(const Call& call) const {
    // The pointer returned points into `_rules` and holds only until another rule is added.
    for (auto it = _rules.rbegin(); it != _rules.rend(); ++it) {
        if (it->matcher(call)) return &*it;
    }
    return nullptr;
}

QStringList FakeProcessLauncher::scripts() const {
    QStringList out;
    for (const Call& c : _calls) {
        if (!isPowerShell(c.program)) continue;
        const QString s = c.script();
        out << (s.isEmpty() ? c.commandText() : s);
    }
    return out;
}

QCoro::Task<ProcessResult> FakeProcessLauncher::run(QString program, QStringList arguments,
                                                    ProcessOptions options) {
    // The rule works on this local copy, which stays valid if `_calls` grows while a responder
    // runs.
    Call call{program, arguments, options, false};
    _calls.push_back(call);
    // Before the rule answers: an elevated run's script file exists only until the caller goes on.
    if (isPowerShell(program)) scriptlog::recordCall(program, arguments, options.standardInput);
    // Matched after recording, so a run that fails to start or hangs is still among the calls.
    const Rule* rule = match(call);
    if (rule && rule->failStart)
        throw ProcessStartError(program, rule->startFailureWords.isEmpty()
                                             ? startFailureReason(rule->startFailure)
                                             : rule->startFailureWords);
    if (rule && rule->hang) {
        using namespace std::chrono_literals;
        // With a timeout of 200 the run takes 200 ms and comes back as timed out; a negative
        // timeout means no limit, played as 24 hours.
        const std::chrono::milliseconds wait = options.timeoutMs >= 0
                                                   ? std::chrono::milliseconds(options.timeoutMs)
                                                   : std::chrono::milliseconds(24h);
        co_await QCoro::sleepFor(wait);
        ProcessResult killed;
        killed.timedOut = true;
        co_return killed;
    }
    // Other programs have no completion record, so their answer goes back as it is.
    if (!isPowerShell(program)) co_return rule ? rule->responder(call) : _default;
    // A matching rule decides alone; `_psRunsNothing` counts only when there is none. The result
    // is a clean exit 0 with no output and no record.
    if (rule ? rule->ranNothing : _psRunsNothing) co_return ProcessResult{0, {}, {}, false, false};
    // Raw rules give the exact output, so a test can leave the record out or write its own.
    if (rule && rule->raw) co_return rule->responder(call);
    co_return withRecord(rule ? rule->responder(call) : _default, call.record());
}

bool FakeProcessLauncher::startDetached(const QString& program, const QStringList& arguments,
                                        const QString& workingDirectory) {
    ProcessOptions options;
    options.workingDirectory = workingDirectory;
    Call call{program, arguments, options, true};
    _calls.push_back(call);
    if (isPowerShell(program)) scriptlog::recordCall(program, arguments);
    const Rule* rule = match(call);
    // Only a start failure matters here; a rule's responder or hang has no effect on a detached
    // start, since nobody waits for its result.
    if (rule && rule->failStart) return false;
    return true;
}

bool FakeProcessLauncher::startDetachedWithCause(const QString& program, const QStringList& arguments,
                                                 const QString& workingDirectory, QString& failure) {
    if (startDetached(program, arguments, workingDirectory)) return true;
    // startDetached has just added this call, so the last one is the one that failed, and matching
    // it again finds the same rule. `failure` is left alone when the start succeeds.
    const Rule* rule = match(_calls.back());
    failure = rule && !rule->startFailureWords.isEmpty() ? rule->startFailureWords
              : rule                                     ? startFailureReason(rule->startFailure)
                                                         : QString();
    return false;
}

}  // namespace vantrel::testing
