"""Tests of the release's winget manifests (packaging/winget_manifest.py):

  * the release build's winget/ folder: the three files winget-pkgs expects, each with its
    schema line; identifier, version, licence and texts; the installer's SHA-256 equal to the
    setup's line in SHA256SUMS and to the setup itself; one installer per scope with its silent
    switches; an installer URL that names the setup; the same bytes from the generator alone;
  * the generator run alone on a stand-in setup: the URL from GLIMMERFALL_RELEASE_URL, a
    placeholder that winget rejects without it, a clear stop on a bad value, the same bytes on
    every run;
  * an earlier set of manifests replaced whole, or kept as it was when writing fails; a folder
    that holds other files, or is a link, refused untouched;
  * the hand-written YAML: every value reads back as the very string written.

The files are read with a small parser of the YAML they use (block mappings and sequences,
plain and single-quoted scalars, |- blocks). PyYAML, where installed, reads them too and must
agree; it is no dependency of the build.

CMake (tests/release/CMakeLists.txt) passes GLIMMERFALL_RELEASE_SETUP and GLIMMERFALL_VERSION.
"""

import hashlib
import os
import re
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

PACKAGING_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
sys.path.insert(0, PACKAGING_DIR)
import winget_manifest  # noqa: E402

try:
    import yaml  # noqa: E402  (optional second reader)
except ImportError:
    yaml = None

IDENTIFIER = "Orrindale.Glimmerfall"
FILES = {"version": f"{IDENTIFIER}.yaml",
         "defaultLocale": f"{IDENTIFIER}.locale.en-US.yaml",
         "installer": f"{IDENTIFIER}.installer.yaml"}
SWITCHES = {"user": "/S /CURRENTUSER", "machine": "/S /ALLUSERS"}
# winget's InstallerUrl pattern (manifest.installer schema).
WINGET_URL = re.compile(r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$")
URL_VARIABLE = "GLIMMERFALL_RELEASE_URL"
GENERATOR = os.path.join(PACKAGING_DIR, "winget_manifest.py")


def environ(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (tests/release/CMakeLists.txt sets it)")
    return value


# ---- the YAML subset -------------------------------------------------------------------------

def _logical_lines(text):
    """[(indent, text, block)] without blank and comment lines; a |- block comes in one entry."""
    raw = text.split("\n")
    lines, index = [], 0
    while index < len(raw):
        line = raw[index]
        index += 1
        if not line.strip() or line.lstrip(" ").startswith("#"):
            continue
        if "\t" in line or line != line.rstrip():
            raise ValueError(f"tab or trailing blank in {line!r}")
        indent = len(line) - len(line.lstrip(" "))
        body = line.strip()
        block = None
        if body.endswith(": |-"):
            body = body[:-3].rstrip()
            content = []
            while index < len(raw) and raw[index].strip() and \
                    len(raw[index]) - len(raw[index].lstrip(" ")) > indent:
                content.append(raw[index])
                index += 1
            if not content:
                raise ValueError(f"empty block after {line!r}")
            margin = min(len(item) - len(item.lstrip(" ")) for item in content)
            block = "\n".join(item[margin:] for item in content)
        lines.append((indent, body, block))
    return lines


# Plain scalars that a YAML 1.1 reader resolves to a boolean, null, number or date.
_TYPED_PLAIN = re.compile(
    r"(y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)"
    r"|(~|null|Null|NULL)"
    r"|[-+]?(0b[01_]+|0x[0-9a-fA-F_]+|[0-9][0-9_]*)"
    r"|[-+]?([0-9][0-9_]*)?\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
    r"|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?"
    r"|[-+]?\.(inf|Inf|INF)|\.(nan|NaN|NAN)"
    r"|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt ].*)?")


def _scalar(text):
    if text.startswith("'"):
        if len(text) < 2 or not text.endswith("'") or "'" in text[1:-1].replace("''", ""):
            raise ValueError(f"bad single-quoted scalar {text!r}")
        return text[1:-1].replace("''", "'")
    if not text or text[0] in "-?:,[]{}#&*!|>'\"%@`" or ": " in text or " #" in text \
            or text.endswith(":") or _TYPED_PLAIN.fullmatch(text):
        raise ValueError(f"not a plain string: {text!r}")
    return text


_KEY = re.compile(r"[A-Za-z][A-Za-z0-9]*:(?= |$)")


def _is_item(body):
    return body == "-" or body.startswith("- ")


def _node(lines, pos):
    return (_sequence if _is_item(lines[pos][1]) else _mapping)(lines, pos, lines[pos][0])


def _mapping(lines, pos, indent):
    result = {}
    while pos < len(lines) and lines[pos][0] == indent and not _is_item(lines[pos][1]):
        _, body, block = lines[pos]
        match = _KEY.match(body)
        if not match:
            raise ValueError(f"not a key: {body!r}")
        key, rest = match.group(0)[:-1], body[match.end():].strip()
        if key in result:
            raise ValueError(f"{key} twice")
        pos += 1
        if block is not None:
            result[key] = block
        elif rest:
            result[key] = _scalar(rest)
        elif pos < len(lines) and (lines[pos][0] > indent
                                   or (lines[pos][0] == indent and _is_item(lines[pos][1]))):
            result[key], pos = _node(lines, pos)
        else:
            result[key] = None
    return result, pos


def _sequence(lines, pos, indent):
    items = []
    while pos < len(lines) and lines[pos][0] == indent and _is_item(lines[pos][1]):
        _, body, block = lines[pos]
        inner = body[2:]
        if _KEY.match(inner):
            lines = lines[:pos] + [(indent + 2, inner, block)] + lines[pos + 1:]
            item, pos = _mapping(lines, pos, indent + 2)
            items.append(item)
        else:
            items.append(_scalar(inner))
            pos += 1
    return items, pos


def parse_yaml(text):
    lines = _logical_lines(text)
    document, pos = _mapping(lines, 0, 0)
    if pos != len(lines):
        raise ValueError(f"unexpected indentation at {lines[pos][1]!r}")
    return document


def read_manifests(folder, test):
    """{ManifestType: (text, document)} of the three files; checks the names and headers."""
    test.assertEqual(sorted(os.listdir(folder)), sorted(FILES.values()))
    manifests = {}
    for kind, name in FILES.items():
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as manifest:
            text = manifest.read()
        document = parse_yaml(text)
        if yaml is not None:
            test.assertEqual(yaml.safe_load(text), document, f"PyYAML reads {name} otherwise")
        test.assertEqual(document["ManifestType"], kind, name)
        test.assertEqual(
            text.split("\n")[0],
            f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}"
            f".{document['ManifestVersion']}.schema.json", name)
        test.assertNotIn("\r", text, name)
        manifests[kind] = (text, document)
    return manifests


def generate(folder, setup, env_url, **more_env):
    """Runs winget_manifest.py alone; GLIMMERFALL_RELEASE_URL = env_url (None: unset)."""
    env = {key: value for key, value in os.environ.items() if key != URL_VARIABLE}
    if env_url is not None:
        env[URL_VARIABLE] = env_url
    env.update(more_env)
    return subprocess.run([sys.executable, GENERATOR, "--setup", setup, "--out", folder],
                          env=env, capture_output=True, text=True, timeout=60)


def installer_urls(folder):
    with open(os.path.join(folder, FILES["installer"]), encoding="utf-8") as manifest:
        return {item["InstallerUrl"] for item in parse_yaml(manifest.read())["Installers"]}


# ---- the release build's manifests ------------------------------------------------------------

class ReleaseManifestsTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.setup = environ("GLIMMERFALL_RELEASE_SETUP")
        cls.version = environ("GLIMMERFALL_VERSION")
        cls.release = os.path.dirname(cls.setup)
        cls.setup_name = os.path.basename(cls.setup)

    def setUp(self):
        self.manifests = read_manifests(os.path.join(self.release, "winget"), self)
        self.installer = self.manifests["installer"][1]
        self.locale = self.manifests["defaultLocale"][1]

    def test_identity_version_and_schema(self):
        versions = set()
        for kind, (text, document) in self.manifests.items():
            with self.subTest(kind):
                self.assertEqual(document["PackageIdentifier"], IDENTIFIER)
                self.assertEqual(document["PackageVersion"], self.version)
                versions.add(document["ManifestVersion"])
                # Reproducible: nothing that changes with the day of the build.
                self.assertNotIn("ReleaseDate", document)
                self.assertIsNone(re.search(r"\b\d{4}-\d{2}-\d{2}\b", text), text)
        self.assertEqual(len(versions), 1, versions)
        manifest_version = tuple(int(part) for part in versions.pop().split("."))
        self.assertGreaterEqual(manifest_version, (1, 6, 0))
        self.assertEqual(self.manifests["version"][1]["DefaultLocale"], "en-US")

    def test_locale_names_publisher_licence_and_texts(self):
        self.assertEqual(self.locale["PackageLocale"], "en-US")
        self.assertEqual(self.locale["Publisher"], "Orrindale")
        self.assertEqual(self.locale["PackageName"], "Glimmerfall")
        self.assertEqual(self.locale["License"], "MIT")
        # The schema's bounds: ShortDescription 3 to 256 characters, Tags at most 16 of 1 to 40.
        self.assertTrue(3 <= len(self.locale["ShortDescription"]) <= 256)
        self.assertGreater(len(self.locale["Description"]), len(self.locale["ShortDescription"]))
        self.assertLessEqual(len(self.locale["Tags"]), 16)
        for tag in self.locale["Tags"]:
            self.assertRegex(tag, r"^[a-z0-9-]{1,40}$")

    def test_installers_carry_the_setups_sha256(self):
        with open(os.path.join(self.release, "SHA256SUMS"), encoding="ascii") as sums:
            listed = {name: digest for digest, name in (line.split() for line in sums)}
        with open(self.setup, "rb") as setup:
            actual = hashlib.sha256(setup.read()).hexdigest()
        self.assertEqual(listed[self.setup_name], actual)
        self.assertEqual(self.installer["InstallerType"], "nullsoft")
        for item in self.installer["Installers"]:
            with self.subTest(item.get("Scope")):
                self.assertEqual(item["InstallerSha256"], actual.upper())
                self.assertEqual(item["Architecture"], "x64")

    def test_one_installer_per_scope_with_its_silent_switches(self):
        by_scope = {item["Scope"]: item for item in self.installer["Installers"]}
        self.assertEqual(len(by_scope), len(self.installer["Installers"]))
        self.assertEqual({scope: (item["InstallerSwitches"]["Silent"],
                                  item["InstallerSwitches"]["SilentWithProgress"])
                          for scope, item in by_scope.items()},
                         {scope: (switches, switches) for scope, switches in SWITCHES.items()})
        self.assertEqual(by_scope["machine"].get("ElevationRequirement"), "elevationRequired")
        self.assertNotIn("ElevationRequirement", by_scope["user"])

    def test_url_names_the_setup(self):
        urls = {item["InstallerUrl"] for item in self.installer["Installers"]}
        self.assertEqual(len(urls), 1, urls)
        url = urls.pop()
        self.assertTrue(url.endswith("/" + self.setup_name), url)
        if not WINGET_URL.match(url):
            self.assertIn(URL_VARIABLE, url)


    def test_the_generator_alone_writes_the_same_bytes(self):
        (url,) = {item["InstallerUrl"] for item in self.installer["Installers"]}
        base = url[:-len(self.setup_name)] if WINGET_URL.match(url) else None
        with tempfile.TemporaryDirectory(prefix="glimmerfall-winget.") as work:
            folder = os.path.join(work, "winget")
            result = generate(folder, self.setup, base)
            self.assertEqual(result.returncode, 0, result.stderr)
            for name in FILES.values():
                with open(os.path.join(folder, name), "rb") as alone, \
                        open(os.path.join(self.release, "winget", name), "rb") as released:
                    self.assertEqual(alone.read(), released.read(), name)


# ---- the generator alone ----------------------------------------------------------------------

class GeneratorTest(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="glimmerfall-winget.")
        self.addCleanup(self.work.cleanup)
        self.setup = os.path.join(self.work.name, "Glimmerfall-9.8.7-setup.exe")
        with open(self.setup, "wb") as setup:
            setup.write(b"MZ stand-in setup\x00\xff" * 64)
        with open(self.setup, "rb") as setup:
            self.sha256 = hashlib.sha256(setup.read()).hexdigest().upper()

    def out(self, name="winget"):
        return os.path.join(self.work.name, name)

    def test_url_is_the_release_folder_and_the_setups_name(self):
        cases = [
            ("https://downloads.example/glimmerfall/9.8.7",
             "https://downloads.example/glimmerfall/9.8.7/Glimmerfall-9.8.7-setup.exe"),
            ("https://downloads.example/glimmerfall/9.8.7/",
             "https://downloads.example/glimmerfall/9.8.7/Glimmerfall-9.8.7-setup.exe"),
            ("http://mirror.example", "http://mirror.example/Glimmerfall-9.8.7-setup.exe"),
        ]
        for index, (base, wanted) in enumerate(cases):
            with self.subTest(base):
                folder = self.out(f"winget-{index}")
                result = generate(folder, self.setup, base)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(installer_urls(folder), {wanted})
                manifests = read_manifests(folder, self)
                self.assertNotIn("placeholder", manifests["installer"][0].lower())
                self.assertEqual({item["InstallerSha256"]
                                  for item in manifests["installer"][1]["Installers"]},
                                 {self.sha256})
                self.assertEqual(manifests["version"][1]["PackageVersion"], "9.8.7")

    def test_without_the_variable_a_placeholder_that_winget_rejects(self):
        for value in (None, ""):
            with self.subTest(repr(value)):
                folder = self.out(f"winget-{value!r}")
                result = generate(folder, self.setup, value)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(f"note: {URL_VARIABLE} is not set", result.stdout)
                (url,) = installer_urls(folder)
                self.assertIsNone(WINGET_URL.match(url), url)
                self.assertIn(URL_VARIABLE, url)
                text = read_manifests(folder, self)["installer"][0]
                self.assertIn(f"# InstallerUrl is a placeholder: set {URL_VARIABLE}", text)

    def test_bad_variable_stops_before_writing(self):
        for value in ("ftp://downloads.example/9.8.7", "downloads.example/9.8.7", "https://",
                      "https://downloads.example/a b", "https://downloads.example/?tag=9.8.7",
                      "https://downloads.example/#9.8.7", " https://downloads.example/"):
            with self.subTest(value):
                folder = self.out("refused")
                result = generate(folder, self.setup, value)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(URL_VARIABLE, result.stderr)
                self.assertIn(repr(value), result.stderr)
                self.assertFalse(os.path.exists(folder))

    def test_same_bytes_on_every_run(self):
        first, second = self.out("first"), self.out("second")
        self.assertEqual(generate(first, self.setup, None, TZ="UTC").returncode, 0)
        self.assertEqual(generate(second, self.setup, None, TZ="Pacific/Auckland",
                                  SOURCE_DATE_EPOCH="978307200").returncode, 0)
        for name in FILES.values():
            with open(os.path.join(first, name), "rb") as one, \
                    open(os.path.join(second, name), "rb") as other:
                self.assertEqual(one.read(), other.read(), name)


# ---- replacing an earlier set -----------------------------------------------------------------

def contents(folder):
    """{name: bytes} of the files in `folder`."""
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as data:
            found[name] = data.read()
    return found


class ManifestFolderTest(unittest.TestCase):

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="glimmerfall-winget.")
        self.addCleanup(work.cleanup)
        self.work = work.name

    def earlier_set(self):
        """A new folder holding winget/, an earlier set of manifests: (folder, winget/, its files)."""
        parent = tempfile.mkdtemp(dir=self.work)
        folder = os.path.join(parent, "winget")
        os.mkdir(folder)
        for name in FILES.values():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(b"the earlier " + name.encode("ascii") + b"\n")
        return parent, folder, contents(folder)

    @staticmethod
    def write(folder, base_url="https://downloads.example/9.8.7"):
        return winget_manifest.write_manifests(folder, "9.8.7", "Glimmerfall-9.8.7-setup.exe",
                                               "ab" * 32, base_url)

    def test_an_earlier_set_is_replaced_whole_or_kept(self):
        rename = os.rename

        def no_move_into_place(source, target):
            if os.path.basename(source).startswith(".winget.new."):
                raise OSError(28, "No space left on device")
            rename(source, target)

        # (case, the release URL, the rename in use, what the folder holds afterwards)
        cases = [
            ("written", "https://downloads.example/9.8.7", rename, "new"),
            # A value no check stopped (write_manifests takes it as given): 0xFF from the
            # environment, which UTF-8 cannot hold.
            ("a value that cannot be written", "https://downloads.example/\udcff", rename, "earlier"),
            ("the move into place fails", "https://downloads.example/9.8.7", no_move_into_place,
             "earlier"),
        ]
        for case, base_url, rename_in_use, outcome in cases:
            with self.subTest(case):
                parent, folder, earlier = self.earlier_set()
                with mock.patch.object(winget_manifest.os, "rename", rename_in_use):
                    if outcome == "new":
                        self.write(folder, base_url)
                    else:
                        self.assertRaises((ValueError, OSError), self.write, folder, base_url)
                self.assertEqual(os.listdir(parent), ["winget"], "work folders stayed behind")
                if outcome == "earlier":
                    self.assertEqual(contents(folder), earlier)
                else:
                    self.assertEqual(sorted(contents(folder)), sorted(FILES.values()))
                    self.assertEqual(installer_urls(folder),
                                     {f"{base_url}/Glimmerfall-9.8.7-setup.exe"})

    def test_a_folder_that_is_not_only_manifests_is_refused(self):
        parent, folder, _ = self.earlier_set()
        with open(os.path.join(folder, "notes.txt"), "w", encoding="ascii") as out:
            out.write("mine\n")
        link = os.path.join(parent, "link-to-winget")
        os.symlink(folder, link)
        plain_file = os.path.join(parent, "a-file")
        with open(plain_file, "wb") as out:
            out.write(b"mine\n")
        before = contents(folder)
        for case, target, wording in (("other files", folder, "holds other files"),
                                      ("a link", link, "is a link"),
                                      ("a file", plain_file, "is no folder")):
            with self.subTest(case):
                with self.assertRaises(winget_manifest.ManifestFolderError) as refused:
                    self.write(target)
                self.assertIn(wording, str(refused.exception))
                self.assertEqual(sorted(os.listdir(parent)), ["a-file", "link-to-winget", "winget"])
                self.assertTrue(os.path.islink(link))
                self.assertEqual(contents(folder), before)
                with open(plain_file, "rb") as kept:
                    self.assertEqual(kept.read(), b"mine\n")


# ---- the hand-written YAML --------------------------------------------------------------------

class YamlScalarTest(unittest.TestCase):
    TRICKY = ["1.0", "1.0.0", "10", "0755", "0x1F", "1e5", "123E45", ".inf", ".NaN", "1:20",
              "2026-12-15", "yes", "No", "on", "OFF", "y", "null", "Null", "~", "", "-", "- x",
              "a: b", "a:b", "x:", "a #b", "#a", "it's", "'q'", '"dq"', "/S /ALLUSERS", "@x", "`x",
              "%x", "&x", "*x", "!x", "{x}", "[x]", "x, y", "|x", ">x", "?x", " lead", "trail ",
              "<<", "=", "https://downloads.example/p?q=1&r#f", "Copyright (c) 2026 Orrindale",
              "Windows' screen saver", "3C1F" * 16, "1" * 64]

    def test_every_value_reads_back_as_written(self):
        for value in self.TRICKY:
            with self.subTest(value):
                text = f"Key: {winget_manifest.yaml_scalar(value)}\n"
                self.assertEqual(parse_yaml(text), {"Key": value}, text)
                if yaml is not None:
                    self.assertEqual(yaml.safe_load(text), {"Key": value}, text)

    def test_control_characters_are_refused(self):
        for value in ("two\nlines", "tab\there", "bell\x07"):
            with self.subTest(repr(value)), self.assertRaises(ValueError):
                winget_manifest.yaml_scalar(value)


if __name__ == "__main__":
    unittest.main()
