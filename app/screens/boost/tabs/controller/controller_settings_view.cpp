/*
 * Supplies the body of the calibration settings sub-tab as one dimmed text label that reads
 * nothing from the module.
 */
#include "app/screens/boost/tabs/controller/controller_settings_view.h"

#include "app/widgets/labels.h"
#include "app/widgets/palette.h"

#include <QLabel>

namespace vantrel::boosttabs {

QWidget* buildManetteReglages(ControllerModule&) {
    auto* placeholder = makeLabel(QStringLiteral("Réglages de calibration"), 12, palette::white(0.4));
    placeholder->setObjectName(QStringLiteral("manetteReglages"));
    return placeholder;
}

}  // namespace vantrel::boosttabs
