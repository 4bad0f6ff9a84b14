// window_output_test.cpp - where a windowed renderer's pictures go. Its device is made on the
// adapter that shows the window's monitor (Wine has one adapter: the match must be found and
// used). It follows the monitors it covers: FP16 scRGB when all of them are in HDR mode and the
// setting is on, 8-bit otherwise, decided again when the shell says the displays changed, with the
// rain going on through every switch.
//
// Wine has no HDR monitor, so the covered monitors' HDR state is replaced through the test access;
// everything else (the output enumeration, ResizeBuffers, the colour space, the encoding) is real.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "com_environment.h"
#include "log_file.h"
#include "render/renderer.h"
#include "render/renderer_test_access.h"
#include "test_window.h"

namespace {

using Access = RendererTestAccess;

const float kStep = 1.0f / 60.0f;
constexpr DXGI_FORMAT kSdr = DXGI_FORMAT_B8G8R8A8_UNORM;
constexpr DXGI_FORMAT kScRgb = DXGI_FORMAT_R16G16B16A16_FLOAT;
const char kHdrLine[] = "output: HDR (FP16 scRGB) on";
const char kSdrLine[] = "output: 8-bit SDR";

Settings HdrSettings(int hdr)
{
    Settings s;
    s.hdr = hdr;
    return s;
}

bool Contains(const std::string& text, const char* line)
{
    return text.find(line) != std::string::npos;
}

// The renderer and its window, ready and drawn once in 8-bit (Wine's monitors answer SDR).
struct WindowedRenderer {
    explicit WindowedRenderer(int hdrSetting)
    {
        window = MakeTestWindow(200, 120);
        ready = window && r.InitForWindow(window, HdrSettings(hdrSetting), 7) && r.Frame(kStep);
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

} // namespace

TEST(WindowAdapter, DeviceIsOnTheAdapterShowingTheWindowsMonitor)
{
    LogTail log;
    {
        WindowedRenderer w(0);
        ASSERT_TRUE(w.ready);
        EXPECT_TRUE(Access::OnWindowAdapter(w.r));
    }
    const std::string text = log.Text();
    EXPECT_TRUE(Contains(text, "device: adapter ")) << text;
    EXPECT_FALSE(Contains(text, "default adapter")) << text;

    // Off screen there is no monitor to follow.
    Renderer headless;
    ASSERT_TRUE(headless.InitHeadless(32, 32, HdrSettings(0), 7));
    EXPECT_FALSE(Access::OnWindowAdapter(headless));
    headless.Shutdown();
}

TEST(OutputSwitch, FollowsTheCoveredMonitorsAndKeepsTheRain)
{
    WindowedRenderer w(1);
    ASSERT_TRUE(w.ready);
    EXPECT_EQ(Access::BufferFormat(w.r), kSdr);
    const RainSim* sim = Access::Sim(w.r);

    const struct {
        const char* name;
        int monitorsHdr; // -1: what Wine's DXGI reports (SDR)
        bool displaysChanged;
        DXGI_FORMAT format;
        const char* line; // the switch's log line, or null for none
    } steps[] = {
        {"real monitors, displays changed", -1, true, kSdr, nullptr},
        {"HDR, not yet told", 1, false, kSdr, nullptr},
        {"HDR, displays changed", 1, true, kScRgb, kHdrLine},
        {"HDR again", 1, true, kScRgb, nullptr},
        {"SDR, displays changed", 0, true, kSdr, kSdrLine},
        {"HDR once more", 1, true, kScRgb, kHdrLine},
        {"real monitors", -1, true, kSdr, kSdrLine},
    };
    uint64_t frames = w.r.FramesDrawn();
    for (const auto& step : steps) {
        LogTail log;
        Access::SetMonitorsHdr(w.r, step.monitorsHdr);
        if (step.displaysChanged)
            w.r.FollowDisplays();
        ASSERT_TRUE(w.r.Frame(kStep)) << step.name;
        EXPECT_TRUE(w.r.Frame(kStep)) << step.name;
        frames += 2;
        EXPECT_EQ(w.r.FramesDrawn(), frames) << step.name;
        EXPECT_EQ(Access::SwapFormat(w.r), step.format) << step.name;
        EXPECT_EQ(Access::BufferFormat(w.r), step.format) << step.name;
        EXPECT_EQ(Access::Encoding(w.r).whiteScale > 0.0f, step.format == kScRgb) << step.name;
        EXPECT_EQ(Access::Sim(w.r), sim) << step.name;
        const std::string text = log.Text();
        EXPECT_EQ(Contains(text, kHdrLine), step.line == kHdrLine) << step.name << "\n" << text;
        EXPECT_EQ(Contains(text, kSdrLine), step.line == kSdrLine) << step.name << "\n" << text;
    }
    EXPECT_TRUE(w.r.IsReady());
}

TEST(OutputSwitch, SettingOffStaysEightBitOnHdrMonitors)
{
    WindowedRenderer w(0);
    ASSERT_TRUE(w.ready);
    LogTail log;
    Access::SetMonitorsHdr(w.r, 1);
    w.r.FollowDisplays();
    ASSERT_TRUE(w.r.Frame(kStep));
    EXPECT_EQ(Access::BufferFormat(w.r), kSdr);
    EXPECT_FALSE(Contains(log.Text(), kHdrLine));
}

// A refused ResizeBuffers keeps the old buffers and the 8-bit picture; a device lost on the way is
// rebuilt in the new format. The rain goes on either way.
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
        WindowedRenderer w(1);
        ASSERT_TRUE(w.ready) << c.name;
        const RainSim* sim = Access::Sim(w.r);
        Access::SetMonitorsHdr(w.r, 1);
        w.r.FollowDisplays();
        Access::FailNextDeviceCall(w.r, c.failure);
        EXPECT_TRUE(w.r.Frame(kStep)) << c.name;
        EXPECT_TRUE(w.r.Frame(kStep)) << c.name;
        EXPECT_TRUE(w.r.IsReady()) << c.name;
        EXPECT_EQ(Access::BufferFormat(w.r), c.format) << c.name;
        EXPECT_EQ(Access::Encoding(w.r).whiteScale > 0.0f, c.format == kScRgb) << c.name;
        EXPECT_EQ(Access::Sim(w.r), sim) << c.name;
    }
}
