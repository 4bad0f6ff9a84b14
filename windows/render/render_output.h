// render_output.h - where a renderer's pictures go, and the device they are drawn with.
//
// Owns the Direct3D 11 device and its context and, for a window, the DXGI factory and the
// flip-model swap chain with its back-buffer view; off screen, an 8-bit BGRA picture drawn into
// like a back buffer and its CPU-readable copy. It chooses the device's adapter (the one showing
// the window's monitor) and the swap chain's format and output encoding for the monitors the window
// covers (FP16 scRGB when all are in HDR mode and the setting asks for it, 8-bit otherwise),
// follows them when the displays change, presents at its sync interval, remembers occlusion, and
// keeps the first device loss that any of the renderer's calls reports (DeviceLossNote) until the
// rebuild takes it.
//
// Lifecycle: UseWindow or UseHeadless, then Create (the device and what is bound to it) and
// CreateTargets (the size objects: back-buffer view, or the headless picture); ResizeBuffers and
// CreateTargets again at a new window size; Release lets go of everything bound to the device, and
// Create and CreateTargets make it again on a new device, in the format and encoding chosen before.
// Failure: every failed call is logged and the operation returns false; a call that says the
// device is lost notes it (LossPending) instead of failing, for the caller's rebuild.
#pragma once

#include <d3d11.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <vector>

#include "device_loss.h"
#include "hdr_output.h"
#include "output_choice.h"

// Everything of an output bound to its device, in the order it is made (device_objects.h).
struct OutputDeviceObjects {
    Microsoft::WRL::ComPtr<ID3D11Device> device_;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> ctx_;
    Microsoft::WRL::ComPtr<IDXGIFactory2> factory_; // the swap chain's; enumerates the monitors it may cover
    Microsoft::WRL::ComPtr<IDXGISwapChain1> swap_;
    // The size objects. Headless, the frame ends in finalTex_ through backRTV_, just like a back
    // buffer; stagingTex_ is its CPU-readable copy. Of a swap chain only the view is kept:
    // ResizeBuffers needs every other reference to the buffers gone.
    Microsoft::WRL::ComPtr<ID3D11Texture2D> finalTex_, stagingTex_;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> backRTV_;
};

class RenderOutput : private OutputDeviceObjects {
public:
    // Draws into `window` at the size of its client area (0 becomes 1).
    void UseWindow(HWND window);
    // Draws off screen into a width x height BGRA picture (0 becomes 1); never presents.
    void UseHeadless(uint32_t width, uint32_t height);

    // The device (a window's on the adapter that shows its monitor) and, for a window, the swap
    // chain. With `chooseOutput` the format and encoding are decided for the covered monitors and
    // `hdrSetting` first; otherwise those chosen before stay.
    bool Create(bool chooseOutput, bool hdrSetting);
    // The size objects: the back-buffer view, or the headless picture and its staging copy.
    bool CreateTargets();
    // Unbinds everything from the context and lets the device's work go, before a release.
    void ClearState();
    void Release();

    // A window's new size (0 becomes 1): the swap chain's buffers are resized in place; the caller
    // then makes the size objects again (CreateTargets). False when ResizeBuffers fails for another
    // reason than a lost device, which is noted instead.
    bool ResizeBuffers(uint32_t width, uint32_t height);

    // The monitors changed, or the window moved: the next DisplaysChanged says so.
    void FollowDisplays() { displaysChanged_ = true; }
    // True when the format and encoding are to be decided again: FollowDisplays was called, or the
    // factory stopped being current (asked once a frame; cheap).
    bool DisplaysChanged();
    // Decides the format and encoding again for the covered monitors; a new format remakes the
    // swap chain's buffers in it and its colour space (the picture goes on in the old one when
    // ResizeBuffers refuses). False when nothing can be drawn any more; a lost device is left noted.
    bool FollowOutput(bool hdrSetting);

    // Present at the sync interval (off screen: Flush). Notes a loss and whether the window was
    // occluded.
    void Present();
    // True while the window cannot be seen: the last Present reported it occluded and a test Present
    // (which shows nothing) still does. Never true headless or before the first Present.
    bool IsOccluded();
    // The latest vertical blank in the swap chain's frame statistics (SyncRefreshCount and
    // SyncQPCTime); false without a swap chain or statistics.
    bool LastVBlank(uint64_t& refreshCount, int64_t& counterTime);
    // Present waits for this many vertical blanks (clamped to 1 to 4).
    void SetSyncInterval(uint32_t interval);
    uint32_t SyncInterval() const { return syncInterval_; }

    // Headless: whether the picture exists, and its bytes, BGRA, rows from the top, packed.
    bool HasPicture() const { return finalTex_ && stagingTex_; }
    bool ReadPicture(std::vector<uint8_t>& pixels);
    // The surface of the picture the frame ends in, for Direct2D; null (logged) when there is none.
    Microsoft::WRL::ComPtr<IDXGISurface> FinalSurface();

    // The first loss noted since the last TakeLoss (resource_map.h writes into it too).
    DeviceLossNote& Loss() { return loss_; }
    bool LossPending() const { return DeviceLossNoted(loss_); }
    // Returns the noted loss and forgets it.
    DeviceLossNote TakeLoss();
    // After a failed create call: notes the loss if the device says it is gone.
    void NoteLossAfterFailure(const char* call);

    ID3D11Device* Device() const { return device_.Get(); }
    ID3D11DeviceContext* Context() const { return ctx_.Get(); }
    // Where the frame's last pass draws: the back buffer or the headless picture.
    ID3D11RenderTargetView* FinalView() const { return backRTV_.Get(); }
    bool Headless() const { return headless_; }
    bool HasSwapChain() const { return swap_ != nullptr; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The picture's format: FP16 scRGB or 8-bit BGRA (always 8-bit headless).
    DXGI_FORMAT Format() const { return swapFormat_; }
    // Zero for 8-bit output; set for an FP16 scRGB swap chain.
    const OutputEncoding& Encoding() const { return outputEncoding_; }

private:
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;
    static constexpr int kMaxCoveredMonitors = 16;

    bool CreateDevice();
    // The adapter whose output shows the window's monitor; null (logged) when none does.
    ComPtr<IDXGIAdapter1> AdapterOfWindowMonitor();
    bool CreateSwapChain(bool chooseOutput, bool hdrSetting);
    bool CreateBackBufferView();
    bool CreateHeadlessTargets();
    // The process's current factory once this one stops being current (its outputs are stale).
    void RenewFactory();
    // Sets swapFormat_ and outputEncoding_ for the monitors the window covers.
    void ChooseFormat(bool hdrSetting);
    // The monitors (outputs of the factory) the window's client area intersects; returns how many.
    int CoveredMonitors(CoveredMonitor (&monitors)[kMaxCoveredMonitors]);
    void ChooseHdrEncoding(float maxLuminance);
    // The swap chain's colour space for swapFormat_: scRGB for FP16, sRGB otherwise. A failure keeps
    // the current one.
    void SetSwapColourSpace();
    bool SwitchFormat(DXGI_FORMAT previous, const OutputEncoding& previousEncoding);
    void NoteLoss(HRESULT hr, const char* call) { NoteDeviceLoss(loss_, hr, call); }

    HWND window_ = nullptr;
    bool headless_ = false;
    uint32_t width_ = 1, height_ = 1;
    DXGI_FORMAT swapFormat_ = DXGI_FORMAT_B8G8R8A8_UNORM;
    OutputEncoding outputEncoding_;
    bool displaysChanged_ = false;  // FollowDisplays was called, or the factory stopped being current
    bool factoryWasCurrent_ = true; // false from the frame that found the factory stale until renewed
    bool occluded_ = false;         // the last Present answered DXGI_STATUS_OCCLUDED
    uint32_t syncInterval_ = 1;
    DeviceLossNote loss_;
};
