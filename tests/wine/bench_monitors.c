/* bench_monitors.exe: prints the monitors Windows programs see on the bench, one line each:
 * "left,top,right,bottom" and " primary" for the primary one. Tests of the bench's displays
 * compare this with the X screens they started. */
#include <stdio.h>
#include <windows.h>

static BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data)
{
    MONITORINFO info;
    (void)dc;
    (void)data;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    GetMonitorInfoA(monitor, &info);
    printf("%ld,%ld,%ld,%ld%s\n", rect->left, rect->top, rect->right, rect->bottom,
           (info.dwFlags & MONITORINFOF_PRIMARY) ? " primary" : "");
    return TRUE;
}

int main(void)
{
    return EnumDisplayMonitors(NULL, NULL, PrintMonitor, 0) ? 0 : 1;
}
