// The library grid recycles the tiles of entries that leave the view for the entries that come in. These
// tests hold it to showing exactly the entries of the model, in order, each tile with its own entry and
// look, and to never handing a busy tile (launching, hovered) to another entry.
#include "app/screens/dashboard/library_grid.h"
#include "app/common/display_path.h"
#include "app/widgets/app_tile.h"
#include "tests/app/home/tile_pointer.h"
#include "tests/support/eventually.h"
#include "tests/support/real_pointer_filter.h"

#include <QCoroSignal>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::dashboard {
namespace {

// Every third entry has an icon file of its own; the others show the default icon.
QString iconFile() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    if (!QFile::exists(path)) {
        QImage img(64, 64, QImage::Format_ARGB32);
        img.fill(Qt::green);
        img.save(path);
    }
    return path;
}

AppItem entry(int i) {
    AppItem a;
    a.id = QStringLiteral("e%1").arg(i);
    a.name = QStringLiteral("Jeu %1").arg(i);
    a.executablePath = QStringLiteral("C:/Jeux/jeu%1.exe").arg(i);
    if (i % 3 == 0) a.iconPath = iconFile();
    return a;
}

class LibraryGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        GridContent::Callbacks cb;
        cb.makeTile = [this](const AppItem& app, QWidget* parent) {
            ++built;
            return new AppTile(app, actions(), selectionMode, selected.contains(app.id), 1.0, parent);
        };
        cb.reuseTile = [this](AppTile* tile, const AppItem& app) {
            tile->reuse(app, actions(), selectionMode, selected.contains(app.id), 1.0);
        };
        // These cases are about tiles nobody hovers: the pointer the tiles read (`pointer`) stays away
        // from the grid, and the platform's own pointer reaches none of its tiles.
        QCoreApplication::instance()->installEventFilter(&realPointer);
        grid = std::make_unique<GridContent>(cb, nullptr);
        grid->move(QGuiApplication::primaryScreen()->geometry().topLeft());
        grid->show();
    }

    AppTile::Callbacks actions() {
        AppTile::Callbacks t;
        t.onLaunch = [this]() -> QCoro::Task<> { co_await qCoro(&launchEnds, &QTimer::timeout); };
        return t;
    }

    // Entries first … last - 1 in one uncategorised section, in a view of 600 × 300 at the top.
    void show(int first, int last) {
        QList<AppItem> all;
        QList<int> rows;
        for (int i = first; i < last; ++i) {
            rows << int(all.size());
            all << entry(i);
        }
        grid->setViewport(600, QRect(0, 0, 600, 300));
        grid->setModel({GridSection{std::nullopt, SectionEntries(all, rows)}}, 1.0, selectionMode, selected);
        QCoreApplication::processEvents();
    }

    // The visible tiles, in reading order (rows top to bottom, left to right).
    QList<AppTile*> visibleTiles() const {
        QList<AppTile*> out;
        for (AppTile* t : grid->findChildren<AppTile*>())
            if (t->isVisible()) out << t;
        std::sort(out.begin(), out.end(), [](AppTile* a, AppTile* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        return out;
    }

    // Every visible tile shows the entry the grid has at its place, with the grid's look; in order.
    void expectShowsExactly(int first) {
        const QList<AppTile*> tiles = visibleTiles();
        ASSERT_FALSE(tiles.isEmpty());
        EXPECT_EQ(tiles.size(), grid->materialisedTileCount());
        for (int k = 0; k < tiles.size(); ++k) {
            const QString id = entry(first + k).id;
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(tiles[k]->app().id, id);
            EXPECT_EQ(tiles[k]->app().name, entry(first + k).name);
            EXPECT_EQ(tiles[k]->toolTip(),
                      entry(first + k).name + "\n" + displayPath(entry(first + k).executablePath));
            EXPECT_EQ(grid->tileFor(id), tiles[k]);
            EXPECT_EQ(tiles[k]->geometry(), grid->tileRect(id));
            EXPECT_EQ(tiles[k]->selectionMode(), selectionMode);
            EXPECT_EQ(tiles[k]->isSelected(), selected.contains(id));
            EXPECT_EQ(tiles[k]->showsDefaultIcon(), (first + k) % 3 != 0);
            EXPECT_FALSE(tiles[k]->isHovered());
            EXPECT_FALSE(tiles[k]->isLaunching());
        }
    }

    testing::TilePointer pointer;
    testing::RealPointerFilter realPointer;
    std::unique_ptr<GridContent> grid;
    QTimer launchEnds;
    bool selectionMode = false;
    QSet<QString> selected;
    int built = 0;
};

TEST_F(LibraryGridTest, RefilterShowsExactlyTheNewEntriesInOrderOnRecycledTiles) {
    show(0, 300);
    expectShowsExactly(0);
    const int firstBuild = built;

    // A search that keeps none of the entries in view, then one that brings the first ones back.
    show(200, 300);
    expectShowsExactly(200);
    show(0, 300);
    expectShowsExactly(0);
    EXPECT_EQ(built, firstBuild) << "entries coming into view are shown on the tiles that left it";
}

TEST_F(LibraryGridTest, RecycledTilesTakeTheSelectionOfTheirNewEntry) {
    selectionMode = true;
    selected = {entry(201).id, entry(204).id, entry(2).id};
    show(0, 300);
    expectShowsExactly(0);
    show(200, 300);
    expectShowsExactly(200);
    selectionMode = false;
    selected.clear();
    show(0, 300);
    expectShowsExactly(0);
}

TEST_F(LibraryGridTest, ALaunchingTileKeepsItsEntryAndVeilWhileOthersAreRecycled) {
    show(0, 300);
    AppTile* launching = grid->tileFor(entry(1).id);
    ASSERT_NE(launching, nullptr);
    QTest::mouseClick(launching, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(launching->isLaunching());

    // Entry 1 stays in the results; every other entry in view changes.
    QList<AppItem> all{entry(0), entry(1)};
    QList<int> rows{0, 1};
    for (int i = 200; i < 300; ++i) {
        rows << int(all.size());
        all << entry(i);
    }
    grid->setModel({GridSection{std::nullopt, SectionEntries(all, rows)}}, 1.0, false, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->tileFor(entry(1).id), launching);
    EXPECT_TRUE(launching->isLaunching());
    EXPECT_EQ(launching->app().id, entry(1).id);
    for (AppTile* t : visibleTiles())
        if (t != launching) {
            EXPECT_NE(t->app().id, entry(1).id);
        }

    launchEnds.setSingleShot(true);
    launchEnds.start(0);
    VANTREL_EVENTUALLY(!launching->isLaunching());
}

TEST_F(LibraryGridTest, AHoveredTileIsNotHandedToAnotherEntry) {
    show(0, 300);
    AppTile* hovered = grid->tileFor(entry(0).id);
    ASSERT_NE(hovered, nullptr);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(hovered, &enter);
    ASSERT_TRUE(hovered->isHovered());
    QPointer<AppTile> watch(hovered);

    show(200, 300);
    expectShowsExactly(200);
    for (AppTile* t : visibleTiles()) EXPECT_NE(t, hovered);
    if (watch) {
        EXPECT_EQ(watch->app().id, entry(0).id);
    }
}

}  // namespace
}  // namespace vantrel::dashboard
