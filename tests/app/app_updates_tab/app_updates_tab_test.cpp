// Tab 27: the first listing, winget missing, failed listings, the selection and its buttons, the
// install run with its progress view, and what a tab switch or a closed screen does to a run.
#include "app/platform/windows_facilities.h"
#include "tests/app/app_updates_tab/app_updates_tab_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_process_launcher.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace app_updates_tab_test {

// The colour a label's text is drawn in.
QColor colourOf(QWidget* widget) {
    // qobject_cast answers null for a missing widget as well as for one that is no label, so both
    // give an invalid QColor. Compared with a valid colour, that fails the expectation instead of
    // crashing the test.
    auto* label = qobject_cast<QLabel*>(widget);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

// The order matters: tests read entries by index, and rows, install queue and results are all
// expected in this order. Notepad++ has no current version on purpose, to exercise the placeholder
// shown for an unknown one.
const QList<AppUpdateInfo> kThree = {updateOf("Mozilla Firefox", "Mozilla.Firefox", "120.0", "121.0"),
                                     updateOf("Notepad++", "Notepad++.Notepad++", "", "8.6"),
                                     updateOf("Git", "Git.Git", "2.42.0", "2.43.0")};

TEST_F(AppUpdatesTabTest, WithoutWingetTheTabSaysSoAndOffersNothing) {
    // On Windows, where PowerShell answered that there is no winget.exe.
    platform::overrideWindowsFacilitiesForTests(true);
    // Set before the tab opens, because opening it already starts the availability check.
    updates.available = false;
    openUpdates();
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
    const QString missing = QStringLiteral(
        "Le gestionnaire de paquets de Windows (winget) est introuvable sur ce PC (aucune commande "
        "winget.exe) : "
        "les mises à jour des applications ne peuvent pas être recherchées.");
    // Said once, in the list's place.
    EXPECT_EQ(find(QStringLiteral("appUpdatesStatus")), nullptr);
    EXPECT_EQ(text(QStringLiteral("appUpdatesEmpty")), missing);
    // The answer that winget is absent ends the check there, so no listing is ever asked for.
    EXPECT_EQ(updates.listingCalls, 0);
    // Checking stays possible so that a user who installs winget meanwhile can look again without
    // reopening the screen.
    EXPECT_TRUE(enabled(QStringLiteral("appUpdatesCheckButton")));
    EXPECT_FALSE(enabled(QStringLiteral("appUpdatesToggleButton")));
    EXPECT_FALSE(enabled(QStringLiteral("appUpdatesInstallButton")));
}

// Off Windows the real services find no winget, without starting anything.
TEST_F(AppUpdatesTabTest, OnThisSystemTheRealServicesShowWingetMissing) {
    // Stands in for process starts while the real services run; the test ends by requiring that it
    // recorded no call.
    FakeProcessLauncher launcher;
    // The real module factories have to be in place before open(), which builds the screen from
    // them.
    tabModules = {boosttabs::makeOverviewModule, boosttabs::makeAppUpdatesModule};
    open();
    screen->resize(1100, 720);
    screen->show();
    showUpdates();
    // The wording says winget was not looked for, which is a different statement from the
    // "introuvable" message given after a real search.
    EXPECT_EQ(text(QStringLiteral("appUpdatesEmpty")),
              QStringLiteral("Le gestionnaire de paquets de Windows (winget) n'a pas été recherché : "
                             "disponible uniquement sous Windows."));
    EXPECT_TRUE(launcher.calls().empty());
}

// Where Windows runs, the real services: a listing winget ended with an error, or whose answer holds no
// table, is a failed check on the screen, never "everything is up to date".
TEST_F(AppUpdatesTabTest, TheRealServicesShowAFailedListingAsAFailure) {
    // Makes the services take their Windows path on whatever system the test runs on; without it
    // they would stop at the "uniquement sous Windows" message.
    platform::overrideWindowsFacilitiesForTests(true);
    FakeProcessLauncher launcher;
    // Replies are chosen by a fragment of the script. This one answers the availability probe with
    // a yes, so that the check goes on to the listing below.
    launcher.onScript(QStringLiteral("Get-Command winget.exe -ErrorAction SilentlyContinue; if"),
                      QByteArray("YES\r\n"));
    // The output has an error line and no table, followed by the marker line carrying winget's
    // exit code. The number after the marker is the one the message on screen must repeat.
    launcher.onScript(QStringLiteral("upgrade --accept-source-agreements"),
                      QByteArray("Failed when searching source: winget\r\n__WINGET_EXIT__:-1978335217\r\n"));
    tabModules = {boosttabs::makeOverviewModule, boosttabs::makeAppUpdatesModule};
    open();
    screen->resize(1100, 720);
    screen->show();
    showUpdates();
    // The real services answer in their own time, so the text is polled until it matches rather
    // than read once.
    VANTREL_EVENTUALLY_EQ(text(QStringLiteral("appUpdatesEmpty")),
                          QStringLiteral("La vérification des mises à jour a échoué : winget s'est terminé "
                                         "avec le code -1978335217. Réessayez avec «\u00A0Vérifier\u00A0»."));
    // Put back only once the wait is over, so that the override covers the whole check and does
    // not leak into later tests.
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
}

// Where PowerShell cannot start (Wine has none), the check says so, with the start's cause and no retry.
TEST_F(AppUpdatesTabTest, TheRealServicesNameAPowerShellThatCouldNotStart) {
    platform::overrideWindowsFacilitiesForTests(true);
    FakeProcessLauncher launcher;
    // The start itself fails here, so there is neither output nor an exit code to report; the
    // cause of the failed start is all the message can name.
    launcher.failToStart(QStringLiteral("powershell"));
    tabModules = {boosttabs::makeOverviewModule, boosttabs::makeAppUpdatesModule};
    open();
    showUpdates();
    VANTREL_EVENTUALLY_EQ(text(QStringLiteral("appUpdatesEmpty")),
                          QStringLiteral("La vérification des mises à jour a échoué : PowerShell n'a pas pu "
                                         "être lancé (le programme est introuvable)."));
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
}

TEST_F(AppUpdatesTabTest, TheFirstOpeningListsOnceAndShowsTheRows) {
    updates.offered = kThree;
    // Keeps the listing pending at its gate, which lets the loading state be examined before any
    // row exists.
    updates.holdListing = true;
    openUpdates();
    EXPECT_EQ(text(QStringLiteral("appUpdatesStatus")), QStringLiteral("Recherche des mises à jour..."));
    auto* loader = qobject_cast<boostview::Loader*>(find(QStringLiteral("appUpdatesLoader")));
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->message(), QStringLiteral("Vérification des mises à jour..."));
    // Both buttons are off while a listing is under way, so a second check cannot be started over
    // the first and there is no half-known list to select from.
    EXPECT_FALSE(enabled(QStringLiteral("appUpdatesCheckButton")));
    EXPECT_FALSE(enabled(QStringLiteral("appUpdatesToggleButton")));

    // Lets the held listing answer; settle() then gives the screen time to take the result in.
    updates.listingGate.open();
    settle();
    EXPECT_EQ(text(QStringLiteral("appUpdatesStatus")), QStringLiteral("3 mise(s) à jour disponible(s)."));
    EXPECT_EQ(rowIds(), (QStringList{QStringLiteral("Mozilla.Firefox"), QStringLiteral("Notepad++.Notepad++"),
                                     QStringLiteral("Git.Git")}));
    EXPECT_EQ(rowData(QStringLiteral("Mozilla.Firefox"), boosttabs::AppUpdateRows::NameRole).toString(),
              QStringLiteral("Mozilla Firefox"));
    EXPECT_EQ(
        rowData(QStringLiteral("Mozilla.Firefox"), boosttabs::AppUpdateRows::CurrentVersionRole).toString(),
        QStringLiteral("120.0"));
    // An empty current version is shown as a dash, so the row does not look as if its version had
    // been lost.
    EXPECT_EQ(rowData(QStringLiteral("Notepad++.Notepad++"), boosttabs::AppUpdateRows::CurrentVersionRole)
                  .toString(),
              QStringLiteral("—"));
    EXPECT_EQ(rowData(QStringLiteral("Git.Git"), boosttabs::AppUpdateRows::AvailableVersionRole).toString(),
              QStringLiteral("2.43.0"));
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesInstallButton")), QStringLiteral("Installer (0)"));
    // A fresh listing selects nothing, and a count of zero keeps the install button off.
    EXPECT_FALSE(enabled(QStringLiteral("appUpdatesInstallButton")));

    // Coming back to the tab shows the same list without asking winget again.
    await(screen->_selectTab(kOverviewTab));
    showUpdates();
    // Still the single call of the first opening: the rows outlive the tab's view.
    EXPECT_EQ(updates.listingCalls, 1);
    EXPECT_EQ(rowIds().size(), 3);
}

// Nothing is put in the offers, so the listing succeeds with an empty list. That must read
// differently from a failed check, in its words and in its colour.
TEST_F(AppUpdatesTabTest, NoUpgradeSaysEverythingIsUpToDate) {
    openUpdates();
    const QString upToDate = QStringLiteral("Toutes les applications sont à jour.");
    EXPECT_EQ(find(QStringLiteral("appUpdatesStatus")), nullptr);
    EXPECT_EQ(text(QStringLiteral("appUpdatesEmpty")), upToDate);
    EXPECT_EQ(colourOf(find(QStringLiteral("appUpdatesEmpty"))), QColor(palette::kDimText));
    // With no rows there is nothing to find pictures for, so the icon lookup is skipped.
    EXPECT_TRUE(updates.iconCalls.isEmpty());
}

// Goes through three checks in a row: a listing that fails, a retry that succeeds, then an
// availability check that fails while rows are on screen.
TEST_F(AppUpdatesTabTest, AFailedListingEndsTheLoadingAndCanBeRetried) {
    updates.offered = kThree;
    updates.listingFails = true;
    openUpdates();
    const QString failed =
        QStringLiteral("La vérification des mises à jour a échoué. Réessayez avec «\u00A0Vérifier\u00A0».");
    EXPECT_EQ(find(QStringLiteral("appUpdatesStatus")), nullptr);
    EXPECT_EQ(text(QStringLiteral("appUpdatesEmpty")), failed);
    // Drawn as the failure it is, not in the grey of a neutral note.
    EXPECT_EQ(colourOf(find(QStringLiteral("appUpdatesEmpty"))), QColor(palette::kErrorText));
    EXPECT_EQ(find(QStringLiteral("appUpdatesLoader")), nullptr);
    // An assertion rather than an expectation, since the retry below depends on this button.
    ASSERT_TRUE(enabled(QStringLiteral("appUpdatesCheckButton")));

    updates.listingFails = false;
    click(QStringLiteral("appUpdatesCheckButton"));
    // The failed listing counts as the first call, the retry as the second.
    EXPECT_EQ(updates.listingCalls, 2);
    EXPECT_EQ(rowIds().size(), 3);

    // A failing availability check ends the same way.
    updates.availabilityFails = true;
    click(QStringLiteral("appUpdatesCheckButton"));
    EXPECT_EQ(text(QStringLiteral("appUpdatesEmpty")), failed);
    EXPECT_EQ(colourOf(find(QStringLiteral("appUpdatesEmpty"))), QColor(palette::kErrorText));
    // The three rows of the successful retry are gone: a failed check does not leave an older list
    // up for installing.
    EXPECT_TRUE(rowIds().isEmpty());
}

TEST_F(AppUpdatesTabTest, RowsAndTheToggleSelectAndARelistingKeepsOnlyOfferedIds) {
    updates.offered = kThree;
    openUpdates();
    // A click on a row flips it: the first selects Git, the second further down takes it out
    // again.
    clickRow(QStringLiteral("Git.Git"));
    EXPECT_TRUE(rowSelected(QStringLiteral("Git.Git")));
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesInstallButton")), QStringLiteral("Installer (1)"));
    // The toggle offers to clear only when every row is selected. With one of three it still
    // offers to select all.
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesToggleButton")), QStringLiteral("Tout sélectionner"));
    clickRow(QStringLiteral("Git.Git"));
    EXPECT_FALSE(rowSelected(QStringLiteral("Git.Git")));

    click(QStringLiteral("appUpdatesToggleButton"));
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesToggleButton")), QStringLiteral("Tout retirer"));
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesInstallButton")), QStringLiteral("Installer (3)"));
    EXPECT_TRUE(enabled(QStringLiteral("appUpdatesInstallButton")));

    // Firefox was updated meanwhile: the two others stay selected.
    updates.offered = {kThree[1], kThree[2], updateOf("VLC", "VideoLAN.VLC")};
    click(QStringLiteral("appUpdatesCheckButton"));
    // The new selection is what was selected before and is still offered: Firefox, Notepad++ and
    // Git against Notepad++, Git and VLC leaves two. VLC is new and starts unselected.
    EXPECT_EQ(module()->selectedAppUpdateIds(),
              (QSet<QString>{QStringLiteral("Notepad++.Notepad++"), QStringLiteral("Git.Git")}));
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesInstallButton")), QStringLiteral("Installer (2)"));
    // Two of three selected is a partial selection again, so the label goes back from clearing to
    // selecting all.
    EXPECT_EQ(buttonLabel(QStringLiteral("appUpdatesToggleButton")), QStringLiteral("Tout sélectionner"));
    EXPECT_FALSE(rowSelected(QStringLiteral("VideoLAN.VLC")));
    EXPECT_TRUE(rowSelected(QStringLiteral("Git.Git")));

    // From the partial selection the first press selects all three rows and the second clears
    // them; a single press would not empty it.
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesToggleButton"));
    EXPECT_TRUE(module()->selectedAppUpdateIds().isEmpty());
}

TEST_F(AppUpdatesTabTest, AnInstallRunShowsItsProgressThenListsAgain) {
    updates.offered = kThree;
    // Every install now waits at the gate, so each opening of it moves the run on by exactly one
    // application.
    updates.holdInstalls = true;
    // Only Notepad++ is told to fail; the applications without an entry here install successfully.
    updates.installResults = {{QStringLiteral("Notepad++.Notepad++"), false}};
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));

    ASSERT_NE(find(QStringLiteral("appUpdatesProgress")), nullptr);
    // The progress view takes the list's place during a run, so the selection cannot be changed
    // under it.
    EXPECT_EQ(find(QStringLiteral("appUpdatesList")), nullptr);
    QWidget* header = find(QStringLiteral("appUpdatesProgressHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(textsOf(header).contains(QStringLiteral("Installation en cours")));
    EXPECT_TRUE(textsOf(header).contains(QStringLiteral("0 / 3 mise(s) à jour installée(s)")));
    EXPECT_EQ(text(QStringLiteral("appUpdatesProgressPercent")), QStringLiteral("0%"));
    // Installs run one after the other: the first is running while the rest wait their turn.
    EXPECT_EQ(queueStates(), (QStringList{QStringLiteral("Mozilla.Firefox:running"),
                                          QStringLiteral("Notepad++.Notepad++:waiting"),
                                          QStringLiteral("Git.Git:waiting")}));
    EXPECT_EQ(queueNotes(), QStringList{QStringLiteral("Installation en cours...")});

    updates.installGate.open();
    settle();
    // One of three is 33.3 percent, shown as 33.
    EXPECT_EQ(text(QStringLiteral("appUpdatesProgressPercent")), QStringLiteral("33%"));
    EXPECT_TRUE(textsOf(find(QStringLiteral("appUpdatesProgressHeader")))
                    .contains(QStringLiteral("1 / 3 mise(s) à jour installée(s)")));
    EXPECT_EQ(queueStates(), (QStringList{QStringLiteral("Mozilla.Firefox:installed"),
                                          QStringLiteral("Notepad++.Notepad++:running"),
                                          QStringLiteral("Git.Git:waiting")}));
    auto* bar = qobject_cast<boostview::ThinBar*>(find(QStringLiteral("appUpdatesProgressBar")));
    ASSERT_NE(bar, nullptr);
    // The bar gets the exact fraction, not the rounded percentage of the label. A bar without a
    // value falls back to -1 and so fails the comparison.
    EXPECT_NEAR(bar->value().value_or(-1), 1.0 / 3.0, 1e-9);

    updates.installGate.open();
    settle();
    // A failed install is marked in the queue and the run goes on to Git.
    EXPECT_EQ(queueStates()[1], QStringLiteral("Notepad++.Notepad++:failed"));
    // Changed before the last install is released, because the end of the run lists again at once.
    // Only the application that failed is then still offered.
    updates.offered = {kThree[1]};
    updates.installGate.open();
    settle();

    EXPECT_EQ(updates.installed,
              (QStringList{QStringLiteral("Mozilla.Firefox"), QStringLiteral("Notepad++.Notepad++"),
                           QStringLiteral("Git.Git")}));
    EXPECT_EQ(find(QStringLiteral("appUpdatesProgress")), nullptr);
    // The message gives the display name of the application, not its winget id.
    EXPECT_EQ(snack(), QStringLiteral("Échec : Notepad++"));
    // One listing from opening the tab and one from the end of the run.
    EXPECT_EQ(updates.listingCalls, 2);
    EXPECT_EQ(rowIds(), QStringList{QStringLiteral("Notepad++.Notepad++")});
    // Notepad++ is still offered, and a relisting by itself keeps offered ids selected, so it is
    // the run that clears the selection.
    EXPECT_TRUE(module()->selectedAppUpdateIds().isEmpty());
    // The index ends one past the last of the three entries, at the length of the queue.
    EXPECT_EQ(module()->appUpdateCurrentIndex(), 3);
}

// One of eight is 12.5 percent, a half that must round up. Truncating or rounding halves to even
// would both show 12.
TEST_F(AppUpdatesTabTest, OneOfEightDoneIsThirteenPercent) {
    for (int i = 0; i < 8; ++i) {
        // The names are all the same but the ids must differ, since selection and rows go by id.
        const QByteArray id = "Vendor.App" + QByteArray::number(i);
        updates.offered << updateOf("App", id.constData());
    }
    updates.holdInstalls = true;
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));
    updates.installGate.open();
    settle();
    EXPECT_EQ(text(QStringLiteral("appUpdatesProgressPercent")), QStringLiteral("13%"));
}

TEST_F(AppUpdatesTabTest, FailuresAndErrorsAreRecordedAndOnlyTheFirstThreeNamed) {
    updates.offered = {updateOf("Alpha", "A.A"), updateOf("Bravo", "B.B"), updateOf("Charlie", "C.C"),
                       updateOf("Delta", "D.D"), updateOf("Echo", "E.E")};
    updates.installResults = {
        {QStringLiteral("A.A"), false}, {QStringLiteral("C.C"), false}, {QStringLiteral("E.E"), false}};
    // Bravo's install raises instead of answering false, so both kinds of failure occur in one
    // run.
    updates.throwing = {QStringLiteral("B.B")};
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));
    settle();
    // The call that raised counts as failed and the run went on to the end.
    EXPECT_EQ(updates.installed.size(), 5);
    // One entry for each application in queue order: A, C and E answered false, B raised, and only
    // D succeeded.
    EXPECT_EQ(module()->appUpdateResults(), (QList<std::optional<bool>>{false, false, false, true, false}));
    // Four applications failed, but the message stops after three names, so Echo is left out
    // although its result is recorded as false.
    EXPECT_EQ(snack(), QStringLiteral("Échec : Alpha, Bravo, Charlie"));
    EXPECT_EQ(find(QStringLiteral("appUpdatesProgress")), nullptr);
}

TEST_F(AppUpdatesTabTest, ATabSwitchDuringARunKeepsItsProgress) {
    updates.offered = kThree;
    updates.holdInstalls = true;
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));
    // Leaves the tab while the first install is held, so that install finishes with its view away.
    await(screen->_selectTab(kOverviewTab));
    updates.installGate.open();
    settle();
    showUpdates();
    ASSERT_NE(find(QStringLiteral("appUpdatesProgress")), nullptr);
    EXPECT_EQ(queueStates(), (QStringList{QStringLiteral("Mozilla.Firefox:installed"),
                                          QStringLiteral("Notepad++.Notepad++:running"),
                                          QStringLiteral("Git.Git:waiting")}));
    // Coming back during a run shows the progress as it stands and does not list again.
    EXPECT_EQ(updates.listingCalls, 1);
    // Lifted before the gate opens: Notepad++ is released by the gate and Git then runs without
    // stopping at it.
    updates.holdInstalls = false;
    updates.installGate.open();
    settle();
    EXPECT_EQ(find(QStringLiteral("appUpdatesProgress")), nullptr);
}

TEST_F(AppUpdatesTabTest, ClosingTheScreenDuringARunEndsItQuietly) {
    updates.offered = kThree;
    updates.holdInstalls = true;
    // The held install is made to fail so that the run would have something to announce, were it
    // still reporting after the close.
    updates.installResults = {{QStringLiteral("Mozilla.Firefox"), false}};
    openUpdates();
    click(QStringLiteral("appUpdatesToggleButton"));
    click(QStringLiteral("appUpdatesInstallButton"));
    // Destroys the screen while the first install is still pending; its answer arrives only after
    // the gate opens below.
    screen.reset();
    updates.installGate.open();
    settle();
    // The install already begun is let finish, but the two others of the queue are never started.
    EXPECT_EQ(updates.installed, QStringList{QStringLiteral("Mozilla.Firefox")});
    EXPECT_EQ(updates.listingCalls, 1);
    // The screen is gone, so the fixture's lookups have nothing to search. Every remaining window
    // is scanned for a visible message instead.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QLabel* label : top->findChildren<QLabel*>(QStringLiteral("boostSnack")))
            EXPECT_TRUE(label->text().isEmpty() || label->isHidden()) << label->text().toStdString();
    }
}

TEST_F(AppUpdatesTabTest, RowsShowTheirPictureOrTheirLetterAndPicturesAreReadOnce) {
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("firefox.png"));
    // Wider than high on purpose, to show that the picture is fitted into its square and not
    // stretched or cropped.
    QImage image(48, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString garbage = dir.filePath(QStringLiteral("git.png"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    updates.offered = kThree;
    // One picture that can be read, one path with no file behind it and one file that is no image.
    // The last two must both fall back to the letter tile.
    updates.icons = {{QStringLiteral("Mozilla.Firefox"), picture},
                     {QStringLiteral("Notepad++.Notepad++"), dir.filePath(QStringLiteral("missing.png"))},
                     {QStringLiteral("Git.Git"), garbage}};
    openUpdates();
    // The whole list is looked up in one call, not one call for each row.
    ASSERT_EQ(updates.iconCalls.size(), 1);
    EXPECT_EQ(updates.iconCalls[0], kThree);
    const auto kind = [this](const char* id) {
        return rowData(QString::fromUtf8(id), boosttabs::AppUpdateRows::IconKindRole).toString();
    };
    EXPECT_EQ(kind("Mozilla.Firefox"), QStringLiteral("picture"));
    EXPECT_EQ(kind("Notepad++.Notepad++"), QStringLiteral("letter:N"));
    EXPECT_EQ(kind("Git.Git"), QStringLiteral("letter:G"));
    const QPixmap shown =
        rowData(QStringLiteral("Mozilla.Firefox"), boosttabs::AppUpdateRows::IconRole).value<QPixmap>();
    // Measured in logical pixels, so the check holds on screens with any scale factor.
    EXPECT_EQ(shown.deviceIndependentSize().toSize(), QSize(36, 36));
    // Drawn whole: the wide picture leaves the top and bottom of the square empty.
    const QImage pixels = shown.toImage();
    // Fitted into 36 by 36, the 48 by 32 picture becomes 36 by 24 and leaves 6 empty rows above
    // and below. Row 1 is therefore transparent, while the centre is painted.
    EXPECT_EQ(qAlpha(pixels.pixel(pixels.width() / 2, 1)), 0);
    EXPECT_NE(qAlpha(pixels.pixel(pixels.width() / 2, pixels.height() / 2)), 0);

    // The picture was decoded once: the file gone, coming back still shows it.
    ASSERT_TRUE(QFile::remove(picture));
    await(screen->_selectTab(kOverviewTab));
    showUpdates();
    EXPECT_EQ(kind("Mozilla.Firefox"), QStringLiteral("picture"));
}

TEST_F(AppUpdatesTabTest, AFailedIconLookupLeavesTheLetterTiles) {
    updates.offered = kThree;
    updates.iconsFail = true;
    openUpdates();
    for (const QString& id : rowIds())
        EXPECT_TRUE(rowData(id, boosttabs::AppUpdateRows::IconKindRole)
                        .toString()
                        .startsWith(QLatin1String("letter:")));
    // Icons are an extra: losing them does not turn a good listing into a failed check.
    EXPECT_EQ(text(QStringLiteral("appUpdatesStatus")), QStringLiteral("3 mise(s) à jour disponible(s)."));
}

TEST(UpdateLetterTile, IsTheFirstCharacterUpperCasedOrAQuestionMark) {
    // Upper-casing has to handle accented letters, not just plain ASCII.
    EXPECT_EQ(boosttabs::UpdateIconCache::initialOf(QStringLiteral("éditeur")), QStringLiteral("É"));
    EXPECT_EQ(boosttabs::UpdateIconCache::initialOf(QString()), QStringLiteral("?"));
    // The first character takes four bytes in UTF-8 and two QChars in a QString. Taking a single
    // QChar would cut the pair in half; a size of 2 shows that it is kept whole and the x left
    // out.
    EXPECT_EQ(boosttabs::UpdateIconCache::initialOf(QString::fromUtf8("\xF0\x9D\x90\x80x")).size(), 2);
}

}  // namespace app_updates_tab_test
}  // namespace vantrel::testing
