#pragma once

#include <QColor>

class QWidget;

namespace vantrel::boosttabs {

class ControllerModule;

// The "Contrôles" sub-tab: the live test of the linked controller, or the no-controller panel. It
// follows the live state by repainting; it never rebuilds its widgets for a new state.
QWidget* _manetteTest(ControllerModule& module, const QColor& accent);

}  // namespace vantrel::boosttabs
