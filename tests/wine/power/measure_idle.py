#!/usr/bin/env python3
"""measure_idle.py BENCHDIR SCR [SHELL_TEST_EXE] [SECONDS]

What Glimmerfall costs while nothing can be seen, under Wine: the process's CPU time per SECONDS
(default 10) of wall time for the development window "/w" visible, minimised with its caption's
minimise button, and restored; then "/w" visible at each frame-rate setting (the registry value
frameRate, put back to the default afterwards), its frames a second (from the log's
"frames: N in S s") and CPU time, side by side, for the default picture in "/w" at 1280x800 and
for the lightest one (density 0, no bloom) in the "/p" preview at 320x200 (host_window.exe, next
to SCR in the cross build; wined3d only, as Wine gives a child window no Vulkan surface); and, when SHELL_TEST_EXE (display_power_test.exe of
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


FRAME_RATES = ((0, "about 60 a second"), (1, "the display's rate"), (2, "30 a second"))


# wined3d's command-stream thread polls without sleeping while a query is outstanding, whether or not
# the program waits; the program's own CPU time leaves it out (DXVK has no such thread).
POLLING_THREADS = ("wined3d_cs",)


def own_cpu_seconds(pid):
    """CPU seconds so far of the process's threads, leaving out POLLING_THREADS."""
    total = 0.0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                if comm.read().strip() in POLLING_THREADS:
                    continue
            with open(f"/proc/{pid}/task/{tid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except FileNotFoundError:   # the thread has ended
            continue
        total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total


def frames_per_second(log):
    """Frames a second from the log's last frames line (N frames in S s), or None."""
    found = gfbench.log_line_fields("LOG_FRAMES", log)
    if not found or float(found[-1][1]) <= 0:
        return None
    return int(found[-1][0]) / float(found[-1][1])


def run_window(bench, host_exe, size):
    """Starts the rain: "/w" at its own size, or with `size` (width, height) the "/p" preview in a
    host window of that client size (Wine does not pass an outside resize of "/w" on to the
    program). Returns (the rain's process, a function that ends it the way a user would)."""
    if not size:
        process = bench.start_scr(["/w"])
        window = bench.wait_for_window(DEV_TITLE, timeout=90)[0]
        return process, lambda: bench.xdotool("key", "--window", window, "Escape")
    host = subprocess.Popen(["wine", host_exe, str(size[0]), str(size[1])], env=bench.env, text=True,
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    hwnd = re.search(r"hwnd=(\d+)", host.stdout.readline()).group(1)
    process = bench.start_scr(["/p", hwnd])

    def close():   # the preview ends with its host, as when the display settings close
        host.stdin.write("close\n")
        host.stdin.flush()
        host.wait(30)
    return process, close


def measure_frame_rates(bench, measure, host_exe, size=None, lightest=False):
    """The rain at each frameRate ("/w", or the "/p" preview at `size`), with the default picture or,
    with `lightest`, the cheapest one (density 0, no bloom): (setting, text, frames a second, CPU
    seconds per 10 s, log)."""
    rows = []
    try:
        if lightest:
            bench.reg_set("density", "REG_BINARY", 0.0)
            bench.reg_set("bloom", "REG_DWORD", 0)
        for value, text in FRAME_RATES:
            bench.reg_set("frameRate", "REG_DWORD", value)
            bench.clear_log()
            process, close = run_window(bench, host_exe, size)
            try:
                time.sleep(5)   # past the start
                cpu = measure(process.pid)
                close()
                process.wait(30)
            finally:
                gfbench.Bench.stop(process)
            log = bench.read_log()
            rows.append((value, text, frames_per_second(log), cpu, log))
    finally:
        bench.reg_set("frameRate", "REG_DWORD", 0)
        bench.reg_set("density", "REG_BINARY", 0.42)
        bench.reg_set("bloom", "REG_DWORD", 1)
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

    def measure_with_own(pid):
        """(process, own threads) CPU seconds per 10 s, over the same stretch of time."""
        before, own_before, started = cpu_seconds(pid), own_cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        scale = 10.0 / (time.monotonic() - started)
        return (cpu_seconds(pid) - before) * scale, (own_cpu_seconds(pid) - own_before) * scale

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

    # Software rendering draws the default picture at 1280x800 at about 17 frames a second; the
    # lightest picture in a small preview is fast enough to show the caps.
    host_exe = os.path.join(os.path.dirname(os.path.abspath(sys.argv[2])), "host_window.exe")
    rates = {"default": measure_frame_rates(bench, measure_with_own, host_exe),
             "lightest": measure_frame_rates(bench, measure_with_own, host_exe, (320, 200), lightest=True)}

    print(f"machine: {os.popen('uptime').read().strip()}")
    print(f"CPU seconds per 10 s of wall time, /w 1280x800:")
    print(f"  visible    {visible:6.2f}")
    print(f"  minimised  {minimised:6.2f}   ({minimised / visible:.1%} of visible)")
    print(f"  restored   {restored:6.2f}")

    print("By frame-rate setting: frames a second (from the log's frames line, over the run), CPU seconds")
    print("per 10 s of wall time of the process and of its own threads (all but wined3d's command-stream")
    print("thread). default: /w 1280x800, default settings; lightest: the /p preview at 320x200,")
    print("density 0, no bloom.")
    sizes = list(rates)
    print(f"  {'frameRate':<26}" + "".join(f" {size + ' fps':>14} {'CPU':>6} {'own':>6}" for size in sizes))
    for row, (value, text) in enumerate(FRAME_RATES):
        cells = ""
        for size in sizes:
            fps, (cpu, own) = rates[size][row][2], rates[size][row][3]
            cells += (f" {fps:14.1f}" if fps is not None else f" {'?':>14}") + f" {cpu:6.2f} {own:6.2f}"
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
