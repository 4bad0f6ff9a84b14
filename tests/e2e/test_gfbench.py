"""Tests of gfbench, the end-to-end tests' handle on the Wine test bench: the PNG reader against
files ImageMagick writes, and the bench's programs, registry, log and displays."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest
from unittest import mock

import gfbench


def write_pam(path, width, height, pixels, maxval=255):
    """Writes RGBA pixels (8 or 16 bits a sample) as a PAM file, which ImageMagick reads without
    any interpretation."""
    header = (f"P7\nWIDTH {width}\nHEIGHT {height}\nDEPTH 4\nMAXVAL {maxval}\n"
              f"TUPLTYPE RGB_ALPHA\nENDHDR\n").encode()
    size = 1 if maxval < 256 else 2
    with open(path, "wb") as pam:
        pam.write(header + b"".join(value.to_bytes(size, "big") for pixel in pixels for value in pixel))


class ReadPngTest(unittest.TestCase):
    """read_png must give back exactly the pixels ImageMagick was given, whatever the encoding."""

    WIDTH, HEIGHT = 37, 23   # odd sizes: rows of packed sub-byte pixels end inside a byte

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="gfbench-png.")
        self.addCleanup(shutil.rmtree, self.folder)

    def convert(self, pixels, output, *options, maxval=255):
        source = os.path.join(self.folder, "source.pam")
        write_pam(source, self.WIDTH, self.HEIGHT, pixels, maxval)
        target = os.path.join(self.folder, "out.png")
        subprocess.run(["convert", source, *options, f"{output}:{target}"], check=True)
        return gfbench.read_png(target)

    def assert_pixels(self, image, pixels):
        self.assertEqual((image.width, image.height), (self.WIDTH, self.HEIGHT))
        for index, (got, want) in enumerate(zip(image.pixels(), pixels)):
            if want[3] == 0:   # fully transparent: only alpha is defined
                got, want = got[3], want[3]
            self.assertEqual(got, want, f"pixel ({index % self.WIDTH}, {index // self.WIDTH})")

    def test_every_colour_type_and_depth(self):
        rng = random.Random(7)
        count = self.WIDTH * self.HEIGHT
        noise = [tuple(rng.randrange(256) for _ in range(4)) for _ in range(count)]
        opaque = [(r, g, b, 255) for r, g, b, _ in noise]
        # A smooth picture makes the encoder pick every row filter, noise makes it pick others.
        smooth = [(x * 6, y * 11, (x + y) * 4, 255 - x)
                  for y in range(self.HEIGHT) for x in range(self.WIDTH)]
        few_colours = [rng.choice([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255),
                                   (10, 20, 30, 0)]) for _ in range(count)]
        greys = [(v, v, v, 255) for v in (rng.randrange(256) for _ in range(count))]
        black_white = [(v, v, v, 255) for v in (rng.choice((0, 255)) for _ in range(count))]
        # 16-bit samples whose low byte differs from the high byte, which read_png keeps.
        deep = [tuple(v * 256 + (255 - v) for v in pixel) for pixel in noise]
        with self.subTest("RGBA, 16 bits"):
            self.assert_pixels(self.convert(deep, "PNG64", maxval=65535), noise)
        cases = [
            ("RGBA, 8 bits", noise, "PNG32", ()),
            ("RGBA, 8 bits, smooth", smooth, "PNG32", ()),
            ("RGB, 8 bits", opaque, "PNG24", ()),
            ("palette with transparency", few_colours, "PNG8", ()),
            ("grey, 8 bits", greys, "PNG",
             ("-define", "png:color-type=0", "-define", "png:bit-depth=8")),
            ("grey, 1 bit", black_white, "PNG",
             ("-define", "png:color-type=0", "-define", "png:bit-depth=1")),
        ]
        for name, pixels, output, options in cases:
            with self.subTest(name):
                self.assert_pixels(self.convert(pixels, output, *options), pixels)

    def test_rejects_what_it_cannot_read(self):
        path = os.path.join(self.folder, "x.png")
        for name, content in [("not a PNG", b"GIF89a....."), ("no header", b"\x89PNG\r\n\x1a\n")]:
            with self.subTest(name):
                with open(path, "wb") as f:
                    f.write(content)
                with self.assertRaises(ValueError):
                    gfbench.read_png(path)
        subprocess.run(["convert", "-size", "8x8", "xc:red", "-interlace", "PNG",
                        f"PNG24:{path}"], check=True)
        with self.assertRaisesRegex(ValueError, "interlaced"):
            gfbench.read_png(path)


class LogLinesTest(unittest.TestCase):
    """The log lines are read from log_lines.h as the compiler reads them, and written and read
    back as the program's printf writes them."""

    def read_header(self, text):
        folder = tempfile.mkdtemp(prefix="gfbench-lines.")
        self.addCleanup(shutil.rmtree, folder)
        os.makedirs(os.path.join(folder, "windows", "log"))
        with open(os.path.join(folder, "windows", "log", "log_lines.h"), "w", encoding="utf-8") as header:
            header.write(text)
        return gfbench.read_log_lines(folder)

    def test_reads_each_define_as_the_compiler_does(self):
        lines = self.read_header(
            '// area: a comment, not a line\n'
            '#define LOG_PLAIN "plain: %d"\n'
            '#define LOG_CONTINUED                  \\\n'
            '    "continued: first part, " \\\n'
            '    "second part"\n'
            '#define LOG_ESCAPES "escapes: HKCU\\\\%s \\"quoted\\" \\xE2\\x80\\x94 \u2014"\n')
        self.assertEqual(lines, {
            "LOG_PLAIN": "plain: %d",
            "LOG_CONTINUED": "continued: first part, second part",
            "LOG_ESCAPES": 'escapes: HKCU\\%s "quoted" \u2014 \u2014'})

    def test_a_define_it_cannot_read_is_an_error(self):
        for text in ('#define LOG_OTHER OTHER_MACRO\n', '#define LOG_UNCLOSED "no end\n', ''):
            with self.subTest(text=text), self.assertRaises(RuntimeError):
                self.read_header(text)

    def test_lines_are_formatted_and_read_back_like_printf(self):
        # Every kind of conversion the program's lines use, C's length modifiers included.
        conversions = "test: %016llx %zu %ls %08lX %.4f %lld 100%% %s"
        values = (0x5EED, 3, "font", 0x887A0005, 320 / 148, -9000000000, "the end")
        line = "test: 0000000000005eed 3 font 887A0005 2.1622 -9000000000 100% the end"
        with mock.patch.dict(gfbench.LOG_LINES, {"LOG_TEST": conversions, "LOG_FIXED": "fixed: no values"}):
            self.assertEqual(gfbench.log_line("LOG_TEST", *values), line)
            # With fewer values: up to the first conversion left without one.
            self.assertEqual(gfbench.log_line("LOG_TEST"), "test: ")
            self.assertEqual(gfbench.log_line("LOG_TEST", *values[:2]), "test: 0000000000005eed 3 ")
            self.assertEqual(gfbench.log_line("LOG_FIXED"), "fixed: no values")
            with self.assertRaises(ValueError):
                gfbench.log_line("LOG_FIXED", 1)
            # Each line it wrote, as the program's log holds it, read back into its fields.
            log = f"{line}\r\nanother line\r\n{line[:-1]}\r\n{line}\n"
            fields = ("0000000000005eed", "3", "font", "887A0005", "2.1622", "-9000000000", "the end")
            self.assertEqual(gfbench.log_line_fields("LOG_TEST", log), [fields, fields[:-1] + ("the en",), fields])
            self.assertEqual(gfbench.log_line_fields("LOG_FIXED", "fixed: no values\r\n"), [()])


class BenchTest(unittest.TestCase):
    """The bench that the winebench fixture started."""

    @classmethod
    def setUpClass(cls):
        cls.bench = gfbench.Bench()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="gfbench-test.")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_programs_get_their_arguments_and_return_their_exit_code(self):
        result = self.bench.run_exe("cmd", ["/c", "echo a b&exit 7"])
        self.assertEqual(result.returncode, 7)
        self.assertIn("a b", result.stdout)

    def test_settings_round_trip_through_the_registry(self):
        bench = self.bench
        bench.reg_delete_settings()
        self.assertEqual(bench.reg_query_settings(), {})
        bench.reg_set("density", "REG_BINARY", 0.42)
        bench.reg_set("speed", "REG_BINARY", b"\x01\x02")
        bench.reg_set("bloomIntensity", "REG_BINARY", b"")
        bench.reg_set("encoding", "REG_DWORD", -1)
        bench.reg_set("fog", "REG_DWORD", 0x7FFFFFFF)
        bench.reg_set("hdr", "REG_SZ", "not a number")
        self.assertEqual(bench.reg_query_settings(), {
            "density": gfbench.double_bytes(0.42), "speed": b"\x01\x02", "bloomIntensity": b"",
            "encoding": -1, "fog": 0x7FFFFFFF, "hdr": "not a number"})
        self.assertEqual(gfbench.bytes_double(bench.reg_query_settings()["density"]), 0.42)
        bench.reg_delete_settings()
        self.assertEqual(bench.reg_query_settings(), {})

    def test_log_is_read_from_the_users_temp_folder(self):
        bench = self.bench
        path = bench.log_path()
        self.assertTrue(path.startswith(os.path.join(bench.prefix, "drive_c", "users")), path)
        self.assertTrue(path.endswith(os.path.join("Temp", "Glimmerfall.log")), path)
        # What a Windows program writes to %TEMP%\Glimmerfall.log is what read_log sees.
        bench.clear_log()
        self.assertEqual(bench.read_log(), "")
        bench.run_exe("cmd", ["/c", r"echo first line>%TEMP%\Glimmerfall.log"])
        self.assertEqual(bench.wait_for_log("first line", timeout=5).strip(), "first line")
        bench.clear_log()
        self.assertEqual(bench.read_log(), "")

    def test_windows_paths_reach_the_linux_file(self):
        path = os.path.join(self.folder, "made_by_wine.txt")
        self.bench.run_exe("cmd", ["/c", f'echo x>{self.bench.win_path(path)}'])
        self.assertTrue(os.path.isfile(path))

    def test_display_screenshot_has_the_screen_size(self):
        path = self.bench.screenshot_display(os.path.join(self.folder, "screen.png"))
        image = gfbench.read_png(path)
        self.assertEqual((image.width, image.height), (1920, 1080))

    def test_dual_display_shows_two_monitors_and_goes_back_to_one(self):
        monitors = self.bench.build_path("wine-bench", "bench_monitors.exe")
        with self.bench.dual_display() as display:
            result = self.bench.run_exe(monitors, display=display)
            self.assertEqual(result.stdout.split("\n")[:2],
                             ["0,0,1280,800 primary", "0,0,1024,768"])
            self.assertIn("1280 800", self.bench.xdotool("getdisplaygeometry", display=display))
        result = self.bench.run_exe(monitors)
        self.assertEqual(result.stdout.strip(), "0,0,1920,1080 primary")


if __name__ == "__main__":
    unittest.main()
