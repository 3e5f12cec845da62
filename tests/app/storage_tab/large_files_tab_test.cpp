// Tab 8: the scan with its live counts, cancels and rescans, the minimum selector and its dialog, the
// folder chooser and the rows.
#include "app/widgets/palette.h"
#include "tests/app/storage_tab/storage_tab_fixture.h"

#include "app/common/display_path.h"
#include "tests/support/unit_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace large_files_tab_test {

// Exercises the large-file tab through its widgets, with scans answered by the fixture's fake
// storage. A click on the scan button leaves a HeldScan in storage.scans, and it stays pending
// until the test calls finish() or fail(); progress() can be called in between to feed the counts.
// Those calls only hand over data, so settle() has to run before the widgets are checked.
// Parameterised suites cover the ways a scan can end and the entries of the custom-size dialog.
// One suite replaces the fake scan with the real walk over a temporary folder.
const QList<LargeFileInfo> kFound = {{QStringLiteral("/home/ana/Vidéos/film.mkv"), 4LL << 30},
                                     {QStringLiteral("/home/ana/iso/debian.iso"), 700LL << 20}};

class LargeFilesTabTest : public StorageTabsTest {
protected:
    // Opens the tab before the test body runs, so a switch such as liveScan, which is read while
    // the module is built, cannot be set in time from a test of this class.
    void SetUp() override { openStorage(kLargeFilesTab); }
    // Needs a scan to have been started, since back() on an empty vector is undefined. The
    // reference stays valid when more scans are added, because the vector holds pointers.
    HeldScan& lastScan() { return *storage.scans.back(); }
    QString scanned() const { return text(QStringLiteral("largeFileScannedCount")); }
    QString found() const { return text(QStringLiteral("largeFileFoundCount")); }
};

TEST_F(LargeFilesTabTest, StartsInTheUserFolderWithNoResult) {
    EXPECT_EQ(module()->largeFileScanDir(), screen->userProfile());
    EXPECT_EQ(text(QStringLiteral("largeFileFolder")), screen->userProfile());
    // No scan ran: nothing is said about the folder's files yet.
    EXPECT_EQ(
        text(QStringLiteral("largeFileEmpty")),
        QStringLiteral("Choisissez un dossier et une taille minimale, puis lancez «\u00A0Scanner\u00A0»."));
    EXPECT_EQ(find(QStringLiteral("largeFileCancelButton")), nullptr);
}

TEST_F(LargeFilesTabTest, AScanShowsLiveCountsThenItsRowsLargestFirst) {
    click(QStringLiteral("largeFileScanButton"));
    ASSERT_EQ(storage.scans.size(), 1u);
    EXPECT_EQ(lastScan().folder, screen->userProfile());
    // Nothing touched the selector, so this is the default minimum, the same 500 as its first
    // entry.
    EXPECT_EQ(lastScan().minimumMb, 500);
    EXPECT_NE(find(QStringLiteral("largeFileCancelButton")), nullptr);
    EXPECT_EQ(scanned(), QStringLiteral("0 fichiers analysés"));

    // The first number is the entries scanned, the second the files found. The test calls the
    // callback the tab passed to the service, as a running walk would.
    lastScan().progress(1500, 2);
    settle();
    EXPECT_EQ(scanned(), QStringLiteral("1500 fichiers analysés"));
    EXPECT_EQ(found(), QStringLiteral("2 gros fichiers trouvés"));

    // The scan button does nothing while a scan runs.
    click(QStringLiteral("largeFileScanButton"));
    EXPECT_EQ(storage.scans.size(), 1u);

    // Opens the gate the fake's coroutine waits on; the rows can appear only once settle() has let
    // it resume.
    lastScan().finish(kFound);
    settle();
    const QList<QWidget*> rows = findAll(QStringLiteral("largeFileRow"));
    ASSERT_EQ(rows.size(), 2);
    // A row shows the file name, the full path and the size, in that order. Sizes count in powers
    // of 1024: 4 << 30 bytes reads as 4,00 Go.
    EXPECT_EQ(textsIn(rows[0]), (QStringList{QStringLiteral("film.mkv"),
                                             QStringLiteral("/home/ana/Vidéos/film.mkv"), nb("4,00_Go")}));
    EXPECT_EQ(find(QStringLiteral("largeFileCancelButton")), nullptr);

    click(rows[1]);
    EXPECT_EQ(storage.shown, QStringList{QStringLiteral("/home/ana/iso/debian.iso")});
}

// A click on a row always answers: the file manager's window may come late or behind, or not at all.
TEST_F(LargeFilesTabTest, AClickOnARowSaysWhatBecameOfIt) {
    openStorage(kLargeFilesTab);
    click(QStringLiteral("largeFileScanButton"));
    lastScan().finish(kFound);
    settle();
    QList<QWidget*> rows = findAll(QStringLiteral("largeFileRow"));
    ASSERT_EQ(rows.size(), 2);
    click(rows[0]);
    EXPECT_EQ(snack(), QStringLiteral("Ouverture de l'emplacement de film.mkv…"));

    // The fake returns this flag from showFileInFolder, so false stands for a file manager that
    // did not start. The click itself is still recorded.
    storage.fileManagerStarts = false;
    click(rows[1]);
    EXPECT_EQ(snack(), QStringLiteral("Impossible d'ouvrir l'emplacement de debian.iso : l'explorateur de "
                                      "fichiers n'a pas pu être lancé."));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

// Windows writes paths with "\\": the folder and the rows show them so, and opening a row still hands
// over the path the scan found.
TEST_F(LargeFilesTabTest, TheFolderAndTheRowsShowTheSystemsSeparators) {
    _setDisplaySeparatorForTests(QLatin1Char('\\'));
    // Restores the default separator from a destructor because a failing ASSERT returns from the
    // test at once and would skip a plain call at the end, leaving later tests with backslashes.
    struct Reset {
        ~Reset() { _setDisplaySeparatorForTests(std::nullopt); }
    } reset;
    storage.chosenFolder = QStringLiteral("C:/Jeux");  // as Qt's chooser hands it
    await(module()->_pickScanDirectory());
    settle();
    EXPECT_EQ(text(QStringLiteral("largeFileFolder")), QStringLiteral("C:\\Jeux"));
    click(QStringLiteral("largeFileScanButton"));
    // Mixes both separators, as a walk does that appends native names to the folder Qt gave. The
    // row must show backslashes throughout.
    lastScan().finish({{QStringLiteral("C:/Jeux\\Celeste\\Content.pak"), 4LL << 30}});
    settle();
    const QList<QWidget*> rows = findAll(QStringLiteral("largeFileRow"));
    ASSERT_EQ(rows.size(), 1);
    // value(1) is the path label. It gives an empty string when the row has fewer labels, so the
    // check fails instead of reading past the end.
    EXPECT_EQ(textsIn(rows[0]).value(1), QStringLiteral("C:\\Jeux\\Celeste\\Content.pak"));
    click(rows[0]);
    EXPECT_EQ(storage.shown, QStringList{QStringLiteral("C:/Jeux\\Celeste\\Content.pak")});
}

// How a scan that shows no row ended: found none at the minimum it used, stopped before its end, or could
// not walk the folder.
struct EmptyEndCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    const char* name;
    // Position in the minimum selector: 0 is 500 Mo and 2 is 2 Go.
    int selectorIndex;
    // True makes the fake throw instead of returning a result; the outcome below is then not used.
    bool fails;
    const char* text;
    BoostService::LargeFileScanOutcome outcome = BoostService::LargeFileScanOutcome::Complete;
};

// The fixture already derives from gtest's Test class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class LargeFilesEmptyEnd : public LargeFilesTabTest, public ::testing::WithParamInterface<EmptyEndCase> {};

TEST_P(LargeFilesEmptyEnd, SaysWhatTheScanFound) {
    auto* selector = qobject_cast<QComboBox*>(find(QStringLiteral("largeFileMinSelector")));
    ASSERT_NE(selector, nullptr);
    // setCurrentIndex() does not send activated(), which Qt keeps for a user's choice, so the
    // signal is emitted by hand. Both are needed to look like a real selection.
    selector->setCurrentIndex(GetParam().selectorIndex);
    emit selector->activated(GetParam().selectorIndex);
    settle();
    click(QStringLiteral("largeFileScanButton"));
    // A scan can go wrong in two ways: the task throws, or it returns normally with an outcome
    // that tells why the list is empty.
    if (GetParam().fails)
        lastScan().fail();
    else
        lastScan().finish({}, GetParam().outcome);
    settle();
    EXPECT_EQ(text(QStringLiteral("largeFileEmpty")), nb(GetParam().text));
}

// Failed and Unreadable expect the same sentence, one through an exception and the other through
// the outcome. NoneInGigabytes checks that the message uses the unit of the selector, 2 Go and not
// 2048 Mo. The count of 3 and the reason in PartlyRead come from the fake's waitFor().
INSTANTIATE_TEST_SUITE_P(
    All, LargeFilesEmptyEnd,
    ::testing::Values(
        EmptyEndCase{"NoneInMegabytes", 0, false, "Aucun fichier de 500_Mo ou plus dans ce dossier."},
        EmptyEndCase{"NoneInGigabytes", 2, false, "Aucun fichier de 2_Go ou plus dans ce dossier."},
        EmptyEndCase{"Failed", 0, true, "Scan impossible : le dossier n'a pas pu être parcouru."},
        EmptyEndCase{"Unreadable", 0, false, "Scan impossible : le dossier n'a pas pu être parcouru.",
                     BoostService::LargeFileScanOutcome::Unreadable},
        EmptyEndCase{
            "Interrupted", 0, false,
            "Recherche interrompue avant la fin : aucun fichier trouvé jusque-là, le dossier n'a pas "
            "été entièrement parcouru.",
            BoostService::LargeFileScanOutcome::Interrupted},
        EmptyEndCase{"Cancelled", 0, false, "Scan annulé avant d'avoir trouvé un fichier.",
                     BoostService::LargeFileScanOutcome::Cancelled},
        EmptyEndCase{
            "PartlyRead", 0, false,
            "Aucun fichier de 500_Mo ou plus dans les dossiers lus. 3 dossier(s) n'ont pas pu être lus "
            "(Accès refusé.).",
            BoostService::LargeFileScanOutcome::PartlyRead}),
    [](const auto& info) { return std::string(info.param.name); });

// A list from a scan that stopped before its end is what it had seen: the rows, and a line above them
// that says the list is incomplete. A whole scan's list has no such line.
struct PartialCase {
    const char* name;
    BoostService::LargeFileScanOutcome outcome;
    const char* notice;  // empty: none
};

class LargeFilesPartial : public LargeFilesTabTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(LargeFilesPartial, SaysTheListIsIncomplete) {
    click(QStringLiteral("largeFileScanButton"));
    lastScan().finish(kFound, GetParam().outcome);
    settle();
    // Checked before the notice, so it holds for each outcome, the complete one included.
    EXPECT_EQ(findAll(QStringLiteral("largeFileRow")).size(), 2) << "what was found is kept";
    QWidget* notice = find(QStringLiteral("largeFileIncomplete"));
    // Goes through std::string because comparing the two const char pointers would compare
    // addresses, not text.
    if (std::string(GetParam().notice).empty()) {
        EXPECT_EQ(notice, nullptr);
        return;
    }
    ASSERT_NE(notice, nullptr);
    // Compares the whole list of labels, so the notice must hold this one text and no other.
    EXPECT_EQ(labelTextsIn(notice), QStringList{QString::fromUtf8(GetParam().notice)});
    screen->grab().save(QStringLiteral("/tmp/large_files_") + QLatin1String(GetParam().name) +
                        QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LargeFilesPartial,
    ::testing::Values(
        PartialCase{"complete", BoostService::LargeFileScanOutcome::Complete, ""},
        PartialCase{"interrupted", BoostService::LargeFileScanOutcome::Interrupted,
                    "Recherche interrompue : liste incomplète, seuls les fichiers trouvés avant l'arrêt sont "
                    "affichés."},
        PartialCase{
            "cancelled", BoostService::LargeFileScanOutcome::Cancelled,
            "Scan annulé : liste incomplète, seuls les fichiers trouvés avant l'annulation sont affichés."},
        PartialCase{"partlyRead", BoostService::LargeFileScanOutcome::PartlyRead,
                    "Liste incomplète : 3 dossier(s) n'ont pas pu être lus (Accès refusé.)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LargeFilesTabTest, TheSelectorSpeaksFrenchUnits) {
    auto* selector = qobject_cast<QComboBox*>(find(QStringLiteral("largeFileMinSelector")));
    ASSERT_NE(selector, nullptr);
    QStringList items;
    for (int i = 0; i < selector->count(); ++i) items << selector->itemText(i);
    // The order matters beyond the wording: other tests pick entries by position, and the
    // fixture's chooseCustom() relies on the custom entry being at index 5.
    EXPECT_EQ(items, (QStringList{nb("≥ 500_Mo"), nb("≥ 1_Go"), nb("≥ 2_Go"), nb("≥ 5_Go"), nb("≥ 10_Go"),
                                  QStringLiteral("Personnalisé…")}));
}

TEST_F(LargeFilesTabTest, ATabSwitchDuringAScanKeepsItAndItsCounts) {
    click(QStringLiteral("largeFileScanButton"));
    lastScan().progress(2000, 1);
    await(screen->_selectTab(kDisksTab));
    // Arrives while the drives tab is shown, so the counts must be kept somewhere that does not
    // depend on the large-file view. Coming back must show 3000 and 4, not the 2000 and 1 seen
    // before leaving.
    lastScan().progress(3000, 4);
    settle();
    await(screen->_selectTab(kLargeFilesTab));
    settle();
    EXPECT_EQ(scanned(), QStringLiteral("3000 fichiers analysés"));
    EXPECT_EQ(found(), QStringLiteral("4 gros fichiers trouvés"));
    lastScan().finish(kFound);
    settle();
    EXPECT_EQ(findAll(QStringLiteral("largeFileRow")).size(), 2);
}

TEST_F(LargeFilesTabTest, AfterACancelTheScanButtonIsBackAndThePartialListArrivesLater) {
    click(QStringLiteral("largeFileScanButton"));
    click(QStringLiteral("largeFileCancelButton"));
    EXPECT_EQ(storage.cancels, 1);
    // The fake counts the cancel and then forwards it to the real cancelLargeFileScan(), which is
    // what marks the token.
    EXPECT_TRUE(lastScan().scan->cancelled());
    // The held scan has not returned yet: its gate is still closed. The tab must leave its
    // scanning state on the click, without waiting for the walk to end.
    EXPECT_FALSE(module()->largeFileScanning());
    EXPECT_EQ(find(QStringLiteral("largeFileCancelButton")), nullptr);
    // The cancelled scan now returns with one file. No newer scan has replaced it, so its list is
    // still accepted.
    lastScan().finish(kFound.mid(0, 1));
    settle();
    EXPECT_EQ(findAll(QStringLiteral("largeFileRow")).size(), 1);
}

TEST_F(LargeFilesTabTest, ACancelledScanReturningLateLeavesTheNewScanAlone) {
    click(QStringLiteral("largeFileScanButton"));
    click(QStringLiteral("largeFileCancelButton"));
    // Starts a second scan while the first is still held by the fake, so two tasks are pending at
    // once.
    click(QStringLiteral("largeFileScanButton"));
    ASSERT_EQ(storage.scans.size(), 2u);
    HeldScan& old = *storage.scans[0];
    HeldScan& fresh = *storage.scans[1];
    EXPECT_TRUE(old.scan->cancelled());
    EXPECT_FALSE(fresh.scan->cancelled()) << "a new scan has its own token";

    fresh.progress(100, 1);
    // The old scan reports and ends after the new one has reported. Its 9000 and its files must be
    // dropped, leaving the count at 100, the list empty and the new scan still running.
    old.progress(9000, 7);
    old.finish(kFound);
    settle();
    EXPECT_TRUE(module()->largeFileScanning());
    EXPECT_EQ(scanned(), QStringLiteral("100 fichiers analysés"));
    EXPECT_TRUE(module()->largeFiles().isEmpty());

    // Only the second file, so a list left over from the old scan, which had both, could not pass
    // the comparison below.
    fresh.finish(kFound.mid(1));
    settle();
    EXPECT_FALSE(module()->largeFileScanning());
    EXPECT_EQ(module()->largeFiles(), kFound.mid(1));
}

TEST_F(LargeFilesTabTest, ClosingTheScreenCancelsItsScan) {
    click(QStringLiteral("largeFileScanButton"));
    // Keeps its own share of the token, so it can still be read once the screen and its module are
    // gone.
    const std::shared_ptr<BoostService::LargeFileScan> scan = lastScan().scan;
    screen.reset();
    EXPECT_TRUE(scan->cancelled());
    lastScan().finish(kFound);  // the fake returns late; nothing is left to receive it
    settle();
}

TEST_F(LargeFilesTabTest, AChosenFolderIsScannedAndACancelledChooserChangesNothing) {
    // An empty optional is what the fake's chooser returns for a dialog closed without a choice.
    storage.chosenFolder = std::nullopt;
    click(QStringLiteral("largeFileFolderField"));
    // Each chooser call adds two entries, the title and the folder it starts in. Two entries
    // therefore mean one call, opened at the current scan folder.
    EXPECT_EQ(storage.chooserCalls,
              (QStringList{QStringLiteral("Choisir le dossier à analyser"), screen->userProfile()}));
    EXPECT_EQ(module()->largeFileScanDir(), screen->userProfile());

    storage.chosenFolder = QStringLiteral("/mnt/jeux");
    click(QStringLiteral("largeFileFolderField"));
    EXPECT_EQ(text(QStringLiteral("largeFileFolder")), QStringLiteral("/mnt/jeux"));
    click(QStringLiteral("largeFileScanButton"));
    // Choosing a folder does not scan it; the button does, and the scan must receive the new
    // folder.
    EXPECT_EQ(lastScan().folder, QStringLiteral("/mnt/jeux"));
}

TEST_F(LargeFilesTabTest, TheSelectorSetsTheMinimumAndShowsCustomValues) {
    auto* selector = qobject_cast<QComboBox*>(find(QStringLiteral("largeFileMinSelector")));
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->count(), 6);
    // The minimum follows the index carried by the signal: entry 2 is 2 Go, kept as 2 × 1024 =
    // 2048 megabytes.
    emit selector->activated(2);
    settle();
    EXPECT_EQ(module()->largeFileMinMb(), 2048);

    // 3000 matches no preset, so the selector has to fall back to its custom entry.
    module()->setLargeFileMinMb(3000);
    settle();
    // Looked up again because the view may have replaced the widget since; find() returns the one
    // now shown.
    selector = qobject_cast<QComboBox*>(find(QStringLiteral("largeFileMinSelector")));
    EXPECT_EQ(selector->currentText(), QStringLiteral("Personnalisé…"));
    chooseCustom();
    ASSERT_NE(sizeDialog(), nullptr);
    EXPECT_EQ(sizeDialog()->findChild<QLineEdit*>(QStringLiteral("largeFileSizeField"))->text(),
              QStringLiteral("3000"));
    EXPECT_EQ(sizeDialog()->findChild<QComboBox*>(QStringLiteral("largeFileSizeUnit"))->currentText(),
              QStringLiteral("Mo"));
    sizeDialog()->findChild<QPushButton*>(QStringLiteral("largeFileSizeCancel"))->click();
    settle();
    EXPECT_EQ(module()->largeFileMinMb(), 3000);
    // sizeDialog() searches by object name whether or not the dialog is visible, so null means
    // that it was deleted, not just hidden.
    EXPECT_EQ(sizeDialog(), nullptr);
}

// ---------------------------------------------------------------- the live walk

class LiveLargeFilesTab : public StorageTabsTest {};

TEST_F(LiveLargeFilesTab, ScansAChosenFolderForRealAndOpensAFilesFolder) {
    QTemporaryDir home;
    // Creates the parent folders, then sets the file's length with resize() without writing its
    // content, which makes large sizes quick to produce. It returns the full path for later
    // comparison.
    const auto put = [&home](const QString& relative, qint64 size) {
        const QString path = home.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // EXPECT and not ASSERT: ASSERT contains a bare return, which does not compile in a lambda
        // that returns a path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        return path;
    };
    // 900 and 600 megabytes are both above the default minimum of 500, while the 10-byte note is
    // below it.
    const QString film = put(QStringLiteral("Vidéos/film.mkv"), 900LL << 20);
    const QString iso = put(QStringLiteral("iso/debian.iso"), 600LL << 20);
    put(QStringLiteral("notes.txt"), 10);
    // Must come before openStorage(), whose module factory reads it to choose the services. This
    // is why the suite does not derive from LargeFilesTabTest.
    liveScan = true;
    openStorage(kLargeFilesTab);
    storage.chosenFolder = home.path();
    click(QStringLiteral("largeFileFolderField"));
    click(QStringLiteral("largeFileScanButton"));
    // No gate ends this scan: the real walk finishes in its own time, so the test polls until it
    // has.
    VANTREL_EVENTUALLY(!module()->largeFileScanning());
    // Folders count as well as files: three files and two subfolders make 5, without the chosen
    // folder itself.
    EXPECT_EQ(module()->largeFileScannedCount(), 5);
    EXPECT_EQ(module()->largeFileFoundCount(), 2);
    const QList<QWidget*> rows = findAll(QStringLiteral("largeFileRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->accessibleName(), film);
    click(rows[1]);
    EXPECT_EQ(storage.shown, QStringList{iso});
}

// ---------------------------------------------------------------- the custom size

struct PresetCase {
    const char* name;
    // In megabytes, the unit the module stores.
    int minimum;
    const char* text;
    const char* unit;
};

class SizePreset : public LargeFilesTabTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(SizePreset, OpensWithWholeGigabytesOrMegabytes) {
    module()->setLargeFileMinMb(GetParam().minimum);
    settle();
    chooseCustom();
    ASSERT_NE(sizeDialog(), nullptr);
    // The dialog shows Go only when the minimum is a multiple of 1024: 2048 opens as 2 Go, but
    // 1536 would be 1.5 Go and stays 1536 Mo.
    EXPECT_EQ(sizeDialog()->findChild<QLineEdit*>(QStringLiteral("largeFileSizeField"))->text(),
              QString::fromUtf8(GetParam().text));
    EXPECT_EQ(sizeDialog()->findChild<QComboBox*>(QStringLiteral("largeFileSizeUnit"))->currentText(),
              QString::fromUtf8(GetParam().unit));
    sizeDialog()->reject();
    settle();
}

INSTANTIATE_TEST_SUITE_P(Minimums, SizePreset,
                         ::testing::Values(PresetCase{"TwoGigabytes", 2048, "2", "Go"},
                                           PresetCase{"NotWhole", 1536, "1536", "Mo"},
                                           PresetCase{"Custom", 3000, "3000", "Mo"},
                                           PresetCase{"Small", 500, "500", "Mo"},
                                           PresetCase{"Largest", 10240, "10", "Go"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EntryCase {
    const char* name;
    const char* text;
    const char* unit;
    int minimum;  // 0: "Valeur invalide", the minimum stays 500
};

class CustomSize : public LargeFilesTabTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CustomSize, ValidatesRoundsAndLimits) {
    chooseCustom();
    // The unit is chosen by its text, so it must match an entry of the unit list, Go or Mo.
    answerDialog(QString::fromUtf8(GetParam().text), QString::fromUtf8(GetParam().unit));
    const int expected = GetParam().minimum ? GetParam().minimum : 500;
    EXPECT_EQ(module()->largeFileMinMb(), expected);
    // Compares two booleans: the message must appear for a refused entry and must not appear for
    // an accepted one. The snack's text is printed if they differ.
    EXPECT_EQ(snack() == QStringLiteral("Valeur invalide"), GetParam().minimum == 0) << snack().toStdString();
    // The dialog closes after a refused entry too.
    EXPECT_EQ(sizeDialog(), nullptr);
}

// A comma and a point both work: 1,5 Go gives 1.5 × 1024 = 1536. Zero is refused but 0.2 is
// accepted and raised to 1, so the test for a positive value looks at the entry before rounding.
// 20 Go would be 20480 and is limited to 10240. 1e30 must be limited before it becomes an int,
// which could not hold it, while infinity is refused and not limited.
INSTANTIATE_TEST_SUITE_P(
    Entries, CustomSize,
    ::testing::Values(EntryCase{"CommaGigabytes", "1,5", "Go", 1536},
                      EntryCase{"Spaces", " 1.5 ", "Go", 1536}, EntryCase{"Zero", "0", "Mo", 0},
                      EntryCase{"NotANumber", "abc", "Mo", 0}, EntryCase{"Negative", "-3", "Go", 0},
                      EntryCase{"Empty", "", "Mo", 0}, EntryCase{"Infinite", "inf", "Mo", 0},
                      EntryCase{"AboveTheLargest", "20", "Go", 10240},
                      EntryCase{"RoundsToZeroRaisedToOne", "0.2", "Mo", 1},
                      EntryCase{"HalfAwayFromZero", "2.5", "Mo", 3}, EntryCase{"Huge", "1e30", "Go", 10240}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace large_files_tab_test
}  // namespace vantrel::testing
