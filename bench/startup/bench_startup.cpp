// Times Vantrel's start as the README's run command starts it: the watchdog, which starts the runner,
// which loads the application. Each run gets a fresh home (a new user's first start), with an empty
// library or one of N entries, and reports:
//  - first frame: from starting the watchdog until the runner has shown the home screen's first frame
//    (the runner notes the monotonic clock then, in the file VANTREL_FIRST_FRAME_MARK names);
//  - idle memory: the resident memory of the runner process, which holds the application, after 5 s
//    without input (the watchdog's own is shown beside it).
// Run by hand on a display, e.g. under Xvfb, from a Release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bin/bench_startup [runs=10] [entries...=0 5000]
// The application's link port is fixed: run no test suite (its end-to-end test) at the same time.
#include "app/models/app_item.h"
#include "app/platform/user_folders.h"
#include "app/services/storage_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

struct Stats {
    double min, median, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

qint64 monotonicNs() {
    return qint64(std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Resident memory of a process, in MiB; none when it is gone.
std::optional<double> residentMiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return std::nullopt;
}

// The children of a process, from /proc.
std::vector<qint64> childrenOf(qint64 pid) {
    std::vector<qint64> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 candidate = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        // pid (comm) state ppid ...: the command may hold spaces, so read after its closing parenthesis.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) out.push_back(candidate);
    }
    return out;
}

// A home as a new user's: Documents, the XDG folders and the Windows-named ones the application reads.
struct Home {
    explicit Home(const QString& root) : root(root) {
        for (const char* sub : {"Documents", ".local/share", ".config", "LocalAppData", "AppData", "tmp"})
            QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    }
    QProcessEnvironment environment(const QString& mark) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("LOCALAPPDATA"), root + QStringLiteral("/LocalAppData"));
        env.insert(QStringLiteral("APPDATA"), root + QStringLiteral("/AppData"));
        env.insert(QStringLiteral("TMPDIR"), root + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("VANTREL_FIRST_FRAME_MARK"), mark);
        return env;
    }
    QString root;
};

// Writes n entries into the library under `documents`, as the application's own store keeps them.
bool fillLibrary(const QString& root, int n) {
    UserFolders::setOverrides(
        {root + QStringLiteral("/Documents"), root + QStringLiteral("/.local/share"), root});
    const QString exe = root + QStringLiteral("/game.exe");
    QFile(exe).open(QIODevice::WriteOnly);
    // Closed at the end of this block, so the copies find the whole library in the database file.
    auto storage = std::make_unique<StorageService>();
    {
        auto init = storage->initialize();
        while (!storage->isInitialized()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (storage->isDegraded()) return false;
    static const char* const kWords[] = {"Cyber",   "Elden",  "Stardew", "Factorio",
                                         "Blender", "Studio", "Portal"};
    static const char* const kCategories[] = {"Jeux", "Outils", "Création", "", "Bureautique"};
    for (int i = 0; i < n; ++i) {
        const QString c = QString::fromUtf8(kCategories[i % 5]);
        AppItem a = AppItem::create(QStringLiteral("%1 %2").arg(QLatin1String(kWords[i % 7])).arg(i), exe,
                                    std::nullopt, i, c.isEmpty() ? std::nullopt : std::optional<QString>(c));
        a.id = QStringLiteral("id-%1").arg(i);
        storage->addApp(a);
    }
    storage.reset();
    UserFolders::clearOverrides();
    return true;
}

struct Run {
    double firstFrameMs = -1;
    double runnerMiB = -1;
    double watchdogMiB = -1;
};

void stop(QProcess& watchdog, qint64 runnerPid) {
    // The watchdog first, so that it restarts nothing; then the runner it started.
    watchdog.kill();
    watchdog.waitForFinished(5000);
    if (runnerPid > 0) {
        ::kill(pid_t(runnerPid), SIGKILL);
        for (int i = 0; i < 200 && QFile::exists(QStringLiteral("/proc/%1").arg(runnerPid)); ++i)
            QThread::msleep(10);
    }
}

std::optional<Run> runOnce(const QString& program, const QString& templateHome, int index) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // A copy of the prepared home: every run is a first start on the same library.
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), templateHome + QStringLiteral("/."), root});
    copy.waitForFinished(-1);
    Home home(root);
    const QString mark = root + QStringLiteral("/first_frame");

    QProcess watchdog;
    watchdog.setProcessEnvironment(home.environment(mark));
    watchdog.setProgram(program);
    // The programs' own log lines would drown the figures.
    watchdog.setStandardOutputFile(QProcess::nullDevice());
    watchdog.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    watchdog.start();
    if (!watchdog.waitForStarted(5000)) {
        std::fprintf(stderr, "run %d: the watchdog did not start\n", index);
        return std::nullopt;
    }
    Run run;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30'000) {
        QFile f(mark);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll().trimmed();
            if (!text.isEmpty()) {
                run.firstFrameMs = double(text.toLongLong() - started) / 1e6;
                break;
            }
        }
        QThread::msleep(1);
    }
    qint64 runnerPid = 0;
    for (qint64 child : childrenOf(watchdog.processId())) runnerPid = child;
    if (run.firstFrameMs < 0) {
        std::fprintf(stderr, "run %d: no first frame within 30 s\n", index);
        stop(watchdog, runnerPid);
        return std::nullopt;
    }
    QThread::sleep(5);
    for (qint64 child : childrenOf(watchdog.processId())) runnerPid = child;
    run.runnerMiB = residentMiB(runnerPid).value_or(-1);
    run.watchdogMiB = residentMiB(watchdog.processId()).value_or(-1);
    stop(watchdog, runnerPid);
    return run;
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    std::vector<int> libraries;
    for (int i = 2; i < argc; ++i) libraries.push_back(std::max(0, std::atoi(argv[i])));
    if (libraries.empty()) libraries = {0, 5000};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs a display; run it under xvfb-run\n");
        return 1;
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/vantrel_watchdog");
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "no watchdog beside the bench: %s\n", qPrintable(program));
        return 1;
    }

    std::printf("%-9s %6s  %-28s %-28s %s\n", "entries", "runs", "first frame ms (min/med/max)",
                "runner MiB (min/med/max)", "watchdog MiB");
    for (int entries : libraries) {
        QTemporaryDir templateDir;
        Home templateHome(templateDir.path());
        if (!fillLibrary(templateDir.path(), entries)) {
            std::fprintf(stderr, "could not write the library\n");
            return 1;
        }
        std::vector<double> frames, runner, watchdog;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Run> r = runOnce(program, templateDir.path(), i);
            if (!r) continue;
            std::fprintf(stderr, "  %d entries, run %d: first frame %.0f ms, runner %.1f MiB\n", entries, i,
                         r->firstFrameMs, r->runnerMiB);
            frames.push_back(r->firstFrameMs);
            runner.push_back(r->runnerMiB);
            watchdog.push_back(r->watchdogMiB);
        }
        if (frames.empty()) {
            std::printf("%-9d %6d  no run completed\n", entries, 0);
            continue;
        }
        const Stats f = stats(frames), m = stats(runner), w = stats(watchdog);
        std::printf("%-9d %6zu  %7.0f %7.0f %7.0f        %6.1f %6.1f %6.1f        %.1f\n", entries,
                    frames.size(), f.min, f.median, f.max, m.min, m.median, m.max, w.median);
        std::fflush(stdout);
    }
    std::printf("load average %.1f\n", loadAverage());
    return 0;
}
