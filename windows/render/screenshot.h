// screenshot.h - the headless screenshot run and the PNG writer.
#pragma once

#include <cstdint>

#include "core/settings.h"

// Renders g_screenshotFrames frames of 1/60 s at g_screenshotWidth x g_screenshotHeight off
// screen and writes the last one to g_screenshotPath. Returns the exit code: 0 written, 1 failed.
int RunScreenshot(const Settings& settings);

// Encodes a top-down BGRA buffer (rows `stride` bytes apart) as a PNG file through WIC.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* pixels,
              uint32_t stride);
