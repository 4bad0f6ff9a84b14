// renderer.h - one Renderer per drawing surface: a saver window, the dialog's preview, the
// development window, or an off-screen picture for the screenshot run.
//
// A Renderer owns everything it draws with and shares nothing with other renderers: its own
// Direct3D 11 device, swap chain (or off-screen target), pipeline objects, overlay objects, glyph
// atlas, rain simulation and Settings copy.
//
// Lifecycle: construct -> InitForWindow / InitHeadless -> Frame ... -> Shutdown -> destroy.
// Destroying without Shutdown is allowed only after a failed initialisation (no simulation exists).
// While not ready, Frame returns false without drawing and ApplySettings only stores the settings
// (and hands their palette to the simulation, if one is left after a failed resize).
//
// A lost device (removed, reset or hung: a driver update, a GPU timeout recovery, a graphics switch)
// is rebuilt on the same window with everything bound to it; the simulation, its seed, the frame
// count, the settings, the output encoding and the sync interval stay, so the rain goes on where it
// was. device_loss.h says how often; past that, or when a rebuild fails, the renderer stops being
// ready and the frame loop ends the run.
#pragma once

#include <d2d1_1.h>
#include <d3d11.h>
#include <dwrite.h>
#include <dxgi1_2.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>

#include "core/gfclock.h"
#include "core/gfcore.h"
#include "device_loss.h"
#include "glyph_atlas.h"
#include "hdr_output.h"
#include "output_choice.h"
#include "shader_bytecode.h"
#include "shader_entry_points.h"

class Renderer {
public:
    Renderer() = default;
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws into `window`, at the size of its client area (0 becomes 1). `seed` starts the rain's
    // generator (0: the core's default seed); the owner picks it (rain_seed.h).
    bool InitForWindow(HWND window, const Settings& settings, uint64_t seed);
    // Draws off screen into a width x height BGRA picture (0 becomes 1); never presents.
    bool InitHeadless(uint32_t width, uint32_t height, const Settings& settings, uint64_t seed);

    // Advances the rain by dt seconds and draws one picture. False when not ready or when the
    // device has just been lost for good (a rebuilt device counts as a frame drawn).
    bool Frame(float dt);
    // True while the window cannot be seen: the last Present reported it occluded and a test
    // Present (which shows nothing) still does. Never true headless or before the first Present.
    bool IsOccluded();
    // Follows a new window size; on failure the renderer stops being ready.
    void Resize(uint32_t width, uint32_t height);
    // The monitors changed, or the window moved onto another: the next frame decides again between
    // FP16 scRGB and 8-bit for the monitors the window covers and reads the SDR white level again.
    // The rain goes on. Also done when the DXGI factory stops being current.
    void FollowDisplays() { outputStale_ = true; }
    // New settings while running: another glyph set (a new encoding, or custom characters that
    // clean to another set) rebuilds the atlas; the rest apply next frame.
    void ApplySettings(const Settings& settings);
    // Releases the simulation; the renderer is no longer ready. Harmless twice. A renderer that drew
    // into a window logs "frames: N in S s" (S from its first frame to now) the first time.
    void Shutdown();
    // Present waits for this many vertical blanks (1 to 4; frame_pacing.h picks it per monitor).
    void SetSyncInterval(uint32_t interval);
    uint32_t SyncInterval() const { return syncInterval_; }
    // Headless only: reads the finished picture back and writes it as PNG.
    bool SaveScreenshot(const wchar_t* path);

    bool IsReady() const { return ready_; }
    // Frames drawn since initialisation.
    uint64_t FramesDrawn() const { return framesDrawn_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    const GlyphAtlas& Atlas() const { return atlas_; }
    const Settings& CurrentSettings() const { return settings_; }
    uint64_t Seed() const { return seed_; }

private:
    template <class T> using ComPtr = Microsoft::WRL::ComPtr<T>;
    friend struct RendererTestAccess; // tests/windows: reads the picture back, tries other shader texts

    // InitHeadless with the shader text given (length without the NUL); the tests use other texts.
    bool InitHeadlessWithShaderText(uint32_t width, uint32_t height, const Settings& settings, uint64_t seed,
                                    const char* shaderText, size_t shaderTextLength);
    bool InitCommon(const char* shaderText, size_t shaderTextLength);
    // Everything bound to the device, made at the first initialisation and again after a loss.
    // `chooseOutput` picks the swap chain's format and output encoding (first time only).
    bool CreateDeviceObjects(bool chooseOutput);
    // Builds the atlas of the glyphs `settings` choose; a custom set first gets its log line
    // (what cleaning dropped, or that nothing was usable).
    bool BuildAtlas(const Settings& settings);
    void ReleaseDeviceObjects();
    bool CreateDevice(bool chooseOutput);
    // The adapter whose output shows the window's monitor; null (logged) when none does.
    ComPtr<IDXGIAdapter1> AdapterOfWindowMonitor();
    // A fresh factory for factory_ once the old one stops being current (its outputs are stale).
    void RenewFactory();
    bool CreateSwapChain(bool chooseOutput);
    // Sets swapFormat_ and outputEncoding_ for the monitors the window covers.
    void ChooseSwapFormat();
    static constexpr int kMaxCoveredMonitors = 16;
    // The monitors (outputs of factory_) the window's client area intersects; returns how many.
    int CoveredMonitors(CoveredMonitor (&monitors)[kMaxCoveredMonitors]);
    void ChooseHdrOutputEncoding(float maxLuminance);
    // The swap chain's colour space for swapFormat_: scRGB for FP16, sRGB otherwise. A failure
    // keeps the current one.
    void SetSwapColourSpace();
    // Decides the output again (FollowDisplays); a new choice remakes the swap chain's buffers in
    // the new format and colour space. False when nothing can be drawn any more; a lost device is
    // left noted for the frame's rebuild.
    bool FollowOutput();
    bool SwitchSwapFormat(DXGI_FORMAT previous, const OutputEncoding& previousEncoding);
    bool CreateBackBufferView();
    bool ResizeSwapChainTargets();
    bool CreateHeadlessTargets();
    bool CreateBloomTargets(uint32_t width, uint32_t height);
    bool CreateRenderTarget(uint32_t width, uint32_t height, ComPtr<ID3D11Texture2D>& texture,
                            ComPtr<ID3D11RenderTargetView>& rtv, ComPtr<ID3D11ShaderResourceView>& srv);
    // Keeps the text's bytecode (compiled once per process) in bytecode_ for every device.
    bool CompileShaders(const char* shaderText, size_t shaderTextLength);
    bool CreateShaders();
    bool CreateBuffersAndStates();
    // A buffer of `records` glyph instances and its view; on failure the old ones stay.
    bool CreateInstanceBuffer(int32_t records);
    // Tells the simulation the drawing's aspect and grows the instance buffer to its bound.
    void FollowAspect();
    // Grows the instance buffer to what the simulation can fill, keeping the old one on failure.
    void GrowInstanceBuffer();
    bool CreateConstantBuffer(UINT bytes, D3D11_USAGE usage, ComPtr<ID3D11Buffer>& buffer);
    bool CreateConstantBuffers();
    bool CreateBlendStates();
    bool CreateSampler();
    bool CreateRasterizer();
    // Hands settings_'s palette colours to the simulation, which writes them into every record.
    void ApplyPalette();
    // Keeps the encoding and uploads it to outputCB_.
    void SetOutputEncoding(const OutputEncoding& encoding);
    bool InitOverlay();
    void DrawOverlay();
    D2D1_COLOR_F TextColour() const;
    // A device call's result, or the code a test made it fail with (the next one only).
    HRESULT DeviceCallResult(HRESULT hr);
    // Keeps the first loss code a call (named `call`) answered, or that a failed call's device
    // reports, until RecoverFromDeviceLoss.
    void NoteDeviceLoss(HRESULT hr, const char* call);
    void NoteDeviceLossAfterFailure(const char* call);
    bool DeviceLossPending() const { return lostWith_ != S_OK; }
    // Rebuilds after the noted loss; false (not ready, the run ends) when the budget is spent or
    // the rebuild fails.
    bool RecoverFromDeviceLoss();
    void EndAfterDeviceLoss(HRESULT code, const char* call);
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
    static constexpr int kMaxPostPasses = 4;
    // The passes of this frame's post chain, in order; returns how many.
    int PostPassList(PostPass (&passes)[kMaxPostPasses]) const;
    // The state every post pass shares (opaque blend, no input layout, the output encoding in its
    // pixel-stage slot), set before the first pass; the sources are unbound after the last.
    void BeginPostPasses();
    void RunPostPass(const PostPass& pass);
    void EndPostPasses();
    // Empties the pixel stage's two post-source slots, so a texture read there can be a target.
    void UnbindPostSources();
    void WritePostParams(float x, float y, float z, float w);
    void FullscreenPass(ID3D11RenderTargetView* target, uint32_t width, uint32_t height,
                        ID3D11PixelShader* shader, ID3D11ShaderResourceView* source0,
                        ID3D11ShaderResourceView* source1);

    HWND hwnd_ = nullptr;
    uint32_t width_ = 1, height_ = 1;
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> ctx_;
    ComPtr<IDXGISwapChain1> swap_;
    ComPtr<IDXGIFactory2> factory_; // the swap chain's; enumerates the monitors it may cover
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
    ShaderBytecode bytecode_; // the process's compiled shaders, kept for rebuilding
    PipelineShaders shaders_;
    ComPtr<ID3D11Buffer> instanceBuf_;
    ComPtr<ID3D11ShaderResourceView> instanceSRV_;
    int32_t instanceCapacity_ = 0; // records instanceBuf_ holds
    ComPtr<ID3D11Buffer> uniformCB_, postCB_;
    ComPtr<ID3D11Buffer> outputCB_;  // final pass, pixel stage slot 1: the output encoding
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
    uint64_t seed_ = 0; // the simulation's seed, logged so that a run can be reproduced
    Settings settings_;
    int32_t instanceCount_ = 0;
    // The camera tour's clock: a plain float sum for the first hour, then folded by the tour's
    // period so that it keeps moving for weeks.
    GFClock cameraTime_ = {0.0f, 0, 0.0};
    double fps_ = 0.0;
    // Zero for 8-bit output; set for an FP16 scRGB swap chain.
    OutputEncoding outputEncoding_;
    bool outputStale_ = false;  // FollowDisplays was called, or the factory stopped being current
    bool factoryWasCurrent_ = true; // false from the frame that found factory_ stale until renewed
    bool onWindowAdapter_ = false;  // the device is on the adapter showing the window's monitor
    int monitorsHdrForTests_ = -1; // tests: every covered monitor's HDR state (0 or 1); -1: ask DXGI
    bool ready_ = false;
    bool deviceLost_ = false; // lost for good; no resize makes the renderer ready again
    HRESULT lostWith_ = S_OK;  // a loss noted and not yet rebuilt
    const char* lostIn_ = "";  // the call that found it
    DeviceRebuildHistory rebuilds_;
    double (*secondsNow_)() = nullptr; // the rebuild budget's clock; null: the performance counter
    HRESULT injectedFailure_ = S_OK;   // tests: the next Present or ResizeBuffers answers this
    bool occluded_ = false;   // the last Present answered DXGI_STATUS_OCCLUDED
    uint64_t framesDrawn_ = 0;
    uint32_t syncInterval_ = 1;
    int64_t firstPresentTicks_ = 0; // performance counter at the first Present into the window
};
