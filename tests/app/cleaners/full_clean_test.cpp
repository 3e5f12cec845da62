#include "app/services/boost/full_clean.h"
#include "app/services/boost/cleaners.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"
#include "tests/support/shared_elevation.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vantrel::BoostService {
namespace full_clean_test {

using testing::answerSharedElevation;
using testing::await;

struct Report {
    int index;
    int count;
    QString label;
    QString status;
    qint64 total;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os) {
    *os << r.index << "/" << r.count << " " << r.label.toStdString() << " " << r.status.toStdString() << " "
        << r.total;
}

class FullClean : public testing::JunkTreeTest {
protected:
    CleanProgress recorder(std::function<void(const Report&)> extra = {}) {
        return [this, extra](int index, int count, const QString& label, const QString& status, qint64 total,
                             const QString& detail) {
            reports.push_back({index, count, label, status, total});
            if (status == QLatin1String(kStepError)) details << detail;
            if (extra) extra(reports.back());
        };
    }
    // The statuses in order, "index:status".
    QStringList trail() const {
        QStringList out;
        for (const Report& r : reports) out << QString::number(r.index) + QLatin1Char(':') + r.status;
        return out;
    }
    void expectWellFormed(int count) const {
        ASSERT_EQ(int(reports.size()), 2 * count);
        qint64 total = 0;
        for (int i = 0; i < int(reports.size()); ++i) {
            EXPECT_EQ(reports[i].index, i / 2);
            EXPECT_EQ(reports[i].count, count);
            EXPECT_EQ(reports[i].status == QLatin1String("running"), i % 2 == 0);
            EXPECT_GE(reports[i].total, total) << "the freed total fell";
            total = reports[i].total;
        }
    }

    static CleanStep freeing(const char* label, qint64 bytes) {
        return {QString::fromUtf8(label), [bytes]() -> QCoro::Task<BoostResult> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                    co_return BoostResult{bytes, std::chrono::microseconds(1)};
                }};
    }
    static CleanStep failing(const char* label) {
        return {QString::fromUtf8(label), []() -> QCoro::Task<BoostResult> {
                    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                    throw std::runtime_error("step failed");
                }};
    }

    std::vector<Report> reports;
    QStringList details;  // what each "error" report said
};

TEST_F(FullClean, RunsTheThirteenStepsInOrderAndTicksOnlyWhatWasConfirmed) {
    qint64 planted = fill(QStringLiteral("Windows/Temp")) + fill(QStringLiteral("Windows/Minidump"));
    planted += fill(QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache"));
    const BoostResult result = await(cleanAllJunkWithProgress(false, recorder()));
    expectWellFormed(13);
    // The fake PowerShell prints nothing: neither the emptied recycle bin nor the DNS flush is confirmed,
    // so both are errors, never ticks. Steps whose places do not exist have nothing to clean.
    const QStringList finished = {"done", "done",    "error",   "done",    "nothing", "nothing", "nothing",
                                  "done", "nothing", "nothing", "nothing", "nothing", "error"};
    QStringList expected;
    for (int i = 0; i < 13; ++i)
        expected << QString::number(i) + QStringLiteral(":running")
                 << QString::number(i) + QLatin1Char(':') + finished[i];
    EXPECT_EQ(trail(), expected) << trail().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(result.freedBytes, planted);
    EXPECT_EQ(reports.back().total, planted);
    EXPECT_EQ(reports.front().label, QStringLiteral("Fichiers temporaires utilisateur"));
    EXPECT_EQ(reports.back().label, QStringLiteral("Vidage du cache DNS"));
    EXPECT_TRUE(emptied(QStringLiteral("Windows/Temp")));
}

TEST_F(FullClean, DeepModeAddsTheEventLogsThenWindowsOld) {
    const qint64 old = fill(QStringLiteral("Windows.old"));
    answerSharedElevation(fake, [this](const QString& script) {
        if (script.contains(QLatin1String("Windows.old")))
            QDir(path(QStringLiteral("Windows.old"))).removeRecursively();
        return QStringLiteral("EMPTIED|||0|||0|||");
    });
    const BoostResult result = await(cleanAllJunkWithProgress(true, recorder()));
    expectWellFormed(15);
    EXPECT_EQ(reports[26].label, QStringLiteral("Anciens journaux d'événements"));
    EXPECT_EQ(reports[28].label, QStringLiteral("Dossier Windows.old (mise à jour majeure)"));
    EXPECT_EQ(reports.back().status, QStringLiteral("done"));
    EXPECT_EQ(result.freedBytes, old);
}

TEST_F(FullClean, WithoutPowerShellOnlyThePowerShellStepsFail) {
    fill(QStringLiteral("Windows/SoftwareDistribution/Download"));
    fake.failToStart(QStringLiteral("powershell"));
    await(cleanAllJunkWithProgress(true, recorder()));
    expectWellFormed(15);
    QStringList failed;
    for (const Report& r : reports)
        if (r.status == QLatin1String("error")) failed << QString::number(r.index);
    EXPECT_EQ(failed, (QStringList{QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("12"),
                                   QStringLiteral("13")}));
}

// A step none of whose places exists does not run and says it had nothing to clean; one place that is
// there is enough to run it.
TEST_F(FullClean, AStepWithoutItsPlacesHasNothingToClean) {
    fill(QStringLiteral("Present"));
    CleanStep absent = freeing("absent", 7);
    absent.places = [this] { return QStringList{path(QStringLiteral("Absent"))}; };
    CleanStep present = freeing("present", 5);
    present.places = [this] {
        return QStringList{path(QStringLiteral("Absent")), path(QStringLiteral("Present"))};
    };
    const BoostResult result = await(_runCleanSteps({absent, present}, recorder()));
    EXPECT_EQ(trail(), (QStringList{"0:running", "0:nothing", "1:running", "1:done"}));
    EXPECT_EQ(result.freedBytes, 5);
}

// Without a Windows tree to work on (Linux without the developer aid) no place is resolved: a place
// that could not be resolved is unknown, so every step fails, none "has nothing to clean", and nothing is
// counted as freed.
TEST_F(FullClean, WithoutARootNoStepIsCleanOrHasNothingToClean) {
    env.unset("VANTREL_WINDOWS_ROOT");
    fake.failToStart(QStringLiteral("powershell"));
    const BoostResult result = await(cleanAllJunkWithProgress(true, recorder()));
    expectWellFormed(15);
    for (const Report& r : reports) {
        if (r.status != QLatin1String("running")) {
            EXPECT_EQ(r.status, QStringLiteral("error")) << r.label.toStdString();
        }
    }
    EXPECT_EQ(result.freedBytes, 0);

    // The maintenance bundle's junk step (the temporary files) names each of its cleaners as failed,
    // with the cleaner's own reason.
    const BoostResult junk = await(cleanMaintenanceJunk());
    const QString unresolved = kUnresolvedPlace.left(1).toUpper() + kUnresolvedPlace.mid(1);
    EXPECT_EQ(junk.failedParts,
              (QStringList{QStringLiteral("Fichiers temporaires utilisateur : ") + unresolved,
                           QStringLiteral("Fichiers temporaires Windows : ") + unresolved}));
    EXPECT_EQ(junk.freedBytes, 0);
}

// A blank place is no folder found empty: every probe and cleaner of one fails, so that no caller
// (the cleaner tab, Mode Entretien's "déjà propre") reads it as clean or as 0 o.
TEST_F(FullClean, EveryProbeAndCleanerOfAnUnresolvedPlaceFails) {
    env.unset("VANTREL_WINDOWS_ROOT");
    using Probe = QCoro::Task<qint64> (*)();
    for (const Probe probe : {&getUserTempSize, &getWindowsTempSize, &getPrefetchSize, &getUpdateCacheSize,
                              &getBrowserCacheSize, &getThumbnailCacheSize})
        EXPECT_THROW(await(probe()), std::exception);
    using Cleaner = QCoro::Task<BoostResult> (*)();
    for (const Cleaner cleaner :
         {&cleanUserTemp, &cleanWindowsTemp, &cleanPrefetch, &clearBrowserCaches, &clearThumbnailCache,
          &clearUpdateCache, &clearWindowsErrorReports, &clearCrashDumps, &clearDeliveryOptimization,
          &clearAppCaches, &clearOfficeCache, &clearStoreCache, &clearWindowsOld})
        EXPECT_THROW(await(cleaner()), std::exception);
    EXPECT_TRUE(fake.calls().empty()) << "nothing runs for a place nobody found";
}

// A list of places part of which could not be resolved (a blank APPDATA): the others are emptied and
// counted, and the step is no ✓.
TEST_F(FullClean, APartlyResolvedStepCleansWhatItCanAndIsAnError) {
    env.unset("APPDATA");
    const qint64 spotify = fill(QStringLiteral("Users/ana/AppData/Local/Spotify/Data"));
    const BoostResult apps = await(clearAppCaches());
    EXPECT_EQ(apps.freedBytes, spotify);
    EXPECT_EQ(apps.failedParts, QStringList{QStringLiteral("3 emplacement(s) introuvable(s)")});
}

TEST_F(FullClean, AFailingStepAddsNothingAndTheRunGoesOn) {
    const BoostResult result =
        await(_runCleanSteps({freeing("a", 10), failing("b"), freeing("c", 5)}, recorder()));
    EXPECT_EQ(reports, (std::vector<Report>{{0, 3, "a", "running", 0},
                                            {0, 3, "a", "done", 10},
                                            {1, 3, "b", "running", 10},
                                            {1, 3, "b", "error", 10},
                                            {2, 3, "c", "running", 10},
                                            {2, 3, "c", "done", 15}}));
    EXPECT_EQ(result.freedBytes, 15);
    EXPECT_GT(result.elapsed.count(), 0);
}

// Windows kept part of Windows.old: what was freed counts, and the step is no ✓.
TEST_F(FullClean, AStepThatLeftPartOfItsPlaceIsAnErrorAndKeepsItsBytes) {
    const CleanStep kept{QStringLiteral("b"), []() -> QCoro::Task<BoostResult> {
                             co_await QCoro::sleepFor(std::chrono::milliseconds(1));
                             co_return BoostResult{
                                 7,
                                 std::chrono::microseconds(1),
                                 false,
                                 {QStringLiteral("Windows.old (3 o conservés par Windows)")}};
                         }};
    const BoostResult result = await(_runCleanSteps({freeing("a", 10), kept}, recorder()));
    EXPECT_EQ(trail(), (QStringList{"0:running", "0:done", "1:running", "1:error"}));
    EXPECT_EQ(reports.back().total, 17);
    EXPECT_EQ(result.freedBytes, 17);
}

// The full clean's own step, as the run takes it.
CleanStep fullCleanStep(const QString& label) {
    for (const CleanStep& step : _fullCleanSteps(false))
        if (step.label == label) return step;
    ADD_FAILURE() << "no step " << label.toStdString();
    return {};
}

// A memory dump Windows keeps, a Delivery Optimization folder it will not list: the step is no tick,
// and only what went counts.
struct StayedCase {
    const char* name;
    const char* step;
    const char* kept;  // relative to the root; a file Windows keeps, or a folder it will not list
    bool folder;
};

void PrintTo(const StayedCase& c, std::ostream* os) {
    *os << c.name;
}

class StepThatKeptSomething : public FullClean, public ::testing::WithParamInterface<StayedCase> {};

TEST_P(StepThatKeptSomething, IsNoTickAndItsBytesAreNotFreed) {
    const StayedCase& c = GetParam();
    testing::FaultyFileTree files;
    // Each step's other place, which it empties.
    const qint64 dumps = fill(QStringLiteral("Windows/LiveKernelReports"));
    const qint64 delivery = fill(QStringLiteral("Windows/SoftwareDistribution/DeliveryOptimization"));
    const QString kept = path(QString::fromUtf8(c.kept));
    if (c.folder) {
        fill(QString::fromUtf8(c.kept));
        files.failListing(kept);
    } else {
        put(QString::fromUtf8(c.kept), 8 * 1024);
        files.failDelete(kept);
    }
    const QString label = QString::fromUtf8(c.step);
    const BoostResult result = await(_runCleanSteps({fullCleanStep(label)}, recorder()));

    EXPECT_EQ(trail(), (QStringList{"0:running", "0:error"}));
    EXPECT_EQ(result.freedBytes, label.startsWith(QStringLiteral("Crash")) ? dumps : delivery);
    ASSERT_EQ(details.size(), 1);
    const QString expected = c.folder ? kept + QStringLiteral(" non lu : ")
                                      : formatBytes(8 * 1024) + QStringLiteral(" conservés par Windows : ");
    EXPECT_TRUE(details[0].startsWith(expected)) << details[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(kept));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepThatKeptSomething,
    ::testing::Values(StayedCase{"memoryDump", "Crash dumps et minidumps", "Windows/MEMORY.DMP", false},
                      StayedCase{"deliveryOptimization", "Cache Delivery Optimization",
                                 "Windows/ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/"
                                 "DeliveryOptimization/Cache",
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FullClean, ADoneReportThatFailsMakesTheStepAnErrorAndKeepsItsBytes) {
    const auto failOnDone = [](const Report& r) {
        if (r.index == 0 && r.status == QLatin1String("done")) throw std::runtime_error("view gone");
    };
    const BoostResult result =
        await(_runCleanSteps({freeing("a", 10), freeing("b", 5)}, recorder(failOnDone)));
    EXPECT_EQ(trail(), (QStringList{"0:running", "0:done", "0:error", "1:running", "1:done"}));
    EXPECT_EQ(reports[2].total, 10);
    EXPECT_EQ(result.freedBytes, 15);
}

TEST_F(FullClean, ARunningReportThatFailsEndsTheRun) {
    bool secondRan = false;
    CleanStep second{QStringLiteral("b"), [&secondRan]() -> QCoro::Task<BoostResult> {
                         secondRan = true;
                         co_return BoostResult{};
                     }};
    const auto failOnRunning = [](const Report& r) {
        if (r.index == 1 && r.status == QLatin1String("running")) throw std::runtime_error("stop");
    };
    EXPECT_THROW(await(_runCleanSteps({freeing("a", 10), second}, recorder(failOnRunning))),
                 std::runtime_error);
    EXPECT_FALSE(secondRan);
    EXPECT_EQ(trail(), (QStringList{"0:running", "0:done", "1:running"}));
}

// The maintenance run's junk step empties the temporary files only: the recycle bin, browsers,
// thumbnails and the Windows Update cache are that run's own steps, which the user may have unticked.
TEST_F(FullClean, TheMaintenanceJunkStepLeavesTheRunsOtherStepsAlone) {
    const qint64 temp = fill(QStringLiteral("Windows/Temp"));
    fill(QStringLiteral("Windows/Prefetch"));  // not part of the step
    fill(QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache"));
    QStringList elevated;
    answerSharedElevation(fake, [&elevated](const QString& script) {
        elevated << script;
        return QStringLiteral("2048");
    });
    // TEMP unset: the user's and Windows' temporary folders are the same one, emptied once.
    const BoostResult all = await(cleanMaintenanceJunk());
    EXPECT_EQ(all.freedBytes, temp);
    EXPECT_TRUE(all.failedParts.isEmpty()) << all.failedParts.join(QLatin1Char(',')).toStdString();
    // No elevation (the update cache), no recycle bin, no browser cache.
    EXPECT_TRUE(elevated.isEmpty());
    for (const QString& script : fake.scripts())
        EXPECT_FALSE(script.contains(QStringLiteral("Clear-RecycleBin"))) << script.toStdString();
    EXPECT_TRUE(
        exists(QStringLiteral("Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache/a.bin")));
    EXPECT_TRUE(exists(QStringLiteral("Windows/Prefetch/a.bin")));
}

}  // namespace full_clean_test
}  // namespace vantrel::BoostService
