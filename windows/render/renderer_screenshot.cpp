// renderer_screenshot.cpp - Renderer::SaveScreenshot: the headless picture read back from the GPU
// and written as PNG.
#include "renderer.h"

#include <vector>

#include "gpu_readback.h"
#include "log/log.h"
#include "png_writer.h"

bool Renderer::SaveScreenshot(const wchar_t* path)
{
    if (!finalTex_ || !stagingTex_) {
        Log("SaveScreenshot: not headless");
        return false;
    }

    std::vector<uint8_t> pixels;
    if (!ReadBackTexture(ctx_.Get(), finalTex_.Get(), 0, stagingTex_.Get(), 4, pixels))
        return false;
    return WritePng(path, width_, height_, pixels.data(), width_ * 4);
}
