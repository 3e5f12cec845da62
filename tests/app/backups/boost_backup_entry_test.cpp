/*
 * Checks how a backup record is read from its stored map, how it is written back, and when it
 * counts as holding nothing to restore. The reading cases each start from one complete map, spoil
 * a part of it and examine the result: a bad id refuses the whole record, while other missing or
 * odd values fall back to a default or are dropped. A round trip then compares a filled record
 * with its own stored form. The last cases start from an almost empty record and add one kind of
 * saved content at a time.
 */
#include "app/models/boost_backup_entry.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

// 64 lower-case hex digits, the form in which a digest is accepted; its upper-case twin is used
// below as one that is refused.
const QString kDigest = QString(64, QLatin1Char('a'));

// Built anew on each call, so a case can alter its map without touching the others. One flag is
// false, so a reader that set them all would be noticed, and the lists of unread parts are absent.
QVariantMap fullMap() {
    return {
        {QStringLiteral("id"), QStringLiteral("1718000000000")},
        {QStringLiteral("label"), QStringLiteral("Sauvegarde manuelle")},
        {QStringLiteral("createdAt"), QStringLiteral("2026-06-10T14:03:07.250")},
        {QStringLiteral("folderPath"),
         QStringLiteral("C:\\Users\\Joël\\AppData\\Local\\Vantrel\\Backups\\1718000000000")},
        {QStringLiteral("hasRestorePoint"), true},
        {QStringLiteral("note"), QStringLiteral("Créée automatiquement au premier lancement du Mode Boost.")},
        {QStringLiteral("registryDigests"), QVariantMap{{QStringLiteral("reg_0.reg"), kDigest}}},
        {QStringLiteral("servicesSaved"), true},
        {QStringLiteral("powerPlanSaved"), true},
        {QStringLiteral("tweaksSaved"), false}};
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. An empty optional handed to check means that the record was refused.
struct MapCase {
    const char* name;
    std::function<void(QVariantMap&)> change;
    std::function<void(const std::optional<BoostBackupEntry>&)> check;
};

class BoostBackupEntryMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(BoostBackupEntryMap, ReadsTheStoredForm) {
    QVariantMap map = fullMap();
    GetParam().change(map);
    GetParam().check(BoostBackupEntry::fromMap(map));
}

// Dereferences the parse result unchecked, so it must only be given texts that are valid ISO
// times.
SystemTime at(const char* text) {
    return *parseIsoTime(QString::fromLatin1(text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoostBackupEntryMap,
    ::testing::Values(
        MapCase{"complete", [](QVariantMap&) {},
                [](const auto& e) {
                    // Stops this lambda before the fields are read through an empty optional; the
                    // checks below would otherwise dereference nothing.
                    ASSERT_TRUE(e);
                    EXPECT_EQ(e->id, QStringLiteral("1718000000000"));
                    EXPECT_EQ(e->label, QStringLiteral("Sauvegarde manuelle"));
                    EXPECT_EQ(e->createdAt, at("2026-06-10T14:03:07.250"));
                    EXPECT_TRUE(e->folderPath.endsWith(QStringLiteral("Backups\\1718000000000")));
                    EXPECT_TRUE(e->hasRestorePoint);
                    EXPECT_EQ(e->note,
                              QStringLiteral("Créée automatiquement au premier lancement du Mode Boost."));
                    EXPECT_EQ(e->registryDigests.value(QStringLiteral("reg_0.reg")), kDigest);
                    EXPECT_TRUE(e->servicesSaved);
                    EXPECT_TRUE(e->powerPlanSaved);
                    EXPECT_FALSE(e->tweaksSaved);
                }},
        MapCase{"id_not_text", [](QVariantMap& m) { m[QStringLiteral("id")] = 1718000000000LL; },
                [](const auto& e) { EXPECT_FALSE(e); }},
        MapCase{"id_missing", [](QVariantMap& m) { m.remove(QStringLiteral("id")); },
                [](const auto& e) { EXPECT_FALSE(e); }},
        MapCase{"texts_missing",
                [](QVariantMap& m) {
                    m.remove(QStringLiteral("label"));
                    m.remove(QStringLiteral("folderPath"));
                    m.remove(QStringLiteral("note"));
                },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    // Only the id is required: the other texts read as empty and the record is
                    // kept.
                    EXPECT_TRUE(e->label.isEmpty() && e->folderPath.isEmpty() && e->note.isEmpty());
                }},
        MapCase{"created_missing_reads_as_now", [](QVariantMap& m) { m.remove(QStringLiteral("createdAt")); },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    EXPECT_GT(e->createdAt, at("2026-01-01T00:00:00.000"));
                    // The present is taken after the reading, so a time filled in during it cannot
                    // be later. With the lower bound this shows a current time and not a zero one.
                    EXPECT_LE(e->createdAt, nowMicros());
                }},
        MapCase{"created_unparsable_reads_as_now",
                [](QVariantMap& m) { m[QStringLiteral("createdAt")] = QStringLiteral("hier soir"); },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    // A text that is no time is treated like a missing one, and the record is not
                    // lost over it.
                    EXPECT_GT(e->createdAt, at("2026-01-01T00:00:00.000"));
                }},
        MapCase{
            "flags_missing_read_false",
            [](QVariantMap& m) {
                for (const char* k : {"hasRestorePoint", "servicesSaved", "powerPlanSaved", "tweaksSaved"})
                    m.remove(QString::fromLatin1(k));
            },
            [](const auto& e) {
                ASSERT_TRUE(e);
                EXPECT_FALSE(e->hasRestorePoint || e->servicesSaved || e->powerPlanSaved || e->tweaksSaved);
            }},
        MapCase{"flag_as_text_is_not_true",
                [](QVariantMap& m) { m[QStringLiteral("hasRestorePoint")] = QStringLiteral("true"); },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    // QVariant would convert the text "true" to a true bool, so the stored type
                    // itself has to be checked. A flag of the wrong type reads as not saved.
                    EXPECT_FALSE(e->hasRestorePoint);
                }},
        // Records written before the parts a reading missed were kept load with none missed.
        MapCase{"unread_lists_missing_read_empty",
                [](QVariantMap& m) {
                    m.remove(QStringLiteral("registryUnread"));
                    m.remove(QStringLiteral("servicesUnread"));
                    m.remove(QStringLiteral("tweaksUnread"));
                },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    EXPECT_TRUE(e->servicesSaved);
                    EXPECT_TRUE(e->registryUnread.isEmpty() && e->servicesUnread.isEmpty() &&
                                e->tweaksUnread.isEmpty());
                }},
        MapCase{
            "unread_lists_keep_only_texts",
            [](QVariantMap& m) {
                // The number and the map are dropped and the two texts keep their order. The 42
                // must not turn into a text, although QVariant could convert it.
                m[QStringLiteral("servicesUnread")] =
                    QVariantList{QStringLiteral("Spooler"), 42, QVariantMap{}, QStringLiteral("Fax")};
                // A lone text where a list belongs reads as no entries, not as a list of one.
                m[QStringLiteral("tweaksUnread")] = QStringLiteral("HwSchMode");
            },
            [](const auto& e) {
                ASSERT_TRUE(e);
                EXPECT_EQ(e->servicesUnread, (QStringList{QStringLiteral("Spooler"), QStringLiteral("Fax")}));
                EXPECT_TRUE(e->tweaksUnread.isEmpty());
            }},
        // Digests go into elevated scripts: anything but our own file names and hex digests is dropped.
        MapCase{"odd_digest_entries_dropped",
                [](QVariantMap& m) {
                    // Each of the first three entries breaks one rule: a value that is no digest,
                    // a name with a path in it, and a digest in upper case. The last is well
                    // formed and shows that a number of two digits is accepted in the name.
                    m[QStringLiteral("registryDigests")] = QVariantMap{
                        {QStringLiteral("reg_1.reg"), QStringLiteral("x'; Remove-Item C:\\ -Recurse")},
                        {QStringLiteral("..\\evil.reg"), kDigest},
                        {QStringLiteral("reg_2.reg"), kDigest.toUpper()},
                        {QStringLiteral("reg_12.reg"), kDigest}};
                },
                [](const auto& e) {
                    ASSERT_TRUE(e);
                    EXPECT_EQ(e->registryDigests.keys(), QStringList{QStringLiteral("reg_12.reg")});
                }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every field is set to something other than its default, so one forgotten in either direction
// breaks the final comparison.
TEST(BoostBackupEntry, MapFormRoundTripsAndHoldsTheDocumentedKeys) {
    BoostBackupEntry e;
    e.id = QStringLiteral("1718000000001");
    e.label = QStringLiteral("Avant mode permanent — Boost Jeu");
    // All six decimals are used, because times are kept to the microsecond and a form cut to
    // milliseconds would not compare equal.
    e.createdAt = at("2026-06-10T14:03:07.250123");
    e.folderPath = QStringLiteral("/tmp/Backups/1718000000001");
    e.hasRestorePoint = true;
    e.note = QStringLiteral("L'été");
    e.registryDigests.insert(QStringLiteral("reg_5.reg"), kDigest);
    e.servicesSaved = true;
    e.registryUnread = {QStringLiteral("reg_8.reg")};
    e.servicesUnread = {QStringLiteral("Spooler"), QStringLiteral("Fax")};
    e.tweaksSaved = true;
    e.tweaksUnread = {QStringLiteral("HwSchMode")};

    const QVariantMap map = e.toMap();
    EXPECT_EQ(map.value(QStringLiteral("createdAt")).toString(),
              QStringLiteral("2026-06-10T14:03:07.250123"));
    // The flag has to be stored as a real bool, since reading does not accept a text in its place.
    EXPECT_EQ(map.value(QStringLiteral("hasRestorePoint")).metaType(), QMetaType::fromType<bool>());
    for (const char* key : {"id", "label", "createdAt", "folderPath", "hasRestorePoint", "note"})
        EXPECT_TRUE(map.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(BoostBackupEntry::fromMap(map), e);
}

// Here saved fills in an otherwise empty record, and holdsNothing is the answer expected for it.
struct HoldsCase {
    const char* name;
    std::function<void(BoostBackupEntry&)> saved;
    bool holdsNothing;
};

class BoostBackupEntryHolds : public ::testing::TestWithParam<HoldsCase> {};

TEST_P(BoostBackupEntryHolds, NothingRestorableMeansNothing) {
    BoostBackupEntry e;
    // The id is set in every case, so having one does not count as content.
    e.id = QStringLiteral("1718000000002");
    GetParam().saved(e);
    EXPECT_EQ(e.holdsNothing(), GetParam().holdsNothing);
}

// Registry exports, saved services and a saved power plan each suffice alone to make a backup
// worth restoring. Testing them one at a time shows that none relies on another.
INSTANTIATE_TEST_SUITE_P(
    Parts, BoostBackupEntryHolds,
    ::testing::Values(HoldsCase{"nothing", [](BoostBackupEntry&) {}, true},
                      // Neither is put back by a restore.
                      HoldsCase{"restorePointAndTweaksOnly",
                                [](BoostBackupEntry& e) {
                                    e.hasRestorePoint = true;
                                    e.tweaksSaved = true;
                                },
                                true},
                      HoldsCase{"oneRegistryExport",
                                [](BoostBackupEntry& e) {
                                    e.registryDigests.insert(QStringLiteral("reg_9.reg"), kDigest);
                                },
                                false},
                      HoldsCase{"services", [](BoostBackupEntry& e) { e.servicesSaved = true; }, false},
                      HoldsCase{"powerPlan", [](BoostBackupEntry& e) { e.powerPlanSaved = true; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
