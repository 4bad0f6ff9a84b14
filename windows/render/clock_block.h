// clock_block.h - the clock block's picture: the time, the date and the user's message as centred
// lines, laid out with DirectWrite and drawn white on black by Direct2D into a WIC bitmap in system
// memory, kept as a single-channel coverage texture of exactly the block's size (one texel a
// pixel). The renderer draws it every frame as one quad (RenderPipeline::DrawTextBlock) and lays it
// out again only when its text or the room it has changes: at most once a minute for the clock.
//
// The lines, in a clean system font (Segoe UI Semilight): the first (the time, when the clock is
// on) kClockTimeShare of the room's height, the others kClockSmallLineScale of that; a block
// wider than kClockWidthShare of the room is scaled down as a whole until it fits.
//
// Owns its DirectWrite, Direct2D and WIC factories (made at its first layout) and its texture and
// view (bound to the device they were made on). Lifecycle: Show whenever the text may have changed,
// then View and the size each frame; ReleaseTexture when the device is lost (the next Show makes
// it again); Release when nothing is shown any more. Failure: Show logs the failed step and returns
// false, and the block has no view until a Show with other text or room succeeds.
#pragma once

#include <d2d1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr float kClockTimeShare = 1.0f / 8.0f;
constexpr float kClockSmallLineScale = 0.4f;
constexpr float kClockWidthShare = 0.8f;

// What the block shows: its lines separated by line feeds; the first `largeUnits` units are the
// large first line (0 when every line is small).
struct ClockBlockText {
    std::wstring lines;
    uint32_t largeUnits = 0;

    bool operator==(const ClockBlockText& other) const
    {
        return lines == other.lines && largeUnits == other.largeUnits;
    }
};

// Everything of the block bound to a device (device_objects.h).
struct ClockBlockDeviceObjects {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> view_;
};

class ClockBlock : private ClockBlockDeviceObjects {
public:
    // Lays `text` out for a room of roomWidth x roomHeight pixels and uploads its coverage on
    // `device`, unless the texture already holds exactly that. True when the block has a view.
    // Empty text gives no view.
    bool Show(ID3D11Device* device, const ClockBlockText& text, uint32_t roomWidth, uint32_t roomHeight);
    void ReleaseTexture();
    void Release();

    ID3D11ShaderResourceView* View() const { return view_.Get(); }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // How many times the block has been laid out since it was made.
    uint64_t Layouts() const { return layouts_; }

private:
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;

    bool CreateFactories();
    // The text laid out at the sizes for the room, its ink and box inside a whole-pixel picture.
    bool LayOut(const ClockBlockText& text, uint32_t roomWidth, uint32_t roomHeight,
                ComPtr<IDWriteTextLayout>& layout, D2D1_POINT_2F& origin, uint32_t& width, uint32_t& height);
    // The layout drawn at `origin` into a width x height coverage picture.
    bool Draw(IDWriteTextLayout* layout, D2D1_POINT_2F origin, uint32_t width, uint32_t height);
    bool Upload(ID3D11Device* device, uint32_t width, uint32_t height);

    ComPtr<IDWriteFactory> dwrite_;
    ComPtr<ID2D1Factory> d2d_;
    ComPtr<IWICImagingFactory> wic_;
    std::vector<uint8_t> coverage_; // the last picture drawn, one byte a pixel
    // What the texture holds, or what the last Show tried (so that a failure is not tried again
    // every frame).
    ClockBlockText shownText_;
    uint32_t shownRoomWidth_ = 0, shownRoomHeight_ = 0;
    bool tried_ = false;
    uint32_t width_ = 0, height_ = 0;
    uint64_t layouts_ = 0;
};
