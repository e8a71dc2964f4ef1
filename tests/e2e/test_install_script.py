#!/usr/bin/env python3
"""An installer whose comment is a script, worked through uidriver under Wine: the
license comes first (Decline ends the run, Accept goes on), the start dialog shows
the script's title and notes, and a run started with the silent switch never waits
for anyone, whatever goes wrong."""
import os
import time
import unittest

from e2e_common import (ARTIFACTS, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, windows_path,
                        write_tree)

SCRIPT = """;The installer's script
Title=Mosk test installer
Text
{
<b>Welcome</b> to the <i>test</i> installer.
<p>It installs two files &amp; a folder.</p>
}
License=Test license terms
{
You may use this software.
You may not blame us.
}
"""


def build(folder, script, name="setup.exe", files=None):
    src = os.path.join(folder, "src")
    write_tree(src, files or {"a.txt": b"alpha\r\n", "sub/b.bin": bytes(range(200)) * 50})
    script_file = os.path.join(folder, name + ".script.txt")
    with open(script_file, "w", newline="\r\n") as f:
        f.write(script)
    installer = os.path.join(folder, name)
    kez("a", "-m0", f"-sfx={STUB}", "-z" + script_file, "-ep1", installer, src + "/")
    return installer, src


def damage(installer):
    """A copy with one byte of sub/b.bin flipped: its CRC check fails."""
    with open(installer, "rb") as f:
        data = bytearray(f.read())
    data[data.index(bytes(range(200)))] ^= 1
    damaged = installer[:-4] + "-damaged.exe"
    with open(damaged, "wb") as f:
        f.write(data)
    return damaged


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class ScriptedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.installer, cls.src = build(cls.work, SCRIPT)
        os.makedirs(ARTIFACTS, exist_ok=True)

    def test_accept_then_title_notes_and_install(self):
        start = fresh_dir()
        dest = os.path.join(fresh_dir(), "target")
        license_shot = os.path.join(ARTIFACTS, "license-dialog.bmp")
        start_shot = os.path.join(ARTIFACTS, "start-dialog-notes.bmp")
        run = drive(self.installer, [], [
            "wait-dialog LICENSEDLG", "caption", "get 101", f"screenshot {windows_path(license_shot)}", "click 1",
            "wait-dialog STARTDLG", "caption", "read-pane", f"screenshot {windows_path(start_shot)}",
            f"set 101 {windows_path(dest)}", "click 1", "wait-exit"], cwd=start)
        self.assertEqual(run.code, 0, run.output)
        self.assertIn("caption: Test license terms", run.lines, run.output)
        license_text = next(line for line in run.lines if line.startswith("text 101: "))
        self.assertIn("You may use this software.", license_text, run.output)
        self.assertIn("You may not blame us.", license_text, run.output)
        self.assertIn("caption: Mosk test installer", run.lines, run.output)
        # Without an HTML engine the notes are shown as text, without their tags.
        notes = " ".join(run.pane())
        self.assertIn("Welcome", notes, run.output)
        self.assertIn("installer.", notes, run.output)
        self.assertNotIn("<b>", notes, run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])
        self.assertEqual(os.listdir(start), [])
        for shot in (license_shot, start_shot):
            self.assertGreater(os.path.getsize(shot), 1000, shot)

    def test_decline_ends_with_255_and_extracts_nothing(self):
        dest = fresh_dir()
        run = drive(self.installer, [], ["wait-dialog LICENSEDLG", "click 2", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 255, run.output)
        self.assertEqual(os.listdir(dest), [])
        self.assertNotIn("dialog: STARTDLG", run.lines, run.output)

    def test_silent_switch_skips_the_license(self):
        dest = fresh_dir()
        run = drive(self.installer, ["/s"], ["finish"], cwd=dest)
        self.assertEqual(run.code, 0, run.output)
        self.assertNotIn("shown: STARTDLG", run.lines, run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])

    def test_silent_switch_on_a_damaged_installer_ends_at_once(self):
        # No summary box and no Close to press: the exit code tells.
        damaged = damage(self.installer)
        dest = fresh_dir()
        began = time.monotonic()
        run = drive(damaged, ["/s"], ["finish"], cwd=dest)
        took = time.monotonic() - began
        self.assertEqual(run.code, 3, run.output)
        self.assertFalse(any(line.startswith("finish: answering") for line in run.lines), run.output)
        self.assertNotIn("shown: STARTDLG", run.lines, run.output)
        self.assertFalse(os.path.exists(os.path.join(dest, "sub", "b.bin")))
        self.assertLess(took, 30, run.output)

    def test_script_silent_installs_without_a_click(self):
        # Level 2: the dialog comes up with the destination locked and installs by
        # itself; nothing here presses a button.
        installer, src = build(fresh_dir(), "Silent\r\n", name="auto.exe")
        dest = fresh_dir()
        run = drive(installer, [], ["wait-exit"], cwd=dest)
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(src)[0])

    def test_script_silent_without_the_switch_keeps_the_summary(self):
        # The damaged file comes first: the line after its error is still waiting
        # (the dialog was hidden) when the run ends, and shows with the dialog.
        installer, _ = build(fresh_dir(), "Silent=1\r\n", name="quiet.exe",
                             files={"a.bin": bytes(range(200)) * 50, "z.txt": b"zulu\r\n"})
        damaged = damage(installer)
        dest = fresh_dir()
        shot = os.path.join(ARTIFACTS, "script-silent-summary.bmp")
        run = drive(damaged, [], ["wait-msgbox", "answer 1", "wait-dialog STARTDLG", "read-pane",
                                  f"screenshot {windows_path(shot)}", "click 1", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 3, run.output)
        self.assertIn("Some installation files are corrupt", run.output)
        self.assertEqual([line for line in run.pane() if line],
                         ["Extracting a.bin", "CRC failed in a.bin", "Extracting z.txt"], run.output)


if __name__ == "__main__":
    main()
