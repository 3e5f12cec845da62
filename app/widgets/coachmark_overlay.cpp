#include "app/widgets/coachmark_overlay.h"

#include "app/widgets/palette.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace vantrel {

QString coachmarkSideText(CoachmarkSide side) {
    switch (side) {
        case CoachmarkSide::Auto:
            return QStringLiteral("CoachmarkSide.auto");
        case CoachmarkSide::Top:
            return QStringLiteral("CoachmarkSide.top");
        case CoachmarkSide::Bottom:
            return QStringLiteral("CoachmarkSide.bottom");
        case CoachmarkSide::Left:
            return QStringLiteral("CoachmarkSide.left");
        case CoachmarkSide::Right:
            return QStringLiteral("CoachmarkSide.right");
    }
    return {};
}

namespace detail {

namespace {
// qBound asserts lo <= hi; below the overlay's minimum size the ranges invert, so clamp like the
// placement rule reads: the lower bound wins.
qreal clampTo(qreal v, qreal lo, qreal hi) {
    return std::max(lo, std::min(v, hi));
}
}  // namespace

CoachmarkPlacement placeCoachmark(const QSizeF& area, const std::optional<QRectF>& target, CoachmarkSide side,
                                  qreal bubbleHeight) {
    CoachmarkPlacement out;
    const qreal W = area.width();
    const qreal H = area.height();
    if (!target) {
        out.centred = true;
        out.bubbleTopLeft = QPointF(W / 2, H / 2);
        return out;
    }
    const QRectF r = *target;
    if (side == CoachmarkSide::Auto) {
        // Largest room first; a stable sort keeps below, above, right, left on ties.
        std::array<std::pair<CoachmarkSide, qreal>, 4> rooms = {{
            {CoachmarkSide::Bottom, H - r.bottom()},
            {CoachmarkSide::Top, r.top()},
            {CoachmarkSide::Right, W - r.right()},
            {CoachmarkSide::Left, r.left()},
        }};
        std::stable_sort(rooms.begin(), rooms.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        side = rooms.front().first;
    }
    const qreal cx = r.center().x();
    const qreal cy = r.center().y();
    // The bubble's own height keeps its bottom on screen and, above a target, its bottom edge 28 above
    // it; at the usual 200 these are the fixed bounds H − 220 and H − 240.
    const qreal h = bubbleHeight;
    out.centred = false;
    out.side = side;
    switch (side) {
        case CoachmarkSide::Right: {
            const qreal left = clampTo(r.right() + 28, 16, W - 376);
            const qreal top = clampTo(cy - 80, 20, H - h - 20);
            out.bubbleTopLeft = {left, top};
            out.arrowStart = {left, cy};
            out.arrowTip = {r.right() + 6, cy};
            break;
        }
        case CoachmarkSide::Left: {
            const qreal left = clampTo(r.left() - 388, 16, W - 376);
            const qreal top = clampTo(cy - 80, 20, H - h - 20);
            out.bubbleTopLeft = {left, top};
            out.arrowStart = {left + kBubbleWidth, cy};
            out.arrowTip = {r.left() - 6, cy};
            break;
        }
        case CoachmarkSide::Bottom: {
            const qreal left = clampTo(cx - 180, 16, W - 376);
            const qreal top = clampTo(r.bottom() + 28, 20, H - h - 40);
            out.bubbleTopLeft = {left, top};
            out.arrowStart = {cx, top};
            out.arrowTip = {cx, r.bottom() + 6};
            break;
        }
        case CoachmarkSide::Top:
        case CoachmarkSide::Auto: {
            const qreal left = clampTo(cx - 180, 16, W - 376);
            const qreal top = clampTo(r.top() - 28 - h, 20, H - h - 40);
            out.bubbleTopLeft = {left, top};
            out.arrowStart = {cx, top + h};
            out.arrowTip = {cx, r.top() - 6};
            out.side = CoachmarkSide::Top;
            break;
        }
    }
    return out;
}

QPointF coachmarkArrowControl(const QPointF& s, const QPointF& t) {
    const QPointF d = t - s;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF n = len == 0 ? QPointF(0, 0) : QPointF(-d.y(), d.x()) / len;
    return (s + t) / 2 + 30 * n;
}

QPolygonF coachmarkArrowHead(const QPointF& s, const QPointF& t) {
    const QPointF c = coachmarkArrowControl(s, t);
    const qreal theta = std::atan2(t.y() - c.y(), t.x() - c.x());
    return QPolygonF({t, t - 14 * QPointF(std::cos(theta - 0.5), std::sin(theta - 0.5)),
                      t - 14 * QPointF(std::cos(theta + 0.5), std::sin(theta + 0.5))});
}

}  // namespace detail

namespace {

// The 6 px progress bar, fully rounded.
class ProgressStrip : public QWidget {
public:
    explicit ProgressStrip(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setObjectName(QStringLiteral("coachmarkProgress"));
    }
    void set(qreal fraction, QColor accent) {
        _fraction = fraction;
        _accent = accent;
        setProperty("fraction", fraction);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, int(255 * 0.06)));
        p.drawRoundedRect(rect(), 3, 3);
        QRectF filled(0, 0, width() * std::clamp(_fraction, 0.0, 1.0), height());
        p.setBrush(_accent);
        p.drawRoundedRect(filled, 3, 3);
    }

private:
    qreal _fraction = 0;
    QColor _accent;
};

}  // namespace

// The card that holds one step's texts and the navigation buttons.
class CoachmarkBubble : public QWidget {
public:
    explicit CoachmarkBubble(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("coachmarkBubble"));
        setFixedWidth(int(detail::kBubbleWidth));
        setAttribute(Qt::WA_StyledBackground, false);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 8);
        setGraphicsEffect(shadow);
        _shadow = shadow;

        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(18, 18, 18, 16);
        col->setSpacing(12);

        auto* header = new QHBoxLayout;
        header->setSpacing(12);
        _iconBox = new QLabel(this);
        _iconBox->setFixedSize(36, 36);
        _iconBox->setAlignment(Qt::AlignCenter);
        header->addWidget(_iconBox, 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        _counter = new QLabel(this);
        _counter->setObjectName(QStringLiteral("coachmarkCounter"));
        _counter->setStyleSheet(
            QStringLiteral("color: rgba(255,255,255,140); font-size: 11px; font-weight: 700;"));
        _title = new QLabel(this);
        _title->setObjectName(QStringLiteral("coachmarkTitle"));
        _title->setWordWrap(true);
        _title->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700;"));
        titles->addWidget(_counter);
        titles->addWidget(_title);
        header->addLayout(titles, 1);
        col->addLayout(header);

        _body = new QLabel(this);
        _body->setObjectName(QStringLiteral("coachmarkBody"));
        _body->setWordWrap(true);
        _body->setTextFormat(Qt::PlainText);
        _body->setStyleSheet(QStringLiteral("color: rgba(255,255,255,209); font-size: 13px;"));
        col->addWidget(_body);

        _bulletBox = new QWidget(this);
        _bulletBox->setObjectName(QStringLiteral("coachmarkBullets"));
        _bulletLayout = new QVBoxLayout(_bulletBox);
        _bulletLayout->setContentsMargins(0, 0, 0, 0);
        _bulletLayout->setSpacing(6);
        col->addWidget(_bulletBox);

        _progress = new ProgressStrip(this);
        col->addWidget(_progress);

        auto* buttons = new QHBoxLayout;
        _back = new QPushButton(QStringLiteral("Retour"), this);
        _back->setObjectName(QStringLiteral("coachmarkBack"));
        _back->setCursor(Qt::PointingHandCursor);
        _back->setStyleSheet(QStringLiteral(
            "QPushButton { color: rgba(255,255,255,200); background: transparent; border: none;"
            " padding: 8px 10px; font-weight: 600; }"
            "QPushButton:hover { color: white; }"));
        _next = new QPushButton(this);
        _next->setObjectName(QStringLiteral("coachmarkNext"));
        _next->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(_back);
        buttons->addStretch(1);
        buttons->addWidget(_next);
        col->addLayout(buttons);
    }

    void show(const CoachmarkStep& step, int index, int count) {
        _accent = step.accent.isValid() ? step.accent : QColor(0xFF6B4FBB);
        _shadow->setColor(withAlphaSet(_accent, 0.35));
        QPixmap box(36, 36);
        box.fill(Qt::transparent);
        {
            QPainter p(&box);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlphaSet(_accent, 0.18));
            p.drawRoundedRect(QRectF(0, 0, 36, 36), 10, 10);
            if (!step.iconImage.isNull())
                step.iconImage.paint(&p, QRect(9, 9, 18, 18));
            else
                paintGlyph(p, step.icon, QRectF(9, 9, 18, 18), _accent);
        }
        _iconBox->setPixmap(box);
        _counter->setText(QStringLiteral("Tutoriel ") + QString::number(index + 1) + QStringLiteral(" / ") +
                          QString::number(count));
        _title->setText(step.title);
        _body->setText(step.body);

        while (QLayoutItem* item = _bulletLayout->takeAt(0)) {
            if (QLayout* l = item->layout()) {
                while (QLayoutItem* inner = l->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            }
            delete item->widget();
            delete item;
        }
        for (const QString& line : step.bullets) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            auto* arrow = new QLabel(_bulletBox);
            arrow->setPixmap(glyphPixmap(Glyph::ArrowRight, 16, _accent, devicePixelRatioF()));
            arrow->setFixedSize(16, 16);
            auto* text = new QLabel(line, _bulletBox);
            text->setObjectName(QStringLiteral("coachmarkBullet"));
            text->setWordWrap(true);
            text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,189); font-size: 12.5px;"));
            row->addWidget(arrow, 0, Qt::AlignTop);
            row->addWidget(text, 1);
            _bulletLayout->addLayout(row);
            // A widget added to a shown layout appears only from a queued call; this step's measure
            // must count it now.
            arrow->setVisible(true);
            text->setVisible(true);
        }
        _bulletBox->setVisible(!step.bullets.isEmpty());

        _progress->set(qreal(index + 1) / std::max(1, count), _accent);
        _back->setVisible(index > 0);
        _next->setText(index == count - 1 ? QStringLiteral("Terminer") : QStringLiteral("Suivant"));
        _next->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                            " border-radius: 10px; padding: 9px 18px; font-weight: 700; }"
                                            "QPushButton:hover { background: %2; }")
                                 .arg(_accent.name(), _accent.lighter(115).name()));
        fitToContent();
        update();
    }

    // The height this step's texts need at the bubble's width. `fresh` drops every measure cached for
    // the step before (it also asks for a new layout pass, so a layout request must not ask for it).
    int contentHeight(bool fresh) {
        // Polished first: the style sheets set the fonts the texts are measured with.
        ensurePolished();
        QLayout* col = layout();
        if (fresh) col->invalidate();
        const int w = int(detail::kBubbleWidth);
        return col->hasHeightForWidth() ? col->totalHeightForWidth(w) : col->totalSizeHint().height();
    }

    // Sizes the bubble to the step it shows now. Measured from scratch each time: a height carried over
    // from the step before cut the texts of a longer step.
    void fitToContent(bool fresh = true) {
        const int h = contentHeight(fresh);
        if (height() != h || width() != int(detail::kBubbleWidth)) resize(int(detail::kBubbleWidth), h);
        layout()->activate();
    }

    // Called after the bubble changed its own height (a late layout request), to place it again.
    std::function<void()> onRefit;

protected:
    bool event(QEvent* e) override {
        const bool handled = QWidget::event(e);
        // A child changed its size after the step was shown (a late show, a new font): fit again.
        if (e->type() == QEvent::LayoutRequest) {
            const int before = height();
            fitToContent(false);
            if (height() != before && onRefit) onRefit();
        }
        return handled;
    }

public:
    QPushButton* backButton() const { return _back; }
    QPushButton* nextButton() const { return _next; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
        p.setBrush(QColor(0xFF111318));
        p.setPen(QPen(withAlphaSet(_accent, 0.55), 1.4));
        p.drawRoundedRect(r, 16, 16);
    }

private:
    QColor _accent;
    QGraphicsDropShadowEffect* _shadow = nullptr;
    QLabel* _iconBox = nullptr;
    QLabel* _counter = nullptr;
    QLabel* _title = nullptr;
    QLabel* _body = nullptr;
    QWidget* _bulletBox = nullptr;
    QVBoxLayout* _bulletLayout = nullptr;
    ProgressStrip* _progress = nullptr;
    QPushButton* _back = nullptr;
    QPushButton* _next = nullptr;
};

CoachmarkOverlay::CoachmarkOverlay(QList<CoachmarkStep> steps, std::function<void()> onFinish,
                                   std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent), _steps(std::move(steps)), _onFinish(std::move(onFinish)), _onSkip(std::move(onSkip)) {
    setObjectName(QStringLiteral("coachmarkOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // The keyboard drives the tutorial as well as the mouse.
    setFocusPolicy(Qt::StrongFocus);

    _bubble = new CoachmarkBubble(this);
    _bubble->onRefit = [this] {
        _buildBubbleAndArrow();
        update();
    };
    connect(_bubble->nextButton(), &QPushButton::clicked, this, [this] { _next(); });
    connect(_bubble->backButton(), &QPushButton::clicked, this, [this] { _prev(); });

    _skipButton = new QPushButton(QStringLiteral("Passer le tutoriel"), this);
    _skipButton->setObjectName(QStringLiteral("coachmarkSkip"));
    _skipButton->setIcon(glyphIcon(Glyph::Close, QColor(255, 255, 255, 179), 16));
    _skipButton->setIconSize(QSize(16, 16));
    _skipButton->setCursor(Qt::PointingHandCursor);
    _skipButton->setStyleSheet(
        // On a backing of its own: it may stand over a dimmed part of the screen (a title, a button).
        QStringLiteral("QPushButton { color: rgba(255,255,255,179); background: rgba(17,19,24,230);"
                       " border: 1px solid rgba(255,255,255,20); border-radius: 8px; padding: 5px 10px;"
                       " font-weight: 600; }"
                       "QPushButton:hover { color: white; background: rgba(30,33,41,240); }"));
    connect(_skipButton, &QPushButton::clicked, this, [this] { _skip(); });

    // 1100 ms forwards then 1100 ms backwards, for ever; eased onto 0.6 … 1.0.
    _controller = new QVariantAnimation(this);
    _controller->setStartValue(0.0);
    _controller->setEndValue(2.0);
    _controller->setDuration(2200);
    _controller->setLoopCount(-1);
    connect(_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double raw = v.toDouble();
        const double phase = raw <= 1.0 ? raw : 2.0 - raw;
        const double eased = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(phase);
        const double pulse = 0.6 + 0.4 * eased;
        if (std::abs(pulse - _pulse) < 1e-3) return;
        _pulse = pulse;
        // Only the veil changes with the pulse; bubble and arrow keep their last placement.
        if (const std::optional<QRectF> ring = ringRect())
            update(ring->adjusted(-32, -32, 32, 32).toAlignedRect());
    });

    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
    _controller->start();
    rebuild();
}

CoachmarkOverlay::~CoachmarkOverlay() {
    if (_controller) _controller->stop();
}

void CoachmarkOverlay::setSteps(QList<CoachmarkStep> steps) {
    if (steps.isEmpty()) return;
    _steps = std::move(steps);
    _index = std::clamp(_index, 0, int(_steps.size()) - 1);
    rebuild();
}

std::optional<QRectF> CoachmarkOverlay::ringRect() const {
    if (!_targetRect) return std::nullopt;
    // The ring's 3 px pen is centred on the hole's edge: 3 px inside the overlay keep all of it.
    const QRectF room = QRectF(rect()).adjusted(3, 3, -3, -3);
    const QRectF ring = _targetRect->adjusted(-8, -8, 8, 8).intersected(room);
    if (ring.isEmpty()) return std::nullopt;
    return ring;
}

QRect CoachmarkOverlay::bubbleGeometry() const {
    return _bubble->geometry();
}

std::optional<QRectF> CoachmarkOverlay::_measureTarget(const CoachmarkStep& step) const {
    if (step.centered) return std::nullopt;
    QWidget* target = step.targetKey.data();
    if (!target || !target->isVisible() || target->window() != window()) return std::nullopt;
    if (target->width() <= 0 || target->height() <= 0) return std::nullopt;
    const QPoint topLeft = target->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    return QRectF(QPointF(topLeft), QSizeF(target->size()));
}

void CoachmarkOverlay::rebuild() {
    if (_steps.isEmpty()) return;
    if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
    _index = std::clamp(_index, 0, int(_steps.size()) - 1);
    const CoachmarkStep& step = _steps.at(_index);
    _targetRect = _measureTarget(step);
    _bubble->show(step, _index, int(_steps.size()));
    _buildBubbleAndArrow();
    placeSkipButton();
    update();
}

void CoachmarkOverlay::placeSkipButton() {
    _skipButton->adjustSize();
    const QSize size = _skipButton->size();
    const int right = width() - 22 - size.width();
    const int bottom = height() - 18 - size.height();
    const int middle = (width() - size.width()) / 2;
    const QList<QPoint> places = {{right, 18},  {22, 18},     {right, bottom},
                                  {22, bottom}, {middle, 18}, {middle, bottom}};
    // The ring's glow reaches a little beyond it.
    const std::optional<QRectF> ring = ringRect();
    const QRect lit = ring ? ring->toAlignedRect().adjusted(-6, -6, 6, 6) : QRect();
    const QRect bubble = _bubble->geometry().adjusted(-6, -6, 6, 6);
    const auto clearOf = [&](const QRect& place, bool ofBubble) {
        return rect().contains(place) && !place.intersects(lit) && (!ofBubble || !place.intersects(bubble));
    };
    QPoint chosen = places.first();
    bool found = false;
    // The ring first: the skip button must never cover what the step shows.
    for (bool ofBubble : {true, false}) {
        for (const QPoint& place : places) {
            if (clearOf(QRect(place, size), ofBubble)) {
                chosen = place;
                found = true;
                break;
            }
        }
        if (found) break;
    }
    _skipButton->move(chosen);
    _skipButton->raise();
}

void CoachmarkOverlay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            _skip();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Right:
            _next();
            return;
        case Qt::Key_Left:
            _prev();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void CoachmarkOverlay::_buildBubbleAndArrow() {
    const CoachmarkStep& step = _steps.at(_index);
    _placement = detail::placeCoachmark(QSizeF(size()), _targetRect, step.side, _bubble->height());
    if (_placement.centred) {
        _bubble->move(int(std::round(width() / 2.0 - _bubble->width() / 2.0)),
                      int(std::round(height() / 2.0 - _bubble->height() / 2.0)));
    } else {
        _bubble->move(_placement.bubbleTopLeft.toPoint());
    }
}

void CoachmarkOverlay::_next() {
    if (_index < int(_steps.size()) - 1) {
        ++_index;
        rebuild();
    } else if (_onFinish) {
        _onFinish();
    }
}

void CoachmarkOverlay::_prev() {
    if (_index > 0) {
        --_index;
        rebuild();
    }
}

void CoachmarkOverlay::_skip() {
    if (_onSkip) _onSkip();
}

void CoachmarkOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paintSpotlight(p);
    if (!_placement.centred) _paintArrow(p);
}

void CoachmarkOverlay::_paintSpotlight(QPainter& p) const {
    const QColor veil(0, 0, 0, int(std::round(255 * 0.72)));
    if (!_targetRect) {
        p.fillRect(rect(), veil);
        return;
    }
    const QColor accent = _steps.at(_index).accent.isValid() ? _steps.at(_index).accent : QColor(0xFF6B4FBB);
    const std::optional<QRectF> ring = ringRect();
    if (!ring) {
        p.fillRect(rect(), veil);
        return;
    }
    QPainterPath hole;
    hole.addRoundedRect(*ring, 12, 12);
    QPainterPath veilPath;
    veilPath.setFillRule(Qt::OddEvenFill);
    veilPath.addRect(QRectF(rect()));
    veilPath.addPath(hole);
    p.fillPath(veilPath, veil);

    // Glow outside the hole only: widening strokes whose alpha falls off like a blur of sigma 6.
    p.save();
    p.setClipPath(veilPath);
    const qreal base = _pulse * 0.25;
    for (int i = 0; i <= 6; ++i) {
        const qreal spread = i * 3.0;
        const qreal falloff = std::exp(-(spread * spread) / (2 * 6.0 * 6.0));
        p.setPen(QPen(withAlphaSet(accent, std::clamp(base * falloff * 0.6, 0.0, 1.0)), 10 + spread * 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hole);
    }
    p.restore();

    p.setPen(QPen(accent, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hole);
}

void CoachmarkOverlay::_paintArrow(QPainter& p) const {
    const QColor accent = _steps.at(_index).accent.isValid() ? _steps.at(_index).accent : QColor(0xFF6B4FBB);
    const QPointF s = _placement.arrowStart;
    const QPointF t = _placement.arrowTip;
    QPainterPath curve;
    curve.moveTo(s);
    curve.quadTo(detail::coachmarkArrowControl(s, t), t);
    p.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawPolygon(detail::coachmarkArrowHead(s, t));
}

// The veil owns the pointer: nothing beneath the overlay reacts while it is shown.
void CoachmarkOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void CoachmarkOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void CoachmarkOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void CoachmarkOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}

bool CoachmarkOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        rebuild();
    }
    return QWidget::eventFilter(watched, event);
}

void CoachmarkOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    setFocus(Qt::OtherFocusReason);
    // The target's geometry is only final once the screen has laid itself out.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

}  // namespace vantrel
