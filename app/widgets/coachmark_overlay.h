#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;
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

}  // namespace detail

class CoachmarkBubble;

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
    double pulse() const { return _pulse; }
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

private:
    void _next();
    void _prev();
    void _skip();
    // Top right unless that covers the ring or the bubble; then another corner, or the middle of the
    // top or bottom edge.
    void placeSkipButton();
    std::optional<QRectF> _measureTarget(const CoachmarkStep& step) const;
    void _buildBubbleAndArrow();
    void _paintSpotlight(QPainter& p) const;
    void _paintArrow(QPainter& p) const;

    QList<CoachmarkStep> _steps;
    std::function<void()> _onFinish;
    std::function<void()> _onSkip;
    int _index = 0;
    QVariantAnimation* _controller = nullptr;
    double _pulse = 0.6;

    std::optional<QRectF> _targetRect;
    detail::CoachmarkPlacement _placement;
    CoachmarkBubble* _bubble = nullptr;
    QPushButton* _skipButton = nullptr;
};

}  // namespace vantrel
