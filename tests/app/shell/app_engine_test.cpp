/*
 * Drives a whole AppEngine inside the test process and checks what a user, the watchdog and the
 * next engine would notice. A fixture builds the engine around a plain host widget, with a fake
 * tray and a link aimed either at an in-process TCP peer or at a port that refuses connections. A
 * test first prepares its stored settings, flags or peer state, then builds the engine, runs it
 * until the window is visible, and acts through real buttons. Replies and windows arrive through
 * the event loop, so the checks poll with a time limit where the result comes later. Engines are
 * locals of the test bodies and die before the fixture members they point to.
 */
#include "app/shell/app_engine.h"
#include "app/common/driver_install_flag.h"
#include "app/config/build_config.h"
#include "app/platform/link_peer.h"
#include "app/screens/account/account_dialog.h"
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/boost_tab_registry.h"
#include "app/screens/settings/settings_screen.h"
#include "app/services/boost_backup_service.h"
#include "app/services/ipc_service.h"
#include "app/services/notification_service.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "app/services/vantrel_provider.h"
#include "app/services/web_client.h"
#include "app/shell/frame_heartbeat.h"
#include "app/shell/vantrel_app.h"
#include "app/widgets/coachmark_overlay.h"
#include "app/widgets/file_chooser.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/notification_views.h"
#include "app/widgets/safe_file_picker.h"
#include "app/widgets/tray_window_guard.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/layout_checks.h"
#include "tests/support/refusing_port.h"
#include "tests/support/snack_recorder.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace vantrel {
namespace {

// Plays the watchdog's side of the link: answers UI_READY with the state it keeps, records every line.
class FakeWatchdogPeer : public QObject {
public:
    // Port 0 lets the system pick a free port, which port() reads back, so a test must build the
    // peer before the engine that connects to it. Everything runs on the test's own event loop:
    // the peer answers only while a test waits or processes events.
    explicit FakeWatchdogPeer(QVariantMap state) : _state(std::move(state)) {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // TCP delivers a stream, not messages, so one read may hold half a line or
                    // several. The loop cuts at each newline and leaves the rest for the next
                    // read: '{"type":"UI_READY"}', a newline and '{"ty' give one recorded line and
                    // keep '{"ty' in the buffer.
                    _buffer += socket->readAll();
                    int end;
                    while ((end = _buffer.indexOf('\n')) >= 0) {
                        const QByteArray line = _buffer.left(end);
                        _buffer.remove(0, end + 1);
                        lines << QString::fromUtf8(line);
                        // The comparison takes the whole line, so UI_READY is answered only when
                        // it carries no other field. With an empty state the line is recorded but
                        // gets no reply.
                        if (line == R"({"type":"UI_READY"})" && !_state.isEmpty()) {
                            QVariantMap reply = _state;
                            reply.insert(QStringLiteral("type"), QStringLiteral("SET_STATE"));
                            // Compact JSON contains no line breaks, so the newline added here is
                            // the only one and marks the end of the message.
                            socket->write(QJsonDocument(QJsonObject::fromVariantMap(reply))
                                              .toJson(QJsonDocument::Compact) +
                                          '\n');
                        }
                    }
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    // Counts by text, not by parsing: the quotes around the type keep one name from matching a
    // longer one, and the sender must write compact JSON with no space after the colon.
    int count(const QString& type) const {
        int n = 0;
        for (const QString& line : lines)
            if (line.contains(QStringLiteral("\"type\":\"%1\"").arg(type))) ++n;
        return n;
    }
    // Received lines in order of arrival, without their newline. Nothing is ever removed, so a
    // test that wants only later messages must take a count first.
    QStringList lines;

private:
    QTcpServer _server;
    QByteArray _buffer;
    QVariantMap _state;
};

// Nothing answers there, and no other program can take it (another test run's server would answer).
quint16 unusedPort() {
    // Made on the first call and shared by the later ones, so every engine without a watchdog in
    // this program is given the same port.
    static const auto* nobody = new testing::RefusingPort;  // held for the whole program
    return nobody->port();
}

// Stands in for the system tray, so the tests need no desktop that has one. It keeps only whether
// it is shown, and choose() emits the signal a real menu click would lead to, with the item's key.
class EngineFakeTray final : public TrayIcon {
public:
    bool isAvailable() const override { return true; }
    void setIcon(const QIcon&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<TrayMenuItem>&) override {}
    void show() override { shown = true; }
    void remove() override { shown = false; }
    void choose(const QString& key) { emit menuItemChosen(key); }
    bool shown = false;
};

// The engine receives the address of host, and its callbacks capture the fixture itself, so an
// engine must not outlive the test body. Each test gets a new fixture, hence a new home, window
// and quit count.
class AppEngineTest : public ::testing::Test {
protected:
    // Nothing is started here: the caller gets an engine whose main() has not run, which leaves
    // room to prepare more before start(). The host cause is empty unless a test plays a runner
    // that has rebuilt its engine.
    std::unique_ptr<AppEngine> makeEngine(quint16 port, QStringList args = {},
                                          std::optional<RestartCause> hostCause = std::nullopt) {
        AppEngine::Options options;
        options.hostWindow = &host;
        options.hostRestartCause = hostCause;
        options.arguments = std::move(args);
        options.migrateLegacyAutostart = false;
        // One fixed screen makes the rectangle checks independent of the displays of the machine
        // running the tests. Whether a kept position counts as visible is judged against 1920 by
        // 1080.
        options.screens = QList<QRect>{QRect(0, 0, 1920, 1080)};
        // The engine's side owns the tray through the returned pointer, and the fixture keeps a
        // plain one to look at it. The local variable hides the member of the same name, which is
        // why the assignment goes through this.
        options.makeTray = [this] {
            auto tray = std::make_unique<EngineFakeTray>();
            this->tray = tray.get();
            return tray;
        };
        // The port is captured by value because the factory is stored in the options and may be
        // called after makeEngine has returned, when the parameter is gone.
        options.makeLink = [port] {
            IpcService::Options link;
            link.port = port;
            // The test plays the watchdog: its own listener is the one to trust.
            link.trustPeer = [](quint16 serverPort, quint16 clientPort) {
                // The fake peer lives in the test process, so the process expected at the other
                // end is this one. Without this the link would be judging the peer by its usual
                // rule, which the fake is not built to meet.
                return platform::loopbackPeerIsProcess(serverPort, clientPort,
                                                       QCoreApplication::applicationPid());
            };
            return std::make_unique<IpcService>(link);
        };
        options.onQuit = [this] { ++quits; };
        return std::make_unique<AppEngine>(std::move(options));
    }
    // The spy is set up before main() so that a signal emitted during that call is not lost. Tests
    // call this once per engine, before touching its view, tray or provider.
    void start(AppEngine& engine) {
        QSignalSpy started(&engine, &AppEngine::started);
        engine.main();
        // wait() sees only emissions that come after it is called, so an engine that finished
        // starting inside main() has to be recognised by isStarted() first. Otherwise the test
        // would sit out the ten seconds and fail.
        ASSERT_TRUE(engine.isStarted() || started.wait(10'000));
        // The window shows from the event loop once it is ready.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.isVisible(); }));
    }
    // An invalid QVariant leaves its key out of the state altogether, while -1 is sent as a real
    // value. The two are different cases: a missing winH is an incomplete state, -1 is what a
    // watchdog with no rectangle yet reports.
    static QVariantMap keptState(QVariant tab, QVariant x, QVariant y, QVariant w, QVariant h,
                                 const QString& page = QStringLiteral("boost")) {
        QVariantMap s{{QStringLiteral("page"), page}, {QStringLiteral("tab"), tab}};
        if (x.isValid()) s.insert(QStringLiteral("winX"), x);
        if (y.isValid()) s.insert(QStringLiteral("winY"), y);
        if (w.isValid()) s.insert(QStringLiteral("winW"), w);
        if (h.isValid()) s.insert(QStringLiteral("winH"), h);
        return s;
    }
    // A missing log and an empty one both give an empty string, so expecting it empty means that
    // nothing was recorded, whether or not the file was created.
    QString crashLog() const {
        QFile f(home.localAppData() + QStringLiteral("/Vantrel/crash.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    testing::TempHome home;
    QWidget host;
    // Not owned. Null until an engine calls makeTray, and valid only while that engine keeps its
    // tray, so read it before the engine goes.
    EngineFakeTray* tray = nullptr;
    int quits = 0;
};

TEST_F(AppEngineTest, WithoutWatchdogOpensAtTheDefaultSizeWithoutMessage) {
    auto engine = makeEngine(unusedPort());
    start(*engine);
    EXPECT_EQ(host.size(), QSize(1100, 720));
    EXPECT_EQ(host.minimumSize(), QSize(900, 600));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Vantrel"));
    EXPECT_FALSE(host.windowIcon().isNull());
    EXPECT_TRUE(engine->startupState().isEmpty());
    EXPECT_TRUE(engine->recoveryMessage().isEmpty());
    ASSERT_NE(engine->rootView(), nullptr);
    EXPECT_EQ(engine->rootView()->home()->objectName(), QStringLiteral("dashboardScreen"));
    EXPECT_TRUE(tray->shown);
    EXPECT_TRUE(crashLog().isEmpty());
}

TEST_F(AppEngineTest, WatchdogStateRestoresRectangleAndMessageAndHearsTheHeartbeat) {
    QVariantMap state = keptState(12, 100, 50, 1200, 800);
    state.insert(QStringLiteral("restart"), QStringLiteral("driver-install"));
    FakeWatchdogPeer peer(state);
    auto engine = makeEngine(peer.port());
    start(*engine);
    // The kept rectangle runs from 100 to 1300 across and from 50 to 850 down, which lies wholly
    // on the 1920 by 1080 screen, so it is taken as it stands.
    EXPECT_EQ(host.size(), QSize(1200, 800));
    EXPECT_EQ(host.pos(), QPoint(100, 50));
    EXPECT_EQ(engine->recoveryMessage(),
              QStringLiteral("Driver GPU installé — interface restaurée automatiquement."));
    EXPECT_EQ(engine->rootView()->recoveryMessage(), engine->recoveryMessage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("HEARTBEAT")) >= 1; }));
    ASSERT_FALSE(peer.lines.isEmpty());
    // UI_READY has to come before any heartbeat, since it is the request the watchdog answers with
    // the kept state.
    EXPECT_EQ(peer.lines.first(), QStringLiteral(R"({"type":"UI_READY"})"));
    // The first rendered frame ends the fallback beat.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->heartbeat()->hasFallback(); }));
}

TEST_F(AppEngineTest, InitialWatchdogStateGivesDefaultsAndAResizeIsReported) {
    FakeWatchdogPeer peer(keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard")));
    auto engine = makeEngine(peer.port());
    start(*engine);
    EXPECT_EQ(host.size(), QSize(1100, 720));
    EXPECT_TRUE(engine->recoveryMessage().isEmpty());
    // The new size stays above the 900 by 600 minimum, so the window really takes it and there is
    // a change to report.
    host.resize(1000, 700);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The dashboard has no tabs and reports -1, even though the kept state said tab 0. The
        // filter is plain text, so it also fixes the order of the fields: type, page, tab.
        return peer.lines
                   .filter(QStringLiteral("\"type\":\"UPDATE_STATE\",\"page\":\"dashboard\",\"tab\":-1"))
                   .size() > 0;
    }));
}

TEST_F(AppEngineTest, StateWithoutSizeIsRecordedAndOpensAtTheDefault) {
    // Only the height is missing. The position and width are valid, yet the default size is used
    // rather than a rectangle put together from parts, and the log names the missing key. The
    // restart cause in the same state is still told.
    QVariantMap state = keptState(5, 100, 50, 1200, QVariant());
    state.insert(QStringLiteral("restart"), QStringLiteral("graphics-reset"));
    FakeWatchdogPeer peer(state);
    auto engine = makeEngine(peer.port());
    start(*engine);
    EXPECT_EQ(host.size(), QSize(1100, 720));
    EXPECT_EQ(engine->recoveryMessage(), QStringLiteral("Interface restaurée après un reset du GPU."));
    EXPECT_TRUE(crashLog().contains(QStringLiteral("winH"))) << crashLog().toStdString();
}

TEST_F(AppEngineTest, RectangleOffEveryScreenOpensAtTheDefault) {
    // The left edge at 2500 is past the screen's right edge at 1920, so no part of the window
    // would be visible. Its size alone would have been acceptable, but it is dropped along with
    // the position.
    FakeWatchdogPeer peer(keptState(3, 2500, 100, 1200, 800));
    auto engine = makeEngine(peer.port());
    start(*engine);
    EXPECT_EQ(host.size(), QSize(1100, 720));
}

// The boost page the watchdog keeps says where the user was, not that anything happened: a normal start
// tells nothing (it used to announce a graphics reset).
TEST_F(AppEngineTest, AKeptBoostPageWithoutARestartTellsNothing) {
    FakeWatchdogPeer peer(keptState(13, 100, 50, 1200, 800));
    auto engine = makeEngine(peer.port());
    start(*engine);
    EXPECT_TRUE(engine->recoveryMessage().isEmpty()) << engine->recoveryMessage().toStdString();
    EXPECT_EQ(engine->startupState().value(QStringLiteral("page")), QStringLiteral("boost"));
}

// What the runner knows of the engine it rebuilt outweighs the watchdog's word for the runner, and the
// start takes the driver installation's flag down: the watchdog has used it, its message is taken now.
TEST_F(AppEngineTest, TheHostsCauseIsToldAndTheInstallFlagIsTakenDown) {
    // The flag must be on disk before the engine starts, and its path is kept for the check at the
    // end.
    const QString flag = home.file(QStringLiteral("LocalAppData/Vantrel/driver_install.flag"), "1");
    QVariantMap state = keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard"));
    state.insert(QStringLiteral("restart"), QStringLiteral("crash"));
    FakeWatchdogPeer peer(state);
    auto engine = makeEngine(peer.port(), {}, RestartCause::GraphicsReset);
    start(*engine);
    EXPECT_EQ(engine->recoveryNotice().cause, RestartCause::GraphicsReset);
    EXPECT_EQ(engine->recoveryMessage(), QStringLiteral("Interface restaurée après un reset du GPU."));
    EXPECT_FALSE(engine->recoveryNotice().boostTab);
    EXPECT_FALSE(QFile::exists(flag));
}

TEST_F(AppEngineTest, PendingDriverMessageIsHandedOverWhateverThePage) {
    {
        // The block ends this storage before the engine opens its own, so the message reaches the
        // engine through what was saved and not through a shared object.
        StorageService storage;
        testing::await(storage.initialize());
        storage.setSetting(QStringLiteral("driver_recovery_pending_message"),
                           QStringLiteral("Pilote NVIDIA installé."));
    }
    FakeWatchdogPeer peer(keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard")));
    auto engine = makeEngine(peer.port());
    start(*engine);
    EXPECT_EQ(engine->recoveryMessage(), QStringLiteral("Pilote NVIDIA installé."));
}

TEST_F(AppEngineTest, SecondaryWindowNeverTalksToTheWatchdog) {
    // The peer holds a perfectly usable 1200 by 800 rectangle. Opening at 1100 by 720 therefore
    // shows that the state was not asked for, not that it was refused.
    FakeWatchdogPeer peer(keptState(12, 100, 50, 1200, 800));
    auto engine =
        makeEngine(peer.port(), {QStringLiteral("multi_window"), QStringLiteral("1"), QStringLiteral("{}")});
    start(*engine);
    EXPECT_TRUE(engine->isSecondaryWindow());
    EXPECT_EQ(host.size(), QSize(1100, 720));
    QTest::qWait(300);  // time for a connection and a forced beat that must not come
    EXPECT_TRUE(peer.lines.isEmpty());
}

TEST_F(AppEngineTest, QuitWritesTheFlagAndSaysClosingBeforeTheHostEnds) {
    FakeWatchdogPeer peer(keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard")));
    auto engine = makeEngine(peer.port());
    start(*engine);
    tray->choose(QStringLiteral("quit"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }));
    // Checked without waiting, so the flag has to be written by the time the quit is seen.
    // UI_CLOSING still has to cross the socket, which is why that check polls.
    EXPECT_TRUE(QFile::exists(home.localAppData() + QStringLiteral("/Vantrel/graceful_exit.flag")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("UI_CLOSING")) == 1; }));
    EXPECT_FALSE(tray->shown);
    EXPECT_FALSE(host.isVisible());
}

TEST_F(AppEngineTest, CloseHidesToTheTrayAndTheHeartbeatGoesOn) {
    FakeWatchdogPeer peer(keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard")));
    auto engine = makeEngine(peer.port());
    start(*engine);
    // close() returns false when the window refuses the close event, and the window is hidden
    // instead. If it were accepted, the program could end while it should live on in the tray.
    EXPECT_FALSE(host.close());
    EXPECT_FALSE(host.isVisible());
    // Counted after the window is hidden, so only a beat received from here on satisfies the wait.
    // The limit is longer than the default five seconds.
    const int before = peer.count(QStringLiteral("HEARTBEAT"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.count(QStringLiteral("HEARTBEAT")) > before; }, 6000));
    EXPECT_EQ(quits, 0);
}

TEST_F(AppEngineTest, DestroyingTheEngineEmptiesTheHostWindowForTheNextOne) {
    // The palette belongs to the whole application, so it is copied before any engine exists, to
    // be compared while one runs and after it is gone.
    const QPalette before = QApplication::palette();
    {
        auto engine = makeEngine(unusedPort());
        start(*engine);
        EXPECT_NE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    }
    EXPECT_EQ(host.findChild<VantrelApp*>(), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));
    auto again = makeEngine(unusedPort());
    start(*again);
    // Exactly one view: a leftover from the first engine would make two, both children of the same
    // host window.
    EXPECT_EQ(host.findChildren<VantrelApp*>().size(), 1);
}

// Each engine sets process-wide state while it runs (the ledger and the backups box its tabs open, the
// driver flag, the chooser's parent window); none of it may reach the engine built after it.
TEST_F(AppEngineTest, ARebuiltEngineFindsNoStateOfTheOneBefore) {
    // The first round leaves the driver flag, the backups and the ledger in use, and the second
    // would trip over whatever survived. The checks at the top of a round cover the start of an
    // engine, those below the block cover its end.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            auto engine = makeEngine(unusedPort());
            start(*engine);
            EXPECT_FALSE(isDriverInstallActive());
            EXPECT_FALSE(BoostBackupService::isAvailable());
            EXPECT_EQ(FileChooser::dialogParent(), &host);
            ASSERT_TRUE(VantrelOptimizationLedger::isInitialized());

            setDriverInstallActive(true);
            testing::await(BoostBackupService::initialize());
            ASSERT_TRUE(BoostBackupService::isAvailable());
            testing::await(VantrelOptimizationLedger::markAllApplied());
            ASSERT_FALSE(VantrelOptimizationLedger::appliedIds().isEmpty());
        }
        EXPECT_FALSE(isDriverInstallActive());
        EXPECT_FALSE(BoostBackupService::isAvailable());
        EXPECT_FALSE(VantrelOptimizationLedger::isInitialized());
        EXPECT_TRUE(VantrelOptimizationLedger::appliedIds().isEmpty());
        EXPECT_EQ(FileChooser::dialogParent(), nullptr);
    }
}

TEST_F(AppEngineTest, NewAnnouncementsPopUpTheFirstOnlyAndOkMarksItRead) {
    // Declared before the engine, so it is destroyed after it and is there to receive the engine's
    // requests for as long as the engine runs.
    testing::FakeWebService web;
    auto engine = makeEngine(unusedPort());
    start(*engine);
    engine->storage()->setAccountToken(QStringLiteral("tok"));
    VantrelNotification first, second;
    first.id = 12;
    first.title = QStringLiteral("Première");
    second.id = 13;
    second.title = QStringLiteral("Seconde");
    // Both announcements are new, 12 and 13, but only the first opens a popup. Its button then
    // reports that id alone, so the request body is exactly the one for 12.
    engine->showNewNotifications({first, second});
    const auto popups = engine->rootView()->findChildren<NotificationPopup*>();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0]->findChild<QLabel*>(QStringLiteral("notificationTitle"))->text(),
              QStringLiteral("Première"));
    popups[0]->okButton()->click();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return web.requestsTo("/api/notifications.php", "read").size() == 1; }));
    EXPECT_EQ(web.requestsTo("/api/notifications.php", "read")[0].body, R"({"id":12})");
}

TEST_F(AppEngineTest, BoostEntryOpensTheBoostScreenWhosePageAndTabsTheWatchdogLearns) {
    {
        // The token is saved and this storage closed before the engine is built, so the provider
        // finds an account when it initializes. Without it the boost button opens the account
        // dialog instead.
        StorageService storage;
        testing::await(storage.initialize());
        storage.setAccountToken(QStringLiteral("tok"));
    }
    FakeWatchdogPeer peer(keptState(0, -1, -1, -1, -1, QStringLiteral("dashboard")));
    auto engine = makeEngine(peer.port());
    start(*engine);
    testing::await(engine->provider()->initialized());
    ASSERT_TRUE(engine->provider()->isAccountLoggedIn());
    const auto told = [&](int tab) {
        return QTest::qWaitFor([&] {
            return !peer.lines
                        .filter(QStringLiteral(R"("type":"UPDATE_STATE","page":"boost","tab":%1)").arg(tab))
                        .isEmpty();
        });
    };

    auto* entry = host.findChild<QPushButton*>(QStringLiteral("boostButton"));
    ASSERT_NE(entry, nullptr);
    entry->click();
    BoostScreen* boost = nullptr;
    // The predicate also stores what it finds, so the pointer is set once the wait succeeds. The
    // screen is created after the click, through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (boost = host.findChild<BoostScreen*>()) != nullptr; }));
    EXPECT_TRUE(told(0));
    EXPECT_EQ(boost->currentTab(), 0);
    // A first visit shows the boost tutorial through the application's overlay.
    EXPECT_TRUE(QTest::qWaitFor([&] { return boost->findChild<CoachmarkOverlay*>() != nullptr; }));
    // The picture is for a person to look at. Nothing is checked about it, and a failed save does
    // not fail the test.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    host.grab().save(folder + QStringLiteral("/boost_from_home.png"));

    testing::await(boost->_selectTab(3));
    EXPECT_EQ(boost->currentTab(), 3);
    EXPECT_TRUE(told(3));

    // Leaving puts the library back.
    auto* leave = boost->findChild<QWidget*>(QStringLiteral("leaveBoostButton"));
    ASSERT_NE(leave, nullptr);
    // The control is looked up as a plain QWidget, which has no click(), so a real mouse press is
    // sent to its centre.
    QTest::mouseClick(leave, Qt::LeftButton, {}, leave->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChild<BoostScreen*>() == nullptr; }));
    EXPECT_FALSE(engine->provider()->isBoostMode());
}

TEST_F(AppEngineTest, BoostScreensOfOneEngineShareItsSessionAndGetTheTabModules) {
    // A type known only to this test, used as the key of its own entry in the session. The default
    // of 0 is what a new session would give back.
    struct Marker {
        int value = 0;
    };
    {
        StorageService storage;
        testing::await(storage.initialize());
        storage.setAccountToken(QStringLiteral("tok"));
    }
    auto engine = makeEngine(unusedPort());
    start(*engine);
    testing::await(engine->provider()->initialized());
    ASSERT_TRUE(engine->provider()->isAccountLoggedIn());
    const auto openBoost = [&]() -> BoostScreen* {
        host.findChild<QPushButton*>(QStringLiteral("boostButton"))->click();
        BoostScreen* boost = nullptr;
        return QTest::qWaitFor([&] { return (boost = host.findChild<BoostScreen*>()) != nullptr; }) ? boost
                                                                                                    : nullptr;
    };

    // QPointer becomes null when the screen is deleted, and the wait below relies on that. Opening
    // the second screen earlier could find the first one still among the host's children.
    QPointer<BoostScreen> first = openBoost();
    ASSERT_NE(first, nullptr);
    // The engine hands the screen its tab modules.
    BoostTabRegistry& tabs = first->tabs();
    EXPECT_NE(tabs.owner(kOverviewTab), nullptr);
    EXPECT_NE(tabs.owner(kNetworkTab), nullptr);
    EXPECT_NE(first->findChild<QWidget*>(QStringLiteral("overviewTab")), nullptr);
    BoostSession* session = &first->environment().session();
    session->get<Marker>().value = 42;

    engine->provider()->setBoostMode(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
    BoostScreen* second = openBoost();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(&second->environment().session(), session);
    // An equal address alone could come from a new session placed where the old one was. The 42
    // written through the first screen shows that it is the same session, which outlives the
    // screens using it.
    EXPECT_EQ(second->environment().session().get<Marker>().value, 42);
}

TEST_F(AppEngineTest, BoostEntryWhileSignedOutOpensTheAccountDialog) {
    auto engine = makeEngine(unusedPort());
    start(*engine);
    testing::await(engine->provider()->initialized());
    // The fresh home holds no token, so nobody is signed in. The button must then lead to the
    // dialog without switching boost mode on.
    ASSERT_FALSE(engine->provider()->isAccountLoggedIn());
    host.findChild<QPushButton*>(QStringLiteral("boostButton"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChild<AccountDialog*>() != nullptr; }));
    EXPECT_EQ(host.findChild<BoostScreen*>(), nullptr);
    EXPECT_FALSE(engine->provider()->isBoostMode());
}

TEST_F(AppEngineTest, SettingsButtonOpensTheSettingsPageWhoseAccountCardOpensTheAccountDialog) {
    auto engine = makeEngine(unusedPort());
    start(*engine);
    testing::await(engine->provider()->initialized());
    host.findChild<QToolButton*>(QStringLiteral("settingsButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<SettingsScreen*>() != nullptr; }));
    host.findChild<QPushButton*>(QStringLiteral("accountCard"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.findChild<AccountDialog*>() != nullptr; }));
}

// The engine turns the update check into what the settings page shows: a published update opens its
// dialog without the mandatory flag (it can be put off from there), a failed check says so, the same
// version says the application is up to date.
TEST_F(AppEngineTest, TheSettingsUpdateCheckShowsWhatTheManifestSaid) {
    using WireJson = testing::FakeWebService::Json;
    using Reply = testing::FakeWebService::Reply;
    testing::FakeWebService web;
    // Called again later for the same path: the test counts on the newest reply being the one
    // served from then on.
    const auto serve = [&web](Reply reply) { web.on("GET", "/update.json", std::move(reply)); };
    // Set before the engine is built, so a check made during the start finds the running version
    // and not an update whose dialog would get in the way.
    serve(Reply::json(WireJson{{"latest_version", config::kAppVersionText}}));
    auto engine = makeEngine(unusedPort());
    start(*engine);
    testing::await(engine->provider()->initialized());
    host.findChild<QToolButton*>(QStringLiteral("settingsButton"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<SettingsScreen*>() != nullptr; }));
    auto* settings = host.findChild<SettingsScreen*>();
    // qWaitFor tests its condition before it processes events, so this works because
    // checkingUpdate() is already true when click() returns.
    const auto check = [&] {
        settings->findChild<QPushButton*>(QStringLiteral("updateButton"))->click();
        return QTest::qWaitFor([&] { return !settings->checkingUpdate(); });
    };
    // A bar that is hidden still has its last text, so only a visible one counts. Otherwise an old
    // message could pass for the answer to the latest check.
    const auto snackbar = [&]() -> QString {
        auto* bar = settings->findChild<HomeSnackbar*>(QStringLiteral("snackbar"));
        return bar && bar->isVisible() ? bar->text() : QString();
    };

    serve(Reply::json(WireJson{
        {"latest_version", "9.0.0"}, {"mandatory", true}, {"changelog", WireJson::array({"Nouveau"})}}));
    // check() is not used here because this check opens a dialog that must be answered. The test
    // finds the dialog first and waits for the end of the check only after choosing to put the
    // update off.
    settings->findChild<QPushButton*>(QStringLiteral("updateButton"))->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = host.window()->findChild<QDialog*>(QStringLiteral("updateDialog"));
        return dialog && dialog->isVisible();
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("updateTitle"))->text(),
              QStringLiteral("Nouvelle version 9.0.0"));
    auto* later = dialog->findChild<QPushButton*>(QStringLiteral("updateLater"));
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->isVisible()) << "the settings page offers every update without its mandatory flag";
    later->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings->checkingUpdate(); }));

    serve(Reply::html(200));
    ASSERT_TRUE(check());
    // An error page served with status 200 is no manifest, and the message says so.
    EXPECT_EQ(snackbar(),
              QStringLiteral("Impossible de vérifier les mises à jour. Réponse illisible du service "
                             "Vantrel (HTTP 200)."));
    // Messages take turns: the next check's answer waits until this one's time is up.
    testing::endShownSnack(settings);

    serve(Reply::json(WireJson{{"latest_version", config::kAppVersionText}}));
    ASSERT_TRUE(check());
    // Messages queued ahead of the latest answer are ended one at a time until none is waiting.
    // The limit of ten turns makes a queue that does not empty fail the comparison below instead
    // of hanging the test.
    for (int turns = 0; snacksWaiting(settings) > 0 && turns < 10; ++turns) testing::endShownSnack(settings);
    EXPECT_EQ(snackbar(), QStringLiteral("Vous êtes à jour (") + QString::fromUtf8(config::kAppVersionText) +
                              QLatin1Char(')'));
}

TEST_F(AppEngineTest, ThemeFollowsTheStateObjectsAccent) {
    auto engine = makeEngine(unusedPort());
    start(*engine);
    testing::await(engine->provider()->initialized());
    // The new accent is compared right after the task ends, with no further wait, so the view must
    // have followed by then.
    testing::await(engine->provider()->setAccentColor(QColor(0xFF2E7D32)));
    EXPECT_EQ(engine->rootView()->accentColor(), QColor(0xFF2E7D32));
}

// Qt's own texts (standard buttons, text fields' menus, its file chooser) speak French while an engine
// runs, from the system's Qt or the catalogue shipped beside the program.
TEST_F(AppEngineTest, QtOwnTextsSpeakFrenchWhileAnEngineRuns) {
    const QString english = QStringLiteral("&Yes");
    // translate() returns the source text when no translator knows it. Checking this first shows
    // that the French seen later comes from the engine, and gives the final check something to
    // return to.
    ASSERT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
    {
        auto engine = makeEngine(unusedPort());
        start(*engine);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Oui"));
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), english);
}

TEST_F(AppEngineTest, FileChooserSpeaksFrenchAndOpensAtHomeThenWhereTheUserLeftOff) {
    const QString english = QStringLiteral("Look in:");
    {
        auto engine = makeEngine(unusedPort());
        start(*engine);
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), english);

        auto openChooser = [&] {
            // The task ends only when the dialog is closed, so it is handed back unfinished
            // together with the dialog. Awaiting it here would block on a dialog that nobody
            // answers.
            auto task = SafeFilePicker::pickFiles(QStringLiteral("Sélectionner un fichier"), FileType::Any);
            QFileDialog* dialog = nullptr;
            // The one shown now; the last one may not be deleted yet.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                for (QFileDialog* d : host.findChildren<QFileDialog*>())
                    if (d->isVisible()) dialog = d;
                return dialog != nullptr;
            }));
            return std::make_pair(std::move(task), dialog);
        };
        auto [first, dialog] = openChooser();
        ASSERT_NE(dialog, nullptr);
        // Both sides are reduced to canonical paths, because the same folder may be reached
        // through a symbolic link and spelled differently.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(QDir::homePath()).canonicalPath());
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_NE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        dialog->grab().save(folder + QStringLiteral("/file_chooser.png"));

        const QString picked = home.temp() + QStringLiteral("/jeu.exe");
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement. The chooser then has an existing file to select.
        QFile(picked).open(QIODevice::WriteOnly);
        dialog->selectFile(picked);
        // done() is protected in QFileDialog but public in QDialog, so the cast makes the call
        // possible. It is virtual, so the file dialog's own version still runs and reports the
        // selected file.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        EXPECT_EQ(testing::await(std::move(first)), std::optional<QString>(picked));

        auto [second, again] = openChooser();
        ASSERT_NE(again, nullptr);
        // The second chooser opens in the folder of the file picked by the first, not at home
        // again. Cancelling it gives no value, as opposed to an empty path.
        EXPECT_EQ(QDir(again->directory()).canonicalPath(), QDir(home.temp()).canonicalPath());
        again->reject();
        EXPECT_EQ(testing::await(std::move(second)), std::nullopt);
    }
    // The engine's end gives the process back as it found it.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), english);
}

TEST_F(AppEngineTest, RenderForReview) {
    FakeWatchdogPeer peer(keptState(5, -1, -1, -1, -1));
    auto engine = makeEngine(peer.port());
    start(*engine);
    testing::await(engine->provider()->initialized());
    // Gives pending layout and paint events a moment to run before the positions are checked and
    // the window is drawn.
    QTest::qWait(50);
    testing::expectLaidOut(&host);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    const QImage image = host.grab().toImage();
    // A grabbed image is measured in device pixels, so this equals the window's size at a device
    // pixel ratio of 1. The kept state has -1 for the whole rectangle, which leads to the default
    // 1100 by 720.
    EXPECT_EQ(image.size(), QSize(1100, 720));
    EXPECT_TRUE(image.save(folder + QStringLiteral("/main_window.png")));
    EXPECT_TRUE(host.windowIcon().pixmap(256).save(folder + QStringLiteral("/window_icon.png")));
}

}  // namespace
}  // namespace vantrel
