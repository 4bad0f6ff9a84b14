"""End-to-end tests of the diagnostic log as `Glimmerfall.scr` writes it under Wine: a temporary
folder named outside the ANSI code page (a user's name in Cyrillic or Japanese), the line that
names the arguments the command line did not use, and a log name planted as a hard link to
someone else's file (Wine reports a symbolic link as its target, so only the hard link can be
planted here; tests/windows/log/log_append_test.cpp covers reparse points through a seam).

The program gets its TEMP and TMP from `cmd /c set ...`: Wine takes a Windows program's TEMP from
its own prefix, not from the Linux environment, so the variables are set on the Windows side."""

import os
import time
import unittest

import gfbench

# Cyrillic and Japanese, as a user's folder under C:\\Users may be named.
FOLDER_NAME = "\u0413\u043b\u0438\u043c\u043c\u0435\u0440_\u30ed\u30b0"


class LogTest(gfbench.BenchTestCase):

    folder_prefix = "glimmerfall-log."

    def run_with_temp(self, temp, args):
        """Runs Glimmerfall.scr with TEMP and TMP pointing at the Linux folder `temp`."""
        win_temp = self.bench.win_path(temp)
        command = ["/c", "set", f"TEMP={win_temp}&&", "set", f"TMP={win_temp}&&",
                   self.bench.win_path(self.bench.scr), *args]
        # Wine reads its arguments in the Linux locale's character set: UTF-8 whatever runs ctest.
        return self.bench.run_exe("cmd", command, timeout=300, extra_env={"LC_ALL": "C.UTF-8"})

    def wait_for_text(self, path, text, timeout=120):
        deadline = time.monotonic() + timeout
        content = b""
        while time.monotonic() < deadline:
            if os.path.isfile(path):
                with open(path, "rb") as log:
                    content = log.read()
                if text.encode("utf-8") in content:
                    break
            time.sleep(0.2)
        return content

    def test_temporary_folder_of_any_name_gets_the_log_in_utf8(self):
        temp = os.path.join(self.folder, FOLDER_NAME)
        os.makedirs(temp)
        # The picture goes into the same folder: its path is wide all the way too.
        shot = os.path.join(temp, "shot.png")
        # The last word is not the program's: the log names it, in UTF-8, and the shot runs.
        self.run_with_temp(temp, ["/shot", self.bench.win_path(shot), "1", "64", "36",
                                  "\u03a9\u30ed"])

        saved = gfbench.log_line("LOG_SCREENSHOT_SAVED")
        content = self.wait_for_text(os.path.join(temp, gfbench.LOG_NAME), saved)
        text = content.decode("utf-8")   # strict: every byte is UTF-8
        lines = text.splitlines()
        self.assertIn(saved, lines, text)
        self.assertIn(gfbench.log_line("LOG_COMMAND_LINE_IGNORED", '"\u03a9\u30ed"', "/shot"), lines, text)
        self.assertEqual(gfbench.read_png(shot).width, 64)
        self.assertEqual(self.bench.read_log(), "", "nothing in the prefix's own Temp folder")

    def test_log_that_is_a_hard_link_is_not_written_and_the_run_goes_on(self):
        temp = os.path.join(self.folder, "linked")
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.makedirs(temp)
        os.makedirs(elsewhere)
        notes = os.path.join(elsewhere, "notes.txt")
        # Past the log's limit too: nothing may move it either.
        text = b"someone's notes\r\n" + b"x" * (1024 * 1024)
        with open(notes, "wb") as f:
            f.write(text)
        os.link(notes, os.path.join(temp, gfbench.LOG_NAME))
        shot = os.path.join(temp, "shot.png")

        result = self.run_with_temp(temp, ["/shot", self.bench.win_path(shot), "1", "64", "36"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(gfbench.read_png(shot).width, 64)
        with open(notes, "rb") as f:
            self.assertEqual(f.read(), text, "the program wrote into someone else's file")
        self.assertEqual(sorted(os.listdir(temp)), [gfbench.LOG_NAME, "shot.png"])


if __name__ == "__main__":
    unittest.main()
