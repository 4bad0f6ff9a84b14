// frame_pacing_test.cpp - the refreshes each frame stays on screen by setting, panel and power, the
// exact refresh rates and their cadences, the power status's reading, the frame deadlines, and the
// loop's rules for each window: the step, the late frames and the phase-locked Presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "shell/frame_pacing.h"

namespace {

Settings WithRate(int32_t frameRate, int32_t powerSaver = 1)
{
    Settings settings;
    settings.frameRate = frameRate;
    settings.powerSaverOnBattery = powerSaver;
    return settings;
}

TEST(FramePacing, PowerSourceFromTheStatusFields)
{
    struct {
        const char* name;
        PowerStatusFields status;
        PowerSource expected;
    } const cases[] = {
        {"mains", {1, 1, 0}, PowerSource::Mains},
        {"offline with a battery", {0, 0, 0}, PowerSource::Battery},
        {"offline, battery low and charging flags", {0, 2 | 8, 0}, PowerSource::Battery},
        {"offline without a system battery", {0, 128, 0}, PowerSource::Mains},
        {"unknown line status", {255, 1, 0}, PowerSource::Mains},
        {"unknown battery status, offline", {0, 255, 0}, PowerSource::Battery},
        {"battery saver on mains", {1, 1, 1}, PowerSource::BatterySaver},
        {"battery saver, unknown line", {255, 128, 1}, PowerSource::BatterySaver},
        {"on battery with battery saver", {0, 0, 1}, PowerSource::Battery},
        {"another status flag value", {1, 1, 2}, PowerSource::Mains},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PowerSourceOf(c.status), c.expected) << c.name;
    EXPECT_FALSE(PowerWantsSaving(PowerSource::Mains));
    EXPECT_TRUE(PowerWantsSaving(PowerSource::Battery));
    EXPECT_TRUE(PowerWantsSaving(PowerSource::BatterySaver));
}

// The panels by their exact rates, with k and R / k for "about 60", "30" (and any setting while
// power wants saving) and "the display's rate".
TEST(FramePacing, RefreshesPerFrameBySettingPanelAndPower)
{
    struct {
        RefreshRate panel;
        uint32_t about60, thirty, display;
    } const panels[] = {
        {{50, 1}, 1, 2, 1},         {{60000, 1001}, 1, 2, 1}, {{60, 1}, 1, 2, 1},   {{75, 1}, 1, 3, 1},
        {{90, 1}, 2, 3, 1},         {{100, 1}, 2, 4, 1},      {{120000, 1001}, 2, 4, 1},
        {{120, 1}, 2, 4, 1},        {{144, 1}, 2, 5, 1},      {{165, 1}, 3, 6, 1},  {{170, 1}, 3, 6, 1},
        {{180, 1}, 3, 6, 1},        {{240, 1}, 4, 8, 1},      {{360, 1}, 6, 12, 1},
    };
    for (const auto& p : panels) {
        const uint32_t milliHz = RefreshMilliHz(p.panel);
        SCOPED_TRACE(testing::Message() << milliHz << " mHz");
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60), milliHz, false), p.about60);
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_30), milliHz, false), p.thirty);
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_DISPLAY), milliHz, false), p.display);
        // Power saving brings every setting to the 30 column; with the power saver off, nothing.
        for (int32_t rate : {int32_t{GF_FRAME_RATE_UP_TO_60}, int32_t{GF_FRAME_RATE_DISPLAY}, int32_t{GF_FRAME_RATE_30}, 7}) {
            EXPECT_EQ(RefreshesPerFrame(WithRate(rate, 1), milliHz, true), p.thirty) << "setting " << rate;
        }
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60, 0), milliHz, true), p.about60);
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_DISPLAY, 0), milliHz, true), p.display);
        // Unknown settings run as the default.
        EXPECT_EQ(RefreshesPerFrame(WithRate(3), milliHz, false), p.about60);
        EXPECT_EQ(RefreshesPerFrame(WithRate(-1), milliHz, false), p.about60);
    }
    // Nearest by ratio, not by difference: 60 * sqrt(2) = 84.8528 Hz lies as far from 60 at k = 1 as
    // at k = 2 (by difference the boundary would be 80 Hz).
    EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60), 84852, false), 1u);
    EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60), 84853, false), 2u);
    EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60), 207846, false), 3u); // 60 * sqrt(12)
    EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_UP_TO_60), 207847, false), 4u);
    // An unusable rate (the hardware default) runs as 60 Hz.
    for (uint32_t milliHz : {0u, 1000u})
        EXPECT_EQ(RefreshesPerFrame(WithRate(GF_FRAME_RATE_30), milliHz, false), 2u) << milliHz;
}

TEST(FramePacing, RefreshRatesAreKeptExactAndUnusableOnesRunAsSixty)
{
    struct {
        RefreshRate reported;
        uint32_t milliHz;
    } const cases[] = {
        {{60000, 1001}, 59940}, {{144, 1}, 144000}, {{144000, 1000}, 144000}, {{120000, 1001}, 119880},
        {{0, 1}, 60000},        {{1, 1}, 60000},    {{60, 0}, 60000},         {{1001, 1}, 60000},
        {{2, 1}, 2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefreshMilliHz(c.reported), c.milliHz) << c.reported.numerator << "/" << c.reported.denominator;

    struct {
        RefreshRate rate;
        uint32_t k;
        uint32_t syncInterval;
        bool phaseLocked;
        int64_t refreshTicks, frameTicks;
    } const cadences[] = {
        {{60, 1}, 1, 1, false, 166666, 166666},
        {{60000, 1001}, 2, 2, false, 166833, 333666},
        {{144, 1}, 2, 2, false, 69444, 138888},
        {{240, 1}, 4, 4, false, 41666, 166666},
        {{144, 1}, 5, 1, true, 69444, 347222},
        {{360, 1}, 6, 1, true, 27777, 166666},
        {{0, 1}, 0, 1, false, 166666, 166666}, // k 0 counts as 1
    };
    for (const auto& c : cadences) {
        const Cadence cadence = CadenceOf(c.rate, c.k);
        SCOPED_TRACE(testing::Message() << c.rate.numerator << "/" << c.rate.denominator << " k " << c.k);
        EXPECT_EQ(cadence.syncInterval, c.syncInterval);
        EXPECT_EQ(cadence.phaseLocked, c.phaseLocked);
        EXPECT_EQ(cadence.refreshTicks, c.refreshTicks);
        EXPECT_EQ(cadence.frameTicks, c.frameTicks);
        const double k = std::max(c.k, 1u);
        const double hz = UsableRefreshRate(c.rate).numerator / double(UsableRefreshRate(c.rate).denominator);
        EXPECT_FLOAT_EQ(cadence.frameSeconds, static_cast<float>(k / hz));
        EXPECT_DOUBLE_EQ(cadence.framesPerSecond, hz / k);
    }
}

TEST(FramePacing, DeadlinesKeepTheRateAndStartAgainWhenBehind)
{
    const int64_t period = 166666;
    struct {
        const char* name;
        int64_t last, now, expected;
    } const cases[] = {
        {"drawn early in the frame", 1000000, 1000000 + 20000, 1000000 + period},
        {"drawn late in the frame", 1000000, 1000000 + period - 1, 1000000 + period},
        {"a slow frame, less than a period behind", 1000000, 1000000 + 2 * period - 1, 1000000 + period},
        {"exactly a period behind", 1000000, 1000000 + 2 * period, 1000000 + period},
        {"more than a period behind: from now", 1000000, 1000000 + 2 * period + 1, 1000000 + 2 * period + 1},
        {"back from a long pause", 0, 50 * kPacingTicksPerSecond, 50 * kPacingTicksPerSecond},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextFrameDeadline(c.last, c.now, period), c.expected) << c.name;

    // Frames that take a third of a period hold the rate exactly over a second.
    int64_t deadline = 0, now = 0;
    int frames = 0;
    while (now < kPacingTicksPerSecond) {
        ++frames;
        now += period / 3;                           // drawing
        deadline = NextFrameDeadline(deadline, now, period);
        now = std::max(now, deadline);               // waiting
    }
    EXPECT_EQ(frames, 61); // 0, 1/60, ..., 60/60
}

} // namespace

namespace {

// ---- one window's frames ----

TEST(WindowPacing, TheCadenceStepsByTheTimeShownAndALateFrameByTheTimeMeasured)
{
    const Cadence cadence = CadenceOf({144, 1}, 2);
    const int64_t frame = cadence.frameTicks;
    WindowPacing pacing;
    StartPacing(pacing, cadence, 0);
    struct {
        const char* name;
        int64_t late; // after its deadline
        int64_t draw; // drawing and presenting it
        bool kept;
    } const frames[] = {
        {"the first", 0, 20000, false}, // measured, and not late
        {"the second, at once", 0, 20000, true},
        {"on time", 0, 20000, true},
        {"woken a millisecond late", 10000, 20000, true},
        {"woken early", -4000, 20000, true},
        {"half a frame late", frame / 2, 20000, true},
        {"more than half a frame late", frame / 2 + 1, 20000, false},
        {"on time again, but drawn slowly", 0, frame + 1, true},
        {"after the slow one", 0, 20000, false},
        {"on time again", 0, 20000, true},
    };
    uint64_t late = 0;
    int64_t lastBegun = 0;
    for (const auto& f : frames) {
        const int64_t now = pacing.deadline + f.late;
        const float step = BeginFrame(pacing, now);
        if (f.kept) {
            EXPECT_EQ(step, cadence.frameSeconds) << f.name;
        } else {
            EXPECT_FLOAT_EQ(step, std::min((now - lastBegun) / 1e7f, 0.1f)) << f.name;
            late += &f != &frames[0] ? 1 : 0;
        }
        EXPECT_EQ(pacing.lateFrames, late) << f.name;
        lastBegun = now;
        EndPresentedFrame(pacing, now + f.draw);
    }
    // Back in view after a pause: measured and capped, and not late.
    NoteHidden(pacing);
    EXPECT_FLOAT_EQ(BeginFrame(pacing, pacing.deadline + 50 * kPacingTicksPerSecond), 0.1f);
    EXPECT_EQ(pacing.lateFrames, late);
}

TEST(WindowPacing, TheSecondFrameIsQueuedAtOnceThenTheBackstopHoldsTheRate)
{
    const Cadence cadence = CadenceOf({60, 1}, 1);
    const int64_t period = BackstopPeriod(cadence);
    EXPECT_EQ(period, 166666 - 33) << "a frame less 200 ppm";
    WindowPacing pacing;
    StartPacing(pacing, cadence, 1000);
    const int64_t expected[] = {1000, 1000, 1000 + period, 1000 + 2 * period, 1000 + 3 * period};
    int64_t now = 1000;
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i) {
        now = std::max(now, pacing.deadline);
        EXPECT_EQ(pacing.deadline, expected[i]) << "frame " << i;
        EXPECT_TRUE(FrameDue(pacing, now));
        BeginFrame(pacing, now);
        now += 20000; // drawing
        EndPresentedFrame(pacing, now);
        EXPECT_EQ(FrameDue(pacing, now), i == 0) << "frame " << i;
        EXPECT_EQ(NextWake(pacing), pacing.deadline);
    }
}

TEST(WindowPacing, PhaseLockedPresentsComeAQuarterRefreshAfterBlankKMinusOne)
{
    const Cadence cadence = CadenceOf({360, 1}, 6);
    const int64_t refresh = cadence.refreshTicks;
    const VBlankSample blank = {1000, 5000000};
    WindowPacing pacing;
    StartPacing(pacing, cadence, blank.at + refresh / 2);
    // The first frame aims at the next blank; each one after at k blanks later.
    int64_t now = blank.at + refresh / 2;
    for (uint64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(FrameDue(pacing, now));
        BeginFrame(pacing, now);
        PlanPresent(pacing, now + 5000, true, blank);
        EXPECT_EQ(pacing.aimedRefresh, 1001 + 6 * i);
        const int64_t moment = blank.at + static_cast<int64_t>(6 * i) * refresh + refresh / 4;
        EXPECT_EQ(pacing.presentAt, moment) << "frame " << i;
        EXPECT_FALSE(FrameDue(pacing, now)) << "a frame waits to be presented";
        EXPECT_EQ(NextWake(pacing), moment);
        EXPECT_FALSE(PresentDue(pacing, moment - refresh / 8 - 1)) << "too early: it would show a refresh sooner";
        EXPECT_TRUE(PresentDue(pacing, moment - refresh / 8));
        now = moment + 10000; // woken a millisecond late
        NotePresented(pacing, now);
    }
    EXPECT_EQ(pacing.lateFrames, 0u);

    // A slow frame still inside the refresh before its blank: presented at once, on time.
    ASSERT_TRUE(FrameDue(pacing, now));
    BeginFrame(pacing, now);
    const int64_t slow = blank.at + 24 * refresh + refresh / 3; // blank 1024 begun, 1025 aimed at
    PlanPresent(pacing, slow, true, blank);
    EXPECT_EQ(pacing.aimedRefresh, 1025u);
    EXPECT_TRUE(PresentDue(pacing, slow));
    EXPECT_EQ(pacing.lateFrames, 0u);
    NotePresented(pacing, slow);
    // One slower still, past the blank it was aimed at: the next one that can be met, counted late.
    BeginFrame(pacing, slow);
    const int64_t slower = blank.at + 31 * refresh + refresh / 3; // blank 1031 passed
    PlanPresent(pacing, slower, true, blank);
    EXPECT_EQ(pacing.aimedRefresh, 1032u);
    EXPECT_EQ(pacing.presentAt, blank.at + 31 * refresh + refresh / 4);
    EXPECT_EQ(pacing.lateFrames, 1u);

    // Without a report of the blanks: the backstop's period after the last Present.
    NotePresented(pacing, slower);
    BeginFrame(pacing, slower);
    const int64_t lastPresent = pacing.presentAt;
    PlanPresent(pacing, slower + 1000, false, blank);
    EXPECT_FALSE(pacing.aimKnown);
    EXPECT_EQ(pacing.presentAt, lastPresent + BackstopPeriod(cadence));
}

} // namespace
