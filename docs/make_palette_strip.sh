#!/bin/bash
# make_palette_strip.sh - renders the six colour palettes and lays them side by side into
# docs/palettes.png for the README.
#
#   docs/make_palette_strip.sh [BUILD]      (BUILD: the build folder, default ./build)
#
# Each palette is one headless /shot of the built Glimmerfall.scr on a private Wine bench (its own
# Xvfb and throwaway prefix), with the palette set in that prefix's registry and a fast rain so the
# picture is full; the centre of each shot is cropped, labelled and joined with ImageMagick.
# Needs a finished build (./dev.sh test or cmake --build) and the packages dev.sh installs.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$REPO/build}" && pwd)
SCR=$BUILD/windows/bin/Glimmerfall.scr
WINE_DIR=$REPO/tests/wine
BENCH=$BUILD/palette-bench
OUT=$REPO/docs/palettes.png
KEY='HKCU\Software\Orrindale\Glimmerfall'

NAMES=(Green Amber Blue Red White Custom)
CUSTOM_COLOUR=0x00B040FF   # a violet for the Custom example

[ -f "$SCR" ] || { echo "make_palette_strip: $SCR was not built" >&2; exit 1; }
WORK=$(mktemp -d)
"$WINE_DIR/winebench.sh" start "$BENCH" \
    --hlsl "$BUILD/windows/wine-hlsl/d3dcompiler_47.dll" \
    --keeper "$BUILD/windows/wine-bench/bench_keeper.exe"
trap '"$WINE_DIR/winebench.sh" stop "$BENCH" || true; rm -rf "$WORK"' EXIT

in_bench() { (. "$BENCH/env" && "$@"); }
in_bench wine reg add "$KEY" /v speed /t REG_BINARY /d 000000000000f03f /f > /dev/null  # 1.0
in_bench wine reg add "$KEY" /v customColor /t REG_DWORD /d $((CUSTOM_COLOUR)) /f > /dev/null

tiles=()
for palette in "${!NAMES[@]}"; do
    in_bench wine reg add "$KEY" /v palette /t REG_DWORD /d "$palette" /f > /dev/null
    png=$WORK/shot$palette.png
    "$WINE_DIR/wine-run.sh" "$BENCH" "$SCR" /shot "$(in_bench winepath -w "$png")" 100 240 180
    tile=$WORK/tile$palette.png
    convert "$png" -gravity center -crop 120x160+0+0 +repage \
        -gravity south -background black -splice 0x22 -fill white -font Liberation-Sans \
        -pointsize 15 -annotate +0+3 "${NAMES[$palette]}" "$tile"
    tiles+=("$tile")
done
convert "${tiles[@]}" -bordercolor black -border 2 +append -strip "$OUT"
echo "make_palette_strip: $OUT"
