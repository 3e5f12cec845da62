#pragma once

#include "app/models/startup_entry.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The programs Windows starts at logon: Run values (user, machine, 32-bit machine), the files of the
// user's and the common Startup folders, and scheduled tasks started at logon or boot.
namespace vantrel::BoostService {

// What one reading of the sources gave: the entries of the sources Windows answered for, sorted by
// location, then name, and the sources it would not let be read (French, for "Lecture impossible : …").
// A source that is not there (no Run key, no Startup folder) is Windows' own "none", not unread; one
// whose StartupApproved key could not be read is unread whole, its entries' states being unknown.
struct StartupListing {
    QList<StartupEntry> entries;
    QStringList unreadSources;
    bool complete() const { return unreadSources.isEmpty(); }
    bool operator==(const StartupListing&) const = default;
};

// One direct run. Raises ProcessStartError when PowerShell cannot start, PsRunError when the run failed
// (whatever it printed) and StartupListError when its output is not JSON: the list is unknown then, not
// empty.
QCoro::Task<StartupListing> getStartupEntries();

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
// The listing's record ({"Entries": [...], "Unread": [...]}); a bare entry or array of entries, as the
// listing printed before it named its unread sources, reads as a complete listing. Throws
// StartupListError for text that is not JSON.
StartupListing _parseStartupEntries(const QString& output);
// The script that switches the entry and prints 'OK' after reading the state back, and whether it runs
// elevated; none when the entry cannot be switched.
struct StartupSwitch {
    QString script;
    bool elevated = false;
};
std::optional<StartupSwitch> _startupSwitch(const StartupEntry& entry, bool enable);

}  // namespace vantrel::BoostService
