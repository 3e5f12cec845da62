/*
 * Declares the view of the network tab, which keeps a copy of what it last drew in order to skip
 * needless rebuilds.
 */
#pragma once

#include "app/screens/boost/tweak_rows.h"
#include "app/services/boost/runner.h"

#include <QColor>
#include <QMap>
#include <QString>

#include <optional>

namespace vantrel::boosttabs {

class NetworkModule;

// The view of tab 6. It rebuilds from its module, and when the cleaner starts or ends.
class NetworkTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    NetworkTab(NetworkModule& module, QWidget* parent = nullptr);

private:
    // The defaulted comparison takes in every field, so a field added here triggers rebuilds as
    // soon as refresh() fills it.
    struct Shown {
        bool loading = false;
        QMap<QString, QString> info;
        std::optional<BoostService::ReadFailure> infoFailure;
        std::optional<bool> throttlingDisabled;
        std::optional<BoostService::ReadFailure> throttlingFailure;
        bool cleaning = false;
        bool operator==(const Shown&) const = default;
    };
    void refresh();
    QWidget* build();
    QWidget* throttlingCard(QWidget* parent);
    QWidget* repairCard(QWidget* parent);
    QWidget* detailsCard(QWidget* parent);

    // Held by reference: the module must outlive the view.
    NetworkModule& _module;
    QColor _accent;
    // Empty until the first refresh().
    std::optional<Shown> _shown;
};

}  // namespace vantrel::boosttabs
