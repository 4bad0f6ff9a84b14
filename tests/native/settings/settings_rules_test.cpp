// settings_rules_test.cpp - which stored registry value a field takes, how a text is read and
// bounded, the clamp a loaded record goes through, and the layers: the policies over the user's
// own values, where each field came from, the log's line about them, and what Save writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "log/log_format.h"
#include "log/log_lines.h"
#include "settings/settings_rules.h"

namespace {

// The user's key as the log names it.
const std::string kUserKey = "HKCU\\" + Utf8FromWide(kSettingsKeyPath);

// The log lines about a text value that is not taken as stored, with the test's values.
std::string WrongTypeLine(const char* name, const std::string& type, const std::string& key = kUserKey)
{
    return FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, name, key.c_str(), type.c_str());
}

std::string ShortenedLine(const char* name, std::size_t storedUnits, std::size_t maxUnits, std::size_t keptUnits)
{
    return FormatLogText(LOG_SETTINGS_TEXT_SHORTENED, name, kUserKey.c_str(), storedUnits, maxUnits, keptUnits);
}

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

// A policy key may hold a double as Group Policy writes numbers: a REG_DWORD percentage. The user's
// key never takes that form, and neither form takes a DWORD of another size.
TEST(SettingsRules, PolicyDoubleIsAlsoTakenAsAWholePercentage)
{
    const double kept = 0.5;
    const struct {
        const char* label;
        StoredValue stored;
        bool percentTaken;
        ValueOutcome outcome;
        double expected;
    } cases[] = {
        {"42 % is exactly the default density", StoredInt32(42), true, ValueOutcome::Taken, 0.42},
        {"0 %", StoredInt32(0), true, ValueOutcome::Taken, 0.0},
        {"100 %", StoredInt32(100), true, ValueOutcome::Taken, 1.0},
        {"above 100 % is taken, clamped later", StoredInt32(150), true, ValueOutcome::Taken, 1.5},
        {"a DWORD is unsigned", StoredInt32(-1), true, ValueOutcome::Taken, 42949672.95},
        {"the double itself in a policy key", StoredDouble(0.9), true, ValueOutcome::Taken, 0.9},
        {"a DWORD of 2 bytes", StoredInt32(42, kStoredDwordType, 2), true, ValueOutcome::Refused, kept},
        {"a DWORD of 8 bytes", StoredInt32(42, kStoredDwordType, 8), true, ValueOutcome::Refused, kept},
        {"REG_SZ", StoredInt32(42, kStringType, 4), true, ValueOutcome::Refused, kept},
        {"a DWORD in the user's key", StoredInt32(42), false, ValueOutcome::Refused, kept},
        {"nothing stored", StoredValue(), true, ValueOutcome::Missing, kept},
    };
    for (const auto& c : cases) {
        double field = kept;
        EXPECT_EQ(ApplyStoredDouble(c.stored, field, c.percentTaken), c.outcome) << c.label;
        EXPECT_EQ(field, c.expected) << c.label;
    }
}

// Whether something was stored is what tells a refusal (logged, and kept by Save) from nothing.
TEST(SettingsRules, StoredNumbersSayWhetherTheyWereTakenRefusedOrMissing)
{
    StoredValue tooLong;
    tooLong.failed = true; // longer than the buffer
    tooLong.type = kQwordType;
    tooLong.size = 8;
    StoredValue denied;
    denied.failed = true;
    denied.error = 5;
    const struct {
        const char* label;
        StoredValue stored;
        ValueOutcome asDouble;
        ValueOutcome asInteger;
    } cases[] = {
        {"nothing", StoredValue(), ValueOutcome::Missing, ValueOutcome::Missing},
        {"longer than the buffer", tooLong, ValueOutcome::Refused, ValueOutcome::Refused},
        {"refused by the registry", denied, ValueOutcome::Refused, ValueOutcome::Refused},
        {"a double", StoredDouble(0.25), ValueOutcome::Taken, ValueOutcome::Refused},
        {"a DWORD", StoredInt32(3), ValueOutcome::Refused, ValueOutcome::Taken},
        {"NaN", StoredDouble(std::numeric_limits<double>::quiet_NaN()), ValueOutcome::Refused,
         ValueOutcome::Refused},
    };
    for (const auto& c : cases) {
        double real = 0.0;
        int32_t integer = 0;
        EXPECT_EQ(ApplyStoredDouble(c.stored, real), c.asDouble) << c.label;
        EXPECT_EQ(ApplyStoredInt32(c.stored, integer), c.asInteger) << c.label;
    }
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

constexpr uint32_t kExpandStringType = 2; // REG_EXPAND_SZ
constexpr uint32_t kMultiStringType = 7;  // REG_MULTI_SZ
constexpr std::size_t kMaxUnits = GF_CUSTOM_GLYPHS_UNITS - 1;

std::vector<uint16_t> Units(std::size_t count, uint16_t unit)
{
    return std::vector<uint16_t>(count, unit);
}

std::vector<uint16_t> Join(std::vector<uint16_t> a, const std::vector<uint16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<unsigned char> Bytes(const std::vector<uint16_t>& units)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(units.data());
    return std::vector<unsigned char>(bytes, bytes + units.size() * sizeof(uint16_t));
}

StoredText StoredString(const std::vector<unsigned char>& bytes, uint32_t type = kStoredTextType)
{
    StoredText stored;
    stored.read = true;
    stored.type = type;
    stored.bytes = bytes;
    return stored;
}

// The field's units up to its zero, or all of them.
std::vector<uint16_t> TextOf(const SettingsText& field)
{
    std::vector<uint16_t> units;
    for (std::size_t i = 0; i < GF_CUSTOM_GLYPHS_UNITS && field[i] != 0; ++i)
        units.push_back(field[i]);
    return units;
}

TEST(SettingsRules, StoredTextIsTakenOnlyFromARegSzUpToItsZeroAndTheFieldsEnd)
{
    const std::vector<uint16_t> kept = {'o', 'l', 'd'};
    const std::vector<uint16_t> ab = {'a', 'b'};
    const std::vector<uint16_t> pair = {0xD83D, 0xDE00}; // U+1F600
    std::vector<unsigned char> odd = Bytes(ab);
    odd.push_back('c');
    StoredText failedRead = StoredString(Bytes(ab));
    failedRead.read = false;
    using Outcome = TextLoad::Outcome;

    const struct {
        const char* label;
        StoredText stored;
        std::vector<uint16_t> loaded;
        Outcome outcome;
        std::size_t storedUnits;
    } cases[] = {
        {"with its zero", StoredString(Bytes(Join(ab, {0}))), ab, Outcome::Taken, 2},
        {"without a zero", StoredString(Bytes(ab)), ab, Outcome::Taken, 2},
        {"an odd byte count drops the half unit", StoredString(odd), ab, Outcome::Taken, 2},
        {"an embedded zero ends it", StoredString(Bytes({'a', 'b', 0, 'c', 0})), ab, Outcome::Taken, 2},
        {"no bytes", StoredString({}), {}, Outcome::Taken, 0},
        {"one byte", StoredString({'a'}), {}, Outcome::Taken, 0},
        {"only a zero", StoredString(Bytes({0})), {}, Outcome::Taken, 0},
        {"a surrogate pair", StoredString(Bytes(Join(pair, {0}))), pair, Outcome::Taken, 2},
        {"as long as the field", StoredString(Bytes(Units(kMaxUnits, 'x'))), Units(kMaxUnits, 'x'),
         Outcome::Taken, kMaxUnits},
        {"one unit too long", StoredString(Bytes(Units(kMaxUnits + 1, 'x'))), Units(kMaxUnits, 'x'),
         Outcome::Shortened, kMaxUnits + 1},
        {"100,000 units", StoredString(Bytes(Units(100000, 'y'))), Units(kMaxUnits, 'y'), Outcome::Shortened,
         100000},
        {"a pair across the field's end stays whole",
         StoredString(Bytes(Join(Join(Units(kMaxUnits - 1, 'z'), pair), {'w'}))), Units(kMaxUnits - 1, 'z'),
         Outcome::Shortened, kMaxUnits + 2},
        {"a pair that ends at the field's end is kept", StoredString(Bytes(Join(Units(kMaxUnits - 2, 'z'), pair))),
         Join(Units(kMaxUnits - 2, 'z'), pair), Outcome::Taken, kMaxUnits},
        {"a lone high half at the field's end is no pair", StoredString(Bytes(Join(Units(kMaxUnits - 1, 'z'),
                                                                                   {0xD83D, 'w'}))),
         Join(Units(kMaxUnits - 1, 'z'), {0xD83D}), Outcome::Shortened, kMaxUnits + 1},
        {"failed query", failedRead, kept, Outcome::KeptDefault, 0},
        {"REG_EXPAND_SZ", StoredString(Bytes(Join(ab, {0})), kExpandStringType), kept, Outcome::WrongType, 0},
        {"REG_MULTI_SZ", StoredString(Bytes({'a', 0, 0}), kMultiStringType), kept, Outcome::WrongType, 0},
        {"REG_BINARY", StoredString(Bytes(ab), kStoredBinaryType), kept, Outcome::WrongType, 0},
        {"REG_DWORD", StoredString(Bytes(ab), kStoredDwordType), kept, Outcome::WrongType, 0},
    };
    for (const auto& c : cases) {
        SettingsText field = {};
        std::fill(std::begin(field), std::end(field), uint16_t{'q'}); // a longer text before: no trace stays
        std::copy(kept.begin(), kept.end(), field);
        field[kept.size()] = 0;
        const TextLoad load = ApplyStoredText(c.stored, field, kMaxUnits);
        EXPECT_EQ(load.outcome, c.outcome) << c.label;
        EXPECT_EQ(TextOf(field), c.loaded) << c.label;
        if (c.outcome == Outcome::Taken || c.outcome == Outcome::Shortened) {
            EXPECT_EQ(load.storedUnits, c.storedUnits) << c.label;
            EXPECT_EQ(load.keptUnits, c.loaded.size()) << c.label;
            for (std::size_t i = c.loaded.size(); i < GF_CUSTOM_GLYPHS_UNITS; ++i)
                ASSERT_EQ(field[i], 0) << c.label << ": unit " << i << " after the text";
        }
    }
}

TEST(SettingsRules, TextLoadLogLinesSayWhatWasLost)
{
    using Outcome = TextLoad::Outcome;
    const struct {
        TextLoad load;
        std::string line;
    } cases[] = {
        {{Outcome::KeptDefault, 0, 0, 0}, ""},
        {{Outcome::Taken, kStoredTextType, 12, 12}, ""},
        {{Outcome::WrongType, kStoredBinaryType, 0, 0}, WrongTypeLine("customGlyphs", "REG_BINARY")},
        {{Outcome::WrongType, kExpandStringType, 0, 0}, WrongTypeLine("customGlyphs", "REG_EXPAND_SZ")},
        {{Outcome::WrongType, 4096, 0, 0}, WrongTypeLine("customGlyphs", FormatLogText(LOG_SETTINGS_UNNAMED_TYPE, 4096u))},
        {{Outcome::Shortened, kStoredTextType, 100000, 1023, 1023}, ShortenedLine("customGlyphs", 100000, 1023, 1023)},
        {{Outcome::Shortened, kStoredTextType, 1025, 1022, 1023}, ShortenedLine("customGlyphs", 1025, 1023, 1022)},
        {{Outcome::Shortened, kStoredTextType, 300, 254, 255}, ShortenedLine("customGlyphs", 300, 255, 254)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextLoadLogLine(L"customGlyphs", kUserKey, c.load), c.line);
}

// A registry value that answers RegQueryValueExW's way, and may change between two queries: each
// query sees the next of `versions` (the last one from then on).
struct ScriptedValue {
    struct Version {
        RawAnswer::Status status; // Missing, Failed, or Read for a value that exists
        uint32_t type;
        std::vector<unsigned char> bytes;
    };
    std::vector<Version> versions;
    std::vector<uint32_t> capacities; // asked so far

    RawAnswer operator()(unsigned char* buffer, uint32_t capacity)
    {
        const Version& v = versions[std::min(capacities.size(), versions.size() - 1)];
        capacities.push_back(capacity);
        RawAnswer answer;
        answer.status = v.status;
        answer.error = v.status == RawAnswer::Status::Failed ? 5 : 0;
        if (v.status != RawAnswer::Status::Read)
            return answer;
        answer.type = v.type;
        answer.size = static_cast<uint32_t>(v.bytes.size());
        if (v.bytes.size() > capacity)
            answer.status = RawAnswer::Status::MoreData;
        else
            std::copy(v.bytes.begin(), v.bytes.end(), buffer);
        return answer;
    }
};

TEST(SettingsRules, StoredTextIsReadWholeWithABound)
{
    using Status = RawAnswer::Status;
    using Version = ScriptedValue::Version;
    const uint32_t field = sizeof(SettingsText);
    const std::vector<unsigned char> shortText = Bytes({'a', 'b', 0});
    const std::vector<unsigned char> longText = Bytes(Units(100000, 'y'));
    const std::vector<unsigned char> longer = Bytes(Units(150000, 'y'));
    const std::vector<unsigned char> longest = Bytes(Units(200000, 'y'));
    const std::vector<unsigned char> evenLonger = Bytes(Units(250000, 'y'));
    const std::vector<unsigned char> huge(kTextReadLimitBytes + 2, 'h');

    const struct {
        const char* label;
        std::vector<Version> versions;
        bool read;
        uint32_t type;
        std::size_t bytes;
        std::vector<uint32_t> capacities;
        std::string line;
    } cases[] = {
        {"missing", {{Status::Missing, 0, {}}}, false, 0, 0, {field}, ""},
        {"unreadable", {{Status::Failed, 0, {}}}, false, 0, 0, {field},
         FormatLogText(LOG_SETTINGS_VALUE_UNREADABLE, "customGlyphs", kUserKey.c_str(), 5L)},
        {"fits the field", {{Status::Read, kStoredTextType, shortText}}, true, kStoredTextType, 6, {field}, ""},
        {"longer: read at its size", {{Status::Read, kStoredTextType, longText}}, true, kStoredTextType, 200000,
         {field, 200000}, ""},
        {"grows between two queries", {{Status::Read, kStoredTextType, longText},
                                       {Status::Read, kStoredTextType, longer}},
         true, kStoredTextType, 300000, {field, 200000, 300000}, ""},
        {"shrinks between two queries", {{Status::Read, kStoredTextType, longText},
                                         {Status::Read, kStoredTextType, shortText}},
         true, kStoredTextType, 6, {field, 200000}, ""},
        {"keeps growing", {{Status::Read, kStoredTextType, longText}, {Status::Read, kStoredTextType, longer},
                           {Status::Read, kStoredTextType, longest}, {Status::Read, kStoredTextType, evenLonger}},
         false, 0, 0, {field, 200000, 300000, 400000},
         FormatLogText(LOG_SETTINGS_TEXT_GROWING, "customGlyphs", kUserKey.c_str())},
        {"larger than the bound", {{Status::Read, kStoredTextType, huge}}, false, 0, 0, {field},
         FormatLogText(LOG_SETTINGS_TEXT_TOO_LARGE, "customGlyphs", kUserKey.c_str(), 16777218u, 16777216u)},
        {"another type is not read further", {{Status::Read, kStoredBinaryType, huge}}, true, kStoredBinaryType,
         0, {field}, ""},
        {"vanishes between two queries", {{Status::Read, kStoredTextType, longText}, {Status::Missing, 0, {}}},
         false, 0, 0, {field, 200000}, ""},
    };
    for (const auto& c : cases) {
        ScriptedValue value{c.versions, {}};
        std::string line;
        const StoredText stored =
            ReadStoredText(L"customGlyphs", kUserKey, [&value](unsigned char* buffer, uint32_t capacity) {
                return value(buffer, capacity);
            }, line);
        EXPECT_EQ(stored.read, c.read) << c.label;
        EXPECT_EQ(stored.failed, !c.line.empty()) << c.label << ": a value there but not read whole";
        EXPECT_EQ(stored.type, c.type) << c.label;
        EXPECT_EQ(stored.bytes.size(), c.bytes) << c.label;
        EXPECT_EQ(value.capacities, c.capacities) << c.label;
        EXPECT_EQ(line, c.line) << c.label;
    }
}

// A query that claims more bytes than it was given, or asks for a buffer it already had, is held
// to what the buffer holds and still ends.
TEST(SettingsRules, StoredTextReadTrustsNoReportedSize)
{
    std::vector<uint32_t> capacities;
    std::string line;
    const StoredText overclaimed = ReadStoredText(L"customGlyphs", kUserKey, [&](unsigned char* buffer, uint32_t capacity) {
        capacities.push_back(capacity);
        std::fill(buffer, buffer + capacity, 'a');
        return RawAnswer{RawAnswer::Status::Read, kStoredTextType, capacity * 4, 0};
    }, line);
    EXPECT_EQ(overclaimed.bytes.size(), sizeof(SettingsText));

    capacities.clear();
    const StoredText undersized = ReadStoredText(L"customGlyphs", kUserKey, [&](unsigned char*, uint32_t capacity) {
        capacities.push_back(capacity);
        return RawAnswer{RawAnswer::Status::MoreData, kStoredTextType, 10, 0};
    }, line);
    EXPECT_FALSE(undersized.read);
    ASSERT_EQ(capacities.size(), static_cast<std::size_t>(kTextReadAttempts));
    for (std::size_t i = 1; i < capacities.size(); ++i)
        EXPECT_GT(capacities[i], capacities[i - 1]) << "each query a larger buffer";
}

TEST(SettingsRules, StoredTextIsWrittenUpToItsZero)
{
    const std::vector<uint16_t> pair = {0xD83D, 0xDE00};
    const struct {
        const char* label;
        std::vector<uint16_t> field; // the rest of the array is zero
        std::vector<uint16_t> written;
    } cases[] = {
        {"empty", {}, {0}},
        {"a pair", Join({'a'}, pair), Join(Join({'a'}, pair), {0})},
        {"the most a field holds", Units(kMaxUnits, 'x'), Join(Units(kMaxUnits, 'x'), {0})},
        {"no zero at all", Units(GF_CUSTOM_GLYPHS_UNITS, 'x'), Join(Units(kMaxUnits, 'x'), {0})},
        {"no zero, a pair at the end", Join(Units(kMaxUnits - 1, 'x'), pair), Join(Units(kMaxUnits - 1, 'x'), {0})},
    };
    for (const auto& c : cases) {
        SettingsText field = {};
        std::copy(c.field.begin(), c.field.end(), field);
        EXPECT_EQ(StoredTextOf(field, kMaxUnits), c.written) << c.label;
    }
}

// The decoding hands the log what the text rules say, and a text that reads back as it was written
// needs no line.
TEST(SettingsRules, DecodingLogsALostText)
{
    auto noNumbers = [](const wchar_t*, uint32_t) { return StoredValue(); };
    std::vector<std::string> lines;
    // Each text keeps as much as its own row says.
    const Settings shortened = DecodeStoredSettings(
        noNumbers, [](const wchar_t*) { return StoredString(Bytes(Units(5000, 'k'))); },
        [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(TextOf(shortened.customGlyphs), Units(kMaxUnits, 'k'));
    EXPECT_EQ(TextOf(shortened.message), Units(GF_MESSAGE_MAX_UNITS, 'k'));
    EXPECT_EQ(lines, (std::vector<std::string>{ShortenedLine("customGlyphs", 5000, 1023, 1023),
                                               ShortenedLine("message", 5000, 255, 255)}));

    lines.clear();
    Settings typed;
    const std::vector<uint16_t> text = {'a', 0xD83D, 0xDE00, 0x30A2};
    std::copy(text.begin(), text.end(), typed.customGlyphs);
    const Settings again = DecodeStoredSettings(
        noNumbers,
        [&typed](const wchar_t* name) {
            return std::wstring(name) == L"customGlyphs" ? StoredString(Bytes(StoredTextOf(typed.customGlyphs, kMaxUnits)))
                                                          : StoredText();
        },
        [&lines](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(std::memcmp(again.customGlyphs, typed.customGlyphs, sizeof typed.customGlyphs), 0);
    EXPECT_TRUE(lines.empty());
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

// The glyph set (six fixed ones and Custom), the monitors choice, the palette and the frame rate keep
// a known value; anything else becomes 0.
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
        {"encoding", &Settings::encoding, 3, 3},         {"encoding", &Settings::encoding, 6, 6},
        {"encoding", &Settings::encoding, 7, 0},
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
        {"clock", &Settings::clock, 0, 0},               {"clock", &Settings::clock, 2, 2},
        {"clock", &Settings::clock, 3, 0},               {"clock", &Settings::clock, -1, 0},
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

TEST(SettingsRules, ClampBringsMinutesIntoTheirRange)
{
    const struct {
        int32_t stored;
        int32_t loaded;
    } cases[] = {{0, 0}, {1, 1}, {90, 90}, {GF_BLANK_AFTER_MAX_MINUTES, GF_BLANK_AFTER_MAX_MINUTES},
                 {GF_BLANK_AFTER_MAX_MINUTES + 1, GF_BLANK_AFTER_MAX_MINUTES},
                 {INT32_MAX, GF_BLANK_AFTER_MAX_MINUTES}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        Settings s;
        s.blankAfterMinutes = c.stored;
        EXPECT_EQ(ClampSettings(s).blankAfterMinutes, c.loaded) << c.stored;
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

// ---- layers: the policies over the user's values, the load report, what Save writes -----------

const std::string kUserPolicyKey = "HKCU\\" + Utf8FromWide(kPolicyKeyPath);
const std::string kMachinePolicyKey = "HKLM\\" + Utf8FromWide(kPolicyKeyPath);

// One value of a registry key.
struct RegistryValue {
    uint32_t type;
    std::vector<unsigned char> bytes;
};
RegistryValue Binary(double value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return {kStoredBinaryType, {bytes, bytes + sizeof value}};
}
RegistryValue Dword(int32_t value, uint32_t type = kStoredDwordType)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return {type, {bytes, bytes + sizeof value}};
}
RegistryValue Qword(int64_t value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return {kQwordType, {bytes, bytes + sizeof value}};
}
RegistryValue Sz(const std::u16string& text, uint32_t type = kStoredTextType)
{
    std::vector<uint16_t> units(text.begin(), text.end());
    units.push_back(0);
    return {type, Bytes(units)};
}

// A key answering the decoding's queries as RegQueryValueExW answers them: a value longer than the
// buffer fails with its type and size.
struct FakeKey {
    SettingsLayer layer;
    std::string keyName;
    std::vector<std::pair<std::wstring, RegistryValue>> values;

    const RegistryValue* Find(const wchar_t* name) const
    {
        for (const auto& value : values)
            if (value.first == name)
                return &value.second;
        return nullptr;
    }

    StoredLayer Layer() const
    {
        StoredLayer stored;
        stored.layer = layer;
        stored.keyName = keyName;
        stored.query = [this](const wchar_t* name, uint32_t capacity) {
            StoredValue answer;
            const RegistryValue* value = Find(name);
            if (!value)
                return answer;
            answer.type = value->type;
            answer.size = static_cast<uint32_t>(value->bytes.size());
            answer.failed = value->bytes.size() > capacity;
            answer.read = !answer.failed;
            if (answer.read)
                std::copy(value->bytes.begin(), value->bytes.end(), answer.bytes);
            return answer;
        };
        stored.textQuery = [this](const wchar_t* name) {
            const RegistryValue* value = Find(name);
            std::string line;
            return ReadStoredText(name, keyName, [value](unsigned char* buffer, uint32_t capacity) {
                RawAnswer answer;
                if (!value)
                    return answer;
                answer.type = value->type;
                answer.size = static_cast<uint32_t>(value->bytes.size());
                answer.status = value->bytes.size() > capacity ? RawAnswer::Status::MoreData : RawAnswer::Status::Read;
                if (answer.status == RawAnswer::Status::Read)
                    std::copy(value->bytes.begin(), value->bytes.end(), buffer);
                return answer;
            }, line);
        };
        return stored;
    }
};

std::size_t RowOf(const wchar_t* name)
{
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row)
        if (std::wstring(kSettingsFields[row].name) == name)
            return row;
    ADD_FAILURE() << "no row " << Utf8FromWide(name);
    return 0;
}

// A field's value as text: a double to its last bit, a text's units.
std::string Shown(const Settings& settings, const wchar_t* name)
{
    const SettingsField& field = kSettingsFields[RowOf(name)];
    char text[64];
    switch (field.kind) {
    case FieldKind::Double: std::snprintf(text, sizeof text, "%.17g", settings.*field.real); return text;
    case FieldKind::Int32: return std::to_string(settings.*field.integer);
    case FieldKind::Text: break;
    }
    const std::vector<uint16_t> units = TextOf(settings.*field.text);
    return std::string(units.begin(), units.end());
}

std::string ShownDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A number, a choice, a switch and a text, each with a value of its own in every layer and one of
// another type or size; every combination of a value, a wrong one or none in each of the three
// layers gives the highest value taken, says where it came from, logs each refusal with its key,
// and tells Save whether the user's own value loaded.
TEST(SettingsLayers, TheHighestLayerThatHoldsAValueTheFieldTakesWins)
{
    enum class Held { Nothing, Valid, Wrong };
    const struct {
        const wchar_t* name;
        RegistryValue valid[3]; // the user's, the user's policy, the machine's policy
        std::string shown[4];   // the default, then each layer's value as loaded
        RegistryValue wrong;
        // The line a wrong value gets in the key of a policy layer or not.
        std::function<std::string(const std::string& key, bool policy)> wrongLine;
    } fields[] = {
        {L"density", {Binary(0.25), Dword(30), Binary(0.75)},
         {ShownDouble(0.42), ShownDouble(0.25), ShownDouble(0.3), ShownDouble(0.75)}, Sz(u"0.5"),
         [](const std::string& key, bool policy) {
             return FormatLogText(LOG_SETTINGS_NUMBER_WRONG_TYPE, "density", key.c_str(), "REG_SZ", 8u,
                                  policy ? LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT : LOG_SETTINGS_EXPECT_DOUBLE);
         }},
        {L"palette", {Dword(1), Dword(2), Dword(3)}, {"0", "1", "2", "3"}, Dword(4, kStoredBinaryType),
         [](const std::string& key, bool) {
             return FormatLogText(LOG_SETTINGS_NUMBER_WRONG_TYPE, "palette", key.c_str(), "REG_BINARY", 4u,
                                  LOG_SETTINGS_EXPECT_DWORD);
         }},
        {L"fog", {Dword(0), Dword(5), Dword(-3)}, {"1", "0", "5", "-3"}, Qword(0),
         [](const std::string& key, bool) {
             return FormatLogText(LOG_SETTINGS_NUMBER_WRONG_TYPE, "fog", key.c_str(), "REG_QWORD", 8u,
                                  LOG_SETTINGS_EXPECT_DWORD);
         }},
        {L"customGlyphs", {Sz(u"mine"), Sz(u"users"), Sz(u"machine")}, {"", "mine", "users", "machine"},
         Sz(u"expand", 2 /* REG_EXPAND_SZ */),
         [](const std::string& key, bool) { return WrongTypeLine("customGlyphs", "REG_EXPAND_SZ", key); }},
    };
    const std::string keys[3] = {kUserKey, kUserPolicyKey, kMachinePolicyKey};
    const SettingsLayer layers[3] = {SettingsLayer::User, SettingsLayer::UserPolicy, SettingsLayer::MachinePolicy};

    for (const auto& field : fields) {
        const std::size_t row = RowOf(field.name);
        for (int combination = 0; combination < 27; ++combination) {
            Held held[3];
            std::vector<FakeKey> keysHeld;
            for (int layer = 0, rest = combination; layer < 3; ++layer, rest /= 3) {
                held[layer] = static_cast<Held>(rest % 3);
                FakeKey key{layers[layer], keys[layer], {}};
                if (held[layer] != Held::Nothing)
                    key.values.push_back({field.name, held[layer] == Held::Valid ? field.valid[layer] : field.wrong});
                keysHeld.push_back(key);
            }
            // What must come out: the highest valid layer's value, each wrong one's line, lowest first.
            int winner = -1;
            std::vector<std::string> expectedLines;
            for (int layer = 0; layer < 3; ++layer) {
                if (held[layer] == Held::Valid)
                    winner = layer;
                if (held[layer] == Held::Wrong)
                    expectedLines.push_back(field.wrongLine(keys[layer], layer > 0));
            }
            const std::string label = Utf8FromWide(field.name) + " combination " + std::to_string(combination);

            std::vector<StoredLayer> stored;
            for (auto key = keysHeld.rbegin(); key != keysHeld.rend(); ++key) // the order does not matter
                stored.push_back(key->Layer());
            std::vector<std::string> lines;
            const DecodedSettings decoded =
                DecodeSettingsLayers(stored, [&lines](const std::string& line) { lines.push_back(line); });

            EXPECT_EQ(Shown(decoded.settings, field.name), field.shown[winner + 1]) << label;
            EXPECT_EQ(decoded.sources.fields[row].layer, winner < 0 ? SettingsLayer::Default : layers[winner])
                << label;
            EXPECT_EQ(decoded.sources.fields[row].userValueNotLoaded, held[0] == Held::Wrong) << label;
            EXPECT_EQ(lines, expectedLines) << label;
            for (std::size_t other = 0; other < std::size(kSettingsFields); ++other) {
                if (other != row) {
                    EXPECT_EQ(decoded.sources.fields[other].layer, SettingsLayer::Default) << label;
                }
            }
        }
    }
}

// A policy's value goes through the user's clamp; a policy's text is cut to its field like the
// user's (with its line), but only the user's own text cut short counts as not loaded.
TEST(SettingsLayers, PolicyValuesAreClampedAndCutLikeTheUsers)
{
    const std::u16string longText(1500, u'k');
    const FakeKey machine{SettingsLayer::MachinePolicy, kMachinePolicyKey,
                          {{L"density", Dword(250)}, {L"palette", Dword(9)}, {L"blankAfterMinutes", Dword(5000)},
                           {L"message", Sz(longText)}}};
    const FakeKey user{SettingsLayer::User, kUserKey, {{L"customGlyphs", Sz(longText)}}};
    std::vector<std::string> lines;
    const DecodedSettings decoded = DecodeSettingsLayers(
        {user.Layer(), machine.Layer()}, [&lines](const std::string& line) { lines.push_back(line); });

    EXPECT_EQ(decoded.settings.density, 1.0);
    EXPECT_EQ(decoded.settings.palette, 0);
    EXPECT_EQ(decoded.settings.blankAfterMinutes, GF_BLANK_AFTER_MAX_MINUTES);
    EXPECT_EQ(TextOf(decoded.settings.message).size(), static_cast<std::size_t>(GF_MESSAGE_MAX_UNITS));
    EXPECT_EQ(TextOf(decoded.settings.customGlyphs).size(), kMaxUnits);
    for (const wchar_t* name : {L"density", L"palette", L"blankAfterMinutes", L"message"}) {
        EXPECT_EQ(decoded.sources.fields[RowOf(name)].layer, SettingsLayer::MachinePolicy) << Utf8FromWide(name);
        EXPECT_FALSE(decoded.sources.fields[RowOf(name)].userValueNotLoaded) << Utf8FromWide(name);
    }
    EXPECT_EQ(decoded.sources.fields[RowOf(L"customGlyphs")].layer, SettingsLayer::User);
    EXPECT_TRUE(decoded.sources.fields[RowOf(L"customGlyphs")].userValueNotLoaded) << "the rest is still stored";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         ShortenedLine("customGlyphs", 1500, kMaxUnits, kMaxUnits),
                         FormatLogText(LOG_SETTINGS_TEXT_SHORTENED, "message", kMachinePolicyKey.c_str(),
                                       std::size_t{1500}, std::size_t{GF_MESSAGE_MAX_UNITS},
                                       std::size_t{GF_MESSAGE_MAX_UNITS})}));
}

// A user's key that is there but cannot be read gives the defaults under the policies, and none of
// its values counts as loaded: Save must not put defaults over them.
TEST(SettingsLayers, AnUnreadableUserKeyLoadsNothingOfTheUsersAndPoliciesStillApply)
{
    StoredLayer unreadable;
    unreadable.keyName = kUserKey;
    unreadable.readable = false;
    const FakeKey machine{SettingsLayer::MachinePolicy, kMachinePolicyKey, {{L"fog", Dword(0)}}};
    const DecodedSettings decoded = DecodeSettingsLayers({unreadable, machine.Layer()});

    EXPECT_EQ(decoded.settings.fog, 0);
    EXPECT_EQ(decoded.settings.density, Settings().density);
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row) {
        EXPECT_TRUE(decoded.sources.fields[row].userValueNotLoaded) << row;
        const SettingsLayer expected = row == RowOf(L"fog") ? SettingsLayer::MachinePolicy : SettingsLayer::Default;
        EXPECT_EQ(decoded.sources.fields[row].layer, expected) << row;
    }
}

TEST(SettingsLayers, TheLogNamesThePolicySetSettingsOncePerPolicyInTableOrder)
{
    auto sources = [](std::initializer_list<std::pair<const wchar_t*, SettingsLayer>> set) {
        SettingsSources made;
        for (const auto& field : set)
            made.fields[RowOf(field.first)].layer = field.second;
        return made;
    };
    const auto machine = SettingsLayer::MachinePolicy;
    const auto user = SettingsLayer::UserPolicy;
    const struct {
        const char* label;
        SettingsSources sources;
        std::vector<std::string> lines;
    } cases[] = {
        {"no policy", sources({{L"density", SettingsLayer::User}, {L"fog", SettingsLayer::Default}}), {}},
        {"the machine's, in table order", sources({{L"palette", machine}, {L"density", machine}}),
         {FormatLogText(LOG_POLICY_SET_BY_MACHINE, "density, palette")}},
        {"the user's", sources({{L"customGlyphs", user}, {L"speed", SettingsLayer::User}}),
         {FormatLogText(LOG_POLICY_SET_BY_USER, "customGlyphs")}},
        {"both, the machine's first", sources({{L"fog", user}, {L"message", machine}, {L"waves", user}}),
         {FormatLogText(LOG_POLICY_SET_BY_MACHINE, "message"), FormatLogText(LOG_POLICY_SET_BY_USER, "fog, waves")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PolicyLogLines(c.sources), c.lines) << c.label;
}

// Save writes a row unless a policy sets it, or its stored value did not load and the user left it
// as loaded: a number by its bits, a text up to its zero.
TEST(SettingsLayers, SaveWritesTheUsersOwnValuesAndKeepsWhatDidNotLoad)
{
    const Settings loaded;
    Settings movedDensity = loaded;
    movedDensity.density = std::nextafter(loaded.density, 1.0);
    Settings typed = loaded;
    typed.customGlyphs[0] = 'a';
    Settings afterTheZero = loaded; // the same text: what lies after the zero is no text
    afterTheZero.customGlyphs[1] = 'z';
    const FieldSource fromUser{SettingsLayer::User, false};
    const FieldSource notLoaded{SettingsLayer::Default, true};
    const FieldSource byPolicy{SettingsLayer::MachinePolicy, false};
    const FieldSource byPolicyOverABrokenValue{SettingsLayer::UserPolicy, true};
    const struct {
        const char* label;
        const wchar_t* name;
        FieldSource source;
        const Settings& edited;
        bool saved;
    } cases[] = {
        {"the user's value, unchanged", L"density", fromUser, loaded, true},
        {"the default, unchanged", L"density", FieldSource{}, loaded, true},
        {"not loaded, unchanged", L"density", notLoaded, loaded, false},
        {"not loaded, moved by one bit", L"density", notLoaded, movedDensity, true},
        {"a text not loaded, unchanged", L"customGlyphs", notLoaded, loaded, false},
        {"a text not loaded, typed", L"customGlyphs", notLoaded, typed, true},
        {"a text not loaded, the same up to its zero", L"customGlyphs", notLoaded, afterTheZero, false},
        {"set by the machine's policy", L"density", byPolicy, movedDensity, false},
        {"set by the user's policy over a value that did not load", L"customGlyphs", byPolicyOverABrokenValue,
         typed, false},
    };
    for (const auto& c : cases) {
        SettingsSources sources;
        sources.fields[RowOf(c.name)] = c.source;
        const std::array<bool, kSettingsRecordFieldCount> save = FieldsToSave(c.edited, loaded, sources);
        for (std::size_t row = 0; row < save.size(); ++row)
            EXPECT_EQ(save[row], row == RowOf(c.name) ? c.saved : true) << c.label << ", row " << row;
    }
}

} // namespace
