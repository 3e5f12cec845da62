#include "app/common/driver_install_flag.h"

#include <atomic>

namespace vantrel {

namespace {
// Read from the error hooks, which may run on any thread.
std::atomic<bool> gDriverInstallActive{false};
}  // namespace

void setDriverInstallActive(bool active) {
    gDriverInstallActive.store(active);
}
bool isDriverInstallActive() {
    return gDriverInstallActive.load();
}

}  // namespace vantrel
