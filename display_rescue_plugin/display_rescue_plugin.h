/* The graphics-recovery plug-in's exports (its only ones). */
#ifndef VANTREL_DISPLAY_RESCUE_PLUGIN_H
#define VANTREL_DISPLAY_RESCUE_PLUGIN_H

#include "host_api/host_api.h"

#if defined(_WIN32)
#if defined(DISPLAY_RESCUE_BUILDING_LIBRARY)
#define DISPLAY_RESCUE_API __declspec(dllexport)
#else
#define DISPLAY_RESCUE_API __declspec(dllimport)
#endif
#else
#define DISPLAY_RESCUE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The runner registers the plug-in on every engine it builds (registrant "DisplayRescuePluginCApi"). */
DISPLAY_RESCUE_API void DisplayRescuePluginCApiRegisterWithRegistrar(VantrelPluginRegistrar* registrar);

/* Arms the fault watch without a device loss; returns the status of flushing standard error
 * (0 on success). */
DISPLAY_RESCUE_API int DisplayRescueActivateExceptionHandler(void);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_DISPLAY_RESCUE_PLUGIN_H */
