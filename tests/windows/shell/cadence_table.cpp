// cadence_table.cpp - the cadence table (./dev.sh cadence): the real frame loop and pacing code,
// through the shell's seams, against the modelled display (display_model.h) for a minute of its
// clock per row, the timer waking up to 1 ms late at random and each display's clock drifting up to
// 50 ppm against the CPU's. One row per panel and setting: the panel, the setting, the frames shown
// a second, the refreshes each frame stayed, and the frames shown longer than the cadence's k.
// Exits 1 when any row has a late frame.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>

#include "display_model.h"
#include "shell/looping_run.h"
#include "shell/shell_window.h"
#include "shell_test_support.h"

namespace {

struct Panel {
    const char* name;
    RefreshRate rate;
};
const Panel kPanels[] = {
    {"50 Hz", {50, 1}},        {"59.94 Hz", {60000, 1001}}, {"60 Hz", {60, 1}},   {"75 Hz", {75, 1}},
    {"90 Hz", {90, 1}},        {"100 Hz", {100, 1}},        {"119.88 Hz", {120000, 1001}},
    {"120 Hz", {120, 1}},      {"144 Hz", {144, 1}},        {"165 Hz", {165, 1}}, {"170 Hz", {170, 1}},
    {"180 Hz", {180, 1}},      {"240 Hz", {240, 1}},        {"360 Hz", {360, 1}},
};

struct Setting {
    const char* name;
    int32_t frameRate;
    PowerStatusFields power;
};
const Setting kSettings[] = {
    {"about 60", GF_FRAME_RATE_UP_TO_60, {1, 1, 0}},
    {"30 (saves power)", GF_FRAME_RATE_30, {1, 1, 0}},
    {"display's rate", GF_FRAME_RATE_DISPLAY, {1, 1, 0}},
    {"about 60, on battery", GF_FRAME_RATE_UP_TO_60, {0, 0, 0}},
};

// The refreshes the frames stayed, as "2" or "2 (3: 1 frame)".
std::string Held(const ModelShown& shown)
{
    std::string text = std::to_string(shown.refreshesPerFrame);
    for (const auto& [refreshes, frames] : shown.held) {
        if (refreshes == static_cast<int64_t>(shown.refreshesPerFrame))
            continue;
        text += " (" + std::to_string(refreshes) + ": " + std::to_string(frames) + ")";
    }
    return text;
}

} // namespace

int main()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterWindowClassOnce(instance);
    std::mt19937_64 random(2027);
    std::uniform_real_distribution<double> drift(-50.0, 50.0);
    std::printf("| panel | setting | frames a second | refreshes per frame | late |\n");
    std::printf("|---|---|---|---|---|\n");
    int lateRows = 0;
    for (const Panel& panel : kPanels) {
        for (const Setting& setting : kSettings) {
            Settings settings;
            settings.frameRate = setting.frameRate;
            settings.powerSaverOnBattery = 1;
            LoopingRun run(RunMode::Windowed, instance, settings);
            g_shellSeams.initRenderer = NeverReadyInit;
            const HWND window = CreateShellWindow(run, 0, L"cadence", WS_POPUP, 0, 0, 40, 30, nullptr);
            if (!window || !AttachRenderer(run, window)) {
                std::printf("cannot make a window\n");
                return 2;
            }
            ModelOptions options;
            options.seed = random();
            options.power = setting.power;
            StartDisplayModel(run, {{panel.rate, drift(random)}}, options);
            RunDisplayModel(run);
            g_shellSeams = kRealShellSeams;
            const ModelShown& shown = ModelResults()[0];
            std::printf("| %s | %s | %.2f | %s | %llu |\n", panel.name, setting.name,
                        static_cast<double>(shown.shownInTime) / static_cast<double>(options.seconds), Held(shown).c_str(),
                        static_cast<unsigned long long>(shown.late));
            lateRows += shown.late > 0 ? 1 : 0;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            }
        }
    }
    return lateRows > 0 ? 1 : 0;
}
