#!/usr/bin/env python3
"""make_release.py: packs a built Glimmerfall.scr into the release files.

    make_release.py --version 1.0.0 --scr Glimmerfall.scr --source-dir <repository> --out <folder>
                    --policies <folder of Glimmerfall.admx and en-US/Glimmerfall.adml>

writes into <folder>:

    Glimmerfall-<version>-win64.zip    Glimmerfall.scr, LICENSE.txt, README.txt and the policy
                                       templates under policies/
    Glimmerfall-<version>-setup.exe    the NSIS installer (packaging/glimmerfall.nsi), which puts
                                       the templates into policies/ of its folder
    SHA256SUMS                         both, in the format of sha256sum
    winget/                            the setup's winget manifests (winget_manifest.py), with
                                       InstallerUrl from --release-url / GLIMMERFALL_RELEASE_URL

Reproducible: the same inputs give the same bytes. The zip's entries come in a fixed order with
fixed attributes and the time of SOURCE_DATE_EPOCH (taken from the environment, else from the
last commit of the source folder); makensis packs no file times (SetDateSave off). Texts for
Windows users get CRLF line ends. Only the Python standard library is used, and makensis.

Signed when GLIMMERFALL_SIGN_PFX and GLIMMERFALL_SIGN_PASSWORD_FILE are set (codesign.py, with
osslsigncode): Glimmerfall.scr before it is packed, the NSIS plugins the installer unpacks, the
uninstaller and the installer; SHA256SUMS then holds the signed files' hashes. A signed release
is not reproducible (the signature holds its time); an unsigned one is.

Every variable (the signing, GLIMMERFALL_RELEASE_URL) and the winget folder are checked before
anything is built or removed: a bad one stops the run with a message and leaves <folder> as it
was. makensis runs its signing steps through the shell (sh -c, with the file's path put in
verbatim), so no path or value of ours goes into them: the installer is built under a fixed
plain name in a private folder and copied out afterwards, and the signing command reaches the
script (glimmerfall.nsi) as environment variables that the shell expands without reading them.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

import codesign
import winget_manifest

PACKAGING_DIR = os.path.dirname(os.path.abspath(__file__))
ZIP_EARLIEST = 315532800   # 1980-01-01 00:00:00 UTC: the first time a zip entry can hold
FILE_MODE = 0o100644       # a plain file, rw-r--r--
# The installer's name while makensis builds and signs it: a plain name in the working folder,
# which is the path its !finalize step hands to the shell. (Not "setup.exe": makensis warns that
# Windows loads compatibility shims into a program of that name.)
STAGED_SETUP = "Glimmerfall-setup.exe"
# The administrative templates, as they lie in the folder --policies names and under policies/ in
# the zip and the installer's folder (the ADML in its language's folder, as Group Policy wants).
POLICY_FILES = ("Glimmerfall.admx", "en-US/Glimmerfall.adml")
# What the script's signing steps run: "$GLIMMERFALL_FINALIZE_PYTHON" "$GLIMMERFALL_FINALIZE_SCRIPT"
# finalize <file> (glimmerfall.nsi).
FINALIZE_PYTHON_VARIABLE = "GLIMMERFALL_FINALIZE_PYTHON"
FINALIZE_SCRIPT_VARIABLE = "GLIMMERFALL_FINALIZE_SCRIPT"


def source_date_epoch(source_dir):
    """The release's time: SOURCE_DATE_EPOCH, else the commit time of the source folder's HEAD."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        return int(value)
    try:
        result = subprocess.run(["git", "-C", source_dir, "log", "-1", "--format=%ct"],
                                capture_output=True, text=True, check=True)
        return int(result.stdout.strip())
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit("make_release.py: set SOURCE_DATE_EPOCH (the source folder is no git checkout)")


def windows_text(path, version):
    """A text file as Windows users read it: @VERSION@ filled in, CRLF line ends, UTF-8."""
    with open(path, encoding="utf-8") as text_file:
        text = text_file.read().replace("@VERSION@", version)
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def write_zip(path, entries, epoch):
    """Writes a zip whose bytes depend only on `entries` [(name, bytes)] and `epoch`."""
    stamp = time.gmtime(max(epoch, ZIP_EARLIEST))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3          # Unix attributes below, whatever system builds it
            info.external_attr = FILE_MODE << 16
            archive.writestr(info, data, compresslevel=9)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_policies(folder):
    """The policy templates' bytes [(name, bytes)], in POLICY_FILES' order."""
    policies = []
    for name in POLICY_FILES:
        try:
            with open(os.path.join(folder, name), "rb") as template:
                policies.append((name, template.read()))
        except OSError as error:
            sys.exit(f"make_release.py: cannot read the policy template {name}: {error}")
    return policies


def pack(args, epoch, signing, zip_path, setup_path):
    """Writes the zip and the installer, signing them and what they hold when `signing` is given."""
    version = args.version
    license_txt = windows_text(os.path.join(args.source_dir, "LICENSE"), version)
    readme_txt = windows_text(os.path.join(PACKAGING_DIR, "README.txt"), version)
    policies = read_policies(args.policies)

    # makensis reads its inputs from a private folder: fixed names, nothing else lying around.
    # Signed copies are made there too, and go with it.
    with tempfile.TemporaryDirectory(prefix="glimmerfall-nsis.") as stage:
        scr_path = os.path.join(stage, "Glimmerfall.scr")
        command = [args.makensis, "-V2", "-NOCD", "-INPUTCHARSET", "UTF8",
                   f"-DVERSION={version}", "-DSCR=Glimmerfall.scr", "-DLICENSE_TXT=LICENSE.txt",
                   "-DICON=glimmerfall.ico", "-DSIDE_BMP=installer_side.bmp", f"-DOUTFILE={STAGED_SETUP}",
                   "-DPOLICY_ADMX=policies/Glimmerfall.admx", "-DPOLICY_ADML=policies/en-US/Glimmerfall.adml"]
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
        if signing:
            try:
                signing.sign(args.scr, scr_path)
                signing.signed_plugins(args.makensis, os.path.join(stage, "plugins"))
            except codesign.SigningError as error:
                sys.exit(f"make_release.py: {error}")
            command.append("-DSIGNED_PLUGINS=plugins")
            env.update(signing.environment())
            env[FINALIZE_PYTHON_VARIABLE] = sys.executable
            env[FINALIZE_SCRIPT_VARIABLE] = os.path.join(PACKAGING_DIR, "codesign.py")
        else:
            shutil.copyfile(args.scr, scr_path)
        with open(scr_path, "rb") as scr_file:
            scr = scr_file.read()
        write_zip(zip_path,
                  [("Glimmerfall.scr", scr), ("LICENSE.txt", license_txt), ("README.txt", readme_txt)]
                  + [("policies/" + name, data) for name, data in policies],
                  epoch)
        for name, data in policies:
            os.makedirs(os.path.dirname(os.path.join(stage, "policies", name)), exist_ok=True)
            with open(os.path.join(stage, "policies", name), "wb") as out:
                out.write(data)

        with open(os.path.join(stage, "LICENSE.txt"), "wb") as out:
            out.write(license_txt)
        for picture in ("glimmerfall.ico", "installer_side.bmp"):
            shutil.copyfile(os.path.join(args.source_dir, "resources", picture),
                            os.path.join(stage, picture))
        command.append(os.path.join(PACKAGING_DIR, "glimmerfall.nsi"))
        result = subprocess.run(command, cwd=stage, env=env)
        staged_setup = os.path.join(stage, STAGED_SETUP)
        if result.returncode != 0 or not os.path.isfile(staged_setup):
            sys.exit(f"make_release.py: makensis failed (exit {result.returncode})")
        shutil.copyfile(staged_setup, setup_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--scr", required=True, help="the built Glimmerfall.scr")
    parser.add_argument("--source-dir", required=True, help="the repository (LICENSE, resources/)")
    parser.add_argument("--out", required=True, help="the folder for the release files")
    parser.add_argument("--makensis", default="makensis")
    parser.add_argument("--policies", required=True,
                        help="the folder of the policy templates (Glimmerfall.admx, en-US/Glimmerfall.adml)")
    winget_manifest.add_release_url_argument(parser)
    args = parser.parse_args()

    version = args.version
    winget_folder = os.path.join(args.out, "winget")
    try:
        signing = codesign.from_environment()
        release_url = winget_manifest.release_url_of(args)
        winget_manifest.check_manifest_folder(winget_folder)
    except (codesign.SigningError, ValueError, winget_manifest.ManifestFolderError) as error:
        sys.exit(f"make_release.py: {error}")
    epoch = source_date_epoch(args.source_dir)
    zip_name = f"Glimmerfall-{version}-win64.zip"
    setup_name = f"Glimmerfall-{version}-setup.exe"
    os.makedirs(args.out, exist_ok=True)
    for name in (zip_name, setup_name, "SHA256SUMS"):
        if os.path.exists(os.path.join(args.out, name)):
            os.remove(os.path.join(args.out, name))

    try:
        pack(args, epoch, signing, os.path.join(args.out, zip_name),
             os.path.join(args.out, setup_name))
    except BaseException:
        # No part of a release stays behind: a half-signed one least of all.
        for name in (zip_name, setup_name):
            if os.path.exists(os.path.join(args.out, name)):
                os.remove(os.path.join(args.out, name))
        raise

    with open(os.path.join(args.out, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as sums:
        for name in sorted((zip_name, setup_name)):
            sums.write(f"{sha256(os.path.join(args.out, name))}  {name}\n")
    for name in (zip_name, setup_name, "SHA256SUMS"):
        print(f"make_release.py: {os.path.join(args.out, name)} "
              f"({os.path.getsize(os.path.join(args.out, name))} bytes)")

    # The winget manifests name the setup's final bytes, so they come last.
    url = winget_manifest.write_manifests(
        winget_folder, version, setup_name, sha256(os.path.join(args.out, setup_name)),
        release_url, os.path.join(args.source_dir, "LICENSE"))
    print(f"make_release.py: {winget_folder} (winget manifests, installer URL {url})")


if __name__ == "__main__":
    main()
