// settings_rules_test.cpp - which stored registry value a field takes, and the clamp a loaded
// record goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "settings/settings_rules.h"

namespace {

StoredValue StoredDouble(double value, uint32_t type = kStoredBinaryType, uint32_t size = 8)
{
    StoredValue stored;
    stored.read = true;
    stored.type = type;
    stored.size = size;
    std::memcpy(stored.bytes, &value, sizeof value);
    return stored;
}

StoredValue StoredInt32(int32_t value, uint32_t type = kStoredDwordType, uint32_t size = 4)
{
    StoredValue stored;
    stored.read = true;
    stored.type = type;
    stored.size = size;
    std::memcpy(stored.bytes, &value, sizeof value);
    return stored;
}

constexpr uint32_t kStringType = 1;   // REG_SZ
constexpr uint32_t kQwordType = 11;   // REG_QWORD

TEST(SettingsRules, StoredDoubleIsTakenOnlyFromEightBinaryBytesHoldingANumber)
{
    const double kept = 0.42;
    StoredValue failedRead = StoredDouble(0.9);
    failedRead.read = false;

    const struct {
        const char* label;
        StoredValue stored;
        double expected;
    } cases[] = {
        {"REG_BINARY of 8 bytes", StoredDouble(0.9), 0.9},
        {"exactly 0", StoredDouble(0.0), 0.0},
        {"out of range is taken, clamped later", StoredDouble(1.7), 1.7},
        {"failed query", failedRead, kept},
        {"REG_BINARY of 4 bytes", StoredDouble(0.9, kStoredBinaryType, 4), kept},
        {"REG_BINARY of 0 bytes", StoredDouble(0.9, kStoredBinaryType, 0), kept},
        {"REG_DWORD", StoredDouble(0.9, kStoredDwordType, 8), kept},
        {"REG_QWORD", StoredDouble(0.9, kQwordType, 8), kept},
        {"REG_SZ", StoredDouble(0.9, kStringType, 8), kept},
        {"NaN", StoredDouble(std::numeric_limits<double>::quiet_NaN()), kept},
        {"negative NaN", StoredDouble(-std::numeric_limits<double>::quiet_NaN()), kept},
    };
    for (const auto& c : cases) {
        double field = kept;
        ApplyStoredDouble(c.stored, field);
        EXPECT_EQ(field, c.expected) << c.label;
    }
}

TEST(SettingsRules, StoredDoubleKeepsEveryBit)
{
    const double value = std::nextafter(0.53, 1.0);
    double field = 0.0;
    ApplyStoredDouble(StoredDouble(value), field);
    EXPECT_EQ(std::memcmp(&field, &value, sizeof value), 0);
}

TEST(SettingsRules, StoredIntegerIsTakenOnlyFromAFullDword)
{
    const int32_t kept = 1;
    StoredValue failedRead = StoredInt32(7);
    failedRead.read = false;
    // A two-byte REG_DWORD: the registry delivers only its first bytes.
    StoredValue shortDword = StoredInt32(0x0000ABCD, kStoredDwordType, 2);

    const struct {
        const char* label;
        StoredValue stored;
        int32_t expected;
    } cases[] = {
        {"REG_DWORD 7", StoredInt32(7), 7},
        {"REG_DWORD 0", StoredInt32(0), 0},
        {"REG_DWORD -1", StoredInt32(-1), -1},
        {"failed query", failedRead, kept},
        {"short REG_DWORD", shortDword, kept},
        {"REG_BINARY of 4 bytes", StoredInt32(7, kStoredBinaryType, 4), kept},
        {"REG_SZ", StoredInt32(7, kStringType, 4), kept},
    };
    for (const auto& c : cases) {
        int32_t field = kept;
        ApplyStoredInt32(c.stored, field);
        EXPECT_EQ(field, c.expected) << c.label;
    }
}

TEST(SettingsRules, ClampBringsDoublesAndEncodingIntoRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double stored;
        double loaded;
    } doubles[] = {{1.7, 1.0}, {-0.3, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}, {inf, 1.0}, {-inf, 0.0}};
    for (const auto& c : doubles) {
        Settings s;
        s.density = s.speed = s.bloomIntensity = c.stored;
        const Settings clamped = ClampSettings(s);
        EXPECT_EQ(clamped.density, c.loaded) << c.stored;
        EXPECT_EQ(clamped.speed, c.loaded) << c.stored;
        EXPECT_EQ(clamped.bloomIntensity, c.loaded) << c.stored;
    }

    const struct {
        int32_t stored;
        int32_t loaded;
    } encodings[] = {{0, 0}, {5, 5}, {3, 3}, {6, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : encodings) {
        Settings s;
        s.encoding = c.stored;
        EXPECT_EQ(ClampSettings(s).encoding, c.loaded) << c.stored;
    }
}

TEST(SettingsRules, ClampTakesOnlyTheThreeMonitorsChoices)
{
    EXPECT_EQ(Settings().monitors, 0) << "each monitor its own rain is the default";
    const struct {
        int32_t stored;
        int32_t loaded;
    } choices[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : choices) {
        Settings s;
        s.monitors = c.stored;
        EXPECT_EQ(ClampSettings(s).monitors, c.loaded) << c.stored;
    }
}

TEST(SettingsRules, ClampBringsPaletteIntoRangeAndColourToRgb)
{
    const struct {
        int32_t stored;
        int32_t loaded;
    } palettes[] = {{0, 0}, {3, 3}, {5, 5}, {6, 0}, {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : palettes) {
        Settings s;
        s.palette = c.stored;
        EXPECT_EQ(ClampSettings(s).palette, c.loaded) << c.stored;
    }

    const struct {
        uint32_t stored;
        int32_t loaded;
    } colours[] = {{0x00000000u, 0}, {0x00FFFFFFu, 0x00FFFFFF}, {0xFF102030u, 0x00102030},
                   {0x80000000u, 0}};
    for (const auto& c : colours) {
        Settings s;
        s.customColor = static_cast<int32_t>(c.stored);
        EXPECT_EQ(ClampSettings(s).customColor, c.loaded) << std::hex << c.stored;
    }
}

TEST(SettingsRules, ClampLeavesSwitchesAsStored)
{
    Settings s;
    s.fog = 7;
    s.waves = -1;
    s.panning = 0;
    s.hdr = INT32_MIN;
    const Settings clamped = ClampSettings(s);
    EXPECT_EQ(clamped.fog, 7);
    EXPECT_EQ(clamped.waves, -1);
    EXPECT_EQ(clamped.panning, 0);
    EXPECT_EQ(clamped.hdr, INT32_MIN);
}

} // namespace
