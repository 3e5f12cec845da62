#pragma once

#include <QColor>
#include <QConicalGradient>
#include <QGradientStops>
#include <QPointF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <vector>

// What the GPU stress scene draws, as pure functions of the area and the scene time t (0 to 1, the
// value of the scene's repeating 2300 ms animation). The painter turns these into QPainter and OpenGL
// calls; nothing here is kept between frames.
//
// Conventions: the area is W x H logical pixels, origin top-left, y down; C = (W/2, H/2); m = min(W, H).
// Angles are radians measured clockwise on screen from the positive x axis.
namespace vantrel::gpu_scene {

// x mod n taken into [0, n).
double positiveMod(double x, double n);

// --- Procedural meshes ---

struct MeshStyle {
    QRgb colourA;
    QRgb colourB;
    double phaseRate;  // phase = (phaseRate x t) mod 1; the first mesh takes t itself
    double opacity;
    double density;
};
// The five meshes, drawn in this order.
extern const std::array<MeshStyle, 5> kMeshes;
double meshPhase(std::size_t mesh, double t);

// Cells across and down: density x 110 and density x 72 rounded half away from zero, clamped to 55..130
// and 40..90. The grid has one vertex more than cells each way.
int meshColumns(double density);
int meshRows(double density);

struct Mesh {
    int columns = 0;
    int rows = 0;
    // (rows + 1) x (columns + 1) vertices, row by row: the vertex of row j and column k is j(columns+1)+k.
    std::vector<QPointF> positions;
    // Where each vertex's colour lies between colour A (0) and colour B (1): the height h + 0.5,
    // clamped to 0..1.
    std::vector<float> colourFactors;
    // Two triangles a cell, cells in vertex order: (i, i+n+1, i+1) and (i+1, i+n+1, i+n+2) for the cell
    // whose top-left vertex is i, n = columns. Every mesh has fewer than 65,536 vertices.
    std::vector<std::uint16_t> indices;
};
Mesh buildMesh(QSizeF area, double phase, double density);
// The height field that bends and colours a mesh at (u, v), both -1 to 1.
double meshHeight(double u, double v, double phase);

// --- Composited layers ---

// One gradient circle on an off-screen layer composited at `opacity`. A layer holding one shape
// composites exactly like that shape drawn at the layer's opacity, so the painter draws it so.
struct LayerCircle {
    QPointF centre;
    double radius = 0.0;
    QPointF gradientCentre;  // the radial gradient's centre; its radius is `radius`
    double opacity = 0.0;
};
inline constexpr int kLayerCount = 4;
double layerPhase(int index, double t);
double layerOpacity(int index);
LayerCircle compositedLayer(QSizeF area, int index, double phase, double opacity);
// Stops of every layer's radial gradient.
QGradientStops layerGradientStops();

// --- Bloom glows ---

struct BlurredDisc {
    QPointF centre;
    double radius = 0.0;
    QColor colour;  // with its alpha
    double sigma = 0.0;
};
std::array<BlurredDisc, 4> bloomGlows(QSizeF area, double t, double centreX, double centreY);

// --- Particle storm ---

struct ParticleLayer {
    int dots;
    double baseRadius;
    double opacity;
    double seedX;
    double seedY;
    double speedX;
    double speedY;
};
extern const std::array<ParticleLayer, 3> kParticleLayers;
QPointF particlePosition(const ParticleLayer& layer, int j, double t, QSizeF area);
double particleRadius(const ParticleLayer& layer, int j);

inline constexpr int kSparkCount = 32;
inline constexpr double kSparkRadius = 4.5;
inline constexpr double kSparkSigma = 8.0;
QPointF sparkPosition(int j, double t, QSizeF area);
// Hue in degrees, 0 to 360.
double sparkHue(int j, double t);
QColor sparkColour(int j, double t);

// --- Ring systems ---

struct RingSystem {
    double offsetX;  // centre = (centre x + offsetX W, centre y + offsetY H)
    double offsetY;
    QRgb colour;
    int rings;
};
extern const std::array<RingSystem, 4> kRingSystems;

struct RingArc {
    QPointF centre;
    double radius = 0.0;
    double strokeWidth = 0.0;
    double alpha = 0.0;
    double startAngle = 0.0;  // clockwise radians
    double sweepAngle = 0.0;  // clockwise radians
};
RingArc ringArc(QSizeF area, double centreX, double centreY, int system, int ring, double t);

// --- Sweep gradients ---

// A sweep gradient: the stop at position s sits at the clockwise angle startAngle + 2 pi s about centre.
struct SweepFill {
    QPointF centre;
    double startAngle = 0.0;
};
// The background's sweep, its centre at (0.4 sin 2 pi t, 0.4 cos 1.7 pi t) of the area, the whole
// gradient then turned by 4 pi t about the area's centre.
SweepFill backgroundSweep(QSizeF area, double t);
QGradientStops backgroundStops();
// The energy burst's sweep, centred on the area, from the angle 2 pi t.
SweepFill energyBurstSweep(QSizeF area, double t);
QGradientStops energyBurstStops();
// The sweep as Qt's gradient. QConicalGradient turns counter-clockwise from its start angle, so the
// stops are mirrored (s goes to 1 - s) and the start angle changes sign.
QConicalGradient toConicalGradient(const SweepFill& fill, const QGradientStops& stops);

// --- Gaussian blur of a disc ---

// The share of a uniform disc of `radius` that a normal Gaussian blur of `sigma` leaves at `distance`
// from its centre (1 deep inside a large disc, 0.5 on the edge of one much larger than sigma).
double blurredDiscCoverage(double radius, double sigma, double distance);
// How far from the centre the blurred disc still shows: radius + 3 sigma.
double blurredDiscReach(double radius, double sigma);
// The coverage at evenly spaced distances from the centre to the reach, first to last: the stops of a
// radial gradient of radius `reach` that draws the blurred disc.
std::vector<double> blurredDiscProfile(double radius, double sigma);
// Those stops in `colour`, its alpha scaled by the coverage.
QGradientStops blurredDiscStops(const std::vector<double>& profile, const QColor& colour);

}  // namespace vantrel::gpu_scene
