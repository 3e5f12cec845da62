/*
 * Ties the device poll to the fault watch for one engine. The constructor records the engine
 * library's range, creates the sentinel device and adds a message hook; the timer starts only with
 * the first message, because that is what supplies the window handle. Each tick then polls the
 * sentinel, and the first loss arms the watch and posts the recovery message. The registrar owns
 * the instance, whose destructor disarms the watch and removes timer and hook.
 */
#include "display_rescue_plugin/plugin.h"

#include <cstdio>

#include "display_rescue_plugin/log.h"

namespace display_rescue {
namespace {

constexpr const char* kEmDash = "\xE2\x80\x94";

const VantrelPluginRegistrarApi* apiOf(VantrelPluginRegistrar* registrar) {
    return registrar ? registrar->api : nullptr;
}

}  // namespace

DisplayRescuePlugin::DisplayRescuePlugin(VantrelPluginRegistrar* registrar, VantrelView* view,
                                         PluginServices services)
    : _registrar(registrar), _view(view) {
    const VantrelPluginRegistrarApi* api = apiOf(registrar);

    const EngineModule engine = services.findEngineModule ? services.findEngineModule() : EngineModule{};
    if (engine.loaded) {
        if (engine.range) {
            fault_watch::setEngineRange(*engine.range);
            char text[400];
            std::snprintf(text, sizeof text, "%s: 0x%llx %s 0x%llx (%u bytes)",
                          engine.range->fileName.c_str(),
                          static_cast<unsigned long long>(engine.range->start), kEmDash,
                          static_cast<unsigned long long>(engine.range->end),
                          static_cast<unsigned>(engine.range->end - engine.range->start));
            logLine(text);
        }
        // Installed even when the range could not be read; onException() then uses a range
        // recorded earlier, or rejects each address if there is none.
        if (services.installFaultWatch) services.installFaultWatch();
    }

    void* adapter = (api && _view) ? api->view_graphics_adapter(_view) : nullptr;
    if (adapter && services.createSentinel) {
        _sentinel.reset();
        _sentinel = services.createSentinel(adapter);
        if (_sentinel) logLine("Sentinel D3D device created");
    }

    if (api) _hookId = api->add_window_message_delegate(registrar, &DisplayRescuePlugin::hook, this);
    logLine("Plugin initialized");
}

DisplayRescuePlugin::~DisplayRescuePlugin() {
    fault_watch::disarm();
    const VantrelPluginRegistrarApi* api = apiOf(_registrar);
    if (api && _watching) api->kill_timer(_registrar, _window, kTimerId);
    // The registrar keeps a raw pointer to this object as the hook's user data and would call into
    // freed memory if the hook stayed.
    if (api && _hookId != 0) api->remove_window_message_delegate(_registrar, _hookId);
    _sentinel.reset();
}

int DisplayRescuePlugin::hook(void* self, VantrelWindowHandle window, std::uint32_t message,
                              std::uintptr_t wparam, std::intptr_t lparam, std::intptr_t* result) {
    return static_cast<DisplayRescuePlugin*>(self)->handleWindowMessage(window, message, wparam, lparam,
                                                                        result);
}

int DisplayRescuePlugin::handleWindowMessage(VantrelWindowHandle window, std::uint32_t message,
                                             std::uintptr_t wparam, std::intptr_t, std::intptr_t* result) {
    const VantrelPluginRegistrarApi* api = apiOf(_registrar);
    if (!_watching) {
        _watching = true;
        _window = window;
        logLine("Watchdog started (2 s interval)");
        if (api) api->set_timer(_registrar, _window, kTimerId, kTimerPeriodMs);
    }
    // Returning 0 leaves the message to later delegates and the runner, even when it was the one
    // that started the timer.
    if (message != kWmTimer || wparam != kTimerId) return 0;

    if (_sentinel && !_handled && _sentinel->removed()) {
        logLine(std::string("Device loss detected ") + kEmDash + " activating exception handler");
        _handled = true;
        // Armed before the recovery message is posted, so faults during the recovery are already
        // counted.
        fault_watch::arm();
        if (api) api->kill_timer(_registrar, _window, kTimerId);
        logLine("Posting WM_GPU_RECOVERY");
        if (api) api->post_message(_registrar, _window, kWmGpuRecovery, 0, 0);
    }
    // A tick still queued after the timer was killed is answered here too; _handled keeps it from
    // reporting again.
    if (result) *result = 0;
    return 1;
}

void registerWithRegistrar(VantrelPluginRegistrar* registrar, PluginServices services) {
    const VantrelPluginRegistrarApi* api = apiOf(registrar);
    // A host older than this interface cannot own the instance.
    if (!api || api->size < sizeof(VantrelPluginRegistrarApi) || api->version < VANTREL_HOST_API_VERSION)
        return;
    auto* plugin = new DisplayRescuePlugin(registrar, api->view(registrar), std::move(services));
    // From here the registrar owns the instance; the captureless lambda converts to the plain
    // function pointer it expects.
    api->add_plugin(registrar, plugin, [](void* p) { delete static_cast<DisplayRescuePlugin*>(p); });
}

}  // namespace display_rescue
