#include "app/screens/settings/notifications_list.h"

#include "app/common/async.h"
#include "app/models/vantrel_notification.h"
#include "app/services/notification_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/notification_views.h"
#include "app/widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// "dd/MM/yyyy HH:mm" with the year as it is, from the announcement's own local fields.
QString notificationDateText(const QDateTime& at) {
    const QDate d = at.date();
    const QTime t = at.time();
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QLabel* listMessage(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(LabelLook::OwnSheet, text, 13, palette::white(0.6), 400, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

QLabel* errorMessage(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(LabelLook::OwnSheet, text, 13, QColor(palette::kErrorText), 400, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

NotificationsList::NotificationsList(VantrelProvider& provider, NotificationService* service, QWidget* parent)
    : QWidget(parent), _provider(provider), _service(service) {
    setObjectName(QStringLiteral("notificationsList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    if (_service) {
        connect(_service, &NotificationService::changed, this, &NotificationsList::rebuild);
        fireAndForget(_service->_poll(), "[Settings]");
    }
    connect(&_provider, &VantrelProvider::changed, this, [this] {
        // Of the state object, only the account and the accent change what the list shows.
        const bool signedInNow = _provider.isAccountLoggedIn() && !_signedIn;
        if (_provider.isAccountLoggedIn() != _signedIn || _provider.accentColor() != _accent) rebuild();
        // A new sign-in has no list yet: it is asked for now, not at the next period.
        if (signedInNow && _service) fireAndForget(_service->_poll(), "[Settings]");
    });
    rebuild();
}

void NotificationsList::rebuild() {
    _signedIn = _provider.isAccountLoggedIn();
    _accent = _provider.accentColor();
    // A card's own button may be what asked for this: the old cards go once its click is over.
    if (_content) {
        _column->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _fillContent(column);
    _column->addWidget(_content);
    // Shown now, not once the layout's queued request runs: what the list says is current at once.
    _content->show();
}

void NotificationsList::_fillContent(QVBoxLayout* column) {
    if (!_service || !_signedIn) {
        if (const std::optional<QString> expired = _provider.sessionExpiredNotice())
            column->addWidget(
                errorMessage(*expired, QStringLiteral("notificationsSessionExpired"), _content));
        column->addWidget(listMessage(
            QStringLiteral("Connectez-vous à votre compte Vantrel pour recevoir les annonces officielles."),
            QStringLiteral("notificationsSignedOut"), _content));
        return;
    }
    switch (_service->fetchState()) {
        case NotificationService::FetchState::NotFetched:
            // Nothing is known yet: "none" would be a reading nobody made.
            column->addWidget(
                listMessage(QStringLiteral("Chargement…"), QStringLiteral("notificationsLoading"), _content));
            return;
        case NotificationService::FetchState::Failed:
            // The last list received is not shown as if it were current.
            column->addWidget(errorMessage(
                QStringLiteral("Impossible de charger les notifications. ") + _service->fetchError(),
                QStringLiteral("notificationsError"), _content));
            return;
        case NotificationService::FetchState::Loaded:
            break;
    }
    if (!_service->readError().isEmpty())
        column->addWidget(errorMessage(QStringLiteral("Non marquée comme lue. ") + _service->readError(),
                                       QStringLiteral("notificationsReadError"), _content));
    const QList<VantrelNotification>& items = _service->items();
    // Entries the service sent that could not be read: the list is not all of it, and an empty one is
    // not "none".
    if (const int leftOut = _service->leftOut(); leftOut > 0)
        column->addWidget(errorMessage(
            leftOut == 1
                ? QStringLiteral("1 annonce illisible n'est pas affichée.")
                : QString::number(leftOut) + QStringLiteral(" annonces illisibles ne sont pas affichées."),
            QStringLiteral("notificationsLeftOut"), _content));
    if (items.isEmpty()) {
        if (_service->leftOut() == 0)
            column->addWidget(listMessage(QStringLiteral("Aucune notification pour le moment."),
                                          QStringLiteral("notificationsEmpty"), _content));
        return;
    }
    if (_service->unreadCount() > 0) {
        auto* markAll = new QPushButton(QStringLiteral("Tout marquer comme lu"), _content);
        markAll->setObjectName(QStringLiteral("markAllReadButton"));
        markAll->setCursor(Qt::PointingHandCursor);
        markAll->setAutoDefault(false);
        const QColor accent = theme::readableAccent(_accent);
        markAll->setIcon(glyphIcon(Glyph::DoneAll, accent, 18));
        markAll->setStyleSheet(theme::textButtonStyle(accent));
        connect(markAll, &QPushButton::clicked, this,
                [this, markAll] { fireAndForget(_markRead(markAll, std::nullopt), "[Settings]"); });
        column->addWidget(markAll, 0, Qt::AlignRight);
    }
    for (const VantrelNotification& n : items) column->addWidget(_buildCard(_content, n));
}

QWidget* NotificationsList::_buildCard(QWidget* parent, const VantrelNotification& n) {
    const QColor color = notificationSeverityColor(n.severity);

    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("notificationCard"));
    card->setProperty("notificationId", QVariant::fromValue<qlonglong>(n.id));
    card->setStyleSheet(theme::panelStyle(QStringLiteral("notificationCard"), palette::white(0.04), 12,
                                          palette::white(0.06)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* edge = new QFrame(card);
    edge->setObjectName(QStringLiteral("notificationEdge"));
    edge->setFixedWidth(4);
    edge->setStyleSheet(QStringLiteral("QFrame#notificationEdge { background: %1; border: none;"
                                       " border-top-left-radius: 12px; border-bottom-left-radius: 12px; }")
                            .arg(cssColor(color)));
    row->addWidget(edge);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(14, 12, 14, 10);
    column->setSpacing(8);
    row->addLayout(column, 1);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(card);
    icon->setFixedSize(18, 18);
    icon->setPixmap(notificationGlyph(severityGlyph(n.severity), color, 18, devicePixelRatioF()));
    titleRow->addWidget(icon, 0, Qt::AlignTop);
    auto* title = makeLabel(LabelLook::OwnSheet, n.title, 13, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("notificationTitle"));
    // Titles come from the web service: text, never markup.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    titleRow->addWidget(title, 1);
    if (!n.read) {
        auto* badge = new QLabel(QStringLiteral("Nouveau"), card);
        badge->setObjectName(QStringLiteral("notificationNewBadge"));
        badge->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 8px;"
                           " font-size: 11px; font-weight: 700; }")
                .arg(cssColor(color), cssColor(withAlphaSet(color, 0.16))));
        titleRow->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);

    column->addWidget(new VantrelNotificationBodyView(n.body, color, /*compact=*/true, card));

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    if (n.created_at) {
        auto* date = makeLabel(LabelLook::OwnSheet, notificationDateText(*n.created_at), 11,
                               palette::white(0.45), 400, card);
        date->setObjectName(QStringLiteral("notificationDate"));
        footer->addWidget(date);
    }
    footer->addStretch(1);
    if (!n.read) {
        auto* markRead = new QPushButton(QStringLiteral("Marquer comme lu"), card);
        markRead->setObjectName(QStringLiteral("markReadButton"));
        markRead->setCursor(Qt::PointingHandCursor);
        markRead->setAutoDefault(false);
        markRead->setStyleSheet(theme::textButtonStyle(color));
        const std::int64_t entry = n.id;
        connect(markRead, &QPushButton::clicked, this,
                [this, markRead, entry] { fireAndForget(_markRead(markRead, entry), "[Settings]"); });
        footer->addWidget(markRead);
    }
    column->addLayout(footer);
    return card;
}

QCoro::Task<> NotificationsList::_markRead(QPushButton* button, std::optional<std::int64_t> id) {
    QPointer self(this);
    QPointer<QPushButton> pressed(button);
    QPointer<NotificationService> service = _service;
    if (!service) co_return;
    // One request per press: the button waits for the answer. On success the service's change rebuilds
    // the list without it; after a refusal the entry stays as it was and may be tried again.
    pressed->setEnabled(false);
    if (id)
        co_await service->markRead(*id);
    else
        co_await service->markAllRead();
    if (!self) co_return;
    if (pressed) pressed->setEnabled(true);
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_notifications_list.cpp"
