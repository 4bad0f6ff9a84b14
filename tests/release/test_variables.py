"""Tests of the URLs the release takes from the environment, GLIMMERFALL_SIGN_TIMESTAMP_URL and
GLIMMERFALL_RELEASE_URL, which one rule checks (packaging/url_check.py) before anything is
built. For each variable and each bad value of one table (CR/LF, a control character, a space,
a byte that is not UTF-8, no scheme, ftp:, no host):

  * the checks dev.sh runs before its cross build (codesign.py check, winget_manifest.py
    --check) refuse it with a line naming the variable;
  * make_release.py refuses it before it builds or removes anything: a folder holding an
    earlier release and its winget manifests stays as it was, byte for byte, nothing added;
  * winget_manifest.py alone leaves an earlier set of manifests as it was.

And URLs of the forms people use pass.

CMake (tests/release/CMakeLists.txt) passes GLIMMERFALL_SCR, GLIMMERFALL_SOURCE_DIR,
GLIMMERFALL_MAKENSIS and GLIMMERFALL_VERSION.
"""

import os
import subprocess
import sys
import tempfile
import unittest

PACKAGING_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging")
sys.path.insert(0, PACKAGING_DIR)
import url_check  # noqa: E402

TIMESTAMP_VARIABLE = "GLIMMERFALL_SIGN_TIMESTAMP_URL"
RELEASE_URL_VARIABLE = "GLIMMERFALL_RELEASE_URL"
RELEASE_VARIABLES = ("GLIMMERFALL_SIGN_PFX", "GLIMMERFALL_SIGN_PASSWORD_FILE", TIMESTAMP_VARIABLE,
                     RELEASE_URL_VARIABLE)
MANIFESTS = ("Orrindale.Glimmerfall.yaml", "Orrindale.Glimmerfall.locale.en-US.yaml",
             "Orrindale.Glimmerfall.installer.yaml")

# What a URL must not be. "\udcff" reaches the child as the byte 0xFF (surrogateescape).
BAD_URLS = [
    ("CR/LF", "http://tsa.example/\r\nX-Injected: 1"),
    ("a control character", "http://tsa.example/\x07bell"),
    ("a space", "http://tsa.example/a b"),
    ("a byte that is not UTF-8", "http://tsa.example/\udcff"),
    ("no scheme", "tsa.example/tsa"),
    ("ftp:", "ftp://tsa.example/tsa"),
    ("no host", "http:///tsa"),
]


def environ(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (tests/release/CMakeLists.txt sets it)")
    return value


def run(command, env):
    clean = {k: v for k, v in os.environ.items() if k not in RELEASE_VARIABLES}
    return subprocess.run(command, env={**clean, **env}, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace", timeout=300)


def snapshot(folder):
    """{path under folder: bytes, or None for a folder} of everything in it."""
    found = {}
    for parent, folders, files in os.walk(folder):
        for name in folders:
            found[os.path.relpath(os.path.join(parent, name), folder)] = None
        for name in files:
            with open(os.path.join(parent, name), "rb") as data:
                found[os.path.relpath(os.path.join(parent, name), folder)] = data.read()
    return found


class BadUrlTest(unittest.TestCase):

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="glimmerfall-variables.")
        self.addCleanup(work.cleanup)
        self.work = work.name
        # Signing files that can be read: the URL is checked before either is used.
        self.signing = {}
        for variable, name in (("GLIMMERFALL_SIGN_PFX", "signing.pfx"),
                               ("GLIMMERFALL_SIGN_PASSWORD_FILE", "password.txt")):
            self.signing[variable] = os.path.join(self.work, name)
            with open(self.signing[variable], "w", encoding="ascii") as out:
                out.write("stand-in\n")
        self.version = environ("GLIMMERFALL_VERSION")

    def earlier_release(self):
        """A new folder holding an earlier release with its manifests; returns it and what it
        holds."""
        out = os.path.join(tempfile.mkdtemp(dir=self.work), "release")
        os.makedirs(os.path.join(out, "winget"))
        for name in (f"Glimmerfall-{self.version}-win64.zip", f"Glimmerfall-{self.version}-setup.exe",
                     "SHA256SUMS", *(os.path.join("winget", manifest) for manifest in MANIFESTS)):
            with open(os.path.join(out, name), "wb") as data:
                data.write(f"the earlier {name}\n".encode("ascii"))
        return out, snapshot(out)

    # The tools that read each variable: the checks dev.sh runs first, then those that build.
    TOOLS = {TIMESTAMP_VARIABLE: ("codesign.py check", "make_release.py, signed"),
             RELEASE_URL_VARIABLE: ("winget_manifest.py --check", "make_release.py",
                                    "winget_manifest.py alone")}

    def command(self, tool, out):
        """The command line and environment of `tool`, writing into `out`."""
        make_release = [sys.executable, os.path.join(PACKAGING_DIR, "make_release.py"),
                        "--version", self.version, "--scr", environ("GLIMMERFALL_SCR"),
                        "--source-dir", environ("GLIMMERFALL_SOURCE_DIR"), "--out", out,
                        "--makensis", environ("GLIMMERFALL_MAKENSIS"),
                        "--policies", environ("GLIMMERFALL_POLICIES")]
        winget = [sys.executable, os.path.join(PACKAGING_DIR, "winget_manifest.py")]
        return {
            "codesign.py check": ([sys.executable, os.path.join(PACKAGING_DIR, "codesign.py"),
                                   "check"], self.signing),
            "make_release.py, signed": (make_release, self.signing),
            "make_release.py": (make_release, {}),
            "winget_manifest.py --check": (winget + ["--check"], {}),
            "winget_manifest.py alone": (winget + [
                "--setup", os.path.join(out, f"Glimmerfall-{self.version}-setup.exe"),
                "--out", os.path.join(out, "winget")], {}),
        }[tool]

    def test_a_bad_url_is_refused_before_anything_is_built(self):
        for variable, tools in self.TOOLS.items():
            for what, value in BAD_URLS:
                for tool in tools:
                    with self.subTest(variable=variable, value=what, tool=tool):
                        out, earlier = self.earlier_release()
                        command, env = self.command(tool, out)
                        result = run(command, {**env, variable: value})
                        self.assertNotEqual(result.returncode, 0, result.stdout)
                        lines = result.stderr.strip().split("\n")
                        self.assertEqual(len(lines), 1, result.stderr)
                        self.assertIn(f"{variable} must be", lines[0])
                        self.assertIn(ascii(value), lines[0])
                        self.assertEqual(snapshot(out), earlier, "the earlier release was touched")


class UrlRuleTest(unittest.TestCase):
    # (URL, whether it can be a download folder, which takes no query or fragment)
    GOOD = [("http://127.0.0.1:9/", True),
            ("https://downloads.example/glimmerfall/1.0.0", True),
            ("https://downloads.example:8443/1.0.0/", True),
            ("http://[::1]:8080/tsa", True),
            ("https://bücher.example/glimmerfall", True),
            ("https://tsa.example/sign?alg=sha256", False)]

    def test_the_urls_people_use_pass(self):
        for value, folder in self.GOOD:
            with self.subTest(value):
                self.assertEqual(url_check.checked_url("NAME", value), value)
                if folder:
                    self.assertEqual(url_check.checked_url("NAME", value, folder=True), value)
                else:
                    with self.assertRaises(url_check.BadUrl):
                        url_check.checked_url("NAME", value, folder=True)


if __name__ == "__main__":
    unittest.main()
