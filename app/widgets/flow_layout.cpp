/*
 * Places items in rows at their size hints; one routine serves both the real placement and the
 * height-for-width query, so the two agree.
 */
#include "app/widgets/flow_layout.h"

#include <QWidget>

namespace vantrel::boostview {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), _gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    _items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // The null past the end is what stops the destructor's loop.
    if (index < 0 || index >= _items.size()) return nullptr;
    return _items.takeAt(index);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : _items) {
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + _gap;
        // right() is x + width - 1, hence the + 1: in a width of 100 with a gap of 12, two items
        // of 44 end at exactly 100 and share a row. An item wider than the row stays on it if it
        // comes first.
        if (nextX - _gap > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + _gap;
            nextX = x + hint.width() + _gap;
            lineHeight = 0;
        }
        if (!testOnly) item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace vantrel::boostview
