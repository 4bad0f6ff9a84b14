#!/usr/bin/env python3
"""measure_frames.py BENCHDIR [--runs N] [--frames N] [--size WxH]... LABEL=FRAME_TIMING_EXE...

Runs frame_timing.exe of one or more builds on a running Wine bench, interleaved (every build
once, then every build again, RUNS times), and prints the medians side by side: the GPU time of
every pass of the default frame, the bloom-off frame and the floor (one full-screen pass writing
the picture), the device calls a frame makes and how many of them set what was already bound, the
fragments and written samples per screen pixel of the glyph pass, and the bytes a frame moves
(bytes_per_frame.py). With two builds a last column gives the second against the first. Not a
test: it prints tables to compare.

  BENCHDIR   a running bench: `tests/wine/winebench.sh start BENCHDIR ...` gives Wine's own
             Direct3D 11 (wined3d over OpenGL), with `--dxvk DIR` DXVK over Vulkan
  LABEL=EXE  a name for the column and a build's build/windows/bin/frame_timing.exe
  --size     picture sizes, each measured in turn (default 1920x1080)
  --frames   measured frames per run (default 30; five more warm up)
  --runs     runs per build and size (default 3)
"""
import argparse
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bytes_per_frame  # noqa: E402

WINE_RUN = os.path.join(HERE, "..", "wine-run.sh")


def run(bench, exe, frames, width, height, attempts=3):
    """One run's output. A run that crashes is run again, at most `attempts` times in all: under
    DXVK on the bench the program now and then dies of a segmentation fault before its first line."""
    for attempt in range(attempts):
        out = subprocess.run([WINE_RUN, bench, exe, str(frames), str(width), str(height)],
                             capture_output=True, text=True, timeout=3600)
        if out.returncode == 0:
            return out.stdout
        print(f"# {exe} failed ({out.returncode}), attempt {attempt + 1} of {attempts}", flush=True)
    sys.exit(f"{exe} failed ({out.returncode}):\n{out.stderr[-2000:]}")


def rows_of(chains, width, height):
    """(row name, value) in the order the table shows them."""
    pixels = width * height
    rows = []
    for chain, title in (("default", "default"), ("bloom-off", "bloom off")):
        c = chains.get(chain)
        if not c:
            continue
        for p in c["passes"]:
            rows.append((f"{title}: {p['name']} ({p['format']} {p['width']}x{p['height']})", p["ms"], "ms"))
        rows.append((f"{title} frame", c["frame"]["ms"], "ms"))
    floor = chains["floor"]["frame"]["ms"]
    rows.append(("floor (one full-screen pass)", floor, "ms"))
    rows.append(("default frame / floor", chains["default"]["frame"]["ms"] / floor, "x"))
    for chain, title in (("default", "default"), ("bloom-off", "bloom off")):
        c = chains[chain]
        rows.append((f"{title}: device calls per frame", c["frame"]["calls"], ""))
        rows.append((f"{title}: of them repeats of a binding", c["frame"]["repeats"], ""))
        glyphs = [p for p in c["passes"] if p["name"] == "glyph pass"]
        if glyphs:
            rows.append((f"{title}: glyph fragments per pixel", glyphs[0]["fragments"] / pixels, ""))
            rows.append((f"{title}: glyph samples written per pixel", glyphs[0]["written"] / pixels, ""))
        rows.append((f"{title}: bytes per frame (MB)", bytes_per_frame.frame_bytes(c) / 1e6, ""))
    rows.append(("floor: bytes per frame (MB)", bytes_per_frame.frame_bytes(chains["floor"]) / 1e6, ""))
    return rows


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("bench")
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--frames", type=int, default=30)
    parser.add_argument("--size", action="append")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    sizes = [tuple(map(int, s.split("x"))) for s in (args.size or ["1920x1080"])]
    env_file = os.path.join(args.bench, "env")
    d3d = "dxvk" if "GLIMMERFALL_BENCH_D3D=dxvk" in open(env_file).read() else "wined3d"
    print(f"# bench: {d3d}; machine: {os.popen('uptime').read().strip()}")
    for width, height in sizes:
        values = {label: {} for label, _ in builds}
        order = {}
        for _ in range(args.runs):
            for label, exe in builds:
                chains = bytes_per_frame.parse(run(args.bench, exe, args.frames, width, height))
                for k, (name, value, unit) in enumerate(rows_of(chains, width, height)):
                    values[label].setdefault(name, []).append(value)
                    order.setdefault(name, (len(order), unit))
        names = sorted(order, key=lambda n: order[n][0])
        header = ["", *(label for label, _ in builds)] + (["ratio"] if len(builds) == 2 else [])
        print(f"\n{width}x{height}, {d3d}, medians of {args.runs} runs of {args.frames} frames")
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for name in names:
            unit = order[name][1]
            cells, medians = [], []
            for label, _ in builds:
                got = values[label].get(name)
                median = statistics.median(got) if got else None
                medians.append(median)
                cells.append("-" if median is None else f"{median:.3f}" if unit == "ms" else f"{median:.2f}")
            if len(builds) == 2:
                a, b = medians
                cells.append(f"{b / a:.2f}" if a and b is not None else "-")
            print(f"| {name}{' (' + unit + ')' if unit == 'ms' else ''} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
