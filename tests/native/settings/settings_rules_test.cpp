// settings_rules_test.cpp - which stored registry value a field takes, and the clamp a loaded
// record goes through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "settings/settings_rules.h"

namespace {

// A value the query delivered: `size` bytes of `type`, the buffer holding `value`'s bytes.
template <typename T>
StoredValue Stored(T value, uint32_t type, uint32_t size)
{
    static_assert(sizeof(T) <= sizeof(StoredValue::bytes), "the buffer holds at most 8 bytes");
    StoredValue stored;
    stored.read = true;
    stored.type = type;
    stored.size = size;
    std::memcpy(stored.bytes, &value, sizeof value);
    return stored;
}

StoredValue StoredDouble(double value, uint32_t type = kStoredBinaryType, uint32_t size = 8)
{
    return Stored(value, type, size);
}

StoredValue StoredInt32(int32_t value, uint32_t type = kStoredDwordType, uint32_t size = 4)
{
    return Stored(value, type, size);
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

TEST(SettingsRules, ClampBringsDoublesIntoRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double stored;
        double loaded;
    } doubles[] = {{1.7, 1.0}, {-0.3, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}, {inf, 1.0}, {-inf, 0.0}};
    for (const auto& c : doubles) {
        Settings s;
        s.density = s.speed = s.bloomIntensity = s.glyphSize = c.stored;
        const Settings clamped = ClampSettings(s);
        EXPECT_EQ(clamped.density, c.loaded) << c.stored;
        EXPECT_EQ(clamped.speed, c.loaded) << c.stored;
        EXPECT_EQ(clamped.bloomIntensity, c.loaded) << c.stored;
        EXPECT_EQ(clamped.glyphSize, c.loaded) << c.stored;
    }
}

// The glyph set, the monitors choice, the palette and the frame rate keep a known value; anything
// else becomes 0.
TEST(SettingsRules, ClampTakesOnlyTheKnownChoices)
{
    EXPECT_EQ(Settings().monitors, 0) << "each monitor its own rain is the default";
    const struct {
        const char* field;
        int32_t Settings::*choice;
        int32_t stored;
        int32_t loaded;
    } cases[] = {
        {"encoding", &Settings::encoding, 0, 0},         {"encoding", &Settings::encoding, 5, 5},
        {"encoding", &Settings::encoding, 3, 3},         {"encoding", &Settings::encoding, 6, 0},
        {"encoding", &Settings::encoding, -1, 0},        {"encoding", &Settings::encoding, INT32_MIN, 0},
        {"encoding", &Settings::encoding, INT32_MAX, 0},
        {"monitors", &Settings::monitors, 0, 0},         {"monitors", &Settings::monitors, 1, 1},
        {"monitors", &Settings::monitors, 2, 2},         {"monitors", &Settings::monitors, 3, 0},
        {"monitors", &Settings::monitors, -1, 0},        {"monitors", &Settings::monitors, INT32_MIN, 0},
        {"monitors", &Settings::monitors, INT32_MAX, 0},
        {"palette", &Settings::palette, 0, 0},           {"palette", &Settings::palette, 3, 3},
        {"palette", &Settings::palette, 5, 5},           {"palette", &Settings::palette, 6, 0},
        {"palette", &Settings::palette, -1, 0},          {"palette", &Settings::palette, INT32_MIN, 0},
        {"palette", &Settings::palette, INT32_MAX, 0},
        {"frameRate", &Settings::frameRate, 0, 0},       {"frameRate", &Settings::frameRate, 1, 1},
        {"frameRate", &Settings::frameRate, 2, 2},       {"frameRate", &Settings::frameRate, 3, 0},
        {"frameRate", &Settings::frameRate, -1, 0},      {"frameRate", &Settings::frameRate, INT32_MIN, 0},
        {"frameRate", &Settings::frameRate, INT32_MAX, 0},
    };
    for (const auto& c : cases) {
        Settings s;
        s.*c.choice = c.stored;
        EXPECT_EQ(ClampSettings(s).*c.choice, c.loaded) << c.field << " " << c.stored;
    }
}

TEST(SettingsRules, ClampKeepsOnlyTheRgbBitsOfTheColour)
{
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
    s.powerSaverOnBattery = 2;
    const Settings clamped = ClampSettings(s);
    EXPECT_EQ(clamped.fog, 7);
    EXPECT_EQ(clamped.waves, -1);
    EXPECT_EQ(clamped.panning, 0);
    EXPECT_EQ(clamped.hdr, INT32_MIN);
    EXPECT_EQ(clamped.powerSaverOnBattery, 2);
}

} // namespace
