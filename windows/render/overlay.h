// overlay.h - the frame-rate overlay: "NN FPS" in pale green with a soft shadow in the top-left
// corner, drawn with Direct2D 1.1 and DirectWrite straight into the frame's final picture.
//
// Owns the Direct2D factory, device and context, the DirectWrite factory, the text format and the
// brush, all made for one Direct3D device, and only once a frame shows the rate: a renderer that
// never shows it makes none of them. Lifecycle: Draw every frame that shows the rate (the first
// makes the objects for the output's device), Release (a lost device), and the next Draw makes them
// for the new device. Failure: the making logs the failed step and the renderer's overlay-unavailable
// line once, and is not tried again until Release; Draw then draws nothing. A Draw that fails loses
// only that frame's text.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <wrl/client.h>

#include "render_output.h"

// Everything the overlay is made of, in the order it is made (device_objects.h).
struct OverlayDeviceObjects {
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;
    ComPtr<ID3D11Device> device_; // the Direct3D device its Direct2D device draws with
    ComPtr<ID2D1Factory1> d2dFactory_;
    ComPtr<ID2D1Device> d2dDevice_;
    ComPtr<ID2D1DeviceContext> d2dCtx_;
    ComPtr<IDWriteFactory> dwFactory_;
    ComPtr<IDWriteTextFormat> fpsFormat_;
    ComPtr<ID2D1SolidColorBrush> fpsBrush_;
};

class Overlay : private OverlayDeviceObjects {
public:
    void Release();
    // Draws the rate into the picture `output` ends this frame in, in its format and encoding.
    void Draw(RenderOutput& output, double framesPerSecond);

private:
    // Makes the objects for `device`, unless an earlier call since Release did; true when they are there.
    bool MadeFor(ID3D11Device* device);
    bool Create(ID3D11Device* device);

    bool tried_ = false; // Create was called since the last Release
};
