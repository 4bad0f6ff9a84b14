// renderer.cpp - the Renderer's life: initialisation for a window or off screen, the parts' device
// objects and size objects made in order, the atlas, new settings while running, the statistics
// and shutdown.
//
// A frame: renderer_frame.cpp. Rebuilding after a lost device: renderer_device_loss.cpp. Resize:
// renderer_resize.cpp. Screenshot: renderer_screenshot.cpp.
#include "renderer.h"

#include "log/log.h"
#include "palette.h"
#include "render_seams.h"
#include "scene_constants.h"

// The members release themselves in reverse order of declaration. The simulation is not ours to
// free here: owners call Shutdown first.
Renderer::~Renderer() {}

bool Renderer::InitForWindow(HWND window, const Settings& settings, uint64_t seed)
{
    output_.UseWindow(window);
    settings_ = settings;
    seed_ = seed;
    return InitCommon();
}

bool Renderer::InitHeadless(uint32_t width, uint32_t height, const Settings& settings, uint64_t seed)
{
    output_.UseHeadless(width, height);
    settings_ = settings;
    seed_ = seed;
    return InitCommon();
}

// Whatever a failed step leaves behind stays held; the owner destroys the renderer. The bytecode is
// compiled once per process (shader_bytecode.h); a copy of its blobs stays here, so a rebuilt
// device gets its shader objects without compiling, whatever text is kept then.
bool Renderer::InitCommon()
{
    const ShaderBytecode* code = CompiledShaderBytecode(g_renderSeams.shaderText, g_renderSeams.shaderTextLength);
    if (!code)
        return false;
    bytecode_ = *code;
    clockMessage_ = CleanMessage(settings_.message);
    if (!CreateDeviceObjects(true))
        return false;

    sim_ = gf_sim_create(&settings_, atlas_.glyphCount, seed_);
    if (!sim_) {
        Log(LOG_RENDERER_SIM_CREATE_FAILED);
        return false;
    }
    FollowAspect();
    ApplyPalette();

    ready_ = true;
    Log(LOG_RENDERER_READY, Width(), Height(),
        atlas_.glyphCount, atlas_.cols, atlas_.rows, atlas_.view ? 1 : 0, output_.Headless() ? 1 : 0);
    Log(LOG_RENDERER_SEED, static_cast<unsigned long long>(Seed()));
    return true;
}

bool Renderer::CreateDeviceObjects(bool chooseOutput)
{
    if (!output_.Create(chooseOutput, settings_.hdr != 0))
        return false;
    pipeline_.UseDevice(output_.Device());
    if (!CreateSizeObjects() || !pipeline_.Create(output_.Context(), bytecode_, output_.Encoding()))
        return false;

    // Without an atlas view the glyphs are drawn as solid quads.
    if (!BuildAtlas(settings_))
        Log(LOG_ATLAS_BUILD_FAILED);
    return true;
}

bool Renderer::CreateSizeObjects()
{
    return output_.CreateTargets() && pipeline_.CreateTargets(Width(), Height(), !DrawsStraight());
}

bool Renderer::FollowSceneTargets()
{
    if (pipeline_.HasSceneTargets() != DrawsStraight())
        return true;
    if (pipeline_.CreateTargets(Width(), Height(), !DrawsStraight()))
        return true;
    output_.NoteLossAfterFailure("scene targets");
    return false;
}

bool Renderer::BuildAtlas(const Settings& settings)
{
    return atlas_.BuildFor(output_.Device(), output_.Context(), settings);
}

// The frame reads settings_ every time, so only the glyph set (a new encoding or another cleaned
// custom set rebuilds the atlas), the rain's layout (density and glyph size) and the palette need
// work here; hdr waits for the next initialisation or change of the displays.
void Renderer::ApplySettings(const Settings& settings)
{
    clockMessage_ = CleanMessage(settings.message);
    clockStale_ = true;
    if (!ready_) {
        settings_ = settings;
        // A failed resize leaves the simulation in place: it must keep the palette settings_ shows.
        if (sim_)
            ApplyPalette();
        return;
    }
    // A device lost meanwhile is rebuilt by the next frame.
    const bool sameGlyphs =
        settings.encoding == atlas_.encoding && SameGlyphs(GlyphListOf(settings, nullptr), atlas_.asked);
    if (!sameGlyphs && !BuildAtlas(settings))
        output_.NoteLossAfterFailure("atlas build");
    settings_ = settings;
    FollowSceneTargets();
    gf_sim_reconfigure(sim_, &settings_, atlas_.glyphCount);
    GrowInstanceBuffer();
    ApplyPalette();
}

// A new breadth respawns the rain (like a new density); the same breadth changes nothing.
void Renderer::FollowAspect()
{
    gf_sim_set_aspect(sim_, DrawingAspect(Width(), Height()));
    GrowInstanceBuffer();
}

// Only settings and aspects that need more records than ever before come here; a frame never does.
void Renderer::GrowInstanceBuffer()
{
    const int32_t bound = gf_sim_instance_bound(sim_);
    if (bound <= pipeline_.InstanceCapacity())
        return;
    if (pipeline_.CreateInstanceBuffer(bound)) {
        Log(LOG_RENDERER_INSTANCE_BUFFER, bound);
        return;
    }
    Log(LOG_RENDERER_INSTANCE_BUFFER_FAILED, bound, pipeline_.InstanceCapacity());
    output_.NoteLossAfterFailure("CreateBuffer");
}

void Renderer::ApplyPalette()
{
    float trail[3], head[3];
    PaletteTrailColour(settings_.palette, settings_.customColor, trail);
    PaletteHeadColour(settings_.palette, settings_.customColor, head);
    gf_sim_set_colours(sim_, trail, head);
}

void Renderer::AdvanceRain(float dt)
{
    if (sim_)
        gf_sim_step(sim_, dt);
}

int32_t Renderer::FillRainRecords(GFGlyphInstance* records, int32_t capacity) const
{
    return sim_ ? gf_sim_fill_instances(sim_, records, capacity) : 0;
}

int32_t Renderer::RainRecordBound() const
{
    return sim_ ? gf_sim_instance_bound(sim_) : 0;
}

FrameStatistics Renderer::Statistics() const
{
    FrameStatistics statistics = {};
    statistics.frames = framesDrawn_;
    if (framesDrawn_ > 0 && !output_.Headless()) {
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        statistics.seconds =
            static_cast<double>(now.QuadPart - firstPresentTicks_) / static_cast<double>(frequency.QuadPart);
    }
    statistics.framesPerSecond = fps_;
    statistics.cameraSeconds = cameraTime_.seconds;
    statistics.glyphs = pipeline_.InstanceCount();
    statistics.glyphCapacity = pipeline_.InstanceCapacity();
    statistics.glyphBound = sim_ ? gf_sim_instance_bound(sim_) : 0;
    statistics.clockLayouts = clock_.Layouts();
    return statistics;
}

void Renderer::Shutdown()
{
    if (sim_ && !output_.Headless()) {
        const FrameStatistics statistics = Statistics();
        Log(LOG_FRAMES, static_cast<unsigned long long>(statistics.frames), statistics.seconds, refreshesPerFrame_,
            refreshesPerFrame_ == 1 ? "" : "es", static_cast<unsigned long long>(lateFrames_));
    }
    if (sim_) {
        gf_sim_destroy(sim_);
        sim_ = nullptr;
    }
    ready_ = false;
}
