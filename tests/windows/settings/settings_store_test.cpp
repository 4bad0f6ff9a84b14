// settings_store_test.cpp - LoadSettings and SaveSettings against the real registry: the user's own
// values, and the machine's and the user's policies over them.
//
// Each test redirects HKEY_CURRENT_USER of this process to a private key (RegOverridePredefKey),
// so the tests start without any "Software\Orrindale" and cannot disturb other programs' settings;
// the policy tests redirect HKEY_LOCAL_MACHINE too.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "log_file.h"
#include "private_current_user.h"
#include "private_local_machine.h"
#include "settings/settings_store.h"
#include "settings_match.h"

namespace {

const wchar_t kKeyPath[] = L"Software\\Orrindale\\Glimmerfall";

struct RawValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(currentUser_.Begin(L"settings_store"));
        ASSERT_FALSE(KeyExists(L"Software\\Orrindale"));
    }

    void TearDown() override
    {
        currentUser_.End();
    }

    // The registry path of this test's HKEY_CURRENT_USER, as a link's target names it.
    std::wstring CurrentUserLinkPath() const;

    static bool KeyExists(const wchar_t* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    static void Write(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void WriteDouble(const wchar_t* name, double value)
    {
        Write(name, REG_BINARY, &value, sizeof value);
    }
    static void WriteDword(const wchar_t* name, int32_t value)
    {
        Write(name, REG_DWORD, &value, sizeof value);
    }

    static RawValue Read(const wchar_t* name)
    {
        RawValue raw;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return raw;
        DWORD size = 0;
        RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
        raw.bytes.resize(size);
        raw.status = RegQueryValueExW(key, name, nullptr, &raw.type, raw.bytes.data(), &size);
        raw.bytes.resize(raw.status == ERROR_SUCCESS ? size : 0);
        RegCloseKey(key);
        return raw;
    }

    PrivateCurrentUser currentUser_;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Saves every value of `settings`, as for a record that came from no registry.
bool SaveAll(const Settings& settings)
{
    return SaveSettings(settings, Settings{}, SettingsSources{});
}

// The user's key as the log names it.
const std::string kUserKey = "HKCU\\" + Utf8FromWide(kSettingsKeyPath);

// The defaults themselves are pinned by the native settings fields test.
void ExpectDefaults(const Settings& s) { EXPECT_SETTINGS(s, Settings()); }

TEST_F(SettingsStore, NoKeyGivesTheDefaultsSilently)
{
    const LogTail log;
    ExpectDefaults(LoadSettings());
    EXPECT_EQ(log.Text(), "") << "a missing key is the first run's ordinary state";
}

// Gives a key a security descriptor whose access list is empty (no one may read it), or, with
// allowAll, the default again so that the key can be deleted.
bool SetAccess(HKEY root, const wchar_t* path, bool allowAll)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR descriptor;
    ACL emptyList;
    bool set = InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
               InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION) &&
               SetSecurityDescriptorDacl(&descriptor, TRUE, allowAll ? nullptr : &emptyList, FALSE);
    set = set && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

// The same for the settings key.
bool SetKeyAccess(bool allowAll)
{
    return SetAccess(HKEY_CURRENT_USER, kKeyPath, allowAll);
}

// A key that exists but cannot be read hides the user's choices: the defaults are used, with a
// line that says why.
TEST_F(SettingsStore, UnreadableKeyGivesTheDefaultsWithTheReason)
{
    WriteDword(L"encoding", 3);
    ASSERT_TRUE(SetKeyAccess(false));
    HKEY probe = nullptr;
    const LSTATUS denied = RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, &probe);
    if (denied == ERROR_SUCCESS)
        RegCloseKey(probe);

    const LogTail log;
    const Settings loaded = LoadSettings();
    ASSERT_TRUE(SetKeyAccess(true));
    ASSERT_EQ(denied, ERROR_ACCESS_DENIED) << "the empty access list must deny reading";
    ExpectDefaults(loaded);
    EXPECT_EQ(log.Text(), FormatLogText(LOG_SETTINGS_KEY_UNREADABLE, "Software\\Orrindale\\Glimmerfall", 5L, "") + "\r\n");
    EXPECT_EQ(LoadSettings().encoding, 3) << "readable again";
}

std::wstring SettingsStore::CurrentUserLinkPath() const
{
    return CurrentUserRegistryPath() + L"\\" + currentUser_.Path();
}

// The settings key as a link to a key that does not exist reads as missing, but it is the user's
// key made unreadable: the defaults, with the reason.
TEST_F(SettingsStore, BrokenLinkInPlaceOfTheKeyGivesTheDefaultsWithTheReason)
{
    HKEY parent = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Orrindale", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &parent, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(parent);
    HKEY link = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    const std::wstring target = CurrentUserRegistryPath() + L"\\Software\\GlimmerfallTests\\no_such_key";
    ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                             reinterpret_cast<const BYTE*>(target.data()),
                             static_cast<DWORD>(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);

    const LogTail log;
    const Settings loaded = LoadSettings();
    // The link itself is deleted, not what it points to.
    EXPECT_EQ(RegDeleteKeyW(link, L""), ERROR_SUCCESS);
    RegCloseKey(link);
    ExpectDefaults(loaded);
    EXPECT_EQ(log.Text(), FormatLogText(LOG_SETTINGS_KEY_UNREADABLE, "Software\\Orrindale\\Glimmerfall", 2L,
                                        LOG_SETTINGS_KEY_BROKEN_LINK) + "\r\n");
}

TEST_F(SettingsStore, EmptyKeyGivesTheDefaults)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ExpectDefaults(LoadSettings());
}

TEST_F(SettingsStore, SaveCreatesThePathAndWritesEveryValueTyped)
{
    const wchar_t typed[] = L"A\U0001F600\u30A2 z"; // a surrogate pair among them
    const Settings saved = EveryFieldChanged(typed); // doubles no short decimal gives: any rounding would show
    EXPECT_TRUE(SaveAll(saved));

    // The names, types and sizes as another reader of the registry sees them.
    const Settings defaults;
    for (const SettingsField& field : kSettingsFields) {
        EXPECT_NE(std::memcmp(StoredBytesOf(field, saved), StoredBytesOf(field, defaults), StoredSizeOf(field)), 0)
            << field.name << " saved as its default tells nothing";
        const RawValue raw = Read(field.name);
        ASSERT_EQ(raw.status, ERROR_SUCCESS) << field.name;
        if (field.kind == FieldKind::Text) {
            EXPECT_EQ(raw.type, static_cast<DWORD>(REG_SZ)) << field.name;
            ASSERT_EQ(raw.bytes.size(), sizeof typed) << field.name << ": up to its zero, zero included";
            EXPECT_EQ(std::memcmp(raw.bytes.data(), typed, sizeof typed), 0) << field.name;
            continue;
        }
        EXPECT_EQ(raw.type, field.kind == FieldKind::Double ? static_cast<DWORD>(REG_BINARY)
                                                            : static_cast<DWORD>(REG_DWORD))
            << field.name;
        ASSERT_EQ(raw.bytes.size(), StoredSizeOf(field)) << field.name;
        EXPECT_EQ(std::memcmp(raw.bytes.data(), StoredBytesOf(field, saved), raw.bytes.size()), 0)
            << field.name;
    }

    EXPECT_SETTINGS(LoadSettings(), saved);
}

TEST_F(SettingsStore, SaveWritesOutOfRangeValuesUnchangedAndLoadClampsThem)
{
    Settings saved;
    saved.speed = 1.7;
    saved.bloomIntensity = -0.3;
    saved.density = 1.0;
    saved.encoding = GF_ENCODING_COUNT;
    saved.monitors = 3;
    saved.glyphSize = 2.5;
    saved.frameRate = 3;
    EXPECT_TRUE(SaveAll(saved));

    const RawValue speed = Read(L"speed");
    ASSERT_EQ(speed.bytes.size(), 8u);
    EXPECT_EQ(std::memcmp(speed.bytes.data(), &saved.speed, 8), 0) << "Save must not clamp";

    const Settings loaded = LoadSettings();
    EXPECT_EQ(loaded.speed, 1.0);
    EXPECT_EQ(loaded.bloomIntensity, 0.0);
    EXPECT_EQ(loaded.density, 1.0);
    EXPECT_EQ(loaded.encoding, 0);
    EXPECT_EQ(loaded.monitors, 0);
    EXPECT_EQ(loaded.glyphSize, 1.0);
    EXPECT_EQ(loaded.frameRate, 0);
}

TEST_F(SettingsStore, StoredValuesAreClampedOrKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A slider's value (density, glyph size), a choice (encoding, frame rate), a switch (fog, the
    // power saver).
    const struct {
        const char* label;
        double density;
        int32_t encoding;
        int32_t fog;
        double glyphSize;
        int32_t frameRate;
        double loadedDensity;
        int32_t loadedEncoding;
        double loadedGlyphSize;
        int32_t loadedFrameRate;
    } cases[] = {
        {"in range", 0.25, 3, 0, 0.75, 1, 0.25, 3, 0.75, 1},
        {"above range", 1.7, 7, 7, 1.7, 3, 1.0, 0, 1.0, 0},
        {"below range", -0.3, -1, -1, -0.3, -1, 0.0, 0, 0.0, 0},
        {"edges", 0.0, 6, 1, 1.0, 2, 0.0, 6, 1.0, 2},
        {"far outside", 0.5, INT32_MAX, 0, -inf, INT32_MIN, 0.5, 0, 0.0, 0},
        {"NaN keeps the default", nan, 0, 1, nan, 0, 0.42, 0, 0.5, 0},
    };
    for (const auto& c : cases) {
        WriteDouble(L"density", c.density);
        WriteDword(L"encoding", c.encoding);
        WriteDword(L"fog", c.fog);
        WriteDouble(L"glyphSize", c.glyphSize);
        WriteDword(L"frameRate", c.frameRate);
        WriteDword(L"powerSaverOnBattery", c.fog);
        const Settings loaded = LoadSettings();
        EXPECT_TRUE(SameBits(loaded.density, c.loadedDensity)) << c.label << ": " << loaded.density;
        EXPECT_EQ(loaded.encoding, c.loadedEncoding) << c.label;
        EXPECT_EQ(loaded.fog, c.fog) << c.label << ": switches keep the stored integer";
        EXPECT_TRUE(SameBits(loaded.glyphSize, c.loadedGlyphSize)) << c.label << ": " << loaded.glyphSize;
        EXPECT_EQ(loaded.frameRate, c.loadedFrameRate) << c.label;
        EXPECT_EQ(loaded.powerSaverOnBattery, c.fog) << c.label;
    }
}

TEST_F(SettingsStore, MalformedValueKeepsItsDefaultAndOthersAreStillRead)
{
    const double eight = 0.75;
    const unsigned char sixteen[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int32_t dword = 3;
    const uint16_t shortDword = 5;
    const int64_t qword = 4;
    const wchar_t text[] = L"0";

    const struct {
        const char* label;
        const wchar_t* name;
        DWORD type;
        const void* data;
        DWORD size;
    } cases[] = {
        {"density as REG_DWORD", L"density", REG_DWORD, &dword, 4},
        {"density as REG_BINARY of 4 bytes", L"density", REG_BINARY, &eight, 4},
        {"density as REG_BINARY of 16 bytes", L"density", REG_BINARY, sixteen, 16},
        {"density as REG_QWORD", L"density", REG_QWORD, &eight, 8},
        {"density as REG_SZ", L"density", REG_SZ, text, sizeof text},
        {"hdr as REG_SZ", L"hdr", REG_SZ, text, sizeof text},
        {"hdr as REG_BINARY of 4 bytes", L"hdr", REG_BINARY, &dword, 4},
        {"hdr as REG_DWORD of 2 bytes", L"hdr", REG_DWORD, &shortDword, 2},
        {"hdr as REG_DWORD of 8 bytes", L"hdr", REG_DWORD, &qword, 8},
        {"hdr as REG_QWORD", L"hdr", REG_QWORD, &qword, 8},
        {"palette as REG_SZ", L"palette", REG_SZ, text, sizeof text},
        {"palette as REG_BINARY of 4 bytes", L"palette", REG_BINARY, &dword, 4},
        {"palette as REG_QWORD", L"palette", REG_QWORD, &qword, 8},
        {"customColor as REG_SZ", L"customColor", REG_SZ, text, sizeof text},
        {"customColor as REG_BINARY of 4 bytes", L"customColor", REG_BINARY, &dword, 4},
        {"glyphSize as REG_DWORD", L"glyphSize", REG_DWORD, &dword, 4},
        {"glyphSize as REG_BINARY of 16 bytes", L"glyphSize", REG_BINARY, sixteen, 16},
        {"frameRate as REG_SZ", L"frameRate", REG_SZ, text, sizeof text},
        {"frameRate as REG_DWORD of 2 bytes", L"frameRate", REG_DWORD, &shortDword, 2},
        {"powerSaverOnBattery as REG_BINARY of 4 bytes", L"powerSaverOnBattery", REG_BINARY, &dword, 4},
        {"powerSaverOnBattery as REG_QWORD", L"powerSaverOnBattery", REG_QWORD, &qword, 8},
    };
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
        // Valid values on both sides of the malformed one in reading order.
        WriteDouble(L"speed", 0.25);
        WriteDword(L"encoding", 2);
        WriteDword(L"bloom", 0);
        Write(c.name, c.type, c.data, c.size);

        const Settings loaded = LoadSettings();
        EXPECT_EQ(loaded.density, 0.42) << c.label;
        EXPECT_EQ(loaded.hdr, 1) << c.label;
        EXPECT_EQ(loaded.speed, 0.25) << c.label;
        EXPECT_EQ(loaded.encoding, 2) << c.label;
        EXPECT_EQ(loaded.bloom, 0) << c.label;
        EXPECT_EQ(loaded.palette, 0) << c.label;
        EXPECT_EQ(loaded.customColor, 0x0019FF42) << c.label;
        EXPECT_EQ(loaded.glyphSize, 0.5) << c.label;
        EXPECT_EQ(loaded.frameRate, 0) << c.label;
        EXPECT_EQ(loaded.powerSaverOnBattery, 1) << c.label;
    }
}

// A text longer than its field, put there by hand: its start loads, and the log says how much.
TEST_F(SettingsStore, OverlongCustomGlyphsLoadTheirFirst1023UnitsWithALine)
{
    std::vector<wchar_t> text(100000, L'\u30A2');
    text.push_back(L'\0');
    Write(L"customGlyphs", REG_SZ, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    WriteDword(L"encoding", GF_ENCODING_CUSTOM);

    const LogTail log;
    const Settings loaded = LoadSettings();
    EXPECT_EQ(loaded.encoding, GF_ENCODING_CUSTOM);
    for (int i = 0; i < GF_CUSTOM_GLYPHS_UNITS - 1; ++i)
        ASSERT_EQ(loaded.customGlyphs[i], 0x30A2) << "unit " << i;
    EXPECT_EQ(loaded.customGlyphs[GF_CUSTOM_GLYPHS_UNITS - 1], 0);
    EXPECT_EQ(log.Text(), FormatLogText(LOG_SETTINGS_TEXT_SHORTENED, "customGlyphs", kUserKey.c_str(), size_t{100000},
                                        size_t{1023}, size_t{1023}) + "\r\n");
}

// Only a REG_SZ is the typed text: another type loads as no text, says so, and the other values
// are still read.
TEST_F(SettingsStore, CustomGlyphsOfAnotherTypeLoadEmptyWithALine)
{
    const wchar_t text[] = L"ABC";
    const struct {
        DWORD type;
        std::string line;
    } cases[] = {
        {REG_BINARY, FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, "customGlyphs", kUserKey.c_str(), "REG_BINARY") + "\r\n"},
        {REG_EXPAND_SZ,
         FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, "customGlyphs", kUserKey.c_str(), "REG_EXPAND_SZ") + "\r\n"},
    };
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
        WriteDword(L"encoding", GF_ENCODING_CUSTOM);
        WriteDword(L"powerSaverOnBattery", 0);
        Write(L"customGlyphs", c.type, text, sizeof text);

        const LogTail log;
        const Settings loaded = LoadSettings();
        EXPECT_EQ(loaded.customGlyphs[0], 0) << c.line;
        EXPECT_EQ(loaded.encoding, GF_ENCODING_CUSTOM) << c.line;
        EXPECT_EQ(loaded.powerSaverOnBattery, 0) << c.line;
        EXPECT_EQ(log.Text(), c.line);
    }
}

// Settings saved before the glyph size and the frame rate existed have none of their three values:
// every other value loads as saved, and the three as their defaults.
TEST_F(SettingsStore, OlderSettingsWithoutGlyphSizeOrFrameRateLoadTheirDefaults)
{
    Settings older;
    older.density = 0.9;
    older.encoding = 3;
    older.palette = GF_PALETTE_RED;
    older.glyphSize = 0.1; // not stored below
    older.frameRate = GF_FRAME_RATE_DISPLAY;
    older.powerSaverOnBattery = 0;
    ASSERT_TRUE(SaveAll(older));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    for (const wchar_t* name : {L"glyphSize", L"frameRate", L"powerSaverOnBattery"})
        EXPECT_EQ(RegDeleteValueW(key, name), ERROR_SUCCESS) << "deleting a value";
    RegCloseKey(key);

    Settings expected = older;
    expected.glyphSize = Settings().glyphSize;
    expected.frameRate = Settings().frameRate;
    expected.powerSaverOnBattery = Settings().powerSaverOnBattery;
    EXPECT_SETTINGS(LoadSettings(), expected);
}

// Settings saved before palettes existed have neither value: they load as the green rain.
TEST_F(SettingsStore, PaletteValuesAreReadClampedOrDefaulted)
{
    const struct {
        const char* label;
        bool writePalette;
        int32_t palette;
        bool writeCustom;
        int32_t custom;
        int32_t loadedPalette;
        int32_t loadedCustom;
    } cases[] = {
        {"older settings without either value", false, 0, false, 0, 0, 0x0019FF42},
        {"Red", true, 3, false, 0, 3, 0x0019FF42},
        {"Custom with its colour", true, 5, true, 0x00123456, 5, 0x00123456},
        {"out of range above", true, 6, true, 0x00FF8000, 0, 0x00FF8000},
        {"out of range below", true, -1, false, 0, 0, 0x0019FF42},
        {"colour with a high byte keeps its RGB", true, 5, true, static_cast<int32_t>(0xFF336699), 5,
         0x00336699},
    };
    for (const auto& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
        WriteDword(L"encoding", 2); // an older record's value, read around the new ones
        if (c.writePalette)
            WriteDword(L"palette", c.palette);
        if (c.writeCustom)
            WriteDword(L"customColor", c.custom);
        const Settings loaded = LoadSettings();
        EXPECT_EQ(loaded.encoding, 2) << c.label;
        EXPECT_EQ(loaded.palette, c.loadedPalette) << c.label;
        EXPECT_EQ(loaded.customColor, c.loadedCustom) << c.label;
    }
}

// A key the program cannot write: "Software\Orrindale" is volatile, so the settings key, which
// must survive a restart, cannot be created below it (the registry refuses on every system).
TEST_F(SettingsStore, SaveThatCannotCreateTheKeyReportsFailureWithTheReason)
{
    HKEY volatileParent = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Orrindale", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatileParent, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileParent);

    const long logStart = LogSize();
    SetLastError(0);
    EXPECT_FALSE(SaveAll(Settings{}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_MUST_BE_VOLATILE));
    EXPECT_FALSE(KeyExists(kKeyPath));
    EXPECT_NE(LogSince(logStart).find(FormatLogText(LOG_SETTINGS_KEY_NOT_SAVED, 1021L)), std::string::npos)
        << LogSince(logStart);
}

// ---- policies -----------------------------------------------------------------------------------

const std::string kUserPolicyKey = "HKCU\\" + Utf8FromWide(kPolicyKeyPath);
const std::string kMachinePolicyKey = "HKLM\\" + Utf8FromWide(kPolicyKeyPath);

// A value to put into a key: its type and bytes.
struct Stored {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};
Stored Bytes(DWORD type, const void* data, std::size_t size)
{
    const auto* begin = static_cast<const BYTE*>(data);
    return {type, std::vector<BYTE>(begin, begin + size)};
}
Stored DoubleValue(double value) { return Bytes(REG_BINARY, &value, sizeof value); }
Stored DwordValue(int32_t value) { return Bytes(REG_DWORD, &value, sizeof value); }
Stored QwordValue(int64_t value) { return Bytes(REG_QWORD, &value, sizeof value); }
Stored TextValue(const wchar_t* text, DWORD type = REG_SZ)
{
    return Bytes(type, text, (std::wcslen(text) + 1) * sizeof(wchar_t));
}

bool WriteValue(HKEY root, const wchar_t* path, const wchar_t* name, const Stored& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExW(key, name, 0, value.type, value.bytes.data(),
                                        static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// A value as another reader of the registry sees it; type REG_NONE and no bytes when it is missing.
Stored ReadValue(HKEY root, const wchar_t* path, const wchar_t* name)
{
    Stored value;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        value.bytes.resize(size);
        if (RegQueryValueExW(key, name, nullptr, &value.type, value.bytes.data(), &size) != ERROR_SUCCESS)
            value = Stored();
    }
    RegCloseKey(key);
    return value;
}

bool SameStored(const Stored& a, const Stored& b) { return a.type == b.type && a.bytes == b.bytes; }

std::size_t RowNamed(const wchar_t* name)
{
    for (std::size_t row = 0; row < std::size(kSettingsFields); ++row)
        if (std::wstring(kSettingsFields[row].name) == name)
            return row;
    ADD_FAILURE() << "no row " << Utf8FromWide(name);
    return 0;
}

// Both policy keys and the user's key start empty; HKLM is this test's own.
class SettingsPolicies : public SettingsStore {
protected:
    void SetUp() override
    {
        SettingsStore::SetUp();
        ASSERT_TRUE(localMachine_.Begin(L"settings_policies"));
    }
    void TearDown() override
    {
        localMachine_.End();
        SettingsStore::TearDown();
    }

    static void RemovePolicies()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies\\Orrindale");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Orrindale");
    }

private:
    PrivateLocalMachine localMachine_;
};

// A record of defaults but for one field.
template <typename T>
Settings With(T Settings::*field, T value)
{
    Settings settings;
    settings.*field = value;
    return settings;
}
Settings With(SettingsText Settings::*field, const wchar_t* text)
{
    Settings settings;
    std::memcpy(settings.*field, text, std::wcslen(text) * sizeof(wchar_t));
    return settings;
}

// A number, a choice, a switch and a text, each with a value of its own in the user's key, the
// user's policy and the machine's policy, and one of another type or size, in combinations of the
// three: the machine's wins over the user's policy over the user's own; a wrong value is logged with
// its key and the layer below stands; the log names what a policy sets; the user's own stored value
// is never changed by Save (as the dialog saves, nothing changed) and is back once the policies go.
TEST_F(SettingsPolicies, PoliciesWinOverTheUsersValuesWhichStayStored)
{
    const struct {
        const wchar_t* name;
        Stored values[3];   // the user's, the user's policy, the machine's policy
        Settings loaded[4]; // the default, then each of those as loaded
        Stored wrong;
        const char* wrongType;
        unsigned wrongSize;      // 0 for a text
        const char* expected[2]; // what a number's line says it takes: in the user's key, in a policy key
    } fields[] = {
        {L"density", {DoubleValue(0.25), DwordValue(30), DoubleValue(0.75)},
         {Settings(), With(&Settings::density, 0.25), With(&Settings::density, 0.3), With(&Settings::density, 0.75)},
         TextValue(L"0.5"), "REG_SZ", 8, {LOG_SETTINGS_EXPECT_DOUBLE, LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT}},
        {L"palette", {DwordValue(1), DwordValue(2), DwordValue(3)},
         {Settings(), With(&Settings::palette, 1), With(&Settings::palette, 2), With(&Settings::palette, 3)},
         QwordValue(2), "REG_QWORD", 8, {LOG_SETTINGS_EXPECT_DWORD, LOG_SETTINGS_EXPECT_DWORD}},
        {L"fog", {DwordValue(0), DwordValue(5), DwordValue(-3)},
         {Settings(), With(&Settings::fog, 0), With(&Settings::fog, 5), With(&Settings::fog, -3)},
         Bytes(REG_BINARY, "\1\0\0\0", 4), "REG_BINARY", 4, {LOG_SETTINGS_EXPECT_DWORD, LOG_SETTINGS_EXPECT_DWORD}},
        {L"customGlyphs", {TextValue(L"mine"), TextValue(L"users"), TextValue(L"machine")},
         {Settings(), With(&Settings::customGlyphs, L"mine"), With(&Settings::customGlyphs, L"users"),
          With(&Settings::customGlyphs, L"machine")},
         TextValue(L"%TEMP%", REG_EXPAND_SZ), "REG_EXPAND_SZ", 0, {}},
    };
    // Which layers hold the field's value (V), a wrong one (W) or nothing (-): the user's key, the
    // user's policy, the machine's policy.
    const char* const combinations[] = {"V--", "VV-", "V-V", "VVV", "-V-", "--V", "W--", "VW-",
                                        "V-W", "WWV", "-WW", "WVW"};
    const HKEY roots[3] = {HKEY_CURRENT_USER, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    const wchar_t* const paths[3] = {kSettingsKeyPath, kPolicyKeyPath, kPolicyKeyPath};
    const std::string keys[3] = {kUserKey, kUserPolicyKey, kMachinePolicyKey};
    const SettingsLayer layers[3] = {SettingsLayer::User, SettingsLayer::UserPolicy, SettingsLayer::MachinePolicy};
    const char* const policyLines[3] = {nullptr, LOG_POLICY_SET_BY_USER, LOG_POLICY_SET_BY_MACHINE};

    for (const auto& field : fields) {
        const std::string name = Utf8FromWide(field.name);
        const SettingsField& entry = kSettingsFields[RowNamed(field.name)];
        for (const char* combination : combinations) {
            SCOPED_TRACE(name + " " + combination);
            RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
            RemovePolicies();
            int winner = -1;
            std::string expectedLog;
            for (int layer = 0; layer < 3; ++layer) {
                if (combination[layer] == '-')
                    continue;
                const bool valid = combination[layer] == 'V';
                ASSERT_TRUE(WriteValue(roots[layer], paths[layer], field.name, valid ? field.values[layer] : field.wrong));
                if (valid) {
                    winner = layer;
                    continue;
                }
                const std::string line =
                    field.wrongSize == 0
                        ? FormatLogText(LOG_SETTINGS_TEXT_WRONG_TYPE, name.c_str(), keys[layer].c_str(), field.wrongType)
                        : FormatLogText(LOG_SETTINGS_NUMBER_WRONG_TYPE, name.c_str(), keys[layer].c_str(),
                                        field.wrongType, field.wrongSize, field.expected[layer > 0 ? 1 : 0]);
                expectedLog += line + "\r\n";
            }
            if (winner > 0)
                expectedLog += FormatLogText(policyLines[winner], name.c_str()) + "\r\n";
            const Stored usersOwn = ReadValue(HKEY_CURRENT_USER, kSettingsKeyPath, field.name);

            const LogTail log;
            SettingsSources sources;
            const Settings loaded = LoadSettings(&sources);
            EXPECT_SETTINGS(loaded, field.loaded[winner + 1]);
            EXPECT_EQ(sources.fields[RowNamed(field.name)].layer, winner < 0 ? SettingsLayer::Default : layers[winner]);
            EXPECT_EQ(log.Text(), expectedLog);

            // Saved as the dialog saves it, nothing changed: the user's own value is as stored (a field
            // that neither the user nor a policy sets is the user's, saved as shown).
            EXPECT_TRUE(SaveSettings(loaded, loaded, sources));
            const Stored afterSave = ReadValue(HKEY_CURRENT_USER, kSettingsKeyPath, field.name);
            if (combination[0] == '-' && winner < 0) {
                EXPECT_EQ(afterSave.type, StoredTypeOf(entry));
            } else {
                EXPECT_TRUE(SameStored(afterSave, usersOwn)) << "the user's own value changed";
            }
            // Without the policies, the user's own choice is back.
            RemovePolicies();
            const Settings users = LoadSettings();
            EXPECT_EQ(std::memcmp(StoredBytesOf(entry, users),
                                  StoredBytesOf(entry, field.loaded[combination[0] == 'V' ? 1 : 0]),
                                  StoredSizeOf(entry)),
                      0);
        }
    }
}

// Makes `path` under HKCU a link to the key `target` (a path under this test's HKCU), which is created.
bool MakeLink(const std::wstring& linkPathOfHkcu, const wchar_t* path, const wchar_t* target)
{
    HKEY made = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, target, 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(made);
    HKEY link = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                        nullptr, &link, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring to = linkPathOfHkcu + L"\\" + target;
    const bool set = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.data()),
                                    static_cast<DWORD>(to.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(link);
    return set;
}

// The link itself, not what it points to.
void DeleteLink(const wchar_t* path)
{
    HKEY link = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, &link) == ERROR_SUCCESS) {
        RegDeleteKeyW(link, L"");
        RegCloseKey(link);
    }
}

// A policy key reached through a link (anyone who may write where it points could set the policy),
// or one that cannot be read, is not read: its line says why, and the layers below stand. The other
// policy key still counts.
TEST_F(SettingsPolicies, APolicyKeyThatIsALinkOrUnreadableIsIgnoredWithItsReason)
{
    const wchar_t target[] = L"Software\\LinkTarget";
    const struct {
        const char* label;
        const wchar_t* link; // under HKCU, to a key holding the user's policy; or null
        bool machineUnreadable;
        std::string line;
    } cases[] = {
        {"the user's policy key is a link", L"Software\\Policies\\Orrindale\\Glimmerfall", false,
         FormatLogText(LOG_POLICY_KEY_THROUGH_LINK, kUserPolicyKey.c_str(), kUserPolicyKey.c_str())},
        {"the user's policy key lies under a link", L"Software\\Policies\\Orrindale", false,
         FormatLogText(LOG_POLICY_KEY_THROUGH_LINK, kUserPolicyKey.c_str(), "HKCU\\Software\\Policies\\Orrindale")},
        {"the machine's policy key cannot be read", nullptr, true,
         FormatLogText(LOG_POLICY_KEY_UNREADABLE, kMachinePolicyKey.c_str(), 5L)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Orrindale");
        RemovePolicies();
        RegDeleteTreeW(HKEY_CURRENT_USER, target);
        ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"fog", DwordValue(7)));
        ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"palette", DwordValue(1)));
        // The policy the link reaches (or, through the link, sets) and the machine's, which also sets palette.
        ASSERT_TRUE(WriteValue(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"palette", DwordValue(4)));
        if (c.link) {
            const std::wstring below = std::wstring(kPolicyKeyPath).substr(std::wcslen(c.link));
            ASSERT_TRUE(MakeLink(CurrentUserLinkPath(), c.link, target));
            ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, (std::wstring(target) + below).c_str(), L"fog", DwordValue(0)));
            ASSERT_EQ(ReadValue(HKEY_CURRENT_USER, kPolicyKeyPath, L"fog").bytes.size(), 4u) << "the link leads there";
        }
        if (c.machineUnreadable) {
            ASSERT_TRUE(SetAccess(HKEY_LOCAL_MACHINE, kPolicyKeyPath, false));
        }

        const LogTail log;
        SettingsSources sources;
        const Settings loaded = LoadSettings(&sources);
        if (c.machineUnreadable) {
            ASSERT_TRUE(SetAccess(HKEY_LOCAL_MACHINE, kPolicyKeyPath, true));
        }
        if (c.link)
            DeleteLink(c.link);

        EXPECT_EQ(loaded.fog, 7) << "the user's own value stands";
        EXPECT_EQ(loaded.palette, c.machineUnreadable ? 1 : 4);
        std::string expected = c.line + "\r\n";
        if (!c.machineUnreadable)
            expected += FormatLogText(LOG_POLICY_SET_BY_MACHINE, "palette") + "\r\n";
        EXPECT_EQ(log.Text(), expected);
    }
}

// A stored value that did not load (another type, a text cut short) stays as it is through a Save
// that leaves its field as loaded, and is replaced once the user changes the field; the other
// values are saved as ever.
TEST_F(SettingsStore, SaveKeepsAStoredValueThatDidNotLoadUntilItsFieldChanges)
{
    const std::wstring longMessage(300, L'm');
    const Stored glyphs = TextValue(L"%TEMP%", REG_EXPAND_SZ);
    const Stored density = DwordValue(3);
    const Stored message = TextValue(longMessage.c_str());
    ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"customGlyphs", glyphs));
    ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"density", density));
    ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"message", message));
    ASSERT_TRUE(WriteValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"palette", DwordValue(2)));
    SettingsSources sources;
    const Settings loaded = LoadSettings(&sources);
    auto stored = [](const wchar_t* name) { return ReadValue(HKEY_CURRENT_USER, kSettingsKeyPath, name); };

    Settings edited = loaded;
    edited.palette = 3;
    ASSERT_TRUE(SaveSettings(edited, loaded, sources));
    EXPECT_TRUE(SameStored(stored(L"customGlyphs"), glyphs));
    EXPECT_TRUE(SameStored(stored(L"density"), density));
    EXPECT_TRUE(SameStored(stored(L"message"), message)) << "the whole text, not the part that loaded";
    EXPECT_TRUE(SameStored(stored(L"palette"), DwordValue(3)));
    EXPECT_TRUE(SameStored(stored(L"speed"), DoubleValue(Settings().speed))) << "a value missing is saved";

    edited.customGlyphs[0] = L'a';
    edited.density = 0.5;
    ASSERT_TRUE(SaveSettings(edited, loaded, sources));
    EXPECT_TRUE(SameStored(stored(L"customGlyphs"), TextValue(L"a")));
    EXPECT_TRUE(SameStored(stored(L"density"), DoubleValue(0.5)));
    EXPECT_TRUE(SameStored(stored(L"message"), message));
}

// A user's key that cannot be read loads nothing of the user's: a Save that changes nothing writes
// nothing (and so succeeds), and none of the stored values is replaced by a default.
TEST_F(SettingsStore, SaveOfAnUnreadableKeyWritesOnlyWhatTheUserChanged)
{
    WriteDword(L"encoding", 3);
    ASSERT_TRUE(SetKeyAccess(false));
    SettingsSources sources;
    const Settings loaded = LoadSettings(&sources);
    SetLastError(0);
    const bool savedUnchanged = SaveSettings(loaded, loaded, sources);
    const DWORD unchangedError = GetLastError();
    Settings edited = loaded;
    edited.fog = 0;
    const bool savedChanged = SaveSettings(edited, loaded, sources);
    ASSERT_TRUE(SetKeyAccess(true));

    EXPECT_TRUE(savedUnchanged);
    EXPECT_EQ(unchangedError, 0u);
    EXPECT_FALSE(savedChanged) << "the key cannot be written either";
    EXPECT_TRUE(SameStored(ReadValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"encoding"), DwordValue(3)));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kSettingsKeyPath, L"density").type, static_cast<DWORD>(REG_NONE));
}

} // namespace
