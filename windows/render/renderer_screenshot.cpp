// renderer_screenshot.cpp - the headless picture read back from the GPU, and written as PNG.
#include "renderer.h"

#include "log/log.h"
#include "png_writer.h"

bool Renderer::ReadPicture(std::vector<uint8_t>& pixels)
{
    if (!output_.HasPicture()) {
        Log(LOG_SCREENSHOT_NOT_HEADLESS);
        return false;
    }
    return output_.ReadPicture(pixels);
}

bool Renderer::SaveScreenshot(const wchar_t* path)
{
    std::vector<uint8_t> pixels;
    if (!ReadPicture(pixels))
        return false;
    return WritePng(path, Width(), Height(), pixels.data(), Width() * 4);
}
