#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace vantrel {

// Proves to the watchdog that the interface still renders: a beat after every frame the window
// renders, a frame of one pixel forced every 2 s so an idle interface still beats, and until the first frame
// a fallback beat every 3 s. While the window cannot render (hidden to the tray, minimised) the forced tick
// beats by itself: it runs on the interface thread, which is what the beat vouches for.
class FrameHeartbeat : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds forcedFrame{2'000};
        std::chrono::milliseconds fallback{3'000};
    };

    FrameHeartbeat(QWidget* window, std::function<void()> beat, Timing timing, QObject* parent = nullptr);
    ~FrameHeartbeat() override;

    // The fallback beat, started right after the link is up.
    void startFallback();
    // The frame callback and the forced frame.
    void start();

    bool hasFallback() const { return _fallback.isActive(); }
    int beats() const { return _beats; }

signals:
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onFrame();
    void forceFrame();
    bool canRender() const;

    QPointer<QWidget> _window;
    std::function<void()> _beat;
    Timing _timing;
    QTimer _fallback;
    QTimer _forced;
    bool _started = false;
    bool _framePending = false;
    bool _sawFirstFrame = false;
    int _beats = 0;
};

}  // namespace vantrel
