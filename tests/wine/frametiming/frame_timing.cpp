// frame_timing.cpp - what a renderer's frame costs on the GPU, pass by pass: a measurement, not a
// test. Three things are drawn in turn, each on a device of its own:
//   default   a headless Renderer with the default settings (bloom on), drawing its real frames;
//   bloom off the same rain with the glow off;
//   floor     one full-screen pass writing an 8-bit picture of the same size: the least any frame
//             that shows a picture costs.
// The renderers are measured unchanged: their devices come through the createDevice seam
// (render_seams.h), which hands each context to a ContextProbe (context_probe.h). Every draw is a
// pass: in a timed frame a flushed timestamp follows it; in one described frame per renderer its
// target, blending, clears, sampled textures, fragments (pixel-shader invocations) and written
// samples (an occlusion query) are read, for the bytes-per-frame model (bytes_per_frame.py). The
// device calls of each frame are counted per method, and so are the state-setting calls that set
// what the frame had already bound.
//
//   frame_timing.exe [frames [width height]]     (default 30 frames at 1920 x 1080)
//
// The rain first runs for a minute without drawing, so the volume is full; five frames of each
// warm up. Every measured frame steps each rain by 1/60 s; the order of the three rotates from
// frame to frame, and a frame whose disjoint query reports a change of clock is left out.
//
// Output: tab-separated records (measure_frames.py and bytes_per_frame.py read them), after a
// comment line starting with "#":
//   frame  <chain>  <ms>  <calls>  <repeats>
//   pass   <chain>  <n>  <name>  <ms>  <target format>  <width>  <height>  <blend 0|1>
//          <cleared bytes>  <fragments>  <written>  <instances>  <sources: format:w:h:mips:bytes,...>
//   call   <chain>  <method>  <count>
#include <windows.h>

#include <dxgi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system_libraries.h"
#include "context_probe.h"
#include "render/render_seams.h"
#include "render/renderer.h"

namespace {

using Microsoft::WRL::ComPtr;

const float kStep = 1.0f / 60.0f;
const int kWarmUpFrames = 5;
const int kRainSteps = 60 * 60; // a minute

std::vector<std::unique_ptr<ContextProbe>> g_probes; // one per device made, in order

HRESULT ProbedCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                           const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                           D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    const HRESULT hr = kRealRenderSeams.createDevice(adapter, driverType, software, flags, levels, levelCount,
                                                     sdkVersion, device, level, context);
    if (SUCCEEDED(hr) && device && *device && context && *context) {
        auto probe = std::make_unique<ContextProbe>();
        if (!probe->Attach(*device, *context))
            fprintf(stderr, "frame_timing: the device's context cannot be watched\n");
        g_probes.push_back(std::move(probe));
    }
    return hr;
}

// The floor: a full-screen quad of one colour into an 8-bit picture, on a device of its own.
const char kFloorText[] = R"(
float4 floor_vertex(uint id : SV_VertexID) : SV_Position
{
    return float4((id == 1 || id == 3) ? 1.0 : -1.0, (id >= 2) ? 1.0 : -1.0, 0.0, 1.0);
}
float4 floor_pixel(float4 position : SV_Position) : SV_Target
{
    return float4(0.0, 0.5, 0.0, 1.0);
}
)";

struct Floor {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<ID3D11Texture2D> picture;
    ComPtr<ID3D11RenderTargetView> view;
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ComPtr<ID3D11RasterizerState> raster; // culls nothing: the strip's triangles turn counter-clockwise
    uint32_t width = 1, height = 1;

    bool Compile(const char* entry, const char* profile, ComPtr<ID3DBlob>& code)
    {
        ComPtr<ID3DBlob> errors;
        if (SUCCEEDED(system32::D3DCompile(kFloorText, strlen(kFloorText), "floor.hlsl", nullptr, nullptr, entry,
                                           profile, 0, 0, &code, &errors)))
            return true;
        fprintf(stderr, "frame_timing: %s: %s\n", entry,
                errors ? static_cast<const char*>(errors->GetBufferPointer()) : "no compiler message");
        return false;
    }
    bool Create(uint32_t w, uint32_t h)
    {
        width = w;
        height = h;
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0};
        if (FAILED(g_renderSeams.createDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                              D3D11_CREATE_DEVICE_BGRA_SUPPORT, levels, 2, D3D11_SDK_VERSION,
                                              &device, nullptr, &context)))
            return false;
        const CD3D11_TEXTURE2D_DESC td(DXGI_FORMAT_B8G8R8A8_UNORM, w, h, 1, 1, D3D11_BIND_RENDER_TARGET);
        CD3D11_RASTERIZER_DESC rs{CD3D11_DEFAULT()};
        rs.CullMode = D3D11_CULL_NONE;
        ComPtr<ID3DBlob> vsCode, psCode;
        return SUCCEEDED(device->CreateTexture2D(&td, nullptr, &picture)) &&
               SUCCEEDED(device->CreateRasterizerState(&rs, &raster)) &&
               SUCCEEDED(device->CreateRenderTargetView(picture.Get(), nullptr, &view)) &&
               Compile("floor_vertex", "vs_5_0", vsCode) && Compile("floor_pixel", "ps_5_0", psCode) &&
               SUCCEEDED(device->CreateVertexShader(vsCode->GetBufferPointer(), vsCode->GetBufferSize(), nullptr,
                                                    &vs)) &&
               SUCCEEDED(device->CreatePixelShader(psCode->GetBufferPointer(), psCode->GetBufferSize(), nullptr,
                                                   &ps));
    }
    // What a frame of the floor does: one opaque pass over the whole picture.
    void Frame()
    {
        ID3D11RenderTargetView* target = view.Get();
        context->OMSetRenderTargets(1, &target, nullptr);
        D3D11_VIEWPORT vp = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        context->RSSetViewports(1, &vp);
        context->RSSetState(raster.Get());
        context->IASetInputLayout(nullptr);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->VSSetShader(vs.Get(), nullptr, 0);
        context->PSSetShader(ps.Get(), nullptr, 0);
        context->Draw(4, 0);
        context->Flush();
    }
};

struct Chain {
    const char* name;
    ContextProbe* probe;
    std::vector<double> passSums;
    double frameSum = 0.0;
    int measured = 0, skipped = 0;
    ContextProbe::Frame counted;   // the calls of the last timed frame
    ContextProbe::Frame described; // one frame with its passes described
};

const char* FormatName(DXGI_FORMAT format)
{
    switch (format) {
    case DXGI_FORMAT_R16G16B16A16_FLOAT: return "FP16";
    case DXGI_FORMAT_B8G8R8A8_UNORM: return "BGRA8";
    case DXGI_FORMAT_R8G8B8A8_UNORM: return "RGBA8";
    case DXGI_FORMAT_R8_UNORM: return "R8";
    case DXGI_FORMAT_UNKNOWN: return "buffer";
    default: return "other";
    }
}

// A pass named by what it does: the instanced draw is the glyph pass; a full-size draw reading two
// textures the composite, one a copy; a smaller one reading the full-size scene the bright pass,
// the rest the blur, across then down.
std::string PassName(const char* chain, const std::vector<ContextProbe::Pass>& passes, size_t n,
                     uint32_t width, uint32_t height)
{
    const ContextProbe::Pass& p = passes[n];
    if (strcmp(chain, "floor") == 0)
        return "full-screen pass";
    if (p.instanced)
        return "glyph pass";
    size_t textures = 0;
    bool readsFullSize = false;
    for (const ContextProbe::Source& s : p.sources)
        if (s.format != DXGI_FORMAT_UNKNOWN) {
            ++textures;
            readsFullSize |= s.width == width && s.height == height;
        }
    if (p.targetWidth == width && p.targetHeight == height)
        return textures >= 2 ? "composite" : "copy";
    if (readsFullSize)
        return "bright pass";
    size_t blursBefore = 0;
    for (size_t k = 0; k < n; ++k)
        blursBefore += !passes[k].instanced && passes[k].targetWidth != width;
    return blursBefore % 2 == 1 ? "blur across" : "blur down";
}

void AdapterName(ID3D11Device* device, char* name, size_t size)
{
    snprintf(name, size, "(unknown adapter)");
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC desc = {};
    if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&dxgi))) && SUCCEEDED(dxgi->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->GetDesc(&desc)))
        WideCharToMultiByte(CP_UTF8, 0, desc.Description, -1, name, static_cast<int>(size), nullptr, nullptr);
}

template <class Draw> void TimedFrame(Chain& chain, bool measured, Draw draw)
{
    chain.probe->BeginFrame(true);
    draw();
    ContextProbe::Frame f = chain.probe->EndFrame();
    if (!measured)
        return;
    if (!f.timed || (!chain.passSums.empty() && chain.passSums.size() != f.passes.size())) {
        ++chain.skipped;
        return;
    }
    chain.passSums.resize(f.passes.size(), 0.0);
    for (size_t p = 0; p < f.passes.size(); ++p)
        chain.passSums[p] += f.passes[p].ms;
    chain.frameSum += f.ms;
    ++chain.measured;
    chain.counted = f;
}

void Print(const Chain& chain, uint32_t width, uint32_t height)
{
    const int m = chain.measured ? chain.measured : 1;
    printf("frame\t%s\t%.3f\t%llu\t%llu\n", chain.name, chain.frameSum / m,
           static_cast<unsigned long long>(chain.counted.calls), static_cast<unsigned long long>(chain.counted.repeats));
    const std::vector<ContextProbe::Pass>& d = chain.described.passes;
    for (size_t n = 0; n < chain.passSums.size(); ++n) {
        ContextProbe::Pass p = n < d.size() ? d[n] : ContextProbe::Pass();
        std::string sources;
        for (const ContextProbe::Source& s : p.sources) {
            char one[96];
            snprintf(one, sizeof one, "%s%s:%u:%u:%u:%llu", sources.empty() ? "" : ",", FormatName(s.format), s.width,
                     s.height, s.mips, static_cast<unsigned long long>(s.bytes));
            sources += one;
        }
        printf("pass\t%s\t%zu\t%s\t%.3f\t%s\t%u\t%u\t%d\t%llu\t%lld\t%lld\t%u\t%s\n", chain.name, n + 1,
               n < d.size() ? PassName(chain.name, d, n, width, height).c_str() : "?", chain.passSums[n] / m,
               FormatName(p.targetFormat), p.targetWidth, p.targetHeight, p.blend ? 1 : 0,
               static_cast<unsigned long long>(p.clearedBytes), static_cast<long long>(p.fragments),
               static_cast<long long>(p.written), p.instanced ? p.instances : 0, sources.empty() ? "-" : sources.c_str());
    }
    for (const auto& [method, count] : chain.counted.callsByMethod)
        printf("call\t%s\t%s\t%llu\n", chain.name, method.c_str(), static_cast<unsigned long long>(count));
}

int Measure(int frames, uint32_t width, uint32_t height)
{
    g_renderSeams.createDevice = ProbedCreateDevice;
    Settings defaults; // textured, fog, waves, bloom at the default glow
    Settings bloomOff = defaults;
    bloomOff.bloom = 0;
    Renderer withBloom, withoutBloom;
    Floor floorPass;
    if (!withBloom.InitHeadless(width, height, defaults, 0) || !withoutBloom.InitHeadless(width, height, bloomOff, 0) ||
        !floorPass.Create(width, height) || g_probes.size() != 3 || !g_probes[2]->Context()) {
        fprintf(stderr, "frame_timing: the renderers or the floor did not initialise (see Glimmerfall.log)\n");
        return 1;
    }
    Chain chains[3] = {{"default", g_probes[0].get(), {}, 0.0, 0, 0, {}, {}},
                       {"bloom-off", g_probes[1].get(), {}, 0.0, 0, 0, {}, {}},
                       {"floor", g_probes[2].get(), {}, 0.0, 0, 0, {}, {}}};
    Renderer* renderers[2] = {&withBloom, &withoutBloom};
    for (Renderer* r : renderers)
        for (int n = 0; n < kRainSteps; ++n)
            r->AdvanceRain(kStep);

    auto drawChain = [&](int c) {
        if (c < 2)
            renderers[c]->Frame(kStep);
        else
            floorPass.Frame();
    };
    for (int frame = 0; frame < kWarmUpFrames + frames; ++frame)
        for (int k = 0; k < 3; ++k) {
            const int c = (frame + k) % 3;
            TimedFrame(chains[c], frame >= kWarmUpFrames, [&] { drawChain(c); });
        }
    for (int c = 0; c < 3; ++c) {
        chains[c].probe->BeginFrame(false);
        drawChain(c);
        chains[c].described = chains[c].probe->EndFrame();
    }

    char adapter[256];
    AdapterName(floorPass.device.Get(), adapter, sizeof adapter);
    printf("# frame timing: %ux%u, %s, %d frames measured (left out: %d %d %d), glyphs %d and %d\n", width, height,
           adapter, chains[0].measured, chains[0].skipped, chains[1].skipped, chains[2].skipped,
           withBloom.Statistics().glyphs, withoutBloom.Statistics().glyphs);
    for (const Chain& chain : chains)
        Print(chain, width, height);

    for (auto& probe : g_probes)
        probe->Detach();
    withBloom.Shutdown();
    withoutBloom.Shutdown();
    g_renderSeams = kRealRenderSeams;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 30;
    const uint32_t width = argc > 3 ? static_cast<uint32_t>(atoi(argv[2])) : 1920;
    const uint32_t height = argc > 3 ? static_cast<uint32_t>(atoi(argv[3])) : 1080;
    if (frames < 1 || width < 1 || height < 1) {
        fprintf(stderr, "usage: frame_timing.exe [frames [width height]]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = Measure(frames, width, height);
    CoUninitialize();
    return result;
}
