/*
 * Draws and animates the entries of the side navigation and the titled blocks that hold them. An
 * item turns mouse events and the state set from outside into two levels between 0 and 1, hover
 * and current, and blends its colours from them when it paints. A group stacks a header, rebuilt
 * when its highlight changes, over a container of items that is shown or hidden. Taps change
 * nothing here: they go out as tapped and headerTapped, and the owner answers with setState,
 * setOpen and setHighlighted. The layout constants feed both the drawing and wholeWidth, so the
 * two have to change together.
 */
#include "app/screens/boost/boost_nav.h"

#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::boostnav {

using namespace boostview;

namespace {

// What an item paints beside its label: the icon's column on the left, a margin on the right.
constexpr int kNavItemTextLeft = 38;
// The 38 px before the text plus 6 px after it: an item 200 px wide leaves 156 px for its label.
constexpr int kNavItemTextSpare = 44;
// The group header: its margins, icon, spacings and chevron around the title.
constexpr int kNavHeaderMargin = 8;
constexpr int kNavHeaderIcon = 14;
constexpr int kNavHeaderSpacing = 8;
constexpr int kNavChevron = 16;
constexpr int kNavItemsIndent = 8;

QFont navItemFont(bool current) {
    return uiFont(12.5, current ? QFont::DemiBold : QFont::Normal);
}
// buildHeader gives its title label the same sizes and weights by hand; if they drift apart,
// wholeWidth measures a font that is not the one shown.
QFont navTitleFont(bool collapsible) {
    return uiFont(collapsible ? 12 : 10.5, collapsible ? QFont::DemiBold : QFont::Bold);
}

// Linear blend per channel, alpha included: t = 0 gives a, t = 1 gives b. From alpha 0 to 0.05, t
// = 0.5 gives 0.025.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// The header of a group: lit while hovered, tap toggles the group.
class GroupHeader final : public HoverBuilder {
public:
    GroupHeader(Builder builder, std::function<void()> onTap, QWidget* parent)
        : HoverBuilder(std::move(builder), parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A press that is dragged off the header before the release does not count as a tap. The test
    // of _onTap matters because calling an empty std::function throws.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Chevron turned by the group's current turn (0 down, 0.5 up).
class Chevron final : public QWidget {
public:
    Chevron(const NavGroup* group, QColor color, QWidget* parent)
        : QWidget(parent), _group(group), _color(color) {
        setFixedSize(kNavChevron, kNavChevron);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The two moves around the rotation make the icon turn about its centre instead of its top
        // left corner. A turn of 0.5 gives 180 degrees, so the chevron points up.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(_group->chevronTurn() * 360.0);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.drawPixmap(0, 0, namedIconPixmap(QStringLiteral("chevron_down"), _color, 16, devicePixelRatioF()));
    }

private:
    // Not owned. The turn is read from the group at paint time, so a header rebuilt in the middle
    // of a turn goes on at the same angle.
    const NavGroup* _group;
    QColor _color;
};

}  // namespace

// --- NavItem -------------------------------------------------------------------------------------

NavItem::NavItem(int tabId, QString label, QString icon, QWidget* parent)
    : QWidget(parent),
      _tabId(tabId),
      _label(std::move(label)),
      _icon(std::move(icon)),
      _accent(palette::kDefaultAccent) {
    setObjectName(QStringLiteral("navItem_%1").arg(tabId));
    setAccessibleName(_label);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    _animation.setDuration(150);
    // The animation carries plain progress, which the handler maps onto both levels at once. With
    // hover going from 0.4 to 1.0, progress 0.5 gives 0.7.
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        _hoverLevel = _fromHover + (_toHover - _fromHover) * t;
        _currentLevel = _fromCurrent + (_toCurrent - _fromCurrent) * t;
        update();
    });
}

// Cheap to call with an unchanged state: a new accent alone repaints at once, and the 150 ms blend
// runs when the current flag flips.
void NavItem::setState(bool current, const QColor& accent) {
    const bool accentChanged = accent != _accent;
    _accent = accent;
    if (current == _current) {
        if (accentChanged) update();
        return;
    }
    _current = current;
    setProperty("current", current);
    animateTo(_hovered ? 1.0 : 0.0, current ? 1.0 : 0.0);
}

// Starts from the levels as they stand now, so a change of direction in the middle of a blend does
// not jump.
void NavItem::animateTo(double hover, double current) {
    _fromHover = _hoverLevel;
    _fromCurrent = _currentLevel;
    _toHover = hover;
    _toCurrent = current;
    if (!isVisible()) {  // nothing to animate off screen
        _animation.stop();
        _hoverLevel = hover;
        _currentLevel = current;
        update();
        return;
    }
    // start() does nothing on an animation that is already running, so it is stopped first to
    // begin again from 0.
    _animation.stop();
    _animation.start();
}

void NavItem::enterEvent(QEnterEvent*) {
    _hovered = true;
    animateTo(1.0, _current ? 1.0 : 0.0);
}

void NavItem::leaveEvent(QEvent*) {
    _hovered = false;
    animateTo(0.0, _current ? 1.0 : 0.0);
}

void NavItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

// A label of 120 px gives 44 + 120 + 1 = 165; the extra pixel keeps the label from being elided at
// an exact fit.
int NavItem::wholeWidth() const {
    return kNavItemTextSpare + QFontMetrics(navItemFont(true)).horizontalAdvance(_label) + 1;
}

void NavItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the 1 px border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The hover light gives way as the item becomes current: full hover at a current level of 0.25
    // counts as 0.75, and at 1 as nothing.
    const double hover = _hoverLevel * (1.0 - _currentLevel);
    QColor fill = mix(QColor(255, 255, 255, 0), withAlphaScaled(palette::kText, 0.05), hover);
    fill = mix(fill, withAlphaScaled(_accent, 0.16), _currentLevel);
    p.setBrush(fill);
    p.setPen(_currentLevel > 0 ? QPen(withAlphaScaled(_accent, 0.45 * _currentLevel), 1.0) : Qt::NoPen);
    p.drawRoundedRect(box, 9, 9);

    const QColor iconColor =
        mix(withAlphaScaled(palette::kText, 0.6 + 0.2 * _hoverLevel), _accent, _currentLevel);
    p.drawPixmap(QPointF(12, (height() - 16) / 2.0),
                 namedIconPixmap(_icon, iconColor, 16, devicePixelRatioF()));
    p.setPen(mix(withAlphaScaled(palette::kText, 0.72 + 0.2 * _hoverLevel), palette::kText, _currentLevel));
    // The weight switches at once with the flag, while the colours blend over the animation.
    p.setFont(navItemFont(_current));
    p.drawText(QRectF(kNavItemTextLeft, 0, width() - kNavItemTextSpare, height()),
               Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_label, Qt::ElideRight, width() - kNavItemTextSpare));
}

// --- NavGroup ------------------------------------------------------------------------------------

NavGroup::NavGroup(TabGroupDef def, bool collapsible, QWidget* parent)
    : QWidget(parent),
      _def(std::move(def)),
      _collapsible(collapsible),
      _open(!collapsible),
      _accent(palette::kDefaultAccent) {
    setObjectName(QStringLiteral("navGroup_%1").arg(_def.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(2);
    // Both branches make a HoverBuilder, which setHighlighted relies on when it casts the host
    // back.
    if (_collapsible) {
        _headerHost = new GroupHeader([this](bool hovered) { return buildHeader(hovered); },
                                      [this] { emit headerTapped(); }, this);
    } else {
        _headerHost = new HoverBuilder([this](bool) { return buildHeader(false); }, this);
    }
    _headerHost->setObjectName(QStringLiteral("navGroupHeader_%1").arg(_def.id));
    column->addWidget(_headerHost);
    _items = new QWidget(this);
    _items->setObjectName(QStringLiteral("navGroupItems_%1").arg(_def.id));
    _itemsLayout = new QVBoxLayout(_items);
    _itemsLayout->setContentsMargins(_collapsible ? kNavItemsIndent : 0, 2, 0, 2);
    _itemsLayout->setSpacing(2);
    column->addWidget(_items);
    _items->setVisible(_open);

    _chevronAnimation.setDuration(160);
    connect(&_chevronAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _chevronTurn = v.toDouble();
        // Looked up by name at each step, because a rebuild of the header during the turn replaces
        // the chevron and a kept pointer would dangle.
        if (auto* chevron = _headerHost->findChild<QWidget*>(QStringLiteral("navGroupChevron")))
            chevron->update();
    });
}

// The wider of the header row and the widest item. In a collapsible group a 150 px title needs 16
// + 14 + 8 + 150 + 1 + 24 = 213, and a 170 px label needs 8 + 44 + 170 + 1 = 223, so the result is
// 223.
int NavGroup::wholeWidth() const {
    int width = 2 * kNavHeaderMargin + kNavHeaderIcon + kNavHeaderSpacing +
                QFontMetrics(navTitleFont(_collapsible)).horizontalAdvance(_def.title) + 1;
    if (_collapsible) width += kNavHeaderSpacing + kNavChevron;
    const int indent = _collapsible ? kNavItemsIndent : 0;
    for (const NavItem* item : _items->findChildren<NavItem*>(Qt::FindDirectChildrenOnly))
        width = std::max(width, indent + item->wholeWidth());
    return width;
}

void NavGroup::addItem(NavItem* item) {
    // wholeWidth looks at the direct children of this container, so items have to sit right under
    // it.
    item->setParent(_items);
    _itemsLayout->addWidget(item);
}

QWidget* NavGroup::buildHeader(bool hovered) {
    auto* header = new QFrame;
    header->setObjectName(QStringLiteral("navGroupHeaderBox"));
    header->setStyleSheet(
        QStringLiteral("QFrame#navGroupHeaderBox { background: %1; border-radius: 8px; }")
            .arg(cssColor(hovered ? withAlphaScaled(palette::kText, 0.05) : QColor(0, 0, 0, 0))));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kNavHeaderMargin, 6, kNavHeaderMargin, 6);
    row->setSpacing(kNavHeaderSpacing);
    // Reads the highlight and accent fields at build time, so they must be set before a rebuild is
    // asked for.
    const QColor color = _highlighted ? _accent : withAlphaScaled(palette::kText, _collapsible ? 0.62 : 0.5);
    auto* icon = new QLabel(header);
    icon->setFixedSize(kNavHeaderIcon, kNavHeaderIcon);
    icon->setPixmap(namedIconPixmap(_def.icon, color, kNavHeaderIcon, header->devicePixelRatioF()));
    row->addWidget(icon);
    // Cut with an ellipsis rather than under the chevron when the scroll bar takes its gutter.
    auto* title = new ElidedLabel(_def.title, _collapsible ? 12 : 10.5, color,
                                  _collapsible ? QFont::DemiBold : QFont::Bold, Qt::ElideRight, header);
    title->setObjectName(QStringLiteral("navGroupTitle"));
    row->addWidget(title, 1);
    if (_collapsible) {
        auto* chevron = new Chevron(this, color, header);
        chevron->setObjectName(QStringLiteral("navGroupChevron"));
        row->addWidget(chevron);
    }
    return header;
}

void NavGroup::setOpen(bool open) {
    if (!_collapsible || open == _open) return;
    _open = open;
    _chevronAnimation.stop();
    // Starts from the turn reached so far: a second tap at 0.3 closes from 0.3 to 0.
    _chevronAnimation.setStartValue(_chevronTurn);
    _chevronAnimation.setEndValue(open ? 0.5 : 0.0);
    if (isVisible()) {
        _chevronAnimation.start();
    } else {
        _chevronTurn = open ? 0.5 : 0.0;
    }
    // Closing hides the items at once; the fade below belongs to opening.
    _items->setVisible(open);
    if (open && isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(_items);
        effect->setOpacity(0.0);
        _items->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", _items);
        fade->setDuration(180);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Setting a null effect deletes the old one, and the items paint directly again.
        connect(fade, &QPropertyAnimation::finished, _items,
                [items = _items] { items->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void NavGroup::setHighlighted(bool highlighted, const QColor& accent) {
    // A rebuild makes a new header widget, so calls that change nothing stop here.
    if (highlighted == _highlighted && accent == _accent) return;
    _highlighted = highlighted;
    _accent = accent;
    static_cast<HoverBuilder*>(_headerHost)->rebuild();
}

}  // namespace vantrel::boostnav

// Generated meta-object code in this object file, not in the shared one.
#include "moc_boost_nav.cpp"
