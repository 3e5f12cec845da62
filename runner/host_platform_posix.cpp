#include <QStringDecoder>
#include <QWidget>

#include "runner/host_platform.h"

namespace vantrel::runner {

QStringList commandLineArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc && argv[i]; ++i) {
        // A fresh decoder per argument: its error state is the argument's alone. A leading BOM is
        // part of the text the user gave.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString arg = utf8(QByteArrayView(argv[i]));
        if (utf8.hasError()) arg.clear();
        args.push_back(std::move(arg));
    }
    return args;
}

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

void attachOrCreateConsole() {}

void applyFrameAttributes(QWidget*) {}
void applyBorderColour(QWidget*) {}

host::WindowBackend* nativeWindowBackend() {
    return nullptr;
}

std::unique_ptr<NativeMessageWatch> watchNativeMessages(QWidget*, NativeMessageHandler) {
    // Qt's show, move, size, activation, font and theme notices stand in (EngineHostWindow::event).
    return nullptr;
}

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
