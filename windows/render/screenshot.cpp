// screenshot.cpp - the headless screenshot run: one off-screen Renderer, a fixed number of frames
// of 1/60 s, then the last picture read back from the GPU and written as PNG through WIC.
//
// Real time plays no part: after n frames the picture shows the rain n/60 s after its start, on
// any machine, so the same command gives the same file.
#include "screenshot.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <vector>

#include "gpu_readback.h"
#include "log/log.h"
#include "renderer.h"

using Microsoft::WRL::ComPtr;

int RunScreenshot(const Settings& settings, const wchar_t* path, int32_t frames, int32_t width,
                  int32_t height)
{
    // The float nearest to 1/60 (bits 0x3C888889): the frame-rate text then reads 60.
    const float step = 1.0f / 60.0f;
    // The core's default seed: the same command keeps giving the same picture, byte for byte.
    const uint64_t kScreenshotSeed = 0;

    bool saved = false;
    {
        Renderer renderer;
        if (renderer.InitHeadless(static_cast<uint32_t>(width), static_cast<uint32_t>(height), settings,
                                  kScreenshotSeed)) {
            for (int32_t i = 0; i < frames; ++i)
                renderer.Frame(step);
            saved = renderer.SaveScreenshot(path);
        }
        renderer.Shutdown();
    }
    Log("screenshot %s", saved ? "OK" : "FAILED");
    return saved ? 0 : 1;
}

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

// The pixels go in as they stand: BGRA, top row first, alpha included, no conversion.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t stride)
{
    // Declared in creation order, so they are released property bag first, factory last.
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> props;

    CHECK_HR_AS("WIC factory", CoCreateInstance(CLSID_WICImagingFactory2, nullptr,
                                                CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
    CHECK_HR_AS("CreateStream", factory->CreateStream(&stream));
    CHECK_HR_AS("InitializeFromFilename", stream->InitializeFromFilename(path, GENERIC_WRITE));
    CHECK_HR_AS("CreateEncoder", factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder));

    // The steps below fail only on a broken WIC or a full disk; a missing frame or a failed commit
    // must still not be reported as a written file.
    CHECK_HR(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
    CHECK_HR(encoder->CreateNewFrame(&frame, &props));
    if (!frame) {
        LogHr("encoder->CreateNewFrame(&frame, &props)", E_POINTER);
        return false;
    }
    // The property bag goes back unchanged: the PNG takes its default options.
    CHECK_HR(frame->Initialize(props.Get()));
    CHECK_HR(frame->SetSize(width, height));
    // WIC may answer with the format it will really write; BGRA is native to the PNG encoder.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    CHECK_HR(frame->SetPixelFormat(&format));
    CHECK_HR_AS("WritePixels", frame->WritePixels(height, stride, height * stride, const_cast<BYTE*>(pixels)));
    CHECK_HR(frame->Commit());
    CHECK_HR(encoder->Commit());
    return true;
}
