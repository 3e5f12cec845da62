/* The application module's C entry, for the runner (and the development launcher).
 *
 * The module (data/app.so, data/app.dll on Windows) holds the whole application. A host program
 * loads it, looks up these functions by name and builds one "engine" into a window of its own: the
 * engine owns every service, the state object and the root view. Destroying the engine takes all of
 * it down and leaves the window empty, so a new engine can be built into the same window after a
 * graphics-device loss and starts exactly like a fresh process.
 *
 * Contract:
 * - Both sides use the same Qt 6 libraries. The host creates the QApplication before the first call
 *   and runs its event loop; every call is made on that (the GUI) thread.
 * - `host_window` is a QWidget* (passed as void*) for a top-level window the host made and still
 *   owns. The engine puts its root view inside it and, as the start-up sequence decides, sets its
 *   title, icon, size (restored or 1100 x 720 centred), minimum size (900 x 600) and shows it. The
 *   engine watches the window's close requests (they hide it to the tray) while it lives.
 * - `vantrel_app_engine_create` returns at once: the start-up sequence (storage, watchdog link,
 *   root view, ...) then runs on the host's event loop. It returns null when the configuration is
 *   unusable (no QApplication, no host window, a size it does not know).
 * - `on_quit` is called when the user chose "Quitter" in the tray menu, after the watchdog was told
 *   and the tray icon removed. It is always called from the event loop, never from inside one of
 *   these functions, so the host may destroy the engine and the window in it; the host then ends with
 *   exit code 0. Without `on_quit` the engine closes the host window for good, which ends a Qt
 *   program that quits when its last window closes.
 * - `on_first_frame` is called once, from the event loop, after the root view's first frame was
 *   rendered (the runner shows its window then).
 * - `vantrel_app_engine_destroy` is synchronous and accepts null; it may be called from inside
 *   `on_quit` and `on_first_frame`. The host window is left empty (its size and place stay), ready
 *   for the next engine.
 * - Arguments are the host's command-line arguments after the program name, UTF-8. The only ones the
 *   application reads are those of a secondary window: "multi_window" followed by at least two more.
 * - `restart_cause` is what the host itself knows of why this engine starts: null for none (a first
 *   engine, whose restart cause, if any, comes from the watchdog), or VANTREL_APP_RESTART_GRAPHICS_RESET
 *   for an engine built in place of one the graphics device took down. The application tells the user
 *   why it restarted from it.
 * - The configuration grows only at its end, and `size` says how much of it the host knows: a module
 *   reads a later field only when `size` covers it.
 * - Nothing of the application raises out of these functions.
 */
#ifndef VANTREL_APP_ENTRY_H
#define VANTREL_APP_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VANTREL_APP_IMPORT __declspec(dllimport)
#define VANTREL_APP_EXPORT __declspec(dllexport)
#else
#define VANTREL_APP_IMPORT
#define VANTREL_APP_EXPORT __attribute__((visibility("default")))
#endif

#if defined(VANTREL_APP_BUILDING_MODULE)
#define VANTREL_APP_API VANTREL_APP_EXPORT
#else
#define VANTREL_APP_API VANTREL_APP_IMPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped whenever a function or the configuration's meaning changes incompatibly. */
#define VANTREL_APP_ABI_VERSION 2

typedef struct VantrelAppEngine VantrelAppEngine;
typedef void (*VantrelAppCallback)(void* context);

typedef struct VantrelAppEngineConfig {
    uint32_t size;                     /* sizeof(VantrelAppEngineConfig) as the host knows it */
    void* host_window;                 /* QWidget*, top-level, owned by the host; required */
    int argc;                          /* number of arguments after the program name */
    const char* const* argv;           /* the arguments, UTF-8; may be null when argc is 0 */
    VantrelAppCallback on_quit;        /* optional, see above */
    VantrelAppCallback on_first_frame; /* optional, see above */
    void* context;                     /* handed to both callbacks */
    const char* restart_cause;         /* optional, see above; since the field was added */
} VantrelAppEngineConfig;

/* The host's restart cause: an engine rebuilt after the graphics device was lost. */
#define VANTREL_APP_RESTART_GRAPHICS_RESET "graphics-reset"
/* What every module needs of the configuration; the fields after it are read only when `size` covers them. */
#define VANTREL_APP_ENGINE_CONFIG_MIN_SIZE (offsetof(VantrelAppEngineConfig, context) + sizeof(void*))

/* Names for looking the functions up in the loaded module. */
#define VANTREL_APP_ABI_VERSION_SYMBOL "vantrel_app_abi_version"
#define VANTREL_APP_ENGINE_CREATE_SYMBOL "vantrel_app_engine_create"
#define VANTREL_APP_ENGINE_DESTROY_SYMBOL "vantrel_app_engine_destroy"

typedef int (*VantrelAppAbiVersionFn)(void);
typedef VantrelAppEngine* (*VantrelAppEngineCreateFn)(const VantrelAppEngineConfig* config);
typedef void (*VantrelAppEngineDestroyFn)(VantrelAppEngine* engine);

/* VANTREL_APP_ABI_VERSION of the module; the host refuses a module whose version differs from its own. */
VANTREL_APP_API int vantrel_app_abi_version(void);
/* Builds an engine into the host window and starts the application; null on failure. */
VANTREL_APP_API VantrelAppEngine* vantrel_app_engine_create(const VantrelAppEngineConfig* config);
/* Ends the application of this engine and frees everything it made; the host window stays. */
VANTREL_APP_API void vantrel_app_engine_destroy(VantrelAppEngine* engine);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_APP_ENTRY_H */
