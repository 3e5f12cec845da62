#include "app/services/hwinfo_service.h"

#include "app/common/worker_task.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/sensor_powershell.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// The monitor's processes, looked up once by every script below. No such process is Windows' "not
// found" (ObjectNotFound): none. Any other error (a refused listing) ends the script with Windows' own
// words and exit code 1, so that no answer is read from it.
const QString kMonitorLookup = QStringLiteral(
    "$found = @(Get-Process -Name 'LibreHardwareMonitor' -ErrorAction SilentlyContinue -ErrorVariable "
    "lookup); "
    "$refused = @($lookup | Where-Object { $_.CategoryInfo.Category -ne 'ObjectNotFound' }); "
    "if ($refused.Count -gt 0) { [Console]::Error.WriteLine($refused[0].Exception.Message); exit 1 }; ");

const QString kProcessesUnread = QStringLiteral("Windows n'a pas donné la liste de ses processus");

// The last line confirms that every process found was ended.
const QString kStoppedLine = QStringLiteral("STOPPED");
// A refused end is reported in Windows' words: the monitor it left running still holds its port.
const QString kStopScript =
    kMonitorLookup +
    QStringLiteral(
        "if ($found.Count -gt 0) { $found | Stop-Process -Force -ErrorAction SilentlyContinue "
        "-ErrorVariable stopping; if ($stopping) { "
        "[Console]::Error.WriteLine($stopping[0].Exception.Message); exit 1 } }; 'STOPPED'");
// Sorted by start time: the first instance survives.
const QString kKillDuplicatesScript =
    kMonitorLookup +
    QStringLiteral(
        "$sorted = @($found | Sort-Object StartTime); if ($sorted.Count -gt 1) { $sorted | "
        "Select-Object -Skip 1 | Stop-Process -Force -ErrorAction SilentlyContinue -ErrorVariable "
        "stopping; if ($stopping) { [Console]::Error.WriteLine($stopping[0].Exception.Message); "
        "exit 1 } }; 'STOPPED'");

// Runs a monitor script to its confirming last line; raises, with Windows' own words, when it did not
// get there. Nothing is started where Windows' tools are not available.
QCoro::Task<> runMonitorScript(QString script) {
    if (!platform::windowsFacilitiesAvailable()) co_return;
    BoostService::PsOptions options;
    options.form = BoostService::PsForm::Command;
    const BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script), options);
    if (!run.ok()) throw std::runtime_error(run.error.toStdString());
    const QString said = run.output.trimmed();
    if (said.mid(said.lastIndexOf(QLatin1Char('\n')) + 1).trimmed() != kStoppedLine)
        throw std::runtime_error("l'arrêt des processus du module de surveillance n'a pas été confirmé");
}

// A one-shot limit on one phase of the reply: when it runs out the reply is aborted, which ends the wait.
QTimer* phaseLimit(QNetworkReply* reply, std::chrono::milliseconds limit) {
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(limit);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    return timer;
}

// A member as text: a missing member or null is empty, a number is written out, a text is itself.
QString memberText(const Json& node, const char* name) {
    const auto it = node.find(name);
    if (it == node.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number() || it->is_boolean()) return QString::fromStdString(it->dump());
    return {};
}

// Strict: a single malformed byte makes the whole body unreadable rather than a replacement character.
bool isStrictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

// A large tree takes milliseconds to decode: not on the UI thread, which refreshes it every second.
// Made outside any coroutine: GCC 12 destroys a lambda's captures twice when the lambda is made inside
// a co_await expression.
QCoro::Task<std::optional<Json>> decodeTreeOnWorker(const QByteArray& bytes) {
    return onWorker([bytes] { return HwinfoService::_decodeSensorTree(bytes); });
}

QNetworkAccessManager* newMonitorNetwork() {
    auto* network = new QNetworkAccessManager();
    // The monitor is on this machine: a proxy from the environment must not see the request.
    network->setProxy(QNetworkProxy::NoProxy);
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

// Parameters by value: the call may outlive the HwinfoService it was asked of, and holds the kept
// client (if any) until it ends.
QCoro::Task<std::optional<QByteArray>> fetchBody(quint16 port, HwinfoLimits limits,
                                                 std::shared_ptr<HwinfoClient> kept = {}) {
    // A client of its own is deleted later, never inside the call: the reply may finish (and resume
    // this coroutine) from within one of its own signals or a limit's, which must not be destroyed
    // under them. Deleting the client drops any connection it keeps open.
    QNetworkAccessManager* network = kept ? &kept->network() : newMonitorNetwork();
    const auto close = qScopeGuard([network, own = !kept] {
        if (own) network->deleteLater();
    });

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(QStringLiteral("/data.json"));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkReply* reply = network->get(request);
    QTimer* open = phaseLimit(reply, limits.open);
    QTimer* connecting = phaseLimit(reply, limits.connect);
    QTimer* head = phaseLimit(reply, limits.head);
    QTimer* body = phaseLimit(reply, limits.body);
    open->start();
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, connecting, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [open, connecting, head, body] {
        open->stop();
        connecting->stop();
        // Sent again on a fresh connection: the head's limit keeps counting from the first send.
        if (!head->isActive() && !body->isActive()) head->start();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [open, connecting, head, body] {
        open->stop();
        connecting->stop();
        head->stop();
        if (!body->isActive()) body->start();
    });

    co_await reply;
    for (QTimer* limit : {open, connecting, head, body}) limit->stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (reply->error() != QNetworkReply::NoError || status.toInt() != 200) co_return std::nullopt;
    co_return reply->readAll();
}

// Parameters by value: the call may outlive the HwinfoService it was asked of.
QCoro::Task<std::optional<Json>> fetchTree(quint16 port, HwinfoLimits limits,
                                           std::shared_ptr<HwinfoClient> kept) {
    const std::optional<QByteArray> body = co_await fetchBody(port, limits, std::move(kept));
    if (!body) co_return std::nullopt;
    co_return co_await decodeTreeOnWorker(*body);
}

}  // namespace

QCoro::Task<std::optional<Json>> HwinfoService::fetchSensorTree() const {
    return fetchTree(_port, _limits, _client);
}

QCoro::Task<std::optional<QByteArray>> HwinfoService::_fetchSensorTreeBody() const {
    return fetchBody(_port, _limits, _client);
}

HwinfoClient::~HwinfoClient() {
    // Later: the last holder may be a read ending inside one of the client's own signals.
    if (_network) _network->deleteLater();
}

QNetworkAccessManager& HwinfoClient::network() {
    if (!_network) _network = newMonitorNetwork();
    return *_network;
}

std::optional<Json> HwinfoService::_decodeSensorTree(const QByteArray& body) {
    if (!isStrictUtf8(body)) return std::nullopt;
    std::optional<Json> tree = parseJson(body);
    if (!tree || !tree->is_object()) return std::nullopt;
    return tree;
}

namespace {

// The body is read and dropped: only the status counts.
QCoro::Task<bool> pingServer(quint16 port) {
    const std::optional<QByteArray> body = co_await fetchBody(port, HwinfoService::kPingLimits);
    co_return body.has_value();
}

// By value: the call may outlive the HwinfoService it was asked of.
QCoro::Task<HwinfoDiagnostic> diagnoseMonitor(HwinfoService monitor) {
    HwinfoDiagnostic d;
    const std::optional<bool> running = co_await HwinfoService::checkRunning();
    if (!running) {
        d.message = QStringLiteral(
            "État du module inconnu : Windows n'a pas donné la liste de ses processus. Réessayez dans "
            "quelques secondes.");
        co_return d;
    }
    if (!*running) {
        d.message = QStringLiteral(
            "Module non lancé. Cliquez sur Démarrer et acceptez la demande Windows (UAC) pour activer la "
            "lecture des capteurs.");
        co_return d;
    }
    d.running = true;
    const bool serving = co_await monitor._pingServer();
    if (!serving) {
        d.message = QStringLiteral(
            "Module en cours mais serveur local non joignable. Patientez quelques secondes puis actualisez.");
        co_return d;
    }
    d.serverReachable = true;
    const std::optional<Json> tree = co_await monitor.fetchSensorTree();
    if (!tree) {
        d.message = QStringLiteral("Réponse du module illisible.");
        co_return d;
    }
    d.tempSensorCount = HwinfoService::_countTempSensors(*tree);
    d.message = d.tempSensorCount > 0
                    ? QStringLiteral("%1 capteurs de température disponibles.").arg(d.tempSensorCount)
                    : QStringLiteral("Aucun capteur de température publié pour le moment.");
    co_return d;
}

}  // namespace

QCoro::Task<bool> HwinfoService::_pingServer() const {
    return pingServer(_port);
}

QCoro::Task<HwinfoDiagnostic> HwinfoService::diagnose() const {
    return diagnoseMonitor(*this);
}

QCoro::Task<> HwinfoService::stopBackground() {
    return runMonitorScript(kStopScript);
}

QCoro::Task<> HwinfoService::_killDuplicateInstances() {
    // Surplus copies are ended once one monitor is confirmed: a refusal leaves them running beside it,
    // which the user's readings do not depend on.
    try {
        co_await runMonitorScript(kKillDuplicatesScript);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] surplus monitors not ended:" << e.what();
    }
}

QByteArray HwinfoService::_lhmConfigText() {
    const std::pair<const char*, QByteArray> settings[] = {
        {"mainForm.Location.X", "-30000"},
        {"mainForm.Location.Y", "-30000"},
        {"startMinMenuItem", "true"},
        {"minTrayMenuItemEnabled", "true"},
        {"minimizeToTray", "true"},
        {"minimizeOnClose", "true"},
        {"hiddenMenuItem", "true"},
        {"runWebServerMenuItem", "true"},
        {"listenerPort", QByteArray::number(kMonitorPort)},
        {"logSensorsMenuItem", "false"},
        {"autoStartMenuItem", "false"},
        {"readMainboardSensors", "true"},
        {"readCpuSensors", "true"},
        {"readGpuSensors", "true"},
        {"readRamSensors", "true"},
        {"readHddSensors", "true"},
        {"readNetworkSensors", "true"},
        {"readPsuSensors", "true"},
        {"readBatterySensors", "true"},
    };
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n  <appSettings>\n";
    for (const auto& [key, value] : settings)
        text += "    <add key=\"" + QByteArray(key) + "\" value=\"" + value + "\" />\n";
    text += "  </appSettings>\n</configuration>\n";
    return text;
}

int HwinfoService::_countTempSensors(const Json& tree) {
    // The walk keeps its own stack: a deep tree must not exhaust the thread's.
    int count = 0;
    std::vector<const Json*> pending{&tree};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (!node->is_object()) continue;
        const QString type = memberText(*node, "Type").toLower();
        if ((type == QLatin1String("temperature") || type == QString::fromUtf8("température")) &&
            !memberText(*node, "Value").isEmpty())
            ++count;
        const auto children = node->find("Children");
        if (children == node->end() || !children->is_array()) continue;
        // Reversed onto the stack, so the walk visits children in their order.
        for (auto child = children->rbegin(); child != children->rend(); ++child) pending.push_back(&*child);
    }
    return count;
}

namespace {

const QString kMonitorProgram = QStringLiteral("LibreHardwareMonitor");

std::function<platform::ProcessTableCount(const QString&)>& processLookup() {
    static std::function<platform::ProcessTableCount(const QString&)> lookup;
    return lookup;
}

platform::ProcessTableCount monitorProcesses() {
    return processLookup() ? processLookup()(kMonitorProgram)
                           : platform::countProcessesNamed(kMonitorProgram);
}

}  // namespace

void HwinfoService::_setProcessLookupForTests(
    std::function<platform::ProcessTableCount(const QString&)> lookup) {
    processLookup() = std::move(lookup);
}

QCoro::Task<std::optional<bool>> HwinfoService::checkRunning() {
    // Elsewhere there is no such monitor to ask about.
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    const platform::ProcessTableCount found = monitorProcesses();
    if (!found.count) {
        qDebug().noquote() << "[Temperatures] the process table could not be read:" << found.failure;
        co_return std::nullopt;
    }
    co_return *found.count > 0;
}

QCoro::Task<bool> HwinfoService::isRunning() {
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    const platform::ProcessTableCount found = monitorProcesses();
    if (!found.count) {
        QString cause = found.failure.trimmed();
        while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
        throw BoostService::ReadingUnavailable(cause.isEmpty() ? kProcessesUnread
                                                               : kProcessesUnread + QStringLiteral(" (") +
                                                                     cause + QLatin1Char(')'));
    }
    co_return *found.count > 0;
}

}  // namespace vantrel
