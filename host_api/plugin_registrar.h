#pragma once

// The host side of host_api.h: one registrar per engine. It owns the plug-ins registered on it,
// keeps their window-message delegates and forwards timers and posted messages to the host window's
// backend (Win32 calls on Windows, the runner's own event loop elsewhere). Qt-free.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "host_api/host_api.h"

struct VantrelView {
    VantrelWindowHandle window = 0;
    void* graphicsAdapter = nullptr;
};

namespace vantrel::host {

// Timers and posted messages on host windows.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual bool setTimer(VantrelWindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) = 0;
    virtual void killTimer(VantrelWindowHandle window, std::uintptr_t timerId) = 0;
    virtual bool postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) = 0;
};

class PluginRegistrar {
public:
    // hasView false: the engine has no view (plug-ins then see a null view).
    PluginRegistrar(WindowBackend& backend, bool hasView, VantrelView view = {});
    ~PluginRegistrar();  // destroys the plug-ins, newest first
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    // The handle a plug-in's registration export takes. Every registrant of this engine shares it.
    VantrelPluginRegistrar* registrarFor(std::string_view registrantName);

    // Offers a message of the host window to the delegates in the order they were added; true (and
    // *result set) when one of them handled it.
    bool offerMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                      std::intptr_t lparam, std::intptr_t* result);

    // Ends every plug-in now (the destructor does it too).
    void destroyPlugins();

    std::size_t pluginCount() const { return _plugins.size(); }
    std::size_t delegateCount() const { return _delegates.size(); }

private:
    struct Handle {
        VantrelPluginRegistrar base;  // first, so a VantrelPluginRegistrar* leads back here
        PluginRegistrar* owner;
    };
    struct Delegate {
        std::int32_t id;
        VantrelWindowMessageDelegate fn;
        void* userData;
    };

    static PluginRegistrar& of(VantrelPluginRegistrar* registrar);
    static const VantrelPluginRegistrarApi kApi;

    WindowBackend& _backend;
    bool _hasView;
    VantrelView _view;
    Handle _handle;
    std::vector<Delegate> _delegates;
    std::int32_t _nextDelegateId = 1;
    std::vector<std::pair<void*, VantrelPluginDestroy>> _plugins;
};

}  // namespace vantrel::host
