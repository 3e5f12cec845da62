/*
 * Runs the provider's library operations over a real store and compares what the provider shows
 * with what the store then holds. Most tests put entries in the store first and then call start(),
 * because the provider loads its list at start-up. Write failures come from SQLite triggers added
 * once the entries are in place, or from a store that found no usable folder. The expected texts
 * are the French messages shown to the user, so a change of wording in the provider must be made
 * here too.
 */
#include "tests/app/provider/provider_fixture.h"

#include "app/platform/user_folders.h"

#include <sqlite3.h>

#include <string>

namespace vantrel::testing {
namespace {

// --- Filtered view ----------------------------------------------------------------------------------

struct FilterCase {
    // Becomes the end of the test's name, so it must be unique in its suite and hold just letters,
    // digits and underscores.
    std::string name;
    // nullopt sets no category filter; a filter of blanks must behave the same way.
    std::optional<QString> category;
    QString search;
    QStringList expected;
};

class ProviderFilter : public ProviderTest, public ::testing::WithParamInterface<FilterCase> {};

// The six entries differ in how their category is written. The filter text is trimmed and compared
// without regard to case, but an entry's own category is compared as stored: Heroic, under " Jeux
// " with its spaces, is missed by the filter "Jeux" and still found by the search "JEU", which
// looks for a part of the text.
TEST_P(ProviderFilter, KeepsTheMatchingEntriesInOrder) {
    stored(QStringLiteral("Documents"));
    stored(QStringLiteral("Word"), QStringLiteral("Docs"));
    stored(QStringLiteral("Steam"), QStringLiteral("Jeux"));
    stored(QStringLiteral("Lutris"), QStringLiteral("jeux"));
    stored(QStringLiteral("Heroic"), QStringLiteral(" Jeux "));
    stored(QStringLiteral("Notes"), QString());
    VantrelProvider& p = start();
    p.setCategoryFilter(GetParam().category);
    p.searchApps(GetParam().search);
    EXPECT_EQ(names(p.filteredApps()), GetParam().expected);
}

// The search is used as typed: "doc" finds Documents by its name and Word by its category Docs,
// while " doc" finds nothing. In the blank filter case, "o" leaves out Steam and Lutris, which
// have no "o" in their name or category.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderFilter,
    ::testing::Values(
        FilterCase{
            "Everything", std::nullopt, {}, {"Documents", "Word", "Steam", "Lutris", "Heroic", "Notes"}},
        FilterCase{"SearchInNameOrCategory", std::nullopt, "doc", {"Documents", "Word"}},
        FilterCase{"SearchIsNotTrimmed", std::nullopt, " doc", {}},
        FilterCase{"CategoryInAnyCase", QStringLiteral("Jeux"), {}, {"Steam", "Lutris"}},
        FilterCase{"CategoryFilterIsTrimmed", QStringLiteral("  JEUX "), {}, {"Steam", "Lutris"}},
        FilterCase{"BlankCategoryFilterIsNone",
                   QStringLiteral("   "),
                   "o",
                   {"Documents", "Word", "Heroic", "Notes"}},
        FilterCase{"CategoryAndSearch", QStringLiteral("jeux"), "lut", {"Lutris"}},
        FilterCase{"SearchInCategoryText", std::nullopt, "JEU", {"Steam", "Lutris", "Heroic"}}),
    [](const auto& info) { return info.param.name; });

// --- Category order ---------------------------------------------------------------------------------

struct OrderCase {
    std::string name;
    // What the store holds before the provider starts; it may name categories that no entry uses.
    QStringList storedOrder;
    QStringList used;  // categories of the entries, in order
    QStringList expected;
};

class ProviderCategoryOrder : public ProviderTest, public ::testing::WithParamInterface<OrderCase> {};

// Stored names still in use keep their order, and the others follow, sorted by lower case. With B,
// Z stored and c, a, B in use, Z is dropped, B stays first, and a and c come after it.
TEST_P(ProviderCategoryOrder, UserOrderThenTheRestByName) {
    storage.setCategoryOrder(GetParam().storedOrder);
    // One entry for each category, blank ones included; the provider has to trim them, drop the
    // empty ones and merge repeats, so " Jeux ", "", "Jeux" and "  " end as a single Jeux.
    for (const QString& category : GetParam().used) stored(QStringLiteral("App ") + category, category);
    VantrelProvider& p = start();
    EXPECT_EQ(p.categories(), GetParam().expected);
    EXPECT_EQ(p.categoryOrder(), GetParam().expected);
    // The merged order must be in the store as well after start-up: it held B, Z and now gives B,
    // a, c.
    EXPECT_EQ(storage.categoryOrder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderCategoryOrder,
    ::testing::Values(OrderCase{"UnusedNamesDropNewOnesSorted", {"B", "Z"}, {"c", "a", "B"}, {"B", "a", "c"}},
                      OrderCase{"SortedByLowerCase", {}, {"b", "C", "A"}, {"A", "b", "C"}},
                      OrderCase{"TrimmedEmptyAndRepeatsLeftOut", {}, {" Jeux ", "", "Jeux", "  "}, {"Jeux"}},
                      OrderCase{"UserOrderKept", {"Z", "A"}, {"A", "Z"}, {"Z", "A"}}),
    [](const auto& info) { return info.param.name; });

struct ReorderCase {
    std::string name;
    int from;
    // A place counted while the moved name is still in the list: moving 0 to 2 puts A before C and
    // gives B, A, C, and 3, the length of the list, puts it last. A move towards the front needs
    // no such shift: 2 to 0 gives C, A, B.
    int to;
    QStringList expected;
};

class ProviderReorder : public ProviderTest, public ::testing::WithParamInterface<ReorderCase> {};

// A start index past the end, such as 5 in a list of three, must leave both the shown and the
// stored order as they were.
TEST_P(ProviderReorder, MovesOneCategory) {
    for (const char* c : {"A", "B", "C"}) stored(QStringLiteral("App ") + c, QString::fromLatin1(c));
    VantrelProvider& p = start();
    await(p.reorderCategories(GetParam().from, GetParam().to));
    EXPECT_EQ(p.categories(), GetParam().expected);
    EXPECT_EQ(storage.categoryOrder(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProviderReorder,
                         ::testing::Values(ReorderCase{"Forward", 0, 2, {"B", "A", "C"}},
                                           ReorderCase{"Backward", 2, 0, {"C", "A", "B"}},
                                           ReorderCase{"ToTheEnd", 0, 3, {"B", "C", "A"}},
                                           ReorderCase{"SamePlace", 1, 1, {"A", "B", "C"}},
                                           ReorderCase{"OutOfRangeIgnored", 5, 0, {"A", "B", "C"}}),
                         [](const auto& info) { return info.param.name; });

// --- Moving entries ---------------------------------------------------------------------------------

TEST_F(ProviderTest, MoveInsertsBeforeTheTargetAndStoresPositions) {
    const AppItem x = stored(QStringLiteral("X"), QStringLiteral("A"));
    stored(QStringLiteral("Y"), QStringLiteral("A"));
    const AppItem z = stored(QStringLiteral("Z"), QStringLiteral("B"));
    VantrelProvider& p = start();

    // Z goes in front of X and takes the category given, trimmed to "A", even though it came from
    // B.
    await(p.moveApp(z.id, x.id, QStringLiteral(" A ")));
    EXPECT_EQ(names(p.apps()), (QStringList{"Z", "X", "Y"}));
    EXPECT_EQ(names(storage.getAllApps()), (QStringList{"Z", "X", "Y"}));
    EXPECT_EQ(storage.getAllApps()[0].category, QStringLiteral("A"));
    // Y was stored at position 1. With Z now ahead of it, its new position 2 must be written too,
    // so a move saves the entries it pushes back and not just the one that moved.
    EXPECT_EQ(storage.getAllApps()[2].position, 2);

    // Without a target it goes last; without a category it becomes uncategorised.
    await(p.moveApp(z.id, std::nullopt, std::nullopt));
    EXPECT_EQ(names(p.apps()), (QStringList{"X", "Y", "Z"}));
    EXPECT_FALSE(p.apps()[2].category.has_value());
    // Z was the last entry of B, so that category disappeared from the list with the first move.
    EXPECT_EQ(p.categories(), QStringList{"A"});
}

TEST_F(ProviderTest, MoveOntoItselfOrOfAnUnknownEntryChangesNothing) {
    const AppItem x = stored(QStringLiteral("X"), QStringLiteral("A"));
    stored(QStringLiteral("Y"), QStringLiteral("B"));
    VantrelProvider& p = start();
    // Made after start(), so that signals from the start-up load are not counted.
    QSignalSpy changes(&p, &VantrelProvider::changed);
    // The null category would leave X uncategorised if the move were carried out; a target equal
    // to the moved entry must therefore cancel the category change as well as the move.
    await(p.moveApp(x.id, x.id, std::nullopt));
    await(p.moveApp(QStringLiteral("nope"), x.id, std::nullopt));
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(storage.getAllApps()[0].category, QStringLiteral("A"));
}

// --- Store failures ---------------------------------------------------------------------------------

// Makes the apps box refuse writes, as a full or damaged disk would.
void refuseWrites(const QString& folder, const QString& onlyKey = {}) {
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/vantrel_apps.sqlite")).toUtf8();
    ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
    // A row being inserted or updated is seen as NEW, a row being deleted just as OLD, hence two
    // conditions. Without a key both stay empty and the triggers refuse writes to each row.
    const QString when = onlyKey.isEmpty() ? QString() : QStringLiteral(" WHEN NEW.key = '%1'").arg(onlyKey);
    const QString whenOld =
        onlyKey.isEmpty() ? QString() : QStringLiteral(" WHEN OLD.key = '%1'").arg(onlyKey);
    // Inserts, updates and deletes each need their own trigger. RAISE(ABORT) undoes the statement
    // and hands its text to the caller as the error. Both conditions go into one arg() call, which
    // fills the places in a single pass, so a percent sign inside a condition is not taken for
    // another place.
    const QString sql =
        QStringLiteral(
            "CREATE TRIGGER refuse_insert BEFORE INSERT ON entries%1 BEGIN SELECT RAISE(ABORT, "
            "'disque plein'); END;"
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON entries%1 BEGIN SELECT RAISE(ABORT, "
            "'disque plein'); END;"
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON entries%2 BEGIN SELECT RAISE(ABORT, "
            "'disque plein'); END;")
            .arg(when, whenOld);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // Copied before the free, because the assertion below prints it once SQLite's buffer is gone.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Comes after the close so that a failure does not leave the connection open. A failed ASSERT
    // leaves this helper alone; the calling test goes on.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

struct FailureCase {
    std::string name;
    // Takes the provider and an entry that is already stored. The references must stay valid until
    // the task has finished; the test keeps both alive while it awaits.
    std::function<QCoro::Task<bool>(VantrelProvider&, const AppItem&)> operation;
    // The fixed start of the message; the store's own reason is appended to it.
    QString prefix;
};

class ProviderStoreFailure : public ProviderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ProviderStoreFailure, GivesTheFrenchTextAndNotifies) {
    const AppItem existing = stored(QStringLiteral("Steam"), QStringLiteral("Jeux"));
    stored(QStringLiteral("Heroic"), QStringLiteral("Jeux"));
    VantrelProvider& p = start();
    // Has to come after the calls to stored(), whose writes the triggers would refuse too.
    refuseWrites(storage.storageFolder());
    QSignalSpy changes(&p, &VantrelProvider::changed);

    EXPECT_FALSE(await(GetParam().operation(p, existing)));
    ASSERT_TRUE(p.errorMessage().has_value());
    EXPECT_TRUE(p.errorMessage()->startsWith(GetParam().prefix)) << p.errorMessage()->toStdString();
    EXPECT_GT(p.errorMessage()->size(), GetParam().prefix.size()) << "the store's reason follows";
    // At least one signal, so that the screen learns of the error; the exact number is left open.
    EXPECT_GE(changes.size(), 1);
    // The list shown must match the store again after the refusal: no New, no Renamed, nothing
    // deleted and nothing moved.
    EXPECT_EQ(names(p.apps()), (QStringList{"Steam", "Heroic"}));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, ProviderStoreFailure,
    ::testing::Values(
        FailureCase{"Add",
                    [](VantrelProvider& p, const AppItem&) {
                        return p.addApp(AppItem::create(QStringLiteral("New"), QStringLiteral("C:/n.exe"),
                                                        QStringLiteral("C:/n.png")));
                    },
                    QStringLiteral("Erreur d'ajout : ")},
        FailureCase{"Update",
                    [](VantrelProvider& p, const AppItem& a) {
                        return p.updateApp(a.copyWith(QStringLiteral("Renamed")));
                    },
                    QStringLiteral("Erreur de mise à jour : ")},
        FailureCase{"Delete", [](VantrelProvider& p, const AppItem& a) { return p.deleteApp(a.id); },
                    QStringLiteral("Erreur de suppression : ")},
        FailureCase{"DeleteMany",
                    [](VantrelProvider& p, const AppItem& a) { return p.deleteApps(QStringList{a.id}); },
                    QStringLiteral("Erreur de suppression multiple : ")},
        FailureCase{"Move",
                    [](VantrelProvider& p, const AppItem& a) -> QCoro::Task<bool> {
                        // The result of the move is not looked at. The lambda answers false itself
                        // to fit the shared check, so for this case the proof lies in the message,
                        // the signal and the unchanged list.
                        co_await p.moveApp(a.id, std::nullopt, QStringLiteral("Autre"));
                        co_return false;
                    },
                    QStringLiteral("Erreur de déplacement : ")}),
    [](const auto& info) { return info.param.name; });

TEST_F(ProviderTest, AddManyStopsAtTheFirstFailureAndCountsWhatWasPut) {
    VantrelProvider& p = start();
    QList<AppItem> batch;
    for (const char* n : {"A", "B", "C"})
        batch << AppItem::create(QString::fromLatin1(n), QStringLiteral("C:/x.exe"),
                                 QStringLiteral("C:/i.png"));
    // The trigger refuses B's id alone. A goes in, B fails, and C, which the store would accept,
    // must not be tried: the count is 1 and the store holds just A.
    refuseWrites(storage.storageFolder(), batch[1].id);
    EXPECT_EQ(await(p.addApps(batch)), 1);
    ASSERT_TRUE(p.errorMessage().has_value());
    EXPECT_TRUE(p.errorMessage()->startsWith(QStringLiteral("Erreur d'ajout multiple : ")));
    EXPECT_EQ(names(storage.getAllApps()), QStringList{"A"});
}

TEST_F(ProviderTest, SuccessClearsAnEarlierError) {
    VantrelProvider& p = start();
    // The file does not exist in the temporary home, so the launch fails and leaves the error that
    // the successful add must then clear.
    const AppItem ghost =
        AppItem::create(QStringLiteral("Ghost"), home.root() + QStringLiteral("/missing.exe"));
    EXPECT_FALSE(await(p.launchApp(ghost)));
    ASSERT_TRUE(p.errorMessage().has_value());
    EXPECT_TRUE(await(p.addApp(AppItem::create(QStringLiteral("New"), QStringLiteral("C:/n.exe")))));
    EXPECT_FALSE(p.errorMessage().has_value());
}

// --- Icons ------------------------------------------------------------------------------------------

TEST_F(ProviderTest, AddExtractsAnIconOnlyWhenTheEntryHasNone) {
    // Set before start(), which copies it into the fake extractor; a later change would not reach
    // the provider.
    iconAnswer = [](const QString& path) { return std::optional<QString>(path + QStringLiteral(".png")); };
    VantrelProvider& p = start();
    ASSERT_TRUE(await(p.addApp(AppItem::create(QStringLiteral("A"), QStringLiteral("C:/a.exe")))))
        << p.errorMessage().value_or(QString()).toStdString();
    // An icon path that is present but empty counts as no icon, so B is sent to the extractor like
    // A. C brings its own path and must keep it.
    ASSERT_TRUE(await(p.addApp(AppItem::create(QStringLiteral("B"), QStringLiteral("C:/b.exe"), QString()))));
    ASSERT_TRUE(await(p.addApp(
        AppItem::create(QStringLiteral("C"), QStringLiteral("C:/c.exe"), QStringLiteral("C:/own.png")))));
    EXPECT_EQ(icons->calls, (QStringList{"C:/a.exe", "C:/b.exe"}));
    const QList<AppItem> all = storage.getAllApps();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].iconPath, QStringLiteral("C:/a.exe.png"));
    EXPECT_EQ(all[2].iconPath, QStringLiteral("C:/own.png"));
}

// The extension is matched without regard to case: Jeu.LNK is refreshed, outil.exe is not. The
// flag kept in the store stops the next start from doing it again.
TEST_F(ProviderTest, ShortcutIconsAreRefreshedOnceForEver) {
    stored(QStringLiteral("Jeu"), std::nullopt, QStringLiteral("C:/Users/a/Desktop/Jeu.LNK"));
    stored(QStringLiteral("Outil"), std::nullopt, QStringLiteral("C:/tools/outil.exe"));
    iconAnswer = [](const QString&) { return std::optional(QStringLiteral("C:/cache/jeu_1.png")); };
    start();
    EXPECT_EQ(icons->calls, QStringList{"C:/Users/a/Desktop/Jeu.LNK"});
    EXPECT_EQ(provider->apps()[0].iconPath, QStringLiteral("C:/cache/jeu_1.png"));
    EXPECT_EQ(storage.getSetting<bool>(QStringLiteral("shortcut_icon_refresh_v3"), false), true);

    // The first provider must be gone before the second is made: start() builds the new one before
    // its assignment would destroy the old one, and two would then share the store. start() also
    // makes a new icon fake, so the empty call list below belongs to the second start alone.
    provider.reset();
    start();
    EXPECT_TRUE(icons->calls.isEmpty());
}

// --- Shortcuts --------------------------------------------------------------------------------------

TEST_F(ProviderTest, AShortcutBelongsToOneEntry) {
    const AppItem a = stored(QStringLiteral("A"));
    const AppItem b = stored(QStringLiteral("B"));
    VantrelProvider& p = start();
    await(p.setAppShortcut(a.id, QStringLiteral("ctrl+k")));
    // The text is trimmed before it is compared and stored, so this is the same shortcut as A's;
    // it passes to B and A loses it.
    await(p.setAppShortcut(b.id, QStringLiteral("  ctrl+k ")));
    EXPECT_FALSE(p.getAppShortcut(a.id).has_value());
    EXPECT_EQ(p.getAppShortcut(b.id), QStringLiteral("ctrl+k"));
    EXPECT_EQ(p.findAppByShortcut(QStringLiteral("ctrl+k"))->id, b.id);
    // A lookup does not trim, unlike the setter: a leading space finds nothing.
    EXPECT_FALSE(p.findAppByShortcut(QStringLiteral(" ctrl+k")).has_value());
    EXPECT_EQ(storage.appShortcuts(), (QMap<QString, QString>{{b.id, QStringLiteral("ctrl+k")}}));

    // Blank text removes the shortcut, from the store as well.
    await(p.setAppShortcut(b.id, QStringLiteral("   ")));
    EXPECT_FALSE(p.getAppShortcut(b.id).has_value());
    EXPECT_TRUE(storage.appShortcuts().isEmpty());

    // A shortcut whose entry is gone finds nothing.
    await(p.setAppShortcut(QStringLiteral("deleted-id"), QStringLiteral("alt+x")));
    EXPECT_FALSE(p.findAppByShortcut(QStringLiteral("alt+x")).has_value());
}

// --- Launching --------------------------------------------------------------------------------------

TEST_F(ProviderTest, LaunchOfAMissingFileStartsNothing) {
    const AppItem ghost =
        stored(QStringLiteral("Ghost"), std::nullopt, home.root() + QStringLiteral("/gone.exe"));
    VantrelProvider& p = start();
    // The fake launcher would answer success, so this failure comes from the provider's own look
    // at the file, made before the launcher is called.
    EXPECT_FALSE(await(p.launchApp(ghost)));
    EXPECT_TRUE(launcher.launched.isEmpty());
    EXPECT_EQ(
        p.errorMessage(),
        QStringLiteral(
            "«\u00A0Ghost\u00A0» est introuvable — le raccourci a probablement été déplacé ou supprimé. "
            "Modifiez la tuile pour pointer vers le bon fichier."));
}

TEST_F(ProviderTest, LaunchCountsOnlySuccessfulStarts) {
    // The file has to exist to get past the missing file check; its content plays no part, since
    // the fake launcher does not open it.
    const AppItem game =
        stored(QStringLiteral("Jeu"), std::nullopt, home.file(QStringLiteral("jeu.exe"), "MZ"));
    VantrelProvider& p = start();
    launcher.result = false;
    EXPECT_FALSE(await(p.launchApp(p.apps()[0])));
    // The launcher gives its reason without a full stop; the provider adds the entry's name in
    // front and the stop at the end.
    EXPECT_EQ(p.errorMessage(),
              QStringLiteral("Échec du lancement : Jeu — Windows n'a pas pu ouvrir ce fichier."));
    EXPECT_EQ(storage.getAllApps()[0].launchCount, 0);

    launcher.result = true;
    EXPECT_TRUE(await(p.launchApp(p.apps()[0])));
    EXPECT_FALSE(p.errorMessage().has_value());
    // The refused launch reached the launcher too, so the id appears twice while the count below
    // is 1.
    EXPECT_EQ(launcher.launched, (QStringList{game.id, game.id}));
    EXPECT_EQ(storage.getAllApps()[0].launchCount, 1);
    EXPECT_TRUE(storage.getAllApps()[0].lastLaunched.has_value());
}

TEST_F(ProviderTest, LaunchesAddUpAndALaterEditKeepsTheCount) {
    stored(QStringLiteral("Jeu"), std::nullopt, home.file(QStringLiteral("jeu.exe"), "MZ"));
    VantrelProvider& p = start();
    EXPECT_TRUE(await(p.launchApp(p.apps()[0])));
    EXPECT_TRUE(await(p.launchApp(p.apps()[0])));
    EXPECT_EQ(storage.getAllApps()[0].launchCount, 2);
    EXPECT_EQ(p.apps()[0].launchCount, 2);
    // The filtered view must carry the new count too, not a copy of the entry from before the
    // launches.
    EXPECT_EQ(p.filteredApps()[0].launchCount, 2);

    // Copied after both launches, so the edit carries the count of 2 and the launch time along
    // with the new name.
    AppItem renamed = p.apps()[0];
    renamed.name = QStringLiteral("Jeu renommé");
    EXPECT_TRUE(await(p.updateApp(renamed)));
    EXPECT_EQ(storage.getAllApps()[0].launchCount, 2);
    EXPECT_TRUE(storage.getAllApps()[0].lastLaunched.has_value());
}

}  // namespace
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace {

// No folder can hold the store: every launcher write must say it saved nothing.
class ProviderWithoutStorage : public ProviderTest {
protected:
    void SetUp() override {
        // Skips ProviderTest::SetUp, which would initialize the store in a usable folder and
        // assert that it is not degraded.
        WebTest::SetUp();
        if (IsSkipped()) return;
        // Must come before initialize(), which looks for a folder to hold the store.
        home.blockStorage();
        await(storage.initialize());
        ASSERT_TRUE(storage.isDegraded());
    }
};

TEST_F(ProviderWithoutStorage, WritesFailInFrenchAndTheStartTellsWhy) {
    VantrelProvider& p = start();
    EXPECT_FALSE(await(p.addApp(
        AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe"), QStringLiteral("C:/i.png")))));
    ASSERT_TRUE(p.errorMessage().has_value());
    EXPECT_TRUE(p.errorMessage()->startsWith(QStringLiteral("Erreur d'ajout : stockage indisponible")))
        << p.errorMessage()->toStdString();
    // An add that could not be saved must not stay in the list, where it would vanish at the next
    // start.
    EXPECT_TRUE(p.apps().isEmpty());
    EXPECT_EQ(await(p.addApps({AppItem::create(QStringLiteral("A"), QStringLiteral("C:/a.exe"))})), 0);
    EXPECT_TRUE(p.errorMessage()->startsWith(QStringLiteral("Erreur d'ajout multiple : ")));

    const std::optional<QString> notice = p.takeStorageNotice();
    ASSERT_TRUE(notice.has_value());
    EXPECT_TRUE(notice->startsWith(QStringLiteral("Stockage indisponible")));
    // Taking the notice also clears it, so the user is told once.
    EXPECT_FALSE(p.takeStorageNotice().has_value());
}

// Appearance and name apply for the session, and say they were not stored.
TEST_F(ProviderWithoutStorage, AppearanceAppliesButSaysItWasNotStored) {
    VantrelProvider& p = start();
    EXPECT_FALSE(await(p.setUserName(QStringLiteral(" Léa "))));
    EXPECT_FALSE(await(p.setAccentColor(QColor::fromRgba(0xFF43A047))));
    EXPECT_FALSE(await(p.setIconScale(0.5)));
    // The name is trimmed and applied even though the call answered false: here false means not
    // saved, not refused.
    EXPECT_EQ(p.userName(), QStringLiteral("Léa"));
    EXPECT_EQ(p.accentArgb(), 0xFF43A047u);
    EXPECT_EQ(p.iconScale(), 0.5);
}

}  // namespace
}  // namespace vantrel::testing
