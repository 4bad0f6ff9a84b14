// screenshot.cpp - the headless screenshot run: one off-screen Renderer, a fixed number of frames
// of 1/60 s, then the last picture saved as PNG (Renderer::SaveScreenshot).
//
// Real time plays no part in the rain: after n frames the picture shows the rain n/60 s after its
// start, on any machine, so the same command gives the same file (the clock, when the settings
// show it, shows the time of the run). By the same time the picture goes dark: n/60 s that reach
// Settings::blankAfterMinutes give a black picture, and the frames before it need not be drawn.
#include "screenshot.h"

#include "common/dark_after.h"
#include "log/log.h"
#include "renderer.h"

int RunScreenshot(const Settings& settings, const wchar_t* path, int32_t frames, int32_t width,
                  int32_t height)
{
    // The float nearest to 1/60 (bits 0x3C888889): the frame-rate text then reads 60.
    const float step = 1.0f / 60.0f;
    // The core's default seed: the same command keeps giving the same picture, byte for byte.
    const uint64_t kScreenshotSeed = 0;

    bool saved = false;
    {
        Renderer renderer;
        if (renderer.InitHeadless(static_cast<uint32_t>(width), static_cast<uint32_t>(height), settings,
                                  kScreenshotSeed)) {
            const double rainSeconds = static_cast<double>(frames) * static_cast<double>(step);
            if (IsTimeToGoDark(settings.blankAfterMinutes, rainSeconds)) {
                Log(LOG_SCREENSHOT_DARK, static_cast<int>(settings.blankAfterMinutes));
                renderer.ShowBlack();
            } else {
                for (int32_t i = 0; i < frames; ++i)
                    renderer.Frame(step);
            }
            saved = renderer.SaveScreenshot(path);
        }
        renderer.Shutdown();
    }
    Log(saved ? LOG_SCREENSHOT_SAVED : LOG_SCREENSHOT_FAILED);
    return saved ? 0 : 1;
}
