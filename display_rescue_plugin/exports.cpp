/*
 * Gives the plug-in's two entry points C linkage, so they can be found by plain name; each
 * forwards to the C++ code in display_rescue.
 */
#include "display_rescue_plugin/display_rescue_plugin.h"
#include "display_rescue_plugin/fault_watch.h"
#include "display_rescue_plugin/log.h"
#include "display_rescue_plugin/plugin.h"

extern "C" {

DISPLAY_RESCUE_API void DisplayRescuePluginCApiRegisterWithRegistrar(VantrelPluginRegistrar* registrar) {
    display_rescue::registerWithRegistrar(registrar);
}

DISPLAY_RESCUE_API int DisplayRescueActivateExceptionHandler(void) {
    // Faults are counted only if an instance has also recorded the engine range and installed the
    // handler.
    display_rescue::fault_watch::arm();
    return display_rescue::logLine("Exception handler activated externally");
}

}  // extern "C"
