#pragma once

#include "app/models/windows_feature_info.h"
#include "app/screens/boost/tweak_rows.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/windows_services.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace vantrel::boosttabs {

class WindowsSettingsModule;

// The view of tab 10: the header, its refresh button and the warning stay in place, the category
// cards scroll. It rebuilds from its module whenever what it shows changed.
class ServicesTab final : public boostview::FixedTopTab {
    Q_OBJECT
public:
    ServicesTab(WindowsSettingsModule& module, QWidget* parent = nullptr);

    // "1 service", "2 services".
    static QString countText(int count);
    // The categories in the order of their first row in the catalogue, each with its rows in order.
    static QList<QPair<QString, QList<WindowsFeatureInfo>>> byCategory(const QList<WindowsFeatureInfo>& rows);

private:
    struct Shown {
        bool loading = false;
        QList<WindowsFeatureInfo> features;
        QHash<QString, BoostService::ServiceState> running;
        QHash<QString, QString> errors;
        std::optional<BoostService::ReadFailure> failure;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* buildTop();
    QWidget* buildBody();
    QWidget* categoryCard(const QString& category, const QList<WindowsFeatureInfo>& rows, QWidget* parent);
    QWidget* serviceRow(const WindowsFeatureInfo& feature, QWidget* parent);

    WindowsSettingsModule& _module;
    QColor _accent;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
