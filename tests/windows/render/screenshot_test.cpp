// screenshot_test.cpp - WritePng and SaveScreenshot in process: the PNG holds the BGRA bytes as
// they stand (rows read at the given stride, top row first, alpha kept), failures name their step,
// and a renderer drawing into a window refuses to save.
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "log_file.h"
#include "render/renderer.h"
#include "render/png_writer.h"
#include "render/screenshot.h"

using Microsoft::WRL::ComPtr;

namespace {

std::wstring TempFile(const wchar_t* name)
{
    wchar_t dir[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Decodes a PNG with WIC into tightly packed 32-bit BGRA (non-premultiplied), top row first.
bool ReadPng(const std::wstring& path, UINT& width, UINT& height, std::vector<uint8_t>& bgra)
{
    ComPtr<IWICImagingFactory> wic;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&wic))) ||
        FAILED(wic->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                              &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
        FAILED(wic->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom)))
        return false;
    bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    return SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data()));
}

class ScreenshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }
};

TEST_F(ScreenshotTest, PngHoldsThePixelsAsTheyStand)
{
    // Odd sizes, rows padded to a stride larger than width * 4, every pixel different, alpha
    // not 255 and not premultiplied. The padding holds a marker that must not appear.
    const uint32_t width = 7, height = 5, stride = width * 4 + 12;
    std::vector<uint8_t> buffer(static_cast<size_t>(stride) * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &buffer[y * stride + x * 4];
            p[0] = static_cast<uint8_t>(10 + x * 30);  // blue
            p[1] = static_cast<uint8_t>(20 + y * 40);  // green
            p[2] = static_cast<uint8_t>(x * 7 + y);    // red
            p[3] = static_cast<uint8_t>(255 - x - y * 9); // alpha
        }
    const std::wstring path = TempFile(L"glimmerfall-writepng.png");
    DeleteFileW(path.c_str());
    const long start = LogSize();
    ASSERT_TRUE(WritePng(path.c_str(), width, height, buffer.data(), stride));
    EXPECT_EQ(LogSince(start), "");

    UINT gotWidth = 0, gotHeight = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(ReadPng(path, gotWidth, gotHeight, got));
    ASSERT_EQ(gotWidth, width);
    ASSERT_EQ(gotHeight, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(got[(y * width + x) * 4 + c], buffer[y * stride + x * 4 + c])
                    << "pixel (" << x << ", " << y << ") channel " << c;
    DeleteFileW(path.c_str());
}

TEST_F(ScreenshotTest, UnwritablePathFailsAtOpeningTheFile)
{
    const uint8_t pixel[4] = { 1, 2, 3, 255 };
    const std::wstring path = TempFile(L"glimmerfall-no-such-folder\\x.png");
    const long start = LogSize();
    EXPECT_FALSE(WritePng(path.c_str(), 1, 1, pixel, 4));
    const std::string log = LogSince(start);
    EXPECT_EQ(log.rfind(LogLineStart(LOG_ERROR_HRESULT), 0), 0u) << log;
    const std::vector<std::vector<std::string>> failures = LogLineFields(log, LOG_ERROR_HRESULT);
    EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [](const std::vector<std::string>& failure) {
        return failure[1] == LOG_SCREENSHOT_OPEN_FILE;
    })) << log;
    EXPECT_FALSE(FileExists(path));
}

// A renderer that presents to a window has no picture to read back.
TEST_F(ScreenshotTest, WindowRendererDoesNotSave)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"GlimmerfallScreenshotTest";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"screenshot test", WS_POPUP, 0, 0, 64, 48, nullptr,
                                  nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    {
        Settings settings;
        Renderer renderer;
        ASSERT_TRUE(renderer.InitForWindow(window, settings, 0));
        const std::wstring path = TempFile(L"glimmerfall-window.png");
        DeleteFileW(path.c_str());
        const long start = LogSize();
        EXPECT_FALSE(renderer.SaveScreenshot(path.c_str()));
        EXPECT_EQ(LogSince(start), LOG_SCREENSHOT_NOT_HEADLESS "\r\n");
        EXPECT_FALSE(FileExists(path));
        renderer.Shutdown();
    }
    DestroyWindow(window);
}

} // namespace
