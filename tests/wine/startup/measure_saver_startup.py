#!/usr/bin/env python3
"""measure_saver_startup.py BENCHDIR SCR [RUNS]

How long "/s" takes from the start of the process to every saver window's first Present, under
Wine, on the bench's one monitor (1920x1080) and on its two-monitor display (1280x800 and
1024x768). Not a test: it prints numbers to compare (run it with two builds for before/after).

Each run is timed by Wine's own timestamps (WINEDEBUG=+timestamp,+loaddll,+dxgi): from the load
of Glimmerfall.scr to the first Present of the last swap chain to present, one swap chain per
window. RUNS (default 3) runs per layout; the first one warms the caches and is left out of the
median.
"""
import os
import re
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
import gfbench  # noqa: E402

PRESENT = re.compile(rb"^(\d+\.\d+):.*trace:dxgi:\w*[Pp]resent\w*\s+iface ([0-9A-Fa-fx]+)", re.M)
LOADED = re.compile(rb"^(\d+\.\d+):.*loaddll.*\.scr\b", re.M)


def one_run(bench, windows, display, trace_path):
    """Seconds from the executable's load to the last window's first Present, or None."""
    with open(trace_path, "wb") as trace:
        process = bench.start_scr(["/s"], display=display, stderr=trace,
                                  extra_env={"WINEDEBUG": "-all,+timestamp,+loaddll,+dxgi"})
    try:
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            with open(trace_path, "rb") as trace:
                text = trace.read()
            firsts = {}
            for stamp, iface in PRESENT.findall(text):
                firsts.setdefault(iface, float(stamp))
            loaded = LOADED.search(text)
            if loaded and len(firsts) >= windows:
                return max(firsts.values()) - float(loaded.group(1))
            time.sleep(0.2)
        return None
    finally:
        gfbench.Bench.stop(process)
        time.sleep(2)   # the killed program's windows leave the display


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    bench = gfbench.Bench(bench_dir=sys.argv[1], scr=sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    results = {}
    with tempfile.TemporaryDirectory(prefix="gf-saver-start-") as work:
        trace_path = os.path.join(work, "trace.txt")
        results["one monitor"] = [one_run(bench, 1, None, trace_path) for _ in range(runs)]
        with bench.dual_display() as dual:
            results["two monitors"] = [one_run(bench, 2, dual, trace_path) for _ in range(runs)]
    print(f"machine: {os.popen('uptime').read().strip()}")
    print(f"{sys.argv[2]}")
    for name, values in results.items():
        good = [v for v in values[1:] if v is not None] or [v for v in values if v is not None]
        shown = " ".join("-" if v is None else f"{v:.2f}" for v in values)
        median = f"{statistics.median(good):.2f} s" if good else "-"
        print(f"  /s {name:13s} load -> every window's first Present: {shown}   median {median}")


if __name__ == "__main__":
    main()
