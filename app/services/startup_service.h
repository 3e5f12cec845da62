#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

// Starts the running program (the runner) when the user logs on. On Windows: the scheduled task
// "Vantrel Launcher" (highest privileges); older versions used a Run value, which every switch
// removes. On Linux: an XDG autostart entry. All operations report failure as false, never raise.
class StartupService {
public:
    // True once the change is read back from the system: the task listed after enable; after disable,
    // the task gone and the old Run value too.
    static QCoro::Task<bool> enable();
    static QCoro::Task<bool> disable();
    // Whether the program starts at logon (the task, or the old Run value): none when the system's
    // answer could not be read (a tool that could not start or said nothing it could be read from),
    // which a switch shows as unknown.
    static QCoro::Task<std::optional<bool>> readEnabled();
    // readEnabled under its first name. An unread state stays none: shown as off, a switch would offer
    // to turn on what may well be on.
    static QCoro::Task<std::optional<bool>> isEnabled();
    // Start-up: moves a legacy Run value over to the logon task. Errors are swallowed.
    static QCoro::Task<> migrateLegacyAutostart();
    // Why the last enable or disable did not happen, in the words of the tool or the system ("schtasks :
    // ERREUR : Accès refusé"); empty after a change that succeeded or where the backend knows none.
    static QString lastFailure();
    // Why the last reading gave none, in the words of the tool or the system ("schtasks : ERROR: Access
    // is denied"); empty after a reading that gave a state or where the backend knows none.
    static QString lastReadFailure();

    // One way of starting at logon.
    class Backend {
    public:
        virtual ~Backend() = default;
        virtual QCoro::Task<bool> enable() = 0;
        virtual QCoro::Task<bool> disable() = 0;
        virtual QCoro::Task<std::optional<bool>> readEnabled() = 0;
        QCoro::Task<std::optional<bool>> isEnabled();
        virtual QCoro::Task<> migrateLegacyAutostart() = 0;
        // See StartupService::lastFailure.
        virtual QString failure() const { return {}; }
        // See StartupService::lastReadFailure.
        virtual QString readFailure() const { return {}; }
    };
    // The backend in use: the installed one, else the platform's own for the running program.
    // Installing nullptr restores the platform's own. Not owned.
    static void installBackend(Backend* backend);
    static Backend& backend();

    static QString runningProgramPath();
};

inline constexpr char kLogonTaskName[] = "Vantrel Launcher";
inline constexpr char kLegacyRunKey[] = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kLegacyRunValue[] = "vantrel_launcher";

// The Windows logon task, through schtasks, and the legacy Run value, through reg. Built on every
// platform (it only starts programs) so the command lines are tested everywhere.
//
// A state comes from what the tools print, never from an exit code alone: a stand-in schtasks (Wine's)
// answers 0 to a query of any name, and a task is there only when the query lists it by its name.
class ScheduledTaskAutostart final : public StartupService::Backend {
public:
    explicit ScheduledTaskAutostart(QString programPath);
    // The old Run value goes only once the task is read back: a task Windows refused (its highest
    // privileges need an administrator) leaves the start-up the user had.
    QCoro::Task<bool> enable() override;
    // True only when neither the task nor the old Run value is there afterwards: a Run value whose
    // removal was refused still starts the program. A delete schtasks refused is false at once.
    QCoro::Task<bool> disable() override;
    // Either way of starting at logon there: true. The task listed under its name (exit code 0), or the
    // old value listed by reg. Both known absent: false, only on schtasks' "no such task" and reg's "not
    // found" as their text says it (tool_not_found.h): their exit code 1 is also "access is denied".
    // Anything else, an exit code 0 that lists nothing included: none.
    QCoro::Task<std::optional<bool>> readEnabled() override;
    // Registers the task only when it is known to be absent and reg lists the old value by its name.
    QCoro::Task<> migrateLegacyAutostart() override;

    // The query's CSV lines name the task (its first field, "\Vantrel Launcher").
    static bool _listsTask(const QString& output);
    // reg query's lines show the value (its name, then a REG_ type).
    static bool _listsLegacyValue(const QString& output);
    QString failure() const override { return _failure; }
    // What made the last readEnabled none: the unread query's words, each tool's when both were unread.
    QString readFailure() const override { return _readFailure; }

private:
    // Empty when reg removed the value, else its words (an absent value is also refused).
    QCoro::Task<QString> removeLegacyValue();
    // Each leaves the tool's words in `why` when it gives none.
    QCoro::Task<std::optional<bool>> readTask(QString* why = nullptr);
    QCoro::Task<std::optional<bool>> readLegacyValue(QString* why = nullptr);
    QString _programPath;
    QString _failure;
    QString _readFailure;
};

// The freedesktop.org autostart entry "vantrel-launcher.desktop" in the given folder.
class XdgAutostart final : public StartupService::Backend {
public:
    XdgAutostart(QString autostartFolder, QString programPath);
    QCoro::Task<bool> enable() override;
    QCoro::Task<bool> disable() override;
    QCoro::Task<std::optional<bool>> readEnabled() override;
    QCoro::Task<> migrateLegacyAutostart() override;  // there is no legacy form here

    QString entryPath() const;
    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
    static QString defaultFolder();
    // The Exec value that runs exactly the program, or the empty text when the path cannot be written
    // into an entry (line breaks).
    static QString execValue(const QString& programPath);
    QString failure() const override { return _failure; }

private:
    QString _folder;
    QString _programPath;
    QString _failure;
};

}  // namespace vantrel
