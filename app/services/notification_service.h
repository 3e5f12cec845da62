#pragma once

#include "app/models/vantrel_notification.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vantrel {

class StorageService;

// The signed-in account's announcements: fetched 5 s after `start` and then every 120 s, kept for the
// screens, with the new ones handed to `onNew` (the start-up sequence pops the first one up).
class NotificationService : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds firstPoll{5'000};
        std::chrono::milliseconds period{120'000};
    };
    using NewNotificationsCallback = std::function<void(const QList<VantrelNotification>&)>;

    explicit NotificationService(StorageService& storage, QObject* parent = nullptr);
    NotificationService(StorageService& storage, Timing timing, QObject* parent = nullptr);

    // Starts the polling once; later calls do nothing.
    void start();
    bool isStarted() const { return _started; }

    // Marks one or every announcement read on the server and, once it confirmed ("ok" true), in
    // `items`; otherwise `readError` says why. Never raises.
    QCoro::Task<> markRead(std::int64_t id);
    QCoro::Task<> markAllRead();

    // What the last poll for the signed-in account found. Before any poll for the account that is
    // signed in now, NotFetched: its list is unknown, never "none". After a failed poll, Failed with
    // `fetchError` naming why; `items` then still holds the last list received, which is not current.
    enum class FetchState { NotFetched, Loaded, Failed };
    FetchState fetchState() const;
    QString fetchError() const { return _fetchError; }
    // Why the last "mark read" was not done; empty after one the service accepted.
    QString readError() const { return _readError; }

    const QList<VantrelNotification>& items() const { return _items; }
    // Of the last list received, the entries that could not be read (not an object, no usable id) and
    // are left out of `items`.
    int leftOut() const { return _leftOut; }
    int unreadCount() const;

    void setOnNew(NewNotificationsCallback callback) { _onNew = std::move(callback); }

    // One poll (run by the timers). Never raises.
    QCoro::Task<> _poll();

    static constexpr char kLastSeenKey[] = "notifications_last_seen_id";

signals:
    void changed();       // the list changed
    void pollFinished();  // a poll is over, whatever its outcome

private:
    QCoro::Task<> _pollOnce();
    QCoro::Task<> _markRead(std::optional<std::int64_t> id);
    void _failPoll(const QString& token, const QString& why);
    std::int64_t lastSeenId() const;

    StorageService& _storage;
    Timing _timing;
    bool _started = false;
    QList<VantrelNotification> _items;
    int _leftOut = 0;
    QString _fetchedToken;  // the token the state below belongs to
    FetchState _fetchState = FetchState::NotFetched;
    QString _fetchError;
    QString _readError;
    NewNotificationsCallback _onNew;
    QTimer _timer;
};

}  // namespace vantrel
