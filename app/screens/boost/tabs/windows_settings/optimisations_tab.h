#pragma once

#include "app/screens/boost/tweak_rows.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace vantrel::boosttabs {

class WindowsSettingsModule;

// The view of tab 11. It rebuilds from its module, and when the screen's power plan changes.
class OptimisationsTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    OptimisationsTab(WindowsSettingsModule& module, QWidget* parent = nullptr);

private:
    struct Shown {
        bool loading = false;
        QString plan;
        std::optional<bool> tipsBlocked;
        std::optional<bool> clipboardHistory;
        std::optional<bool> cloudClipboard;
        bool planUnreadable = false;
        std::optional<ReadFailure> planFailure;
        std::array<std::optional<ReadFailure>, 3> suggestionFailures{};  // tips, history, cloud
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* planCard(QWidget* parent);
    QWidget* suggestionsCard(QWidget* parent);

    WindowsSettingsModule& _module;
    QColor _accent;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
