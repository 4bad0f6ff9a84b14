// screenshot.h - the headless screenshot run.
#pragma once

#include <cstdint>

#include "core/settings.h"

// Renders `frames` frames of 1/60 s at width x height off screen and writes the last one to
// `path`; black when those frames reach settings.blankAfterMinutes. Returns the exit code: 0
// written, 1 failed.
int RunScreenshot(const Settings& settings, const wchar_t* path, int32_t frames, int32_t width,
                  int32_t height);
