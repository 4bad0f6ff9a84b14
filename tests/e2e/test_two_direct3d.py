"""The same screenshot runs on two independent Direct3D 11 implementations: Wine's wined3d (over
OpenGL) and DXVK (over Vulkan). Each must give the same file run to run, and the two pictures may
differ by at most 1/255 in any channel of any pixel. A fault that one implementation forgives (an
unset state, a read past a resource, a wrong format) shows up as a difference here.

Needs both benches at once: GLIMMERFALL_BENCH_DIR (wined3d) and GLIMMERFALL_DXVK_BENCH_DIR."""

import os
import shutil
import tempfile
import unittest

import gfbench

# What the settings change in the picture: glyph textures, bloom, fog, waves, wireframe, the
# frame-rate text, another glyph set, the camera tour. Speed 1 makes the rain fall in at once.
CASES = {
    "default": (),
    "fast": (("speed", "REG_BINARY", 1.0),),
    "fast-untextured-nobloom": (("speed", "REG_BINARY", 1.0), ("textured", "REG_DWORD", 0),
                                ("bloom", "REG_DWORD", 0)),
    "fast-wireframe-fps-katakana": (("speed", "REG_BINARY", 1.0), ("wireframe", "REG_DWORD", 1),
                                    ("showFPS", "REG_DWORD", 1), ("encoding", "REG_DWORD", 5)),
    "dense-panning-nofog-nowaves": (("speed", "REG_BINARY", 1.0), ("density", "REG_BINARY", 1.0),
                                    ("panning", "REG_DWORD", 1), ("fog", "REG_DWORD", 0),
                                    ("waves", "REG_DWORD", 0), ("bloomIntensity", "REG_BINARY", 1.0)),
}
SHOT_ARGS = ("40", "480", "270")
TOLERANCE = 1   # per channel, in 1/255


class TwoDirect3DTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.wined3d = gfbench.Bench()
        cls.dxvk = gfbench.Bench(bench_dir=os.environ.get("GLIMMERFALL_DXVK_BENCH_DIR"))
        assert cls.wined3d.d3d == "wined3d" and cls.dxvk.d3d == "dxvk", (cls.wined3d.d3d, cls.dxvk.d3d)
        cls.folder = tempfile.mkdtemp(prefix="glimmerfall-two-d3d.")
        artifacts = cls.wined3d.build_path("e2e-artifacts", "two-direct3d")
        os.makedirs(artifacts, exist_ok=True)
        cls.artifacts = artifacts

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def shot(self, bench, name, settings):
        bench.reg_delete_settings()
        for value_name, regtype, value in settings:
            bench.reg_set(value_name, regtype, value)
        bench.clear_log()
        path = os.path.join(self.folder, f"{name}-{bench.d3d}.png")
        if os.path.exists(path):
            os.remove(path)
        result = bench.run_scr(["/shot", os.path.basename(path), *SHOT_ARGS], cwd=self.folder, timeout=600)
        log = bench.read_log()
        bench.reg_delete_settings()
        self.assertEqual(result.returncode, 0, f"{bench.d3d}: {log}")
        self.assertTrue(os.path.isfile(path), f"{bench.d3d}: no picture; {log}")
        with open(path, "rb") as f:
            data = f.read()
        shutil.copy(path, os.path.join(self.artifacts, os.path.basename(path)))
        return data, gfbench.read_png(path)

    def test_both_are_deterministic_and_agree_within_one_step(self):
        for name, settings in CASES.items():
            with self.subTest(name):
                first = {}
                for bench in (self.wined3d, self.dxvk):
                    data, image = self.shot(bench, name, settings)
                    again, _ = self.shot(bench, name, settings)
                    self.assertEqual(again, data, f"{bench.d3d}: the same run gave another file")
                    first[bench.d3d] = image
                a, b = first["wined3d"], first["dxvk"]
                self.assertEqual((a.width, a.height), (b.width, b.height))
                worst, differing = 0, 0
                for x, y in zip(a.rgba, b.rgba):
                    d = abs(x - y)
                    if d:
                        differing += 1
                        worst = max(worst, d)
                self.assertLessEqual(
                    worst, TOLERANCE,
                    f"{name}: {differing} channel values differ, the worst by {worst}/255 "
                    f"(pictures in {self.artifacts})")


if __name__ == "__main__":
    unittest.main()
