/* bench_keeper.exe: holds the Wine test bench's desktop open while the bench runs.
 *
 * Wine closes a desktop, and its explorer.exe, about a second after the last program using it has
 * ended; the next program then starts a new explorer.exe, which inherits that program's standard
 * output and keeps it open for many seconds after the program itself has exited (CTest waits for
 * it). winebench.sh starts this program once, detached from any test's output, so the desktop and
 * its explorer.exe live as long as the bench. It creates no window and waits until the bench's
 * wineserver is killed. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show)
{
    (void)instance;
    (void)previous;
    (void)command_line;
    (void)show;
    GetDesktopWindow(); /* connects this process to the desktop, which keeps it open */
    Sleep(INFINITE);
    return 0;
}
