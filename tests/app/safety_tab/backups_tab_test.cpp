/*
 * Drives the backups tab through its own widgets and checks what the user sees: tiles, snack bars,
 * confirmation dialogs and their colours. Most tests fill the `fake` service first, open the tab,
 * click a button found by object name, and then read both the widgets and the calls the fake
 * recorded. Since loading, creating and restoring run asynchronously, tests hold a step with a
 * `Gate` or wait with `VANTREL_EVENTUALLY` before checking. One fixture replaces the fake with the
 * live service over a temporary home, to cover records read back from storage. Call counts run
 * from the opening of the tab, so its first load is the 1 that later counts build on.
 */
#include "app/screens/boost/tabs/safety/backups_tab.h"
#include "app/common/async.h"
#include "app/platform/box_store.h"
#include "app/services/boost_backup_service.h"
#include "app/widgets/palette.h"
#include "tests/app/safety_tab/safety_fixture.h"
#include "tests/support/temp_home.h"

#include <QPointer>
#include <QVariantMap>

namespace vantrel::testing {
namespace {

// Why it is empty comes first: PowerShell's own outcome.
const QString kEmptyNotKept =
    QStringLiteral("Sauvegarde vide, non conservée : PowerShell s'est terminé sans exécuter le script. ");
// Expected in three places: the snack after an empty creation, the line on the tile, and the snack
// when a restore is turned down. One constant holds all three to the same words.
const QString kNothingToRestore = QStringLiteral(
    "Rien à restaurer : ni le registre, ni les services Windows, ni le plan d'alimentation n'ont pu être "
    "enregistrés.");
// Starts with a space because it is appended straight after `kNothingToRestore`, which ends with a
// full stop.
const QString kRestorePointStays =
    QStringLiteral(" Le point de restauration Windows reste disponible dans la Restauration du système.");

// Tiles share one object name and are told apart by their dynamic property `backupId`, so the
// helpers here look tiles up by that property.
class BackupsTabTest : public SafetyTabsTest {
protected:
    // Keeps the order in which `all()` returns the tiles, so comparing the whole list checks the
    // order as well as the content.
    QStringList shownIds() const {
        QStringList ids;
        for (QWidget* tile : all<QWidget>(QStringLiteral("backupTile")))
            ids << tile->property("backupId").toString();
        return ids;
    }
    // Searches inside one tile because the buttons have the same object name in every tile.
    // Returns null when no tile has this id, or when the tile has no such button.
    QWidget* tileButton(const QString& id, const QString& button) const {
        for (QWidget* tile : all<QWidget>(QStringLiteral("backupTile")))
            if (tile->property("backupId").toString() == id) return tile->findChild<QWidget*>(button);
        return nullptr;
    }
    // Waits on two conditions because neither is enough: the loading flag may still be false
    // before the load has begun, and the call count rises before the load has ended. Set
    // `fake.stored` before calling this, or the opening load will not see it.
    void openLoaded() {
        openOn(kBackupsTab);
        VANTREL_EVENTUALLY(fake.listCalls == 1 && !module->backupsLoading());
        settle();
    }
};

TEST_F(BackupsTabTest, TheFirstShowingLoadsTheListOnceAndNeverAgainByItself) {
    Gate gate;
    // The gate must be in place before the tab opens, since opening starts the load. While it is
    // shut the loader and the disabled refresh button can be observed.
    fake.holdList = &gate;
    openOn(kBackupsTab);
    settle();
    EXPECT_EQ(fake.listCalls, 1);
    EXPECT_NE(find(QStringLiteral("backupsLoader")), nullptr);
    EXPECT_FALSE(find(QStringLiteral("refreshBackupsButton"))->isEnabled());
    gate.open();
    VANTREL_EVENTUALLY(find(QStringLiteral("backupsEmpty")) != nullptr);
    // Leaving and coming back to an empty list does not load it again.
    await(screen->_selectTab(kOverviewTab));
    // `fake.stored` was left empty, so this return to the tab tells "loaded and empty" apart from
    // "not loaded yet". The count must stay at 1.
    await(screen->_selectTab(kBackupsTab));
    settle();
    EXPECT_EQ(fake.listCalls, 1);
    EXPECT_NE(find(QStringLiteral("backupsEmpty")), nullptr);
}

TEST_F(BackupsTabTest, ListsBackupsNewestFirstWithTheirDateAndRestorePoint) {
    // The third argument is the day in March 2026, then come whether the registry was saved and
    // whether there is a restore point. Entry "1" gives neither and shows a plain date with no
    // warning, so the defaults are saved and no restore point. The entries are set newest first;
    // `StoredBackups` covers records written oldest first.
    fake.stored = {
        backupEntry(QStringLiteral("2"), QStringLiteral("Sauvegarde manuelle"), 9, true, true),
        backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde initiale (avant tout boost)"), 5),
        backupEntry(QStringLiteral("0"), QStringLiteral("Sauvegarde manuelle"), 1, false)};
    openLoaded();
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(texts(all<QLabel>(QStringLiteral("backupDate"))),
              (QStringList{QStringLiteral("09/03/2026 09:07  +  point de restauration Windows"),
                           QStringLiteral("05/03/2026 09:07"), QStringLiteral("01/03/2026 09:07")}));
    // Only the backup that holds nothing says so.
    const QList<QLabel*> incomplete = all<QLabel>(QStringLiteral("backupIncomplete"));
    ASSERT_EQ(incomplete.size(), 1);
    EXPECT_EQ(incomplete[0]->text(), kNothingToRestore);
    // The warning label has to be a direct child of its tile. With a container in between,
    // `parentWidget()` would have no `backupId` and this would compare an empty string.
    EXPECT_EQ(incomplete[0]->parentWidget()->property("backupId").toString(), QStringLiteral("0"));
}

TEST_F(BackupsTabTest, TheRefreshButtonReloadsAndAFailureKeepsTheList) {
    fake.stored = {backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    // Set after the first load so that just the refresh fails, with one tile already on screen to
    // be kept.
    fake.listError = QStringLiteral("box fermée");
    click(find(QStringLiteral("refreshBackupsButton")));
    // The fake counts the failed call too, hence 2.
    VANTREL_EVENTUALLY(fake.listCalls == 2 && !module->backupsLoading());
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Erreur chargement sauvegardes : box fermée"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("1")});
}

// One outcome of a creation. `made` without a value means the service gave back no record, and a
// null `error` means it raised nothing. When both are set, as in the "error" case, the expected
// result is that of the error.
struct CreateCase {
    const char* name;
    std::optional<BoostBackupEntry> made;
    const char* error;
    QString snack;
    // Includes the load made on opening: 1 means no reload took place, 2 means one did.
    int listCallsAfter;  // the list is reloaded after a record came back
    bool failure;        // said in the error colour: something was not saved
    bool kept;           // the record stays listed
};

class CreateBackup : public BackupsTabTest, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateBackup, SaysWhatTheBackupHolds) {
    const CreateCase& c = GetParam();
    fake.nextBackup = c.made;
    if (c.error) fake.createError = QString::fromUtf8(c.error);
    Gate gate;
    // Holds the creation in progress, so that the busy button and a second request can be tested
    // before it ends.
    fake.holdCreate = &gate;
    openLoaded();

    click(find(QStringLiteral("createBackupButton")));
    settle();
    // While it runs the button says so and takes no second press.
    QWidget* busy = find(QStringLiteral("createBackupButton"));
    EXPECT_FALSE(busy->isEnabled());
    EXPECT_TRUE(texts(busy->findChildren<QLabel*>()).contains(QStringLiteral("Création...")));
    // Calls the module directly, which a disabled button cannot stop, so the module itself must
    // refuse a second creation. It has to come before `gate.open()`, while the first is still
    // running; the single entry in `fake.created` checked below proves the refusal.
    fireAndForget(module->_createBackupNow());
    gate.open();
    VANTREL_EVENTUALLY(!module->creatingBackup());
    // The reload follows the creation, so the list is read after both flags have dropped.
    VANTREL_EVENTUALLY(!module->backupsLoading());
    settle();

    ASSERT_EQ(fake.created.size(), 1);
    EXPECT_EQ(fake.created[0], (QStringList{QStringLiteral("Sauvegarde manuelle"), QString()}));
    EXPECT_EQ(snack(), c.snack);
    // Comparing the two booleans checks both directions: the error colour must appear when
    // expected and must be absent otherwise.
    EXPECT_EQ(shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), c.failure);
    EXPECT_EQ(fake.listCalls, c.listCallsAfter);
    // For "nothingSaved" a record came back, no error was raised and it is not kept, so no tile is
    // left and one deletion is expected. For "boxUnavailable" there is no record, so there is
    // nothing to delete.
    EXPECT_EQ(shownIds().size(), c.kept ? 1 : 0);
    // A record that saved nothing is removed, never left to pile up.
    EXPECT_EQ(fake.deleted.size(), c.made && !c.error && !c.kept ? 1 : 0);
    // Holds for the failing cases too: an error must not leave the button stuck in its busy state.
    EXPECT_TRUE(find(QStringLiteral("createBackupButton"))->isEnabled());
}

// Builds either a backup with all four parts saved or one with none. The restore point is
// separate, because it does not count as saved content.
BoostBackupEntry made(bool holds, bool restorePoint) {
    BoostBackupEntry e = backupEntry(QStringLiteral("42"), QString(), 9, holds, restorePoint);
    // `backupEntry` takes a flag for the registry alone, so the other three parts are set here.
    e.servicesSaved = e.powerPlanSaved = e.tweaksSaved = holds;
    // The same sentence stands in `kEmptyNotKept`, where the snack is expected to repeat it.
    // Change both together.
    if (!holds) e.unreadReason = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");
    return e;
}

// Services read but for one, no power plan.
BoostBackupEntry madePartly(bool restorePoint) {
    BoostBackupEntry e = made(true, restorePoint);
    // `servicesSaved` stays true: the services were saved except for this one. That yields "état
    // des services Spooler", whereas a false flag yields "services Windows" for the whole part.
    e.servicesUnread = {QStringLiteral("Spooler")};
    e.powerPlanSaved = false;
    return e;
}

// The one case free of the error colour is a whole backup with its restore point. A missing part
// or a missing restore point is enough to turn the snack into an error, even though the record is
// kept. In a partial backup the restore point is announced before the list of gaps when it exists,
// and after it when it does not. The last argument turns `name` into the test's suffix, so names
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CreateBackup,
    ::testing::Values(
        CreateCase{
            "boxUnavailable", std::nullopt, nullptr,
            QStringLiteral("Échec de la sauvegarde : le stockage des sauvegardes n'a pas pu être ouvert."), 1,
            true, false},
        // The restore point is part of what was asked for: its absence is said, not left out.
        CreateCase{"withoutRestorePoint", made(true, false), nullptr,
                   QStringLiteral("Sauvegarde créée. Point de restauration Windows non créé."), 2, true,
                   true},
        CreateCase{"withRestorePoint", made(true, true), nullptr,
                   QStringLiteral("Sauvegarde créée + point de restauration Windows"), 2, false, true},
        CreateCase{
            "partial", madePartly(false), nullptr,
            QStringLiteral("Sauvegarde partielle créée. Non enregistré : état des services Spooler ; plan "
                           "d'alimentation. Point de restauration Windows non créé."),
            2, true, true},
        CreateCase{
            "partialWithRestorePoint", madePartly(true), nullptr,
            QStringLiteral("Sauvegarde partielle créée + point de restauration Windows. Non enregistré : "
                           "état des services Spooler ; plan d'alimentation."),
            2, true, true},
        CreateCase{"nothingSaved", made(false, false), nullptr, kEmptyNotKept + kNothingToRestore, 2, true,
                   false},
        CreateCase{"nothingSavedButARestorePoint", made(false, true), nullptr,
                   kEmptyNotKept + kNothingToRestore + kRestorePointStays, 2, true, false},
        CreateCase{"error", made(true, false), "impossible de créer le dossier C:\\x",
                   QStringLiteral("Erreur sauvegarde : impossible de créer le dossier C:\\x"), 1, true,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup that missed a part never looks like a full one: its tile names what was not saved.
TEST_F(BackupsTabTest, APartialBackupNamesWhatItDidNotSave) {
    BoostBackupEntry partial = madePartly(false);
    // `made()` gives the same id "42" to each entry, so entries listed together need their own.
    partial.id = QStringLiteral("3");
    partial.tweaksUnread = {QStringLiteral("HwSchMode"), QStringLiteral("TdrLevel")};
    // Registry exports are counted in the message, "2 clé(s) de registre", while services and
    // tweaks are listed by name.
    partial.registryUnread = {QStringLiteral("reg_3.reg"), QStringLiteral("reg_5.reg")};
    BoostBackupEntry servicesMissing = made(true, false);
    servicesMissing.id = QStringLiteral("2");
    // With the flag itself off, the whole part is named: "services Windows" here, and "réglages de
    // performance" for the tweaks below.
    servicesMissing.servicesSaved = false;
    servicesMissing.tweaksSaved = false;
    // The third entry is whole and must add no gaps line, which is why two lines are expected for
    // three tiles.
    fake.stored = {partial, servicesMissing, made(true, true)};
    openLoaded();
    QStringList shown;
    for (QLabel* gaps : all<QLabel>(QStringLiteral("backupGaps")))
        shown << gaps->parentWidget()->property("backupId").toString() + QLatin1Char('|') + gaps->text();
    EXPECT_EQ(
        shown,
        (QStringList{QStringLiteral(
                         "3|Sauvegarde partielle. Non enregistré : 2 clé(s) de registre ; état des services "
                         "Spooler ; plan d'alimentation ; réglages HwSchMode, TdrLevel."),
                     QStringLiteral("2|Sauvegarde partielle. Non enregistré : services Windows ; "
                                    "réglages de performance.")}));
    // All three still hold the registry, so a partial backup must not be mistaken for an empty
    // one.
    EXPECT_TRUE(all<QLabel>(QStringLiteral("backupIncomplete")).isEmpty());
}

// A backup is put to the restore question only when it holds something to put back; one that holds
// nothing says so on its tile, whatever else it recorded, and its restore button says it again instead
// of asking.
struct BackupTileCase {
    const char* name;
    BoostBackupEntry entry;
    bool restorable;
    QString warning;  // the tile's "nothing to restore" line, empty when it has none
};

// The flags come in the order registry, services, power plan, tweaks, restore point. The id is
// fixed at "5", which the test uses to find the tile.
BoostBackupEntry tileEntry(bool registry, bool services, bool power, bool tweaks, bool restorePoint) {
    BoostBackupEntry e =
        backupEntry(QStringLiteral("5"), QStringLiteral("Sauvegarde manuelle"), 5, registry, restorePoint);
    e.servicesSaved = services;
    e.powerPlanSaved = power;
    e.tweaksSaved = tweaks;
    return e;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `BackupTileCase`. Without it a failing case would be printed as raw bytes.
void PrintTo(const BackupTileCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupTile : public BackupsTabTest, public ::testing::WithParamInterface<BackupTileCase> {};

TEST_P(BackupTile, AsksToRestoreOnlyWhenThereIsSomethingToRestore) {
    fake.stored = {GetParam().entry};
    openLoaded();
    ASSERT_EQ(shownIds(), QStringList{QStringLiteral("5")});
    EXPECT_NE(tileButton(QStringLiteral("5"), QStringLiteral("deleteBackupButton")), nullptr);
    const QList<QLabel*> warning = all<QLabel>(QStringLiteral("backupIncomplete"));
    // An absent label counts as an empty text, so one comparison covers tiles with and without the
    // warning.
    EXPECT_EQ(warning.isEmpty() ? QString() : warning.front()->text(), GetParam().warning);

    QWidget* restore = tileButton(QStringLiteral("5"), QStringLiteral("restoreBackupButton"));
    ASSERT_NE(restore, nullptr);
    click(restore);
    if (GetParam().restorable) {
        VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
        // `QPointer` turns null when the dialog is destroyed. That lets the test wait for the
        // dialog to be gone, where a plain pointer would be left dangling.
        QPointer<QDialog> question = dialog(QStringLiteral("restoreBackupDialog"));
        answer(question, "confirmCancel");
        VANTREL_EVENTUALLY(question == nullptr);
    } else {
        // The refusal is shown in the same words as the tile's own line. Waiting for it first
        // means the click has been handled by the time the dialog's absence is checked.
        VANTREL_EVENTUALLY(snack() == GetParam().warning);
        EXPECT_EQ(dialog(QStringLiteral("restoreBackupDialog")), nullptr);
    }
    // Neither branch may reach the service: one cancels the question, the other is not asked it.
    EXPECT_TRUE(fake.restored.isEmpty());
}

// Any one of registry, services or power plan makes a backup restorable. Tweak values and a
// restore point do not: "onlyTweakValues" has its fourth flag on and still expects the warning and
// no dialog, and "onlyARestorePoint" just adds the sentence about the restore point.
INSTANTIATE_TEST_SUITE_P(
    States, BackupTile,
    ::testing::Values(
        BackupTileCase{"whole", tileEntry(true, true, true, true, true), true, QString()},
        BackupTileCase{"registryOnly", tileEntry(true, false, false, false, false), true, QString()},
        BackupTileCase{"servicesOnly", tileEntry(false, true, false, false, false), true, QString()},
        BackupTileCase{"powerPlanOnly", tileEntry(false, false, true, false, false), true, QString()},
        BackupTileCase{"nothing", tileEntry(false, false, false, false, false), false, kNothingToRestore},
        BackupTileCase{"onlyTweakValues", tileEntry(false, false, false, true, false), false,
                       kNothingToRestore},
        BackupTileCase{"onlyARestorePoint", tileEntry(false, false, false, false, true), false,
                       kNothingToRestore + kRestorePointStays}),
    [](const auto& info) { return std::string(info.param.name); });

// Whoever asks, a backup that holds nothing is never put to the question nor restored.
TEST_F(BackupsTabTest, RestoringAnEmptyBackupAsksNothingAndSaysItHoldsNothing) {
    openLoaded();
    // Goes straight to the module with an entry that has no tile, so the check cannot live in the
    // tile's button alone. Tweaks and restore point are both on, to show that even together they
    // are not something to restore.
    fireAndForget(module->_restoreBackup(tileEntry(false, false, false, true, true)));
    settle();
    EXPECT_EQ(dialog(QStringLiteral("restoreBackupDialog")), nullptr);
    EXPECT_TRUE(fake.restored.isEmpty());
    EXPECT_EQ(snack(), kNothingToRestore + kRestorePointStays);
}

TEST_F(BackupsTabTest, TheRestoreQuestionNamesWhatTheBackupHolds) {
    BoostBackupEntry full = backupEntry(QStringLiteral("8"), QStringLiteral("Complète"), 6);
    // With the registry flag on by default, these two complete the restorable parts. The expected
    // question therefore lacks the sentence about what "reste tel quel", seen in the test of a
    // registry-only backup.
    full.servicesSaved = true;
    full.powerPlanSaved = true;
    fake.stored = {full};
    openLoaded();
    click(tileButton(QStringLiteral("8"), QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    QPointer<QDialog> question = dialog(QStringLiteral("restoreBackupDialog"));
    // The text is compared exactly, including the no-break spaces (U+00A0) inside the guillemets;
    // ordinary spaces would fail.
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral("Vantrel va remettre ce que contient la sauvegarde «\u00A0Complète\u00A0» du "
                             "06/03/2026 09:07 : registre, services Windows, plan "
                             "d'alimentation. Une élévation administrateur sera demandée."));
    answer(question, "confirmCancel");
    VANTREL_EVENTUALLY(question == nullptr);
    EXPECT_TRUE(fake.restored.isEmpty());
}

// Records already on disk go through the real backup service: one written before the record said what it
// holds (only the first six keys), one that saved nothing, and one with a registry export. The first two
// can put nothing back, and load and show as such; only the third is put to the restore question.
class StoredBackups : public BackupsTabTest {
protected:
    // As a member it is destroyed after `TearDown` has run, so the home outlasts the screen and
    // the service that use it.
    TempHome home;

    // Swaps the way the module is built, so `fake` plays no part in this fixture. The home must be
    // set before a test opens the box or the tab, otherwise records would be sought elsewhere.
    void SetUp() override {
        BoostBackupService::reset();
        BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
        tabModules = {[this](const BoostModuleContext& context) {
            auto made = std::make_unique<boosttabs::SafetyModule>(context, boosttabs::SafetyServices::live());
            // The pointer is kept for the tests, but ownership leaves with the returned
            // `unique_ptr`. `module` must not be used once its owner is gone.
            module = made.get();
            return made;
        }};
    }
    void TearDown() override {
        // The screen goes first because its module works with the service that is reset next.
        screen.reset();
        BoostBackupService::reset();
    }
};

TEST_F(StoredBackups, EmptyRecordsOnDiskLoadAndSayTheyHoldNothing) {
    {
        // The inner block ends with the box closed, so the records are written before the tab
        // opens and loads them.
        auto box = BoxStore::open(QStringLiteral("vantrel_boost_backups"));
        // This record lacks the keys for the saved parts, and loading must read them as not saved.
        // Its restore point is on, so its warning gets the additional sentence.
        box->put(
            QStringLiteral("1700000000000"),
            QVariantMap{{QStringLiteral("id"), QStringLiteral("1700000000000")},
                        {QStringLiteral("label"), QStringLiteral("Sauvegarde manuelle")},
                        {QStringLiteral("createdAt"), QStringLiteral("2026-03-01T10:00:00.000")},
                        {QStringLiteral("folderPath"), QString(home.localAppData() + QStringLiteral("/x/1"))},
                        {QStringLiteral("hasRestorePoint"), QVariant(true)},
                        {QStringLiteral("note"), QString()}});
        BoostBackupEntry empty =
            backupEntry(QStringLiteral("1700000000001"), QStringLiteral("Vide"), 2, false);
        // Saved tweaks do not make a record restorable, so this one must still show the warning.
        empty.tweaksSaved = true;
        box->put(empty.id, empty.toMap());
        const BoostBackupEntry holds =
            backupEntry(QStringLiteral("1700000000002"), QStringLiteral("Pleine"), 3);
        box->put(holds.id, holds.toMap());
        box->close();
    }
    // `openLoaded()` cannot serve here: it waits on the fake's call count, which the live service
    // does not touch. The number of tiles is awaited instead.
    openOn(kBackupsTab);
    VANTREL_EVENTUALLY(shownIds().size() == 3);
    // The records were put in from oldest to newest and must come out reversed. Ids and dates rise
    // together here, so this does not tell which of the two decides the order.
    EXPECT_EQ(shownIds(), (QStringList{QStringLiteral("1700000000002"), QStringLiteral("1700000000001"),
                                       QStringLiteral("1700000000000")}));
    // Even a record with nothing to put back keeps its restore button; pressing it is how the user
    // gets the explanation.
    for (const QString& id : shownIds())
        EXPECT_NE(tileButton(id, QStringLiteral("restoreBackupButton")), nullptr) << id.toStdString();
    QStringList warnings;
    for (QLabel* line : all<QLabel>(QStringLiteral("backupIncomplete")))
        warnings << line->parentWidget()->property("backupId").toString() + QLatin1Char('|') + line->text();
    EXPECT_EQ(warnings,
              (QStringList{QStringLiteral("1700000000001|") + kNothingToRestore,
                           QStringLiteral("1700000000000|") + kNothingToRestore + kRestorePointStays}));
}

TEST_F(BackupsTabTest, RestoreAsksFirstThenShowsTheServicesSummary) {
    // The default entry holds just the registry. The question must therefore name "registre" as
    // what comes back and list services and power plan as left alone.
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    Gate gate;
    // Keeps the restore running long enough to see the "en cours" snack, which the summary
    // replaces as soon as the gate opens.
    fake.holdRestore = &gate;
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    QDialog* question = dialog(QStringLiteral("restoreBackupDialog"));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Restaurer cette sauvegarde ?"));
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
              QStringLiteral(
                  "Vantrel va remettre ce que contient la sauvegarde «\u00A0Sauvegarde manuelle\u00A0» du "
                  "05/03/2026 09:07 : registre. Ce qu'elle n'a pas pu enregistrer reste tel quel "
                  "(services Windows ; plan d'alimentation). Une élévation administrateur sera "
                  "demandée."));
    EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))->text(),
              QStringLiteral("Restaurer"));
    // Read while the question is still open: asking must not start the restore.
    EXPECT_TRUE(fake.restored.isEmpty());
    answer(question, "confirmAccept");
    VANTREL_EVENTUALLY(fake.restored.size() == 1);
    EXPECT_EQ(fake.restored[0].id, QStringLiteral("7"));
    EXPECT_EQ(snack(), QStringLiteral("Restauration en cours..."));
    gate.open();
    VANTREL_EVENTUALLY(snack() == fake.restoreReport.summary);
    EXPECT_NE(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

// One way a restore can end. `report` is what the fake returns, unless `error` is set, in which
// case the fake raises it instead.
struct RestoreEnd {
    const char* name;
    BoostBackupService::RestoreReport report;
    const char* error;  // the service raised this
    QString snack;
    bool failure;  // said in the error colour: a part was not put back, or none was
};

class RestoreSummary : public BackupsTabTest, public ::testing::WithParamInterface<RestoreEnd> {};

// The wait for the final snack also acts: while another text is shown, its comma expression ends
// that snack and yields false, so the wait goes on. Without it the "en cours" bar would have to
// run its full time first.
TEST_P(RestoreSummary, IsAnErrorUnlessEveryPartWasConfirmed) {
    const RestoreEnd& c = GetParam();
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    fake.restoreReport = c.report;
    // `fromUtf8` is needed for the accents in the case's text.
    if (c.error) fake.restoreError = QString::fromUtf8(c.error);
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    answer(dialog(QStringLiteral("restoreBackupDialog")), "confirmAccept");
    VANTREL_EVENTUALLY(fake.restored.size() == 1);
    // The "en cours" bar before it is let to end at once.
    VANTREL_EVENTUALLY(snack() == c.snack || (endShownSnack(screen.get()), false));
    EXPECT_EQ(shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), c.failure);
}

using Report = BoostBackupService::RestoreReport;
// Used both in the report and as the expected snack, since the service's summary must reach the
// user unchanged.
const QString kRegistryDone = QStringLiteral("2 clé(s) de registre restaurée(s)");
const QString kServicesRefused = QStringLiteral("Erreur restauration services : non restauré(s) : SysMain");
const QString kCopyRefused = QStringLiteral(
    "Erreur restauration registre : copie refusée de reg_3.reg : Access to the path "
    "'C:\\Windows\\Temp\\vantrel-0f\\reg_3.reg' is denied.");

// Judging by the cases, the first number counts parts put back and the second parts that failed. 1
// and 0 is a success; 1 and 1 is an error although something came back. "folderGone" has 0 and 0
// and is an error as well, so the absence of failures is not enough: at least one part must have
// been put back.
INSTANTIATE_TEST_SUITE_P(
    Ends, RestoreSummary,
    ::testing::Values(
        RestoreEnd{"everyPartConfirmed", Report{kRegistryDone, 1, 0}, nullptr, kRegistryDone, false},
        RestoreEnd{"onePartNotPutBack",
                   Report{kRegistryDone + QStringLiteral(" • ") + kServicesRefused, 1, 1}, nullptr,
                   kRegistryDone + QStringLiteral(" • ") + kServicesRefused, true},
        RestoreEnd{"noPartPutBack", Report{kCopyRefused, 0, 1}, nullptr, kCopyRefused, true},
        RestoreEnd{"folderGone",
                   Report{QStringLiteral("Dossier de sauvegarde introuvable : C:\\Sauvegardes\\7"), 0, 0},
                   nullptr, QStringLiteral("Dossier de sauvegarde introuvable : C:\\Sauvegardes\\7"), true},
        RestoreEnd{"serviceRaised", Report{}, "box fermée",
                   QStringLiteral("Erreur restauration : box fermée"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A way to leave the question without accepting it. `dismiss` is given the open dialog and must
// cause it to close.
struct NoAnswer {
    const char* name;
    std::function<void(QDialog*)> dismiss;
};

class RestoreNotConfirmed : public BackupsTabTest, public ::testing::WithParamInterface<NoAnswer> {};

TEST_P(RestoreNotConfirmed, RestoresNothing) {
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    QPointer<QDialog> question = dialog(QStringLiteral("restoreBackupDialog"));
    GetParam().dismiss(question);
    VANTREL_EVENTUALLY(question == nullptr);
    settle();
    EXPECT_TRUE(fake.restored.isEmpty());
    // Backing out is silent: no progress, no error and no notice.
    EXPECT_EQ(snack(), QString());
    // The barrier placed over the screen has to go with the dialog, or the tab would stay covered.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("dialogBarrier")), nullptr);
}

// Escape and closing the window do not pass through the cancel button; `QDialog` turns both into a
// rejection, which must count as a refusal.
INSTANTIATE_TEST_SUITE_P(
    Ways, RestoreNotConfirmed,
    ::testing::Values(NoAnswer{"cancelled", [](QDialog* d) { answerDialog(d, "confirmCancel"); }},
                      NoAnswer{"escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
                      NoAnswer{"windowClosed", [](QDialog* d) { d->close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupsTabTest, DeleteAsksFirstThenReloadsTheList) {
    // Two entries that differ in id and day but share a label, so deleting the wrong one would
    // show in the ids below.
    fake.stored = {backupEntry(QStringLiteral("8"), QStringLiteral("Sauvegarde manuelle"), 6),
                   backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    QDialog* question = dialog(QStringLiteral("deleteBackupDialog"));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Supprimer cette sauvegarde ?"));
    EXPECT_EQ(
        question->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
        QStringLiteral("La sauvegarde «\u00A0Sauvegarde manuelle\u00A0» du 05/03/2026 09:07 sera supprimée "
                       "définitivement."));
    EXPECT_EQ(question->findChild<QPushButton*>(QStringLiteral("confirmAccept"))->text(),
              QStringLiteral("Supprimer"));
    EXPECT_TRUE(fake.deleted.isEmpty());
    answer(question, "confirmAccept");
    // One load on opening and one after the deletion. The tile disappears through that reload, so
    // the ids are read after it.
    VANTREL_EVENTUALLY(fake.listCalls == 2 && !module->backupsLoading());
    settle();
    ASSERT_EQ(fake.deleted.size(), 1);
    EXPECT_EQ(fake.deleted[0].id, QStringLiteral("7"));
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("8")});
}

TEST_F(BackupsTabTest, DeletingTheLastBackupLeavesTheEmptyTextWithoutAnotherLoad) {
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    answer(dialog(QStringLiteral("deleteBackupDialog")), "confirmAccept");
    VANTREL_EVENTUALLY(find(QStringLiteral("backupsEmpty")) != nullptr);
    // Gives an unwanted third load time to start. Checking the count at once would pass even if
    // the empty list were about to trigger another load.
    QTest::qWait(50);
    EXPECT_EQ(fake.listCalls, 2);
}

TEST_F(BackupsTabTest, ACancelledDeleteKeepsEverything) {
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    QPointer<QDialog> question = dialog(QStringLiteral("deleteBackupDialog"));
    answer(question, "confirmCancel");
    VANTREL_EVENTUALLY(question == nullptr);
    settle();
    EXPECT_TRUE(fake.deleted.isEmpty());
    // Still the opening load alone: a cancelled deletion has nothing to refresh.
    EXPECT_EQ(fake.listCalls, 1);
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("7")});
}

// The mode and the id it relies on vary, while the backup to delete keeps id "7". The warning is
// due when the mode is on and the ids match.
struct PermanentCase {
    const char* name;
    bool permanentOn;
    const char* permanentId;
    bool warned;
};

class DeletePermanentBackup : public BackupsTabTest, public ::testing::WithParamInterface<PermanentCase> {};

TEST_P(DeletePermanentBackup, SaysWhenTheBackupTurnsThePermanentModeOff) {
    env.permanentGameBoost = GetParam().permanentOn;
    env.permanentBackupId = QString::fromLatin1(GetParam().permanentId);
    // The label mentions the permanent mode in all four cases, so the warning cannot be drawn from
    // the label. It has to come from the recorded id: "6" or an empty id gives no warning, and
    // neither does "7" while the mode is off.
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Avant mode permanent — Boost Jeu"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    QPointer<QDialog> question = dialog(QStringLiteral("deleteBackupDialog"));
    const QString text = question->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
    const QString expected =
        QStringLiteral(
            "La sauvegarde «\u00A0Avant mode permanent — Boost Jeu\u00A0» du 05/03/2026 09:07 sera "
            "supprimée définitivement.") +
        (GetParam().warned ? QStringLiteral(" Elle sert à désactiver le mode permanent.") : QString());
    EXPECT_EQ(text, expected);
    // Ends the question, so that the delete flow is not left waiting when the test finishes.
    answer(question, "confirmCancel");
    VANTREL_EVENTUALLY(question == nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, DeletePermanentBackup,
                         ::testing::Values(PermanentCase{"itsBackupWhileOn", true, "7", true},
                                           PermanentCase{"anotherBackup", true, "6", false},
                                           PermanentCase{"modeOff", false, "7", false},
                                           PermanentCase{"noIdRecorded", true, "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupsTabTest, AScreenClosedWhileAskingDoesNothingAfterwards) {
    fake.stored = {backupEntry(QStringLiteral("7"), QStringLiteral("Sauvegarde manuelle"), 5)};
    openLoaded();
    click(tileButton(QStringLiteral("7"), QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    // Destroys the screen while the delete flow is still waiting for its answer. From here
    // `module` must not be touched; `fake` belongs to the fixture and can still be read.
    screen.reset();
    // Gives anything still pending a chance to run. If the flow resumed and took the closed dialog
    // for a yes, the deletion would show up in `fake.deleted`.
    settle();
    EXPECT_TRUE(fake.deleted.isEmpty());
}

}  // namespace
}  // namespace vantrel::testing
