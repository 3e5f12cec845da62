// Watchdog -> runner -> application, end to end on Linux: the real vantrel_watchdog starts the real
// vantrel_launcher, which loads the application engine (with a driver that opens the boost screen on a
// tab, as a user would). A simulated device loss makes the plug-in report, the runner rebuilds the
// engine in place, and the new engine gets back the page and tab the watchdog kept from the first one.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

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
        if (watchdog.state() != QProcess::NotRunning) {
            watchdog.kill();  // first, so that it does not start the runner again
            watchdog.waitForFinished(5000);
        }
        if (runnerPid > 0) ::kill(runnerPid, SIGKILL);
    }

    bool waitFor(const QByteArray& text, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                output += watchdog.readAllStandardError();
                output += watchdog.readAllStandardOutput();
                return output.contains(text);
            },
            ms);
    }

    QTemporaryDir folder;
    QString install;
    QString lossFile;
    QProcess watchdog;
    QByteArray output;
    qint64 runnerPid = 0;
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
    watchdog.start(QDir(install).filePath(QStringLiteral("vantrel_watchdog")), {});
    ASSERT_TRUE(watchdog.waitForStarted(10000));

    ASSERT_TRUE(waitFor("[e2e] engine 1 moved")) << output.constData();
    const int at = output.indexOf("[e2e] engine 1 pid=");
    runnerPid = output.mid(at + 19, output.indexOf(' ', at + 19) - at - 19).toLongLong();
    EXPECT_TRUE(output.contains("engine 1 pid=")) << output.constData();
    EXPECT_TRUE(output.contains("engine 1 pid=")) << output.constData();
    EXPECT_TRUE(output.contains("page=dashboard tab=0 message=\n")) << output.constData();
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
