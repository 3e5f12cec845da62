#pragma once

#include "app/screens/boost/boost_screen.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QVBoxLayout;

// The side navigation's items and groups of the boost screen.
namespace vantrel::boostnav {

// One tab entry: current (accent tint, border and icon), hovered (lightly lit) or plain; 150 ms between.
class NavItem final : public QWidget {
    Q_OBJECT
public:
    NavItem(int tabId, QString label, QString icon, QWidget* parent);
    int tabId() const { return _tabId; }
    bool isCurrent() const { return _current; }
    void setState(bool current, const QColor& accent);
    QSize sizeHint() const override { return {200, 36}; }
    // The width that shows the label whole, in the current item's bolder weight.
    int wholeWidth() const;

signals:
    void tapped();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(double hover, double current);

    int _tabId;
    QString _label;
    QString _icon;
    QColor _accent;
    bool _current = false;
    bool _hovered = false;
    double _hoverLevel = 0.0;
    double _currentLevel = 0.0;
    QVariantAnimation _animation;
    double _fromHover = 0.0, _fromCurrent = 0.0, _toHover = 0.0, _toCurrent = 0.0;
};

// A titled block of items. The primary block is always open; the other groups open and close from
// their header (chevron turn 160 ms, items cross-fade 180 ms).
class NavGroup final : public QWidget {
    Q_OBJECT
public:
    NavGroup(TabGroupDef def, bool collapsible, QWidget* parent);
    void addItem(NavItem* item);
    const QString& groupId() const { return _def.id; }
    const QList<int>& tabs() const { return _def.tabs; }
    bool collapsible() const { return _collapsible; }
    bool isOpen() const { return _open; }
    bool isHighlighted() const { return _highlighted; }
    void setOpen(bool open);
    void setHighlighted(bool highlighted, const QColor& accent);
    double chevronTurn() const { return _chevronTurn; }
    // The width that shows the title and every item's label whole.
    int wholeWidth() const;

signals:
    void headerTapped();

private:
    QWidget* buildHeader(bool hovered);

    TabGroupDef _def;
    bool _collapsible;
    bool _open;
    bool _highlighted = false;
    QColor _accent;
    double _chevronTurn = 0.0;  // 0 closed, 0.5 open
    QVariantAnimation _chevronAnimation;
    QWidget* _headerHost = nullptr;
    QWidget* _items = nullptr;
    QVBoxLayout* _itemsLayout = nullptr;
};

}  // namespace vantrel::boostnav
