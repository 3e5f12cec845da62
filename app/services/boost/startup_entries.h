#pragma once

#include "app/models/startup_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// The programs Windows starts at logon: Run values (user, machine, 32-bit machine), the files of the
// user's and the common Startup folders, and scheduled tasks started at logon or boot.
namespace vantrel::BoostService {

// One direct run; sorted by location, then name. Empty only when the run succeeded and printed nothing.
// Raises ProcessStartError when PowerShell cannot start, and StartupListError when the run failed
// (whatever it printed) or its output is not JSON: the list is unknown then, not empty.
QCoro::Task<QList<StartupEntry>> getStartupEntries();

// Switch an entry off or on: a task through the Task Scheduler (elevated), a Startup-folder file
// through its StartupApproved value (direct), a Run value through its StartupApproved value (elevated;
// switching on writes the Run value back from `command` first). True only when the state read back
// afterwards is the one asked for. False without a run for an entry that cannot be switched (not
// toggleable, a task id without a name, a missing key path). Never raise.
QCoro::Task<bool> disableStartupEntry(StartupEntry entry);
QCoro::Task<bool> enableStartupEntry(StartupEntry entry);

class StartupListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- Script, parser and switch scripts, exposed for their tests ---
extern const QString kStartupEntriesScript;
// Throws StartupListError for text that is not JSON.
QList<StartupEntry> _parseStartupEntries(const QString& output);
// The script that switches the entry and prints 'OK' after reading the state back, and whether it runs
// elevated; none when the entry cannot be switched.
struct StartupSwitch {
    QString script;
    bool elevated = false;
};
std::optional<StartupSwitch> _startupSwitch(const StartupEntry& entry, bool enable);

}  // namespace vantrel::BoostService
