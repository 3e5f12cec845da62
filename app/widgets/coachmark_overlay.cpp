#include "app/widgets/coachmark_overlay.h"

#include "app/widgets/blur.h"
#include "app/widgets/palette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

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

namespace {
// The veil's pulse: 1100 ms forwards then 1100 ms backwards, for ever, eased in and out onto 0.6 … 1.0.
constexpr qint64 kPulseHalfMs = 1100;
double easeInOutCubic(double x) {
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(2 - 2 * x, 3) / 2;
}

double easeInOutCubicInverse(double y) {
    y = std::clamp(y, 0.0, 1.0);
    return y < 0.5 ? std::cbrt(y / 4) : 1 - std::cbrt(2 * (1 - y)) / 2;
}

// How far the pulse is from 0.6 towards 1.0, `ms` into it (0 … 1).
double riseAt(qint64 ms) {
    const qint64 at = ms % (2 * kPulseHalfMs);
    const double phase = double(at <= kPulseHalfMs ? at : 2 * kPulseHalfMs - at) / double(kPulseHalfMs);
    return easeInOutCubic(phase);
}

// Where in a half of the pulse (0 … 1) it reaches that level (a fractional level: a boundary).
double phaseOfLevel(double level) {
    return easeInOutCubicInverse(level / kCoachmarkPulseLevels);
}
}  // namespace

int coachmarkPulseLevel(qint64 ms) {
    return int(std::lround(riseAt(ms) * kCoachmarkPulseLevels));
}

double coachmarkPulseOfLevel(int level) {
    return 0.6 + 0.4 * std::clamp(level, 0, kCoachmarkPulseLevels) / double(kCoachmarkPulseLevels);
}

int coachmarkPulseWait(qint64 ms) {
    const qint64 at = ms % (2 * kPulseHalfMs);
    const int level = coachmarkPulseLevel(ms);
    const double half = double(kPulseHalfMs);
    double next;  // ms from the start of this breath
    if (at < kPulseHalfMs)
        next = level < kCoachmarkPulseLevels ? phaseOfLevel(level + 0.5) * half
                                             : 2 * half - phaseOfLevel(level - 0.5) * half;
    else
        next = level > 0 ? 2 * half - phaseOfLevel(level - 0.5) * half : 2 * half + phaseOfLevel(0.5) * half;
    // Just past the boundary, so that the level read then is the next one.
    return std::max(1, int(std::ceil(next - double(at))) + 1);
}

QPolygonF coachmarkArrowHead(const QPointF& s, const QPointF& t) {
    const QPointF c = coachmarkArrowControl(s, t);
    const qreal theta = std::atan2(t.y() - c.y(), t.x() - c.x());
    return QPolygonF({t, t - 14 * QPointF(std::cos(theta - 0.5), std::sin(theta - 0.5)),
                      t - 14 * QPointF(std::cos(theta + 0.5), std::sin(theta + 0.5))});
}

}  // namespace detail

namespace {

// Beyond this distance from the ring the glow's layers add less than one level of opacity.
constexpr qreal kGlowReach = 20;
// The bubble's soft shadow: the accent at 35 %, 8 below the bubble, blurred like a 28 px drop shadow.
constexpr double kShadowSigma = 14;
constexpr double kShadowScale = 0.5;  // blurred at half resolution: the blur hides the coarser grid
constexpr qreal kShadowOffset = 8;

// The whole pixels inside a rectangle.
QRect innerPixels(const QRectF& r) {
    const QPoint topLeft(int(std::ceil(r.left())), int(std::ceil(r.top())));
    const QPoint bottomRight(int(std::floor(r.right())) - 1, int(std::floor(r.bottom())) - 1);
    return {topLeft, bottomRight};
}

QColor accentOf(const CoachmarkStep& step) {
    return step.accent.isValid() ? step.accent : QColor(0xFF6B4FBB);
}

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
        _accent = accentOf(step);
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

// The band around the ring where the glow breathes. It is opaque: it paints a picture of what lies
// beneath it (the screen under the veil, the ring, the arrow and the bubble's shadow), then the glow at
// the pulse's opacity. So a step of the pulse repaints this band alone, never the screen beneath.
class CoachmarkGlowBand final : public QWidget {
public:
    explicit CoachmarkGlowBand(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("coachmarkGlowBand"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

    QImage beneath;  // the band's size, device pixels
    const QImage* glow = nullptr;
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const qreal ratio = beneath.devicePixelRatio();
        for (const QRect& r : event->region()) {
            // Qt hands a blend of more than about a hundred rows to its thread pool: for a band a few
            // pixels wide, waking those threads costs more than the blend. So 64 rows at a time.
            for (int top = r.top(); top <= r.bottom(); top += kRowsPerBlend) {
                const QRect slice(r.left(), top, r.width(), std::min(kRowsPerBlend, r.bottom() - top + 1));
                const QRectF source(QPointF(slice.topLeft()) * ratio, QSizeF(slice.size()) * ratio);
                p.setOpacity(1);
                p.drawImage(QRectF(slice), beneath, source);
                if (glow && !glow->isNull()) {
                    p.setOpacity(opacity);
                    p.drawImage(QRectF(slice), *glow, source);
                }
            }
        }
    }

private:
    static constexpr int kRowsPerBlend = 64;
};

CoachmarkOverlay::CoachmarkOverlay(QList<CoachmarkStep> steps, std::function<void()> onFinish,
                                   std::function<void()> onSkip, QWidget* parent)
    : QWidget(parent), _steps(std::move(steps)), _onFinish(std::move(onFinish)), _onSkip(std::move(onSkip)) {
    setObjectName(QStringLiteral("coachmarkOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // The keyboard drives the tutorial as well as the mouse.
    setFocusPolicy(Qt::StrongFocus);

    // Below the bubble and the skip button, which paint over it.
    _band = new CoachmarkGlowBand(this);
    _bubble = new CoachmarkBubble(this);
    _bubble->onRefit = [this] {
        _buildBubbleAndArrow();
        _syncBand();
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

    // One wake-up per visible step of the glow, none in between.
    _controller = new QTimer(this);
    _controller->setSingleShot(true);
    // Coarse: Windows gives a precise timer a multimedia timer thread of its own, which under Wine
    // costs more per wake-up than the repaint it asks for; a coarse one is a plain window timer.
    _controller->setTimerType(Qt::CoarseTimer);
    connect(_controller, &QTimer::timeout, this, [this] { _tickPulse(); });
    _pulseClock.start();

    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    raise();
    rebuild();
}

CoachmarkOverlay::~CoachmarkOverlay() {
    _controller->stop();
    qApp->removeEventFilter(this);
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
    _cacheGlow();
    _syncBand();
    _syncPulse();
    update();
}

void keepClearOfCoachmarkSkip(QWidget* control) {
    if (control) control->setProperty(kKeepClearOfCoachmarkSkip, true);
}

void CoachmarkOverlay::placeSkipButton() {
    _skipButton->adjustSize();
    const QSize size = _skipButton->size();
    const int right = width() - 22 - size.width();
    const int bottom = height() - 18 - size.height();
    const int middle = (width() - size.width()) / 2;
    QList<QPoint> places = {{right, 18},  {22, 18},     {right, bottom},
                            {22, bottom}, {middle, 18}, {middle, bottom}};
    // Then up the window's sides from the bottom corners: with every corner taken (the ring over the
    // whole body, the replay button, the product's mark and the way out of the screen kept in sight) a
    // place beside one of them is still free.
    for (int y = bottom - size.height() - 12; y > 18 + size.height(); y -= size.height() + 12) {
        places.append({22, y});
        places.append({right, y});
    }
    // The ring's glow reaches a little beyond it.
    const std::optional<QRectF> ring = ringRect();
    const QRect lit = ring ? ring->toAlignedRect().adjusted(-6, -6, 6, 6) : QRect();
    const QRect bubble = _bubble->geometry().adjusted(-6, -6, 6, 6);
    // The controls the steps send the user to (the "?" that replays the tutorial) stay in sight.
    QList<QRect> kept;
    if (QWidget* root = window()) {
        for (QWidget* control : root->findChildren<QWidget*>()) {
            if (!control->property(kKeepClearOfCoachmarkSkip).toBool() || !control->isVisible()) continue;
            const QPoint at = mapFrom(root, control->mapTo(root, QPoint(0, 0)));
            kept << QRect(at, control->size()).adjusted(-4, -4, 4, 4);
        }
    }
    const auto clearOf = [&](const QRect& place, bool ofBubble) {
        if (!rect().contains(place) || place.intersects(lit) || (ofBubble && place.intersects(bubble)))
            return false;
        return std::none_of(kept.cbegin(), kept.cend(),
                            [&place](const QRect& r) { return r.intersects(place); });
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
    _cacheBubbleShadow();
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
    _paintStill(p);
    // The glow is of the accent, as are the ring, the arrow and the shadow: over them or under them,
    // it gives the same pixels.
    if (!_glow.isNull() && _band->isHidden()) {
        p.setOpacity(_pulse);
        p.drawImage(_glowAt, _glow);
    }
}

void CoachmarkOverlay::_paintStill(QPainter& p) const {
    const QColor veil(0, 0, 0, int(std::round(255 * 0.72)));
    const std::optional<QRectF> ring = ringRect();
    if (!ring) {
        p.fillRect(rect(), veil);
    } else {
        QPainterPath hole;
        hole.addRoundedRect(*ring, 12, 12);
        QPainterPath veilPath;
        veilPath.setFillRule(Qt::OddEvenFill);
        veilPath.addRect(QRectF(rect()));
        veilPath.addPath(hole);
        p.fillPath(veilPath, veil);
        p.setPen(QPen(accentOf(_steps.at(_index)), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(hole);
    }
    if (!_placement.centred) _paintArrow(p);
    // Under the bubble, which paints itself above the overlay.
    _paintBubbleShadow(p);
}

void CoachmarkOverlay::_cacheGlow() {
    _glow = QImage();
    _glowBand = QRegion();
    const std::optional<QRectF> ring = ringRect();
    if (!ring) return;
    const QRect bounds =
        ring->adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach).toAlignedRect() & rect();
    if (bounds.isEmpty()) return;
    const qreal ratio = devicePixelRatioF();
    QImage glow(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(ratio);
    glow.fill(Qt::transparent);
    {
        QPainter p(&glow);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-bounds.topLeft());
        QPainterPath hole;
        hole.addRoundedRect(*ring, 12, 12);
        // Outside the hole only: widening strokes whose opacity falls off like a blur of sigma 6.
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(bounds));
        outside.addPath(hole);
        p.setClipPath(outside);
        const QColor accent = accentOf(_steps.at(_index));
        const qreal base = 0.25;  // the pulse at its peak; each step paints this at its own opacity
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i <= 6; ++i) {
            const qreal spread = i * 3.0;
            const qreal falloff = std::exp(-(spread * spread) / (2 * 6.0 * 6.0));
            p.setPen(QPen(withAlphaSet(accent, std::clamp(base * falloff * 0.6, 0.0, 1.0)), 10 + spread * 2));
            p.drawPath(hole);
        }
    }
    _glow = std::move(glow);
    _glowAt = bounds.topLeft();
    // The lit target never changes with the pulse: the band stops where neither the ring nor the glow
    // reaches, 2 px inside the hole's edges and inside its rounded corners. Three rectangles, not the
    // rounded shape: a region of a few rectangles costs little to clip and to send to the screen.
    _glowBand = QRegion(bounds);
    for (const QRectF& inside :
         {ring->adjusted(2, 12, -2, -12), ring->adjusted(12, 2, -12, -2), ring->adjusted(5, 5, -5, -5)})
        _glowBand -= QRegion(innerPixels(inside));
}

bool CoachmarkOverlay::_canPictureBeneath() const {
    const QWidget* screen = parentWidget();
    return screen && (screen->testAttribute(Qt::WA_StyledBackground) || screen->autoFillBackground() ||
                      screen->testAttribute(Qt::WA_OpaquePaintEvent));
}

void CoachmarkOverlay::_syncBand() {
    const bool wanted = isVisible() && !_glowBand.isEmpty() && _canPictureBeneath();
    if (!wanted) {
        if (!_band->isHidden()) {
            _band->hide();
            qApp->removeEventFilter(this);
        }
        return;
    }
    const QRect bounds(_glowAt, _glow.deviceIndependentSize().toSize());
    _band->setGeometry(bounds);
    _band->setMask(_glowBand.translated(-_glowAt));
    _band->glow = &_glow;
    _band->opacity = _pulse;
    if (_band->beneath.size() != _glow.size()) {
        _band->beneath = QImage(_glow.size(), QImage::Format_ARGB32_Premultiplied);
        _band->beneath.setDevicePixelRatio(_glow.devicePixelRatio());
    }
    _band->stackUnder(_bubble);
    if (_band->isHidden()) {
        _band->show();
        // A part of the screen beneath that paints again has changed: the band's picture follows.
        qApp->installEventFilter(this);
    }
    _pictureBeneath(bounds);
}

void CoachmarkOverlay::_pictureBeneath(const QRect& area) {
    const QRect bounds = _band->geometry();
    const QRect part = area & bounds;
    if (_band->isHidden() || part.isEmpty()) return;
    QPainter p(&_band->beneath);
    p.translate(-bounds.topLeft());
    p.setClipRect(part);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(part, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    _picturing = true;
    // The screen's own background, then its parts below the overlay, bottom to top.
    QWidget* screen = parentWidget();
    const QRect inScreen = part.translated(pos());
    p.save();
    p.translate(-pos());
    screen->render(&p, inScreen.topLeft(), QRegion(inScreen), QWidget::DrawWindowBackground);
    for (QObject* child : screen->children()) {
        if (child == this) break;
        auto* below = qobject_cast<QWidget*>(child);
        if (!below || below->isWindow() || below->isHidden()) continue;
        const QRect shown = inScreen & below->geometry();
        if (shown.isEmpty()) continue;
        // Without the window background, which would paint a part that has none of its own in the
        // palette's colour instead of letting the screen's show through.
        below->render(&p, shown.topLeft(), QRegion(shown.translated(-below->pos())), QWidget::DrawChildren);
    }
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    _paintStill(p);
    _picturing = false;
    p.end();
    _repaintBand(part);
}

void CoachmarkOverlay::_notePaintBeneath(QObject* watched) {
    auto* painted = qobject_cast<QWidget*>(watched);
    // Our own parts, and the screens that hold the overlay (whose background does not change), are not
    // beneath the band.
    if (!painted || painted == this || isAncestorOf(painted) || painted->isAncestorOf(this)) return;
    if (painted->window() != window()) return;
    const QPoint at = painted->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
    // All of it: the part under the band, which Qt no longer paints, changed too.
    const QRect hit = QRect(at, painted->size()) & _band->geometry();
    if (hit.isEmpty() || !QRegion(hit).intersects(_glowBand)) return;
    const bool scheduled = !_staleBeneath.isNull();
    _staleBeneath |= hit;
    if (scheduled) return;
    // Not from inside a paint: once the window's paint is over.
    QTimer::singleShot(0, this, [this] { _pictureBeneath(std::exchange(_staleBeneath, QRect())); });
}

void CoachmarkOverlay::_cacheBubbleShadow() {
    const QSize size = _bubble->size();
    const QColor colour = withAlphaSet(accentOf(_steps.at(_index)), 0.35);
    if (!_bubbleShadow.isNull() && size == _bubbleShadowSize && colour == _bubbleShadowColour) return;
    const double margin = 3 * kShadowSigma;
    const QSizeF box(size.width() + 2 * margin, size.height() + 2 * margin);
    QImage shadow(
        QSize(int(std::ceil(box.width() * kShadowScale)), int(std::ceil(box.height() * kShadowScale))),
        QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(kShadowScale, kShadowScale);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), 16, 16);
    }
    gaussianBlur(shadow, kShadowSigma * kShadowScale);
    _bubbleShadow = std::move(shadow);
    _bubbleShadowSize = size;
    _bubbleShadowColour = colour;
}

void CoachmarkOverlay::_paintBubbleShadow(QPainter& p) const {
    if (_bubbleShadow.isNull() || !_bubble->isVisible()) return;
    const double margin = 3 * kShadowSigma;
    const QRectF box =
        QRectF(_bubble->geometry()).adjusted(-margin, -margin, margin, margin).translated(0, kShadowOffset);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, _bubbleShadow);
    p.restore();
}

void CoachmarkOverlay::_tickPulse() {
    // A coarse timer may fire up to a twentieth of its wait early: the pulse is read as it is then, so
    // that an early wake-up still shows the next step instead of waking again for it.
    const qint64 now = _pulseClock.elapsed() + _pulseWait / 20 + 1;
    _pulseWait = detail::coachmarkPulseWait(now);
    _controller->start(_pulseWait);
    const int level = detail::coachmarkPulseLevel(now);
    if (level == _pulseLevel) return;
    _pulseLevel = level;
    _pulse = detail::coachmarkPulseOfLevel(level);
    // Only the glow changes with the pulse: the target, the bubble and the arrow keep their pixels.
    if (_band->isHidden()) {
        update(_glowBand);
        return;
    }
    _band->opacity = _pulse;
    _repaintBand(_glowBand, true);
}

void CoachmarkOverlay::_repaintBand(const QRegion& area, bool now) {
    // Where the bubble or the skip button lie over the band, a repaint would take the screen beneath
    // with it, which would take the band's picture again, and so on: the band under their edges
    // follows the next repaint of the whole overlay.
    QRegion changed = area & _glowBand;
    changed -= _bubble->geometry();
    changed -= _skipButton->geometry();
    changed.translate(-_band->pos());
    if (!now) {
        _band->update(changed);
        return;
    }
    // Windows sends a repainted region to the screen as its bounding rectangle: around a large target
    // (a whole panel) one repaint of the band would copy the lit target inside it too, through Wine's
    // graphics at every step of the pulse. The four sides of the ring go one at a time instead, each a
    // thin strip; around a small target, where the hole is smaller than the band, one repaint does.
    const std::optional<QRectF> ring = ringRect();
    const QRect hole = ring ? innerPixels(ring->adjusted(2, 2, -2, -2)).translated(-_band->pos()) : QRect();
    const qint64 holeArea = qint64(hole.width()) * hole.height();
    const qint64 bandArea = qint64(_band->width()) * _band->height() - holeArea;
    if (hole.isEmpty() || holeArea < bandArea) {
        _band->repaint(changed);
        return;
    }
    const QRect all = _band->rect();
    const int middle = hole.center().x();
    for (const QRect& side : {QRect(QPoint(all.left(), all.top()), QPoint(all.right(), hole.top() - 1)),
                              QRect(QPoint(all.left(), hole.bottom() + 1), QPoint(all.right(), all.bottom())),
                              QRect(QPoint(all.left(), hole.top()), QPoint(middle, hole.bottom())),
                              QRect(QPoint(middle + 1, hole.top()), QPoint(all.right(), hole.bottom()))}) {
        const QRegion part = changed & side;
        if (!part.isEmpty()) _band->repaint(part);
    }
}

void CoachmarkOverlay::_syncPulse() {
    const bool wanted = isVisible() && !_glowBand.isEmpty();
    if (wanted && !_controller->isActive()) {
        _tickPulse();
    } else if (!wanted && _controller->isActive()) {
        _controller->stop();
    }
}

void CoachmarkOverlay::_paintArrow(QPainter& p) const {
    const QColor accent = accentOf(_steps.at(_index));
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
    if (event->type() == QEvent::Paint && !_picturing && !_band->isHidden()) _notePaintBeneath(watched);
    return QWidget::eventFilter(watched, event);
}

void CoachmarkOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _syncPulse();
    _syncBand();
}

void CoachmarkOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _syncBand();
    _syncPulse();
    raise();
    setFocus(Qt::OtherFocusReason);
    // The target's geometry is only final once the screen has laid itself out.
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
}

}  // namespace vantrel
