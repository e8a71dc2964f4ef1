#!/usr/bin/env python3
"""The bare installer stub (no archive attached) under Wine, worked through uidriver:
it starts, shows or skips its start dialog as the command line asks, ends with an
exit code of its own and leaves no window behind."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from e2e_common import ARTIFACTS, STUB, UIDRIVER as DRIVER, WINE_RUN, kez, message_key, windows_path

# Exit codes the installer may end with; 250 and 251 are the driver's own failures.
INSTALLER_CODES = {0, 1, 2, 3, 5, 6, 8, 9, 255}


class Run:
    def __init__(self, code, output):
        self.code = code
        self.output = output
        self.lines = output.splitlines()

    def has(self, prefix):
        return any(line.startswith(prefix) for line in self.lines)


def drive(folder, mode, target, commands, timeout=120):
    """Runs uidriver under Wine; the driver ends the installer itself after 40 s."""
    argv = [WINE_RUN, DRIVER, "--timeout", "40", mode, target, "--", "; ".join(commands)]
    try:
        proc = subprocess.run(argv, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=timeout, text=True, errors="replace")
    except subprocess.TimeoutExpired as e:
        partial = e.output.decode(errors="replace") if isinstance(e.output, bytes) else (e.output or "")
        raise AssertionError("uidriver did not end within %d s; its output:\n%s" % (timeout, partial))
    return Run(proc.returncode, proc.stdout)


@unittest.skipUnless(os.path.isfile(STUB) and os.path.isfile(DRIVER), "win32 build with kezsfx and uidriver needed")
class BareStub(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kez-bare-")
        shutil.copy(STUB, os.path.join(self.folder, "setup.exe"))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def check_ended(self, run):
        self.assertNotIn("uidriver: FAILED", run.output, run.output)
        self.assertNotIn("still running", run.output, run.output)
        self.assertTrue(run.has("exit: "), run.output)
        self.assertIn(run.code, INSTALLER_CODES, run.output)

    def test_silent_switch_installs_without_a_click(self):
        # Who reads the command line is the stub itself: the forms below differ only
        # in how the switch is written. A silent run starts Install by itself (it ends,
        # or a summary box comes up); an interactive one waits for the user.
        cases = [
            ("launch", "setup.exe /s", True),
            ("launch", "setup.exe -S", True),
            ("launch", '"setup.exe" /S', True),
            ("launch", "setup.exe x/s", True),
            ("launch", '"setup.exe" /sx', False),
            ("launch", "setup.exe a-s", False),
            ("launch", 'setup.exe "/s"', False),
        ]
        for mode, line, silent in cases:
            with self.subTest(line=line):
                if silent:
                    run = drive(self.folder, mode, line, ["wait-auto", "finish"])
                    self.check_ended(run)
                    self.assertTrue(run.has("auto: "), run.output)
                    self.assertNotEqual(run.code, 255, run.output)
                else:
                    run = drive(self.folder, mode, line, ["quiet 4000", "finish"])
                    self.check_ended(run)
                    self.assertIn("quiet", run.lines, run.output)
                    self.assertTrue(run.has("shown: STARTDLG"), run.output)

    def test_silent_run_never_shows_the_dialog(self):
        # No archive is attached: with the switch the failure is only the exit code,
        # no box and no Close to press.
        run = drive(self.folder, "launch", "setup.exe /s", ["finish"])
        self.check_ended(run)
        self.assertFalse(run.has("msgbox: ") or run.has("finish: answering"), run.output)
        self.assertFalse(run.has("shown: STARTDLG"), run.output)
        self.assertNotIn(run.code, (0, 255), run.output)

    def test_install_is_never_offered(self):
        # No archive: the pane says so, the main button only closes, and the run
        # ends with 6 (the archive cannot be opened).
        run = drive(self.folder, "run", "setup.exe",
                    ["wait-dialog STARTDLG", "get 1", "read-pane", "click 1", "wait-exit"])
        self.check_ended(run)
        self.assertIn("text 1: Close", run.lines, run.output)
        self.assertIn("pane| The archive is either in unknown format or damaged", run.lines, run.output)
        self.assertEqual(run.code, 6, run.output)
        self.assertEqual(sorted(os.listdir(self.folder)), ["setup.exe"])

    def test_cancel_before_install_is_a_user_break(self):
        shot = os.path.join(ARTIFACTS, "stub-bare-start.bmp")
        os.makedirs(os.path.dirname(shot), exist_ok=True)
        if os.path.exists(shot):
            os.remove(shot)
        run = drive(self.folder, "run", windows_path(os.path.join(self.folder, "setup.exe")),
                    ["wait-dialog STARTDLG", "caption", "get 101", "enabled 1", "read-pane",
                     "screenshot " + windows_path(shot), "click 2", "wait-exit"])
        self.check_ended(run)
        self.assertIn("caption: Mosk self-extracting archive", run.lines, run.output)
        # The destination starts as the current folder.
        self.assertIn("text 101: " + windows_path(self.folder), run.lines, run.output)
        self.assertIn("enabled 1: 1", run.lines, run.output)
        self.assertTrue(run.has("pane| "), run.output)
        if not any("damaged" in line for line in run.lines):
            self.assertIn("pane| Press Install button to start extraction.", run.lines, run.output)
            self.assertEqual(run.code, 255, run.output)
        self.assertNotEqual(run.code, 0, run.output)
        with open(shot, "rb") as f:
            head = f.read(26)
        self.assertEqual(head[:2], b"BM")
        width, height = struct.unpack("<ii", head[18:26])
        self.assertGreater(width, 300)
        self.assertGreater(height, 200)

    def test_browse_shows_the_folder_browser(self):
        run = drive(self.folder, "run", "setup.exe",
                    ["wait-dialog STARTDLG", "click 102", "wait-msgbox", "answer 2", "get 101", "click 2",
                     "wait-exit"])
        self.check_ended(run)
        box = [line for line in run.lines if line.startswith("msgbox: ")]
        self.assertEqual(len(box), 1, run.output)
        self.assertIn("Select destination folder", box[0])
        # Cancelled: the destination stays as it was.
        self.assertIn("text 101: " + windows_path(self.folder), run.lines, run.output)

    def test_destination_that_cannot_be_entered(self):
        # An installer with an archive: the bare stub offers no Install.
        src = os.path.join(self.folder, "src")
        os.makedirs(src)
        with open(os.path.join(src, "readme.txt"), "wb") as f:
            f.write(b"r")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", os.path.join(self.folder, "full.exe"), src + "/")
        run = drive(self.folder, "run", "full.exe",
                    ["wait-dialog STARTDLG", "read-pane", "set 101 C:\\bad<name>", "click 1", "wait-msgbox",
                     "answer 1", "wait-exit"])
        self.check_ended(run)
        box = [line for line in run.lines if line.startswith("msgbox: ")]
        self.assertEqual(len(box), 1, run.output)
        self.assertIn("Error | ", box[0])
        self.assertIn('"C:\\bad<name>" folder is not accessible', box[0])
        self.assertNotEqual(run.code, 0, run.output)
        if not any("damaged" in line for line in run.lines):
            self.assertEqual(run.code, 1, run.output)


@unittest.skipUnless(os.path.isfile(STUB) and os.path.isfile(DRIVER), "win32 build with kezsfx and uidriver needed")
class MessageBlock(unittest.TestCase):
    """A translation block appended to the stub changes its texts, size and direction."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kez-msg-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def make(self, name, block):
        with open(STUB, "rb") as f:
            data = f.read()
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data + block.encode("latin-1"))

    def look(self, name):
        return drive(self.folder, "run", name,
                     ["wait-dialog STARTDLG", "caption", "get 1", "get 2", "rect", "exstyle", "read-pane",
                      "winrect", "ctlrect 105", "ctlrect 103", "ctlrect 2", "click 2", "wait-exit"])

    def test_translated_scaled_right_to_left(self):
        damaged = "The archive is either in unknown format or damaged"
        entries = [
            (message_key("$", "STARTDLG", "Mosk self-extracting archive"), "Selbstentpackendes Archiv"),
            (message_key("$", "STARTDLG", "Install"), "Installieren"),
            (message_key("$", "STARTDLG", "Cancel"), 'Ab\\"brechen\\"'),  # escaped quotes
            (message_key("$", "STARTDLG", ""), "120*110"),
            (message_key("$", "LTR", "LTR"), "RTL"),
            (message_key("s", "", damaged), "Archiv unbekannt oder defekt"),
            (message_key("s", "", "Close"), "Beenden"),
        ]
        self.assertEqual(message_key("$", "STARTDLG", "Install"), "077e53df")
        block = "\r\n".join(["***messages*** test block", "; comment"] +
                              ['%s="%s"' % e for e in entries]) + "\r\n"
        self.make("plain.exe", "")
        self.make("local.exe", block)
        plain = self.look("plain.exe")
        local = self.look("local.exe")
        for run in (plain, local):
            self.assertNotIn("uidriver: FAILED", run.output, run.output)
        self.assertIn("caption: Mosk self-extracting archive", plain.lines, plain.output)
        # Without an archive the main button only closes: its text is "Close".
        self.assertIn("text 1: Close", plain.lines, plain.output)
        self.assertIn("caption: Selbstentpackendes Archiv", local.lines, local.output)
        self.assertIn("text 1: Beenden", local.lines, local.output)
        self.assertIn('text 2: Ab"brechen"', local.lines, local.output)
        if any(damaged in line for line in plain.lines):
            self.assertIn("pane| Archiv unbekannt oder defekt", local.lines, local.output)
        w0, h0 = [int(v) for v in next(l for l in plain.lines if l.startswith("rect: ")).split()[1:]]
        w1, h1 = [int(v) for v in next(l for l in local.lines if l.startswith("rect: ")).split()[1:]]
        self.assertAlmostEqual(w1, w0 * 120 // 100, delta=2)
        self.assertAlmostEqual(h1, h0 * 110 // 100, delta=2)
        style0 = int(next(l for l in plain.lines if l.startswith("exstyle: ")).split()[1], 16)
        style1 = int(next(l for l in local.lines if l.startswith("exstyle: ")).split()[1], 16)
        self.assertEqual(style0 & 0x00400000, 0)
        self.assertEqual(style1 & 0x00400000, 0x00400000)
        # Rescaled right to left, the layout is the mirror image: every control stays
        # inside the dialog, the picture now at the right of the pane.
        def rect(run, prefix):
            return [int(v) for v in next(l for l in run.lines if l.startswith(prefix)).split(":")[1].split()]
        for run in (plain, local):
            window = rect(run, "winrect: ")
            for control in ("ctlrect 105: ", "ctlrect 103: ", "ctlrect 2: "):
                r = rect(run, control)
                self.assertTrue(window[0] <= r[0] < r[2] <= window[2] and window[1] <= r[1] < r[3] <= window[3],
                                "%s%s outside %s" % (control, r, window))
        self.assertLess(rect(plain, "ctlrect 105: ")[0], rect(plain, "ctlrect 103: ")[0])
        self.assertGreater(rect(local, "ctlrect 105: ")[0], rect(local, "ctlrect 103: ")[0])

    def test_hostile_block_neither_crashes_nor_pushes_buttons_off_the_screen(self):
        damaged = "The archive is either in unknown format or damaged"
        entries = [
            # Conversions the English text lacks: the English text is shown instead.
            (message_key("s", "", damaged), "%n%n%n%n%s%n"),
            (message_key("$", "STARTDLG", ""), "1000*1000"),
        ]
        block = "\r\n".join(["***messages*** hostile"] + ['%s="%s"' % e for e in entries]) + "\r\n"
        self.make("hostile.exe", block)
        run = self.look("hostile.exe")
        self.assertNotIn("uidriver: FAILED", run.output, run.output)
        self.assertEqual(run.code, 6, run.output)
        self.assertIn("pane| " + damaged, run.lines, run.output)
        left, top, right, bottom = [int(v) for v in next(
            l for l in run.lines if l.startswith("winrect: ")).split(":")[1].split()]
        self.assertLessEqual(right - left, 1024, run.output)
        self.assertLessEqual(bottom - top, 768, run.output)


if __name__ == "__main__":
    if not os.environ.get("DISPLAY"):
        # One virtual display for every run of this file.
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable] + sys.argv)
    unittest.main(verbosity=2)
