// renderer_clock.cpp - the clock and message block of a frame: the local time read through the
// clock seams, the block's text made again at each new minute (and after anything that changes
// it), its picture laid out again only when that text or its room changed, its place for the
// minute, its fade, and its quad drawn over the glyphs in the palette's head colour.
#include "renderer.h"

#include "log/log.h"
#include "palette.h"
#include "render_seams.h"

namespace {

// The block's brightness against the head colour: the largest channel at 1, so the bloom lights
// it softly (heads shine at 1.55).
constexpr float kClockBrightness = 1.0f;

// Units enough for any time or long date Windows formats.
constexpr int kFormattedUnits = 128;

} // namespace

bool Renderer::ShowsClock() const
{
    return settings_.clock == GF_CLOCK_TIME || settings_.clock == GF_CLOCK_TIME_AND_DATE || clockMessage_.lines > 0;
}

void Renderer::SetClockArea(const BlockArea& area)
{
    clockArea_ = area;
    clockStale_ = true;
}

// A line that cannot be formatted is left out, said once per renderer.
ClockBlockText Renderer::ClockText(const SYSTEMTIME& now)
{
    ClockBlockText text;
    wchar_t formatted[kFormattedUnits];
    const auto addLine = [&text](const wchar_t* line) {
        if (!text.lines.empty())
            text.lines += L'\n';
        text.lines += line;
    };
    if (settings_.clock == GF_CLOCK_TIME || settings_.clock == GF_CLOCK_TIME_AND_DATE) {
        if (g_renderSeams.formatTime(now, formatted, kFormattedUnits) > 0) {
            addLine(formatted);
            text.largeUnits = static_cast<uint32_t>(text.lines.size());
        } else if (!clockTimeLogged_) {
            clockTimeLogged_ = true;
            Log(LOG_CLOCK_NO_TIME, GetLastError());
        }
    }
    if (settings_.clock == GF_CLOCK_TIME_AND_DATE) {
        if (g_renderSeams.formatDate(now, formatted, kFormattedUnits) > 0) {
            addLine(formatted);
        } else if (!clockDateLogged_) {
            clockDateLogged_ = true;
            Log(LOG_CLOCK_NO_DATE, GetLastError());
        }
    }
    if (clockMessage_.lines > 0)
        addLine(reinterpret_cast<const wchar_t*>(clockMessage_.units));
    return text;
}

void Renderer::DrawClock(ID3D11DeviceContext* context, DeviceLossNote& loss, ID3D11RenderTargetView* target)
{
    if (!ShowsClock()) {
        clock_.Release();
        return;
    }
    SYSTEMTIME now = {};
    g_renderSeams.readLocalTime(&now);
    const int64_t minute = MinuteIndexOf(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    const BlockArea area = ClockAreaIn(Width(), Height(), clockArea_);
    if (minute != clockMinute_ || clockStale_) {
        clockMinute_ = minute;
        clockStale_ = false;
        clock_.Show(output_.Device(), ClockText(now), static_cast<uint32_t>(area.Width()),
                    static_cast<uint32_t>(area.Height()));
    }
    if (!clock_.View())
        return;

    const int32_t width = static_cast<int32_t>(clock_.Width()), height = static_cast<int32_t>(clock_.Height());
    const BlockPlace place = PlaceClockBlock(minute, seed_, width, height, area);
    TextBlockQuad quad = {place.x, place.y, clock_.Width(), clock_.Height(), {0.0f, 0.0f, 0.0f}, 1.0f};
    PaletteHeadColour(settings_.palette, settings_.customColor, quad.colour);
    for (float& channel : quad.colour)
        channel *= kClockBrightness;
    // A still picture shows the block whole, whenever in the minute it is taken.
    if (!output_.Headless())
        quad.opacity = ClockBlockOpacity(now.wSecond * 1000 + now.wMilliseconds);
    if (quad.opacity > 0.0f)
        pipeline_.DrawTextBlock(context, clock_.View(), quad, loss, target);
}
