/*
 * Checks how the installed programs are filtered, sorted and selected, without a window. An
 * InstalledAppIndex is built from one shared inventory, and its visible() answers with positions
 * in that list, which names() turns back into text for comparison. The selection tests then pass
 * the visible programs to free functions that work on sets of ids. Since nearly all expected lists
 * come from the same five entries, changing one of them can alter many cases.
 */
#include "app/screens/boost/tabs/uninstall/installed_app_list.h"
#include "app/models/installed_app_info.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vantrel::boosttabs {
namespace {

// The id is "id-" plus the name, which lets the selection tests write ids by hand and requires
// names to differ. Defaults stand for what a program did not report: empty texts, size 0 and no
// date.
InstalledAppInfo entry(const QString& name, const QString& publisher = {}, const QString& version = {},
                       const QString& drive = {}, qint64 size = 0,
                       std::optional<QDateTime> date = std::nullopt) {
    InstalledAppInfo app;
    app.id = QStringLiteral("id-") + name;
    app.name = name;
    app.publisher = publisher;
    app.version = version;
    app.drive = drive;
    app.estimatedSizeBytes = size;
    app.installDate = date;
    return app;
}

QDateTime day(int d) {
    return QDateTime(QDate(2024, 3, d), QTime(0, 0));
}

// The entries are built to collide: two share size 500 and day 3, two share size 300 and day 1, so
// sorting by either needs a second criterion. One has no date and size 0, another no drive, and
// "D:" and "d:" differ only in case.
const QList<InstalledAppInfo>& inventory() {
    static const QList<InstalledAppInfo> k = {
        entry(QStringLiteral("Steam"), QStringLiteral("Valve"), QStringLiteral("2.10"), QStringLiteral("C:"),
              500, day(3)),
        entry(QStringLiteral("discord"), QStringLiteral("Discord Inc."), QStringLiteral("1.0.9"),
              QStringLiteral("D:"), 300, day(1)),
        entry(QStringLiteral("7-Zip"), QStringLiteral("Igor Pavlov"), QStringLiteral("23.01"),
              QStringLiteral("C:"), 0),
        entry(QStringLiteral("Battle.net"), QStringLiteral("Blizzard"), QString(), QString(), 500, day(3)),
        entry(QStringLiteral("Audacity"), QStringLiteral("Audacity Team"), QStringLiteral("3.4"),
              QStringLiteral("d:"), 300, day(1)),
    };
    return k;
}

// Positions are valid for this inventory alone; those of an index built from another list would
// name the wrong programs.
QStringList names(const QList<int>& positions) {
    QStringList out;
    for (int i : positions) out << inventory()[i].name;
    return out;
}

struct ListCase {
    const char* label;
    InstalledAppFilter filter;
    QStringList expected;
};

class InstalledAppListing : public ::testing::TestWithParam<ListCase> {};

TEST_P(InstalledAppListing, FiltersAndSorts) {
    const InstalledAppIndex index(inventory());
    EXPECT_EQ(names(index.visible(GetParam().filter)), GetParam().expected) << GetParam().label;
}

using F = InstalledAppSortField;
// The drive value that switches the drive filter off.
const QString kAll = QStringLiteral("all");

// Equal values fall back to the name, ascending in both directions: by size descending the two
// programs of 500 come first, in name order, then the two of 300, then the one of 0. Reversing the
// ascending list would give a different result. In the last case the search for "a" finds one
// program through its publisher, as its name has no such letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstalledAppListing,
    ::testing::Values(
        ListCase{"name ascending, case ignored",
                 {QString(), kAll, F::name, true},
                 {"7-Zip", "Audacity", "Battle.net", "discord", "Steam"}},
        ListCase{"name descending",
                 {QString(), kAll, F::name, false},
                 {"Steam", "discord", "Battle.net", "Audacity", "7-Zip"}},
        ListCase{"search in the name, trimmed and lower-cased",
                 {QStringLiteral("  STEAM "), kAll, F::name, true},
                 {"Steam"}},
        ListCase{"search in the publisher", {QStringLiteral("blizz"), kAll, F::name, true}, {"Battle.net"}},
        ListCase{"search in the version", {QStringLiteral("23.0"), kAll, F::name, true}, {"7-Zip"}},
        ListCase{"search without match", {QStringLiteral("zzz"), kAll, F::name, true}, {}},
        ListCase{"drive filter: upper-case drive of the program",
                 {QString(), QStringLiteral("D:"), F::name, true},
                 {"Audacity", "discord"}},
        ListCase{"a program without drive only under all",
                 {QString(), QStringLiteral("C:"), F::name, true},
                 {"7-Zip", "Steam"}},
        // Without date first; equal dates by name, ascending whatever the direction.
        ListCase{"date ascending",
                 {QString(), kAll, F::installDate, true},
                 {"7-Zip", "Audacity", "discord", "Battle.net", "Steam"}},
        ListCase{"date descending",
                 {QString(), kAll, F::installDate, false},
                 {"Battle.net", "Steam", "Audacity", "discord", "7-Zip"}},
        ListCase{"size ascending",
                 {QString(), kAll, F::size, true},
                 {"7-Zip", "Audacity", "discord", "Battle.net", "Steam"}},
        ListCase{"size descending",
                 {QString(), kAll, F::size, false},
                 {"Battle.net", "Steam", "Audacity", "discord", "7-Zip"}},
        ListCase{"drive ascending, blank first, case ignored",
                 {QString(), kAll, F::drive, true},
                 {"Battle.net", "7-Zip", "Steam", "Audacity", "discord"}},
        ListCase{"drive descending",
                 {QString(), kAll, F::drive, false},
                 {"Audacity", "discord", "7-Zip", "Steam", "Battle.net"}},
        ListCase{"search and drive together",
                 {QStringLiteral("a"), QStringLiteral("C:"), F::name, true},
                 {"7-Zip", "Steam"}}));

// Drives are trimmed, so " E: " gives "E:", and blank ones are left out. Case is kept here, unlike
// in the filter, so "D:" and "d:" are two entries, and "d:" comes last because lower-case letters
// sort after capitals.
TEST(InstalledAppDrives, EveryProgramsDriveOnceInTextOrder) {
    QList<InstalledAppInfo> apps = inventory();
    apps << entry(QStringLiteral("x"), {}, {}, QStringLiteral(" E: "));
    EXPECT_EQ(InstalledAppIndex(apps).drives(), (QStringList{QStringLiteral("C:"), QStringLiteral("D:"),
                                                             QStringLiteral("E:"), QStringLiteral("d:")}));
    EXPECT_TRUE(InstalledAppIndex(QList<InstalledAppInfo>()).drives().isEmpty());
}

TEST(InstalledAppSelection, SelectAllActsOnTheVisibleProgramsOnly) {
    const InstalledAppIndex index(inventory());
    QList<InstalledAppInfo> visible;
    for (int i : index.visible({QStringLiteral("au"), kAll, F::name, true})) visible << inventory()[i];
    ASSERT_EQ(visible.size(), 1);  // Audacity
    // This id belongs to a program the search does not show, so both clicks must leave it in the
    // set.
    const QSet<QString> hidden{QStringLiteral("id-Steam")};
    const QSet<QString> all = toggledVisibleSelection(hidden, visible);
    EXPECT_EQ(all, (QSet<QString>{QStringLiteral("id-Steam"), QStringLiteral("id-Audacity")}));
    EXPECT_TRUE(allVisibleSelected(all, visible));
    // The second click takes the visible ones out and leaves the hidden one.
    EXPECT_EQ(toggledVisibleSelection(all, visible), hidden);
    // With nothing visible the answer is false, although "all of none" could be read as true.
    EXPECT_FALSE(allVisibleSelected(hidden, {}));
    // Some visible selected: all of them join.
    visible << inventory()[0];
    // One of the two visible programs was already selected. A partial selection is completed, not
    // cleared, and the set holds each id once, hence 2.
    EXPECT_EQ(toggledVisibleSelection(hidden, visible).size(), 2);
}

}  // namespace
}  // namespace vantrel::boosttabs
