#pragma once

#include "app/platform/link_opener.h"
#include "app/screens/boost/tabs/benchmark/benchmark_compare_tab.h"
#include "app/screens/boost/tabs/benchmark/benchmark_history_tab.h"
#include "app/screens/boost/tabs/benchmark/benchmark_module.h"
#include "app/screens/boost/tabs/benchmark/benchmark_tab.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vantrel::testing {

// A result as the engine or the web service gives it; id and time from one number (seconds).
inline BenchmarkResult benchResult(const char* id, int minute, std::int64_t cpu = 4000,
                                   std::int64_t gpu = 3000, const char* name = "") {
    BenchmarkResult r;
    r.id = QString::fromUtf8(id);
    r.benchmarkName = QString::fromUtf8(name);
    // 7 March 2026 09:00 local time, plus `minute` minutes: a later minute is newer.
    const QDateTime at(QDate(2026, 3, 7), QTime(9, 0));
    r.createdAt =
        SystemTime(std::chrono::milliseconds(at.toMSecsSinceEpoch()) + std::chrono::minutes(minute));
    r.cpuScore = cpu;
    r.gpuScore = gpu;
    r.ramScore = 5200;
    r.diskScore = 6100;
    r.durationSeconds = 96;
    return r;
}

// A result every figure of which was read: the GPU's frames, the memory's size and speed, the
// temperatures and the telemetry maxima.
inline BenchmarkResult readResult(const char* id, int minute) {
    BenchmarkResult r = benchResult(id, minute);
    r.gpuFpsAvg = 61.5;
    r.gpuFpsMax = 75.0;
    r.gpuFpsMin = 44.0;
    r.gpu3dFrames = 1800;
    r.gpuFrameTimeMs = 16.3;
    r.gpuStutterPercent = 1.2;
    r.ramInstalledGb = 32.0;
    r.ramFrequencyMhz = 3600;
    r.maxCpuTemp = 71.0;
    r.maxGpuTemp = 64.0;
    r.maxCpuUsage = 98.0;
    r.maxGpuUsage = 91.0;
    r.maxRamUsage = 55.0;
    r.peakCpuClockMhz = 4650.0;
    r.peakGpuClockMhz = 144.0;
    return r;
}

// A result whose GPU score a software renderer drew.
inline BenchmarkResult softwareResult(const char* id, int minute) {
    BenchmarkResult r = benchResult(id, minute);
    r.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    return r;
}

// A result whose GPU nothing measured (and, with `noDisk`, whose disk worker failed): the floor stands in.
inline BenchmarkResult partialResult(const char* id, int minute, bool noDisk = false) {
    BenchmarkResult r = benchResult(id, minute);
    r.gpuScore = 100;
    r.measured.gpu = false;
    if (noDisk) {
        r.diskScore = 100;
        r.measured.disk = false;
    }
    return r;
}

// Records what a click would have opened in the browser.
class RecordingLinkOpener final : public LinkOpener {
public:
    RecordingLinkOpener() { LinkOpener::install(this); }
    ~RecordingLinkOpener() override { LinkOpener::install(nullptr); }
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url) override {
        opened << url;
        return result;
    }
    QString failureText() const override { return result ? QString() : why; }
    QList<QUrl> opened;
    bool result = true;
    // What the platform said when it could not open.
    QString why = QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1");
};

// The benchmark tabs' services, answered by the test. The local history behaves as the file does
// (a save replaces its id and goes first, a replace changes only an id it holds, a delete removes the
// id); the run reports, opens the scene and stores its unnamed result as the engine does.
class FakeBenchmark {
public:
    struct Failure : std::runtime_error {
        Failure() : std::runtime_error("benchmark fake failure") {}
    };

    QList<BenchmarkResult> local;
    QList<BenchmarkResult> web;
    int localLoads = 0;
    QString localUnread;   // not empty: the history file could not be read, for this reason
    int localLeftOut = 0;  // entries of the file that are not results
    QString localKeptAs;   // where the file's copy is kept
    QStringList cloudTokens;
    Gate* holdLocal = nullptr;
    bool saveFails = false;
    bool deleteFails = false;
    QList<BenchmarkResult> saved;
    QList<BenchmarkResult> replaced;  // every replace asked, held or not
    QStringList deletedLocal;

    BenchmarkResult runResult = benchResult("1741334400000", 30);
    bool runFails = false;
    Gate* holdRun = nullptr;  // the engine waits here after the scene
    int runCalls = 0;
    std::optional<GpuVisualMetrics> metricsRead;
    GpuVisualMetrics sceneMetrics{61.5, 75.0, 44.0, 1800, 16.3, 1.2, {}};
    bool sceneFails = false;
    int sceneCalls = 0;

    std::optional<QString> submitAnswer = QStringLiteral("https://vantrel.example/benchmarks/compare/1");
    // What an upload answered with none (above or below) is refused with.
    WebOutcome submitRefusal{WebOutcome::Kind::Refused, 500,
                             QStringLiteral("le service Vantrel a refusé la demande (HTTP 500)")};
    // When not empty, each upload takes the next answer from here instead.
    QList<std::optional<QString>> submitQueue;
    Gate* holdSubmit = nullptr;
    struct Submit {
        std::optional<QString> token, cpu, gpu, board;
        BenchmarkResult result;
        QString username;
    };
    QList<Submit> submits;
    QList<std::pair<std::optional<QString>, QString>> webDeletes;
    WebOutcome webDeleteOutcome;  // what the service answers a delete
    WebOutcome cloudOutcome;      // what the service answers the online list (done: `web`)
    bool pcConfigFails = false;
    int pcConfigReads = 0;

    bool useRealDialogs = false;
    std::optional<QString> nameAnswer = QStringLiteral("Mon PC");
    QStringList promptedDefaults;
    QStringList promptedNotices;
    bool deleteAnswer = true;
    int deleteQuestions = 0;
    QList<bool> deleteQuestionsLocalOnly;  // each question: only the local history was concerned

    boosttabs::BenchmarkAccount account;

    boosttabs::BenchmarkServices services() {
        boosttabs::BenchmarkServices s = boosttabs::BenchmarkServices::live();
        s.loadHistory = [this] { return loadLocal(); };
        s.loadCloudHistory = [this](QString token) { return loadCloud(std::move(token)); };
        s.saveResult = [this](BenchmarkResult r) { return save(std::move(r)); };
        s.replaceResult = [this](BenchmarkResult r) { return replace(std::move(r)); };
        s.deleteResult = [this](QString id) { return removeLocal(std::move(id)); };
        s.runFullBenchmark = [this](OneShotValue<GpuVisualMetrics> slot, BenchmarkService::SceneOpener opener,
                                    BenchmarkService::BenchmarkProgress progress) {
            return run(std::move(slot), std::move(opener), std::move(progress));
        };
        s.runGpuScene = [this](QWidget*) { return scene(); };
        s.submitBenchmark = [this](std::optional<QString> token, std::optional<QString> cpu,
                                   std::optional<QString> gpu, std::optional<QString> board,
                                   BenchmarkResult r, QString user) {
            return submit({token, cpu, gpu, board, std::move(r), std::move(user)});
        };
        s.deleteBenchmark = [this](std::optional<QString> token, QString id) {
            webDeletes.append({token, id});
            return answerOutcome(webDeleteOutcome);
        };
        s.getPcConfig = [this] { return pcConfig(); };
        if (!useRealDialogs) {
            s.promptName = [this](QWidget*, QString defaultName, QColor, QString notice) {
                promptedDefaults << defaultName;
                promptedNotices << notice;
                return answerName(nameAnswer);
            };
            s.confirmDelete = [this](QWidget*, bool localOnly) {
                ++deleteQuestions;
                deleteQuestionsLocalOnly << localOnly;
                return answerBool(deleteAnswer);
            };
        }
        s.hostName = [] { return QStringLiteral("DESKTOP-GAMER"); };
        s.account = [this] { return account; };
        return s;
    }

    void putFirst(const BenchmarkResult& r) {
        local.removeIf([&](const BenchmarkResult& e) { return e.id == r.id; });
        local.prepend(r);
    }

private:
    QCoro::Task<BenchmarkService::HistoryLoad> loadLocal() {
        ++localLoads;
        if (holdLocal) co_await qCoro(holdLocal, &Gate::opened);
        BenchmarkService::HistoryLoad load{localUnread.isEmpty() ? local : QList<BenchmarkResult>{},
                                           localUnread, localLeftOut, localKeptAs};
        co_return load;
    }
    QCoro::Task<BenchmarkService::CloudHistory> loadCloud(QString token) {
        cloudTokens << token;
        BenchmarkService::CloudHistory read;
        read.outcome = cloudOutcome;
        if (cloudOutcome.done()) read.items = web;
        co_return read;
    }
    QCoro::Task<> save(BenchmarkResult r) {
        if (saveFails) throw Failure();
        saved << r;
        putFirst(r);
        co_return;
    }
    QCoro::Task<bool> replace(BenchmarkResult r) {
        if (saveFails) throw Failure();
        replaced << r;
        bool held = false;
        for (BenchmarkResult& entry : local) {
            if (entry.id != r.id) continue;
            entry = r;
            held = true;
        }
        co_return held;
    }
    QCoro::Task<> removeLocal(QString id) {
        if (deleteFails) throw Failure();
        deletedLocal << id;
        local.removeIf([&](const BenchmarkResult& e) { return e.id == id; });
        co_return;
    }
    QCoro::Task<BenchmarkResult> run(OneShotValue<GpuVisualMetrics> slot,
                                     BenchmarkService::SceneOpener opener,
                                     BenchmarkService::BenchmarkProgress progress) {
        ++runCalls;
        progress(QStringLiteral("Initialisation..."), 0.02);
        progress(QStringLiteral("Pass 1/3 • Test CPU"), 0.08);
        if (runFails) throw Failure();
        progress(QStringLiteral("Initialisation scène GPU..."), 0.62);
        co_await opener();
        metricsRead = co_await slot.wait();
        if (holdRun) co_await qCoro(holdRun, &Gate::opened);
        progress(QStringLiteral("Benchmark terminé"), 1.0);
        BenchmarkResult r = runResult;
        putFirst(r);
        co_return r;
    }
    QCoro::Task<GpuVisualMetrics> scene() {
        ++sceneCalls;
        if (sceneFails) throw Failure();
        GpuVisualMetrics copy = sceneMetrics;
        co_return copy;
    }
    QCoro::Task<BenchmarkCompareService::SubmitReply> submit(Submit call) {
        submits << call;
        if (holdSubmit) co_await qCoro(holdSubmit, &Gate::opened);
        const std::optional<QString> answer = submitQueue.isEmpty() ? submitAnswer : submitQueue.takeFirst();
        BenchmarkCompareService::SubmitReply reply;
        if (answer)
            reply.compareUrl = answer;
        else
            reply.outcome = submitRefusal;
        co_return reply;
    }
    QCoro::Task<PcConfigInfo> pcConfig() {
        ++pcConfigReads;
        if (pcConfigFails) throw Failure();
        co_return PcConfigInfo{QStringLiteral("B550"), QStringLiteral("Ryzen 5"), QStringLiteral("RTX 3060")};
    }
    static QCoro::Task<std::optional<QString>> answerName(std::optional<QString> answer) { co_return answer; }
    static QCoro::Task<bool> answerBool(bool answer) { co_return answer; }
    static QCoro::Task<WebOutcome> answerOutcome(WebOutcome answer) { co_return answer; }
};

// A boost screen with the benchmark module over the fake, shown.
class BenchmarkTabTest : public BoostScreenTest {
protected:
    FakeBenchmark bench;
    RecordingLinkOpener links;
    SnackRecorder snacks;

    void openBenchmark(int tab = kBenchmarkTab, bool show = true) { openWith(bench.services(), tab, show); }
    void openWith(boosttabs::BenchmarkServices services, int tab = kBenchmarkTab, bool show = true) {
        tabModules = {boosttabs::makeOverviewModule,
                      [services](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return std::make_unique<boosttabs::BenchmarkModule>(c, services);
                      }};
        BoostScreen::Args args;
        args.initialTab = tab;
        open(args);
        screen->resize(1180, 780);
        if (show) screen->show();
        settle();
    }
    void showTab(int tab) {
        await(screen->_selectTab(tab));
        settle();
    }

    boosttabs::BenchmarkModule* module() const {
        return screen ? screen->findChild<boosttabs::BenchmarkModule*>() : nullptr;
    }
    QWidget* view() const {
        if (!screen) return nullptr;
        if (auto* v = screen->findChild<boosttabs::BenchmarkTab*>()) return v;
        if (auto* v = screen->findChild<boosttabs::BenchmarkHistoryTab*>()) return v;
        return screen->findChild<boosttabs::BenchmarkCompareTab*>();
    }
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    void click(QWidget* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) {
        QWidget* target = find(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        click(target);
    }
    // The ids of the rows of that name, in order.
    QStringList rowIds(const QString& rowName) const {
        QStringList out;
        for (QWidget* row : findAll(rowName)) out << row->property("resultId").toString();
        return out;
    }
    QWidget* rowOf(const QString& rowName, const QString& id) const {
        for (QWidget* row : findAll(rowName))
            if (row->property("resultId").toString() == id) return row;
        return nullptr;
    }
    QDialog* dialog(const QString& name) const { return screen->findChild<QDialog*>(name); }
    // Waits for a condition the event loop brings about.
    template <typename Predicate>
    static bool eventually(Predicate done, int ms = 3000) {
        return QTest::qWaitFor(done, ms);
    }
};

}  // namespace vantrel::testing
