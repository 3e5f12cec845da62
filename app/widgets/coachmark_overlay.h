#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace vantrel {

// Where the bubble goes relative to its target; `Auto` picks the side with the most room.
enum class CoachmarkSide { Auto, Top, Bottom, Left, Right };

// "CoachmarkSide.auto", "CoachmarkSide.top", …
QString coachmarkSideText(CoachmarkSide side);

// One step of a guided tutorial. The target is any widget of the screen; a null or hidden target shows
// the step centred, as does `centered`.
struct CoachmarkStep {
    QPointer<QWidget> targetKey;
    QString title;
    QString body;
    CoachmarkSide side = CoachmarkSide::Auto;
    Glyph icon = Glyph::Help;
    // A screen's own icon in place of the glyph (drawn as given, so it carries its own colour).
    QIcon iconImage;
    QColor accent;
    QStringList bullets;
    bool centered = false;
};

namespace detail {

// Where a bubble of width kBubbleWidth goes for a target rectangle, and the arrow between them.
struct CoachmarkPlacement {
    QPointF bubbleTopLeft;  // for centred steps: the centre of the area (the caller centres the bubble)
    bool centred = true;
    CoachmarkSide side = CoachmarkSide::Auto;  // the side used, never Auto when not centred
    QPointF arrowStart;
    QPointF arrowTip;
};

inline constexpr qreal kBubbleWidth = 360.0;

// `bubbleHeight` is the bubble's real height: it keeps the bubble on screen and, for `Top`, places its
// bottom edge 28 above the target. 200 gives the fixed bounds of the placement table.
CoachmarkPlacement placeCoachmark(const QSizeF& area, const std::optional<QRectF>& target, CoachmarkSide side,
                                  qreal bubbleHeight = 200);

// The curved arrow's control point and head triangle, for painting and for checks.
QPointF coachmarkArrowControl(const QPointF& start, const QPointF& tip);
QPolygonF coachmarkArrowHead(const QPointF& start, const QPointF& tip);

// The glow's pulse, `ms` into it: its level (0 at the pulse's 0.6 … kCoachmarkPulseLevels at 1.0), the
// pulse that level stands for, and how long until the level changes: the overlay wakes once per step
// and never in between. Each step moves the glow's strongest layer by 5 of 255 levels of opacity, too
// little to be seen as a step on a glow that faint, and each wake-up costs a repaint that Windows'
// window system makes dear: under Wine about 3.7 ms of processor time each, so the six wake-ups of a
// 2.2 s breath (ten with five levels) are what keeps a ringed step near the idle window's cost.
inline constexpr int kCoachmarkPulseLevels = 3;
int coachmarkPulseLevel(qint64 ms);
double coachmarkPulseOfLevel(int level);
int coachmarkPulseWait(qint64 ms);

}  // namespace detail

// Marks a control the tutorial's skip button must never cover (the button that replays the tutorial,
// which the steps name): the skip button takes another corner while the control is shown.
void keepClearOfCoachmarkSkip(QWidget* control);
inline constexpr char kKeepClearOfCoachmarkSkip[] = "keepClearOfCoachmarkSkip";

class CoachmarkBubble;
class CoachmarkGlowBand;

// The tutorial overlay: a veil with a lit hole around the step's target, a bubble with the step's texts
// and a curved arrow from the bubble to the target. It fills its parent and swallows every pointer event
// except on its own buttons. The caller owns it and removes it in onFinish / onSkip.
class CoachmarkOverlay : public QWidget {
    Q_OBJECT
public:
    CoachmarkOverlay(QList<CoachmarkStep> steps, std::function<void()> onFinish, std::function<void()> onSkip,
                     QWidget* parent);
    ~CoachmarkOverlay() override;

    // A new step list keeps the current index (limited to the new list).
    void setSteps(QList<CoachmarkStep> steps);

    int index() const { return _index; }
    const QList<CoachmarkStep>& steps() const { return _steps; }
    int stepCount() const { return int(_steps.size()); }
    // The glow's breathing, 0.6 … 1.0, in kCoachmarkPulseLevels steps each way.
    double pulse() const { return _pulse; }
    // What a step of the pulse repaints: the band around the ring where the glow lies, never the lit
    // target nor the bubble's place. Empty on a centred step, where nothing breathes.
    QRegion glowBand() const { return _glowBand; }
    std::optional<QRectF> targetRect() const { return _targetRect; }
    // The lit hole and the ring drawn around it: a little larger than the target, pulled in at the
    // overlay's edges so the whole ring shows. None on a centred step.
    std::optional<QRectF> ringRect() const;
    const detail::CoachmarkPlacement& placement() const { return _placement; }
    QRect bubbleGeometry() const;

    // Re-measures the target and places the bubble (step change, size change, first show).
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Escape skips the tutorial; Enter, Return or Right goes on; Left goes back.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _next();
    void _prev();
    void _skip();
    // Top right unless that covers the ring or the bubble; then another corner, or the middle of the
    // top or bottom edge.
    void placeSkipButton();
    std::optional<QRectF> _measureTarget(const CoachmarkStep& step) const;
    void _buildBubbleAndArrow();
    // What does not move with the pulse: the veil with its lit hole, the ring, the arrow and the
    // bubble's shadow.
    void _paintStill(QPainter& p) const;
    void _paintArrow(QPainter& p) const;
    void _paintBubbleShadow(QPainter& p) const;
    // The glow at full strength around this step's ring, drawn once; each pulse step paints it again at
    // its own opacity.
    void _cacheGlow();
    // The band is drawn from a picture of the screen beneath, which only a screen that paints its own
    // background can give.
    bool _canPictureBeneath() const;
    void _syncBand();
    // Takes the picture of what lies beneath the band (overlay coordinates) again, with the still parts
    // over it.
    void _pictureBeneath(const QRect& area);
    // `now`: painted and sent to the screen at once, one side of the ring at a time (see the body).
    void _repaintBand(const QRegion& area, bool now = false);
    void _notePaintBeneath(QObject* watched);
    // The bubble's soft shadow, blurred once per bubble size and colour.
    void _cacheBubbleShadow();
    void _tickPulse();
    // The pulse runs only while the overlay is shown with a ring to breathe around.
    void _syncPulse();

    QList<CoachmarkStep> _steps;
    std::function<void()> _onFinish;
    std::function<void()> _onSkip;
    int _index = 0;
    QTimer* _controller = nullptr;
    QElapsedTimer _pulseClock;
    int _pulseLevel = -1;
    int _pulseWait = 0;  // ms, the wait last asked of the timer
    double _pulse = 0.6;
    QImage _glow;
    QPoint _glowAt;
    QRegion _glowBand;
    CoachmarkGlowBand* _band = nullptr;
    bool _picturing = false;
    QRect _staleBeneath;
    QImage _bubbleShadow;
    QSize _bubbleShadowSize;
    QColor _bubbleShadowColour;

    std::optional<QRectF> _targetRect;
    detail::CoachmarkPlacement _placement;
    CoachmarkBubble* _bubble = nullptr;
    QPushButton* _skipButton = nullptr;
};

}  // namespace vantrel
