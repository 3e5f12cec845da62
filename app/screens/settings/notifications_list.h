#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace vantrel {

class NotificationService;
class VantrelProvider;
struct VantrelNotification;

// The announcements of the signed-in account, one card per entry in the service's order, with
// "Marquer comme lu" per unread entry and "Tout marquer comme lu" while any is unread. Asks the service
// for a poll when made and rebuilds on each of its changes (and on the state object's, for signing in
// and out) for as long as it lives.
//
// Before the first answer for the account it says "Chargement…"; a failed poll says why, without the
// last list received.
//
// Object names: notificationsSignedOut, notificationsSessionExpired, notificationsLoading,
// notificationsError, notificationsReadError, notificationsLeftOut (entries that could not be read),
// notificationsEmpty, markAllReadButton, notificationCard (with
// the property "notificationId"), notificationNewBadge, notificationDate, markReadButton.
class NotificationsList : public QWidget {
    Q_OBJECT
public:
    // `service` may be null: start-up stopped before making it.
    NotificationsList(VantrelProvider& provider, NotificationService* service, QWidget* parent = nullptr);

    void rebuild();

private:
    void _fillContent(QVBoxLayout* column);
    QWidget* _buildCard(QWidget* parent, const VantrelNotification& notification);
    // markRead with an id, markAllRead without.
    QCoro::Task<> _markRead(QPushButton* button, std::optional<std::int64_t> id);

    VantrelProvider& _provider;
    QPointer<NotificationService> _service;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
    bool _signedIn = false;
    QColor _accent;
};

}  // namespace vantrel
