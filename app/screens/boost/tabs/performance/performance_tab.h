#pragma once

#include "app/screens/boost/tweak_rows.h"
#include "app/services/boost/runner.h"

#include <QColor>
#include <QList>
#include <QVariantMap>

#include <array>
#include <optional>

namespace vantrel::boosttabs {

class PerformanceModule;

// The view of tab 5. It rebuilds from its module whenever what it shows changed.
class PerformanceTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    PerformanceTab(PerformanceModule& module, QWidget* parent = nullptr);

    // The bar of one process: its bytes over the heaviest one's, 0 when that one has under 1 byte.
    static double barFraction(qint64 bytes, qint64 heaviestBytes);

private:
    struct Shown {
        bool loading = false;
        std::array<std::optional<bool>, 8> values{};
        std::array<std::optional<BoostService::ReadFailure>, 8> failures{};
        QList<QVariantMap> processes;
        std::optional<BoostService::ReadFailure> processesFailure;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* settingsCard(const QString& title, const QString& subtitle, const QString& icon, int first,
                          int count, QWidget* parent);
    QWidget* memoryCard(QWidget* parent);

    PerformanceModule& _module;
    QColor _accent;
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
