/*
 * Starts a program with posix_spawn and wraps its pid in an object that waits for it, kills it and
 * reports how it ended. Waiting, killing and reading the exit code all go through one non-blocking
 * waitpid step, which stores the status the first time the end is seen. That step comes first each
 * time because the kernel hands out a child's status once and may then reuse the pid.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "watchdog/child_process.h"

extern char** environ;

namespace vantrel::watchdog {
namespace {

class PosixChild final : public ChildProcess {
public:
    // If the system call fails, _pidfd is negative and waitFor falls back to short sleeps.
    explicit PosixChild(pid_t pid) : _pid(pid) {
#ifdef SYS_pidfd_open
        // A pidfd lets waitFor sleep in poll() instead of polling waitpid().
        _pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    }

    ~PosixChild() override {
        // Collects a child that has already ended, so no zombie stays behind; a running one is
        // neither waited for nor killed.
        if (!_reaped) ::waitpid(_pid, &_status, WNOHANG);
        if (_pidfd >= 0) ::close(_pidfd);
    }

    ProcessId pid() const override {
        return static_cast<ProcessId>(_pid);
    }

    bool waitFor(std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Checked before the clock, so a zero timeout still notices a child that has ended.
            if (_reap()) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (_pidfd >= 0) {
                // The result of poll is ignored: after a wake-up, a timeout or an interruption the
                // loop asks _reap again.
                pollfd fd{_pidfd, POLLIN, 0};
                ::poll(&fd, 1, static_cast<int>(left.count()));
            } else {
                std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
            }
        }
    }

    void terminate(std::uint32_t exitCode) override {
        // Once reaped, the pid may belong to another process, so no signal may be sent to it.
        if (_reap()) return;
        // A death by signal carries no exit code, so the requested one is kept here for exitCode
        // to return.
        _killCode = exitCode;
        ::kill(_pid, SIGKILL);
    }

    std::uint32_t exitCode() override {
        if (!_reap()) return kStillActiveExitCode;
        if (WIFEXITED(_status)) return static_cast<std::uint32_t>(WEXITSTATUS(_status));
        if (WIFSIGNALED(_status)) {
            // The requested code counts only if SIGKILL really ended the child; one that exited
            // just before the signal keeps its own code.
            if (_killCode && WTERMSIG(_status) == SIGKILL) return *_killCode;
            // For example, SIGSEGV (11) gives 139.
            return 128u + static_cast<std::uint32_t>(WTERMSIG(_status));
        }
        return 0;
    }

private:
    bool _reap() {
        if (_reaped) return true;
        pid_t r = 0;
        do {
            r = ::waitpid(_pid, &_status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == _pid) {
            _reaped = true;
        } else if (r < 0) {
            // Not our child any more (reaped elsewhere): its end is known, its code is not.
            _reaped = true;
            // A zero status decodes as a normal exit with code 0.
            _status = 0;
        }
        return _reaped;
    }

    pid_t _pid;
    int _pidfd = -1;
    int _status = 0;
    bool _reaped = false;
    std::optional<std::uint32_t> _killCode;
};

}  // namespace

LaunchCommand runnerLaunchCommand(const std::filesystem::path& folder, const std::vector<std::string>& tail) {
    return LaunchCommand{folder / kRunnerFileName, tail};
}

LaunchCommand makeLaunchCommand(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments) {
    return LaunchCommand{program, arguments};
}

std::unique_ptr<ChildProcess> startChildProcess(const LaunchCommand& command) {
    const std::string program = command.program.string();
    std::vector<char*> argv;
    // Two extra slots: the program name in front and the null pointer that ends the list.
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : command.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child starts with default signal handling whatever the watchdog ignores.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be put back to its default
    // explicitly.
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int result = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (result != 0) return nullptr;
    return std::make_unique<PosixChild>(pid);
}

}  // namespace vantrel::watchdog
