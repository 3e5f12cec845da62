/*
 * Runs the application's engine from a dynamically loaded module. The factory loads the module,
 * resolves its entry functions and checks their version before an engine is built; create() then
 * hands them to a wrapper that starts the engine and destroys it with itself. Events come back
 * through plain function pointers whose context is the wrapper. When loading or starting fails,
 * create() returns null and _error keeps the reason.
 */
#include "runner/app_module.h"

#include <QWidget>

#include <string>
#include <vector>

#include "app/app_entry.h"

namespace vantrel::runner {

namespace {

// The engine is given this object's address as context, so the object must not move while the
// engine lives; the factory keeps it on the heap.
class AppModuleEngine final : public Engine {
public:
    AppModuleEngine(VantrelAppEngineDestroyFn destroy, EngineCallbacks callbacks)
        : _destroy(destroy), _callbacks(std::move(callbacks)) {}
    ~AppModuleEngine() override {
        // Runs before the members are destroyed, so argument texts and callbacks still exist while
        // the engine is torn down.
        if (_engine) _destroy(_engine);
    }

    bool start(VantrelAppEngineCreateFn create, QWidget* host, const Project& project, EngineStart start) {
        for (const QString& arg : project.entryArguments) _args.push_back(arg.toUtf8().toStdString());
        // Needs its own loop: growing _args can move short strings and leave earlier c_str()
        // pointers dangling.
        for (const std::string& arg : _args) _argv.push_back(arg.c_str());
        VantrelAppEngineConfig config{};
        config.size = sizeof config;
        config.host_window = host;
        config.argc = static_cast<int>(_argv.size());
        config.argv = _argv.empty() ? nullptr : _argv.data();
        // Captures nothing, so that it converts to a plain function pointer; the object arrives
        // through context.
        config.on_quit = [](void* self) {
            if (auto& quit = static_cast<AppModuleEngine*>(self)->_callbacks.quit) quit();
        };
        config.on_first_frame = [](void* self) {
            if (auto& frame = static_cast<AppModuleEngine*>(self)->_callbacks.firstFrame) frame();
        };
        config.context = this;
        // For other starts restart_cause keeps the zero from the initialisation above.
        if (start == EngineStart::AfterDeviceLoss) config.restart_cause = VANTREL_APP_RESTART_GRAPHICS_RESET;
        _engine = create(&config);
        return _engine != nullptr;
    }

private:
    VantrelAppEngineDestroyFn _destroy;
    EngineCallbacks _callbacks;
    VantrelAppEngine* _engine = nullptr;
    // The engine may keep the argument texts; they live as long as it does.
    std::vector<std::string> _args;
    std::vector<const char*> _argv;
};

}  // namespace

AppModuleEngineFactory::AppModuleEngineFactory(const QString& modulePath) : _library(modulePath) {}

// The module stays loaded until the process ends: engines may have left queued work of its code behind.
AppModuleEngineFactory::~AppModuleEngineFactory() = default;

bool AppModuleEngineFactory::load() {
    // Set only after the checks below have passed, so a failed load is tried again on the next
    // call.
    if (_loaded) return true;
    if (!_library.load()) {
        _error = _library.errorString();
        return false;
    }
    auto version = reinterpret_cast<VantrelAppAbiVersionFn>(_library.resolve(VANTREL_APP_ABI_VERSION_SYMBOL));
    // These can be set although the version check then fails; _loaded, not the pointers, tells
    // whether they may be used.
    _create = reinterpret_cast<void*>(_library.resolve(VANTREL_APP_ENGINE_CREATE_SYMBOL));
    _destroy = reinterpret_cast<void*>(_library.resolve(VANTREL_APP_ENGINE_DESTROY_SYMBOL));
    if (!version || !_create || !_destroy) {
        _error = QStringLiteral("the application module lacks its entry");
        return false;
    }
    if (version() != VANTREL_APP_ABI_VERSION) {
        _error = QStringLiteral("the application module's entry version %1 is not %2")
                     .arg(version())
                     .arg(VANTREL_APP_ABI_VERSION);
        return false;
    }
    _loaded = true;
    return true;
}

std::unique_ptr<Engine> AppModuleEngineFactory::create(QWidget* host, const Project& project,
                                                       EngineCallbacks callbacks, EngineStart start) {
    // load() has already put the reason in _error.
    if (!load()) return nullptr;
    auto engine = std::make_unique<AppModuleEngine>(reinterpret_cast<VantrelAppEngineDestroyFn>(_destroy),
                                                    std::move(callbacks));
    // On failure the wrapper is dropped with _engine still null, so the module's destroy function
    // is not called.
    if (!engine->start(reinterpret_cast<VantrelAppEngineCreateFn>(_create), host, project, start)) {
        _error = QStringLiteral("the application module could not build its engine");
        return nullptr;
    }
    return engine;
}

}  // namespace vantrel::runner
