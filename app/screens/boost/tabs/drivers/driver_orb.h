#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace vantrel::boosttabs {

// What the orb shows for the analysis state.
struct DriverOrbLook {
    double ring = 0.0;        // 0..1
    bool accentRing = false;  // the accent while analysing, green otherwise
    QString centre;           // "42%", "100%" or "SCAN"
    QString caption;
    QString icon;           // boost icon name
    bool animated = false;  // the icon turns and the orb pulses with the controller
    bool tappable = false;  // a tap starts an analysis

    bool operator==(const DriverOrbLook&) const = default;
};
DriverOrbLook driverOrbLook(bool analysisRunning, double progress, bool done);

// The drivers tab's orb: a 262-unit disc with a progress ring and, in its centre, an icon, a large
// number and a caption. While an analysis runs it turns and pulses with the screen's orb controller (a
// 2100 ms animation whose value goes 0..1); otherwise it is still, and a tap asks for an analysis.
class DriverOrb final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOrbSize = 262;

    // `controller` may be none or go away first (the screen ends it before its views).
    DriverOrb(QVariantAnimation* controller, QWidget* parent = nullptr);

    void setState(const DriverOrbLook& look, const QColor& accent);
    const DriverOrbLook& look() const { return _look; }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    // The controller's value as painted (0 without one).
    double phase() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QPixmap& iconPixmap(const QColor& color);
    const QPixmap& glowPixmap(const QColor& ringColor);
    const QPixmap& discPixmap(const QColor& ringColor, double ring);

    QPointer<QVariantAnimation> _controller;
    DriverOrbLook _look;
    QColor _accent;
    std::function<void()> _onTap;
    // The centre icon, drawn once per name, colour and scale rather than from its outline every frame.
    QPixmap _icon;
    QString _iconKey;
    // The glow and the disc with its track, drawn once per colour (and ring step for the disc).
    QPixmap _glow;
    QString _glowKey;
    QPixmap _disc;
    QString _discKey;
};

}  // namespace vantrel::boosttabs
