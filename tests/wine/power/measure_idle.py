#!/usr/bin/env python3
"""measure_idle.py BENCHDIR SCR [SHELL_TEST_EXE] [SECONDS]

What Glimmerfall costs while nothing can be seen, under Wine: the process's CPU time per SECONDS
(default 10) of wall time for the development window "/w" visible, minimised with its caption's
minimise button, and restored; then "/w" visible at each frame-rate setting (the registry value
frameRate, put back to the default afterwards), its frames a second (from the log's
"frames: N in S s") and CPU time, side by side; and, when SHELL_TEST_EXE (saver_windows_test.exe of
the cross build) is given, the in-process count of frames drawn while the display is reported off
(its display-off case prints it). Not a test: it prints numbers to compare.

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


FRAME_RATES = ((0, "up to 60 a second"), (1, "the display's rate"), (2, "30 a second"))


def frames_per_second(log):
    """Frames a second from the log's last "frames: N in S s" line, or None."""
    found = re.findall(r"frames: (\d+) in (\d+\.\d) s", log)
    if not found or float(found[-1][1]) <= 0:
        return None
    return int(found[-1][0]) / float(found[-1][1])


def measure_frame_rates(bench, measure, size=None):
    """/w visible at each frameRate, at its own size or resized to `size` (width, height) as soon as
    it appears: (setting, text, frames a second, CPU seconds per 10 s, log)."""
    rows = []
    try:
        for value, text in FRAME_RATES:
            bench.reg_set("frameRate", "REG_DWORD", value)
            bench.clear_log()
            process = bench.start_scr(["/w"])
            try:
                window = bench.wait_for_window(DEV_TITLE, timeout=90)[0]
                if size:
                    bench.xdotool("windowsize", window, str(size[0]), str(size[1]))
                time.sleep(5)   # past the start
                cpu = measure(process.pid)
                bench.xdotool("key", "Escape")
                process.wait(30)
            finally:
                gfbench.Bench.stop(process)
            log = bench.read_log()
            rows.append((value, text, frames_per_second(log), cpu, log))
    finally:
        bench.reg_set("frameRate", "REG_DWORD", 0)
    return rows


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

    # At 1280x800 software rendering may not reach 30 frames a second; at 320x200 the rates show.
    rates = {"1280x800": measure_frame_rates(bench, measure),
             "320x200": measure_frame_rates(bench, measure, (320, 200))}

    print(f"machine: {os.popen('uptime').read().strip()}")
    print(f"CPU seconds per 10 s of wall time, /w 1280x800:")
    print(f"  visible    {visible:6.2f}")
    print(f"  minimised  {minimised:6.2f}   ({minimised / visible:.1%} of visible)")
    print(f"  restored   {restored:6.2f}")

    print("/w visible, by frame-rate setting (frames a second from the log's frames line, over the run;")
    print("CPU seconds of the process per 10 s of wall time):")
    sizes = list(rates)
    print(f"  {'frameRate':<26}" + "".join(f" {size + ' fps':>13} {size + ' CPU':>13}" for size in sizes))
    for row, (value, text) in enumerate(FRAME_RATES):
        cells = ""
        for size in sizes:
            fps, cpu = rates[size][row][2], rates[size][row][3]
            cells += (f" {fps:13.1f}" if fps is not None else f" {'?':>13}") + f" {cpu:13.2f}"
        print(f"  {f'{value} ({text})':<26}{cells}")
    for line in sorted({line for size in sizes for *_, log in rates[size] for line in log.splitlines()
                        if line.startswith(("frame timer:", "pacing:", "power:"))}):
        print(f"  log: {line}")

    if shell_test:
        result = subprocess.run(["wine", shell_test, "--gtest_filter=ShellTest.NothingIsDrawnWhileTheDisplayIsOff"],
                                env=bench.env, capture_output=True, text=True, errors="replace", timeout=300)
        found = re.search(r"frames drawn while the display was off: (\d+)", result.stdout)
        print(f"frames drawn while the display is reported off: {found.group(1) if found else '?'}"
              f" (test {'passed' if result.returncode == 0 else 'FAILED'})")


if __name__ == "__main__":
    main()
