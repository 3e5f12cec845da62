/*
 * Turns the loaded inventory into lower-case search texts and integer sort keys, then answers each
 * search, drive and sort choice from those alone. The constructor fills one entry per program in
 * inventory order and then ranks them, so an entry's position is also the program's position in
 * the list it was built from. The results of visible() are such positions and fit only that same
 * list. The two selection functions at the end are separate from the index: they work on program
 * ids and return a new set.
 */
#include "app/screens/boost/tabs/uninstall/installed_app_list.h"

#include "app/models/installed_app_info.h"

#include <algorithm>

namespace vantrel::boosttabs {

InstalledAppIndex::InstalledAppIndex(const QList<InstalledAppInfo>& apps) {
    _entries.reserve(apps.size());
    for (const InstalledAppInfo& app : apps) {
        Entry e;
        e.name = app.name.toLower();
        e.publisher = app.publisher.toLower();
        e.version = app.version.toLower();
        e.rawDrive = app.drive.trimmed();
        e.drive = app.drive.toUpper();
        // A program without an install date gets 0, so it sorts as if installed in 1970: first
        // when ascending by date, last when descending, unless a date is older still.
        e.installDate = app.installDate ? app.installDate->toSecsSinceEpoch() : 0;
        e.size = app.estimatedSizeBytes;
        _entries.push_back(std::move(e));
    }
    // Ranking comes after the loop because rank() writes into entries that must already exist, one
    // for each program.
    rank(
        apps, [](const InstalledAppInfo& app) { return app.name.toLower(); }, &Entry::nameRank);
    rank(
        apps, [](const InstalledAppInfo& app) { return app.drive.toLower(); }, &Entry::driveRank);
}

// Sorts the key texts with their positions, then numbers them so that equal texts share a place
// and no place is skipped. Names "b", "a", "b" sort as a(1), b(0), b(2) and get the places 1, 0, 1
// in inventory order.
template <typename Key>
void InstalledAppIndex::rank(const QList<InstalledAppInfo>& apps, Key key, int Entry::*into) {
    std::vector<std::pair<QString, int>> keyed;
    keyed.reserve(apps.size());
    for (int i = 0; i < int(apps.size()); ++i) keyed.emplace_back(key(apps[i]), i);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    int place = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
        if (i > 0 && keyed[i].first != keyed[i - 1].first) ++place;
        _entries[size_t(keyed[i].second)].*into = place;
    }
}

QList<int> InstalledAppIndex::visible(const InstalledAppFilter& filter) const {
    const QString query = filter.search.trimmed().toLower();
    const bool anyDrive = filter.drive == QLatin1String("all");
    QList<int> out;
    out.reserve(qsizetype(_entries.size()));
    for (int i = 0; i < int(_entries.size()); ++i) {
        const Entry& e = _entries[size_t(i)];
        if (!anyDrive && e.drive != filter.drive) continue;
        if (!query.isEmpty() && !e.name.contains(query) && !e.publisher.contains(query) &&
            !e.version.contains(query))
            continue;
        out << i;
    }
    const auto keyOf = [&filter](const Entry& e) -> qint64 {
        switch (filter.field) {
            case InstalledAppSortField::installDate:
                return e.installDate;
            case InstalledAppSortField::size:
                return e.size;
            case InstalledAppSortField::drive:
                return e.driveRank;
            case InstalledAppSortField::name:
                break;
        }
        return e.nameRank;
    };
    // std::sort is not stable, so the closing comparison of positions is what makes the order of
    // equal programs the same on every call.
    std::sort(out.begin(), out.end(), [&](int left, int right) {
        const Entry& a = _entries[size_t(left)];
        const Entry& b = _entries[size_t(right)];
        const qint64 ka = keyOf(a);
        const qint64 kb = keyOf(b);
        if (ka != kb) return filter.ascending ? ka < kb : ka > kb;
        // Equal keys: the names decide, always ascending; equal names keep the inventory's order.
        if (a.nameRank != b.nameRank) return a.nameRank < b.nameRank;
        return left < right;
    });
    return out;
}

QStringList InstalledAppIndex::drives() const {
    QStringList out;
    for (const Entry& e : _entries)
        if (!e.rawDrive.isEmpty() && !out.contains(e.rawDrive)) out << e.rawDrive;
    std::sort(out.begin(), out.end());
    return out;
}

bool allVisibleSelected(const QSet<QString>& selection, const QList<InstalledAppInfo>& visible) {
    // std::all_of is true for an empty range, so without this line an empty list would count as
    // fully selected.
    if (visible.isEmpty()) return false;
    return std::all_of(visible.begin(), visible.end(),
                       [&selection](const InstalledAppInfo& app) { return selection.contains(app.id); });
}

QSet<QString> toggledVisibleSelection(const QSet<QString>& selection,
                                      const QList<InstalledAppInfo>& visible) {
    QSet<QString> out = selection;
    // Decided once, before the loop changes anything. With a and b visible and {a, x} selected,
    // the result is {a, b, x}; toggling again gives {x}.
    const bool all = allVisibleSelected(selection, visible);
    for (const InstalledAppInfo& app : visible) {
        if (all)
            out.remove(app.id);
        else
            out.insert(app.id);
    }
    return out;
}

}  // namespace vantrel::boosttabs
