/*
 * Translates the C configuration of a host program into the engine's own options, copying the
 * texts and leaving absent callbacks unset.
 */
#include "app/shell/host_engine_options.h"

#include <cstddef>

namespace vantrel {

AppEngine::Options hostEngineOptions(const VantrelAppEngineConfig& config) {
    AppEngine::Options options;
    options.hostWindow = static_cast<QWidget*>(config.host_window);
    // A null entry still adds an empty argument, so the ones after it keep their positions; a null
    // argv adds none.
    for (int i = 0; i < config.argc && config.argv; ++i)
        options.arguments << QString::fromUtf8(config.argv[i] ? config.argv[i] : "");
    const VantrelAppCallback onQuit = config.on_quit;
    const VantrelAppCallback onFirstFrame = config.on_first_frame;
    void* const context = config.context;
    // The closures copy the function and its context instead of referring to config, which may be
    // gone when they run.
    if (onQuit) options.onQuit = [onQuit, context] { onQuit(context); };
    if (onFirstFrame) options.onFirstFrame = [onFirstFrame, context] { onFirstFrame(context); };
    // Read only from a host that knows the field.
    if (config.size >= offsetof(VantrelAppEngineConfig, restart_cause) + sizeof(config.restart_cause) &&
        config.restart_cause) {
        const RestartCause cause = restartCauseFromWord(QString::fromUtf8(config.restart_cause));
        if (cause != RestartCause::None) options.hostRestartCause = cause;
    }
    return options;
}

}  // namespace vantrel
