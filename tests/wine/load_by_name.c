/* load_by_name.exe NAME...: loads each library by its bare name with LoadLibraryW, that is with
 * Windows' ordinary search order (the program's folder first), and prints "NAME loaded" or
 * "NAME failed <error>". The DLL-search tests run it beside planted libraries to show that the
 * plant is live: an ordinary program does pick them up. Exit code 0. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    int i;
    for (i = 1; i < argc; ++i) {
        HMODULE module = LoadLibraryW(argv[i]);
        if (module)
            wprintf(L"%ls loaded\n", argv[i]);
        else
            wprintf(L"%ls failed %lu\n", argv[i], GetLastError());
    }
    return 0;
}
