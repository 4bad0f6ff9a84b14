// rain_fill_test.cpp - the running rain fills every picture under Direct3D 11: every vertical strip
// of small headless pictures from 9:16 to 48:9 and at the smallest and largest glyph sizes holds
// lit pixels in the two minutes after the warm-up; with the default settings (fog on) the outer strips
// of wide pictures are not lost in the fog; and a window resized across aspects grows the instance buffer
// only as far as the rain needs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "com_environment.h"
#include "log_file.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "test_window.h"

namespace {

const float kStep = 1.0f / 60.0f;
constexpr int kStrips = 24;

// The brightest channel of every pixel, summed and counted above `lit` per vertical strip.
struct Strips {
    double sum[kStrips] = {};
    int lit[kStrips] = {};
};

Strips MeasureStrips(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height, int lit)
{
    Strips strips;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
            const int value = std::max(p[0], std::max(p[1], p[2]));
            const int strip = static_cast<int>(x * kStrips / width);
            strips.sum[strip] += value;
            strips.lit[strip] += value > lit;
        }
    return strips;
}

// The rain after 40 s (it has filled the box at the default speed), then `pictures` pictures 10 s
// apart, each pixel the brightest it was in any of them: where rain fell in that time. A stream
// keeps its place until it has fallen through, so the time lets new streams take new places.
std::vector<uint8_t> BrightestOverTime(Renderer& r, int pictures)
{
    StepRain(r, 60 * 40, kStep);
    std::vector<uint8_t> brightest;
    for (int n = 0; n < pictures; ++n) {
        StepRain(r, 60 * 10, kStep);
        EXPECT_TRUE(r.Frame(kStep));
        const std::vector<uint8_t> pixels = Pixels(r);
        brightest.resize(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            brightest[i] = std::max(brightest[i], pixels[i]);
    }
    return brightest;
}

} // namespace

// Solid glyphs (untextured, no bloom) with fog on, so a lit pixel is a glyph. At the ends of a
// picture only the front of the box is in view, so there the rain is sparse by nature, the more so
// with big glyphs (fewer streams): over two minutes every strip must have been lit on 1% of
// its pixels. A box too narrow for the picture leaves its outer strips black for good. The glyph
// sizes are applied live, as the dialog's slider does.
TEST(RainFill, EveryStripOfEveryPictureHoldsRain)
{
    const struct {
        uint32_t width, height;
        double glyphSizes[2];
    } pictures[] = {
        {576, 108, {0.5, 0.5}},  // 48:9, three 1080p monitors
        {384, 108, {0.5, 0.5}},  // 32:9
        {108, 192, {0.5, 0.5}},  // 9:16
        {384, 216, {0.0, 1.0}},  // 16:9, half and double glyphs
        {576, 108, {0.0, 1.0}},
    };
    for (const auto& picture : pictures) {
        Settings s;
        s.textured = 0;
        s.bloom = 0;
        Renderer r;
        ASSERT_TRUE(r.InitHeadless(picture.width, picture.height, s, 0));
        for (double glyphSize : picture.glyphSizes) {
            s.glyphSize = glyphSize;
            r.ApplySettings(s);
            const std::vector<uint8_t> pixels = BrightestOverTime(r, 12);
            ASSERT_EQ(pixels.size(), size_t(picture.width) * picture.height * 4);
            const Strips strips = MeasureStrips(pixels, picture.width, picture.height, 24);
            const int stripPixels = static_cast<int>(picture.width / kStrips * picture.height);
            for (int n = 0; n < kStrips; ++n)
                EXPECT_GT(strips.lit[n], stripPixels / 100)
                    << picture.width << "x" << picture.height << " glyph size " << glyphSize << ": strip " << n
                    << " of " << kStrips << " is empty";
        }
        r.Shutdown();
    }
}

// With the default settings the fog reckons by distance from the eye; a wide picture's edges look
// through the rain from much farther away, so there it reckons by view depth instead. The mean
// brightness of the outermost strip on each side, summed over single pictures 10 s apart, against
// the middle's: by distance alone 0.17 and 0.21 at 32:9, 0.02 and 0.03 at 48:9; by depth 0.38 and
// 0.45, 0.25 and 0.38. Today's 16:9 picture, given for comparison, shows 0.28 and 0.36 (only the
// front of the box reaches its ends); the wide pictures must not fall far below that.
TEST(RainFill, OuterStripsOfWidePicturesAreNotLostInTheFog)
{
    const struct {
        uint32_t width, height;
        bool checked;
    } pictures[] = {{768, 216, true}, {1152, 216, true}, {384, 216, false}};
    for (const auto& picture : pictures) {
        Renderer r;
        ASSERT_TRUE(r.InitHeadless(picture.width, picture.height, Settings(), 0));
        StepRain(r, 60 * 40, kStep);
        Strips strips;
        for (int n = 0; n < 8; ++n) {
            StepRain(r, 60 * 10, kStep);
            ASSERT_TRUE(r.Frame(kStep));
            const std::vector<uint8_t> pixels = Pixels(r);
            ASSERT_EQ(pixels.size(), size_t(picture.width) * picture.height * 4);
            const Strips one = MeasureStrips(pixels, picture.width, picture.height, 24);
            for (int k = 0; k < kStrips; ++k)
                strips.sum[k] += one.sum[k];
        }
        r.Shutdown();
        const double centre = (strips.sum[kStrips / 2 - 1] + strips.sum[kStrips / 2]) / 2;
        const double left = strips.sum[0] / centre, right = strips.sum[kStrips - 1] / centre;
        printf("%ux%u: outer strips at %.2f (left) and %.2f (right) of the centre's brightness\n", picture.width,
               picture.height, left, right);
        if (picture.checked) {
            EXPECT_GT(left, 0.2) << picture.width << "x" << picture.height;
            EXPECT_GT(right, 0.2) << picture.width << "x" << picture.height;
        }
    }
}

// Density 1 at 64:9 can need more than the 65,536 records the buffer starts with: a resize there
// grows it to the rain's bound; narrower again it keeps its size, and dragging the window across
// every aspect twice grows nothing the second time. Glyph size 0 there grows it again, live, and
// its frames draw more than 65,536 glyphs.
TEST(RainFill, ResizingAcrossAspectsGrowsTheInstanceBufferOnlyAsNeeded)
{
    HWND window = MakeTestWindow(320, 180);
    ASSERT_NE(window, nullptr);
    {
        Settings s;
        s.density = 1.0;
        s.bloom = 0;
        LogTail log;
        Renderer r;
        ASSERT_TRUE(r.InitForWindow(window, s, 0));
        EXPECT_EQ(r.Statistics().glyphCapacity, 65536);
        EXPECT_EQ(r.Statistics().glyphBound, 900 * 38);

        r.Resize(1280, 180); // 64:9
        ASSERT_TRUE(r.IsReady());
        EXPECT_EQ(r.Statistics().glyphBound, 3600 * 38);
        EXPECT_EQ(r.Statistics().glyphCapacity, 3600 * 38);
        EXPECT_NE(log.Text().find(FormatLogText(LOG_RENDERER_INSTANCE_BUFFER, 136800)), std::string::npos) << log.Text();

        r.Resize(320, 180);
        EXPECT_EQ(r.Statistics().glyphBound, 900 * 38);
        EXPECT_EQ(r.Statistics().glyphCapacity, 3600 * 38);
        for (int sweep = 0; sweep < 2; ++sweep) {
            const std::string before = log.Text();
            for (uint32_t width = 100; width <= 1400; width += 61) {
                r.Resize(width, 180);
                ASSERT_TRUE(r.IsReady()) << width;
                ASSERT_TRUE(r.Frame(kStep)) << width;
            }
            EXPECT_EQ(r.Statistics().glyphCapacity, 3600 * 38);
            for (const char* grown : {LOG_RENDERER_INSTANCE_BUFFER, LOG_RENDERER_INSTANCE_BUFFER_FAILED})
                EXPECT_EQ(log.Text().find(LogLineStart(grown), before.size()), std::string::npos) << log.Text();
        }
        // Glyph size 0 at that breadth needs still more, live, and draws more than the first buffer held.
        s.glyphSize = 0.0;
        r.ApplySettings(s);
        EXPECT_EQ(r.Statistics().glyphCapacity, 14400 * 38);
        EXPECT_EQ(r.Statistics().glyphBound, 14400 * 38);
        StepRain(r, 60 * 40, kStep);
        ASSERT_TRUE(r.Frame(kStep));
        EXPECT_GT(r.Statistics().glyphs, 65536);
        r.Shutdown();
    }
    DestroyWindow(window);
}
