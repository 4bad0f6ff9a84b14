#!/bin/bash
# make_screen_pictures.sh - renders the README's pictures of screens of other shapes and of the
# two ends of the glyph size: docs/aspect-21x9.png, aspect-32x9.png, aspect-9x16.png,
# glyph-size-small.png and glyph-size-large.png.
#
#   docs/make_screen_pictures.sh [BUILD]      (BUILD: the build folder, default ./build)
#
# Each picture is one headless /shot of the built Glimmerfall.scr on a private Wine bench (its own
# Xvfb and throwaway prefix): default settings but for the glyph size, set in that prefix's
# registry, and 900 frames (15 s of rain), as ./dev.sh screenshot renders. Needs a finished build
# (./dev.sh test or cmake --build) and the packages dev.sh installs. Takes about ten minutes.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$REPO/build}" && pwd)
SCR=$BUILD/windows/bin/Glimmerfall.scr
WINE_DIR=$REPO/tests/wine
BENCH=$BUILD/pictures-bench
KEY='HKCU\Software\Orrindale\Glimmerfall'
FRAMES=900

[ -f "$SCR" ] || { echo "make_screen_pictures: $SCR was not built" >&2; exit 1; }
WORK=$(mktemp -d)
"$WINE_DIR/winebench.sh" start "$BENCH" \
    --hlsl "$BUILD/windows/wine-hlsl/d3dcompiler_47.dll" \
    --keeper "$BUILD/windows/wine-bench/bench_keeper.exe"
trap '"$WINE_DIR/winebench.sh" stop "$BENCH" || true; rm -rf "$WORK"' EXIT

in_bench() { (. "$BENCH/env" && "$@"); }

# shot NAME WIDTH HEIGHT [GLYPH_SIZE_AS_8_LITTLE_ENDIAN_BYTES]
shot() {
    local name=$1 width=$2 height=$3 size=${4:-}
    if [ -n "$size" ]; then
        in_bench wine reg add "$KEY" /v glyphSize /t REG_BINARY /d "$size" /f > /dev/null
    else
        in_bench wine reg delete "$KEY" /v glyphSize /f > /dev/null 2>&1 || true
    fi
    local png=$WORK/$name.png
    "$WINE_DIR/wine-run.sh" "$BENCH" "$SCR" /shot "$(in_bench winepath -w "$png")" "$FRAMES" "$width" "$height"
    convert "$png" -strip "$REPO/docs/$name.png"
    echo "make_screen_pictures: docs/$name.png"
}

shot aspect-21x9 1260 540
shot aspect-32x9 1920 540
shot aspect-9x16 304 540
shot glyph-size-small 960 540 0000000000000000   # 0.0
shot glyph-size-large 960 540 000000000000f03f   # 1.0
