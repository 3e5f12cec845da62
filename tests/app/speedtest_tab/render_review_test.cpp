// The gauge painter's drawing rules on images, and renders of both tabs into the build folder's
// review/ for a visual review: the gauge at rest, mid-download, mid-upload, the result panel, a failed
// test, and the leaderboard full, loading and empty.
#include "app/config/api_endpoint.h"
#include "tests/app/speedtest_tab/speedtest_tab_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/unit_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_render_test {

using boosttabs::GaugePainter;

// A new QImage holds undefined pixels, so the black fill comes first. Without it two calls with
// the same arguments could differ, and the image comparisons below would mean nothing.
QImage paintGauge(double fraction, QColor color = QColor(0x66, 0xBB, 0x6A), QSize size = QSize(400, 180)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    GaugePainter(fraction, color).paint(p, QSizeF(size));
    return image;
}

// One row says that the gauge at fraction must give the same image as the gauge at sameAs.
struct SameDrawing {
    const char* name;
    double fraction;
    double sameAs;
};

class GaugeDrawing : public ::testing::TestWithParam<SameDrawing> {};

// At 0.004 or less only the track and the ticks are drawn; above 1 the arc stops at the full half.
TEST_P(GaugeDrawing, DrawsLike) {
    // QImage equality compares size and pixels, so one stray pixel of arc fails the row. For -0.5
    // the reference is the gauge at 0, for 1.7 the gauge at 1.
    EXPECT_EQ(paintGauge(GetParam().fraction), paintGauge(GetParam().sameAs));
}

// The generator turns the row's name into the test's name. Googletest wants such names unique and
// made of letters and digits, hence the run-together words.
INSTANTIATE_TEST_SUITE_P(Fractions, GaugeDrawing,
                         ::testing::Values(SameDrawing{"AtTheThreshold", 0.004, 0},
                                           SameDrawing{"Negative", -0.5, 0},
                                           SameDrawing{"AboveFull", 1.7, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GaugeDrawingArc, AFractionAboveTheThresholdDrawsTheArcInItsColour) {
    const QImage rest = paintGauge(0);
    // 0.005 lies just above the 0.004 at which the drawing still equals the one at 0, so the two
    // rows close in on the threshold from both sides.
    const QImage some = paintGauge(0.005);
    EXPECT_NE(rest, some);
    const QImage half = paintGauge(0.5, QColor(0x42, 0xA5, 0xF5));
    // The size must be the default size of paintGauge, or the points computed from this geometry
    // would miss the arc in the image.
    const auto g = GaugePainter::geometry(QSizeF(400, 180));
    // On the arc, short of the needle, the value colour; the far right stays the faint track.
    const double angle = std::numbers::pi * 1.35;
    // Image y grows downward, so angles between pi and 2 pi lie above the centre. 1.35 pi is 35 %
    // of the way along the half circle, inside the painted 50 %. With a radius of 145 and the
    // centre at y 172, the sampled point is about 129 px higher, near y 43.
    const QColor top = half.pixelColor(
        QPointF(g.centre.x() + g.radius * std::cos(angle), g.centre.y() + g.radius * std::sin(angle))
            .toPoint());
    // The colour passed in has blue 245 and red 66. The bounds of 200 and 120 leave room for
    // smoothing at the edges and still tell it from the track.
    EXPECT_GT(top.blue(), 200);
    EXPECT_LT(top.red(), 120);
    // Two pixels inside the radius and six above the centre line is still within the stroke, which
    // is 15.95 wide at this size. It is the far end of the dial, which a half-full arc does not
    // reach.
    const QColor right = half.pixelColor(QPointF(g.centre.x() + g.radius - 2, g.centre.y() - 6).toPoint());
    EXPECT_LT(right.blue(), 60);
}

// The painter asked is the new one and its argument the old one. Equal values must answer false,
// and a change of either value alone must be enough for true.
TEST(GaugeDrawingArc, RepaintsOnlyForAnotherFractionOrColour) {
    const GaugePainter a(0.5, Qt::green);
    EXPECT_FALSE(GaugePainter(0.5, Qt::green).shouldRepaint(a));
    EXPECT_TRUE(GaugePainter(0.51, Qt::green).shouldRepaint(a));
    EXPECT_TRUE(GaugePainter(0.5, Qt::blue).shouldRepaint(a));
}

// The radius and stroke expected for one canvas size.
struct GeometryCase {
    QSizeF size;
    double radius;
    double stroke;
};

class GaugeGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The last check pins the centre 8 px above the lower edge at each size, so a canvas 180 high has
// it at y 172.
TEST_P(GaugeGeometry, RadiusAndStrokeStayInTheirRanges) {
    const auto g = GaugePainter::geometry(GetParam().size);
    EXPECT_DOUBLE_EQ(g.radius, GetParam().radius);
    EXPECT_DOUBLE_EQ(g.stroke, GetParam().stroke);
    EXPECT_DOUBLE_EQ(g.centre.y(), GetParam().size.height() - 8);
}

// By w / 2 − 42 a width of 120 would give 18 and is raised to 28, 200 gives 58 as it is, and 400
// would give 158 and is cut to 145. The two wider sizes must stay at 145, with the same stroke.
INSTANTIATE_TEST_SUITE_P(Sizes, GaugeGeometry,
                         ::testing::Values(GeometryCase{{120, 78}, 28, 7},        // both limited from below
                                           GeometryCase{{200, 114}, 58, 7},       // w / 2 − 42
                                           GeometryCase{{400, 180}, 145, 15.95},  // limited from above
                                           GeometryCase{{430, 180}, 145, 15.95},
                                           GeometryCase{{1000, 400}, 145, 15.95}));

// The tick labels measured with this machine's fonts, at the widths the tab gives the gauge (up to its
// 430 px cap) and beyond: no two touch, each holds its whole text, none lies on the dial or leaves the
// canvas, and the values kept are evenly spread in their order.
class GaugeTickLabels : public ::testing::TestWithParam<int> {};
TEST_P(GaugeTickLabels, NeverOverlapAndStayInside) {
    const int width = GetParam();
    // The height follows from the width through the tab's own function, so the labels are checked
    // on a canvas of the shape it works out, not on one chosen here.
    const QSizeF size(width, speedfigures::gaugeDialHeight(width));
    const std::vector<GaugePainter::TickLabel> labels = GaugePainter::tickLabels(size);
    const QFontMetrics metrics(GaugePainter::tickLabelFont());
    QList<int> values;
    for (size_t i = 0; i < labels.size(); ++i) {
        const GaugePainter::TickLabel& label = labels[i];
        const QRect text = metrics.boundingRect(label.text);
        // The one pixel of slack is for rounding: the box may have fractional sides, while
        // QFontMetrics answers in whole pixels.
        EXPECT_GE(label.box.width() + 1, text.width()) << label.text.toStdString();
        EXPECT_GE(label.box.height() + 1, text.height()) << label.text.toStdString();
        EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(label.box)) << label.text.toStdString();
        // Clear of the dial: no point of the box within the ticks' outer end.
        const auto g = GaugePainter::geometry(size);
        // dx and dy lead from the centre to the nearest point of the box, and are 0 where the
        // centre lies within the box's span on that axis. With the centre at x 200 and a box from
        // 20 to 70, dx is max(-180, 0, 130) = 130.
        const double dx = std::max({label.box.left() - g.centre.x(), 0.0, g.centre.x() - label.box.right()});
        const double dy = std::max({label.box.top() - g.centre.y(), 0.0, g.centre.y() - label.box.bottom()});
        // The limit is the outer edge of the stroke plus 2 px. With a radius of 145 and a stroke
        // of 15.95 that is 145 + 7.975 + 2 = 154.975.
        EXPECT_GE(std::hypot(dx, dy), g.radius + g.stroke / 2 + 2) << label.text.toStdString();
        // Starting at i + 1 compares each pair once and never a box with itself.
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(label.box.intersects(labels[j].box))
                << label.text.toStdString() << " / " << labels[j].text.toStdString();
        // This must stop the test when it fails, because the next line cuts off five characters,
        // the length of " Mbps", without looking at them. "500 Mbps" leaves "500".
        ASSERT_TRUE(label.text.endsWith(QStringLiteral(" Mbps")));
        values << label.text.chopped(5).toInt();
    }
    // The first step is the measure for the others. Starting at 1 also means that a scale thinned
    // to one label or none never reads values[1].
    for (int i = 1; i < values.size(); ++i) {
        EXPECT_EQ(values[i] - values[i - 1], values[1] - values[0]) << "evenly spread";
        EXPECT_LT(values[i], 2500);
    }
}
// The widths run from 60, far too narrow for a full scale, to 700, beyond the cap, so both the
// thinning and the spare room are covered.
INSTANTIATE_TEST_SUITE_P(Widths, GaugeTickLabels, ::testing::Values(60, 120, 200, 280, 330, 400, 430, 700));

// At the tab's usual widths the thinning leaves a readable scale (with this machine's fonts: how many fit
// depends on the font's width).
TEST(GaugeTickLabelsAtTheTabsWidth, KeepAtLeastFour) {
    // The test above would also pass with no labels at all, so this one sets a lower bound on how
    // many remain.
    for (const int width : {400, 430})
        EXPECT_GE(GaugePainter::tickLabels(QSizeF(width, speedfigures::gaugeDialHeight(width))).size(), 4u)
            << width;
}

// Each test brings the screen into a state and saves it under a name. Besides the picture, save()
// checks the layout, so a render can fail without anyone looking at it.
class RenderSpeedtestForReview : public SpeedtestTabTest {
protected:
    // Settles first and then waits a little longer, so that pending layout and painting are done
    // before the check and the grab. The name becomes part of the file name, and it goes through
    // QLatin1String, so keep it to plain ASCII.
    void save(const char* name) {
        settle();
        QTest::qWait(60);
        // Adds the picture's name to failures reported from here to the end of the function,
        // including those raised inside expectLaidOut.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        // The folder lies beside the one that holds the test program. mkpath creates missing
        // parents and is content when the folder exists, so the tests can run in any order.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/speedtest_") + QLatin1String(name) +
                               QStringLiteral(".png")));
    }
    // Waits out the switcher's own fade time plus 100 ms of margin. A picture taken earlier could
    // show the gauge and the result panel blended into each other.
    void fadeOver() {
        QTest::qWait(boosttabs::FadeSwitcher::kFadeMs + 100);
        settle();
    }
};

TEST_F(RenderSpeedtestForReview, GaugeAtRestMidTestFinishedAndFailed) {
    openSpeedtest();
    save("rest");
    click(QStringLiteral("speedtestStartButton"));
    say(toolLines::kStart);
    // The tool gives bandwidth in bytes per second: 118000000 × 8 / 1000000 = 944 Mbps. The needle
    // must rest before the picture, or the figure saved would depend on timing.
    say(toolLines::line(R"({"type":"download","download":{"bandwidth":118000000,"elapsed":2400}})"));
    letGaugeRest();
    save("download");
    // 31250000 bytes per second are 250 Mbps, low enough to look clearly different from the
    // download picture.
    say(toolLines::line(R"({"type":"upload","upload":{"bandwidth":31250000,"elapsed":3000}})"));
    letGaugeRest();
    save("upload");
    say(toolLines::kResult);
    endTool(0);
    fadeOver();
    save("result");

    click(QStringLiteral("speedtestRerunButton"));
    say(toolLines::kDownload);
    // The tool ends with code 2 and no result line, which makes this run a failure although a
    // download figure was already on show.
    tool().end(2);
    VANTREL_EVENTUALLY(!module()->speedtestRunning());
    fadeOver();
    letGaugeRest();
    save("failed");

    // With the program file gone, the next press fails before any process starts. Removing it only
    // now keeps the two earlier runs working.
    QFile::remove(toolPath);
    click(QStringLiteral("speedtestStartButton"));
    VANTREL_EVENTUALLY(!module()->speedtestRunning());
    settle();
    save("missing_tool");

    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file has to exist again, or the run would fail as a missing tool and not reach the refused
    // start set up below.
    QFile(toolPath).open(QIODevice::WriteOnly);
    starter.failStart = true;
    starter.startFailure = StartFailureCause::Denied;
    click(QStringLiteral("speedtestStartButton"));
    VANTREL_EVENTUALLY(!module()->speedtestRunning());
    settle();
    save("tool_not_startable");
}

// A loopback round trip: tens of microseconds, which must not read "0,0 ms".
TEST_F(RenderSpeedtestForReview, ALoopbackResult) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    // The adjacent literals join into one JSON line. The latency of 0.038 ms is 38 microseconds,
    // which one decimal would round to nothing.
    say(toolLines::line(
        R"({"type":"result","ping":{"jitter":0.012,"latency":0.038},"download":{"bandwidth":117550000},)"
        R"("upload":{"bandwidth":156250000},"server":{"name":"Local","location":"Loopback","country":"Ici"},)"
        R"("interface":{"externalIp":"127.0.0.1"}})"));
    endTool(0);
    fadeOver();
    // Small times get more decimals: 0.038 keeps three, while the 8.64 of the usual result line
    // reads with one.
    EXPECT_EQ(textIn(find(QStringLiteral("speedtestPing")), QStringLiteral("metricValue")), nb("0,038_ms"));
    EXPECT_EQ(textIn(find(QStringLiteral("speedtestJitter")), QStringLiteral("metricValue")), nb("0,012_ms"));
    save("result_loopback");
}

TEST_F(RenderSpeedtestForReview, ANarrowWindow) {
    openSpeedtest();
    // The resize must follow openSpeedtest, which sets the window to 1100 by 760 itself.
    screen->resize(760, 560);
    click(QStringLiteral("speedtestStartButton"));
    // 290000000 bytes per second are 2320 Mbps, a high reading to go with the tight window.
    say(toolLines::line(R"({"type":"download","download":{"bandwidth":290000000,"elapsed":2400}})"));
    letGaugeRest();
    save("narrow");
}

TEST_F(RenderSpeedtestForReview, Leaderboard) {
    WireJson entries = WireJson::array();
    const char* names[] = {
        "NeoByte", "Kévin_du_93", "xX_Sn1per_Xx", "Lucie", "un-nom-de-joueur-vraiment-très-long-qui-dépasse",
        "Marco",   "Aïcha"};
    // Each row gets 0.55 of the speed before it: 2400, 1320, 726 and so on to about 66 Mbps. Ping
    // and jitter grow as the speed falls, from about 1.0 and 0.3 ms to about 38 and 10.5 ms, so
    // the rows cover a wide range of figures.
    double down = 2400;
    for (const char* name : names) {
        entries.push_back({{"username", name},
                           {"download_mbps", down},
                           {"upload_mbps", down / 3},
                           {"ping_ms", 2500 / down},
                           {"jitter_ms", 0.7 * 1000 / down}});
        down *= 0.55;
    }
    // An entry with a speed but no name and no other figure, to see how a row with gaps is laid
    // out.
    entries.push_back({{"download_mbps", 12.5}});
    Reply slow = Reply::json(WireJson{{"entries", entries}});
    // Half a second holds the answer back long enough for the loading state to be saved before the
    // entries arrive.
    slow.delay = std::chrono::milliseconds(500);
    web->on("GET", "/api/speedtest.php?limit=500", slow);
    openSpeedtest(kLeaderboardTab);
    save("leaderboard_loading");
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    save("leaderboard");

    // The new answer is registered before the tab is opened again, so the fetch that follows finds
    // the empty list.
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(WireJson{{"entries", WireJson::array()}}));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    save("leaderboard_empty");
}

// Entries with figures that are no measurements, beside good ones, and entries that are no entries.
TEST_F(RenderSpeedtestForReview, LeaderboardWithMalformedEntries) {
    // The rows hold a text and negative numbers where figures belong, a missing ping, and a name
    // alone, and two items are no objects at all. 1e308 is a valid double, but multiplying it by
    // ten already overflows to infinity, which tests the formatting as well as the parsing.
    const WireJson entries = WireJson::array(
        {{{"username", "NeoByte"},
          {"download_mbps", 940.4},
          {"upload_mbps", 512.2},
          {"ping_ms", 8.5},
          {"jitter_ms", 0.7}},
         {{"username", "rapide"},
          {"download_mbps", "rapide"},
          {"upload_mbps", 80},
          {"ping_ms", 12},
          {"jitter_ms", 1.2}},
         {{"username", "négatif"},
          {"download_mbps", -5},
          {"upload_mbps", 30},
          {"ping_ms", -3},
          {"jitter_ms", 2}},
         {{"username", "sans-ping"}, {"download_mbps", 1e308}, {"upload_mbps", 40}, {"jitter_ms", 2}},
         {{"username", "Lucie"},
          {"download_mbps", 300},
          {"upload_mbps", 100},
          {"ping_ms", 25},
          {"jitter_ms", 3}},
         3,
         "x",
         {{"username", "vide"}}});
    web->on("GET", "/api/speedtest.php?limit=500", Reply::json(WireJson{{"entries", entries}}));
    openSpeedtest(kLeaderboardTab);
    // The wait is itself a check: loading must come to an end in spite of the bad items. The
    // layout check in save() then covers the rows that are shown.
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    save("leaderboard_malformed");
}

// What the service refused and what the tool did not measure, as the user sees them.
TEST_F(RenderSpeedtestForReview, FailuresAndAnIncompleteResult) {
    username = QStringLiteral("kevin");
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    // There is no upload in this result, so the panel has to show a gap beside two real figures.
    say(toolLines::line(
        R"({"type":"result","ping":{"jitter":0.5,"latency":9.25},"download":{"bandwidth":117550000},)"
        R"("server":{"name":"Orange","location":"Paris","country":"France"}})"));
    endTool(0);
    fadeOver();
    save("result_without_upload");

    // An incomplete result cannot be published, so a second, complete run is needed before the
    // submit button can be used.
    click(QStringLiteral("speedtestRerunButton"));
    say(toolLines::kResult);
    endTool(0);
    fadeOver();
    web->on("POST", "/api/speedtest.php", Reply::json(WireJson{{"success", true}}));
    click(QStringLiteral("speedtestSubmitButton"));
    VANTREL_EVENTUALLY(module()->publication() == boosttabs::SpeedtestModule::Publication::Published);
    save("result_published");

    web->on("GET", "/api/speedtest.php?limit=500", Reply::html(500));
    openSpeedtest(kLeaderboardTab);
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    save("leaderboard_refused");

    web->on("GET", "/api/speedtest.php?limit=500",
            Reply::json(WireJson{{"entries", WireJson::array({{{"username", "NeoByte"},
                                                               {"download_mbps", 940.4},
                                                               {"upload_mbps", 512.2},
                                                               {"ping_ms", 8.5},
                                                               {"jitter_ms", 0.7}}})}}));
    click(QStringLiteral("leaderboardRefreshButton"));
    // Waits for the entries themselves, since the next picture needs an old list on show when the
    // service goes away.
    VANTREL_EVENTUALLY(!module()->leaderboard().isEmpty());
    // Nobody listens at the address any more (never the configured one).
    const QString unused = web->baseUrl();
    // Destroying the fake service closes its port, so the address had to be read first. From here
    // on web is null and must not be used in this test.
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    click(QStringLiteral("leaderboardRefreshButton"));
    VANTREL_EVENTUALLY(!module()->leaderboardLoading());
    save("leaderboard_unreachable_over_old_list");
    // The override is not part of the fixture, so it would carry over into later tests if it
    // stayed.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
}

}  // namespace speedtest_render_test
}  // namespace vantrel::testing
