// window_output_test.cpp - where a windowed renderer's pictures go. Its device is made on the
// adapter that shows the window's monitor (Wine has one adapter: the match must be found and
// used), and on the default adapter when that one refuses. It follows the monitors it covers:
// FP16 scRGB when all of them are in HDR mode and the setting is on, 8-bit otherwise, decided again
// when the shell says the displays changed, with the rain going on through every switch.
//
// The output's own decisions are tested on a RenderOutput for a window, the renderer's part in them
// (the pictures and the rain through every switch) on a Renderer. Wine has no HDR monitor and one
// adapter, so the covered monitors' HDR state and an adapter's refusal come through the renderer's
// seams; everything else (the output enumeration, ResizeBuffers, the colour space, the encoding) is
// real.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
#include "log_file.h"
#include "render/dxgi_outputs.h"
#include "render/headless_scene.h"
#include "render/render_output.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "test_window.h"

namespace {

const float kStep = 1.0f / 60.0f;
constexpr DXGI_FORMAT kSdr = DXGI_FORMAT_B8G8R8A8_UNORM;
constexpr DXGI_FORMAT kScRgb = DXGI_FORMAT_R16G16B16A16_FLOAT;
const char kHdrLine[] = LOG_OUTPUT_HDR_ON;
const char kSdrLine[] = LOG_OUTPUT_SDR;

Settings HdrSettings(int hdr, int bloom = 1)
{
    Settings s;
    s.hdr = hdr;
    s.bloom = bloom;
    return s;
}

bool Contains(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

// The renderer and its window, ready and drawn once in 8-bit (Wine's monitors answer SDR).
struct WindowedRenderer {
    explicit WindowedRenderer(int hdrSetting, int bloom = 1)
    {
        window = MakeTestWindow(200, 120);
        ready = window && r.InitForWindow(window, HdrSettings(hdrSetting, bloom), 7) && r.Frame(kStep);
    }
    ~WindowedRenderer()
    {
        r.Shutdown();
        if (window)
            DestroyWindow(window);
    }
    HWND window = nullptr;
    Renderer r;
    bool ready = false;
};

// A RenderOutput for a window of its own, made as a renderer makes it, and presented once.
struct WindowOutput {
    explicit WindowOutput(bool hdrSetting) : hdr(hdrSetting)
    {
        window = MakeTestWindow(200, 120);
        if (window)
            output.UseWindow(window);
        ready = window && output.Create(true, hdr) && output.CreateTargets();
        if (ready)
            output.Present();
    }
    ~WindowOutput()
    {
        output.ClearState();
        output.Release();
        if (window)
            DestroyWindow(window);
    }
    // What a frame does with the output: follow the displays when they changed, then present.
    bool Frame()
    {
        if (output.DisplaysChanged() && !output.FollowOutput(hdr))
            return false;
        output.Present();
        return !output.LossPending();
    }
    bool hdr;
    HWND window = nullptr;
    RenderOutput output;
    bool ready = false;
};

// The encoding the output logged last (LOG_OUTPUT_SDR_WHITE: its SDR white and peak in nits), as
// the final pass gets it.
OutputEncoding LoggedEncoding(const std::string& log)
{
    const std::vector<std::vector<std::string>> encodings = LogLineFields(log, LOG_OUTPUT_SDR_WHITE);
    if (encodings.empty())
        return OutputEncoding();
    return MakeHdrOutputEncoding(std::stof(encodings.back()[0]), std::stof(encodings.back()[1]));
}

// A headless renderer of the same seed and size that has drawn as many frames as `r` (each frame
// drawn steps the rain once) fills the same records, unless `r` made a new simulation.
bool SameRainAsTwin(const Renderer& r, Renderer& twin)
{
    while (twin.FramesDrawn() < r.FramesDrawn())
        if (!twin.Frame(kStep))
            return false;
    const std::vector<GFGlyphInstance> a = RainRecords(r), b = RainRecords(twin);
    return !a.empty() && a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(GFGlyphInstance)) == 0;
}

// The window's last picture is the one the parts of `scene` draw from the renderer's rain, in
// `format`: encoded for an FP16 chain as `log` says the output chose, untouched for 8-bit.
void ExpectPictureOfTheRain(const TestRenderSeams& seams, HeadlessScene& scene, const Renderer& r,
                            DXGI_FORMAT format, const std::string& log, const char* name)
{
    if (format == kScRgb) {
        const OutputEncoding encoding = LoggedEncoding(log);
        ASSERT_GT(encoding.whiteScale, 0.0f) << name << ": no HDR output line\n" << log;
        ASSERT_TRUE(scene.UseScRgbTarget(encoding));
    } else {
        scene.UseEightBitPicture();
    }
    scene.cameraSeconds = r.Statistics().cameraSeconds;
    ASSERT_TRUE(scene.Draw(RainRecords(r)));
    EXPECT_TRUE(seams.PresentedPicture() == scene.Bytes()) << name << ": another picture";
}

} // namespace

TEST(WindowAdapter, DeviceIsOnTheAdapterShowingTheWindowsMonitor)
{
    TestRenderSeams seams;
    LogTail log;
    {
        WindowedRenderer w(0);
        ASSERT_TRUE(w.ready);
        EXPECT_EQ(seams.DevicesOnAdapters(), std::vector<bool>({true}));
        EXPECT_EQ(seams.DevicesMade(), 1);
    }
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, LogLineStart(LOG_DEVICE_ADAPTER))) << text;
    EXPECT_FALSE(Contains(text, LOG_DEVICE_DEFAULT_ADAPTER)) << text;
    EXPECT_FALSE(Contains(text, LOG_DEVICE_NO_ADAPTER_FOR_MONITOR)) << text;

    // Off screen there is no monitor to follow.
    Renderer headless;
    ASSERT_TRUE(headless.InitHeadless(32, 32, HdrSettings(0), 7));
    EXPECT_EQ(seams.DevicesOnAdapters(), std::vector<bool>({true, false}));
    headless.Shutdown();
}

// The adapter walk of every window uses the process's one DXGI factory, which the second window
// finds made: making one costs about as much as the window's device.
TEST(WindowAdapter, EveryWindowFindsItsAdapterWithTheProcesssOneFactory)
{
    TestRenderSeams seams;
    WindowedRenderer first(0), second(0);
    ASSERT_TRUE(first.ready && second.ready);
    const Microsoft::WRL::ComPtr<IDXGIFactory2> process = ProcessDxgiFactory();
    ASSERT_TRUE(process);
    Microsoft::WRL::ComPtr<IUnknown> asListed;
    ASSERT_HRESULT_SUCCEEDED(process.As(&asListed));
    EXPECT_EQ(seams.FactoriesOfAdapters(), std::vector<const void*>({asListed.Get(), asListed.Get()}));
}

// An adapter that shows the monitor but cannot make the device (as another GPU can on Windows):
// the device is made on the default adapter and the renderer draws.
TEST(WindowAdapter, AdapterThatRefusesTheDeviceLeavesTheDefaultAdapter)
{
    TestRenderSeams seams;
    seams.RefuseDevicesOnAdapters(E_INVALIDARG);
    LogTail log;
    {
        WindowedRenderer w(0);
        ASSERT_TRUE(w.ready);
        EXPECT_EQ(seams.DevicesOnAdapters(), std::vector<bool>({true, false}));
        EXPECT_EQ(seams.DevicesMade(), 1);
        EXPECT_TRUE(w.r.Frame(kStep));
    }
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, LogLineStart(LOG_DEVICE_ADAPTER))) << text;
    EXPECT_TRUE(Contains(text, FormatLogText(LOG_ERROR_HRESULT, 0x80070057UL, "D3D11CreateDevice(adapter.Get()"))) << text;
    EXPECT_TRUE(Contains(text, LOG_DEVICE_DEFAULT_ADAPTER)) << text;
}

// The steps a window goes through, for the output and for the renderer.
struct SwitchStep {
    const char* name;
    int monitorsHdr; // -1: what Wine's DXGI reports (SDR)
    bool displaysChanged;
    DXGI_FORMAT format;
    const char* line; // the switch's log line, or null for none
};
const SwitchStep kSwitchSteps[] = {
    {"real monitors, displays changed", -1, true, kSdr, nullptr},
    {"HDR, not yet told", 1, false, kSdr, nullptr},
    {"HDR, displays changed", 1, true, kScRgb, kHdrLine},
    {"HDR again", 1, true, kScRgb, nullptr},
    {"SDR, displays changed", 0, true, kSdr, kSdrLine},
    {"HDR once more", 1, true, kScRgb, kHdrLine},
    {"real monitors", -1, true, kSdr, kSdrLine},
};

TEST(OutputSwitch, OutputFollowsTheCoveredMonitors)
{
    TestRenderSeams seams;
    WindowOutput w(true);
    ASSERT_TRUE(w.ready);
    EXPECT_EQ(seams.ChainOf(w.window).Format, kSdr);
    for (const SwitchStep& step : kSwitchSteps) {
        LogTail log;
        seams.SetMonitorsHdr(step.monitorsHdr);
        if (step.displaysChanged)
            w.output.FollowDisplays();
        ASSERT_TRUE(w.Frame()) << step.name;
        EXPECT_TRUE(w.Frame()) << step.name;
        EXPECT_EQ(w.output.Format(), step.format) << step.name;
        EXPECT_EQ(seams.ChainOf(w.window).Format, step.format) << step.name;
        EXPECT_EQ(w.output.Encoding().whiteScale > 0.0f, step.format == kScRgb) << step.name;
        const std::string text = log.Text();
        EXPECT_EQ(Contains(text, kHdrLine), step.line == kHdrLine) << step.name << "\n" << text;
        EXPECT_EQ(Contains(text, kSdrLine), step.line == kSdrLine) << step.name << "\n" << text;
    }
}

// The monitors are judged where the window is on the desktop, not at its client origin: moved
// beside every monitor (as onto a second one to the right) the window covers none of Wine's
// monitor at (0,0), which every monitor's HDR would otherwise decide.
TEST(OutputSwitch, OnlyTheMonitorsUnderTheWindowOnTheDesktopCount)
{
    TestRenderSeams seams;
    WindowOutput w(true);
    ASSERT_TRUE(w.ready);
    seams.SetMonitorsHdr(1);
    const int pastEveryMonitor = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) + 400;
    const struct {
        const char* name;
        int x, y;
        DXGI_FORMAT format;
    } places[] = {
        {"on the monitor, away from its corner", 300, 200, kScRgb},
        {"beside every monitor", pastEveryMonitor, 200, kSdr},
        {"back on the monitor", 300, 200, kScRgb},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(SetWindowPos(w.window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        w.output.FollowDisplays();
        ASSERT_TRUE(w.Frame());
        EXPECT_EQ(w.output.Format(), place.format);
        EXPECT_EQ(seams.ChainOf(w.window).Format, place.format);
    }
}

// Through every switch the renderer draws on: the frames count on, the rain is that of a headless
// twin of the same seed (no new simulation), and each picture is the one its parts draw from that
// rain in the window's format, encoded for the FP16 chain. Without a glow the 8-bit picture takes
// the glyphs straight and the FP16 one through the scene target, made again at each switch.
TEST(OutputSwitch, RendererKeepsTheRainThroughEverySwitch)
{
    for (int bloom : {1, 0}) {
        SCOPED_TRACE(bloom ? "glow on" : "glow off");
        TestRenderSeams seams;
        seams.KeepPresentedPictures();
        WindowedRenderer w(1, bloom);
        ASSERT_TRUE(w.ready);
        Renderer twin;
        ASSERT_TRUE(twin.InitHeadless(200, 120, HdrSettings(1, bloom), 7));
        HeadlessScene scene;
        ASSERT_TRUE(scene.Init(200, 120, HdrSettings(1, bloom)));
        EXPECT_EQ(seams.ChainOf(w.window).Format, kSdr);

        uint64_t frames = w.r.FramesDrawn();
        for (const SwitchStep& step : kSwitchSteps) {
            LogTail log;
            seams.SetMonitorsHdr(step.monitorsHdr);
            if (step.displaysChanged)
                w.r.FollowDisplays();
            ASSERT_TRUE(w.r.Frame(kStep)) << step.name;
            EXPECT_TRUE(w.r.Frame(kStep)) << step.name;
            frames += 2;
            EXPECT_EQ(w.r.FramesDrawn(), frames) << step.name;
            EXPECT_EQ(seams.ChainOf(w.window).Format, step.format) << step.name;
            EXPECT_TRUE(SameRainAsTwin(w.r, twin)) << step.name << ": a new simulation";
            const std::string text = log.Text();
            EXPECT_EQ(Contains(text, kHdrLine), step.line == kHdrLine) << step.name << "\n" << text;
            EXPECT_EQ(Contains(text, kSdrLine), step.line == kSdrLine) << step.name << "\n" << text;
            ExpectPictureOfTheRain(seams, scene, w.r, step.format, text, step.name);
        }
        EXPECT_TRUE(w.r.IsReady());
        twin.Shutdown();
    }
}

TEST(OutputSwitch, SettingOffStaysEightBitOnHdrMonitors)
{
    TestRenderSeams seams;
    WindowedRenderer w(0);
    ASSERT_TRUE(w.ready);
    LogTail log;
    seams.SetMonitorsHdr(1);
    w.r.FollowDisplays();
    ASSERT_TRUE(w.r.Frame(kStep));
    EXPECT_EQ(seams.ChainOf(w.window).Format, kSdr);
    EXPECT_FALSE(Contains(log.Text(), kHdrLine));
}

// A refused ResizeBuffers keeps the old buffers and the 8-bit picture (no encoding); a device lost
// on the way is rebuilt in the new format with its encoding. The rain goes on either way.
TEST(OutputSwitch, FailedSwitchKeepsDrawing)
{
    const struct {
        const char* name;
        HRESULT failure;
        DXGI_FORMAT format;
    } cases[] = {
        {"refused", E_INVALIDARG, kSdr},
        {"device removed", DXGI_ERROR_DEVICE_REMOVED, kScRgb},
    };
    for (const auto& c : cases) {
        TestRenderSeams seams;
        seams.KeepPresentedPictures();
        WindowedRenderer w(1);
        ASSERT_TRUE(w.ready) << c.name;
        Renderer twin;
        ASSERT_TRUE(twin.InitHeadless(200, 120, HdrSettings(1), 7));
        HeadlessScene scene;
        ASSERT_TRUE(scene.Init(200, 120, HdrSettings(1)));
        seams.SetMonitorsHdr(1);
        w.r.FollowDisplays();
        seams.FailNextSwapChainCall(c.failure); // the switch's ResizeBuffers
        LogTail log;
        EXPECT_TRUE(w.r.Frame(kStep)) << c.name;
        EXPECT_TRUE(w.r.Frame(kStep)) << c.name;
        EXPECT_TRUE(w.r.IsReady()) << c.name;
        EXPECT_EQ(seams.ChainOf(w.window).Format, c.format) << c.name;
        EXPECT_TRUE(SameRainAsTwin(w.r, twin)) << c.name << ": a new simulation";
        ExpectPictureOfTheRain(seams, scene, w.r, c.format, log.Text(), c.name);
        twin.Shutdown();
    }
}
