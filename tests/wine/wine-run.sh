#!/bin/bash
# wine-run.sh BENCHDIR PROGRAM [ARGS...]
#
# Runs a Windows program under Wine on the test bench that `winebench.sh start BENCHDIR` set up
# (its display, its prefix, the test HLSL compiler), and exits with the program's exit code.
# CTest uses it as the emulator of the cross build's test executables.
set -uo pipefail

if [ $# -lt 2 ]; then
    printf 'usage: %s BENCHDIR PROGRAM [ARGS...]\n' "$(basename "$0")" >&2
    exit 2
fi
BENCHDIR=$1
shift

if [ ! -f "$BENCHDIR/env" ]; then
    printf '%s: the Wine test bench is not running (no %s/env).\n' "$(basename "$0")" "$BENCHDIR" >&2
    printf '  Run the tests with ctest (its winebench fixture starts the bench), or start it with\n' >&2
    printf '  %s/winebench.sh start %s\n' "$(cd "$(dirname "$0")" && pwd)" "$BENCHDIR" >&2
    exit 1
fi
# shellcheck disable=SC1091
. "$BENCHDIR/env"
if [ -z "${GLIMMERFALL_WINE_TEMP:-}" ]; then
    printf '%s: the Wine test bench in %s did not finish starting; see the winebench.start output\n' \
        "$(basename "$0")" "$BENCHDIR" >&2
    exit 1
fi
exec wine "$@"
