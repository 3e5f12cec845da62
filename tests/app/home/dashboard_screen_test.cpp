/*
 * Exercises the home screen of a Qt desktop app with GoogleTest: grouping, search, drag and drop,
 * selection, dialogs, launching, the tutorial, and what the first run does after a restart. A
 * typical test seeds stored entries and the state a start depends on, calls showScreen, acts
 * through real widgets or the screen's own coroutines, then compares visible text and stored data.
 * Seeding comes first because the screen reads much of it while it is built or starting. Sections
 * and stored order are flattened to short strings, so one comparison covers grouping, order and
 * membership. A blocking dialog is answered by a timer queued before the call that opens it.
 */
#include "app/screens/dashboard/dashboard_screen.h"

#include "app/screens/dashboard/library_grid.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/search_bar.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/snack_queue.h"
#include "tests/app/home/home_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/layout_checks.h"
#include "tests/support/snack_recorder.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

namespace vantrel {
namespace {

using testing::EntrySpec;
using testing::HomeFixture;
using Sections = QList<DashboardScreen::SectionView>;

// Flattens sections into one comparable line, with "-" standing for the section without a
// category. A section with no entries keeps its name and colon: "-:a | Jeux:" means one
// uncategorised entry and an empty Jeux section.
QString sectionsText(const Sections& sections) {
    QStringList out;
    for (const auto& s : sections)
        out << s.category.value_or(QStringLiteral("-")) + QLatin1Char(':') + s.ids.join(',');
    return out.join(QStringLiteral(" | "));
}

// One row of input and expected output. In the rows below, spacing is 12 times the scale, and the
// tile width is what remains after the gaps, divided by the columns.
struct GridMetricsCase {
    double scale, width;
    int columns;
    double tileWidth, spacing;
};

class GridMetricsTest : public ::testing::TestWithParam<GridMetricsCase> {};

TEST_P(GridMetricsTest, ColumnsAndTileWidthFollowTheIconScale) {
    const auto& c = GetParam();
    const auto m = DashboardScreen::gridMetrics(c.scale, c.width);
    EXPECT_EQ(m.columns, c.columns);
    // For scale 1.0 and width 700, four columns leave three gaps of 12, so (700 - 36) / 4 = 166.
    // The comparison tolerates rounding in the last few bits of a double.
    EXPECT_DOUBLE_EQ(m.tileWidth, c.tileWidth);
    EXPECT_DOUBLE_EQ(m.spacing, c.spacing);
}

// The bounds are worked out the same way: at 0.75, (1000 - 7 * 9) / 8 = 117.125, which is below
// the 120 minimum. At 1.5, two columns give (300 - 18) / 2 = 141. At width 2000, eight columns
// give (2000 - 84) / 8 = 239.5.
INSTANTIATE_TEST_SUITE_P(Scales, GridMetricsTest,
                         ::testing::Values(GridMetricsCase{0.75, 1000, 8, 120, 9},  // 117.125 raised to 120
                                           GridMetricsCase{1.5, 300, 2, 141, 18},  // one column raised to two
                                           GridMetricsCase{1.0, 2000, 8, 239.5, 12},  // at most eight
                                           GridMetricsCase{1.0, 700, 4, 166, 12}));

// Adds gesture and lookup helpers to the home fixture. They look widgets up by object name at the
// moment of the call, so they still work after the screen has been rebuilt.
class DashboardTest : public HomeFixture {
protected:
    // A missing label comes back as a marker text holding its name. The comparison then fails with
    // a readable message instead of dereferencing null.
    QString labelText(const char* name) {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
    }
    // Sends key presses to the search field, which add to what it already holds: "doc" followed by
    // "zzz" searches for "doczzz". The assertion leaves this helper alone, so the calling test
    // carries on after a failure here.
    void type(const QString& text) {
        auto* field = find<QLineEdit>("searchInput");
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, text);
        settle();
    }
    // Builds the payload of a tile drag: the entry id as UTF-8 under the app's own MIME type. The
    // caller owns it and must keep it alive while events point to it.
    static std::unique_ptr<QMimeData> idMime(const QString& id) {
        auto m = std::make_unique<QMimeData>();
        m->setData(QString::fromLatin1(kAppIdMimeType), id.toUtf8());
        return m;
    }
    // Drops an entry on a widget the way a drag ends: enter, then drop.
    bool dropOn(QWidget* target, const QString& id) {
        // Both events hold a bare pointer to this data, so it has to live until the drop has been
        // delivered.
        auto mime = idMime(id);
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        // A refused enter ends the gesture, as it does in a real drag, and no drop is sent. Tests
        // use the false result to assert that a target refuses an entry.
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(5, 5), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &drop);
        settle();
        return true;
    }
    // Finds the drop area at the end of a category by matching the sections currently in the grid;
    // nullopt selects the uncategorised one. Returns null when no such section is present, so the
    // category has to be on screen before the result goes to dropOn.
    dashboard::EndDropZone* endZone(const std::optional<QString>& category) {
        const auto sections = grid()->sections();
        for (int i = 0; i < sections.size(); ++i)
            if (sections[i].category == category) return grid()->endZone(i);
        return nullptr;
    }
    // A hidden bar counts as no message, even if it still holds its last text. An empty result
    // therefore means that nothing is showing.
    QString snackbarText() {
        auto* bar = find<HomeSnackbar>("snackbar");
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // False also when the bar is hidden or missing, so a negative check says nothing about whether
    // a message is showing.
    bool snackbarIsError() {
        auto* bar = find<HomeSnackbar>("snackbar");
        return bar && bar->isVisible() && bar->kind() == HomeSnackbar::Kind::Error;
    }
};

TEST_F(DashboardTest, GroupsByCategoryInTheStoredOrder) {
    addEntries({{"a", "Zelda", "Jeux"},
                {"b", "Notepad", ""},
                {"c", "Blender", "Outils"},
                {"d", "Doom", "Jeux"},
                {"e", "Calc", "  "}});
    showScreen();
    // Uncategorised first (blank counts as none), then the categories in their order.
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("-:b,e | Jeux:a,d | Outils:c"));
    EXPECT_EQ(labelText("statApplicationsValue"), QStringLiteral("5"));
    // Only categories have a header.
    const QList<dashboard::SectionHeader*> headers =
        screen->findChildren<dashboard::SectionHeader*>("sectionHeader");
    QStringList names;
    // Hidden headers are skipped, so a header object that exists without being shown does not
    // count as one.
    for (auto* h : headers)
        if (h->isVisible()) names << h->category();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Jeux"), QStringLiteral("Outils")}));
}

TEST_F(DashboardTest, TypingFiltersAndKeepsEveryCategoryHeader) {
    addEntries(
        {{"a", "Documents", ""}, {"b", "Zelda", "Jeux"}, {"c", "Paint", "Docs"}, {"d", "Word", "Outils"}});
    showScreen();
    // "doc" matches entry a by its name, Documents, and entry c by its category, Docs. Case is
    // ignored in both.
    type(QStringLiteral("doc"));
    // Jeux and Outils stay in the list with no ids. Docs, which has a match, comes before Jeux,
    // although the Jeux entry was added first.
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("-:a | Docs:c | Jeux: | Outils:"));
    EXPECT_EQ(labelText("statApplicationsValue"), QStringLiteral("2"));
    // A search that matches nothing says so, not the empty library's invitation to import.
    type(QStringLiteral("zzz"));
    EXPECT_FALSE(screen->showsEmptyState());
    // The guillemets are padded with no-break spaces (U+00A0). Ordinary spaces in the expected
    // text would fail the comparison.
    EXPECT_EQ(labelText("noResultText"), QStringLiteral("Aucun résultat pour «\u00A0doczzz\u00A0»"));
    EXPECT_EQ(labelText("statApplicationsValue"), QStringLiteral("0"));
}

// Files dragged in from the file manager are not imported that way: the drop says so, in the error
// colour, and imports nothing.
TEST_F(DashboardTest, FilesDroppedFromOutsideAreRefusedWithAReason) {
    showScreen();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/jeu.exe"))});
    const QPoint at = screen->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    // The enter has to be accepted although the files will be refused: without that, Qt would
    // deliver no drop and the user would get no explanation.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &drop);
    settle();
    EXPECT_EQ(snackbarText(), QStringLiteral("Les fichiers déposés depuis un autre programme ne sont pas "
                                             "importés. Utilisez le bouton d'import pour les ajouter."));
    EXPECT_TRUE(snackbarIsError());
    // The library was empty at the start, so the empty state still showing is the proof that
    // nothing was imported.
    EXPECT_TRUE(screen->showsEmptyState());
}

// Signed out by the service, not by a click: the home screen says so, once.
TEST_F(DashboardTest, ASessionTheServiceRefusedIsSaidOnce) {
    signIn();
    showScreen();
    ASSERT_TRUE(provider->isAccountLoggedIn());
    provider->_onSessionRefused(QStringLiteral("jeton-de-test"));
    settle();
    EXPECT_EQ(snackbarText(),
              QStringLiteral("Votre session a expiré : reconnectez-vous à votre compte Vantrel."));
    EXPECT_TRUE(snackbarIsError());
    auto* bar = find<HomeSnackbar>("snackbar");
    ASSERT_NE(bar, nullptr);
    // Takes the message away by hand, so that a repeat would be visible as a fresh text in the
    // bar.
    bar->hide();
    // Later changes of the state object do not repeat it.
    provider->setBoostMode(false);
    settle();
    EXPECT_TRUE(snackbarText().isEmpty());
}

// The message stays until read, and no longer than it holds: the next sign-in takes it away, shown or
// still waiting behind another message.
class ExpiredSessionMessage : public DashboardTest {
protected:
    const QString expired =
        QStringLiteral("Votre session a expiré : reconnectez-vous à votre compte Vantrel.");
    // Refuses the session and signs in again at once. An assertion that fails here returns from
    // the helper and not from the test, which is why the caller checks the signed-in state itself.
    void refuseThenSignIn() {
        provider->_onSessionRefused(QStringLiteral("jeton-de-test"));
        settle();
        ASSERT_TRUE(
            testing::await(provider->loginAccount(QStringLiteral("testeur"), QStringLiteral("secret"))));
        settle();
    }
};

TEST_F(ExpiredSessionMessage, ShownGoesAtTheNextSignIn) {
    signIn();
    showScreen();
    provider->_onSessionRefused(QStringLiteral("jeton-de-test"));
    settle();
    // Checked before the sign-in and as a hard stop: if the message had not been up, the empty bar
    // at the end would prove nothing.
    ASSERT_EQ(snackbarText(), expired);
    ASSERT_TRUE(testing::await(provider->loginAccount(QStringLiteral("testeur"), QStringLiteral("secret"))));
    settle();
    ASSERT_TRUE(provider->isAccountLoggedIn());
    EXPECT_EQ(snackbarText(), QString());
}

TEST_F(ExpiredSessionMessage, WaitingGoesAtTheNextSignIn) {
    signIn();
    showScreen();
    auto* bar = find<HomeSnackbar>("snackbar");
    ASSERT_NE(bar, nullptr);
    // Occupies the bar first, so the expired-session message has to queue behind this one.
    bar->showMessage(QStringLiteral("Un autre message"), HomeSnackbar::Kind::Info, Qt::darkGray, 60000);
    settle();
    refuseThenSignIn();
    ASSERT_TRUE(provider->isAccountLoggedIn());
    // The sign-in withdraws the message it makes obsolete and leaves the unrelated one in place.
    ASSERT_EQ(snackbarText(), QStringLiteral("Un autre message"));
    // The message it waited behind leaves; nothing of the expired session comes after it.
    bar->hide();
    snackClosed(bar);
    settle();
    EXPECT_EQ(snackbarText(), QString());
}

TEST_F(DashboardTest, NoEntryShowsTheEmptyState) {
    showScreen();
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(labelText("statApplicationsValue"), QStringLiteral("0"));
    // With nothing selected the statistic reads as a word, not as 0; once entries are selected it
    // becomes a number.
    EXPECT_EQ(labelText("statSelectionValue"), QStringLiteral("aucune"));
}

TEST_F(DashboardTest, CategoryChipsFilter) {
    addEntries({{"a", "Zelda", "Jeux"}, {"b", "Blender", "Outils"}});
    showScreen();
    QPushButton* jeux = nullptr;
    // The chip is identified by its "category" property, so the test does not depend on how the
    // chip words its label.
    for (auto* chip : screen->findChildren<QPushButton*>("categoryChip"))
        if (chip->property("category").toString() == QLatin1String("Jeux")) jeux = chip;
    ASSERT_NE(jeux, nullptr);
    jeux->click();
    settle();
    // Filtering by chip empties the other sections without removing them: Outils remains, with no
    // ids.
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:a | Outils:"));
    find<QPushButton>("categoryChipAll")->click();
    settle();
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:a | Outils:b"));
    // The chip already chosen stays chosen: there is no toggle-off.
    find<QPushButton>("categoryChipAll")->click();
    settle();
    EXPECT_TRUE(find<QPushButton>("categoryChipAll")->isChecked());
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:a | Outils:b"));
}

TEST_F(DashboardTest, DropOnTileMovesBeforeItAcrossCategoriesAndStoresPositions) {
    addEntries({{"a", "Alpha", "Jeux"}, {"b", "Beta", "Jeux"}, {"c", "Gamma", "Outils"}});
    showScreen();
    ASSERT_NE(tile("a"), nullptr);
    // Dropping a tile on itself is refused.
    EXPECT_FALSE(dropOn(tile("a"), QStringLiteral("a")));
    // Dropping on a tile inserts before it and takes its category: c leaves Outils and lands in
    // front of a. Outils had no other entry, so its section disappears.
    ASSERT_TRUE(dropOn(tile("a"), QStringLiteral("c")));
    // The helper returns before the move is necessarily complete, so the result is polled for
    // rather than read once.
    VANTREL_EVENTUALLY_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:c,a,b"));
    // Reads storage as "id:category" pairs in stored order, so the new position and category must
    // have been written and not merely displayed.
    EXPECT_EQ(storedOrder(), QStringLiteral("c:Jeux,a:Jeux,b:Jeux"));
}

TEST_F(DashboardTest, DropOnATileThatChangedCategoryTakesItsCurrentCategory) {
    addEntries(
        {{"a", "Alpha", "Jeux"}, {"b", "Beta", "Jeux"}, {"c", "Gamma", "Outils"}, {"d", "Delta", "Outils"}});
    showScreen();
    // c moves to Jeux; its tile is kept as it is, and then it is the target of the next drop.
    ASSERT_TRUE(dropOn(tile("a"), QStringLiteral("c")));
    VANTREL_EVENTUALLY_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:c,a,b | Outils:d"));
    // The tile for c was created while c belonged to Outils. If the drop used that remembered
    // category, d would stay in Outils; it has to read c's present category, Jeux.
    ASSERT_TRUE(dropOn(tile("c"), QStringLiteral("d")));
    VANTREL_EVENTUALLY_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("Jeux:d,c,a,b"));
    EXPECT_EQ(storedOrder(), QStringLiteral("d:Jeux,c:Jeux,a:Jeux,b:Jeux"));
}

TEST_F(DashboardTest, EndZoneMakesTheEntryLastAndUncategorisedClearsTheCategory) {
    addEntries({{"u", "Notes", ""}, {"a", "Alpha", "Jeux"}, {"b", "Beta", "Jeux"}, {"c", "Gamma", "Outils"}});
    showScreen();
    // The end area of Jeux puts c behind b and changes its category from Outils to Jeux in the
    // same move.
    ASSERT_TRUE(dropOn(endZone(QStringLiteral("Jeux")), QStringLiteral("c")));
    VANTREL_EVENTUALLY_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("-:u | Jeux:a,b,c"));
    ASSERT_TRUE(dropOn(endZone(std::nullopt), QStringLiteral("a")));
    VANTREL_EVENTUALLY_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("-:u,a | Jeux:b,c"));
    // The stored list is one sequence across categories. Moving a to the end of the uncategorised
    // section puts it last overall, behind c, and grouping then shows it right after u.
    EXPECT_EQ(storedOrder(), QStringLiteral("u:,b:Jeux,c:Jeux,a:"));
}

TEST_F(DashboardTest, FailedMoveShowsTheStateObjectsMessage) {
    addEntries({{"a", "Alpha", "Jeux"}, {"b", "Beta", "Jeux"}});
    showScreen();
    // Writes are broken only after the screen is up, so that seeding and the first load succeed
    // and the move is what fails.
    breakStorageWrites();
    // The drop itself is still accepted; the failure comes afterwards, from storing the new order.
    ASSERT_TRUE(dropOn(endZone(QStringLiteral("Jeux")), QStringLiteral("a")));
    VANTREL_EVENTUALLY(snackbarIsError());
    // Only the beginning is compared, because the rest carries the underlying error text.
    EXPECT_TRUE(snackbarText().startsWith(QStringLiteral("Erreur de déplacement : ")))
        << snackbarText().toStdString();
}

// A move of one section header. newIndex is a slot counted before the moved section is taken out,
// so a downward move lands one place lower than the number suggests.
struct ReorderCase {
    const char* name;
    bool withUncategorised;
    int oldIndex, newIndex;
    const char* expectedOrder;
};

// DashboardTest already derives from the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class SectionReorderTest : public DashboardTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(SectionReorderTest, ReachesTheCategoryOrder) {
    const auto& c = GetParam();
    // Added first, so the uncategorised section exists when the screen is built. It then occupies
    // list index 0.
    if (c.withUncategorised) addEntries({{"u", "Notes", ""}});
    addEntries({{"a", "Alpha", "A"}, {"b", "Beta", "B"}, {"c", "Gamma", "C"}});
    showScreen();
    // Calls the reorder handler directly, which tests the index arithmetic apart from the drag
    // that normally supplies the numbers.
    screen->_onSectionReorder(c.oldIndex, c.newIndex);
    settle();
    EXPECT_EQ(categoriesText(), QString::fromLatin1(c.expectedOrder));
}

// In the first row A goes from 0 to slot 2. Taking A out shifts that slot to 1, which gives B,A,C.
// With an uncategorised section, 1 to 3 becomes the same move once both indexes drop by one. The
// names become part of the test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Moves, SectionReorderTest,
    ::testing::Values(ReorderCase{"FirstBelowSecond", false, 0, 2, "B,A,C"},
                      ReorderCase{"LastToTop", false, 2, 0, "C,A,B"},
                      // With the uncategorised section at index 0 the list indexes are one higher.
                      ReorderCase{"FirstBelowSecondAfterUncategorised", true, 1, 3, "B,A,C"},
                      ReorderCase{"AboveUncategorisedIsRefused", true, 2, 0, "A,B,C"},
                      ReorderCase{"UncategorisedCannotMove", true, 0, 2, "A,B,C"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, SectionDropOnTheGridComputesTheSlot) {
    addEntries({{"a", "Alpha", "A"}, {"b", "Beta", "B"}, {"c", "Gamma", "C"}});
    showScreen();
    dashboard::GridContent* g = grid();
    // Slots are the gaps between sections: 0 is above the first, and with three sections 3 is
    // below the last.
    EXPECT_EQ(g->sectionSlotAt(0), 0);
    EXPECT_EQ(g->sectionSlotAt(g->height()), 3);
    QMimeData mime;
    // The payload is the index of the dragged section written as text, here the first section, A.
    mime.setData(QString::fromLatin1(dashboard::kSectionMimeType), QByteArray("0"));
    const QRect third = g->tileRect(QStringLiteral("c"));
    QDragEnterEvent enter(QPoint(20, 5), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(g, &enter);
    ASSERT_TRUE(enter.isAccepted());
    // Two pixels below the only tile of the last section is past the end of the sections, so the
    // slot is 3. Moving index 0 to slot 3 puts A last. The position of the enter event plays no
    // part in that.
    QDropEvent drop(QPointF(20, third.bottom() + 2), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(g, &drop);
    settle();
    EXPECT_EQ(categoriesText(), QStringLiteral("B,C,A"));
}

TEST_F(DashboardTest, SelectionModeTogglesAndEndsWhenEmpty) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}});
    showScreen();
    // A long press both starts selection mode and selects the pressed entry, so the count begins
    // at 1.
    longPress(QStringLiteral("a"));
    EXPECT_TRUE(screen->selectionMode());
    EXPECT_TRUE(find("selectionBar")->isVisible());
    EXPECT_EQ(labelText("selectionCount"), QStringLiteral("1 sélectionnée(s)"));
    EXPECT_EQ(labelText("statSelectionValue"), QStringLiteral("1"));
    // Taps toggle; no launch in selection mode; drops are refused.
    QTest::mouseClick(tile("b"), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
    EXPECT_EQ(screen->selectedIds().size(), 2);
    EXPECT_FALSE(dropOn(tile("a"), QStringLiteral("b")));
    // Together with the next tap this takes both entries out again: the selection goes from 2 to 1
    // to 0. Reaching zero is what ends the mode, with no cancel button involved.
    QTest::mouseClick(tile("a"), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
    QTest::mouseClick(tile("b"), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
    EXPECT_FALSE(screen->selectionMode());
    // Four gestures landed on tiles during this test, and none of them may have counted as a
    // launch.
    EXPECT_EQ(launchCount(), 0);
}

TEST_F(DashboardTest, BulkDeleteRemovesOnlyVisibleSelectedEntriesAndSaysSo) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}, {"c", "Gamma", ""}});
    showScreen();
    longPress(QStringLiteral("a"));
    QTest::mouseClick(tile("b"), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
    type(QStringLiteral("alp"));  // Beta is now hidden but still selected
    EXPECT_EQ(screen->selectedIds().size(), 2);
    // Queued before the click, so it runs from the event loop once the dialog is up. An assertion
    // that fails inside the lambda leaves the lambda and not the test.
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("confirmDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChild<QLabel*>("confirmTitle")->text(),
                  QStringLiteral("Supprimer les applications ?"));
        // Two entries are selected, but the question counts the one that is still visible. The
        // hidden one is mentioned in the note below it.
        EXPECT_EQ(d->findChild<QLabel*>("confirmText")->text(),
                  QStringLiteral("Supprimer 1 application(s) ?"));
        auto* note = d->findChild<QLabel*>("confirmNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(
            note->text().startsWith(QStringLiteral("1 application(s) sélectionnée(s) mais masquée(s)")));
        d->findChild<QPushButton*>("confirmAccept")->click();
    });
    find<QPushButton>("bulkDeleteButton")->click();
    VANTREL_EVENTUALLY_EQ(snackbarText(), QStringLiteral("Supprimées"));
    EXPECT_FALSE(screen->selectionMode());
    // b was selected and survives because the search hid it. c was not selected at all.
    EXPECT_EQ(storedIds(), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(DashboardTest, SelectAllDuringSearchSelectsOnlyVisibleEntries) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}, {"c", "Alpaga", ""}});
    showScreen();
    longPress(QStringLiteral("b"));
    // Hides b, which is selected at this point; Alpha and Alpaga remain visible.
    type(QStringLiteral("alp"));
    find<QPushButton>("selectAllButton")->click();
    settle();
    // Select-all replaces the selection instead of adding to it: b, chosen earlier and now hidden,
    // is no longer in the set.
    EXPECT_EQ(screen->selectedIds(), (QSet<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    find<QPushButton>("cancelSelectionButton")->click();
    settle();
    EXPECT_FALSE(screen->selectionMode());
    EXPECT_TRUE(screen->selectedIds().isEmpty());
}

TEST_F(DashboardTest, SingleDeleteAsksThenDeletes) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}});
    showScreen();
    // The await below does not return until the question has been answered, so the answer has to
    // be queued beforehand.
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("confirmDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(
            d->findChild<QLabel*>("confirmText")->text(),
            QStringLiteral(
                "Voulez-vous vraiment supprimer «\u00A0Alpha\u00A0» ?\nCette action est irréversible."));
        d->findChild<QPushButton*>("confirmAccept")->click();
    });
    testing::await(screen->_confirmDelete(entry("a")));
    EXPECT_EQ(snackbarText(), QStringLiteral("Alpha supprimée"));
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("b")});
}

TEST_F(DashboardTest, EditingCanClearTheCategoryAndBindsTheShortcut) {
    addEntries({{"a", "Alpha", "Jeux"}});
    showScreen();
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("addEditAppDialog");
        ASSERT_NE(d, nullptr);
        d->findChild<QComboBox*>("categoryCombo")->setCurrentIndex(0);  // "Aucune catégorie"
        QWidget* field = d->findChild<QWidget*>("shortcutField");
        // The field records a key combination rather than text, so it is clicked first and then
        // given the chord as a single key event.
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        d->findChild<QPushButton*>("saveButton")->click();
    });
    testing::await(screen->_showEditAppDialog(entry("a")));
    EXPECT_EQ(snackbarText(), QStringLiteral("Application mise à jour"));
    // Nothing after the colon: the category was cleared in storage, not just on screen.
    EXPECT_EQ(storedOrder(), QStringLiteral("a:"));
    // Shortcuts are stored as lower-case text joined by plus signs, the same form that
    // bindShortcut takes in the tests below.
    EXPECT_EQ(shortcutOf("a"), QStringLiteral("ctrl+shift+g"));
}

TEST_F(DashboardTest, ShortcutOnKeyDownLaunchesItsEntry) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}});
    bindShortcut("b", QStringLiteral("ctrl+shift+g"));
    showScreen();
    // Only the press is sent, without a release, so a launch that waited for key-up would not
    // happen here.
    QTest::keyPress(screen.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    VANTREL_EVENTUALLY_EQ(launchCount(), 1);
    EXPECT_EQ(lastLaunchedId(), QStringLiteral("b"));
    // A held key repeats: only the first key-down launches.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, QString(), true);
    QCoreApplication::sendEvent(screen.get(), &repeat);
    settle();
    EXPECT_EQ(launchCount(), 1);
    // Unbound keys are left alone.
    QTest::keyPress(screen.get(), Qt::Key_H, Qt::ControlModifier);
    settle();
    EXPECT_EQ(launchCount(), 1);
}

TEST_F(DashboardTest, ShortcutsAreIgnoredOnTheSettingsPageAndForTab) {
    addEntries({{"a", "Alpha", ""}, {"b", "Beta", ""}});
    // The binding exists in storage, so a launch on Ctrl+Tab is prevented by the screen's key
    // handling and not by a missing shortcut.
    bindShortcut("a", QStringLiteral("ctrl+tab"));
    bindShortcut("b", QStringLiteral("ctrl+shift+g"));
    showScreen();
    QTest::keyPress(screen.get(), Qt::Key_Tab, Qt::ControlModifier);
    find<QToolButton>("settingsButton")->click();
    settle();
    EXPECT_TRUE(screen->showsSettings());
    QTest::keyPress(screen.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // One check covers both presses: Ctrl+Tab on the home page and the bound chord while settings
    // are open.
    EXPECT_EQ(launchCount(), 0);
}

TEST_F(DashboardTest, SearchTextSurvivesTheTripToSettings) {
    addEntries({{"a", "Documents", ""}, {"b", "Zelda", ""}});
    showScreen();
    type(QStringLiteral("doc"));
    find<QToolButton>("settingsButton")->click();
    settle();
    ASSERT_NE(find("settingsScreen"), nullptr);
    find<QPushButton>("settingsScreenBack")->click();
    settle();
    EXPECT_FALSE(screen->showsSettings());
    EXPECT_EQ(find<QLineEdit>("searchInput")->text(), QStringLiteral("doc"));
    // Restoring the text alone is not enough: the filter has to be in force again too, which
    // leaves Zelda out.
    EXPECT_EQ(sectionsText(screen->sectionsShown()), QStringLiteral("-:a"));
}

TEST_F(DashboardTest, BoostEntryWhileSignedOutOpensTheAccountDialogOnly) {
    showScreen();
    find<QPushButton>("boostButton")->click();
    settle();
    // The request for an account is the sole effect: boost mode is not entered, and the watchdog
    // is not told of a page that never opened.
    EXPECT_EQ(accountDialogs, 1);
    EXPECT_TRUE(watchdogReports.isEmpty());
    EXPECT_EQ(find("boostScreen"), nullptr);
}

// What the user does in the sign-in the boost entry asks for: signs in, or closes it.
QCoro::Task<> answerTheSignIn(VantrelProvider* provider, bool signsIn) {
    // The closing case finishes without touching the provider, which leaves the user signed out.
    // The pointer is not owned, so the provider must outlive the coroutine.
    if (signsIn) co_await provider->loginAccount(QStringLiteral("alice"), QStringLiteral("pw"));
}

// The parameter is the user's answer: true signs in, false closes the sign-in.
class BoostEntrySignIn : public DashboardTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BoostEntrySignIn, GoesOnIntoTheBoostScreenOnlyOnceSignedIn) {
    const bool signsIn = GetParam();
    // The reply has to be registered before the button is pressed, since the sign-in started from
    // there posts to this address.
    web->on("POST", "/api/account.php?action=login",
            testing::FakeWebService::Reply::json(
                {{"ok", true}, {"token", "tk"}, {"user", {{"username", "Alice"}}}}));
    int asked = 0;
    // The state object is made with the screen: read when asked.
    signInForBoost = [this, &asked, signsIn](QWidget*) {
        ++asked;
        return answerTheSignIn(provider.get(), signsIn);
    };
    showScreen();
    find<QPushButton>("boostButton")->click();
    // When signing in, the wait goes on until boost mode is reached. When closing, there is no
    // later state to wait for, so the settle below gives an unwanted transition the chance to
    // appear.
    VANTREL_EVENTUALLY(asked == 1 && (!signsIn || provider->isBoostMode()));
    settle();
    EXPECT_EQ(accountDialogs, 0);
    EXPECT_EQ(provider->isBoostMode(), signsIn);
    EXPECT_EQ(find("boostScreen") != nullptr, signsIn);
    // A report reads "page:tab", so this is the boost page on tab 0. A closed sign-in sends none.
    EXPECT_EQ(watchdogReports, signsIn ? QStringList{QStringLiteral("boost:0")} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Answers, BoostEntrySignIn, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SignsIn" : "Closes"; });

TEST_F(DashboardTest, BoostEntryWhileSignedInSwitchesTheBodyAndTellsTheWatchdog) {
    signIn();
    addEntries({{"a", "Documents", ""}});
    showScreen();
    find<QPushButton>("boostButton")->click();
    settle();
    EXPECT_EQ(watchdogReports, QStringList{QStringLiteral("boost:0")});
    QWidget* boost = find("boostScreen");
    ASSERT_NE(boost, nullptr);
    EXPECT_TRUE(boost->isVisible());
    // The library view is replaced as the body and not merely covered by the boost screen, so
    // looking it up finds nothing.
    EXPECT_EQ(find("libraryView"), nullptr);
    find<QPushButton>("boostScreenBack")->click();
    settle();
    EXPECT_NE(find("libraryView"), nullptr);
    // Back home, the watchdog's page follows: a restart now brings the user here, not to the boost tab.
    EXPECT_EQ(watchdogReports, (QStringList{QStringLiteral("boost:0"), QStringLiteral("dashboard:0")}));
}

TEST_F(DashboardTest, LaunchFromTileShowsItsMessage) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    testing::await(screen->_onLaunch(entry("a")));
    EXPECT_EQ(launchCount(), 1);
    EXPECT_EQ(snackbarText(), QStringLiteral("Lancement de Alpha..."));
}

// A failed launch is said in the error colour and stays until the user has read it: past its time,
// with nothing else to say, it is still there until its close button is pressed.
TEST_F(DashboardTest, AFailedLaunchStaysUntilClosed) {
    addEntries({{"a", "Aventure", ""}});
    launcher.result = false;
    // The launcher's own words for a file no program opens.
    launcher.failure = QStringLiteral("cmd n'a pas pu l'ouvrir : Windows ne trouve pas le fichier");
    showScreen();
    testing::await(screen->_onLaunch(entry("a")));
    const auto failureShown = [this] {
        return snackbarIsError() && snackbarText().startsWith(QStringLiteral("Échec du lancement"));
    };
    // The failure may be queued behind the message that announces the launch. Each turn ends the
    // message on show, and the limit of five keeps the test from looping if the failure never
    // comes.
    for (int turns = 0; turns < 5 && !failureShown(); ++turns) testing::endShownSnack(screen.get());
    ASSERT_TRUE(failureShown()) << snackbarText().toStdString();
    // Ends the display time of the failure itself. An ordinary message would leave now; this one
    // has to remain.
    testing::endShownSnack(screen.get());
    QTest::qWait(20);
    EXPECT_TRUE(failureShown());
    auto* close = find<QAbstractButton>("snackbarClose");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    // Keeps a picture beside the test program for a person to look at. The result of the save is
    // not checked, so a read-only folder does not fail the test.
    screen->window()->grab().save(QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/home_launch_failed.png"));
    close->click();
    EXPECT_EQ(snackbarText(), QString());
}

TEST_F(DashboardTest, TappingATileTwiceCountsTwoLaunchesOnTheSameTile) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    // A QPointer turns null when its widget is destroyed, which tells a tile that was kept from
    // one that was rebuilt.
    QPointer<AppTile> before = tile("a");
    ASSERT_TRUE(before);
    testing::await(before->_handleTap());
    settle();
    ASSERT_TRUE(before) << "a launch count is not something the tile shows: the tile stays";
    EXPECT_EQ(tile("a"), before.data());
    testing::await(before->_handleTap());
    settle();
    EXPECT_EQ(launchCount(), 2);
    // If the tile launched from the copy it was created with, the second launch would start again
    // from 0 and store 1 instead of 2.
    EXPECT_EQ(storage.getAllApps()[0].launchCount, 2) << "each launch starts from the current entry";
}

TEST_F(DashboardTest, TutorialAdvancesAndRemembersItWasSeen) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    testing::await(screen->startup().run());
    ASSERT_TRUE(screen->showsTutorial());
    CoachmarkOverlay* overlay = screen->tutorialOverlay();
    EXPECT_EQ(overlay->stepCount(), 7);
    auto* next = overlay->findChild<QPushButton*>("coachmarkNext");
    QTest::mouseClick(next, Qt::LeftButton);
    // Step 2 spotlights the add button.
    ASSERT_TRUE(overlay->targetRect().has_value());
    const QWidget* add = screen->anchor(QStringLiteral("tut-addapp"));
    // Compares the size of the highlighted area with the button and leaves its position unchecked.
    EXPECT_EQ(overlay->targetRect()->size(), QSizeF(add->size()));
    // One click has been made already, so five more reach the seventh and last step, where the
    // button changes its wording.
    for (int i = 1; i < 6; ++i) QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(next->text(), QStringLiteral("Terminer"));
    QTest::mouseClick(next, Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->showsTutorial());
    VANTREL_EVENTUALLY(tutorialSeenStored());

    // A new home screen on the same storage does not show it again.
    recreateScreen();
    testing::await(screen->startup().run());
    EXPECT_FALSE(screen->showsTutorial());
}

// "Passer le tutoriel" sat over the logo in the window's top-left corner: at no step does it cover it.
TEST_F(DashboardTest, TheSkipButtonNeverCoversTheLogo) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    testing::await(screen->startup().run());
    ASSERT_TRUE(screen->showsTutorial());
    CoachmarkOverlay* overlay = screen->tutorialOverlay();
    auto* next = overlay->findChild<QPushButton*>("coachmarkNext");
    auto* skip = overlay->findChild<QPushButton*>("coachmarkSkip");
    const QWidget* logo = find<QWidget>("homeLogo");
    ASSERT_NE(logo, nullptr);
    for (int step = 0; step < overlay->stepCount(); ++step) {
        SCOPED_TRACE(step);
        settle();
        // The skip button's geometry is in its parent's coordinates. The logo sits elsewhere in
        // the widget tree, so its corner goes through global coordinates to become comparable.
        const QRect shownLogo(overlay->mapFromGlobal(logo->mapToGlobal(QPoint(0, 0))), logo->size());
        EXPECT_FALSE(skip->geometry().intersects(shownLogo));
        // No click on the last step: it would finish the tutorial, and the overlay is still needed
        // for the picture below.
        if (step + 1 < overlay->stepCount()) QTest::mouseClick(next, Qt::LeftButton);
    }
    overlay->grab().save(QCoreApplication::applicationDirPath() +
                         QStringLiteral("/home_tutorial_last_step.png"));
}

TEST_F(DashboardTest, SkippingTheTutorialStoresTheFlagToo) {
    showScreen();
    // Opens the tutorial directly, without the start-up sequence, so what is stored afterwards
    // comes from skipping alone.
    screen->showTutorial();
    ASSERT_TRUE(screen->showsTutorial());
    QTest::mouseClick(screen->tutorialOverlay()->findChild<QPushButton*>("coachmarkSkip"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(screen->showsTutorial());
    VANTREL_EVENTUALLY(tutorialSeenStored());
}

// --- Start after a recovery ---

const QString kRecoveryText = QStringLiteral("Interface restaurée après un reset du GPU.");

// What the start-up hands the screen when a graphics-driver installation left its message.
RecoveryNotice driverInstall(const QString& text) {
    return RecoveryNotice{RestartCause::DriverInstall, text, std::nullopt};
}

// The tab to reopen can come from two places, either of which may be absent. The watchdog's value
// is preferred, then the stored one, then a fixed default.
struct RecoveryCase {
    const char* name;
    std::optional<int> watchdogTab;
    std::optional<int> storedTab;
    int expectedTab;
};

class RecoveryStartTest : public DashboardTest, public ::testing::WithParamInterface<RecoveryCase> {
protected:
    // Nullopt means the key is absent, which differs from a key that holds an empty or null value.
    // The checks below rely on that difference.
    std::optional<QVariant> setting(const char* key) {
        return storage.getSettingValue(QString::fromLatin1(key));
    }
};

TEST_P(RecoveryStartTest, SignedInReopensTheBoostScreenOnTheKnownTabAndNothingElse) {
    const RecoveryCase& c = GetParam();
    signIn();
    userName.clear();  // a first start: still no name prompt over the reopened boost screen
    // Offers a newer version on purpose. The start must not even ask for it, which the empty
    // request list at the end confirms.
    web->on("GET", "/update.json", testing::FakeWebService::Reply::json({{"latest_version", "9.9.9"}}));
    storage.setSetting(QStringLiteral("driver_recovery_pending_message"), kRecoveryText);
    if (c.storedTab) storage.setSetting(QStringLiteral("gpu_recovery_saved_tab"), *c.storedTab);
    watchdogTab = c.watchdogTab;
    // The surrounding spaces and line break must not keep the message from being recognised as a
    // driver recovery.
    recovery = driverInstall(QStringLiteral("  ") + kRecoveryText + QStringLiteral("\n"));
    showScreen();
    EXPECT_TRUE(screen->startup().showsDriverRecovery()) << "the cover is up from the first frame";
    EXPECT_EQ(labelText("driverRecoveryText"), QStringLiteral("Reprise de l'installation du pilote..."));

    testing::await(screen->startup().run());
    settle();
    EXPECT_FALSE(screen->startup().showsDriverRecovery());
    EXPECT_TRUE(provider->isBoostMode());
    EXPECT_EQ(screen->boostInitialTab(), c.expectedTab);
    EXPECT_EQ(watchdogReports, QStringList{QStringLiteral("boost:%1").arg(c.expectedTab)});
    QWidget* boost = find("boostScreen");
    ASSERT_NE(boost, nullptr);
    EXPECT_TRUE(boost->isVisible());
    // Consuming the message leaves the key in place with an empty text, rather than removing it.
    EXPECT_EQ(setting("driver_recovery_pending_message"), QVariant(QString())) << "consumed";
    const std::optional<QVariant> tab = setting("gpu_recovery_saved_tab");
    // A removed key and a null value both count as cleared here.
    EXPECT_TRUE(!tab || tab->isNull()) << "cleared";
    EXPECT_FALSE(screen->showsTutorial()) << "a reopened boost screen is the whole of this start";
    EXPECT_FALSE(tutorialSeenStored());
    EXPECT_FALSE(screen->startup().showsIntro());
    EXPECT_EQ(find("nameDialog"), nullptr);
    EXPECT_TRUE(web->requestsTo("/update.json").empty());
}

// An empty pair of braces is a missing value. With both sources set to 13 and 5 the result is 13;
// with neither it is 12.
INSTANTIATE_TEST_SUITE_P(Tabs, RecoveryStartTest,
                         ::testing::Values(RecoveryCase{"WatchdogTabWins", 13, 5, 13},
                                           RecoveryCase{"StoredTabNext", {}, 5, 5},
                                           RecoveryCase{"DriversTabOtherwise", {}, {}, 12}),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                             return std::string(info.param.name);
                         });

// After a restart the home screen takes the user back where they were and tells what happened once:
// a crash or a hang as a plain fact in the neutral snack, a graphics reset as the boost screen's own
// report (or the accent snack at home). Only a driver installation raises its cover.
struct RestartCase {
    // The expected outcome is spread over three channels: the boost screen that gets built, the
    // snack on the home screen, and the pages reported to the watchdog. boostTab is empty when the
    // user was at home.
    const char* name;
    RestartCause cause;
    std::optional<int> boostTab;  // where the user was
    bool signedIn;
    QString boostBuilt;            // "<tab>:<message>" of the reopened boost screen; empty: none
    HomeSnackbar::Kind snackKind;  // of the notice, when one shows
    bool snack;                    // a notice shows on the home screen's snack bar
    QStringList reports;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name. Without
// it, a failure would print the struct as raw bytes.
void PrintTo(const RestartCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kCrashText = QStringLiteral("Vantrel a été redémarré après un arrêt inattendu.");

// Causes other than a crash or a hang share the graphics reset text.
QString restartText(RestartCause cause) {
    switch (cause) {
        case RestartCause::Crash:
            return kCrashText;
        case RestartCause::Hang:
            return QStringLiteral("Vantrel a été redémarré après un blocage.");
        default:
            return kRecoveryText;
    }
}

class RestartStartTest : public DashboardTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartStartTest, TakesTheUserBackAndTellsWhatHappenedOnce) {
    const RestartCase& c = GetParam();
    if (c.signedIn) signIn();
    // Makes the fixture note each boost screen as it is built, with its tab and message, so that
    // building a second one would fail the list comparison.
    recordBoostScreens = true;
    watchdogTab = 7;  // the driver installation's source of the tab: not the one used here
    // This kind of restart carries its tab in the notice itself. If the watchdog's tab were used
    // by mistake, 7 would turn up in the recorded screens and reports.
    recovery = RecoveryNotice{c.cause, restartText(c.cause), c.boostTab};
    showScreen();
    EXPECT_FALSE(screen->startup().showsDriverRecovery()) << "no driver installation to resume";
    EXPECT_EQ(find("driverRecoveryCover"), nullptr);

    testing::await(screen->startup().run());
    settle();
    const QString text = restartText(c.cause);
    EXPECT_EQ(provider->isBoostMode(), !c.boostBuilt.isEmpty());
    EXPECT_EQ(boostScreensBuilt, c.boostBuilt.isEmpty() ? QStringList{} : QStringList{c.boostBuilt});
    EXPECT_EQ(watchdogReports, c.reports);
    auto* bar = find<HomeSnackbar>("snackbar");
    ASSERT_NE(bar, nullptr);
    // Visibility and text are tested together: some other message in the bar must not pass for the
    // notice, and where none is expected the bar may still show something else.
    EXPECT_EQ(bar->isVisible() && bar->text() == text, c.snack) << bar->text().toStdString();
    if (c.snack) {
        EXPECT_EQ(bar->kind(), c.snackKind);
    }
    // A reopened boost screen is the whole of this start; at home the usual start goes on.
    EXPECT_EQ(screen->showsTutorial(), c.boostBuilt.isEmpty());
}

const QStringList kNoReport;

// A known tab reopens the boost screen only for a signed-in user: the signed-out hang on tab 1
// stays at home and reports nothing. The crash and hang rows expect "13:" and "1:", with no
// message handed over, because the home snack tells it. The graphics reset hands its text to the
// boost screen and shows no snack.
INSTANTIATE_TEST_SUITE_P(Causes, RestartStartTest,
                         ::testing::Values(RestartCase{"CrashAtHomeStaysHome",
                                                       RestartCause::Crash,
                                                       {},
                                                       true,
                                                       {},
                                                       HomeSnackbar::Kind::Info,
                                                       true,
                                                       kNoReport},
                                           RestartCase{"CrashOnABoostTabReopensIt",
                                                       RestartCause::Crash,
                                                       13,
                                                       true,
                                                       QStringLiteral("13:"),
                                                       HomeSnackbar::Kind::Info,
                                                       true,
                                                       {QStringLiteral("boost:13")}},
                                           RestartCase{"HangOnABoostTabReopensIt",
                                                       RestartCause::Hang,
                                                       1,
                                                       true,
                                                       QStringLiteral("1:"),
                                                       HomeSnackbar::Kind::Info,
                                                       true,
                                                       {QStringLiteral("boost:1")}},
                                           RestartCase{"HangOnABoostTabSignedOutStaysHome",
                                                       RestartCause::Hang,
                                                       1,
                                                       false,
                                                       {},
                                                       HomeSnackbar::Kind::Info,
                                                       true,
                                                       kNoReport},
                                           RestartCase{"GraphicsResetOnABoostTabReportsThere",
                                                       RestartCause::GraphicsReset,
                                                       5,
                                                       true,
                                                       QStringLiteral("5:") + kRecoveryText,
                                                       HomeSnackbar::Kind::Success,
                                                       false,
                                                       {QStringLiteral("boost:5")}},
                                           RestartCase{"GraphicsResetAtHomeStaysHome",
                                                       RestartCause::GraphicsReset,
                                                       {},
                                                       true,
                                                       {},
                                                       HomeSnackbar::Kind::Success,
                                                       true,
                                                       kNoReport}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DashboardTest, RecoverySignedOutConsumesTheMessageAndStartsAsUsual) {
    storage.setSetting(QStringLiteral("driver_recovery_pending_message"), kRecoveryText);
    // A tab is available, so what keeps the boost screen closed is the missing account and not a
    // missing destination.
    watchdogTab = 13;
    recovery = driverInstall(kRecoveryText);
    showScreen();
    ASSERT_TRUE(screen->startup().showsDriverRecovery());
    testing::await(screen->startup().run());
    settle();
    EXPECT_FALSE(screen->startup().showsDriverRecovery());
    EXPECT_FALSE(provider->isBoostMode());
    EXPECT_TRUE(watchdogReports.isEmpty());
    EXPECT_EQ(storage.getSettingValue(QStringLiteral("driver_recovery_pending_message")),
              QVariant(QString()));
    EXPECT_EQ(snackbarText(), kRecoveryText) << "told once, on the home screen";
    EXPECT_FALSE(snackbarIsError());
    EXPECT_TRUE(screen->showsTutorial()) << "the usual start goes on";
}

TEST_F(DashboardTest, ABlankRecoveryMessageRaisesNoCover) {
    recovery = driverInstall(QStringLiteral(" \t "));
    showScreen();
    EXPECT_FALSE(screen->startup().showsDriverRecovery());
    EXPECT_EQ(find("driverRecoveryCover"), nullptr);
}

TEST_F(DashboardTest, TheWindowIsShownAnewAfterTheBoostScreenReopens) {
    signIn();
    recovery = driverInstall(kRecoveryText);
    showScreen();
    // The filter goes on after showScreen, so what it counts are hides caused by the start-up run.
    // Being shown anew means one hide followed by the window becoming visible again.
    int hides = 0;
    struct HideCounter : QObject {
        int* count;
        explicit HideCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++*count;
            // Returning false lets the event go on to the screen; the filter watches without
            // interfering.
            return false;
        }
    } counter(&hides);
    screen->installEventFilter(&counter);
    testing::await(screen->startup().run());
    VANTREL_EVENTUALLY(hides == 1);
    VANTREL_EVENTUALLY(screen->isVisible());
    screen->removeEventFilter(&counter);
}

// The window outlives the screen when the engine is rebuilt in place: a question left open must end
// with the screen, and its veil must leave the window.
struct OpenQuestionCase {
    // The dialog is given by object name, and edit selects which of the two operations opens it.
    const char* name;
    const char* dialog;
    bool edit;
};
class ScreenGoneUnderAQuestion : public DashboardTest,
                                 public ::testing::WithParamInterface<OpenQuestionCase> {};

TEST_P(ScreenGoneUnderAQuestion, EndsTheOperationAndLiftsTheVeil) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    // Stands in for the window that outlives the screen. As the new parent it would delete the
    // screen in its own destructor, so the reset below has to come while the host is still alive.
    QWidget host;
    host.resize(1100, 720);
    screen->setParent(&host);
    // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
    screen->show();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    bool ended = false;
    // The lambda captures nothing and takes its inputs as parameters. Those are kept in the
    // coroutine frame, whereas the lambda object is gone by the end of this statement, and
    // captures would go with it. The entry is copied for the same reason.
    auto operation = [](DashboardScreen* s, AppItem app, bool edit, bool& done) -> QCoro::Task<> {
        if (edit)
            co_await s->_showEditAppDialog(app);
        else
            co_await s->_confirmDelete(app);
        // Reached only when the awaited question returns. An operation abandoned halfway would
        // leave this false and make the wait below fail.
        done = true;
    }(screen.get(), entry("a"), GetParam().edit, ended);
    ASSERT_NE(openDialog(GetParam().dialog), nullptr);
    // A barrier under a dialog, or a sheet, which is its own barrier.
    const auto veils = [&] {
        int visible = 0;
        for (QWidget* v : host.findChildren<QWidget*>(QStringLiteral("dialogBarrier")))
            visible += v->isVisible();
        for (SheetDialog* sheet : host.findChildren<SheetDialog*>()) visible += sheet->isVisible();
        return visible;
    };
    // Exactly one, whichever of the two forms this dialog uses. It also proves that the zero at
    // the end is a change.
    ASSERT_EQ(veils(), 1);
    screen.reset();
    VANTREL_EVENTUALLY(ended);
    settle();
    EXPECT_EQ(veils(), 0);
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("a")}) << "nothing answered for the user";
}

INSTANTIATE_TEST_SUITE_P(Questions, ScreenGoneUnderAQuestion,
                         ::testing::Values(OpenQuestionCase{"Edit", "addEditAppDialog", true},
                                           OpenQuestionCase{"Delete", "confirmDialog", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Escape answers the delete question "no", as it closes every other dismissible question: the key goes
// where the window sends it, and the entry stays.
TEST_F(DashboardTest, EscapeOnTheDeleteQuestionKeepsTheEntry) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    bool stillOpen = false;
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("confirmDialog");
        ASSERT_NE(d, nullptr);
        // Sends the key to the widget that holds the window's focus, as real typing would, and not
        // straight to the dialog. The dialog is the fallback when nothing has focus.
        QWidget* focused = screen->window()->focusWidget();
        QTest::keyClick(focused ? focused : d, Qt::Key_Escape);
    });
    // A way out should Escape not work, stopped with the test.
    QTimer rescue;
    rescue.setSingleShot(true);
    // Cancels with the button so that the await below can return, and records that this was
    // needed. The test then fails on the flag instead of hanging. If the dialog has already gone,
    // there is nothing to do.
    QObject::connect(&rescue, &QTimer::timeout, [this, &stillOpen] {
        QDialog* d = openDialog("confirmDialog");
        if (!d) return;
        stillOpen = true;
        d->findChild<QPushButton*>("confirmCancel")->click();
    });
    rescue.start(1500);
    testing::await(screen->_confirmDelete(entry("a")));
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(storedIds(), QStringList{QStringLiteral("a")});
}

TEST_F(DashboardTest, AddingOneFileOpensTheDialogAndFailureIsShown) {
    // Creates the file below the temporary home and returns its path. The dialog later proposes
    // "Celeste", the file name without its extension.
    const QString exe = home.file(QStringLiteral("Games/Celeste.exe"), QByteArray("MZ"));
    showScreen();
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("addEditAppDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findChild<QLineEdit*>("nameInput")->text(), QStringLiteral("Celeste"));
        d->findChild<QPushButton*>("saveButton")->click();
    });
    testing::await(screen->_addAppsFromPaths({exe}));
    EXPECT_EQ(snackbarText(), QStringLiteral("1 application(s) ajoutée(s)"));
    ASSERT_EQ(storedIds().size(), 1);

    breakStorageWrites();
    // The first timer fired once and is spent, so the second dialog needs its own. Its save is the
    // write that fails.
    QTimer::singleShot(0, [this] {
        QDialog* d = openDialog("addEditAppDialog");
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton*>("saveButton")->click();
    });
    testing::await(
        screen->_addAppsFromPaths({home.file(QStringLiteral("Games/Hades.exe"), QByteArray("MZ"))}));
    // The failure waits for the confirmation before it to end its time.
    EXPECT_EQ(snackbarText(), QStringLiteral("1 application(s) ajoutée(s)"));
    // Ends the confirmation's time so that the queue moves on to the waiting error.
    testing::endShownSnack(screen.get());
    EXPECT_TRUE(snackbarIsError());
    EXPECT_TRUE(snackbarText().startsWith(QStringLiteral("Erreur d'ajout : ")))
        << snackbarText().toStdString();
}

TEST_F(DashboardTest, NothingImportableSaysSo) {
    const QString txt = home.file(QStringLiteral("notes.txt"), QByteArray("x"));
    showScreen();
    testing::await(screen->_addAppsFromPaths({txt}));
    EXPECT_EQ(snackbarText(),
              QStringLiteral("Sélectionnez un fichier ou un dossier contenant des exécutables valides"));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(DashboardTest, AFolderGivesItsOwnShortcutFilesButNoLinksNorSubfolders) {
    // The real program lies outside the folder being added, so the link made below is the sole way
    // it could be picked up.
    const QString target = home.file(QStringLiteral("Ailleurs/Jeu.exe"), QByteArray("MZ"));
    const QString shortcut = home.file(QStringLiteral("Raccourcis/Jeu.lnk"), QByteArray("L"));
    home.file(QStringLiteral("Raccourcis/Sous-dossier/Autre.exe"), QByteArray("MZ"));
    const QString folder = QFileInfo(shortcut).absolutePath();
    // Making a link can need a privilege the current user lacks. The test is then skipped, because
    // its main condition cannot be set up.
    if (!testing::makeSymbolicLink(target, folder + QStringLiteral("/Lien.exe")))
        GTEST_SKIP() << "this system refuses to make a symbolic link here";
    showScreen();
    QTimer::singleShot(0, [this, shortcut] {
        QDialog* d = openDialog("addEditAppDialog");
        ASSERT_NE(d, nullptr) << "one file taken: the dialog opens for it";
        EXPECT_EQ(d->findChild<QLineEdit*>("pathInput")->text(), shortcut);
        // Closing the dialog without saving must leave storage empty, which the last check
        // confirms.
        d->reject();
    });
    testing::await(screen->_addAppsFromPaths({folder}));
    EXPECT_TRUE(storedIds().isEmpty());
}

TEST_F(DashboardTest, RendersThirtyEntriesForReview) {
    QList<EntrySpec> entries;
    const QStringList cats{QStringLiteral("Jeux"), QStringLiteral("Outils"), QStringLiteral("Création"),
                           QString()};
    const QStringList names{"Cyberpunk 2077",
                            "Elden Ring",
                            "Hades",
                            "Celeste",
                            "Minecraft",
                            "Stardew Valley",
                            "Blender",
                            "OBS Studio",
                            "Discord",
                            "Steam",
                            "Visual Studio Code",
                            "Notepad++",
                            "GIMP",
                            "Krita",
                            "Audacity",
                            "VLC",
                            "Firefox",
                            "Spotify",
                            "7-Zip",
                            "Terminal",
                            "Doom Eternal",
                            "Portal 2",
                            "Hollow Knight",
                            "Factorio",
                            "Rocket League",
                            "Counter-Strike 2",
                            "Valorant",
                            "Baldur's Gate 3",
                            "Outer Wilds",
                            "Slay the Spire"};
    // Categories are dealt out in turn, and the empty string takes part. Thirty entries over four
    // give 8 in Jeux, 8 in Outils, 7 in Création and 7 without a category.
    for (int i = 0; i < 30; ++i) entries << EntrySpec{QString::number(i), names[i], cats[i % cats.size()]};
    addEntries(entries);
    showScreen(1100, 720);
    QTest::qWait(50);
    // Checks the layout before the picture is taken, at the fixed size passed to showScreen.
    testing::expectLaidOut(screen.get());
    const QString path =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("home_screen_30.png"));
    ASSERT_TRUE(screen->grab().save(path));
    std::cout << "home screen rendered to " << path.toStdString() << std::endl;
}

// A settings box found damaged at start began anew: the home screen says so once, in red.
class DashboardAfterADamagedBox : public DashboardTest {
protected:
    void SetUp() override {
        // Calls the base set-up by name, because the damaged file has to be on disk before storage
        // is initialised here.
        WebTest::SetUp();
        // A skip raised in the base set-up returns from that function alone, so it has to be
        // checked before going on.
        if (IsSkipped()) return;
        const QString settings = home.documents() + QStringLiteral("/Vantrel/vantrel_settings.sqlite");
        QDir().mkpath(QFileInfo(settings).absolutePath());
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A run of one letter lacks the header that a SQLite database starts with, so opening the
        // file as a database fails.
        file.write(QByteArray(8192, 'Z'));
        file.close();
        testing::await(storage.initialize());
        // Confirms the premise: the settings box was recreated, and it was the only one, so the
        // entries box is unaffected.
        ASSERT_EQ(storage.recreatedBoxes(), QStringList{QString::fromLatin1(StorageService::kSettingsBox)});
    }
};

TEST_F(DashboardAfterADamagedBox, TellsTheUserOnceInRed) {
    addEntries({{"a", "Alpha", ""}});
    showScreen();
    testing::await(screen->startup().run());
    EXPECT_TRUE(snackbarIsError());
    EXPECT_TRUE(snackbarText().startsWith(
        QStringLiteral("Vos réglages ont été réinitialisés car le fichier était endommagé.")))
        << snackbarText().toStdString();
    const QString path =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("home_damaged_box.png"));
    EXPECT_TRUE(screen->grab().save(path));

    // The new screen works on the same storage object, whose start did find damage. The notice
    // must therefore have been marked as told, or it would appear again.
    recreateScreen();
    testing::await(screen->startup().run());
    EXPECT_FALSE(snackbarText().contains(QStringLiteral("endommagé"))) << snackbarText().toStdString();
}

}  // namespace
}  // namespace vantrel
