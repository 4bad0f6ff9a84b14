#!/bin/bash
# monitor_pictures.sh BENCHDIR SAVER_WINDOWS_TEST_EXE OUTDIR
#
# The README's pictures of a two-monitor desktop in each "Monitors" mode. The bench's own
# two-screen display overlaps its screens, so the saver's windows are laid side by side on the
# bench's one 1920x1080 screen through the shell's monitor seam (saver_windows_test's
# DISABLED_TwoMonitorPicture: a 1024x576 main monitor, a 640x480 one to its right and lower).
# Each monitor's area is cut from the screen and set on a dark desk with a gap between them, as
# two real monitors would show it. Writes OUTDIR/monitors-<0|1|2>.png.
set -euo pipefail
BENCHDIR=$1
TEST_EXE=$2
OUTDIR=$3
HERE=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091
. "$BENCHDIR/env"
mkdir -p "$OUTDIR"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for choice in 0 1 2; do
    out="$work/run-$choice.txt"
    GLIMMERFALL_PICTURE_MONITORS=$choice GLIMMERFALL_PICTURE_HOLD=8 \
        "$HERE/wine-run.sh" "$BENCHDIR" "$TEST_EXE" --gtest_also_run_disabled_tests \
        --gtest_filter='*DISABLED_TwoMonitorPicture' > "$out" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        grep -q "PICTURE READY" "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 1
    done
    sleep 2
    import -window root "$work/screen.png"
    wait "$pid"
    # Main monitor (0,0)-(1024,576), second (1024,96)-(1664,576), 24 px apart on the desk.
    convert -size 1712x624 xc:'#2b2f33' \
        \( "$work/screen.png" -crop 1024x576+0+0 +repage \) -geometry +12+24 -composite \
        \( "$work/screen.png" -crop 640x480+1024+96 +repage \) -geometry +1060+120 -composite \
        -resize 50% "$OUTDIR/monitors-$choice.png"
done
