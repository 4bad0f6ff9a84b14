// frame_pacing_test.cpp - the frame rate aimed at, the sync interval on each monitor, the power
// status's reading and the frame deadlines.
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

TEST(FramePacing, TargetRateBySettingRefreshAndPower)
{
    struct {
        int32_t frameRate;
        int32_t powerSaver;
        uint32_t refreshHz;
        bool saving;
        uint32_t expected;
    } const cases[] = {
        {GF_FRAME_RATE_UP_TO_60, 1, 144, false, 60},
        {GF_FRAME_RATE_UP_TO_60, 1, 30, false, 60}, // the sync interval cannot go below 1 anyway
        {GF_FRAME_RATE_DISPLAY, 1, 144, false, 144},
        {GF_FRAME_RATE_DISPLAY, 1, 240, false, 240},
        {GF_FRAME_RATE_DISPLAY, 1, 0, false, 60}, // "hardware default"
        {GF_FRAME_RATE_DISPLAY, 1, 1, false, 60},
        {GF_FRAME_RATE_DISPLAY, 1, 50, false, 50},
        {GF_FRAME_RATE_30, 1, 144, false, 30},
        {3, 1, 144, false, 60},  // unknown values run as the default
        {-1, 1, 144, false, 60},
        // the power saver caps every setting at 30 while power wants saving
        {GF_FRAME_RATE_UP_TO_60, 1, 60, true, 30},
        {GF_FRAME_RATE_DISPLAY, 1, 240, true, 30},
        {GF_FRAME_RATE_DISPLAY, 1, 24, true, 24},
        {GF_FRAME_RATE_30, 1, 60, true, 30},
        {7, 1, 60, true, 30},
        // with the power saver off the battery changes nothing
        {GF_FRAME_RATE_UP_TO_60, 0, 60, true, 60},
        {GF_FRAME_RATE_DISPLAY, 0, 144, true, 144},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TargetFrameRate(WithRate(c.frameRate, c.powerSaver), c.refreshHz, c.saving), c.expected)
            << "frameRate " << c.frameRate << " saver " << c.powerSaver << " at " << c.refreshHz << " Hz"
            << (c.saving ? " saving" : "");
}

TEST(FramePacing, SyncIntervalPerMonitorSettingAndPower)
{
    const uint32_t refreshRates[] = {0, 1, 24, 50, 60, 75, 120, 144, 165, 240, 360};
    struct {
        int32_t frameRate;
        bool saving;
        uint32_t expected[11]; // by refreshRates
    } const cases[] = {
        {GF_FRAME_RATE_UP_TO_60, false, {1, 1, 1, 1, 1, 1, 2, 2, 2, 4, 4}},
        {GF_FRAME_RATE_DISPLAY, false, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {GF_FRAME_RATE_30, false, {2, 2, 1, 1, 2, 2, 4, 4, 4, 4, 4}},
        {GF_FRAME_RATE_UP_TO_60, true, {2, 2, 1, 1, 2, 2, 4, 4, 4, 4, 4}},
        {GF_FRAME_RATE_DISPLAY, true, {2, 2, 1, 1, 2, 2, 4, 4, 4, 4, 4}},
        {GF_FRAME_RATE_30, true, {2, 2, 1, 1, 2, 2, 4, 4, 4, 4, 4}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < sizeof(refreshRates) / sizeof(refreshRates[0]); ++i) {
            const uint32_t refresh = refreshRates[i];
            const uint32_t target = TargetFrameRate(WithRate(c.frameRate), refresh, c.saving);
            const uint32_t n = SyncIntervalFor(refresh, target);
            EXPECT_EQ(n, c.expected[i]) << "frameRate " << c.frameRate << " at " << refresh << " Hz"
                                        << (c.saving ? " saving" : "");
            // The longest period not longer than the target's (past 4 blanks DXGI goes no further).
            const double refreshHz = UsableRefreshRate(refresh);
            if (refreshHz >= target) {
                EXPECT_LE(n / refreshHz * target, 1.0 + 1e-9) << refresh << " Hz";
            }
            if (n < 4) {
                EXPECT_GT((n + 1) / refreshHz * target, 1.0) << refresh << " Hz";
            }
        }
    }
    EXPECT_EQ(SyncIntervalFor(60, 0), 4u) << "a zero target must not divide by zero";
}

TEST(FramePacing, DeadlinesKeepTheRateAndStartAgainWhenBehind)
{
    const int64_t period = FramePeriodTicks(60);
    EXPECT_EQ(period, 166666);
    EXPECT_EQ(FramePeriodTicks(30), 333333);
    EXPECT_EQ(FramePeriodTicks(0), kPacingTicksPerSecond);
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
