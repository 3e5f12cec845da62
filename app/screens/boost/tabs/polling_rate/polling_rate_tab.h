#pragma once

#include "app/screens/boost/tweak_rows.h"
#include "app/services/polling_rate/polling_rate_service.h"

#include <QString>

class QWidget;

namespace vantrel::boosttabs {

class PollingRateModule;

// Below this width the device list sits above the detail panel instead of beside it.
inline constexpr int kPollingRateWideLayout = 940;

// The polling-rate tab's view: one of five views built from the module's state, rebuilt on its
// changed() and when the width crosses the breakpoint.
class PollingRateTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    PollingRateTab(PollingRateModule& module, QWidget* parent);
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _tabManettePollingRate();
    QWidget* _prHeader();
    QWidget* _prBanner();
    QWidget* _prLoadUnreadBanner();
    QWidget* _prStatusPill(const QColor& color, const QString& icon, const QString& text,
                           const QString& name);
    QWidget* _prDeviceList();
    QWidget* _prDeviceRow(const PollingDevice& device, int index);
    QWidget* _prDetailPanel();
    QWidget* _prDetailContent(const PollingDevice& device);
    QWidget* _prRateChip(bool enabled, int hz, bool selected);
    // Also when the driver's state could not be read: it says so, and offers a new reading.
    QWidget* _prInstallCard();
    // The notice of an operation given up past its time limit, with its dismiss button.
    QWidget* _prTimeoutNotice();
    QWidget* _prWaitView(const QString& name, const QString& title, const QString& line, bool check);
    static QString _prRateLabel(int hz);

    PollingRateModule& _module;
    bool _wide = false;
};

}  // namespace vantrel::boosttabs
