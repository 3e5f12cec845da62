// The application module's exported entry: builds and ends engines for the host program.
#include "app/app_entry.h"

#include "app/shell/app_engine.h"
#include "app/shell/host_engine_options.h"

#include <QApplication>
#include <QDebug>
#include <QWidget>

#include <exception>

struct VantrelAppEngine {
    std::unique_ptr<vantrel::AppEngine> engine;
};

extern "C" {

VANTREL_APP_API int vantrel_app_abi_version(void) {
    return VANTREL_APP_ABI_VERSION;
}

VANTREL_APP_API VantrelAppEngine* vantrel_app_engine_create(const VantrelAppEngineConfig* config) {
    // Every field up to `context` is needed; a host that knows fewer fields than this module reads the
    // later ones as absent.
    if (!config || config->size < VANTREL_APP_ENGINE_CONFIG_MIN_SIZE || !config->host_window) return nullptr;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    try {
        auto handle = std::make_unique<VantrelAppEngine>();
        handle->engine = std::make_unique<vantrel::AppEngine>(vantrel::hostEngineOptions(*config));
        handle->engine->main();
        return handle.release();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Vantrel] engine creation failed:" << e.what();
    } catch (...) {
        qWarning().noquote() << "[Vantrel] engine creation failed";
    }
    return nullptr;
}

VANTREL_APP_API void vantrel_app_engine_destroy(VantrelAppEngine* engine) {
    try {
        delete engine;
    } catch (...) {
        // An engine that cannot end cleanly is gone anyway; nothing may cross into the host.
    }
}

}  // extern "C"
