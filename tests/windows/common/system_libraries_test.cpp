// system_libraries_test.cpp - the system libraries loaded from System32 at run time: the renderer
// works through them, a library or entry point that cannot be had is a logged failure on the
// renderer's usual paths (never a crash), and a library beside the program is not found.
//
// The failures are made through the module's test seam (system32::RedirectForTests), so nothing
// broken has to be planted where the program would look.
//
// A fault on these paths shows as a crash (a call through a null entry point, a factory used as if
// its creation had succeeded) or as a hang (a failed search retried for ever). Either ends the run
// within seconds, naming the case, instead of costing the test's whole timeout: a crash through
// the unhandled-exception filter below, a hang through the watchdog that guards each case.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/system_libraries.h"
#include "log_file.h"
#include "render/glyph_atlas.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "render/shader_bytecode.h"

namespace {

// Every case here ends in a few seconds, even under load; a case still running after this is hung.
const DWORD kCaseSeconds = 30;

// The case running now, for the crash and watchdog reports.
std::string g_runningCase = "(no case)";

void EndRun(const char* what)
{
    std::fprintf(stderr, "\n%s in case \"%s\": ending the run\n", what, g_runningCase.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
}

// Ends a crashed run at once with the case's name, whatever the prefix's debugger would do.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    char what[64];
    std::snprintf(what, sizeof what, "CRASH (exception 0x%08lX)",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    EndRun(what);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Names the running case; ends the run when the case is still running after kCaseSeconds.
class GuardedCase {
public:
    explicit GuardedCase(const std::string& detail = "")
    {
        g_runningCase = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (!detail.empty())
            g_runningCase += ": " + detail;
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &GuardedCase::Watch, done_, 0, nullptr);
    }
    ~GuardedCase()
    {
        SetEvent(done_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
        g_runningCase = "(no case)";
    }
    GuardedCase(const GuardedCase&) = delete;
    GuardedCase& operator=(const GuardedCase&) = delete;

private:
    static DWORD WINAPI Watch(void* done)
    {
        if (WaitForSingleObject(static_cast<HANDLE>(done), kCaseSeconds * 1000) == WAIT_TIMEOUT) {
            char what[64];
            std::snprintf(what, sizeof what, "HANG (still running after %lu s)",
                          static_cast<unsigned long>(kCaseSeconds));
            EndRun(what);
        }
        return 0;
    }

    HANDLE done_;
    HANDLE thread_;
};

// COM on the thread, as the program's entry sets it up (the atlas's WIC needs it), and the crash
// report in place of the debugger.
class RunEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetUnhandledExceptionFilter(ReportCrash);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const g_runEnvironment = ::testing::AddGlobalTestEnvironment(new RunEnvironment);

Settings SmallSettings()
{
    Settings s;
    s.density = 0.2;
    s.speed = 0.5;
    s.bloomIntensity = 0.5;
    s.encoding = 0;
    s.fog = 1;
    s.waves = 0;
    s.panning = 0;
    s.textured = 1;
    s.wireframe = 0;
    s.showFPS = 1;
    s.bloom = 1;
    s.hdr = 0;
    return s;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The log line that follows the first line starting with `start`; empty when there is none.
std::string LineAfter(const std::string& text, const std::string& start)
{
    size_t at = 0;
    while (at < text.size() && text.compare(at, start.size(), start) != 0) {
        at = text.find('\n', at);
        at = at == std::string::npos ? text.size() : at + 1;
    }
    const size_t next = text.find('\n', at);
    if (at >= text.size() || next == std::string::npos)
        return "";
    const size_t end = text.find("\r\n", next + 1);
    return text.substr(next + 1, end == std::string::npos ? std::string::npos : end - next - 1);
}

class SystemLibraries : public ::testing::Test {
protected:
    void TearDown() override { system32::ResetForTests(); }
};

TEST_F(SystemLibraries, RendererDrawsThroughTheLibrariesFromSystem32)
{
    GuardedCase guard;
    LogTail log;
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(64, 64, SmallSettings(), 0)) << log.Text();
    EXPECT_TRUE(r.Frame(1.0f / 60.0f));
    const std::string textured = FormatLogText(LOG_RENDERER_READY, 64u, 64u, r.Atlas().glyphCount, r.Atlas().cols,
                                               r.Atlas().rows, 1, 1);
    r.Shutdown();
    EXPECT_TRUE(Contains(log.Text(), textured)) << log.Text();
    for (const char* systemLine : {LOG_SYSTEM_CANNOT_LOAD, LOG_SYSTEM_NO_EXPORT, LOG_SYSTEM_DEFAULT_DLL_DIRECTORIES_FAILED,
                                   LOG_SYSTEM_DLL_DIRECTORY_FAILED})
        EXPECT_FALSE(Contains(log.Text(), LogLineStart(systemLine))) << log.Text();
    EXPECT_FALSE(Contains(log.Text(), LOG_RENDERER_NO_OVERLAY)) << log.Text();
}

// Each function pointed at a library that does not exist, or at an export its library lacks:
// the line of the failed search once, then the failure path the renderer already has. The atlas
// logs its failed step in one line, which the renderer's fallback line follows.
TEST_F(SystemLibraries, MissingLibraryOrEntryPointTakesTheUsualFailurePath)
{
    struct Case {
        const char* function;
        const wchar_t* file;
        const char* exportName;
        std::string searchLine;
        bool rendererReady;
        std::string usualLine;
        const char* nextLine; // the line after usualLine, where it is the renderer's
    };
    // The errors of a missing library and a missing export, and as HRESULTs.
    const unsigned long notFound = 126, noExport = 127, notFoundHr = 0x8007007E, noExportHr = 0x8007007F;
    const Case cases[] = {
        { "D3D11CreateDevice", L"glimmerfall-missing.dll", "D3D11CreateDevice",
          FormatLogText(LOG_SYSTEM_CANNOT_LOAD, L"glimmerfall-missing.dll", notFound), false,
          FormatLogText(LOG_ERROR_HRESULT, notFoundHr, "D3D11CreateDevice("), nullptr },
        { "D3D11CreateDevice", L"d3d11.dll", "NoSuchD3D11CreateDevice",
          FormatLogText(LOG_SYSTEM_NO_EXPORT, L"d3d11.dll", "NoSuchD3D11CreateDevice", noExport), false,
          FormatLogText(LOG_ERROR_HRESULT, noExportHr, "D3D11CreateDevice("), nullptr },
        { "D3DCompile", L"d3dcompiler_47.dll", "NoSuchD3DCompile",
          FormatLogText(LOG_SYSTEM_NO_EXPORT, L"d3dcompiler_47.dll", "NoSuchD3DCompile", noExport), false,
          FormatLogText(LOG_SHADER_COMPILE_FAILED, "glyph_vertex", noExportHr, LOG_SHADER_NO_MESSAGE), nullptr },
        { "D2D1CreateFactory", L"glimmerfall-missing.dll", "D2D1CreateFactory",
          FormatLogText(LOG_SYSTEM_CANNOT_LOAD, L"glimmerfall-missing.dll", notFound), true,
          FormatLogText(LOG_ERROR_HRESULT, notFoundHr, LOG_ATLAS_D2D_FACTORY_FAILED), LOG_ATLAS_BUILD_FAILED },
        { "DWriteCreateFactory", L"dwrite.dll", "NoSuchDWriteCreateFactory",
          FormatLogText(LOG_SYSTEM_NO_EXPORT, L"dwrite.dll", "NoSuchDWriteCreateFactory", noExport), true,
          FormatLogText(LOG_ERROR_HRESULT, noExportHr, LOG_ATLAS_DWRITE_FAILED), LOG_ATLAS_BUILD_FAILED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchLine);
        GuardedCase guard(std::string(c.function) + ", " + c.searchLine);
        system32::ResetForTests();
        ForgetCompiledShaderBytecodeForTests();   // the compiler is looked up only when compiling
        ForgetGlyphCoverageForTests();            // Direct2D and DirectWrite only when drawing
        system32::RedirectForTests(c.function, c.file, c.exportName);
        LogTail log;
        Renderer r;
        EXPECT_EQ(r.InitHeadless(32, 32, SmallSettings(), 0), c.rendererReady);
        EXPECT_EQ(r.IsReady(), c.rendererReady);
        if (c.rendererReady) {
            // Without Direct2D or DirectWrite: untextured glyphs and no frame-rate text.
            EXPECT_FALSE(r.Atlas().view);
            EXPECT_TRUE(r.Frame(1.0f / 60.0f));
            r.Shutdown();
        }
        const std::string text = log.Text();
        EXPECT_EQ(Count(text, c.searchLine), 1u) << text;
        EXPECT_EQ(Count(text, c.usualLine), 1u) << text;
        if (c.nextLine) {
            EXPECT_EQ(LineAfter(text, c.usualLine), c.nextLine) << text;
        }
        if (c.rendererReady) {
            EXPECT_TRUE(Contains(text, LOG_RENDERER_NO_OVERLAY)) << text;
        }
    }
}

// The frame-rate overlay asks for Direct2D only once a frame shows the rate: with Direct2D missing,
// a renderer that hides the rate logs nothing of it, and turning the rate on logs the failure once
// for all the frames that follow, and once more for the device a loss brings. The glyph coverage is
// kept for the process, so once a first renderer has drawn it the overlay is the only caller left.
// With real Direct2D, turning the rate on draws it into the top-left corner and nowhere else.
TEST_F(SystemLibraries, OverlayIsMadeOnlyOnceAFrameShowsTheRate)
{
    GuardedCase guard;
    Settings hidden = SmallSettings();
    hidden.showFPS = 0;
    Settings shown = hidden;
    shown.showFPS = 1;
    const uint64_t seed = 7;
    const uint32_t width = 128, height = 64;

    // Twins with the same seed: the one that shows the rate from its last frame differs from the one
    // that never does only in the overlay's corner.
    std::vector<uint8_t> plain, withRate;
    {
        Renderer never, later;
        ASSERT_TRUE(never.InitHeadless(width, height, hidden, seed));
        ASSERT_TRUE(later.InitHeadless(width, height, hidden, seed));
        for (int frame = 0; frame < 3; ++frame) {
            if (frame == 2)
                later.ApplySettings(shown);
            EXPECT_TRUE(never.Frame(1.0f / 60.0f));
            EXPECT_TRUE(later.Frame(1.0f / 60.0f));
        }
        plain = Pixels(never);
        withRate = Pixels(later);
        never.Shutdown();
        later.Shutdown();
    }
    ASSERT_EQ(plain.size(), size_t(width) * height * 4);
    ASSERT_EQ(withRate.size(), plain.size());
    size_t changed = 0, outsideCorner = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = (size_t(y) * width + x) * 4;
            if (memcmp(&plain[at], &withRate[at], 4) == 0)
                continue;
            ++changed;
            if (x >= 100 || y >= 42)
                ++outsideCorner;
        }
    EXPECT_GT(changed, 40u) << "no frame-rate text drawn";
    EXPECT_EQ(outsideCorner, 0u);

    system32::RedirectForTests("D2D1CreateFactory", L"glimmerfall-missing.dll", "D2D1CreateFactory");
    const std::string searchLine = FormatLogText(LOG_SYSTEM_CANNOT_LOAD, L"glimmerfall-missing.dll", 126UL);
    TestRenderSeams seams;
    LogTail log;
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(width, height, hidden, seed));
    EXPECT_TRUE(r.Atlas().view); // the kept coverage, uploaded without Direct2D
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(r.Frame(1.0f / 60.0f));
    EXPECT_EQ(Count(log.Text(), searchLine), 0u) << log.Text();
    EXPECT_EQ(Count(log.Text(), LOG_RENDERER_NO_OVERLAY), 0u) << log.Text();

    r.ApplySettings(shown);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(r.Frame(1.0f / 60.0f));
    EXPECT_EQ(Count(log.Text(), searchLine), 1u) << log.Text();
    EXPECT_EQ(Count(log.Text(), LOG_RENDERER_NO_OVERLAY), 1u) << log.Text();

    // A lost device takes the overlay's objects with it; the new device's first frame tries again.
    seams.FailNextMap(MappedResource::Uniforms, DXGI_ERROR_DEVICE_REMOVED);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(r.Frame(1.0f / 60.0f));
    EXPECT_EQ(seams.DevicesMade(), 2);
    EXPECT_EQ(Count(log.Text(), LOG_RENDERER_NO_OVERLAY), 2u) << log.Text();
    r.Shutdown();
}

// A failed search is logged once and not repeated; every call returns the same failure.
TEST_F(SystemLibraries, FailedSearchIsLoggedOnceAndNotRetried)
{
    GuardedCase guard;
    system32::RedirectForTests("DWriteCreateFactory", L"glimmerfall-missing.dll", "DWriteCreateFactory");
    LogTail log;
    for (int call = 0; call < 3; ++call) {
        IUnknown* factory = nullptr;
        EXPECT_EQ(system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &factory),
                  HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
        EXPECT_EQ(factory, nullptr);
    }
    EXPECT_EQ(log.Text(), FormatLogText(LOG_SYSTEM_CANNOT_LOAD, L"glimmerfall-missing.dll", 126UL) + "\r\n");
}

// A library that exists only beside the program and in the current directory is not found.
TEST_F(SystemLibraries, LibraryBesideTheProgramIsNotLoaded)
{
    GuardedCase guard;
    wchar_t exe[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    std::wstring folder(exe);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    const std::wstring beside = folder + L"glimmerfall-planted-test.dll";
    wchar_t cwd[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd), 0u);
    const std::wstring inCwd = std::wstring(cwd) + L"\\glimmerfall-planted-test.dll";
    // The stand-in of tests/wine/planted_library.c: leaves "<path>.loaded" when anything loads it.
    ASSERT_TRUE(CopyFileW(GLIMMERFALL_PLANTED_LIBRARY, beside.c_str(), FALSE));
    CopyFileW(GLIMMERFALL_PLANTED_LIBRARY, inCwd.c_str(), FALSE);

    system32::RedirectForTests("D3D11CreateDevice", L"glimmerfall-planted-test.dll", "D3D11CreateDevice");
    LogTail log;
    ID3D11Device* device = nullptr;
    const HRESULT hr = system32::D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                   D3D11_SDK_VERSION, &device, nullptr, nullptr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(device, nullptr);
    EXPECT_TRUE(Contains(log.Text(), FormatLogText(LOG_SYSTEM_CANNOT_LOAD, L"glimmerfall-planted-test.dll", 126UL)))
        << log.Text();
    EXPECT_EQ(GetFileAttributesW((beside + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((inCwd + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);

    for (const std::wstring& path : { beside, inCwd }) {
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".loaded").c_str());
    }
}

} // namespace
