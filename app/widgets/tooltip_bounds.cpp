#include "app/widgets/tooltip_bounds.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace vantrel {

namespace {

// The name Qt gives the label of every tooltip it shows.
constexpr char kTooltipLabelName[] = "qtooltip_label";

int clampedStart(int start, int length, int areaStart, int areaLength) {
    if (start + length > areaStart + areaLength) start = areaStart + areaLength - length;
    return std::max(start, areaStart);
}

}  // namespace

TooltipBounds::TooltipBounds(QWidget* area) : QObject(area), _area(area) {
    qApp->installEventFilter(this);
}

TooltipBounds::~TooltipBounds() {
    if (qApp) qApp->removeEventFilter(this);
}

QPoint TooltipBounds::_placeInside(const QRect& tip, const QRect& window, const QRect& screen) {
    int x = tip.x();
    int y = tip.y();
    if (window.isValid()) {
        // As Qt does at the screen's edges: a tip past the right edge goes to the left of where it was
        // asked, one past the bottom above it, clear of the pointer; what still does not fit is pushed in.
        if (x + tip.width() > window.x() + window.width()) x -= 4 + tip.width();
        if (y + tip.height() > window.y() + window.height()) y -= 24 + tip.height();
        x = clampedStart(x, tip.width(), window.x(), window.width());
        y = clampedStart(y, tip.height(), window.y(), window.height());
    }
    if (screen.isValid()) {
        x = clampedStart(x, tip.width(), screen.x(), screen.width());
        y = clampedStart(y, tip.height(), screen.y(), screen.height());
    }
    return {x, y};
}

bool TooltipBounds::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) ||
        !watched->isWidgetType() || watched->objectName() != QLatin1String(kTooltipLabelName))
        return false;
    auto* tip = static_cast<QWidget*>(watched);
    QWidget* area = _area;
    if (!area || !area->isVisible()) return false;
    const QWidget* window = area->window();
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QScreen* screen = window->screen();
    const QRect screenRect = screen ? screen->geometry() : QRect();
    const QRect tipRect(tip->pos(), tip->size());
    const QPoint inside = _placeInside(tipRect, windowRect, screenRect);
    if (inside != tip->pos()) tip->move(inside);
    return false;
}

}  // namespace vantrel
