// png_writer.h - writing a picture as a PNG file.
#pragma once

#include <cstdint>

// Encodes a top-down BGRA buffer (rows `stride` bytes apart) as a PNG file through WIC.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* pixels,
              uint32_t stride);
