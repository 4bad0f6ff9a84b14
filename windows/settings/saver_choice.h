// saver_choice.h - the user's screen saver in the registry, as the dialog's "Use Glimmerfall as my
// screen saver" box shows and changes it:
//
//   HKCU\Control Panel\Desktop                                    SCRNSAVE.EXE     the saver's path
//                                                                 ScreenSaveActive "1" or "0"
//   HKCU\Software\Policies\Microsoft\Windows\Control Panel\Desktop the same two, set by a policy of
//                                                                 the user's organisation; they
//                                                                 win, and nothing here changes them
//
// "This file" is the saver when SCRNSAVE.EXE names it, whatever the form: both paths are made full
// and long (GetFullPathNameW, GetLongPathNameW) and compared ignoring case. What cannot be read (a
// value of another type, a key that refuses reading, the Desktop key made a registry link) is left
// as it is: the box cannot say what it holds, and nothing is written over it. Each write is logged;
// a change is announced to the system as the display settings announce it
// (SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, ..., SPIF_UPDATEINIFILE | SPIF_SENDCHANGE), which
// also sends WM_SETTINGCHANGE to every top-level window).
#pragma once

#include <string>

struct SaverChoice {
    enum class State {
        ThisFile,    // the saver is this very file
        NotThisFile, // another saver, or none
        Unreadable,  // what the registry holds cannot be read: left as it is
    };
    State state = State::NotThisFile;
    bool setByPolicy = false; // a policy chooses the saver or turns savers off; the user cannot
};

// The box can change the choice: no policy sets it and it could be read.
inline bool UserCanChangeSaver(const SaverChoice& choice)
{
    return !choice.setByPolicy && choice.state != SaverChoice::State::Unreadable;
}

// Tells the system that screen saving is now on (`active`) or off; true when it took it. The
// program always uses AnnounceSaverToSystem; a test may stand in for it.
using SaverAnnouncer = bool (*)(bool active);
bool AnnounceSaverToSystem(bool active);

// What the registry says of `thisFile` as the saver, the policy first. Logs what cannot be read and
// a policy that decides.
SaverChoice ReadSaverChoice(const std::wstring& thisFile);

// Makes `thisFile` the saver: SCRNSAVE.EXE its path as given, ScreenSaveActive "1", announced.
// Refused (false, ERROR_ACCESS_DENIED) when the choice cannot be changed by the user now; false with
// the registry's error in GetLastError() when a value cannot be written, after logging it.
bool MakeSaver(const std::wstring& thisFile, SaverAnnouncer announce);

// Sets no saver if `thisFile` is still the saver: SCRNSAVE.EXE deleted, ScreenSaveActive "0",
// announced. Another saver chosen meanwhile stays (true, nothing written). Failures as MakeSaver's.
bool RemoveSaver(const std::wstring& thisFile, SaverAnnouncer announce);

// Whether two paths name the same file: full and long forms compared, case ignored. A path that
// names no existing file is compared in its full form.
bool SameFile(const std::wstring& a, const std::wstring& b);

// The running program's own file, full path.
std::wstring RunningFile();
