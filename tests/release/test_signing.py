"""Tests of the signed release. A throwaway self-signed code-signing certificate (openssl, its
PKCS#12 protected by a password in a file whose first line it is, with CRLF and a second line
after it) signs a release of the built Glimmerfall.scr (packaging/make_release.py, no time
stamp: no network here) into a folder whose name holds what a shell would run: $(...), `...`,
quotes and a semicolon; then:

  * none of that ran (its marker files do not exist);

  * every program the release carries verifies against that certificate (osslsigncode verify):
    the zip's .scr, the setup, and each program packed in the setup (the NSIS plugins and the
    uninstaller); SHA256SUMS holds the signed files' hashes;
  * the password appears in no output file, nor in what the release printed, and the temporary
    copies are gone;
  * a signing given halfway is refused with a message naming what is missing, and one that fails
    (a time-stamping server that does not answer) leaves no release;
  * codesign.py run alone on a file keeps that file as it was when signing fails, and replaces it
    with a signed copy when it works; its makensis step removes its working copy on failure;
  * installed silently under Wine (a fresh prefix, as test_installer.py does), the installed .scr
    and Uninstall.exe are signed and the .scr renders.

The sizes of the signed and unsigned packages are printed for comparison.

CMake (tests/release/CMakeLists.txt) passes test_installer.py's variables and GLIMMERFALL_SCR,
GLIMMERFALL_SOURCE_DIR, GLIMMERFALL_MAKENSIS.
"""

import hashlib
import os
import secrets
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import nsis_payload
import test_installer

SIGN_VARIABLES = ("GLIMMERFALL_SIGN_PFX", "GLIMMERFALL_SIGN_PASSWORD_FILE",
                  "GLIMMERFALL_SIGN_TIMESTAMP_URL")


def run(command, **kwargs):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=300, **kwargs)


def make_certificate(folder, password):
    """A self-signed code-signing certificate (cert.pem) and its PKCS#12 (signing.pfx), whose
    password is the first line of password.txt (a Windows line end, then a line that is no part
    of it). Returns (pfx, password file, certificate)."""
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    pfx, password_file = os.path.join(folder, "signing.pfx"), os.path.join(folder, "password.txt")
    # openssl's file: takes the first line, up to LF only: a file of its own, removed below.
    openssl_password = os.path.join(folder, "openssl-password.txt")
    with open(openssl_password, "w", encoding="ascii") as out:
        out.write(password + "\n")
    with open(password_file, "w", encoding="ascii", newline="") as out:
        out.write(password + "\r\nthis second line is no part of the password\r\n")
    for command in (
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
             "-days", "2", "-subj", "/CN=Glimmerfall test signing",
             "-addext", "keyUsage=critical,digitalSignature",
             "-addext", "extendedKeyUsage=codeSigning"],
            ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", pfx,
             "-passout", f"file:{openssl_password}"]):
        result = run(command)
        if result.returncode != 0:
            raise RuntimeError(f"{command[:2]} failed: {result.stderr}")
    os.remove(key)
    os.remove(openssl_password)
    return pfx, password_file, cert


def make_release(out, env):
    env = {**{k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES}, **env}
    return run([sys.executable, os.path.join(test_installer.environ("GLIMMERFALL_SOURCE_DIR"),
                                             "packaging", "make_release.py"),
                "--version", test_installer.InstallerTestCase.version(),
                "--scr", test_installer.environ("GLIMMERFALL_SCR"),
                "--source-dir", test_installer.environ("GLIMMERFALL_SOURCE_DIR"),
                "--out", out, "--makensis", test_installer.environ("GLIMMERFALL_MAKENSIS"),
                "--policies", test_installer.environ("GLIMMERFALL_POLICIES")], env=env)


# An output folder's name holding what a shell would run: $(...), `...`, quotes and a command
# after a semicolon, each touching a marker file beside the release's folder (their absolute
# paths make nested folders of the name).
HOSTILE_NAME = ("out $(touch {marker}-dollar) `touch {marker}-backtick` it's\" ; "
                "touch {marker}-semicolon ; \"end")


def hostile_markers(folder):
    marker = os.path.join(folder, "shell-ran")
    return marker, [marker + suffix for suffix in ("-dollar", "-backtick", "-semicolon")]


class SignedRelease:
    """One signed release for the whole module, made once, in a folder named HOSTILE_NAME."""
    folder = None

    @classmethod
    def make(cls):
        """The release made (once), whether or not that worked."""
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="glimmerfall-signing.")
            cls.password = "pw-" + secrets.token_urlsafe(24)
            cls.pfx, cls.password_file, cls.cert = make_certificate(cls.folder, cls.password)
            cls.temp = os.path.join(cls.folder, "tmp")
            os.mkdir(cls.temp)
            marker, cls.markers = hostile_markers(cls.folder)
            cls.out = os.path.join(cls.folder, HOSTILE_NAME.format(marker=marker))
            cls.result = make_release(cls.out, {"GLIMMERFALL_SIGN_PFX": cls.pfx,
                                                "GLIMMERFALL_SIGN_PASSWORD_FILE": cls.password_file,
                                                "TMPDIR": cls.temp})
            version = test_installer.InstallerTestCase.version()
            cls.setup = os.path.join(cls.out, f"Glimmerfall-{version}-setup.exe")
            cls.zip = os.path.join(cls.out, f"Glimmerfall-{version}-win64.zip")
        return cls

    @classmethod
    def get(cls):
        """The release, which must have worked."""
        cls.make()
        if cls.result.returncode != 0:
            raise AssertionError(f"the signed release failed:\n{cls.result.stdout}{cls.result.stderr}")
        return cls


class OutputFolderTest(unittest.TestCase):

    def test_no_shell_reads_the_output_folder(self):
        release = SignedRelease.make()
        ran = [os.path.basename(path) for path in release.markers if os.path.lexists(path)]
        self.assertEqual(ran, [], "a shell ran what the output folder's name holds")
        self.assertEqual(release.result.returncode, 0, release.result.stderr)


class SignedReleaseTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.release = SignedRelease.get()

    def assert_signed(self, what, data):
        path = os.path.join(self.release.folder, "to-verify")
        with open(path, "wb") as out:
            out.write(data)
        result = run(["osslsigncode", "verify", "-CAfile", self.release.cert, "-in", path])
        self.assertEqual(result.returncode, 0,
                         f"{what} does not verify:\n{result.stdout}{result.stderr}")
        self.assertIn("SHA256", result.stdout, f"{what}: not a SHA-256 digest")

    def test_every_program_of_the_release_is_signed(self):
        with zipfile.ZipFile(self.release.zip) as archive:
            self.assert_signed("the zip's Glimmerfall.scr", archive.read("Glimmerfall.scr"))
        with open(self.release.setup, "rb") as setup_file:
            setup = setup_file.read()
        self.assert_signed("the setup", setup)
        packed = nsis_payload.programs(setup)
        # Glimmerfall.scr, the uninstaller and the plugins the script calls (UserInfo, nsDialogs,
        # System) at least.
        self.assertGreaterEqual(len(packed), 5)
        for number, program in enumerate(packed):
            self.assert_signed(f"program {number} packed in the setup ({len(program)} bytes)", program)

        with open(os.path.join(self.release.out, "SHA256SUMS"), encoding="ascii") as sums:
            lines = sums.read().split("\n")[:-1]
        for line in lines:
            digest, name = line.split("  ")
            with open(os.path.join(self.release.out, name), "rb") as data:
                self.assertEqual(hashlib.sha256(data.read()).hexdigest(), digest, name)
        self.assertEqual(len(lines), 2)

        unsigned_setup, unsigned_zip = test_installer.InstallerTestCase.release()
        print(f"\nsizes: setup {os.path.getsize(unsigned_setup)} bytes unsigned, "
              f"{os.path.getsize(self.release.setup)} signed; zip {os.path.getsize(unsigned_zip)} "
              f"unsigned, {os.path.getsize(self.release.zip)} signed", file=sys.stderr)

    def test_the_password_is_nowhere(self):
        password = self.release.password
        printed = self.release.result.stdout + self.release.result.stderr
        self.assertNotIn(password, printed)
        forms = (password.encode("ascii"), password.encode("utf-16-le"))
        names = sorted(os.path.relpath(os.path.join(folder, name), self.release.out)
                       for folder, _, files in os.walk(self.release.out) for name in files)
        self.assertEqual(len(names), 6, names)  # zip, setup, SHA256SUMS and three winget manifests
        for name in names:
            with open(os.path.join(self.release.out, name), "rb") as data:
                content = data.read()
            for form in forms:
                self.assertNotIn(form, content, f"the password is in {name}")
        with zipfile.ZipFile(self.release.zip) as archive:
            for entry in archive.namelist():
                self.assertNotIn(forms[0], archive.read(entry), f"the password is in the zip's {entry}")
        with open(self.release.setup, "rb") as setup_file:
            packed = nsis_payload.blocks(setup_file.read())
        for block in packed:
            for form in forms:
                self.assertNotIn(form, block, "the password is packed in the setup")
        self.assertEqual(os.listdir(self.release.temp), [], "temporary files stayed behind")

    def test_a_signing_given_halfway_is_refused(self):
        given = {"GLIMMERFALL_SIGN_PFX": self.release.pfx,
                 "GLIMMERFALL_SIGN_PASSWORD_FILE": self.release.password_file,
                 "GLIMMERFALL_SIGN_TIMESTAMP_URL": "http://127.0.0.1:9/"}
        pfx, password, timestamp = SIGN_VARIABLES
        wording = {pfx: f"{pfx} is set but {password} is not",
                   password: f"{password} is set but {pfx} is not",
                   timestamp: f"{timestamp} is set but {pfx} and {password} are not"}
        for alone in SIGN_VARIABLES:
            with self.subTest(alone=alone):
                out = os.path.join(self.release.folder, "half-" + alone)
                result = make_release(out, {alone: given[alone]})
                self.assertNotEqual(result.returncode, 0)
                missing = [name for name in SIGN_VARIABLES[:2] if name != alone]
                self.assertIn(missing[0], result.stderr)
                self.assertIn(wording[alone], result.stderr)
                self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [])

    def test_codesign_alone_replaces_a_file_only_with_its_signed_copy(self):
        with open(test_installer.environ("GLIMMERFALL_SCR"), "rb") as scr:
            original = scr.read()
        codesign = os.path.join(test_installer.environ("GLIMMERFALL_SOURCE_DIR"), "packaging",
                                "codesign.py")
        no_server = "http://127.0.0.1:9/"   # a closed local port: signing fails
        cases = [("sign", no_server, "unchanged"), ("finalize", no_server, "removed"),
                 ("sign", None, "signed"), ("finalize", None, "signed")]
        for command, timestamp_url, outcome in cases:
            with self.subTest(command=command, outcome=outcome):
                folder = tempfile.mkdtemp(prefix=f"{command}-{outcome}.", dir=self.release.folder)
                path = os.path.join(folder, "Glimmerfall.scr")
                with open(path, "wb") as out:
                    out.write(original)
                os.chmod(path, 0o750)
                env = {**{k: v for k, v in os.environ.items() if k not in SIGN_VARIABLES},
                       "GLIMMERFALL_SIGN_PFX": self.release.pfx,
                       "GLIMMERFALL_SIGN_PASSWORD_FILE": self.release.password_file}
                if timestamp_url:
                    env["GLIMMERFALL_SIGN_TIMESTAMP_URL"] = timestamp_url
                result = run([sys.executable, codesign, command, path], env=env)
                self.assertEqual(result.returncode == 0, outcome == "signed", result.stderr)
                # Nothing of the signing's own stays beside the file.
                self.assertEqual(os.listdir(folder), [] if outcome == "removed" else ["Glimmerfall.scr"])
                if outcome == "removed":
                    continue
                with open(path, "rb") as kept:
                    data = kept.read()
                if outcome == "unchanged":
                    self.assertIn("could not sign", result.stderr)
                    self.assertEqual(data, original, "a file that could not be signed was changed")
                else:
                    self.assert_signed(f"the file `codesign.py {command}` signed", data)
                    self.assertEqual(os.stat(path).st_mode & 0o777, 0o750)

    def test_a_failed_signing_leaves_no_release(self):
        # A time-stamping server that does not answer (a closed local port): no release at all.
        out = os.path.join(self.release.folder, "no-time-stamp")
        result = make_release(out, {"GLIMMERFALL_SIGN_PFX": self.release.pfx,
                                    "GLIMMERFALL_SIGN_PASSWORD_FILE": self.release.password_file,
                                    "GLIMMERFALL_SIGN_TIMESTAMP_URL": "http://127.0.0.1:9/"})
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("could not sign", result.stderr)
        self.assertEqual(os.listdir(out), [])
        self.assertNotIn(self.release.password, result.stdout + result.stderr)


class SignedInstallTest(test_installer.InstallerTestCase):
    """The signed setup installed silently for the current user under Wine."""
    scope_switch = "/CURRENTUSER"

    @classmethod
    def release(cls):
        signed = SignedRelease.get()
        cls.cert = signed.cert
        # Windows (and Wine) take no quote in a path: the setup runs from a plain folder.
        plain = os.path.join(signed.folder, "to-install")
        os.makedirs(plain, exist_ok=True)
        for path in (signed.setup, signed.zip):
            shutil.copyfile(path, os.path.join(plain, os.path.basename(path)))
        return (os.path.join(plain, os.path.basename(signed.setup)),
                os.path.join(plain, os.path.basename(signed.zip)))

    def test_installed_programs_are_signed_and_render(self):
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        install_dir = r"C:\users\%s\AppData\Local\Programs\Glimmerfall" % os.path.basename(
            self.user_dir)
        for name in ("Glimmerfall.scr", "Uninstall.exe"):
            with self.subTest(name=name):
                result = run(["osslsigncode", "verify", "-CAfile", self.cert,
                              "-in", self.linux_path(f"{install_dir}\\{name}")])
                self.assertEqual(result.returncode, 0, f"the installed {name} does not verify:\n"
                                 f"{result.stdout}{result.stderr}")
        self.assert_renders(f"{install_dir}\\Glimmerfall.scr")


def tearDownModule():
    if SignedRelease.folder:
        shutil.rmtree(SignedRelease.folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
