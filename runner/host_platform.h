#pragma once

// What the runner's window does differently per platform.

#include <QStringList>

#include "host_api/host_api.h"

class QWidget;

namespace vantrel::runner {

// The command line after the program name, as the system gave it: UTF-16 on Windows, UTF-8 bytes
// elsewhere. An argument that is not valid text becomes empty (never a replacement character).
QStringList commandLineArguments(int argc, char** argv);

// The number plug-ins know the window by: its HWND on Windows, a number of the runner's own elsewhere.
VantrelWindowHandle nativeHandle(QWidget* window);

// What the view draws with (see host_api.h): the DXGI adapter the engine renders on, or a soft adapter.
void* viewGraphicsAdapter();

// The runner runs elevated on Windows: files dragged from programs that are not must still arrive.
void allowFileDrops(QWidget* window);

// Windows: immersive dark mode and no border colour (DWM attributes 20 and 34). Elsewhere nothing.
void applyFrameAttributes(QWidget* window);

// Restored when minimised, else shown; then brought to the front.
void bringToFront(QWidget* window);

// Lets the running runner take the foreground when this process (the second one) asks it to.
void allowOtherProcessToComeForward();

}  // namespace vantrel::runner
