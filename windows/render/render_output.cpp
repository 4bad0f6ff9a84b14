// render_output.cpp - the output's size objects, its release, resizing, presenting and occlusion,
// the headless picture's read-back and the note of a lost device.
//
// The device and the swap chain: render_output_device.cpp. The format and encoding for the covered
// monitors and following the displays: render_output_format.cpp.
#include "render_output.h"

#include <algorithm>

#include "device_objects.h"
#include "gpu_readback.h"
#include "log/log.h"
#include "render_seams.h"
#include "render_targets.h"

void RenderOutput::UseWindow(HWND window)
{
    window_ = window;
    headless_ = false;
    RECT rc = {};
    GetClientRect(window, &rc);
    width_ = DrawingSize(static_cast<uint32_t>(rc.right - rc.left));
    height_ = DrawingSize(static_cast<uint32_t>(rc.bottom - rc.top));
}

void RenderOutput::UseHeadless(uint32_t width, uint32_t height)
{
    window_ = nullptr;
    headless_ = true;
    width_ = DrawingSize(width);
    height_ = DrawingSize(height);
}

bool RenderOutput::CreateTargets()
{
    return headless_ ? CreateHeadlessTargets() : CreateBackBufferView();
}

// Only the view is kept: ResizeBuffers needs every other reference to the buffers gone.
bool RenderOutput::CreateBackBufferView()
{
    ComPtr<ID3D11Texture2D> bb;
    CHECK_HR(swap_->GetBuffer(0, IID_PPV_ARGS(&bb)));
    backRTV_.Reset();
    CHECK_HR(device_->CreateRenderTargetView(bb.Get(), nullptr, &backRTV_));
    return true;
}

// Always 8-bit BGRA, whatever the monitors.
bool RenderOutput::CreateHeadlessTargets()
{
    const D3D11_TEXTURE2D_DESC td = ColourTargetDesc(DXGI_FORMAT_B8G8R8A8_UNORM, width_, height_);
    finalTex_.Reset();
    CHECK_HR(device_->CreateTexture2D(&td, nullptr, &finalTex_));

    backRTV_.Reset();
    CHECK_HR(device_->CreateRenderTargetView(finalTex_.Get(), nullptr, &backRTV_));

    const D3D11_TEXTURE2D_DESC sd = StagingDesc(td.Format, width_, height_);
    stagingTex_.Reset();
    CHECK_HR(device_->CreateTexture2D(&sd, nullptr, &stagingTex_));
    return true;
}

void RenderOutput::ClearState()
{
    if (ctx_) {
        ctx_->ClearState();
        ctx_->Flush();
    }
}

// The swap chain goes before the device: a new one for the same window needs the old one gone.
void RenderOutput::Release()
{
    ReleaseAll(static_cast<OutputDeviceObjects&>(*this));
    occluded_ = false;
}

// The new size is kept even when ResizeBuffers fails: the renderer is then not ready, and only
// another size tries again.
bool RenderOutput::ResizeBuffers(uint32_t width, uint32_t height)
{
    width_ = DrawingSize(width);
    height_ = DrawingSize(height);
    // ResizeBuffers succeeds only while nothing but the swap chain holds its buffers.
    backRTV_.Reset();
    ctx_->OMSetRenderTargets(0, nullptr, nullptr);
    const HRESULT hr = g_renderSeams.resizeBuffers(swap_.Get(), width_, height_, DXGI_FORMAT_UNKNOWN);
    NoteLoss(hr, "ResizeBuffers");
    return LossPending() || SucceededOrLog(hr, "ResizeBuffers");
}

// An occluded window (minimised, covered, its display off) returns at once without waiting for the
// display; the owner stops drawing until IsOccluded says it can be seen again.
void RenderOutput::Present()
{
    if (headless_) {
        ctx_->Flush();
        return;
    }
    const HRESULT hr = g_renderSeams.present(swap_.Get(), syncInterval_, 0);
    NoteLoss(hr, "Present");
    occluded_ = hr == DXGI_STATUS_OCCLUDED;
}

bool RenderOutput::IsOccluded()
{
    if (!occluded_ || !swap_)
        return false;
    // A test Present shows nothing and tells whether a real one would be seen.
    occluded_ = g_renderSeams.present(swap_.Get(), 0, DXGI_PRESENT_TEST) == DXGI_STATUS_OCCLUDED;
    return occluded_;
}

// Windowed flip-model swap chains keep statistics on Windows 8 and later; before the first frame
// was shown, or on a system without them, the call fails and the shell paces by the CPU alone.
bool RenderOutput::LastVBlank(uint64_t& refreshCount, int64_t& counterTime)
{
    if (!swap_)
        return false;
    DXGI_FRAME_STATISTICS statistics = {};
    if (FAILED(swap_->GetFrameStatistics(&statistics)) || statistics.SyncQPCTime.QuadPart == 0)
        return false;
    refreshCount = statistics.SyncRefreshCount;
    counterTime = statistics.SyncQPCTime.QuadPart;
    return true;
}

void RenderOutput::SetSyncInterval(uint32_t interval)
{
    syncInterval_ = std::clamp(interval, 1u, 4u);
}

bool RenderOutput::ReadPicture(std::vector<uint8_t>& pixels)
{
    return HasPicture() && ReadBackTexture(ctx_.Get(), finalTex_.Get(), 0, stagingTex_.Get(), 4, pixels, loss_);
}

Microsoft::WRL::ComPtr<IDXGISurface> RenderOutput::FinalSurface()
{
    ComPtr<IDXGISurface> surface;
    if (headless_) {
        if (!finalTex_ || !SUCCEEDED_OR_LOG(finalTex_.As(&surface)))
            return nullptr;
    } else {
        if (!swap_ || !SUCCEEDED_OR_LOG(swap_->GetBuffer(0, IID_PPV_ARGS(&surface))))
            return nullptr;
    }
    return surface;
}

DeviceLossNote RenderOutput::TakeLoss()
{
    const DeviceLossNote taken = loss_;
    loss_ = DeviceLossNote();
    return taken;
}

void RenderOutput::NoteLossAfterFailure(const char* call)
{
    if (device_)
        NoteLoss(device_->GetDeviceRemovedReason(), call);
}
