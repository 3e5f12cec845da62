/*
 * Polls the signed-in account's announcement list, keeps the last list received and marks entries
 * read on the server. One timer, armed by start(), runs _poll(), which wraps _pollOnce() and ends
 * with pollFinished. A poll either stores list, state and token together or goes through
 * _failPoll(), and fetchState() compares that token with the one in storage. The last seen id
 * lives in storage, so entries already announced are not announced again after a restart. After
 * each network wait the coroutines test a QPointer, as the object may be gone by then.
 */
#include "app/services/notification_service.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/services/storage_service.h"
#include "app/services/web_outcome.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace vantrel {

namespace {
constexpr auto kListTimeout = std::chrono::milliseconds(8'000);
constexpr auto kReadTimeout = std::chrono::milliseconds(6'000);
}  // namespace

NotificationService::NotificationService(StorageService& storage, QObject* parent)
    : NotificationService(storage, Timing{}, parent) {}

NotificationService::NotificationService(StorageService& storage, Timing timing, QObject* parent)
    : QObject(parent), _storage(storage), _timing(timing) {
    // One timer serves both delays: with the default timing it fires once at 5 s, then repeats, so
    // polls start at about 5, 125 and 245 s.
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // After the first poll the same timer keeps the 120 s period.
        if (_timer.isSingleShot()) {
            _timer.setSingleShot(false);
            _timer.start(_timing.period);
        }
        fireAndForget(_poll(), "[Notifications]");
    });
}

void NotificationService::start() {
    // A second start would put the timer, repeating by then, back on the first delay: it would
    // poll every 5 s, since the slot sets the period only while the timer is single-shot.
    if (_started) return;
    _started = true;
    _timer.start(_timing.firstPoll);
}

int NotificationService::unreadCount() const {
    return static_cast<int>(
        std::count_if(_items.cbegin(), _items.cend(), [](const auto& n) { return !n.read; }));
}

// A missing setting, or one of a type other than the four integer ones, reads as 0, so each unread
// entry with a positive id then counts as new.
std::int64_t NotificationService::lastSeenId() const {
    const std::optional<QVariant> raw = _storage.getSettingValue(QString::fromLatin1(kLastSeenKey));
    if (!raw) return 0;
    switch (raw->metaType().id()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return raw->toLongLong();
        default:
            return 0;
    }
}

QCoro::Task<> NotificationService::_poll() {
    QPointer self(this);
    bool raised = false;
    try {
        co_await _pollOnce();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Notifications] poll failed:" << e.what();
        raised = true;
    } catch (...) {
        qDebug().noquote() << "[Notifications] poll failed";
        raised = true;
    }
    // Must come before the storage access: the reference is a member of an object that may have
    // been destroyed during the wait.
    if (!self) co_return;
    // Entries are read one by one (a bad one is left out): what raises here is something else again.
    const QString token = _storage.accountToken();
    if (raised && !token.isEmpty()) _failPoll(token, QStringLiteral("Réponse illisible du service Vantrel."));
    emit pollFinished();
}

NotificationService::FetchState NotificationService::fetchState() const {
    // Another account (or none) since the last poll: nothing is known of this one's list yet.
    if (_fetchedToken.isEmpty() || _fetchedToken != _storage.accountToken()) return FetchState::NotFetched;
    return _fetchState;
}

void NotificationService::_failPoll(const QString& token, const QString& why) {
    qDebug().noquote() << "[Notifications] list not read:" << why;
    // For the same account the old entries stay on show beside the error.
    if (token != _fetchedToken) _items.clear();  // another account's list is not this one's
    _fetchedToken = token;
    _fetchState = FetchState::Failed;
    _fetchError = why;
    emit changed();
}

QCoro::Task<> NotificationService::_pollOnce() {
    QPointer self(this);
    const QString token = _storage.accountToken();
    if (token.isEmpty()) co_return;

    WebRequest request;
    request.path = QStringLiteral("/api/notifications.php?action=list");
    request.bearerToken = token;
    request.timeout = kListTimeout;
    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!self) co_return;
    if (!reply.completed || reply.status != 200) {
        _failPoll(token, webFailureOf(reply).sentence());
        co_return;
    }
    const Json* object = reply.object();
    if (!object) {
        _failPoll(token, webUnreadable(reply).sentence());
        co_return;
    }
    // "ok" has to be the boolean true: a missing member, 1 or "true" is treated as a refusal.
    const auto ok = object->find("ok");
    if (ok == object->end() || !ok->is_boolean() || !ok->get<bool>()) {
        _failPoll(token, webRefusalInBody(reply).sentence());
        co_return;
    }

    QList<VantrelNotification> list;
    int leftOut = 0;
    // A missing or null "items" is an empty list, while another type that is not an array fails
    // the poll.
    if (const auto items = object->find("items"); items != object->end() && !items->is_null()) {
        if (!items->is_array()) {
            _failPoll(token, webUnreadable(reply).sentence());
            co_return;
        }
        // One bad entry never hides the others: it is left out, and counted for the list to say so.
        for (const Json& member : *items) {
            try {
                // Just the format error is handled per entry; another exception leaves the loop
                // and is recorded by _poll() as a failed poll.
                list.append(VantrelNotification::fromJson(member));
            } catch (const NotificationFormatError& e) {
                qDebug().noquote() << "[Notifications] entry left out:" << e.what();
                ++leftOut;
            }
        }
    }
    // The previous list and state stay untouched until the whole reply has been read.
    _fetchedToken = token;
    _fetchState = FetchState::Loaded;
    _fetchError.clear();
    _leftOut = leftOut;

    const std::int64_t lastSeen = lastSeenId();
    QList<VantrelNotification> fresh;
    for (const VantrelNotification& n : list) {
        // With 40 as last seen, an unread 39 and a read 41 are passed over and an unread 42 is
        // fresh.
        if (!n.read && n.id > lastSeen) fresh.append(n);
    }

    _items = list;
    emit changed();

    if (fresh.isEmpty()) co_return;
    std::int64_t highest = 0;
    // Taken over the whole list, whatever its order. A fresh entry is above the stored id, so the
    // new mark can't be lower than the old one.
    for (const VantrelNotification& n : list) highest = std::max(highest, n.id);
    // Saved before the callback runs: if that throws, the next poll does not announce the same
    // entries again.
    _storage.setSetting(QString::fromLatin1(kLastSeenKey), QVariant::fromValue<qlonglong>(highest));
    if (_onNew) {
        try {
            _onNew(fresh);
        } catch (...) {
            // The pop-up is a courtesy; a failure there must not stop the polling.
        }
    }
}

QCoro::Task<> NotificationService::markRead(std::int64_t id) {
    co_await _markRead(id);
}
QCoro::Task<> NotificationService::markAllRead() {
    co_await _markRead(std::nullopt);
}

// An empty id means all entries, sent to the service as the text "all" instead of a number.
QCoro::Task<> NotificationService::_markRead(std::optional<std::int64_t> id) {
    try {
        QPointer self(this);
        const QString token = _storage.accountToken();
        if (token.isEmpty()) co_return;
        WebRequest request;
        request.method = "POST";
        request.path = QStringLiteral("/api/notifications.php?action=read");
        request.bearerToken = token;
        request.timeout = kReadTimeout;
        Json body = Json::object();
        if (id) {
            body["id"] = *id;
        } else {
            body["id"] = "all";
        }
        request.body = std::move(body);
        const WebReply reply = co_await sendWebRequest(std::move(request));
        if (!self) co_return;
        // Only an answer the service confirmed ("ok" true on a 2xx) marks anything read here; after any
        // other the entries stay unread and the list says why.
        const Json* answer = reply.object();
        if (!reply.isSuccess() || !answer || jsonBool(*answer, "ok") != true) {
            _readError = webFailureOf(reply).sentence();
            emit changed();
            co_return;
        }
        _readError.clear();
        for (VantrelNotification& n : _items) {
            // Updates the entries held here at once, so screens need not wait for the next poll to
            // show them as read.
            if (!id || n.id == *id) n.read = true;
        }
        emit changed();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Notifications] mark read failed:" << e.what();
    }
}

}  // namespace vantrel
