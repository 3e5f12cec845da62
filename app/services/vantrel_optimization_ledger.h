#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace vantrel {

// The optimisations the application itself applied, kept in the box "vantrel_ledger", so conflict
// detection can tell our own changes from another tool's. Process-wide: initialised once at start-up,
// reset by itself when the engine ends.
class VantrelOptimizationLedger {
public:
    VantrelOptimizationLedger() = delete;

    // The ids markAllApplied records, in order; conflict detection uses the same ids.
    static const QStringList& markedIds();

    // Opens the box and loads the applied set. Does nothing once initialised; a failure leaves the
    // ledger uninitialised so the next call tries again. Never raises.
    static QCoro::Task<> initialize();
    // Adds the ids of markedIds() and stores the set when one was new. Never raises.
    static QCoro::Task<> markAllApplied();
    // Adds these ids (blank ones ignored) and stores the set when one was new. Never raises. For work
    // confirmed piece by piece: only what Windows confirmed is recorded.
    static QCoro::Task<> markApplied(QStringList ids);
    // False for every id while the ledger is not initialised.
    static bool isApplied(const QString& id);

    static bool isInitialized();
    // The applied set in insertion order.
    static QStringList appliedIds();
    // Closes the box and forgets everything; runs by itself when the engine ends.
    static void reset();
};

}  // namespace vantrel
