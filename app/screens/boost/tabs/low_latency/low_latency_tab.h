#pragma once

#include "app/models/timer_resolution_info.h"
#include "app/screens/boost/tweak_rows.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace vantrel::boosttabs {

class LowLatencyModule;

// The three mode chips: one row of equal widths from kRowWidth up, one above the other below it.
class TimerModeChips final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowWidth = 720;
    explicit TimerModeChips(QWidget* parent = nullptr);
    void addChip(QWidget* chip);
    bool stacked() const { return _stacked; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    QBoxLayout* _layout;
    bool _stacked = true;
};

// The view of tab 17. It rebuilds from the screen's timer state whenever what it shows changed.
class LowLatencyTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    LowLatencyTab(LowLatencyModule& module, QWidget* parent = nullptr);

    // One mode button: the title over its period; tinted with its colour and a dot when it is the active
    // mode, lightly tinted under the pointer; inert unless enabled.
    static QWidget* _timerResolutionActionChip(const QColor& color, bool active, bool enabled,
                                               const QString& title, std::function<void()> action,
                                               const QString& valueLine, QWidget* parent = nullptr);

private:
    struct Shown {
        bool loading = false;
        std::optional<TimerResolutionInfo> info;
        std::optional<int> wanted;
        bool busy = false;
        bool companion = false;
        QString failure;  // why the last reading failed
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* _buildTimerResolutionPanel(QWidget* parent);

    LowLatencyModule& _module;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
