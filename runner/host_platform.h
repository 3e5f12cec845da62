#pragma once

// What the runner's window does differently per platform.

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "host_api/host_api.h"

class QWidget;

namespace vantrel::host {
class WindowBackend;
}

namespace vantrel::runner {

// Standard error reaches a console: the one of the program that started the runner, or, under a
// debugger, a new one (a GUI program has none of its own). Streams redirected by the parent stay
// where they go. Nothing happens elsewhere.
void attachOrCreateConsole();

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
// Windows: the border colour alone, which the system paints again on activation and in size loops.
void applyBorderColour(QWidget* window);

// Timers and posted messages on the system's own windows (SetTimer, PostMessageW), or nullptr where
// the runner delivers them through its event loop.
host::WindowBackend* nativeWindowBackend();

// The window's own messages, handed to `handler` before Qt handles them: the window passes each of
// its native events (QWidget::nativeEvent) to offer() for as long as the watch lives. The handler
// returns true when it consumed the message (its result in *result); Qt then never sees it. Windows
// only: nullptr elsewhere, where Qt's notices stand in for them.
using NativeMessageHandler = std::function<bool(std::uint32_t message, std::uintptr_t wparam,
                                                std::intptr_t lparam, std::intptr_t* result)>;
class NativeMessageWatch {
public:
    virtual ~NativeMessageWatch() = default;
    // True when the handler consumed the message.
    virtual bool offer(const QByteArray& eventType, void* message, qintptr* result) = 0;
};
std::unique_ptr<NativeMessageWatch> watchNativeMessages(QWidget* window, NativeMessageHandler handler);

// Restored when minimised, else shown; then brought to the front.
void bringToFront(QWidget* window);

// Lets the running runner take the foreground when this process (the second one) asks it to.
void allowOtherProcessToComeForward();

}  // namespace vantrel::runner
