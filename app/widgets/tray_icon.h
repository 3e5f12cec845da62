#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace vantrel {

// One entry of the tray's context menu; an empty key is a separator.
struct TrayMenuItem {
    QString key;
    QString label;
};

// The icon in the notification area. Qt's system tray icon in the application; tests use a fake.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False where the desktop offers no notification area (some Linux desktops, headless runs).
    virtual bool isAvailable() const = 0;
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
    virtual void show() = 0;
    // Takes the icon out of the notification area for good.
    virtual void remove() = 0;

    // Qt's system tray icon.
    static std::unique_ptr<TrayIcon> createSystemTray(QObject* parent = nullptr);

signals:
    void leftClicked();
    void menuItemChosen(const QString& key);
};

}  // namespace vantrel
