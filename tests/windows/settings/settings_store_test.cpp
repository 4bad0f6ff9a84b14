// settings_store_test.cpp - LoadSettings and SaveSettings against the real registry.
//
// Each test redirects HKEY_CURRENT_USER of this process to a private key (RegOverridePredefKey),
// so the tests start without any "Software\Orrindale" and cannot disturb other programs' settings.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "log_file.h"
#include "private_current_user.h"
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

private:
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

// Gives the settings key a security descriptor whose access list is empty (no one may read it),
// or, with allowAll, the default again so that the key can be deleted.
bool SetKeyAccess(bool allowAll)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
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

// The registry path of this process's HKEY_CURRENT_USER, as a link's target names it.
std::wstring CurrentUserRegistryPath()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return L"";
    BYTE buffer[256];
    DWORD size = 0;
    wchar_t* sid = nullptr;
    std::wstring path;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        path = std::wstring(L"\\Registry\\User\\") + sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return path;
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

} // namespace
