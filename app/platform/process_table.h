#pragma once

#include <QString>

#include <optional>

// How many processes run now, read from the system's own process table: a cheap reading (no program is
// started) that the boost screen takes on every refresh.
namespace vantrel::platform {

struct ProcessTableCount {
    std::optional<int> count;  // none when the table could not be read
    QString failure;           // why not, in the system's words; empty when counted
};

// Windows: a snapshot of the process list (the Tool Help functions). Linux: the process folders of
// /proc. Never raises.
ProcessTableCount countProcesses();

// How many of them run the program `name`: its file name without ".exe", in any case, as Windows lists
// processes by name. Windows: the same snapshot's file names. Linux: the name the kernel keeps for each
// process (/proc/<id>/comm, the first 15 characters of the name). Never raises.
ProcessTableCount countProcessesNamed(const QString& name);

}  // namespace vantrel::platform
