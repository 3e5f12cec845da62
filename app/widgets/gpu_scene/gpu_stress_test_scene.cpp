#include "app/widgets/gpu_scene/gpu_stress_test_scene.h"

#include "app/common/number_text.h"
#include "app/widgets/gpu_scene/frame_pacing.h"
#include "app/widgets/gpu_scene/gpu_scene_painter.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

// The scene's animation: a value running from 0 to 1 every cycle, repeating until stopped, read at
// every frame. It is a clock, not a timer: the frames themselves are the animation's steps.
class RepeatingAnimation {
public:
    explicit RepeatingAnimation(std::chrono::milliseconds cycle)
        : _cycleNs(std::chrono::nanoseconds(cycle).count()) {}

    void start() {
        _clock.start();
        _stoppedAt = -1;
    }
    void stop() {
        if (_stoppedAt < 0 && _clock.isValid()) _stoppedAt = _clock.nsecsElapsed();
    }
    double value() const {
        if (!_clock.isValid() || _cycleNs <= 0) return 0.0;
        const qint64 now = _stoppedAt >= 0 ? _stoppedAt : _clock.nsecsElapsed();
        return static_cast<double>(now % _cycleNs) / static_cast<double>(_cycleNs);
    }

private:
    qint64 _cycleNs;
    QElapsedTimer _clock;
    qint64 _stoppedAt = -1;
};

// Who draws the frames where OpenGL cannot show them.
const QString kRasterRenderer = QStringLiteral("QPainter, sans OpenGL");

// The scene's format, which the check below asks for too.
QSurfaceFormat multisampled(QSurfaceFormat format) {
    format.setSamples(4);
    return format;
}

// Whether a QOpenGLWidget's frames can reach the screen here. Two things must hold. The platform makes
// OpenGL contexts at all: the offscreen platform without an X display does not, and a QOpenGLWidget
// there would stay black without ever swapping a frame. And the window composes the widget's texture
// through OpenGL: the offscreen platform with an X display makes contexts but composes nothing, and
// there the widget gets no framebuffer and the window's first flush crashes inside Qt. A widget's
// context shares with the window's compositor exactly when the window can compose it, so a hidden
// window, never shown nor painted, holding such a widget tells before the scene is put on screen.
bool openGlReachesTheScreen() {
    {
        QOpenGLContext context;
        if (!context.create()) return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
        context.doneCurrent();
    }
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(16, 16);
    auto* widget = new QOpenGLWidget(&window);
    widget->setFormat(multisampled(widget->format()));
    widget->resize(window.size());
    // The native window, and with it the window's compositor where the platform has one; grabbing
    // the widget's framebuffer then makes its context and framebuffer without drawing on screen.
    (void)window.winId();
    const bool drew = !widget->grabFramebuffer().isNull();
    return drew && widget->isValid() && widget->context() && widget->context()->shareContext();
}

// The OpenGL surface: the painter on a QOpenGLWidget, multisampled so that QPainter's dots, arcs and
// discs are anti-aliased there as on the raster engine (the meshes switch it off for themselves).
class GlSceneSurface final : public QOpenGLWidget {
public:
    GlSceneSurface(std::function<double()> phase, QWidget* parent)
        : QOpenGLWidget(parent), _phase(std::move(phase)) {
        setFormat(multisampled(format()));
    }

    // The driver's name, once the context is made; empty before.
    const QString& rendererName() const { return _renderer; }

protected:
    void initializeGL() override {
        const auto* renderer = context()->functions()->glGetString(GL_RENDERER);
        _renderer = renderer ? QString::fromUtf8(reinterpret_cast<const char*>(renderer)) : QString();
        qDebug().noquote() << "[GpuScene] OpenGL:" << (_renderer.isEmpty() ? QStringLiteral("?") : _renderer);
    }
    void paintGL() override {
        QPainter painter(this);
        GpuScenePainter(_phase()).paint(painter, size());
    }

private:
    std::function<double()> _phase;
    QString _renderer;
};

// The raster surface, where there is no OpenGL: the same painter through QPainter's raster engine. A
// frame counts once its paint event has returned and the window was flushed.
class RasterSceneSurface final : public QWidget {
    Q_OBJECT
public:
    RasterSceneSurface(std::function<double()> phase, QWidget* parent)
        : QWidget(parent), _phase(std::move(phase)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

signals:
    void framePresented();

protected:
    void paintEvent(QPaintEvent*) override {
        {
            QPainter painter(this);
            GpuScenePainter(_phase()).paint(painter, size());
        }
        QMetaObject::invokeMethod(this, &RasterSceneSurface::framePresented, Qt::QueuedConnection);
    }

private:
    std::function<double()> _phase;
};

// The scene's progress, 0 to 1000, as a 10-pixel strip. Not a QProgressBar: its setValue repaints at
// once, and over an OpenGL surface a repaint composes and presents the whole window, which would cost
// the frame probe a frame of its own. This one only asks for a repaint with the next frame.
class ProgressStrip final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int value READ value)
public:
    static constexpr int kMaximum = 1000;

    explicit ProgressStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(10); }

    int value() const { return _value; }
    void setValue(int value) {
        value = std::clamp(value, 0, kMaximum);
        if (value == _value) return;
        _value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(255, 255, 255, 20));
        const int filled = static_cast<int>(std::lround(static_cast<double>(width()) * _value / kMaximum));
        painter.fillRect(QRect(0, 0, filled, height()), QColor(0x38, 0xBD, 0xF8));
    }

private:
    int _value = 0;
};

QLabel* overlayLabel(const QString& objectName, int pixelSize, int weight, int alpha, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, %1); background: transparent;"
                                        " font-size: %2px; font-weight: %3; }")
                             .arg(alpha)
                             .arg(pixelSize)
                             .arg(weight));
    return label;
}

}  // namespace

// The scene's running state: its animation, its clock, the frame probe and the measure.
class GpuStressTestSceneState final : public QObject {
public:
    GpuStressTestSceneState(GpuStressTestScene* view, std::chrono::milliseconds duration,
                            GpuStressTestScene::Completion onComplete, std::chrono::milliseconds stallGrace)
        : _view(view),
          _duration(duration),
          _stallGrace(stallGrace),
          _onComplete(std::move(onComplete)),
          _controller(GpuStressTestScene::kCycle) {
        auto phase = [this] { return _controller.value(); };
        if (openGlReachesTheScreen()) {
            auto* surface = new GlSceneSurface(phase, view);
            connect(surface, &QOpenGLWidget::frameSwapped, this, [this] { _frameProbe(_stampMs()); });
            _surface = surface;
            _glSurface = surface;
            _openGl = true;
        } else {
            qDebug() << "[GpuScene] OpenGL ne peut pas afficher la scène : rendu QPainter";
            auto* surface = new RasterSceneSurface(phase, view);
            connect(surface, &RasterSceneSurface::framePresented, this, [this] { _frameProbe(_stampMs()); });
            _surface = surface;
        }
        _surface->setObjectName(QStringLiteral("gpuSceneSurface"));
        _buildOverlay();
        _stallGuard.setSingleShot(true);
        connect(&_stallGuard, &QTimer::timeout, this, [this] {
            qDebug() << "[GpuScene] aucune image depuis la fin de la durée : mesure close sans elle";
            _complete();
        });
        initState();
    }

    ~GpuStressTestSceneState() override { dispose(); }

    void initState() {
        _clock.start();
        _controller.start();
        _stallGuard.start(_duration + _stallGrace);
        _scheduleFrameProbe();
        build();
    }

    // The next frame drawn runs the probe, once.
    void _scheduleFrameProbe() { _probeScheduled = true; }

    void _frameProbe(double stampMs) {
        if (_completed || !_probeScheduled) return;
        _probeScheduled = false;
        _elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(_clock.nsecsElapsed()));
        _pacing.addFrame(stampMs);
        if (_elapsed < _duration) {
            build();
            _surface->update();
            _scheduleFrameProbe();
            _accountProbe(stampMs);
        } else {
            _accountProbe(stampMs);
            _complete();
        }
    }

    void _complete() {
        if (_completed) return;
        _completed = true;
        _controller.stop();
        _stallGuard.stop();
        GpuVisualMetrics metrics = _pacing.metrics();
        // Who drew frames says something only of frames that were drawn.
        if (metrics.hasFrames()) metrics.softwareRenderer = softwareRenderer();
        qDebug().nospace() << "[GpuScene] " << metrics.frames << " images, " << metrics.averageFps
                           << " FPS en moyenne (" << metrics.minimumFps << " à " << metrics.maximumFps
                           << "), " << metrics.stutterPercent << " % de saccades";
        // The callback may close the dialog around the scene: nothing of this object is used after it.
        if (GpuStressTestScene::Completion done = std::exchange(_onComplete, nullptr)) done(metrics);
    }

    // The overlay for the state now; the surface repaints itself at every frame.
    void build() {
        const double progress = std::clamp(
            static_cast<double>(_elapsed.count()) / static_cast<double>(_duration.count()), 0.0, 1.0);
        _progress->setValue(static_cast<int>(std::lround(progress * ProgressStrip::kMaximum)));
        _fps->setText(QStringLiteral("Rendu 3D intensif en temps réel • ") +
                      withUnit(fixedDecimals(_pacing.meanFps(), 1), u"FPS"));
    }

    void dispose() {
        _controller.stop();
        _stallGuard.stop();
        _probeScheduled = false;
    }

    void layout(const QRect& area) {
        _surface->setGeometry(area);
        _overlay->setGeometry(area);
    }

    bool openGl() const { return _openGl; }
    // The processor draws the frames: QPainter's raster engine, or an OpenGL driver that renders in
    // software (a virtual display's llvmpipe, a machine without a graphics driver).
    QString softwareRenderer() const {
        if (!_glSurface) return kRasterRenderer;
        const QString& name = _glSurface->rendererName();
        return isSoftwareRenderer(name) ? name : QString();
    }
    GpuStressTestScene::ProbeCost probeCost() const { return _probeCost; }

private:
    double _stampMs() const { return static_cast<double>(_clock.nsecsElapsed()) / 1e6; }

    // The probe's own time, from the frame's stamp (read as the probe began) to its end.
    void _accountProbe(double stampMs) {
        const std::chrono::nanoseconds spent(_clock.nsecsElapsed() -
                                             static_cast<qint64>(std::llround(stampMs * 1e6)));
        ++_probeCost.probes;
        _probeCost.total += spent;
        _probeCost.longest = std::max(_probeCost.longest, spent);
    }

    void _buildOverlay() {
        _overlay = new QWidget(_view);
        _overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(_overlay);
        column->setContentsMargins(24, 24, 24, 30);
        column->setSpacing(6);
        auto* title = overlayLabel(QStringLiteral("gpuSceneTitle"), 20, 700, 255, _overlay);
        title->setText(QStringLiteral("GPU Stress Test Scene"));
        column->addWidget(title);
        _fps = overlayLabel(QStringLiteral("gpuSceneFps"), 12, 400, 179, _overlay);
        column->addWidget(_fps);
        column->addStretch(1);
        _progress = new ProgressStrip(_overlay);
        _progress->setObjectName(QStringLiteral("gpuSceneProgress"));
        column->addWidget(_progress);
        _overlay->raise();
    }

    GpuStressTestScene* _view;
    const std::chrono::milliseconds _duration;
    const std::chrono::milliseconds _stallGrace;
    GpuStressTestScene::Completion _onComplete;
    RepeatingAnimation _controller;
    QElapsedTimer _clock;  // started with the scene: its elapsed time and the frames' time stamps
    std::chrono::milliseconds _elapsed{0};
    FramePacing _pacing;
    bool _probeScheduled = false;
    bool _completed = false;
    bool _openGl = false;
    QTimer _stallGuard;
    QWidget* _surface = nullptr;
    GlSceneSurface* _glSurface = nullptr;
    QWidget* _overlay = nullptr;
    QLabel* _fps = nullptr;
    ProgressStrip* _progress = nullptr;
    GpuStressTestScene::ProbeCost _probeCost;
};

GpuStressTestScene::GpuStressTestScene(std::chrono::milliseconds duration, Completion onComplete,
                                       QWidget* parent, std::chrono::milliseconds stallGrace)
    : QWidget(parent) {
    setObjectName(QStringLiteral("gpuStressTestScene"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#gpuStressTestScene { background: black; }"));
    _state = std::make_unique<GpuStressTestSceneState>(this, duration, std::move(onComplete), stallGrace);
}

GpuStressTestScene::~GpuStressTestScene() {
    _state.reset();
}

bool GpuStressTestScene::rendersWithOpenGl() const {
    return _state->openGl();
}

GpuStressTestScene::ProbeCost GpuStressTestScene::probeCost() const {
    return _state->probeCost();
}

void GpuStressTestScene::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _state->layout(rect());
}

}  // namespace vantrel

#include "gpu_stress_test_scene.moc"
