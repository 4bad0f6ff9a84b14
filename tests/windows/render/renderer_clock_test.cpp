// renderer_clock_test.cpp - the clock and message block of a Renderer, its time from the clock
// seams of render_seams.h stopped at a time of the test's own: nothing drawn (byte for byte) and
// nothing laid out while the settings show nothing, the message drawn as cleaned; the block in the
// rain's head colour, inside the area the shell gives, scaled with the picture; laid out again only
// at a new minute or a change of the settings, and standing elsewhere then; a time that cannot be
// formatted left out with one log line; back after a lost device; in a window, the fade at the
// minute. And the black picture of a saver gone dark, headless and presented.
//
// The rain stands still (frames of 0 s), so two pictures differ only where the block is.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "com_environment.h"
#include "log_file.h"
#include "render/palette.h"
#include "render/render_test_seams.h"
#include "render/renderer.h"
#include "render/renderer_probe.h"
#include "test_window.h"

namespace {

// The stopped clock: the local time every frame reads, and what the formatters were asked for.
SYSTEMTIME g_now;
std::vector<SYSTEMTIME> g_timesFormatted;
bool g_timeFails = false;

void ReadStoppedTime(SYSTEMTIME* now) { *now = g_now; }

// "hh:mm", from the time it is given, so that a picture shows which minute was formatted.
int FormatTestTime(const SYSTEMTIME& time, wchar_t* text, int units)
{
    g_timesFormatted.push_back(time);
    if (g_timeFails) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return swprintf(text, static_cast<size_t>(units), L"%02u:%02u", time.wHour, time.wMinute) + 1;
}

int FormatTestDate(const SYSTEMTIME& time, wchar_t* text, int units)
{
    return swprintf(text, static_cast<size_t>(units), L"Day %u of month %u", time.wDay, time.wMonth) + 1;
}

SYSTEMTIME At(WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t = {};
    t.wYear = 2027;
    t.wMonth = 1;
    t.wDay = 2;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

void SetMessage(Settings& s, const wchar_t* text)
{
    const size_t length = std::min(wcslen(text), static_cast<size_t>(GF_SETTINGS_TEXT_UNITS - 1));
    std::fill(std::begin(s.message), std::end(s.message), uint16_t(0));
    for (size_t i = 0; i < length; ++i)
        s.message[i] = static_cast<uint16_t>(text[i]);
}

// No bloom, so that the block lights only its own pixels.
Settings ClockSettings(int32_t clock, const wchar_t* message = L"")
{
    Settings s;
    s.bloom = 0;
    s.clock = clock;
    SetMessage(s, message);
    return s;
}

// The pixels where two pictures of the same size differ: how many, their bounding box, and the
// brightest of them (B, G, R).
struct Difference {
    int count = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    uint8_t brightest[3] = {0, 0, 0};
    int Height() const { return bottom - top + 1; }
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t width)
{
    Difference d;
    if (a.size() != b.size() || width == 0)
        return d;
    int best = -1;
    for (size_t i = 0; i + 3 < a.size(); i += 4) {
        if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2])
            continue;
        const int x = static_cast<int>((i / 4) % width), y = static_cast<int>((i / 4) / width);
        ++d.count;
        d.left = std::min(d.left, x);
        d.right = std::max(d.right, x);
        d.top = std::min(d.top, y);
        d.bottom = std::max(d.bottom, y);
        const int sum = b[i] + b[i + 1] + b[i + 2];
        if (sum > best) {
            best = sum;
            std::copy(&b[i], &b[i + 3], d.brightest);
        }
    }
    return d;
}

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = At(7, 52, 30);
        g_timesFormatted.clear();
        g_timeFails = false;
        g_renderSeams.readLocalTime = ReadStoppedTime;
        g_renderSeams.formatTime = FormatTestTime;
        g_renderSeams.formatDate = FormatTestDate;
    }
    void TearDown() override { r_.Shutdown(); }

    // A renderer of width x height whose rain has fallen in, then stands still.
    void Start(const Settings& settings, uint32_t width, uint32_t height)
    {
        ASSERT_TRUE(r_.InitHeadless(width, height, settings, 7));
        StepRain(r_, 240, 1.0f / 60.0f);
    }
    std::vector<uint8_t> Picture()
    {
        EXPECT_TRUE(r_.Frame(0.0f));
        return Pixels(r_);
    }
    uint64_t Layouts() const { return r_.Statistics().clockLayouts; }

    TestRenderSeams seams_; // puts the real clock back at the end
    Renderer r_;
};

} // namespace

// The picture is the rain's alone, byte for byte, unless the settings show a time or a message
// that is left with something after its cleaning.
TEST_F(ClockTest, DrawsOnlyWhatTheSettingsShow)
{
    Start(ClockSettings(GF_CLOCK_OFF), 320, 180);
    const std::vector<uint8_t> rain = Picture();
    ASSERT_FALSE(rain.empty());
    EXPECT_EQ(Layouts(), 0u);

    struct Case {
        const char* what;
        int32_t clock;
        const wchar_t* message;
        bool shown;
    };
    const Case cases[] = {
        {"the clock off", GF_CLOCK_OFF, L"", false},
        {"a message of controls and blanks", GF_CLOCK_OFF, L" \t\r\n\x01\x7f \n ", false},
        {"an unknown clock", 7, L"", false},
        {"the time", GF_CLOCK_TIME, L"", true},
        {"the time and the date", GF_CLOCK_TIME_AND_DATE, L"", true},
        {"a message alone", GF_CLOCK_OFF, L"Gone fishing", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r_.ApplySettings(ClockSettings(c.clock, c.message));
        const Difference d = Compare(rain, Picture(), r_.Width());
        if (!c.shown) {
            EXPECT_EQ(d.count, 0);
            continue;
        }
        EXPECT_GT(d.count, 50);
        // Away from the edges.
        EXPECT_GT(d.left, 0);
        EXPECT_GT(d.top, 0);
        EXPECT_LT(d.right, static_cast<int>(r_.Width()) - 1);
        EXPECT_LT(d.bottom, static_cast<int>(r_.Height()) - 1);
    }

    // The message is shown as cleaned: blanks, empty lines and controls around the words change
    // nothing of the picture.
    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME, L"Gone fishing"));
    const std::vector<uint8_t> clean = Picture();
    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME, L"\r\n  Gone\tfishing \x01\r\n\r\n \n"));
    EXPECT_EQ(Compare(clean, Picture(), r_.Width()).count, 0);
}

// The block takes the palette's head colour: its brightest pixel has the head's largest channel
// as its own largest.
TEST_F(ClockTest, StandsInTheRainsHeadColour)
{
    Start(ClockSettings(GF_CLOCK_OFF), 320, 180);
    for (int32_t palette : {GF_PALETTE_RED, GF_PALETTE_BLUE, GF_PALETTE_GREEN}) {
        SCOPED_TRACE(palette);
        Settings off = ClockSettings(GF_CLOCK_OFF);
        off.palette = palette;
        r_.ApplySettings(off);
        const std::vector<uint8_t> rain = Picture();
        Settings on = off;
        on.clock = GF_CLOCK_TIME;
        r_.ApplySettings(on);
        const Difference d = Compare(rain, Picture(), r_.Width());
        ASSERT_GT(d.count, 50);
        float head[3];
        PaletteHeadColour(palette, off.customColor, head);
        const int headLargest = static_cast<int>(std::max_element(head, head + 3) - head); // R, G, B
        const uint8_t rgb[3] = {d.brightest[2], d.brightest[1], d.brightest[0]};
        EXPECT_EQ(static_cast<int>(std::max_element(rgb, rgb + 3) - rgb), headLargest)
            << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
        EXPECT_GT(*std::max_element(rgb, rgb + 3), 200) << "drawn at full strength in a still picture";
    }
}

// Laid out once a minute: frames within the minute reuse the block; the next minute formats the
// new time, lays it out and puts the block somewhere else; a settings change lays it out again.
TEST_F(ClockTest, LaidOutAgainOnlyAtANewMinuteAndStandsElsewhereThen)
{
    Start(ClockSettings(GF_CLOCK_OFF), 320, 180);
    const std::vector<uint8_t> rain = Picture();
    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME));
    const Difference first = Compare(rain, Picture(), r_.Width());
    for (WORD second : {31, 45, 59}) {
        g_now = At(7, 52, second);
        Picture();
    }
    EXPECT_EQ(Layouts(), 1u);
    ASSERT_EQ(g_timesFormatted.size(), 1u);
    EXPECT_EQ(g_timesFormatted[0].wMinute, 52);

    g_now = At(7, 53, 0);
    const Difference next = Compare(rain, Picture(), r_.Width());
    EXPECT_EQ(Layouts(), 2u);
    ASSERT_EQ(g_timesFormatted.size(), 2u);
    EXPECT_EQ(g_timesFormatted[1].wMinute, 53);
    ASSERT_GT(next.count, 50);
    EXPECT_TRUE(next.left != first.left || next.top != first.top) << "the block moves at the minute";

    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME_AND_DATE));
    const Difference withDate = Compare(rain, Picture(), r_.Width());
    EXPECT_EQ(Layouts(), 3u);
    EXPECT_GT(withDate.Height(), next.Height()) << "the date is a line under the time";
}

// Inside the area the shell gives (the main monitor's part of one rain across all monitors), and
// about an eighth of the picture's height tall, in a small preview as on a large screen.
TEST_F(ClockTest, KeepsToItsAreaAndScalesWithThePicture)
{
    struct Case {
        uint32_t width, height;
        BlockArea area;
    };
    const Case cases[] = {
        {152, 112, {}},                 // the size of the display settings' preview
        {640, 360, {}},
        {640, 360, {320, 0, 640, 360}}, // the right half
        {640, 360, {0, 180, 640, 360}}, // the lower half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " area " << c.area.left << ","
                                        << c.area.top << "," << c.area.right << "," << c.area.bottom);
        Start(ClockSettings(GF_CLOCK_OFF), c.width, c.height);
        const std::vector<uint8_t> rain = Picture();
        r_.SetClockArea(c.area);
        r_.ApplySettings(ClockSettings(GF_CLOCK_TIME));
        const Difference d = Compare(rain, Picture(), r_.Width());
        ASSERT_GT(d.count, 20);
        const BlockArea area = c.area.Empty() ? BlockArea{0, 0, int32_t(c.width), int32_t(c.height)} : c.area;
        EXPECT_GT(d.left, area.left);
        EXPECT_GT(d.top, area.top);
        EXPECT_LT(d.right, area.right - 1);
        EXPECT_LT(d.bottom, area.bottom - 1);
        // The digits' ink is most of the font's size, the font an eighth of the area's height.
        const double eighth = area.Height() / 8.0;
        EXPECT_GT(d.Height(), 0.5 * eighth);
        EXPECT_LT(d.Height(), 1.3 * eighth);
        r_.Shutdown();
    }
}

// A time that cannot be formatted is left out, said once; the message still shows.
TEST_F(ClockTest, TimeThatCannotBeFormattedIsLeftOutWithOneLogLine)
{
    g_timeFails = true;
    Start(ClockSettings(GF_CLOCK_OFF), 320, 180);
    const std::vector<uint8_t> rain = Picture();
    const LogTail log;
    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME));
    EXPECT_EQ(Compare(rain, Picture(), r_.Width()).count, 0);
    g_now = At(7, 53, 0);
    r_.ApplySettings(ClockSettings(GF_CLOCK_TIME, L"Back at nine"));
    EXPECT_GT(Compare(rain, Picture(), r_.Width()).count, 50);
    const std::vector<std::vector<std::string>> lines = LogLineFields(log.Text(), LOG_CLOCK_NO_TIME);
    ASSERT_EQ(lines.size(), 1u) << log.Text();
    EXPECT_EQ(lines[0][0], std::to_string(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(LogLineFields(log.Text(), LOG_CLOCK_UNAVAILABLE).size()) << log.Text();
}

// A lost device is rebuilt with the block in it, from the picture kept: not laid out again.
TEST_F(ClockTest, LostDeviceGetsTheBlockBackWithoutALayout)
{
    Start(ClockSettings(GF_CLOCK_TIME_AND_DATE, L"Gone fishing"), 320, 180);
    const std::vector<uint8_t> before = Picture();
    ASSERT_EQ(Layouts(), 1u);
    const int devices = seams_.DevicesMade();
    seams_.FailNextMap(MappedResource::Uniforms, DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_TRUE(r_.Frame(0.0f));
    ASSERT_EQ(seams_.DevicesMade(), devices + 1) << "rebuilt";
    EXPECT_TRUE(Picture() == before);
    EXPECT_EQ(Layouts(), 1u);
}

// The saver gone dark: the picture is black, and the rain has not moved on.
TEST_F(ClockTest, ShowBlackClearsThePictureWithoutMovingTheRain)
{
    Start(ClockSettings(GF_CLOCK_TIME), 160, 90);
    const std::vector<uint8_t> lit = Picture();
    ASSERT_TRUE(std::any_of(lit.begin(), lit.end(), [](uint8_t v) { return v > 40; }));
    const std::vector<GFGlyphInstance> before = RainRecords(r_);
    ASSERT_TRUE(r_.ShowBlack());
    const std::vector<uint8_t> black = Pixels(r_);
    ASSERT_EQ(black.size(), lit.size());
    for (size_t i = 0; i < black.size(); i += 4)
        ASSERT_TRUE(black[i] == 0 && black[i + 1] == 0 && black[i + 2] == 0) << "pixel " << i / 4;
    const std::vector<GFGlyphInstance> after = RainRecords(r_);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(memcmp(after.data(), before.data(), after.size() * sizeof(GFGlyphInstance)), 0);
}

// Into a window the block fades: gone at the minute, coming back just after it, whole in the
// middle of the minute. Dark, the window is shown black by one Present.
TEST_F(ClockTest, InAWindowFadesAtTheMinuteAndShowsBlackWhenDark)
{
    HWND window = MakeTestWindow(200, 120);
    ASSERT_NE(window, nullptr);
    seams_.KeepPresentedPictures();
    Renderer w;
    ASSERT_TRUE(w.InitForWindow(window, ClockSettings(GF_CLOCK_OFF), 7));
    StepRain(w, 240, 1.0f / 60.0f);
    const auto presented = [&](const Settings& s, const SYSTEMTIME& at) {
        g_now = at;
        w.ApplySettings(s);
        EXPECT_TRUE(w.Frame(0.0f));
        return seams_.PresentedPicture();
    };
    const std::vector<uint8_t> rain = presented(ClockSettings(GF_CLOCK_OFF), At(7, 52, 30));
    ASSERT_EQ(rain.size(), 200u * 120u * 4u);
    const Difference whole = Compare(rain, presented(ClockSettings(GF_CLOCK_TIME), At(7, 52, 30)), w.Width());
    ASSERT_GT(whole.count, 50);
    EXPECT_EQ(Compare(rain, presented(ClockSettings(GF_CLOCK_TIME), At(7, 53, 0)), w.Width()).count, 0);
    SYSTEMTIME fadingIn = At(7, 53, 0);
    fadingIn.wMilliseconds = 300;
    const Difference faint = Compare(rain, presented(ClockSettings(GF_CLOCK_TIME), fadingIn), w.Width());
    ASSERT_GT(faint.count, 0);
    EXPECT_LT(faint.brightest[0] + faint.brightest[1] + faint.brightest[2],
              whole.brightest[0] + whole.brightest[1] + whole.brightest[2]);

    const int presents = seams_.Presents();
    ASSERT_TRUE(w.ShowBlack());
    EXPECT_EQ(seams_.Presents(), presents + 1);
    const std::vector<uint8_t>& black = seams_.PresentedPicture();
    ASSERT_EQ(black.size(), rain.size());
    for (size_t i = 0; i < black.size(); i += 4)
        ASSERT_TRUE(black[i] == 0 && black[i + 1] == 0 && black[i + 2] == 0) << "pixel " << i / 4;
    w.Shutdown();
    DestroyWindow(window);
}
