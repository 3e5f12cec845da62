#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QEnterEvent;
class QGraphicsOpacityEffect;
class QKeyEvent;
class QMouseEvent;

namespace vantrel::troubleshoot {

// Every clickable tile and button of the troubleshoot tab: its content at 85 % opacity while the
// pointer is over it, full opacity otherwise. A click, or Enter or Space while it has the focus, runs
// onTap. The tile takes the content.
class HoverTile final : public QWidget {
    Q_OBJECT
public:
    HoverTile(QWidget* child, std::function<void()> onTap, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }
    // Runs onTap as a click would.
    void tap();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> _onTap;
    bool _hovered = false;
    QGraphicsOpacityEffect* _effect = nullptr;  // owned by the tile once made
};

// The back button of the detail header: a small back arrow in dimmed white with its tooltip.
HoverTile* makeIconBtn(const QString& icon, const QString& tooltip, std::function<void()> onTap,
                       QWidget* parent = nullptr);

}  // namespace vantrel::troubleshoot
