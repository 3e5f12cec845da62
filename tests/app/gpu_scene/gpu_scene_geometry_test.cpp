// The scene's geometry: mesh grids and triangles, the colour factor, particles, sparks, rings, sweeps
// and the blurred-disc profile, for the 1920 x 1080 screen the scene usually fills.
#include "app/widgets/gpu_scene/gpu_scene_geometry.h"
#include "app/widgets/gpu_scene/gpu_scene_painter.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vantrel::gpu_scene {
namespace {

// Expected positions below are fractions of these two sides, and the ring, layer and glow radii
// are fractions of the height 1080, so changing the size invalidates the hand-worked numbers.
const QSizeF kFullHd(1920, 1080);

// --- Mesh grids ---

struct GridCase {
    // Becomes the suffix of the test's name, so it must be unique in its suite and hold nothing
    // but letters, digits and underscores.
    const char* name;
    double density;
    // Counts cells, not vertices: a row of n cells has n + 1 vertices.
    int columns;
    int rows;
};

class MeshGrid : public ::testing::TestWithParam<GridCase> {};

TEST_P(MeshGrid, CellsAcrossAndDown) {
    const GridCase& c = GetParam();
    EXPECT_EQ(meshColumns(c.density), c.columns);
    EXPECT_EQ(meshRows(c.density), c.rows);
    const Mesh mesh = buildMesh(kFullHd, 0.3, c.density);
    // Neighbouring cells share their corners, hence the extra column and row: 110 x 72 cells make
    // 111 x 73 = 8103 vertices.
    EXPECT_EQ(mesh.positions.size(), static_cast<std::size_t>((c.columns + 1) * (c.rows + 1)));
    EXPECT_EQ(mesh.colourFactors.size(), mesh.positions.size());
    // Two triangles of three indices for each cell: 110 x 72 x 6 = 47520.
    EXPECT_EQ(mesh.indices.size(), static_cast<std::size_t>(c.columns * c.rows * 6));
}

// The expected counts are 110 and 72 times the density, rounded, then held within 55 to 130
// columns and 40 to 90 rows. Density 0.9 gives 99 and 64.8, so 65 rows; 0.1 would give 11 and 7
// and is raised to 55 and 40; 2.0 would give 220 and 144 and is lowered to 130 and 90.
INSTANTIATE_TEST_SUITE_P(Densities, MeshGrid,
                         ::testing::Values(GridCase{"mesh1", 1.0, 110, 72}, GridCase{"mesh2", 0.9, 99, 65},
                                           GridCase{"mesh3", 0.8, 88, 58}, GridCase{"mesh4", 0.7, 77, 50},
                                           GridCase{"mesh5", 0.6, 66, 43},
                                           // 82.5 and 54: a half goes away from zero
                                           GridCase{"halfRoundsUp", 0.75, 83, 54},
                                           GridCase{"clampedLow", 0.1, 55, 40},
                                           GridCase{"clampedHigh", 2.0, 130, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshGeometry, SecondMeshHasItsTrianglesInVertexOrder) {
    const Mesh mesh = buildMesh(kFullHd, meshPhase(1, 0.4), kMeshes[1].density);
    // Fatal, because the index arithmetic below is written for 99 columns, which makes a row of
    // 100 vertices.
    ASSERT_EQ(mesh.columns, 99);
    ASSERT_EQ(mesh.rows, 65);
    EXPECT_EQ(mesh.positions.size(), 100u * 66u);
    // 99 x 65 = 6435 cells, two triangles each. Also fatal: the slices below would run outside a
    // shorter list.
    ASSERT_EQ(mesh.indices.size(), 12870u * 3u);
    const std::vector<std::uint16_t> firstCell(mesh.indices.begin(), mesh.indices.begin() + 6);
    // A cell lists top left, bottom left, top right, then top right, bottom left, bottom right.
    // With 100 vertices to a row, the vertex under 0 is 100. Both triangles share the diagonal
    // from 1 to 100.
    EXPECT_EQ(firstCell, (std::vector<std::uint16_t>{0, 100, 1, 1, 100, 101}));
    // The second cell of the second row: top-left vertex 1 x 100 + 1.
    const std::size_t cell = 99 + 1;
    const std::vector<std::uint16_t> later(mesh.indices.begin() + cell * 6,
                                           mesh.indices.begin() + cell * 6 + 6);
    EXPECT_EQ(later, (std::vector<std::uint16_t>{101, 201, 102, 102, 201, 202}));
    const std::vector<std::uint16_t> lastCell(mesh.indices.end() - 6, mesh.indices.end());
    // The last cell is row 64, column 98: its top-left vertex is 64 x 100 + 98 = 6498, and its
    // bottom-right one, 6599, is the last of the 6600 vertices.
    EXPECT_EQ(lastCell, (std::vector<std::uint16_t>{6498, 6598, 6499, 6499, 6598, 6599}));
}

TEST(MeshGeometry, OneFrameCarriesTheDocumentedLoad) {
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < kMeshes.size(); ++i) {
        const Mesh mesh = buildMesh(kFullHd, meshPhase(i, 0.7), kMeshes[i].density);
        vertices += mesh.positions.size();
        triangles += mesh.indices.size() / 3;
        // An index equal to the vertex count would already read past the end of the positions,
        // hence strictly less.
        EXPECT_LT(*std::max_element(mesh.indices.begin(), mesh.indices.end()), mesh.positions.size());
    }
    // 8103 + 6600 + 5251 + 3978 + 2948 over the five meshes. Changing a density in kMeshes changes
    // both totals.
    EXPECT_EQ(vertices, 26880u);
    EXPECT_EQ(triangles, 52294u);
}

TEST(MeshGeometry, CentreVertexSitsMidScreenAndCornerFollowsTheHeight) {
    const Mesh mesh = buildMesh(kFullHd, 0.0, 1.0);
    // u = v = 0 at phase 0: h = 0.2 (0 + 1) + 0 + 0.1 + 0 = 0.3.
    const std::size_t centre = 36 * 111 + 55;
    // At u = v = 0 the height has nothing to scale, so the vertex stays mid-screen although h is
    // 0.3 there.
    EXPECT_NEAR(mesh.positions[centre].x(), 960.0, 1e-9);
    EXPECT_NEAR(mesh.positions[centre].y(), 540.0, 1e-9);
    // The factor is h + 0.5, here 0.3 + 0.5.
    EXPECT_NEAR(mesh.colourFactors[centre], 0.8, 1e-6);
    // u = v = -1, written out here on its own.
    const double pi = std::numbers::pi;
    const double h = 0.2 * (std::sin(-6.2) + std::cos(-5.5)) + 0.15 * std::sin(8.4 * 2) +
                     0.1 * std::cos(4.0) + 0.08 * std::sin(2.3 * pi * -2);
    // The grid spans 0.61 of the width to either side of the middle, so it overhangs the screen:
    // with h = 0 this corner would lie at x = -211.2. Vertically it spans 0.44 of the height,
    // which would put the corner at y = 64.8. A positive h pushes it further from the middle.
    EXPECT_NEAR(mesh.positions[0].x(), 1920 * 0.61 * -1 * (1 + h / 2) + 960, 1e-6);
    EXPECT_NEAR(mesh.positions[0].y(), 1080 * 0.44 * -1 * (1 + h / 2) + 540, 1e-6);
}

TEST(MeshGeometry, ColourFactorIsClampedNotScaled) {
    bool sawA = false;
    bool sawB = false;
    bool sawBetween = false;
    for (double phase : {0.0, 0.25, 0.5, 0.75}) {
        for (float f : buildMesh(kFullHd, phase, 1.0).colourFactors) {
            ASSERT_GE(f, 0.0f);
            ASSERT_LE(f, 1.0f);
            // Exact comparison is right here, since clamping yields precisely 0 or 1 and not a
            // value close to them.
            sawA |= f == 0.0f;
            sawB |= f == 1.0f;
            // Without a value near the middle, a factor that merely switched between the two
            // colours would pass as well.
            sawBetween |= f > 0.4f && f < 0.6f;
        }
    }
    // Heights reach past -0.5 and 0.5: clamped, those vertices take colour A or B exactly.
    EXPECT_TRUE(sawA);
    EXPECT_TRUE(sawB);
    EXPECT_TRUE(sawBetween);
}

TEST(MeshGeometry, PhasesWrapAtTheirOwnRates) {
    EXPECT_DOUBLE_EQ(meshPhase(0, 0.9), 0.9);
    EXPECT_NEAR(meshPhase(1, 0.9), 0.269, 1e-12);  // 1.269
    EXPECT_NEAR(meshPhase(4, 0.5), 0.355, 1e-12);  // 1.355
    EXPECT_NEAR(layerPhase(3, 0.5), 0.25, 1e-12);  // 1.25
    // A plain fmod would keep the sign and return -1.
    EXPECT_DOUBLE_EQ(positiveMod(-1.0, 360.0), 359.0);
}

// --- Particles and sparks ---

struct DriftCase {
    const char* name;
    // Counts from 0, while the case names count from 1.
    std::size_t layer;
    double t;
    QPointF expected;
};

class ParticleDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(ParticleDrift, FirstDotDriftsBySpeedTimesT) {
    const DriftCase& c = GetParam();
    // Dot 0 has no offset of its own, so the expected point is simply speed times t: (145, 77.5)
    // at t = 0.5 means the first layer covers 290 by 155 pixels over a whole run.
    const QPointF p = particlePosition(kParticleLayers[c.layer], 0, c.t, kFullHd);
    EXPECT_NEAR(p.x(), c.expected.x(), 1e-9);
    EXPECT_NEAR(p.y(), c.expected.y(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Layers, ParticleDrift,
                         ::testing::Values(DriftCase{"layer1Start", 0, 0.0, {0, 0}},
                                           DriftCase{"layer1Half", 0, 0.5, {145, 77.5}},
                                           DriftCase{"layer2Half", 1, 0.5, {97.5, 160}},
                                           DriftCase{"layer3Half", 2, 0.5, {220, 105}},
                                           DriftCase{"layer3End", 2, 1.0, {440, 210}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Particles, LaterDotsWrapAroundTheScreenAndGrowInFourSteps) {
    // Dot 20 of the first layer: (1340, 2180 mod 1080 = 20).
    const QPointF p = particlePosition(kParticleLayers[0], 20, 0.0, kFullHd);
    EXPECT_NEAR(p.x(), 1340, 1e-9);
    EXPECT_NEAR(p.y(), 20, 1e-9);
    EXPECT_NEAR(particleRadius(kParticleLayers[0], 0), 1.1, 1e-12);
    // Three steps above the radius of dot 0. The size repeats after four dots, so dot 4 below is
    // back at its layer's smallest radius.
    EXPECT_NEAR(particleRadius(kParticleLayers[0], 3), 1.1 + 1.35, 1e-12);
    EXPECT_NEAR(particleRadius(kParticleLayers[2], 4), 2.6, 1e-12);
    int dots = 0;
    for (const ParticleLayer& layer : kParticleLayers) dots += layer.dots;
    EXPECT_EQ(dots, 800);
}

TEST(Particles, SparksMoveAndChangeHue) {
    // Spark 31 at t = 0.9: (5921 + 72) mod 1920, (4247 + 99) mod 1080; hue 350.3 + 162 = 512.3 -> 152.3.
    const QPointF p = sparkPosition(31, 0.9, kFullHd);
    // Leaves (233, 26). The unwrapped point lies three widths and four heights out, so taking off
    // a single width or height would not be enough.
    EXPECT_NEAR(p.x(), 5993 - 3 * 1920, 1e-9);
    EXPECT_NEAR(p.y(), 4346 - 4 * 1080, 1e-9);
    EXPECT_NEAR(sparkHue(31, 0.9), 152.3, 1e-9);
    const QColor c = sparkColour(0, 0.0);  // hue 0: red, saturation 0.9
    EXPECT_EQ(c.red(), 255);
    // Saturation 0.9 at full brightness leaves the weakest channels a tenth of 255, which is 25.5;
    // the tolerance takes either rounding.
    EXPECT_NEAR(c.green(), 26, 1);
    EXPECT_NEAR(c.alphaF(), 0.75, 0.01);
}

// --- Rings ---

struct RingCase {
    const char* name;
    int system;
    int ring;
    double radius;
    double strokeWidth;
    double alpha;
};

class RingGeometry : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingGeometry, RadiusAndStrokeForFullHd) {
    const RingCase& c = GetParam();
    const RingArc arc = ringArc(kFullHd, 960, 540, c.system, c.ring, 0.0);
    EXPECT_NEAR(arc.radius, c.radius, 1e-9);
    // The expected widths and alphas are rounded to four decimals, such as 1.0667 for 1.8 - 0.8 x
    // 11/12, so the tolerance is looser than for the radius.
    EXPECT_NEAR(arc.strokeWidth, c.strokeWidth, 1e-3);
    EXPECT_NEAR(arc.alpha, c.alpha, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Systems, RingGeometry,
                         ::testing::Values(RingCase{"firstRing", 0, 0, 64.8, 1.8, 0.55},
                                           RingCase{"lastRing", 0, 11, 254.88, 1.0667, 0.2292},
                                           // (0.06 + 0.025) x 1080 x (1 + 3.2 x 5/10)
                                           RingCase{"secondSystemMiddle", 1, 5, 238.68, 1.4, 0.375},
                                           RingCase{"lastSystemFirst", 3, 0, 145.8, 1.8, 0.55}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rings, CentresAnglesAndCount) {
    const RingArc second = ringArc(kFullHd, 960, 540, 1, 0, 0.0);
    // The offsets are 0.22 of the width and 0.18 of the height, measured from the centre passed
    // in.
    EXPECT_NEAR(second.centre.x(), 960 + 422.4, 1e-9);
    EXPECT_NEAR(second.centre.y(), 540 - 194.4, 1e-9);
    const double pi = std::numbers::pi;
    // Ring 3 of system 2 at t = 0.5: start pi 0.5 (2 + 0.8 + 0.3) + 2 pi 3/8, sweep pi (0.7 + 0.3).
    const RingArc arc = ringArc(kFullHd, 960, 540, 2, 3, 0.5);
    EXPECT_NEAR(arc.startAngle, pi * 0.5 * 3.1 + 2 * pi * 0.375, 1e-12);
    EXPECT_NEAR(arc.sweepAngle, pi, 1e-12);
    int arcs = 0;
    for (const RingSystem& s : kRingSystems) arcs += s.rings;
    EXPECT_EQ(arcs, 36);
}

// --- Layers, glows and sweeps ---

TEST(Layers, CircleAndGradientCentreFollowThePhase) {
    // Layer 1 at phase 0: q = 0, R = 1080 x 0.36 x (0.7 + 0.3 sin 1).
    const LayerCircle layer = compositedLayer(kFullHd, 1, 0.0, layerOpacity(1));
    EXPECT_NEAR(layer.centre.x(), 1920 * 0.47, 1e-9);
    EXPECT_NEAR(layer.centre.y(), 1080 * 0.48, 1e-9);
    const double r = 1080 * 0.36 * (0.7 + 0.3 * std::sin(1.0));
    EXPECT_NEAR(layer.radius, r, 1e-9);
    // The offset has length R/2 in the direction (sin 1, cos 1), which keeps the gradient's centre
    // inside the circle.
    EXPECT_NEAR(layer.gradientCentre.x() - layer.centre.x(), 0.5 * std::sin(1.0) * r, 1e-9);
    EXPECT_NEAR(layer.gradientCentre.y() - layer.centre.y(), 0.5 * std::cos(1.0) * r, 1e-9);
    // The opacity comes out as it was passed in; layerOpacity(1) supplied it above.
    EXPECT_NEAR(layer.opacity, 0.24, 1e-12);
    EXPECT_NEAR(layerOpacity(3), 0.16, 1e-12);
}

TEST(Glows, DiscsAroundTheCentre) {
    const auto discs = bloomGlows(kFullHd, 0.0, 960, 540);
    EXPECT_EQ(discs[0].centre, QPointF(960, 540));
    // 190.08 pixels. The discs are moved by fractions of the width across and of the height down,
    // so their spread follows the screen's shape.
    EXPECT_NEAR(discs[0].radius, 0.22 * 1080 * 0.8, 1e-9);
    EXPECT_NEAR(discs[1].centre.y(), 540 + 0.22 * 1080, 1e-9);
    EXPECT_NEAR(discs[2].centre.x(), 960 - 0.22 * 1920, 1e-9);
    EXPECT_DOUBLE_EQ(discs[3].sigma, 38);
    for (const BlurredDisc& d : discs) EXPECT_NEAR(d.colour.alphaF(), 0.22, 0.005);
}

TEST(Sweeps, BackgroundCentreTurnsWithTheGradient) {
    // t = 0: no turn, the centre 0.4 x half the height below the middle.
    const SweepFill start = backgroundSweep(kFullHd, 0.0);
    EXPECT_NEAR(start.centre.x(), 960, 1e-9);
    EXPECT_NEAR(start.centre.y(), 540 + 216, 1e-9);
    EXPECT_DOUBLE_EQ(start.startAngle, 0.0);
    // t = 0.25: relative (0.4, 0.4 cos 0.425 pi), then half a turn about the middle.
    const double pi = std::numbers::pi;
    const SweepFill quarter = backgroundSweep(kFullHd, 0.25);
    // Half a turn negates both relative coordinates: 0.4 to the right of the middle becomes 0.4 to
    // the left, x = 576.
    EXPECT_NEAR(quarter.centre.x(), 960 - 0.4 * 960, 1e-9);
    EXPECT_NEAR(quarter.centre.y(), 540 - 0.4 * std::cos(0.425 * pi) * 540, 1e-9);
    EXPECT_NEAR(quarter.startAngle, pi, 1e-12);
    // At the same t the burst has turned half as far as the background.
    EXPECT_NEAR(energyBurstSweep(kFullHd, 0.25).startAngle, pi / 2, 1e-12);
    EXPECT_EQ(energyBurstStops().size(), 7);
    // Seven stops a sixth apart, from 0 to 1, put index 5 at 5/6.
    EXPECT_NEAR(energyBurstStops()[5].first, 5.0 / 6.0, 1e-12);
}

// --- Blur ---

TEST(Blur, DiscCoverageMatchesClosedForms) {
    // At the centre the coverage is 1 - exp(-R^2 / (2 sigma^2)): the spark keeps 14.6 % of its colour.
    EXPECT_NEAR(blurredDiscCoverage(4.5, 8, 0), 1 - std::exp(-4.5 * 4.5 / 128), 1e-4);
    // A disc far larger than its blur: full inside, half on the edge, none well outside.
    EXPECT_NEAR(blurredDiscCoverage(240, 10, 0), 1.0, 1e-4);
    // A straight edge would give exactly half; the disc's curved one gives slightly less, hence
    // the wider tolerance.
    EXPECT_NEAR(blurredDiscCoverage(240, 10, 240), 0.5, 0.01);
    EXPECT_NEAR(blurredDiscCoverage(240, 10, 280), 0.0, 1e-3);
    const std::vector<double> profile = blurredDiscProfile(200, 60);
    // Sorted when read backwards means no sample exceeds the one before it; equal neighbours are
    // allowed.
    EXPECT_TRUE(std::is_sorted(profile.rbegin(), profile.rend())) << "coverage falls away from the centre";
    EXPECT_LT(profile.back(), 0.01);
    // The radius plus three sigmas: 200 + 3 x 60.
    EXPECT_DOUBLE_EQ(blurredDiscReach(200, 60), 380);
}

// --- The painter's repaint rule and its sweeps on screen ---

TEST(Painter, RepaintsExactlyWhenTChanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(GpuScenePainter(0.5).shouldRepaint(GpuScenePainter(0.5)));
    EXPECT_TRUE(GpuScenePainter(0.5).shouldRepaint(GpuScenePainter(0.25)));
    EXPECT_TRUE(GpuScenePainter(0.5).shouldRepaint(GpuScenePainter(nan)));
    // NaN differs from everything, itself included, so two painters without a valid t still
    // repaint.
    EXPECT_TRUE(GpuScenePainter(nan).shouldRepaint(GpuScenePainter(nan)));
}

TEST(Painter, SweepsTurnClockwiseOnScreen) {
    // A quarter of the way round a clockwise sweep that starts at 3 o'clock is 6 o'clock, below the
    // centre; QConicalGradient alone would put it above.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(
        image.rect(),
        toConicalGradient({QPointF(100, 100), 0.0},
                          {{0.0, Qt::black}, {0.25, Qt::red}, {0.5, Qt::black}, {1.0, Qt::black}}));
    painter.end();
    // y grows downwards, so row 180 is 80 pixels below the centre, at the red stop. Row 20 is
    // three quarters round, between two black stops.
    EXPECT_GT(qRed(image.pixel(100, 180)), 200);
    EXPECT_LT(qRed(image.pixel(100, 20)), 60);
}

}  // namespace
}  // namespace vantrel::gpu_scene
