// Whole runner processes: the single-instance hand-over, and the real vantrel_launcher's refusal of a
// module without the application's entry. Each test has its own runtime folder, so its lock and socket
// are its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "watchdog/instance_lock.h"

namespace {

QString binFolder() {
    return QCoreApplication::applicationDirPath();
}

class RunnerProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTREL_GPU_LOSS_FILE"), QString());
    }
    void TearDown() override {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess& start(const QString& program, const QStringList& args = {}, bool minimize = false) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        if (minimize) e.insert(QStringLiteral("RUNNER_TEST_MINIMIZE"), QStringLiteral("1"));
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start(program, args);
        processes.push_back(std::move(p));
        return *processes.back();
    }

    static bool waitForOutput(QProcess& p, QByteArray& seen, const QByteArray& text, int ms = 15000) {
        return QTest::qWaitFor(
            [&] {
                seen += p.readAllStandardOutput();
                return seen.contains(text);
            },
            ms);
    }

    QTemporaryDir runtime;
    QProcessEnvironment env;
    std::vector<std::unique_ptr<QProcess>> processes;
    const QString host = QDir(binFolder()).filePath(QStringLiteral("runner_test_host"));
};

TEST_F(RunnerProcesses, SecondRunnerRestoresTheFirstWindowAndEndsWithoutOne) {
    QProcess& first = start(host, {}, /*minimize=*/true);
    QByteArray firstOut;
    ASSERT_TRUE(waitForOutput(first, firstOut, "first frame")) << firstOut.constData();

    QProcess& second = start(host);
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("engine")) << "the second runner builds nothing";

    ASSERT_TRUE(waitForOutput(first, firstOut, "front ")) << firstOut.constData();
    EXPECT_TRUE(firstOut.contains("front minimized=0 visible=1")) << firstOut.constData();
    EXPECT_EQ(first.state(), QProcess::Running) << "the first runner goes on";
}

TEST_F(RunnerProcesses, SecondRunnerEndsQuietlyWhenTheHolderHasNoWindowToShow) {
    // Someone holds the runner's lock but answers no hand-over (another session's leftover, a runner
    // still starting): the second runner gives up and ends with 0 all the same.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    auto lock = vantrel::watchdog::InstanceLock::acquire(vantrel::watchdog::kRunnerLockName);
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_NE(lock, nullptr);

    QProcess& second = start(host);
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("engine"));
}

TEST_F(RunnerProcesses, ARunnerThatEndedLeavesTheWayFreeForTheNextOne) {
    QProcess& first = start(host);
    QByteArray out;
    ASSERT_TRUE(waitForOutput(first, out, "first frame"));
    first.kill();  // a crash: lock and socket are left behind as they were
    first.waitForFinished(5000);

    QProcess& next = start(host);
    QByteArray nextOut;
    EXPECT_TRUE(waitForOutput(next, nextOut, "first frame")) << nextOut.constData();
}

TEST_F(RunnerProcesses, LauncherWithoutAUsableApplicationModuleEndsWithOne) {
    const QString launcher = QDir(binFolder()).filePath(QStringLiteral("vantrel_launcher"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A copy beside an empty data folder: no module at all.
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("vantrel_launcher"));
    ASSERT_TRUE(QFile::copy(launcher, copy));
    QDir(folder.path()).mkdir(QStringLiteral("data"));
    QProcess& p = start(copy);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("[GPU_RECOVERY] cannot start the application"));
}

}  // namespace
