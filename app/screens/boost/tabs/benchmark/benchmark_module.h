#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/common/one_shot.h"
#include "app/models/benchmark_result.h"
#include "app/models/gpu_visual_metrics.h"
#include "app/models/system_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_history_merge.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/benchmark_compare_service.h"
#include "app/services/web_outcome.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vantrel::boosttabs {

// Who the user is for the web service, read when needed (never kept): the account token (empty when
// signed out), the account's user name and the local display name.
struct BenchmarkAccount {
    QString token;
    QString accountUsername;
    QString userName;

    std::optional<QString> bearer() const {
        return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
    }
    // The account's name when signed in, else the local display name: a result's owner and the
    // uploader's name.
    QString owner() const { return token.isEmpty() ? userName : accountUsername; }
};

// The work of the benchmark tabs; live by default, tests answer in its place.
struct BenchmarkServices {
    std::function<QCoro::Task<BenchmarkService::HistoryLoad>()> loadHistory;
    std::function<QCoro::Task<BenchmarkService::CloudHistory>(QString token)> loadCloudHistory;
    std::function<QCoro::Task<>(BenchmarkResult)> saveResult;
    // Changes a result the local history holds; adds none (true when it held it).
    std::function<QCoro::Task<bool>(BenchmarkResult)> replaceResult;
    std::function<QCoro::Task<>(QString id)> deleteResult;
    std::function<QCoro::Task<BenchmarkResult>(OneShotValue<GpuVisualMetrics>, BenchmarkService::SceneOpener,
                                               BenchmarkService::BenchmarkProgress)>
        runFullBenchmark;
    // The GPU stress scene over the window of `context`.
    std::function<QCoro::Task<GpuVisualMetrics>(QWidget* context)> runGpuScene;
    std::function<QCoro::Task<BenchmarkCompareService::SubmitReply>(
        std::optional<QString> token, std::optional<QString> cpuModel, std::optional<QString> gpuModel,
        std::optional<QString> motherboard, BenchmarkResult result, QString username)>
        submitBenchmark;
    std::function<QCoro::Task<WebOutcome>(std::optional<QString> token, QString id)> deleteBenchmark;
    std::function<QCoro::Task<PcConfigInfo>()> getPcConfig;
    // The name dialog over `parent` in the accent, with the line on what happens to the result: the
    // chosen text, or none when it was dismissed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString defaultName, QColor accent,
                                                      QString notice)>
        promptName;
    // The delete question over `parent`: true only for "Supprimer". `localOnly`: the result was never
    // published, so only the history of this computer is concerned.
    std::function<QCoro::Task<bool>(QWidget* parent, bool localOnly)> confirmDelete;
    std::function<QString()> hostName;
    // None: the application's state object (signed out when there is none).
    std::function<BenchmarkAccount()> account;

    static BenchmarkServices live();
};

// Tabs 13 "Benchmark", 14 "Historique" and 15 "Comparer": the full system benchmark with its name
// dialog, the history of results (the local file merged with the account's online list) and their
// upload to the web service's comparison pages. All of their state lives here, with the screen: a run
// or an upload goes on while the user visits other tabs, and each view shows it as it is now.
class BenchmarkModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit BenchmarkModule(const BoostModuleContext& context,
                             BenchmarkServices services = BenchmarkServices::live());
    ~BenchmarkModule() override;

    QList<int> tabIds() const override { return {kBenchmarkTab, kBenchmarkHistoryTab, kBenchmarkCompareTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;

    // The history is loaded when the screen starts, and again when the history tab shows while the
    // list is empty.
    QCoro::Task<> startWork(int tabId) override;
    QCoro::Task<> ensureLoaded(int tabId) override;
    void screenClosing(int tabId) override;

    // --- History (the three tabs read it) ---
    const QList<BenchmarkResult>& history() const { return _benchmarkHistory; }
    const std::optional<BenchmarkResult>& selected() const { return _selectedBenchmark; }
    const std::optional<BenchmarkResult>& lastResult() const { return _lastBenchmarkResult; }
    // Never fails: the local history, merged with the account's online list when signed in. Two loads
    // may overlap; the last to end wins. An online list that could not be read leaves the local results
    // alone in the list and says why in historyNotice.
    QCoro::Task<> _loadBenchmarkHistory();
    // What the last load could not read: this computer's history file, the account's online list (empty
    // when it read all of it): the lists then hold only what was read.
    const QString& historyNotice() const { return _historyNotice; }
    // A load of the history has ended since the screen opened: until then an empty list is no reading,
    // and the tabs say that it is being read rather than that nothing was saved.
    bool historyRead() const { return _historyRead; }
    bool historyLoading() const { return _historyLoads > 0; }
    void select(const BenchmarkResult& result);
    // The history tab's two views: the list, or the detail of the selected result.
    bool detailOpen() const { return _benchDetailOpen && _selectedBenchmark.has_value(); }
    void openDetail(const BenchmarkResult& result);
    void closeDetail();
    // "Nouveau test": back to the list, then tab 13 (no run starts).
    QCoro::Task<> goToNewTest();

    // --- The run (tab 13) ---
    bool running() const { return _benchRunning; }
    double progress() const { return _benchProgress; }
    const QString& status() const { return _benchStatus; }
    // One run at a time: does nothing while one is under way.
    QCoro::Task<> _runBenchmark();
    // Names the engine's result (the dialog, which says what an upload sends and what it leaves out for
    // want of a reading), sets its machine and owner and stores it. A result that is not publishable is
    // stored as such and never uploaded.
    QCoro::Task<BenchmarkResult> _finalizeBenchmarkResult(BenchmarkResult result);
    // `notice`: what happens to the result once named (published, with what; or kept home, and why).
    QCoro::Task<std::optional<QString>> _promptBenchmarkName(QString defaultName, QString notice);
    static QString _defaultBenchmarkName(const QDateTime& createdAt);

    // --- Delete (tab 14) ---
    // Asks, then deletes; a local history that cannot be written is said as a failure.
    QCoro::Task<> _confirmDeleteBenchmark(BenchmarkResult result);
    // Signed in, the service deletes its copy first: when it refuses (or cannot be reached, or the
    // session has ended) nothing is deleted and the failure is shown, so the result never comes back
    // from the online list after a "supprimé". Then the local history. A result that was never published
    // (_neverPublished) has no copy there: the service is not asked, and cannot keep it here. Raises
    // when the local history cannot be written; nothing else happens then.
    QCoro::Task<> _deleteBenchmark(BenchmarkResult result);
    // Never uploaded: a partial or software-rendered result is never sent, and one with a comparison
    // address was.
    static bool _neverPublished(const BenchmarkResult& result);

    // --- Upload and comparison (tabs 14 and 15) ---
    bool syncBusy() const { return _benchSyncBusy; }
    const QString& syncStatus() const { return _benchSyncStatus; }
    // The status says the last synchronisation or comparison failed (nothing sent, nothing opened).
    bool syncFailed() const { return _benchSyncFailed; }
    // What the service made of the upload (its comparison address when it accepted it); none when
    // nothing was sent: a result that is not publishable (partial, or drawn by a software renderer).
    // Of the configuration only the names Windows gave are sent.
    QCoro::Task<std::optional<BenchmarkCompareService::SubmitReply>> _syncBenchmarkToCloud(
        BenchmarkResult result);
    QCoro::Task<> _saveBenchmarkCompareUrl(BenchmarkResult result, QString address);
    QCoro::Task<> _openBenchmarkComparison(BenchmarkResult result);
    QCoro::Task<> _syncAllBenchmarks();
    // "Classement": the service's ranking page.
    void openRanking();
    // The page of a result the service gave no usable address for: addressed by its id.
    static QUrl fallbackCompareUrl(const QString& id);

private:
    BenchmarkAccount account() const;
    QWidget* dialogParent() const;
    // The screen is still there and not closing: state may change and views rebuild.
    bool live() const { return !_closing; }
    QCoro::Task<> openScene(OneShotCompleter<GpuVisualMetrics> slot);
    // The body of _loadBenchmarkHistory, which counts the loads under way around it.
    QCoro::Task<> _readBenchmarkHistory();
    void replaceEverywhere(const BenchmarkResult& updated);
    void progressed(const QString& text, double fraction);

    BenchmarkServices _services;
    bool _closing = false;

    QList<BenchmarkResult> _benchmarkHistory;
    QString _historyNotice;
    bool _historyRead = false;
    int _historyLoads = 0;  // loads under way
    std::optional<BenchmarkResult> _selectedBenchmark;
    std::optional<BenchmarkResult> _lastBenchmarkResult;
    bool _benchDetailOpen = false;

    bool _benchRunning = false;
    double _benchProgress = 0.0;
    QString _benchStatus;

    bool _benchSyncBusy = false;
    QString _benchSyncStatus;
    bool _benchSyncFailed = false;
};

std::unique_ptr<BoostTabModule> makeBenchmarkModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
