#!/bin/bash
# fetch.sh OUTDIR [CACHEDIR]
#
# Puts a second Direct3D 11 for the Wine test bench into OUTDIR: DXVK (Direct3D 11 over Vulkan),
# from Debian trixie's dxvk-wine64 package, whose SHA-256 is pinned below. The package is fetched
# with `apt-get download` through a private apt configuration (nothing is installed into the system
# and the system's apt sources are not touched), unpacked with dpkg-deb, and its three libraries
# are copied as OUTDIR/d3d11.dll, dxgi.dll and d3d10core.dll (plain PE32+ DLLs; Debian names them
# *.dll.so). winebench.sh --dxvk OUTDIR puts them into a prefix's system32.
#
# CACHEDIR (default ${XDG_CACHE_HOME:-~/.cache}/glimmerfall-dxvk) keeps the .deb, so only the first
# run needs the network. Vulkan itself comes from Debian 12's mesa-vulkan-drivers (lavapipe), which
# dev.sh installs.
#
# Environment: DXVK_APT_URI=<uri>  Debian archive (default: the one this machine's apt sources use)
set -euo pipefail

readonly PACKAGE=dxvk-wine64
readonly SUITE=trixie
readonly DEB=dxvk-wine64_2.6+ds-1_amd64.deb
readonly DEB_SHA256=815dc6d20536f60a60e3e8d8696ce06560f52e4afe073ad11bd612090231b630
readonly LIBRARIES=(d3d11 dxgi d3d10core)

note() { printf 'fetch.sh: %s\n' "$*"; }
die() { printf 'fetch.sh: ERROR: %s\n' "$*" >&2; exit 1; }
[ $# -ge 1 ] && [ $# -le 2 ] && [ -n "$1" ] || { printf 'usage: %s OUTDIR [CACHEDIR]\n' "$0" >&2; exit 2; }

mkdir -p -- "$1"
OUTDIR=$(cd -- "$1" && pwd)
CACHEDIR=${2:-${XDG_CACHE_HOME:-$HOME/.cache}/glimmerfall-dxvk}
mkdir -p -- "$CACHEDIR"
CACHEDIR=$(cd -- "$CACHEDIR" && pwd)

deb_ok() { printf '%s  %s\n' "$DEB_SHA256" "$1" | sha256sum --check --status -; }

up_to_date() {
    local name
    for name in "${LIBRARIES[@]}"; do
        [ "$OUTDIR/$name.dll" -nt "$CACHEDIR/$DEB" ] || return 1
    done
}

# The archive URI this machine's apt sources use for Debian itself (the entry whose suite is the
# release's codename), as apt parses it.
archive_uri() {
    local codename uri
    if [ -n "${DXVK_APT_URI:-}" ]; then
        printf '%s\n' "$DXVK_APT_URI"
        return
    fi
    codename=$( . /etc/os-release && printf '%s' "${VERSION_CODENAME:-}" )
    [ -n "$codename" ] || die "cannot read VERSION_CODENAME from /etc/os-release (set DXVK_APT_URI)"
    uri=$(timeout 60 apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' \
        | awk -v suite="$codename" '!found && $2 == suite { print $1; found = 1 }')
    [ -n "$uri" ] || die "no apt source for Debian '$codename' on this machine (set DXVK_APT_URI)"
    printf '%s\n' "$uri"
}

download_deb() {
    local work opts rc=0
    work=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-dxvk-apt.XXXXXX")
    trap 'rm -rf -- "$work"' RETURN
    chmod 755 "$work" # apt fetches as the user _apt when run as root
    mkdir -p "$work/lists/partial" "$work/cache" "$work/download"
    if [ "$(id -u)" = 0 ] && id _apt > /dev/null 2>&1; then
        chown _apt "$work/download"
    fi
    printf 'deb %s %s main\n' "$(archive_uri)" "$SUITE" > "$work/sources.list"
    opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
          -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
          -o "Acquire::Retries=3" -o "Acquire::http::Timeout=60" -o "Acquire::https::Timeout=60")
    note "downloading the $SUITE package index (private apt configuration)"
    timeout 900 apt-get "${opts[@]}" update > "$work/update.log" 2>&1 || rc=$?
    if [ $rc -ne 0 ] || ! compgen -G "$work/lists/*_Packages*" > /dev/null; then
        tail -n 20 "$work/update.log" >&2
        die "apt-get update could not fetch the $SUITE package index (exit $rc)"
    fi
    note "downloading $PACKAGE"
    (cd "$work/download" && timeout 900 apt-get "${opts[@]}" download "$PACKAGE") > "$work/download.log" 2>&1 || rc=$?
    [ $rc -eq 0 ] || { tail -n 20 "$work/download.log" >&2; die "apt-get download $PACKAGE failed (exit $rc)"; }
    [ -f "$work/download/$DEB" ] \
        || die "apt-get download did not give $DEB (has $SUITE moved on?): $(ls "$work/download")"
    deb_ok "$work/download/$DEB" || die "$DEB does not match the pinned SHA-256 $DEB_SHA256"
    cp -- "$work/download/$DEB" "$CACHEDIR/$DEB.part"
    mv -f -- "$CACHEDIR/$DEB.part" "$CACHEDIR/$DEB"
}

if [ -f "$CACHEDIR/$DEB" ] && deb_ok "$CACHEDIR/$DEB"; then
    if up_to_date; then
        note "up to date: $OUTDIR"
        exit 0
    fi
else
    rm -f -- "$CACHEDIR/$DEB"
    download_deb
fi

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-dxvk.XXXXXX")
trap 'rm -rf -- "$unpacked"' EXIT
dpkg-deb -x "$CACHEDIR/$DEB" "$unpacked"
for name in "${LIBRARIES[@]}"; do
    source=$unpacked/usr/lib/dxvk/wine64/$name.dll.so
    [ -f "$source" ] || die "$DEB has no usr/lib/dxvk/wine64/$name.dll.so"
    cp -- "$source" "$OUTDIR/$name.dll.part"
    mv -f -- "$OUTDIR/$name.dll.part" "$OUTDIR/$name.dll"
done
note "DXVK 2.6 in $OUTDIR: ${LIBRARIES[*]/%/.dll}"
