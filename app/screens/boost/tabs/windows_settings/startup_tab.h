#pragma once

#include "app/models/startup_entry.h"
#include "app/screens/boost/tweak_rows.h"
#include "app/services/boost/runner.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vantrel::boosttabs {

class WindowsSettingsModule;

// The view of tab 9: the header with its refresh button and the category switch stay in place, the
// grouped list scrolls. It rebuilds from its module whenever what it shows changed.
class StartupTab final : public boostview::FixedTopTab {
    Q_OBJECT
public:
    StartupTab(WindowsSettingsModule& module, QWidget* parent = nullptr);

private:
    struct Shown {
        bool loading = false;
        QList<StartupEntry> entries;
        bool scripts = false;
        std::optional<BoostService::ReadFailure> failure;
        QStringList unreadSources;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* buildTop();
    QWidget* buildBody();
    QWidget* _startupCategorySwitch(int applications, int scripts, QWidget* parent);
    QWidget* _buildStartupEntriesList(const QList<StartupEntry>& entries, QWidget* parent);
    QWidget* group(const QList<StartupEntry>& entries, bool enabled, QWidget* parent);
    QWidget* _startupRow(const StartupEntry& entry, bool enabled, QWidget* parent);

    WindowsSettingsModule& _module;
    QColor _accent;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
