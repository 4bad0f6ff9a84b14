#!/usr/bin/env python3
"""winget_manifest.py: writes the winget manifests of a release's installer.

    winget_manifest.py --setup <folder>/Glimmerfall-1.0.0-setup.exe --out <folder>/winget
                       [--version 1.0.0] [--release-url URL] [--license <repository>/LICENSE]

writes the three files of a multi-file manifest, named as the community repository expects:

    Orrindale.Glimmerfall.yaml                 the version manifest
    Orrindale.Glimmerfall.locale.en-US.yaml    the default locale: publisher, name, licence, texts
    Orrindale.Glimmerfall.installer.yaml       the setup: its URL and SHA-256, one entry per scope

make_release.py calls write_manifests() after SHA256SUMS; run alone, this script writes them
again for a setup already built, e.g. once the release's download folder is known.

    winget_manifest.py --check   only checks GLIMMERFALL_RELEASE_URL (dev.sh, before its build)

The three files are written into a new folder beside the target and moved into place together:
an earlier set is replaced whole or, when anything fails, left as it was. A target that holds
other files, or is a link, is refused.

The installer's URL is the release folder's URL (--release-url, else GLIMMERFALL_RELEASE_URL)
with the setup's file name appended. Without it the URL is a placeholder that winget's
validation rejects, so an unfinished manifest cannot be published by mistake. A bad value
(url_check.py) stops the run before anything is read or written.

Reproducible: the files hold no date and depend only on the arguments. The YAML is written by
hand (standard library only): plain scalars where YAML reads them as the same string, single
quotes everywhere else.
"""

import argparse
import hashlib
import os
import re
import shutil
import sys
import tempfile

import url_check

MANIFEST_VERSION = "1.28.0"
PACKAGE_IDENTIFIER = "Orrindale.Glimmerfall"
PUBLISHER = "Orrindale"
PACKAGE_NAME = "Glimmerfall"
PACKAGE_LOCALE = "en-US"
LICENSE_NAME = "MIT"
# The page the settings dialog links to (resources/settings_dialog.rc).
PACKAGE_URL = "https://github.com/orrindale/glimmerfall"
SHORT_DESCRIPTION = ("A glyph-rain screen saver for 64-bit Windows 10 and 11, "
                     "drawn with Direct3D 11.")
DESCRIPTION = (
    "Streams of glyphs fall through a three-dimensional box in front of a slowly touring\n"
    "camera: pale heads, trails fading upward, optional depth fog and a bloom glow, in one of\n"
    "six palettes, with optional highlights on HDR displays.\n"
    "Every monitor gets a rain of its own.\n"
    "Its settings dialog, with a live preview, opens from Windows' screen saver settings.")
TAGS = ("screensaver", "screen-saver", "direct3d", "glyphs")
URL_VARIABLE = "GLIMMERFALL_RELEASE_URL"
# Not an http(s) URL, so winget validate and the community repository refuse the manifest.
PLACEHOLDER_BASE = f"UNSET-{URL_VARIABLE}"
SCOPE_SWITCHES = (("user", "/S /CURRENTUSER"), ("machine", "/S /ALLUSERS"))

REPOSITORY_LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "LICENSE")

VERSION_FILE = f"{PACKAGE_IDENTIFIER}.yaml"
LOCALE_FILE = f"{PACKAGE_IDENTIFIER}.locale.{PACKAGE_LOCALE}.yaml"
INSTALLER_FILE = f"{PACKAGE_IDENTIFIER}.installer.yaml"

_PLAIN_SAFE = re.compile(r"[A-Za-z0-9/][A-Za-z0-9 ._/+:,()-]*")
# What a YAML 1.1 or 1.2 reader would take for something other than a string.
_NOT_A_STRING = re.compile(
    r"(?i:y|n|yes|no|true|false|on|off|null|~)"
    r"|[-+]?(\.[0-9]+|[0-9][0-9_]*(\.[0-9_]*)?)([eE][-+]?[0-9]+)?"
    r"|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?"
    r"|0[xob][0-9a-fA-F_]+|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN)"
    r"|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt ].*)?")


def yaml_scalar(text):
    """`text` as a YAML scalar that every reader takes for that very string."""
    if (_PLAIN_SAFE.fullmatch(text) and not _NOT_A_STRING.fullmatch(text)
            and not text.endswith((" ", ":")) and ": " not in text and " #" not in text):
        return text
    if any(ord(char) < 0x20 or ord(char) == 0x7F for char in text):
        raise ValueError(f"no control characters in a one-line YAML value: {text!r}")
    return "'" + text.replace("'", "''") + "'"


def yaml_block(text, indent):
    """A literal block scalar (|-) for text of several lines."""
    lines = text.split("\n")
    if any(not line.strip() or line != line.strip() for line in lines):
        raise ValueError("a literal block here takes lines without blank or padded ones")
    return "|-\n" + "".join(f"{' ' * indent}{line}\n" for line in lines).rstrip("\n")


def release_url(value, name=URL_VARIABLE):
    """The release folder's URL, as typed; url_check.BadUrl (a ValueError) naming `name` for
    what cannot be a download folder."""
    return url_check.checked_url(name, value, folder=True)


def release_url_from_environment(environ=os.environ):
    """GLIMMERFALL_RELEASE_URL, checked; None when it is unset or empty."""
    value = environ.get(URL_VARIABLE)
    return release_url(value) if value else None


def installer_url(base, setup_name):
    """The setup's download URL: the folder's URL and the file name, or the placeholder."""
    return f"{(base or PLACEHOLDER_BASE).rstrip('/')}/{setup_name}"


def copyright_line(license_path):
    """The LICENSE's "Copyright ..." line, or None."""
    if not license_path:
        return None
    with open(license_path, encoding="utf-8") as license_file:
        for line in license_file:
            if line.startswith("Copyright"):
                return line.strip()
    return None


def _document(schema_kind, manifest_type, lines, notes=()):
    header = [f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{schema_kind}"
              f".{MANIFEST_VERSION}.schema.json",
              "# Written by packaging/winget_manifest.py with the release.",
              *(f"# {note}" for note in notes),
              "",
              f"PackageIdentifier: {yaml_scalar(PACKAGE_IDENTIFIER)}"]
    footer = [f"ManifestType: {manifest_type}", f"ManifestVersion: {MANIFEST_VERSION}"]
    return "\n".join(header + lines + footer) + "\n"


def version_manifest(version):
    return _document("version", "version", [
        f"PackageVersion: {yaml_scalar(version)}",
        f"DefaultLocale: {PACKAGE_LOCALE}"])


def locale_manifest(version, copyright_text):
    lines = [f"PackageVersion: {yaml_scalar(version)}",
             f"PackageLocale: {PACKAGE_LOCALE}",
             f"Publisher: {yaml_scalar(PUBLISHER)}",
             f"PackageName: {yaml_scalar(PACKAGE_NAME)}",
             f"PackageUrl: {yaml_scalar(PACKAGE_URL)}",
             f"License: {yaml_scalar(LICENSE_NAME)}"]
    if copyright_text:
        lines.append(f"Copyright: {yaml_scalar(copyright_text)}")
    lines += [f"ShortDescription: {yaml_scalar(SHORT_DESCRIPTION)}",
              f"Description: {yaml_block(DESCRIPTION, 2)}",
              "Tags:"] + [f"- {yaml_scalar(tag)}" for tag in TAGS]
    return _document("defaultLocale", "defaultLocale", lines)


def installer_manifest(version, url, setup_sha256):
    lines = [f"PackageVersion: {yaml_scalar(version)}",
             "InstallerType: nullsoft",
             # The setup installs over an earlier version of the same scope.
             "UpgradeBehavior: install",
             # The folder follows the scope; the setup ignores NSIS's /D=.
             "UnsupportedArguments:",
             "- location",
             "Installers:"]
    for scope, switches in SCOPE_SWITCHES:
        lines += ["- Architecture: x64",
                  f"  Scope: {scope}",
                  f"  InstallerUrl: {yaml_scalar(url)}",
                  f"  InstallerSha256: {yaml_scalar(setup_sha256.upper())}",
                  "  InstallerSwitches:",
                  f"    Silent: {yaml_scalar(switches)}",
                  f"    SilentWithProgress: {yaml_scalar(switches)}"]
        if scope == "machine":
            # System32 and HKLM: the setup exits with 740 when not elevated.
            lines.append("  ElevationRequirement: elevationRequired")
    notes = () if url.startswith(("http://", "https://")) else (
        f"InstallerUrl is a placeholder: set {URL_VARIABLE} to the release's download folder.",)
    return _document("installer", "installer", lines, notes)


class ManifestFolderError(Exception):
    pass


def check_manifest_folder(folder):
    """Refuses a target the manifests cannot replace whole without touching anything else: a
    link, something that is no folder, or a folder that holds other files than the manifests."""
    if os.path.islink(folder):
        raise ManifestFolderError(f"{folder} is a link: give the folder for the manifests itself")
    if os.path.lexists(folder) and not os.path.isdir(folder):
        raise ManifestFolderError(f"{folder} is no folder")
    if os.path.isdir(folder):
        others = sorted(set(os.listdir(folder)) - {VERSION_FILE, LOCALE_FILE, INSTALLER_FILE})
        if others:
            raise ManifestFolderError(f"{folder} holds other files than the manifests "
                                      f"({', '.join(others)}): give a folder of their own")


def _replace_folder(folder, files):
    """Makes `folder` hold exactly `files` {name: bytes}, whole: they are written into a new folder
    beside it, which takes its place in one rename; an earlier set moves aside first and is
    removed last, and is moved back when the new one cannot take its place."""
    check_manifest_folder(folder)
    folder = os.path.abspath(folder)
    parent, base = os.path.split(folder)
    os.makedirs(parent, exist_ok=True)
    staging = tempfile.mkdtemp(prefix=f".{base}.new.", dir=parent)
    try:
        for name, data in files.items():
            with open(os.path.join(staging, name), "wb") as out:
                out.write(data)
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(staging, 0o777 & ~umask)   # as os.makedirs would have made it, not mkdtemp's 0700
        if not os.path.isdir(folder):
            os.rename(staging, folder)
            return
        aside = tempfile.mkdtemp(prefix=f".{base}.old.", dir=parent)
        previous = os.path.join(aside, base)
        os.rename(folder, previous)
        try:
            os.rename(staging, folder)
        except BaseException:
            os.rename(previous, folder)
            os.rmdir(aside)
            raise
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    shutil.rmtree(aside)


def write_manifests(folder, version, setup_name, setup_sha256, base_url=None, license_path=None):
    """Writes the three manifests into `folder` (replacing an earlier set whole); returns the
    installer URL they name. Each document is made, and encoded, before anything is written."""
    if not re.fullmatch(r"[0-9a-fA-F]{64}", setup_sha256):
        raise ValueError(f"not a SHA-256: {setup_sha256!r}")
    url = installer_url(base_url, setup_name)
    documents = {VERSION_FILE: version_manifest(version),
                 LOCALE_FILE: locale_manifest(version, copyright_line(license_path)),
                 INSTALLER_FILE: installer_manifest(version, url, setup_sha256)}
    _replace_folder(folder, {name: text.encode("utf-8") for name, text in documents.items()})
    if not base_url:
        print(f"winget_manifest.py: note: {URL_VARIABLE} is not set, so the installer manifest "
              f"holds a placeholder URL that winget rejects; set it to the release's download "
              f"folder, then make the release again or run packaging/winget_manifest.py")
    return url


def add_release_url_argument(parser):
    """--release-url, checked as argparse reads it; release_url_of() falls back to
    GLIMMERFALL_RELEASE_URL."""
    def checked(value):
        try:
            return release_url(value, "--release-url")
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    parser.add_argument("--release-url", type=checked,
                        help=f"the http(s) URL of the release's download folder "
                             f"(default: ${URL_VARIABLE})")
    return parser


def release_url_of(args):
    """The release folder's URL of a command line made with add_release_url_argument: the option,
    else the variable (url_check.BadUrl when that is bad), else None."""
    return args.release_url or release_url_from_environment()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--setup", help="the built Glimmerfall-<version>-setup.exe")
    parser.add_argument("--out", help="the folder for the manifests")
    parser.add_argument("--version", help="the release's version (default: from the setup's name)")
    parser.add_argument("--license", default=REPOSITORY_LICENSE,
                        help="the LICENSE whose copyright line the manifest names "
                             "(default: the repository's)")
    parser.add_argument("--check", action="store_true",
                        help=f"only check {URL_VARIABLE} (and --release-url), then exit")
    add_release_url_argument(parser)
    args = parser.parse_args()
    try:
        base_url = release_url_of(args)
    except url_check.BadUrl as error:
        sys.exit(f"winget_manifest.py: {error}")
    if args.check:
        print(f"winget_manifest.py: installer URL from {base_url}" if base_url
              else f"winget_manifest.py: {URL_VARIABLE} is not set (a placeholder URL)")
        return
    if not args.setup or not args.out:
        parser.error("--setup and --out are needed")

    setup_name = os.path.basename(args.setup)
    version = args.version
    if not version:
        match = re.fullmatch(r"Glimmerfall-(.+)-setup\.exe", setup_name)
        if not match:
            parser.error(f"give --version: it cannot be read from the name {setup_name!r}")
        version = match.group(1)
    digest = hashlib.sha256()
    try:
        check_manifest_folder(args.out)
        with open(args.setup, "rb") as setup:
            for block in iter(lambda: setup.read(1 << 20), b""):
                digest.update(block)
        url = write_manifests(args.out, version, setup_name, digest.hexdigest(), base_url,
                              args.license)
    except (ManifestFolderError, ValueError, OSError) as error:
        sys.exit(f"winget_manifest.py: {error}")
    print(f"winget_manifest.py: {args.out}: {PACKAGE_IDENTIFIER} {version}, {url}")


if __name__ == "__main__":
    main()
