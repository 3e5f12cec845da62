#pragma once

// What the runner builds into its window and tears down after a graphics-device loss: the
// application's engine (every service, the state object and the root view). The real one comes from
// the application module (app_module.h); tests use their own.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace vantrel::runner {

// The project handed to every engine: the data folder and the entry-point arguments.
struct Project {
    QString dataFolder;          // "data" beside the runner
    QStringList entryArguments;  // the command line after the program name
};

class Engine {
public:
    virtual ~Engine() = default;  // ends the application; the host window stays
};

// Why an engine is built: the window's first, or the one that replaces an engine lost with the
// graphics device. The application tells the user of the second.
enum class EngineStart { First, AfterDeviceLoss };

struct EngineCallbacks {
    std::function<void()> firstFrame;  // once, when the first frame was rendered
    std::function<void()> quit;        // the user quit the application
};

class EngineFactory {
public:
    virtual ~EngineFactory() = default;
    // A new engine in host, or nullptr when it cannot be built.
    virtual std::unique_ptr<Engine> create(QWidget* host, const Project& project, EngineCallbacks callbacks,
                                           EngineStart start) = 0;
};

}  // namespace vantrel::runner
