#include <QWidget>

#include "runner/host_platform.h"

namespace vantrel::runner {

VantrelWindowHandle nativeHandle(QWidget* window) {
    // No native handle is needed: the runner routes its own messages.
    return reinterpret_cast<VantrelWindowHandle>(window);
}

void* viewGraphicsAdapter() {
    static VantrelSoftAdapter adapter{sizeof(VantrelSoftAdapter), "Qt raster (simulated device)"};
    return &adapter;
}

void allowFileDrops(QWidget*) {
    // No elevation boundary to cross here; the engine's widgets accept drops themselves.
}

void applyFrameAttributes(QWidget*) {}

void bringToFront(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void allowOtherProcessToComeForward() {}

}  // namespace vantrel::runner
