#pragma once

#include "app/common/read_failure.h"
#include "app/models/system_info.h"

#include <QIcon>
#include <QList>
#include <QScrollArea>
#include <QString>

#include <optional>

class QVBoxLayout;

namespace vantrel::boosttabs {

class OverviewModule;

// Tab 0, "Vue d'ensemble": the PC's configuration and its memory modules, read once when the boost
// screen opens. It has no actions and rebuilds from the screen's shared readings.
class OverviewTab final : public QScrollArea {
    Q_OBJECT
public:
    OverviewTab(OverviewModule& module, QWidget* parent = nullptr);

    static QWidget* _sectionTitle(const QString& text, QWidget* parent);
    static QWidget* _configRow(const QIcon& icon, const QString& label, const QString& value,
                               QWidget* parent);
    static QWidget* _ramDetailRow(const QString& label, const QString& value, QWidget* parent);
    // "Total : 16 Go DDR4 @ 3200 MHz • 2 barrettes"; the type and speed are the first module's.
    static QString ramSummaryText(const QList<RamModuleInfo>& modules);
    // Why the modules are not listed: "Impossible de lire les barrettes mémoire : " and the cause, then
    // when a new try can help, that the next opening of the screen reads them again.
    static QString ramUnreadText(const ReadFailure& failure);
    // Whole gibibytes, halves upwards.
    static qint64 roundedGiB(qint64 bytes);
    // "8 Go" and "3200 MHz"; "—" for a figure the probe could not read (0).
    static QString capacityText(qint64 bytes);
    static QString speedText(int mhz);

private:
    void refresh();
    QWidget* _tabDashboard();
    QWidget* moduleCard(const RamModuleInfo& module, int index, QWidget* parent);

    OverviewModule& _module;
    QWidget* _content = nullptr;
    // What the view shows, so a rebuild of the screen that changed none of it costs nothing.
    std::optional<PcConfigInfo> _shownConfig;
    QList<RamModuleInfo> _shownModules;
    bool _shownModulesLoaded = false;
    std::optional<ReadFailure> _shownModulesFailure;
    bool _built = false;
};

}  // namespace vantrel::boosttabs
