#pragma once

#include "app/models/calib_record.h"
#include "app/screens/boost/tweak_rows.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace vantrel::boosttabs {

class ControllerModule;

// The sky blue of the tab's title row and its measured-rate accents.
inline constexpr QColor kControllerSky{0x38, 0xBD, 0xF8};
inline constexpr QColor kControllerGreen{0x4A, 0xDE, 0x80};
inline constexpr QColor kControllerRed{0xE8, 0x45, 0x45};
inline constexpr QColor kControllerFailRed{0xEF, 0x44, 0x44};

// "Calibration Centre — DS5" and "05/03 à 14:07 • Réussie": the two lines of one history row.
QString calibRecordTitle(const CalibRecord& record);
QString calibRecordSubtitle(const CalibRecord& record);
// "Firmware (05/03)" for the newest record, "Par défaut" without one.
QString calibrationSummary(const QList<CalibRecord>& records);
// "0x54C" (status line, no leading zeros) and "0x054C" (device card, four digits).
QString hexIdShort(int id);
QString hexIdPadded(int id);

// The view of tab 21: the title row, the four sub-tab chips and the chosen sub-tab. Rebuilt from the
// module on every change of its state (link, scan, sub-tab, history); the live readings never rebuild
// it: the live test and the measured rate repaint from their notifiers.
class ControllerTab final : public boostview::TabScrollView {
    Q_OBJECT
public:
    ControllerTab(ControllerModule& module, QWidget* parent = nullptr);

private:
    void refresh();

    ControllerModule& _module;
};

// The sub-tabs and panels, each built from the module's state as it is now.
QWidget* _manetteConnexion(ControllerModule& module, const QColor& accent);
QWidget* _manetteServicesPanel(ControllerModule& module);
QWidget* _manetteHistorique(ControllerModule& module);
QWidget* _manetteNoController(ControllerModule& module, const QColor& accent);

}  // namespace vantrel::boosttabs
