#include "app/shell/frame_heartbeat.h"

#include <QEvent>
#include <QWindow>

namespace vantrel {

FrameHeartbeat::FrameHeartbeat(QWidget* window, std::function<void()> beat, Timing timing, QObject* parent)
    : QObject(parent), _window(window), _beat(std::move(beat)), _timing(timing) {
    connect(&_fallback, &QTimer::timeout, this, [this] {
        ++_beats;
        if (_beat) _beat();
    });
    connect(&_forced, &QTimer::timeout, this, &FrameHeartbeat::forceFrame);
}

FrameHeartbeat::~FrameHeartbeat() {
    if (_window) _window->removeEventFilter(this);
}

void FrameHeartbeat::startFallback() {
    if (_sawFirstFrame) return;
    _fallback.start(_timing.fallback);
}

void FrameHeartbeat::start() {
    if (_started) return;
    _started = true;
    if (_window) _window->installEventFilter(this);
    _forced.start(_timing.forcedFrame);
}

bool FrameHeartbeat::canRender() const {
    if (!_window || !_window->isVisible() || _window->isMinimized()) return false;
    const QWindow* handle = _window->windowHandle();
    return handle && handle->isExposed();
}

void FrameHeartbeat::forceFrame() {
    if (canRender()) {
        // One pixel is a frame all the same (painted, flushed, UpdateRequest): repainting the whole
        // window every 2 s kept an idle application busy, several times more so under Wine, whose every
        // flushed pixel goes through its own graphics layer.
        _window->update(QRect(0, 0, 1, 1));
    } else {
        onFrame();
    }
}

bool FrameHeartbeat::eventFilter(QObject* watched, QEvent* event) {
    // A top-level widget gets UpdateRequest when its window flushes a frame; the beat follows once
    // that frame has been painted, from the event loop.
    if (watched == _window && event->type() == QEvent::UpdateRequest && !_framePending) {
        _framePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _framePending = false;
                onFrame();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FrameHeartbeat::onFrame() {
    if (_fallback.isActive()) _fallback.stop();
    const bool first = !_sawFirstFrame;
    _sawFirstFrame = true;
    ++_beats;
    if (_beat) _beat();
    if (first) emit firstFrame();
}

}  // namespace vantrel
