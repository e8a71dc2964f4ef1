#!/usr/bin/env python3
"""The start dialog's notes without an HTML engine (the Wine prefix has none): the
HTML instructions reach the text control as plain text, and the dialog does not
wait for a browser document that cannot come."""
import os
import unittest

from e2e_common import ARTIFACTS, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, windows_path


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class NotesFallback(unittest.TestCase):
    def test_default_instructions_as_plain_text_without_delay(self):
        work = fresh_dir()
        src = os.path.join(work, "src")
        os.makedirs(src)
        with open(os.path.join(src, "a.txt"), "wb") as f:
            f.write(b"alpha\n")
        installer = os.path.join(work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", installer, src + "/")
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "start-dialog-notes-fallback.bmp")
        run = drive(installer, [], ["wait-dialog STARTDLG", "elapsed", "read-pane",
                                    f"screenshot {windows_path(shot)}", "click 2", "wait-exit"], cwd=work)
        self.assertEqual(run.code, 255, run.output)
        elapsed = [int(line.split()[1]) for line in run.lines if line.startswith("elapsed: ")]
        # The browser's 10 s wait for its document would show here.
        self.assertLess(elapsed[0], 5000, run.output)
        # Tags gone, "<br><br>" as a line break, the list items one after another.
        pane = [line.strip() for line in run.pane()]
        self.assertEqual([line for line in pane if line], [
            "Press Install button to start extraction.",
            "Use Browse button to select the destination folder from the folders tree. It can be also entered manually.",
            "If the destination folder does not exist, it will be created automatically before extraction."],
            run.output)
        self.assertNotIn("<", run.output.split("dialog: STARTDLG", 1)[1])
        self.assertGreater(os.path.getsize(shot), 1000)


if __name__ == "__main__":
    main()
