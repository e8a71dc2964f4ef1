#!/usr/bin/env python3
"""The silent switch on a real installer: the stub reads its own command line, and
with the switch it installs without ever showing its window; written otherwise (in
quotes, glued to a word) it waits for the user."""
import os
import unittest

from e2e_common import STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class SilentSwitch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = fresh_dir()
        src = os.path.join(work, "src")
        os.makedirs(src)
        with open(os.path.join(src, "readme.txt"), "wb") as f:
            f.write(b"installed\r\n")
        cls.installer = os.path.join(work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", cls.installer, src + "/")

    def test_silent_install_never_shows_the_dialog(self):
        for switch in ("/s", "-S", "/S extra words"):
            with self.subTest(switch=switch):
                dest = fresh_dir()
                run = drive(self.installer, switch.split(), ["finish"], cwd=dest)
                self.assertEqual(run.code, 0, run.output)
                self.assertNotIn("shown: STARTDLG", run.lines, run.output)
                self.assertFalse(any(line.startswith("msgbox: ") for line in run.lines), run.output)
                with open(os.path.join(dest, "readme.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"installed\r\n")

    def test_switch_written_otherwise_waits_for_the_user(self):
        for args in (['"/s"'], ["x-s"], ["/sx"]):
            with self.subTest(args=args):
                dest = fresh_dir()
                run = drive(self.installer, args, ["quiet 3000", "wait-dialog STARTDLG", "click 2", "wait-exit"],
                            cwd=dest)
                self.assertIn("quiet", run.lines, run.output)
                self.assertEqual(run.code, 255, run.output)
                self.assertEqual(os.listdir(dest), [])


if __name__ == "__main__":
    main()
