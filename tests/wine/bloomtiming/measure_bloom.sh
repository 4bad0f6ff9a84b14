#!/bin/bash
# measure_bloom.sh BENCHDIR BLOOM_TIMING_EXE [FRAMES [WIDTH HEIGHT]]
#
# Runs bloom_timing.exe (the GPU time of every post pass from Direct3D 11 timestamp queries:
# bloom off, the former half-size bloom and the current one, over the same rain) on a running
# Wine bench, by default 100 frames at 1920x1080. Not a test: it prints the program's table.
#
#   BENCHDIR          a running Wine bench: `winebench.sh start BENCHDIR ...` gives Wine's own
#                     Direct3D 11 (wined3d over OpenGL), with `--dxvk DIR` DXVK over Vulkan
#   BLOOM_TIMING_EXE  build/windows/bin/bloom_timing.exe
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 BENCHDIR BLOOM_TIMING_EXE [FRAMES [WIDTH HEIGHT]]" >&2; exit 2; }
BENCHDIR=$1
EXE=$(cd -- "$(dirname -- "$2")" && pwd)/$(basename -- "$2")
shift 2

# shellcheck disable=SC1091
. "$BENCHDIR/env"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-bloom.XXXXXX")
trap 'rm -rf -- "$WORK"' EXIT

echo "Direct3D 11 of the bench: ${GLIMMERFALL_BENCH_D3D:-wined3d}; machine: $(uptime)"
cd "$WORK"
wine "$EXE" "$@"
