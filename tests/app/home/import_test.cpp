// Importing into the library: the collector, the bulk category question, positions, and the
// installed-programs picker over a Windows host played by the fake launcher.
#include "app/common/async.h"
#include "app/common/display_path.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/import_dialogs.h"
#include "app/screens/dashboard/installed_apps_picker.h"
#include "app/widgets/home_snackbar.h"
#include "tests/app/home/home_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/snack_recorder.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>
#include <memory>

namespace vantrel::testing {
namespace import_test {

// Two ways into the import: startFlow() runs all of it from the collector dialog and is followed
// through `done`, while tests that await _addAppsFromPaths() skip the collector and begin with the
// paths already chosen.
class ImportTest : public HomeFixture {
protected:
    // A missing label or parent gives "<missing name>" rather than a crash, so the comparison
    // fails with the label's name in its message.
    QString text(QWidget* within, const char* name) {
        auto* label = within ? within->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    // click() on a disabled button does nothing, silently, hence the check. A failed assertion
    // leaves this helper only; the test itself goes on.
    void click(QWidget* within, const char* name) {
        auto* button = within ? within->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
        settle();
    }
    // A bar that exists but is hidden reads as empty, so an old message is not taken for a current
    // one.
    QString snackbarText() {
        auto* bar = find<HomeSnackbar>("snackbar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    QString exe(const QString& name) { return home.file(QStringLiteral("Jeux/") + name, QByteArray("MZ")); }
    // "id:category@position" of every stored entry, in stored order, with the name for the id.
    QString storedEntries() const {
        QStringList out;
        for (const AppItem& a : storage.getAllApps())
            out << a.name + QLatin1Char(':') + a.category.value_or(QString()) + QLatin1Char('@') +
                       QString::number(a.position);
        // Sorted as text, so by name first: the place in the string says nothing about the
        // position, only the figure after @ does. "Deux:@1,Steam:@0,Un:@2" has Steam first in the
        // library.
        out.sort();
        return out.join(QLatin1Char(','));
    }
    // Starts the whole flow as the sidebar button does; `done` turns true when it is over. A test
    // that ends mid-flow closes the screen, which ends the flow after the fixture is gone: the flag
    // is shared so that the flow never writes into a freed fixture.
    void startFlow() { fireAndForget(flow(screen.get(), done), "[ImportTest]"); }
    // Static, with all it needs passed by value: the coroutine's frame keeps its own share of the
    // flag and no pointer to the fixture.
    static QCoro::Task<> flow(DashboardScreen* dashboard, std::shared_ptr<bool> finished) {
        co_await dashboard->_addFromPicker();
        *finished = true;
    }
    // Answers the bulk question: create mode with `typed`, else the drop-down item at `item` (-1: none).
    void answerBulk(int item, const std::optional<QString>& typed) {
        // Waits for the dialog, so it can be queued before the import that opens it. `typed` wins
        // over `item`, and with neither the dialog is confirmed as it opened.
        QDialog* bulk = openDialog("bulkImportDialog");
        ASSERT_NE(bulk, nullptr);
        if (typed) {
            click(bulk, "bulkImportModeSwitch");
            bulk->findChild<QLineEdit*>("bulkImportNewCategory")->setText(*typed);
        } else if (item >= 0) {
            bulk->findChild<QComboBox*>("bulkImportCategory")->setCurrentIndex(item);
        }
        click(bulk, "bulkImportConfirm");
    }

    // Nothing sets it back to false, so it can follow one flow per test.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};

TEST_F(ImportTest, SevenCollectedPathsShowFiveAndTheRestThenCancelAddsNothing) {
    // Seven answers for six different files. After them the queue is empty and pickerAnswer is
    // unset, so the eighth request is answered as cancelled and the asking stops.
    for (int i = 1; i <= 6; ++i) pickerQueue << exe(QStringLiteral("jeu%1.exe").arg(i));
    pickerQueue << exe(QStringLiteral("jeu1.exe"));  // the same path again changes nothing
    folderAnswer = home.root() + QStringLiteral("/Jeux");
    showScreen();
    startFlow();
    QDialog* collector = openDialog("importCollectorDialog");
    ASSERT_NE(collector, nullptr);
    EXPECT_EQ(text(collector, "importCount"), QStringLiteral("0 élément(s) sélectionné(s)"));
    EXPECT_EQ(text(collector, "importEmpty"), QStringLiteral("Aucune sélection pour le moment"));
    EXPECT_FALSE(collector->findChild<QPushButton*>("importContinue")->isEnabled());

    click(collector, "importFiles");  // asks again and again until the chooser is cancelled
    VANTREL_EVENTUALLY_EQ(text(collector, "importCount"), QStringLiteral("6 élément(s) sélectionné(s)"));
    // A folder counts as one element here, whatever it holds: 6 files + 1 folder = 7. Five rows
    // are shown, importPath0 to importPath4, and the line below them stands for the other 2.
    click(collector, "importDirectory");
    VANTREL_EVENTUALLY_EQ(text(collector, "importCount"), QStringLiteral("7 élément(s) sélectionné(s)"));
    EXPECT_EQ(collector->findChild<QWidget*>("importPath0")->toolTip(),
              displayPath(exe(QStringLiteral("jeu1.exe"))));
    EXPECT_NE(collector->findChild<QWidget*>("importPath4"), nullptr);
    EXPECT_EQ(collector->findChild<QWidget*>("importPath5"), nullptr);
    EXPECT_EQ(text(collector, "importMore"), QStringLiteral("+ 2 autre(s) élément(s)"));

    const QString png =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("import_collector.png"));
    ASSERT_TRUE(collector->grab().save(png));
    std::cout << "import collector rendered to " << png.toStdString() << std::endl;

    click(collector, "importCancel");
    // The flow also ends on a cancel, and the category question must not have been asked on the
    // way.
    VANTREL_EVENTUALLY(*done);
    EXPECT_TRUE(storedIds().isEmpty());
    EXPECT_EQ(screen->findChild<QDialog*>(QStringLiteral("bulkImportDialog")), nullptr);
}

TEST_F(ImportTest, AFileAndAFolderGoThroughOneCategoryQuestion) {
    const QString alone = exe(QStringLiteral("Solo.EXE"));
    const QString folder = home.root() + QStringLiteral("/Dossier");
    // Only the first two of these files count: the text file has no supported extension, and
    // Autre.exe lies in a subfolder, which is not searched. With Solo.EXE that makes the 3
    // applications of the question, from the 2 elements of the collector.
    home.file(QStringLiteral("Dossier/Celeste.exe"), QByteArray("MZ"));
    home.file(QStringLiteral("Dossier/Hades.lnk"), QByteArray("L"));
    home.file(QStringLiteral("Dossier/lisez-moi.txt"), QByteArray("x"));
    home.file(QStringLiteral("Dossier/Sous/Autre.exe"), QByteArray("MZ"));
    // The single-file button asks once, so a standing answer is enough; the repeated request of
    // "importFiles" would never see a cancel with it.
    pickerAnswer = alone;
    folderAnswer = folder;
    showScreen();
    startFlow();
    QDialog* collector = openDialog("importCollectorDialog");
    ASSERT_NE(collector, nullptr);
    click(collector, "importSingleFile");
    click(collector, "importDirectory");
    VANTREL_EVENTUALLY_EQ(text(collector, "importCount"), QStringLiteral("2 élément(s) sélectionné(s)"));
    click(collector, "importContinue");

    QDialog* bulk = openDialog("bulkImportDialog");
    ASSERT_NE(bulk, nullptr);
    EXPECT_EQ(text(bulk, "bulkImportCount"), QStringLiteral("3 applications détectées"));
    const QString png =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("import_bulk.png"));
    ASSERT_TRUE(bulk->grab().save(png));
    std::cout << "bulk import question rendered to " << png.toStdString() << std::endl;
    // The spaces around the typed name are dropped before it becomes the category.
    answerBulk(-1, QStringLiteral("  Jeux  "));
    VANTREL_EVENTUALLY(*done);
    // Positions follow the names, not the order of picking: Solo was picked first and comes last.
    // The name is the file's, without its extension.
    EXPECT_EQ(storedEntries(), QStringLiteral("Celeste:Jeux@0,Hades:Jeux@1,Solo:Jeux@2"));
    EXPECT_EQ(snackbarText(), QStringLiteral("3 application(s) importée(s)"));
}

// One way of answering the question, and the category both new entries must end up with.
struct BulkCase {
    // Ends the test's name, so it must be unique in the list and made of letters, digits or
    // underscores.
    const char* name;
    int item;  // drop-down item; -1: nothing chosen
    // When set, the dialog is switched to creating a category and `item` is not used.
    std::optional<QString> typed;
    // Empty means that the entries are stored without a category.
    const char* category;
};

class BulkAnswers : public ImportTest, public ::testing::WithParamInterface<BulkCase> {};

TEST_P(BulkAnswers, TheAnswerBecomesEveryEntrysCategory) {
    // This entry puts "Outils" in the drop-down, as item 1 after the item for no category, and
    // holds position 0, so the imported ones start at 1.
    addEntries({{"a", "Ancien", "Outils"}});
    const QStringList paths{exe(QStringLiteral("Un.exe")), exe(QStringLiteral("Deux.exe"))};
    showScreen();
    // await() comes back only once the import is over, and the import waits for this answer. It is
    // therefore queued first, to run from the event loop in the meantime.
    QTimer::singleShot(0, [this] { answerBulk(GetParam().item, GetParam().typed); });
    await(screen->_addAppsFromPaths(paths));
    const QString category = QString::fromUtf8(GetParam().category);
    // The paths were given as Un, Deux but are placed by name: Deux takes 1 and Un takes 2.
    // Without a category the text reads "Deux:@1".
    EXPECT_EQ(storedEntries(), QStringLiteral("Ancien:Outils@0,Deux:%1@1,Un:%1@2").arg(category));
}

// Leaving the question untouched, choosing the item for no category and typing only spaces must
// all give the same result: no category, rather than one with a blank name.
INSTANTIATE_TEST_SUITE_P(Import, BulkAnswers,
                         ::testing::Values(BulkCase{"NothingChosen", -1, std::nullopt, ""},
                                           BulkCase{"NoCategoryItem", 0, std::nullopt, ""},
                                           BulkCase{"ExistingCategory", 1, std::nullopt, "Outils"},
                                           BulkCase{"NewNameBetweenSpaces", -1, QStringLiteral("  Jeux  "),
                                                    "Jeux"},
                                           BulkCase{"OnlySpaces", -1, QStringLiteral("   "), ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file already in the library is not added a second time, alone or among new ones; the user is told
// which ones were left out.
TEST_F(ImportTest, AFileAlreadyInTheLibraryIsNotAddedTwice) {
    addEntries({{"Steam", "Steam", ""}});
    // addEntries() named its file after the id, so this is the very path the stored entry already
    // has.
    const QString steam = home.file(QStringLiteral("Games/Steam.exe"), QByteArray("MZ"));
    showScreen();
    // No answer is queued here: with its only path left out, the import has nothing to ask and
    // ends by itself.
    await(screen->_addAppsFromPaths({steam}));
    EXPECT_EQ(storedEntries(), QStringLiteral("Steam:@0"));
    EXPECT_EQ(snackbarText(), QStringLiteral("Déjà dans votre bibliothèque, non ajouté : Steam"));
    // Past its time it is still there, like an error, until its close button is pressed: gone after four
    // seconds, the list of what was left out went unread.
    testing::endShownSnack(screen.get());
    // Gives a bar that was about to close the time to do so before it is read again.
    QTest::qWait(20);
    EXPECT_EQ(snackbarText(), QStringLiteral("Déjà dans votre bibliothèque, non ajouté : Steam"));
    auto* close = screen->findChild<QToolButton*>(QStringLiteral("snackbarClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    screen->window()->grab().save(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/home_already_in_library.png"));
    close->click();
    EXPECT_EQ(snackbarText(), QString());

    // Two new files remain once Steam is left out, so the category question is asked. They take
    // positions 1 and 2, with no gap for the skipped path, and Steam keeps 0.
    QTimer::singleShot(0, [this] { answerBulk(-1, std::nullopt); });
    await(screen->_addAppsFromPaths({exe(QStringLiteral("Un.exe")), steam, exe(QStringLiteral("Deux.exe"))}));
    EXPECT_EQ(storedEntries(), QStringLiteral("Deux:@1,Steam:@0,Un:@2"));
}

TEST_F(ImportTest, CancellingTheCategoryQuestionImportsNothing) {
    // Two files, because a single one opens the add dialog instead of this question.
    const QStringList paths{exe(QStringLiteral("Un.exe")), exe(QStringLiteral("Deux.exe"))};
    showScreen();
    QTimer::singleShot(0, [this] {
        QDialog* bulk = openDialog("bulkImportDialog");
        ASSERT_NE(bulk, nullptr);
        click(bulk, "bulkImportCancel");
    });
    await(screen->_addAppsFromPaths(paths));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(ImportTest, NewEntriesGoAfterEveryStoredOneWhileASearchFilters) {
    // Positions 0, 1 and 2 are taken, so the next free one is 3.
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}, {"c", "Gamma", ""}});
    showScreen();
    // The search leaves Beta alone in the filtered list. A position counted from that list would
    // be 1, which Beta already has; the import must count every stored entry.
    provider->searchApps(QStringLiteral("Beta"));
    settle();
    ASSERT_EQ(provider->filteredApps().size(), 1);
    QTimer::singleShot(0, [this] { answerBulk(-1, std::nullopt); });
    await(screen->_addAppsFromPaths({exe(QStringLiteral("Un.exe")), exe(QStringLiteral("Deux.exe"))}));
    EXPECT_EQ(storedEntries(), QStringLiteral("Alpha:@0,Beta:@1,Deux:@3,Gamma:@2,Un:@4"));

    // A single file goes through the add dialog, saved here as it was filled in. The search is
    // still on, and the entry must land after Un, which is at 4.
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("addEditAppDialog");
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton*>("saveButton")->click();
    });
    await(screen->_addAppsFromPaths({exe(QStringLiteral("Trois.exe"))}));
    EXPECT_TRUE(storedEntries().contains(QStringLiteral("Trois:@5"))) << storedEntries().toStdString();
}

TEST(ImportPaths, SupportedKindsByExtensionInAnyCase) {
    // The last extension decides, so x.y.exe passes.
    for (const char* path :
         {"C:/Jeux/a.EXE", "a.bat", "b.Cmd", "c.com", "d.lnk", "e.url", "f.msc", "x.y.exe"})
        EXPECT_TRUE(_isSupportedImportPath(QString::fromUtf8(path))) << path;
    // Refused: a name that is nothing but an extension, another extension after .exe, a path
    // ending in a separator, no extension at all, an unsupported one, and an .exe that belongs to
    // a folder in the path rather than to the file.
    for (const char* path : {".exe", "a.exe.txt", "a.exe/", "a", "a.msi", "C:/Jeux.exe/b"})
        EXPECT_FALSE(_isSupportedImportPath(QString::fromUtf8(path))) << path;
}

// The picker over a Windows host: the inventory names programs installed in the test's home.
class PickerTest : public ImportTest {
protected:
    // The override belongs to the platform code, not to this fixture, so it would last into later
    // tests if TearDown() did not lift it.
    void SetUp() override {
        ImportTest::SetUp();
        platform::overrideWindowsFacilitiesForTests(true);
    }
    void TearDown() override {
        // The base goes first, so the screen is still destroyed under the same override it ran
        // with.
        ImportTest::TearDown();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }
    // A program installed in its own folder under the home, with `exeName` there unless empty.
    QString program(const QString& id, const QString& name, const QString& exeName,
                    const QString& publisher = {}) {
        // Adds to `inventory` only; the fake host knows of the program once answerInventory() has
        // been called. The id also names the folder.
        const QString folder = home.root() + QStringLiteral("/Programmes/") + id;
        QDir().mkpath(folder);
        // With no file name the folder stays empty, so the later search for an executable finds
        // nothing. The returned path then points to no file and is not meant to be used.
        if (!exeName.isEmpty())
            home.file(QStringLiteral("Programmes/") + id + QLatin1Char('/') + exeName, "MZ");
        Json entry = Json::object();
        entry["id"] = toStd(id);
        entry["name"] = toStd(name);
        entry["version"] = "1.0";
        entry["publisher"] = toStd(publisher);
        entry["installLocation"] = toStd(folder);
        inventory.push_back(entry);
        // As the executable search gives it: in the system's own separators.
        return QDir::toNativeSeparators(folder + QLatin1Char('/') + exeName);
    }
    // The list is turned into text at this moment, so a later change to `inventory` needs another
    // call before a refresh can see it.
    void answerInventory() {
        fake.onScript(QStringLiteral("Get-AppxPackage -AllUsers"), dumpJson(inventory));
    }
    // Returns once the first load is over, whether it succeeded or failed. The cast is unchecked
    // and rests on the object name alone. If no picker opens, the expectation fails and null is
    // returned, which callers assert on.
    InstalledAppsPickerDialog* openPicker(QDialog* collector) {
        click(collector, "importFromInstalled");
        auto* picker = static_cast<InstalledAppsPickerDialog*>(openDialog("installedAppsPicker"));
        EXPECT_TRUE(picker && QTest::qWaitFor([picker] { return !picker->loading(); }, kEventuallyMs));
        return picker;
    }

    FakeProcessLauncher fake;
    Json inventory = Json::array();
};

TEST_F(PickerTest, ThreeTickedOneWithoutExecutableGivesTwoPathsAndReportsTheSkippedOne) {
    // k1 and k2 can be added, k3 has no executable, and k4 is never ticked, so it must not appear
    // in the result.
    const QString jeu = program(QStringLiteral("k1"), QStringLiteral("Jeu Vidéo"),
                                QStringLiteral("JeuVideo.exe"), QStringLiteral("Studio"));
    const QString outil = program(QStringLiteral("k2"), QStringLiteral("Outil"), QStringLiteral("Outil.exe"));
    program(QStringLiteral("k3"), QStringLiteral("Sans exécutable"), QString());
    program(QStringLiteral("k4"), QStringLiteral("Autre"), QStringLiteral("Autre.exe"));
    answerInventory();
    showScreen();
    startFlow();
    QDialog* collector = openDialog("importCollectorDialog");
    ASSERT_NE(collector, nullptr);
    InstalledAppsPickerDialog* picker = openPicker(collector);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->shownIds(), (QStringList{"k4", "k1", "k2", "k3"}));  // by name

    for (const char* id : {"k1", "k2", "k3"}) picker->toggle(QString::fromLatin1(id));
    // The search hides k2 and k3 but leaves their ticks: one row is shown and three are counted.
    picker->findChild<QLineEdit*>("pickerSearch")->setText(QStringLiteral("vid"));
    EXPECT_EQ(picker->shownIds(), QStringList{QStringLiteral("k1")});
    EXPECT_EQ(text(picker, "pickerCount"), QStringLiteral("3 sélectionnée(s)"));
    const QString png =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("import_picker.png"));
    // Cleared for the picture only, so that it shows the whole list.
    picker->findChild<QLineEdit*>("pickerSearch")->clear();
    settle();
    ASSERT_TRUE(picker->grab().save(png));
    std::cout << "installed-programs picker rendered to " << png.toStdString() << std::endl;
    // Filtered again before confirming, so k2 is ticked but out of sight. It must be added all the
    // same.
    picker->findChild<QLineEdit*>("pickerSearch")->setText(QStringLiteral("vid"));

    // The picker deletes itself once closed: watch it through a guarded pointer.
    const QPointer<InstalledAppsPickerDialog> closing(picker);
    click(picker, "pickerAdd");
    VANTREL_EVENTUALLY(!closing || !closing->isVisible());
    // Three ticked, less the one without an executable, leaves 2. The snackbar tells about the
    // third.
    VANTREL_EVENTUALLY_EQ(text(collector, "importCount"), QStringLiteral("2 élément(s) sélectionné(s)"));
    EXPECT_EQ(snackbarText(),
              QStringLiteral("1 application(s) ignorée(s) (exécutable introuvable) — ajoutez-les "
                             "manuellement."));
    EXPECT_EQ(collector->findChild<QWidget*>("importPath0")->toolTip(), jeu);
    EXPECT_EQ(collector->findChild<QWidget*>("importPath1")->toolTip(), outil);

    click(collector, "importContinue");
    answerBulk(-1, std::nullopt);
    VANTREL_EVENTUALLY(*done);
    // The entry is named after its file, JeuVideo, not after the installed program, "Jeu Vidéo".
    EXPECT_EQ(storedEntries(), QStringLiteral("JeuVideo:@0,Outil:@1"));
}

TEST_F(PickerTest, ASearchWithTrailingSpacesMatchesOnlyNamesHoldingThem) {
    // All three names hold "jeu" in some case, but only "Jeu Vidéo" has a space after it.
    program(QStringLiteral("a"), QStringLiteral("Mon Jeu"), QStringLiteral("a.exe"));
    program(QStringLiteral("b"), QStringLiteral("Jeu Vidéo"), QStringLiteral("b.exe"));
    program(QStringLiteral("c"), QStringLiteral("JEU"), QStringLiteral("c.exe"));
    answerInventory();
    showScreen();
    startFlow();
    InstalledAppsPickerDialog* picker = openPicker(openDialog("importCollectorDialog"));
    ASSERT_NE(picker, nullptr);
    // The trailing space is part of the search, while case is ignored: "Mon Jeu" and "JEU" end
    // right where the space would have to be.
    picker->setQuery(QStringLiteral("jeu "));
    EXPECT_EQ(picker->shownIds(), QStringList{QStringLiteral("b")});
    // Spaces alone count as no search at all, so all three programs are back.
    picker->setQuery(QStringLiteral("   "));
    EXPECT_EQ(picker->shownIds().size(), 3);
    picker->setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(text(picker, "pickerMessage"), QStringLiteral("Aucune application trouvée"));
    // The click lets events run before it returns, so the picker may be gone by the next line; the
    // guarded pointer is null then.
    const QPointer<InstalledAppsPickerDialog> closing(picker);
    click(picker, "pickerCancel");
    VANTREL_EVENTUALLY(!closing || !closing->isVisible());
}

TEST_F(PickerTest, AFailedIconRunShowsTheErrorAndTheRefreshStaysAvailable) {
    program(QStringLiteral("a"), QStringLiteral("Jeu"), QStringLiteral("a.exe"));
    // Gives the program an icon to fetch, so that the icon script is run.
    inventory[0]["displayIcon"] = "C:\\Jeu\\a.exe,0";
    answerInventory();
    // Fails only the script whose text holds this assignment, and as a process that cannot start.
    // The inventory script still gets its answer.
    fake.on(
        [](const FakeProcessLauncher::Call& call) {
            return call.body().contains(QStringLiteral("$iconDir = "));
        },
        [](const FakeProcessLauncher::Call& call) -> ProcessResult {
            throw ProcessStartError(call.program, QStringLiteral("introuvable"));
        });
    showScreen();
    startFlow();
    InstalledAppsPickerDialog* picker = openPicker(openDialog("importCollectorDialog"));
    ASSERT_NE(picker, nullptr);
    // Awaited on its own: the end of loading() does not by itself show that the icon run has
    // failed.
    VANTREL_EVENTUALLY(picker->error().has_value());
    EXPECT_TRUE(
        text(picker, "pickerMessage")
            .startsWith(QStringLiteral("Impossible de lire la liste des applications installées : ")));
    EXPECT_TRUE(picker->findChild<QToolButton*>("pickerRefresh")->isEnabled());
}

// A refresh that no longer lists a ticked program drops its tick: it counted, kept "Ajouter" enabled,
// and confirming closed the picker with nothing, silently.
TEST_F(PickerTest, ARefreshDropsTheTicksOfProgramsThatWentAway) {
    program(QStringLiteral("k1"), QStringLiteral("Jeu"), QStringLiteral("Jeu.exe"));
    program(QStringLiteral("k2"), QStringLiteral("Outil"), QStringLiteral("Outil.exe"));
    answerInventory();
    showScreen();
    startFlow();
    InstalledAppsPickerDialog* picker = openPicker(openDialog("importCollectorDialog"));
    ASSERT_NE(picker, nullptr);
    picker->toggle(QStringLiteral("k1"));
    picker->toggle(QStringLiteral("k2"));
    EXPECT_EQ(text(picker, "pickerCount"), QStringLiteral("2 sélectionnée(s)"));

    // Index 1 is k2, since program() appends in the order of the calls.
    inventory.erase(inventory.begin() + 1);  // Outil was uninstalled meanwhile
    answerInventory();
    click(picker, "pickerRefresh");
    VANTREL_EVENTUALLY(!picker->loading());
    // k2 lost its tick along with its row, while k1 kept its own through the refresh.
    EXPECT_EQ(picker->selectedIds(), QSet<QString>{QStringLiteral("k1")});
    EXPECT_EQ(text(picker, "pickerCount"), QStringLiteral("1 sélectionnée(s)"));

    // Off and on again, so k1 is ticked when the list empties: the zero below then comes from the
    // refresh and not from the toggling.
    picker->toggle(QStringLiteral("k1"));
    picker->toggle(QStringLiteral("k1"));
    inventory = Json::array();
    answerInventory();
    click(picker, "pickerRefresh");
    VANTREL_EVENTUALLY(!picker->loading());
    EXPECT_EQ(text(picker, "pickerCount"), QStringLiteral("0 sélectionnée(s)"));
    // Without a tick there is nothing to confirm, so the button must be disabled and closing goes
    // through Cancel.
    EXPECT_FALSE(picker->findChild<QPushButton*>("pickerAdd")->isEnabled());
    const QPointer<InstalledAppsPickerDialog> closing(picker);
    click(picker, "pickerCancel");
    VANTREL_EVENTUALLY(!closing || !closing->isVisible());
}

// A search cut short by a folder too large to walk is said to be so, not "introuvable".
TEST(SkippedPrograms, TheMessageSaysWhichSearchesWereInterrupted) {
    // The second value counts the programs left out, the third those among them whose search was
    // cut short. With 2 and 0, not finding the executable is the only reason given.
    EXPECT_EQ(
        skippedProgramsMessage({{}, 2, 0}),
        QStringLiteral("2 application(s) ignorée(s) (exécutable introuvable) — ajoutez-les manuellement."));
    // Every skipped program was interrupted, 1 out of 1, so "introuvable" is not mentioned.
    EXPECT_EQ(
        skippedProgramsMessage({{}, 1, 1}),
        QStringLiteral("1 application(s) ignorée(s) (recherche interrompue : dossier trop volumineux) — "
                       "ajoutez-les manuellement."));
    // A mix names both reasons, with the total first and the interrupted share inside: 3 skipped,
    // of which 1 was cut short.
    EXPECT_EQ(
        skippedProgramsMessage({{}, 3, 1}),
        QStringLiteral("3 application(s) ignorée(s) (exécutable introuvable ; recherche interrompue pour "
                       "1 : dossier trop volumineux) — ajoutez-les manuellement."));
}

// Off Windows there is no inventory to read: the picker says so, never "no application".
TEST_F(PickerTest, OffWindowsThePickerSaysTheListCannotBeRead) {
    // Replaces the Windows answer given in SetUp(), before the screen is built; TearDown() lifts
    // this one in the same way.
    platform::overrideWindowsFacilitiesForTests(false);
    showScreen();
    startFlow();
    InstalledAppsPickerDialog* picker = openPicker(openDialog("importCollectorDialog"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(
        text(picker, "pickerMessage"),
        QStringLiteral("Impossible de lire la liste des applications installées : disponible uniquement "
                       "sous Windows"));
    EXPECT_FALSE(picker->findChild<QPushButton*>("pickerAdd")->isEnabled());
    // The message must come from the platform check itself, not from a script that was tried and
    // failed.
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace import_test
}  // namespace vantrel::testing
