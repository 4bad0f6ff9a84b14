#!/usr/bin/env python3
"""check_includes.py - the include rules of the product code, checked over its #include lines.

    core/             includes only core/
    windows/log/      includes log/ and core/ (the UTF-16 ranges of gfutf16.h)
    windows/common/   includes common/, log/, core/ (what the shell, the dialog and the renderer
                      all use: the System32 loading, the rain seed)
    windows/render/   includes render/, common/, log/, core/
    windows/settings/ includes settings/, render/, common/, log/, core/, resources/
    windows/shell/    includes shell/, settings/, render/, common/, log/, core/, resources/
    and the dialog's live preview includes nothing of the settings dialog.

The pure helpers of the Windows side (the glimmerfall_pure sources in windows/CMakeLists.txt and
every header they reach) include no Windows header. The core includes no Windows header either.

Usage: check_includes.py [REPO]. Prints one line per broken rule, "file:line: why", and exits 1
when there is any; exits 0 silently otherwise.
"""
import os
import re
import sys

# Which folders each folder may include from, by folder name (relative to the repository).
ALLOWED = {
    "core": {"core"},
    "windows/log": {"windows/log", "core"},
    "windows/common": {"windows/common", "windows/log", "core"},
    "windows/render": {"windows/render", "windows/common", "windows/log", "core"},
    "windows/settings": {"windows/settings", "windows/render", "windows/common", "windows/log", "core",
                         "resources"},
    "windows/shell": {"windows/shell", "windows/settings", "windows/render", "windows/common",
                      "windows/log", "core", "resources"},
}
# Within settings/ the dialog drives its live preview; the live preview knows nothing of the dialog.
FORBIDDEN = {
    "windows/settings/live_preview.h": {"windows/settings/config_dialog.h"},
    "windows/settings/live_preview.cpp": {"windows/settings/config_dialog.h"},
}
# Where a quoted include is looked for after the including file's own folder (the targets'
# include directories).
INCLUDE_ROOTS = ["windows", ".", "core"]
# Headers of the Windows platform SDK that pure code must not reach.
WINDOWS_HEADER = re.compile(
    r"^(windows|winuser|winbase|windef|winnt|objbase|combaseapi|unknwn|commctrl|shellapi|shlwapi|"
    r"wincodec|d3d\w*|dxgi\w*|d2d1\w*|dwrite\w*|wrl/.*)\.h$|^wrl/", re.IGNORECASE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXTENSIONS = (".c", ".cpp", ".h")


def folder_of(relpath):
    """The rule folder a repository-relative path belongs to, or None."""
    parts = relpath.replace(os.sep, "/").split("/")
    if parts[0] == "windows" and len(parts) > 2:
        return "windows/" + parts[1]
    if parts[0] in ("core", "resources"):
        return parts[0]
    return None


def resolve(repo, including, name):
    """The repository-relative path a quoted include names, or None when nothing matches."""
    for base in [os.path.dirname(including)] + [os.path.join(repo, r) for r in INCLUDE_ROOTS]:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, repo)
    return None


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1) == '"', match.group(2)


def pure_sources(repo):
    """The sources listed in GLIMMERFALL_PURE_SOURCES of windows/CMakeLists.txt."""
    with open(os.path.join(repo, "windows", "CMakeLists.txt"), encoding="utf-8") as cmake:
        block = re.search(r"set\(GLIMMERFALL_PURE_SOURCES(.*?)\)", cmake.read(), re.S)
    names = []
    for line in block.group(1).splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            names.append(os.path.join("windows", line))
    return names


def main():
    repo = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    files = []
    for top in ("core", "windows"):
        for folder, _, names in os.walk(os.path.join(repo, top)):
            files += [os.path.relpath(os.path.join(folder, n), repo)
                      for n in sorted(names) if n.endswith(SOURCE_EXTENSIONS)]

    # Folder rules.
    for rel in sorted(files):
        own = folder_of(rel)
        if own is None:
            problems.append(f"{rel}:1: lies in no folder of the layout")
            continue
        for number, quoted, name in includes(os.path.join(repo, rel)):
            if not quoted:
                if own == "core" and WINDOWS_HEADER.match(name):
                    problems.append(f"{rel}:{number}: the core includes the Windows header <{name}>")
                continue
            target = resolve(repo, os.path.join(repo, rel), name)
            if target is None:
                problems.append(f'{rel}:{number}: "{name}" names no file of the tree')
                continue
            if target.replace(os.sep, "/") in FORBIDDEN.get(rel.replace(os.sep, "/"), ()):
                problems.append(f'{rel}:{number}: may not include "{name}" (the dialog uses its '
                                f"live preview, not the other way round)")
            target_folder = folder_of(target)
            if target_folder not in ALLOWED[own]:
                problems.append(f'{rel}:{number}: {own}/ may not include "{name}" ({target}); '
                                f"it may include {', '.join(sorted(ALLOWED[own]))}")

    # Pure helpers: no Windows header, through any header they reach.
    pending = pure_sources(repo)
    seen = set()
    while pending:
        rel = pending.pop()
        if rel in seen:
            continue
        seen.add(rel)
        stem = os.path.splitext(rel)[0]
        if rel.endswith(".cpp") and os.path.isfile(os.path.join(repo, stem + ".h")):
            pending.append(stem + ".h")
        for number, quoted, name in includes(os.path.join(repo, rel)):
            if quoted:
                target = resolve(repo, os.path.join(repo, rel), name)
                if target and target.startswith("windows" + os.sep):
                    pending.append(target)
            elif WINDOWS_HEADER.match(name):
                problems.append(f"{rel}:{number}: a pure helper includes the Windows header <{name}>")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
