// Whole runner processes: the single-instance hand-over, and the real vantrel_launcher's refusal of a
// module without the application's entry, the command line the application gets. On Linux each test
// has its own runtime folder, so its lock and socket are its own. The folders sit directly in /tmp: a
// socket's path has room for about 100 bytes, and a deep TMPDIR must not decide what these tests see.
// On Windows the lock is the machine's one named mutex: these tests run one at a time.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef _WIN32
#include <QChar>
#else
#include <unistd.h>
#endif

#include "native/instance_lock.h"
#include "runner/single_instance.h"

namespace {

QString binFolder() {
    return QCoreApplication::applicationDirPath();
}

class RunnerProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        useRuntimeFolder(runtime.path());
#ifdef _WIN32
        // Bringing the window forward is a matter of the system's own window.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("windows"));
#else
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
        env.insert(QStringLiteral("VANTREL_GPU_LOSS_FILE"), QString());
    }
    void useRuntimeFolder(const QString& path) {
        runtimePath = path;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path);
    }
    // A runtime folder inside ours whose path is exactly `length` bytes long (private, as the
    // session's own is).
    QString runtimeFolderOfLength(int length) {
        const QString path =
            runtime.path() + QLatin1Char('/') + QString(length - runtime.path().size() - 1, QLatin1Char('r'));
        if (path.size() != length || !QDir().mkpath(path)) return {};
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    void TearDown() override {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
#ifndef _WIN32
        // A killed runner leaves its socket behind; one outside the runtime folder (too deep a
        // folder) would outlive the test.
        if (!runtimePath.isEmpty())
            QLocalServer::removeServer(vantrel::runner::SingleInstance::socketPathFor(
                runtimePath, QDir::tempPath() + QStringLiteral("/vantrel-%1").arg(::geteuid())));
#endif
    }

    QProcess& start(const QString& program, const QStringList& args = {}, bool minimize = false,
                    const QString& nativeArguments = {}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = env;
        if (minimize) e.insert(QStringLiteral("RUNNER_TEST_MINIMIZE"), QStringLiteral("1"));
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::SeparateChannels);
#ifdef _WIN32
        // The command line as typed, for the system's own splitting rules to act on.
        if (!nativeArguments.isEmpty()) p->setNativeArguments(nativeArguments);
#else
        Q_UNUSED(nativeArguments);
#endif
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

    QTemporaryDir runtime{QStringLiteral("/tmp/vr-XXXXXX")};
    QString runtimePath;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> processes;
    const QString host = QDir(binFolder()).filePath(QStringLiteral("runner_test_host"));
};

// The runtime folder's length (0: the test's own short one). At 48 bytes a socket named after the
// lock's GUID no longer fits; at 100 no socket file in it fits at all.
class RunnerProcessesInRuntimeFolder : public RunnerProcesses, public ::testing::WithParamInterface<int> {};

TEST_P(RunnerProcessesInRuntimeFolder, SecondRunnerRestoresTheFirstWindowAndEndsWithoutOne) {
    if (GetParam() > 0) {
        const QString folder = runtimeFolderOfLength(GetParam());
        ASSERT_FALSE(folder.isEmpty());
        useRuntimeFolder(folder);
    }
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
    EXPECT_FALSE(first.readAllStandardError().contains("cannot listen")) << "its socket was open";
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Lengths, RunnerProcessesInRuntimeFolder, ::testing::Values(0),
                         [](const auto&) { return std::string("Short"); });
#else
INSTANTIATE_TEST_SUITE_P(Lengths, RunnerProcessesInRuntimeFolder, ::testing::Values(0, 48, 100),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("Short")
                                                    : "Of" + std::to_string(info.param) + "Bytes";
                         });
#endif

TEST_F(RunnerProcesses, SecondRunnerEndsQuietlyWhenTheHolderHasNoWindowToShow) {
    // Someone holds the runner's lock but answers no hand-over (another session's leftover, a runner
    // still starting): the second runner gives up and ends with 0 all the same.
    qputenv("XDG_RUNTIME_DIR", runtimePath.toLocal8Bit());
    auto lock = vantrel::native::InstanceLock::acquire(vantrel::native::kRunnerLockName);
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_NE(lock, nullptr);

    // Nobody will answer: the test need not sit through the whole wait.
    env.insert(QStringLiteral("RUNNER_TEST_HANDOVER_WAIT_MS"), QStringLiteral("500"));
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

TEST_F(RunnerProcesses, EndsAtOnceAfterPoolThreadsThatMatchedPatternsHaveEnded) {
    // As after a benchmark: many pool threads ran pattern matches, then ended (idle). With MinGW's
    // emulated thread-local storage a thread_local destructor of the pattern engine used to run on
    // freed storage as each ended, and the runner's exit then waited forever.
    const QString mark = QDir(runtime.path()).filePath(QStringLiteral("pool.mark"));
    env.insert(QStringLiteral("VANTREL_POOL_EXERCISE_MARK"), mark);
    env.insert(QStringLiteral("RUNNER_TEST_QUIT_WHEN_MARKED"), QStringLiteral("1"));
    // Not this test program's own setting, which the runner would inherit: the runner must turn the
    // JIT off itself, whatever it is given.
    env.insert(QStringLiteral("QT_ENABLE_REGEXP_JIT"), QStringLiteral("1"));
    QProcess& p = start(host);
    QByteArray out;
    ASSERT_TRUE(waitForOutput(p, out, "quitting", 60000)) << out.constData();
    QFile file(mark);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray marked = file.readAll();
    EXPECT_TRUE(marked.startsWith("ended ")) << marked.constData();
    EXPECT_FALSE(marked.startsWith("ended 0 ")) << marked.constData();
    EXPECT_TRUE(marked.contains(" matched 9600")) << "every match ran: " << marked.constData();

    // Already ended, or within a few seconds (waitForFinished is false for an ended process).
    EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(10000))
        << "the runner is stuck in its exit";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// The arguments the host reported on its "arguments" line.
QStringList reportedArguments(const QByteArray& out) {
    const qsizetype at = out.indexOf("arguments ");
    if (at < 0) return {QStringLiteral("<no arguments line>")};
    const QByteArray json = out.mid(at + 10, out.indexOf('\n', at) - at - 10);
    QStringList got;
    for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) got.push_back(v.toString());
    return got;
}

#ifdef _WIN32
TEST_F(RunnerProcesses, TheApplicationGetsTheCommandLineSplitByTheSystemsRulesWithLoneSurrogatesEmptied) {
    // Typed as a Windows user would: quotes, escaped quotes, backslashes before a closing quote, and
    // an argument that holds half of a surrogate pair (no UTF-8 form).
    const QString typed = QStringLiteral(
                              "-reverse -style fusion -platform windows plain \"two words\" \"\" "
                              "caf\u00e9 \"a\\\"b\" C:\\Jeux\\ \"dir\\\\\" ") +
                          QChar(0xD800) + QStringLiteral("x last");
    QProcess& p = start(host, {}, false, typed);
    QByteArray out;
    ASSERT_TRUE(waitForOutput(p, out, "first frame"))
        << out.constData() << p.readAllStandardError().constData();
    const QStringList expected = {QStringLiteral("-reverse"),
                                  QStringLiteral("-style"),
                                  QStringLiteral("fusion"),
                                  QStringLiteral("-platform"),
                                  QStringLiteral("windows"),
                                  QStringLiteral("plain"),
                                  QStringLiteral("two words"),
                                  QString(),
                                  QStringLiteral("caf\u00e9"),
                                  QStringLiteral("a\"b"),
                                  QStringLiteral("C:\\Jeux\\"),
                                  QStringLiteral("dir\\"),
                                  QString(),
                                  QStringLiteral("last")};
    EXPECT_EQ(reportedArguments(out), expected) << out.constData();
}
#else
TEST_F(RunnerProcesses, TheApplicationGetsTheWholeCommandLineWithTextThatIsNotUtf8Emptied) {
    // Through the shell, so that arguments can be bytes that are not UTF-8: a lone 0xFF, and a
    // surrogate's three-byte form.
    const QString script = QStringLiteral(
        "exec \"$0\" -reverse -style fusion -session s1 -platform offscreen -qwindowtitle T "
        "plain 'two words' '' \"$(printf '\\303\\251')\" \"$(printf 'a\\377b')\" "
        "\"$(printf '\\355\\240\\200')\" last");
    QProcess& p = start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, host});
    QByteArray out;
    ASSERT_TRUE(waitForOutput(p, out, "first frame"))
        << out.constData() << p.readAllStandardError().constData();
    const QStringList expected = {QStringLiteral("-reverse"),
                                  QStringLiteral("-style"),
                                  QStringLiteral("fusion"),
                                  QStringLiteral("-session"),
                                  QStringLiteral("s1"),
                                  QStringLiteral("-platform"),
                                  QStringLiteral("offscreen"),
                                  QStringLiteral("-qwindowtitle"),
                                  QStringLiteral("T"),
                                  QStringLiteral("plain"),
                                  QStringLiteral("two words"),
                                  QString(),
                                  QString::fromUtf8("\xC3\xA9"),
                                  QString(),
                                  QString(),
                                  QStringLiteral("last")};
    EXPECT_EQ(reportedArguments(out), expected) << out.constData();
}
#endif

TEST_F(RunnerProcesses, LauncherWithoutAUsableApplicationModuleEndsWithOne) {
#ifdef _WIN32
    const QStringList files{QStringLiteral("vantrel_launcher.exe"),
                            QStringLiteral("display_rescue_plugin.dll")};
#else
    const QStringList files{QStringLiteral("vantrel_launcher")};
#endif
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A copy beside an empty data folder: no module at all (the plug-in the runner links comes along).
    for (const QString& file : files)
        ASSERT_TRUE(QFile::copy(QDir(binFolder()).filePath(file), QDir(folder.path()).filePath(file)));
    const QString copy = QDir(folder.path()).filePath(files.front());
    QDir(folder.path()).mkdir(QStringLiteral("data"));
    QProcess& p = start(copy);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("[GPU_RECOVERY] cannot start the application"));
}

}  // namespace
