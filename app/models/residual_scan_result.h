#pragma once

#include <QString>
#include <QStringList>

namespace vantrel {

// What a removed program left behind, as the leftover scan lists it: full paths of files and folders,
// provider-qualified registry key paths (usable as they are by Remove-Item) and Windows service names.
struct ResidualScanResult {
    QStringList files;
    QStringList dirs;
    QStringList regKeys;
    QStringList services;

    int totalCount() const { return int(files.size() + dirs.size() + regKeys.size() + services.size()); }
    bool isEmpty() const { return totalCount() == 0; }

    // This result with every item of `other` that it lacks added at the end of its list (compared
    // without regard to case, as Windows names are).
    ResidualScanResult mergedWith(const ResidualScanResult& other) const;
    // This result without the items `other` holds (compared without regard to case).
    ResidualScanResult without(const ResidualScanResult& other) const;

    bool operator==(const ResidualScanResult&) const = default;
};

// What a removal of leftovers did: how many items are confirmed gone, and every item that is not, with
// why in Windows' words ("<item> : <why>", in the removal's order). A refused item stays the user's to
// retry: nothing not confirmed gone is counted or dropped. A service Windows only marked for deletion
// (it still runs) is neither gone nor refused: it stays listed until the next start of Windows removes
// it, with its note ("<service> : marqué pour suppression, supprimé au redémarrage…").
struct ResidualCleanResult {
    int removed = 0;
    ResidualScanResult refused;
    QStringList reasons;
    ResidualScanResult atRestart;
    QStringList restartNotes;

    bool complete() const { return refused.isEmpty(); }
};

}  // namespace vantrel
