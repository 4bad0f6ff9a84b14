// log_lines.h - every line the program writes to its log, each a named constant.
//
// A line is a macro LOG_<AREA>_<WHAT> that expands to its printf format as a string literal, so
// that gcc checks the arguments of every Log(LOG_..., ...) call against it. Its text starts with
// its area's one lower-case prefix, "area: what happened", and the areas below are grouped in the
// order the program meets them. A line that code builds as a string (a list of arguments, the
// counts of a custom glyph set) is formatted from its constant with FormatLogText
// (log_format.h), and the words it chooses between are constants here too. LogHr's labels that
// tests look for live here as well; CHECK_HR writes the failing call's own text instead.
//
// To add a line: define it in its area's group (a new area gets a group and a prefix of its own),
// then call Log(LOG_...). Users, the guides and the tests rely on these texts: the C++ tests
// match a line through its constant (its text up to the first conversion, or the whole line
// formatted with the test's values), and the Python tests read this file with gfbench.log_line;
// neither ever keeps a copy of the text. So each constant is one #define of string literals only,
// nothing else.
#pragma once

// log: a failed call (LogHr, CHECK_HR, SUCCEEDED_OR_LOG)
// The call's code, then what failed: the call's own text or one of the labels of its area below.
#define LOG_ERROR_HRESULT "ERROR hr=0x%08lX  <- %s"

// log: the log file itself. This line goes to the debugger output only, once a run: the file's
// path, then what it is (one of the kinds below).
#define LOG_LOG_FILE_REFUSED "log: %s is %s: not written through, this run logs to the debugger only"
#define LOG_LOG_FILE_REPARSE_POINT "a reparse point (a symbolic link or a junction)"
#define LOG_LOG_FILE_HARD_LINK "a file with more than one name (a hard link)"
#define LOG_LOG_FILE_UNKNOWN_KIND "a file whose kind cannot be read"

// system: loading system libraries from System32
#define LOG_SYSTEM_CANNOT_LOAD "system: cannot load %ls (error %lu)"
#define LOG_SYSTEM_NO_EXPORT "system: %ls has no %s (error %lu)"
#define LOG_SYSTEM_DEFAULT_DLL_DIRECTORIES_FAILED "system: SetDefaultDllDirectories failed (error %lu)"
#define LOG_SYSTEM_DLL_DIRECTORY_FAILED "system: SetDllDirectoryW failed (error %lu)"

// command line: arguments the scan did not use
// The ignored arguments, each quoted, separated by blanks; then the switch of the mode that runs.
#define LOG_COMMAND_LINE_IGNORED "command line: ignored %s; running %s"

// shell: running a mode
#define LOG_SHELL_INIT_FAILED "shell: window/renderer init failed (mode=%d)"
// The saver's windows turn black and drawing stops (Settings::blankAfterMinutes).
#define LOG_SHELL_DARK "shell: dark after %d minutes, drawing stops"
// The /p preview's host: the handle given, then why it cannot host the preview (one of the kinds
// below); then the run fails to start (LOG_SHELL_INIT_FAILED).
#define LOG_SHELL_HOST_REFUSED "shell: preview host 0x%llx is %s: refused"
#define LOG_SHELL_HOST_NOT_A_WINDOW "not a window"
#define LOG_SHELL_HOST_DESKTOP "the desktop window"
#define LOG_SHELL_HOST_SHELL "the shell's window"
#define LOG_SHELL_HOST_GONE "shell: preview host 0x%llx is gone, the preview ends"
#define LOG_SHELL_HOST_WATCH_FAILED "shell: SetTimer for the preview host's watch failed, GetLastError=%lu"

// monitors: which windows the saver makes, and over which monitors
#define LOG_MONITORS_SPAN_TOO_LARGE                                                                  \
    "monitors: the rectangle of all monitors is larger than %d pixels on a side — each monitor gets " \
    "its own rain"
#define LOG_MONITORS_ONE_RAIN_ACROSS "monitors: one rain across %zu monitors, %dx%d at (%d,%d), aspect %.4f"
#define LOG_MONITORS_PLAN "monitors: %zu monitors, choice %d: %zu with rain, %zu black"
#define LOG_MONITORS_CHANGED "monitors: changed: %u now"

// frame timer: the wait between frames
#define LOG_FRAME_TIMER_PLAIN "frame timer: no high-resolution timer (GetLastError=%lu), using a plain one"
#define LOG_FRAME_TIMER_FAILED "frame timer: CreateWaitableTimerExW failed, GetLastError=%lu; waiting on messages"

// pacing: each window's cadence on its monitor
#define LOG_PACING_WINDOW "pacing: window %zu on a %.3f Hz monitor, %u refresh%s a frame (%.2f frames a second), sync interval %u"

// power: the power source and the power saver
#define LOG_POWER_NOTIFICATION_FAILED "power: RegisterPowerSettingNotification(%s) failed, GetLastError=%lu"
#define LOG_POWER_ON_MAINS "power: on mains"
// Away from mains (LOG_POWER_ON_BATTERY or LOG_POWER_BATTERY_SAVER_ON), with the power saver on or off.
#define LOG_POWER_SAVING "power: %s, at most 30 frames a second"
#define LOG_POWER_SAVER_OFF "power: %s, the power saver is off"
#define LOG_POWER_ON_BATTERY "on battery"
#define LOG_POWER_BATTERY_SAVER_ON "battery saver on"

// display: the display switched off and on
#define LOG_DISPLAY_NOTIFICATION_FAILED "display: RegisterPowerSettingNotification failed, GetLastError=%lu"
#define LOG_DISPLAY_OFF "display: off, drawing stops"
#define LOG_DISPLAY_ON "display: on (state %lu), drawing resumes"

// session: locked, disconnected and back
#define LOG_SESSION_NOTIFICATION_FAILED "session: WTSRegisterSessionNotification failed, GetLastError=%lu"
#define LOG_SESSION_LOCKED "session: locked"
#define LOG_SESSION_LOCKED_DRAWING_STOPS "session: locked, drawing stops"
#define LOG_SESSION_UNLOCKED "session: unlocked"
// The session's kind: LOG_SESSION_CONSOLE or LOG_SESSION_REMOTE.
#define LOG_SESSION_DISCONNECTED "session: %s disconnected"
#define LOG_SESSION_DISCONNECTED_DRAWING_STOPS "session: %s disconnected, drawing stops"
#define LOG_SESSION_CONNECTED "session: %s connected"
#define LOG_SESSION_CONSOLE "console"
#define LOG_SESSION_REMOTE "remote"
#define LOG_SESSION_DRAWING_RESUMES "session: drawing resumes"

// settings: the stored settings, read and saved
// The key's path, the error and LOG_SETTINGS_KEY_BROKEN_LINK or nothing.
#define LOG_SETTINGS_KEY_UNREADABLE "settings: key HKCU\\%s cannot be read (error %ld%s), using the defaults"
#define LOG_SETTINGS_KEY_BROKEN_LINK ", a link to a missing key"
#define LOG_SETTINGS_KEY_NOT_SAVED "settings: not saved, RegCreateKeyExW failed (error %ld)"
#define LOG_SETTINGS_VALUE_NOT_SAVED "settings: '%ls' not saved, RegSetValueExW failed (error %ld)"
// A value that is not taken as stored: its name, then its key (HKCU\... or HKLM\...). The layer
// below stands: a user's policy under the machine's, the user's own value under a policy, the
// default under the user's value.
#define LOG_SETTINGS_VALUE_UNREADABLE "settings: '%s' in %s cannot be read (error %ld): ignored"
// The registry type (its REG_ name, or LOG_SETTINGS_UNNAMED_TYPE), its size, and what the field
// takes: LOG_SETTINGS_EXPECT_DOUBLE, LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT or LOG_SETTINGS_EXPECT_DWORD.
#define LOG_SETTINGS_NUMBER_WRONG_TYPE "settings: '%s' in %s is %s of %u bytes, not %s: ignored"
#define LOG_SETTINGS_EXPECT_DOUBLE "an 8-byte REG_BINARY"
#define LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT "an 8-byte REG_BINARY or a REG_DWORD percentage"
#define LOG_SETTINGS_EXPECT_DWORD "a 4-byte REG_DWORD"
#define LOG_SETTINGS_NOT_A_NUMBER "settings: '%s' in %s is not a number: ignored"
#define LOG_SETTINGS_TEXT_TOO_LARGE "settings: '%s' in %s is %u bytes long, more than the %u read: ignored"
#define LOG_SETTINGS_TEXT_GROWING "settings: '%s' in %s kept growing while it was read: ignored"
#define LOG_SETTINGS_TEXT_WRONG_TYPE "settings: '%s' in %s is %s, not REG_SZ: ignored"
#define LOG_SETTINGS_UNNAMED_TYPE "type %u"
#define LOG_SETTINGS_TEXT_SHORTENED                                                                  \
    "settings: '%s' in %s is %zu UTF-16 units long, more than the %zu allowed: the first %zu are "   \
    "kept, the rest is ignored"

// policy: the organisation's policies over the user's settings, read with them
// The value names a policy sets, separated by ", ", once per run: the machine's, then the user's.
#define LOG_POLICY_SET_BY_MACHINE "policy: %s set by the machine's policy"
#define LOG_POLICY_SET_BY_USER "policy: %s set by the user's policy"
// A policy key (HKLM\... or HKCU\...) that is not read; the layer below stands.
#define LOG_POLICY_KEY_UNREADABLE "policy: key %s cannot be read (error %ld): ignored"
// The key, then the part of its path that is a link.
#define LOG_POLICY_KEY_THROUGH_LINK "policy: key %s goes through a link at %s: ignored"

// config: the settings dialog
#define LOG_CONFIG_SAVE_FAILED "config: Save failed (saved=0, error=%lu), the dialog stays open"
#define LOG_CONFIG_TYPING_TIMER_FAILED "config: SetTimer for the typing pause FAILED, GetLastError=%lu"
#define LOG_CONFIG_COMDLG_UNAVAILABLE "config: comdlg32.dll unavailable, GetLastError=%lu"
#define LOG_CONFIG_NO_CHOOSE_COLOR "config: ChooseColorW not found in comdlg32.dll"
#define LOG_CONFIG_OWNER_NOT_A_WINDOW "config: owner 0x%llx is not a window, shown without one"
#define LOG_CONFIG_DIALOG_FAILED "config: DialogBoxParam FAILED, GetLastError=%lu"
#define LOG_CONFIG_DIALOG_CLOSED "config: dialog closed (result=%lld, saved=%d)"
#define LOG_CONFIG_SAVER_NOT_CHANGED "config: Save could not change the screen saver (error=%lu), the dialog stays open"

// saver choice: the user's screen saver in the registry (HKCU\Control Panel\Desktop)
// The key's path, the value's name, the registry's error and the value's type.
#define LOG_SAVER_CHOICE_UNREADABLE "saver choice: HKCU\\%s '%s' cannot be read (error %ld, type %lu): left as it is"
#define LOG_SAVER_CHOICE_KEY_IS_A_LINK "saver choice: HKCU\\%s is a registry link: left as it is"
// The policy's key path.
#define LOG_SAVER_CHOICE_BY_POLICY "saver choice: set by a policy in HKCU\\%s"
// The file's path.
#define LOG_SAVER_CHOICE_MADE "saver choice: %s is the screen saver now"
#define LOG_SAVER_CHOICE_REMOVED "saver choice: %s is no longer the screen saver, none is"
// The value's name, the function that failed, its error.
#define LOG_SAVER_CHOICE_NOT_WRITTEN "saver choice: '%s' not written, %s failed (error %ld)"
#define LOG_SAVER_CHOICE_NOT_ANNOUNCED "saver choice: SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, %d) failed (error %lu)"

// device: the Direct3D device, its adapter, its loss and rebuild
#define LOG_DEVICE_ADAPTER "device: adapter %ls"
#define LOG_DEVICE_NO_ADAPTER_FOR_MONITOR "device: no adapter shows the window's monitor, using the default adapter"
#define LOG_DEVICE_DEFAULT_ADAPTER "device: using the default adapter"
// The call that found the loss, the code's DXGI name, the device's removed reason.
#define LOG_DEVICE_LOST "device: %s lost it with %s (reason 0x%08lX)"
#define LOG_DEVICE_GIVING_UP "device: lost %d times within %.0f s, giving up"
#define LOG_DEVICE_REBUILD_FAILED "device: rebuild after %s failed"
#define LOG_DEVICE_REBUILT "device: rebuilt after %s (reason 0x%08lX)"
// LogHr's label when the run ends after a loss: the call that found it.
#define LOG_DEVICE_LOST_BY "%s: device lost"

// output: the swap chain's format, HDR or 8-bit, and the SDR white
#define LOG_OUTPUT_HDR_DETECTED "output: HDR display detected -> FP16 scRGB swapchain"
#define LOG_OUTPUT_HDR_ON "output: HDR (FP16 scRGB) on"
#define LOG_OUTPUT_SDR "output: 8-bit SDR"
#define LOG_OUTPUT_SDR_WHITE_UNAVAILABLE "output: SDR white level unavailable, assuming %.0f nits"
#define LOG_OUTPUT_SDR_WHITE "output: SDR white %.0f nits, peak %.0f nits"

// renderer: one renderer's start, its rain and its targets
#define LOG_RENDERER_SIM_CREATE_FAILED "renderer: gf_sim_create failed"
#define LOG_RENDERER_READY "renderer: ready: %ux%u  glyphs=%d (%dx%d)  textured=%d  headless=%d"
#define LOG_RENDERER_SEED "renderer: seed: 0x%016llx"
#define LOG_RENDERER_NO_OVERLAY "renderer: overlay (FPS) unavailable — continuing without it"
#define LOG_RENDERER_INSTANCE_BUFFER "renderer: instance buffer: %d records"
#define LOG_RENDERER_INSTANCE_BUFFER_FAILED                                                          \
    "renderer: instance buffer: %d records unavailable, drawing at most %d"
#define LOG_RENDERER_RESIZE_FAILED "renderer: resize: render-target recreation failed"
// LogHr's labels for a failed Map (resource_map.h), one per mapped resource.
#define LOG_RENDERER_MAP_INSTANCE_BUFFER "Map of the instance buffer"
#define LOG_RENDERER_MAP_UNIFORMS "Map of the uniforms"
#define LOG_RENDERER_MAP_POST_PARAMETERS "Map of the post parameters"
#define LOG_RENDERER_MAP_READ_BACK "Map of the read-back"

// clock: the clock and message block over the rain
#define LOG_CLOCK_NO_TIME "clock: the time cannot be formatted (error %lu), shown without it"
#define LOG_CLOCK_NO_DATE "clock: the date cannot be formatted (error %lu), shown without it"
#define LOG_CLOCK_UNAVAILABLE "clock: the block cannot be drawn, the rain goes on without it"
// LogHr's labels for the block's steps (LOG_CLOCK_WIC_LOCK_FAILED is also a line of its own).
#define LOG_CLOCK_DWRITE_FAILED "clock: DWrite failed"
#define LOG_CLOCK_D2D_FACTORY_FAILED "clock: D2D factory failed"
#define LOG_CLOCK_WIC_FACTORY_FAILED "clock: WIC factory failed"
#define LOG_CLOCK_TEXT_FORMAT_FAILED "clock: text format failed"
#define LOG_CLOCK_TEXT_LAYOUT_FAILED "clock: text layout failed"
#define LOG_CLOCK_WIC_BITMAP_FAILED "clock: WIC bitmap failed"
#define LOG_CLOCK_D2D_TARGET_FAILED "clock: D2D RT failed"
#define LOG_CLOCK_END_DRAW "clock: EndDraw"
#define LOG_CLOCK_WIC_LOCK_FAILED "clock: WIC lock failed"
#define LOG_CLOCK_CREATE_TEXTURE "clock: CreateTexture2D"
#define LOG_CLOCK_CREATE_VIEW "clock: SRV"

// frames: a window's frames when its renderer shuts down
#define LOG_FRAMES "frames: %llu in %.1f s, %u refresh%s each, %llu late"

// atlas: the glyph atlas, its font and its texture
#define LOG_ATLAS_FONT "atlas: using font '%ls'"
#define LOG_ATLAS_NO_FONT "atlas: no usable font"
#define LOG_ATLAS_NO_FALLBACK "atlas: no font fallback, characters the font lacks draw as boxes"
#define LOG_ATLAS_BUILT "atlas: built: %ux%u  %d glyphs  (%dx%d cells)"
#define LOG_ATLAS_BUILD_FAILED "atlas: build failed — falling back to untextured quads"
// LogHr's labels for the atlas's steps (LOG_ATLAS_WIC_LOCK_FAILED is also a line of its own).
#define LOG_ATLAS_WIC_FACTORY_FAILED "atlas: WIC factory failed"
#define LOG_ATLAS_WIC_BITMAP_FAILED "atlas: WIC bitmap failed"
#define LOG_ATLAS_D2D_FACTORY_FAILED "atlas: D2D factory failed"
#define LOG_ATLAS_D2D_TARGET_FAILED "atlas: D2D RT failed"
#define LOG_ATLAS_DWRITE_FAILED "atlas: DWrite failed"
#define LOG_ATLAS_TEXT_LAYOUT_FAILED "atlas: text layout failed"
#define LOG_ATLAS_END_DRAW "atlas: EndDraw"
#define LOG_ATLAS_WIC_LOCK_FAILED "atlas: WIC lock failed"
#define LOG_ATLAS_CREATE_TEXTURE "atlas: CreateTexture2D"
#define LOG_ATLAS_CREATE_VIEW "atlas: SRV"
#define LOG_ATLAS_INK_STAGING "atlas: ink staging texture"
#define LOG_ATLAS_INK_BUFFER "atlas: ink rectangles buffer"
#define LOG_ATLAS_INK_WHOLE_CELLS "atlas: ink rectangles not measured, glyph quads cover whole cells"

// custom glyphs: what cleaning the user's characters dropped
#define LOG_CUSTOM_GLYPHS_NONE_USABLE "custom glyphs: none usable, using the Matrix set"
// The glyphs kept, then each kind of character dropped as "<count> <what>", separated by ", ",
// what being the singular constant below for a count of 1 and the plural one for more.
#define LOG_CUSTOM_GLYPHS_DROPPED "custom glyphs: %d kept, dropped %s"
#define LOG_CUSTOM_GLYPHS_WHITESPACE "whitespace"
#define LOG_CUSTOM_GLYPHS_CONTROL "control character"
#define LOG_CUSTOM_GLYPHS_CONTROLS "control characters"
#define LOG_CUSTOM_GLYPHS_INVISIBLE "invisible character"
#define LOG_CUSTOM_GLYPHS_INVISIBLES "invisible characters"
#define LOG_CUSTOM_GLYPHS_LONE_SURROGATE "lone surrogate"
#define LOG_CUSTOM_GLYPHS_LONE_SURROGATES "lone surrogates"
#define LOG_CUSTOM_GLYPHS_REPEAT "repeat"
#define LOG_CUSTOM_GLYPHS_REPEATS "repeats"
#define LOG_CUSTOM_GLYPHS_BEYOND_LIMIT "beyond the first 256"
// Glyphs that neither the glyph font nor the font fallback can draw, left out of the atlas: how
// many, then each as "U+XXXX", separated by blanks.
#define LOG_CUSTOM_GLYPHS_NO_FONT "custom glyphs: %d have no font: %s"
#define LOG_CUSTOM_GLYPHS_CODE_POINT "U+%04X"

// shader: compiling the shader text
// The entry point, the code, the compiler's message or LOG_SHADER_NO_MESSAGE.
#define LOG_SHADER_COMPILE_FAILED "shader: '%s' compile failed hr=0x%08lX: %s"
#define LOG_SHADER_NO_MESSAGE "(no message)"

// screenshot: the headless screenshot run
#define LOG_SCREENSHOT_NOT_HEADLESS "screenshot: not headless"
#define LOG_SCREENSHOT_SAVED "screenshot: OK"
#define LOG_SCREENSHOT_FAILED "screenshot: FAILED"
// The rain's own time reached Settings::blankAfterMinutes: the picture is black.
#define LOG_SCREENSHOT_DARK "screenshot: dark after %d minutes of rain"
// LogHr's labels for the steps of writing the PNG.
#define LOG_SCREENSHOT_WIC_FACTORY "WIC factory"
#define LOG_SCREENSHOT_CREATE_STREAM "CreateStream"
#define LOG_SCREENSHOT_OPEN_FILE "InitializeFromFilename"
#define LOG_SCREENSHOT_CREATE_ENCODER "CreateEncoder"
#define LOG_SCREENSHOT_WRITE_PIXELS "WritePixels"
