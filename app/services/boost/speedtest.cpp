/*
 * Runs an outside measuring program and turns the JSON lines it prints into progress reports and
 * one result, then reads and feeds a web leaderboard. In a run, each line passes through
 * _handleSpeedtestLine to handleLine, which calls the two callbacks and records the result or the
 * tool's error in a SpeedtestLineState. runSpeedtest reads that state once the output has ended or
 * stayed silent too long, and either returns the result or throws a SpeedtestError worded by
 * _speedtestEndText. The two web functions share one order of checks: the outcome of the call
 * first, then strict parsing of the body, then its shape. The process-wide settings supply the
 * tool's folder and the silence limit.
 */
#include "app/services/boost/speedtest.h"

#include "app/common/display_path.h"
#include "app/common/number_text.h"
#include "app/platform/child_process.h"
#include "app/platform/process_launcher.h"
#include "app/services/web_client.h"
#include "app/services/web_outcome.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantrel::BoostService {

namespace {

constexpr const char kTag[] = "[Speedtest]";

// One instance for the whole process, created at the first call. It is handed out by reference, so
// what the test setter assigns is what later runs and path lookups read.
SpeedtestSettings& settings() {
    static SpeedtestSettings value;
    return value;
}

#ifdef Q_OS_WIN
const QString kToolRelativePath = QStringLiteral("tools/speedtest/speedtest.exe");
#else
const QString kToolRelativePath = QStringLiteral("tools/speedtest/speedtest");
#endif

// A member of an output line that is present with another type than the one read.
struct WrongType {};

// objectMember returns a reference, so its empty answer has to outlive the call; a temporary
// object there would dangle.
const Json kNoMembers = Json::object();

// The object member; an empty one when absent or null.
const Json& objectMember(const Json& object, const char* key) {
    // The reference returned points into the caller's object and is valid while that object lives.
    // Absent and null count as empty, so chained reads simply find nothing, while another type
    // throws and gives up the whole line.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return kNoMembers;
    if (!it->is_object()) throw WrongType{};
    return *it;
}

// The fallback covers a missing or null member. A member of another type, such as the text "12",
// throws WrongType instead of being taken for the fallback.
double numberMember(const Json& object, const char* key, double absent) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return absent;
    if (!it->is_number()) throw WrongType{};
    return it->get<double>();
}

QString textMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) throw WrongType{};
    return toQ(it->get<std::string>());
}

// The tool's bandwidth is taken as bytes per second: 12,500,000 × 8 / 1,000,000 gives 100 Mb/s.
double toMbps(double bytesPerSecond) {
    return bytesPerSecond * 8 / 1'000'000;
}

// A number member of the result line, or none when the line does not carry it.
std::optional<double> measured(const Json& object, const char* key) {
    // Unlike numberMember there is no fallback number, so a figure missing from the result stays
    // distinct from a measured 0.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw WrongType{};
    return it->get<double>();
}

std::optional<double> measuredMbps(const Json& transfer) {
    const std::optional<double> bandwidth = measured(transfer, "bandwidth");
    return bandwidth ? std::optional<double>(toMbps(*bandwidth)) : std::nullopt;
}

// 0.20 to 0.55 during the download, 0.60 to 0.95 during the upload: the tool's elapsed milliseconds
// over 12 000, capped at 0.35.
double transferFraction(double base, double elapsed) {
    // An upload line at 3,000 ms gives 0.60 + 0.25 = 0.85. The cap is reached at 4,200 ms, after
    // which the bar holds at 0.95 until the phase changes, and a negative elapsed time counts as
    // 0.
    return base + std::min(std::max(elapsed / 12000.0, 0.0), 0.35);
}

QString serverText(const Json& server) {
    QStringList place;
    // Empty parts are dropped before joining, so a server with a country but no location gets no
    // stray comma, and one with neither gets no dash.
    for (const char* key : {"location", "country"}) {
        const QString part = textMember(server, key);
        if (!part.isEmpty()) place << part;
    }
    QString text = textMember(server, "name");
    const QString joined = place.join(QStringLiteral(", "));
    if (!joined.isEmpty()) text += QStringLiteral(" — ") + joined;
    return text.trimmed();
}

// Each branch reads its members before it touches the state or calls a callback, so a WrongType
// thrown midway leaves no half-reported line. Keep that order when adding a branch. A line whose
// type is missing or unknown matches no branch and is ignored.
void handleLine(const Json& line, SpeedtestLineState& state, const SpeedtestSpeedCallback& onSpeed,
                const SpeedtestPhaseCallback& onPhase) {
    const QString type = textMember(line, "type");
    if (type == QLatin1String("testStart")) {
        const Json& server = objectMember(line, "server");
        // An absent, null or empty server object would give a text made of separators alone, so
        // the phase is not reported.
        if (server.empty()) return;
        onPhase(QStringLiteral("Serveur : ") + textMember(server, "name") + QStringLiteral(" — ") +
                    textMember(server, "location") + QStringLiteral(", ") + textMember(server, "country"),
                0.08);
    } else if (type == QLatin1String("ping")) {
        // A missing latency shows as 0 in this passing text; the result line is read separately,
        // with measured, and keeps it as none.
        const double latency = numberMember(objectMember(line, "ping"), "latency", 0);
        onPhase(QStringLiteral("Mesure du ping — ") + withUnit(fixedDecimals(latency, 1), u"ms"), 0.15);
    } else if (type == QLatin1String("download") || type == QLatin1String("upload")) {
        const bool upload = type == QLatin1String("upload");
        const Json& transfer = objectMember(line, upload ? "upload" : "download");
        const double mbps = toMbps(numberMember(transfer, "bandwidth", 0));
        // A missing elapsed time counts as 1 ms, which leaves the bar practically at the start of
        // its phase.
        const double elapsed = numberMember(transfer, "elapsed", 1);
        const QString label =
            upload ? QStringLiteral("Test d'upload — ") : QStringLiteral("Test de téléchargement — ");
        onPhase(label + withUnit(fixedDecimals(mbps, 0), u"Mb/s"),
                transferFraction(upload ? 0.60 : 0.20, elapsed));
        onSpeed(mbps, upload);
    } else if (type == QLatin1String("log")) {
        if (textMember(line, "level") != QLatin1String("error")) return;
        // simplified() folds line breaks and runs of spaces into single spaces, so the text fits
        // inside one message. An empty message does not erase an error kept earlier.
        const QString message = textMember(line, "message").simplified();
        if (!message.isEmpty()) state.toolError = message;
    } else if (type == QLatin1String("result")) {
        const Json& ping = objectMember(line, "ping");
        SpeedtestResult result;
        result.downloadMbps = measuredMbps(objectMember(line, "download"));
        result.uploadMbps = measuredMbps(objectMember(line, "upload"));
        result.pingMs = measured(ping, "latency");
        result.jitterMs = measured(ping, "jitter");
        result.server = serverText(objectMember(line, "server"));
        result.externalIp = textMember(objectMember(line, "interface"), "externalIp");
        // A later result line replaces an earlier one whole, without merging figures. The state is
        // filled before the final phase is reported.
        state.result = std::move(result);
        onPhase(QStringLiteral("Terminé"), 1.0);
    }
}

}  // namespace

// The base class gets the text as UTF-8 for what(), while the QString is kept beside it so that
// message() needs no conversion back.
SpeedtestError::SpeedtestError(const QString& message)
    : std::runtime_error(message.toStdString()), _message(message) {}

void _setSpeedtestSettingsForTests(const SpeedtestSettings& value) {
    // Replaces every setting at once: a field the caller leaves alone goes back to its default,
    // not to its previous value.
    settings() = value;
}

QString _speedtestExePath() {
    // Built from the program's own folder rather than a relative path, so the working folder has
    // no influence. applicationDirPath() needs the QCoreApplication to exist.
    const QString folder = settings().programFolder.value_or(QCoreApplication::applicationDirPath());
    return QDir::toNativeSeparators(QDir(folder).filePath(kToolRelativePath));
}

// No package of Vantrel carries the outside tool: "reinstall" would send the user round in circles. Say
// what is missing and where it goes.
QString _speedtestMissingText(const QString& tool) {
    const QFileInfo info(tool);
    return QStringLiteral("L'outil de mesure ") + info.fileName() +
           QStringLiteral(" n'est pas inclus dans cette version de Vantrel.\nPlacez-le dans le dossier ") +
           displayPath(info.path()) + QStringLiteral(" puis relancez le test.");
}

QString _speedtestFailureText(int exitCode) {
    return QStringLiteral("Test échoué (code ") + QString::number(exitCode) +
           QStringLiteral("). Vérifiez votre connexion et réessayez.");
}

// Silent and Crashed return from the switch; Exited leaves it for the checks below, where the
// tool's own error comes before the exit code. A silent run does not quote the tool's error.
QString _speedtestEndText(const SpeedtestEnd& end) {
    switch (end.kind) {
        case SpeedtestEnd::Kind::Silent:
            // Rounded up, so a short limit never reads as 0 s: 200 ms gives 1 s and 1,500 ms gives
            // 2 s.
            return QStringLiteral("Test interrompu : l'outil de mesure n'a rien renvoyé pendant ") +
                   QString::number(std::chrono::ceil<std::chrono::seconds>(end.silence).count()) +
                   QStringLiteral(" s. Vérifiez votre connexion et réessayez.");
        case SpeedtestEnd::Kind::Crashed:
            return QStringLiteral("Test échoué : l'outil de mesure s'est arrêté brutalement.") +
                   (end.toolError.isEmpty() ? QString()
                                            : QStringLiteral(" Dernière erreur signalée : ") + end.toolError);
        case SpeedtestEnd::Kind::Exited:
            break;
    }
    // The tool's own words name the cause better than any guess: a refused server, a proxy, a licence.
    if (!end.toolError.isEmpty())
        return QStringLiteral("Test échoué (code ") + QString::number(end.exitCode) + QStringLiteral(") : ") +
               end.toolError;
    // Code 0 without a result has its own wording, because quoting "code 0" as the cause of a
    // failure would tell the user nothing.
    if (end.exitCode == 0)
        return QStringLiteral("Test échoué : l'outil de mesure s'est terminé sans donner de résultat.");
    return _speedtestFailureText(end.exitCode);
}

QString _speedtestStartFailureText(const QString& tool, const QString& reason) {
    return QStringLiteral("Impossible de lancer l'outil de mesure ") + QFileInfo(tool).fileName() +
           QStringLiteral(" : ") + reason.trimmed();
}

void _handleSpeedtestLine(const QString& line, SpeedtestLineState& state,
                          const SpeedtestSpeedCallback& onSpeed, const SpeedtestPhaseCallback& onPhase) {
    if (line.trimmed().isEmpty()) return;
    const std::optional<Json> json = parseJson(line);
    if (!json || !json->is_object()) return;
    // WrongType stops here: one odd line must not end the run, and the next line is read as usual.
    try {
        handleLine(*json, state, onSpeed, onPhase);
    } catch (const WrongType&) {
        // A line of the expected type with members of other types: skipped like any other odd line.
    }
}

// The callbacks are taken by value because the coroutine goes on using them after it suspends,
// when the caller's temporaries may be gone.
QCoro::Task<SpeedtestResult> runSpeedtest(SpeedtestSpeedCallback onSpeed, SpeedtestPhaseCallback onPhase) {
    const QString tool = _speedtestExePath();
    // isFile() is also false for a folder bearing the tool's name, which is then reported as
    // missing rather than as a failed start.
    if (!QFileInfo(tool).isFile()) {
        qDebug().noquote() << kTag << "tool missing:" << tool;
        throw SpeedtestError(_speedtestMissingText(tool));
    }
    onPhase(QStringLiteral("Sélection du serveur…"), 0.05);

    const std::chrono::milliseconds silence = settings().silenceLimit;
    const QStringList arguments = {QStringLiteral("--format=jsonl"), QStringLiteral("--accept-license"),
                                   QStringLiteral("--accept-gdpr")};
    // Declared outside the try block because the reader and the later kill() need it after the
    // start has succeeded.
    std::shared_ptr<ChildProcess> process;
    try {
        process = co_await childProcessStarter().start(tool, arguments, ChildOutput::CaptureStandardOutput);
    } catch (const ProcessStartError& e) {
        qDebug().noquote() << kTag << "tool not started:" << e.reason();
        throw SpeedtestError(_speedtestStartFailureText(tool, e.reason()));
    }
    ChildLineReader reader(process, LineDecoding::ReplaceInvalid);

    SpeedtestLineState state;
    while (true) {
        // The limit is passed anew for each line, so it bounds the gap between lines and not the
        // length of the test. No line means either that the output ended or that the limit passed;
        // outputEnded() tells them apart below.
        const std::optional<QString> line = co_await reader.nextLine(silence);
        if (!line) break;
        _handleSpeedtestLine(*line, state, onSpeed, onPhase);
    }

    std::optional<int> exitCode;
    // A tool that closed its output gets one more silence limit in which to exit. If the output
    // never ended, exitCode stays empty without another wait, and both cases lead to the kill
    // below.
    if (reader.outputEnded()) exitCode = co_await reader.exited(silence);
    SpeedtestEnd end;
    end.toolError = state.toolError;
    end.silence = silence;
    if (!exitCode) {
        // Silent for too long, before or after its output closed: the tool is ended, not waited for.
        qDebug().noquote() << kTag << "tool silent for" << silence.count() << "ms, ended";
        process->kill();
        end.kind = SpeedtestEnd::Kind::Silent;
    } else if (*exitCode < 0) {
        end.kind = SpeedtestEnd::Kind::Crashed;
    } else {
        end.exitCode = *exitCode;
    }
    // A result already received wins over the way the run ended, be it silence, a crash or a
    // non-zero code. This comes after the kill, so a silent tool is still ended when its result is
    // returned.
    if (state.result) co_return *state.result;
    qDebug().noquote() << kTag << "no result, exit code" << exitCode.value_or(-1) << state.toolError;
    throw SpeedtestError(_speedtestEndText(end));
}

namespace {
// A figure of a leaderboard entry: a JSON number within 0..most, else none.
std::optional<double> leaderboardFigure(const Json& entry, const char* key, double most) {
    // Nothing is thrown here, unlike the readers of tool lines: a bad figure costs that figure and
    // not the entry. Both bounds are included, so a ping of 60,000 is kept and 60,001 is not. The
    // isfinite test matters because NaN would slip past both comparisons.
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value) || value < 0 || value > most) return std::nullopt;
    return value;
}
}  // namespace

std::optional<LeaderboardEntry> _leaderboardEntryOf(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    LeaderboardEntry entry;
    const auto name = element.find("username");
    entry.username =
        name != element.end() && name->is_string() ? toQ(name->get<std::string>()) : QStringLiteral("???");
    entry.downloadMbps = leaderboardFigure(element, "download_mbps", kLeaderboardMaxMbps);
    entry.uploadMbps = leaderboardFigure(element, "upload_mbps", kLeaderboardMaxMbps);
    entry.pingMs = leaderboardFigure(element, "ping_ms", kLeaderboardMaxMs);
    entry.jitterMs = leaderboardFigure(element, "jitter_ms", kLeaderboardMaxMs);
    // One readable figure is enough to keep the entry, and a missing name alone does not discard
    // it.
    if (!entry.downloadMbps && !entry.uploadMbps && !entry.pingMs && !entry.jitterMs) return std::nullopt;
    return entry;
}

QCoro::Task<LeaderboardRead> getSpeedtestLeaderboard() {
    WebRequest request;
    request.path = QStringLiteral("/api/speedtest.php?limit=") + QString::number(kLeaderboardLimit);
    request.timeout = kLeaderboardTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    const WebOutcome outcome = webOutcomeOf(reply);
    // Checked before the body is parsed, so a failed call is reported with its own cause and not
    // as an unreadable reply.
    if (!outcome.done()) throw SpeedtestError(outcome.text);
    const std::optional<Json> json = parseStrictUtf8Json(reply.body);
    const QString unreadable = webUnreadable(reply).text;
    if (!json || !json->is_object()) throw SpeedtestError(unreadable);
    // A reply without its list is not the leaderboard: read as empty, it would say nobody published.
    const auto list = json->find("entries");
    if (list == json->end() || !list->is_array()) throw SpeedtestError(unreadable);
    LeaderboardRead read;
    // Entries are appended in the order received, which keeps the service's ranking. An empty list
    // is a valid reply and gives an empty read.
    for (const Json& element : *list) {
        if (std::optional<LeaderboardEntry> entry = _leaderboardEntryOf(element))
            read.entries.append(std::move(*entry));
        else
            ++read.leftOut;
    }
    if (read.leftOut > 0) qDebug().noquote() << kTag << "leaderboard entries left out:" << read.leftOut;
    co_return read;
}

Json _speedtestSubmitBody(const SpeedtestResult& result, const QString& username) {
    Json body = Json::object();
    body["username"] = toStd(username);
    // Only a complete result is published (submitSpeedtestResult checks); value_or never stands in.
    body["download_mbps"] = result.downloadMbps.value_or(0.0);
    body["upload_mbps"] = result.uploadMbps.value_or(0.0);
    body["ping_ms"] = result.pingMs.value_or(0.0);
    body["jitter_ms"] = result.jitterMs.value_or(0.0);
    body["server"] = toStd(result.server);
    return body;
}

QString _speedtestIncompleteText(const SpeedtestResult& result) {
    // The ending follows the count: one missing figure gives "non mesuré", two or more give "non
    // mesurés" after a comma-separated list.
    const QStringList missing = result.missingFigures();
    return QStringLiteral("Mesure incomplète (") + missing.join(QStringLiteral(", ")) +
           (missing.size() > 1 ? QStringLiteral(" non mesurés") : QStringLiteral(" non mesuré")) +
           QStringLiteral(") : ce résultat ne peut pas être publié au classement.");
}

QCoro::Task<Json> submitSpeedtestResult(SpeedtestResult result, QString username) {
    // Comes before the request is built, since _speedtestSubmitBody would write a missing figure
    // as 0.
    if (!result.complete()) throw SpeedtestError(_speedtestIncompleteText(result));
    WebRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/api/speedtest.php");
    request.body = _speedtestSubmitBody(result, username);
    request.timeout = WebRequest::kNoTimeLimit;
    request.extraHeaders.append(
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    const WebReply reply = co_await sendWebRequest(std::move(request));
    // A refusal stays one whatever its body claims.
    const WebOutcome outcome = webOutcomeOf(reply);
    if (!outcome.done()) throw SpeedtestError(outcome.text);
    std::optional<Json> json = parseStrictUtf8Json(reply.body);
    if (!json || !json->is_object()) throw SpeedtestError(webUnreadable(reply).text);
    const auto success = json->find("success");
    // Compared with the JSON boolean itself, so 1 or the text "true" does not count as success.
    if (success == json->end() || *success != Json(true)) {
        const auto error = json->find("error");
        QString message = QStringLiteral("Erreur serveur");
        // A text is shown as it came; another non-null value, such as an object with a code, is
        // shown as its JSON. An absent or null error leaves the general message.
        if (error != json->end() && error->is_string())
            message = toQ(error->get<std::string>());
        else if (error != json->end() && !error->is_null())
            message = QString::fromUtf8(dumpJson(*error));
        throw SpeedtestError(message);
    }
    co_return std::move(*json);
}

}  // namespace vantrel::BoostService
