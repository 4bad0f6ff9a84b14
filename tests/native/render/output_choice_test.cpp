// output_choice_test.cpp - FP16 scRGB only when HDR is asked for and every monitor the window
// covers is in HDR mode; the dimmest reported peak limits the highlights.
#include <gtest/gtest.h>

#include <vector>

#include "render/output_choice.h"

TEST(OutputChoice, HdrOnlyWhenEveryCoveredMonitorIsHdr)
{
    const CoveredMonitor sdr = {false, 300.0f}, hdr = {true, 1000.0f}, dimHdr = {true, 600.0f},
                         hdrNoPeak = {true, 0.0f};
    const struct {
        const char* name;
        bool setting;
        std::vector<CoveredMonitor> monitors;
        bool hdr;
        float peak;
    } cases[] = {
        {"none covered", true, {}, false, 0.0f},
        {"one SDR", true, {sdr}, false, 0.0f},
        {"one HDR", true, {hdr}, true, 1000.0f},
        {"HDR beside SDR", true, {hdr, sdr}, false, 0.0f},
        {"SDR beside HDR", true, {sdr, hdr}, false, 0.0f},
        {"HDR beside HDR", true, {hdr, dimHdr}, true, 600.0f},
        {"HDR, one without a peak", true, {hdrNoPeak, hdr}, true, 1000.0f},
        {"HDR without any peak", true, {hdrNoPeak}, true, 0.0f},
        {"setting off", false, {hdr, dimHdr}, false, 0.0f},
    };
    for (const auto& c : cases) {
        const OutputChoice choice =
            ChooseOutput(c.setting, c.monitors.data(), static_cast<int>(c.monitors.size()));
        EXPECT_EQ(choice.hdr, c.hdr) << c.name;
        EXPECT_FLOAT_EQ(choice.peakNits, c.peak) << c.name;
    }
}
