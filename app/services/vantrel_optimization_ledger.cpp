/*
 * Remembers which optimizations were applied, as an ordered list of ids held in memory and in a
 * box on disk. The static methods share one `LedgerState`: `initialize` opens the box and merges
 * the stored ids into memory, `markApplied` initializes on demand, adds ids and writes the list
 * back, and `reset` closes the box and forgets everything. When the box cannot be opened, marking
 * goes on in memory and a later call tries the box again.
 */
#include "app/services/vantrel_optimization_ledger.h"

#include "app/common/engine_scope.h"
#include "app/common/iso_time.h"
#include "app/platform/box_store.h"

#include <QDebug>

#include <exception>
#include <memory>

namespace vantrel {

namespace {

const QString kBoxName = QStringLiteral("vantrel_ledger");
const QString kAppliedIdsKey = QStringLiteral("applied_ids");
const QString kLastApplyAtKey = QStringLiteral("last_apply_at");

struct LedgerState {
    std::unique_ptr<Box> box;
    QStringList applied;  // insertion-ordered set
    bool initialized = false;
};

LedgerState& state() {
    static LedgerState s;
    // Whatever this engine loads or marks is forgotten when it ends.
    EngineScope::atEnd(&s, &VantrelOptimizationLedger::reset);
    return s;
}

// Both list types are accepted; `toList` and `toStringList` convert either one.
bool isList(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<QVariantList>() ||
           v.metaType() == QMetaType::fromType<QStringList>();
}

}  // namespace

// These texts are what the box stores, so an id renamed here no longer matches one saved earlier.
const QStringList& VantrelOptimizationLedger::markedIds() {
    static const QStringList ids{QStringLiteral("vantrel_power_plan"), QStringLiteral("priority_separation"),
                                 QStringLiteral("mmcss_responsiveness"), QStringLiteral("hags_state"),
                                 QStringLiteral("power_throttling_off")};
    return ids;
}

QCoro::Task<> VantrelOptimizationLedger::initialize() {
    LedgerState& s = state();
    if (s.initialized) co_return;
    try {
        // A box opened by an earlier attempt that failed while reading is used again.
        if (!s.box) {
            // A damaged file would fail every call; the ledger only loses what it remembered.
            BoxStore::Opened opened = BoxStore::openOrRecreate(kBoxName);
            if (!opened.setAsideFile.isEmpty())
                qDebug().noquote() << "[VantrelLedger] damaged box kept as" << opened.setAsideFile
                                   << "and started empty:" << opened.damage;
            s.box = std::move(opened.box);
        }
        const std::optional<QVariant> stored = s.box->get(kAppliedIdsKey);
        if (stored && isList(*stored)) {
            // Builds the union in order, without duplicates: stored a, b and in memory b, c give
            // a, b, c.
            QStringList loaded;
            for (const QVariant& v : stored->toList()) {
                const QString id = v.toString();
                if (!loaded.contains(id)) loaded << id;
            }
            // Ids marked while the box could not be opened stay, after the stored ones.
            for (const QString& id : std::as_const(s.applied)) {
                if (!loaded.contains(id)) loaded << id;
            }
            s.applied = loaded;
        }
        // Set only at the end: after an exception it stays false and the next call tries again.
        s.initialized = true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[VantrelLedger] init error: " + QString::fromUtf8(e.what());
    }
    co_return;
}

QCoro::Task<> VantrelOptimizationLedger::markAllApplied() {
    co_await markApplied(markedIds());
}

QCoro::Task<> VantrelOptimizationLedger::markApplied(QStringList ids) {
    if (!state().initialized) co_await initialize();
    LedgerState& s = state();

    bool changed = false;
    for (const QString& id : std::as_const(ids)) {
        // Trimming only serves the blank test; the id is kept exactly as given.
        if (id.trimmed().isEmpty() || s.applied.contains(id)) continue;
        s.applied << id;
        changed = true;
    }
    if (!s.box) co_return;
    // Ids marked earlier while the box was unavailable are written now too.
    const std::optional<QVariant> stored = s.box->get(kAppliedIdsKey);
    // The comparison covers order as well as content. If the box holds a and memory already holds
    // a, b, marking b again adds nothing in the loop, yet the list is written.
    if (!stored || !isList(*stored) || stored->toStringList() != s.applied) changed = true;
    // Nothing new: the stored time stays that of the first marking.
    if (!changed) co_return;
    try {
        // If this write fails, the ids stay in memory and the comparison above makes the next call
        // try again.
        s.box->put(kAppliedIdsKey, s.applied);
        s.box->put(kLastApplyAtKey, isoLocalNow());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[VantrelLedger] markAll error: " + QString::fromUtf8(e.what());
    }
}

// Answers false until `initialize` has succeeded, even for ids that `appliedIds` already returns
// from memory.
bool VantrelOptimizationLedger::isApplied(const QString& id) {
    return state().initialized && state().applied.contains(id);
}

bool VantrelOptimizationLedger::isInitialized() {
    return state().initialized;
}

QStringList VantrelOptimizationLedger::appliedIds() {
    return state().applied;
}

void VantrelOptimizationLedger::reset() {
    LedgerState& s = state();
    if (s.box) {
        // A failing close is only logged, so the state below is still cleared and a later
        // `initialize` opens the box afresh.
        try {
            s.box->close();
        } catch (const std::exception& e) {
            qDebug().noquote() << "[VantrelLedger] close error: " + QString::fromUtf8(e.what());
        }
    }
    s.box.reset();
    s.applied.clear();
    s.initialized = false;
}

}  // namespace vantrel
