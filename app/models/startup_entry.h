#pragma once

#include <QString>

namespace vantrel {

// One program Windows starts at logon: a Run value, a file of a Startup folder or a scheduled task.
// Built from the startup listing; the startup tab owns its list and flips `enabled` in place.
struct StartupEntry {
    QString name;     // Run value name, file name without extension, or task name
    QString command;  // command line, or the full path of a Startup-folder file
    QString
        location;  // French source text ("Utilisateur", "Dossier commun", "Application"…), "Inconnu" if none
    bool canToggle = false;
    QString runKeyPath;       // the Run key holding the value; empty for other sources
    QString approvedKeyPath;  // the StartupApproved key recording the state; empty for tasks
    // Task: its path, "|||" and its name. Startup-folder file: "|||" and the file name with its extension.
    // Run value: empty.
    QString taskScopedId;
    bool enabled = true;

    bool operator==(const StartupEntry&) const = default;
};

}  // namespace vantrel
