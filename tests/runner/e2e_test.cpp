// Watchdog -> runner -> application, end to end on Linux: the real vantrel_watchdog starts the real
// vantrel_launcher, which loads the application engine (with a driver that opens the boost screen on a
// tab, as a user would). A simulated device loss makes the plug-in report, the runner rebuilds the
// engine in place, and the new engine gets back the page and tab the watchdog kept from the first one.
// A runner killed or frozen is restarted by the watchdog, and its application hears why and goes back
// to the page the user was on.
// The link runs on a port of the test's own while the product's port is held, as it is on a machine
// where Vantrel runs: nothing may call the product's port.

#include "watchdog/link_protocol.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace {

QString bin(const QString& name) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        const QDir dir(folder.path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("install/data")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("runtime")));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_TRUE(dir.mkpath(QStringLiteral("local")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("home")));
        install = dir.filePath(QStringLiteral("install"));
        // The watchdog starts the runner from its own folder; the runner loads data/app beside it.
        for (const char* program : {"vantrel_watchdog", "vantrel_launcher"})
            ASSERT_TRUE(QFile::copy(bin(QString::fromLatin1(program)),
                                    QDir(install).filePath(QString::fromLatin1(program))));
        ASSERT_TRUE(QFile::copy(bin(QStringLiteral("e2e_app_module.so")),
                                QDir(install).filePath(QStringLiteral("data/app.so"))));
        lossFile = dir.filePath(QStringLiteral("runtime/gpu-lost"));

        // A free port for the link, found the way the system hands them out. Then the product's port,
        // held here unless another program (Vantrel itself) already holds it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0)) << probe.errorString().toStdString();
        linkPort = probe.serverPort();
        probe.close();
        productPort.listen(QHostAddress::LocalHost, vantrel::watchdog::kLinkPort);
    }
    void TearDown() override {
        // The watchdog's whole process group: the watchdog itself (first, or it would start a runner
        // again) and every runner it started, whatever the test got to see of them.
        if (group > 0) ::kill(-group, SIGKILL);
        if (watchdog.state() != QProcess::NotRunning) {
            watchdog.kill();
            watchdog.waitForFinished(5000);
        }
        readOutput();
        for (const qint64 pid : runnerPids) ::kill(static_cast<pid_t>(pid), SIGKILL);
        // A runner left behind would keep calling the link's port and disturb later tests.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::none_of(runnerPids.begin(), runnerPids.end(), &processAlive); }, 5000))
            << "a runner outlived the test";
        EXPECT_FALSE(productPort.isListening() && productPort.hasPendingConnections())
            << "something called the product's port";
        EXPECT_FALSE(output.contains("could not listen")) << output.constData();
        EXPECT_FALSE(output.contains("[e2e] sent to the configured web service")) << output.constData();
    }

    // Runs in the watchdog's child before its program starts: a process group of its own, which
    // the runners it starts join.
    static void ownProcessGroup() { ::setpgid(0, 0); }

    // Alive: not gone and not a zombie waiting for whoever adopted it.
    static bool processAlive(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        if (end < 0 || end + 2 >= text.size()) return false;
        const char state = text.at(end + 2);
        return state != 'Z' && state != 'X';
    }

    // Takes what the watchdog and its runners wrote, and every runner's pid as soon as its engine
    // reported it: "[e2e] engine <n> pid=<pid> ".
    void readOutput() {
        output += watchdog.readAllStandardError();
        output += watchdog.readAllStandardOutput();
        const qsizetype end = output.lastIndexOf('\n') + 1;
        if (end <= _scanned) return;
        const QString lines = QString::fromUtf8(output.mid(_scanned, end - _scanned));
        _scanned = end;
        static const QRegularExpression pidLine(QStringLiteral("\\[e2e\\] engine (\\d+) pid=(\\d+) "));
        for (auto it = pidLine.globalMatch(lines); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qint64 pid = m.captured(2).toLongLong();
            if (!runnerPids.contains(pid)) runnerPids.push_back(pid);
            if (m.captured(1) == QLatin1String("1") && runnerPid == 0) runnerPid = pid;
        }
    }

    bool waitFor(const QByteArray& text, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                readOutput();
                return output.contains(text);
            },
            ms);
    }

    // What the first engine of a runner started after the first one reported; empty when none did.
    QByteArray restartedEngineLine() const {
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith("[e2e] engine 1 pid=") &&
                !line.startsWith("[e2e] engine 1 pid=" + QByteArray::number(runnerPid) + " "))
                return line;
        }
        return {};
    }

    // The watchdog with the test's folders (and `extra` variables), in a process group of its own.
    void startWatchdog(const QList<std::pair<QString, QString>>& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   QDir(folder.path()).filePath(QStringLiteral("runtime")));
        env.insert(QStringLiteral("LOCALAPPDATA"), QDir(folder.path()).filePath(QStringLiteral("local")));
        env.insert(QStringLiteral("HOME"), QDir(folder.path()).filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QDir(folder.path()).filePath(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"),
                   QDir(folder.path()).filePath(QStringLiteral("home/.local/share")));
        env.insert(QStringLiteral("VANTREL_GPU_LOSS_FILE"), lossFile);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(vantrel::watchdog::kLinkPortVariable), QString::number(linkPort));
        for (const auto& [name, value] : extra) env.insert(name, value);
        watchdog.setProcessEnvironment(env);
        watchdog.setChildProcessModifier(&EndToEnd::ownProcessGroup);
        watchdog.start(QDir(install).filePath(QStringLiteral("vantrel_watchdog")), {});
        ASSERT_TRUE(watchdog.waitForStarted(10000));
        group = watchdog.processId();
    }

    // The first runner's engine has played the user; its pid is known.
    void waitForTheUser(const QByteArray& done) {
        ASSERT_TRUE(waitFor("[e2e] engine 1 pid=")) << output.constData();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                readOutput();
                return runnerPid > 0;
            },
            10000))
            << output.constData();
        ASSERT_TRUE(waitFor(done)) << output.constData();
    }

    QTemporaryDir folder;
    quint16 linkPort = 0;
    QTcpServer productPort;
    QString install;
    QString lossFile;
    QProcess watchdog;
    QByteArray output;
    qint64 group = 0;
    qint64 runnerPid = 0;  // the runner of engine 1
    QList<qint64> runnerPids;

private:
    qsizetype _scanned = 0;  // output up to here was looked through for pids
};

TEST_F(EndToEnd, DeviceLossRebuildsTheEngineWhichGetsBackThePageAndTabTheWatchdogKept) {
    ASSERT_NO_FATAL_FAILURE(startWatchdog());
    ASSERT_NO_FATAL_FAILURE(waitForTheUser("[e2e] engine 1 moved"));
    EXPECT_TRUE(output.contains("page=dashboard tab=0 cause=none message=\n")) << output.constData();
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Watchdog started (2 s interval)")) << output.constData();

    // The driver resets: the sentinel sees the loss, the runner waits until the device is back.
    QFile(lossFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Posting WM_GPU_RECOVERY")) << output.constData();
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] WM_GPU_RECOVERY received")) << output.constData();
    QFile::remove(lossFile);

    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Engine recreated successfully")) << output.constData();
    ASSERT_TRUE(waitFor("[e2e] engine 2 pid=")) << output.constData();
    ASSERT_TRUE(waitFor("tab=13 cause=")) << output.constData();
    // The watchdog restarted nothing: the cause is the runner's own, told to the engine it rebuilt.
    EXPECT_TRUE(output.contains(QByteArray("[e2e] engine 2 pid=") + QByteArray::number(runnerPid) +
                                " page=boost tab=13 cause=none message=" +
                                QStringLiteral("Interface restaurée après un reset du GPU.").toUtf8()))
        << "the same runner process, the kept page and tab: " << output.constData();
    ASSERT_TRUE(waitFor("[e2e] engine 2 shows the boost screen on tab 13")) << output.constData();
    EXPECT_FALSE(output.contains("restarting it"))
        << "the watchdog restarted nothing: " << output.constData();
    EXPECT_FALSE(output.contains("GPU not ready")) << output.constData();
}

// The runner killed while the user is back on the home screen: the watchdog restarts it at once, names
// a crash, and the application reopens the home screen with a plain notice (no graphics text, no boost
// screen left behind).
TEST_F(EndToEnd, KilledRunnerIsRestartedOnTheHomeScreenTheUserWentBackTo) {
    ASSERT_NO_FATAL_FAILURE(startWatchdog({{QStringLiteral("VANTREL_E2E_GO_HOME"), QStringLiteral("1")}}));
    ASSERT_NO_FATAL_FAILURE(waitForTheUser("[e2e] engine 1 went home"));
    ASSERT_EQ(::kill(static_cast<pid_t>(runnerPid), SIGKILL), 0);

    const QByteArray crash = QStringLiteral("Vantrel a été redémarré après un arrêt inattendu.").toUtf8();
    ASSERT_TRUE(waitFor("[e2e] engine 1 shows ")) << output.constData();
    const QByteArray restarted = restartedEngineLine();
    ASSERT_FALSE(restarted.isEmpty()) << output.constData();
    EXPECT_TRUE(restarted.contains(" cause=crash "))
        << "the application hears of the crash: " << restarted.constData();
    EXPECT_TRUE(restarted.contains(" page=dashboard "))
        << "the page followed the user home: " << restarted.constData();
    EXPECT_TRUE(restarted.endsWith("message=" + crash)) << restarted.constData();
    EXPECT_TRUE(output.contains("[e2e] engine 1 shows the home screen notice=" + crash + " kind=info"))
        << output.constData();
    EXPECT_TRUE(output.contains("watchdog: the runner crashed")) << output.constData();
    EXPECT_FALSE(output.contains("GPU (mise")) << "no graphics reset is blamed: " << output.constData();
}

// The runner frozen on a boost tab: the watchdog ends it once the interface stays silent (a short
// limit here), names a hang, and the application reopens that tab with a plain notice.
TEST_F(EndToEnd, FrozenRunnerIsRestartedOnTheBoostTabTheUserWasOn) {
    ASSERT_NO_FATAL_FAILURE(
        startWatchdog({{QStringLiteral("VANTREL_WATCHDOG_SILENCE_MS"), QStringLiteral("6000")}}));
    ASSERT_NO_FATAL_FAILURE(waitForTheUser("[e2e] engine 1 moved"));
    ASSERT_EQ(::kill(static_cast<pid_t>(runnerPid), SIGSTOP), 0);

    const QByteArray hang = QStringLiteral("Vantrel a été redémarré après un blocage.").toUtf8();
    // Up to the product's own limit, so that a watchdog deaf to the short one still fails on what it says.
    ASSERT_TRUE(waitFor("[e2e] engine 1 shows ", 40000)) << output.constData();
    const QByteArray restarted = restartedEngineLine();
    ASSERT_FALSE(restarted.isEmpty()) << output.constData();
    EXPECT_TRUE(restarted.contains(" cause=hang "))
        << "the application hears of the hang: " << restarted.constData();
    EXPECT_TRUE(restarted.contains(" page=boost tab=13 ")) << restarted.constData();
    EXPECT_TRUE(restarted.endsWith("message=" + hang)) << restarted.constData();
    EXPECT_TRUE(
        output.contains("[e2e] engine 1 shows the boost screen on tab 13 notice=" + hang + " kind=info"))
        << output.constData();
    EXPECT_TRUE(output.contains("watchdog: the runner hung")) << output.constData();
    EXPECT_FALSE(output.contains("GPU (mise")) << output.constData();
}

}  // namespace
