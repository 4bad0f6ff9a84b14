"""End-to-end test of the organisation's policies as `Glimmerfall.scr` reads them under Wine: the
machine's policy (HKLM) over the user's policy (HKCU) over the user's own values, a double set as
Group Policy writes it (a REG_DWORD percentage), a policy value of the wrong type logged with its
key, the log's one line per policy naming what it sets, the picture drawn with the policy's
colour, and the user's own values left as they were."""

import unittest

import gfbench

POLICY_KEY = r"Software\Policies\Orrindale\Glimmerfall"
MACHINE_POLICY = "HKLM\\" + POLICY_KEY
USER_POLICY = "HKCU\\" + POLICY_KEY
USER_KEY = gfbench.SETTINGS_KEY


class PolicyTest(gfbench.BenchTestCase):

    folder_prefix = "glimmerfall-policy."

    def remove_policies(self):
        for root in ("HKLM", "HKCU"):
            self.bench.wine("reg", "delete", root + r"\Software\Policies\Orrindale", "/f", check=False)

    def setUp(self):
        super().setUp()
        self.remove_policies()
        self.addCleanup(self.remove_policies)

    def test_policies_win_are_logged_once_and_leave_the_users_values(self):
        # The user's own choice: amber, slow.
        self.bench.reg_set("palette", "REG_DWORD", 1)
        self.bench.reg_set("speed", "REG_BINARY", 0.1)
        # The machine's policy: blue, full speed as a percentage. The user's policy: no fog, red
        # (which the machine's policy outranks) and a density of the wrong type.
        self.bench.reg_set("palette", "REG_DWORD", 2, key=MACHINE_POLICY)
        self.bench.reg_set("speed", "REG_DWORD", 100, key=MACHINE_POLICY)
        self.bench.reg_set("fog", "REG_DWORD", 0, key=USER_POLICY)
        self.bench.reg_set("palette", "REG_DWORD", 3, key=USER_POLICY)
        self.bench.reg_set("density", "REG_SZ", "many", key=USER_POLICY)
        users_own = self.bench.reg_query_settings()

        png = f"{self.folder}/policy.png"
        result = self.bench.run_scr(["/shot", self.bench.win_path(png), "60", "320", "180"], timeout=600)
        log = self.bench.read_log()
        self.assertEqual(result.returncode, 0, log)

        lines = log.splitlines()
        # In the table's order, each policy once.
        machine = gfbench.log_line("LOG_POLICY_SET_BY_MACHINE", "speed, palette")
        user = gfbench.log_line("LOG_POLICY_SET_BY_USER", "fog")
        self.assertEqual(lines.count(machine), 1, log)
        self.assertEqual(lines.count(user), 1, log)
        self.assertEqual(len(gfbench.log_line_fields("LOG_POLICY_SET_BY_MACHINE", log)), 1, log)
        self.assertEqual(len(gfbench.log_line_fields("LOG_POLICY_SET_BY_USER", log)), 1, log)
        wrong = gfbench.log_line("LOG_SETTINGS_NUMBER_WRONG_TYPE", "density", USER_POLICY, "REG_SZ",
                                 2 * len("many\0"), gfbench.LOG_LINES["LOG_SETTINGS_EXPECT_DOUBLE_OR_PERCENT"])
        self.assertIn(wrong, lines, log)

        # The rain is the machine's blue, not the user's amber nor the user's policy's red.
        image = gfbench.read_png(png)
        lit = [pixel for pixel in image.pixels() if max(pixel[:3]) > 20]
        self.assertGreater(len(lit), 320 * 180 * 0.005, "no rain in the picture")
        blue = sum(1 for r, g, b, _ in lit if b >= r and b >= g)
        self.assertGreater(blue, 0.9 * len(lit), f"{blue} of {len(lit)} lit pixels are blue")

        # The user's own values are as they were, and the policy keys were only read.
        self.assertEqual(self.bench.reg_query_settings(), users_own)
        self.assertEqual(set(self.bench.reg_query(MACHINE_POLICY)), {"palette", "speed"})


if __name__ == "__main__":
    unittest.main()
