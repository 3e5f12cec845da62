#pragma once

#include "app/models/vantrel_notification.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QPushButton;

namespace vantrel {

// Small line icons drawn for the announcement views.
enum class NotificationGlyph { Error, Warning, Check, Info, Link, Copy };
QPixmap notificationGlyph(NotificationGlyph glyph, const QColor& color, int size,
                          qreal devicePixelRatio = 1.0);
NotificationGlyph severityGlyph(const QString& severity);

// Opens the link in the default browser; "Lien invalide." or "Impossible d'ouvrir le lien." in the
// message area of `context` when it cannot.
void _openNotificationLink(QWidget* context, const QString& link);
// Puts the link text on the clipboard unchanged and says "Lien copié.".
void _copyNotificationLink(QWidget* context, const QString& link);

// Text that wraps to at most `maxLines` lines, the last one ending in an ellipsis when cut.
class ElidedTextLabel : public QWidget {
    Q_OBJECT
public:
    ElidedTextLabel(QString text, int maxLines, QWidget* parent = nullptr);
    QString text() const { return _text; }
    void setTextColor(const QColor& color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The lines as drawn at the given width (for tests and the tooltip).
    QStringList visibleLines(int width) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _text;
    int _maxLines;
    QColor _color = Qt::white;
};

// One link of an announcement: the link text opens it, the button copies it.
class NotificationLinkRow : public QFrame {
    Q_OBJECT
public:
    NotificationLinkRow(QString link, const QColor& accent, bool compact, QWidget* parent = nullptr);
    QString link() const { return _link; }
    ElidedTextLabel* linkLabel() const { return _label; }
    QToolButton* copyButton() const { return _copy; }

private:
    QString _link;
    ElidedTextLabel* _label;
    QToolButton* _copy;
};

// The body of an announcement: the whole text, selectable, then one row per web link in it.
class VantrelNotificationBodyView : public QWidget {
    Q_OBJECT
public:
    VantrelNotificationBodyView(QString body, const QColor& accent, bool compact, QWidget* parent = nullptr);
    QLabel* textLabel() const { return _text; }
    QList<NotificationLinkRow*> linkRows() const;

private:
    QLabel* _text;
};

// The pop-up of one announcement over the window `context` belongs to. "OK" closes it and then runs
// `onOk`; a click beside the card closes it without running anything. Gives the pop-up (owned by the
// window), or null without a window.
class NotificationPopup;
NotificationPopup* showNotificationPopup(QWidget* context, const VantrelNotification& notification,
                                         std::function<void()> onOk);

class NotificationPopup : public QWidget {
    Q_OBJECT
public:
    NotificationPopup(QWidget* window, const VantrelNotification& notification, std::function<void()> onOk);
    QWidget* card() const { return _card; }
    QPushButton* okButton() const { return _ok; }
    VantrelNotificationBodyView* bodyView() const { return _body; }
    void accept();
    void dismiss();

signals:
    void closed(bool accepted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(bool accepted);
    QWidget* _card;
    QPushButton* _ok;
    VantrelNotificationBodyView* _body;
    std::function<void()> _onOk;
    bool _done = false;
};

}  // namespace vantrel
