// The single-instance hand-over inside one process: the first runner's side listens on the event
// loop, a second runner's side asks from a thread of its own (its waits block). On Linux every case
// gets a runtime folder directly in /tmp, then deeper ones: the socket's path has room for 107 bytes
// only. On Windows the lock is a named mutex and the socket a named pipe, whatever the folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "runner/runner_log.h"
#include "runner/single_instance.h"

namespace vantrel::runner::testing {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        _hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        _previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        _previousSink = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        setLogSink(_previousSink);
        if (_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", _previousRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // A private folder inside root whose path is exactly `length` bytes (root itself for 0).
    QString folderOfLength(int length) const {
        if (length == 0) return root.path();
        const QString path =
            root.path() + QLatin1Char('/') + QString(length - root.path().size() - 1, QLatin1Char('r'));
        if (path.size() != length || !QDir().mkpath(path)) return {};
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // A second runner, from a thread of its own, asks `first` to show its window and is answered; the
    // lock stays with the first.
    void expectHandOverTo(SingleInstance& first) {
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        auto answered =
            std::async(std::launch::async, [] { return SingleInstance::askRunningInstanceToShow(10s); });
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return answered.wait_for(0s) == std::future_status::ready; }, 20000));
        EXPECT_TRUE(answered.get()) << "socket " << SingleInstance::serverName().toStdString();
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(SingleInstance::acquire(), nullptr) << "the lock stays with the first";
    }

    QTemporaryDir root{QStringLiteral("/tmp/vr-XXXXXX")};
    std::vector<std::string> lines;

private:
    bool _hadRuntime = false;
    QByteArray _previousRuntime;
    LogSink _previousSink;
};

class SingleInstanceInRuntimeFolder : public SingleInstanceTest, public ::testing::WithParamInterface<int> {};

TEST_P(SingleInstanceInRuntimeFolder, ASecondRunnerReachesTheFirstAndIsAnswered) {
    const QString folder = folderOfLength(GetParam());
    ASSERT_FALSE(folder.isEmpty());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));

    auto first = SingleInstance::acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->listening());
    EXPECT_TRUE(lines.empty()) << lines.front();
#ifndef _WIN32
    EXPECT_LE(QFile::encodeName(SingleInstance::serverName()).size(), SingleInstance::kMaxSocketPathBytes);
#endif
    expectHandOverTo(*first);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Lengths, SingleInstanceInRuntimeFolder, ::testing::Values(0),
                         [](const auto&) { return std::string("Short"); });
#else
// 48: a socket named after the lock's GUID no longer fits beside it; 100: no socket file fits.
INSTANTIATE_TEST_SUITE_P(Lengths, SingleInstanceInRuntimeFolder, ::testing::Values(0, 48, 100),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Short")
                                                    : "Of" + std::to_string(info.param) + "Bytes";
                         });

TEST_F(SingleInstanceTest, RuntimeFoldersTooDeepForASocketStillGetOneEach) {
    // Two sessions (or two test runs) with deep runtime folders must not answer for each other.
    const QString a = folderOfLength(100);
    const QString b = a.left(a.size() - 1) + QLatin1Char('s');
    ASSERT_TRUE(QDir().mkpath(b));
    const QString temp = QStringLiteral("/tmp/vantrel-%1").arg(::geteuid());
    const QString socketA = SingleInstance::socketPathFor(a, temp);
    const QString socketB = SingleInstance::socketPathFor(b, temp);
    EXPECT_NE(socketA, socketB);
    for (const QString& s : {socketA, socketB}) {
        EXPECT_LE(QFile::encodeName(s).size(), SingleInstance::kMaxSocketPathBytes) << s.toStdString();
        EXPECT_TRUE(s.startsWith(temp + QLatin1Char('/'))) << s.toStdString();
    }
}

// Without a session runtime folder, lock and socket live in <TMPDIR>/vantrel-<uid>. Something another
// user put there first is no sign of a running runner, and must not leave this one unguarded: lock and
// socket move to the user's data folder, and the log says why.
class PlantedRuntimeFolderTest : public SingleInstanceTest {
protected:
    void SetUp() override {
        SingleInstanceTest::SetUp();
        qunsetenv("XDG_RUNTIME_DIR");
        for (const char* name : {"TMPDIR", "LOCALAPPDATA"}) {
            if (qEnvironmentVariableIsSet(name)) _previous[name] = qgetenv(name);
        }
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        qputenv("LOCALAPPDATA", QFile::encodeName(root.path() + QStringLiteral("/local")));
        ASSERT_TRUE(QDir().mkpath(planted));
        QFile::setPermissions(planted, QFileDevice::Permissions(0x7777));  // open to everyone
    }
    void TearDown() override {
        for (const char* name : {"TMPDIR", "LOCALAPPDATA"}) {
            if (_previous.count(name))
                qputenv(name, _previous[name]);
            else
                qunsetenv(name);
        }
        SingleInstanceTest::TearDown();
    }

    const QString planted = root.path() + QStringLiteral("/vantrel-%1").arg(::geteuid());
    const QString dataFolder = root.path() + QStringLiteral("/local/Vantrel");

private:
    std::map<std::string, QByteArray> _previous;
};

TEST_F(PlantedRuntimeFolderTest, TheGuardMovesToTheDataFolderAndStillHoldsOffASecondRunner) {
    auto first = SingleInstance::acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holdsLock());
    EXPECT_TRUE(first->listening());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(planted.toStdString()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(dataFolder.toStdString()), std::string::npos) << lines[0];
    EXPECT_TRUE(QDir(planted).isEmpty()) << "nothing of ours goes into it";
    expectHandOverTo(*first);
}

TEST_F(PlantedRuntimeFolderTest, WithTheDataFolderTakenTooTheRunnerRunsUnguardedAndSaysWhy) {
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    QFile::setPermissions(dataFolder, QFileDevice::Permissions(0x7777));
    auto instance = SingleInstance::acquire();
    ASSERT_NE(instance, nullptr) << "not taken for another runner";
    EXPECT_FALSE(instance->holdsLock());
    EXPECT_FALSE(instance->listening());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[GPU_RECOVERY] cannot open the instance lock: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(planted.toStdString()), std::string::npos) << lines[0];
    EXPECT_TRUE(QDir(planted).isEmpty()) << "nothing of ours goes into it";
    EXPECT_TRUE(QDir(dataFolder).isEmpty());
}

TEST_F(SingleInstanceTest, ASocketThatCannotBeOpenedIsLoggedAndTheRunnerKeepsItsLock) {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()));
    // Something that is not a socket, and cannot be removed as one, sits where the socket goes.
    const QString name = SingleInstance::serverName();
    ASSERT_TRUE(QDir().mkpath(QDir(name).filePath(QStringLiteral("in-the-way"))));

    auto first = SingleInstance::acquire();
    ASSERT_NE(first, nullptr) << "the lock is what makes a runner the first";
    EXPECT_FALSE(first->listening());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[GPU_RECOVERY] cannot listen on " + QFile::encodeName(name).toStdString(), 0),
              0u)
        << lines[0];
    EXPECT_EQ(SingleInstance::acquire(), nullptr) << "a second runner still finds the lock taken";
}

#endif

}  // namespace
}  // namespace vantrel::runner::testing
