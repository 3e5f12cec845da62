#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace vantrel {

// Paints one frame of the GPU stress scene: a sweep-gradient background, five procedural triangle
// meshes, four gradient layers, four blurred glows, 800 drifting dots and 32 blurred sparks, 36
// rotating arcs and an additive sweep, all moved by the scene time t (0 to 1, the scene's repeating
// 2300 ms animation). The load is the point: every frame rebuilds its geometry and paints anew.
//
// It paints into any QPainter. On an OpenGL device (the scene's QOpenGLWidget) the meshes go to the
// graphics card as triangle lists with a colour at every vertex; elsewhere (a QImage, the offscreen
// platform) QPainter draws the same triangles. Immutable: the scene makes one for every frame.
class GpuScenePainter {
public:
    explicit GpuScenePainter(double t) : _t(t) {}

    double t() const { return _t; }

    // Paints the frame over (0, 0, size).
    void paint(QPainter& painter, QSizeF size) const;
    // True when `previous` painted another t (a t that is not a number differs from every t).
    bool shouldRepaint(const GpuScenePainter& previous) const;

private:
    static void _drawProceduralGpuMesh(QPainter& painter, QSizeF size, const QColor& colourA,
                                       const QColor& colourB, double phase, double opacity, double density);
    static void _drawCompositedLayer(QPainter& painter, QSizeF size, int index, double phase, double opacity);
    static void _drawBloomGlows(QPainter& painter, QSizeF size, double t, double centreX, double centreY);
    static void _drawParticleStorm(QPainter& painter, QSizeF size, double t);
    static void _drawRingSystems(QPainter& painter, QSizeF size, double t, double centreX, double centreY);
    static void _drawEnergyBurst(QPainter& painter, QSizeF size, double t);

    double _t;
};

}  // namespace vantrel
