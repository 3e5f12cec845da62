#pragma once

#include "app/models/app_item.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

struct ProcessResult;

// Starts one library entry: a program, a shortcut, an internet shortcut, a console snap-in or a script.
class LauncherService {
public:
    virtual ~LauncherService() = default;

    // True when the file was started or handed to the shell; false when it does not exist or every way
    // of starting it failed. Never raises.
    QCoro::Task<bool> launchApp(AppItem entry);

    // What a launch did: started, or why not in the user's words ("le fichier est introuvable", "Windows
    // n'a pas pu ouvrir ce fichier", the desktop opener's start failure). When the file itself did not
    // start (Windows' words for the start it refused, or the shell's), that cause comes first and the
    // last way's only beside it, in brackets.
    struct LaunchOutcome {
        bool launched = false;
        QString failure;  // empty when launched
    };
    // launchApp with the cause of a failure. Never raises.
    virtual QCoro::Task<LaunchOutcome> launchAppWithCause(AppItem entry);

    // A Windows program built for the character (console) subsystem: such a program goes through the
    // shell so that it gets a console window. Reads at most 70 bytes; any read problem gives false.
    static bool _isConsoleSubsystemExe(const QString& path);

    // The last way of opening the file when the shell refuses it. On Windows: cmd's start command with an
    // empty title, /D and the folder, then the path; none when the folder or path holds a character cmd
    // would still act on. Elsewhere: xdg-open with the path, run in the folder.
    struct Command {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };
    static std::optional<Command> _shellFallbackCommand(const QString& folder, const QString& path);

    // Why the last way refused the file, in the tool's own words ("xdg-open n'a pas pu l'ouvrir : …");
    // empty when it ended with code 0, the only sign that a program took the file.
    static QString _fallbackRefusal(const QString& program, const ProcessResult& result);
};

}  // namespace vantrel
