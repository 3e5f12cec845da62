/*
 * Creates a bare named widget, owned by its parent, that stops the mouse events it receives from
 * propagating further up.
 */
#include "app/screens/boost/tabs/controller/controller_wizard_overlay.h"

#include <QWidget>

namespace vantrel::boosttabs {

QWidget* buildCalibWizardOverlay(ControllerModule&, QWidget* parent) {
    auto* overlay = new QWidget(parent);
    overlay->setObjectName(QStringLiteral("calibWizardOverlay"));
    overlay->setAttribute(Qt::WA_NoMousePropagation);
    return overlay;
}

}  // namespace vantrel::boosttabs
