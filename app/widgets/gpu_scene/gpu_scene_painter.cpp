/*
 * Draws one frame as a stack of passes, back to front. The paint method fills the background, then
 * hands the painter, the area and values derived from the scene time to one static helper for each
 * kind of element. The geometry functions decide positions, sizes, colours and gradient stops; the
 * helpers turn them into brushes, pens and draw calls. Each helper saves and restores the painter,
 * so its blend mode, opacity or pen cannot leak into the next pass. Only the meshes have two
 * routes, OpenGL triangles or one QPainter polygon for each triangle.
 */
#include "app/widgets/gpu_scene/gpu_scene_painter.h"

#include "app/widgets/gpu_scene/gl_triangle_lists.h"
#include "app/widgets/gpu_scene/gpu_scene_geometry.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel {

namespace {

using namespace gpu_scene;

// For the ring arcs: a start angle of pi/2 becomes 90 degrees, then -1440 in drawArc's units,
// which is straight down from the centre.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

QColor withAlphaF(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// A filled circle of a radial gradient laid over it: the blurred discs and the sparks.
void fillBlurredDisc(QPainter& painter, QPointF centre, double reach, const QGradientStops& stops) {
    // The gradient and the ellipse share one radius, so the last stop falls exactly on the
    // circle's edge. The caller must have set no pen, or the disc gets an outline.
    QRadialGradient gradient(centre, reach);
    gradient.setStops(stops);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, reach, reach);
}

// The raster form of a mesh. Every vertex colour lies on the line from colour A to colour B, so across
// one triangle the colour follows a single direction, the gradient of the interpolated factor: a
// linear gradient from A to B placed so that it reaches the factor of each corner at that corner draws
// the triangle exactly as a graphics card interpolates it. Its stops never change, so Qt's gradient
// cache serves every triangle.
void drawMeshWithQPainter(QPainter& painter, const Mesh& mesh, const QColor& a, const QColor& b) {
    const QGradientStops stops{{0.0, a}, {1.0, b}};
    painter.setPen(Qt::NoPen);
    // Adding 2 to t, rather than subtracting it from the unsigned size, keeps an empty list from
    // wrapping round to a huge bound.
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint16_t i0 = mesh.indices[t];
        const std::uint16_t i1 = mesh.indices[t + 1];
        const std::uint16_t i2 = mesh.indices[t + 2];
        const QPointF corners[3] = {mesh.positions[i0], mesh.positions[i1], mesh.positions[i2]};
        const double f0 = mesh.colourFactors[i0];
        const double df1 = mesh.colourFactors[i1] - f0;
        const double df2 = mesh.colourFactors[i2] - f0;
        const QPointF e1 = corners[1] - corners[0];
        const QPointF e2 = corners[2] - corners[0];
        // Solves g.e1 = df1 and g.e2 = df2 for the factor's change per pixel, g = (gx, gy), by
        // Cramer's rule. With e1 = (10, 0), e2 = (0, 10), df1 = 0.5 and df2 = 0, det is 100 and g
        // is (0.05, 0). Corners on one line give det 0, and the zero gradient then takes the flat
        // branch below.
        const double det = e1.x() * e2.y() - e1.y() * e2.x();
        const double gx = det != 0 ? (df1 * e2.y() - df2 * e1.y()) / det : 0.0;
        const double gy = det != 0 ? (e1.x() * df2 - e2.x() * df1) / det : 0.0;
        const double length2 = gx * gx + gy * gy;
        // The factor changes by less than a millionth per pixel, so the gradient line would be
        // immensely long, or infinite for g = 0. One colour at the mean of the three corner
        // factors replaces it.
        if (length2 < 1e-12) {
            const double f = (3 * f0 + df1 + df2) / 3;
            painter.setBrush(QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                                              static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                                              static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f),
                                              a.alphaF()));
        } else {
            // The step over which the factor grows by exactly 1: g divided by its squared length.
            // For g = (0.05, 0) that is (20, 0).
            const QPointF direction(gx / length2, gy / length2);
            // Goes back from the first corner to where the factor is 0. With f0 = 0.25 and a step
            // of (20, 0), the start lies 5 pixels to its left, so that corner sits at 0.25 and one
            // 10 pixels to its right at 0.75.
            const QPointF start = corners[0] - f0 * direction;
            QLinearGradient gradient(start, start + direction);
            gradient.setStops(stops);
            painter.setBrush(gradient);
        }
        painter.drawPolygon(corners, 3);
    }
}

}  // namespace

void GpuScenePainter::paint(QPainter& painter, QSizeF size) const {
    const double t = _t;
    const QRectF area(QPointF(0, 0), size);
    painter.save();
    // The layer, glow and particle helpers inherit this and never set a pen themselves; without it
    // their circles would be outlined.
    painter.setPen(Qt::NoPen);
    // Must come first, since the later passes blend with what is already there.
    painter.fillRect(area, toConicalGradient(backgroundSweep(size, t), backgroundStops()));

    for (std::size_t i = 0; i < kMeshes.size(); ++i) {
        const MeshStyle& mesh = kMeshes[i];
        _drawProceduralGpuMesh(painter, size, QColor::fromRgb(mesh.colourA), QColor::fromRgb(mesh.colourB),
                               meshPhase(i, t), mesh.opacity, mesh.density);
    }
    for (int i = 0; i < kLayerCount; ++i)
        _drawCompositedLayer(painter, size, i, layerPhase(i, t), layerOpacity(i));
    const double centreX = size.width() / 2;
    const double centreY = size.height() / 2;
    _drawBloomGlows(painter, size, t, centreX, centreY);
    _drawParticleStorm(painter, size, t);
    _drawRingSystems(painter, size, t, centreX, centreY);
    _drawEnergyBurst(painter, size, t);
    painter.restore();
}

// Compares only t, so a change of size alone is not reported here.
bool GpuScenePainter::shouldRepaint(const GpuScenePainter& previous) const {
    return !(previous._t == _t);
}

void GpuScenePainter::_drawProceduralGpuMesh(QPainter& painter, QSizeF size, const QColor& colourA,
                                             const QColor& colourB, double phase, double opacity,
                                             double density) {
    const Mesh mesh = buildMesh(size, phase, density);
    painter.save();
    // Neighbouring triangles share edges, and with anti-aliasing the pixels there would be drawn
    // in part by both.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    std::vector<ColouredVertex> vertices;
    // Off OpenGL the vertex list stays empty, which selects the QPainter route below.
    if (paintsThroughOpenGl(painter)) {
        vertices.reserve(mesh.positions.size());
        const float o = static_cast<float>(opacity);
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            const float f = mesh.colourFactors[i];
            // Mixes the channel, then multiplies it by the opacity (premultiplied colour): 0.2 to
            // 0.6 at factor 0.5 and opacity 0.5 gives 0.4, then 0.2.
            const auto mix = [f, o](float from, float to) { return (from + (to - from) * f) * o; };
            vertices.push_back({static_cast<float>(mesh.positions[i].x()),
                                static_cast<float>(mesh.positions[i].y()),
                                mix(colourA.redF(), colourB.redF()), mix(colourA.greenF(), colourB.greenF()),
                                mix(colourA.blueF(), colourB.blueF()), o});
        }
    }
    // Also falls back when drawAdditiveTriangles returns false. QColor holds unmultiplied
    // channels, so here the opacity travels as the alpha of both colours.
    if (vertices.empty() || !drawAdditiveTriangles(painter, vertices, mesh.indices))
        drawMeshWithQPainter(painter, mesh, withAlphaF(colourA, opacity), withAlphaF(colourB, opacity));
    painter.restore();
}

void GpuScenePainter::_drawCompositedLayer(QPainter& painter, QSizeF size, int index, double phase,
                                           double opacity) {
    const LayerCircle layer = compositedLayer(size, index, phase, opacity);
    // The gradient has its own centre, so parts of the circle can lie farther from it than the
    // radius; they take the last stop's colour.
    QRadialGradient gradient(layer.gradientCentre, layer.radius);
    gradient.setStops(layerGradientStops());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Multiplies with the alpha of the gradient's stops.
    painter.setOpacity(layer.opacity);
    painter.setBrush(gradient);
    painter.drawEllipse(layer.centre, layer.radius, layer.radius);
    painter.restore();
}

void GpuScenePainter::_drawBloomGlows(QPainter& painter, QSizeF size, double t, double centreX,
                                      double centreY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const BlurredDisc& disc : bloomGlows(size, t, centreX, centreY)) {
        // Radius and sigma belong to each glow, so the profile is worked out afresh for each one.
        fillBlurredDisc(painter, disc.centre, blurredDiscReach(disc.radius, disc.sigma),
                        blurredDiscStops(blurredDiscProfile(disc.radius, disc.sigma), disc.colour));
    }
    painter.restore();
}

void GpuScenePainter::_drawParticleStorm(QPainter& painter, QSizeF size, double t) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const ParticleLayer& layer : kParticleLayers) {
        // One brush serves all the dots of a layer; the sparks replace it, so they follow after
        // the dots.
        painter.setBrush(withAlphaF(Qt::white, layer.opacity));
        for (int j = 0; j < layer.dots; ++j) {
            const double r = particleRadius(layer, j);
            painter.drawEllipse(particlePosition(layer, j, t, size), r, r);
        }
    }
    // Every spark has the same size and blur: one profile, coloured 32 ways.
    const std::vector<double> profile = blurredDiscProfile(kSparkRadius, kSparkSigma);
    const double reach = blurredDiscReach(kSparkRadius, kSparkSigma);
    for (int j = 0; j < kSparkCount; ++j)
        fillBlurredDisc(painter, sparkPosition(j, t, size), reach,
                        blurredDiscStops(profile, sparkColour(j, t)));
    painter.restore();
}

void GpuScenePainter::_drawRingSystems(QPainter& painter, QSizeF size, double t, double centreX,
                                       double centreY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    for (int system = 0; system < static_cast<int>(kRingSystems.size()); ++system) {
        const QColor colour = QColor::fromRgb(kRingSystems[static_cast<std::size_t>(system)].colour);
        for (int ring = 0; ring < kRingSystems[static_cast<std::size_t>(system)].rings; ++ring) {
            const RingArc arc = ringArc(size, centreX, centreY, system, ring, t);
            // The flat cap ends the stroke at the arc's own angles; QPen's default square cap
            // would lengthen both ends by half the stroke width.
            painter.setPen(QPen(withAlphaF(colour, arc.alpha), arc.strokeWidth, Qt::SolidLine, Qt::FlatCap));
            // drawArc takes the square around the full circle, not the bounds of the arc.
            const QRectF box(arc.centre.x() - arc.radius, arc.centre.y() - arc.radius, 2 * arc.radius,
                             2 * arc.radius);
            // QPainter's angles are sixteenths of a degree, counter-clockwise.
            painter.drawArc(box, static_cast<int>(std::lround(-arc.startAngle * kDegreesPerRadian * 16)),
                            static_cast<int>(std::lround(-arc.sweepAngle * kDegreesPerRadian * 16)));
        }
    }
    painter.restore();
}

void GpuScenePainter::_drawEnergyBurst(QPainter& painter, QSizeF size, double t) {
    painter.save();
    // Adds the sweep's light to the finished picture instead of covering it.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillRect(QRectF(QPointF(0, 0), size),
                     toConicalGradient(energyBurstSweep(size, t), energyBurstStops()));
    painter.restore();
}

}  // namespace vantrel
