/*
 * Checks how the optimisation ledger remembers applied ids and the time of the last new marking,
 * in memory and in its box on disk. The ledger is used through static calls and keeps its box
 * locked while open, so the tests seed the box before the ledger opens it and reset the ledger
 * before looking inside. They cover the order of ids, repeated marking, stored data of the wrong
 * type and a box that is locked at first. A last suite damages the ledger's and the backup
 * service's box files and expects both to start again empty.
 */
#include "app/common/iso_time.h"
#include "app/platform/box_store.h"
#include "app/services/boost_backup_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/app/backups/backup_fakes.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

using testing::await;
using Ledger = VantrelOptimizationLedger;

class LedgerTest : public testing::BackupTest {
protected:
    // The ledger holds its box's lock while open, so the test looks at the box with the ledger closed.
    QVariant stored(const QString& key) {
        // The reset also ends the session: afterwards isApplied answers false until the ledger is
        // initialised again, so checks on the memory state belong before a call to stored().
        Ledger::reset();
        auto box = BoxStore::open(QStringLiteral("vantrel_ledger"));
        // A key that was never written comes back as an invalid QVariant, which reads as an empty
        // string or list.
        const QVariant value = box->get(key).value_or(QVariant());
        box->close();
        return value;
    }
    // Does not reset the ledger, so it has to be called while the ledger is closed.
    void seed(const QString& key, const QVariant& value) {
        auto box = BoxStore::open(QStringLiteral("vantrel_ledger"));
        box->put(key, value);
        box->close();
    }
};

TEST_F(LedgerTest, NothingIsAppliedBeforeInitialisation) {
    seed(QStringLiteral("applied_ids"), QStringList{QStringLiteral("hags_state")});
    EXPECT_FALSE(Ledger::isApplied(QStringLiteral("hags_state")));
    await(Ledger::initialize());
    EXPECT_TRUE(Ledger::isApplied(QStringLiteral("hags_state")));
    EXPECT_FALSE(Ledger::isApplied(QStringLiteral("vantrel_power_plan")));
}

TEST_F(LedgerTest, MarkingStoresTheFiveIdsInOrderWithTheTime) {
    const SystemTime before = nowMicros();
    await(Ledger::markAllApplied());
    for (const QString& id : Ledger::markedIds()) EXPECT_TRUE(Ledger::isApplied(id)) << id.toStdString();

    EXPECT_EQ(stored(QStringLiteral("applied_ids")).toStringList(),
              (QStringList{QStringLiteral("vantrel_power_plan"), QStringLiteral("priority_separation"),
                           QStringLiteral("mmcss_responsiveness"), QStringLiteral("hags_state"),
                           QStringLiteral("power_throttling_off")}));
    const std::optional<SystemTime> at = parseIsoTime(stored(QStringLiteral("last_apply_at")).toString());
    ASSERT_TRUE(at);
    // The stored time has milliseconds while nowMicros() is finer. A start at 05.123456 could be
    // stored as 05.123 and look earlier than itself, so the start is cut to milliseconds first.
    EXPECT_GE(*at, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
}

TEST_F(LedgerTest, MarkingTheSameIdsTwiceWritesOnceAndKeepsTheFirstTime) {
    await(Ledger::markAllApplied());
    const QVariant firstTime = stored(QStringLiteral("last_apply_at"));
    ASSERT_FALSE(firstTime.toString().isEmpty());

    // A later session marks the same ids again: nothing is new, so nothing is written.
    await(Ledger::initialize());
    await(Ledger::markAllApplied());
    // The reset inside stored() makes this a new session, so the first marking here compares with
    // ids read from the box and the second with those in memory. Neither may move the time.
    await(Ledger::markAllApplied());
    EXPECT_EQ(stored(QStringLiteral("last_apply_at")), firstTime);
    EXPECT_EQ(stored(QStringLiteral("applied_ids")).toStringList().size(), 5);
}

TEST_F(LedgerTest, OnlyNewIdsAreAppendedAfterTheStoredOnes) {
    seed(QStringLiteral("applied_ids"),
         QStringList{QStringLiteral("timer_resolution"), QStringLiteral("hags_state")});
    seed(QStringLiteral("last_apply_at"), QStringLiteral("2026-01-02T03:04:05.000"));
    await(Ledger::markAllApplied());  // initialises on its own

    // hags_state keeps its old place and is not added twice: two stored ids and four new ones make
    // six.
    EXPECT_EQ(stored(QStringLiteral("applied_ids")).toStringList(),
              (QStringList{QStringLiteral("timer_resolution"), QStringLiteral("hags_state"),
                           QStringLiteral("vantrel_power_plan"), QStringLiteral("priority_separation"),
                           QStringLiteral("mmcss_responsiveness"), QStringLiteral("power_throttling_off")}));
    EXPECT_NE(stored(QStringLiteral("last_apply_at")).toString(), QStringLiteral("2026-01-02T03:04:05.000"));
}

TEST_F(LedgerTest, AStoredValueThatIsNotAListLeavesTheSetEmpty) {
    seed(QStringLiteral("applied_ids"), QStringLiteral("hags_state"));
    await(Ledger::initialize());
    EXPECT_TRUE(Ledger::isInitialized());
    // QVariant would turn a plain string into a list of one, so a bare toStringList() would report
    // hags_state as applied. The ledger has to check the type of the stored value.
    EXPECT_FALSE(Ledger::isApplied(QStringLiteral("hags_state")));
}

TEST_F(LedgerTest, AFailedOpeningIsRetriedByTheNextMarking) {
    auto holder = BoxStore::open(QStringLiteral("vantrel_ledger"));  // another holder of the lock
    // The failed opening does not throw; isInitialized() is how a caller learns of it.
    await(Ledger::initialize());
    EXPECT_FALSE(Ledger::isInitialized());

    // Marking still works in memory, but only reports once the ledger is initialised.
    await(Ledger::markAllApplied());
    EXPECT_FALSE(Ledger::isApplied(QStringLiteral("hags_state")));

    holder->close();
    await(Ledger::markAllApplied());
    EXPECT_TRUE(Ledger::isInitialized());
    EXPECT_TRUE(Ledger::isApplied(QStringLiteral("hags_state")));
    // The earlier marking reached memory only. Those ids must not be taken for stored ones, or
    // this second marking would find nothing new and leave the box empty.
    EXPECT_EQ(stored(QStringLiteral("applied_ids")).toStringList().size(), 5);
}

// A damaged box of the optimiser would fail every call for good; it starts empty instead, its file kept.
struct DamagedOptimiserBox {
    const char* name;
    // Also the base name of the database file, and of the copy set aside.
    const char* box;
    std::function<QCoro::Task<bool>()> usable;  // opens the box the way the service does
};
// GoogleTest finds this by its name when it prints a parameter; otherwise it would show the
// struct's raw bytes.
void PrintTo(const DamagedOptimiserBox& c, std::ostream* os) {
    *os << c.name;
}
class DamagedOptimiserBoxTest : public testing::BackupTest,
                                public ::testing::WithParamInterface<DamagedOptimiserBox> {};

TEST_P(DamagedOptimiserBoxTest, StartsEmptyAndKeepsTheDamagedFileAside) {
    const QString folder = home.documents() + QStringLiteral("/Vantrel");
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(GetParam().box) + QStringLiteral(".sqlite"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A real SQLite file begins with the text "SQLite format 3", so 8192 bytes of "Z" cannot be
    // opened as a database. The file is closed before the service opens it.
    file.write(QByteArray(8192, '\x5A'));
    file.close();
    EXPECT_TRUE(await(GetParam().usable()));
    EXPECT_EQ(QDir(folder)
                  .entryList({QString::fromLatin1(GetParam().box) + QStringLiteral(".damaged-*.sqlite")},
                             QDir::Files)
                  .size(),
              1);
}

// The lambdas are coroutines and capture nothing, so their frames do not depend on the closure
// still existing when they resume.
INSTANTIATE_TEST_SUITE_P(
    Boxes, DamagedOptimiserBoxTest,
    ::testing::Values(DamagedOptimiserBox{"Ledger", "vantrel_ledger",
                                          []() -> QCoro::Task<bool> {
                                              co_await Ledger::markAllApplied();
                                              // isApplied only answers true once the ledger is
                                              // initialised, so this also proves that the box was
                                              // opened.
                                              co_return Ledger::isApplied(QStringLiteral("hags_state"));
                                          }},
                      DamagedOptimiserBox{"Backups", "vantrel_boost_backups",
                                          []() -> QCoro::Task<bool> {
                                              co_await BoostBackupService::initialize();
                                              co_return BoostBackupService::isAvailable();
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
