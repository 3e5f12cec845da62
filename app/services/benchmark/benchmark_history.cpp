#include "app/services/benchmark/benchmark_history.h"

#include "app/common/async_mutex.h"
#include "app/common/worker_task.h"
#include "app/services/storage_service.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace vantrel::BenchmarkService {

const QString kHistoryFileName = QStringLiteral("vantrel_benchmark_history.json");

namespace {

// One queue for every history operation of the process. It holds no data between operations, only
// the order of those waiting, so there is nothing to reset when an engine ends.
AsyncMutex& historyLock() {
    static AsyncMutex lock;
    return lock;
}

struct HistoryRead {
    QList<BenchmarkResult> entries;
    // The file exists with content that could not be read or is not a JSON array: replacing it would
    // lose what it holds. `why` says which, in the system's words when it gave some.
    bool unreadable = false;
    QString why;
    // It is an array holding elements that are not results: rewrite it without them.
    bool damaged = false;
    // Of those, objects: entries of another shape (another version's, a hand edit), kept aside in a
    // copy of the file before it is rewritten without them.
    int foreignObjects = 0;
    int leftOut = 0;  // every element that is not a result
};

HistoryRead readHistory(const QString& path) {
    HistoryRead read;
    QFile file(path);
    if (!file.exists()) return read;
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "[Benchmark] history unreadable:" << file.errorString();
        read.unreadable = true;
        read.why = file.errorString();
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        qDebug().noquote() << "[Benchmark] history unreadable:" << file.errorString();
        read.unreadable = true;
        read.why = file.errorString();
        return read;
    }
    if (bytes.trimmed().isEmpty()) return read;
    const std::optional<Json> json = parseJson(bytes);
    if (!json || !json->is_array()) {
        qDebug().noquote() << "[Benchmark] history is not a JSON array";
        read.unreadable = true;
        read.why = QStringLiteral("son contenu n'est pas une liste de résultats");
        return read;
    }
    for (const Json& element : *json) {
        std::optional<BenchmarkResult> entry = BenchmarkResult::fromEntryJson(element);
        if (!entry) {
            read.damaged = true;
            ++read.leftOut;
            if (element.is_object()) ++read.foreignObjects;
            continue;
        }
        read.entries << std::move(*entry);
    }
    std::stable_sort(
        read.entries.begin(), read.entries.end(),
        [](const BenchmarkResult& a, const BenchmarkResult& b) { return a.createdAt > b.createdAt; });
    return read;
}

// "<file>.bad-<local time>", with a counter when that name is taken.
QString asideName(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".bad-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".bad-") + stamp + QLatin1Char('-') + QString::number(n);
    return candidate;
}

void keepAside(const QString& path) {
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside))
        throw std::runtime_error(
            QStringLiteral("impossible de mettre de côté l'historique illisible sous le nom %1")
                .arg(QDir::toNativeSeparators(aside))
                .toStdString());
    qDebug().noquote() << "[Benchmark] unreadable history kept as" << QFileInfo(aside).fileName();
}

// A copy under the aside name, for a file about to lose entries that are not results; gives its path.
QString copyAside(const QString& path) {
    const QString aside = asideName(path);
    if (!QFile::copy(path, aside))
        throw std::runtime_error(
            QStringLiteral("impossible de garder une copie de l'historique sous le nom %1")
                .arg(QDir::toNativeSeparators(aside))
                .toStdString());
    qDebug().noquote() << "[Benchmark] history with foreign entries copied to" << QFileInfo(aside).fileName();
    return aside;
}

void writeHistory(const QString& path, const QList<BenchmarkResult>& entries) {
    Json array = Json::array();
    for (const BenchmarkResult& entry : entries) array.push_back(entry.toJson());
    // Written beside and renamed over: a crash mid-write leaves the old history, not half a file.
    QSaveFile file(path);
    const auto refused = [&file, &path] {
        return std::runtime_error(QStringLiteral("impossible d'écrire %1 (%2)")
                                      .arg(QDir::toNativeSeparators(path), file.errorString())
                                      .toStdString());
    };
    if (!file.open(QIODevice::WriteOnly)) throw refused();
    file.write(dumpJson(array));
    if (!file.commit()) throw refused();
}

// Reads, changes and writes the history in one go; the file kept aside first when it was unreadable.
void rewriteHistory(const QString& path,
                    const std::function<QList<BenchmarkResult>(QList<BenchmarkResult>)>& change) {
    HistoryRead read = readHistory(path);
    if (read.unreadable) keepAside(path);
    if (read.foreignObjects > 0) copyAside(path);
    writeHistory(path, change(std::move(read.entries)));
}

HistoryLoad loadNow(const QString& path) {
    HistoryRead read = readHistory(path);
    HistoryLoad load;
    if (read.foreignObjects > 0) load.keptAs = copyAside(path);
    if (read.damaged) writeHistory(path, read.entries);
    load.entries = std::move(read.entries);
    load.unread = read.unreadable ? read.why : QString();
    load.leftOut = read.leftOut;
    if (read.leftOut > 0) qDebug().noquote() << "[Benchmark] history entries left out:" << read.leftOut;
    return load;
}

QList<BenchmarkResult> withResultFirst(QList<BenchmarkResult> entries, const BenchmarkResult& result) {
    entries.removeIf([&result](const BenchmarkResult& e) { return e.id == result.id; });
    entries.prepend(result);
    if (entries.size() > kHistoryCap) entries.resize(kHistoryCap);
    return entries;
}

// Plain functions hold the lambdas: GCC 12 mishandles a lambda written inside a coroutine's body.
void saveNow(const QString& path, const BenchmarkResult& result) {
    rewriteHistory(path, [&result](QList<BenchmarkResult> entries) {
        return withResultFirst(std::move(entries), result);
    });
}

bool replaceNow(const QString& path, const BenchmarkResult& result) {
    HistoryRead read = readHistory(path);
    if (read.unreadable) return false;
    if (read.foreignObjects > 0) copyAside(path);
    bool found = false;
    for (BenchmarkResult& entry : read.entries) {
        if (entry.id != result.id) continue;
        entry = result;
        found = true;
    }
    if (found) writeHistory(path, read.entries);
    return found;
}

void deleteNow(const QString& path, const QString& id) {
    rewriteHistory(path, [&id](QList<BenchmarkResult> entries) {
        entries.removeIf([&id](const BenchmarkResult& e) { return e.id == id; });
        return entries;
    });
}

// The file work runs on a worker: a history of 50 results parsed and written with its flush to the
// device costs the UI thread tens of milliseconds on a busy disk. The path is resolved here, on the
// caller's thread.
QCoro::Task<HistoryLoad> loadUnlocked() {
    QString why;
    try {
        co_return co_await onWorker(std::bind(&loadNow, _historyFile()));
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Benchmark] history not loaded:" << e.what();
        why = QString::fromUtf8(e.what());
    }
    HistoryLoad failed;
    failed.unread = why;
    co_return failed;
}

bool saveDone(const QString& path, const BenchmarkResult& result) {
    saveNow(path, result);
    return true;
}

bool deleteDone(const QString& path, const QString& id) {
    deleteNow(path, id);
    return true;
}

QCoro::Task<> saveUnlocked(BenchmarkResult result) {
    co_await onWorker(std::bind(&saveDone, _historyFile(), std::move(result)));
}

QCoro::Task<bool> replaceUnlocked(BenchmarkResult result) {
    co_return co_await onWorker(std::bind(&replaceNow, _historyFile(), std::move(result)));
}

QCoro::Task<> deleteUnlocked(QString id) {
    co_await onWorker(std::bind(&deleteDone, _historyFile(), std::move(id)));
}

}  // namespace

QString _historyFile() {
    return QDir(StorageService::getVantrelDocumentsDir()).filePath(kHistoryFileName);
}

QString _localLeftOutText(int leftOut, const QString& keptAs) {
    QString text = leftOut == 1
                       ? QStringLiteral(
                             "1 résultat de l'historique de cet ordinateur est illisible et n'est pas "
                             "affiché.")
                       : QString::number(leftOut) +
                             QStringLiteral(
                                 " résultats de l'historique de cet ordinateur sont illisibles et ne "
                                 "sont pas affichés.");
    if (!keptAs.isEmpty())
        text += QStringLiteral(" Une copie du fichier est gardée : ") + QFileInfo(keptAs).fileName() +
                QLatin1Char('.');
    return text;
}

QCoro::Task<HistoryLoad> loadHistoryForScreen() {
    co_return co_await historyLock().run<HistoryLoad>(&loadUnlocked);
}

QCoro::Task<QList<BenchmarkResult>> loadHistory() {
    HistoryLoad load = co_await loadHistoryForScreen();
    co_return std::move(load.entries);
}

QCoro::Task<> saveResult(BenchmarkResult result) {
    co_await historyLock().run<void>(std::bind(&saveUnlocked, std::move(result)));
}

QCoro::Task<bool> replaceResult(BenchmarkResult result) {
    co_return co_await historyLock().run<bool>(std::bind(&replaceUnlocked, std::move(result)));
}

QCoro::Task<> deleteResult(QString id) {
    co_await historyLock().run<void>(std::bind(&deleteUnlocked, std::move(id)));
}

}  // namespace vantrel::BenchmarkService
