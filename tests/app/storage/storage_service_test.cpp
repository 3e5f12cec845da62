/*
 * Runs StorageService against a temporary home folder and checks what it leaves on disk, what it
 * logs and what it gives back after a restart. The fixtures build on StorageServiceTest, which
 * notes the length of the process-wide diagnostic buffer first, so that events() gives the lines
 * of the running test. Many tests lay out files or boxes, start a service, look at the result,
 * then start another one. A live service holds the locks of its boxes, so it must be destroyed
 * before the next start, unless the test is about two instances.
 */
#include "app/services/storage_service.h"

#include "app/platform/box_store.h"
#include "app/platform/data_protection.h"
#include "app/platform/file_lock.h"
#include "app/platform/user_folders.h"
#include "tests/app/storage/storage_test_util.h"
#include "tests/support/async.h"
#include "tests/support/file_access.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vantrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A stand-in sealing that leaves a visible mark, so a test can tell a protected key file from a bare one.
StorageService::KeyProtection markedProtection() {
    // Sealing puts P: in front of the plain bytes, and unsealing refuses whatever lacks that mark.
    // The 32-byte test key consists of the byte 0x42, the letter B, so a bare key cannot pass for
    // a sealed one.
    return {[](const QByteArray& plain) -> std::optional<QByteArray> {
                return QByteArray(QByteArray("P:") + plain);
            },
            [](const QByteArray& sealed) -> std::optional<QByteArray> {
                if (!sealed.startsWith("P:")) return std::nullopt;
                return sealed.mid(2);
            }};
}

// The key file's text for `key` sealed with the marked stand-in under `mark`.
QByteArray sealedText(const char* mark, const QByteArray& key) {
    return QByteArray(QByteArray(mark) + key).toBase64();
}

// A missing file and an empty one both give empty bytes, so tests that care whether a file is
// there ask QFileInfo::exists instead.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StorageServiceTest : public testing::TempHomeTest {
protected:
    void SetUp() override {
        testing::registerAppItemAdapter();
        // The buffer outlives a single test, so lines of earlier tests are still in it.
        // Remembering its length here lets events() skip them; a derived SetUp must therefore call
        // this one before it starts a service.
        _mark = int(StorageService::diagnosticBuffer().size());
    }

    QString vantrel() const { return home.documents() + QStringLiteral("/Vantrel"); }
    QString inVantrel(const QString& name) const { return vantrel() + QLatin1Char('/') + name; }
    QString inRoot(const QString& name) const { return home.documents() + QLatin1Char('/') + name; }
    QString inSupport(const QString& name) const { return home.appSupport() + QLatin1Char('/') + name; }
    QString keyFile() const { return inVantrel(QStringLiteral(".vantrel_key")); }

    std::unique_ptr<StorageService> start(
        std::optional<StorageService::KeyProtection> protection = std::nullopt) {
        auto service = std::make_unique<StorageService>();
        if (protection) service->setKeyProtection(*protection);
        testing::await(service->initialize());
        return service;
    }

    // Lines this test added to the process-wide diagnostic buffer, without their time stamps.
    QStringList events() const {
        QStringList result;
        const QStringList all = StorageService::diagnosticBuffer();
        // The stamp holds no space, so cutting at the first space removes just the stamp:
        // "2024-01-01T10:00:00.000 Lock busy at x" becomes "Lock busy at x".
        for (qsizetype i = _mark; i < all.size(); ++i) result.append(all[i].section(QLatin1Char(' '), 1));
        return result;
    }
    QString logFile() const { return QString::fromUtf8(readFile(StorageService::diagnosticLogPath())); }

    // Lays out boxes in a folder as an earlier run would have left them.
    static void seedBox(const QString& folder, const QString& box, const QVariantMap& values,
                        std::optional<QByteArray> key = std::nullopt) {
        // The home folder of BoxStore is shared by the whole process, so seeding changes it for
        // everyone until the next setHome. The box is a local variable and closes on return, which
        // leaves it free for the service under test. Without a key the box is opened unencrypted.
        BoxStore::setHome(folder);
        auto b = BoxStore::open(box, std::move(key));
        for (auto it = values.cbegin(); it != values.cend(); ++it) b->put(it.key(), it.value());
    }

private:
    int _mark = 0;
};

TEST_F(StorageServiceTest, FirstRunMakesTheBoxesTheKeyAndTheSentinelInDocumentsVantrel) {
    auto storage = start();
    EXPECT_TRUE(storage->isInitialized());
    EXPECT_FALSE(storage->isDegraded());
    EXPECT_EQ(storage->storageFolder(), vantrel());
    EXPECT_EQ(BoxStore::home(), vantrel());
    for (const char* name :
         {"vantrel_apps.sqlite", "vantrel_apps.lock", "vantrel_settings.sqlite", "vantrel_settings.lock",
          "vantrel_secure.sqlite", "vantrel_secure.lock", ".vantrel_key", ".vantrel_v3_migrated"})
        EXPECT_TRUE(QFileInfo::exists(inVantrel(QString::fromLatin1(name)))) << name;
    QString why;
    if (testing::accessListsAreKept()) {
        EXPECT_TRUE(testing::onlyOwnerCanAccess(keyFile(), &why)) << why.toStdString();
    }
    // The strict option turns any stray character into a failed decode, so surrounding white space
    // has to be trimmed off first.
    const auto key = QByteArray::fromBase64Encoding(readFile(keyFile()).trimmed(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(key);
    // Sealed for the current user where the system can (an unchanged key elsewhere).
    const auto sealed =
        DataProtection::unprotect(DataProtection::Bytes(key.decoded.cbegin(), key.decoded.cend()));
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), 32u);
    // Sealing adds bytes. Where the system can seal, the decoded content is longer than the 32
    // bytes of the key; where it cannot, the 32 bytes are stored as they are. The two sides of
    // this check must therefore agree on every platform.
    EXPECT_EQ(DataProtection::isAvailable(), key.decoded.size() != 32);
    // The sentinel holds the time of the migration as ISO text, not just an empty marker.
    EXPECT_TRUE(parseIsoTime(QString::fromUtf8(readFile(inVantrel(QStringLiteral(".vantrel_v3_migrated"))))));

    const QString ok = QStringLiteral("StorageService OK at %1 (documents), apps=0").arg(vantrel());
    // ElementsAre demands exactly these two lines in this order, so a retry, a fallback or a
    // migration message on a clean first run would fail the test.
    EXPECT_THAT(events(), ::testing::ElementsAre(QStringLiteral("Trying Documents path: ") + vantrel(), ok));
    EXPECT_THAT(logFile().toStdString(), HasSubstr(ok.toStdString()));
    // Log lines start with the local ISO time.
    static const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})? "));
    EXPECT_TRUE(stamped.match(logFile()).hasMatch()) << logFile().toStdString();

    // Once initialised, a second call does nothing.
    testing::await(storage->initialize());
    // Still the two lines from the first call: a repeated start would have logged its path again.
    EXPECT_EQ(events().size(), 2);
}

TEST_F(StorageServiceTest, ASecondCallWhileTheFirstRunsWaitsForIt) {
    // The lock is held until the first call has had to wait between attempts.
    auto holder = std::make_unique<FileLock>();
    // Taking the lock also creates the Vantrel folder, so the service meets an existing folder
    // with a busy apps box.
    ASSERT_EQ(holder->tryLock(inVantrel(QStringLiteral("vantrel_apps.lock")).toStdString()),
              FileLock::Result::Acquired);
    QTimer release;
    // Runs from the event loop while the test waits. Nothing is released before the service has
    // logged a busy lock, which guarantees that the first call is in the middle of its retries.
    // Later ticks reset an empty pointer, which does nothing.
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (!events().filter(QStringLiteral("Lock busy at ")).isEmpty()) holder.reset();
    });
    release.start(5);

    StorageService storage;
    auto first = storage.initialize();
    // The second call is awaited before the first one. If it returned at once instead of joining
    // the running start, isInitialized() would still be false on the next line.
    testing::await(storage.initialize());
    EXPECT_TRUE(storage.isInitialized());
    EXPECT_EQ(storage.storageFolder(), vantrel());
    testing::await(std::move(first));
    // One OK line and one Trying line for two calls show that the start ran once and was shared.
    EXPECT_EQ(events().filter(QStringLiteral("StorageService OK at ")).size(), 1);
    EXPECT_EQ(events().filter(QStringLiteral("Trying Documents path: ")).size(), 1);
}

TEST_F(StorageServiceTest, EverythingWrittenIsThereAtTheNextStart) {
    // The entries are added in the opposite order of their positions, 1 then 0, so the order read
    // back shows sorting by position and not by insertion.
    AppItem first = AppItem::create(QStringLiteral("B"), QStringLiteral("C:/b.exe"), std::nullopt, 1);
    AppItem second = AppItem::create(QStringLiteral("A"), QStringLiteral("C:/a.exe"), QStringLiteral("a.png"),
                                     0, QStringLiteral("Jeux"));
    // The trailing 123 would vanish if the stored time were cut to a step a thousand times
    // coarser, so the comparison after the restart also covers the precision.
    const SystemTime since = testing::micros(1'720'000'000'000'123);
    {
        auto storage = start();
        storage->addApp(first);
        storage->addApp(second);
        EXPECT_TRUE(storage->setUserName(QStringLiteral("Élodie")));
        EXPECT_TRUE(storage->setIconScale(1.25));
        storage->setCategoryOrder({QStringLiteral("Jeux"), QStringLiteral("Outils")});
        storage->setAppShortcuts({{first.id, QStringLiteral("ctrl+alt+b")}});
        storage->setDashboardTutorialSeen();
        storage->setGameBoostPermanentActive(true);
        storage->setGameBoostPermanentSince(since);
        storage->setAccountToken(QStringLiteral("tok-persisted"));
        storage->setSetting(QStringLiteral("gpu_recovery_saved_tab"), 7);
    }
    // The first service went out of scope with the block above and gave up its locks. If it were
    // still alive, this start would find them busy and end up in the support folder with a copy.
    auto storage = start();
    const QList<AppItem> apps = storage->getAllApps();
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0], second);
    EXPECT_EQ(apps[1], first);
    EXPECT_EQ(storage->userName(), QStringLiteral("Élodie"));
    EXPECT_EQ(storage->iconScale(), 1.25);
    EXPECT_EQ(storage->categoryOrder(), (QStringList{QStringLiteral("Jeux"), QStringLiteral("Outils")}));
    EXPECT_EQ(storage->appShortcuts().value(first.id), QStringLiteral("ctrl+alt+b"));
    EXPECT_TRUE(storage->dashboardTutorialSeen());
    // Never set, so it must stay at its default; it shows that the two tutorial flags are stored
    // apart.
    EXPECT_FALSE(storage->boostTutorialSeen());
    EXPECT_TRUE(storage->gameBoostPermanentActive());
    EXPECT_EQ(storage->gameBoostPermanentSince(), since);
    EXPECT_EQ(storage->accountToken(), QStringLiteral("tok-persisted"));
    // The default 12 differs from the stored 7, so a lost value could not go unnoticed.
    EXPECT_EQ(storage->getSetting<int>(QStringLiteral("gpu_recovery_saved_tab"), 12), 7);
    EXPECT_THAT(events().last().toStdString(), HasSubstr("(documents), apps=2"));
}

// --- Documents-root migration ---------------------------------------------------------------------

TEST_F(StorageServiceTest, RootFilesMoveIntoVantrelWithoutOverwritingAndTheRootCopyGoes) {
    // Each file has its own content, so the checks below can tell which copy ended up in the
    // Vantrel folder.
    home.file(QStringLiteral("Documents/vantrel_settings.sqlite"), "root settings");
    home.file(QStringLiteral("Documents/vantrel_apps.lock"), "");
    home.file(QStringLiteral("Documents/.vantrel_key"), "root key");
    home.file(QStringLiteral("Documents/controller_calib_history.json"), "root calib");
    home.file(QStringLiteral("Documents/vantrel_ledger.sqlite"), "root ledger");
    home.file(QStringLiteral("Documents/vantrel_benchmark_history.json"), "root bench");
    // This name exists in both places. The copy already in Vantrel wins, and the one in the root
    // is deleted without being moved.
    home.file(QStringLiteral("Documents/Vantrel/vantrel_benchmark_history.json"), "kept");
    home.file(QStringLiteral("Documents/.vantrel_v2_migrated"), "old");
    home.file(QStringLiteral("Documents/notes.txt"), "not ours");

    // The migration hangs on this static call alone; no service has been started at this point.
    EXPECT_EQ(StorageService::getVantrelDocumentsDir(), vantrel());

    EXPECT_EQ(readFile(inVantrel(QStringLiteral("vantrel_settings.sqlite"))), "root settings");
    EXPECT_EQ(readFile(inVantrel(QStringLiteral(".vantrel_key"))), "root key");
    EXPECT_EQ(readFile(inVantrel(QStringLiteral("controller_calib_history.json"))), "root calib");
    EXPECT_EQ(readFile(inVantrel(QStringLiteral("vantrel_ledger.sqlite"))), "root ledger");
    EXPECT_TRUE(QFileInfo::exists(inVantrel(QStringLiteral("vantrel_apps.lock"))));
    EXPECT_EQ(readFile(inVantrel(QStringLiteral("vantrel_benchmark_history.json"))), "kept");
    // One comparison covers the moved files, the duplicate and the old sentinel: nothing of the
    // store may remain in the root, and a file with an unknown name must not be touched.
    EXPECT_EQ(QDir(home.documents()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("notes.txt")});
    EXPECT_TRUE(QFileInfo::exists(inVantrel(QStringLiteral(".vantrel_v3_migrated"))));

    const QStringList log = events();
    EXPECT_THAT(log, ::testing::Contains(QStringLiteral("Migrated vantrel_settings.sqlite → Vantrel/")));
    EXPECT_THAT(log, ::testing::Contains(
                         QStringLiteral("Deleted legacy vantrel_settings.sqlite from Documents root")));
    // The duplicate was not moved, so it must not be logged as migrated, although the deletion of
    // its root copy is logged next.
    EXPECT_THAT(
        log, Not(::testing::Contains(QStringLiteral("Migrated vantrel_benchmark_history.json → Vantrel/"))));
    EXPECT_THAT(log, ::testing::Contains(QStringLiteral(
                         "Deleted legacy vantrel_benchmark_history.json from Documents root")));
    EXPECT_THAT(log,
                ::testing::Contains(QStringLiteral("Deleted legacy root sentinel .vantrel_v2_migrated")));
    // In the documented order: the apps lock before the settings data file, the ledger last.
    EXPECT_LT(log.indexOf(QStringLiteral("Migrated vantrel_apps.lock → Vantrel/")),
              log.indexOf(QStringLiteral("Migrated vantrel_settings.sqlite → Vantrel/")));
    EXPECT_EQ(log.filter(QStringLiteral("Migrated")).last(),
              QStringLiteral("Migrated vantrel_ledger.sqlite → Vantrel/"));
}

TEST_F(StorageServiceTest, WithTheSentinelTheRootIsLeftAlone) {
    // The presence of this file marks the migration as done, so the later appearance of store
    // files in the root changes nothing.
    home.file(QStringLiteral("Documents/Vantrel/.vantrel_v3_migrated"), "2024-01-01T00:00:00.000");
    home.file(QStringLiteral("Documents/vantrel_apps.sqlite"), "root apps");
    home.file(QStringLiteral("Documents/.vantrel_v2_migrated"), "old");
    StorageService::getVantrelDocumentsDir();
    EXPECT_EQ(readFile(inRoot(QStringLiteral("vantrel_apps.sqlite"))), "root apps");
    EXPECT_TRUE(QFileInfo::exists(inRoot(QStringLiteral(".vantrel_v2_migrated"))));
    EXPECT_FALSE(QFileInfo::exists(inVantrel(QStringLiteral("vantrel_apps.sqlite"))));
    // An empty list also rules out that files were moved, or removed, and put on record.
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(StorageServiceTest, ARootDatabaseTravelsWithItsWriteAheadLog) {
    // Committed but not yet folded into the data file: the entry lives only in the -wal file.
    seedBox(home.documents(), QStringLiteral("vantrel_settings"),
            {{QStringLiteral("user_name"), QStringLiteral("Ana")}});
    {
        // The box is opened a second time, after the first entry was folded into the data file by
        // the close inside seedBox. The new entry then exists only in the write-ahead log for as
        // long as this connection stays open.
        BoxStore::setHome(home.documents());
        auto box = BoxStore::open(QStringLiteral("vantrel_settings"));
        box->put(QStringLiteral("client_id"), QStringLiteral("c-1"));
        // Leave the log behind as a crash would: copy both files while the box is open.
        QFile::copy(inRoot(QStringLiteral("vantrel_settings.sqlite")), home.file(QStringLiteral("crash/db")));
        QFile::copy(inRoot(QStringLiteral("vantrel_settings.sqlite-wal")),
                    home.file(QStringLiteral("crash/wal")));
    }
    // Closing the box folded its log into this file, which would hide the case under test. It is
    // removed because QFile::copy refuses to overwrite, and the state saved before the close is
    // put back under the original names, which SQLite needs to pair a log with its database.
    QFile::remove(inRoot(QStringLiteral("vantrel_settings.sqlite")));
    QFile::copy(home.root() + QStringLiteral("/crash/db"), inRoot(QStringLiteral("vantrel_settings.sqlite")));
    QFile::copy(home.root() + QStringLiteral("/crash/wal"),
                inRoot(QStringLiteral("vantrel_settings.sqlite-wal")));
    // Guards the set-up: with an empty log the test would pass or fail for the wrong reason.
    ASSERT_GT(QFileInfo(inRoot(QStringLiteral("vantrel_settings.sqlite-wal"))).size(), 0);

    auto storage = start();
    // The client id was only in the log and the user name was already in the data file, so both
    // values together show that the two files were moved as a pair.
    EXPECT_EQ(storage->clientId(), QStringLiteral("c-1"));
    EXPECT_EQ(storage->userName(), QStringLiteral("Ana"));
    EXPECT_FALSE(QFileInfo::exists(inRoot(QStringLiteral("vantrel_settings.sqlite-wal"))));
}

TEST_F(StorageServiceTest, WithoutDocumentsTheSupportFolderIsUsed) {
    // A null string as the first folder stands for a system that names no Documents folder.
    UserFolders::setOverrides({QString(), home.appSupport(), home.userProfile()});
    // Called directly, the function throws; the service started below has to catch the same
    // failure and go on with the support folder.
    EXPECT_THROW(StorageService::getVantrelDocumentsDir(), std::runtime_error);
    // Counted after the direct call, so that its log lines are not mixed with those of the start.
    const int before = int(events().size());
    auto storage = start();
    EXPECT_EQ(storage->storageFolder(), home.appSupport());
    const QStringList log = events().mid(before);
    ASSERT_GE(log.size(), 4);
    EXPECT_THAT(log[0].toStdString(), HasSubstr("Failed to get documents dir: "));
    // The missing path is logged as the word null, and the attempt is logged even though there is
    // nothing to try.
    EXPECT_EQ(log[1], QStringLiteral("Trying Documents path: null"));
    EXPECT_EQ(log[2], QStringLiteral("Documents path unusable, falling back to AppData support dir"));
    EXPECT_EQ(log.last(), QStringLiteral("StorageService OK at %1 (appdata), apps=0").arg(home.appSupport()));
}

// --- A second instance ----------------------------------------------------------------------------

TEST_F(StorageServiceTest, ASecondInstanceRetriesThenStartsFromACopyInTheSupportFolder) {
    // Stays alive to the end of the test, so its locks stay held and each attempt of the second
    // service in Documents fails.
    auto first = start();
    first->addApp(AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe")));
    first->setUserName(QStringLiteral("Ana"));
    first->setAccountToken(QStringLiteral("tok-shared"));
    const int before = int(events().size());

    auto second = start();
    EXPECT_EQ(second->storageFolder(), home.appSupport());
    const QStringList log = events().mid(before);
    // Twelve attempts give eleven retry lines: the last failure is followed by no retry and is
    // logged as the failed start instead.
    EXPECT_EQ(log.filter(QStringLiteral("Lock busy at ")).size(), 11);
    EXPECT_THAT(
        log, ::testing::Contains(QStringLiteral("Lock busy at %1 (documents), retry 11/12").arg(vantrel())));
    EXPECT_THAT(log,
                ::testing::Contains(::testing::AllOf(
                    ::testing::Truly([](const QString& l) { return l.startsWith("Init failed at "); }),
                    ::testing::Truly([](const QString& l) { return l.contains("after 12 attempts: "); }))));
    // The copy has to include the key file, because the copied secure box could not be read with a
    // freshly made key.
    for (const char* name :
         {"vantrel_apps.sqlite", "vantrel_apps.lock", "vantrel_settings.sqlite", "vantrel_settings.lock",
          "vantrel_secure.sqlite", "vantrel_secure.lock", ".vantrel_key"}) {
        EXPECT_THAT(
            log, ::testing::Contains(
                     QStringLiteral("Migrated %1 -> %2").arg(QString::fromLatin1(name), home.appSupport())))
            << name;
    }
    // The copy is the first instance's data, readable with the copied key.
    EXPECT_EQ(second->getAllApps().size(), 1);
    // The user name shows that the settings were copied, and the token that the secure box and its
    // key still belong together in the new folder.
    EXPECT_EQ(second->userName(), QStringLiteral("Ana"));
    EXPECT_EQ(second->accountToken(), QStringLiteral("tok-shared"));
    EXPECT_EQ(log.last(), QStringLiteral("StorageService OK at %1 (appdata), apps=1").arg(home.appSupport()));
    // Nothing was taken away from the first instance.
    EXPECT_EQ(first->getAllApps().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(inVantrel(QStringLiteral("vantrel_apps.sqlite"))));
}

// --- Degraded mode --------------------------------------------------------------------------------

class DegradedStorageTest : public StorageServiceTest {
protected:
    void SetUp() override {
        // The base class sets its mark in the event buffer first, so the messages of the failing
        // start below count as events of this test.
        StorageServiceTest::SetUp();
        // No Documents, and a support folder that cannot be made (a file is in the way).
        home.blockStorage();
        storage = start();
    }
    std::unique_ptr<StorageService> storage;
};

TEST_F(DegradedStorageTest, ReadsGiveDefaultsOrNoneAndWritesDoNothing) {
    // Degraded still counts as initialised: the service can be called, but it has no boxes behind
    // it.
    EXPECT_TRUE(storage->isInitialized());
    EXPECT_TRUE(storage->isDegraded());
    EXPECT_THAT(events(),
                ::testing::Contains(QStringLiteral("All storage backends failed, entering degraded mode")));
    EXPECT_THAT(events(), ::testing::Contains(::testing::Truly(
                              [](const QString& l) { return l.startsWith("Failed to get support dir: "); })));

    // A dropped write says so.
    EXPECT_FALSE(storage->setIconScale(2.0));
    EXPECT_FALSE(storage->setSetting(QStringLiteral("accent_color"), qint64(0xFF00FF00)));
    // This setter reports nothing, so the loss shows only in the empty token read further down.
    storage->setAccountToken(QStringLiteral("tok"));
    // Nothing is saved, and a launcher write must not read as done.
    EXPECT_THROW(storage->addApp(AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe"))),
                 StorageUnavailableError);
    // Throws even though neither id exists, so the missing storage is noticed before the ids
    // matter.
    EXPECT_THROW(storage->deleteApps({QStringLiteral("x"), QStringLiteral("y")}), StorageUnavailableError);
    // The user hears of it at start, once.
    const std::optional<QString> notice = storage->takeStartupNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_THAT(notice->toStdString(), HasSubstr("Stockage indisponible"));
    // Taking the notice clears it, which keeps a second caller from showing it again.
    EXPECT_FALSE(storage->takeStartupNotice().has_value());

    // The generic read gives none whatever the default; the typed ones give their defaults.
    EXPECT_EQ(storage->getSetting<double>(QStringLiteral("icon_scale"), 0.75), std::nullopt);
    EXPECT_EQ(storage->getSetting<bool>(QStringLiteral("boost_tutorial_seen"), true), std::nullopt);
    EXPECT_EQ(storage->iconScale(), 0.75);
    EXPECT_EQ(storage->clientId(), QString());
    EXPECT_FALSE(storage->dashboardTutorialSeen());
    EXPECT_TRUE(storage->categoryOrder().isEmpty());
    EXPECT_TRUE(storage->appShortcuts().isEmpty());
    EXPECT_FALSE(storage->gameBoostPermanentSince().has_value());
    EXPECT_TRUE(storage->getAllApps().isEmpty());
    EXPECT_EQ(storage->accountToken(), QString());

    QList<AppItem> items{AppItem::create(QStringLiteral("a"), QStringLiteral("a")),
                         AppItem::create(QStringLiteral("b"), QStringLiteral("b"))};
    // reorderApps needs a list it can change, hence the named variable, and it throws like the
    // other launcher writes.
    EXPECT_THROW(storage->reorderApps(items), StorageUnavailableError);
}

// --- A damaged box --------------------------------------------------------------------------------

struct DamageCase {
    // Becomes the last part of the test name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    const char* box;
    // Changes the bytes of the closed data file in memory; the test writes them back.
    std::function<void(QByteArray&)> damage;
};
// GoogleTest finds this function through the namespace of the type and prints the name in messages
// instead of the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

void randomBytes(QByteArray& bytes) {
    // The same bytes come out in every run, so a failure can be repeated: index 0 gives 13 and
    // index 1 gives 7932 % 251 = 151. The SQLite header is overwritten along with everything else.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + 13) % 251);
}
void cutInHalf(QByteArray& bytes) {
    // The header stays intact but speaks of more pages than the file still has, so the damage is
    // not visible from the first bytes alone.
    bytes.truncate(bytes.size() / 2);
}
void zeroHeader(QByteArray& bytes) {
    // The first 100 bytes of a SQLite file are its header; the pages after it stay as they were.
    // The buffer must hold at least 100 bytes, which the size check in the test ensures.
    std::fill(bytes.begin(), bytes.begin() + 100, '\0');
}

class DamagedBoxTest : public StorageServiceTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    // A library, settings and a session, spread over enough pages that half a file loses some.
    void fillAndClose() {
        // The service is local, so it is destroyed on return and the boxes are closed. The data
        // files then hold everything, and damaging one of them cannot be undone from a log left
        // beside it.
        auto storage = start();
        for (int i = 0; i < 40; ++i)
            storage->addApp(AppItem::create(QStringLiteral("Jeu %1 ").arg(i) + QString(200, QLatin1Char('x')),
                                            QStringLiteral("C:/jeu%1.exe").arg(i), std::nullopt, i));
        for (int i = 0; i < 40; ++i)
            storage->setSetting(QStringLiteral("k%1").arg(i), QString(200, QLatin1Char('v')));
        storage->setUserName(QStringLiteral("Ana"));
        // The secure box gets a single entry, so its value is made 3004 characters long to fill
        // more than a small corner of the file.
        storage->setAccountToken(QStringLiteral("tok-") + QString(3000, QLatin1Char('t')));
    }
    QStringList asideFiles() const {
        // Finds the files set aside for the box of the current case, named with the box, then
        // .damaged-, a varying part and .sqlite.
        return QDir(vantrel()).entryList(
            {QString::fromLatin1(GetParam().box) + QStringLiteral(".damaged-*.sqlite")}, QDir::Files);
    }
};

TEST_P(DamagedBoxTest, OnlyThatBoxStartsAnewItsFileIsKeptAndTheUserIsToldOnce) {
    const DamageCase& c = GetParam();
    fillAndClose();
    const QString data = inVantrel(QString::fromLatin1(c.box) + QStringLiteral(".sqlite"));
    QByteArray bytes = readFile(data);
    // Makes sure that the file is large enough for each kind of damage to bite; half of it still
    // exceeds 4096 bytes.
    ASSERT_GT(bytes.size(), 8192);
    c.damage(bytes);
    {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    const int before = int(events().size());

    auto storage = start();
    EXPECT_FALSE(storage->isDegraded());
    EXPECT_EQ(storage->storageFolder(), vantrel()) << "no fallback, no retries";
    // Damage is not a matter of waiting, so the service must not spend the retries that a busy
    // lock gets.
    EXPECT_TRUE(events().mid(before).filter(QStringLiteral("Init attempt")).isEmpty());
    EXPECT_EQ(storage->recreatedBoxes(), QStringList{QString::fromLatin1(c.box)});

    // Compares the text and not the pointers, since equal literals need not share an address.
    // Exactly one of the three flags is true in each case.
    const bool apps = QLatin1String(c.box) == QLatin1String(StorageService::kAppsBox);
    const bool settings = QLatin1String(c.box) == QLatin1String(StorageService::kSettingsBox);
    const bool secure = QLatin1String(c.box) == QLatin1String(StorageService::kSecureBox);
    // The two sound boxes must keep their content. With a damaged settings box, for example, the
    // 40 entries and the token are still there and only the user name is gone.
    EXPECT_EQ(storage->getAllApps().size(), apps ? 0 : 40);
    EXPECT_EQ(storage->userName(), settings ? QString() : QStringLiteral("Ana"));
    EXPECT_EQ(storage->accountToken().isEmpty(), secure);

    // The damaged bytes are kept for support, and the new box takes writes.
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    // Byte for byte what the test wrote, so the service neither repaired nor changed the file
    // before setting it aside.
    EXPECT_EQ(readFile(inVantrel(aside[0])), bytes);
    // Launcher writes throw on an error, so not throwing is enough here. Settings writes hide
    // theirs, which is why the next value is read back.
    EXPECT_NO_THROW(storage->addApp(AppItem::create(QStringLiteral("Nouveau"), QStringLiteral("C:/n.exe"))));
    storage->setSetting(QStringLiteral("after"), 1);
    EXPECT_EQ(storage->getSetting<int>(QStringLiteral("after"), 0), 1);

    const std::optional<QString> notice = storage->takeStartupNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_THAT(notice->toStdString(), HasSubstr("car le fichier était endommagé"));
    EXPECT_FALSE(storage->takeStartupNotice().has_value());

    // The next start finds a sound box: nothing more to say.
    storage.reset();
    // The previous service was destroyed first, so this start opens the newly made box in
    // Documents and not a copy in the support folder.
    auto next = start();
    EXPECT_TRUE(next->recreatedBoxes().isEmpty());
    EXPECT_FALSE(next->takeStartupNotice().has_value());
    // Still the one file from before: a sound box is not set aside again, and the kept one is not
    // cleaned up.
    EXPECT_EQ(asideFiles().size(), 1);
}

// Pairs each of the three kinds of damage with each of the three boxes, nine cases in all. A new
// box belongs here with all three kinds, and in the flags of the test above.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBoxTest,
    ::testing::Values(DamageCase{"SettingsRandomBytes", StorageService::kSettingsBox, randomBytes},
                      DamageCase{"SettingsCutInHalf", StorageService::kSettingsBox, cutInHalf},
                      DamageCase{"SettingsZeroedHeader", StorageService::kSettingsBox, zeroHeader},
                      DamageCase{"AppsRandomBytes", StorageService::kAppsBox, randomBytes},
                      DamageCase{"AppsCutInHalf", StorageService::kAppsBox, cutInHalf},
                      DamageCase{"AppsZeroedHeader", StorageService::kAppsBox, zeroHeader},
                      DamageCase{"SecureRandomBytes", StorageService::kSecureBox, randomBytes},
                      DamageCase{"SecureCutInHalf", StorageService::kSecureBox, cutInHalf},
                      DamageCase{"SecureZeroedHeader", StorageService::kSecureBox, zeroHeader}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Who may read the store -----------------------------------------------------------------------

TEST_F(StorageServiceTest, TheStoreIsReadableByItsOwnerOnlyAlsoWhenOlderFilesWereNot) {
#ifdef _WIN32
    // The permission bits tested below are those of Unix-like systems, so the test has nothing to
    // check on Windows.
    GTEST_SKIP() << "Windows: the profile folders of the store are private to the user already, and the "
                    "store changes nothing there";
#endif
    // An earlier version left everything readable by all.
    start().reset();
    // Read and write for the owner, read for everybody else. The files from the first start get
    // exactly these rights, so the second start has something to tighten.
    const QFileDevice::Permissions open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString& name : QDir(vantrel()).entryList(QDir::Files | QDir::Hidden))
        QFile::setPermissions(inVantrel(name), open);
    // A folder needs the execute bits to be entered; without the owner's bit the service could not
    // reach its own files.
    QFile::setPermissions(vantrel(),
                          open | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);

    auto storage = start();
    storage->setUserName(QStringLiteral("Ana"));
    // All the bits of the group and of others. Masking with them leaves the owner's rights out of
    // the comparison.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(vantrel()).permissions() & others, QFileDevice::Permissions());
    const QStringList files = QDir(vantrel()).entryList(QDir::Files | QDir::Hidden);
    for (const char* box : {"vantrel_apps", "vantrel_settings", "vantrel_secure"}) {
        // Checks that the names are there before their rights are checked, so the loop below
        // cannot pass over a missing file. The -wal files exist because the service is still
        // running.
        for (const char* suffix : {".sqlite", ".lock", ".sqlite-wal"}) {
            const QString name = QString::fromLatin1(box) + QString::fromLatin1(suffix);
            ASSERT_TRUE(files.contains(name)) << name.toStdString();
        }
    }
    for (const QString& name : files) {
        // Files outside the store's name pattern are skipped. That includes the migration
        // sentinel, which holds only a time.
        if (!name.startsWith(QLatin1String("vantrel_")) && name != QLatin1String(".vantrel_key")) continue;
        EXPECT_EQ(QFileInfo(inVantrel(name)).permissions() & others, QFileDevice::Permissions())
            << name.toStdString();
    }
    // The log lies in the support folder, so the loop over the Vantrel folder does not reach it.
    EXPECT_EQ(QFileInfo(StorageService::diagnosticLogPath()).permissions() & others,
              QFileDevice::Permissions());
}

// --- Key file -------------------------------------------------------------------------------------

struct KeyFileCase {
    const char* name;
    std::function<QByteArray(const QByteArray& key)> content;  // what the key file holds before the start
    bool keepsKey;                                             // the old secure box stays readable
};

// Adds nothing to the base but the table parameter; the cases differ only in what the key file
// holds before the start.
class KeyFileTest : public StorageServiceTest, public ::testing::WithParamInterface<KeyFileCase> {};

TEST_P(KeyFileTest, KeepsAUsableKeyAndReplacesAnythingElse) {
    const QByteArray oldKey(32, char(0x42));
    // The secure box is really encrypted with oldKey, so reading the old token back proves that
    // the service used that key and not only that it left the file alone.
    seedBox(vantrel(), QStringLiteral("vantrel_secure"),
            {{QStringLiteral("account_token"), QStringLiteral("tok-old")}}, oldKey);
    const QByteArray content = GetParam().content(oldKey);
    // Null and empty are different here: null bytes mean that no file is written, while
    // QByteArray("") makes an empty file. This is what separates the Missing case from the Empty
    // one.
    if (!content.isNull()) home.file(QStringLiteral("Documents/Vantrel/.vantrel_key"), content);

    auto storage = start(markedProtection());
    EXPECT_FALSE(storage->isDegraded());
    // When the key is lost, the old box cannot be read. The service still starts normally, only
    // without a token.
    EXPECT_EQ(storage->accountToken(), GetParam().keepsKey ? QStringLiteral("tok-old") : QString());

    // Whatever it held before, the file now holds the key in the protected form; a file that had to be
    // written is for the owner only, one that was fine is left as it was.
    const auto stored = QByteArray::fromBase64Encoding(readFile(keyFile()).trimmed(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored.decoded.startsWith("P:"));
    const QByteArray key = stored.decoded.mid(2);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key == oldKey, GetParam().keepsKey);
    // The file was rewritten, because the key was new or was stored bare. A file left unchanged
    // goes to the other branch, and its rights are not checked since the test created it itself.
    if (readFile(keyFile()) != content) {
        QString why;
        if (testing::accessListsAreKept()) {
            EXPECT_TRUE(testing::onlyOwnerCanAccess(keyFile(), &why)) << why.toStdString();
        }
    } else {
        EXPECT_TRUE(GetParam().keepsKey) << "a key that was not kept must be written anew";
        EXPECT_NE(stored.decoded, oldKey) << "a bare key must be rewritten protected";
    }

    // And the next start reads it back.
    storage->setAccountToken(QStringLiteral("tok-new"));
    storage.reset();
    // The service before this one was closed, and the new one has to find the same key in the file
    // to decrypt tok-new. A key that was used but never saved would fail here.
    EXPECT_EQ(start(markedProtection())->accountToken(), QStringLiteral("tok-new"));
}

// The first three cases keep the key and the other six replace it. The length rule applies to the
// key after unsealing: the sealed 31-byte key decodes to 33 bytes and is refused all the same. The
// Q: case is valid Base64 of 34 bytes, so it fails at the unsealing and cannot count as a bare key
// either.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyFileTest,
    ::testing::Values(
        KeyFileCase{"Protected", [](const QByteArray& k) { return sealedText("P:", k); }, true},
        KeyFileCase{"ProtectedWithSpaceAround",
                    [](const QByteArray& k) -> QByteArray { return " \n" + sealedText("P:", k) + "\r\n"; },
                    true},
        KeyFileCase{"BareKeyIsKeptAndRewrittenProtected", [](const QByteArray& k) { return k.toBase64(); },
                    true},
        KeyFileCase{"Missing", [](const QByteArray&) { return QByteArray(); }, false},
        KeyFileCase{"Empty", [](const QByteArray&) { return QByteArray(""); }, false},
        KeyFileCase{"ThirtyOneBytes", [](const QByteArray& k) { return k.left(31).toBase64(); }, false},
        KeyFileCase{"ProtectedThirtyOneBytes",
                    [](const QByteArray& k) { return sealedText("P:", k.left(31)); }, false},
        KeyFileCase{"NotBase64", [](const QByteArray&) { return QByteArray("not base64 at all!"); }, false},
        KeyFileCase{"CannotBeUnprotected", [](const QByteArray& k) { return sealedText("Q:", k); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The account token ----------------------------------------------------------------------------

TEST_F(StorageServiceTest, ALegacyTokenMovesToTheSecureBoxAndNeverReachesTheLog) {
    // A distinctive text, so that the searches through raw files and logs below cannot match by
    // accident.
    const QString token = QStringLiteral("legacy-9c1f2e7d44b0");
    seedBox(vantrel(), QStringLiteral("vantrel_settings"),
            {{QStringLiteral("account_token"), token}, {QStringLiteral("user_name"), QStringLiteral("Ana")}});

    auto storage = start();
    EXPECT_EQ(storage->accountToken(), token);
    // The setting is removed and not merely emptied, as an emptied one would read as a present
    // value.
    EXPECT_EQ(storage->getSettingValue(QStringLiteral("account_token")), std::nullopt);
    EXPECT_EQ(storage->userName(), QStringLiteral("Ana"));
    // Closing the service folds the write-ahead logs into the data files, so the raw searches
    // below see the final bytes.
    storage.reset();

    // SQLite can leave the bytes of a deleted entry in freed space, so the whole file is searched
    // and not just the key looked up.
    EXPECT_FALSE(readFile(inVantrel(QStringLiteral("vantrel_settings.sqlite"))).contains(token.toUtf8()));
    // The token is in this box, but its content is encrypted and must not show as plain text.
    EXPECT_FALSE(readFile(inVantrel(QStringLiteral("vantrel_secure.sqlite"))).contains(token.toUtf8()));
    EXPECT_THAT(logFile().toStdString(), Not(HasSubstr(token.toStdString())));
    EXPECT_THAT(StorageService::readDiagnosticLog().toStdString(), Not(HasSubstr(token.toStdString())));
    // After the move, the token has to come from the secure box, as the settings no longer hold
    // it.
    EXPECT_EQ(start()->accountToken(), token);
}

TEST_F(StorageServiceTest, AnEmptyLegacyTokenStaysWhereItIs) {
    seedBox(vantrel(), QStringLiteral("vantrel_settings"), {{QStringLiteral("account_token"), QString("")}});
    auto storage = start();
    EXPECT_EQ(storage->accountToken(), QString());
    // An empty text means signed out, so there is nothing to move. The entry stays as a present
    // but empty value, unlike the nullopt that a moved token leaves behind.
    EXPECT_EQ(storage->getSettingValue(QStringLiteral("account_token")), QVariant(QString("")));
}

TEST_F(StorageServiceTest, SettingTheTokenClearsTheLegacyCopyAndEmptyMeansSignedOut) {
    auto storage = start();
    // Planted after the start, when the migration has already run, so only setAccountToken can be
    // what clears it.
    storage->setSetting(QStringLiteral("account_token"), QStringLiteral("stale"));
    storage->setAccountToken(QStringLiteral("tok-1"));
    EXPECT_EQ(storage->accountToken(), QStringLiteral("tok-1"));
    EXPECT_EQ(storage->getSettingValue(QStringLiteral("account_token")), std::nullopt);
    // A null string signs the user out, and the token then reads as empty text.
    storage->setAccountToken(QString());
    EXPECT_EQ(storage->accountToken(), QString());
}

// --- Settings -------------------------------------------------------------------------------------

struct SettingCase {
    const char* name;
    std::optional<QVariant> stored;  // nullopt: the key is absent; a null QVariant: a stored none
    // Gets the service as const, so a case can only read and cannot disturb what was stored.
    std::function<void(const StorageService&)> check;
};

class SettingTypeTest : public StorageServiceTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingTypeTest, StoredValueOnlyWhenOfTheAskedType) {
    auto storage = start();
    // Two levels of nothing: without an outer value the key is never written, while a null
    // QVariant is written and stored.
    if (GetParam().stored) storage->setSetting(QStringLiteral("k"), *GetParam().stored);
    GetParam().check(*storage);
}

// QVariant would gladly turn 2 into 2.0 or the text 42 into a number; the service must not. Each
// case asks for a wrong type with a default that differs from the converted value, so a silent
// conversion shows up. An int 2 asked for as double gives the default 0.75, not 2.0.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingTypeTest,
    ::testing::Values(SettingCase{"Absent", std::nullopt,
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<int>(QStringLiteral("k"), 12), 12);
                                      // Without a type there is no default to fall back on, so an
                                      // absent key reads as nullopt.
                                      EXPECT_EQ(s.getSettingValue(QStringLiteral("k")), std::nullopt);
                                  }},
                      SettingCase{"DoubleAskedAsInt", QVariant(1.5),
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<int>(QStringLiteral("k"), 3), 3);
                                      // The failed read as int leaves the entry untouched, and the
                                      // right type still finds it.
                                      EXPECT_EQ(s.getSetting<double>(QStringLiteral("k"), 3.0), 1.5);
                                  }},
                      SettingCase{"IntAskedAsDouble", QVariant(2),
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<double>(QStringLiteral("k"), 0.75), 0.75);
                                      EXPECT_EQ(s.getSetting<int>(QStringLiteral("k"), 0), 2);
                                  }},
                      SettingCase{"TextAskedAsBool", QVariant(QStringLiteral("true")),
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<bool>(QStringLiteral("k"), false), false);
                                  }},
                      SettingCase{"NumberTextStaysText", QVariant(QStringLiteral("42")),
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<int>(QStringLiteral("k"), 0), 0);
                                      EXPECT_EQ(s.getSetting<QString>(QStringLiteral("k"), QString()),
                                                QStringLiteral("42"));
                                  }},
                      SettingCase{"StoredNone", QVariant(),
                                  [](const StorageService& s) {
                                      EXPECT_EQ(s.getSetting<int>(QStringLiteral("k"), 12), 12);
                                      // A stored none is present but null. The untyped read keeps
                                      // it apart from an absent key, while the typed read above
                                      // treats both alike and gives the default.
                                      EXPECT_EQ(s.getSettingValue(QStringLiteral("k")), QVariant());
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageServiceTest, TypedGettersFallBackToTheirDefaultsOnAnotherType) {
    auto storage = start();
    storage->setSetting(QStringLiteral("icon_scale"), 2);  // an int where a double belongs
    storage->setSetting(QStringLiteral("user_name"), 5);
    storage->setSetting(QStringLiteral("category_order"), QStringLiteral("Jeux"));
    // Filtered entry by entry: the number under b is dropped, and the valid shortcut under a
    // survives.
    storage->setSetting(QStringLiteral("app_shortcuts"), QVariantMap{{"a", "ctrl+a"}, {"b", 3}});
    // An int 1 is not a bool, so the flag reads as false.
    storage->setSetting(QStringLiteral("dashboard_tutorial_seen"), 1);
    EXPECT_EQ(storage->iconScale(), 0.75);
    EXPECT_EQ(storage->getSetting<double>(QStringLiteral("icon_scale"), 0.75), 0.75);
    EXPECT_EQ(storage->userName(), QString());
    EXPECT_TRUE(storage->categoryOrder().isEmpty());
    EXPECT_EQ(storage->appShortcuts(), (QMap<QString, QString>{{"a", "ctrl+a"}}));
    EXPECT_FALSE(storage->dashboardTutorialSeen());

    // A list written by other code as a plain list of texts still reads.
    storage->setSetting(QStringLiteral("category_order"), QVariantList{"Jeux", "Outils"});
    EXPECT_EQ(storage->categoryOrder(), (QStringList{"Jeux", "Outils"}));
}

TEST_F(StorageServiceTest, PermanentBoostSinceIsIsoTextAndReadsBackOrNone) {
    auto storage = start();
    // The digits below the millisecond, 456, must survive the way through the text form.
    const SystemTime when = testing::micros(1'720'000'000'123'456);
    storage->setGameBoostPermanentSince(when);
    EXPECT_EQ(storage->getSettingValue(QStringLiteral("game_boost_permanent_since")),
              QVariant(isoLocalText(when)));
    EXPECT_EQ(storage->gameBoostPermanentSince(), when);
    storage->setGameBoostPermanentSince(std::nullopt);
    // Clearing the time stores an empty text and does not remove the key, so the untyped read
    // finds a value where the typed one gives none.
    EXPECT_EQ(storage->getSettingValue(QStringLiteral("game_boost_permanent_since")), QVariant(QString("")));
    EXPECT_EQ(storage->gameBoostPermanentSince(), std::nullopt);
    // Text that is no time reads as none and raises no error.
    storage->setSetting(QStringLiteral("game_boost_permanent_since"), QStringLiteral("hier"));
    EXPECT_EQ(storage->gameBoostPermanentSince(), std::nullopt);
}

TEST_F(StorageServiceTest, AnUnreadableSettingReadsAsItsDefault) {
    // Creates the box with a readable value under the same key, which the raw write then replaces
    // with bytes that cannot be decoded.
    seedBox(vantrel(), QStringLiteral("vantrel_settings"), {{QStringLiteral("icon_scale"), 1.5}});
    testing::rawPutBlob(inVantrel(QStringLiteral("vantrel_settings.sqlite")), QStringLiteral("icon_scale"),
                        QByteArray("\x00\xff", 2));
    auto storage = start();
    EXPECT_FALSE(storage->isDegraded());
    EXPECT_EQ(storage->getSetting<double>(QStringLiteral("icon_scale"), 0.75), 0.75);
    EXPECT_EQ(storage->iconScale(), 0.75);
    // A normal write replaces the unreadable bytes, so the setting recovers without any repair.
    storage->setIconScale(1.1);
    EXPECT_EQ(storage->iconScale(), 1.1);
}

// --- Launcher entries -----------------------------------------------------------------------------

TEST_F(StorageServiceTest, AppsAreSortedByPositionAndReorderAndDeletePersist) {
    auto storage = start();
    QList<AppItem> items;
    for (int i = 0; i < 4; ++i) {
        // The positions run against the order of creation: App 0 gets 3 and App 3 gets 0, so the
        // library must come back reversed.
        items.append(AppItem::create(QStringLiteral("App %1").arg(i), QStringLiteral("C:/%1.exe").arg(i),
                                     std::nullopt, 3 - i));
        storage->addApp(items.last());
    }
    QStringList names;
    for (const AppItem& item : storage->getAllApps()) names << item.name;
    EXPECT_EQ(names, (QStringList{"App 3", "App 2", "App 1", "App 0"}));

    // The given order becomes positions 0..n-1, in place and in the box.
    storage->reorderApps(items);
    EXPECT_EQ(items[2].position, 2);
    // The unknown id is passed over, and the known one beside it is still deleted.
    storage->deleteApps({items[1].id, QStringLiteral("unknown")});
    storage->deleteApp(items[3].id);
    storage.reset();

    const QList<AppItem> reread = start()->getAllApps();
    ASSERT_EQ(reread.size(), 2);
    EXPECT_EQ(reread[0].id, items[0].id);
    EXPECT_EQ(reread[0].position, 0);
    EXPECT_EQ(reread[1].id, items[2].id);
    // Deleting does not renumber. With positions 1 and 3 gone, the remaining entries keep 0 and 2.
    EXPECT_EQ(reread[1].position, 2);
}

TEST_F(StorageServiceTest, AWriteErrorOfTheAppsBoxReachesTheCaller) {
    auto storage = start();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(inVantrel(QStringLiteral("vantrel_apps.sqlite")).toUtf8().constData(), &other),
              SQLITE_OK);
    // Takes SQLite's write lock on a second connection, so each write of the service fails while
    // reading still works.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const AppItem item = AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe"));
    EXPECT_THROW(storage->addApp(item), BoxError);
    // The entry was never saved, yet the call throws: the lock is met before it matters whether
    // the id exists.
    EXPECT_THROW(storage->deleteApp(item.id), BoxError);
    // Settings writes swallow theirs.
    sqlite3* settings = nullptr;
    ASSERT_EQ(
        sqlite3_open(inVantrel(QStringLiteral("vantrel_settings.sqlite")).toUtf8().constData(), &settings),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(settings, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NO_THROW(storage->setUserName(QStringLiteral("x")));
    // The failed write is not kept in memory either, so the setter cannot make an unsaved name
    // look saved.
    EXPECT_EQ(storage->userName(), QString());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(settings, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    sqlite3_close(settings);
    // Checked after the foreign transactions are gone: the failed add left nothing behind that
    // would appear later.
    EXPECT_TRUE(storage->getAllApps().isEmpty());
}

TEST_F(StorageServiceTest, AnUnreadableRecordEmptiesTheLibraryRead) {
    auto storage = start();
    storage->addApp(AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe")));
    storage.reset();
    // Written past the service while it is closed. The length of 10 is given because the bytes
    // contain zeros.
    testing::rawPutBlob(inVantrel(QStringLiteral("vantrel_apps.sqlite")), QStringLiteral("broken"),
                        QByteArray("\x02\x00\x00\x00\x00\x00\x00\x00\x01\x09", 10));
    storage = start();
    EXPECT_FALSE(storage->isDegraded());
    // The sound entry is missing from the result too: one unreadable record makes the whole read
    // come back empty, but it does not make the store degraded.
    EXPECT_TRUE(storage->getAllApps().isEmpty());
}

struct PathCase {
    const char* name;
    // A function and not a text, because the table is built before the temporary home of the test
    // exists.
    std::function<QString(const testing::TempHome&)> path;
    bool valid;
};

class AppPathTest : public StorageServiceTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(AppPathTest, NamesAnExistingFile) {
    // The check is static and looks only at the file system, so no service is started.
    EXPECT_EQ(StorageService::isAppPathValid(GetParam().path(home)), GetParam().valid);
}

// White space around the path is ignored, as the case with two leading spaces and a tab shows. A
// folder exists but is no file, so it is refused like a missing path.
INSTANTIATE_TEST_SUITE_P(
    Table, AppPathTest,
    ::testing::Values(
        PathCase{"ExistingFile",
                 [](const testing::TempHome& h) -> QString { return h.file("Jeux/jeu.exe", "MZ"); }, true},
        PathCase{"SpacesAround",
                 [](const testing::TempHome& h) -> QString {
                     return QStringLiteral("  ") + h.file("Jeux/jeu.exe", "MZ") + "\t";
                 },
                 true},
        PathCase{"Folder", [](const testing::TempHome& h) -> QString { return h.documents(); }, false},
        PathCase{"Missing", [](const testing::TempHome& h) -> QString { return h.root() + "/nope.exe"; },
                 false},
        PathCase{"Empty", [](const testing::TempHome&) -> QString { return QString(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Diagnostic report ----------------------------------------------------------------------------

class DiagnosticReportTest : public StorageServiceTest {
protected:
    void SetUp() override {
        StorageServiceTest::SetUp();
        for (const char* name : {"USERNAME", "USER", "OneDrive"}) {
            // An unset variable is kept as nullopt and a set but empty one as empty bytes, so
            // TearDown can restore the difference. The environment belongs to the whole process,
            // and a change left behind would reach other tests.
            _saved.emplace_back(
                name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : _saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    void writeLog(const QByteArray& content) {
        // Replaces the log at the place where the service keeps it, in the support folder, so the
        // report picks up this content.
        home.file(QStringLiteral("Support/vantrel_storage.log"), content);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> _saved;
};

TEST_F(DiagnosticReportTest, HeaderSessionEventsAndTheWholeSmallLog) {
    // USERNAME is removed so that the name can only come from USER.
    qunsetenv("USERNAME");
    qputenv("USER", "ana");
    qunsetenv("OneDrive");
    StorageService::logDiag(QStringLiteral("an event of this session"));
    const QString report = StorageService::readDiagnosticLog();
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("=== Vantrel Storage Diagnostic ==="));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Generated at: ")));
    // The label "Generated at: " is 14 characters long, so the time starts at index 14.
    EXPECT_TRUE(parseIsoTime(lines[1].mid(14)).has_value()) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Platform: ")));
    EXPECT_EQ(lines[3], QStringLiteral("User: ana"));
    EXPECT_EQ(lines[4], QStringLiteral("OneDrive env: (none)"));
    EXPECT_EQ(lines[5], QStringLiteral("LOCALAPPDATA: ") + home.localAppData());
    EXPECT_EQ(lines[6], QStringLiteral("APPDATA: ") + home.appData());
    EXPECT_EQ(lines[7], QStringLiteral("--- Session events ---"));
    // The session part holds the whole process's buffer, this test's event last.
    const qsizetype persistent =
        lines.indexOf(QRegularExpression(QStringLiteral("^--- Persistent log \\(.*\\) ---$")));
    // The session heading has index 7, so an index above 8 leaves room for at least one event
    // between the two headings.
    ASSERT_GT(persistent, 8);
    // The line just before the second heading is the newest event, which shows that events are
    // listed oldest first.
    EXPECT_TRUE(lines[persistent - 1].endsWith(QStringLiteral(" an event of this session")));
    EXPECT_TRUE(report.endsWith(logFile()));
    EXPECT_THAT(report.toStdString(), Not(HasSubstr("truncated")));

    qunsetenv("USER");
    qputenv("USERNAME", "Ana W");
    EXPECT_THAT(StorageService::readDiagnosticLog().toStdString(), HasSubstr("\nUser: Ana W\n"));
    qunsetenv("USERNAME");
    // With neither variable set, the report shows a question mark instead of leaving the name
    // blank.
    EXPECT_THAT(StorageService::readDiagnosticLog().toStdString(), HasSubstr("\nUser: ?\n"));
}

TEST_F(DiagnosticReportTest, ALongLogShowsOnlyItsLast32768Characters) {
    QByteArray content;
    // Each line is nine digits and a line break, ten bytes, so 4000 lines make exactly 40000.
    // Since no two lines are alike, a tail cut at the wrong place cannot match.
    for (int i = 0; content.size() < 40000; ++i)
        content += QByteArray::number(i).rightJustified(9, '0') + '\n';
    content.truncate(40000);
    writeLog(content);
    const QString report = StorageService::readDiagnosticLog();
    // The note gives the full size of 40000, not that of the part shown. The log is plain ASCII,
    // so bytes and characters count the same here.
    const QString expected =
        QStringLiteral("--- Persistent log (%1) ---\n... (truncated, 40000 bytes total)\n")
            .arg(QDir::toNativeSeparators(StorageService::diagnosticLogPath())) +
        QString::fromLatin1(content.right(32768));
    EXPECT_TRUE(report.endsWith(expected));
    // The first 40000 - 32768 = 7232 bytes are the part that was cut off, and they must not appear
    // anywhere in the report.
    EXPECT_FALSE(report.contains(QString::fromLatin1(content.left(40000 - 32768))));
}

TEST_F(DiagnosticReportTest, ALogOfExactly32768CharactersIsShownWhole) {
    // Exactly at the limit, where a comparison that is off by one would already shorten the log.
    const QByteArray content(32768, 'a');
    writeLog(content);
    const QString report = StorageService::readDiagnosticLog();
    // The content follows the heading directly, with no truncation note in between.
    EXPECT_TRUE(report.endsWith(QStringLiteral(") ---\n") + QString::fromLatin1(content)));
    EXPECT_THAT(report.toStdString(), Not(HasSubstr("truncated")));
}

TEST_F(DiagnosticReportTest, WithoutALogFileTheReportEndsWithTheSessionEvents) {
    // Removed just before the report is made, so that a log written earlier cannot bring the
    // section back.
    QFile::remove(StorageService::diagnosticLogPath());
    const QString report = StorageService::readDiagnosticLog();
    EXPECT_THAT(report.toStdString(), Not(HasSubstr("--- Persistent log")));
    EXPECT_TRUE(report.endsWith(QLatin1Char('\n')));
}

}  // namespace
}  // namespace vantrel
