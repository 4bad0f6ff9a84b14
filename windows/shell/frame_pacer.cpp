// frame_pacer.cpp - the run's frame rate (see frame_pacer.h).
#include "frame_pacer.h"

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

void RetargetPacing(LoopingRun& run, int64_t now)
{
    run.pacingChanged = false;
    const bool saving = PowerWantsSaving(run.powerSource);
    // One loop serves every window, each on its own monitor's cadence and deadlines.
    for (size_t i = 0; i < run.rainWindows.size(); ++i) {
        RainWindow& entry = run.rainWindows[i];
        entry.monitor = MonitorFromWindow(entry.window, MONITOR_DEFAULTTONEAREST);
        const RefreshRate refresh = UsableRefreshRate(g_shellSeams.monitorRefreshRate(entry.window));
        const uint32_t k = RefreshesPerFrame(run.settings, RefreshMilliHz(refresh), saving);
        const Cadence cadence = CadenceOf(refresh, k);
        const Cadence& old = entry.pacing.cadence;
        if (old.frameTicks == 0)
            StartPacing(entry.pacing, cadence, now); // a new window
        else if (old.refreshesPerFrame != cadence.refreshesPerFrame || old.frameTicks != cadence.frameTicks ||
                 old.refreshTicks != cadence.refreshTicks)
            SetCadence(entry.pacing, cadence);
        entry.renderer->SetSyncInterval(cadence.syncInterval);
        Log(LOG_PACING_WINDOW, i + 1, static_cast<double>(refresh.numerator) / refresh.denominator, k,
            k == 1 ? "" : "es", cadence.framesPerSecond, cadence.syncInterval);
    }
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
