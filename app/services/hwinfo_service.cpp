#include "app/services/hwinfo_service.h"

#include "app/common/worker_task.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/sensor_powershell.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

namespace vantrel {

namespace {

const QString kIsRunningScript = QStringLiteral(
    "if (Get-Process -Name 'LibreHardwareMonitor' -ErrorAction SilentlyContinue) { 'yes' } else { 'no' }");

// A one-shot limit on one phase of the reply: when it runs out the reply is aborted, which ends the wait.
QTimer* phaseLimit(QNetworkReply* reply, std::chrono::milliseconds limit) {
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(limit);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    return timer;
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

// Parameters by value: the call may outlive the HwinfoService it was asked of.
QCoro::Task<std::optional<QByteArray>> fetchBody(quint16 port, HwinfoLimits limits) {
    // Deleted later, never inside the call: the reply may finish (and resume this coroutine) from within
    // one of its own signals or a limit's, which must not be destroyed under them. Deleting the client
    // drops any connection it keeps open.
    auto* network = new QNetworkAccessManager();
    const auto close = qScopeGuard([network] { network->deleteLater(); });
    // The monitor is on this machine: a proxy from the environment must not see the request.
    network->setProxy(QNetworkProxy::NoProxy);
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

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
QCoro::Task<std::optional<Json>> fetchTree(quint16 port, HwinfoLimits limits) {
    const std::optional<QByteArray> body = co_await fetchBody(port, limits);
    if (!body) co_return std::nullopt;
    co_return co_await decodeTreeOnWorker(*body);
}

}  // namespace

QCoro::Task<std::optional<Json>> HwinfoService::fetchSensorTree() const {
    return fetchTree(_port, _limits);
}

QCoro::Task<std::optional<QByteArray>> HwinfoService::_fetchSensorTreeBody() const {
    return fetchBody(_port, _limits);
}

std::optional<Json> HwinfoService::_decodeSensorTree(const QByteArray& body) {
    if (!isStrictUtf8(body)) return std::nullopt;
    std::optional<Json> tree = parseJson(body);
    if (!tree || !tree->is_object()) return std::nullopt;
    return tree;
}

QCoro::Task<bool> HwinfoService::isRunning() {
    // Elsewhere there is no such monitor to ask about, and no PowerShell to ask.
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    const std::optional<QString> out =
        co_await BoostService::_runSensorScript(kIsRunningScript, BoostService::SensorScriptForm::Command);
    co_return out && out->trimmed().toLower() == QLatin1String("yes");
}

}  // namespace vantrel
