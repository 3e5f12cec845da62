/*
 * Wraps Qt's tray icon behind TrayIcon: a plain click and a menu choice come out as the signals
 * leftClicked and menuItemChosen, the latter carrying the item's key.
 */
#include "app/widgets/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace vantrel {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    explicit SystemTrayIcon(QObject* parent) : TrayIcon(parent), _icon(new QSystemTrayIcon(this)) {
        connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context menu opens by itself on a right click.
            if (reason == QSystemTrayIcon::Trigger) emit leftClicked();
        });
    }
    // The menu member is destroyed before the icon, a child object deleted by the QObject base, so
    // the icon must let go of the menu first.
    ~SystemTrayIcon() override { remove(); }

    bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void setIcon(const QIcon& icon) override { _icon->setIcon(icon); }
    void setToolTip(const QString& text) override { _icon->setToolTip(text); }
    void setMenu(const QList<TrayMenuItem>& items) override {
        _menu = std::make_unique<QMenu>();
        for (const TrayMenuItem& item : items) {
            // An empty key marks a separator; its label is ignored.
            if (item.key.isEmpty()) {
                _menu->addSeparator();
                continue;
            }
            QAction* action = _menu->addAction(item.label);
            action->setObjectName(item.key);
            // The lambda holds its own copy of the key, since the items may be gone when the user
            // chooses.
            const QString key = item.key;
            connect(action, &QAction::triggered, this, [this, key] { emit menuItemChosen(key); });
        }
        _icon->setContextMenu(_menu.get());
    }
    void show() override { _icon->show(); }
    void remove() override {
        if (!_icon) return;
        _icon->hide();
        // After this, a later show() has no context menu until setMenu runs again.
        _icon->setContextMenu(nullptr);
    }

private:
    QSystemTrayIcon* _icon;
    std::unique_ptr<QMenu> _menu;  // a menu has no QObject parent here: it is a window of its own
};

}  // namespace

std::unique_ptr<TrayIcon> TrayIcon::createSystemTray(QObject* parent) {
    return std::make_unique<SystemTrayIcon>(parent);
}

}  // namespace vantrel
