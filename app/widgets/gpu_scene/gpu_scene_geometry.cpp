/*
 * Computes the positions, sizes, angles and colours of the scene's layers, without painting
 * anything. Its functions keep no state: they derive their results from the arguments, chiefly the
 * area, an index and a time or phase, together with constant tables, so the same time gives the
 * same picture. Sweeps are first described by a centre and a clockwise start angle, then converted
 * to Qt's conical gradient. Blurred discs go from coverage at one distance, to a sampled profile,
 * to gradient stops.
 */
#include "app/widgets/gpu_scene/gpu_scene_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::gpu_scene {

namespace {

constexpr double kPi = std::numbers::pi;

double shortSide(QSizeF area) {
    return std::min(area.width(), area.height());
}

// The alpha byte in `rgb` is ignored, since fromRgb makes an opaque colour; only `alpha` counts.
QColor withAlphaSet(QRgb rgb, double alpha) {
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// Turns `point` clockwise on screen by `angle` about `pivot`.
QPointF turned(QPointF point, QPointF pivot, double angle) {
    const double dx = point.x() - pivot.x();
    const double dy = point.y() - pivot.y();
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    return {pivot.x() + dx * c - dy * s, pivot.y() + dx * s + dy * c};
}

}  // namespace

// std::fmod keeps the sign of x, so -1 over 5 gives -1 and is lifted to 4. `n` must be above 0: a
// zero divisor, such as the width of an empty area, yields NaN.
double positiveMod(double x, double n) {
    const double r = std::fmod(x, n);
    return r < 0 ? r + n : r;
}

// --- Procedural meshes ---

const std::array<MeshStyle, 5> kMeshes{{
    {0xFF1D4ED8, 0xFF22D3EE, 1.0, 0.7, 1.0},
    {0xFF7C3AED, 0xFFA78BFA, 1.41, 0.55, 0.9},
    {0xFF065F46, 0xFF34D399, 1.73, 0.45, 0.8},
    {0xFF92400E, 0xFFFBBF24, 2.17, 0.35, 0.7},
    {0xFF831843, 0xFFF472B6, 2.71, 0.25, 0.6},
}};

// Mesh 0 follows t as it is, without wrapping; the others run at their own rate and wrap at 1. An
// index outside the table throws.
double meshPhase(std::size_t mesh, double t) {
    return mesh == 0 ? t : positiveMod(kMeshes.at(mesh).phaseRate * t, 1.0);
}

// The upper limits here and in meshRows also protect the 16-bit indices: 130 columns by 90 rows
// make 131 x 91 = 11921 vertices. Raising them must keep that product within 65536.
int meshColumns(double density) {
    return std::clamp(static_cast<int>(std::round(density * 110)), 55, 130);
}

int meshRows(double density) {
    return std::clamp(static_cast<int>(std::round(density * 72)), 40, 90);
}

// The amplitudes add up to 0.4 + 0.15 + 0.1 + 0.08 = 0.73, so the height stays within -0.73 and
// 0.73. In buildMesh the bend therefore stays above 0.63 and the grid never folds through its
// centre.
double meshHeight(double u, double v, double phase) {
    const double d = kPi * phase;
    return 0.2 * (std::sin(6.2 * u + 6 * d) + std::cos(5.5 * v - 5.1 * d)) +
           0.15 * std::sin(8.4 * (u * u + v * v) - 3.8 * d) + 0.1 * std::cos(4 * u * v + 7.2 * d) +
           0.08 * std::sin(2.3 * kPi * (u + v + phase));
}

Mesh buildMesh(QSizeF area, double phase, double density) {
    Mesh mesh;
    const int n = meshColumns(density);
    const int r = meshRows(density);
    mesh.columns = n;
    mesh.rows = r;
    const double w = area.width();
    const double h = area.height();
    // Half extents of the flat grid. At density 1 they are 0.61 of the width and 0.44 of the
    // height, so before bending the mesh overhangs the left and right edges by 0.11 of the width.
    const double spreadX = w * (0.54 + 0.07 * density);
    const double spreadY = h * (0.38 + 0.06 * density);
    const std::size_t vertices = static_cast<std::size_t>(r + 1) * static_cast<std::size_t>(n + 1);
    mesh.positions.reserve(vertices);
    mesh.colourFactors.reserve(vertices);
    for (int j = 0; j <= r; ++j) {
        const double v = 2 * (static_cast<double>(j) / r - 0.5);
        for (int k = 0; k <= n; ++k) {
            const double u = 2 * (static_cast<double>(k) / n - 0.5);
            const double height = meshHeight(u, v, phase);
            const double bend = 1 + height / 2;
            mesh.positions.emplace_back(spreadX * u * bend + w / 2, spreadY * v * bend + h / 2);
            // Heights from -0.5 to 0.5 map linearly to 0 to 1; the rest saturate.
            mesh.colourFactors.push_back(static_cast<float>(std::clamp(height + 0.5, 0.0, 1.0)));
        }
    }
    mesh.indices.reserve(static_cast<std::size_t>(r) * static_cast<std::size_t>(n) * 6);
    for (int j = 0; j < r; ++j) {
        for (int k = 0; k < n; ++k) {
            // Vertices are stored row by row, n + 1 to a row. With 55 columns, the first cell
            // gives the triangles 0, 56, 1 and 1, 56, 57, which share the diagonal from 56 to 1.
            const int i = j * (n + 1) + k;
            for (const int index : {i, i + n + 1, i + 1, i + 1, i + n + 1, i + n + 2})
                mesh.indices.push_back(static_cast<std::uint16_t>(index));
        }
    }
    return mesh;
}

// --- Composited layers ---

double layerPhase(int index, double t) {
    // Consecutive layers are a quarter cycle apart: index 3 at t 0.5 gives 1.25, wrapped to 0.25.
    return positiveMod(0.25 * index + t, 1.0);
}

// Falls by 0.04 a layer and would reach 0 at index 7.
double layerOpacity(int index) {
    return 0.28 - 0.04 * index;
}

LayerCircle compositedLayer(QSizeF area, int index, double phase, double opacity) {
    const double q = kPi * phase;
    const double m = shortSide(area);
    LayerCircle layer;
    layer.centre = {area.width() * (0.35 + 0.12 * index), area.height() * (0.4 + 0.08 * index)};
    // The pulse factor runs between 0.4 and 1, so the radius cannot turn negative. The gradient
    // centre moves at most half a radius along each axis, about 0.71 of the radius in all, and so
    // remains inside the circle.
    layer.radius = m * (0.3 + 0.06 * index) * (0.7 + 0.3 * std::sin(2.4 * q + index));
    // A relative position inside the square of side 2R centred on the circle.
    layer.gradientCentre = layer.centre + QPointF(0.5 * std::sin(2 * q + index) * layer.radius,
                                                  0.5 * std::cos(1.8 * q + index) * layer.radius);
    layer.opacity = opacity;
    return layer;
}

QGradientStops layerGradientStops() {
    return {{0.0, withAlphaSet(0xFF3B82F6, 0.55)},
            {0.55, withAlphaSet(0xFF8B5CF6, 0.35)},
            {1.0, Qt::transparent}};
}

// --- Bloom glows ---

std::array<BlurredDisc, 4> bloomGlows(QSizeF area, double t, double centreX, double centreY) {
    const double a = kPi * t;
    const double w = area.width();
    const double h = area.height();
    const double m = shortSide(area);
    const std::array<QPointF, 4> centres{{
        {centreX, centreY},
        {centreX + 0.28 * w * std::sin(2 * a), centreY + 0.22 * h * std::cos(1.6 * a)},
        {centreX - 0.22 * w * std::cos(1.3 * a), centreY - 0.18 * h * std::sin(2.2 * a)},
        {centreX + 0.18 * w * std::sin(3.1 * a + 1), centreY + 0.28 * h * std::cos(2.4 * a + 0.5)},
    }};
    constexpr std::array<QRgb, 4> colours{0xFF22D3EE, 0xFFA78BFA, 0xFF34D399, 0xFFF59E0B};
    constexpr std::array<double, 4> factors{0.22, 0.16, 0.18, 0.14};
    constexpr std::array<double, 4> sigmas{60, 45, 50, 38};
    std::array<BlurredDisc, 4> discs;
    for (std::size_t i = 0; i < discs.size(); ++i) {
        discs[i].centre = centres[i];
        // Adding i to the phase keeps the discs from pulsing together. The factor runs between 0.6
        // and 1: with a short side of 1000, the first disc varies from 132 to 220. Unlike the
        // radius, sigma does not scale with the area.
        discs[i].radius = factors[i] * m * (0.8 + 0.2 * std::sin(static_cast<double>(i) + 2.5 * a));
        discs[i].colour = withAlphaSet(colours[i], 0.22);
        discs[i].sigma = sigmas[i];
    }
    return discs;
}

// --- Particle storm ---

const std::array<ParticleLayer, 3> kParticleLayers{{
    {340, 1.1, 0.6, 67, 109, 290, 155},
    {280, 1.8, 0.42, 139, 83, 195, 320},
    {180, 2.6, 0.25, 211, 157, 440, 210},
}};

// Particles are not stored: each place follows from j and t alone, and one that leaves an edge
// comes back at the opposite one.
QPointF particlePosition(const ParticleLayer& layer, int j, double t, QSizeF area) {
    return {positiveMod(j * layer.seedX + t * layer.speedX, area.width()),
            positiveMod(j * layer.seedY + t * layer.speedY, area.height())};
}

double particleRadius(const ParticleLayer& layer, int j) {
    return layer.baseRadius + 0.45 * (j % 4);
}

// For example, spark 3 at t 0.5 in a width of 400 has x = 573 + 40 = 613, wrapped to 213.
QPointF sparkPosition(int j, double t, QSizeF area) {
    return {positiveMod(191.0 * j + 80 * t, area.width()), positiveMod(137.0 * j + 110 * t, area.height())};
}

double sparkHue(int j, double t) {
    // Degrees; sparkColour divides by 360 because fromHsvF takes the hue from 0 to 1.
    return positiveMod(11.3 * j + 180 * t, 360.0);
}

QColor sparkColour(int j, double t) {
    return QColor::fromHsvF(static_cast<float>(sparkHue(j, t) / 360.0), 0.9f, 1.0f, 0.75f);
}

// --- Ring systems ---

const std::array<RingSystem, 4> kRingSystems{{
    {0.0, 0.0, 0xFF38BDF8, 12},
    {0.22, -0.18, 0xFFA78BFA, 10},
    {-0.18, 0.16, 0xFF34D399, 8},
    {0.1, 0.24, 0xFFF59E0B, 6},
}};

RingArc ringArc(QSizeF area, double centreX, double centreY, int system, int ring, double t) {
    const RingSystem& s = kRingSystems.at(static_cast<std::size_t>(system));
    // The ring's place in its system, 0 for the innermost. Outer rings are larger, thinner and
    // fainter: at 0.5 in system 0, with a short side of 1000, the radius is 60 x 2.6 = 156, the
    // stroke 1.4 and the alpha 0.375.
    const double f = static_cast<double>(ring) / s.rings;
    RingArc arc;
    arc.centre = {centreX + s.offsetX * area.width(), centreY + s.offsetY * area.height()};
    arc.radius = (0.06 + 0.025 * system) * shortSide(area) * (1 + 3.2 * f);
    arc.strokeWidth = 1.8 - 0.8 * f;
    arc.alpha = 0.55 - 0.35 * f;
    // The last term spreads the starting points around the circle; the speed grows with the ring
    // number, so the arcs drift apart.
    arc.startAngle = kPi * t * (2 + 0.4 * system + 0.1 * ring) + 2 * kPi * f;
    arc.sweepAngle = kPi * (0.7 + 0.8 * f);
    return arc;
}

// --- Sweep gradients ---

SweepFill backgroundSweep(QSizeF area, double t) {
    const QPointF middle(area.width() / 2, area.height() / 2);
    const QPointF centre(middle.x() + 0.4 * std::sin(2 * kPi * t) * area.width() / 2,
                         middle.y() + 0.4 * std::cos(1.7 * kPi * t) * area.height() / 2);
    // The centre is turned along with the start angle, as if the whole canvas rotated about its
    // middle, two full turns per unit of t.
    const double rotation = 4 * kPi * t;
    return {turned(centre, middle, rotation), rotation};
}

// The first and last colours match, so no seam shows where the sweep closes.
QGradientStops backgroundStops() {
    return {{0.0, QColor(0x02, 0x06, 0x17)},
            {0.25, QColor(0x0F, 0x17, 0x2A)},
            {0.55, QColor(0x1E, 0x1B, 0x4B)},
            {0.8, QColor(0x0C, 0x14, 0x45)},
            {1.0, QColor(0x02, 0x06, 0x17)}};
}

SweepFill energyBurstSweep(QSizeF area, double t) {
    return {QPointF(area.width() / 2, area.height() / 2), 2 * kPi * t};
}

QGradientStops energyBurstStops() {
    const std::array<QColor, 7> colours{
        Qt::transparent, withAlphaSet(0xFF3B82F6, 0.12), Qt::transparent, withAlphaSet(0xFF8B5CF6, 0.09),
        Qt::transparent, withAlphaSet(0xFF22D3EE, 0.14), Qt::transparent};
    QGradientStops stops;
    // The seven colours sit a sixth of a turn apart. Transparent entries between the tinted ones
    // separate three beams, and those at both ends hide the seam.
    for (std::size_t i = 0; i < colours.size(); ++i)
        stops.append({static_cast<double>(i) / (colours.size() - 1), colours[i]});
    return stops;
}

// A SweepFill runs clockwise in radians, while QConicalGradient runs counter-clockwise in degrees.
// The angle is therefore negated and each stop mirrored, 0.25 becoming 0.75; reading the stops
// backwards keeps their positions ascending.
QConicalGradient toConicalGradient(const SweepFill& fill, const QGradientStops& stops) {
    QConicalGradient gradient(fill.centre, -fill.startAngle * 180.0 / kPi);
    QGradientStops mirrored;
    mirrored.reserve(stops.size());
    for (auto it = stops.crbegin(); it != stops.crend(); ++it) mirrored.append({1.0 - it->first, it->second});
    gradient.setStops(mirrored);
    return gradient;
}

// --- Gaussian blur of a disc ---

double blurredDiscCoverage(double radius, double sigma, double distance) {
    // Without a blur the disc has a hard edge. Otherwise the result is the share of the Gaussian,
    // centred at `distance`, that falls on the disc: at distance 0 with the radius equal to sigma,
    // about 0.39.
    if (radius <= 0) return 0.0;
    if (sigma <= 0) return distance <= radius ? 1.0 : 0.0;
    // The 2D Gaussian splits into x and y: across the disc's chord at x the y part integrates to an
    // erf, leaving one integral over x. Only x within 6 sigma of the distance counts, and x = R sin(a)
    // takes away the chord's infinite slope at the disc's rim, so Simpson's rule stays exact to well
    // under 1e-4 for a blur far narrower than the disc as for one far wider.
    const double from = std::max(-radius, distance - 6 * sigma);
    const double to = std::min(radius, distance + 6 * sigma);
    // The disc lies wholly beyond 6 sigma: radius 100, sigma 10 and distance 170 give 110 to 100,
    // an empty range.
    if (from >= to) return 0.0;
    const double first = std::asin(std::clamp(from / radius, -1.0, 1.0));
    const double last = std::asin(std::clamp(to / radius, -1.0, 1.0));
    // Simpson's rule needs an even number of steps for its weights 1, 4, 2, ... 4, 1.
    constexpr int kSteps = 64;
    const double step = (last - first) / kSteps;
    const double norm = 1 / (sigma * std::sqrt(2 * kPi));
    double sum = 0.0;
    for (int i = 0; i <= kSteps; ++i) {
        const double angle = first + i * step;
        const double x = radius * std::sin(angle);
        const double halfChord = radius * std::cos(angle);
        const double along = (x - distance) / sigma;
        // The half chord appears twice: inside erf as the limit of the y integral, and as a factor
        // because dx = R cos(a) da.
        const double value = norm * std::exp(-0.5 * along * along) *
                             std::erf(halfChord / (sigma * std::sqrt(2.0))) * halfChord;
        sum += value * (i == 0 || i == kSteps ? 1 : (i % 2 == 1 ? 4 : 2));
    }
    return std::clamp(sum * step / 3, 0.0, 1.0);
}

// Where the glow is cut off. A gradient built from the profile must use this as its radius, or the
// falloff is stretched.
double blurredDiscReach(double radius, double sigma) {
    return radius + 3 * std::max(sigma, 0.0);
}

std::vector<double> blurredDiscProfile(double radius, double sigma) {
    // The samples include both ends, so 25 of them span 24 equal intervals: a reach of 240 is
    // sampled every 10.
    constexpr int kStops = 25;
    const double reach = blurredDiscReach(radius, sigma);
    std::vector<double> profile;
    profile.reserve(kStops);
    for (int i = 0; i < kStops; ++i)
        profile.push_back(blurredDiscCoverage(radius, sigma, reach * i / (kStops - 1)));
    return profile;
}

QGradientStops blurredDiscStops(const std::vector<double>& profile, const QColor& colour) {
    QGradientStops stops;
    stops.reserve(static_cast<qsizetype>(profile.size()));
    // A profile of one entry would otherwise divide by 0; an empty one yields no stops.
    const double last = profile.size() > 1 ? static_cast<double>(profile.size() - 1) : 1.0;
    for (std::size_t i = 0; i < profile.size(); ++i) {
        QColor c = colour;
        // Coverage scales the colour's own alpha: 0.22 at half coverage becomes 0.11.
        c.setAlphaF(static_cast<float>(colour.alphaF() * profile[i]));
        stops.append({static_cast<double>(i) / last, c});
    }
    return stops;
}

}  // namespace vantrel::gpu_scene
