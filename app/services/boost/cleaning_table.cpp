/*
 * Keeps the table of cleaning rows and estimates how many bytes a chosen set of them would free.
 * The static table is turned once into the public row list, whose entries carry the callables that
 * clean a row and list its places. An estimate measures the recycle bin through its own task while
 * a worker walks the folder rows one by one, giving each row a separate tally. Files reached by
 * several rows are recorded as shared parts, so that a total over any selection can count them
 * once. A row that gives no size gets a French reason among the failures instead, and the other
 * rows are still measured.
 */
#include "app/services/boost/cleaning_table.h"

#include "app/common/worker_task.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/junk_places.h"
#include "app/services/boost/runner.h"

#include <QDebug>

#include <bit>
#include <exception>
#include <map>
#include <optional>
#include <utility>

namespace vantrel::BoostService {

namespace {

using RowCard = CleaningCard;
using RowScope = CleaningScope;
using RowCleaner = QCoro::Task<BoostResult> (*)();
using RowPlaces = QStringList (*)(const JunkPlaces&);
// A row's measure on the worker: its files noted in the tally, or FolderAccessError.
using RowMeasure = void (*)(platform::FileTree&, const JunkPlaces&, FileTally&);

// Adapts clearIconCache, which returns nothing, to the signature the table needs. An exception
// from it passes through the co_await, so the empty result is returned only when the request was
// confirmed.
QCoro::Task<BoostResult> rebuildIconCache() {
    co_await clearIconCache();
    co_return BoostResult{};
}

// One line of the table below. The rows are filled by position, so a new field belongs at the end
// with a default: inserted earlier, it would shift the values that follow, and neighbouring flags
// could swap without a compile error.
struct RowData {
    const char* key;
    const char16_t* label;
    const char16_t* subtitle;
    RowCard card;
    RowScope scope;
    RowCleaner clean;
    // Null for the rows that have no folder to show: the bin, the icon cache, the DNS flush and
    // the event logs. makeRows then leaves the public callable unset.
    RowPlaces places;
    RowMeasure measure;                    // none: the recycle bin (PowerShell) or never measured
    const char16_t* unmeasured = nullptr;  // why it never is
    // False exactly for the rows that carry an unmeasured text. The bin stays true although its
    // measure is null, because its size comes from PowerShell.
    bool sized = true;
    bool guarded = true;
    const char16_t* done = nullptr;  // what it did, when its bytes are no figure
    // Separate from sized: the event logs keep true here since erasing them frees an amount nobody
    // can state, while the DNS flush and the icon rebuild are false on both.
    bool freesSpace = true;
};

void tallyFolders(platform::FileTree& files, const QStringList& places, FileTally& tally) {
    _tallyPlacesNow(files, places, tally);
}

// In the full clean's running order. The Prefetch folder and the icon cache are the tab's rows only.
const RowData kRows[] = {
    {"userTemp", u"Fichiers temporaires utilisateur", u"Dossier %TEMP%", RowCard::TemporaryFiles,
     RowScope::FullClean, &cleanUserTemp, [](const JunkPlaces& p) { return QStringList{p.userTemp}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, {p.userTemp}, t); }},
    {"windowsTemp", u"Fichiers temporaires Windows", u"Windows\\Temp", RowCard::TemporaryFiles,
     RowScope::FullClean, &cleanWindowsTemp, [](const JunkPlaces& p) { return QStringList{p.windowsTemp}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, {p.windowsTemp}, t); }},
    {"prefetch", u"Prefetch", u"Windows\\Prefetch", RowCard::TemporaryFiles, RowScope::ItemOnly,
     &cleanPrefetch, [](const JunkPlaces& p) { return QStringList{p.prefetch}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, {p.prefetch}, t); }},
    {"recycleBin", u"Corbeille", u"Vider la corbeille Windows", RowCard::System, RowScope::FullClean,
     &emptyRecycleBin, nullptr, nullptr, nullptr, true, false},
    {"browser", u"Caches navigateurs", u"Chrome, Edge, Firefox", RowCard::Caches, RowScope::FullClean,
     &clearBrowserCaches,
     [](const JunkPlaces& p) -> QStringList { return p.browserCaches + QStringList{p.firefoxProfiles}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { _tallyBrowserCachesNow(f, p, t); }},
    {"thumb", u"Cache des miniatures", u"Cache thumbnails Windows", RowCard::Caches, RowScope::FullClean,
     &clearThumbnailCache, [](const JunkPlaces& p) { return QStringList{p.explorerCache}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) {
         // The row's place is the whole Explorer folder, but only its thumbnail files may count,
         // hence this tally and not tallyFolders.
         _tallyThumbnailsNow(f, p.explorerCache, t);
     },
     nullptr, true, false},
    // A rebuild: Windows frees nothing we could count. ie4uinit's exit code confirms the request only.
    {"icon", u"Cache des icônes", u"Reconstruire le cache", RowCard::Caches, RowScope::ItemOnly,
     &rebuildIconCache, nullptr, nullptr, u"une reconstruction, qui ne libère pas d'espace mesurable", false,
     false, u"Reconstruction du cache des icônes demandée à Windows", false},
    {"update", u"Cache Windows Update", u"SoftwareDistribution", RowCard::System, RowScope::FullClean,
     &clearUpdateCache, [](const JunkPlaces& p) { return QStringList{p.updateDownload}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) {
         // The cleaning goes through elevated PowerShell, yet the size is read by the ordinary
         // folder walk, so an estimate runs no script for this row.
         tallyFolders(f, {p.updateDownload}, t);
     }},
    {"errorReports", u"Rapports d'erreurs Windows (WER)", u"Rapports en attente et archivés", RowCard::System,
     RowScope::FullClean, &clearWindowsErrorReports, [](const JunkPlaces& p) { return p.errorReports; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, p.errorReports, t); }},
    {"crashDumps", u"Crash dumps et minidumps", u"CrashDumps, Minidump, MEMORY.DMP", RowCard::System,
     RowScope::FullClean, &clearCrashDumps,
     [](const JunkPlaces& p) -> QStringList { return p.crashDumpFolders + QStringList{p.memoryDump}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { _tallyCrashDumpsNow(f, p, t); }},
    {"deliveryOptimization", u"Cache Delivery Optimization", u"Mises à jour partagées entre PC",
     RowCard::Caches, RowScope::FullClean, &clearDeliveryOptimization,
     [](const JunkPlaces& p) { return p.deliveryOptimization; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) {
         tallyFolders(f, p.deliveryOptimization, t);
     }},
    {"appCaches", u"Caches applications (Discord, Spotify, Steam, Teams)",
     u"Caches des applications courantes", RowCard::Caches, RowScope::FullClean, &clearAppCaches,
     [](const JunkPlaces& p) { return p.appCaches; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, p.appCaches, t); }},
    {"office", u"Cache Microsoft Office", u"OfficeFileCache", RowCard::Caches, RowScope::FullClean,
     &clearOfficeCache, [](const JunkPlaces& p) { return p.officeCaches; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, p.officeCaches, t); }},
    {"store", u"Cache Microsoft Store", u"Microsoft Store et INetCache", RowCard::Caches, RowScope::FullClean,
     &clearStoreCache, [](const JunkPlaces& p) { return p.storeCaches; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, p.storeCaches, t); }},
    {"dns", u"Vidage du cache DNS", u"Ne libère pas d'espace disque", RowCard::System, RowScope::FullClean,
     &flushDnsCache, nullptr, nullptr, u"ne libère pas d'espace disque", false, false, u"Cache DNS vidé",
     false},
    {"eventLogs", u"Anciens journaux d'événements", u"Application, System, Setup", RowCard::System,
     RowScope::DeepFullClean, &clearOldEventLogs, nullptr, nullptr,
     u"Windows ne donne pas la taille des journaux qu'il efface", false, true,
     u"Anciens journaux d'événements effacés"},
    {"windowsOld", u"Dossier Windows.old (mise à jour majeure)", u"L'installation précédente de Windows",
     RowCard::System, RowScope::DeepFullClean, &clearWindowsOld,
     [](const JunkPlaces& p) { return QStringList{p.windowsOld}; },
     [](platform::FileTree& f, const JunkPlaces& p, FileTally& t) { tallyFolders(f, {p.windowsOld}, t); }},
};

// Null has two meanings, an unknown key and a row that no walk measures; measureRowsNow skips both
// alike.
RowMeasure measureOf(const QString& key) {
    for (const RowData& data : kRows)
        if (key == QLatin1String(data.key)) return data.measure;
    return nullptr;
}

QList<CleaningRow> makeRows() {
    QList<CleaningRow> rows;
    for (const RowData& data : kRows) {
        CleaningRow row;
        row.key = QString::fromLatin1(data.key);
        row.label = QString::fromUtf16(data.label);
        row.subtitle = QString::fromUtf16(data.subtitle);
        row.card = data.card;
        row.scope = data.scope;
        row.unmeasured = data.unmeasured ? QString::fromUtf16(data.unmeasured) : QString();
        row.sized = data.sized;
        row.guarded = data.guarded;
        row.done = data.done ? QString::fromUtf16(data.done) : QString();
        row.freesSpace = data.freesSpace;
        // Captures the plain function pointer, so each call starts a new cleaning task.
        row.clean = [clean = data.clean] { return clean(); };
        // junkPlaces() runs inside the lambda, at each call: the row list lives as long as the
        // program, and places resolved while building it would never be refreshed.
        if (data.places) row.places = [places = data.places] { return places(junkPlaces()); };
        rows << row;
    }
    return rows;
}

// The words of a failure inside a sentence of ours: no "ERROR:" mark, no closing full stop.
QString causeOf(const std::exception& error) {
    // A PowerShell failure has its own reason(), which is preferred to what(); other exceptions
    // have only the latter.
    const auto* run = dynamic_cast<const PsRunError*>(&error);
    QString why = (run ? run->reason() : QString::fromUtf8(error.what())).trimmed();
    while (why.endsWith(QLatin1Char('.'))) why.chop(1);
    // Reached with nothing left when the message was blank or made of full stops only; the
    // sentence around it still needs a cause.
    return why.isEmpty() ? QStringLiteral("cause non précisée") : why;
}

// Every folder row, one after the other on this worker: each row's own tally says what cleaning it alone
// frees, and every file counted is noted with the rows that reach it.
CleaningEstimate measureRowsNow(platform::FileTree& files, const JunkPlaces& places,
                                const QStringList& keys) {
    CleaningEstimate estimate;
    // Keyed by volume and file index, the file's identity whatever path led to it. The value is
    // its size and a mask of the rows that reached it.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<qint64, std::uint64_t>> reached;
    QStringList measured;
    for (const QString& key : keys) {
        const RowMeasure measure = measureOf(key);
        if (!measure) continue;
        // A fresh tally per row, dropped if the measure throws: a half-walked row leaves neither a
        // size nor files in the map.
        FileTally tally;
        try {
            measure(files, places, tally);
        } catch (const std::exception& e) {
            estimate.failures.insert(key, causeOf(e));
            continue;
        }
        // Bits follow the position in measured, not in keys, so a skipped or failed row takes
        // none: if the first of three keys fails, the other two get 1 and 2. The mask has room for
        // 64 measured rows.
        const std::uint64_t bit = std::uint64_t(1) << measured.size();
        measured << key;
        estimate.sizes.insert(key, tally.bytes());
        tally.forEachCounted([&reached, bit](std::uint64_t volume, std::uint64_t index, qint64 size) {
            auto& file = reached[{volume, index}];
            file.first = size;
            file.second |= bit;
        });
    }
    // Groups the shared files by their exact set of rows. If rows 0 and 1 both reach files of 30
    // and 10 bytes, mask 3 holds 40; a file that row 2 reaches too goes under mask 7 instead, so
    // no file is in two groups.
    std::map<std::uint64_t, qint64> byRows;
    for (const auto& [identity, file] : reached)
        if (std::popcount(file.second) > 1) byRows[file.second] += file.first;
    for (const auto& [rows, bytes] : byRows) {
        CleaningEstimate::Shared shared;
        // Turns the mask back into keys: mask 5 gives the first and third measured rows.
        for (qsizetype i = 0; i < measured.size(); ++i)
            if (rows & (std::uint64_t(1) << i)) shared.keys << measured[i];
        shared.bytes = bytes;
        estimate.shared << shared;
    }
    return estimate;
}

QCoro::Task<CleaningEstimate> measureRows(QStringList keys) {
    // The file tree and the places are taken on the calling thread, before the worker starts; the
    // lambda owns copies of the places and keys, so all rows of one estimate see the same places.
    return onWorker([files = &platform::FileTree::current(), places = junkPlaces(), keys] {
        return measureRowsNow(*files, places, keys);
    });
}

// The bin's size, or why there is none.
struct BinAnswer {
    std::optional<qint64> size;
    QString why = {};
};

// Turns a failure into an answer with its reason, so awaiting the bin does not lose the folder
// sizes already obtained.
QCoro::Task<BinAnswer> recycleBinSize() {
    QString why;
    try {
        const qint64 size = co_await getRecycleBinSize();
        co_return BinAnswer{size};
    } catch (const std::exception& e) {
        why = causeOf(e);
    }
    co_return BinAnswer{std::nullopt, why};
}

// Stands in when the bin was not asked for, giving both branches of the caller's conditional the
// same task type.
QCoro::Task<BinAnswer> noBin() {
    co_return BinAnswer{};
}

}  // namespace

const QList<CleaningRow>& cleaningRows() {
    // Built at the first call and never changed afterwards, which keeps the pointers handed out by
    // cleaningRow valid.
    static const QList<CleaningRow> rows = makeRows();
    return rows;
}

const CleaningRow* cleaningRow(const QString& key) {
    for (const CleaningRow& row : cleaningRows())
        if (row.key == key) return &row;
    return nullptr;
}

// Sums the rows' own sizes, then removes the repeats. With rows of 100 and 60 bytes sharing 40,
// the total is 160 - 40 = 120. A key without a size adds 0, and each key should be given once,
// since a repeated one adds its size again.
qint64 CleaningEstimate::totalOf(const QStringList& keys) const {
    qint64 sum = 0;
    for (const QString& key : keys) sum += sizes.value(key, 0);
    // A file several of these rows reach was added once per row: all but one go.
    for (const Shared& part : shared) {
        // Counts only the rows asked for here. For 10 bytes shared by three rows, asking for all
        // three removes 20, for two removes 10, and for one removes nothing.
        qsizetype in = 0;
        for (const QString& key : part.keys)
            if (keys.contains(key) && sizes.contains(key)) ++in;
        if (in > 1) sum -= part.bytes * (in - 1);
    }
    return sum;
}

// The keys come by value because the coroutine reads them again after suspending, when a caller's
// list might be gone. An unknown key ends up in neither the sizes nor the failures.
QCoro::Task<CleaningEstimate> estimateCleaningRows(QStringList keys) {
    // The bin's run and the walks go together.
    const bool bin = keys.contains(QStringLiteral("recycleBin"));
    // Both tasks are created before either is awaited; awaiting this one here would make the walks
    // wait for PowerShell.
    auto binSize = bin ? recycleBinSize() : noBin();
    auto walks = measureRows(keys);
    CleaningEstimate estimate = co_await std::move(walks);
    const BinAnswer binAnswer = co_await std::move(binSize);
    // With neither a size nor a request for the bin, nothing is recorded: an absent row must not
    // look like a failed one.
    if (binAnswer.size)
        estimate.sizes.insert(QStringLiteral("recycleBin"), *binAnswer.size);
    else if (bin)
        estimate.failures.insert(QStringLiteral("recycleBin"), binAnswer.why);
    for (const QString& key : keys) {
        const CleaningRow* row = cleaningRow(key);
        // These rows have no measure, so the walk left them out silently; their fixed explanation
        // is added here.
        if (row && !row->unmeasured.isEmpty()) estimate.failures.insert(key, row->unmeasured);
    }
    co_return estimate;
}

}  // namespace vantrel::BoostService
