/*
 * Combines two leftover lists category by category, as a union or a difference, into a new result
 * that leaves both operands unchanged. A path listed as a file is not matched against the same
 * path listed as a folder.
 */
#include "app/models/residual_scan_result.h"

namespace vantrel {

namespace {

// The check runs against the growing list, so "A" then "a" in `more` adds only "A"; duplicates
// already in `into` stay.
QStringList mergedList(QStringList into, const QStringList& more) {
    for (const QString& item : more)
        if (!into.contains(item, Qt::CaseInsensitive)) into << item;
    return into;
}

QStringList listWithout(const QStringList& from, const QStringList& gone) {
    QStringList kept;
    for (const QString& item : from)
        if (!gone.contains(item, Qt::CaseInsensitive)) kept << item;
    return kept;
}

}  // namespace

ResidualScanResult ResidualScanResult::mergedWith(const ResidualScanResult& other) const {
    // The values follow the declaration order of the fields; all four share one type, so a swap
    // would still compile.
    return {mergedList(files, other.files), mergedList(dirs, other.dirs), mergedList(regKeys, other.regKeys),
            mergedList(services, other.services)};
}

ResidualScanResult ResidualScanResult::without(const ResidualScanResult& other) const {
    return {listWithout(files, other.files), listWithout(dirs, other.dirs),
            listWithout(regKeys, other.regKeys), listWithout(services, other.services)};
}

}  // namespace vantrel
