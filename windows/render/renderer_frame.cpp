// renderer_frame.cpp - one frame: follow the displays when they changed, advance the camera's clock
// and the rain, let the rain write its glyph instances straight into the mapped instance buffer,
// draw them with the glyph pass and the clock block over them, run the post passes into the
// output's final picture, draw the frame-rate overlay, and present (or flush when headless). And
// the black picture of a saver gone dark.
#include "renderer.h"

#include "camera.h"
#include "frame_rate.h"
#include "scene_constants.h"

bool Renderer::Draw(float dt)
{
    if (!ready_)
        return false;
    if (output_.DisplaysChanged()) {
        const bool drawable = FollowOutput();
        if (output_.LossPending())
            return RecoverFromDeviceLoss();
        if (!drawable) {
            ready_ = false;
            return false;
        }
    }

    gf_clock_advance(&cameraTime_, dt, kCameraTourPeriod);
    AdvanceRain(dt);
    fps_ = SmoothFrameRate(fps_, dt);

    DrawFrame();
    ++framesDrawn_;
    drawnPending_ = true;
    return true;
}

bool Renderer::PresentDrawn()
{
    if (!ready_)
        return false;
    if (!drawnPending_)
        return true;
    drawnPending_ = false;
    output_.Present();
    if (framesDrawn_ == 1 && !output_.Headless()) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        firstPresentTicks_ = now.QuadPart;
    }
    // A lost device is rebuilt; only one that cannot be ends the frame loop.
    if (output_.LossPending())
        return RecoverFromDeviceLoss();
    return true;
}

// The format may change with the displays, the SDR white level even when it does not.
bool Renderer::FollowOutput()
{
    if (!output_.FollowOutput(settings_.hdr != 0))
        return false;
    if (!output_.LossPending()) {
        pipeline_.SetOutputEncoding(output_.Context(), output_.Encoding());
        FollowSceneTargets();
    }
    return true;
}

void Renderer::DrawFrame()
{
    ID3D11DeviceContext* context = output_.Context();
    DeviceLossNote& loss = output_.Loss();
    pipeline_.FillInstances(context, loss, [this](GFGlyphInstance* records, int32_t capacity) {
        return FillRainRecords(records, capacity);
    });
    // Without a glow an 8-bit picture takes the glyphs and the clock straight (no scene target),
    // with the quads cut to the ink (measured at the first such frame).
    ID3D11RenderTargetView* straight = DrawsStraight() ? output_.FinalView() : nullptr;
    if (straight)
        atlas_.MeasureInk(output_.Device(), context);
    pipeline_.DrawGlyphPass(context, FrameUniforms(), atlas_.view.Get(), atlas_.inkView.Get(), loss, straight);
    DrawClock(context, loss, straight);
    if (!straight)
        pipeline_.DrawPostPasses(context, settings_.bloom != 0, settings_.bloomIntensity, output_.FinalView(), loss);
    if (settings_.showFPS)
        overlay_.Draw(output_, fps_);
}

// At most one rebuild: a device that is lost again at once ends the renderer at the next frame.
bool Renderer::ShowBlack()
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ready_)
            return false;
        drawnPending_ = false; // a picture drawn ahead is never shown after the black
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        output_.Context()->ClearRenderTargetView(output_.FinalView(), black);
        output_.Present();
        if (!output_.LossPending())
            return true;
        if (!RecoverFromDeviceLoss())
            return false;
    }
    return ready_;
}

Uniforms Renderer::FrameUniforms() const
{
    SceneState scene = FrameScene(settings_, Width(), Height(), cameraTime_.seconds, atlas_.view != nullptr,
                                  atlas_.cols, atlas_.rows);
    // Cut quads round their texture coordinates a hair's breadth differently from whole cells (a
    // few pixels by 1/255 or 2/255), so only the straight picture, which the 8-bit blends already
    // set apart, takes them; with a glow the picture stays whole cells', byte for byte.
    if (DrawsStraight())
        scene.inkCellTexels = atlas_.InkCellTexels();
    return BuildUniforms(scene);
}
