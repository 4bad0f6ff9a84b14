// main.cpp - the program's entry: the DLL search restricted to System32, DPI awareness, COM, the
// command line, the settings, and the dispatch to one of the run modes. Its return value is the
// process's exit code.
#include <windows.h>
#include <objbase.h>

#include "command_line.h"
#include "common/system_libraries.h"
#include "looping_mode.h"
#include "render/screenshot.h"
#include "run_mode.h"
#include "settings/config_dialog.h"
#include "settings/settings_store.h"

namespace {

// Per-monitor DPI awareness v2 where the system has it (Windows 10 1703 and later), otherwise the
// old system-wide awareness. user32 is already loaded; it is looked up, not loaded.
void MakeProcessDpiAware()
{
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto setContext = user32 ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                             : nullptr;
    if (!setContext || !setContext(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4))))
        SetProcessDPIAware();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Before anything can load a library on our behalf.
    RestrictDllSearchToSystem32();
    MakeProcessDpiAware();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const CommandLine commandLine = ParseCommandLine();
    SettingsSources sources;
    Settings settings = LoadSettings(&sources);

    switch (commandLine.mode) {
    case RunMode::Screenshot: {
        const ScreenshotParameters& shot = commandLine.screenshot;
        return RunScreenshot(settings, shot.path.c_str(), shot.frames, shot.width, shot.height);
    }
    case RunMode::Config: {
        bool shown = false;
        RunConfigDialog(instance, commandLine.hostWindow, &settings, &shown, sources);
        return shown ? 0 : 1;
    }
    case RunMode::Saver:
    case RunMode::Preview:
    case RunMode::Windowed:
        return RunLoopingMode(instance, commandLine.mode, commandLine.hostWindow, settings);
    }
    return 0;
}
