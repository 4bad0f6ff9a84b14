// device_loss_test.cpp - a renderer whose device is lost (removed, reset or hung) rebuilds it and
// goes on with the same rain; the fourth loss within a minute ends it.
//
// Each lost renderer runs beside a twin with the same seed and steps that never loses its device:
// after every rebuild the two must still fill the same records (headless: draw the same picture),
// which a new simulation would not. The losses come from the renderer's seams (the next Present or
// ResizeBuffers, or the next Map of one of its buffers, answers the code), the minute from a clock
// of the test's own.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "com_environment.h"
#include "log_file.h"
#include "render/glyph_instances.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "test_window.h"

namespace {

const float kStep = 1.0f / 60.0f;
const uint64_t kSeed = 0x5eed0fa11ULL;

double g_testSeconds = 0.0;
double TestClock() { return g_testSeconds; }

struct Loss {
    HRESULT code;
    const char* name;
};
const Loss kLosses[] = {
    {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
    {DXGI_ERROR_DEVICE_RESET, "DXGI_ERROR_DEVICE_RESET"},
    {DXGI_ERROR_DEVICE_HUNG, "DXGI_ERROR_DEVICE_HUNG"},
};

// Defaults (textured glyphs, bloom, waves, fog, camera tour) with the frame-rate text on, so that
// every device-bound object takes part.
Settings EverythingOn()
{
    Settings s;
    s.showFPS = 1;
    return s;
}

bool SameRain(const Renderer& a, const Renderer& b)
{
    const std::vector<GFGlyphInstance> ra = RainRecords(a), rb = RainRecords(b);
    return !ra.empty() && ra.size() == rb.size() &&
           memcmp(ra.data(), rb.data(), ra.size() * sizeof(GFGlyphInstance)) == 0;
}

// Draws `frames` frames on both; each must draw.
void DrawBoth(Renderer& lost, Renderer& steady, int frames)
{
    for (int n = 0; n < frames; ++n) {
        EXPECT_TRUE(lost.Frame(kStep));
        EXPECT_TRUE(steady.Frame(kStep));
    }
}

// The lost renderer's device is a new one (one device made since `devicesBefore`), its rain and
// everything it keeps are as they were.
void ExpectRebuiltWithTheSameRain(const Renderer& lost, const Renderer& steady, const TestRenderSeams& seams,
                                  int devicesBefore, const std::string& log, const Loss& loss)
{
    EXPECT_TRUE(lost.IsReady()) << loss.name;
    EXPECT_EQ(seams.DevicesMade(), devicesBefore + 1) << loss.name << ": the device was not rebuilt";
    EXPECT_EQ(lost.Seed(), kSeed);
    EXPECT_EQ(lost.FramesDrawn(), steady.FramesDrawn()) << loss.name;
    EXPECT_TRUE(SameRain(lost, steady)) << loss.name << ": a new simulation, or the rain did not go on where it was";
    EXPECT_TRUE(LoggedWith(log, LOG_DEVICE_REBUILT, {loss.name})) << log;
}

} // namespace

// Every code from Present is rebuilt on the same window, three times within the minute; the
// fourth loss within it ends the run with the line it always ended with.
TEST(DeviceLoss, WindowedRendererRebuildsThreeTimesAMinuteThenEnds)
{
    HWND lostWindow = MakeTestWindow(192, 108), steadyWindow = MakeTestWindow(192, 108);
    ASSERT_TRUE(lostWindow && steadyWindow);
    {
        TestRenderSeams seams;
        seams.UseRebuildClock(TestClock);
        Renderer lost, steady;
        ASSERT_TRUE(lost.InitForWindow(lostWindow, EverythingOn(), kSeed));
        ASSERT_TRUE(steady.InitForWindow(steadyWindow, EverythingOn(), kSeed));
        lost.SetSyncInterval(2);
        DrawBoth(lost, steady, 1);
        const DXGI_FORMAT format = seams.ChainOf(lostWindow).Format;
        const int32_t glyphs = lost.Atlas().glyphCount;
        g_testSeconds = 1000.0;
        for (const Loss& loss : kLosses) {
            DrawBoth(lost, steady, 3);
            const int devicesBefore = seams.DevicesMade();
            LogTail log;
            seams.FailNextSwapChainCall(loss.code); // the next Present: lost's
            EXPECT_TRUE(lost.Frame(kStep)) << loss.name << " ended the run";
            EXPECT_TRUE(steady.Frame(kStep));
            ExpectRebuiltWithTheSameRain(lost, steady, seams, devicesBefore, log.Text(), loss);
            EXPECT_TRUE(LoggedWith(log.Text(), LOG_DEVICE_LOST, {"Present", loss.name})) << log.Text();
            EXPECT_EQ(lost.SyncInterval(), 2u);
            EXPECT_EQ(lost.Atlas().glyphCount, glyphs);
            EXPECT_TRUE(lost.Atlas().view) << "the rebuilt atlas";
            // The rebuilt swap chain, as its first Present shows it.
            DrawBoth(lost, steady, 1);
            EXPECT_EQ(seams.ChainOf(lostWindow).Format, format) << loss.name;
            EXPECT_EQ(seams.SyncIntervalOf(lostWindow), 2u) << loss.name;
            g_testSeconds += 20.0;
        }
        DrawBoth(lost, steady, 3);
        EXPECT_TRUE(SameRain(lost, steady));

        // 1059 s: within a minute of the first of the last three rebuilds (1000 s).
        g_testSeconds = 1059.0;
        LogTail log;
        seams.FailNextSwapChainCall(DXGI_ERROR_DEVICE_REMOVED);
        EXPECT_FALSE(lost.Frame(kStep));
        EXPECT_FALSE(lost.IsReady());
        EXPECT_FALSE(lost.Frame(kStep));
        const std::string presentLost = FormatLogText(LOG_DEVICE_LOST_BY, "Present");
        EXPECT_NE(log.Text().find(FormatLogText(LOG_ERROR_HRESULT, 0x887A0005UL, presentLost.c_str())), std::string::npos)
            << log.Text();
        EXPECT_EQ(log.Text().find(LogLineStart(LOG_DEVICE_REBUILT)), std::string::npos) << log.Text();
        lost.Resize(200, 100);
        EXPECT_FALSE(lost.IsReady()) << "a resize must not revive a device given up";
        lost.Shutdown();
        steady.Shutdown();
    }
    DestroyWindow(lostWindow);
    DestroyWindow(steadyWindow);
}

// A loss found by ResizeBuffers rebuilds everything at the new size (the swap chain's buffers as
// the next Present shows them; the pipeline's targets come from the same size, PipelineTargets in
// renderer_test.cpp gives theirs). The rain is a headless twin's of the same seed: a 160 x 96 and a
// 320 x 200 picture are equally broad.
TEST(DeviceLoss, ResizeBuffersLossRebuildsAtTheNewSize)
{
    HWND window = MakeTestWindow(160, 96);
    ASSERT_TRUE(window);
    {
        TestRenderSeams seams;
        seams.UseRebuildClock(TestClock);
        Renderer r, twin;
        ASSERT_TRUE(r.InitForWindow(window, EverythingOn(), kSeed));
        ASSERT_TRUE(twin.InitHeadless(320, 200, EverythingOn(), kSeed));
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_TRUE(twin.Frame(kStep));
        const int devicesBefore = seams.DevicesMade();
        LogTail log;
        seams.FailNextSwapChainCall(DXGI_ERROR_DEVICE_RESET);
        r.Resize(320, 200);
        EXPECT_TRUE(r.IsReady());
        EXPECT_EQ(seams.DevicesMade(), devicesBefore + 1) << "the device was not rebuilt";
        EXPECT_EQ(r.Width(), 320u);
        EXPECT_EQ(r.Height(), 200u);
        EXPECT_TRUE(LoggedWith(log.Text(), LOG_DEVICE_LOST, {"ResizeBuffers", "DXGI_ERROR_DEVICE_RESET"})) << log.Text();
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_TRUE(twin.Frame(kStep));
        EXPECT_EQ(r.FramesDrawn(), 2u);
        EXPECT_EQ(seams.ChainOf(window).Width, 320u);
        EXPECT_EQ(seams.ChainOf(window).Height, 200u);
        EXPECT_TRUE(SameRain(r, twin)) << "a new simulation";
        r.Shutdown();
        twin.Shutdown();
    }
    DestroyWindow(window);
}

// Off screen, losses a minute apart are rebuilt every time, and the rebuilt renderer draws
// exactly the picture of its twin that never lost its device. A headless renderer presents
// nothing: its losses are found by the next frame's Map of the uniforms.
TEST(DeviceLoss, HeadlessLossesSpreadOutKeepRebuildingTheSamePicture)
{
    TestRenderSeams seams;
    seams.UseRebuildClock(TestClock);
    Renderer lost, steady;
    ASSERT_TRUE(lost.InitHeadless(192, 108, EverythingOn(), kSeed));
    ASSERT_TRUE(steady.InitHeadless(192, 108, EverythingOn(), kSeed));
    g_testSeconds = 0.0;
    for (int round = 0; round < 5; ++round) {
        const Loss& loss = kLosses[round % 3];
        DrawBoth(lost, steady, 30);
        const int devicesBefore = seams.DevicesMade();
        LogTail log;
        seams.FailNextMap(MappedResource::Uniforms, loss.code); // the next frame's: lost's
        EXPECT_TRUE(lost.Frame(kStep)) << "round " << round;
        EXPECT_TRUE(steady.Frame(kStep));
        ExpectRebuiltWithTheSameRain(lost, steady, seams, devicesBefore, log.Text(), loss);
        // The frame that found the loss was drawn on the old device: the next one shows the rain.
        DrawBoth(lost, steady, 1);
        const std::vector<uint8_t> picture = Pixels(lost);
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(picture == Pixels(steady)) << "round " << round << ": another picture";
        g_testSeconds += 25.0; // four losses span 75 s: never four in a minute
    }
    lost.Shutdown();
    steady.Shutdown();
}

// Every Map of the renderer that finds the device lost logs its line and leads to the rebuild: the
// frame's instance buffer, uniforms and post parameters (mapped when a pass asks for new ones: here
// after a new glow intensity), and the read-back of the picture (noted there, rebuilt by the next
// frame).
TEST(DeviceLoss, EveryMapThatFindsTheDeviceLostLeadsToTheRebuild)
{
    const struct {
        MappedResource resource;
        const char* what; // the failed Map's label
    } maps[] = {
        {MappedResource::InstanceBuffer, LOG_RENDERER_MAP_INSTANCE_BUFFER},
        {MappedResource::Uniforms, LOG_RENDERER_MAP_UNIFORMS},
        {MappedResource::PostParameters, LOG_RENDERER_MAP_POST_PARAMETERS},
        {MappedResource::ReadBack, LOG_RENDERER_MAP_READ_BACK},
    };
    TestRenderSeams seams;
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(64, 36, EverythingOn(), kSeed));
    g_testSeconds = 0.0;
    seams.UseRebuildClock(TestClock);
    for (const auto& map : maps) {
        SCOPED_TRACE(map.what);
        EXPECT_TRUE(r.Frame(kStep));
        const int devicesBefore = seams.DevicesMade();
        LogTail log;
        seams.FailNextMap(map.resource, DXGI_ERROR_DEVICE_REMOVED);
        if (map.resource == MappedResource::PostParameters) {
            Settings dimmer = EverythingOn();
            dimmer.bloomIntensity = EverythingOn().bloomIntensity * 0.5;
            r.ApplySettings(dimmer);
        }
        if (map.resource == MappedResource::ReadBack) {
            std::vector<uint8_t> pixels;
            EXPECT_FALSE(r.ReadPicture(pixels));
        }
        EXPECT_TRUE(r.Frame(kStep));
        EXPECT_TRUE(r.IsReady());
        EXPECT_EQ(seams.DevicesMade(), devicesBefore + 1) << "the device was not rebuilt";
        const std::string text = log.Text();
        EXPECT_NE(text.find(FormatLogText(LOG_ERROR_HRESULT, 0x887A0005UL, map.what) + "\r\n"), std::string::npos) << text;
        EXPECT_TRUE(LoggedWith(text, LOG_DEVICE_LOST, {"Map", "DXGI_ERROR_DEVICE_REMOVED"})) << text;
        EXPECT_TRUE(LoggedWith(text, LOG_DEVICE_REBUILT, {"DXGI_ERROR_DEVICE_REMOVED"})) << text;
        g_testSeconds += 25.0;
    }
    EXPECT_TRUE(r.Frame(kStep));
    EXPECT_FALSE(Pixels(r).empty());
    r.Shutdown();
}

// A rain that needs more records than the instance buffer starts with (density 1, the smallest
// glyphs, 21:9): the rebuilt device's buffer is grown to the rain's bound again, so the frames after
// the loss draw every glyph the steady twin draws.
TEST(DeviceLoss, RebuildGrowsTheInstanceBufferForALargeRain)
{
    Settings s;
    s.density = 1.0;
    s.glyphSize = 0.0;
    s.bloom = 0;
    TestRenderSeams seams;
    g_testSeconds = 0.0;
    seams.UseRebuildClock(TestClock);
    Renderer lost, steady;
    ASSERT_TRUE(lost.InitHeadless(252, 108, s, kSeed));
    ASSERT_TRUE(steady.InitHeadless(252, 108, s, kSeed));
    const int32_t bound = lost.Statistics().glyphBound;
    ASSERT_GT(bound, kMinInstanceCapacity);
    ASSERT_EQ(lost.Statistics().glyphCapacity, bound);
    StepRain(lost, 60 * 40, kStep);
    StepRain(steady, 60 * 40, kStep);
    DrawBoth(lost, steady, 1);
    ASSERT_GT(steady.Statistics().glyphs, kMinInstanceCapacity) << "too small a rain to show the fault";

    const int devicesBefore = seams.DevicesMade();
    LogTail log;
    seams.FailNextMap(MappedResource::Uniforms, DXGI_ERROR_DEVICE_RESET);
    DrawBoth(lost, steady, 1);
    ExpectRebuiltWithTheSameRain(lost, steady, seams, devicesBefore, log.Text(), kLosses[1]);
    DrawBoth(lost, steady, 1);
    EXPECT_EQ(lost.Statistics().glyphCapacity, bound);
    EXPECT_EQ(lost.Statistics().glyphs, steady.Statistics().glyphs) << "glyphs lost with the old buffer";
    lost.Shutdown();
    steady.Shutdown();
}
