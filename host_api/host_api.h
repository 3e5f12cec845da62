/* The C interface between the runner (vantrel_launcher) and its native plug-ins.
 *
 * A plug-in library exports one registration function taking a `VantrelPluginRegistrar*`. Through the
 * registrar it reaches the view of the engine it belongs to, that view's graphics adapter, the host
 * window's messages (a delegate sees every message of the top-level window before the runner handles
 * it), timers and posted messages on that window, and it hands its own instance to the registrar,
 * which destroys it when the engine ends.
 *
 * On Windows a window is an HWND, timers are SetTimer timers (WM_TIMER, wparam = id) and posted
 * messages go through PostMessageW. Elsewhere the runner delivers the same message numbers through its
 * own event loop, so a plug-in is written once.
 *
 * Every function is called on the host's user-interface thread. The header is plain C and Qt-free.
 */
#ifndef VANTREL_HOST_API_H
#define VANTREL_HOST_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VANTREL_HOST_API_VERSION 1

/* The message numbers both sides agree on (the Win32 values). */
#define VANTREL_WM_TIMER 0x0113u
#define VANTREL_WM_GPU_RECOVERY 0x4B50u

/* HWND on Windows; the runner's own window number elsewhere. 0 is no window. */
typedef uintptr_t VantrelWindowHandle;

typedef struct VantrelPluginRegistrar VantrelPluginRegistrar;
typedef struct VantrelView VantrelView;

/* Stands in for a DXGI adapter where there is none (Linux): what the view draws with. */
typedef struct VantrelSoftAdapter {
    uint32_t size;           /* sizeof(VantrelSoftAdapter) */
    const char* description; /* UTF-8, for logs */
} VantrelSoftAdapter;

/* Sees a message of the host window first. Returns non-zero when it handled the message, after
 * storing the message's result in *result; zero lets the runner handle it as usual. */
typedef int (*VantrelWindowMessageDelegate)(void* user_data, VantrelWindowHandle window, uint32_t message,
                                            uintptr_t wparam, intptr_t lparam, intptr_t* result);

typedef void (*VantrelPluginDestroy)(void* plugin);

typedef struct VantrelPluginRegistrarApi {
    uint32_t size;    /* sizeof(VantrelPluginRegistrarApi) as the host knows it */
    uint32_t version; /* VANTREL_HOST_API_VERSION */

    /* The engine's view, or null when the engine has none. */
    VantrelView* (*view)(VantrelPluginRegistrar* registrar);
    /* The view's own window (a child of the host window), or 0. */
    VantrelWindowHandle (*view_window)(VantrelView* view);
    /* What the view draws with, borrowed for the view's lifetime, or null when unknown.
     * Windows: an IDXGIAdapter* (AddRef it to keep it longer). Elsewhere: a VantrelSoftAdapter*. */
    void* (*view_graphics_adapter)(VantrelView* view);

    /* Top-level window-message delegates, offered every message in the order they were added.
     * Returns the delegate's id (> 0), or 0 when it could not be added. */
    int32_t (*add_window_message_delegate)(VantrelPluginRegistrar* registrar,
                                           VantrelWindowMessageDelegate delegate, void* user_data);
    void (*remove_window_message_delegate)(VantrelPluginRegistrar* registrar, int32_t delegate_id);

    /* A periodic timer on a host window: WM_TIMER with wparam = timer_id every period_ms.
     * Setting an existing id restarts it. Non-zero on success. */
    int (*set_timer)(VantrelPluginRegistrar* registrar, VantrelWindowHandle window, uintptr_t timer_id,
                     uint32_t period_ms);
    void (*kill_timer)(VantrelPluginRegistrar* registrar, VantrelWindowHandle window, uintptr_t timer_id);
    /* Queues a message for a host window; it is handled later by the window's event loop.
     * Non-zero when it was queued. */
    int (*post_message)(VantrelPluginRegistrar* registrar, VantrelWindowHandle window, uint32_t message,
                        uintptr_t wparam, intptr_t lparam);

    /* Hands a plug-in instance to the registrar; destroy(plugin) runs when the engine ends. */
    void (*add_plugin)(VantrelPluginRegistrar* registrar, void* plugin, VantrelPluginDestroy destroy);
} VantrelPluginRegistrarApi;

struct VantrelPluginRegistrar {
    const VantrelPluginRegistrarApi* api;
};

/* The signature of a plug-in's registration export. */
typedef void (*VantrelPluginRegisterFn)(VantrelPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_HOST_API_H */
