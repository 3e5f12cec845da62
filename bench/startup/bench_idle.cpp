// What the application does while nobody uses it: the whole engine (as the runner builds it) in a real
// window on the home screen of a user who has been there before (a name, the tutorial seen, a library),
// linked to a stand-in watchdog that accepts the link's lines, left alone for a while after its start-up
// has settled. Printed for that time: the process's processor time as a share of one core (getrusage,
// every thread), its context switches per second (each a wake-up of one of its threads), and per second
// the timer events the event loop delivered, the frames the window flushed and the paint events its
// widgets received; then the objects the timer events went to, busiest first, and every animation still
// running. Under Wine every wake-up and frame costs several times what it costs here.
// Run by hand in a real window (an X server; Xvfb will do):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/linux/bin/bench_idle [seconds=30] [entries=60] [settle=8]
#include "app/models/app_item.h"
#include "app/platform/link_peer.h"
#include "app/platform/user_folders.h"
#include "app/services/ipc_service.h"
#include "app/services/storage_service.h"
#include "app/shell/app_engine.h"
#include "app/widgets/tray_icon.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vantrel;

namespace {

struct Usage {
    double seconds = 0;
    long switches = 0;
};

Usage processUsage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

// "Class#name < Parent#name < …": enough of the parent chain to tell whose timer it is.
QString describe(const QObject* object) {
    QStringList parts;
    for (int depth = 0; object && depth < 4; object = object->parent(), ++depth) {
        QString part = QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty()) part += QLatin1Char('#') + object->objectName();
        parts << part;
    }
    return parts.join(QStringLiteral(" < "));
}

// Counts what the event loop delivers while counting is on.
class Counter : public QObject {
public:
    bool counting = false;
    long timers = 0;
    long paints = 0;
    long frames = 0;
    QHash<QString, long> timerReceivers;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!counting) return false;
        switch (event->type()) {
            case QEvent::Timer:
                ++timers;
                ++timerReceivers[describe(watched)];
                break;
            case QEvent::Paint:
                ++paints;
                break;
            case QEvent::UpdateRequest:
                if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) ++frames;
                break;
            default:
                break;
        }
        return false;
    }
};

// No tray: a tray icon belongs to the desktop, not to the idle figures.
class NoTray final : public TrayIcon {
public:
    bool isAvailable() const override { return false; }
    void setIcon(const QIcon&) override {}
    void setToolTip(const QString&) override {}
    void setMenu(const QList<TrayMenuItem>&) override {}
    void show() override {}
    void remove() override {}
};

// The watchdog's end of the link: accepts the connection and reads every line, answering nothing.
class StandInWatchdog : public QObject {
public:
    StandInWatchdog() {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

// A user who has been here before: a name, the home tutorial seen, `entries` entries in the library.
bool prepareHome(const QString& root, int entries) {
    for (const char* sub : {"Documents", ".local/share", ".config", "LocalAppData", "AppData", "tmp"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toUtf8());
    qputenv("LOCALAPPDATA", (root + QStringLiteral("/LocalAppData")).toUtf8());
    qputenv("APPDATA", (root + QStringLiteral("/AppData")).toUtf8());
    qputenv("TMPDIR", (root + QStringLiteral("/tmp")).toUtf8());
    UserFolders::setOverrides(
        {root + QStringLiteral("/Documents"), root + QStringLiteral("/.local/share"), root});
    const QString exe = root + QStringLiteral("/game.exe");
    QFile(exe).open(QIODevice::WriteOnly);
    auto storage = std::make_unique<StorageService>();
    {
        auto init = storage->initialize();
        while (!storage->isInitialized()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (storage->isDegraded()) return false;
    storage->setUserName(QStringLiteral("Ana"));
    storage->setDashboardTutorialSeen();
    static const char* const kCategories[] = {"Jeux", "Outils", "Création", ""};
    for (int i = 0; i < entries; ++i) {
        const QString c = QString::fromUtf8(kCategories[i % 4]);
        AppItem a = AppItem::create(QStringLiteral("Jeu %1").arg(i), exe, std::nullopt, i,
                                    c.isEmpty() ? std::nullopt : std::optional<QString>(c));
        a.id = QStringLiteral("id-%1").arg(i);
        storage->addApp(a);
    }
    storage.reset();
    UserFolders::clearOverrides();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int entries = argc > 2 ? std::max(0, std::atoi(argv[2])) : 60;
    const int settle = argc > 3 ? std::max(0, std::atoi(argv[3])) : 8;
    QTemporaryDir home;
    // Before the application object: the folders are read from the environment.
    const QString root = home.path();
    qputenv("HOME", root.toUtf8());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        std::fprintf(stderr, "bench_idle needs a real window; run it under xvfb-run\n");
        return 1;
    }
    if (!prepareHome(root, entries)) {
        std::fprintf(stderr, "could not prepare the home\n");
        return 1;
    }

    StandInWatchdog watchdog;
    QWidget window;
    AppEngine::Options options;
    options.hostWindow = &window;
    options.migrateLegacyAutostart = false;
    options.makeTray = [] { return std::make_unique<NoTray>(); };
    const quint16 port = watchdog.port();
    options.makeLink = [port] {
        IpcService::Options link;
        link.port = port;
        link.trustPeer = [](quint16 serverPort, quint16 clientPort) {
            return platform::loopbackPeerIsProcess(serverPort, clientPort,
                                                   QCoreApplication::applicationPid());
        };
        return std::make_unique<IpcService>(link);
    };
    bool firstFrame = false;
    options.onFirstFrame = [&firstFrame] { firstFrame = true; };
    AppEngine engine(std::move(options));
    engine.main();
    QElapsedTimer waited;
    waited.start();
    while (!firstFrame && waited.elapsed() < 30'000) QTest::qWait(20);
    if (!firstFrame) {
        std::fprintf(stderr, "no first frame within 30 s\n");
        return 1;
    }
    // The splash, the update check and the other start-up work end first.
    QTest::qWait(settle * 1000);

    Counter counter;
    app.installEventFilter(&counter);
    const Usage before = processUsage();
    QElapsedTimer clock;
    clock.start();
    counter.counting = true;
    {
        // Not QTest::qWait, which wakes every 10 ms to look at its clock: the event loop alone.
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    counter.counting = false;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const Usage after = processUsage();

    std::printf("idle home screen, %d entries, %.1f s after %d s of settling (%s)\n", entries, wall, settle,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  processor      %6.2f %% of one core\n", 100.0 * (after.seconds - before.seconds) / wall);
    std::printf("  wake-ups       %6.1f context switches/s (every thread)\n",
                double(after.switches - before.switches) / wall);
    std::printf("  timer events   %6.1f /s\n", double(counter.timers) / wall);
    std::printf("  frames         %6.1f /s (window updates)\n", double(counter.frames) / wall);
    std::printf("  paint events   %6.1f /s\n", double(counter.paints) / wall);
    std::vector<std::pair<long, QString>> busiest;
    for (auto it = counter.timerReceivers.cbegin(); it != counter.timerReceivers.cend(); ++it)
        busiest.emplace_back(it.value(), it.key());
    std::sort(busiest.begin(), busiest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  timer events by receiver:\n");
    for (size_t i = 0; i < std::min<size_t>(busiest.size(), 12); ++i)
        std::printf("    %7.2f /s  %s\n", double(busiest[i].first) / wall, qPrintable(busiest[i].second));
    std::printf("  animations running:\n");
    // Animations belong to widgets or to the objects behind the screens (the engine's tree).
    int running = 0;
    QList<QAbstractAnimation*> animations = engine.findChildren<QAbstractAnimation*>();
    for (QWidget* top : QApplication::topLevelWidgets())
        animations += top->findChildren<QAbstractAnimation*>();
    QSet<QAbstractAnimation*> seen;
    for (QAbstractAnimation* animation : animations) {
        if (seen.contains(animation) || animation->state() != QAbstractAnimation::Running) continue;
        seen.insert(animation);
        ++running;
        std::printf("    %s\n", qPrintable(describe(animation)));
    }
    if (running == 0) std::printf("    none\n");
    std::printf("load average %.1f\n", loadAverage());
    return 0;
}
