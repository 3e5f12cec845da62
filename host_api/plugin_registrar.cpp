/*
 * Implements the C function table that plug-ins call and the host side behind it. Entries that
 * take a registrar turn it back into its PluginRegistrar through of(), then work on that object's
 * lists or forward to the window backend. Host messages reach the delegates through
 * offerMessage(). Plug-ins are destroyed while the delegate list still exists, because their
 * destructors may call back through the table; the backend must therefore outlive the registrar.
 */
#include "host_api/plugin_registrar.h"

#include <algorithm>

namespace vantrel::host {

// The entries are positional and must keep the member order of VantrelPluginRegistrarApi. Plug-ins
// compare size and version before they use the rest.
const VantrelPluginRegistrarApi PluginRegistrar::kApi = {
    sizeof(VantrelPluginRegistrarApi),
    VANTREL_HOST_API_VERSION,
    // view
    [](VantrelPluginRegistrar* r) -> VantrelView* {
        PluginRegistrar& self = of(r);
        return self._hasView ? &self._view : nullptr;
    },
    // view_window
    [](VantrelView* view) -> VantrelWindowHandle { return view ? view->window : 0; },
    // view_graphics_adapter
    [](VantrelView* view) -> void* { return view ? view->graphicsAdapter : nullptr; },
    // add_window_message_delegate
    [](VantrelPluginRegistrar* r, VantrelWindowMessageDelegate fn, void* userData) -> std::int32_t {
        if (!fn) return 0;
        PluginRegistrar& self = of(r);
        // Ids count up from 1 and are not reused, so 0 is free to mean failure.
        const std::int32_t id = self._nextDelegateId++;
        self._delegates.push_back({id, fn, userData});
        return id;
    },
    // remove_window_message_delegate
    [](VantrelPluginRegistrar* r, std::int32_t id) {
        auto& list = of(r)._delegates;
        std::erase_if(list, [id](const Delegate& d) { return d.id == id; });
    },
    // set_timer
    [](VantrelPluginRegistrar* r, VantrelWindowHandle window, std::uintptr_t timerId,
       std::uint32_t periodMs) -> int { return of(r)._backend.setTimer(window, timerId, periodMs) ? 1 : 0; },
    // kill_timer
    [](VantrelPluginRegistrar* r, VantrelWindowHandle window, std::uintptr_t timerId) {
        of(r)._backend.killTimer(window, timerId);
    },
    // post_message
    [](VantrelPluginRegistrar* r, VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
       std::intptr_t lparam) -> int {
        return of(r)._backend.postMessage(window, message, wparam, lparam) ? 1 : 0;
    },
    // add_plugin
    [](VantrelPluginRegistrar* r, void* plugin, VantrelPluginDestroy destroy) {
        if (plugin) of(r)._plugins.emplace_back(plugin, destroy);
    },
};

PluginRegistrar::PluginRegistrar(WindowBackend& backend, bool hasView, VantrelView view)
    : _backend(backend), _hasView(hasView), _view(view), _handle{{&kApi}, this} {}

PluginRegistrar::~PluginRegistrar() {
    destroyPlugins();
}

PluginRegistrar& PluginRegistrar::of(VantrelPluginRegistrar* registrar) {
    // Valid only for a pointer obtained from registrarFor(): base is the first member of Handle,
    // so both share one address.
    return *reinterpret_cast<Handle*>(registrar)->owner;
}

VantrelPluginRegistrar* PluginRegistrar::registrarFor(std::string_view) {
    return &_handle.base;
}

bool PluginRegistrar::offerMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                   std::intptr_t lparam, std::intptr_t* result) {
    // A delegate may add or remove delegates while it runs; walk a copy and skip removed ones.
    const std::vector<Delegate> snapshot = _delegates;
    for (const Delegate& d : snapshot) {
        // If delegate 1 removes delegate 2 while running, 2 is skipped and 3 is still offered the
        // message; a delegate added meanwhile starts with the next message.
        const bool stillThere = std::any_of(_delegates.begin(), _delegates.end(),
                                            [&](const Delegate& x) { return x.id == d.id; });
        if (!stillThere) continue;
        std::intptr_t r = 0;
        if (d.fn(d.userData, window, message, wparam, lparam, &r)) {
            if (result) *result = r;
            return true;
        }
    }
    return false;
}

void PluginRegistrar::destroyPlugins() {
    while (!_plugins.empty()) {
        auto [plugin, destroy] = _plugins.back();
        // Taken off the list before destroy runs, so a destroy function that leads back here
        // cannot end the same plug-in twice.
        _plugins.pop_back();
        if (destroy) destroy(plugin);
    }
}

}  // namespace vantrel::host
