#pragma once

// Starting and supervising the runner: CreateProcessW / TerminateProcess on Windows,
// posix_spawn / SIGKILL elsewhere.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "watchdog/process_id.h"

namespace vantrel::watchdog {

// Exit code given to a runner killed for silence.
inline constexpr std::uint32_t kKilledExitCode = 0xE0000001;
// What the system reports for a process that has not ended (Windows' STILL_ACTIVE).
inline constexpr std::uint32_t kStillActiveExitCode = 259;

#ifdef _WIN32
inline constexpr const char* kRunnerFileName = "vantrel_launcher.exe";
#else
inline constexpr const char* kRunnerFileName = "vantrel_launcher";
#endif

// How to start a program: on Windows a full command line (the program quoted first), elsewhere
// an argument vector. Built by the helpers below.
struct LaunchCommand {
    std::filesystem::path program;
#ifdef _WIN32
    std::wstring commandLine;
    std::optional<int> showCommand;  // passed on through the start-up information
#else
    std::vector<std::string> arguments;  // after the program name
#endif
};

// The runner beside the watchdog, with the watchdog's own command-line tail passed on unchanged.
#ifdef _WIN32
LaunchCommand runnerLaunchCommand(const std::filesystem::path& folder, const std::wstring& tail,
                                  std::optional<int> showCommand);
#else
LaunchCommand runnerLaunchCommand(const std::filesystem::path& folder, const std::vector<std::string>& tail);
#endif

// Any program with UTF-8 arguments (quoted for the Windows command line as needed).
LaunchCommand makeLaunchCommand(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments);

class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual ProcessId pid() const = 0;
    // True once the process has ended (waits up to timeout).
    virtual bool waitFor(std::chrono::milliseconds timeout) = 0;
    // Ends the process at once; it then reports exitCode as its exit code.
    virtual void terminate(std::uint32_t exitCode) = 0;
    // The exit code after the end; kStillActiveExitCode while it runs; 0 when it cannot be read.
    // A POSIX process ended by a signal reports 128 + the signal number (a crash is never 0).
    virtual std::uint32_t exitCode() = 0;
};

// Starts the program with the watchdog's environment and folder, inheriting no handles.
// nullptr when it cannot be started.
std::unique_ptr<ChildProcess> startChildProcess(const LaunchCommand& command);

}  // namespace vantrel::watchdog
