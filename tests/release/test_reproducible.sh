#!/bin/bash
# test_reproducible.sh SOURCE_DIR [CMAKE]
#
# Builds the release twice, from two copies of the source in two differently named folders, with
# different file times, time zones and build folders, one after the other; then requires the two
# Glimmerfall.scr, the two zips, the two installers, the two SHA256SUMS and the two sets of winget
# manifests to be the same bytes, and SHA256SUMS to hold one line for the zip and one for the
# installer, each the hash of the file it names.
# Both builds get the same SOURCE_DATE_EPOCH (the commit's time, as ./dev.sh release sets it).
# Only the Windows program and its packages are built (no tests), with the cross toolchain.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 SOURCE_DIR [CMAKE]" >&2; exit 2; }
SRC=$(cd "$1" && pwd)
CMAKE=${2:-cmake}
JOBS=2

work=$(mktemp -d "${TMPDIR:-/tmp}/glimmerfall-repro.XXXXXX")
trap 'rm -rf -- "$work"' EXIT

if SOURCE_DATE_EPOCH=$(git -C "$SRC" log -1 --format=%ct 2> /dev/null); then
    :
else
    SOURCE_DATE_EPOCH=1767225600
fi
export SOURCE_DATE_EPOCH
# Signatures hold their time: the builds compared here are unsigned, whatever the caller has set.
unset GLIMMERFALL_SIGN_PFX GLIMMERFALL_SIGN_PASSWORD_FILE GLIMMERFALL_SIGN_TIMESTAMP_URL

# The source as it is now (committed or not, without ignored files such as build/) into $1.
copy_source() {
    mkdir -p "$1"
    if git -C "$SRC" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        (cd "$SRC" && git ls-files -z --cached --others --exclude-standard \
            | while IFS= read -r -d '' file; do [ -f "$file" ] && printf '%s\0' "$file"; done \
            | tar --null -T - -cf -) | tar -C "$1" -xf -
    else
        tar -C "$SRC" --exclude=./build --exclude=./out -cf - . | tar -C "$1" -xf -
    fi
}

# build_release SOURCE BUILD TZ: configure and build the release tree, as ./dev.sh release does.
build_release() {
    TZ=$3 "$CMAKE" -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$1/cmake/toolchain-mingw64.cmake" \
        -DGLIMMERFALL_WINDOWS_TESTS=OFF > "$2.configure.log" 2>&1 \
        || { cat "$2.configure.log"; exit 1; }
    TZ=$3 "$CMAKE" --build "$2" -j "$JOBS" --target glimmerfall_release > "$2.build.log" 2>&1 \
        || { tail -n 60 "$2.build.log"; exit 1; }
}

first=$work/a/src
second=$work/another-folder-name/glimmerfall-source-copy
copy_source "$first"
copy_source "$second"
# The second copy's files carry another time.
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +

echo "building in $first (TZ=UTC)"
build_release "$first" "$work/a/build" UTC
echo "building in $second (TZ=Pacific/Auckland)"
build_release "$second" "$work/another-folder-name/b-build" Pacific/Auckland

version=$(sed -n 's/^project(Glimmerfall VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in $SRC/CMakeLists.txt" >&2; exit 1; }
compared=(
    "bin/Glimmerfall.scr"
    "release/Glimmerfall-$version-win64.zip"
    "release/Glimmerfall-$version-setup.exe"
    "release/SHA256SUMS"
    "release/winget/Orrindale.Glimmerfall.yaml"
    "release/winget/Orrindale.Glimmerfall.locale.en-US.yaml"
    "release/winget/Orrindale.Glimmerfall.installer.yaml"
)
rc=0
for file in "${compared[@]}"; do
    a=$work/a/build/$file
    b=$work/another-folder-name/b-build/$file
    if [ ! -s "$a" ] || [ ! -s "$b" ]; then
        echo "FAIL: $file was not built in both trees"
        rc=1
    elif cmp -s "$a" "$b"; then
        echo "same: $file ($(stat -c %s "$a") bytes, sha256 $(sha256sum < "$a" | cut -c1-16)...)"
    else
        echo "FAIL: $file differs ($(cmp -l "$a" "$b" | wc -l) bytes; the first ones: offset a b)"
        cmp -l "$a" "$b" | head -n 10
        rc=1
    fi
done
# SHA256SUMS names exactly the zip and the installer, and each line holds its file's hash.
release=$work/a/build/release
listed=$(awk '{ print $2 }' "$release/SHA256SUMS" 2> /dev/null | sort | paste -sd ' ' -)
wanted=$(printf '%s\n' "Glimmerfall-$version-setup.exe" "Glimmerfall-$version-win64.zip" | sort | paste -sd ' ' -)
if [ "$listed" != "$wanted" ]; then
    echo "FAIL: SHA256SUMS names '$listed', not '$wanted'"
    rc=1
elif (cd "$release" && sha256sum --strict --check SHA256SUMS); then
    echo "ok: every line of SHA256SUMS holds the hash of the file it names"
else
    echo "FAIL: a line of SHA256SUMS does not match the file it names"
    rc=1
fi
# No build path may appear in the program.
for dir in "$first" "$second" "$work"; do
    if grep -q -F -- "$dir" "$work/a/build/bin/Glimmerfall.scr"; then
        echo "FAIL: Glimmerfall.scr contains the path $dir"
        rc=1
    fi
done
exit $rc
