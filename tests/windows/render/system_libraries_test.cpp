// system_libraries_test.cpp - the system libraries loaded from System32 at run time: the renderer
// works through them, a library or entry point that cannot be had is a logged failure on the
// renderer's usual paths (never a crash), and a library beside the program is not found.
//
// The failures are made through the module's test seam (system32::RedirectForTests), so nothing
// broken has to be planted where the program would look.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "log_file.h"
#include "render/renderer.h"
#include "render/shader_bytecode.h"
#include "render/system_libraries.h"

namespace {

// The program's entry initialises COM on its thread; the atlas (WIC) needs it.
class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};
::testing::Environment* const g_comEnvironment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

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

class SystemLibraries : public ::testing::Test {
protected:
    void TearDown() override { system32::ResetForTests(); }
};

TEST_F(SystemLibraries, RendererDrawsThroughTheLibrariesFromSystem32)
{
    LogTail log;
    Renderer r;
    ASSERT_TRUE(r.InitHeadless(64, 64, SmallSettings(), 0)) << log.Text();
    EXPECT_TRUE(r.Frame(1.0f / 60.0f));
    r.Shutdown();
    EXPECT_TRUE(Contains(log.Text(), "textured=1")) << log.Text();
    EXPECT_FALSE(Contains(log.Text(), "system:")) << log.Text();
    EXPECT_FALSE(Contains(log.Text(), "overlay (FPS) unavailable")) << log.Text();
}

// Each function pointed at a library that does not exist, or at an export its library lacks:
// the line of the failed search once, then the failure path the renderer already has.
TEST_F(SystemLibraries, MissingLibraryOrEntryPointTakesTheUsualFailurePath)
{
    struct Case {
        const char* function;
        const wchar_t* file;
        const char* exportName;
        const char* searchLine;
        bool rendererReady;
        const char* usualLine;
    };
    const Case cases[] = {
        { "D3D11CreateDevice", L"glimmerfall-missing.dll", "D3D11CreateDevice",
          "system: cannot load glimmerfall-missing.dll (error 126)", false,
          "ERROR hr=0x8007007E  <- D3D11CreateDevice(" },
        { "D3D11CreateDevice", L"d3d11.dll", "NoSuchD3D11CreateDevice",
          "system: d3d11.dll has no NoSuchD3D11CreateDevice (error 127)", false,
          "ERROR hr=0x8007007F  <- D3D11CreateDevice(" },
        { "D3DCompile", L"d3dcompiler_47.dll", "NoSuchD3DCompile",
          "system: d3dcompiler_47.dll has no NoSuchD3DCompile (error 127)", false,
          "shader 'glyph_vertex' compile failed hr=0x8007007F: (no message)" },
        { "D2D1CreateFactory", L"glimmerfall-missing.dll", "D2D1CreateFactory",
          "system: cannot load glimmerfall-missing.dll (error 126)", true,
          "atlas: D2D factory failed" },
        { "DWriteCreateFactory", L"dwrite.dll", "NoSuchDWriteCreateFactory",
          "system: dwrite.dll has no NoSuchDWriteCreateFactory (error 127)", true,
          "atlas: DWrite failed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchLine);
        system32::ResetForTests();
        ForgetCompiledShaderBytecodeForTests();   // the compiler is looked up only when compiling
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
        EXPECT_TRUE(Contains(text, c.usualLine)) << text;
        if (c.rendererReady) {
            EXPECT_TRUE(Contains(text, "atlas build failed — falling back to untextured quads")) << text;
            EXPECT_TRUE(Contains(text, "overlay (FPS) unavailable — continuing without it")) << text;
        }
    }
}

// A failed search is logged once and not repeated; every call returns the same failure.
TEST_F(SystemLibraries, FailedSearchIsLoggedOnceAndNotRetried)
{
    system32::RedirectForTests("DWriteCreateFactory", L"glimmerfall-missing.dll", "DWriteCreateFactory");
    LogTail log;
    for (int call = 0; call < 3; ++call) {
        IUnknown* factory = nullptr;
        EXPECT_EQ(system32::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &factory),
                  HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
        EXPECT_EQ(factory, nullptr);
    }
    EXPECT_EQ(log.Text(), "system: cannot load glimmerfall-missing.dll (error 126)\r\n");
}

// A library that exists only beside the program and in the current directory is not found.
TEST_F(SystemLibraries, LibraryBesideTheProgramIsNotLoaded)
{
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
    EXPECT_TRUE(Contains(log.Text(), "system: cannot load glimmerfall-planted-test.dll (error 126)")) << log.Text();
    EXPECT_EQ(GetFileAttributesW((beside + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW((inCwd + L".loaded").c_str()), INVALID_FILE_ATTRIBUTES);

    for (const std::wstring& path : { beside, inCwd }) {
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".loaded").c_str());
    }
}

} // namespace
