// frame_pacing.cpp - refresh rates, cadences, deadlines and the phase-locked Presents (see
// frame_pacing.h).
#include "frame_pacing.h"

#include <algorithm>

namespace {

constexpr uint32_t kDefaultMilliHz = 60000;
constexpr uint32_t kAboutMilliHz = 60000;     // "about 60 frames a second"
constexpr uint32_t kPowerSavingMilliHz = 30000;
constexpr uint32_t kLowestMilliHz = 2000;     // below: Windows' "hardware default" (0 or 1 Hz)
constexpr uint32_t kHighestHz = 1000;         // above: not a reading to trust
constexpr float kMaxFrameStep = 0.1f;
constexpr uint8_t kLineOffline = 0;
constexpr uint8_t kNoSystemBattery = 128;
constexpr uint8_t kBatterySaverOn = 1;

// k refreshes of `rate` in pacing ticks, rounded down: k * 10^7 * denominator / numerator.
int64_t RefreshesTicks(RefreshRate rate, uint32_t k)
{
    const uint64_t scaled = static_cast<uint64_t>(k) * kPacingTicksPerSecond * rate.denominator;
    return static_cast<int64_t>(scaled / rate.numerator);
}

// Floor division that rounds toward minus infinity.
int64_t FloorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

} // namespace

PowerSource PowerSourceOf(const PowerStatusFields& status)
{
    if (status.acLineStatus == kLineOffline && status.batteryFlag != kNoSystemBattery)
        return PowerSource::Battery;
    return status.systemStatusFlag == kBatterySaverOn ? PowerSource::BatterySaver : PowerSource::Mains;
}

RefreshRate UsableRefreshRate(RefreshRate reported)
{
    const uint64_t denominator = reported.denominator;
    const uint64_t milli = denominator == 0 ? 0 : static_cast<uint64_t>(reported.numerator) * 1000 / denominator;
    if (milli < kLowestMilliHz || milli > static_cast<uint64_t>(kHighestHz) * 1000)
        return {kDefaultMilliHz / 1000, 1};
    return reported;
}

uint32_t RefreshMilliHz(RefreshRate rate)
{
    const RefreshRate usable = UsableRefreshRate(rate);
    const uint64_t numerator = static_cast<uint64_t>(usable.numerator) * 1000;
    return static_cast<uint32_t>((numerator + usable.denominator / 2) / usable.denominator);
}

uint32_t RefreshesPerFrame(const Settings& settings, uint32_t refreshMilliHz, bool powerWantsSaving)
{
    const uint64_t refresh = refreshMilliHz < kLowestMilliHz ? kDefaultMilliHz : refreshMilliHz;
    if (settings.frameRate == GF_FRAME_RATE_30 || (settings.powerSaverOnBattery && powerWantsSaving))
        return static_cast<uint32_t>((refresh + kPowerSavingMilliHz - 1) / kPowerSavingMilliHz);
    if (settings.frameRate == GF_FRAME_RATE_DISPLAY)
        return 1;
    // The k with R / k >= 60 > R / (k + 1) (k = 1 below 60 Hz), then whichever of R / k and
    // R / (k + 1) is nearer 60 by ratio: R / k over 60 against 60 over R / (k + 1), that is R * R
    // against 60 * 60 * k * (k + 1); a tie takes the lower rate.
    const uint64_t k = std::max<uint64_t>(refresh / kAboutMilliHz, 1);
    if (refresh < kAboutMilliHz)
        return 1;
    const uint64_t squared = static_cast<uint64_t>(kAboutMilliHz) * kAboutMilliHz;
    return static_cast<uint32_t>(refresh * refresh >= squared * k * (k + 1) ? k + 1 : k);
}

Cadence CadenceOf(RefreshRate refresh, uint32_t refreshesPerFrame)
{
    const RefreshRate rate = UsableRefreshRate(refresh);
    const uint32_t k = std::max(refreshesPerFrame, 1u);
    Cadence cadence;
    cadence.refreshesPerFrame = k;
    cadence.phaseLocked = k > kLongestSyncInterval;
    cadence.syncInterval = cadence.phaseLocked ? 1 : k;
    cadence.refreshTicks = std::max<int64_t>(RefreshesTicks(rate, 1), 1);
    cadence.frameTicks = std::max<int64_t>(RefreshesTicks(rate, k), 1);
    const double seconds = static_cast<double>(k) * rate.denominator / rate.numerator;
    cadence.frameSeconds = static_cast<float>(seconds);
    cadence.framesPerSecond = 1.0 / seconds;
    return cadence;
}

int64_t NextFrameDeadline(int64_t lastDeadline, int64_t now, int64_t period)
{
    const int64_t next = lastDeadline + period;
    return now - next > period ? now : next;
}

int64_t BackstopPeriod(const Cadence& cadence)
{
    return cadence.frameTicks - cadence.frameTicks / kClockToleranceDivisor;
}

void StartPacing(WindowPacing& pacing, const Cadence& cadence, int64_t now)
{
    pacing = WindowPacing();
    pacing.cadence = cadence;
    pacing.deadline = now;
    pacing.lastBegunAt = now;
    pacing.presentAt = now;
}

void SetCadence(WindowPacing& pacing, const Cadence& cadence)
{
    pacing.cadence = cadence;
    NoteHidden(pacing);
}

void NoteHidden(WindowPacing& pacing)
{
    pacing.framesInView = 0;
    pacing.drawnAhead = false;
    pacing.aimKnown = false;
}

bool FrameDue(const WindowPacing& pacing, int64_t now)
{
    return !pacing.drawnAhead && pacing.deadline - now <= kDeadlineSlackTicks;
}

float BeginFrame(WindowPacing& pacing, int64_t now)
{
    const int64_t elapsed = now - pacing.lastBegunAt;
    const Cadence& cadence = pacing.cadence;
    const bool onTime = now - pacing.deadline <= cadence.frameTicks / 2 && pacing.drawTicks <= cadence.frameTicks;
    const bool kept = pacing.framesInView > 0 && onTime;
    if (pacing.framesInView > 0 && !kept)
        ++pacing.lateFrames;
    ++pacing.framesInView;
    pacing.lastBegunAt = now;
    return kept ? cadence.frameSeconds : FrameStepSeconds(elapsed, kPacingTicksPerSecond);
}

void EndPresentedFrame(WindowPacing& pacing, int64_t now)
{
    pacing.drawTicks = now - pacing.lastBegunAt;
    if (pacing.framesInView == 1)
        return; // the second frame is due at once
    // Where Present waited for a full queue, the display paces: the deadline follows it rather than
    // fall behind by a whole frame and start again.
    const int64_t next = NextFrameDeadline(pacing.deadline, now, BackstopPeriod(pacing.cadence));
    pacing.deadline = std::max(next, now - pacing.cadence.frameTicks / 4);
}

void PlanPresent(WindowPacing& pacing, int64_t now, bool known, const VBlankSample& vblank)
{
    const Cadence& cadence = pacing.cadence;
    pacing.drawnAhead = true;
    pacing.drawTicks = now - pacing.lastBegunAt;
    if (!known) {
        pacing.aimKnown = false;
        pacing.presentAt = pacing.framesInView <= 1 ? now
                                                     : NextFrameDeadline(pacing.presentAt, now, BackstopPeriod(cadence));
        return;
    }
    const int64_t refresh = cadence.refreshTicks;
    // The refresh under way at `now`, counted as the display counts.
    const uint64_t current = vblank.refreshCount + static_cast<uint64_t>(FloorDivide(now - vblank.at, refresh));
    // The last frame appears at the blank it was aimed at, or at the one after its Present when that
    // came late.
    const int64_t lastPresentBlank = FloorDivide(pacing.lastPresentAt - vblank.at, refresh) + 1;
    const uint64_t lastShown =
        std::max<uint64_t>(pacing.aimedRefresh, vblank.refreshCount + static_cast<uint64_t>(lastPresentBlank));
    uint64_t aim = pacing.aimKnown ? lastShown + cadence.refreshesPerFrame : current + 1;
    const auto momentFor = [&](uint64_t target) {
        const int64_t refreshesOn = static_cast<int64_t>(target - 1 - vblank.refreshCount);
        return vblank.at + refreshesOn * refresh + refresh / 4;
    };
    // Its refresh has begun already (a slow frame): the next one that can still be met.
    if (aim <= current)
        aim = current + 1;
    if (pacing.aimKnown && aim != lastShown + cadence.refreshesPerFrame)
        ++pacing.lateFrames;
    pacing.aimKnown = true;
    pacing.aimedRefresh = aim;
    pacing.presentAt = momentFor(aim);
}

bool PresentDue(const WindowPacing& pacing, int64_t now)
{
    const int64_t slack = std::min(kDeadlineSlackTicks, pacing.cadence.refreshTicks / 8);
    return pacing.drawnAhead && pacing.presentAt - now <= slack;
}

void NotePresented(WindowPacing& pacing, int64_t now)
{
    pacing.drawnAhead = false;
    pacing.lastPresentAt = now;
    pacing.deadline = now;
}

bool FrameFitsBefore(const WindowPacing& pacing, int64_t now, int64_t otherPresentAt)
{
    return otherPresentAt - now > pacing.drawTicks + kDeadlineSlackTicks;
}

int64_t NextWake(const WindowPacing& pacing) { return pacing.drawnAhead ? pacing.presentAt : pacing.deadline; }

float FrameStepSeconds(int64_t elapsedTicks, int64_t ticksPerSecond)
{
    float step = static_cast<float>(elapsedTicks) / static_cast<float>(ticksPerSecond);
    return std::min(step, kMaxFrameStep);
}
