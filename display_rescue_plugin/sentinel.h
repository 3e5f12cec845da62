#pragma once

#include <memory>

namespace display_rescue {

// A graphics device of the plug-in's own on the view's adapter, polled for removal.
class SentinelDevice {
public:
    virtual ~SentinelDevice() = default;
    // True when the device's removed reason is anything but success.
    virtual bool removed() = 0;
};

// A device on the adapter the view reported (see host_api.h for what that is per platform), or
// nullptr when it cannot be created.
std::unique_ptr<SentinelDevice> createSentinelDevice(void* adapter);

}  // namespace display_rescue
