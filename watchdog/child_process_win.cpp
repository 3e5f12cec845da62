/*
 * Builds Windows command lines and starts programs from them with CreateProcessW. A Windows
 * process receives one string rather than an argument vector, so arguments are quoted to survive
 * the C runtime's split. The process handle then passes to a WinChild, which waits on it,
 * terminates through it and closes it at the end.
 */
#include <windows.h>

#include "native/win32_text.h"
#include "watchdog/child_process.h"

namespace vantrel::watchdog {
namespace {

// Quotes one argument so that the C runtime's command-line split gives it back unchanged.
std::wstring quoteArgument(const std::wstring& argument) {
    // An empty argument must become a pair of quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        // Backslashes are only counted here, since their meaning depends on whether a quote
        // follows.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Before a quote each backslash is doubled and one more escapes the quote: one
            // backslash and a quote become three backslashes and a quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // The closing quote comes next, so trailing backslashes are doubled too; otherwise the last
    // one would escape it and the argument would run on.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// Owns the process handle. While it is open, Windows does not give the pid to another process.
class WinChild final : public ChildProcess {
public:
    WinChild(HANDLE process, DWORD pid) : _process(process), _pid(pid) {}
    ~WinChild() override { ::CloseHandle(_process); }

    ProcessId pid() const override { return static_cast<ProcessId>(_pid); }

    bool waitFor(std::chrono::milliseconds timeout) override {
        return ::WaitForSingleObject(_process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    }

    // TerminateProcess only starts the end and returns, so waitFor is what confirms it.
    void terminate(std::uint32_t exitCode) override { ::TerminateProcess(_process, exitCode); }

    std::uint32_t exitCode() override {
        DWORD code = 0;
        if (!::GetExitCodeProcess(_process, &code)) return 0;
        // While the process runs, Windows itself supplies 259 here, the value of
        // kStillActiveExitCode.
        return code;
    }

private:
    HANDLE _process;
    DWORD _pid;
};

}  // namespace

LaunchCommand runnerLaunchCommand(const std::filesystem::path& folder, const std::wstring& tail,
                                  std::optional<int> showCommand) {
    LaunchCommand command;
    command.program = folder / kRunnerFileName;
    command.commandLine = L"\"" + command.program.wstring() + L"\"";
    // The tail is already command-line text; quoting it again would turn several arguments into
    // one.
    if (!tail.empty()) command.commandLine += L" " + tail;
    command.showCommand = showCommand;
    return command;
}

LaunchCommand makeLaunchCommand(const std::filesystem::path& program,
                                const std::vector<std::string>& arguments) {
    LaunchCommand command;
    command.program = program;
    // The program needs no escaping inside its quotes, because a Windows file name cannot contain
    // a quote.
    command.commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : arguments)
        command.commandLine += L" " + quoteArgument(native::widen(argument));
    return command;
}

std::unique_ptr<ChildProcess> startChildProcess(const LaunchCommand& command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (command.showCommand) {
        // Without this flag Windows ignores wShowWindow.
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(*command.showCommand);
    }
    PROCESS_INFORMATION info{};
    std::wstring commandLine = command.commandLine;  // CreateProcessW may write into it
    // The program is named explicitly as well, so the system never searches for it.
    const std::wstring program = command.program.wstring();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    return std::make_unique<WinChild>(info.hProcess, info.dwProcessId);
}

}  // namespace vantrel::watchdog
