// The tab's presentation rules: status colours, value texts, the update-time text, the grid's columns
// and the tiles' order.
#include "app/screens/boost/tabs/temperatures/temperatures_tab.h"
#include "tests/app/temperatures_tab/temperatures_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using namespace boosttabs;

// The expected colours are spelled out as RGB values here instead of being read from the tab's
// code, so a palette change there fails these tests rather than moving both sides together.
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kYellow(0xFA, 0xCC, 0x15);
const QColor kGreen(0x22, 0xC5, 0x5E);

// Shared by both colour suites: `value` is in degrees for the temperature cases and in watts for
// the power cases.
struct ColourCase {
    double value;
    QColor expected;
};

class TemperatureColour : public ::testing::TestWithParam<ColourCase> {};
// The value is streamed into the failure message, because the colours alone would not tell which
// side of a limit broke.
TEST_P(TemperatureColour, FollowsTheThresholds) {
    EXPECT_EQ(temperatureStatusColor(GetParam().value), GetParam().expected) << GetParam().value;
}
// Each limit is tested from both sides and belongs to the hotter colour: 90 is already red while
// 89.9 is amber, 75 is amber while 74.9 is yellow, 60 is yellow while 59.9 is green. A reading
// below zero stays green.
INSTANTIATE_TEST_SUITE_P(Thresholds, TemperatureColour,
                         ::testing::Values(ColourCase{90, kRed}, ColourCase{104, kRed},
                                           ColourCase{89.9, kAmber}, ColourCase{75, kAmber},
                                           ColourCase{74.9, kYellow}, ColourCase{60, kYellow},
                                           ColourCase{59.9, kGreen}, ColourCase{-5, kGreen}));

class PowerColour : public ::testing::TestWithParam<ColourCase> {};
TEST_P(PowerColour, FollowsTheThresholds) {
    EXPECT_EQ(powerStatusColor(GetParam().value), GetParam().expected) << GetParam().value;
}
// Here the limits belong to the calmer colour, the reverse of the temperatures: exactly 210 W is
// still amber and 210.1 W is red, exactly 100 W is still green and 100.1 W is amber. Sharing one
// comparison between the two scales would break one of these suites.
INSTANTIATE_TEST_SUITE_P(Thresholds, PowerColour,
                         ::testing::Values(ColourCase{210.1, kRed}, ColourCase{210, kAmber},
                                           ColourCase{100.1, kAmber}, ColourCase{100, kGreen},
                                           ColourCase{99.5, kGreen}, ColourCase{4, kGreen}));

// The decimal separator is a comma. From 100 W on the decimal is dropped and the value rounded, so
// 250.5 reads "251", while 5 keeps its zero as "5,0".
TEST(TemperatureTexts, WattsKeepOneDecimalBelowAHundred) {
    EXPECT_EQ(formatWatts(99.5), "99,5");
    EXPECT_EQ(formatWatts(5), "5,0");
    EXPECT_EQ(formatWatts(100), "100");
    EXPECT_EQ(formatWatts(250.5), "251");
}

// 44.5 giving "45" rules out rounding halves to the even number, which would give 44; -0.5 giving
// "-1" rules out rounding halves upwards, which would give 0.
TEST(TemperatureTexts, DegreesRoundHalvesAwayFromZero) {
    EXPECT_EQ(formatDegrees(44.5), "45");
    EXPECT_EQ(formatDegrees(44.49), "44");
    EXPECT_EQ(formatDegrees(-0.5), "-1");
}

struct ElapsedCase {
    qint64 seconds;
    const char* expected;
};
class UpdatedAt : public ::testing::TestWithParam<ElapsedCase> {};
// The current time is passed in as an argument, so the result does not depend on the real clock.
// The expected texts mark the gap before a unit with "_" and go through nb() before they are
// compared.
TEST_P(UpdatedAt, TellsTheElapsedTime) {
    // Five past nine in the morning, local time.
    const QDateTime updated(QDate(2026, 3, 14), QTime(9, 5, 0));
    EXPECT_EQ(_formatTempUpdatedAt(updated, updated.addSecs(GetParam().seconds)), nb(GetParam().expected));
}
// The wording changes at 5 seconds, one minute and one hour. Minutes are cut off, not rounded:
// 3599 s is 59.98 minutes and reads 59. From 3600 s on the clock time of the update is shown
// without a date, even two days later.
INSTANTIATE_TEST_SUITE_P(Elapsed, UpdatedAt,
                         ::testing::Values(ElapsedCase{0, "à l'instant"}, ElapsedCase{4, "à l'instant"},
                                           ElapsedCase{5, "il y a 5_s"}, ElapsedCase{59, "il y a 59_s"},
                                           ElapsedCase{60, "il y a 1_min"},
                                           ElapsedCase{3599, "il y a 59_min"}, ElapsedCase{3600, "à 09:05"},
                                           ElapsedCase{86400 * 2, "à 09:05"},
                                           // A clock set back: never a negative age.
                                           ElapsedCase{-30, "à l'instant"}));

struct WidthCase {
    int width;
    int columns;
};
class GridColumns : public ::testing::TestWithParam<WidthCase> {};
TEST_P(GridColumns, FitTheWidth) {
    EXPECT_EQ(temperatureGridColumns(GetParam().width), GetParam().columns) << GetParam().width;
}
// The cases agree with tiles at least 220 wide and gaps of 10, that is (width + 10) / 230 rounded
// down and kept between 1 and 4. At 909 this is 919 / 230, so 3; at 910 it is exactly 4; 219 and 0
// still get one column, and 1200 would give 5 but stops at 4.
INSTANTIATE_TEST_SUITE_P(Widths, GridColumns,
                         ::testing::Values(WidthCase{929, 4}, WidthCase{909, 3}, WidthCase{910, 4},
                                           WidthCase{689, 3}, WidthCase{450, 2}, WidthCase{449, 1},
                                           WidthCase{219, 1}, WidthCase{0, 1}, WidthCase{1200, 4}));

// Five tiles in three columns leave the second row partly filled, which checks both the wrap and
// the height. The tiles are children of `host`, which deletes them when the test ends.
TEST(TileGrid, PlacesTilesInColumnsTenApart) {
    QWidget host;
    auto* grid = new TileGridLayout(&host);
    QList<QWidget*> tiles;
    for (int i = 0; i < 5; ++i) {
        tiles << new QWidget(&host);
        grid->addWidget(tiles.last());
    }
    // 689 wide: three columns of (689 - 20) / 3 = 223.
    grid->setGeometry(QRect(0, 0, 689, grid->heightForWidth(689)));
    EXPECT_EQ(grid->heightForWidth(689), 72 + 10 + 72);
    EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 223, 72));
    // The third column starts at 2 * (223 + 10) = 466 and ends flush with the right edge, as 466 +
    // 223 = 689. The fourth tile wraps to the next row, at y = 72 + 10 = 82.
    EXPECT_EQ(tiles[2]->geometry(), QRect(466, 0, 223, 72));
    EXPECT_EQ(tiles[3]->geometry(), QRect(0, 82, 223, 72));
}

// The input begins with the category that must come last and gives "B" before "A" within a
// category, so returning the list unsorted cannot pass. "Réseau" is not one of the ranked
// categories and lands after "Autre".
TEST(TileOrder, ByCategoryThenLabel) {
    const QList<ComponentTemperature> shuffled{
        temperature("B", 40, "Réseau"),     temperature("B", 40, "Autre"),
        temperature("A", 40, "Stockage"),   temperature("B", 40, "Processeur"),
        temperature("A", 40, "Autre"),      temperature("B", 40, "Stockage"),
        temperature("A", 40, "Processeur"), temperature("a", 40, "Processeur"),
        temperature("X", 40, "Carte mère"), temperature("Y", 40, "RAM"),
        temperature("Z", 40, "GPU")};
    QStringList order;
    for (const ComponentTemperature& r : _buildTemperatureGroups(shuffled))
        order << r.category + ":" + r.label;
    // Character codes: upper case before lower case.
    EXPECT_EQ(order, QStringList({"Carte mère:X", "Processeur:A", "Processeur:B", "Processeur:a", "GPU:Z",
                                  "RAM:Y", "Stockage:A", "Stockage:B", "Autre:A", "Autre:B", "Réseau:B"}));
}

TEST(TileCategories, UnknownTextsShowThemselvesInSlate) {
    EXPECT_EQ(_temperatureCategoryTitle(QStringLiteral("Stockage")), "DISK");
    EXPECT_EQ(_temperatureCategoryTitle(QStringLiteral("Processeur")), "CPU");
    EXPECT_EQ(_temperatureCategoryTitle(QStringLiteral("Chipset")), "Chipset");
    EXPECT_EQ(_temperatureCategoryIcon(QStringLiteral("Chipset")), "thermometer");
    EXPECT_EQ(_temperatureCategoryColor(QStringLiteral("Chipset")), QColor(0x94, 0xA3, 0xB8));
    // Two known categories must differ, which would fail if every category fell back to the slate
    // colour.
    EXPECT_NE(_temperatureCategoryColor(QStringLiteral("GPU")),
              _temperatureCategoryColor(QStringLiteral("RAM")));
}

}  // namespace
}  // namespace vantrel::testing
