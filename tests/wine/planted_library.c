/* planted_library.c: a stand-in for a system library, planted next to the program or in the
 * current directory by the tests of the DLL search. Built once per name (d3d11.dll, dxgi.dll,
 * d2d1.dll, dwrite.dll, d3dcompiler_47.dll).
 *
 * When anything loads it, DllMain leaves "<its own path>.loaded" beside it and refuses to load.
 * It exports the names the program would import, so a program that still imports the library
 * statically reaches DllMain too (and then fails to start) instead of failing earlier on a
 * missing export. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    WCHAR path[MAX_PATH + 16];
    DWORD length;
    HANDLE marker;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    length = GetModuleFileNameW(instance, path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        lstrcpyW(path + length, L".loaded");
        marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    return FALSE;
}

/* Never called: the library never finishes loading. */
__declspec(dllexport) HRESULT WINAPI D3D11CreateDevice(void) { return E_FAIL; }
__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory1(void) { return E_FAIL; }
__declspec(dllexport) HRESULT WINAPI CreateDXGIFactory2(void) { return E_FAIL; }
__declspec(dllexport) HRESULT WINAPI D2D1CreateFactory(void) { return E_FAIL; }
__declspec(dllexport) HRESULT WINAPI DWriteCreateFactory(void) { return E_FAIL; }
__declspec(dllexport) HRESULT WINAPI D3DCompile(void) { return E_FAIL; }
