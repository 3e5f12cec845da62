/*
 * Tests the graphics device by building a throwaway Direct3D 11 device on the first adapter,
 * giving up at the first step that fails. The COM pointers sit in holders that release them on
 * return, so nothing outlives the call.
 */
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include "native/gpu_probe.h"

namespace vantrel::native {
namespace {

// Holders are destroyed in reverse order: device, adapter, factory. One that was never filled
// stays null and is skipped.
template <typename T>
struct Released {
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
};

}  // namespace

bool probeGpuReady() {
    Released<IDXGIFactory1> factory;
    if (FAILED(::CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory.p))))
        return false;
    Released<IDXGIAdapter1> adapter;
    if (FAILED(factory.p->EnumAdapters1(0, &adapter.p))) return false;
    Released<ID3D11Device> device;
    // An explicit adapter requires the unknown driver type.
    const HRESULT created = ::D3D11CreateDevice(adapter.p, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &device.p, nullptr, nullptr);
    if (FAILED(created) || !device.p) return false;
    // Creation alone does not settle it; the new device must also report no removal.
    return device.p->GetDeviceRemovedReason() == S_OK;
}

}  // namespace vantrel::native
