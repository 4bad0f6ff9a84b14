#!/bin/bash
# make_screen_pictures.sh - renders the README's pictures of screens of other shapes, of the two
# ends of the glyph size, of a custom glyph set and of the clock with a message: docs/aspect-21x9.png,
# aspect-32x9.png, aspect-9x16.png, glyph-size-small.png, glyph-size-large.png, custom-glyphs.png
# and clock.png (the time the picture was made).
#
#   docs/make_screen_pictures.sh [BUILD] [NAME...]
#       BUILD: the build folder, default ./build
#       NAME:  only these pictures (e.g. custom-glyphs), default all
#
# Each picture is one headless /shot of the built Glimmerfall.scr on a private Wine bench (its own
# Xvfb and throwaway prefix): default settings but for the values a picture sets in that prefix's
# registry, and 900 frames (15 s of rain), as ./dev.sh screenshot renders. Needs a finished build
# (./dev.sh test or cmake --build) and the packages dev.sh installs. Takes about two minutes a
# picture.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=$(cd "${1:-$REPO/build}" && pwd)
shift $(( $# > 0 ? 1 : 0 ))
ONLY=("$@")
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

# The values a picture may set; every other shot finds them unset.
PICTURE_VALUES=(glyphSize encoding customGlyphs clock message)

wanted() {
    [ ${#ONLY[@]} -eq 0 ] && return 0
    local name
    for name in "${ONLY[@]}"; do [ "$name" = "$1" ] && return 0; done
    return 1
}

# shot NAME WIDTH HEIGHT [VALUE:TYPE:DATA ...]
shot() {
    local name=$1 width=$2 height=$3
    shift 3
    wanted "$name" || return 0
    local value
    for value in "${PICTURE_VALUES[@]}"; do
        in_bench wine reg delete "$KEY" /v "$value" /f > /dev/null 2>&1 || true
    done
    local setting
    for setting in "$@"; do
        IFS=: read -r value type data <<< "$setting"
        # Wine reads the command line as UTF-8 only in a UTF-8 locale: the custom glyphs need it.
        in_bench env LC_ALL=C.UTF-8 wine reg add "$KEY" /v "$value" /t "$type" /d "$data" /f > /dev/null
    done
    local png=$WORK/$name.png
    "$WINE_DIR/wine-run.sh" "$BENCH" "$SCR" /shot "$(in_bench winepath -w "$png")" "$FRAMES" "$width" "$height"
    convert "$png" -strip "$REPO/docs/$name.png"
    echo "make_screen_pictures: docs/$name.png"
}

GREEK='ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρσςτυφχψω'

shot aspect-21x9 1260 540
shot aspect-32x9 1920 540
shot aspect-9x16 304 540
shot glyph-size-small 960 540 glyphSize:REG_BINARY:0000000000000000   # 0.0
shot glyph-size-large 960 540 glyphSize:REG_BINARY:000000000000f03f   # 1.0
shot custom-glyphs 960 540 encoding:REG_DWORD:6 "customGlyphs:REG_SZ:$GREEK"
shot clock 960 540 clock:REG_DWORD:2 "message:REG_SZ:Gone fishing, back at nine"
