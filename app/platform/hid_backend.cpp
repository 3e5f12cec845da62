#include "app/platform/hid_backend.h"

#include <mutex>

namespace vantrel::hid {

std::shared_ptr<HidBackend> systemHidBackend(const HidLogSink& log) {
    // The bindings live as long as the process: an engine rebuilt after a device loss finds them bound.
    static std::once_flag once;
    static std::shared_ptr<HidBackend> backend;
    std::call_once(once, [&] { backend = makeSystemHidBackend(log); });
    return backend;
}

}  // namespace vantrel::hid
