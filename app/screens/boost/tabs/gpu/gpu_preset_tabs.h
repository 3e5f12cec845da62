#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel::boosttabs {

class GpuPresetsModule;
enum class GpuFlowOutcome;

enum class GpuVendor { nvidia, amd };

// One preset card: the preset's icon and title, its subtitle and one bulleted line per feature. The
// current preset carries the badge "ACTUEL"; a selected card that is not the current one shows a check.
struct PresetCardArgs {
    QStringList featureLines;
    QColor color;
    QString icon;  // a boost icon name
    bool isCurrent = false;
    QString title;
    bool busy = false;  // the tab's flow runs: taps do nothing
    std::function<void()> onTap;
    bool isSelected = false;
    QString subtitle;
    QString preset;  // the preset's name, kept on the card as its "preset" property
};
QWidget* _nvidiaPresetCard(const PresetCardArgs& args, QWidget* parent = nullptr);
QWidget* _amdPresetCard(const PresetCardArgs& args, QWidget* parent = nullptr);

// Tab 20 (NVIDIA) or 28 (AMD). Rebuilds from its module's state whenever that changes, keeping the
// scroll position, so a flow that ends while the user looks at the buttons does not jump to the top.
class GpuPresetsTab final : public QScrollArea {
    Q_OBJECT
public:
    GpuPresetsTab(GpuPresetsModule& module, GpuVendor vendor, QWidget* parent = nullptr);

private:
    void refresh();
    QWidget* _tabNvidiaOptimization();
    QWidget* _tabAmdOptimization();
    QWidget* nvidiaProfileBody();
    QWidget* nvidiaNoGpuBody();
    QWidget* amdProfileBody();
    // The preset cards, blurred and covered by the "Section non disponible" notice when `locked`.
    QWidget* presetRow(const QList<QWidget*>& cards, bool locked, const QString& lockedText,
                       const QString& namePrefix, QWidget* parent);
    // The flow's last text; once it ended, an icon says whether everything, part or nothing of it was
    // confirmed (kept as the line's "outcome" property).
    QWidget* messageLine(const QString& message, bool busy, GpuFlowOutcome outcome, const QString& objectName,
                         QWidget* parent);

    GpuPresetsModule& _module;
    GpuVendor _vendor;
};

}  // namespace vantrel::boosttabs
