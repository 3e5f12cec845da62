#pragma once

#include <cstdint>
#include <span>

class QPainter;

namespace vantrel {

// A vertex of a coloured triangle list: a position in the painter's logical coordinates and a
// premultiplied colour.
struct ColouredVertex {
    float x;
    float y;
    float red;
    float green;
    float blue;
    float alpha;
};

// True when `painter` paints through OpenGL (a QOpenGLWidget, a QOpenGLPaintDevice) with its context
// current, so that drawAdditiveTriangles can draw on it.
bool paintsThroughOpenGl(QPainter& painter);

// QPainter has no triangle list with a colour at every vertex: this draws one natively, between the
// painter's beginNativePainting and endNativePainting, with a small shader and vertex buffers. The
// colours are added onto what is drawn (GL_ONE, GL_ONE), without anti-aliasing. The shader and buffers
// live as long as the context. False, with nothing drawn, when the painter does not paint through
// OpenGL or the shader could not be built; the caller then draws with QPainter.
bool drawAdditiveTriangles(QPainter& painter, std::span<const ColouredVertex> vertices,
                           std::span<const std::uint16_t> indices);

}  // namespace vantrel
