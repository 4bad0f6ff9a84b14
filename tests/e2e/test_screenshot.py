"""End-to-end tests of the screenshot run: `Glimmerfall.scr /shot <file> <frames> <w> <h>` under
Wine renders off screen and writes one PNG. Checked from outside: exit code, file, log lines and
the picture itself (green rain with pale heads, falling from the top, the frame-rate text exactly
when the stored settings ask for it), for every glyph set, and the ways a save can fail.

Runs are slow under Wine (most of it start-up), so a run that several tests look at is made once
per module and shared."""

import os
import re
import subprocess
import unittest

import gfbench

# Speed 1 makes the rain fall in within 30 frames; at the default speed half a second of rain is a
# few glyphs at the top edge.
FAST = (("speed", "REG_BINARY", 1.0),)

# The frame-rate text's layout boxes reach from (12, 8) to (260, 42); the shadow is one pixel
# lower right. A little slack for antialiasing.
TEXT_AREA = (11, 7, 262, 44)
TEXT_RGB = (158, 255, 184)   # (0.62, 1.0, 0.72)

ATLAS_SIZES = {   # encoding: (glyphs, rows of 16 cells)
    0: (66, 5), 1: (2, 1), 2: (16, 1), 3: (10, 1), 4: (4, 1), 5: (152, 10),
}

_RUNS = {}   # (settings, args) -> Shot, shared by the tests of this module


class Shot:
    """One finished run: exit code, log lines, and the PNG's bytes (None if no file)."""

    def __init__(self, returncode, log, png_bytes, png_path):
        self.returncode = returncode
        self.log = log
        self.png_bytes = png_bytes
        self.image = gfbench.read_png(png_path) if png_bytes else None


def lit(pixel):
    return max(pixel[:3]) > 20


def luminance(pixel):
    return pixel[0] + pixel[1] + pixel[2]


class ScreenshotTest(gfbench.BenchTestCase):

    folder_prefix = "glimmerfall-shot."

    def shot(self, args, settings=(), cached=True):
        """Runs `/shot <args>` in the test folder with `settings` (name, type, value) stored in
        the registry beforehand; the output name is args[0], relative to the folder."""
        key = (tuple(settings), tuple(args))
        if cached and key in _RUNS:
            return _RUNS[key]
        self.bench.reg_delete_settings()
        for name, regtype, value in settings:
            self.bench.reg_set(name, regtype, value)
        self.bench.clear_log()
        path = os.path.join(self.folder, args[0])
        if os.path.isfile(path):
            os.remove(path)
        result = self.bench.run_scr(["/shot", *args], cwd=self.folder, timeout=600)
        png = None
        if os.path.isfile(path):
            with open(path, "rb") as f:
                png = f.read()
        shot = Shot(result.returncode, self.bench.read_log().splitlines(), png, path)
        self.bench.reg_delete_settings()
        if cached:
            _RUNS[key] = shot
        return shot

    def default_shot(self):
        return self.shot(["default.png", "30", "320", "180"])

    def fast_shot(self, encoding=0):
        settings = FAST + ((("encoding", "REG_DWORD", encoding),) if encoding else ())
        return self.shot([f"fast{encoding}.png", "30", "320", "180"], settings)

    # ---- a picture is written ------------------------------------------------------------------

    def test_command_writes_the_picture_and_logs_each_step(self):
        shot = self.default_shot()
        self.assertEqual(shot.returncode, 0, shot.log)
        self.assertEqual(shot.log, [
            gfbench.log_line("LOG_ATLAS_FONT", "MS Gothic"),
            gfbench.log_line("LOG_ATLAS_BUILT", 1152, 360, 66, 16, 5),
            gfbench.log_line("LOG_RENDERER_READY", 320, 180, 66, 16, 5, 1, 1),
            # The screenshot keeps the core's default seed, so its picture never changes.
            gfbench.log_line("LOG_RENDERER_SEED", 0),
            gfbench.log_line("LOG_SCREENSHOT_SAVED"),
        ])
        self.assertIsNotNone(shot.image)
        self.assertEqual((shot.image.width, shot.image.height), (320, 180))
        # The composite writes alpha 1 everywhere, and the file keeps alpha as it stands.
        self.assertEqual(set(shot.image.rgba[3::4]), {255})

    def test_same_command_gives_the_same_file(self):
        first = self.default_shot()
        again = self.shot(["default.png", "30", "320", "180"], cached=False)
        self.assertEqual(again.returncode, 0, again.log)
        self.assertIsNotNone(first.png_bytes)
        self.assertEqual(again.png_bytes, first.png_bytes)

    def test_one_pixel_picture(self):
        shot = self.shot(["one.png", "1", "1", "1"])
        self.assertEqual(shot.returncode, 0, shot.log)
        self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 1, 1, 66, 16, 5, 1, 1), shot.log)
        self.assertEqual((shot.image.width, shot.image.height), (1, 1))

    def test_picture_is_green_rain_with_pale_heads_falling_from_the_top(self):
        shot = self.fast_shot()
        self.assertEqual(shot.returncode, 0, shot.log)
        image = shot.image
        pixels = image.pixels()
        lit_pixels = [p for p in pixels if lit(p)]
        self.assertGreater(len(lit_pixels), len(pixels) * 0.005, "too little rain")
        self.assertLess(len(lit_pixels), len(pixels) * 0.6, "not rain on a dark background")

        # Trails are green: green far above red and blue, summed over the picture.
        red = sum(p[0] for p in lit_pixels)
        green = sum(p[1] for p in lit_pixels)
        blue = sum(p[2] for p in lit_pixels)
        self.assertGreater(green, 2 * red)
        self.assertGreater(green, 1.5 * blue)

        # Heads are pale (red and blue near green) and brighter than the green trail.
        pale = [p for p in lit_pixels if p[1] > 60 and p[0] > 0.6 * p[1] and p[2] > 0.6 * p[1]]
        trail = [p for p in lit_pixels if p[0] < 0.4 * p[1] and p[2] < 0.5 * p[1]]
        self.assertGreater(len(pale), 10, "no pale heads")
        self.assertGreater(len(trail), 2 * len(pale), "trails should outnumber heads")
        self.assertGreater(sum(map(luminance, pale)) / len(pale),
                           2 * sum(map(luminance, trail)) / len(trail))

        # Half a second in, the rain has come in from above: the file's top row is the top.
        half = image.height // 2
        top = sum(lit(image.pixel(x, y)) for y in range(half) for x in range(image.width))
        bottom = sum(lit(image.pixel(x, y)) for y in range(half, image.height) for x in range(image.width))
        self.assertGreater(top, 3 * bottom)

    def test_frame_rate_text_top_left_exactly_when_showFPS_is_on(self):
        plain = self.default_shot()
        shown = self.shot(["fps.png", "30", "320", "180"], (("showFPS", "REG_DWORD", 1),))
        self.assertEqual(shown.returncode, 0, shown.log)
        self.assertIn(gfbench.log_line("LOG_SCREENSHOT_SAVED"), shown.log)

        left, top, right, bottom = TEXT_AREA
        changed = []
        for y in range(plain.image.height):
            for x in range(plain.image.width):
                if plain.image.pixel(x, y) != shown.image.pixel(x, y):
                    changed.append((x, y))
        self.assertGreater(len(changed), 100, "no text drawn")
        outside = [(x, y) for x, y in changed if not (left <= x < right and top <= y < bottom)]
        self.assertEqual(outside, [], "the overlay changed pixels outside its corner")

        # The text is pale green, and as wide as the six characters of "60 FPS" at 18 pixels.
        text = [shown.image.pixel(x, y) for x, y in changed
                if all(abs(c - t) <= 24 for c, t in zip(shown.image.pixel(x, y)[:3], TEXT_RGB))]
        self.assertGreater(len(text), 40)
        xs = [x for x, _ in changed]
        self.assertLessEqual(min(xs), 16)
        self.assertTrue(60 <= max(xs) <= 86, f"text ends at x = {max(xs)}")

    def test_clock_and_message_stand_in_the_head_colour_away_from_the_edges(self):
        plain = self.default_shot()
        shown = self.shot(["clock.png", "30", "320", "180"],
                          (("clock", "REG_DWORD", 2), ("message", "REG_SZ", "Gone fishing")))
        self.assertEqual(shown.returncode, 0, shown.log)
        # Nothing logged beyond what every picture logs.
        self.assertEqual(shown.log, plain.log)
        width, height = plain.image.width, plain.image.height
        changed = [(x, y) for y in range(height) for x in range(width)
                   if plain.image.pixel(x, y) != shown.image.pixel(x, y)]
        self.assertGreater(len(changed), 200, "no block drawn")
        xs = [x for x, _ in changed]
        ys = [y for _, y in changed]
        self.assertTrue(min(xs) > 0 and max(xs) < width - 1 and min(ys) > 0 and max(ys) < height - 1,
                        (min(xs), min(ys), max(xs), max(ys)))
        # Three lines, the time about an eighth of the height and the two under it smaller.
        self.assertTrue(height / 8 < max(ys) - min(ys) < height / 2, (min(ys), max(ys)))
        # The default head colour is pale: its brightest pixels near white, a touch of green.
        brightest = max((shown.image.pixel(x, y) for x, y in changed), key=luminance)
        self.assertGreater(brightest[1], 200, brightest)
        self.assertGreaterEqual(brightest[1], brightest[0], brightest)
        self.assertGreater(brightest[0], 0.6 * brightest[1], brightest)

    def test_dark_after_its_minutes_of_rain_the_picture_is_black(self):
        # 3,700 frames of 1/60 s are more than a minute of rain: black, and said once.
        dark = self.shot(["dark.png", "3700", "160", "90"], (("blankAfterMinutes", "REG_DWORD", 1),))
        self.assertEqual(dark.returncode, 0, dark.log)
        self.assertEqual(gfbench.log_line_fields("LOG_SCREENSHOT_DARK", "\n".join(dark.log)), [("1",)])
        self.assertEqual(dark.log[-1:], [gfbench.log_line("LOG_SCREENSHOT_SAVED")])
        self.assertEqual({p[:3] for p in dark.image.pixels()}, {(0, 0, 0)})
        # Before its minute the picture is the rain's, byte for byte.
        early = self.shot(["default.png", "30", "320", "180"], (("blankAfterMinutes", "REG_DWORD", 1),))
        self.assertEqual(early.png_bytes, self.default_shot().png_bytes)
        self.assertEqual(early.log, self.default_shot().log)

    def test_every_glyph_set_builds_its_atlas_and_rains_its_glyphs(self):
        pictures = {}
        for encoding, (glyphs, rows) in ATLAS_SIZES.items():
            with self.subTest(encoding=encoding):
                shot = self.fast_shot(encoding)
                self.assertEqual(shot.returncode, 0, shot.log)
                self.assertIn(gfbench.log_line("LOG_ATLAS_BUILT", 1152, 72 * rows, glyphs, 16, rows), shot.log)
                self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 320, 180, glyphs, 16, rows, 1, 1), shot.log)
                lit_count = sum(lit(p) for p in shot.image.pixels())
                self.assertGreater(lit_count, 320 * 180 * 0.005)
                pictures[encoding] = shot.png_bytes
        # Same rain positions, different glyph shapes and cells: no two sets look alike.
        self.assertEqual(len(set(pictures.values())), len(pictures))

    # ---- failures ------------------------------------------------------------------------------

    @staticmethod
    def failed_calls(shot):
        """The failed calls the shot's log names, as (their code in eight hex digits, what failed)."""
        failed = gfbench.log_line_fields("LOG_ERROR_HRESULT", "\n".join(shot.log))
        return [(code, what) for code, what in failed if re.fullmatch(r"[0-9A-F]{8}", code)]

    def assert_failed_cleanly(self, shot, label):
        """Exit code 1 (not a crash), the failing step's line, and FAILED as the last line."""
        self.assertEqual(shot.returncode, 1, shot.log)
        self.assertIn(gfbench.log_line(label), [what for _, what in self.failed_calls(shot)], shot.log)
        self.assertEqual(shot.log[-1:], [gfbench.log_line("LOG_SCREENSHOT_FAILED")])

    def test_unwritable_targets_fail_cleanly(self):
        # A missing folder: nothing is created.
        with self.subTest("missing folder"):
            shot = self.shot([os.path.join("no-such-folder", "x.png"), "1", "32", "32"], cached=False)
            self.assert_failed_cleanly(shot, "LOG_SCREENSHOT_OPEN_FILE")
            self.assertFalse(os.path.exists(os.path.join(self.folder, "no-such-folder")))

        # A read-only file keeps its contents.
        with self.subTest("read-only file"):
            target = os.path.join(self.folder, "readonly.png")
            with open(target, "wb") as f:
                f.write(b"keep")
            os.chmod(target, 0o444)
            immutable = False
            if os.geteuid() == 0:   # root writes through permission bits; the immutable flag stops it
                immutable = subprocess.run(["chattr", "+i", target], capture_output=True).returncode == 0
            try:
                if not immutable and os.access(target, os.W_OK):
                    self.skipTest("cannot make a file read-only here")
                result = self.bench.run_scr(["/shot", "readonly.png", "1", "32", "32"], cwd=self.folder,
                                            timeout=600)
                log = self.bench.read_log().splitlines()
                self.assert_failed_cleanly(Shot(result.returncode, log, None, None), "LOG_SCREENSHOT_OPEN_FILE")
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), b"keep")
            finally:
                if immutable:
                    subprocess.run(["chattr", "-i", target], capture_output=True)
                os.chmod(target, 0o644)

        # A full disk: the pixels cannot be written.
        if os.path.exists("/dev/full"):
            with self.subTest("full disk"):
                self.bench.clear_log()
                result = self.bench.run_scr(["/shot", self.bench.win_path("/dev/full"), "1", "32", "32"],
                                            timeout=600)
                log = self.bench.read_log().splitlines()
                self.assert_failed_cleanly(Shot(result.returncode, log, None, None), "LOG_SCREENSHOT_WRITE_PIXELS")

    def test_picture_too_large_for_the_device_fails_cleanly(self):
        shot = self.shot(["huge.png", "1", "100000", "100000"], cached=False)
        self.assertEqual(shot.returncode, 1, shot.log)
        self.assertTrue(any(what.startswith("device_->") for _, what in self.failed_calls(shot)), shot.log)
        self.assertNotIn(gfbench.log_line("LOG_RENDERER_READY"), "\n".join(shot.log))
        self.assertEqual(shot.log[-1:], [gfbench.log_line("LOG_SCREENSHOT_FAILED")])
        self.assertIsNone(shot.png_bytes)


if __name__ == "__main__":
    unittest.main()
