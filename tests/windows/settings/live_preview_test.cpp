// live_preview_test.cpp - the settings dialog's live preview (windows/settings/live_preview.cpp) in
// the running dialog: laid over its placeholder, paced by the frame rate shown, idle while the
// dialog is minimised, following the displays, rebuilding its atlas for another glyph set, and the
// dialog without it when its renderer cannot start. The dialog runs as config_dialog_fixture.h
// drives it; these tests need the preview's renderer, which the DXVK bench cannot give a child
// window (all but the last run on the wined3d bench only).
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "config_dialog_fixture.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "resources/resource.h"
#include "settings/live_preview.h"
#include "settings/settings_store.h"
#include "settings_match.h"

namespace {

using DialogLivePreview = ConfigDialogFixture;

TEST_F(DialogLivePreview, LiesExactlyOverThePlaceholder)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        ASSERT_NE(PreviewWindow(dialog), nullptr);
        EXPECT_TRUE(PreviewRenderer(dialog)->IsReady());
        EXPECT_EQ(GetParent(PreviewWindow(dialog)), dialog);
        EXPECT_NE(GetWindowLongW(PreviewWindow(dialog), GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_EQ(ClassOf(PreviewWindow(dialog)), L"GFConfigPreview");
        const RECT expected = ChildRect(dialog, Control(dialog, IDC_PREVIEW));
        EXPECT_TRUE(SameRect(ChildRect(dialog, PreviewWindow(dialog)), expected));
        EXPECT_EQ(GetWindowLongW(Control(dialog, IDC_PREVIEW), GWL_STYLE) & WS_VISIBLE, 0);
        // After every control of the template, whose order is the tab order.
        EXPECT_EQ(GetWindow(GetWindow(dialog, GW_CHILD), GW_HWNDLAST), PreviewWindow(dialog));
        EXPECT_EQ(PreviewRenderer(dialog)->Width(), static_cast<uint32_t>(expected.right - expected.left));
        EXPECT_EQ(PreviewRenderer(dialog)->Height(), static_cast<uint32_t>(expected.bottom - expected.top));
    });
}

// A minimised dialog's preview draws nothing on its timer; restored, it goes on at once.
TEST_F(DialogLivePreview, SkipsItsFramesWhileTheDialogIsMinimised)
{
    Settings settings;
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        auto tick = [dialog] { SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0); };
        tick();
        const uint64_t shown = PreviewRenderer(dialog)->FramesDrawn();
        ASSERT_GE(shown, 1u);
        ShowWindow(dialog, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(dialog));
        for (int i = 0; i < 3; ++i)
            tick();
        EXPECT_EQ(PreviewRenderer(dialog)->FramesDrawn(), shown);
        ShowWindow(dialog, SW_RESTORE);
        tick();
        EXPECT_EQ(PreviewRenderer(dialog)->FramesDrawn(), shown + 1);
    });
}

// The preview runs at the frame rate the dialog shows, from the record's on: the timer's period and
// the rain's step per tick follow the list, and the display's refresh rate previews as 60.
TEST_F(DialogLivePreview, PacesItselfByTheFrameRateShown)
{
    struct Step {
        const char* what;
        std::function<void(HWND)> act;
        UINT periodMs;
        float frameStep;
    };
    const Step steps[] = {
        {"30 frames a second, as stored", [](HWND) {}, 33, 1.0f / 30.0f},
        {"up to 60", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_HOME); }, 16, 1.0f / 60.0f},
        {"30 again", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_END); }, 33, 1.0f / 30.0f},
        {"the display's refresh rate", [](HWND d) { KeyOn(d, IDC_FRAME_RATE, VK_UP); }, 16, 1.0f / 60.0f},
        {"30, then Reset to Defaults",
         [](HWND d) {
             KeyOn(d, IDC_FRAME_RATE, VK_END);
             Click(d, IDC_RESET);
         },
         16, 1.0f / 60.0f},
    };
    Settings settings = StoredSettings();
    RunDialog(settings, Close::CancelButton, [&steps](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.act(dialog);
            EXPECT_EQ(LivePreviewOf(dialog).pace.timerPeriodMs, step.periodMs);
            const float before = PreviewRenderer(dialog)->Statistics().cameraSeconds;
            SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0);
            EXPECT_NEAR(PreviewRenderer(dialog)->Statistics().cameraSeconds - before, step.frameStep, 1e-6);
        }
    });
}

// The preview decides between HDR and 8-bit again once the dialog has been moved or the displays
// changed, not at every step of a drag. The monitors' HDR state is the test's, as the bench has none.
TEST_F(DialogLivePreview, DecidesItsOutputAgainAfterAMoveOrADisplayChange)
{
    struct Step {
        const char* what;
        int monitorsHdr;
        UINT message;
        DXGI_FORMAT format;
    };
    const Step steps[] = {
        {"HDR reported, nothing said yet", 1, WM_NULL, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"a drag ended", 1, WM_EXITSIZEMOVE, DXGI_FORMAT_R16G16B16A16_FLOAT},
        {"HDR switched off", 0, WM_DISPLAYCHANGE, DXGI_FORMAT_B8G8R8A8_UNORM},
    };
    Settings settings; // HDR highlights on
    TestRenderSeams seams;
    RunDialog(settings, Close::CancelButton, [&steps, &seams](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            seams.SetMonitorsHdr(step.monitorsHdr);
            SendMessageW(dialog, step.message, 0, 0);
            SendMessageW(dialog, WM_TIMER, kLivePreviewTimerId, 0);
            EXPECT_EQ(seams.ChainOf(PreviewWindow(dialog)).Format, step.format);
            EXPECT_TRUE(PreviewRenderer(dialog)->IsReady());
        }
    });
}

TEST_F(DialogLivePreview, AnotherGlyphSetRebuildsTheAtlasAtOnce)
{
    Settings settings; // Matrix
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        EXPECT_EQ(PreviewRenderer(dialog)->Atlas().encoding, 0);
        const int glyphsBefore = PreviewRenderer(dialog)->Atlas().glyphCount;
        KeyOn(dialog, IDC_ENCODING, VK_DOWN); // Binary
        EXPECT_EQ(PreviewRenderer(dialog)->Atlas().encoding, 1);
        EXPECT_NE(PreviewRenderer(dialog)->Atlas().glyphCount, glyphsBefore);
    });
}

// The rain's visible glyphs as the next frame would draw them.
int32_t VisibleGlyphs(HWND dialog)
{
    std::vector<GFGlyphInstance> records(static_cast<std::size_t>(PreviewRenderer(dialog)->RainRecordBound()));
    return PreviewRenderer(dialog)->FillRainRecords(records.data(), static_cast<int32_t>(records.size()));
}

// A change that starts every stream again above the picture finds the rain already fallen in: the
// very next frame has as many glyphs as a rain that has been falling (a fresh one has few).
TEST_F(DialogLivePreview, RainIsAlreadyFallingAfterAChangeThatStartsItAgain)
{
    Settings settings;
    settings.speed = 0.5; // falls in within the preview's advance
    RunDialog(settings, Close::CancelButton, [](HWND dialog) {
        ASSERT_NE(PreviewRenderer(dialog), nullptr);
        const struct {
            const char* what;
            int id;
        } changes[] = {{"density", IDC_DENSITY}, {"glyph size", IDC_GLYPH_SIZE}};
        for (const auto& change : changes) {
            SCOPED_TRACE(change.what);
            PreviewRenderer(dialog)->AdvanceRain(kLivePreviewFallInSeconds);
            const int32_t fallen = VisibleGlyphs(dialog);
            const int32_t boundBefore = PreviewRenderer(dialog)->RainRecordBound();
            KeyOn(dialog, change.id, VK_NEXT);
            ASSERT_NE(PreviewRenderer(dialog)->RainRecordBound(), boundBefore) << "the rain was started again";
            EXPECT_GT(VisibleGlyphs(dialog), fallen / 2) << "had " << fallen;
        }
    });
}

TEST_F(DialogLivePreview, DialogWorksWithoutItWhenItsRendererCannotStart)
{
    WithoutPreview();
    Settings settings = StoredSettings();
    EXPECT_TRUE(RunDialog(settings, Close::SaveButton, [](HWND dialog) {
        EXPECT_EQ(PreviewRenderer(dialog), nullptr);
        EXPECT_EQ(PreviewWindow(dialog), nullptr);
        EXPECT_FALSE(IsWindowVisible(Control(dialog, IDC_PREVIEW))) << "the area stays empty";
        Click(dialog, IDC_BLOOM);
        EXPECT_FALSE(IsWindowEnabled(Control(dialog, IDC_BLOOM_INTENSITY)));
        KeyOn(dialog, IDC_DENSITY, VK_END);
        KeyOn(dialog, IDC_ENCODING, VK_HOME);
        Click(dialog, IDC_FOG);
        KeyOn(dialog, IDC_GLYPH_SIZE, VK_HOME);
        KeyOn(dialog, IDC_FRAME_RATE, VK_UP);
        Click(dialog, IDC_POWER_SAVER);
    }));
    Settings expected = StoredSettings();
    expected.speed = 0.421;
    expected.waves = 1;
    expected.bloom = 0;
    expected.density = 1.0;
    expected.encoding = 0;
    expected.fog = 1;
    expected.glyphSize = 0.0;
    expected.frameRate = GF_FRAME_RATE_DISPLAY;
    expected.powerSaverOnBattery = 1;
    EXPECT_SETTINGS(settings, expected);
    EXPECT_SETTINGS(LoadSettings(), expected) << "the next run reads them";
}

} // namespace
