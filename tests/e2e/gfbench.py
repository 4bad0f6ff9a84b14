"""gfbench: drives Glimmerfall.scr on the Wine test bench, for the end-to-end tests.

The bench (tests/wine/winebench.sh, started by the CTest fixture `winebench`) is an Xvfb display
and a throwaway Wine prefix. Its state is a shell file of `export NAME=value` lines in the bench
folder; tests/e2e/CMakeLists.txt passes the folder and the build's paths in the environment:

    GLIMMERFALL_BENCH_DIR   the bench folder (holds `env`)
    GLIMMERFALL_SCR         the Glimmerfall.scr under test
    GLIMMERFALL_BUILD_DIR   the cross build's folder (bin/, wine-hlsl/, ...)
    GLIMMERFALL_WINE_DIR    tests/wine (winebench.sh)

A bench draws with one of two Direct3D 11 implementations (`Bench.d3d`): Wine's own "wined3d"
(over OpenGL) or "dxvk" (over Vulkan, fixture `winebench-dxvk`); the e2e tests run on both.

Typical use in a test:

    import gfbench
    bench = gfbench.Bench()
    bench.reg_delete_settings()
    bench.clear_log()
    result = bench.run_scr(["/shot", bench.win_path(png), "5", "320", "180"])
    image = gfbench.read_png(png)
    r, g, b, a = image.pixel(10, 20)

Only the Python standard library is used.
"""

import os
import re
import shlex
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from contextlib import contextmanager

SETTINGS_KEY = r"HKCU\Software\Orrindale\Glimmerfall"

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _read_source(source_dir, *path):
    with open(os.path.join(source_dir, *path), encoding="utf-8") as source:
        return source.read()


def read_settings_record(source_dir=SOURCE_DIR):
    """The fields of the record (core/settings.h's GF_SETTINGS_FIELDS) in their order, as
    {field: (C type, default)}: a number's default as a Python number, a text's as ""."""
    text = _read_source(source_dir, "core", "settings.h")
    block = text[text.index("#define GF_SETTINGS_FIELDS"):]
    block = block[:block.index("\n\n")]
    block = re.sub(r"/\*.*?\*/", " ", block, flags=re.S)
    record = {}
    for kind, arguments in re.findall(r"\b(NUMBER|TEXT)\(([^()]*)\)", block):
        if kind == "TEXT":
            name = arguments.split(",")[0].strip()
            record[name] = ("uint16_t", "")
            continue
        ctype, name, value = (part.strip() for part in arguments.split(","))
        record[name] = (ctype, float(value) if ctype == "double" else int(value, 0))
    if not record:
        raise RuntimeError("core/settings.h no longer reads as expected")
    return record


def read_settings_table(source_dir=SOURCE_DIR):
    """The rows of the settings table (windows/settings/settings_fields.h) in the store's order, as
    [(registry value name, record field)]."""
    text = _read_source(source_dir, "windows", "settings", "settings_fields.h")
    table = text[text.index("kSettingsFields[] = {"):]
    table = table[:table.index("};")]
    return re.findall(r'L"(\w+)",\s*&Settings::(\w+)', table)


def read_settings_values(source_dir=SOURCE_DIR):
    """The settings' registry values in the store's order, as {name: (registry type, default)},
    read from the product's own table and record: a double is stored as REG_BINARY, a 32-bit
    integer as REG_DWORD, a text (UTF-16 units) as REG_SZ."""
    record = read_settings_record(source_dir)
    rows = read_settings_table(source_dir)
    if not rows or sorted(field for _, field in rows) != sorted(record):
        raise RuntimeError("settings_fields.h and settings.h no longer read as expected")
    types = {"double": "REG_BINARY", "int32_t": "REG_DWORD", "uint16_t": "REG_SZ"}
    return {name: (types[record[field][0]], record[field][1]) for name, field in rows}


# The registry values of the settings, in their table order, with their registry types, and the
# values a default record saves.
_SETTINGS = read_settings_values()
SETTINGS_VALUES = {name: regtype for name, (regtype, _) in _SETTINGS.items()}
SETTINGS_DEFAULTS = {name: default for name, (_, default) in _SETTINGS.items()}

def read_log_lines(source_dir=SOURCE_DIR):
    """The program's log lines (windows/log/log_lines.h) as {constant: printf format}: each
    `#define LOG_...` with its string literals joined and their escapes read as the compiler reads
    them."""
    text = _read_source(source_dir, "windows", "log", "log_lines.h").replace("\\\n", " ")
    literal = r'"(?:[^"\\\n]|\\.)*"'
    escapes = {b"\\": b"\\", b'"': b'"', b"'": b"'", b"n": b"\n", b"t": b"\t"}

    def unescape(match):
        escape = match.group(1)
        return bytes([int(escape[1:], 16)]) if escape[:1] == b"x" else escapes[escape]

    lines = {}
    for name, literals in re.findall(r"^#define\s+(LOG_\w+)\s+((?:%s\s*)+)$" % literal, text, re.M):
        body = "".join(quoted[1:-1] for quoted in re.findall(literal, literals)).encode()
        lines[name] = re.sub(rb"\\(x[0-9A-Fa-f]{2}|.)", unescape, body).decode()
    if not lines or len(lines) != len(re.findall(r"^#define\s+LOG_", text, re.M)):
        raise RuntimeError("log_lines.h no longer reads as expected")
    return lines


LOG_LINES = read_log_lines()
# A printf conversion: its flags, width and precision; C's length modifier, which Python's %
# neither needs nor takes; its type.
_CONVERSION = re.compile(r"(%[-+ #0]*\d*(?:\.\d+)?)(hh|h|ll|l|z|j|t|L)?([diouxXeEfgGcsp%])")


def log_line(name, *values):
    """The log line of the constant `name` (windows/log/log_lines.h) as the program writes it, its
    conversions formatted with `values` in order. Given fewer values, it ends before the first
    conversion left without one: log_line(name) is the line's fixed start."""
    text = LOG_LINES[name]
    parts, used, position = [], 0, 0
    for match in _CONVERSION.finditer(text):
        parts.append(text[position:match.start()])
        position = match.end()
        if match.group(3) == "%":
            parts.append("%")
            continue
        if used == len(values):
            return "".join(parts)
        parts.append((match.group(1) + match.group(3)) % (values[used],))
        used += 1
    if used != len(values):
        raise ValueError(f"{name} formats {used} values, not {len(values)}")
    return "".join(parts) + text[position:]


def log_line_fields(name, log):
    """Every line of the text `log` that the constant `name` wrote, as a tuple of the texts its
    conversions gave, in order."""
    text = LOG_LINES[name]
    pattern, position = [], 0
    for match in _CONVERSION.finditer(text):
        pattern.append(re.escape(text[position:match.start()]))
        pattern.append("%" if match.group(3) == "%" else "(.*?)")
        position = match.end()
    pattern.append(re.escape(text[position:]))
    return [match.groups() for match in re.finditer("^" + "".join(pattern) + r"\r?$", log, re.M)]


LOG_NAME = "Glimmerfall.log"

# What Wine's launcher says when it could not start a program (one of Wine's own tools or ours), and
# how often it is tried (see Bench.wine and Bench.run_exe).
WINE_LAUNCH_FAILURE = "ShellExecuteEx failed"
WINE_TOOL_ATTEMPTS = 3


class BenchError(RuntimeError):
    """The bench is missing, or a bench tool failed."""


def read_env_file(path):
    """Reads the bench's `export NAME=value` file (shell-quoted values) into a dict."""
    values = {}
    with open(path, encoding="utf-8") as env_file:
        for line in env_file:
            words = shlex.split(line, comments=True)
            if len(words) == 2 and words[0] == "export" and "=" in words[1]:
                name, value = words[1].split("=", 1)
                values[name] = value
    return values


def double_bytes(value):
    """The 8 bytes the settings store keeps for a double (IEEE 754 binary64, little-endian)."""
    return struct.pack("<d", value)


def bytes_double(data):
    """The double stored in 8 little-endian bytes."""
    return struct.unpack("<d", data)[0]


class Bench:
    """The Wine test bench: run Windows programs on it, and look at its registry, log and display."""

    def __init__(self, bench_dir=None, scr=None, build_dir=None):
        self.bench_dir = bench_dir or _required_environ("GLIMMERFALL_BENCH_DIR")
        self.scr = scr or os.environ.get("GLIMMERFALL_SCR")
        self.build_dir = build_dir or os.environ.get("GLIMMERFALL_BUILD_DIR")
        self.wine_dir = os.environ.get("GLIMMERFALL_WINE_DIR") or os.path.normpath(
            os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
        env_path = os.path.join(self.bench_dir, "env")
        if not os.path.isfile(env_path):
            raise BenchError(
                f"the Wine test bench is not running (no {env_path}); run the test through ctest, "
                f"whose winebench fixture starts it, or start it with "
                f"{self.wine_dir}/winebench.sh start {self.bench_dir}")
        self.state = read_env_file(env_path)
        if "GLIMMERFALL_WINE_TEMP" not in self.state:
            raise BenchError(f"the bench in {self.bench_dir} did not finish starting")
        # The environment every Windows program of the bench runs with.
        self.env = dict(os.environ)
        self.env.update(self.state)
        self.prefix = self.state["WINEPREFIX"]
        self.d3d = self.state.get("GLIMMERFALL_BENCH_D3D", "wined3d")
        self.display = self.state["DISPLAY"]
        self.temp_dir = self._find_temp_dir()

    def skip_unless_child_windows_render(self, testcase):
        """Wine 8's Vulkan cannot make a surface for a child window, so under DXVK the /p preview
        and the dialog's preview get no renderer: their tests run on the wined3d bench only."""
        if self.d3d == "dxvk":
            testcase.skipTest("DXVK bench: Wine 8's Vulkan has no surface for child windows")

    def skip_unless_dual_display_presents(self, testcase):
        """Under DXVK, Mesa's software Vulkan cannot present on the bench's two-screen Xinerama
        display: the first Present of any window there, even a single one, loses its surface
        (VK_ERROR_SURFACE_LOST_KHR) and the X server drops the program's connection, which ends
        it with 1. On the ordinary display it presents; the two-monitor tests run on wined3d."""
        if self.d3d == "dxvk":
            testcase.skipTest("DXVK bench: Mesa's Vulkan cannot present on the two-screen "
                              "Xinerama display")

    def present_trace(self):
        """({variable: value}, marker): run a program with the variables to find `marker` (bytes)
        on its stderr from its first presented frame on. wined3d: Wine's own dxgi traces every
        Present. DXVK replaces Wine's dxgi and traces nothing of it; there Wine's Vulkan driver
        reports the frame rate of vkQueuePresentKHR in its "fps" channel, first at the first
        frame."""
        if self.d3d == "dxvk":
            return {"WINEDEBUG": "-all,+fps"}, b"X11DRV_vkQueuePresentKHR"
        return {"WINEDEBUG": "-all,+dxgi"}, b"_Present"

    def swap_chain_trace(self):
        """({variable: value}, pattern, one_line_per_resize): run a program with the variables
        and `pattern` (bytes) finds the width and height of its swap chain's buffers on stderr.
        wined3d: Wine's dxgi traces each ResizeBuffers call (one line per call). DXVK: Wine's
        dxgi trace does not exist, and DXVK logs no ResizeBuffers call; its presenter logs the
        size of every Vulkan swap chain it makes, the first included, and may make one again of
        the same size when the window changes (so the lines do not count the calls)."""
        if self.d3d == "dxvk":
            return {"DXVK_LOG_LEVEL": "info"}, rb"Buffer size: +(\d+)x(\d+)", False
        return {"WINEDEBUG": "-all,+dxgi"}, rb"ResizeBuffers .*width (\d+), height (\d+)", True

    # ---- running programs ----------------------------------------------------------------------

    def _env_for(self, display=None, extra_env=None):
        env = dict(self.env)
        if display:
            env["DISPLAY"] = display
        if extra_env:
            env.update(extra_env)
        return env

    def run_exe(self, path, args=(), timeout=120, cwd=None, display=None, extra_env=None):
        """Runs a Windows program to its end under Wine; returns the CompletedProcess with its
        exit code and its output as text (stdout, stderr). On timeout the program is killed and
        subprocess.TimeoutExpired is raised. `extra_env` adds variables, e.g.
        {"WINEDEBUG": "-all,+debugstr"} to see OutputDebugString lines on stderr."""
        for attempt in range(WINE_TOOL_ATTEMPTS):
            result = subprocess.run(["wine", str(path), *[str(a) for a in args]],
                                    cwd=cwd, env=self._env_for(display, extra_env),
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True, errors="replace", timeout=timeout)
            # As with Wine's own tools (see wine()): a launch that failed never ran the program.
            if WINE_LAUNCH_FAILURE not in result.stdout + result.stderr:
                break
            print(f"gfbench: {os.path.basename(str(path))} did not start "
                  f"(attempt {attempt + 1} of {WINE_TOOL_ATTEMPTS})", file=sys.stderr)
        return result

    def start_exe(self, path, args=(), cwd=None, display=None, extra_env=None,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        """Starts a Windows program under Wine and returns its Popen at once. Stop it with
        `stop()` (or by driving it to its end), so it does not outlive the test."""
        return subprocess.Popen(["wine", str(path), *[str(a) for a in args]],
                                cwd=cwd, env=self._env_for(display, extra_env),
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)

    def run_scr(self, args=(), timeout=120, cwd=None, display=None, extra_env=None):
        """Runs Glimmerfall.scr with `args` (e.g. ["/shot", "out.png", "5"]) to its end."""
        return self.run_exe(self._scr_path(), args, timeout, cwd, display, extra_env)

    def start_scr(self, args=(), cwd=None, display=None, extra_env=None,
                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        """Starts Glimmerfall.scr with `args` (e.g. ["/s"]) and returns its Popen at once."""
        return self.start_exe(self._scr_path(), args, cwd, display, extra_env, stdout, stderr)

    @staticmethod
    def stop(process, timeout=10):
        """Ends a program from start_exe/start_scr if it still runs; returns its exit code."""
        if process.poll() is None:
            process.kill()
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def wine(self, *args, timeout=120, check=True):
        """Runs one of Wine's own tools (e.g. "reg", "query", ...) and returns its stdout."""
        for attempt in range(WINE_TOOL_ATTEMPTS):
            result = subprocess.run(["wine", *[str(a) for a in args]], env=self.env,
                                    stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True, errors="replace", timeout=timeout)
            # Now and then, under load, Wine's launcher fails to start its own tool at all; the
            # tool never ran, so trying again is safe.
            if WINE_LAUNCH_FAILURE not in result.stdout + result.stderr:
                break
            print(f"gfbench: wine {args[0]} did not start (attempt {attempt + 1} of {WINE_TOOL_ATTEMPTS})",
                  file=sys.stderr)
        if check and result.returncode != 0:
            raise BenchError(f"wine {' '.join(map(str, args))} failed ({result.returncode}): "
                             f"{result.stdout.strip()} {result.stderr.strip()}")
        return result.stdout

    def win_path(self, linux_path):
        """The Windows path (Z:\\...) of a Linux path, as the program sees it."""
        result = subprocess.run(["winepath", "-w", os.path.abspath(str(linux_path))], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        if result.returncode != 0 or not result.stdout.strip():
            raise BenchError(f"winepath -w {linux_path} failed: {result.stderr.strip()}")
        return result.stdout.strip()

    def _scr_path(self):
        if not self.scr:
            raise BenchError("GLIMMERFALL_SCR is not set: which Glimmerfall.scr should run?")
        return self.scr

    # ---- registry: the program's settings ------------------------------------------------------

    def reg_set(self, name, regtype, data, key=SETTINGS_KEY):
        """Writes one registry value under `key` (default: the program's settings key).
        data: an int for REG_DWORD/REG_QWORD, bytes for REG_BINARY (a float is stored as the
        8 bytes of a double), a str for REG_SZ."""
        if regtype == "REG_BINARY":
            if isinstance(data, float):
                data = double_bytes(data)
            text = bytes(data).hex()
        elif regtype in ("REG_DWORD", "REG_QWORD"):
            bits = 32 if regtype == "REG_DWORD" else 64
            text = str(int(data) & ((1 << bits) - 1))   # negative numbers as two's complement
        else:
            text = str(data)
        data_args = ["/d", text] if text != "" else []   # an empty REG_BINARY takes no /d
        self.wine("reg", "add", key, "/v", name, "/t", regtype, *data_args, "/f")

    def reg_delete_settings(self):
        """Removes the program's settings key with all its values (no error if it is missing)."""
        result = subprocess.run(["wine", "reg", "delete", SETTINGS_KEY, "/f"], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, errors="replace", timeout=120)
        if result.returncode != 0 and self.reg_query(SETTINGS_KEY):
            raise BenchError(f"wine reg delete {SETTINGS_KEY} failed ({result.returncode}): "
                             f"{result.stdout.strip()} {result.stderr.strip()}")

    def reg_query(self, key=SETTINGS_KEY):
        """All values under `key` as {name: (type, value)}; {} if the key does not exist.
        REG_DWORD gives a signed 32-bit int (as the program reads a switch), REG_QWORD an
        unsigned int, REG_BINARY bytes, other types the text Wine's reg prints."""
        result = subprocess.run(["wine", "reg", "query", key], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, errors="replace", timeout=120)
        if result.returncode != 0:
            return {}
        values = {}
        for line in result.stdout.replace("\r", "").split("\n"):
            match = re.match(r"^ {4}(.*?) {4}(REG_[A-Z_]+) {4}(.*)$", line)
            if not match:
                continue
            name, regtype, text = match.groups()
            values[name] = (regtype, _reg_value(regtype, text))
        return values

    def reg_query_settings(self):
        """The program's settings values as {name: value}: doubles as their 8 bytes (see
        bytes_double), switches and encoding as signed ints. Only values that exist appear."""
        return {name: value for name, (_, value) in self.reg_query(SETTINGS_KEY).items()}

    # ---- the diagnostic log --------------------------------------------------------------------

    def _find_temp_dir(self):
        temp = self.state.get("GLIMMERFALL_WINE_TEMP")
        if temp and os.path.isdir(temp):
            return temp
        users = os.path.join(self.prefix, "drive_c", "users")
        for user in sorted(os.listdir(users)):
            candidate = os.path.join(users, user, "Temp")
            if user != "Public" and os.path.isdir(candidate):
                return candidate
        raise BenchError(f"no user Temp folder under {users}")

    def log_path(self):
        """The Linux path of Glimmerfall.log in the user's temporary folder of the prefix."""
        return os.path.join(self.temp_dir, LOG_NAME)

    def read_log(self):
        """The log's text ("" if there is none); lines end in "\\n"."""
        try:
            with open(self.log_path(), "rb") as log:
                return log.read().decode("utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def clear_log(self):
        """Deletes the log, so the next run's lines are the only ones."""
        try:
            os.remove(self.log_path())
        except FileNotFoundError:
            pass

    def wait_for_log(self, text, timeout=60):
        """Waits until the log contains `text`; returns the log, or raises BenchError."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.read_log()
            if text in log or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        if text not in log:
            raise BenchError(f"{text!r} did not appear in the log within {timeout} s; log:\n{log}")
        return log

    # ---- the X display -------------------------------------------------------------------------

    def screenshot_display(self, path, display=None):
        """Saves the whole X screen (root window) as a PNG at `path` (ImageMagick's import);
        read it back with read_png."""
        subprocess.run(["import", "-window", "root", f"PNG24:{path}"],
                       env=self._env_for(display), check=True,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return str(path)

    def xdotool(self, *args, display=None, check=True, timeout=60):
        """Runs xdotool on the bench's display and returns its stdout, stripped."""
        result = subprocess.run(["xdotool", *[str(a) for a in args]], env=self._env_for(display),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise BenchError(f"xdotool {' '.join(map(str, args))} failed ({result.returncode}): "
                             f"{result.stderr.strip()}")
        return result.stdout.strip()

    def wait_for_window(self, name, timeout=30, display=None):
        """Waits for visible X windows whose title matches the regular expression `name`;
        returns their ids (as xdotool prints them), or raises BenchError."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.xdotool("search", "--onlyvisible", "--name", name,
                                 display=display, check=False)
            if found:
                return found.split()
            if time.monotonic() > deadline:
                raise BenchError(f"no visible window named {name!r} within {timeout} s")
            time.sleep(0.2)

    def wait_for_no_window(self, name, timeout=30, display=None):
        """Waits until no visible X window's title matches `name`, or raises BenchError."""
        deadline = time.monotonic() + timeout
        while self.xdotool("search", "--onlyvisible", "--name", name, display=display, check=False):
            if time.monotonic() > deadline:
                raise BenchError(f"a window named {name!r} still shows after {timeout} s")
            time.sleep(0.2)

    @contextmanager
    def dual_display(self):
        """A second X display with two screens, 1280x800 (primary) and 1024x768 (Xinerama), for
        multi-monitor tests; yields its DISPLAY string to pass as `display=`. Wine reads the
        monitor layout when its server starts, so entering and leaving restart the bench's
        wineserver: no program of the bench may be running across either."""
        self._winebench("dual-start")
        try:
            yield read_env_file(os.path.join(self.bench_dir, "dual.env"))["DISPLAY"]
        finally:
            self._winebench("dual-stop")

    def _winebench(self, command):
        script = os.path.join(self.wine_dir, "winebench.sh")
        result = subprocess.run([script, command, self.bench_dir], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=300)
        if result.returncode != 0:
            raise BenchError(f"winebench.sh {command} failed: {result.stderr.strip()}")

    # ---- build outputs -------------------------------------------------------------------------

    def build_path(self, *parts):
        """A path inside the cross build (e.g. build_path("bin", "host_window.exe"))."""
        if not self.build_dir:
            raise BenchError("GLIMMERFALL_BUILD_DIR is not set")
        return os.path.join(self.build_dir, *parts)


def _required_environ(name):
    value = os.environ.get(name)
    if not value:
        raise BenchError(f"{name} is not set (tests/e2e/CMakeLists.txt sets it for ctest)")
    return value


def _reg_value(regtype, text):
    if regtype == "REG_DWORD":
        value = int(text, 16)
        return value - (1 << 32) if value & 0x80000000 else value
    if regtype == "REG_QWORD":
        return int(text, 16)
    if regtype == "REG_BINARY":
        return bytes.fromhex(text)
    return text


# ---- PNG ---------------------------------------------------------------------------------------

class Png:
    """A decoded PNG: width, height and `rgba`, 4 bytes per pixel, rows top to bottom."""

    def __init__(self, width, height, rgba):
        self.width = width
        self.height = height
        self.rgba = rgba

    def pixel(self, x, y):
        """(r, g, b, a) of the pixel in column x, row y (0, 0 is the top left)."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) outside {self.width}x{self.height}")
        i = (y * self.width + x) * 4
        return tuple(self.rgba[i:i + 4])

    def pixels(self):
        """Every pixel as (r, g, b, a), row by row."""
        data = self.rgba
        return [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]


_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}   # colour type -> samples per pixel
_BYTE_SUM = list(range(256)) * 2              # (a + b) & 0xFF for bytes a, b, by lookup


def read_png(path):
    """Decodes a non-interlaced PNG of any colour type (grey, RGB, palette, with or without
    alpha; bit depths 1 to 16) into a Png with 8-bit RGBA pixels. 16-bit samples keep their
    high byte; a tRNS colour key is honoured for palette and grey images only."""
    with open(path, "rb") as png_file:
        data = png_file.read()
    if data[:8] != _PNG_SIGNATURE:
        raise ValueError(f"{path} is not a PNG file")
    header = None
    palette = b""
    transparency = None
    idat = []
    pos = 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise ValueError(f"{path}: truncated {kind!r} chunk")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"tRNS":
            transparency = body
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError(f"{path}: no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if colour not in _CHANNELS or depth not in (1, 2, 4, 8, 16):
        raise ValueError(f"{path}: unsupported colour type {colour} / bit depth {depth}")
    if interlace:
        raise ValueError(f"{path}: interlaced PNGs are not supported")

    samples = _CHANNELS[colour]
    bits_per_pixel = samples * depth
    row_bytes = (width * bits_per_pixel + 7) // 8
    filter_step = max(1, bits_per_pixel // 8)   # bytes between a byte and its left neighbour
    raw = zlib.decompress(b"".join(idat))
    if len(raw) < height * (row_bytes + 1):
        raise ValueError(f"{path}: image data too short")

    rgba = bytearray(width * height * 4)
    previous = bytearray(row_bytes)
    for y in range(height):
        start = y * (row_bytes + 1)
        row = _unfilter(raw[start], bytearray(raw[start + 1:start + 1 + row_bytes]), previous,
                        filter_step)
        _row_to_rgba(row, width, depth, colour, palette, transparency,
                     memoryview(rgba)[y * width * 4:(y + 1) * width * 4])
        previous = row
    return Png(width, height, bytes(rgba))


def _unfilter(kind, row, previous, step):
    """Undoes one row's PNG filter (None, Sub, Up, Average, Paeth) in place."""
    if kind == 0:
        return row
    if kind == 2:   # the common case of an unchanging image: done in C, not byte by byte
        return bytearray(map(_BYTE_SUM.__getitem__, map(int.__add__, row, previous)))
    if kind == 1:
        for i in range(step, len(row)):
            row[i] = (row[i] + row[i - step]) & 0xFF
    elif kind == 3:
        for i in range(len(row)):
            left = row[i - step] if i >= step else 0
            row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
    elif kind == 4:
        for i in range(len(row)):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            row[i] = (row[i] + predictor) & 0xFF
    else:
        raise ValueError(f"unknown PNG filter type {kind}")
    return row


def _row_to_rgba(row, width, depth, colour, palette, transparency, out):
    """Converts one unfiltered row to 8-bit RGBA in `out` (width * 4 bytes)."""
    samples = _CHANNELS[colour]
    if depth == 8:
        values = row
    elif depth == 16:   # keep the high byte of each sample
        values = row[0::2]
    else:               # 1, 2 or 4 bits: unpack, most significant bits first
        per_byte = 8 // depth
        mask = (1 << depth) - 1
        values = bytearray(width * samples)
        for i in range(width * samples):
            byte = row[i // per_byte]
            values[i] = (byte >> (8 - depth * (i % per_byte + 1))) & mask
    if colour == 3:
        alphas = transparency or b""
        for x in range(width):
            index = values[x]
            out[x * 4:x * 4 + 3] = palette[index * 3:index * 3 + 3]
            out[x * 4 + 3] = alphas[index] if index < len(alphas) else 255
        return
    if colour in (2, 6) and depth >= 8 and transparency is None:   # fast paths, whole rows
        out[3::4] = b"\xff" * width
        for channel in range(samples):
            out[channel::4] = values[channel::samples]
        return
    scale = 255 // ((1 << depth) - 1) if depth < 8 else 1
    grey_key = None   # a tRNS grey level that means "transparent" (bit depths up to 8)
    if colour == 0 and depth <= 8 and transparency and len(transparency) >= 2:
        grey_key = struct.unpack(">H", transparency[:2])[0]
    for x in range(width):
        pixel = values[x * samples:(x + 1) * samples]
        if colour == 0:
            grey = pixel[0] * scale
            alpha = 0 if grey_key is not None and pixel[0] == grey_key else 255
            out[x * 4:x * 4 + 4] = bytes((grey, grey, grey, alpha))
        elif colour == 4:
            out[x * 4:x * 4 + 4] = bytes((pixel[0], pixel[0], pixel[0], pixel[1]))
        elif colour == 2:
            out[x * 4:x * 4 + 4] = bytes((pixel[0], pixel[1], pixel[2], 255))
        else:
            out[x * 4:x * 4 + 4] = bytes(pixel)


class BenchTestCase(unittest.TestCase):
    """Base of the end-to-end test classes that run the program on the bench: `self.bench`, a
    scratch folder `self.folder` for the class, and every test starting from no stored settings
    and an empty log."""

    folder_prefix = "glimmerfall-e2e."

    @classmethod
    def setUpClass(cls):
        cls.bench = Bench()
        cls.folder = tempfile.mkdtemp(prefix=cls.folder_prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.bench.reg_delete_settings()
        self.bench.clear_log()
