// renderer.h - one Renderer per drawing surface: a saver window, the dialog's preview, the
// development window, or an off-screen picture for the screenshot run.
//
// A Renderer owns everything it draws with and shares nothing with other renderers: its own
// Direct3D 11 device, swap chain (or off-screen target), pipeline objects, overlay objects, glyph
// atlas, rain simulation and Settings copy.
//
// Lifecycle: construct -> InitForWindow / InitHeadless -> Frame ... -> Shutdown -> destroy.
// Destroying without Shutdown is allowed only after a failed initialisation (no simulation exists).
// While not ready, Frame returns false without drawing and ApplySettings only stores the settings.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>

#include "../core/gfclock.h"
#include "../core/gfcore.h"
#include "glyph_atlas.h"
#include "shader_text.h"

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws into `window`, at the size of its client area (0 becomes 1).
    bool InitForWindow(HWND window, const Settings& settings);
    // Draws off screen into a width x height BGRA picture (0 becomes 1); never presents.
    bool InitHeadless(uint32_t width, uint32_t height, const Settings& settings);

    // Advances the rain by dt seconds and draws one picture. False when not ready or when the
    // device has just been lost.
    bool Frame(float dt);
    // Follows a new window size; on failure the renderer stops being ready.
    void Resize(uint32_t width, uint32_t height);
    // New settings while running: a new encoding rebuilds the atlas; the rest apply next frame.
    void ApplySettings(const Settings& settings);
    // Releases the simulation; the renderer is no longer ready. Harmless twice.
    void Shutdown();
    // Headless only: reads the finished picture back and writes it as PNG.
    bool SaveScreenshot(const wchar_t* path);

    bool IsReady() const { return ready_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const GlyphAtlas& Atlas() const { return atlas_; }
    const Settings& CurrentSettings() const { return settings_; }

private:
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;
    friend struct RendererTestAccess; // tests/windows: reads the picture back, swaps the shader text

    bool InitCommon();
    bool CreateDevice();
    bool IsHdrDisplay(IDXGIFactory2* factory, HWND window);
    bool CreateBackBufferView();
    bool CreateHeadlessTargets();
    bool CreateBloomTargets(uint32_t width, uint32_t height);
    bool CreateRenderTarget(uint32_t width, uint32_t height, ComPtr<ID3D11Texture2D>& texture,
                            ComPtr<ID3D11RenderTargetView>& rtv, ComPtr<ID3D11ShaderResourceView>& srv);
    bool CompileShaders();
    bool CreateBuffersAndStates();
    bool InitOverlay();
    void DrawOverlay();
    void UpdateUniforms();
    void DrawGlyphs();
    void FillInstances();
    void DrawGlyphPass();
    void DrawPostPasses();
    // One full-viewport pass of the post chain: its target and size, shader, sources and the
    // four floats of PostParams it reads.
    struct PostPass {
        ID3D11RenderTargetView* target;
        uint32_t width, height;
        ID3D11PixelShader* shader;
        ID3D11ShaderResourceView* source0;
        ID3D11ShaderResourceView* source1;
        float x, y, z, w;
    };
    static constexpr int kMaxPostPasses = 6;
    // The passes of this frame's post chain, in order; returns how many.
    int PostPassList(PostPass (&passes)[kMaxPostPasses]) const;
    void RunPostPass(const PostPass& pass);
    void WritePostParams(float x, float y, float z, float w);
    void FullscreenPass(ID3D11RenderTargetView* target, uint32_t width, uint32_t height,
                        ID3D11PixelShader* shader, ID3D11ShaderResourceView* source0,
                        ID3D11ShaderResourceView* source1);

    HWND hwnd_ = nullptr;
    uint32_t width_ = 1, height_ = 1;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> ctx_;
    ComPtr<IDXGISwapChain1> swap_;
    ComPtr<ID3D11RenderTargetView> backRTV_;
    DXGI_FORMAT swapFormat_ = DXGI_FORMAT_B8G8R8A8_UNORM;
    bool headless_ = false;
    ComPtr<ID3D11Texture2D> finalTex_, stagingTex_;
    ComPtr<ID3D11Texture2D> sceneTex_;
    ComPtr<ID3D11RenderTargetView> sceneRTV_;
    ComPtr<ID3D11ShaderResourceView> sceneSRV_;
    // Quarter-size targets: the bright pass writes 0, the blur goes 0 -> 1 -> 0.
    ComPtr<ID3D11Texture2D> bloomTex_[2];
    ComPtr<ID3D11RenderTargetView> bloomRTV_[2];
    ComPtr<ID3D11ShaderResourceView> bloomSRV_[2];
    uint32_t bloomWidth_ = 1, bloomHeight_ = 1;
    ComPtr<ID3D11VertexShader> glyphVS_;
    ComPtr<ID3D11PixelShader> glyphPS_;
    ComPtr<ID3D11VertexShader> fsVS_;
    ComPtr<ID3D11PixelShader> thresholdPS_, blurPS_, compositePS_;
    ComPtr<ID3D11Buffer> instanceBuf_;
    ComPtr<ID3D11ShaderResourceView> instanceSRV_;
    ComPtr<ID3D11Buffer> uniformCB_, postCB_;
    ComPtr<ID3D11BlendState> blendPremul_, blendOpaque_;
    ComPtr<ID3D11SamplerState> sampLinear_;
    ComPtr<ID3D11RasterizerState> raster_;
    ComPtr<ID2D1Factory1> d2dFactory_;
    ComPtr<ID2D1Device> d2dDevice_;
    ComPtr<ID2D1DeviceContext> d2dCtx_;
    ComPtr<IDWriteFactory> dwFactory_;
    ComPtr<IDWriteTextFormat> fpsFormat_;
    ComPtr<ID2D1SolidColorBrush> fpsBrush_;
    GlyphAtlas atlas_;
    RainSim* sim_ = nullptr;
    Settings settings_ = ZeroSettings();
    int32_t instanceCount_ = 0;
    // Long-run clocks: a plain float sum for the first hour, then folded by the period of what
    // reads them (camera tour, brightness waves) so they keep moving for weeks.
    GFClock sceneTime_ = {0.0f, 0, 0.0}, cameraTime_ = {0.0f, 0, 0.0};
    double fps_ = 0.0;
    bool ready_ = false;
    bool deviceLost_ = false; // set by Present; no resize makes the renderer ready again
    // The shader text CompileShaders compiles: the embedded shaders.hlsl (length without the NUL).
    const char* shaderText_ = g_shaderText;
    size_t shaderTextLength_ = g_shaderTextLength;

    static Settings ZeroSettings() {
        Settings s;
        s.density = s.speed = s.bloomIntensity = 0.0;
        s.encoding = s.fog = s.waves = s.panning = s.textured = s.wireframe = s.showFPS = s.bloom = s.hdr = 0;
        return s;
    }
};
