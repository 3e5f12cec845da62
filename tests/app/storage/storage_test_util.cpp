/*
 * Reaches a data file directly through SQLite, either to run free SQL or to write and read a
 * single row of the entries table. Every call opens its own connection through a scoped holder
 * that closes it on return, so calls share nothing but the file. A write that fails marks the
 * running test as failed, while a read that cannot be prepared just gives an empty array.
 */
#include "tests/app/storage/storage_test_util.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace vantrel::testing {

namespace {

struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 2000);
    }
    ~Db() { sqlite3_close(db); }
};

}  // namespace

void rawExec(const QString& dataFile, const QString& sql) {
    Db d(dataFile);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(d.db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // Also runs on success, where error is still null and sqlite3_free does nothing.
    sqlite3_free(error);
}

void rawPutBlob(const QString& dataFile, const QString& key, const QByteArray& blob) {
    Db d(dataFile);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(d.db, "INSERT OR REPLACE INTO entries (key, value) VALUES (?1, ?2)", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(stmt, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    // Must come before d leaves scope: sqlite3_close refuses a connection that still has an open
    // statement.
    sqlite3_finalize(stmt);
}

QByteArray rawGetBlob(const QString& dataFile, const QString& key) {
    Db d(dataFile);
    sqlite3_stmt* stmt = nullptr;
    QByteArray result;
    // A missing table, a missing key and an empty blob all come back as an empty array.
    if (sqlite3_prepare_v2(d.db, "SELECT value FROM entries WHERE key = ?1", -1, &stmt, nullptr) != SQLITE_OK)
        return result;
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(stmt, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW)
        result =
            QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
    sqlite3_finalize(stmt);
    return result;
}

}  // namespace vantrel::testing
