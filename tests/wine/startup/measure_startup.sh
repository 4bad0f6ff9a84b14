#!/bin/bash
# measure_startup.sh BENCHDIR SCR [RUNS]
#
# How long the screenshot run takes to its first frame under Wine, against a bare Direct3D 11
# program (bare_d3d11.cpp: create a device, clear one target, read it back) on the same bench.
# Not a test: it prints numbers to compare.
#
#   BENCHDIR  a running Wine bench (winebench.sh start BENCHDIR ...), whose env file is read
#   SCR       the Glimmerfall.scr to time
#   RUNS      runs of each program (default 5); the first run of each warms the caches and is
#             left out of the medians
#
# Every run is timed twice: the wall clock around `wine ...`, and Wine's own timestamps
# (WINEDEBUG=+timestamp,+loaddll,+debugstr) from the executable's load to the debugger-output
# line that marks the first frame (the renderer ready and its frame for the screenshot run, the
# bare program's own line for the yardstick). The screenshot run renders 1 frame at 320x180.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 BENCHDIR SCR [RUNS]" >&2; exit 2; }
BENCHDIR=$1
SCR=$2
RUNS=${3:-5}
HERE=$(cd "$(dirname "$0")" && pwd)

# shellcheck disable=SC1091
. "$BENCHDIR/env"
export WINEDEBUG=-all

WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-startup.XXXXXX")
trap 'rm -rf -- "$WORK"' EXIT

x86_64-w64-mingw32-g++ -O2 -Wall -Wextra -municode -mwindows -static \
    -o "$WORK/bare_d3d11.exe" "$HERE/bare_d3d11.cpp" -ld3d11 -luuid

# run_once NAME MARKER COMMAND... : prints "wall_seconds first_frame_seconds" for one run.
run_once() {
    local marker=$1 start end trace
    shift
    trace=$WORK/trace.txt
    start=$(date +%s.%N)
    (cd "$WORK" && WINEDEBUG=-all,+timestamp,+loaddll,+debugstr "$@" > /dev/null 2> "$trace") || true
    end=$(date +%s.%N)
    python3 - "$trace" "$marker" "$start" "$end" <<'EOF'
import re, sys
trace, marker, start, end = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
loaded = frame = None
for line in open(trace, errors="replace"):
    m = re.match(r"^(\d+\.\d+):", line)
    if not m:
        continue
    t = float(m.group(1))
    if loaded is None and "loaddll" in line and ("Glimmerfall.scr" in line or "bare_d3d11.exe" in line):
        loaded = t
    if frame is None and marker in line:
        frame = t
first = (frame - loaded) if loaded is not None and frame is not None else float("nan")
print(f"{end - start:.3f} {first:.3f}")
EOF
}

# The screenshot run marks its first frame with the line after it; with one frame that line is
# the saved screenshot's (LOG_SCREENSHOT_SAVED), which also includes the read-back and the PNG (a few
# milliseconds at 320x180).
SAVED=$(cd "$HERE/../../e2e" && python3 -c 'import gfbench; print(gfbench.log_line("LOG_SCREENSHOT_SAVED"))')
declare -a BARE SHOT
for i in $(seq "$RUNS"); do
    BARE+=("$(run_once 'bare: first frame read back' wine "$WORK/bare_d3d11.exe")")
    SHOT+=("$(run_once "$SAVED" wine "$SCR" /shot shot.png 1 320 180)")
done

python3 - "$(uptime)" "${BARE[@]}" -- "${SHOT[@]}" <<'EOF'
import statistics, sys
args = sys.argv[2:]
cut = args.index("--")
def parse(rows):
    return [tuple(map(float, r.split())) for r in rows]
bare, shot = parse(args[:cut]), parse(args[cut + 1:])
def med(rows, k):
    values = [r[k] for r in rows[1:]] or [r[k] for r in rows]
    return statistics.median(values)
print(f"machine: {sys.argv[1].strip()}")
print(f"runs: {len(bare)} each (first left out of the medians)")
for name, rows in (("bare D3D11 program", bare), ("screenshot run (1 frame 320x180)", shot)):
    print(f"{name:34s} wall {' '.join(f'{r[0]:.2f}' for r in rows)}   median {med(rows, 0):.2f} s")
    print(f"{'':34s} load->first frame {' '.join(f'{r[1]:.2f}' for r in rows)}   median {med(rows, 1):.2f} s")
print(f"ratio screenshot/bare: wall {med(shot, 0) / med(bare, 0):.2f}x, "
      f"load->first frame {med(shot, 1) / med(bare, 1):.2f}x")
EOF
