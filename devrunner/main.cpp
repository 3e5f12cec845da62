// Development host: loads data/app beside this program and builds one engine into a plain window.
#include "app/app_entry.h"
#include "app/common/regex_jit.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Host {
    QApplication* app = nullptr;
    VantrelAppEngineDestroyFn destroy = nullptr;
    VantrelAppEngine* engine = nullptr;
};

void onQuit(void* context) {
    auto* host = static_cast<Host*>(context);
    host->app->quit();
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything can compile a pattern: a pool thread that ran a JIT match hangs the exit on MinGW.
    vantrel::keepRegexJitOffOnWindows();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    // The engine hides the window to the tray on close; only its quit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString modulePath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app"));
    QLibrary module(modulePath);
    if (!module.load()) {
        std::fprintf(stderr, "vantrel_dev: cannot load %s: %s\n", qPrintable(modulePath),
                     qPrintable(module.errorString()));
        return 1;
    }
    const auto version =
        reinterpret_cast<VantrelAppAbiVersionFn>(module.resolve(VANTREL_APP_ABI_VERSION_SYMBOL));
    const auto create =
        reinterpret_cast<VantrelAppEngineCreateFn>(module.resolve(VANTREL_APP_ENGINE_CREATE_SYMBOL));
    const auto destroy =
        reinterpret_cast<VantrelAppEngineDestroyFn>(module.resolve(VANTREL_APP_ENGINE_DESTROY_SYMBOL));
    if (!version || !create || !destroy || version() != VANTREL_APP_ABI_VERSION) {
        std::fprintf(stderr, "vantrel_dev: %s is not a compatible application module\n",
                     qPrintable(modulePath));
        return 1;
    }

    // Arguments after the program name, as the runner passes them.
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) args.push_back(arg.toStdString());
    std::vector<const char*> argPointers;
    argPointers.reserve(args.size());
    for (const std::string& arg : args) argPointers.push_back(arg.c_str());

    QWidget window;
    Host host{&app, destroy, nullptr};
    VantrelAppEngineConfig config{};
    config.size = sizeof(config);
    config.host_window = &window;
    config.argc = static_cast<int>(argPointers.size());
    config.argv = argPointers.empty() ? nullptr : argPointers.data();
    config.on_quit = onQuit;
    config.context = &host;
    host.engine = create(&config);
    if (!host.engine) {
        std::fprintf(stderr, "vantrel_dev: the application did not start\n");
        return 1;
    }
    const int code = QApplication::exec();
    destroy(host.engine);
    return code;
}
