// bloom_timing.cpp - the GPU time of every pass of a frame, from Direct3D 11 timestamp queries,
// for three post chains drawn over the same rain: bloom off (the plain copy), the former bloom
// (bright pass and four blur passes at half size, rebuilt by headless_scene.h) and the renderer's
// current bloom (bright pass and two blur passes at quarter size). A measurement, not a test: it
// prints a table. The rain is a renderer's; a scene of the renderer's drawing parts draws it.
//
//   bloom_timing.exe [frames [width height]]     (default 100 frames at 1920 x 1080)
//
// The rain first runs for a minute without drawing, so the volume is full. Every measured frame
// steps the rain by 1/60 s, draws its glyphs once into the scene target and then runs the three
// chains one after another (their order rotating from frame to frame), each ending in the final
// picture; a timestamp (with a flush, see Stamp) follows every pass, and a disjoint query spans
// the frame. A frame whose disjoint query reports a change of clock is left out. Five frames warm
// up first.
#include <windows.h>

#include <dxgi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/headless_scene.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"

namespace {

using Microsoft::WRL::ComPtr;
using PostPass = HeadlessScene::PostPass;

const float kStep = 1.0f / 60.0f;
const int kWarmUpFrames = 5;

struct Chain {
    const char* title;
    std::vector<const char*> passNames;
    std::vector<PostPass> passes;
    std::vector<double> sums; // milliseconds per pass, summed over the measured frames
};

// Waits for a query's result; the GPU works on meanwhile.
template <class T> bool Result(ID3D11DeviceContext* ctx, ID3D11Query* query, T& value)
{
    for (;;) {
        HRESULT hr = ctx->GetData(query, &value, sizeof(value), 0);
        if (hr == S_OK)
            return true;
        if (FAILED(hr))
            return false;
        Sleep(0);
    }
}

// A timestamp that closes the pass before it. Mesa's software rasteriser (under wined3d and under
// DXVK's lavapipe alike) keeps collecting draws into one batch for as long as the render target
// stays the same, and a timestamp inside a batch is written as each tile reaches it, so it reads
// the time of the batch's last tile: a pass that draws into the same target as the pass before
// it (the plain copy after a composite) was charged to that earlier pass. The flush ends the
// batch at every timestamp.
void Stamp(ID3D11DeviceContext* ctx, ID3D11Query* query)
{
    ctx->End(query);
    ctx->Flush();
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

int Measure(int frames, uint32_t width, uint32_t height)
{
    Settings s; // the defaults: textured, fog, waves, bloom at the default glow
    s.bloom = 0;
    Renderer r;
    HeadlessScene scene;
    if (!r.InitHeadless(width, height, s, 0) || !scene.Init(width, height, s)) {
        fprintf(stderr, "bloom_timing: the renderer did not initialise (see Glimmerfall.log)\n");
        return 1;
    }
    ID3D11Device* device = scene.output.Device();
    ID3D11DeviceContext* ctx = scene.output.Context();

    PostPass list[HeadlessScene::kMaxPostPasses];
    Chain off = {"bloom off", {"copy"}, {}, {}};
    int count = scene.PostPasses(list);
    off.passes.assign(list, list + count);

    s.bloom = 1;
    scene.settings = s;
    Chain current = {"current bloom (quarter size)", {"bright pass to 1/4", "blur x", "blur y", "composite"}, {}, {}};
    count = scene.PostPasses(list);
    current.passes.assign(list, list + count);
    current.passNames.resize(current.passes.size(), "?");

    HeadlessScene::HalfSizeBloom half;
    if (!scene.MakeHalfSizeBloom(half)) {
        fprintf(stderr, "bloom_timing: the half-size targets could not be made\n");
        return 1;
    }
    Chain former = {"former bloom (half size)",
                    {"bright pass to 1/2", "blur x", "blur y", "blur x", "blur y", "composite"}, {}, {}};
    former.passes.assign(half.passes, half.passes + HeadlessScene::HalfSizeBloom::kPasses);

    Chain* chains[3] = {&off, &former, &current};
    size_t stamps = 2; // frame start, after the glyphs
    for (Chain* c : chains) {
        c->sums.assign(c->passes.size(), 0.0);
        stamps += c->passes.size();
    }

    D3D11_QUERY_DESC qd = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    ComPtr<ID3D11Query> disjoint;
    if (FAILED(device->CreateQuery(&qd, &disjoint))) {
        fprintf(stderr, "bloom_timing: no disjoint timestamp query\n");
        return 1;
    }
    qd.Query = D3D11_QUERY_TIMESTAMP;
    std::vector<ComPtr<ID3D11Query>> ts(stamps);
    for (auto& q : ts)
        if (FAILED(device->CreateQuery(&qd, &q))) {
            fprintf(stderr, "bloom_timing: no timestamp query\n");
            return 1;
        }

    StepRain(r, 60 * 60, kStep);
    double glyphSum = 0.0;
    int measured = 0, skipped = 0;
    for (int frame = 0; frame < kWarmUpFrames + frames; ++frame) {
        StepRain(r, 1, kStep);
        const std::vector<GFGlyphInstance> rain = RainRecords(r);
        ctx->Begin(disjoint.Get());
        ctx->End(ts[0].Get());
        scene.DrawGlyphs(rain);
        Stamp(ctx, ts[1].Get());
        size_t next = 2;
        size_t firstStamp[3];
        for (int k = 0; k < 3; ++k) {
            const int c = (frame + k) % 3;
            firstStamp[c] = next;
            Chain& chain = *chains[c];
            scene.RunPostPasses(chain.passes.data(), static_cast<int>(chain.passes.size()),
                                [&](int) { Stamp(ctx, ts[next++].Get()); });
        }
        ctx->End(disjoint.Get());
        ctx->Flush();

        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT dj = {};
        std::vector<UINT64> t(stamps);
        bool ok = Result(ctx, disjoint.Get(), dj);
        for (size_t n = 0; ok && n < stamps; ++n)
            ok = Result(ctx, ts[n].Get(), t[n]);
        if (!ok || dj.Disjoint || dj.Frequency == 0) {
            ++skipped;
            continue;
        }
        if (frame < kWarmUpFrames)
            continue;
        const double ms = 1000.0 / double(dj.Frequency);
        glyphSum += double(t[1] - t[0]) * ms;
        for (int c = 0; c < 3; ++c) {
            Chain& chain = *chains[c];
            for (size_t p = 0; p < chain.passes.size(); ++p) {
                const size_t at = firstStamp[c] + p;
                chain.sums[p] += double(t[at] - t[at - 1]) * ms;
            }
        }
        ++measured;
    }
    if (measured == 0) {
        fprintf(stderr, "bloom_timing: no frame gave usable timestamps (%d disjoint or failed)\n", skipped);
        return 1;
    }

    char adapter[256];
    AdapterName(device, adapter, sizeof(adapter));
    printf("bloom timing: %ux%u, %s, %d glyphs, %d frames measured (%d left out), default settings\n", width,
           height, adapter, scene.pipeline.InstanceCount(), measured, skipped);
    printf("  %-34s %8.3f ms\n", "glyph pass (shared)", glyphSum / measured);
    double totals[3];
    for (int c = 0; c < 3; ++c) {
        Chain& chain = *chains[c];
        printf("  %s\n", chain.title);
        totals[c] = 0.0;
        for (size_t p = 0; p < chain.passes.size(); ++p) {
            const PostPass& pass = chain.passes[p];
            const double avg = chain.sums[p] / measured;
            totals[c] += avg;
            char label[64];
            snprintf(label, sizeof(label), "%s %ux%u", p < chain.passNames.size() ? chain.passNames[p] : "?",
                     pass.width, pass.height);
            printf("    %-32s %8.3f ms\n", label, avg);
        }
        printf("    %-32s %8.3f ms\n", "post passes in all", totals[c]);
    }
    const double formerExtra = totals[1] - totals[0];
    const double currentExtra = totals[2] - totals[0];
    printf("  bloom's extra cost over bloom off: former %.3f ms, current %.3f ms, ratio %.3f\n", formerExtra,
           currentExtra, formerExtra > 0.0 ? currentExtra / formerExtra : 0.0);

    // The two bloom pictures of the last rain, compared as the tolerance test does.
    scene.DrawGlyphs(RainRecords(r));
    scene.RunPostPasses(current.passes.data(), static_cast<int>(current.passes.size()));
    const std::vector<uint8_t> a = scene.Bytes();
    scene.RunPostPasses(former.passes.data(), static_cast<int>(former.passes.size()));
    const std::vector<uint8_t> b = scene.Bytes();
    int worst = 0;
    double sum = 0.0;
    for (size_t n = 0; n < a.size() && n < b.size(); ++n)
        if (n % 4 != 3) {
            const int d = std::abs(int(a[n]) - int(b[n]));
            worst = d > worst ? d : worst;
            sum += d;
        }
    printf("  current against former picture: largest difference %d/255, mean %.4f/255\n", worst,
           a.empty() ? 0.0 : sum / (double(a.size()) * 0.75));
    r.Shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 100;
    const uint32_t width = argc > 3 ? static_cast<uint32_t>(atoi(argv[2])) : 1920;
    const uint32_t height = argc > 3 ? static_cast<uint32_t>(atoi(argv[3])) : 1080;
    if (frames < 1 || width < 1 || height < 1) {
        fprintf(stderr, "usage: bloom_timing.exe [frames [width height]]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int result = Measure(frames, width, height);
    CoUninitialize();
    return result;
}
