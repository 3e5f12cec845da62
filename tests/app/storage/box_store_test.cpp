/*
 * Exercises boxes as real SQLite files in a temporary home: values are put, the box is closed and
 * opened again, and the result is compared. Several tests change the file behind the store's back,
 * through raw helpers or a second connection, to see how damage and failed writes are reported. An
 * open box holds a lock file, so a test must let go of one handle before it opens the same box
 * again. That is the reason for the inner scopes and the reset() calls.
 */
#include "app/platform/box_store.h"
#include "app/models/app_item.h"
#include "app/platform/file_lock.h"
#include "tests/app/storage/storage_test_util.h"
#include "tests/support/temp_home.h"

#include <QFile>
#include <QSignalSpy>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

using testing::micros;

// The store's home is static and shared by the whole process, so each test points it at its own
// temporary folder. The item adapter is registered first because some boxes hold AppItem values.
class BoxStoreTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        testing::registerAppItemAdapter();
        BoxStore::setHome(home.root() + QStringLiteral("/store"));
    }
    // Asks the store for the file name instead of repeating the naming rule.
    QString dataFile(const QString& box) const {
        return BoxStore::home() + "/" + BoxStore::dataFileName(box);
    }
    QString lockFile(const QString& box) const {
        return BoxStore::home() + "/" + BoxStore::lockFileName(box);
    }

    // Keys must be exactly 32 bytes long. Different fill characters give different keys.
    static QByteArray key(char fill) { return QByteArray(32, fill); }
};

// The value is made when the test runs, after SetUp has registered the adapter. The name ends up
// in the test name and must be unique.
struct ValueCase {
    const char* name;
    std::function<QVariant()> make;
};

class BoxRoundTrip : public BoxStoreTest, public ::testing::WithParamInterface<ValueCase> {};

// A value read back, from memory and after reopening, has the same type and the same content: the
// stored encoding must keep int, double, bool and text apart and date-times to the microsecond.
TEST_P(BoxRoundTrip, KeepsTypeAndValueInMemoryAndOnDisk) {
    const QVariant value = GetParam().make();
    // The type is compared first because QVariant treats an int 1 and a double 1.0 as equal. Times
    // and items are then compared as their own types.
    auto check = [&](const QVariant& back) {
        EXPECT_EQ(back.metaType(), value.metaType());
        if (value.metaType() == QMetaType::fromType<SystemTime>())
            EXPECT_EQ(back.value<SystemTime>(), value.value<SystemTime>());
        else if (value.metaType() == QMetaType::fromType<AppItem>())
            EXPECT_EQ(back.value<AppItem>(), value.value<AppItem>());
        else
            EXPECT_EQ(back, value);
    };
    // The plain and the encrypted pass use separate boxes, so neither opens a file written in the
    // other mode.
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        const QString name = encrypted ? QStringLiteral("sealed") : QStringLiteral("plain");
        const auto boxKey = encrypted ? std::optional(key('k')) : std::nullopt;
        {
            auto box = BoxStore::open(name, boxKey);
            box->put(QStringLiteral("v"), value);
            // An empty QVariant is a stored value and not a missing one, so even the None case
            // must have a value here. The check also protects the dereference that follows.
            ASSERT_TRUE(box->get(QStringLiteral("v")).has_value());
            check(*box->get(QStringLiteral("v")));
        }
        // The first handle is gone by now, so this value has to come from the file.
        auto box = BoxStore::open(name, boxKey);
        ASSERT_TRUE(box->get(QStringLiteral("v")).has_value());
        check(*box->get(QStringLiteral("v")));
    }
}

// The numbers sit where a narrower encoding would break them: -5'000'000'000 is below the int
// range, and 0xFF6B4FBB is 4285222843, above the int maximum of 2147483647. WholeDouble must not
// come back as an int, nor EmptyText as None. TimeBefore1970 is negative and one microsecond off a
// whole second, so rounding would show.
INSTANTIATE_TEST_SUITE_P(
    Table, BoxRoundTrip,
    ::testing::Values(
        ValueCase{"Int", [] { return QVariant(12); }},
        ValueCase{"NegativeInt64", [] { return QVariant(qint64(-5'000'000'000)); }},
        ValueCase{"ArgbAboveInt", [] { return QVariant(qint64(0xFF6B4FBB)); }},
        ValueCase{"Double", [] { return QVariant(0.75); }},
        ValueCase{"WholeDouble", [] { return QVariant(1.0); }},
        ValueCase{"Bool", [] { return QVariant(true); }},
        ValueCase{"Text", [] { return QVariant(QStringLiteral("Élodie ✓ 日本")); }},
        ValueCase{"EmptyText", [] { return QVariant(QString(QLatin1String(""))); }},
        ValueCase{"None", [] { return QVariant(); }},
        ValueCase{"Bytes", [] { return QVariant(QByteArray("\0\1\2", 3)); }},
        ValueCase{"TextList",
                  [] {
                      return QVariant(QStringList{QStringLiteral("Jeux"), QStringLiteral("Outils")});
                  }},
        ValueCase{"MixedList",
                  [] {
                      return QVariant(QVariantList{1, 2.5, QStringLiteral("x"), false});
                  }},
        ValueCase{"NestedMap",
                  [] {
                      return QVariant(QVariantMap{{QStringLiteral("a"), QStringLiteral("ctrl+alt+k")},
                                                  {QStringLiteral("n"), QVariantMap{{"x", 1}}}});
                  }},
        ValueCase{"TimeWithMicros", [] { return QVariant::fromValue(micros(1'720'000'000'123'457)); }},
        ValueCase{"TimeBefore1970", [] { return QVariant::fromValue(micros(-1'000'001)); }},
        ValueCase{"Record",
                  [] {
                      AppItem item = AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/j.exe"),
                                                     QStringLiteral("i.png"), 2);
                      // Sets an optional time inside the record to 99 microseconds, which would
                      // become zero if cut to milliseconds.
                      item.lastLaunched = micros(99);
                      return QVariant::fromValue(item);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoxStoreTest, RefusesValuesItCannotReadBackAndKeepsTheOldOne) {
    // No adapter is registered for this type, so the store has no way to encode it.
    struct Opaque {
        int x = 1;
    };
    auto box = BoxStore::open(QStringLiteral("plain"));
    box->put(QStringLiteral("k"), 1);
    // A time can be stored by itself but not inside a list, so the check has to look into
    // containers.
    const QVariantList timeInList{QVariant::fromValue(micros(1))};
    EXPECT_THROW(box->put(QStringLiteral("k"), timeInList), BoxError);
    EXPECT_THROW(box->put(QStringLiteral("k"), QVariant::fromValue(Opaque{})), BoxError);
    EXPECT_THROW(box->put(QStringLiteral("k"), QVariantMap{{"o", QVariant::fromValue(Opaque{})}}), BoxError);
    EXPECT_EQ(box->get(QStringLiteral("k")), QVariant(1));
    // Closing and reopening shows that the refused puts changed neither memory nor the file.
    box.reset();
    EXPECT_EQ(BoxStore::open(QStringLiteral("plain"))->get(QStringLiteral("k")), QVariant(1));
}

TEST_F(BoxStoreTest, RemoveAndClearPersistAndKeysComeInOrder) {
    {
        auto box = BoxStore::open(QStringLiteral("plain"));
        // Inserted out of order on purpose: keys() and values() both follow the sorted keys, not
        // the order of insertion.
        for (const char* k : {"c", "a", "b", "d"}) box->put(QString::fromLatin1(k), QString::fromLatin1(k));
        box->remove(QStringLiteral("d"));
        // Removing a key that does not exist is allowed and changes nothing.
        box->remove(QStringLiteral("absent"));
        EXPECT_EQ(box->keys(), (QStringList{"a", "b", "c"}));
        EXPECT_EQ(box->values(), (QVariantList{"a", "b", "c"}));
    }
    {
        auto box = BoxStore::open(QStringLiteral("plain"));
        EXPECT_EQ(box->keys(), (QStringList{"a", "b", "c"}));
        EXPECT_FALSE(box->contains(QStringLiteral("d")));
        box->clear();
    }
    // Opened once more because clear() has to reach the file, not just the entries in memory.
    EXPECT_EQ(BoxStore::open(QStringLiteral("plain"))->size(), 0);
}

TEST_F(BoxStoreTest, ASecondOpenOfAnOpenBoxIsLockedUntilTheFirstCloses) {
    auto first = BoxStore::open(QStringLiteral("vantrel_apps"));
    EXPECT_TRUE(QFile::exists(lockFile(QStringLiteral("vantrel_apps"))));
    // The lock applies even within one process: a second handle is refused while the first is
    // open.
    EXPECT_THROW(BoxStore::open(QStringLiteral("vantrel_apps")), BoxLockedError);
    EXPECT_FALSE(FileLock::isAvailable(lockFile(QStringLiteral("vantrel_apps")).toStdString()));
    // Another box of the same folder is independent.
    EXPECT_NO_THROW(BoxStore::open(QStringLiteral("vantrel_settings")));

    // close() releases the lock although the object lives on. After that a read finds nothing,
    // while a write throws, so that no value is lost silently.
    first->close();
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(first->get(QStringLiteral("x")).has_value());
    EXPECT_THROW(first->put(QStringLiteral("x"), 1), BoxError);
    EXPECT_TRUE(FileLock::isAvailable(lockFile(QStringLiteral("vantrel_apps")).toStdString()));
    EXPECT_NO_THROW(BoxStore::open(QStringLiteral("vantrel_apps")));
}

TEST_F(BoxStoreTest, EncryptedValuesAreNotReadableInTheFileAndNeedTheKey) {
    const QString token = QStringLiteral("tok_3f9a1c77e0b24d7f");
    {
        auto box = BoxStore::open(QStringLiteral("secure"), key('a'));
        EXPECT_TRUE(box->isEncrypted());
        box->put(QStringLiteral("account_token"), token);
    }
    // The box is closed by now, so the raw bytes are those left on disk.
    QFile file(dataFile(QStringLiteral("secure")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    EXPECT_FALSE(raw.contains(token.toUtf8()));
    // QString holds UTF-16, two bytes per unit, so the token is searched for in that form as well
    // as in UTF-8.
    EXPECT_FALSE(raw.contains(QByteArray(reinterpret_cast<const char*>(token.utf16()), token.size() * 2)));

    EXPECT_EQ(BoxStore::open(QStringLiteral("secure"), key('a'))->get(QStringLiteral("account_token")),
              token);
    // Under another key the value is absent, not an error.
    auto other = BoxStore::open(QStringLiteral("secure"), key('b'));
    EXPECT_FALSE(other->get(QStringLiteral("account_token")).has_value());
    // Entries that the key cannot open are left out of the size too.
    EXPECT_EQ(other->size(), 0);
    // ...and writing under the new key replaces it.
    other->put(QStringLiteral("account_token"), QStringLiteral("new"));
    // Frees the lock before the box is opened again to prove that the new value was saved.
    other.reset();
    EXPECT_EQ(BoxStore::open(QStringLiteral("secure"), key('b'))->get(QStringLiteral("account_token")),
              QStringLiteral("new"));
}

TEST_F(BoxStoreTest, TamperedOrMovedSealedValuesReadAsAbsent) {
    {
        auto box = BoxStore::open(QStringLiteral("secure"), key('a'));
        box->put(QStringLiteral("kept"), QStringLiteral("intact"));
        box->put(QStringLiteral("flipped"), QStringLiteral("secret"));
        box->put(QStringLiteral("source"), QStringLiteral("other secret"));
    }
    const QString file = dataFile(QStringLiteral("secure"));
    QByteArray sealed = testing::rawGetBlob(file, QStringLiteral("flipped"));
    // The line below indexes the middle byte, which needs a blob that is not empty.
    ASSERT_FALSE(sealed.isEmpty());
    // One flipped bit must make the value absent, not return altered text.
    sealed[sealed.size() / 2] = char(sealed[sealed.size() / 2] ^ 0x01);
    testing::rawPutBlob(file, QStringLiteral("flipped"), sealed);
    // A sealed value copied under another key does not open there either.
    testing::rawPutBlob(file, QStringLiteral("moved"), testing::rawGetBlob(file, QStringLiteral("source")));
    // Two bytes are too few for a sealed value, and the reader has to cope with that length
    // without an error.
    testing::rawPutBlob(file, QStringLiteral("short"), QByteArray("\x01\x02", 2));

    auto box = BoxStore::open(QStringLiteral("secure"), key('a'));
    EXPECT_EQ(box->get(QStringLiteral("kept")), QStringLiteral("intact"));
    EXPECT_EQ(box->get(QStringLiteral("source")), QStringLiteral("other secret"));
    for (const char* k : {"flipped", "moved", "short"}) {
        EXPECT_FALSE(box->contains(QString::fromLatin1(k))) << k;
        EXPECT_FALSE(box->get(QString::fromLatin1(k)).has_value()) << k;
    }
    // The file now has five entries, but only "kept" and "source" open under this key.
    EXPECT_EQ(box->size(), 2);
}

TEST_F(BoxStoreTest, AnUndecodableValueFailsItsReadButNotItsNeighbours) {
    { BoxStore::open(QStringLiteral("plain"))->put(QStringLiteral("good"), 1); }
    // Written straight into the file, because put() only stores values it can encode.
    testing::rawPutBlob(dataFile(QStringLiteral("plain")), QStringLiteral("bad"), QByteArray("\x02\x00", 2));
    auto box = BoxStore::open(QStringLiteral("plain"));
    EXPECT_EQ(box->get(QStringLiteral("good")), QVariant(1));
    // Unlike a sealed value that will not open, a damaged plain value counts as present.
    // contains() does not decode it, so the error appears only when the value is read.
    EXPECT_TRUE(box->contains(QStringLiteral("bad")));
    EXPECT_THROW(box->get(QStringLiteral("bad")), BoxError);
    // values() has to decode all entries, so a single bad one makes the whole call throw.
    EXPECT_THROW(box->values(), BoxError);
    // Overwriting the damaged entry heals the box.
    box->put(QStringLiteral("bad"), 2);
    // The order is by key, with "bad" before "good", hence 2 and then 1.
    EXPECT_EQ(box->values(), (QVariantList{2, 1}));
}

TEST_F(BoxStoreTest, AFailedWriteLeavesMemoryAsItWas) {
    auto box = BoxStore::open(QStringLiteral("plain"));
    box->put(QStringLiteral("k"), 1);
    // Another connection holds the write lock of the database: our write cannot commit.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dataFile(QStringLiteral("plain")).toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without any change having to be made
    // first.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_THROW(box->put(QStringLiteral("k"), 2), BoxError);
    EXPECT_THROW(box->remove(QStringLiteral("k")), BoxError);
    // Memory may change only after the database has accepted the write. Otherwise the box would
    // show 2, or no entry, while the file still held 1.
    EXPECT_EQ(box->get(QStringLiteral("k")), QVariant(1));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The box still works once the other writer is gone.
    box->put(QStringLiteral("k"), 3);
    EXPECT_EQ(box->get(QStringLiteral("k")), QVariant(3));
}

TEST_F(BoxStoreTest, ValuesWrittenTogetherAreStoredAllOrNone) {
    auto box = BoxStore::open(QStringLiteral("plain"));
    box->put(QStringLiteral("a"), 1);
    // Counts the change signals, since listeners must not hear of values that were never stored.
    QSignalSpy changed(box.get(), &Box::changed);
    // The last value cannot be stored: neither can the others.
    const QVariantList timeInList{QVariant::fromValue(micros(1))};
    EXPECT_THROW(
        box->putAll({{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), timeInList}}),
        BoxError);
    // Neither the new value of "a" nor the new key "b" may remain, although both could have been
    // stored by themselves.
    EXPECT_EQ(box->get(QStringLiteral("a")), QVariant(1));
    EXPECT_FALSE(box->contains(QStringLiteral("b")));
    EXPECT_EQ(changed.count(), 0);
    // The reset must come first. In a plain assignment the new open would run while the old handle
    // still held the lock.
    box.reset();
    box = BoxStore::open(QStringLiteral("plain"));
    EXPECT_EQ(box->get(QStringLiteral("a")), QVariant(1));
    EXPECT_FALSE(box->contains(QStringLiteral("b")));

    // The first spy watched a box that no longer exists, so the new one needs its own.
    QSignalSpy changedAgain(box.get(), &Box::changed);
    box->putAll({{QStringLiteral("a"), 2}, {QStringLiteral("b"), QStringLiteral("x")}});
    // One signal for each entry written, not one for the whole batch.
    EXPECT_EQ(changedAgain.count(), 2);
    box.reset();
    box = BoxStore::open(QStringLiteral("plain"));
    EXPECT_EQ(box->get(QStringLiteral("a")), QVariant(2));
    EXPECT_EQ(box->get(QStringLiteral("b")), QVariant(QStringLiteral("x")));
}

TEST_F(BoxStoreTest, AFileThatIsNotABoxFailsToOpenAndReleasesTheLock) {
    // These bytes carry no SQLite header, so the file cannot be read as a database. The path has
    // to match the home folder and the file name the store uses for "broken".
    home.file(QStringLiteral("store/broken.sqlite"), QByteArray(4096, 'x'));
    // The lock error is caught ahead of BoxError to tell a damaged file from a box in use.
    try {
        BoxStore::open(QStringLiteral("broken"));
        FAIL() << "opened";
    } catch (const BoxLockedError&) {
        FAIL() << "reported as locked";
    } catch (const BoxError&) {
    }
    // A failed open must give the lock back, or the box would stay blocked with no handle left to
    // close.
    EXPECT_TRUE(FileLock::isAvailable(lockFile(QStringLiteral("broken")).toStdString()));
}

TEST_F(BoxStoreTest, ABoxFromANewerVersionIsNotTouched) {
    { BoxStore::open(QStringLiteral("plain"))->put(QStringLiteral("k"), 1); }
    // Raises the version number stored in the database above the one this store accepts.
    testing::rawExec(dataFile(QStringLiteral("plain")), QStringLiteral("PRAGMA user_version=2"));
    EXPECT_THROW(BoxStore::open(QStringLiteral("plain")), BoxError);
    // Read directly because the box refuses to open. The blob is still the plain tagged encoding
    // of 1, so the refusal came before any rewrite.
    EXPECT_EQ(testing::rawGetBlob(dataFile(QStringLiteral("plain")), QStringLiteral("k")),
              TaggedValue::encode(1));
}

TEST_F(BoxStoreTest, RejectsBadNamesKeysAndHomes) {
    // A box name becomes part of a file name, so one that climbs out of the home folder is
    // refused.
    EXPECT_THROW(BoxStore::open(QStringLiteral("../escape")), BoxError);
    EXPECT_THROW(BoxStore::open(QStringLiteral("")), BoxError);
    // One byte short of the required 32.
    EXPECT_THROW(BoxStore::open(QStringLiteral("secure"), QByteArray(31, 'k')), BoxError);
    // A regular file stands where a parent folder is needed, so the home below it cannot be
    // created.
    const QString file = home.file(QStringLiteral("a-file"), "x");
    EXPECT_THROW(BoxStore::setHome(file + QStringLiteral("/sub")), BoxError);
}

}  // namespace
}  // namespace vantrel
