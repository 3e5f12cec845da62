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
        e.driveOrder = app.drive.toLower();
        e.installDate = app.installDate ? app.installDate->toSecsSinceEpoch() : 0;
        e.size = app.estimatedSizeBytes;
        _entries.push_back(std::move(e));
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
    const auto keyOrder = [this, &filter](const Entry& a, const Entry& b) -> int {
        switch (filter.field) {
            case InstalledAppSortField::installDate:
                return a.installDate < b.installDate ? -1 : a.installDate > b.installDate ? 1 : 0;
            case InstalledAppSortField::size:
                return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
            case InstalledAppSortField::drive:
                return a.driveOrder.compare(b.driveOrder);
            case InstalledAppSortField::name:
                break;
        }
        return a.name.compare(b.name);
    };
    std::stable_sort(out.begin(), out.end(), [&](int left, int right) {
        const Entry& a = _entries[size_t(left)];
        const Entry& b = _entries[size_t(right)];
        int order = keyOrder(a, b);
        if (!filter.ascending) order = -order;
        if (order != 0) return order < 0;
        return a.name.compare(b.name) < 0;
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
    if (visible.isEmpty()) return false;
    return std::all_of(visible.begin(), visible.end(),
                       [&selection](const InstalledAppInfo& app) { return selection.contains(app.id); });
}

QSet<QString> toggledVisibleSelection(const QSet<QString>& selection,
                                      const QList<InstalledAppInfo>& visible) {
    QSet<QString> out = selection;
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
