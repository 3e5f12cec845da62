/*
 * Creates a separate Direct3D 11 device on the view's adapter and tells the plug-in's timer poll
 * whether that device has been removed.
 */
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include "display_rescue_plugin/sentinel.h"

namespace display_rescue {
namespace {

class D3D11Sentinel final : public SentinelDevice {
public:
    explicit D3D11Sentinel(ID3D11Device* device) : _device(device) {}
    // Gives back the one reference that D3D11CreateDevice() handed out. The object owns it from
    // construction on, so the device passed in must not be null.
    ~D3D11Sentinel() override { _device->Release(); }
    bool removed() override { return _device->GetDeviceRemovedReason() != S_OK; }

private:
    ID3D11Device* _device;
};

}  // namespace

std::unique_ptr<SentinelDevice> createSentinelDevice(void* adapter) {
    if (!adapter) return nullptr;
    ID3D11Device* device = nullptr;
    // An explicit adapter requires the unknown driver type; no immediate context is wanted.
    const HRESULT hr =
        ::D3D11CreateDevice(static_cast<IDXGIAdapter*>(adapter), D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr,
                            0, D3D11_SDK_VERSION, &device, nullptr, nullptr);
    if (FAILED(hr) || !device) return nullptr;
    return std::make_unique<D3D11Sentinel>(device);
}

}  // namespace display_rescue
