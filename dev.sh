#!/bin/bash
# dev.sh: one command for each thing a developer does with Glimmerfall on Debian 12.
#
#   ./dev.sh screenshot [frames [width height]]
#                         build, then render the rain with the default settings, headless under
#                         Wine, into out/glimmerfall.png (the program's defaults: 150 frames,
#                         1280x720; e.g. 1200 960 540 lets the rain fill the picture)
#   ./dev.sh test         build everything and run every test: native, and the Windows ones
#                         under Wine (ctest --output-on-failure -j2); exits with ctest's status
#   ./dev.sh bench        build, then run the benchmarks (extra arguments go to each one, e.g.
#                         --benchmark_filter=Step)
#   ./dev.sh fuzz [seconds [runs]]
#                         build the sanitized tree, then run each fuzz target (tests/fuzz) in turn
#                         for that long (default 600 s) or that many inputs, on one core each,
#                         keeping what they discover in build/sanitize/fuzz/<target>/corpus
#
# Each command first installs the Debian packages that are missing (apt-get, as root or through
# sudo), then configures and builds into ./build (GLIMMERFALL_DEV_BUILD to use another folder).
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=${GLIMMERFALL_DEV_BUILD:-$REPO/build}
DEV_BENCH=$BUILD/dev-bench   # the screenshot's own bench, apart from the one ctest starts
JOBS=2

# Compilers, test frameworks, the Windows cross compiler, Wine with an X server and its tools,
# the fonts the glyph sets need, the tools that build the test bench's HLSL compiler, clang with
# its sanitizers and libFuzzer, and Vulkan in software (lavapipe) for the DXVK bench.
PACKAGES=(
    cmake g++ make libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
    mesa-vulkan-drivers
    mingw-w64 wine wine64 xvfb xauth xdotool imagemagick x11-utils
    fonts-ipafont-gothic fonts-vlgothic fonts-liberation
    glslang-tools bison flex xz-utils patch python3
)

note() { printf 'dev.sh: %s\n' "$*"; }
die() { printf 'dev.sh: ERROR: %s\n' "$*" >&2; exit 1; }

usage() {
    sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

as_root() {
    if [ "$(id -u)" = 0 ]; then
        "$@"
    elif command -v sudo > /dev/null 2>&1; then
        sudo "$@"
    else
        die "need root (or sudo) to run: $*"
    fi
}

install_missing_packages() {
    local missing=() package
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    note "installing: ${missing[*]}"
    as_root apt-get update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

build() {
    cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD" -j "$JOBS"
}

cmd_test() {
    install_missing_packages
    build
    local rc=0
    ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" || rc=$?
    exit $rc
}

cmd_screenshot() {
    install_missing_packages
    build
    local scr=$BUILD/windows/bin/Glimmerfall.scr
    local png=$REPO/out/glimmerfall.png
    local wine_dir=$REPO/tests/wine
    [ -f "$scr" ] || die "$scr was not built"
    mkdir -p "$REPO/out"
    rm -f "$png"

    "$wine_dir/winebench.sh" start "$DEV_BENCH" \
        --hlsl "$BUILD/windows/wine-hlsl/d3dcompiler_47.dll" \
        --keeper "$BUILD/windows/wine-bench/bench_keeper.exe"
    trap '"$REPO/tests/wine/winebench.sh" stop "$DEV_BENCH" || true' EXIT

    local win_png rc=0
    win_png=$(. "$DEV_BENCH/env" && winepath -w "$png")
    note "rendering the default rain: Glimmerfall.scr /shot $win_png $*"
    "$wine_dir/wine-run.sh" "$DEV_BENCH" "$scr" /shot "$win_png" "$@" || rc=$?
    if [ $rc -ne 0 ] || [ ! -s "$png" ]; then
        note "the screenshot run failed (exit $rc); its log:"
        (. "$DEV_BENCH/env" && cat "$GLIMMERFALL_WINE_TEMP/Glimmerfall.log" 2> /dev/null) >&2 || true
        exit $(( rc == 0 ? 1 : rc ))
    fi
    note "screenshot: $png"
}

cmd_bench() {
    install_missing_packages
    build
    local ran=0 benchmark
    for benchmark in "$BUILD"/bench/*_bench; do
        [ -x "$benchmark" ] || continue
        note "running $(basename "$benchmark")"
        "$benchmark" "$@"
        ran=1
    done
    [ $ran = 1 ] || die "no benchmarks in $BUILD/bench"
}

cmd_fuzz() {
    local seconds=${1:-600} runs=${2:--1} rc=0 source name
    install_missing_packages
    build
    local san=$BUILD/sanitize
    [ -d "$san/tests/fuzz" ] || die "no fuzz targets in $san (is clang installed?)"
    for source in "$REPO"/tests/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" .cpp)
        note "fuzzing $name for ${seconds}s"
        "$REPO/tests/fuzz/run_fuzz.sh" "$san/tests/fuzz/$name" "$REPO/tests/fuzz/corpus/$name" \
            "$san/fuzz/$name" "$seconds" "$runs" || rc=1
    done
    exit $rc
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
    screenshot) [ $# -le 3 ] || usage; cmd_screenshot "$@" ;;
    test) [ $# -eq 0 ] || usage; cmd_test ;;
    bench) cmd_bench "$@" ;;
    fuzz) [ $# -le 2 ] || usage; cmd_fuzz "$@" ;;
    *) usage ;;
esac
