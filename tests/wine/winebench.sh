#!/bin/bash
# winebench.sh: starts and stops the Wine test bench that the Windows tests run on.
#
#   winebench.sh start BENCHDIR [--hlsl D3DCOMPILER_DLL] [--keeper BENCH_KEEPER_EXE] [--dxvk DXVK_DIR]
#   winebench.sh stop BENCHDIR [--force]
#   winebench.sh dual-start BENCHDIR
#   winebench.sh dual-stop BENCHDIR
#
# A bench is an X server of our own (Xvfb, 1920x1080x24, on a free display number) and a
# throwaway WINEPREFIX in a temporary folder, with a persistent wineserver. `start` records
# everything in BENCHDIR/env, a shell file of `export NAME='value'` lines that wine-run.sh and
# tests/e2e/gfbench.py read. Logs of Xvfb, wineserver and wineboot stay in BENCHDIR.
#
# The prefix is prepared for the program:
#   * no Mono/Gecko prompts (mscoree, mshtml disabled);
#   * X11 Driver "Managed" = N: no window manager runs under Xvfb;
#   * font replacements for the families the program asks for, mapped to fonts Debian installs;
#   * D3DCOMPILER_DLL (our test build of the HLSL compiler, see hlsl/) in system32, loaded in place
#     of Wine's own too-old compiler through WINEDLLOVERRIDES=d3dcompiler_47=n;
#   * BENCH_KEEPER_EXE (bench_keeper.c) runs for the bench's whole life and keeps the Wine desktop
#     open, so no test program ever starts explorer.exe with its own output attached.
#   * a crash ends the program at once (winedbg.exe disabled), instead of a debugger holding it
#     until the test's timeout;
#   * --dxvk DXVK_DIR: a second Direct3D 11. The d3d11, dxgi and d3d10core DLLs of DXVK
#     (dxvk/fetch.sh puts them in DXVK_DIR) go into the prefix's system32 and are loaded instead of
#     Wine's own (d3d10core too: Wine's Direct2D creates its device through it), drawing with Vulkan
#     (Mesa's lavapipe without a GPU). "UseXRandR" = N, because with XRandR Wine reports Xvfb's
#     refresh rate as 0 Hz and DXVK's swap chain divides by it. Without --dxvk the bench uses
#     Wine's wined3d over OpenGL.
#     GLIMMERFALL_BENCH_D3D in BENCHDIR/env says which: "wined3d" or "dxvk".
#
# The process that ran `start` owns the bench (for CTest: the ctest process). While the owner is
# alive, another `start` or `stop` on the same BENCHDIR refuses, so two runs never tear down each
# other's bench; once the owner is gone, the next `start` clears the leftovers.
#
# `dual-start` adds a second X server with two screens (1280x800 and 1024x768, Xinerama) for
# multi-monitor tests, in BENCHDIR/dual.env. Wine caches the monitor layout of the display its
# wineserver started on, so both dual-start and dual-stop restart the wineserver; while the dual
# display is up, "UseXRandR" = N makes Wine read the screens from Xinerama.
set -euo pipefail

readonly SCREEN=1920x1080x24
readonly DUAL_SCREENS=(-screen 0 1280x800x24 -screen 1 1024x768x24 +xinerama)
readonly DLL_OVERRIDES='mscoree,mshtml=;d3dcompiler_47=n;winedbg.exe=d'
readonly DXVK_OVERRIDES='d3d11,dxgi,d3d10core=n'
readonly DXVK_LIBRARIES=(d3d11 dxgi d3d10core)

SELF=$(basename "$0")
die() { printf '%s: ERROR: %s\n' "$SELF" "$*" >&2; exit 1; }
note() { printf '%s: %s\n' "$SELF" "$*"; }
usage() {
    printf 'usage: %s start BENCHDIR [--hlsl DLL] [--keeper EXE] [--dxvk DIR] | stop BENCHDIR [--force] | dual-start BENCHDIR | dual-stop BENCHDIR\n' "$SELF" >&2
    exit 2
}

# ---- processes --------------------------------------------------------------------------------

# "PID:START" names a process unambiguously (the start time in clock ticks tells a reused PID apart).
process_id() {
    local pid=$1 stat
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    # Field 22 is the start time; the command name (field 2) may contain spaces, so cut after ')'.
    printf '%s:%s\n' "$pid" "$(printf '%s' "${stat##*) }" | awk '{ print $20 }')"
}

process_alive() {   # process_alive PID:START
    local id=$1
    [ -n "$id" ] && [ "$(process_id "${id%%:*}" 2>/dev/null)" = "$id" ]
}

# Kills an X server we started, by its recorded PID:START (never by name), and waits for it.
kill_xvfb() {
    local id=$1 pid i
    process_alive "$id" || return 0
    pid=${id%%:*}
    kill "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        process_alive "$id" || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
}

# Starts Xvfb, detached from our session and our output (so CTest does not wait for it), on a free
# display number that Xvfb picks itself. Sets XVFB_DISPLAY and XVFB_ID. LOG gets its messages.
start_xvfb() {
    local log=$1 dfile pid i
    shift
    dfile=$(mktemp "${TMPDIR:-/tmp}/glimmerfall-display.XXXXXX")
    # Not a process-group leader here, so setsid execs Xvfb in place: $! is Xvfb's own PID.
    setsid Xvfb -displayfd 3 "$@" +extension GLX -nolisten tcp -noreset \
        3> "$dfile" < /dev/null > "$log" 2>&1 &
    pid=$!
    for i in $(seq 150); do
        [ -s "$dfile" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    XVFB_DISPLAY=$(tr -dc '0-9' < "$dfile")
    rm -f -- "$dfile"
    if [ -z "$XVFB_DISPLAY" ]; then
        kill "$pid" 2>/dev/null || true
        tail -n 20 "$log" >&2 || true
        die "Xvfb did not start (log: $log)"
    fi
    grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null || die "process $pid is not the Xvfb we started"
    XVFB_ID=$(process_id "$pid")
}

# ---- the bench's state files ------------------------------------------------------------------

# Reads BENCHDIR/env (or another state file) into BENCH_* variables without touching ours.
read_state() {
    local file=$1
    BENCH_OWNER= BENCH_XVFB= BENCH_ROOT= BENCH_PREFIX= BENCH_DISPLAY= BENCH_KEEPER= BENCH_D3D=
    [ -f "$file" ] || return 1
    eval "$(
        # shellcheck disable=SC1090
        . "$file"
        printf 'BENCH_OWNER=%q BENCH_XVFB=%q BENCH_ROOT=%q BENCH_PREFIX=%q BENCH_DISPLAY=%q BENCH_KEEPER=%q BENCH_D3D=%q\n' \
            "${GLIMMERFALL_BENCH_OWNER:-}" "${GLIMMERFALL_XVFB:-}" "${GLIMMERFALL_BENCH_ROOT:-}" \
            "${WINEPREFIX:-}" "${DISPLAY:-}" "${GLIMMERFALL_BENCH_KEEPER:-}" "${GLIMMERFALL_BENCH_D3D:-}"
    )"
}

write_var() { printf 'export %s=%q\n' "$1" "$2"; }

# Runs wine tools against the bench in BENCHDIR/env with the given display.
bench_wine() {   # bench_wine DISPLAY COMMAND...
    local display=$1
    shift
    DISPLAY=$display WINEPREFIX=$BENCH_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES=$(bench_overrides) "$@"
}

bench_overrides() {
    if [ "${BENCH_D3D:-}" = dxvk ]; then
        printf '%s;%s\n' "$DLL_OVERRIDES" "$DXVK_OVERRIDES"
    else
        printf '%s\n' "$DLL_OVERRIDES"
    fi
}

# A persistent wineserver, detached from our output: wine processes that live as long as the
# server (services, explorer) then never hold a test's output open.
start_wineserver() {   # start_wineserver DISPLAY LOG
    bench_wine "$1" wineserver -p < /dev/null >> "$2" 2>&1 || die "wineserver -p failed (log: $2)"
}

stop_wineserver() {
    [ -n "$BENCH_PREFIX" ] && [ -d "$BENCH_PREFIX" ] || return 0
    WINEPREFIX=$BENCH_PREFIX timeout 30 wineserver -k > /dev/null 2>&1 || true
    WINEPREFIX=$BENCH_PREFIX timeout 30 wineserver -w > /dev/null 2>&1 || true
}

# Starts the desktop keeper (if the bench has one) on DISPLAY, detached like the wineserver, and
# waits until its desktop's explorer.exe has finished starting.
start_keeper() {   # start_keeper DISPLAY LOG
    [ -n "$BENCH_KEEPER" ] || return 0
    [ -f "$BENCH_KEEPER" ] || die "the desktop keeper $BENCH_KEEPER does not exist"
    bench_wine "$1" setsid -f wine "$BENCH_KEEPER" < /dev/null >> "$2" 2>&1
    # A user32 program returns only when the desktop is up: after that, no test waits for it.
    bench_wine "$1" timeout 120 wine rundll32.exe user32.dll,GetDesktopWindow < /dev/null >> "$2" 2>&1 || true
}

# Refuses to touch a bench whose owner is another live process.
check_owner() {   # check_owner ACTION
    if process_alive "$BENCH_OWNER" && [ "${BENCH_OWNER%%:*}" != "$PPID" ] && [ -z "${FORCE:-}" ]; then
        die "cannot $1 the bench in $BENCHDIR: it belongs to the running process ${BENCH_OWNER%%:*} ($(tr '\0' ' ' < "/proc/${BENCH_OWNER%%:*}/cmdline" | cut -c1-80)). Wait for it to finish, or use another build folder"
    fi
}

# Stops and removes the bench described by BENCHDIR/env (if any), dual display included.
teardown() {
    if read_state "$BENCHDIR/dual.env"; then
        kill_xvfb "$BENCH_XVFB"
    fi
    rm -f -- "$BENCHDIR/dual.env"
    read_state "$BENCHDIR/env" || return 0
    stop_wineserver
    kill_xvfb "$BENCH_XVFB"
    case $BENCH_ROOT in
        */glimmerfall-bench.*) rm -rf -- "$BENCH_ROOT" ;;
    esac
    rm -f -- "$BENCHDIR/env"
}

# ---- commands ---------------------------------------------------------------------------------

cmd_start() {
    local dll= keeper= dxvk= root prefix user_temp regfile owner d3d=wined3d name
    while [ $# -gt 0 ]; do
        case $1 in
            --hlsl) [ $# -ge 2 ] || usage; dll=$2; shift 2 ;;
            --dxvk) [ $# -ge 2 ] || usage; dxvk=$2; d3d=dxvk; shift 2 ;;
            --keeper) [ $# -ge 2 ] || usage; keeper=$2; shift 2 ;;
            *) usage ;;
        esac
    done
    for tool in Xvfb wine wineserver setsid; do
        command -v "$tool" > /dev/null 2>&1 || die "$tool is not installed (./dev.sh installs what the tests need)"
    done
    if [ -n "$dll" ] && [ ! -f "$dll" ]; then
        die "the test HLSL compiler $dll does not exist (it is built with the Windows build)"
    fi
    if [ -n "$keeper" ]; then
        [ -f "$keeper" ] || die "the desktop keeper $keeper does not exist (it is built with the Windows build)"
        keeper=$(cd -- "$(dirname -- "$keeper")" && pwd)/$(basename -- "$keeper")
    fi
    if [ -n "$dxvk" ]; then
        for name in "${DXVK_LIBRARIES[@]}"; do
            [ -f "$dxvk/$name.dll" ] || die "DXVK's $dxvk/$name.dll does not exist (tests/wine/dxvk/fetch.sh $dxvk fetches it)"
        done
        compgen -G '/usr/share/vulkan/icd.d/*.json' > /dev/null \
            || die "no Vulkan driver: DXVK needs one (mesa-vulkan-drivers gives lavapipe)"
    fi
    mkdir -p -- "$BENCHDIR"
    BENCHDIR=$(cd -- "$BENCHDIR" && pwd)

    if read_state "$BENCHDIR/env"; then
        check_owner "start over"
        note "clearing the bench left by an earlier run (prefix $BENCH_PREFIX)"
        teardown
    fi

    owner=$(process_id "$PPID") || die "cannot identify the calling process $PPID"
    root=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-bench.XXXXXX")
    prefix=$root/prefix
    start_xvfb "$BENCHDIR/xvfb.log" -screen 0 "$SCREEN"
    # Recorded at once, so a failure from here on leaves a state that `stop` can clear.
    {
        write_var DISPLAY ":$XVFB_DISPLAY"
        write_var WINEPREFIX "$prefix"
        write_var GLIMMERFALL_XVFB "$XVFB_ID"
        write_var GLIMMERFALL_BENCH_ROOT "$root"
        write_var GLIMMERFALL_BENCH_OWNER "$owner"
        write_var GLIMMERFALL_BENCH_KEEPER "$keeper"
        write_var GLIMMERFALL_BENCH_D3D "$d3d"
    } > "$BENCHDIR/env"
    read_state "$BENCHDIR/env"
    trap 'rc=$?; if [ $rc -ne 0 ]; then FORCE=1 teardown; fi' EXIT

    note "Xvfb on :$XVFB_DISPLAY (pid ${XVFB_ID%%:*}); creating WINEPREFIX $prefix"
    : > "$BENCHDIR/wine.log"
    mkdir -p -- "$prefix"
    start_wineserver ":$XVFB_DISPLAY" "$BENCHDIR/wine.log"
    if ! bench_wine ":$XVFB_DISPLAY" timeout 300 wineboot -i < /dev/null >> "$BENCHDIR/wine.log" 2>&1; then
        tail -n 20 "$BENCHDIR/wine.log" >&2
        die "wineboot failed (log: $BENCHDIR/wine.log)"
    fi

    regfile=$root/bench.reg
    cat > "$regfile" <<'EOF'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS Gothic"="IPAGothic"
"Yu Gothic"="IPAGothic"
"Meiryo"="VL Gothic"
"Consolas"="Liberation Mono"
"Segoe UI"="Liberation Sans"
EOF
    if [ "$d3d" = dxvk ]; then
        printf '\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"UseXRandR"="N"\n' >> "$regfile"
    fi
    if ! bench_wine ":$XVFB_DISPLAY" timeout 120 wine reg import "Z:${regfile//\//\\}" \
            < /dev/null >> "$BENCHDIR/wine.log" 2>&1; then
        tail -n 20 "$BENCHDIR/wine.log" >&2
        die "importing the bench's registry settings failed"
    fi

    if [ -n "$dll" ]; then
        cp -- "$dll" "$prefix/drive_c/windows/system32/d3dcompiler_47.dll"
    fi
    if [ -n "$dxvk" ]; then
        for name in "${DXVK_LIBRARIES[@]}"; do
            cp -- "$dxvk/$name.dll" "$prefix/drive_c/windows/system32/$name.dll"
        done
    fi
    start_keeper ":$XVFB_DISPLAY" "$BENCHDIR/wine.log"

    # The user's temporary folder, C:\users\<user>\Temp (the user is whoever runs Wine).
    user_temp=
    for dir in "$prefix"/drive_c/users/*/Temp; do
        case $dir in */users/Public/*) continue ;; esac
        [ -d "$dir" ] && user_temp=$dir && break
    done
    [ -n "$user_temp" ] || die "no user Temp folder in $prefix/drive_c/users"

    {
        write_var WINEDLLOVERRIDES "$(bench_overrides)"
        if [ "$d3d" = dxvk ]; then
            # DXVK's messages on stderr only: no log files next to the programs.
            write_var DXVK_LOG_PATH none
            write_var DXVK_LOG_LEVEL warn
        fi
        write_var WINEDEBUG "-all"
        write_var WINEARCH "win64"
        write_var GLIMMERFALL_WINE_TEMP "$user_temp"
    } >> "$BENCHDIR/env"
    trap - EXIT
    note "bench ready ($d3d): DISPLAY=:$XVFB_DISPLAY WINEPREFIX=$prefix (state in $BENCHDIR/env)"
}

cmd_stop() {
    [ -d "$BENCHDIR" ] || { note "no bench in $BENCHDIR"; return 0; }
    BENCHDIR=$(cd -- "$BENCHDIR" && pwd)
    if ! read_state "$BENCHDIR/env"; then
        note "no bench in $BENCHDIR"
        return 0
    fi
    check_owner stop
    teardown
    note "bench stopped (display $BENCH_DISPLAY, prefix $BENCH_PREFIX removed)"
}

# Wine reads the monitor layout when the wineserver's desktop starts: set UseXRandR (N, or
# delete it) on the running server, which saves the registry as it stops, then start a fresh
# server and desktop on the given display.
switch_display() {   # switch_display DISPLAY USE_XRANDR(N|delete)
    local display=$1 xrandr=$2
    if [ "$xrandr" = N ]; then
        bench_wine "$BENCH_DISPLAY" wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f \
            < /dev/null >> "$BENCHDIR/wine.log" 2>&1 || die "cannot set UseXRandR"
    else
        bench_wine "$BENCH_DISPLAY" wine reg delete 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /f \
            < /dev/null >> "$BENCHDIR/wine.log" 2>&1 || true
    fi
    stop_wineserver
    start_wineserver "$display" "$BENCHDIR/wine.log"
    start_keeper "$display" "$BENCHDIR/wine.log"
}

cmd_dual_start() {
    BENCHDIR=$(cd -- "$BENCHDIR" 2>/dev/null && pwd) || die "no bench in $1"
    read_state "$BENCHDIR/env" || die "the bench is not running (no $BENCHDIR/env)"
    [ ! -f "$BENCHDIR/dual.env" ] || die "the dual display is already running ($BENCHDIR/dual.env)"
    start_xvfb "$BENCHDIR/xvfb-dual.log" "${DUAL_SCREENS[@]}"
    {
        write_var DISPLAY ":$XVFB_DISPLAY"
        write_var GLIMMERFALL_XVFB "$XVFB_ID"
    } > "$BENCHDIR/dual.env"
    switch_display ":$XVFB_DISPLAY" N
    note "dual display :$XVFB_DISPLAY (1280x800 + 1024x768, Xinerama); run programs with DISPLAY=:$XVFB_DISPLAY"
}

cmd_dual_stop() {
    BENCHDIR=$(cd -- "$BENCHDIR" 2>/dev/null && pwd) || return 0
    local dual_xvfb
    read_state "$BENCHDIR/dual.env" || { note "no dual display running"; return 0; }
    dual_xvfb=$BENCH_XVFB
    read_state "$BENCHDIR/env" || die "the bench is not running (no $BENCHDIR/env)"
    # A DXVK bench needs UseXRandR=N always (see above).
    if [ "$BENCH_D3D" = dxvk ]; then
        switch_display "$BENCH_DISPLAY" N
    else
        switch_display "$BENCH_DISPLAY" delete
    fi
    kill_xvfb "$dual_xvfb"
    rm -f -- "$BENCHDIR/dual.env"
    note "dual display stopped; programs use $BENCH_DISPLAY again"
}

# ---- main -------------------------------------------------------------------------------------
[ $# -ge 2 ] || usage
COMMAND=$1
BENCHDIR=$2
[ -n "$BENCHDIR" ] || usage
shift 2
case $COMMAND in
    start)
        cmd_start "$@" ;;
    stop)
        [ $# -eq 0 ] || [ "$*" = --force ] || usage
        [ $# -eq 0 ] || FORCE=1
        cmd_stop ;;
    dual-start)
        [ $# -eq 0 ] || usage
        cmd_dual_start "$BENCHDIR" ;;
    dual-stop)
        [ $# -eq 0 ] || usage
        cmd_dual_stop ;;
    *) usage ;;
esac
