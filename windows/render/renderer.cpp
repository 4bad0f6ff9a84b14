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

#include "adapter_choice.h"
#include "common/system_libraries.h"
#include "display_white_level.h"
#include "dxgi_outputs.h"
#include "gpu_readback.h"
#include "log/log.h"
#include "palette.h"
#include "render_targets.h"
#include "scene_constants.h"
#include "shader_text.h"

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
    if (!BuildAtlas(settings_))
        Log("atlas build failed — falling back to untextured quads");
    return true;
}

bool Renderer::BuildAtlas(const Settings& settings)
{
    GFGlyphCleaning dropped = {};
    const GlyphList glyphs = GlyphListOf(settings, &dropped);
    const std::string customLine = CustomGlyphsLine(settings.encoding, glyphs, dropped);
    if (!customLine.empty())
        Log("%s", customLine.c_str());
    return atlas_.Build(device_.Get(), ctx_.Get(), settings.encoding, glyphs, kAtlasCellSize, kAtlasColumns);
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
    // A window's frames stay on the GPU that shows them; off screen any adapter will do.
    onWindowAdapter_ = false;
    if (ComPtr<IDXGIAdapter1> adapter = headless_ ? nullptr : AdapterOfWindowMonitor()) {
        onWindowAdapter_ = SUCCEEDED_OR_LOG(D3D11CreateDevice(adapter.Get(), D3D_DRIVER_TYPE_UNKNOWN, nullptr, flags,
                                                              levels, _countof(levels), D3D11_SDK_VERSION, &device_,
                                                              &got, &ctx_));
        if (!onWindowAdapter_) {
            Log("device: using the default adapter");
            ctx_.Reset();
            device_.Reset();
        }
    }
    if (!device_)
        CHECK_HR(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, flags, levels, _countof(levels),
                                   D3D11_SDK_VERSION, &device_, &got, &ctx_));
    return headless_ || CreateSwapChain(chooseOutput);
}

Microsoft::WRL::ComPtr<IDXGIAdapter1> Renderer::AdapterOfWindowMonitor()
{
    ComPtr<IDXGIFactory1> factory;
    if (!SUCCEEDED_OR_LOG(system32::CreateDXGIFactory1(IID_PPV_ARGS(&factory))))
        return nullptr;
    constexpr int kMaxOutputs = 32;
    AdapterOutput outputs[kMaxOutputs];
    int count = 0;
    ForEachOutput(factory.Get(), [&](UINT adapterIndex, IDXGIOutput* output) {
        DXGI_OUTPUT_DESC desc = {};
        if (SUCCEEDED(output->GetDesc(&desc)))
            outputs[count++] = {static_cast<int>(adapterIndex), desc.Monitor};
        return count < kMaxOutputs;
    });
    const int chosen = ChooseAdapter(outputs, count, MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST));
    ComPtr<IDXGIAdapter1> adapter;
    DXGI_ADAPTER_DESC1 desc = {};
    if (chosen < 0 || factory->EnumAdapters1(static_cast<UINT>(chosen), &adapter) != S_OK ||
        FAILED(adapter->GetDesc1(&desc))) {
        Log("device: no adapter shows the window's monitor, using the default adapter");
        return nullptr;
    }
    Log("device: adapter %ls", desc.Description);
    return adapter;
}

void Renderer::RenewFactory()
{
    ComPtr<IDXGIFactory2> fresh;
    if (SUCCEEDED_OR_LOG(system32::CreateDXGIFactory1(IID_PPV_ARGS(&fresh)))) {
        factory_ = fresh;
        factoryWasCurrent_ = true;
    }
}

// A rebuilt swap chain keeps the format and encoding chosen last.
bool Renderer::CreateSwapChain(bool chooseOutput)
{
    ComPtr<IDXGIDevice> dxgiDev;
    CHECK_HR(device_.As(&dxgiDev));
    ComPtr<IDXGIAdapter> adapter;
    CHECK_HR(dxgiDev->GetAdapter(&adapter));
    factory_.Reset();
    CHECK_HR(adapter->GetParent(IID_PPV_ARGS(&factory_)));
    factoryWasCurrent_ = true;
    if (chooseOutput) {
        ChooseSwapFormat();
        if (swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT)
            Log("HDR display detected -> FP16 scRGB swapchain");
    }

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
    CHECK_HR(factory_->CreateSwapChainForHwnd(device_.Get(), hwnd, &sc, nullptr, nullptr, &swap_));
    // A new chain starts in sRGB; only the FP16 one needs telling.
    if (swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT)
        SetSwapColourSpace();

    // The saver has no use for Alt+Enter; a failure here changes nothing.
    factory_->MakeWindowAssociation(hwnd, DXGI_MWA_NO_ALT_ENTER);
    return true;
}

// Where the system offers it; any failure keeps the current colour space silently.
void Renderer::SetSwapColourSpace()
{
    const DXGI_COLOR_SPACE_TYPE space = swapFormat_ == DXGI_FORMAT_R16G16B16A16_FLOAT
                                            ? DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709
                                            : DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
    ComPtr<IDXGISwapChain3> swap3;
    UINT support = 0;
    if (SUCCEEDED(swap_.As(&swap3)) && SUCCEEDED(swap3->CheckColorSpaceSupport(space, &support)) &&
        (support & DXGI_SWAP_CHAIN_COLOR_SPACE_SUPPORT_FLAG_PRESENT))
        swap3->SetColorSpace1(space);
}

void Renderer::ChooseSwapFormat()
{
    CoveredMonitor monitors[kMaxCoveredMonitors];
    const int count = CoveredMonitors(monitors);
    const OutputChoice choice = ChooseOutput(settings_.hdr != 0, monitors, count);
    swapFormat_ = DXGI_FORMAT_B8G8R8A8_UNORM;
    outputEncoding_ = OutputEncoding();
    if (choice.hdr) {
        swapFormat_ = DXGI_FORMAT_R16G16B16A16_FLOAT;
        ChooseHdrOutputEncoding(choice.peakNits);
    }
}

// The FP16 chain shows the picture at the user's SDR white (that of the monitor holding most of
// the window), highlights up to the dimmest covered display's peak.
void Renderer::ChooseHdrOutputEncoding(float maxLuminance)
{
    float white = 0.0f;
    if (!QuerySdrWhiteNits(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), white)) {
        white = kDefaultSdrWhiteNits;
        Log("HDR: SDR white level unavailable, assuming %.0f nits", white);
    }
    outputEncoding_ = MakeHdrOutputEncoding(white, maxLuminance);
    Log("HDR output: SDR white %.0f nits, peak %.0f nits", outputEncoding_.whiteScale * kScRgbNits,
        outputEncoding_.peak * kScRgbNits);
}

// Every output whose desktop rectangle meets the window's client area, with its advanced-colour
// state (BT.2020 PQ) and peak. An output that cannot say counts as SDR.
int Renderer::CoveredMonitors(CoveredMonitor (&monitors)[kMaxCoveredMonitors])
{
    RECT client = {};
    GetClientRect(hwnd_, &client);
    MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&client), 2);
    if (client.right <= client.left || client.bottom <= client.top) {
        client.right = client.left + 1; // a zero-size window still sits on a monitor
        client.bottom = client.top + 1;
    }
    int count = 0;
    ForEachOutput(factory_.Get(), [&](UINT, IDXGIOutput* output) {
        DXGI_OUTPUT_DESC desc = {};
        RECT shared;
        if (FAILED(output->GetDesc(&desc)) || !IntersectRect(&shared, &desc.DesktopCoordinates, &client))
            return true;
        CoveredMonitor& monitor = monitors[count++];
        monitor = {false, 0.0f};
        ComPtr<IDXGIOutput6> output6;
        DXGI_OUTPUT_DESC1 desc1 = {};
        if (SUCCEEDED(output->QueryInterface(IID_PPV_ARGS(&output6))) && SUCCEEDED(output6->GetDesc1(&desc1)))
            monitor = {desc1.ColorSpace == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020, desc1.MaxLuminance};
        if (monitorsHdrForTests_ >= 0)
            monitor.hdr = monitorsHdrForTests_ != 0;
        return count < kMaxCoveredMonitors;
    });
    return count;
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

// The frame reads settings_ every time, so only the glyph set (a new encoding or another cleaned
// custom set rebuilds the atlas), the rain's layout (density and glyph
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
    const bool sameGlyphs =
        settings.encoding == atlas_.encoding && SameGlyphs(GlyphListOf(settings, nullptr), atlas_.glyphs);
    if (!sameGlyphs && !BuildAtlas(settings))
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
