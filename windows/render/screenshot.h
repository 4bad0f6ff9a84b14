// screenshot.h - the headless screenshot run and the PNG writer.
#pragma once

#include <cstdint>

#include "core/settings.h"

// Renders `frames` frames of 1/60 s at width x height off screen and writes the last one to
// `path`. Returns the exit code: 0 written, 1 failed.
int RunScreenshot(const Settings& settings, const wchar_t* path, int32_t frames, int32_t width,
                  int32_t height);

// Encodes a top-down BGRA buffer (rows `stride` bytes apart) as a PNG file through WIC.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* pixels,
              uint32_t stride);
