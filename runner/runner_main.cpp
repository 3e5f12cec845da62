#include "runner/runner_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <string>

#include "runner/app_module.h"
#include "runner/engine_host_window.h"
#include "runner/host_platform.h"
#include "runner/runner_log.h"
#include "runner/single_instance.h"

namespace vantrel::runner {

namespace {

// Developer aid for checking a build without looking at a screen (the packaged Windows product's
// smoke test): the PNG file that VANTREL_FIRST_FRAME_PNG names receives the window as it looks once
// the first engine has shown its first frame, drawn by the window itself.
void saveFirstFrameWhenAsked(EngineHostWindow& window) {
    const QString path = qEnvironmentVariable("VANTREL_FIRST_FRAME_PNG");
    if (path.isEmpty()) return;
    QObject::connect(
        &window, &EngineHostWindow::firstFrameShown, &window,
        [&window, path] {
            // After the show has been laid out and painted.
            QTimer::singleShot(0, &window, [&window, path] {
                if (!window.grab().save(path, "PNG"))
                    logLine(std::string("cannot save the first frame to ") +
                            QFile::encodeName(path).toStdString());
            });
        },
        Qt::SingleShotConnection);
}

// Developer aid for timing the start-up from outside (bench_startup): the file that
// VANTREL_FIRST_FRAME_MARK names receives the monotonic clock's reading, in nanoseconds, at the moment
// the first engine has shown its first frame. The clock is the system's, so the starting process can
// subtract its own reading from before the start.
void markFirstFrameWhenAsked(EngineHostWindow& window) {
    const QString path = qEnvironmentVariable("VANTREL_FIRST_FRAME_MARK");
    if (path.isEmpty()) return;
    QObject::connect(
        &window, &EngineHostWindow::firstFrameShown, &window,
        [path] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(QByteArray::number(qint64(std::chrono::nanoseconds(now).count())) + '\n') < 0)
                logLine(std::string("cannot mark the first frame in ") +
                        QFile::encodeName(path).toStdString());
        },
        Qt::SingleShotConnection);
}

}  // namespace

int runnerMain(int argc, char** argv, RunnerOptions options) {
    // First, so that every line of this run (a socket that cannot be opened included) can be seen.
    attachOrCreateConsole();
    EngineFactory* factory = options.factory;
    // Taken before QApplication removes the options it knows (-style, -reverse, -session, ...): the
    // application gets its command line whole.
    QStringList arguments = commandLineArguments(argc, argv);
    QApplication app(argc, argv);
    // The engine decides when the window may close (the tray keeps the application alive).
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = SingleInstance::acquire();
    if (!instance) {
        // Another runner runs: its window comes forward, this process ends quietly either way.
        SingleInstance::askRunningInstanceToShow(options.handOverWait);
        return 0;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    Project project{QDir(folder).filePath(QStringLiteral("data")), std::move(arguments)};
    std::unique_ptr<AppModuleEngineFactory> moduleFactory;
    if (!factory) {
        moduleFactory = std::make_unique<AppModuleEngineFactory>(
            QDir(project.dataFolder).filePath(QStringLiteral("app")));
        factory = moduleFactory.get();
    }

    auto window = std::make_unique<EngineHostWindow>(project, *factory);
    saveFirstFrameWhenAsked(*window);
    markFirstFrameWhenAsked(*window);
    if (!window->createWindow()) {
        if (moduleFactory)
            logLine(std::string("cannot start the application: ") + moduleFactory->errorText().toStdString());
        window.reset();
        return 1;
    }
    QObject::connect(instance.get(), &SingleInstance::showRequested, window.get(),
                     [w = window.get(), after = options.afterBroughtToFront] {
                         bringToFront(w);
                         if (after) after(*w);
                     });
    QObject::connect(
        window.get(), &EngineHostWindow::quitRequested, &app,
        [&window] {
            // After "Quitter": the engine already told the watchdog; window and engine go, exit code 0.
            window.reset();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    // Without an engine nothing keeps the window from closing; closing it ends the runner.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&window] {
        if (window && !window->hasEngine()) QCoreApplication::exit(0);
    });

    const int code = QApplication::exec();
    window.reset();
    return code;
}

}  // namespace vantrel::runner
