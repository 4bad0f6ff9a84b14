"""The looping modes of Glimmerfall.scr, driven from outside like a user on the Wine bench.

  /s        full screen: the rain covers the screen, the pointer is hidden while it runs; a key, a
            click or a pointer move of more than 4 pixels ends it with 0, a smaller move does not.
  /w        the development window: 1280x800, "Glimmerfall (dev)"; dragging its border resizes
            the renderer's swap chain; minimising and restoring leave it drawing; while minimised
            the process rests (it uses next to no CPU) and restored the rain moves again; Escape
            and the close button end it with 0. "/p" without a handle opens the same window.
  /p <hwnd> the preview inside a host window (bin/host_window.exe): the rain appears in the host's
            client area; destroying the host ends it with 0; a handle that is no window exits 1.
  two monitors (the bench's dual display), for each value of the `monitors` setting: one window
            per monitor, each covering it with a rain of its own (seeds differ per window and
            per run); the main monitor's rain and a black window without a renderer on the other;
            one renderer over the rectangle of both. The dual display's two screens overlap at
            (0,0), so "across all" covers the larger one.

What is looked at: the X display (screenshots, window geometry from xdotool), the X server's
current pointer image (XFixes) for the hidden pointer, the program's log, its exit code, the
swap chain's sizes and its first Present in the bench's traces (gfbench.Bench.swap_chain_trace
and present_trace: Wine's dxgi on wined3d; DXVK's presenter and Wine's Vulkan driver on DXVK),
and the process's CPU time (/proc). On the DXVK bench the /p preview and the two-monitor tests
skip themselves (gfbench gives the reasons). Nothing here asserts on durations; the one measurement (start to first presented frame) is printed, and
the CPU bound of the minimised window is a loose functional one (a spinning loop uses a whole core).
"""

import ctypes
import ctypes.util
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

import gfbench

SAVER_TITLE = "^Glimmerfall$"
DEV_TITLE = r"^Glimmerfall \(dev\)$"
START_TIMEOUT = 90      # seconds for Wine, the device and the first frames on software rendering
EXIT_TIMEOUT = 30


# ---- looking at the display ---------------------------------------------------------------------

def is_green(r, g, b):
    """A pixel of the rain's green trail (not white heads, not grey, not Wine's blue caption)."""
    return g >= 40 and g > 1.5 * max(r, b) + 10


def count_green(image, left, top, right, bottom, step=2):
    """Green pixels in [left, right) x [top, bottom), sampled every `step` pixels."""
    left, top = max(left, 0), max(top, 0)
    right, bottom = min(right, image.width), min(bottom, image.height)
    data, width, count = image.rgba, image.width, 0
    for y in range(top, bottom, step):
        row = y * width
        for x in range(left, right, step):
            i = (row + x) * 4
            if is_green(data[i], data[i + 1], data[i + 2]):
                count += 1
    return count


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
                ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def visible_pointer_pixels(display):
    """How many pixels of the X server's current pointer image are not fully transparent
    (XFixes). Wine shows a hidden Windows pointer as an empty image; None if XFixes is missing."""
    x11_name, xfixes_name = ctypes.util.find_library("X11"), ctypes.util.find_library("Xfixes")
    if not x11_name or not xfixes_name:
        return None
    x11, xfixes = ctypes.CDLL(x11_name), ctypes.CDLL(xfixes_name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return None
    try:
        image_ptr = xfixes.XFixesGetCursorImage(connection)
        if not image_ptr:
            return None
        image = image_ptr.contents
        count = sum(1 for i in range(image.width * image.height) if (image.pixels[i] >> 24) & 0xFF)
        x11.XFree(image_ptr)
        return count
    finally:
        x11.XCloseDisplay(connection)


def cpu_seconds(pid):
    """User plus system CPU time of a Linux process so far, in seconds. Under Wine the process
    started as `wine Glimmerfall.scr` is the Windows program itself (wine execs its loader)."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds):
    """The share of one core the process used over the next `seconds` of wall time."""
    before, started = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - before) / (time.monotonic() - started)


def wait_until(predicate, timeout, interval=0.3):
    """Calls predicate until it returns something true; returns that, or None after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class LoopingModeTest(unittest.TestCase):
    """Shared handling: the bench, processes that must not outlive a test, screenshots."""

    @classmethod
    def setUpClass(cls):
        cls.bench = gfbench.Bench()
        cls.bench.reg_delete_settings()
        cls.work = tempfile.TemporaryDirectory(prefix="gf-saver-")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def setUp(self):
        self.bench.clear_log()
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            gfbench.Bench.stop(process)
            for pipe in (process.stdin, process.stdout, process.stderr):
                if pipe:
                    pipe.close()

    def start(self, args, display=None, **kwargs):
        process = self.bench.start_scr(args, display=display, **kwargs)
        self.processes.append(process)
        return process

    def screenshot(self, display=None):
        path = os.path.join(self.work.name, "screen.png")
        self.bench.screenshot_display(path, display=display)
        return gfbench.read_png(path)

    def geometry(self, window, display=None):
        """(x, y, width, height) of an X window."""
        out = self.bench.xdotool("getwindowgeometry", "--shell", window, display=display)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def wait_for_green(self, rect, display=None, minimum=20):
        """Waits until the rectangle (left, top, right, bottom) shows rain; returns the count of
        green pixels, or None."""
        def enough():
            count = count_green(self.screenshot(display), *rect)
            return count if count >= minimum else None
        return wait_until(enough, START_TIMEOUT, 1.0)

    def visible_windows(self, title, display=None):
        return self.bench.xdotool("search", "--onlyvisible", "--name", title,
                                  display=display, check=False).split()

    def renderer_sizes(self, log):
        """The sizes of the renderers that started, as (width, height) in the log's order."""
        started = gfbench.log_line_fields("LOG_RENDERER_READY", log)
        return [(int(width), int(height)) for width, height, *_ in started]

    def assert_still_running(self, process, what):
        time.sleep(2)   # room for the program to take the input and react to it
        self.assertIsNone(process.poll(), f"{what} ended the run")

    def assert_exits_with(self, process, code, what):
        try:
            self.assertEqual(process.wait(EXIT_TIMEOUT), code, what)
        except subprocess.TimeoutExpired:
            self.fail(f"{what} did not end the run")


# ---- the saver ----------------------------------------------------------------------------------

class SaverTest(LoopingModeTest):

    def start_saver(self):
        """Starts /s with the pointer in the middle of the screen; returns the process and the
        saver window once the rain is on it."""
        self.bench.xdotool("mousemove", 960, 540)
        process = self.start(["/s"])
        windows = self.bench.wait_for_window(SAVER_TITLE, timeout=START_TIMEOUT)
        self.assertEqual(len(windows), 1)
        self.assertTrue(self.wait_for_green((0, 0, 1920, 1080)), "no rain on the screen")
        return process, windows[0]

    def test_rain_covers_the_screen_with_the_pointer_hidden(self):
        process, window = self.start_saver()
        self.assertEqual(self.geometry(window), (0, 0, 1920, 1080))
        screen = self.screenshot()
        self.assertGreater(count_green(screen, 0, 0, 960, 1080), 0, "no rain on the left half")
        self.assertGreater(count_green(screen, 960, 0, 1920, 1080), 0, "no rain on the right half")

        hidden = visible_pointer_pixels(self.bench.display)
        if hidden is None:
            self.skipTest("XFixes is not available: the pointer image cannot be read")
        self.assertEqual(hidden, 0, "the pointer is visible over the saver")
        self.bench.xdotool("key", "space")
        self.assert_exits_with(process, 0, "a key")
        self.assertGreater(visible_pointer_pixels(self.bench.display), 0,
                           "the pointer is still hidden after the saver ended")

    def test_pointer_moves_up_to_four_pixels_keep_it_five_end_it(self):
        process, _ = self.start_saver()
        self.bench.xdotool("mousemove", 963, 543)
        self.assert_still_running(process, "a move of 3 pixels")
        self.bench.xdotool("mousemove", 956, 536)
        self.assert_still_running(process, "a move of 4 pixels the other way")
        self.bench.xdotool("mousemove", 965, 540)
        self.assert_exits_with(process, 0, "a move of 5 pixels")

    def test_keys_and_buttons_end_it(self):
        inputs = [("key", "a"), ("key", "alt+x"), ("click", "1"), ("click", "2"), ("click", "3")]
        for action, what in inputs:
            with self.subTest(f"{action} {what}"):
                process, _ = self.start_saver()
                self.bench.xdotool(action, what)
                self.assert_exits_with(process, 0, f"{action} {what}")

    def test_first_presented_frame_measurement(self):
        """Prints the time from starting "/s" to its window appearing and to the swap chain's
        first Present (seen in the bench's trace, gfbench.Bench.present_trace); asserts only that
        both happen."""
        trace_path = os.path.join(self.work.name, "present.txt")
        trace_env, presented = self.bench.present_trace()
        self.bench.xdotool("mousemove", 960, 540)
        started = time.monotonic()
        with open(trace_path, "wb") as trace:
            process = self.start(["/s"], extra_env=trace_env, stderr=trace)
        seen = {}
        while len(seen) < 2 and time.monotonic() - started < START_TIMEOUT:
            now = time.monotonic() - started
            if "window" not in seen and self.visible_windows(SAVER_TITLE):
                seen["window"] = now
            if "present" not in seen:
                with open(trace_path, "rb") as trace:
                    if presented in trace.read():
                        seen["present"] = now
            time.sleep(0.1)
        self.assertEqual(sorted(seen), ["present", "window"], "the saver did not show a frame")
        print(f"\n/s at 1920x1080: window visible after {seen['window']:.1f} s, "
              f"first Present after {seen['present']:.1f} s", file=sys.stderr)
        self.bench.xdotool("key", "space")
        self.assert_exits_with(process, 0, "a key")


class TwoMonitorTest(LoopingModeTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.dual_context = None
        if cls.bench.d3d == "dxvk":
            return   # each test skips itself: no dual display to start
        cls.dual_context = cls.bench.dual_display()
        cls.dual = cls.dual_context.__enter__()

    @classmethod
    def tearDownClass(cls):
        if cls.dual_context:
            cls.dual_context.__exit__(None, None, None)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.bench.skip_unless_dual_display_presents(self)

    def run_saver(self, monitors, windows):
        """Starts /s with the `monitors` setting; returns the process and its visible windows'
        geometries once `windows` windows are up."""
        self.bench.reg_set("monitors", "REG_DWORD", monitors)
        self.bench.xdotool("mousemove", 500, 400, display=self.dual)
        process = self.start(["/s"], display=self.dual)
        found = wait_until(
            lambda: len(self.visible_windows(SAVER_TITLE, self.dual)) == windows and
            self.visible_windows(SAVER_TITLE, self.dual), START_TIMEOUT)
        self.assertTrue(found, f"{windows} saver windows did not appear")
        return process, sorted(self.geometry(w, display=self.dual) for w in found)

    def end_saver(self, process):
        self.bench.xdotool("key", "space", display=self.dual)
        self.assert_exits_with(process, 0, "a key")

    def seeds(self):
        return [int(seed, 16) for seed, in gfbench.log_line_fields("LOG_RENDERER_SEED", self.bench.read_log())]

    def test_one_window_per_monitor_each_covering_it_with_its_own_rain(self):
        runs = []
        for _ in range(2):
            self.bench.clear_log()
            process, geometries = self.run_saver(0, 2)
            self.assertEqual(geometries, [(0, 0, 1024, 768), (0, 0, 1280, 800)])
            log = self.bench.read_log()
            self.assertIn(gfbench.log_line("LOG_MONITORS_PLAN", 2, 0, 2, 0), log)
            self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 1280, 800), log)
            self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 1024, 768), log)
            self.end_saver(process)
            runs.append(self.seeds())
        # Two windows per run, every seed its own: no window and no run repeats another's rain.
        seeds = runs[0] + runs[1]
        self.assertEqual([len(run) for run in runs], [2, 2], runs)
        self.assertEqual(len(set(seeds)), 4, runs)
        self.assertNotIn(0, seeds)

    def test_main_monitor_only_leaves_the_other_black(self):
        process, geometries = self.run_saver(1, 2)
        self.assertEqual(geometries, [(0, 0, 1024, 768), (0, 0, 1280, 800)])
        log = self.bench.read_log()
        self.assertIn(gfbench.log_line("LOG_MONITORS_PLAN", 2, 1, 1, 1), log)
        self.assertEqual(self.renderer_sizes(log), [(1280, 800)])
        self.assertTrue(self.wait_for_green((0, 0, 1280, 800), display=self.dual),
                        "no rain on the main monitor")
        # The screens overlap, so the main monitor's window (in the foreground) hides the black
        # one. Raised above it, the black window shows no rain, while the strip of the main
        # monitor beyond it still does.
        black = [w for w in self.visible_windows(SAVER_TITLE, self.dual)
                 if self.geometry(w, display=self.dual) == (0, 0, 1024, 768)]
        self.assertEqual(len(black), 1)
        self.bench.xdotool("windowraise", black[0], display=self.dual)
        time.sleep(2)
        screen = self.screenshot(self.dual)
        self.assertEqual(count_green(screen, 0, 0, 1024, 768), 0, "rain on the black window")
        self.assertGreater(count_green(screen, 1024, 0, 1280, 800), 0, "no rain beside it")
        self.end_saver(process)

    def test_one_rain_across_all_is_one_renderer_over_both(self):
        process, geometries = self.run_saver(2, 1)
        self.assertEqual(geometries, [(0, 0, 1280, 800)])
        log = self.bench.read_log()
        self.assertIn(gfbench.log_line("LOG_MONITORS_ONE_RAIN_ACROSS", 2, 1280, 800, 0, 0, 1.6), log)
        self.assertEqual(self.renderer_sizes(log), [(1280, 800)])
        self.assertTrue(self.wait_for_green((0, 0, 1280, 800), display=self.dual),
                        "no rain across the screens")
        self.end_saver(process)


# ---- the development window ---------------------------------------------------------------------

# Wine draws the frame of windows that no window manager manages: caption buttons sit this far
# left of the window's right edge, 10 pixels below its top.
MINIMIZE_BUTTON_FROM_RIGHT = 49
CLOSE_BUTTON_FROM_RIGHT = 14
CAPTION_BUTTON_Y = 10


class DevWindowTest(LoopingModeTest):

    def start_dev(self, args, **kwargs):
        process = self.start(args, **kwargs)
        windows = self.bench.wait_for_window(DEV_TITLE, timeout=START_TIMEOUT)
        self.assertEqual(len(windows), 1)
        window = windows[0]
        x, y, width, height = self.geometry(window)
        self.assertTrue(self.wait_for_green((x, y, x + width, y + height)), "no rain in the window")
        return process, window

    def click_caption_button(self, window, from_right):
        x, y, width, _ = self.geometry(window)
        self.bench.xdotool("mousemove", x + width - from_right, y + CAPTION_BUTTON_Y, "click", "1")

    def test_resize_minimise_restore_and_escape(self):
        trace_path = os.path.join(self.work.name, "swapchain.txt")
        trace_env, size_pattern, one_line_per_resize = self.bench.swap_chain_trace()
        with open(trace_path, "wb") as trace:
            process, window = self.start_dev(["/w"], extra_env=trace_env, stderr=trace)
        x, y, width, height = self.geometry(window)
        self.assertEqual((width, height), (1280, 800))
        ready = self.renderer_sizes(self.bench.read_log())
        self.assertTrue(ready, "the renderer did not log its start")
        frame_w, frame_h = width - ready[0][0], height - ready[0][1]

        def resizes():
            with open(trace_path, "rb") as trace:
                return re.findall(size_pattern, trace.read())

        # Drag the bottom-right corner of the frame inward, as a user would.
        self.bench.xdotool("mousemove", x + width - 2, y + height - 2, "sleep", "0.3",
                           "mousedown", "1", "sleep", "0.3",
                           "mousemove", x + width - 150, y + height - 100, "sleep", "0.3",
                           "mousemove", x + width - 280, y + height - 200, "sleep", "0.3",
                           "mouseup", "1")
        new_size = (width - 278, height - 198)
        self.assertTrue(wait_until(lambda: self.geometry(window)[2:] == new_size, 10),
                        f"the window is {self.geometry(window)[2:]} after the drag, not {new_size}")
        new_width, new_height = new_size
        expected = (str(new_width - frame_w).encode(), str(new_height - frame_h).encode())
        self.assertTrue(wait_until(lambda: resizes() and resizes()[-1] == expected, 10),
                        f"swap chain not resized to the client size {expected}: {resizes()}")
        self.assertTrue(self.wait_for_green((x, y, x + new_width, y + new_height)))
        resize_count = len(resizes())

        self.click_caption_button(window, MINIMIZE_BUTTON_FROM_RIGHT)
        icon = wait_until(lambda: self.geometry(window)[2] < new_width and self.geometry(window), 10)
        self.assertTrue(icon, "the window was not minimised")
        self.assert_still_running(process, "minimising")
        self.click_caption_button(window, MINIMIZE_BUTTON_FROM_RIGHT)   # the restore button there
        self.assertTrue(wait_until(lambda: self.geometry(window)[2:] == (new_width, new_height), 10),
                        "the window was not restored")
        self.assertTrue(self.wait_for_green((x, y, x + new_width, y + new_height)),
                        "no rain after restoring")
        after_drag = resizes()[resize_count - 1:]
        self.assertEqual(set(after_drag), {expected},
                         f"minimising or restoring resized the swap chain: {after_drag}")
        if one_line_per_resize:
            self.assertEqual(len(resizes()), resize_count,
                             "minimising or restoring resized the swap chain")

        self.bench.xdotool("key", "Escape")
        self.assert_exits_with(process, 0, "Escape")

    def test_minimised_it_rests_and_restored_it_moves_again(self):
        process, window = self.start_dev(["/w"])
        x, y, width, height = self.geometry(window)
        drawing = cpu_share(process.pid, 3)

        self.click_caption_button(window, MINIMIZE_BUTTON_FROM_RIGHT)
        self.assertTrue(wait_until(lambda: self.geometry(window)[2] < width, 10),
                        "the window was not minimised")
        time.sleep(1)   # the frame in flight under software rendering
        resting = cpu_share(process.pid, 3)
        print(f"\n/w CPU: drawing {drawing:.0%} of a core, minimised {resting:.1%}", file=sys.stderr)
        self.assertLess(resting, 0.20, "the minimised window keeps the process busy")

        self.click_caption_button(window, MINIMIZE_BUTTON_FROM_RIGHT)   # the restore button there
        self.assertTrue(wait_until(lambda: self.geometry(window)[2:] == (width, height), 10),
                        "the window was not restored")
        self.assertTrue(self.wait_for_green((x, y, x + width, y + height)), "no rain after restoring")
        # The picture moves: two looks a moment apart differ in many pixels.
        first = self.screenshot()
        time.sleep(1.5)
        second = self.screenshot()
        changed = sum(1 for py in range(y, y + height, 4) for px in range(x, x + width, 4)
                      if first.pixel(px, py) != second.pixel(px, py))
        self.assertGreater(changed, 50, "the rain stands still after restoring")
        self.bench.xdotool("key", "Escape")
        self.assert_exits_with(process, 0, "Escape")

    def test_close_button_ends_preview_without_handle(self):
        process, window = self.start_dev(["/p"])
        self.assertEqual(self.geometry(window)[2:], (1280, 800))
        self.bench.xdotool("mousemove", 600, 400, "click", "1")
        self.assert_still_running(process, "a click in the development window")
        self.click_caption_button(window, CLOSE_BUTTON_FROM_RIGHT)
        self.assert_exits_with(process, 0, "the close button")


# ---- the preview in a host window ---------------------------------------------------------------

class PreviewTest(LoopingModeTest):

    def start_host(self, width=320, height=240, x=100, y=100):
        """Starts bin/host_window.exe; returns the process and its announced client area."""
        host = subprocess.Popen(["wine", self.bench.build_path("bin", "host_window.exe"),
                                 str(width), str(height), str(x), str(y)],
                                env=self.bench.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                text=True)
        self.processes.append(host)
        line = host.stdout.readline()
        match = re.match(r"hwnd=(\d+) x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)", line)
        self.assertTrue(match, f"host_window said {line!r}")
        return host, [int(v) for v in match.groups()]

    def host_children(self, host):
        """The host's child windows as dicts (hwnd, class, x, y, width, height, visible)."""
        host.stdin.write("children\n")
        host.stdin.flush()
        children = []
        for line in iter(host.stdout.readline, ""):
            if line.strip() == "end":
                break
            fields = dict(word.split("=", 1) for word in line.split()[1:])
            children.append({k: (v if k == "class" else int(v)) for k, v in fields.items()})
        return children

    def green_in_offscreen_windows(self, width, height):
        """Most green pixels in any unnamed X window of exactly width x height. Wine 8 draws
        Direct3D for a child window into such an off-screen window and never shows it inside the
        parent on the screen, so the preview's pictures are read there."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.bench.env, check=True,
                              capture_output=True, text=True, timeout=60).stdout
        best = 0
        for window in re.findall(rf"^\s*(0x[0-9a-f]+) \(has no name\): \(\)\s+{width}x{height}\+",
                                 tree, re.MULTILINE):
            path = os.path.join(self.work.name, "child.png")
            grabbed = subprocess.run(["import", "-window", window, f"PNG24:{path}"],
                                     env=self.bench.env, capture_output=True, timeout=60)
            if grabbed.returncode == 0:
                best = max(best, count_green(gfbench.read_png(path), 0, 0, width, height, step=1))
        return best

    def test_rain_inside_the_host_until_the_host_goes(self):
        self.bench.skip_unless_child_windows_render(self)
        host, (hwnd, _, _, width, height) = self.start_host()
        process = self.start(["/p", str(hwnd)])

        def preview_child():
            children = [c for c in self.host_children(host) if c["class"] == "GlimmerfallWindow"]
            return children if children and children[0]["visible"] else None
        children = wait_until(preview_child, START_TIMEOUT)
        self.assertTrue(children, "no visible preview child in the host")
        self.assertEqual(len(children), 1)
        self.assertEqual([children[0][k] for k in ("x", "y", "width", "height")],
                         [0, 0, width, height], "the preview does not fill the host's client area")
        self.assertTrue(wait_until(lambda: self.green_in_offscreen_windows(width, height) >= 20,
                                   START_TIMEOUT, 1.0), "no rain in the preview's pictures")
        self.assertIsNone(process.poll())

        host.stdin.write("close\n")
        host.stdin.flush()
        self.assertEqual(host.stdout.readline().strip(), "closed")
        self.assert_exits_with(process, 0, "destroying the host")

    def test_preview_ends_when_the_hosts_process_is_killed(self):
        """A host whose process dies leaves its child window alive under Wine: the preview must
        notice that its host is gone by itself."""
        self.bench.skip_unless_child_windows_render(self)
        host, (hwnd, _, _, width, height) = self.start_host()
        process = self.start(["/p", str(hwnd)])
        self.assertTrue(wait_until(lambda: self.green_in_offscreen_windows(width, height) >= 20,
                                   START_TIMEOUT, 1.0), "no rain in the preview's pictures")

        host.kill()
        host.wait(30)
        self.assert_exits_with(process, 0, "killing the host's process")
        self.assertIn(gfbench.log_line("LOG_SHELL_HOST_GONE", hwnd), self.bench.read_log())

    def test_handle_that_is_no_window_fails_with_one(self):
        result = self.bench.run_scr(["/p", "12345"], timeout=START_TIMEOUT)
        self.assertEqual(result.returncode, 1)
        log = self.bench.read_log()
        self.assertIn(gfbench.log_line("LOG_SHELL_HOST_REFUSED", 12345,
                                       gfbench.LOG_LINES["LOG_SHELL_HOST_NOT_A_WINDOW"]), log)
        self.assertIn(gfbench.log_line("LOG_SHELL_INIT_FAILED", 2), log)


if __name__ == "__main__":
    unittest.main()
