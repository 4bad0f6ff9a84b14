"""End-to-end tests of the settings dialog: `Glimmerfall.scr /c` and `/c:<hwnd>` under Wine, driven
like a user with xdotool (keys to the focused dialog, a click on the close box) and checked from
outside: the X display, the registry, the log, the exit code and a screenshot run afterwards.

Two gaps of Wine 8 on the bench are closed here, not in the program:
  * Direct3D output into a child window never reaches the X screen: the dialog's area shows the
    grey dialog background. Wine draws it into an off-screen X window of the preview's size, which
    can be read directly (`import -window`); `preview_picture` does that.
  * Without a window manager the owner of a window is only visible as the X property
    WM_TRANSIENT_FOR, which Wine sets from the window's owner.

The keyboard order is the dialog's tab order, the left column first: density, speed, glyph size,
glow intensity (skipped while disabled), then the tabs and the page in front of them (the Rain page
first: glyph set, the glyph box (skipped unless the glyph set is Custom), colour, "Pick colour…"
(skipped unless the colour is Custom), Fog, Waves, Panning, Bloom glow, HDR highlights), and below
them Reset to Defaults, the link, Cancel, Save. The focus starts on the density slider. Ctrl+Page
Down and Ctrl+Page Up turn the pages (Rain, Clock, Screen saver, Advanced); Alt and a mnemonic
reach a control of the page in front."""

import os
import re
import subprocess
import sys
import time
import unittest

import gfbench

TITLE = "^Glimmerfall - Settings$"
HOST_TITLE = "^Glimmerfall test host$"
PROJECT_PAGE = "https://github.com/orrindale/glimmerfall"
# Where Windows keeps the user's screen saver, and where a policy sets it.
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
POLICY_KEY = r"HKCU\Software\Policies\Microsoft\Windows\Control Panel\Desktop"
# The organisation's policies over the settings, below HKLM (the machine's) and HKCU (the user's).
SETTINGS_POLICY = r"\Software\Policies\Orrindale\Glimmerfall"

# Glyphs per glyph set, as the atlas lines report them.
GLYPHS = {0: 66, 1: 2, 2: 16, 3: 10, 4: 4, 5: 152}

# Every value a Save of the defaults writes, by name: the record's defaults as the product's own
# sources give them (gfbench.read_settings_values), so that a new field needs nothing here.
DEFAULTS = gfbench.SETTINGS_DEFAULTS
DOUBLES = tuple(name for name, regtype in gfbench.SETTINGS_VALUES.items()
                if regtype == "REG_BINARY")

# Palettes by their place in the colour list.
GREEN, AMBER, BLUE, RED, WHITE, CUSTOM = range(6)

# Stored values a user might have: every value, most of them not the defaults; speed lies halfway
# between two thousandths and the fog switch is a non-zero other than 1.
STORED = dict(
    DEFAULTS, speed=0.4205, bloomIntensity=0.75, encoding=5, fog=7, waves=0, panning=1,
    textured=0, wireframe=1, bloom=0, monitors=2, palette=AMBER, customColor=0x00123456,
    glyphSize=0.25, frameRate=1, powerSaverOnBattery=0)

# What a Save of a dialog opened without stored glyphs writes for them.
NO_GLYPHS = {"customGlyphs": ""}

# The glyph box gets Greek letters pasted from the X clipboard, then digits typed. Only ASCII is
# typed: xdotool types a character the keyboard map lacks through a key remapped for that moment,
# and Wine 8 reads the key after the map is restored, so nothing arrives.
PASTED_GLYPHS = "αβγδεζηθ"
TYPED_GLYPHS = "01"

# Owns the X clipboard with argv[1] for as long as it runs.
CLIPBOARD_OWNER = ("import sys, tkinter\n"
                   "root = tkinter.Tk()\n"
                   "root.withdraw()\n"
                   "root.clipboard_clear()\n"
                   "root.clipboard_append(sys.argv[1])\n"
                   "print('owned', flush=True)\n"
                   "root.mainloop()\n")


def tabs(count):
    return ["Tab"] * count


def lit_fraction(image):
    pixels = image.pixels()
    return sum(1 for p in pixels if max(p[:3]) > 40) / len(pixels)


def mul_div(value, numerator, denominator):
    """Windows' MulDiv for positive numbers: rounds half up."""
    return (value * numerator + denominator // 2) // denominator


class Dialog:
    """One run of the dialog: started, visible, its preview up (unless told otherwise)."""

    def __init__(self, test, args=("/c",), wait_for_preview=True):
        self.test = test
        self.bench = test.bench
        self.process = self.bench.start_scr(list(args))
        test.addCleanup(self.bench.stop, self.process)
        self.window = self.bench.wait_for_window(TITLE, timeout=120)[0]
        self.preview_size = None
        # Under DXVK the preview gets no renderer (no Vulkan surface for a child window in Wine 8).
        if wait_for_preview and self.bench.d3d != "dxvk":
            log = self.bench.wait_for_log(gfbench.log_line("LOG_RENDERER_READY"), timeout=120)
            width, height = gfbench.log_line_fields("LOG_RENDERER_READY", log)[0][:2]
            self.preview_size = (int(width), int(height))
        # A click on the caption makes the dialog the active window, as a user would.
        self.click_in_window(60, 10)

    def geometry(self):
        """(x, y, width, height) of the dialog's X window, which includes Wine's own frame."""
        text = self.bench.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
        return tuple(int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))

    def click_in_window(self, x, y):
        left, top, _, _ = self.geometry()
        self.bench.xdotool("mousemove", left + x, top + y, "click", "1")

    def click_close_box(self):
        # Wine's close box sits in the caption's top right corner.
        _, _, width, _ = self.geometry()
        self.click_in_window(width - 13, 12)

    def keys(self, *names):
        self.bench.xdotool("key", "--delay", "60", *names)

    def type(self, text):
        """Types `text` into the focused control (ASCII: see TYPED_GLYPHS)."""
        self.bench.xdotool("type", "--delay", "60", text)

    def transient_for(self):
        """The X window the dialog is transient for (its owner), or None."""
        text = subprocess.run(["xprop", "-id", self.window, "WM_TRANSIENT_FOR"],
                              env=self.bench.env, capture_output=True, text=True,
                              timeout=60).stdout
        match = re.search(r"window id # (0x[0-9a-f]+)", text)
        return int(match.group(1), 16) if match else None

    def preview_window(self):
        """The off-screen X window Wine draws the preview's Direct3D output into."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.bench.env,
                              capture_output=True, text=True, timeout=60).stdout
        size = "%dx%d" % self.preview_size
        found = re.findall(r"^\s+(0x[0-9a-f]+) \(has no name\): \(\)\s+" + size + r"\+", tree,
                           re.MULTILINE)
        self.test.assertEqual(len(found), 1, f"one X window of {size} for the preview:\n{tree}")
        return found[0]

    def preview_picture(self, path):
        subprocess.run(["import", "-window", self.preview_window(), f"PNG24:{path}"],
                       env=self.bench.env, check=True, capture_output=True, timeout=60)
        return gfbench.read_png(path)

    def screenshot(self, path):
        """The dialog as the X display shows it, with the preview's real picture laid into the
        area that Wine leaves grey, where the program's child window lies."""
        x, y, width, height = self.geometry()
        screen = self.test.path("screen.png")
        self.bench.screenshot_display(screen)
        command = ["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage"]
        if self.preview_size:
            preview = self.test.path("preview.png")
            self.preview_picture(preview)
            left, top = self.point(7, 7)
            command += [preview, "-geometry", f"+{left}+{top}", "-composite"]
        subprocess.run(command + [path], check=True, capture_output=True, timeout=60)
        return path

    def point(self, x_units, y_units):
        """A point of the dialog's client area given in dialog units, as pixels in its X window.
        The preview (240 x 135 units) gives the dialog's base units; Wine's frame is as wide on
        the left, right and bottom, and the caption takes the rest at the top. Without a preview
        (DXVK) the client area (472 x 254 units) gives them: base units are whole pixels, and
        the frame adds less than 118 pixels across and 31 down."""
        _, _, width, height = self.geometry()
        if self.preview_size:
            preview_width, preview_height = self.preview_size
            base_x = round(preview_width * 4 / 240)
            base_y = round(preview_height * 8 / 135)
        else:
            base_x = width // 118
        border = (width - mul_div(472, base_x, 4)) // 2
        if not self.preview_size:
            base_y = (height - border) * 8 // 254
        client_top = height - border - mul_div(254, base_y, 8)
        return border + mul_div(x_units, base_x, 4), client_top + mul_div(y_units, base_y, 8)

    def wait_for_end(self):
        return self.process.wait(timeout=60)


class DialogTest(gfbench.BenchTestCase):

    folder_prefix = "glimmerfall-dialog."

    def store(self, settings):
        for name, value in settings.items():
            regtype = gfbench.SETTINGS_VALUES[name]
            self.bench.reg_set(name, regtype, float(value) if name in DOUBLES else value)

    def stored(self):
        """The settings key as {name: value}, doubles decoded; every value must have its type."""
        values = {}
        for name, (regtype, value) in self.bench.reg_query().items():
            self.assertEqual(regtype, gfbench.SETTINGS_VALUES.get(name), name)
            values[name] = gfbench.bytes_double(value) if name in DOUBLES else value
        return values

    def stored_text(self, name):
        """A REG_SZ value of the settings, every character kept: `reg export` writes UTF-16,
        where the console output of `reg query` loses what its code page lacks."""
        exported = self.path("settings.reg")
        self.bench.wine("reg", "export", gfbench.SETTINGS_KEY, self.bench.win_path(exported), "/y")
        with open(exported, encoding="utf-16") as export:
            text = export.read()
        match = re.search(r'^"%s"="((?:[^"\\]|\\.)*)"$' % re.escape(name), text, re.M)
        self.assertIsNotNone(match, f"no REG_SZ {name} in:\n{text}")
        return re.sub(r"\\(.)", r"\1", match.group(1))

    def assert_closed(self, dialog, result, saved):
        self.assertEqual(dialog.wait_for_end(), 0)
        self.assertIn(gfbench.log_line("LOG_CONFIG_DIALOG_CLOSED", result, saved),
                      self.bench.read_log().splitlines())

    def path(self, name):
        return os.path.join(self.folder, name)

    # ---- showing the dialog ----------------------------------------------------------------

    def test_opens_without_owner_with_moving_rain_in_the_preview(self):
        # At the default speed the first seconds of rain are a few glyphs at the top edge.
        self.store({"speed": 1.0})
        dialog = Dialog(self)
        self.assertIsNone(dialog.transient_for(), "no host window: no owner")
        if self.bench.d3d == "dxvk":
            # No preview there (see gfbench.Bench.skip_unless_child_windows_render): the dialog
            # runs without it and closes as anywhere else.
            self.assertRegex(self.bench.read_log(), r"<- \w+->CreateSwapChainForHwnd")
            dialog.keys("Escape")
            self.assert_closed(dialog, 2, 0)
            self.skip_preview_checks()

        # The picture of the whole dialog, for a person to look at.
        artifacts = self.bench.build_path("e2e-artifacts")
        os.makedirs(artifacts, exist_ok=True)
        dialog.screenshot(os.path.join(artifacts, "dialog.png"))
        # Each of the other pages, and round to the first again; the focus stays on the slider.
        for page in ("clock", "saver", "advanced"):
            dialog.keys("ctrl+Next")
            time.sleep(0.3)
            dialog.screenshot(os.path.join(artifacts, f"dialog-{page}.png"))
        dialog.keys("ctrl+Next")

        first = dialog.preview_picture(self.path("first.png"))
        time.sleep(0.5)
        second = dialog.preview_picture(self.path("second.png"))
        self.assertEqual((first.width, first.height), (second.width, second.height))
        self.assertNotEqual(first.rgba, second.rgba, "the rain moves")
        self.assertGreater(lit_fraction(second), 0.002, "rain is falling in the preview")
        self.assertLess(lit_fraction(second), 0.5, "rain on a dark background")

        # Textured off draws every glyph as a full cell: the next frames are much brighter. The
        # switch is on the Advanced page, the one before the first.
        dialog.keys("ctrl+Prior", "alt+t")
        time.sleep(0.5)
        solid = dialog.preview_picture(self.path("solid.png"))
        self.assertGreater(lit_fraction(solid), 2 * lit_fraction(second))

        dialog.keys("Escape")
        self.assert_closed(dialog, 2, 0)
        self.assertEqual(self.stored(), {"speed": 1.0})

    def test_host_window_on_the_command_line_owns_the_dialog(self):
        other_hosts = self.host_windows()
        host = subprocess.Popen(["wine", self.bench.build_path("bin", "host_window.exe")],
                                env=self.bench.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        self.addCleanup(host.stdout.close)
        self.addCleanup(host.stdin.close)
        self.addCleanup(self.bench.stop, host)
        match = re.match(r"hwnd=(\d+)", host.stdout.readline())
        self.assertIsNotNone(match, "the host window came up")
        self.bench.wait_for_window(HOST_TITLE)
        (host_window,) = self.host_windows() - other_hosts

        dialog = Dialog(self, [f"/c:{match.group(1)}"], wait_for_preview=False)
        self.assertEqual(dialog.transient_for(), int(host_window))
        dialog.click_close_box()
        self.assert_closed(dialog, 2, 0)
        host.stdin.write("close\n")
        host.stdin.flush()

    def test_owner_that_is_no_window_is_dropped_and_the_dialog_shown(self):
        # A stale or mistyped handle: the dialog comes up unowned, as with /c, and says why.
        for handle in ("-1", "12345"):
            with self.subTest(handle):
                self.bench.clear_log()
                dialog = Dialog(self, [f"/c:{handle}"], wait_for_preview=False)
                self.assertIsNone(dialog.transient_for(), "no owner")
                owner = int(handle) & ((1 << 64) - 1)
                self.assertIn(gfbench.log_line("LOG_CONFIG_OWNER_NOT_A_WINDOW", owner),
                              self.bench.read_log().splitlines())
                dialog.keys("Escape")
                self.assert_closed(dialog, 2, 0)

    def test_project_link_opens_the_project_page(self):
        # Wine hands web addresses to the programs listed in its WineBrowser key: here a script
        # that writes down what it was given.
        opened = self.path("opened.txt")
        recorder = self.path("record-url.sh")
        with open(recorder, "w") as script:
            script.write(f'#!/bin/sh\necho "$@" >> {opened}\n')
        os.chmod(recorder, 0o755)
        browsers = r"HKCU\Software\Wine\WineBrowser"
        self.bench.reg_set("Browsers", "REG_SZ", recorder, key=browsers)
        self.addCleanup(self.bench.wine, "reg", "delete", browsers, "/v", "Browsers", "/f",
                        check=False)

        dialog = Dialog(self)
        # Back from the first control: Save, Cancel, the link.
        dialog.keys(*["shift+Tab"] * 3, "Return")        # the focused link: NM_RETURN
        self.wait_for_lines(opened, 1)
        dialog.click_in_window(*dialog.point(110, 240))  # the link's text: NM_CLICK
        self.assertEqual(self.wait_for_lines(opened, 2), [PROJECT_PAGE] * 2)
        dialog.keys("Escape")
        self.assert_closed(dialog, 2, 0)

    def wait_for_lines(self, path, count, timeout=60):
        deadline = time.monotonic() + timeout
        lines = []
        while len(lines) < count and time.monotonic() < deadline:
            time.sleep(0.2)
            if os.path.isfile(path):
                with open(path) as f:
                    lines = f.read().splitlines()
        self.assertEqual(len(lines), count, lines)
        return lines

    # ---- saving --------------------------------------------------------------------------------

    def test_save_without_changes_writes_every_value(self):
        self.store(STORED)
        dialog = Dialog(self, wait_for_preview=False)
        dialog.keys("Return")
        self.assert_closed(dialog, 1, 1)
        expected = dict(STORED, speed=0.421, fog=1, **NO_GLYPHS)
        self.assertEqual(self.stored(), expected)

    def test_every_changed_control_is_saved_and_used_by_the_next_run(self):
        self.store(STORED)
        dialog = Dialog(self)
        # The preview (where there is one: not on DXVK) shows the stored glyph set.
        preview = self.bench.d3d != "dxvk"
        if preview:
            self.assertEqual(self.atlas_glyph_counts(), [GLYPHS[5]])
        # The glow slider is skipped: bloom is off. The tabs, then the glyph set on the Rain page.
        dialog.keys("Right", "Tab", "End", "Tab", "End", "Tab", "Tab", "Up")
        # The preview's atlas is rebuilt for the new glyph set at once.
        if preview:
            self.bench.wait_for_log(gfbench.log_line("LOG_ATLAS_BUILT", 1152, 72, GLYPHS[4], 16, 1), timeout=30)
        dialog.keys("Tab", "Down")                      # Amber to Blue
        # The page's five switches flip.
        dialog.keys(*[key for _ in range(5) for key in ("Tab", "space")])
        # The Screen saver page: the display's refresh rate to up to 60, the power saver comes on.
        dialog.keys("ctrl+Next", "ctrl+Next", "alt+a", "Home", "alt+t")
        # The Advanced page: its three switches flip.
        dialog.keys("ctrl+Next", "alt+t", "alt+i", "alt+s")
        # Bloom glow came on: its label's mnemonic reaches the glow slider, now enabled.
        dialog.keys("alt+g", "Home", "Return")
        self.assert_closed(dialog, 1, 1)
        # Every control but Monitors, the clock, the message, dark-after and "Pick colour…"
        # changed; their values stay as stored. An arrow key moves a slider by a hundredth.
        expected = dict(
            STORED, density=0.43, speed=1.0, bloomIntensity=0.0, encoding=4, fog=0, waves=1,
            panning=0, textured=1, wireframe=0, showFPS=1, bloom=1, hdr=0, palette=BLUE,
            glyphSize=1.0, frameRate=0, powerSaverOnBattery=1, **NO_GLYPHS)
        self.assertEqual(self.stored(), expected)

        self.bench.clear_log()
        shot = self.bench.run_scr(["/shot", "after.png", "10", "160", "90"], cwd=self.folder,
                                  timeout=300)
        self.assertEqual(shot.returncode, 0)
        self.assertIn(gfbench.log_line("LOG_RENDERER_READY", 160, 90, GLYPHS[4], 16, 1, 1, 1),
                      self.bench.read_log().splitlines())

    def test_reset_to_defaults_then_save_stores_the_defaults(self):
        self.store(STORED)
        dialog = Dialog(self, wait_for_preview=False)
        # Back from the first control: Save, Cancel, the link, Reset to Defaults; then on to Save.
        dialog.keys(*["shift+Tab"] * 4, "space", *tabs(3), "space")
        self.assert_closed(dialog, 1, 1)
        self.assertEqual(self.stored(), DEFAULTS)

    def test_turning_bloom_off_keeps_the_glow_intensity(self):
        self.store(dict(STORED, bloom=1))
        dialog = Dialog(self, wait_for_preview=False)
        dialog.keys("alt+b", "Return")
        self.assert_closed(dialog, 1, 1)
        self.assertEqual(self.stored(), dict(STORED, speed=0.421, fog=1, bloom=0, **NO_GLYPHS))

    def test_monitors_choice_is_saved_and_the_next_saver_follows_it(self):
        self.store(DEFAULTS)
        dialog = Dialog(self, wait_for_preview=False)
        # Two pages on, the Screen saver page: its Monitors list.
        dialog.keys("ctrl+Next", "ctrl+Next", "alt+o", "End", "Return")
        self.assert_closed(dialog, 1, 1)
        self.assertEqual(self.stored(), dict(DEFAULTS, monitors=2))

        self.bench.clear_log()
        self.bench.xdotool("mousemove", 960, 540)
        saver = self.bench.start_scr(["/s"])
        self.addCleanup(self.bench.stop, saver)
        # The bench's one monitor: one rain over it, as with every other choice.
        self.bench.wait_for_log(gfbench.log_line("LOG_MONITORS_ONE_RAIN_ACROSS", 1, 1920, 1080, 0, 0), timeout=120)
        self.bench.wait_for_window("^Glimmerfall$", timeout=120)
        self.bench.xdotool("key", "space")
        self.assertEqual(saver.wait(timeout=60), 0)

    def test_custom_glyphs_pasted_typed_and_saved(self):
        self.offer_on_clipboard(PASTED_GLYPHS)
        dialog = Dialog(self)
        # Past the tabs the glyph set, Custom at its end, then the box under it, enabled now.
        dialog.keys(*tabs(5), "End", "Tab", "ctrl+v")
        dialog.type(TYPED_GLYPHS)
        if dialog.preview_size:
            # The picture of the dialog with a custom set, for a person to look at, once the rain
            # has come down a little.
            time.sleep(6)
            artifacts = self.bench.build_path("e2e-artifacts")
            os.makedirs(artifacts, exist_ok=True)
            dialog.screenshot(os.path.join(artifacts, "dialog-custom.png"))
        dialog.keys("Return")
        self.assert_closed(dialog, 1, 1)
        self.assertEqual(self.stored()["encoding"], 6)
        self.assertEqual(self.stored_text("customGlyphs"), PASTED_GLYPHS + TYPED_GLYPHS)

    def offer_on_clipboard(self, text):
        owner = subprocess.Popen([sys.executable, "-c", CLIPBOARD_OWNER, text], env=self.bench.env,
                                 stdout=subprocess.PIPE, text=True)
        self.addCleanup(owner.stdout.close)
        self.addCleanup(self.bench.stop, owner)
        self.assertEqual(owner.stdout.readline().strip(), "owned", "the X clipboard holds the text")

    # ---- "Use Glimmerfall as my screen saver" ------------------------------------------------------

    def keep_desktop_values(self):
        """Puts the bench's own screen saver values back when the test ends."""
        before = self.bench.reg_query(DESKTOP_KEY)

        def restore():
            for name in ("SCRNSAVE.EXE", "ScreenSaveActive"):
                if name in before:
                    self.bench.reg_set(name, before[name][0], before[name][1], key=DESKTOP_KEY)
                else:
                    self.bench.wine("reg", "delete", DESKTOP_KEY, "/v", name, "/f", check=False)
            self.bench.wine("reg", "delete", POLICY_KEY, "/f", check=False)
        self.addCleanup(restore)

    def saver_box_saved(self):
        """Opens the dialog, presses the saver box's mnemonic on the Screen saver page, saves."""
        dialog = Dialog(self, wait_for_preview=False)
        dialog.keys("ctrl+Next", "ctrl+Next", "alt+u", "Return")
        self.assert_closed(dialog, 1, 1)
        return self.bench.reg_query(DESKTOP_KEY)

    def test_use_as_my_screen_saver_makes_it_the_saver_and_no_longer(self):
        self.keep_desktop_values()
        self.bench.wine("reg", "delete", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/f", check=False)
        scr = self.bench.win_path(self.bench.scr)

        # Ticked and saved: this file is the saver, saving is on, and the system was told.
        self.bench.clear_log()
        values = self.saver_box_saved()
        self.assertEqual(values["SCRNSAVE.EXE"][0], "REG_SZ")
        self.assertEqual(values["SCRNSAVE.EXE"][1].lower(), scr.lower())
        self.assertEqual(values["ScreenSaveActive"][1], "1")
        log = self.bench.read_log()
        self.assertNotIn(gfbench.log_line("LOG_SAVER_CHOICE_NOT_ANNOUNCED"), log)
        self.assertEqual(len(gfbench.log_line_fields("LOG_SAVER_CHOICE_MADE", log)), 1, log)

        # The box shows it ticked now; unticked and saved: no saver.
        values = self.saver_box_saved()
        self.assertNotIn("SCRNSAVE.EXE", values)
        self.assertEqual(values["ScreenSaveActive"][1], "0")

        # A policy chooses another saver: the box is disabled, its mnemonic does nothing and
        # Save writes nothing of the user's choice.
        self.bench.reg_set("SCRNSAVE.EXE", "REG_SZ", r"C:\windows\system32\other.scr", key=POLICY_KEY)
        values = self.saver_box_saved()
        self.assertNotIn("SCRNSAVE.EXE", values)
        self.assertEqual(values["ScreenSaveActive"][1], "0")

    # ---- settings a policy sets ----------------------------------------------------------------

    def remove_settings_policies(self):
        for root in ("HKLM", "HKCU"):
            self.bench.wine("reg", "delete", root + SETTINGS_POLICY, "/f", check=False)

    def test_settings_a_policy_sets_are_disabled_and_not_saved(self):
        # The machine's policy: blue at full speed (a percentage); the user's policy: no fog.
        self.remove_settings_policies()
        self.addCleanup(self.remove_settings_policies)
        self.bench.reg_set("palette", "REG_DWORD", BLUE, key="HKLM" + SETTINGS_POLICY)
        self.bench.reg_set("speed", "REG_DWORD", 100, key="HKLM" + SETTINGS_POLICY)
        self.bench.reg_set("fog", "REG_DWORD", 0, key="HKCU" + SETTINGS_POLICY)
        dialog = Dialog(self)
        if dialog.preview_size:
            # The picture of the dialog under a policy, for a person to look at, once the blue rain
            # has come down a little.
            time.sleep(6)
            artifacts = self.bench.build_path("e2e-artifacts")
            os.makedirs(artifacts, exist_ok=True)
            dialog.screenshot(os.path.join(artifacts, "dialog-policy.png"))
        # The glyph set's mnemonic reaches its list; the disabled fog box's does nothing.
        dialog.keys("alt+m", "End", "alt+f", "Return")
        self.assert_closed(dialog, 1, 1)
        expected = {name: value for name, value in DEFAULTS.items() if name not in ("palette", "speed", "fog")}
        self.assertEqual(self.stored(), dict(expected, encoding=6, **NO_GLYPHS))

    # ---- leaving without saving ----------------------------------------------------------------

    def test_cancel_escape_and_the_close_box_store_nothing(self):
        ways = {
            "Cancel": lambda dialog: dialog.keys("shift+Tab", "shift+Tab", "space"),
            "Escape": lambda dialog: dialog.keys("Escape"),
            "close box": lambda dialog: dialog.click_close_box(),
        }
        self.store(STORED)
        before = self.bench.reg_query()
        for name, close in ways.items():
            with self.subTest(name):
                self.bench.clear_log()
                dialog = Dialog(self, wait_for_preview=False)
                # Colour, Fog and the density change; the focus ends on the density slider.
                dialog.keys(*tabs(5), "Down", "Tab", "space", *["shift+Tab"] * 6, "End")
                close(dialog)
                self.assert_closed(dialog, 2, 0)
                self.assertEqual(self.bench.reg_query(), before)

    # ---- colour --------------------------------------------------------------------------------

    def shot_channels(self, name):
        """A small screenshot run with the stored settings: the summed R, G, B of its lit pixels."""
        shot = self.bench.run_scr(["/shot", name, "60", "160", "90"], cwd=self.folder, timeout=300)
        self.assertEqual(shot.returncode, 0)
        image = gfbench.read_png(self.path(name))
        sums = [0, 0, 0]
        for pixel in image.pixels():
            if max(pixel[:3]) > 40:
                for i in range(3):
                    sums[i] += pixel[i]
        self.assertGreater(sum(sums), 0, "rain on the picture")
        return sums

    def test_red_chosen_and_saved_makes_a_red_rain(self):
        self.store({"speed": 1.0})
        green = self.shot_channels("green.png")
        self.assertGreater(green[1], 2 * max(green[0], green[2]), "the default rain is green")

        dialog = Dialog(self, wait_for_preview=False)
        dialog.keys("alt+c", "Down", "Down", "Down", "Return")
        self.assert_closed(dialog, 1, 1)
        stored = self.stored()
        self.assertEqual((stored["palette"], stored["customColor"]), (RED, DEFAULTS["customColor"]))

        red = self.shot_channels("red.png")
        self.assertGreater(red[0], 2 * max(red[1], red[2]), f"a red rain: {red}")

    def test_custom_colour_through_the_system_picker(self):
        self.store({"speed": 1.0, "customColor": 0x004060FF})
        dialog = Dialog(self, wait_for_preview=False)
        # Custom (the last entry), then "Pick colour…", enabled now, opens the system's colour
        # dialog.
        dialog.keys("alt+c", "End", "Tab", "space")
        self.bench.wait_for_window("^Colou?r$", timeout=60)
        # The picker has the focus and starts at the stored colour; Enter is its OK.
        dialog.keys("Return")
        self.bench.wait_for_no_window("^Colou?r$", timeout=60)
        # Without a window manager nothing hands the X focus back to the dialog when the picker
        # has gone, and keys sent then can be lost on a busy machine: a click on Save cannot.
        dialog.click_in_window(*dialog.point(415 + 25, 233 + 7))
        self.assert_closed(dialog, 1, 1)
        stored = self.stored()
        self.assertEqual((stored["palette"], stored["customColor"]), (CUSTOM, 0x004060FF))

        blue = self.shot_channels("custom.png")
        self.assertGreater(blue[2], 1.3 * max(blue[0], blue[1]), f"the custom blue: {blue}")

    def skip_preview_checks(self):
        self.skipTest("DXVK bench: Wine 8's Vulkan has no surface for child windows, so the "
                      "dialog has no preview to look at (the rest was checked)")

    def host_windows(self):
        found = self.bench.xdotool("search", "--name", HOST_TITLE, check=False)
        return set(found.split())

    def atlas_glyph_counts(self):
        return [int(built[2]) for built in gfbench.log_line_fields("LOG_ATLAS_BUILT", self.bench.read_log())]


if __name__ == "__main__":
    unittest.main()
