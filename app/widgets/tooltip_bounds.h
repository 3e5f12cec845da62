#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

namespace vantrel {

// Qt places a tooltip at the pointer, or where a view asks, and keeps it inside the screen only: near the
// right or bottom edge of the window it ran past the window's edge, cut off where the window ends (the
// runner's host window, a window at the screen's edge). While it lives, this moves every tooltip of the
// application inside the window that holds `area` (the application has that one window: its dialogs
// open inside it), then inside the screen. Tooltips are found by the
// object name Qt gives its tooltip label.
class TooltipBounds final : public QObject {
public:
    explicit TooltipBounds(QWidget* area);
    ~TooltipBounds() override;

    // Where a tooltip of `tip`'s geometry goes: past the window's right edge, to the left of the point
    // it was shown at; past its bottom edge, above it (clear of the pointer, as Qt does at the screen's
    // edges); then pushed inside `window` where it still does not fit, never before its left or top
    // edge; then the same inside `screen`. A tooltip larger than the window starts at its left or top.
    static QPoint _placeInside(const QRect& tip, const QRect& window, const QRect& screen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _area;
};

}  // namespace vantrel
