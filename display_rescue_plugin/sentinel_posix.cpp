#include "display_rescue_plugin/sentinel.h"

#include "host_api/host_api.h"
#include "native/simulated_gpu.h"

namespace display_rescue {
namespace {

// Stands in for the Direct3D device: lost while the developer aid's file exists (host_api/
// simulated_gpu.h). Once removed it stays removed, as a real device does after a driver reset.
class SimulatedSentinel final : public SentinelDevice {
public:
    bool removed() override {
        if (!_removed) _removed = vantrel::native::simulatedGpuLost();
        return _removed;
    }

private:
    bool _removed = false;
};

}  // namespace

std::unique_ptr<SentinelDevice> createSentinelDevice(void* adapter) {
    const auto* soft = static_cast<const VantrelSoftAdapter*>(adapter);
    if (!soft || soft->size < sizeof(VantrelSoftAdapter)) return nullptr;
    // A device cannot be created while the device is lost.
    if (vantrel::native::simulatedGpuLost()) return nullptr;
    return std::make_unique<SimulatedSentinel>();
}

}  // namespace display_rescue
