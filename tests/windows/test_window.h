// test_window.h - a plain top-level window of a given client size for the tests that draw into one
// (Wine shows no frame without a window manager, so the client size is the window's size).
#pragma once

#include <windows.h>

inline HWND MakeTestWindow(int width, int height, DWORD style = WS_POPUP)
{
    static const wchar_t kClassName[] = L"GlimmerfallTestWindow";
    static const bool registered = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowExW(0, kClassName, L"Glimmerfall test", style, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}
