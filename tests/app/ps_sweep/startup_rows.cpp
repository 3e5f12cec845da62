// Vantrel's own start at logon: the scheduled task through schtasks, and the old Run value through reg.
#include "app/services/startup_service.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace startup_rows {

const QString kProgram = QStringLiteral("C:\\Program Files\\Vantrel\\vantrel_launcher.exe");
const QString kListed = QStringLiteral("\"\\Vantrel Launcher\",\"N/A\",\"Ready\"");

// A tool's exit code 1 with Windows' text for "not there": how a Windows without the task or the old
// value answers. A refusal of the same call replaces it, so it may go unused.
void absent(RealPowerShell& ps, const QString& program, const QString& match, const QString& text) {
    ToolRule rule;
    rule.command = program;
    rule.match = match;
    rule.exitCode = 1;
    rule.err = {text};
    rule.mayGoUnused = true;
    ps.on(rule);
}

void noTask(RealPowerShell& ps) {
    absent(ps, QStringLiteral("schtasks"), QStringLiteral("^/Query "),
           QStringLiteral("ERROR: The system cannot find the file specified."));
}

void noLegacyValue(RealPowerShell& ps) {
    absent(ps, QStringLiteral("reg"), QStringLiteral("^query "),
           QStringLiteral("ERROR: The system was unable to find the specified registry key or value."));
}

// Neither way of starting at logon is there.
void notStarting(RealPowerShell& ps) {
    noTask(ps);
    noLegacyValue(ps);
}

// A Windows that registers the task and lists it afterwards; the old Run value is still there.
void taskRegistered(RealPowerShell& ps) {
    ps.answer(QStringLiteral("schtasks"), QStringLiteral("^/Create "), {});
    ps.answer(QStringLiteral("schtasks"), QStringLiteral("^/Query "), {kListed});
    ps.setValue(QString::fromLatin1(kLegacyRunKey), QString::fromLatin1(kLegacyRunValue),
                QString(QLatin1Char('"') + kProgram + QLatin1Char('"')).toStdString());
}

// A Windows that deletes the task, after which neither it nor the old value is listed.
void taskDeleted(RealPowerShell& ps) {
    ps.answer(QStringLiteral("schtasks"), QStringLiteral("^/Delete "), {});
    notStarting(ps);
}

// The row with the Windows start-up in use, whatever the platform's own is.
template <typename T>
QCoro::Task<T> onWindows(std::function<QCoro::Task<T>()> call) {
    ScheduledTaskAutostart task(kProgram);
    StartupService::installBackend(&task);
    struct Restore {
        ~Restore() { StartupService::installBackend(nullptr); }
    } restore;
    co_return co_await call();
}

// The state as the switch shows it: on, off, or unknown.
std::function<Outcome(RealPowerShell&)> state(std::function<QCoro::Task<std::optional<bool>>()> read) {
    return [read](RealPowerShell&) {
        const std::optional<bool> on = await(onWindows<std::optional<bool>>(read));
        if (!on) return Outcome::unread();
        return Outcome::done(*on ? "on" : "off");
    };
}

INSTANTIATE_TEST_SUITE_P(
    Startup, Sweep,
    ::testing::Values(Row{"StartAtLogonRead", "readEnabled", notStarting,
                          state([] { return StartupService::readEnabled(); })},
                      Row{"StartAtLogonIsEnabled", "isEnabled", notStarting,
                          state([] { return StartupService::isEnabled(); })},
                      Row{"StartAtLogonOn", "enable", taskRegistered,
                          writeBool([] { return onWindows<bool>([] { return StartupService::enable(); }); })},
                      Row{"StartAtLogonOff", "disable", taskDeleted, writeBool([] {
                              return onWindows<bool>([] { return StartupService::disable(); });
                          })}),
    rowName);

}  // namespace startup_rows
}  // namespace vantrel::testing::sweep
