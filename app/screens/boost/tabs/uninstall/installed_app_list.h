#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace vantrel {
struct InstalledAppInfo;
}

namespace vantrel::boosttabs {

// The sort keys of the program list, in the order of its selector.
enum class InstalledAppSortField { name, installDate, size, drive };

// What the program list shows: search text, drive ("all" or "C:"), sort key and direction.
struct InstalledAppFilter {
    QString search;
    QString drive = QStringLiteral("all");
    InstalledAppSortField field = InstalledAppSortField::name;
    bool ascending = true;
};

// The inventory prepared once per load for the search and sort that run on every keystroke: lower-case
// texts, upper-case drives and the install date in seconds are computed here, not per comparison.
class InstalledAppIndex {
public:
    InstalledAppIndex() = default;
    explicit InstalledAppIndex(const QList<InstalledAppInfo>& apps);

    // Positions in the inventory of the programs that pass, in display order. A program passes when
    // the trimmed, lower-case search is empty or found in its lower-case name, publisher or version,
    // and the drive filter is "all" or its upper-case drive. Descending reverses the key's order; equal
    // keys are always in ascending name order.
    QList<int> visible(const InstalledAppFilter& filter) const;
    // Every program's drive (not only the visible ones), trimmed, each once, in text order.
    QStringList drives() const;
    int size() const { return int(_entries.size()); }

private:
    struct Entry {
        QString name;
        QString publisher;
        QString version;
        QString drive;     // upper case, for the filter
        QString rawDrive;  // trimmed, as listed
        qint64 installDate = 0;
        qint64 size = 0;
        // Places in the lower-case text orders of the name and the drive (equal texts share one), so a
        // keystroke's sort compares integers only.
        int nameRank = 0;
        int driveRank = 0;
    };
    template <typename Key>
    void rank(const QList<InstalledAppInfo>& apps, Key key, int Entry::*into);

    std::vector<Entry> _entries;
};

// Select all / deselect all over the visible programs: when every visible id is selected they all
// leave the selection, otherwise they all join it. Hidden programs keep their state.
QSet<QString> toggledVisibleSelection(const QSet<QString>& selection, const QList<InstalledAppInfo>& visible);
// True when the visible list is not empty and each of its ids is selected.
bool allVisibleSelected(const QSet<QString>& selection, const QList<InstalledAppInfo>& visible);

}  // namespace vantrel::boosttabs
