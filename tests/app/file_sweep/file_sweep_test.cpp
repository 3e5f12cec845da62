// The file sweep: every service function that reads or deletes files through platform::FileTree (the
// cleaners, their size probes, the full clean, the large-file scan) is a row, run once on a tree where
// everything goes, then once per operation that run made (a status read, a listing, a deletion), with that
// one operation refused as Windows refuses it. What the user is told afterwards must differ from success: a
// failure, or a result that names what stayed or was not read. Only what is gone counts: a refused deletion
// is never freed bytes.
#include "app/services/boost/cleaners.h"
#include "app/services/boost/cleaning_table.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/large_files.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"

#include <QDir>

#include <functional>
#include <memory>

#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace file_sweep {

namespace BS = BoostService;

enum class Reads { Done, Failed, Partial, Unread };

struct Outcome {
    Reads reads = Reads::Done;
    std::string said;
};

Outcome ofResult(const BoostResult& result) {
    if (!result.failedParts.isEmpty())
        return {Reads::Partial, result.failedParts.join(QStringLiteral(" ; ")).toStdString()};
    if (result.partial) return {Reads::Partial, result.freedText().toStdString()};
    return {Reads::Done, result.freedFormatted().toStdString()};
}

Outcome ofCleaner(QCoro::Task<BoostResult> (*cleaner)()) {
    try {
        return ofResult(await(cleaner()));
    } catch (const std::exception& e) {
        return {Reads::Failed, e.what()};
    }
}

// The full clean's steps that work on files alone (the others run PowerShell, which the PowerShell sweep
// refuses): a step the user sees without its ✓ is what the run says.
Outcome fullCleanOfFiles() {
    static const QStringList kScripted{QStringLiteral("Corbeille"), QStringLiteral("Cache Windows Update"),
                                       QStringLiteral("Vidage du cache DNS")};
    QList<BS::CleanStep> steps;
    for (const BS::CleanStep& step : BS::_fullCleanSteps(false))
        if (!kScripted.contains(step.label)) steps << step;
    QStringList errors;
    BS::CleanProgress record = [&errors](int, int, const QString& label, const QString& status, qint64,
                                         const QString& detail) {
        if (status == QLatin1String(BS::kStepError)) errors << label + QStringLiteral(" — ") + detail;
    };
    const BoostResult result = await(BS::_runCleanSteps(steps, record));
    if (!errors.isEmpty()) return {Reads::Partial, errors.join(QStringLiteral(" ; ")).toStdString()};
    return ofResult(result);
}

// A size probe: a figure, or a reading that says it could not read.
Outcome ofProbe(QCoro::Task<qint64> (*probe)()) {
    try {
        return {Reads::Done, std::to_string(await(probe()))};
    } catch (const std::exception& e) {
        return {Reads::Unread, e.what()};
    }
}

// One row of the analysis, measured alone: its figure, or why it has none.
Outcome ofEstimate(const char* key) {
    const QString name = QString::fromLatin1(key);
    const BS::CleaningEstimate estimate = await(BS::estimateCleaningRows(QStringList{name}));
    if (estimate.sizes.contains(name)) return {Reads::Done, std::to_string(estimate.sizes.value(name))};
    return {Reads::Unread, estimate.failures.value(name, QStringLiteral("no answer")).toStdString()};
}

Outcome largeFileScan(const QString& folder) {
    const BS::LargeFileScanResult result = await(BS::findLargeFiles(
        folder, 0, [](qint64, qint64) {}, std::make_shared<BS::LargeFileScan>()));
    if (result.complete()) return {Reads::Done, std::to_string(result.files.size()) + " files"};
    return {Reads::Partial, QString::number(result.unreadFolders).toStdString() +
                                " unread: " + result.unreadWhy.toStdString()};
}

struct Row {
    std::string name;
    std::function<Outcome(const QString& root)> run;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A refusal that rightly changes nothing the user is told, with its reason. Reviewed: an entry here is a
// decision, never a way to quiet the sweep. None so far: every refusal the rows meet is told.
struct Excuse {
    const char* row;
    FileOperation::Kind kind;
    const char* pathEnd;
    const char* reason;
};
const std::vector<Excuse> kExcuses = {};

struct Figures {
    int rows = 0;
    int refused = 0;
    int held = 0;
    int excused = 0;
};
Figures& figures() {
    static Figures f;
    return f;
}

const char* readsName(Reads reads) {
    switch (reads) {
        case Reads::Done:
            return "done";
        case Reads::Failed:
            return "failed";
        case Reads::Partial:
            return "partly done";
        case Reads::Unread:
            return "unread";
    }
    return "?";
}

// Every place of every file cleaner, a file and a nested one in each, and what must be looked at and left:
// a Firefox profile without a cache, a file loose among the profiles, an icon cache beside the thumbnails.
class FileSweep : public JunkTreeTest, public ::testing::WithParamInterface<Row> {
protected:
    void plant() {
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const QString L = QStringLiteral("Users/ana/AppData/Local/");
        const QString R = QStringLiteral("Users/ana/AppData/Roaming/");
        const QStringList places{
            QStringLiteral("Windows/Temp"),
            QStringLiteral("Windows/Prefetch"),
            QStringLiteral("Windows/SoftwareDistribution/DeliveryOptimization"),
            QStringLiteral("Windows/SoftwareDistribution/Download"),
            QStringLiteral("Windows/Minidump"),
            QStringLiteral("Windows/LiveKernelReports"),
            L + QStringLiteral("Microsoft/Windows/WER"),
            L + QStringLiteral("CrashDumps"),
            L + QStringLiteral("Google/Chrome/User Data/Default/Cache"),
            L + QStringLiteral("Microsoft/Edge/User Data/Default/Code Cache"),
            R + QStringLiteral("Mozilla/Firefox/Profiles/a.default/cache2"),
            R + QStringLiteral("discord/Cache"),
            L + QStringLiteral("Spotify/Data"),
            L + QStringLiteral("Microsoft/Office/16.0/OfficeFileCache"),
            L + QStringLiteral("Microsoft/Windows/INetCache/IE"),
            QStringLiteral("ProgramData/Microsoft/Windows/WER/ReportQueue"),
            QStringLiteral("Games/Big"),
        };
        for (const QString& place : places) {
            put(place + QStringLiteral("/a.bin"), 1024);
            put(place + QStringLiteral("/nested/b.bin"), 2048);
        }
        put(R + QStringLiteral("Mozilla/Firefox/Profiles/b.nocache/prefs.js"), 10);
        put(R + QStringLiteral("Mozilla/Firefox/Profiles/loose.txt"), 10);
        put(L + QStringLiteral("Microsoft/Windows/Explorer/thumbcache_32.db"), 5 * 1024);
        put(L + QStringLiteral("Microsoft/Windows/Explorer/iconcache_32.db"), 1024 * 1024);
        put(QStringLiteral("Windows/MEMORY.DMP"), 8 * 1024);
    }
};

const Excuse* excuseFor(const std::string& row, const FileOperation& operation) {
    for (const Excuse& e : kExcuses) {
        if (e.row != row || e.kind != operation.kind) continue;
        if (operation.path.endsWith(QString::fromUtf8(e.pathEnd))) return &e;
    }
    return nullptr;
}

TEST_P(FileSweep, EveryRefusedOperationIsToldApartFromSuccess) {
    const Row& row = GetParam();
    std::vector<FileOperation> operations;
    {
        plant();
        FaultyFileTree files;
        const Outcome happy = row.run(root);
        ASSERT_EQ(happy.reads, Reads::Done) << "the happy tree does not succeed (" << readsName(happy.reads)
                                            << ": " << happy.said << "), so its refusals prove nothing";
        operations = files.operations();
    }
    ASSERT_FALSE(operations.empty()) << "the row made no file operation that could be refused";
    ++figures().rows;
    std::set<std::pair<int, QString>> seen;
    for (const FileOperation& operation : operations) {
        if (!seen.insert({int(operation.kind), operation.path}).second) continue;
        plant();
        FaultyFileTree files;
        files.refuse(operation);
        const Outcome outcome = row.run(root);
        ++figures().refused;
        if (outcome.reads != Reads::Done) {
            ++figures().held;
            EXPECT_FALSE(outcome.said.empty()) << "refused " << operation.text().toStdString() << ": "
                                               << readsName(outcome.reads) << " without saying what";
            continue;
        }
        if (excuseFor(row.name, operation)) {
            ++figures().excused;
            continue;
        }
        ADD_FAILURE() << "refused " << operation.text().toStdString()
                      << "\n  still reads as done: " << outcome.said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSweep,
    ::testing::Values(
        Row{"UserTemp", [](const QString&) { return ofCleaner(&BS::cleanUserTemp); }},
        Row{"WindowsTemp", [](const QString&) { return ofCleaner(&BS::cleanWindowsTemp); }},
        Row{"Prefetch", [](const QString&) { return ofCleaner(&BS::cleanPrefetch); }},
        Row{"BrowserCaches", [](const QString&) { return ofCleaner(&BS::clearBrowserCaches); }},
        Row{"Thumbnails", [](const QString&) { return ofCleaner(&BS::clearThumbnailCache); }},
        Row{"ErrorReports", [](const QString&) { return ofCleaner(&BS::clearWindowsErrorReports); }},
        Row{"CrashDumps", [](const QString&) { return ofCleaner(&BS::clearCrashDumps); }},
        Row{"DeliveryOptimization", [](const QString&) { return ofCleaner(&BS::clearDeliveryOptimization); }},
        Row{"AppCaches", [](const QString&) { return ofCleaner(&BS::clearAppCaches); }},
        Row{"OfficeCache", [](const QString&) { return ofCleaner(&BS::clearOfficeCache); }},
        Row{"StoreCache", [](const QString&) { return ofCleaner(&BS::clearStoreCache); }},
        Row{"MaintenanceJunk", [](const QString&) { return ofCleaner(&BS::cleanMaintenanceJunk); }},
        Row{"FullClean", [](const QString&) { return fullCleanOfFiles(); }},
        Row{"UserTempSize", [](const QString&) { return ofProbe(&BS::getUserTempSize); }},
        Row{"WindowsTempSize", [](const QString&) { return ofProbe(&BS::getWindowsTempSize); }},
        Row{"PrefetchSize", [](const QString&) { return ofProbe(&BS::getPrefetchSize); }},
        Row{"UpdateCacheSize", [](const QString&) { return ofProbe(&BS::getUpdateCacheSize); }},
        Row{"BrowserCacheSize", [](const QString&) { return ofProbe(&BS::getBrowserCacheSize); }},
        Row{"ThumbnailCacheSize", [](const QString&) { return ofProbe(&BS::getThumbnailCacheSize); }},
        // The analysis's rows that work on files: each file counted once, and a part is no size.
        Row{"EstimateUserTemp", [](const QString&) { return ofEstimate("userTemp"); }},
        Row{"EstimateWindowsTemp", [](const QString&) { return ofEstimate("windowsTemp"); }},
        Row{"EstimatePrefetch", [](const QString&) { return ofEstimate("prefetch"); }},
        Row{"EstimateBrowser", [](const QString&) { return ofEstimate("browser"); }},
        Row{"EstimateThumbnails", [](const QString&) { return ofEstimate("thumb"); }},
        Row{"EstimateUpdate", [](const QString&) { return ofEstimate("update"); }},
        Row{"EstimateErrorReports", [](const QString&) { return ofEstimate("errorReports"); }},
        Row{"EstimateCrashDumps", [](const QString&) { return ofEstimate("crashDumps"); }},
        Row{"EstimateDeliveryOptimization",
            [](const QString&) { return ofEstimate("deliveryOptimization"); }},
        Row{"EstimateAppCaches", [](const QString&) { return ofEstimate("appCaches"); }},
        Row{"EstimateOffice", [](const QString&) { return ofEstimate("office"); }},
        Row{"EstimateStore", [](const QString&) { return ofEstimate("store"); }},
        Row{"EstimateWindowsOld", [](const QString&) { return ofEstimate("windowsOld"); }},
        Row{"LargeFileScan",
            [](const QString& root) { return largeFileScan(root + QStringLiteral("/Games")); }}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

class FileSweepFigures final : public ::testing::Environment {
public:
    void TearDown() override {
        const Figures& f = figures();
        if (f.rows > 0)
            std::cout << "[file sweep] " << f.rows << " rows, " << f.refused
                      << " operations refused: " << f.held << " held, " << f.excused << " excused"
                      << std::endl;
    }
};
[[maybe_unused]] ::testing::Environment* const kFileSweepFigures =
    ::testing::AddGlobalTestEnvironment(new FileSweepFigures);

}  // namespace file_sweep
}  // namespace vantrel::testing
