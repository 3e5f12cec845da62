#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::BoostService {

// What a memory purge did: the growth of free physical memory, measured, and the processes whose
// working set Windows emptied or refused to empty.
struct MemoryPurge {
    qint64 freedBytes = 0;       // never negative
    int trimmed = 0;             // processes whose working set Windows confirmed emptied
    QStringList untrimmed = {};  // the others, by name, in the order they were tried
    QString why = {};            // Windows' words for the first of them; empty when all were emptied
    // Every process tried was emptied.
    bool complete() const { return untrimmed.isEmpty(); }
};

// Empties the working sets of the running processes (direct run) and gives how many bytes of physical
// memory were free afterwards in addition, with the processes Windows refused to open or to trim (its
// own protected ones are among them). Raises ProcessStartError when PowerShell cannot start, and a
// std::runtime_error when the run failed (no helper type, no process list, a free-memory reading that
// did not answer) or gave no figure.
QCoro::Task<MemoryPurge> freeStandbyMemory();

// The line the screen shows for a purge: the memory freed, or none, and the processes left as they were.
QString _memoryPurgeText(const MemoryPurge& purge);
// The script's answer read whole: nullopt when its last line is no FREED record.
std::optional<MemoryPurge> _parseMemoryPurge(const QString& output);

extern const QString kFreeStandbyMemoryScript;

}  // namespace vantrel::BoostService
