"""Tests of the release's installer under Wine, run silently as administrators and deployment
tools run it. Each scope gets a fresh Wine prefix and display of its own (tests/wine/winebench.sh
with the test HLSL compiler in system32, so the installed program can render):

  * for all users: the .scr in system32, identical to the zip's, and the zip's policy templates
    under policies\\ of the program's folder; the uninstall entry in HKLM;
    the user's screen saver set; the "Glimmerfall Settings" shortcut (the .scr with /c) in the
    common Start menu; the installed .scr renders; an install while the program runs
    fails and leaves its file whole; a second install over the first;
    the uninstaller that deployment tools run (QuietUninstallString) removes the files, the
    entry and the screen-saver choice, and keeps the user's settings;
  * for the current user: the same in %LOCALAPPDATA%\\Programs\\Glimmerfall, HKCU and the
    user's own Start menu, a failing
    install that exits non-zero, an update with /NOSAVER, and the uninstaller with /PURGE, which
    removes the settings too but leaves a screen saver that is no longer ours.

CMake (tests/release/CMakeLists.txt) passes the release files and the bench's equipment:
GLIMMERFALL_RELEASE_ZIP, GLIMMERFALL_RELEASE_SETUP, GLIMMERFALL_HLSL_DLL,
GLIMMERFALL_BENCH_KEEPER, GLIMMERFALL_WINE_DIR.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import gfbench  # noqa: E402  (the end-to-end tests' bench driver)
import shell_link  # noqa: E402

UNINSTALL_KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Glimmerfall"
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
SETTINGS_SHORTCUT = r"Microsoft\Windows\Start Menu\Programs\Glimmerfall Settings.lnk"
SETUP_EXIT_FAILED = 2
GROUP_POLICY_SCHEMA = "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"


def environ(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(f"{name} is not set (tests/release/CMakeLists.txt sets it for ctest)")
    return value


class FreshPrefix:
    """A bench of its own (Xvfb and a new Wine prefix) for one scope's tests."""

    def __init__(self, folder):
        self.folder = folder
        self.script = os.path.join(environ("GLIMMERFALL_WINE_DIR"), "winebench.sh")
        result = subprocess.run(
            [self.script, "start", folder, "--hlsl", environ("GLIMMERFALL_HLSL_DLL"),
             "--keeper", environ("GLIMMERFALL_BENCH_KEEPER")],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            raise gfbench.BenchError(f"winebench.sh start failed: {result.stdout}{result.stderr}")
        self.bench = gfbench.Bench(bench_dir=folder)
        # Wine's shell copies Start-menu shortcuts into the Linux desktop's menus in $HOME:
        # not from a test.
        self.bench.env["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"

    def stop(self):
        subprocess.run([self.script, "stop", self.folder], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=300)


class InstallerTestCase(unittest.TestCase):
    """Shared steps; each subclass is one scope in one fresh prefix."""

    scope_switch = None   # "/ALLUSERS" or "/CURRENTUSER"

    @classmethod
    def release(cls):
        """The installer and the zip to test."""
        return environ("GLIMMERFALL_RELEASE_SETUP"), environ("GLIMMERFALL_RELEASE_ZIP")

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="glimmerfall-installer.")
        cls.setup_exe, zip_path = cls.release()
        with zipfile.ZipFile(zip_path) as archive:
            cls.zip_scr = archive.read("Glimmerfall.scr")
            cls.zip_policies = {name: archive.read(name) for name in archive.namelist()
                                if name.startswith("policies/")}
        cls.prefix = FreshPrefix(os.path.join(cls.folder, "bench"))
        cls.bench = cls.prefix.bench
        cls.drive_c = os.path.join(cls.bench.prefix, "drive_c")
        cls.user_dir = os.path.dirname(cls.bench.temp_dir)   # C:\users\<user>

    @classmethod
    def tearDownClass(cls):
        cls.prefix.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    # ---- steps ---------------------------------------------------------------------------------

    def install(self, *extra):
        return self.bench.run_exe(self.setup_exe, ["/S", self.scope_switch, *extra], timeout=300)

    def entry(self, root):
        return self.bench.reg_query(f"{root}\\{UNINSTALL_KEY}")

    def desktop(self):
        return {name: value for name, (_, value) in self.bench.reg_query(DESKTOP_KEY).items()}

    def linux_path(self, windows_path):
        """The Linux path of C:\\... in the prefix (the prefix's file system is case-sensitive
        here; Wine's own folder names are used as Wine creates them)."""
        self.assertTrue(windows_path.lower().startswith("c:\\"), windows_path)
        return os.path.join(self.drive_c, *windows_path[3:].split("\\"))

    def shortcut_path(self):
        """Where the scope's "Glimmerfall Settings" shortcut belongs (Windows path)."""
        if self.scope_switch == "/ALLUSERS":
            return "C:\\ProgramData\\" + SETTINGS_SHORTCUT
        return f"C:\\users\\{os.path.basename(self.user_dir)}\\AppData\\Roaming\\{SETTINGS_SHORTCUT}"

    def assert_shortcut(self, scr_windows):
        """The shortcut opens the installed program's settings dialog, with its icon."""
        path = self.linux_path(self.shortcut_path())
        self.assertTrue(os.path.isfile(path), f"{self.shortcut_path()} is missing")
        link = shell_link.read(path)
        self.assertEqual((link.target or "").lower(), scr_windows.lower())
        self.assertEqual(link.arguments, "/c")
        self.assertEqual((link.icon_location.lower(), link.icon_index), (scr_windows.lower(), 0))

    def assert_installed(self, root, other_root, scr_windows, install_dir_windows):
        scr = self.linux_path(scr_windows)
        self.assertTrue(os.path.isfile(scr), f"{scr_windows} is missing")
        with open(scr, "rb") as installed:
            self.assertEqual(installed.read(), self.zip_scr, "the installed .scr is not the zip's")
        self.assertFalse(os.path.exists(scr + ".new"))
        install_dir = self.linux_path(install_dir_windows)
        self.assertEqual(sorted(os.listdir(install_dir)),
                         sorted(n for n in ("Glimmerfall.scr", "LICENSE.txt", "Uninstall.exe", "policies")
                                if n != "Glimmerfall.scr" or scr.startswith(install_dir)))
        # The administrative templates, as the zip holds them, under policies\ of the folder: the
        # policies in the .admx, their words in the .adml.
        self.assertEqual(sorted(self.zip_policies),
                         ["policies/Glimmerfall.admx", "policies/en-US/Glimmerfall.adml"])
        for name, element in (("policies/Glimmerfall.admx", "policyDefinitions"),
                              ("policies/en-US/Glimmerfall.adml", "policyDefinitionResources")):
            self.assertEqual(ElementTree.fromstring(self.zip_policies[name]).tag,
                             f"{{{GROUP_POLICY_SCHEMA}}}{element}", name)
        for name, data in self.zip_policies.items():
            with open(os.path.join(install_dir, *name.split("/")), "rb") as installed:
                self.assertEqual(installed.read(), data, f"the installed {name} is not the zip's")

        entry = self.entry(root)
        values = {name: value for name, (_, value) in entry.items()}
        uninstaller = f"{install_dir_windows}\\Uninstall.exe"
        self.assertEqual(values.get("DisplayName"), "Glimmerfall")
        self.assertEqual(values.get("DisplayVersion"), self.version())
        self.assertEqual(values.get("Publisher"), "Orrindale")
        self.assertEqual(values.get("DisplayIcon", "").lower(), f"{scr_windows},0".lower())
        self.assertEqual(values.get("InstallLocation", "").lower(), install_dir_windows.lower())
        self.assertEqual(values.get("UninstallString", "").lower(), f'"{uninstaller}"'.lower())
        self.assertEqual(values.get("QuietUninstallString", "").lower(), f'"{uninstaller}" /s'.lower())
        self.assertEqual(entry["EstimatedSize"][0], "REG_DWORD")
        size_kb = values["EstimatedSize"]
        self.assertTrue(len(self.zip_scr) // 1024 <= size_kb <= len(self.zip_scr) // 1024 + 400, size_kb)
        self.assertEqual(self.entry(other_root), {}, f"an entry under {other_root} too")

        desktop = self.desktop()
        self.assertEqual(desktop.get("SCRNSAVE.EXE", "").lower(), scr_windows.lower())
        self.assertEqual(desktop.get("ScreenSaveActive"), "1")
        self.assert_shortcut(scr_windows)

    def assert_renders(self, scr_windows):
        """The installed program's screenshot run: exit 0 and green rain in the picture."""
        png = os.path.join(self.folder, "installed.png")
        if os.path.exists(png):
            os.remove(png)
        self.bench.reg_set("speed", "REG_BINARY", 1.0)   # the rain falls in within 30 frames
        self.bench.clear_log()
        result = self.bench.run_exe(self.linux_path(scr_windows),
                                    ["/shot", self.bench.win_path(png), "30", "320", "180"], timeout=600)
        self.assertEqual(result.returncode, 0, self.bench.read_log())
        image = gfbench.read_png(png)
        self.assertEqual((image.width, image.height), (320, 180))
        lit = sum(1 for pixel in image.pixels() if max(pixel[:3]) > 20)
        self.assertGreater(lit, 320 * 180 * 0.005, "no rain in the installed program's picture")
        self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 320, 180), self.bench.read_log())

    def wait_until(self, condition, what, timeout=90):
        """The uninstaller finishes from a copy of itself after its first process has returned:
        waits for the state it leaves."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{what} within {timeout} s")
            time.sleep(0.5)

    @staticmethod
    def version():
        name = os.path.basename(environ("GLIMMERFALL_RELEASE_SETUP"))
        return name[len("Glimmerfall-"):-len("-setup.exe")]


class AllUsersTest(InstallerTestCase):
    scope_switch = "/ALLUSERS"
    scr = r"C:\windows\system32\Glimmerfall.scr"
    install_dir = r"C:\Program Files\Glimmerfall"

    def test_install_reinstall_run_and_uninstall(self):
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed("HKLM", "HKCU", self.scr, self.install_dir)
        self.assert_renders(self.scr)

        # The program running from the installed file (its development window): the installer
        # cannot replace the file, says so with its exit code and leaves the old file whole.
        running = self.bench.start_exe(self.linux_path(self.scr), ["/w"])
        try:
            self.bench.wait_for_window(r"^Glimmerfall \(dev\)$", timeout=120)
            result = self.install()
            self.assertEqual(result.returncode, SETUP_EXIT_FAILED)
            with open(self.linux_path(self.scr), "rb") as installed:
                self.assertEqual(installed.read(), self.zip_scr)
            self.assertFalse(os.path.exists(self.linux_path(self.scr) + ".new"))
        finally:
            self.bench.stop(running)

        # Over the first installation: replaced in place, still one entry.
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed("HKLM", "HKCU", self.scr, self.install_dir)

        # As deployment tools do: the entry's QuietUninstallString.
        settings_before = self.bench.reg_query_settings()
        self.assertIn("speed", settings_before)
        command = self.entry("HKLM")["QuietUninstallString"][1]
        uninstaller, switch = command.rsplit(" ", 1)
        result = self.bench.run_exe(self.linux_path(uninstaller.strip('"')), [switch], timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.wait_until(lambda: not self.entry("HKLM") and not os.path.exists(
            self.linux_path(self.install_dir)), "the uninstaller did not finish")
        self.assertFalse(os.path.exists(self.linux_path(self.scr)))
        self.assertFalse(os.path.exists(self.linux_path(self.shortcut_path())), "the shortcut stayed")
        self.assertNotIn("SCRNSAVE.EXE", self.desktop())
        self.assertEqual(self.bench.reg_query_settings(), settings_before, "the settings changed")


class CurrentUserTest(InstallerTestCase):
    scope_switch = "/CURRENTUSER"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.install_dir = r"C:\users\%s\AppData\Local\Programs\Glimmerfall" % os.path.basename(cls.user_dir)
        cls.scr = cls.install_dir + r"\Glimmerfall.scr"

    def test_1_a_failed_install_exits_non_zero(self):
        # A file where the installation folder belongs: nothing can be written.
        blocker = self.linux_path(self.install_dir)
        os.makedirs(os.path.dirname(blocker), exist_ok=True)
        with open(blocker, "w", encoding="ascii") as block:
            block.write("in the way\n")
        try:
            result = self.install()
            self.assertNotEqual(result.returncode, 0)
            self.assertEqual(self.entry("HKCU"), {})
        finally:
            os.remove(blocker)

    def test_2_install_reinstall_run_and_purge(self):
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed("HKCU", "HKLM", self.scr, self.install_dir)
        self.assert_renders(self.scr)
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed("HKCU", "HKLM", self.scr, self.install_dir)

        # The user has since chosen another screen saver: the uninstaller leaves that alone.
        other = r"C:\windows\system32\Other.scr"
        self.bench.wine("reg", "add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/t", "REG_SZ", "/d", other, "/f")
        # An update with /NOSAVER keeps that choice too.
        result = self.install("/NOSAVER")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.desktop().get("SCRNSAVE.EXE"), other)
        self.assertIn("speed", self.bench.reg_query_settings())

        # Run in place from a copy (as the uninstaller does itself), so its exit code comes back.
        copy = os.path.join(self.folder, "Uninstall-copy.exe")
        shutil.copyfile(os.path.join(self.linux_path(self.install_dir), "Uninstall.exe"), copy)
        result = self.bench.run_exe(copy, ["/S", "/PURGE", f"_?={self.install_dir}"], timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertFalse(os.path.exists(self.linux_path(self.install_dir)))
        self.assertFalse(os.path.exists(self.linux_path(self.shortcut_path())), "the shortcut stayed")
        self.assertEqual(self.entry("HKCU"), {})
        self.assertEqual(self.desktop().get("SCRNSAVE.EXE"), other)
        self.assertEqual(self.bench.reg_query_settings(), {}, "the settings were not removed")
        self.assertEqual(self.bench.reg_query(r"HKCU\Software\Orrindale"), {})


if __name__ == "__main__":
    unittest.main()
