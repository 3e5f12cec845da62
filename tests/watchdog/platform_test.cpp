/*
 * Runs the watchdog's platform code against the real operating system: the single-instance lock,
 * the choice of data folder, child processes, and loopback sockets with the lookup of who owns
 * them. Folder tests steer the code through environment variables, which ScopedEnv changes for the
 * whole process and puts back, so they must not run on parallel threads of one process. Process
 * tests start the fake runner with a small script and judge its exit code or its log. Socket tests
 * hold both ends of a connection in this process and use a second one as the outsider. Several
 * groups are compiled for one platform alone, as folder permissions and graphics have no common
 * form.
 */
#include <gtest/gtest.h>

#include <ostream>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "native/flag_files.h"
#include "native/gpu_probe.h"
#include "native/instance_lock.h"
#ifdef _WIN32
#include "native/socket_owner.h"
#endif
#include "watchdog/child_process.h"
#include "watchdog/net.h"
#include "watchdog/restart_notifier.h"
#ifndef _WIN32
#include "native/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#endif
#include "tests/support/listener_sharing.h"
#include "watchdog/user_folders.h"
#include "watchdog_test_support.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Sets (or with std::nullopt removes) an environment variable for the scope of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : _name(std::move(name)) {
        // The old value is copied before set() runs, because the pointer from getenv may go stale
        // once the variable changes. A null pointer leaves _old empty, which makes the destructor
        // remove the variable again.
        if (const char* old = std::getenv(_name.c_str())) _old = old;
        set(value);
    }
    // Objects in one scope are destroyed in reverse order, so even two for the same variable would
    // unwind to the first value.
    ~ScopedEnv() { set(_old); }

private:
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        // Widens char by char, which keeps ASCII text intact, such as the paths in the Windows
        // cases below.
        const std::wstring name(_name.begin(), _name.end());
        const std::wstring wide = value ? std::wstring(value->begin(), value->end()) : std::wstring();
        ::SetEnvironmentVariableW(name.c_str(), value ? wide.c_str() : nullptr);
        // Win32 calls read the process environment, while getenv reads the C runtime's own copy,
        // so both are written. Removal is asked for differently: a null pointer above, an empty
        // string here.
        _putenv_s(_name.c_str(), value ? value->c_str() : "");
#else
        // A set but empty variable and a missing one are kept apart here; the case
        // EmptyLocalAppDataFallsBackToXdg depends on it.
        if (value) {
            ::setenv(_name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(_name.c_str());
        }
#endif
    }

    std::string _name;
    // Empty if the variable did not exist when the object was made.
    std::optional<std::string> _old;
};

// ---- the single-instance lock -----------------------------------------------------------------

std::string uniqueLockName() {
    // Process id plus clock ticks keep the name apart from a running watchdog, from parallel test
    // runs and from earlier tests in this process. "Global\\" is the Windows prefix for objects
    // visible in all sessions.
    return "Global\\Vantrel_Watchdog_Test_" + std::to_string(currentProcessId()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    const std::string name = uniqueLockName();
    auto first = native::InstanceLock::acquire(name);
    ASSERT_NE(first, nullptr);
    // The second attempt comes from the same process and thread, so a lock that lets its own owner
    // in again would not pass.
    EXPECT_EQ(native::InstanceLock::acquire(name), nullptr);
    // A different name is free at the same time. The returned lock is a temporary and is released
    // at the end of this statement.
    EXPECT_NE(native::InstanceLock::acquire(name + "_other"), nullptr);
    // Destroying the object is what gives the name back; there is no separate unlock call.
    first.reset();
    EXPECT_NE(native::InstanceLock::acquire(name), nullptr);
}

#ifndef _WIN32
// Without a session runtime folder the locks live in <TMPDIR>/vantrel-<uid>. Whatever another user
// (or a link) put at that name first must not pass for a running instance, which would keep the
// watchdog from starting at all, nor leave it unguarded: the lock moves to the user's data folder.
struct PlantedCase {
    const char* name;
    // Giving a folder to another user takes root rights; without them the case is skipped, not
    // failed.
    bool needsRoot;
    // Called with a path at which nothing exists yet, and puts the obstacle there before the lock
    // is claimed.
    std::function<void(const fs::path& at)> plant;
};
void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}
class PlantedRuntimeFolder : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedRuntimeFolder, MovesTheLockToTheDataFolderAndSaysWhy) {
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    // Declared first and so destroyed last: the claim is released and the variables are restored
    // before the folder goes away.
    testing::TempDir temp;
    // With a session runtime folder set, the TMPDIR path under test might not be reached at all.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    ScopedEnv data("LOCALAPPDATA", (temp.path() / "local").string());
    // Has to match the name the lock code builds itself from TMPDIR and the effective user id;
    // otherwise the obstacle would stand where nobody looks.
    const fs::path folder = temp.path() / ("vantrel-" + std::to_string(::geteuid()));
    GetParam().plant(folder);

    const std::string name = uniqueLockName();
    const native::InstanceLock::Claim claim = native::InstanceLock::claim(name);
    ASSERT_EQ(claim.outcome, native::InstanceLock::Outcome::Acquired) << claim.error;
    // The claim succeeds, so the move is reported in note and not in error. The note must name
    // both the folder that was refused and the one used instead.
    EXPECT_NE(claim.note.find(folder.string()), std::string::npos) << claim.note;
    const fs::path fallback = temp.path() / "local" / "Vantrel";
    EXPECT_NE(claim.note.find(fallback.string()), std::string::npos) << claim.note;
    // Shows that the lock really lies in the data folder. The check also fails if the folder was
    // never made, since is_empty throws for a missing path.
    EXPECT_FALSE(fs::is_empty(fallback));
    // A second start is held off: the guard still works.
    EXPECT_EQ(native::InstanceLock::claim(name).outcome, native::InstanceLock::Outcome::HeldElsewhere);
}

INSTANTIATE_TEST_SUITE_P(Plants, PlantedRuntimeFolder,
                         ::testing::Values(PlantedCase{"OpenToEveryone", false,
                                                       [](const fs::path& at) {
                                                           // The mode is set in a second step because the one
                                                           // given at creation is cut down by the umask, while
                                                           // chmod applies it exactly.
                                                           fs::create_directory(at);
                                                           ::chmod(at.c_str(), 0777);
                                                       }},
                                           PlantedCase{"ALinkToAFolderOfOurs", false,
                                                       [](const fs::path& at) {
                                                           // The target is owner-only and belongs to this user,
                                                           // so it would pass by itself; the link in front of
                                                           // it is the sole reason for refusal.
                                                           fs::create_directory(at.string() + "-target");
                                                           ::chmod((at.string() + "-target").c_str(), 0700);
                                                           fs::create_directory_symlink(
                                                               at.string() + "-target", at);
                                                       }},
                                           PlantedCase{"AFile", false,
                                                       [](const fs::path& at) { std::ofstream(at) << "x"; }},
                                           PlantedCase{"AFolderOfAnotherUser", true,
                                                       [](const fs::path& at) {
                                                           // The mode is already the accepted 0700, which
                                                           // leaves the owner as the one thing wrong. The case
                                                           // runs as user 0, so 65534 is certain to be someone
                                                           // else.
                                                           fs::create_directory(at);
                                                           ::chmod(at.c_str(), 0700);
                                                           if (::chown(at.c_str(), 65534, 65534) != 0)
                                                               ADD_FAILURE() << "chown";
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateRuntimeFolder, WithTheDataFolderTakenTooTheLockFailsWithBothReasons) {
    testing::TempDir temp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    ScopedEnv data("LOCALAPPDATA", (temp.path() / "local").string());
    const fs::path planted = temp.path() / ("vantrel-" + std::to_string(::geteuid()));
    const fs::path plantedData = temp.path() / "local" / "Vantrel";
    // Both places are made world-writable, which leaves the lock nowhere to go. create_directories
    // is needed because the parent "local" does not exist yet.
    for (const fs::path& at : {planted, plantedData}) {
        fs::create_directories(at);
        ::chmod(at.c_str(), 0777);
    }
    const native::InstanceLock::Claim claim = native::InstanceLock::claim(uniqueLockName());
    // Failed has to stay distinct from HeldElsewhere: the latter would tell the caller that
    // another watchdog is running, when in fact no lock could be made.
    EXPECT_EQ(claim.outcome, native::InstanceLock::Outcome::Failed);
    EXPECT_EQ(claim.lock, nullptr);
    EXPECT_NE(claim.error.find(planted.string()), std::string::npos) << claim.error;
    EXPECT_NE(claim.error.find(plantedData.string()), std::string::npos) << claim.error;
    EXPECT_TRUE(fs::is_empty(plantedData)) << "nothing of ours goes into a folder others can write";
}

TEST(PrivateRuntimeFolder, IsMadeOwnerOnlyAndAnUnsafeSessionFolderIsPassedOver) {
    testing::TempDir temp;
    // Mode 0755 lets other users enter, though not write, and that is enough for the session
    // folder to be passed over in favour of TMPDIR.
    const fs::path loose = temp.path() / "runtime";
    fs::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    ScopedEnv runtime("XDG_RUNTIME_DIR", loose.string());
    ScopedEnv tmpdir("TMPDIR", temp.path().string());

    const std::string name = uniqueLockName();
    const native::InstanceLock::Claim first = native::InstanceLock::claim(name);
    ASSERT_EQ(first.outcome, native::InstanceLock::Outcome::Acquired) << first.error;
    const fs::path folder = temp.path() / ("vantrel-" + std::to_string(::geteuid()));
    struct stat st {};
    // lstat does not follow links, so a link at that name would be examined itself and not its
    // target.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    // The mask 07777 strips the file type but keeps the set-id and sticky bits, so the mode must
    // be exactly 0700 with none of them set.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::is_empty(loose)) << "nothing goes into a session folder others can enter";
    EXPECT_EQ(native::InstanceLock::claim(name).outcome, native::InstanceLock::Outcome::HeldElsewhere);
}
#endif

// ---- LOCALAPPDATA and the flag file --------------------------------------------------------------

struct FlagPathCase {
    const char* name;
    // In these fields an empty optional means the variable is removed, while "" means it is set to
    // nothing.
    std::optional<std::string> localAppData;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::optional<std::string> expectedBase;  // none: no flag path at all
};

void PrintTo(const FlagPathCase& c, std::ostream* os) {
    *os << c.name;
}

class FlagPathTest : public ::testing::TestWithParam<FlagPathCase> {};

TEST_P(FlagPathTest, FollowsTheSharedFolderRules) {
    const FlagPathCase& c = GetParam();
    ScopedEnv local("LOCALAPPDATA", c.localAppData);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    ScopedEnv home("HOME", c.home);
    // Read while the three ScopedEnv objects are alive; the folder is worked out from the
    // environment at the time of the call.
    const auto path = native::flagFolder();
    if (!c.expectedBase) {
        // The streamed text is evaluated just when the expectation fails, that is when path holds
        // a value, so the dereference never meets an empty optional.
        EXPECT_FALSE(path.has_value()) << path->string();
        return;
    }
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, fs::path(*c.expectedBase) / "Vantrel");
}

#ifdef _WIN32
const std::string kRoot = "C:\\Users\\u\\AppData\\Local";
const std::string kLongest = "C:\\" + std::string(256, 'a');  // 259 characters
// XDG_DATA_HOME plays no part on Windows: with LOCALAPPDATA unset there is no folder, although the
// other variable is given. The length limit is tested on both sides, 259 characters accepted and
// 260 refused.
INSTANTIATE_TEST_SUITE_P(
    Windows, FlagPathTest,
    ::testing::Values(FlagPathCase{"Set", kRoot, std::nullopt, std::nullopt, kRoot},
                      FlagPathCase{"Unset", std::nullopt, "C:\\xdg", std::nullopt, std::nullopt},
                      FlagPathCase{"LongestAccepted", kLongest, std::nullopt, std::nullopt, kLongest},
                      FlagPathCase{"TooLong", kLongest + "b", std::nullopt, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
#else
const std::string kLongest = "/" + std::string(258, 'a');  // 259 characters
// The order is LOCALAPPDATA, XDG_DATA_HOME, then .local/share below HOME. An empty LOCALAPPDATA
// moves on to the next source, but one that is too long does not: with 260 characters the result
// is no folder at all, even though /x and /h are available.
INSTANTIATE_TEST_SUITE_P(
    Posix, FlagPathTest,
    ::testing::Values(FlagPathCase{"LocalAppDataFirst", "/l", "/x", "/h", "/l"},
                      FlagPathCase{"EmptyLocalAppDataFallsBackToXdg", "", "/x", "/h", "/x"},
                      FlagPathCase{"XdgDataHome", std::nullopt, "/x", "/h", "/x"},
                      FlagPathCase{"HomeLocalShare", std::nullopt, std::nullopt, "/h", "/h/.local/share"},
                      FlagPathCase{"NothingKnown", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                      FlagPathCase{"LongestAccepted", kLongest, std::nullopt, "/h", kLongest},
                      FlagPathCase{"TooLong", kLongest + "b", "/x", "/h", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// ---- child processes -------------------------------------------------------------------------------

#ifdef _WIN32
constexpr std::uint32_t kCrashExitCode = 0xC0000005;
#else
// A program ended by a signal is reported the way shells do it, as 128 plus the signal number,
// here 139.
constexpr std::uint32_t kCrashExitCode = 128 + 11;  // SIGSEGV
#endif

struct ExitCase {
    const char* name;
    // Instruction for the fake runner, passed after --run, that tells it how to end.
    std::string script;
    std::uint32_t expected;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class ChildExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ChildExitTest, ReportsHowTheProgramEnded) {
    auto child =
        startChildProcess(makeLaunchCommand(testing::fakeRunnerPath(), {"--run", GetParam().script}));
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->pid(), 0u);
    // Must hold before the exit code is read, since a child still running reports
    // kStillActiveExitCode instead. The limit turns a hung program into a failure, where an
    // endless wait would block the whole run.
    ASSERT_TRUE(child->waitFor(10s));
    EXPECT_EQ(child->exitCode(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, ChildExitTest,
                         ::testing::Values(ExitCase{"Zero", "exit:0", 0}, ExitCase{"NonZero", "exit:7", 7},
                                           ExitCase{"Crash", "crash", kCrashExitCode}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, TerminatedProgramReportsTheGivenCode) {
    auto child = startChildProcess(makeLaunchCommand(testing::fakeRunnerPath(), {"--run", "hang"}));
    ASSERT_NE(child, nullptr);
    // A short wait that must time out, which shows the child is really running before its exit
    // code is queried.
    EXPECT_FALSE(child->waitFor(50ms));
    EXPECT_EQ(child->exitCode(), kStillActiveExitCode);
    // The code passed here must come back from exitCode() on both platforms, whatever way the
    // system uses to end the process. The end may take a moment, hence the wait before the code is
    // read.
    child->terminate(kKilledExitCode);
    ASSERT_TRUE(child->waitFor(3s));
    EXPECT_EQ(child->exitCode(), kKilledExitCode);
}

TEST(ChildProcess, MissingProgramCannotStart) {
    // A failed start has to show as a null pointer at once, not as a child that starts and then
    // exits with an error.
    EXPECT_EQ(startChildProcess(makeLaunchCommand(testing::binaryFolder() / "no_such_program", {})), nullptr);
}

TEST(ChildProcess, ArgumentsArriveUnchanged) {
    testing::TempDir dir;
    const fs::path log = dir.path() / "log";
    // Each entry breaks a different quoting mistake: a space splits the argument, an inner quote
    // ends it early, a trailing backslash would escape the closing quote on a Windows command
    // line, an empty one vanishes, and the last is not ASCII.
    const std::vector<std::string> tricky{"plain",      "with space", "quote\"inside",
                                          "trailing\\", "",           "r\xC3\xA9"};
    std::vector<std::string> args{"--log", log.string()};
    args.insert(args.end(), tricky.begin(), tricky.end());
    auto child = startChildProcess(makeLaunchCommand(testing::fakeRunnerPath(), args));
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->waitFor(10s));
    const auto starts = testing::linesStartingWith(log, "start ");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].substr(starts[0].find(" args=")),
              " args=--log|" + log.string() + "|plain|with space|quote\"inside|trailing\\||r\xC3\xA9");
}

TEST(RunnerLaunchCommand, RunnerBesideTheWatchdogWithItsTail) {
    const fs::path folder = testing::binaryFolder();
#ifdef _WIN32
    // On Windows the tail is raw command-line text and is passed on untouched, with its double
    // space and its quotes; splitting and rejoining it could change both.
    const LaunchCommand command = runnerLaunchCommand(folder, L"--minimized  \"a b\"", SW_SHOWMINIMIZED);
    EXPECT_EQ(command.program, folder / "vantrel_launcher.exe");
    EXPECT_EQ(command.commandLine,
              L"\"" + (folder / "vantrel_launcher.exe").wstring() + L"\" --minimized  \"a b\"");
    EXPECT_EQ(command.showCommand, SW_SHOWMINIMIZED);
    // With an empty tail the command line ends at the closing quote, without a trailing space.
    EXPECT_EQ(runnerLaunchCommand(folder, L"", SW_SHOWNORMAL).commandLine,
              L"\"" + (folder / "vantrel_launcher.exe").wstring() + L"\"");
#else
    // Here the arguments are already separate strings, so "a b" stays one argument and needs no
    // quoting.
    const LaunchCommand command = runnerLaunchCommand(folder, {"--minimized", "a b"});
    EXPECT_EQ(command.program, folder / "vantrel_launcher");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"--minimized", "a b"}));
#endif
}

// ---- who holds a connection ----------------------------------------------------------------------

TEST(PeerCheck, NamesTheProcessHoldingTheClientEnd) {
    // Comes before the sockets so that it outlives them; on Windows no socket call works without
    // the library being started.
    net::SocketLibrary library;
    auto listener = net::listenLoopback(0, 1);
    ASSERT_TRUE(listener.has_value());
    // Port 0 let the system choose a free port, so the real number is read back from the listener.
    // Connecting before accept() works on one thread because the system completes the connection
    // in the listener's queue.
    auto client = net::connectLoopback(net::portOf(*net::localEndpoint(*listener)));
    ASSERT_TRUE(client.has_value());
    net::Endpoint peer;
    auto accepted = net::acceptConnection(*listener, peer);
    ASSERT_TRUE(accepted.has_value());
    // Some systems only know the owner once it has used its socket.
    ASSERT_TRUE(net::sendAll(*client, "x"));
    char byte = 0;
    ASSERT_EQ(net::receiveSome(*accepted, &byte, 1), 1);
    const net::Endpoint local = *net::localEndpoint(*accepted);

    // A second live process, so that Stranger is the answer for a real process id and not for an
    // invented one.
    testing::OtherProcess other;
    ASSERT_NE(other.pid(), 0u);
    // The arguments are seen from the server: first the client's end, then its own. The client
    // socket was opened by this process, so its own id gives Runner, while the other id gives
    // Stranger for the same connection.
    EXPECT_EQ(net::checkPeer(peer, local, currentProcessId()), net::PeerVerdict::Runner);
    EXPECT_EQ(net::checkPeer(peer, local, other.pid()), net::PeerVerdict::Stranger);
    // The server's own end is not a client end.
    EXPECT_NE(net::checkPeer(local, peer, other.pid()), net::PeerVerdict::Runner);
}

// The link's port is the watchdog's alone: a listener that joined it would take part of the
// application's connections, and another program's link would answer this one's application.
class LinkListener : public ::testing::TestWithParam<::vantrel::testing::SharingOptions> {};

TEST_P(LinkListener, SharesItsPortWithNoOtherListener) {
    net::SocketLibrary library;
    auto listener = net::listenLoopback(0, 1);
    ASSERT_TRUE(listener.has_value());
    const std::uint16_t port = net::portOf(*net::localEndpoint(*listener));
    // The helper tries to open a second listener on the port with the socket options of this case,
    // while the first is still open.
    EXPECT_FALSE(::vantrel::testing::anotherListenerJoins(port, GetParam()));
    // The watchdog's own function is refused as well, so a second link cannot settle on a port
    // already in use.
    EXPECT_FALSE(net::listenLoopback(port, 1).has_value());
}

// The option sets come from the shared support header, so a set added there is tested here without
// a change.
INSTANTIATE_TEST_SUITE_P(Options, LinkListener, ::testing::ValuesIn(::vantrel::testing::sharingOptions()),
                         [](const auto& info) { return std::string(info.param.name); });

#ifdef _WIN32
TEST(PeerCheck, TheLinksListenerIsNamedAsThisProcessFromItsStart) {
    // The application checks who holds the watchdog's end before it sends a byte, and the watchdog
    // reads only after that: the table must name this process from the listen on. Wine named no
    // listener and no accepted connection there, so the application never trusted its watchdog.
    net::SocketLibrary library;
    auto listener = net::listenLoopback(0, 1);
    ASSERT_TRUE(listener.has_value());
    const net::Endpoint local = *net::localEndpoint(*listener);
    // Asked before any client connects, so the answer rests on the listening socket alone.
    const auto owners = native::tcpLoopbackListenerOwners(local.port);
    ASSERT_TRUE(owners.has_value()) << "the TCP tables cannot be read";
    // Compares the whole list: a missing owner fails, and so does a second one. The cast gives the
    // element the list's type, as DWORD is an unsigned long.
    EXPECT_EQ(*owners, std::vector<std::uint32_t>{static_cast<std::uint32_t>(::GetCurrentProcessId())});
}
#endif

#ifdef _WIN32
// ---- Windows only: the graphics device and the balloon's window ------------------------------------

TEST(WindowsDesktop, GraphicsDeviceAnswers) {
    // Uses the machine's real graphics device, so the result depends on where the test runs.
    EXPECT_TRUE(native::probeGpuReady());
}

TEST(WindowsDesktop, BalloonWindowIsCreatedAndShowingReturns) {
    RestartNotifier notifier;
    // Checked first, because showing a balloon without a window would prove nothing.
    ASSERT_TRUE(notifier.available());
    // No expectation follows: the test passes when the call returns and the notifier is then
    // destroyed without hanging.
    notifier.showRestartBalloon(kRestartBalloonTitle, restartBalloonText(RestartCause::Crash));
}
#endif

}  // namespace
}  // namespace vantrel::watchdog
