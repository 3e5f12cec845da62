#include "app/screens/boost/tabs/troubleshoot/hover_tile.h"

#include "app/screens/boost/tabs/troubleshoot/surface.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vantrel::troubleshoot {

HoverTile::HoverTile(QWidget* child, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    child->setParent(this);
    layout->addWidget(child);
}

void HoverTile::tap() {
    if (_onTap) _onTap();
}

void HoverTile::enterEvent(QEnterEvent*) {
    setHovered(true);
}

void HoverTile::leaveEvent(QEvent*) {
    setHovered(false);
}

void HoverTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void HoverTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The effect is on only while hovered: an opacity effect paints the content through an extra pass, and
// a disabled one is skipped. It is made once and kept for the tile's life: a click that replaces the
// view hides the tile, the hide sends it a leave event, and an effect deleted there would be freed while
// Qt still walks the tile's children to hide them.
void HoverTile::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    if (!_effect) {
        if (!hovered) return;
        _effect = new QGraphicsOpacityEffect(this);
        _effect->setOpacity(0.85);
        setGraphicsEffect(_effect);
    }
    _effect->setEnabled(hovered);
}

HoverTile* makeIconBtn(const QString& icon, const QString& tooltip, std::function<void()> onTap,
                       QWidget* parent) {
    using namespace boostview;
    auto* face = new SurfaceLabel;
    face->setObjectName(QStringLiteral("iconBtnFace"));
    face->setFixedSize(32, 32);
    face->setAlignment(Qt::AlignCenter);
    face->setSurface(withAlphaScaled(palette::kText, 0.05), QColor(), 8);
    face->setPixmap(
        namedIconPixmap(icon, withAlphaScaled(palette::kText, 0.7), 18, face->devicePixelRatioF()));
    auto* button = new HoverTile(face, std::move(onTap), parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

}  // namespace vantrel::troubleshoot

// Generated meta-object code in this object file, not in the shared one.
#include "moc_hover_tile.cpp"
