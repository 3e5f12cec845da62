/*
 * Drives AppTile widgets with synthetic clicks, presses, enter, leave and drop events, then checks
 * the callbacks they fire and what their child widgets show. AppTileTest holds the host window,
 * the pointer helper and the counters; make() builds a tile whose callbacks raise those counters,
 * and hover() puts the pointer on it. A launch that does not fail stays suspended until a test
 * starts `release`, which is how the launching state can be observed. TileDropTest adds drag
 * payloads to that fixture, while the metrics and hover-geometry cases are parameterized and do
 * without it. Effects that may arrive through the event loop are polled for with the
 * VANTREL_EVENTUALLY macros.
 */
#include "app/widgets/app_tile.h"
#include "app/common/display_path.h"
#include "app/widgets/theme.h"

#include "tests/app/home/tile_pointer.h"
#include "tests/support/temp_home.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDragEnterEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>
#include "tests/support/eventually.h"

#include <stdexcept>

namespace vantrel {
namespace {

// The tool-tip test spells out this executable path in its expected text, so the two have to
// change together.
AppItem entry(const QString& id, const QString& name = QStringLiteral("Jeu")) {
    AppItem a;
    a.id = id;
    a.name = name;
    a.executablePath = QStringLiteral("C:\\Jeux\\jeu.exe");
    return a;
}

// One scale and the four sizes expected from it. The cases fill the fields by position, so
// reordering them silently changes what is compared.
struct TileMetricsCase {
    double scale;
    double icon, nameSize, radius, inset;
};

class AppTileMetricsTest : public ::testing::TestWithParam<TileMetricsCase> {};

TEST_P(AppTileMetricsTest, ClampsTheScale) {
    const auto& c = GetParam();
    const AppTile::Metrics m = AppTile::metricsFor(c.scale);
    EXPECT_DOUBLE_EQ(m.iconSize, c.icon);
    EXPECT_DOUBLE_EQ(m.nameFontSize, c.nameSize);
    EXPECT_DOUBLE_EQ(m.radius, c.radius);
    EXPECT_DOUBLE_EQ(m.inset, c.inset);
}

// The cases pin both ends of the range. At 2.0 the icon is 72 and the name 21, which is 1.5 times
// 48 and 14, while radius and inset stay at their values for 1.0. At 0.1 the icon is 12 and the
// name 3.5, a quarter of the base, but radius and inset stop at 8 and 6. At 0.75 all four simply
// scale: 36, 10.5, 10.5 and 7.5.
INSTANTIATE_TEST_SUITE_P(Scales, AppTileMetricsTest,
                         ::testing::Values(TileMetricsCase{0.1, 12, 3.5, 8, 6},
                                           TileMetricsCase{2.0, 72, 21, 14, 10},
                                           TileMetricsCase{1.0, 48, 14, 14, 10},
                                           TileMetricsCase{0.75, 36, 10.5, 10.5, 7.5}));

// A tile on screen with counters for every callback; the launch waits until `release` fires.
class AppTileTest : public ::testing::Test {
protected:
    // The host is the tile's parent and deletes it, so tests keep a bare pointer. The callbacks
    // capture the fixture and read its flags when they run, not when the tile is made. A second
    // call puts its tile at the same spot, on top of the first.
    AppTile* make(AppItem app, bool selectionMode = false, bool selected = false) {
        AppTile::Callbacks cb;
        cb.onLaunch = [this]() -> QCoro::Task<> {
            ++launches;
            // Counted before this point, so a failed launch still shows in `launches`. Thrown
            // inside a coroutine, the exception is kept in the task and surfaces where the task is
            // awaited, not at the call.
            if (launchFails) throw std::runtime_error("échec");
            co_await qCoro(&release, &QTimer::timeout);
        };
        cb.onLongPress = [this] { ++longPresses; };
        cb.onEdit = [this]() -> QCoro::Task<> {
            ++edits;
            co_return;
        };
        cb.onDelete = [this]() -> QCoro::Task<> {
            ++deletes;
            co_return;
        };
        cb.onToggleSelect = [this] { ++toggles; };
        auto* tile = new AppTile(std::move(app), cb, selectionMode, selected, 1.0, &host);
        tile->setTileWidth(150);
        tile->move(10, 10);
        tile->show();
        host.resize(400, 300);
        host.show();
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning a pointer does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return tile;
    }
    // The pointer onto the tile as well: the tile and its tool-tip look where the pointer is.
    void hover(AppTile* tile) {
        const QPoint at(20, 20);
        pointer.moveTo(tile->mapToGlobal(at));
        QEnterEvent enter(at, at, tile->mapToGlobal(QPointF(at)));
        // sendEvent delivers before it returns, so callers can check the hovered state right after
        // hover().
        QCoreApplication::sendEvent(tile, &enter);
    }

    // Members are destroyed in reverse order: the host and the tiles it owns go before the pointer
    // helper and the temporary home.
    testing::TempHome home;
    testing::TilePointer pointer;
    QWidget host;
    QTimer release;
    bool launchFails = false;
    int launches = 0, longPresses = 0, edits = 0, deletes = 0, toggles = 0;
};

TEST_F(AppTileTest, DeletedIconFileFallsBackToDefaultIcon) {
    AppItem a = entry(QStringLiteral("1"));
    a.iconPath = home.root() + QStringLiteral("/absent.png");
    EXPECT_TRUE(make(a)->showsDefaultIcon());
}

TEST_F(AppTileTest, UnreadableIconFileFallsBackToDefaultIcon) {
    AppItem a = entry(QStringLiteral("1"));
    // The file exists but does not decode as an image, so testing for existence alone would not be
    // enough to pass.
    a.iconPath = home.file(QStringLiteral("icons/broken.png"), QByteArray("not an image"));
    EXPECT_TRUE(make(a)->showsDefaultIcon());
}

TEST_F(AppTileTest, ReadableIconFileIsShown) {
    AppItem a = entry(QStringLiteral("1"));
    const QString path = home.file(QStringLiteral("icons/ok.png"));
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::red);
    // save() reports failure by its result. Stopping here keeps a failed setup from looking like a
    // tile that refused a good icon.
    ASSERT_TRUE(img.save(path));
    a.iconPath = path;
    EXPECT_FALSE(make(a)->showsDefaultIcon());
}

TEST_F(AppTileTest, SecondTapDuringLaunchIsIgnored) {
    AppTile* tile = make(entry(QStringLiteral("1")));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 40));
    // The first launch is still suspended on `release`, so this click lands while the tile is
    // launching.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(tile->isLaunching());
    // Single shot, because a repeating timer would go on firing and end the later launch as well.
    // With 0 ms it fires as soon as the event loop runs, which the wait below sees to.
    release.setSingleShot(true);
    release.start(0);
    VANTREL_EVENTUALLY(!tile->isLaunching());
    // With the first launch over, a tap counts again: 1 becomes 2.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(launches, 2);
}

TEST_F(AppTileTest, FailedLaunchEndsTheLaunchingLook) {
    launchFails = true;
    AppTile* tile = make(entry(QStringLiteral("1")));
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(launches, 1);
    // `release` is not started here, so it is the exception that has to end the launching state.
    VANTREL_EVENTUALLY(!tile->isLaunching());
}

TEST_F(AppTileTest, LongPressOutsideSelectionModeReportsAndDoesNotLaunch) {
    AppTile* tile = make(entry(QStringLiteral("1")));
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(40, 40));
    // Held until the press has counted as long: on a loaded machine a fixed wait can end first.
    VANTREL_EVENTUALLY_EQ(longPresses, 1);
    // Letting go after a long press must not be taken for a tap, hence the launch count of 0
    // below.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(launches, 0);
}

TEST_F(AppTileTest, SelectionModeTapTogglesAndLongPressDoesNothing) {
    AppTile* tile = make(entry(QStringLiteral("1")), true, true);
    auto* box = tile->findChild<QCheckBox*>("tileCheckBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(launches, 0);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(60, 60));
    // A callback that must stay silent gives nothing to poll for, so the press is held for a fixed
    // time.
    QTest::qWait(650);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(longPresses, 0);
    box->click();
    // Going from 1 to 2 here also shows that the long hold before the click toggled nothing.
    EXPECT_EQ(toggles, 2);
}

TEST_F(AppTileTest, HoverShowsMenuAndGripButNoGripInSelectionMode) {
    AppTile* normal = make(entry(QStringLiteral("1")));
    hover(normal);
    EXPECT_TRUE(normal->isHovered());
    ASSERT_NE(normal->findChild<QWidget*>("tileDragGrip"), nullptr);
    EXPECT_TRUE(normal->findChild<QWidget*>("tileDragGrip")->isVisible());
    EXPECT_TRUE(normal->findChild<QToolButton*>("tileMenuButton")->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(normal, &leave);
    EXPECT_FALSE(normal->findChild<QWidget*>("tileDragGrip")->isVisible());

    AppTile* selecting = make(entry(QStringLiteral("2")), true);
    hover(selecting);
    const QWidget* grip = selecting->findChild<QWidget*>("tileDragGrip");
    // Either way of withholding the grip is accepted: not creating it, or keeping it hidden.
    EXPECT_TRUE(grip == nullptr || !grip->isVisible());
    EXPECT_TRUE(selecting->findChild<QToolButton*>("tileMenuButton")->isVisible());
}

// The hover draws the card grown and shows the menu button; it neither moves nor resizes the tile,
// nor breaks the name anew: a line level with the button is at most cut shorter, its start kept.
struct TileHoverCase {
    double scale;
    int cardWidth;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the case in a failure;
// without it the struct would be printed as raw bytes.
void PrintTo(const TileHoverCase& c, std::ostream* os) {
    *os << c.name << " at " << c.scale << ", " << c.cardWidth << " wide";
}

class TileHover : public ::testing::TestWithParam<TileHoverCase> {};

TEST_P(TileHover, KeepsTheGeometryAndTheNamesLines) {
    const TileHoverCase& c = GetParam();
    QWidget host;
    host.resize(600, 400);
    // No callbacks are needed, as nothing is tapped here. The name is read as UTF-8 because
    // "Édition" has a letter outside ASCII.
    auto* tile =
        new AppTile(entry(QStringLiteral("1"), QString::fromUtf8(c.name)), {}, false, false, c.scale, &host);
    tile->setTileWidth(c.cardWidth);
    tile->move(20, 20);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const testing::TilePointer pointer;  // away from the tile
    // The window may have opened under the pointer, so a leave is sent and given time to play out
    // before the resting state is recorded.
    QEvent away(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &away);
    QTest::qWait(250);
    ASSERT_FALSE(tile->isHovered());
    const QRect before = tile->geometry();
    const QStringList atRest = tile->shownNameLines();
    // With no lines at rest, the comparison below would pass without having compared anything.
    ASSERT_FALSE(atRest.isEmpty());

    const QPointF at(8, 8);
    QEnterEvent enter(at, at, tile->mapToGlobal(at));
    QCoreApplication::sendEvent(tile, &enter);
    QTest::qWait(250);  // the growth has run its course
    ASSERT_TRUE(tile->isHovered());
    EXPECT_EQ(tile->geometry(), before);
    const QStringList hovered = tile->shownNameLines();
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(hovered.size(), atRest.size()) << hovered.join(QLatin1Char('|')).toStdString();
    for (qsizetype i = 0; i < hovered.size(); ++i) {
        const QString& line = hovered[i];
        const bool same = line == atRest[i];
        // For example, "Launcher" may become "Launc…": dropping the ellipsis leaves "Launc", which
        // the resting line starts with. Trimming allows for a space left in front of the ellipsis.
        const bool cut = line.endsWith(QChar(0x2026)) && atRest[i].startsWith(line.chopped(1).trimmed());
        EXPECT_TRUE(same || cut) << line.toStdString() << " / " << atRest[i].toStdString();
    }

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    QTest::qWait(250);
    EXPECT_EQ(tile->geometry(), before);
    EXPECT_EQ(tile->shownNameLines(), atRest);
}

// Apart from the 150 wide case, each width is 120 times the scale: 90 at 0.75, 60 at 0.5, 180 at
// 1.5. The names range from one short word to several that need wrapping or cutting.
INSTANTIATE_TEST_SUITE_P(ScalesAndNames, TileHover,
                         ::testing::Values(TileHoverCase{1.0, 120, "Battle.net Launcher Édition"},
                                           TileHoverCase{1.0, 120, "Counter-Strike 2"},
                                           TileHoverCase{1.0, 150, "Steam"},
                                           TileHoverCase{0.75, 90, "Rocket League"},
                                           TileHoverCase{0.75, 90, "Discord"},
                                           TileHoverCase{0.5, 60, "Epic Games Launcher"},
                                           TileHoverCase{1.5, 180, "Minecraft Launcher"}));

TEST_F(AppTileTest, MenuOffersEditAndDeleteAfterItCloses) {
    AppTile* tile = make(entry(QStringLiteral("1")));
    hover(tile);
    tile->findChild<QToolButton*>("tileMenuButton")->click();
    auto* menu = tile->findChild<QMenu*>("tileMenu");
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Éditer"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Supprimer"));
    // trigger() emits its signal before returning, so the count still at 0 on the next line shows
    // that the tile defers the callback.
    actions[0]->trigger();
    EXPECT_EQ(edits, 0);  // queued after the menu's own handling
    VANTREL_EVENTUALLY_EQ(edits, 1);
    EXPECT_EQ(deletes, 0);
}

TEST_F(AppTileTest, ToolTipShowsNameAndPathOnceThePointerRests) {
    AppTile* tile = make(entry(QStringLiteral("1"), QStringLiteral("Celeste")));
    // The tool-tip is shared by the whole application; one left by an earlier test would spoil the
    // check that none shows yet.
    QToolTip::hideText();
    hover(tile);
    EXPECT_FALSE(QToolTip::isVisible()) << "not before the pointer has rested";
    VANTREL_EVENTUALLY(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Celeste\nC:\\Jeux\\jeu.exe"));
    QToolTip::hideText();
}

// A path as a file chooser hands it ("C:/Jeux/…") reads as Windows writes it.
TEST_F(AppTileTest, ToolTipShowsThePathWithTheSystemsSeparators) {
    _setDisplaySeparatorForTests(QLatin1Char('\\'));
    // The separator is process-wide state. A destructor puts it back however the test is left, so
    // later tests do not inherit the backslash.
    struct Reset {
        ~Reset() { _setDisplaySeparatorForTests(std::nullopt); }
    } reset;
    AppItem app = entry(QStringLiteral("1"), QStringLiteral("Celeste"));
    app.executablePath = QStringLiteral("C:/Jeux/Celeste/Celeste.exe");
    AppTile* tile = make(app);
    EXPECT_EQ(tile->toolTip(), QStringLiteral("Celeste\nC:\\Jeux\\Celeste\\Celeste.exe"));
}

TEST_F(AppTileTest, OnlyTheDeleteItemIsWrittenInRedUnderTheApplicationTheme) {
    // Set on the host, the style sheet cascades to its descendants, including the menu that is
    // looked up under the tile.
    host.setStyleSheet(theme::styleSheet(QColor(0xFF60A5FA)));
    AppTile* tile = make(entry(QStringLiteral("1")));
    hover(tile);
    tile->findChild<QToolButton*>("tileMenuButton")->click();
    auto* menu = tile->findChild<QMenu*>("tileMenu");
    ASSERT_NE(menu, nullptr);
    // Row geometry and the grabbed picture are meaningful once the menu has been laid out and
    // shown.
    VANTREL_EVENTUALLY(menu->isVisible());
    const QImage image = menu->grab().toImage();
    // Red text pixels right of the icon column, row by row.
    const auto redPixelsIn = [&](QAction* action) {
        const QRect row = menu->actionGeometry(action);
        int red = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left() + 44; x <= row.right(); ++x) {
                // The picture can be larger than the menu on a scaled display, so menu coordinates
                // are converted first: in a 200 wide menu grabbed at 400, x = 100 reads pixel 200.
                const QColor c =
                    image.pixelColor(x * image.width() / menu->width(), y * image.height() / menu->height());
                // White or grey text fails the green and blue limits. Smoothed glyph edges may
                // fail the red one, so the checks below count pixels rather than expect a given
                // shape.
                if (c.red() > 170 && c.green() < 130 && c.blue() < 130) ++red;
            }
        return red;
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(redPixelsIn(actions[0]), 0) << "\"Éditer\" stays white";
    EXPECT_GT(redPixelsIn(actions[1]), 20) << "\"Supprimer\" is written in red";
    menu->close();
}

// Sends hand-built drag events straight to a tile, without starting a real drag.
class TileDropTest : public AppTileTest {
protected:
    // Carries the id both under the application's own type and as plain text; the caller owns the
    // result.
    static QMimeData* idMime(const QString& id) {
        auto* m = new QMimeData;
        m->setData(QString::fromLatin1(kAppIdMimeType), id.toUtf8());
        m->setText(id);
        return m;
    }
    // The event merely borrows the MIME data, so the caller keeps it alive. The result says
    // whether the tile accepted the drag.
    bool enter(AppTile* tile, QMimeData* mime) {
        QDragEnterEvent e(QPoint(30, 30), Qt::MoveAction, mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(tile, &e);
        return e.isAccepted();
    }
};

TEST_F(TileDropTest, AcceptsOtherEntriesButNotItselfNorForeignText) {
    AppTile* tile = make(entry(QStringLiteral("self")));
    QStringList dropped;
    tile->setDropTarget({[](const QString& id) { return id != QLatin1String("self"); },
                         [&](const QString& id) { dropped << id; }});
    std::unique_ptr<QMimeData> own(idMime(QStringLiteral("self")));
    EXPECT_FALSE(enter(tile, own.get()));
    EXPECT_FALSE(tile->isDropHighlighted());
    auto text = std::make_unique<QMimeData>();
    // The predicate would let "other" through, so a refusal here comes from the missing
    // application type.
    text->setText(QStringLiteral("other"));
    EXPECT_FALSE(enter(tile, text.get()));

    std::unique_ptr<QMimeData> other(idMime(QStringLiteral("other")));
    EXPECT_TRUE(enter(tile, other.get()));
    EXPECT_TRUE(tile->isDropHighlighted());
    // Sent after an accepted enter, as in a real drag, so the highlight is on and the drop has
    // something to clear.
    QDropEvent drop(QPointF(30, 30), Qt::MoveAction, other.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(tile, &drop);
    EXPECT_FALSE(tile->isDropHighlighted());
    VANTREL_EVENTUALLY_EQ(dropped, QStringList{QStringLiteral("other")});
}

}  // namespace
}  // namespace vantrel
