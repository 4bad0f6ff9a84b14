#!/bin/bash
# dev.sh: one command for each thing a developer does with Glimmerfall on Debian 12.
#
#   ./dev.sh screenshot [frames [width height]]
#                         build, then render the rain with the default settings, headless under
#                         Wine, into out/glimmerfall.png: 900 frames of 1/60 s (15 s of rain, as
#                         a user sees it after a few seconds) at the program's 1280x720 unless told
#   ./dev.sh test         build everything and run every test: native, and the Windows ones
#                         under Wine (ctest --output-on-failure -j2); exits with ctest's status
#   ./dev.sh cadence      build, then run the frame loop against a modelled display for a minute
#                         per panel and setting (timer up to 1 ms late, clocks 50 ppm apart) and
#                         print the cadence table; exits 1 when a row has a late frame
#   ./dev.sh bench        build, then run the benchmarks (extra arguments go to each one, e.g.
#                         --benchmark_filter=Step)
#   ./dev.sh release      build the Windows program alone, reproducibly, and pack it into
#                         out/release/: Glimmerfall-<version>-win64.zip, -setup.exe, SHA256SUMS
#                         and winget/ (its InstallerUrl from GLIMMERFALL_RELEASE_URL); signed when GLIMMERFALL_SIGN_PFX and GLIMMERFALL_SIGN_PASSWORD_FILE are
#                         set (GLIMMERFALL_SIGN_TIMESTAMP_URL adds a time stamp; packaging/codesign.py)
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
SCREENSHOT_FRAMES=900   # 15 s of rain: /shot's own 150 frames show it only beginning to fall

# Compilers, test frameworks, the Windows cross compiler, Wine with an X server and its tools,
# the fonts the glyph sets need, the tools that build the test bench's HLSL compiler, clang with
# its sanitizers and libFuzzer, Vulkan in software (lavapipe) for the DXVK bench, the
# installer compiler, git (the release's time is its commit's), and the code-signing tool with
# openssl (the signing test makes its own certificate).
PACKAGES=(
    cmake g++ make libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
    mesa-vulkan-drivers
    mingw-w64 wine wine64 xvfb xauth xdotool imagemagick x11-utils
    fonts-ipafont-gothic fonts-vlgothic fonts-liberation
    glslang-tools bison flex xz-utils patch python3
    nsis git osslsigncode openssl
)

note() { printf 'dev.sh: %s\n' "$*"; }
die() { printf 'dev.sh: ERROR: %s\n' "$*" >&2; exit 1; }

usage() {
    # The header's command list: from line 2 up to the blank comment line before "Each command".
    sed -n '2,/^# Each command/p' "${BASH_SOURCE[0]}" | sed '$d' | sed '$d' | sed 's/^# \{0,1\}//' >&2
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

    [ $# -gt 0 ] || set -- "$SCREENSHOT_FRAMES"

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

cmd_cadence() {
    install_missing_packages
    build
    local table=$BUILD/windows/bin/cadence_table.exe
    [ -f "$table" ] || die "$table was not built"
    "$REPO/tests/wine/winebench.sh" start "$DEV_BENCH" \
        --hlsl "$BUILD/windows/wine-hlsl/d3dcompiler_47.dll" \
        --keeper "$BUILD/windows/wine-bench/bench_keeper.exe"
    trap '"$REPO/tests/wine/winebench.sh" stop "$DEV_BENCH" || true' EXIT
    "$REPO/tests/wine/wine-run.sh" "$DEV_BENCH" "$table"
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

# The release: a cross build of its own (no tests, no test equipment) in $BUILD/windows-release,
# packed by packaging/make_release.py. Two runs of one commit give the same bytes anywhere:
# SOURCE_DATE_EPOCH is the commit's time, and cmake/Reproducible.cmake keeps paths and time
# stamps out of the program.
cmd_release() {
    install_missing_packages
    local tree=$BUILD/windows-release out=$REPO/out/release
    if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
        SOURCE_DATE_EPOCH=$(git -C "$REPO" log -1 --format=%ct 2> /dev/null) \
            || die "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)"
    fi
    export SOURCE_DATE_EPOCH
    if [ -n "$(git -C "$REPO" status --porcelain --untracked-files=no 2> /dev/null)" ]; then
        note "warning: the working tree has uncommitted changes; this release is not the commit's"
    fi
    # The signing files by absolute path (the packaging runs in the build tree), checked before
    # the build: a release is signed whole or not at all.
    local variable
    for variable in GLIMMERFALL_SIGN_PFX GLIMMERFALL_SIGN_PASSWORD_FILE; do
        if [ -n "${!variable:-}" ]; then
            export "$variable=$(realpath -m -- "${!variable}")"
        fi
    done
    python3 "$REPO/packaging/codesign.py" check || die "fix the signing variables, or unset them all"
    python3 "$REPO/packaging/winget_manifest.py" --check || die "fix GLIMMERFALL_RELEASE_URL, or unset it"
    cmake -S "$REPO" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw64.cmake" -DGLIMMERFALL_WINDOWS_TESTS=OFF
    rm -rf -- "$tree/release"
    cmake --build "$tree" -j "$JOBS" --target glimmerfall_release
    rm -rf -- "$out"
    mkdir -p "$out"
    cp -R -- "$tree"/release/* "$out/"
    note "release in $out (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH):"
    (cd "$out" && ls -l -- * && cat SHA256SUMS)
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
    cadence) [ $# -eq 0 ] || usage; cmd_cadence ;;
    bench) cmd_bench "$@" ;;
    release) [ $# -eq 0 ] || usage; cmd_release ;;
    fuzz) [ $# -le 2 ] || usage; cmd_fuzz "$@" ;;
    *) usage ;;
esac
