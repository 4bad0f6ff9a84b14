// renderer.h - one Renderer per drawing surface: a saver window, the dialog's preview, the
// development window, or an off-screen picture for the screenshot run.
//
// A Renderer owns everything it draws with and shares nothing with other renderers. It is a thin
// owner of parts split by lifetime:
//   RenderOutput    (render_output.h)   the device, the swap chain or off-screen picture, the
//                                       output format and encoding, Present and loss detection;
//   RenderPipeline  (render_pipeline.h) the glyph pass and the post passes with their objects;
//   Overlay         (overlay.h)         the frame-rate text, made the first time a frame shows
//                                       the rate;
//   ClockBlock      (clock_block.h)     the clock and message block's picture, made only while the
//                                       settings show a clock or a message;
// and keeps what outlives a device: the glyph atlas's description, the rain simulation and its
// seed, the Settings copy, the clocks and the frame count.
//
// The clock block stands over the rain in the scene, in the palette's head colour, in the part of
// the picture SetClockArea gives (all of it unless told), at a new place every minute
// (clock_placement.h, from the rain seed: each window its own places). Its time comes from the
// clock seams of render_seams.h, read each frame; its text is formatted and laid out again only
// when the minute, the settings or the room change. Into a window it fades out and in at the
// minute; off screen (a still picture) it is drawn whole.
//
// Lifecycle: construct -> InitForWindow / InitHeadless -> Frame ... -> Shutdown -> destroy.
// Destroying without Shutdown is allowed only after a failed initialisation (no simulation exists).
// While not ready, Frame returns false without drawing and ApplySettings only stores the settings
// (and hands their palette to the simulation, if one is left after a failed resize).
//
// A lost device (removed, reset or hung: a driver update, a GPU timeout recovery, a graphics switch)
// is rebuilt on the same window: every part releases what is bound to the device and makes it
// again; the simulation, its seed, the frame count, the settings, the output encoding and the sync
// interval stay, so the rain goes on where it was. device_loss.h says how often; past that, or when
// a rebuild fails, the renderer stops being ready and the frame loop ends the run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "clock_block.h"
#include "clock_placement.h"
#include "core/gfclock.h"
#include "core/gfcore.h"
#include "device_loss.h"
#include "glyph_atlas.h"
#include "message_text.h"
#include "overlay.h"
#include "render_output.h"
#include "render_pipeline.h"
#include "shader_bytecode.h"

// What a renderer has drawn and can draw: the figures of its LOG_FRAMES and
// LOG_RENDERER_INSTANCE_BUFFER log lines and of its frame-rate overlay.
struct FrameStatistics {
    uint64_t frames;          // drawn since initialisation
    double seconds;           // from the first Present into the window to now; 0 off screen or before
    double framesPerSecond;   // smoothed over the frames drawn (frame_rate.h), as the overlay shows it
    float cameraSeconds;      // the camera tour's clock
    int32_t glyphs;           // instances the last frame drew
    int32_t glyphCapacity;    // the most one frame can draw: the instance buffer's records
    int32_t glyphBound;       // the most the rain can ask for now (gf_sim_instance_bound)
    uint64_t clockLayouts;    // times the clock block was laid out
};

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
    bool Frame(float dt) { return Draw(dt) && PresentDrawn(); }
    // Frame in two halves, for a loop that presents at a moment of its own: Draw advances and draws
    // without presenting; PresentDrawn presents the picture drawn last (nothing when a resize came
    // between). False as Frame's.
    bool Draw(float dt);
    bool PresentDrawn();
    // The latest vertical blank the swap chain's frame statistics report: its running count and its
    // performance-counter time. False when there are none (off screen, a system or a swap chain
    // that keeps none).
    bool LastVBlank(uint64_t& refreshCount, int64_t& counterTime) { return output_.LastVBlank(refreshCount, counterTime); }
    // How the loop paces this renderer, for its LOG_FRAMES line: refreshes each frame stays on screen
    // and the frames shown longer.
    void NotePacing(uint32_t refreshesPerFrame, uint64_t lateFrames)
    {
        refreshesPerFrame_ = refreshesPerFrame;
        lateFrames_ = lateFrames;
    }
    // True while the window cannot be seen: the last Present reported it occluded and a test
    // Present (which shows nothing) still does. Never true headless or before the first Present.
    bool IsOccluded() { return output_.IsOccluded(); }
    // Follows a new window size; on failure the renderer stops being ready.
    void Resize(uint32_t width, uint32_t height);
    // The monitors changed, or the window moved onto another: the next frame decides again between
    // FP16 scRGB and 8-bit for the monitors the window covers and reads the SDR white level again.
    // The rain goes on. Also done when the DXGI factory stops being current.
    void FollowDisplays() { output_.FollowDisplays(); }
    // New settings while running: another glyph set (a new encoding, or custom characters that
    // clean to another set) rebuilds the atlas; the rest apply next frame.
    void ApplySettings(const Settings& settings);
    // Releases the simulation; the renderer is no longer ready. Harmless twice. A renderer that drew
    // into a window logs "frames: N in S s, K refreshes each, L late" (S from its first frame to now;
    // K and L as NotePacing last told) the first time.
    void Shutdown();
    // Present waits for this many vertical blanks (1 to 4; the shell's frame_pacing.h picks it per monitor).
    void SetSyncInterval(uint32_t interval) { output_.SetSyncInterval(interval); }
    uint32_t SyncInterval() const { return output_.SyncInterval(); }
    // Headless only: reads the finished picture back and writes it as PNG.
    bool SaveScreenshot(const wchar_t* path);
    // Where the clock block may stand, in the picture's pixels: `area` clipped to the picture, or
    // all of it when `area` is empty (the default). Followed from the next frame.
    void SetClockArea(const BlockArea& area);
    const BlockArea& ClockArea() const { return clockArea_; } // as given
    // Shows black instead of the rain (the saver gone dark): clears the picture the frame ends in
    // and presents it, without advancing the rain. A lost device is rebuilt and black shown again;
    // false when the renderer is not ready or the device cannot be rebuilt.
    bool ShowBlack();

    // The rain's side of a frame, also usable without drawing: AdvanceRain moves the rain on by
    // dt seconds, FillRainRecords writes its visible glyphs as the next frame draws them (at most
    // `capacity`; returns how many).
    void AdvanceRain(float dt);
    int32_t FillRainRecords(GFGlyphInstance* records, int32_t capacity) const;
    // The most records a fill can write for the rain's layout now (gf_sim_instance_bound); a new
    // stream count changes it. 0 without a rain.
    int32_t RainRecordBound() const;
    // Headless only: the finished picture as SaveScreenshot writes it, BGRA, rows from the top,
    // width * 4 bytes each. False (logged) when there is none or it cannot be read.
    bool ReadPicture(std::vector<uint8_t>& pixels);
    FrameStatistics Statistics() const;

    bool IsReady() const { return ready_; }
    // Frames drawn since initialisation.
    uint64_t FramesDrawn() const { return framesDrawn_; }
    uint32_t Width() const { return output_.Width(); }
    uint32_t Height() const { return output_.Height(); }
    const GlyphAtlas& Atlas() const { return atlas_; }
    const Settings& CurrentSettings() const { return settings_; }
    uint64_t Seed() const { return seed_; }

private:
    bool InitCommon();
    // Everything bound to the device, made at the first initialisation and again after a loss; the
    // overlay and the clock block's picture wait for the first frame that shows them.
    // `chooseOutput` picks the swap chain's format and output encoding (first time only).
    bool CreateDeviceObjects(bool chooseOutput);
    // The objects that follow the drawing's size: the output's and the pipeline's targets.
    bool CreateSizeObjects();
    // The glyphs go straight into the output's picture (RenderPipeline::DrawsStraight).
    bool DrawsStraight() const { return RenderPipeline::DrawsStraight(settings_.bloom != 0, output_.Encoding()); }
    // Makes or lets go of the pipeline's scene targets when the glow or the output's format asks
    // for the other way of drawing; a failure is noted as a loss (the rebuild makes them).
    bool FollowSceneTargets();
    void ReleaseDeviceObjects();
    // Builds the atlas of the glyphs `settings` choose.
    bool BuildAtlas(const Settings& settings);
    // Tells the simulation the drawing's aspect and grows the instance buffer to its bound.
    void FollowAspect();
    // Grows the instance buffer to what the simulation can fill, keeping the old one on failure.
    void GrowInstanceBuffer();
    // Hands settings_'s palette colours to the simulation, which writes them into every record.
    void ApplyPalette();
    // The output's buffers and the size objects at a new size; false on a failure other than a lost
    // device, which is left noted for the caller's rebuild.
    bool ResizeTargets(uint32_t width, uint32_t height);
    // Decides the output again after FollowDisplays; false when nothing can be drawn any more.
    bool FollowOutput();
    // Rebuilds after the noted loss; false (not ready, the run ends) when the budget is spent or
    // the rebuild fails.
    bool RecoverFromDeviceLoss();
    void EndAfterDeviceLoss(HRESULT code, const char* call);
    void DrawFrame();
    Uniforms FrameUniforms() const;
    // The clock block over the glyphs of this frame, when the settings show one (renderer_clock.cpp),
    // into the scene target or into `target` when the glyphs went there.
    void DrawClock(ID3D11DeviceContext* context, DeviceLossNote& loss, ID3D11RenderTargetView* target);
    // The block's lines at `now`: the time and date as the clock setting asks, then the message.
    ClockBlockText ClockText(const SYSTEMTIME& now);
    bool ShowsClock() const;

    // Declared in the order they are made; destroyed the other way: the atlas first, the output's
    // device last.
    RenderOutput output_;
    RenderPipeline pipeline_;
    Overlay overlay_;
    ClockBlock clock_;
    GlyphAtlas atlas_;
    ShaderBytecode bytecode_; // the process's compiled shaders, kept for rebuilding
    RainSim* sim_ = nullptr;
    uint64_t seed_ = 0; // the simulation's seed, logged so that a run can be reproduced
    Settings settings_;
    // The camera tour's clock: a plain float sum for the first hour, then folded by the tour's
    // period so that it keeps moving for weeks.
    GFClock cameraTime_ = {0.0f, 0, 0.0};
    double fps_ = 0.0;
    bool ready_ = false;
    bool deviceLost_ = false; // lost for good; no resize makes the renderer ready again
    DeviceRebuildHistory rebuilds_;
    uint64_t framesDrawn_ = 0;
    int64_t firstPresentTicks_ = 0; // performance counter at the first Present into the window
    // The clock block: the settings' message as shown, the area given, the minute its text was
    // made for, and whether something (settings, size, area, device) asks for it to be made again.
    MessageText clockMessage_;
    BlockArea clockArea_;
    int64_t clockMinute_ = 0;
    bool clockStale_ = true;
    bool clockTimeLogged_ = false, clockDateLogged_ = false; // a failed format is logged once
    bool drawnPending_ = false;     // Draw made a picture that PresentDrawn has not presented
    uint32_t refreshesPerFrame_ = 1;
    uint64_t lateFrames_ = 0;
};
