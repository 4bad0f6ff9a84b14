#!/usr/bin/env python3
"""measure_idle.py BENCHDIR SCR [SHELL_TEST_EXE] [SECONDS]

What Glimmerfall costs while nothing can be seen, under Wine: the process's CPU time per SECONDS
(default 10) of wall time for the development window "/w" visible, minimised with its caption's
minimise button, and restored; and, when SHELL_TEST_EXE (saver_windows_test.exe of the cross
build) is given, the in-process count of frames drawn while the display is reported off (its
display-off case prints it). Not a test: it prints numbers to compare.

  BENCHDIR  a running Wine bench (tests/wine/winebench.sh start BENCHDIR ...)
  SCR       the Glimmerfall.scr to measure
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import gfbench  # noqa: E402
from test_saver import (CAPTION_BUTTON_Y, DEV_TITLE, MINIMIZE_BUTTON_FROM_RIGHT,  # noqa: E402
                        cpu_seconds)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench = gfbench.Bench(bench_dir=sys.argv[1], scr=sys.argv[2])
    shell_test = sys.argv[3] if len(sys.argv) > 3 else None
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0

    def geometry(window):
        out = bench.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def caption_button(window):
        x, y, width, _ = geometry(window)
        bench.xdotool("mousemove", x + width - MINIMIZE_BUTTON_FROM_RIGHT, y + CAPTION_BUTTON_Y, "click", "1")

    def measure(pid):
        before, started = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        return (cpu_seconds(pid) - before) * 10.0 / (time.monotonic() - started)

    process = bench.start_scr(["/w"])
    try:
        window = bench.wait_for_window(DEV_TITLE, timeout=90)[0]
        time.sleep(5)   # past the start: atlas, shaders, first frames
        width = geometry(window)[2]
        visible = measure(process.pid)
        caption_button(window)
        deadline = time.monotonic() + 10
        while geometry(window)[2] >= width and time.monotonic() < deadline:
            time.sleep(0.2)
        time.sleep(1)
        minimised = measure(process.pid)
        caption_button(window)   # the restore button sits where the minimise button was
        time.sleep(1)
        restored = measure(process.pid)
        bench.xdotool("key", "Escape")
        process.wait(30)
    finally:
        gfbench.Bench.stop(process)

    print(f"machine: {os.popen('uptime').read().strip()}")
    print(f"CPU seconds per 10 s of wall time, /w 1280x800:")
    print(f"  visible    {visible:6.2f}")
    print(f"  minimised  {minimised:6.2f}   ({minimised / visible:.1%} of visible)")
    print(f"  restored   {restored:6.2f}")

    if shell_test:
        result = subprocess.run(["wine", shell_test, "--gtest_filter=ShellTest.NothingIsDrawnWhileTheDisplayIsOff"],
                                env=bench.env, capture_output=True, text=True, errors="replace", timeout=300)
        found = re.search(r"frames drawn while the display was off: (\d+)", result.stdout)
        print(f"frames drawn while the display is reported off: {found.group(1) if found else '?'}"
              f" (test {'passed' if result.returncode == 0 else 'FAILED'})")


if __name__ == "__main__":
    main()
