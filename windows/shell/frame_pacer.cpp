// frame_pacer.cpp - the run's frame rate (see frame_pacer.h).
#include "frame_pacer.h"

#include <algorithm>

#include "log/log.h"
#include "looping_run.h"
#include "render/renderer.h"
#include "shell_seams.h"

namespace {

void LogPowerSource(PowerSource source, bool powerSaverOn)
{
    if (source == PowerSource::Mains) {
        Log(LOG_POWER_ON_MAINS);
        return;
    }
    const char* where = source == PowerSource::Battery ? LOG_POWER_ON_BATTERY : LOG_POWER_BATTERY_SAVER_ON;
    if (powerSaverOn)
        Log(LOG_POWER_SAVING, where);
    else
        Log(LOG_POWER_SAVER_OFF, where);
}

} // namespace

void UpdatePowerSource(LoopingRun& run)
{
    PowerStatusFields status = {};
    const PowerSource source =
        g_shellSeams.readPowerStatus(status) ? PowerSourceOf(status) : PowerSource::Mains;
    if (run.powerStatusRead && source == run.powerSource)
        return;
    run.powerStatusRead = true;
    run.powerSource = source;
    run.pacingChanged = true;
    LogPowerSource(source, run.settings.powerSaverOnBattery != 0);
}

void RetargetPacing(LoopingRun& run)
{
    run.pacingChanged = false;
    const bool saving = PowerWantsSaving(run.powerSource);
    // One loop draws every window, so its deadline follows the fastest window's target; each window
    // presents with its own monitor's interval, and a slower monitor's Present holds the loop back.
    uint32_t shared = 0;
    for (size_t i = 0; i < run.rainWindows.size(); ++i) {
        RainWindow& entry = run.rainWindows[i];
        entry.monitor = MonitorFromWindow(entry.window, MONITOR_DEFAULTTONEAREST);
        const uint32_t refresh = UsableRefreshRate(g_shellSeams.monitorRefreshRate(entry.window));
        const uint32_t target = TargetFrameRate(run.settings, refresh, saving);
        const uint32_t interval = SyncIntervalFor(refresh, target);
        entry.renderer->SetSyncInterval(interval);
        shared = std::max(shared, target);
        Log(LOG_PACING_WINDOW, i + 1, refresh, interval);
    }
    run.targetFps = shared > 0 ? shared : TargetFrameRate(run.settings, 0, saving);
    Log(LOG_PACING_TARGET, run.targetFps);
}

void NoteWindowMoved(LoopingRun& run, HWND window)
{
    for (const RainWindow& entry : run.rainWindows) {
        if (entry.window == window && entry.monitor != MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)) {
            run.pacingChanged = true;
            if (entry.renderer)
                entry.renderer->FollowDisplays(); // the new monitor may differ in HDR
        }
    }
}
