/*
 * Writes the permanent game boost record while a trigger in the settings database refuses one of
 * its keys, then reads the file over a separate SQLite connection. After the refused write the
 * file must not show the boost as on; once the trigger is dropped, the same call must store the
 * whole record. The trigger lives in the database file, so it binds the store's own connection
 * too.
 */
#include "app/platform/box_store.h"
#include "tests/app/provider/provider_fixture.h"

#include <QDir>

#include <sqlite3.h>

#include <optional>

namespace vantrel::testing {
namespace {

// Reads one setting from the settings box's file behind the store's back: what the next start would
// read if the application ended now.
class GameBoostRecordTest : public ProviderTest {
protected:
    QString settingsFile() const {
        return QDir(storage.storageFolder()).filePath(BoxStore::dataFileName(StorageService::kSettingsBox));
    }
    void sql(const char* statement) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(settingsFile().toUtf8().constData(), &db), SQLITE_OK);
        // The store may hold a lock on the same file, so this connection waits up to 2000 ms
        // instead of failing at once.
        sqlite3_busy_timeout(db, 2000);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // A file that can't be opened and a key without a row both give nullopt; the later checks,
    // which expect values, prove that the file does open.
    std::optional<QVariant> onDisk(const char* key) const {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(settingsFile().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            return std::nullopt;
        std::optional<QVariant> value;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = ?1", -1, &stmt, nullptr) ==
            SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
            // SQLite owns the blob's memory and frees it with the statement, so the bytes are
            // copied and decoded before the finalize.
            if (sqlite3_step(stmt) == SQLITE_ROW)
                value = TaggedValue::decode(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                                                       sqlite3_column_bytes(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return value;
    }
};

TEST_F(GameBoostRecordTest, TheRecordIsStoredWholeOrNotAtAll) {
    VantrelProvider& p = start();
    // The disk refuses the record's second key, as a crash right after its first would leave it.
    sql("CREATE TRIGGER refuse_backup_id BEFORE INSERT ON entries WHEN NEW.key = "
        "'game_boost_permanent_backup_id' BEGIN SELECT RAISE(ABORT, 'disk refused'); END");
    await(p.setGameBoostPermanent(true, QStringLiteral("backup-1"), nowMicros()));
    const std::optional<QVariant> active = onDisk("game_boost_permanent_active");
    // An absent key passes as well as a stored false: neither turns the boost on.
    EXPECT_FALSE(active && active->toBool()) << "on, without the backup that undoes it";
    EXPECT_FALSE(onDisk("game_boost_permanent_since"));

    sql("DROP TRIGGER refuse_backup_id");
    await(p.setGameBoostPermanent(true, QStringLiteral("backup-1"), nowMicros()));
    EXPECT_EQ(onDisk("game_boost_permanent_active"), std::optional<QVariant>(true));
    EXPECT_EQ(onDisk("game_boost_permanent_backup_id"), std::optional<QVariant>(QStringLiteral("backup-1")));
    EXPECT_NE(onDisk("game_boost_permanent_since").value_or(QVariant()).toString(), QString());
}

}  // namespace
}  // namespace vantrel::testing
