#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel {

// Ranked lowest first: a later finding of the same check replaces an earlier one only when it ranks
// strictly higher.
enum class ConflictSeverity { Info, Warning, Critical };

// Who made a change: the application itself (the optimisation ledger knows it) or anyone else.
enum class PriorOptOrigin { Vantrel, ThirdParty };

// One thing conflict detection found on the PC: a tool, a process, a scheduled task, a changed
// registry value or a disabled service. Texts are French, shown as they are.
struct DetectedConflict {
    QString id;        // the check's identifier; findings with the same id are one finding
    QString name;      // short title
    QString category;  // "tool", "tweak", "process", "task" or "service"
    QString description;
    QString recommendation;
    ConflictSeverity severity = ConflictSeverity::Info;
    std::optional<QString> evidence;  // a path, a value, process or task names
    PriorOptOrigin origin = PriorOptOrigin::ThirdParty;

    // A copy with another origin and every other field unchanged.
    DetectedConflict withOrigin(PriorOptOrigin newOrigin) const {
        DetectedConflict copy = *this;
        copy.origin = newOrigin;
        return copy;
    }
    bool operator==(const DetectedConflict&) const = default;
};

// One short reason why the PC counts as optimised before.
struct PriorOptReason {
    QString id;
    QString label;  // French, shown as it is
    PriorOptOrigin origin = PriorOptOrigin::ThirdParty;
    bool operator==(const PriorOptReason&) const = default;
};

// The quick check's answer: its reasons in the order found.
struct PriorOptimizationVerdict {
    QList<PriorOptReason> reasons;
    // Why a reading could not be made, one French text each (distinct, in the order met). What such a
    // reading would have found is unknown, so no reason found does not mean the PC is untouched.
    QStringList failures;

    QList<PriorOptReason> thirdPartyReasons() const { return of(PriorOptOrigin::ThirdParty); }
    QList<PriorOptReason> vantrelReasons() const { return of(PriorOptOrigin::Vantrel); }
    bool hasPriorByThirdParty() const { return has(PriorOptOrigin::ThirdParty); }
    bool hasPriorByVantrel() const { return has(PriorOptOrigin::Vantrel); }
    bool operator==(const PriorOptimizationVerdict&) const = default;

private:
    QList<PriorOptReason> of(PriorOptOrigin origin) const {
        QList<PriorOptReason> out;
        for (const PriorOptReason& r : reasons)
            if (r.origin == origin) out << r;
        return out;
    }
    bool has(PriorOptOrigin origin) const {
        for (const PriorOptReason& r : reasons)
            if (r.origin == origin) return true;
        return false;
    }
};

// A full scan's answer: every finding, and why a reading could not be made (one French text each,
// distinct). With failures, an empty list means "unknown", never "nothing found".
struct ConflictScan {
    QList<DetectedConflict> conflicts;
    QStringList failures;
    int failedReadings = 0;
    int readings = 0;
    bool operator==(const ConflictScan&) const = default;
};

}  // namespace vantrel
