/*
 * Measures how long the application runs with an account signed in and posts the elapsed seconds
 * to the web service. `start` makes sure a session id is stored, takes the starting time and arms
 * the timer; each timeout then launches `_tick` without waiting for it. `_tick` takes the time
 * since `_lastTick` and moves `_lastTick` forward before sending, so an interval is not counted
 * twice.
 */
#include "app/services/usage_tracker_service.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/config/build_config.h"
#include "app/services/storage_service.h"
#include "app/services/web_client.h"

#include <QRandomGenerator>

#include <algorithm>

namespace vantrel {

namespace {
const QString kSessionUuidKey = QStringLiteral("usage_session_uuid");
const QString kLastPingKey = QStringLiteral("usage_last_ping_ms");
constexpr qint64 kMaxDeltaSeconds = 1800;
}  // namespace

UsageTrackerService::UsageTrackerService(StorageService& storage, QObject* parent)
    : UsageTrackerService(storage, Timing{}, Clock{}, parent) {}

UsageTrackerService::UsageTrackerService(StorageService& storage, Timing timing, Clock clock, QObject* parent)
    : QObject(parent), _storage(storage), _timing(timing), _clock(std::move(clock)) {
    // `start` and `_tick` call the clock without testing it, so an empty one is replaced here.
    if (!_clock) _clock = [] { return std::chrono::system_clock::now(); };
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // The first report comes after the short delay, every later one after the period.
        if (_timer.isSingleShot()) {
            // Single-shot mode doubles as the mark that the first report is still due; once
            // cleared, the timer repeats by itself.
            _timer.setSingleShot(false);
            _timer.start(_timing.period);
        }
        fireAndForget(_tick(), "[Usage]");
    });
}

void UsageTrackerService::start() {
    if (_started) return;
    _started = true;
    _ensureSessionUuid();
    _lastTick = _clock();
    _timer.start(_timing.firstReport);
}

void UsageTrackerService::_ensureSessionUuid() {
    const QString current = _storage.getSetting<QString>(kSessionUuidKey, QString()).value_or(QString());
    if (!current.isEmpty()) return;
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes, which become 32 hex digits without dashes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    _storage.setSetting(kSessionUuidKey, QString::fromLatin1(bytes.toHex()));
}

QCoro::Task<> UsageTrackerService::_tick() {
    QPointer self(this);
    // The destructor runs on every way out of the coroutine, early returns and exceptions
    // included, so `tickFinished` is emitted unless the service is gone by then.
    struct Finish {
        QPointer<UsageTrackerService> service;
        ~Finish() {
            if (service) emit service->tickFinished();
        }
    } finish{self};

    try {
        const QString token = _storage.accountToken();
        const auto now = _clock();
        if (token.isEmpty()) {
            // Time without an account is never reported.
            _lastTick = now;
            co_return;
        }
        const auto since = _lastTick.value_or(now);
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
        // A clock set back gives 0 instead of a negative time, and a long gap is cut: 7200 s
        // becomes 1800.
        const qint64 delta = std::clamp<qint64>(seconds, 0, kMaxDeltaSeconds);
        _lastTick = now;
        const QString uuid = _storage.getSetting<QString>(kSessionUuidKey, QString()).value_or(QString());
        if (uuid.isEmpty()) co_return;

        Json body = Json::object();
        body["session_uuid"] = toStd(uuid);
        body["delta_sec"] = delta;
        body["version"] = config::kAppVersionText;
        body["os"] = "windows";
        WebRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/app-usage.php");
        request.body = std::move(body);
        request.bearerToken = token;
        request.timeout = std::chrono::milliseconds(6000);
        const WebReply reply = co_await sendWebRequest(std::move(request));
        // The service can be destroyed while the request is awaited, so `self` is tested before
        // `_storage` is touched.
        if (!self || !reply.completed) co_return;
        const qint64 nowMs = std::chrono::floor<std::chrono::milliseconds>(now.time_since_epoch()).count();
        _storage.setSetting(kLastPingKey, QVariant::fromValue<qint64>(nowMs));
    } catch (...) {
        // A failed report is simply skipped; the next tick reports the time since this one.
    }
}

}  // namespace vantrel
