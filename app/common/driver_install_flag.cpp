#include "app/common/driver_install_flag.h"

#include "app/common/engine_scope.h"

#include <atomic>

namespace vantrel {

namespace {
// Read from the error hooks, which may run on any thread.
std::atomic<bool> gDriverInstallActive{false};
}  // namespace

void setDriverInstallActive(bool active) {
    gDriverInstallActive.store(active);
    if (active) EngineScope::atEnd(&gDriverInstallActive, [] { gDriverInstallActive.store(false); });
}
bool isDriverInstallActive() {
    return gDriverInstallActive.load();
}

}  // namespace vantrel
