#include "app/screens/boost/tabs/benchmark/benchmark_module.h"

#include "app/common/async.h"
#include "app/common/web_address.h"
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/boost_screen_environment.h"
#include "app/screens/boost/shared/system_readings.h"
#include "app/screens/boost/tabs/benchmark/benchmark_compare_tab.h"
#include "app/screens/boost/tabs/benchmark/benchmark_history_tab.h"
#include "app/screens/boost/tabs/benchmark/benchmark_name_dialog.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/screens/boost/tabs/benchmark/benchmark_tab.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_history_merge.h"
#include "app/services/benchmark_compare_service.h"
#include "app/services/boost/probes.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"

#include <QDebug>
#include <QPointer>
#include <QSysInfo>

#include <exception>
#include <utility>

namespace vantrel::boosttabs {

namespace {

constexpr const char* kTag = "[Benchmark]";

QCoro::Task<BenchmarkResult> liveRun(OneShotValue<GpuVisualMetrics> metrics,
                                     BenchmarkService::SceneOpener opener,
                                     BenchmarkService::BenchmarkProgress progress) {
    return BenchmarkService::runFullBenchmark(std::move(metrics), std::move(opener), std::move(progress));
}

QCoro::Task<GpuVisualMetrics> liveScene(QWidget* context) {
    return runGpuCinematicBenchmark(context);
}

QCoro::Task<bool> liveConfirmDelete(QWidget* parent, bool localOnly) {
    return showBoostConfirmDialog(
        parent, {.title = QStringLiteral("Supprimer ce benchmark ?"),
                 .text = localOnly ? QStringLiteral("Suppression de l'historique local : "
                                                    "ce résultat n'a jamais été publié.")
                                   : QStringLiteral("Suppression de l'historique local et serveur."),
                 .confirmLabel = QStringLiteral("Supprimer"),
                 .objectName = QStringLiteral("benchmarkDeleteDialog"),
                 .destructive = true});
}

// Uploads nobody waits for: their outcome shows nowhere but in the stored address.
QCoro::Task<> ignoreAddress(QCoro::Task<std::optional<BenchmarkCompareService::SubmitReply>> upload) {
    const std::optional<BenchmarkCompareService::SubmitReply> sent = co_await std::move(upload);
    if (sent && !sent->outcome.done())
        qDebug().noquote() << kTag << "the run's upload was not accepted:" << sent->outcome.text;
}

QCoro::Task<> noScene() {
    co_return;
}

// The configuration as it leaves the machine: each part a name Windows gave, or none.
struct PublishedConfig {
    std::optional<QString> cpu, gpu, board;
};

PublishedConfig publishedConfig(const std::optional<PcConfigInfo>& config) {
    if (!config) return {};
    return {BoostService::_configReading(config->cpu), BoostService::_configReading(config->gpu),
            BoostService::_configReading(config->motherboard)};
}

// The configuration when it is known, else read once (and kept for the screen while it lives). None when
// the reading failed.
QCoro::Task<std::optional<PcConfigInfo>> knownOrReadConfig(std::optional<PcConfigInfo> known,
                                                           std::function<QCoro::Task<PcConfigInfo>()> read) {
    if (known) co_return known;
    try {
        co_return co_await read();
    } catch (const std::exception& error) {
        qDebug() << kTag << "configuration not read:" << error.what();
    }
    co_return std::nullopt;
}

// The name dialog's line on what happens to the result: what an upload sends (the result with its name,
// machine and owner, the owner as the uploader, and the parts of the configuration that were read), and
// what it leaves out for want of a reading; or why the result stays home.
QString publicationNotice(const BenchmarkResult& result, const PublishedConfig& config) {
    if (result.isPartial())
        return QStringLiteral(
                   "Résultat partiel (%1) : il reste dans votre historique et ne sera pas publié "
                   "dans le comparatif en ligne.")
            .arg(benchview::unmeasuredText(result));
    if (!result.softwareRenderer.isEmpty())
        return QStringLiteral(
                   "GPU mesuré par un rendu logiciel (%1), pas par une carte graphique : ce résultat reste "
                   "dans votre historique et ne sera pas publié dans le comparatif en ligne.")
            .arg(result.softwareRenderer);
    if (result.diskReadFromCache)
        return QStringLiteral(
            "Lecture disque servie par le cache du système, pas mesurée sur le disque : ce résultat reste "
            "dans votre historique et ne sera pas publié dans le comparatif en ligne.");
    QStringList read, unread;
    (config.cpu ? read : unread) << QStringLiteral("processeur");
    (config.gpu ? read : unread) << QStringLiteral("carte graphique");
    (config.board ? read : unread) << QStringLiteral("carte mère");
    if (result.ramInstalledGb <= 0) unread << QStringLiteral("quantité de mémoire");
    if (result.ramFrequencyMhz <= 0) unread << QStringLiteral("fréquence de la mémoire");
    QString text = QStringLiteral(
        "Ce résultat sera publié dans le comparatif en ligne, avec ce nom, le nom de cet "
        "ordinateur");
    if (read.isEmpty())
        text += QStringLiteral(" et votre nom d'utilisateur.");
    else
        text += QStringLiteral(", votre nom d'utilisateur et sa configuration (") +
                read.join(QStringLiteral(", ")) + QStringLiteral(").");
    if (!unread.isEmpty())
        text += QStringLiteral(" Non lus sur ce PC, donc non publiés : ") +
                unread.join(QStringLiteral(", ")) + QLatin1Char('.');
    return text;
}

QString finishedMessage(const BenchmarkResult& result) {
    if (result.isPartial())
        return QStringLiteral(
                   "Test terminé avec un score partiel (%1) : résultat gardé dans l'historique, "
                   "non publié.")
            .arg(benchview::unmeasuredText(result));
    if (!result.softwareRenderer.isEmpty())
        return QStringLiteral(
                   "Test terminé : GPU mesuré par un rendu logiciel (%1), résultat sans classement, "
                   "gardé dans l'historique, non publié.")
            .arg(result.softwareRenderer);
    if (result.diskReadFromCache)
        return QStringLiteral(
            "Test terminé : lecture disque servie par le cache du système, pas mesurée sur le disque ; "
            "résultat gardé dans l'historique, non publié.");
    return QStringLiteral("Test terminé : performance brute %1 • score global %2")
        .arg(result.purePerformanceScore())
        .arg(result.cumulativeScore());
}

}  // namespace

BenchmarkServices BenchmarkServices::live() {
    BenchmarkServices s;
    s.loadHistory = &BenchmarkService::loadHistoryForScreen;
    s.loadCloudHistory = &BenchmarkService::_loadCloudBenchmarkHistory;
    s.saveResult = &BenchmarkService::saveResult;
    s.replaceResult = &BenchmarkService::replaceResult;
    s.deleteResult = &BenchmarkService::deleteResult;
    s.runFullBenchmark = &liveRun;
    s.runGpuScene = &liveScene;
    s.submitBenchmark = &BenchmarkCompareService::submitBenchmark;
    s.deleteBenchmark = &BenchmarkCompareService::deleteBenchmark;
    s.getPcConfig = &BoostService::getPcConfig;
    s.promptName = &promptBenchmarkNameDialog;
    s.confirmDelete = &liveConfirmDelete;
    s.hostName = [] { return QSysInfo::machineHostName(); };
    return s;
}

BenchmarkModule::BenchmarkModule(const BoostModuleContext& context, BenchmarkServices services)
    : BoostTabModule(context), _services(std::move(services)) {}

BenchmarkModule::~BenchmarkModule() = default;

QWidget* BenchmarkModule::buildTabView(int tabId, QWidget* parent) {
    switch (tabId) {
        case kBenchmarkTab:
            return new BenchmarkTab(*this, parent);
        case kBenchmarkHistoryTab:
            return new BenchmarkHistoryTab(*this, parent);
        case kBenchmarkCompareTab:
            return new BenchmarkCompareTab(*this, parent);
        default:
            return nullptr;
    }
}

QCoro::Task<> BenchmarkModule::startWork(int tabId) {
    // One load for the three tabs, when the screen starts.
    if (tabId == kBenchmarkHistoryTab) co_await _loadBenchmarkHistory();
}

QCoro::Task<> BenchmarkModule::ensureLoaded(int tabId) {
    // Not twice at once: the screen's start loads it too, and a screen may open on this tab.
    if (tabId == kBenchmarkHistoryTab && _benchmarkHistory.isEmpty() && !historyLoading())
        co_await _loadBenchmarkHistory();
}

void BenchmarkModule::screenClosing(int) {
    _closing = true;
}

BenchmarkAccount BenchmarkModule::account() const {
    if (_services.account) return _services.account();
    if (VantrelProvider* provider = environment().stateObject())
        return {provider->accountToken(), provider->accountUsername(), provider->userName()};
    return {};
}

QWidget* BenchmarkModule::dialogParent() const {
    return &host().widget();
}

// --- History ---

QCoro::Task<> BenchmarkModule::_loadBenchmarkHistory() {
    QPointer self(this);
    ++_historyLoads;
    emit changed();
    co_await _readBenchmarkHistory();
    if (!self) co_return;
    --_historyLoads;
    _historyRead = true;
    emit changed();
}

QCoro::Task<> BenchmarkModule::_readBenchmarkHistory() {
    QPointer self(this);
    // Copies: the calls below may outlive the module.
    const auto loadLocal = _services.loadHistory;
    const auto loadCloud = _services.loadCloudHistory;
    QList<BenchmarkResult> list;
    QStringList notice;
    QString stray;
    try {
        BenchmarkService::HistoryLoad local = co_await loadLocal();
        if (!self || !live()) co_return;
        // An unread file is no empty history: said, and kept aside at the next save.
        if (!local.unread.isEmpty())
            notice << QStringLiteral("Historique de cet ordinateur illisible (") + local.unread +
                          QStringLiteral(") : il sera mis de côté au prochain enregistrement.");
        // Entries that are not results are said, never dropped in silence: the list is not all the file held.
        if (local.leftOut > 0) notice << BenchmarkService::_localLeftOutText(local.leftOut, local.keptAs);
        list = std::move(local.entries);
        const QString token = account().token;
        if (!token.isEmpty()) {
            const BenchmarkService::CloudHistory web = co_await loadCloud(token);
            if (!self || !live()) co_return;
            if (!web.outcome.done())
                notice << QStringLiteral("Historique en ligne non lu : ") + web.outcome.text +
                              QStringLiteral(". Seuls les résultats de cet ordinateur sont affichés.");
            else if (web.unreadableItems > 0)
                notice << QStringLiteral(
                              "%1 résultat(s) de l'historique en ligne illisible(s), non affiché(s).")
                              .arg(web.unreadableItems);
            list = BenchmarkService::_mergeBenchmarkHistories(list, web.items);
        }
    } catch (const std::exception& error) {
        // Both loads give their empty value themselves; this only keeps a stray failure from the list,
        // which is then said rather than shown as an empty history.
        qWarning() << kTag << "history load failed:" << error.what();
        stray = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    if (!stray.isEmpty()) {
        // Nothing was read: the list shown before stays, and the loader ends the tab's loading.
        _historyNotice = QStringLiteral("Historique non lu : ") + stray;
        co_return;
    }
    _benchmarkHistory = std::move(list);
    _historyNotice = notice.join(QLatin1Char(' '));
    _selectedBenchmark =
        BenchmarkService::_selectionAfterLoad(_selectedBenchmark, _benchmarkHistory, _lastBenchmarkResult);
    emit changed();
}

void BenchmarkModule::select(const BenchmarkResult& result) {
    _selectedBenchmark = result;
    emit changed();
}

void BenchmarkModule::openDetail(const BenchmarkResult& result) {
    _selectedBenchmark = result;
    _benchDetailOpen = true;
    emit changed();
}

void BenchmarkModule::closeDetail() {
    _benchDetailOpen = false;
    emit changed();
}

QCoro::Task<> BenchmarkModule::goToNewTest() {
    closeDetail();
    co_await host().selectTab(kBenchmarkTab);
}

// --- The run ---

QString BenchmarkModule::_defaultBenchmarkName(const QDateTime& createdAt) {
    return QStringLiteral("Benchmark ") + createdAt.toString(QStringLiteral("dd/MM HH:mm"));
}

void BenchmarkModule::progressed(const QString& text, double fraction) {
    if (!live()) return;
    _benchStatus = text;
    _benchProgress = fraction;
    emit changed();
}

QCoro::Task<> BenchmarkModule::openScene(OneShotCompleter<GpuVisualMetrics> slot) {
    QPointer self(this);
    if (!live()) {
        slot.complete(kNoGpuVisualMetrics);
        co_return;
    }
    GpuVisualMetrics metrics = kNoGpuVisualMetrics;
    try {
        metrics = co_await _services.runGpuScene(dialogParent());
    } catch (const std::exception& error) {
        qWarning() << kTag << "GPU scene failed:" << error.what();
    }
    // The slot takes the first value only; the engine reads it after this returns.
    slot.complete(metrics);
}

QCoro::Task<> BenchmarkModule::_runBenchmark() {
    if (_benchRunning) co_return;
    QPointer self(this);
    _benchRunning = true;
    _benchProgress = 0.0;
    _benchStatus = QStringLiteral("Initialisation...");
    emit changed();
    try {
        if (host().currentTab() != kBenchmarkTab) {
            co_await host().selectTab(kBenchmarkTab);
            if (!self) co_return;
        }
        OneShotCompleter<GpuVisualMetrics> slot;
        BenchmarkService::SceneOpener opener = [self, slot]() -> QCoro::Task<> {
            if (!self) {
                OneShotCompleter<GpuVisualMetrics> gone = slot;
                gone.complete(kNoGpuVisualMetrics);
                return noScene();
            }
            return self->openScene(slot);
        };
        BenchmarkService::BenchmarkProgress progress = [self](const QString& text, double fraction) {
            if (self) self->progressed(text, fraction);
        };
        const auto run = _services.runFullBenchmark;
        const BenchmarkResult result = co_await run(slot.value(), std::move(opener), std::move(progress));
        // The screen went during the run: the engine's unnamed result stays in the history.
        if (!self || !live()) co_return;

        const BenchmarkResult named = co_await _finalizeBenchmarkResult(result);
        if (!self || !live()) co_return;
        _benchRunning = false;
        _lastBenchmarkResult = named;
        _selectedBenchmark = named;
        emit changed();

        co_await _loadBenchmarkHistory();
        if (!self) co_return;
        if (named.isPublishable()) fireAndForget(ignoreAddress(_syncBenchmarkToCloud(named)), kTag);
        if (!live()) co_return;

        _benchDetailOpen = true;
        emit changed();
        co_await host().selectTab(kBenchmarkHistoryTab);
        if (!self || !live()) co_return;
        host().showMessage(finishedMessage(named));
    } catch (const std::exception& error) {
        qWarning() << kTag << "run failed:" << error.what();
        if (!self || !live()) co_return;
        _benchRunning = false;
        emit changed();
        host().showFailure(QStringLiteral("Le test n'a pas pu se terminer. Réessayez."));
    }
}

QCoro::Task<std::optional<QString>> BenchmarkModule::_promptBenchmarkName(QString defaultName,
                                                                          QString notice) {
    const auto prompt = _services.promptName;
    co_return co_await prompt(dialogParent(), std::move(defaultName), accentColor(), std::move(notice));
}

QCoro::Task<BenchmarkResult> BenchmarkModule::_finalizeBenchmarkResult(BenchmarkResult result) {
    QPointer self(this);
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(result.createdAt.time_since_epoch()).count());
    const QString defaultName =
        result.benchmarkName.isEmpty() ? _defaultBenchmarkName(created) : result.benchmarkName;
    // The dialog names what an upload would send, so what was read is known first.
    PublishedConfig config;
    if (result.isPublishable()) {
        const std::optional<PcConfigInfo> read =
            co_await knownOrReadConfig(shared<SystemReadings>().pcConfig(), _services.getPcConfig);
        if (!self) co_return result;
        config = publishedConfig(read);
    }
    const std::optional<QString> answer =
        co_await _promptBenchmarkName(defaultName, publicationNotice(result, config));
    // Gone while asking: the caller stops; the engine's entry stays as it is.
    if (!self) co_return result;
    const QString name = answer.value_or(defaultName).trimmed();
    const QString host = _services.hostName ? _services.hostName() : QString();
    const BenchmarkResult named =
        result.copyWith({.benchmarkName = name, .machineName = host, .ownerName = account().owner()});
    const auto save = _services.saveResult;
    co_await save(named);
    co_return named;
}

// --- Delete ---

QCoro::Task<> BenchmarkModule::_confirmDeleteBenchmark(BenchmarkResult result) {
    QPointer self(this);
    const auto confirm = _services.confirmDelete;
    const bool accepted = co_await confirm(dialogParent(), _neverPublished(result));
    if (!self || !accepted || !live()) co_return;
    try {
        co_await _deleteBenchmark(std::move(result));
    } catch (const std::exception& error) {
        qWarning() << kTag << "local delete failed:" << error.what();
        if (self && live())
            host().showFailure(QStringLiteral("Le benchmark n'a pas pu être supprimé de cet ordinateur : ") +
                               QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> BenchmarkModule::_deleteBenchmark(BenchmarkResult result) {
    QPointer self(this);
    const auto deleteLocal = _services.deleteResult;
    const auto deleteWeb = _services.deleteBenchmark;
    const BenchmarkAccount who = account();
    const bool localOnly = _neverPublished(result);
    if (who.bearer() && !localOnly) {
        const WebOutcome online = co_await deleteWeb(who.bearer(), result.id);
        if (!self || !live()) co_return;
        if (!online.done()) {
            qDebug().noquote() << kTag << "the web service did not delete the result:" << online.text;
            host().showFailure(QStringLiteral("Benchmark non supprimé : ") + online.text +
                               QStringLiteral(". Il reste dans votre historique."));
            co_return;
        }
    }
    co_await deleteLocal(result.id);
    if (!self || !live()) co_return;
    if (_selectedBenchmark && _selectedBenchmark->id == result.id) {
        _selectedBenchmark.reset();
        _benchDetailOpen = false;
        emit changed();
    }
    co_await _loadBenchmarkHistory();
    if (!self || !live()) co_return;
    // Signed out, the service's copy of an uploaded result could not be asked to go.
    if (!who.bearer() && !result.compareUrl.isEmpty())
        host().showMessage(QStringLiteral(
            "Benchmark supprimé de cet ordinateur. Connectez-vous pour le supprimer aussi en ligne."));
    else if (localOnly)
        host().showMessage(QStringLiteral("Benchmark supprimé de l'historique local"));
    else
        host().showMessage(QStringLiteral("Benchmark supprimé"));
}

bool BenchmarkModule::_neverPublished(const BenchmarkResult& result) {
    return !result.isPublishable() && result.compareUrl.isEmpty();
}

// --- Upload and comparison ---

QUrl BenchmarkModule::fallbackCompareUrl(const QString& id) {
    return QUrl(ApiEndpoint::baseUrl() + QStringLiteral("/benchmarks.html?benchmarkId=") +
                    QString::fromLatin1(QUrl::toPercentEncoding(id)),
                QUrl::StrictMode);
}

void BenchmarkModule::replaceEverywhere(const BenchmarkResult& updated) {
    QList<BenchmarkResult> list = _benchmarkHistory;
    for (BenchmarkResult& entry : list) {
        if (entry.id == updated.id) entry = updated;
    }
    _benchmarkHistory = std::move(list);
    if (_selectedBenchmark && _selectedBenchmark->id == updated.id) _selectedBenchmark = updated;
    if (_lastBenchmarkResult && _lastBenchmarkResult->id == updated.id) _lastBenchmarkResult = updated;
    emit changed();
}

QCoro::Task<> BenchmarkModule::_saveBenchmarkCompareUrl(BenchmarkResult result, QString address) {
    QPointer self(this);
    const BenchmarkResult updated = result.copyWith({.compareUrl = address});
    // Into the local file only where it already holds the result: a result of the account's online list
    // would otherwise take the place of the oldest local one, which may never have been uploaded. The
    // lists here keep the online one's address until the next load; opening its comparison again asks
    // the service afresh.
    const auto replace = _services.replaceResult;
    co_await replace(updated);
    if (self && live()) replaceEverywhere(updated);
}

QCoro::Task<std::optional<BenchmarkCompareService::SubmitReply>> BenchmarkModule::_syncBenchmarkToCloud(
    BenchmarkResult result) {
    // The floor standing in for a part nobody measured would rank the machine on nothing, and a software
    // renderer's frames would rank the processor among graphics cards.
    if (!result.isPublishable()) {
        qDebug() << kTag << "a partial or software-rendered result is not uploaded";
        co_return std::nullopt;
    }
    QPointer self(this);
    // Copies: an upload started by a run goes on after the screen has gone.
    const BenchmarkServices services = _services;
    const BenchmarkAccount who = account();
    const std::optional<PcConfigInfo> known = shared<SystemReadings>().pcConfig();
    const std::optional<PcConfigInfo> config = co_await knownOrReadConfig(known, services.getPcConfig);
    if (!known && config && self && live()) shared<SystemReadings>().setPcConfig(*config);
    // Only names Windows gave leave the machine; a part it did not give is left out of the upload.
    const PublishedConfig parts = publishedConfig(config);
    const std::optional<QString> cpu = parts.cpu, gpu = parts.gpu, board = parts.board;
    const BenchmarkCompareService::SubmitReply sent =
        co_await services.submitBenchmark(who.bearer(), cpu, gpu, board, result, who.owner());
    if (!sent.outcome.done()) qDebug().noquote() << kTag << "upload not accepted:" << sent.outcome.text;
    const std::optional<QString> address = sent.compareUrl;
    // Only a web page is kept: another address (a file, a script, a custom scheme) from the service,
    // or anyone answering in its place, is never stored nor opened.
    if (address && webAddress(*address)) {
        try {
            if (self)
                co_await _saveBenchmarkCompareUrl(result, *address);
            else
                co_await services.replaceResult(result.copyWith({.compareUrl = *address}));
        } catch (const std::exception& error) {
            qWarning() << kTag << "comparison address not stored:" << error.what();
        }
    } else if (address) {
        qDebug() << kTag << "the service's comparison address is not a web page; not stored";
    }
    co_return sent;
}

QCoro::Task<> BenchmarkModule::_openBenchmarkComparison(BenchmarkResult result) {
    if (_benchSyncBusy) co_return;
    if (!result.isPublishable()) {
        // Never uploaded, so no page of its own either.
        _benchSyncStatus = benchview::notPublishedText(result);
        _benchSyncFailed = true;
        emit changed();
        co_return;
    }
    QPointer self(this);
    _benchSyncBusy = true;
    _benchSyncStatus = QStringLiteral("Synchronisation du benchmark...");
    _benchSyncFailed = false;
    emit changed();
    const std::optional<BenchmarkCompareService::SubmitReply> sent = co_await _syncBenchmarkToCloud(result);
    if (!self) co_return;
    const bool accepted = sent && sent->outcome.done();
    const std::optional<QString> address = accepted ? sent->compareUrl : std::nullopt;
    const std::optional<QUrl> page = address ? webAddress(*address) : std::nullopt;
    const QUrl target = page ? *page : fallbackCompareUrl(result.id);
    const bool opened = target.isValid() && linkOpener().open(target);
    if (!self || !live()) co_return;
    _benchSyncBusy = false;
    _benchSyncFailed = !opened || !accepted;
    if (!opened)
        _benchSyncStatus =
            notOpenedText(QStringLiteral("Le navigateur n'a pas pu ouvrir le comparatif"), target);
    else if (!accepted)
        // The page opens on what the service held before: this upload is not in it.
        _benchSyncStatus = QStringLiteral("Benchmark non envoyé : ") +
                           (sent ? sent->outcome.text : QString()) +
                           QStringLiteral(". Sa page sur le site est ouverte sans cet envoi.");
    else if (!page)
        _benchSyncStatus = QStringLiteral("Ouverture du comparatif (mode hors ligne cloud).");
    else
        _benchSyncStatus = QStringLiteral("Comparatif ouvert sur le site.");
    emit changed();
}

QCoro::Task<> BenchmarkModule::_syncAllBenchmarks() {
    if (_benchSyncBusy) co_return;
    if (_benchmarkHistory.isEmpty()) {
        host().showMessage(QStringLiteral("Aucun benchmark à synchroniser"));
        co_return;
    }
    QPointer self(this);
    _benchSyncBusy = true;
    _benchSyncStatus = QStringLiteral("Synchronisation en cours...");
    _benchSyncFailed = false;
    emit changed();
    // Partial results and those a software renderer drew are never published: only the others are sent
    // and counted.
    QList<BenchmarkResult> entries = _benchmarkHistory;
    const qsizetype partial = entries.removeIf([](const BenchmarkResult& e) { return e.isPartial(); });
    const qsizetype software = entries.removeIf([](const BenchmarkResult& e) { return !e.isPublishable(); });
    QString skipped;
    if (partial > 0) skipped += QStringLiteral(" %1 résultat(s) partiel(s) non publié(s).").arg(partial);
    if (software > 0)
        skipped +=
            QStringLiteral(" %1 résultat(s) mesuré(s) par un rendu logiciel non publié(s).").arg(software);
    int synced = 0;
    QString refusal;  // the first failure's cause, as the service or the transport put it
    for (const BenchmarkResult& entry : entries) {
        // Accepted by the service, even without a usable address.
        const std::optional<BenchmarkCompareService::SubmitReply> sent =
            co_await _syncBenchmarkToCloud(entry);
        if (!self) co_return;
        if (sent && sent->outcome.done())
            ++synced;
        else if (sent && refusal.isEmpty())
            refusal = sent->outcome.text;
        // The service ended the account's session: the results left would go out without it.
        if (sent && sent->outcome.kind == WebOutcome::Kind::SessionExpired) break;
    }
    if (!live()) co_return;
    _benchSyncBusy = false;
    _benchSyncFailed = synced < entries.size();
    if (entries.isEmpty())
        _benchSyncStatus = (software == 0 ? QStringLiteral("Aucun benchmark complet à synchroniser :")
                                          : QStringLiteral("Aucun benchmark publiable à synchroniser :")) +
                           skipped;
    else if (synced == 0)
        _benchSyncStatus =
            QStringLiteral("Échec de la synchronisation : ") + refusal + QLatin1Char('.') + skipped;
    else if (synced < entries.size())
        _benchSyncStatus = QStringLiteral("%1/%2 benchmark(s) synchronisé(s), les autres refusés : ")
                               .arg(synced)
                               .arg(entries.size()) +
                           refusal + QLatin1Char('.') + skipped;
    else
        _benchSyncStatus =
            QStringLiteral("%1/%2 benchmark(s) synchronisé(s).").arg(synced).arg(entries.size()) + skipped;
    emit changed();
}

void BenchmarkModule::openRanking() {
    const QUrl ranking(ApiEndpoint::baseUrl() + QStringLiteral("/benchmarks.html"), QUrl::StrictMode);
    if (ranking.isValid() && linkOpener().open(ranking)) return;
    // Why, in the opener's words, and the address: the page can still be reached by hand.
    host().showFailure(
        notOpenedText(QStringLiteral("Le navigateur n'a pas pu ouvrir le classement"), ranking));
}

std::unique_ptr<BoostTabModule> makeBenchmarkModule(const BoostModuleContext& context) {
    return std::make_unique<BenchmarkModule>(context);
}

}  // namespace vantrel::boosttabs
