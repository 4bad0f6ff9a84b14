"""End-to-end test of where Glimmerfall.scr takes its system libraries from.

Direct3D 11, DXGI, Direct2D, DirectWrite and the HLSL compiler are not known DLLs: with Windows'
search order a file of the same name next to the program or in the current directory would be
loaded into it. Wine prefers its own built-in copies, so the test imitates Windows with
WINEDLLOVERRIDES (native first for d3d11, dxgi, d2d1, dwrite; the compiler is native only on the
bench anyway). Stand-ins of those five libraries (tests/wine/planted_library.c) sit next to a copy
of the program and in its current directory; each leaves "<name>.dll.loaded" beside itself when
anything loads it, and refuses to load. The program must not touch them and must draw exactly the
picture it draws without them. And when a system library cannot be loaded at all, the program takes
its logged fallback and ends normally; every run has a bound, so a hang fails within a minute.

Wine 8 gap: its own d2d1 delay-loads dwrite, and Wine resolves delay loads with the search path
the process started with, ignoring SetDefaultDllDirectories (Windows honours it). A dwrite.dll next
to the program would be taken there by Wine's d2d1, not by the program, so that one stand-in is
planted only in the current directory, which Wine searches after System32."""

import glob
import os
import re
import shutil
import unittest

import gfbench

PLANTED = ("d3d11.dll", "dxgi.dll", "d2d1.dll", "dwrite.dll", "d3dcompiler_47.dll")
BESIDE_PROGRAM = tuple(name for name in PLANTED if name != "dwrite.dll")   # see the Wine gap above
SHOT_ARGS = ("30", "320", "180")
# A shot of SHOT_ARGS takes a few seconds; one still running after this has hung.
SHOT_TIMEOUT = 60


class DllSearchTest(gfbench.BenchTestCase):

    folder_prefix = "glimmerfall-dll."

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        overrides = cls.bench.env.get("WINEDLLOVERRIDES", "")
        cls.windows_order = {"WINEDLLOVERRIDES": ";".join(
            part for part in (overrides, "d3d11,dxgi,d2d1,dwrite=n,b") if part)}
        cls.app = os.path.join(cls.folder, "app")
        cls.cwd = os.path.join(cls.folder, "cwd")
        for folder, names in ((cls.app, BESIDE_PROGRAM), (cls.cwd, PLANTED)):
            os.makedirs(folder)
            for name in names:
                shutil.copy(cls.bench.build_path("planted", name), folder)
        shutil.copy(cls.bench.scr, cls.app)
        shutil.copy(cls.bench.build_path("wine-bench", "load_by_name.exe"), cls.app)

    def setUp(self):
        super().setUp()
        for marker in self.markers():
            os.remove(marker)

    def markers(self):
        return sorted(glob.glob(os.path.join(self.app, "*.loaded")) +
                      glob.glob(os.path.join(self.cwd, "*.loaded")))

    def test_an_ordinary_program_beside_the_plants_loads_them(self):
        # The equipment is live: with these overrides the program's folder comes first.
        result = self.bench.run_exe(os.path.join(self.app, "load_by_name.exe"), BESIDE_PROGRAM,
                                    cwd=self.cwd, extra_env=self.windows_order)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in BESIDE_PROGRAM:
            self.assertIn(f"{name} failed", result.stdout)
        self.assertEqual(self.markers(),
                         sorted(os.path.join(self.app, f"{name}.loaded") for name in BESIDE_PROGRAM))

    def show_frame_rate(self):
        # The frame-rate overlay asks for Direct2D and DirectWrite only while the rate is shown.
        self.bench.reg_set("showFPS", "REG_DWORD", 1)

    def test_screenshot_beside_planted_libraries_loads_none_and_draws_the_same_picture(self):
        self.show_frame_rate()
        reference = os.path.join(self.folder, "reference.png")
        result = self.bench.run_scr(["/shot", reference, *SHOT_ARGS], cwd=self.folder, timeout=SHOT_TIMEOUT)
        self.assertEqual(result.returncode, 0, self.bench.read_log())
        self.bench.clear_log()

        planted = os.path.join(self.cwd, "planted.png")
        result = self.bench.run_exe(os.path.join(self.app, "Glimmerfall.scr"),
                                    ["/shot", "planted.png", *SHOT_ARGS], cwd=self.cwd, timeout=SHOT_TIMEOUT,
                                    extra_env=self.windows_order)
        log = self.bench.read_log().splitlines()
        self.assertEqual(self.markers(), [], "a planted library was loaded")
        self.assertEqual(result.returncode, 0, log)
        self.assertEqual(log, [
            gfbench.log_line("LOG_ATLAS_FONT", "MS Gothic"),
            gfbench.log_line("LOG_ATLAS_BUILT", 1152, 360, 66, 16, 5),
            gfbench.log_line("LOG_RENDERER_READY", 320, 180, 66, 16, 5, 1, 1),
            gfbench.log_line("LOG_RENDERER_SEED", 0),
            gfbench.log_line("LOG_SCREENSHOT_SAVED"),
        ])
        with open(reference, "rb") as expected, open(planted, "rb") as actual:
            self.assertEqual(actual.read(), expected.read())

    def test_screenshot_without_a_system_library_falls_back_and_ends(self):
        # Direct2D cannot be loaded (disabled, as a missing System32 copy would be): the failed
        # search is logged once, the atlas and (at the first frame) the overlay take their
        # fallbacks, and the rain is drawn untextured.
        self.show_frame_rate()
        missing = {"WINEDLLOVERRIDES": ";".join(
            part for part in (self.bench.env.get("WINEDLLOVERRIDES", ""), "d2d1=") if part)}
        shot = os.path.join(self.folder, "no-d2d1.png")
        result = self.bench.run_scr(["/shot", shot, *SHOT_ARGS], cwd=self.folder, timeout=SHOT_TIMEOUT,
                                    extra_env=missing)
        log = self.bench.read_log().splitlines()
        self.assertEqual(result.returncode, 0, log)
        expected = [
            re.escape(gfbench.log_line("LOG_SYSTEM_CANNOT_LOAD", "d2d1.dll", 126)),
            re.escape(gfbench.log_line("LOG_ERROR_HRESULT", 0x8007007E, gfbench.log_line("LOG_ATLAS_D2D_FACTORY_FAILED"))),
            re.escape(gfbench.log_line("LOG_ATLAS_BUILD_FAILED")),
            re.escape(gfbench.log_line("LOG_RENDERER_READY", 320, 180, 1, 16, 1, 0, 1)),
            re.escape(gfbench.log_line("LOG_RENDERER_SEED", 0)),
            re.escape(gfbench.log_line("LOG_ERROR_HRESULT", 0x8007007E, "system32::D2D1CreateFactory(")) + ".*\\)",
            re.escape(gfbench.log_line("LOG_RENDERER_NO_OVERLAY")),
            re.escape(gfbench.log_line("LOG_SCREENSHOT_SAVED")),
        ]
        self.assertEqual(len(log), len(expected), log)
        for line, pattern in zip(log, expected):
            self.assertRegex(line, f"^{pattern}$")
        image = gfbench.read_png(shot)
        lit = sum(1 for pixel in image.pixels() if max(pixel[:3]) > 20)
        self.assertGreater(lit, 0, "no rain in the picture")   # after 30 frames the first glyphs are in


if __name__ == "__main__":
    unittest.main()
