// device_loss_test.cpp - the rebuild budget (three in any minute), the loss codes' names and the
// note that keeps the first loss until the rebuild.
#include <gtest/gtest.h>

#include <vector>

#include "render/device_loss.h"

// Each case feeds losses at the given seconds; `allowed` is the answer expected for each.
TEST(DeviceRebuildBudget, ThreeRebuildsInAnyMinute)
{
    struct Case {
        const char* what;
        std::vector<double> losses;
        std::vector<bool> allowed;
    } cases[] = {
        {"the first three are rebuilt", {0, 1, 2}, {true, true, true}},
        {"a fourth within the minute ends it", {0, 1, 2, 3}, {true, true, true, false}},
        {"a fourth just inside the minute of the first", {10, 30, 50, 69.999}, {true, true, true, false}},
        {"a fourth a minute after the first", {10, 30, 50, 70}, {true, true, true, true}},
        {"the window slides: the fifth counts from the second", {0, 20, 40, 60, 79}, {true, true, true, true, false}},
        {"the window slides: the fifth after the second's minute", {0, 20, 40, 60, 80}, {true, true, true, true, true}},
        {"losses spread out keep rebuilding", {0, 25, 50, 75, 100, 125, 150}, {true, true, true, true, true, true, true}},
        {"a burst after a quiet hour", {0, 3600, 3601, 3602, 3603}, {true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        DeviceRebuildHistory history;
        ASSERT_EQ(c.losses.size(), c.allowed.size()) << c.what;
        for (size_t n = 0; n < c.losses.size(); ++n)
            EXPECT_EQ(AllowDeviceRebuild(history, c.losses[n]), c.allowed[n]) << c.what << ", loss " << n;
    }
}

TEST(DeviceLossCodes, NamesTheThreeCodesOnly)
{
    struct Case {
        uint32_t hr;
        const char* name;
    } cases[] = {
        {0x887A0005u, "DXGI_ERROR_DEVICE_REMOVED"},
        {0x887A0006u, "DXGI_ERROR_DEVICE_HUNG"},
        {0x887A0007u, "DXGI_ERROR_DEVICE_RESET"},
        {0x887A0001u, nullptr}, // DXGI_ERROR_INVALID_CALL
        {0x887A0020u, nullptr}, // DXGI_ERROR_DRIVER_INTERNAL_ERROR
        {0x087A0001u, nullptr}, // DXGI_STATUS_OCCLUDED
        {0x80004005u, nullptr}, // E_FAIL
        {0u, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t hr = static_cast<int32_t>(c.hr);
        EXPECT_EQ(IsDeviceLossCode(hr), c.name != nullptr) << std::hex << c.hr;
        if (c.name)
            EXPECT_STREQ(DeviceLossCodeName(hr), c.name) << std::hex << c.hr;
        else
            EXPECT_EQ(DeviceLossCodeName(hr), nullptr) << std::hex << c.hr;
    }
}

// Calls in turn report their codes; the note keeps the first loss code and the call that found it.
TEST(DeviceLossNote, KeepsTheFirstLossOnly)
{
    struct Report {
        uint32_t hr;
        const char* call;
    };
    struct Case {
        const char* what;
        std::vector<Report> reports;
        uint32_t code;
        const char* call;
    } cases[] = {
        {"nothing reported", {}, 0u, ""},
        {"success and other failures are no loss", {{0u, "Map"}, {0x80004005u, "Map"}, {0x087A0001u, "Present"}}, 0u, ""},
        {"one loss", {{0x887A0006u, "Present"}}, 0x887A0006u, "Present"},
        {"a failure, then a loss", {{0x80004005u, "Map"}, {0x887A0007u, "ResizeBuffers"}}, 0x887A0007u, "ResizeBuffers"},
        {"the first of two losses", {{0x887A0005u, "Map"}, {0x887A0006u, "Present"}}, 0x887A0005u, "Map"},
    };
    for (const Case& c : cases) {
        DeviceLossNote note;
        for (const Report& r : c.reports)
            NoteDeviceLoss(note, static_cast<int32_t>(r.hr), r.call);
        EXPECT_EQ(DeviceLossNoted(note), c.code != 0u) << c.what;
        EXPECT_EQ(note.code, static_cast<int32_t>(c.code)) << c.what;
        EXPECT_STREQ(note.call, c.call) << c.what;
    }
}
