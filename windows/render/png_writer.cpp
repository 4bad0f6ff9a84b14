// png_writer.cpp - a BGRA picture written as PNG through WIC (see png_writer.h).
#include "png_writer.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "log/log.h"

using Microsoft::WRL::ComPtr;

// The pixels go in as they stand: BGRA, top row first, alpha included, no conversion.
bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t stride)
{
    // Declared in creation order, so they are released property bag first, factory last.
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> props;

    CHECK_HR_AS(LOG_SCREENSHOT_WIC_FACTORY,
                CoCreateInstance(CLSID_WICImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
    CHECK_HR_AS(LOG_SCREENSHOT_CREATE_STREAM, factory->CreateStream(&stream));
    CHECK_HR_AS(LOG_SCREENSHOT_OPEN_FILE, stream->InitializeFromFilename(path, GENERIC_WRITE));
    CHECK_HR_AS(LOG_SCREENSHOT_CREATE_ENCODER, factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder));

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
    CHECK_HR_AS(LOG_SCREENSHOT_WRITE_PIXELS, frame->WritePixels(height, stride, height * stride, const_cast<BYTE*>(pixels)));
    CHECK_HR(frame->Commit());
    CHECK_HR(encoder->Commit());
    return true;
}
