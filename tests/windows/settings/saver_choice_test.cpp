// saver_choice_test.cpp - the user's screen saver in the registry (windows/settings/saver_choice.cpp)
// in a HKEY_CURRENT_USER of the test's own: whether SCRNSAVE.EXE names this very file in any of its
// forms, a policy that decides, values and keys that cannot be read (never written over), and what
// making and removing the saver write and announce.
#include <gtest/gtest.h>

#include <windows.h>


#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "log_file.h"
#include "private_current_user.h"
#include "desktop_values.h"
#include "settings/saver_choice.h"

namespace {

// A value as stored: its type and text, or "<missing>".
struct Stored {
    DWORD type = REG_NONE;
    std::wstring text;
    bool operator==(const Stored& other) const { return type == other.type && text == other.text; }
};
Stored Read(const wchar_t* keyPath, const wchar_t* name)
{
    Stored stored;
    wchar_t text[1024] = {};
    DWORD size = sizeof text - sizeof text[0];
    if (RegGetValueW(HKEY_CURRENT_USER, keyPath, name, RRF_RT_ANY | RRF_NOEXPAND, &stored.type, text, &size) !=
        ERROR_SUCCESS)
        return {REG_NONE, L"<missing>"};
    DWORD number = 0;
    std::memcpy(&number, text, sizeof number);
    stored.text = stored.type == REG_DWORD ? std::to_wstring(number) : text;
    return stored;
}
std::ostream& operator<<(std::ostream& out, const Stored& stored)
{
    return out << "type " << stored.type << " '" << std::string(stored.text.begin(), stored.text.end()) << "'";
}

std::wstring ShortPath(const std::wstring& path)
{
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    return length > 0 && length < MAX_PATH ? shortPath : L"";
}

// The folder of `path`, without its last backslash.
std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.find_last_of(L'\\'));
}
std::wstring NameOf(const std::wstring& path)
{
    return path.substr(path.find_last_of(L'\\') + 1);
}

class SaverChoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(currentUser_.Begin(L"saver_choice"));
        g_saverAnnounced.clear();
        thisFile_ = RunningFile();
        ASSERT_FALSE(thisFile_.empty());
    }
    void TearDown() override { currentUser_.End(); }

    std::wstring thisFile_;

private:
    PrivateCurrentUser currentUser_;
};

TEST_F(SaverChoiceTest, RunningFileIsThisProgramsFullPath)
{
    EXPECT_EQ(GetFileAttributesW(thisFile_.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(thisFile_.substr(1, 2), L":\\");
}

// SCRNSAVE.EXE names this file in every form of its path, and nothing else does.
TEST_F(SaverChoiceTest, SaverIsThisFileInEveryFormOfItsPath)
{
    std::wstring upper = thisFile_;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    const std::wstring folder = FolderOf(thisFile_);
    const std::wstring shortForm = ShortPath(thisFile_);
    ASSERT_FALSE(shortForm.empty());
    const struct {
        const char* what;
        std::wstring saver;
        SaverChoice::State state;
        DWORD type = REG_SZ;
    } cases[] = {
        {"the path itself", thisFile_, SaverChoice::State::ThisFile},
        {"in capitals", upper, SaverChoice::State::ThisFile},
        {"its short form", shortForm, SaverChoice::State::ThisFile},
        {"through a dot-dot", folder + L"\\..\\" + NameOf(folder) + L"\\" + NameOf(thisFile_),
         SaverChoice::State::ThisFile},
        {"another file beside it", folder + L"\\other.scr", SaverChoice::State::NotThisFile},
        {"a name that starts like it", thisFile_ + L".scr", SaverChoice::State::NotThisFile},
        {"the system's blank saver", L"C:\\windows\\system32\\scrnsave.scr", SaverChoice::State::NotThisFile},
        {"empty", L"", SaverChoice::State::NotThisFile},
        {"its folder in a variable", L"%GLIMMERFALL_TEST_FOLDER%\\" + NameOf(thisFile_), SaverChoice::State::ThisFile,
         REG_EXPAND_SZ},
    };
    SetEnvironmentVariableW(L"GLIMMERFALL_TEST_FOLDER", folder.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetDesktopText(kDesktopKey, L"SCRNSAVE.EXE", c.saver, c.type);
        const SaverChoice choice = ReadSaverChoice(thisFile_);
        EXPECT_EQ(choice.state, c.state);
        EXPECT_FALSE(choice.setByPolicy);
        EXPECT_TRUE(UserCanChangeSaver(choice));
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"SCRNSAVE.EXE");
    EXPECT_EQ(ReadSaverChoice(thisFile_).state, SaverChoice::State::NotThisFile) << "no saver";
}

// Make writes the path and "1" and announces it; Remove deletes the path, writes "0" and announces
// that; Remove while another saver is chosen writes nothing.
TEST_F(SaverChoiceTest, MakeAndRemoveWriteTheTwoValuesAndAnnounceThem)
{
    const LogTail log;
    SetDesktopText(kDesktopKey, L"ScreenSaveActive", L"0");
    ASSERT_TRUE(MakeSaver(thisFile_, RecordSaverAnnouncement));
    EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE"), (Stored{REG_SZ, thisFile_}));
    EXPECT_EQ(Read(kDesktopKey, L"ScreenSaveActive"), (Stored{REG_SZ, L"1"}));
    EXPECT_EQ(g_saverAnnounced, std::vector<bool>{true});
    EXPECT_EQ(ReadSaverChoice(thisFile_).state, SaverChoice::State::ThisFile);

    ASSERT_TRUE(RemoveSaver(thisFile_, RecordSaverAnnouncement));
    EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE").text, L"<missing>");
    EXPECT_EQ(Read(kDesktopKey, L"ScreenSaveActive"), (Stored{REG_SZ, L"0"}));
    EXPECT_EQ(g_saverAnnounced, (std::vector<bool>{true, false}));
    const std::string file = Utf8FromWide(thisFile_);
    EXPECT_NE(log.Text().find(FormatLogText(LOG_SAVER_CHOICE_MADE, file.c_str())), std::string::npos);
    EXPECT_NE(log.Text().find(FormatLogText(LOG_SAVER_CHOICE_REMOVED, file.c_str())), std::string::npos);

    // Another saver chosen meanwhile (by the display settings, say) stays.
    const std::wstring other = FolderOf(thisFile_) + L"\\other.scr";
    SetDesktopText(kDesktopKey, L"SCRNSAVE.EXE", other);
    SetDesktopText(kDesktopKey, L"ScreenSaveActive", L"1");
    EXPECT_TRUE(RemoveSaver(thisFile_, RecordSaverAnnouncement));
    EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE"), (Stored{REG_SZ, other}));
    EXPECT_EQ(Read(kDesktopKey, L"ScreenSaveActive"), (Stored{REG_SZ, L"1"}));
    EXPECT_EQ(g_saverAnnounced.size(), 2u) << "nothing to announce";

    // Its short form is this file too: removed.
    SetDesktopText(kDesktopKey, L"SCRNSAVE.EXE", ShortPath(thisFile_));
    EXPECT_TRUE(RemoveSaver(thisFile_, RecordSaverAnnouncement));
    EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE").text, L"<missing>");
}

// A policy that names the saver or turns savers off decides: the choice shows its state, the user
// cannot change it, and Make and Remove write nothing. One that only turns saving on leaves the
// choice of saver to the user.
TEST_F(SaverChoiceTest, PolicyDecidesAndNothingIsWrittenOverIt)
{
    const std::wstring other = FolderOf(thisFile_) + L"\\other.scr";
    const struct {
        const char* what;
        const wchar_t* saver;  // the policy's SCRNSAVE.EXE, or null
        const wchar_t* active; // the policy's ScreenSaveActive, or null
        bool byPolicy;
        SaverChoice::State state;
    } cases[] = {
        {"this file", thisFile_.c_str(), nullptr, true, SaverChoice::State::ThisFile},
        {"another saver", other.c_str(), nullptr, true, SaverChoice::State::NotThisFile},
        {"this file, saving off", thisFile_.c_str(), L"0", true, SaverChoice::State::NotThisFile},
        {"saving off", nullptr, L"0", true, SaverChoice::State::NotThisFile},
        {"saving on only", nullptr, L"1", false, SaverChoice::State::NotThisFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Control Panel");
        if (c.saver)
            SetDesktopText(kPolicyKey, L"SCRNSAVE.EXE", c.saver);
        if (c.active)
            SetDesktopText(kPolicyKey, L"ScreenSaveActive", c.active);
        const LogTail log;
        const SaverChoice choice = ReadSaverChoice(thisFile_);
        EXPECT_EQ(choice.setByPolicy, c.byPolicy);
        EXPECT_EQ(choice.state, c.state);
        EXPECT_EQ(log.Text().find(LogLineStart(LOG_SAVER_CHOICE_BY_POLICY)) != std::string::npos, c.byPolicy);
        if (!c.byPolicy)
            continue;
        g_saverAnnounced.clear();
        SetLastError(0);
        EXPECT_FALSE(MakeSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(RemoveSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE").text, L"<missing>");
        EXPECT_EQ(Read(kDesktopKey, L"ScreenSaveActive").text, L"<missing>");
        EXPECT_TRUE(g_saverAnnounced.empty());
    }
}

// What cannot be read is not guessed at: a value of another type, or the Desktop key made a link to
// another key. The choice says so, the user cannot change it, and Make writes nothing through it.
TEST_F(SaverChoiceTest, WhatCannotBeReadIsLeftAsItIs)
{
    {
        SCOPED_TRACE("SCRNSAVE.EXE a number");
        SetDesktopNumber(kDesktopKey, L"SCRNSAVE.EXE", 7);
        const LogTail log;
        const SaverChoice choice = ReadSaverChoice(thisFile_);
        EXPECT_EQ(choice.state, SaverChoice::State::Unreadable);
        EXPECT_FALSE(UserCanChangeSaver(choice));
        EXPECT_NE(log.Text().find(LogLineStart(LOG_SAVER_CHOICE_UNREADABLE)), std::string::npos);
        EXPECT_FALSE(MakeSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_FALSE(RemoveSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE"), (Stored{REG_DWORD, L"7"}));
        EXPECT_EQ(Read(kDesktopKey, L"ScreenSaveActive").text, L"<missing>");
    }
    {
        SCOPED_TRACE("a policy's SCRNSAVE.EXE a number");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Control Panel");
        SetDesktopNumber(kPolicyKey, L"SCRNSAVE.EXE", 1);
        const SaverChoice choice = ReadSaverChoice(thisFile_);
        EXPECT_TRUE(choice.setByPolicy);
        EXPECT_FALSE(UserCanChangeSaver(choice));
        EXPECT_FALSE(MakeSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_EQ(Read(kDesktopKey, L"SCRNSAVE.EXE").text, L"<missing>");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Policies");
    }
    {
        SCOPED_TRACE("the Desktop key a link");
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Control Panel");
        HKEY panel = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &panel, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(panel);
        // The link's target: a key of the test's own, with a saver in it.
        HKEY target = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Elsewhere", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(target);
        SetDesktopText(L"Elsewhere", L"SCRNSAVE.EXE", L"C:\\elsewhere.scr");
        HKEY link = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, REG_OPTION_CREATE_LINK,
                                  KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link, nullptr),
                  ERROR_SUCCESS);
        // HKCU is this test's own key under the real one: the link names it in full.
        const std::wstring linkTarget = CurrentUserRegistryPath() + L"\\Software\\GlimmerfallTests\\saver_choice_" +
                                        std::to_wstring(GetCurrentProcessId()) + L"\\Elsewhere";
        ASSERT_EQ(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(linkTarget.data()),
                                 static_cast<DWORD>(linkTarget.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        const LogTail log;
        const SaverChoice choice = ReadSaverChoice(thisFile_);
        EXPECT_EQ(choice.state, SaverChoice::State::Unreadable);
        EXPECT_NE(log.Text().find(LogLineStart(LOG_SAVER_CHOICE_KEY_IS_A_LINK)), std::string::npos);
        EXPECT_FALSE(MakeSaver(thisFile_, RecordSaverAnnouncement));
        EXPECT_EQ(Read(L"Elsewhere", L"SCRNSAVE.EXE"), (Stored{REG_SZ, L"C:\\elsewhere.scr"}));
        EXPECT_EQ(Read(L"Elsewhere", L"ScreenSaveActive").text, L"<missing>");
        EXPECT_EQ(RegDeleteKeyW(link, L""), ERROR_SUCCESS); // the link itself, not its target
        RegCloseKey(link);
    }
    EXPECT_TRUE(g_saverAnnounced.empty());
}

} // namespace
