// Watchdog -> runner -> application, end to end on Linux: the real vantrel_watchdog starts the real
// vantrel_launcher, which loads the application engine (with a driver that opens the boost screen on a
// tab, as a user would). A simulated device loss makes the plug-in report, the runner rebuilds the
// engine in place, and the new engine gets back the page and tab the watchdog kept from the first one.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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
        // A runner left behind would keep calling the watchdog's fixed port and disturb later tests.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return std::none_of(runnerPids.begin(), runnerPids.end(), &processAlive); }, 5000))
            << "a runner outlived the test";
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

    QTemporaryDir folder;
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(folder.path()).filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("LOCALAPPDATA"), QDir(folder.path()).filePath(QStringLiteral("local")));
    env.insert(QStringLiteral("HOME"), QDir(folder.path()).filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               QDir(folder.path()).filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               QDir(folder.path()).filePath(QStringLiteral("home/.local/share")));
    env.insert(QStringLiteral("VANTREL_GPU_LOSS_FILE"), lossFile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    watchdog.setProcessEnvironment(env);
    watchdog.setChildProcessModifier(&EndToEnd::ownProcessGroup);
    watchdog.start(QDir(install).filePath(QStringLiteral("vantrel_watchdog")), {});
    ASSERT_TRUE(watchdog.waitForStarted(10000));
    group = watchdog.processId();

    ASSERT_TRUE(waitFor("[e2e] engine 1 pid=")) << output.constData();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            readOutput();
            return runnerPid > 0;
        },
        10000))
        << output.constData();
    EXPECT_TRUE(output.contains("page=dashboard tab=0 message=\n")) << output.constData();
    ASSERT_TRUE(waitFor("[e2e] engine 1 moved")) << output.constData();
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Watchdog started (2 s interval)")) << output.constData();

    // The driver resets: the sentinel sees the loss, the runner waits until the device is back.
    QFile(lossFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Posting WM_GPU_RECOVERY")) << output.constData();
    ASSERT_TRUE(waitFor("[GPU_RECOVERY] WM_GPU_RECOVERY received")) << output.constData();
    QFile::remove(lossFile);

    ASSERT_TRUE(waitFor("[GPU_RECOVERY] Engine recreated successfully")) << output.constData();
    ASSERT_TRUE(waitFor("[e2e] engine 2 pid=")) << output.constData();
    ASSERT_TRUE(waitFor("tab=13 message=")) << output.constData();
    EXPECT_TRUE(output.contains(QByteArray("[e2e] engine 2 pid=") + QByteArray::number(runnerPid) +
                                " page=boost tab=13 message=" +
                                QStringLiteral("Interface restaurée après un reset du GPU.").toUtf8()))
        << "the same runner process, the kept page and tab: " << output.constData();
    ASSERT_TRUE(waitFor("[e2e] engine 2 shows the boost screen on tab 13")) << output.constData();
    EXPECT_FALSE(output.contains("ended abnormally")) << output.constData();
    EXPECT_FALSE(output.contains("GPU not ready")) << output.constData();
}

}  // namespace
