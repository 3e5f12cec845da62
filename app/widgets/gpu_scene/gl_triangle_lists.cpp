/*
 * Draws an indexed triangle list with raw OpenGL calls in the middle of a QPainter's work. The
 * draw function first checks that the painter's engine is OpenGL, then fetches the shader program
 * and buffers kept for the current context, building them on first use. It turns the painter's
 * transform into a projection matrix, sets the blending, uploads both arrays and draws. Before
 * handing back to the painter it unbinds what it bound, and a false return means that nothing was
 * drawn.
 */
#include "app/widgets/gpu_scene/gl_triangle_lists.h"

#include <QDebug>
#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QOpenGLShaderProgram>
#include <QPaintEngine>
#include <QPainter>

#include <cstddef>

#ifndef GL_MULTISAMPLE
// OpenGL ES 2 headers lack this desktop token; the run-time check on isOpenGLES keeps it from
// being used there.
#define GL_MULTISAMPLE 0x809D
#endif

namespace vantrel {

namespace {

// GLSL that desktop OpenGL 2 and OpenGL ES 2 both take: Qt defines the precision words away on the desktop.
constexpr char kVertexShader[] = R"(
attribute highp vec2 position;
attribute lowp vec4 colour;
uniform highp mat4 matrix;
varying lowp vec4 vertexColour;
void main() {
    vertexColour = colour;
    gl_Position = matrix * vec4(position, 0.0, 1.0);
}
)";

constexpr char kFragmentShader[] = R"(
varying lowp vec4 vertexColour;
void main() {
    gl_FragColor = vertexColour;
}
)";

// The program and buffers of one context, made for its first triangle list. They go with the context,
// while it is still current (aboutToBeDestroyed), so no GL object outlives it.
class TriangleListResources : public QObject {
    Q_OBJECT
public:
    // The parent link is the cache: the resources are a direct child of the context and are found
    // by type. A failed build stays cached too, so the shader is not compiled again, nor the
    // warning repeated, at every frame.
    static TriangleListResources* of(QOpenGLContext* context) {
        if (auto* found = context->findChild<TriangleListResources*>(QString(), Qt::FindDirectChildrenOnly))
            return found;
        return new TriangleListResources(context);
    }

    bool ready() const { return _ready; }
    QOpenGLShaderProgram& program() { return _program; }
    QOpenGLBuffer& vertices() { return _vertices; }
    QOpenGLBuffer& indices() { return _indices; }
    int positionLocation() const { return _position; }
    int colourLocation() const { return _colour; }
    int matrixLocation() const { return _matrix; }

private:
    explicit TriangleListResources(QOpenGLContext* context)
        : QObject(context), _vertices(QOpenGLBuffer::VertexBuffer), _indices(QOpenGLBuffer::IndexBuffer) {
        // The context deletes its child objects only after its GL side is gone, which is too late
        // to free buffers, hence the signal.
        connect(context, &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            _vertices.destroy();
            _indices.destroy();
            _program.removeAllShaders();
            _ready = false;
        });
        // The chain stops at the first failure, so linking is tried only once both shaders have
        // compiled.
        _ready = _program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
                 _program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) &&
                 _program.link() && _vertices.create() && _indices.create();
        if (!_ready) {
            qWarning().noquote() << "[GpuScene] triangles OpenGL indisponibles, rendu QPainter:"
                                 << _program.log();
            return;
        }
        // Rewritten every frame.
        _vertices.setUsagePattern(QOpenGLBuffer::StreamDraw);
        _indices.setUsagePattern(QOpenGLBuffer::StreamDraw);
        _position = _program.attributeLocation("position");
        _colour = _program.attributeLocation("colour");
        _matrix = _program.uniformLocation("matrix");
    }

    QOpenGLShaderProgram _program;
    QOpenGLBuffer _vertices;
    QOpenGLBuffer _indices;
    int _position = -1;
    int _colour = -1;
    int _matrix = -1;
    bool _ready = false;
};

}  // namespace

bool paintsThroughOpenGl(QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::OpenGL2 && QOpenGLContext::currentContext();
}

bool drawAdditiveTriangles(QPainter& painter, std::span<const ColouredVertex> vertices,
                           std::span<const std::uint16_t> indices) {
    if (!paintsThroughOpenGl(painter)) return false;
    QOpenGLContext* context = QOpenGLContext::currentContext();
    TriangleListResources* gl = TriangleListResources::of(context);
    if (!gl->ready()) return false;
    // An empty list counts as drawn, so the caller does not fall back to QPainter for nothing.
    if (vertices.empty() || indices.empty()) return true;

    // The painter's transform takes logical coordinates to device pixels; the viewport the engine set
    // covers the device, top row first unless the device is painted upside down.
    const QTransform toDevice = painter.combinedTransform();
    const auto* glDevice = dynamic_cast<const QOpenGLPaintDevice*>(painter.device());
    const bool flipped = glDevice && glDevice->paintFlipped();
    painter.beginNativePainting();
    QOpenGLFunctions* f = context->functions();
    GLint viewport[4] = {0, 0, 1, 1};
    f->glGetIntegerv(GL_VIEWPORT, viewport);
    QMatrix4x4 matrix;
    // Ortho takes bottom before top. On a viewport 1080 high, device y 0 normally lands at clip +1
    // and y 1080 at -1; on a flipped device y 0 lands at -1.
    if (flipped)
        matrix.ortho(0, static_cast<float>(viewport[2]), 0, static_cast<float>(viewport[3]), -1, 1);
    else
        matrix.ortho(0, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]), 0, -1, 1);
    // Multiplied on the right, so a vertex goes through the painter's transform first and the
    // projection second.
    matrix *= QMatrix4x4(toDevice);

    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_STENCIL_TEST);
    // Triangles of either winding must show, and the flipped projection reverses the winding.
    f->glDisable(GL_CULL_FACE);
    // The triangles are drawn aliased even on a multisampled surface (desktop OpenGL can switch it).
    const bool multisampled = !context->isOpenGLES() && context->format().samples() > 0;
    if (multisampled) f->glDisable(GL_MULTISAMPLE);
    f->glEnable(GL_BLEND);
    f->glBlendEquation(GL_FUNC_ADD);
    // Source and destination are summed unscaled, alpha included, which is why the colours come
    // premultiplied: alpha plays no part in the blend factors.
    f->glBlendFunc(GL_ONE, GL_ONE);

    QOpenGLShaderProgram& program = gl->program();
    program.bind();
    program.setUniformValue(gl->matrixLocation(), matrix);
    // The buffer has to be bound before setAttributeBuffer, which takes its offsets relative to
    // the vertex buffer bound at that moment.
    gl->vertices().bind();
    gl->vertices().allocate(vertices.data(), static_cast<int>(vertices.size_bytes()));
    gl->indices().bind();
    gl->indices().allocate(indices.data(), static_cast<int>(indices.size_bytes()));
    constexpr int kStride = sizeof(ColouredVertex);
    program.enableAttributeArray(gl->positionLocation());
    program.setAttributeBuffer(gl->positionLocation(), GL_FLOAT, offsetof(ColouredVertex, x), 2, kStride);
    program.enableAttributeArray(gl->colourLocation());
    program.setAttributeBuffer(gl->colourLocation(), GL_FLOAT, offsetof(ColouredVertex, red), 4, kStride);
    // The null pointer is an offset of 0 into the bound index buffer. Indices of 16 bits can reach
    // at most 65536 vertices.
    f->glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);

    // The paint engine draws from its own arrays: leave nothing of ours bound.
    program.disableAttributeArray(gl->positionLocation());
    program.disableAttributeArray(gl->colourLocation());
    gl->vertices().release();
    gl->indices().release();
    program.release();
    // Switched back on before the painter resumes, so its own later drawing keeps its
    // anti-aliasing.
    if (multisampled) f->glEnable(GL_MULTISAMPLE);
    painter.endNativePainting();
    return true;
}

}  // namespace vantrel

#include "gl_triangle_lists.moc"
