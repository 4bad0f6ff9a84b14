// renderer.cpp - the Renderer's life: initialisation for a window or off screen, the Direct3D 11
// device and flip-model swap chain with HDR detection, the back-buffer view, the headless
// targets, new settings while running, and shutdown.
//
// Rebuilding after a lost device: renderer_device_loss.cpp. Pipeline objects: renderer_pipeline.cpp. Frame and bloom: renderer_frame.cpp. Uniforms:
// renderer_uniforms.cpp. Resize: renderer_resize.cpp. Overlay: renderer_overlay.cpp. Screenshot:
// renderer_screenshot.cpp.
#include "renderer.h"

#include <dxgi1_6.h>

#include <cstdlib>

#include "display_white_level.h"
#include "gpu_readback.h"
#include "log/log.h"
#include "palette.h"
#include "render_targets.h"
#include "scene_constants.h"
#include "shader_text.h"
#include "system_libraries.h"

namespace {

constexpr int32_t kAtlasCellSize = 72;
constexpr int32_t kAtlasColumns = 16;

} // namespace

// Members release themselves in reverse order of declaration: the atlas first, then the overlay,
// states, buffers, shaders, targets, swap chain, context and device last. The simulation is not
// ours to free here: owners call Shutdown first.
Renderer::~Renderer() {}

bool Renderer::InitForWindow(HWND window, const Settings& settings, uint64_t seed)
{
    hwnd_ = window;
    headless_ = false;
    settings_ = settings;
    seed_ = seed;

    RECT rc = {};
    GetClientRect(window, &rc);
    width_ = DrawingSize(static_cast<uint32_t>(rc.right - rc.left));
    height_ = DrawingSize(static_cast<uint32_t>(rc.bottom - rc.top));
    return InitCommon(g_shaderText, g_shaderTextLength);
}

bool Renderer::InitHeadless(uint32_t width, uint32_t height, const Settings& settings, uint64_t seed)
{
    return InitHeadlessWithShaderText(width, height, settings, seed, g_shaderText, g_shaderTextLength);
}

bool Renderer::InitHeadlessWithShaderText(uint32_t width, uint32_t height, const Settings& settings,
                                          uint64_t seed, const char* shaderText, size_t shaderTextLength)
{
    hwnd_ = nullptr;
    headless_ = true;
    settings_ = settings;
    seed_ = seed;
    width_ = DrawingSize(width);
    height_ = DrawingSize(height);
    return InitCommon(shaderText, shaderTextLength);
}

// Whatever a failed step leaves behind stays held; the owner destroys the renderer.
bool Renderer::InitCommon(const char* shaderText, size_t shaderTextLength)
{
    if (!CompileShaders(shaderText, shaderTextLength) || !CreateDeviceObjects(true))
        return false;

    sim_ = gf_sim_create(&settings_, atlas_.glyphCount, seed_);
    if (!sim_) {
        Log("gf_sim_create failed");
        return false;
    }
    FollowAspect();
    ApplyPalette();

    ready_ = true;
    Log("Renderer ready: %ux%u  glyphs=%d (%dx%d)  textured=%d  headless=%d", width_, height_,
        atlas_.glyphCount, atlas_.cols, atlas_.rows, atlas_.view ? 1 : 0, headless_ ? 1 : 0);
    Log("Renderer seed: 0x%016llx", static_cast<unsigned long long>(seed_));
    return true;
}

bool Renderer::CreateDeviceObjects(bool chooseOutput)
{
    if (!CreateDevice(chooseOutput))
        return false;
    if (headless_ ? !CreateHeadlessTargets() : !CreateBackBufferView())
        return false;
    if (!CreateBloomTargets(width_, height_))
        return false;
    if (!CreateShaders())
        return false;
    if (!CreateBuffersAndStates())
        return false;

    if (!InitOverlay())
        Log("overlay (FPS) unavailable — continuing without it");
    // Without an atlas view the glyphs are drawn as solid quads.
    if (!atlas_.Build(device_.Get(), ctx_.Get(), settings_.encoding, kAtlasCellSize, kAtlasColumns))
        Log("atlas build failed — falling back to untextured quads");
    return true;
}

bool Renderer::CreateDevice(bool chooseOutput)
{
    ctx_.Reset();
    device_.Reset();

    // BGRA support for Direct2D (overlay); never the debug layer.
    UINT flags = D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
    D3D_FEATURE_LEVEL got = D3D_FEATURE_LEVEL_11_0;
    // The System32 entry point under its plain name, so the failure's log line names the call as
    // Direct3D documents it.
    const auto D3D11CreateDevice = &system32::D3D11CreateDevice;
    CHECK_HR(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, _countof(levels),
                               D3D11_SDK_VERSION, &device_, &got, &ctx_));
    return headless_ || CreateSwapChain(chooseOutput);
}

// A rebuilt swap chain keeps the format and encoding chosen the first time.
bool Renderer::CreateSwapChain(bool chooseOutput)
{
    ComPtr<IDXGIDevice> dxgiDev;
    CHECK_HR(device_.As(&dxgiDev));
    ComPtr<IDXGIAdapter> adapter;
    CHECK_HR(dxgiDev->GetAdapter(&adapter));
    ComPtr<IDXGIFactory2> factory;
    CHECK_HR(adapter->GetParent(IID_PPV_ARGS(&factory)));
    if (chooseOutput)
        ChooseSwapFormat(factory.Get());

    DXGI_SWAP_CHAIN_DESC1 sc = {};
    sc.Width = width_;
    sc.Height = height_;
    sc.Format = swapFormat_;
    sc.Stereo = FALSE;
    sc.SampleDesc.Count = 1;
    sc.SampleDesc.Quality = 0;
    sc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    sc.BufferCount = 2;
    sc.Scaling = DXGI_SCALING_STRETCH;
    sc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    sc.AlphaMode = DXGI_ALPHA_MODE_IGNORE;
    sc.Flags = 0;

    HWND hwnd = hwnd_;
    swap_.Reset();
    CHECK_HR(factory->CreateSwapChainForHwnd(device_.Get(), hwnd, &sc, nullptr, nullptr, &swap_));

    // scRGB for the FP16 chain where the system offers it; any failure keeps the default silently.
    if (swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT) {
        ComPtr<IDXGISwapChain3> swap3;
        if (SUCCEEDED(swap_.As(&swap3))) {
            UINT support = 0;
            if (SUCCEEDED(swap3->CheckColorSpaceSupport(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709, &support)) &&
                (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT))
                swap3->SetColorSpace1(DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
        }
    }

    // The saver has no use for Alt+Enter; a failure here changes nothing.
    factory->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
    return true;
}

void Renderer::ChooseSwapFormat(IDXGIFactory2* factory)
{
    swapFormat_ = DXGI_FORMAT_B8G8R8A8_UNORM;
    outputEncoding_ = OutputEncoding();
    float maxLuminance = 0.0f;
    if (settings_.hdr && IsHdrDisplay(factory, hwnd_, maxLuminance)) {
        swapFormat_ = DXGI_FORMAT_R16G16B16A16_FLOAT;
        Log("HDR display detected -> FP16 scRGB swapchain");
        ChooseHdrOutputEncoding(maxLuminance);
    }
}

// The FP16 chain shows the picture at the user's SDR white, highlights up to the display's peak.
void Renderer::ChooseHdrOutputEncoding(float maxLuminance)
{
    float white = 0.0f;
    if (!QuerySdrWhiteNits(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), white)) {
        white = kDefaultSdrWhiteNits;
        Log("HDR: SDR white level unavailable, assuming %.0f nits", white);
    }
    outputEncoding_ = MakeHdrOutputEncoding(white, maxLuminance);
    Log("HDR output: SDR white %.0f nits, peak %.0f nits", outputEncoding_.whiteScale * kScRgbNits,
        outputEncoding_.peak * kScRgbNits);
}

// True when the monitor that shows `window` runs in HDR (BT.2020 PQ); maxLuminance then holds the
// display's peak in nits (0 when it reports none). Every failure counts as no.
bool Renderer::IsHdrDisplay(IDXGIFactory2* factory, HWND window, float& maxLuminance)
{
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    for (UINT a = 0;; ++a) {
        ComPtr<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(a, &adapter) != S_OK)
            return false;
        for (UINT o = 0;; ++o) {
            ComPtr<IDXGIOutput> output;
            if (adapter->EnumOutputs(o, &output) != S_OK)
                break;
            DXGI_OUTPUT_DESC desc = {};
            if (FAILED(output->GetDesc(&desc)) || desc.Monitor != monitor)
                continue;
            ComPtr<IDXGIOutput6> output6;
            DXGI_OUTPUT_DESC1 desc1 = {};
            if (SUCCEEDED(output.As(&output6)) && SUCCEEDED(output6->GetDesc1(&desc1))) {
                maxLuminance = desc1.MaxLuminance;
                return desc1.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;
            }
        }
    }
}

// Only the view is kept: ResizeBuffers needs every other reference to the buffers gone.
bool Renderer::CreateBackBufferView()
{
    ComPtr<ID3D11Texture2D> bb;
    CHECK_HR(swap_->GetBuffer(0, IID_PPV_ARGS(&bb)));
    backRTV_.Reset();
    CHECK_HR(device_->CreateRenderTargetView(bb.Get(), nullptr, &backRTV_));
    return true;
}

// Off screen the finished frame goes to finalTex_ through backRTV_, just like a back buffer;
// stagingTex_ is its CPU-readable copy for the screenshot. Always 8-bit BGRA.
bool Renderer::CreateHeadlessTargets()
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

// The frame reads settings_ every time, so only the glyph set, the rain's layout (density and glyph
// size) and the palette need work here; hdr waits for the next initialisation.
void Renderer::ApplySettings(const Settings& settings)
{
    if (!ready_) {
        settings_ = settings;
        // A failed resize leaves the simulation in place: it must keep the palette settings_ shows.
        if (sim_)
            ApplyPalette();
        return;
    }
    // A device lost meanwhile is rebuilt by the next frame.
    if (settings.encoding != atlas_.encoding &&
        !atlas_.Build(device_.Get(), ctx_.Get(), settings.encoding, kAtlasCellSize, kAtlasColumns))
        NoteDeviceLossAfterFailure("atlas build");
    settings_ = settings;
    gf_sim_reconfigure(sim_, &settings_, atlas_.glyphCount);
    GrowInstanceBuffer();
    ApplyPalette();
}

// A new breadth respawns the rain (like a new density); the same breadth changes nothing.
void Renderer::FollowAspect()
{
    gf_sim_set_aspect(sim_, DrawingAspect(width_, height_));
    GrowInstanceBuffer();
}

void Renderer::ApplyPalette()
{
    float trail[3], head[3];
    PaletteTrailColour(settings_.palette, settings_.customColor, trail);
    PaletteHeadColour(settings_.palette, settings_.customColor, head);
    gf_sim_set_colours(sim_, trail, head);
}

void Renderer::Shutdown()
{
    if (sim_ && !headless_) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        const double seconds = framesDrawn_ > 0 ? static_cast<double>(now.QuadPart - firstPresentTicks_) /
                                                      static_cast<double>(frequency.QuadPart)
                                                : 0.0;
        Log("frames: %llu in %.1f s", static_cast<unsigned long long>(framesDrawn_), seconds);
    }
    if (sim_) {
        gf_sim_destroy(sim_);
        sim_ = nullptr;
    }
    ready_ = false;
}
