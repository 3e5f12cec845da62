/*
 * Checks a guard widget that decides what closing its window does: hide it when the tray icon was
 * set up, minimise it when there was no tray, and let it go when the tray's quit entry is chosen.
 * GuardedWindow puts a real window, the guard and a fake tray together, and the tests play the
 * user through the fake's signals. The fake, the closing hook and the window's destruction write
 * to one shared log, from which the order of a quit is read.
 */
#include "app/widgets/tray_window_guard.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace vantrel {
namespace {

// Stands in for the system tray. Setting the icon and removing it are logged because their order
// matters; the other calls just keep their values for checking. The log belongs to the caller and
// must outlive this object.
class GuardFakeTray final : public TrayIcon {
public:
    explicit GuardFakeTray(bool available, QStringList* log) : _available(available), _log(log) {}
    bool isAvailable() const override { return _available; }
    void setIcon(const QIcon& icon) override {
        hasIcon = !icon.isNull();
        *_log << QStringLiteral("tray:icon");
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<TrayMenuItem>& items) override { menu = items; }
    void show() override { shown = true; }
    void remove() override {
        shown = false;
        *_log << QStringLiteral("tray:remove");
    }
    void click() { emit leftClicked(); }
    void choose(const QString& key) { emit menuItemChosen(key); }

    // Changes only what isAvailable() answers from now on; no signal tells the guard.
    void setAvailable(bool available) { _available = available; }

    bool hasIcon = false;
    bool shown = false;
    QString toolTip;
    QList<TrayMenuItem> menu;

private:
    bool _available;
    QStringList* _log;
};

struct GuardedWindow {
    explicit GuardedWindow(bool trayAvailable) {
        auto fake = std::make_unique<GuardFakeTray>(trayAvailable, &log);
        // The guard takes ownership below, so this plain pointer is kept first and must not be
        // used once the guard is gone.
        tray = fake.get();
        window = new QWidget;
        // An accepted close now deletes the window, so the QPointer turning null shows that it
        // really closed.
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        TrayWindowGuard::Hooks hooks;
        // The hook and the destroyed handler both capture this, so the struct must stay where it
        // is while the window lives.
        hooks.notifyClosing = [this]() -> QCoro::Task<> {
            log << QStringLiteral("notifyClosing");
            co_return;
        };
        guard = new TrayWindowGuard(window, new QLabel(QStringLiteral("app")), std::move(fake), hooks);
        layout->addWidget(guard);
        QObject::connect(window, &QObject::destroyed, [this] { log << QStringLiteral("window:destroyed"); });
        window->show();
    }
    // The window has to go here, while the log its destroyed handler writes to still exists. After
    // a quit the pointer is already null, and deleting null does nothing.
    ~GuardedWindow() { delete window.data(); }

    QStringList log;
    GuardFakeTray* tray;
    QPointer<QWidget> window;
    QPointer<TrayWindowGuard> guard;
};

TEST(TrayWindowGuard, SetsUpTheTrayOnce) {
    GuardedWindow w(true);
    EXPECT_TRUE(w.guard->isTrayInitialised());
    EXPECT_TRUE(w.tray->hasIcon);
    EXPECT_TRUE(w.tray->shown);
    EXPECT_EQ(w.tray->toolTip, QStringLiteral("Vantrel"));
    ASSERT_EQ(w.tray->menu.size(), 3);
    EXPECT_EQ(w.tray->menu[0].key, QStringLiteral("show"));
    EXPECT_EQ(w.tray->menu[0].label, QStringLiteral("Ouvrir Vantrel"));
    EXPECT_TRUE(w.tray->menu[1].key.isEmpty());
    EXPECT_EQ(w.tray->menu[2].key, QStringLiteral("quit"));
    EXPECT_EQ(w.tray->menu[2].label, QStringLiteral("Quitter"));
}

TEST(TrayWindowGuard, CloseHidesToTheTrayAndTheTrayBringsItBack) {
    GuardedWindow w(true);
    // close() returns false when the close event is refused, which here means the window was
    // hidden and kept.
    EXPECT_FALSE(w.window->close());
    ASSERT_TRUE(w.window);
    EXPECT_FALSE(w.window->isVisible());
    w.tray->click();
    EXPECT_TRUE(w.window->isVisible());
    w.window->close();
    w.tray->choose(QStringLiteral("show"));
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.tray->shown);
}

TEST(TrayWindowGuard, WithoutATrayCloseMinimisesInsteadOfHiding) {
    GuardedWindow w(false);
    EXPECT_FALSE(w.tray->shown);
    EXPECT_FALSE(w.window->close());
    ASSERT_TRUE(w.window);
    // Qt still counts a minimised window as visible, so this tells minimising from hiding.
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.window->windowState() & Qt::WindowMinimized);
    w.guard->showWindow();
    EXPECT_FALSE(w.window->windowState() & Qt::WindowMinimized);

    // A notification area that appears later holds no icon of ours: hiding would lose the window.
    w.tray->setAvailable(true);
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(w.window->windowState() & Qt::WindowMinimized);
}

TEST(TrayWindowGuard, QuitAnnouncesTheQuitBeforeTheWindowGoes) {
    GuardedWindow w(true);
    QSignalSpy finished(w.guard.data(), &TrayWindowGuard::quitFinished);
    w.tray->choose(QStringLiteral("quit"));
    // A deleteLater() needs a running event loop, which this test doesn't have, so deferred
    // deletions are sent by hand, for at most five passes.
    for (int i = 0; i < 5 && w.window; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.window);
    // The hook runs while the icon and the window still exist, and the icon is removed before the
    // window is destroyed. The single "tray:icon" entry shows that the icon was set once.
    EXPECT_EQ(w.log, QStringList({QStringLiteral("tray:icon"), QStringLiteral("notifyClosing"),
                                  QStringLiteral("tray:remove"), QStringLiteral("window:destroyed")}));
}

}  // namespace
}  // namespace vantrel
