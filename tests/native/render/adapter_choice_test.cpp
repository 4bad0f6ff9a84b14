// adapter_choice_test.cpp - the device goes on the adapter whose output shows the window's monitor.
#include <gtest/gtest.h>

#include <vector>

#include "render/adapter_choice.h"

TEST(AdapterChoice, AdapterShowingTheWindowsMonitor)
{
    int monitors[3];
    const void* left = &monitors[0];
    const void* right = &monitors[1];
    const void* elsewhere = &monitors[2];
    // Adapter 0 drives the left monitor, adapter 1 (another GPU) the right one.
    const std::vector<AdapterOutput> twoGpus = {{0, left}, {1, right}};
    const struct {
        const char* name;
        std::vector<AdapterOutput> outputs;
        const void* monitor;
        int adapter;
    } cases[] = {
        {"first adapter", twoGpus, left, 0},
        {"second adapter", twoGpus, right, 1},
        {"no output shows it", twoGpus, elsewhere, -1},
        {"no monitor", twoGpus, nullptr, -1},
        {"no outputs", {}, left, -1},
        {"adapter without outputs skipped", {{2, right}}, right, 2},
        {"one adapter, two monitors", {{0, left}, {0, right}}, right, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseAdapter(c.outputs.data(), static_cast<int>(c.outputs.size()), c.monitor), c.adapter)
            << c.name;
}
