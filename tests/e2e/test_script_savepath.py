#!/usr/bin/env python3
"""SavePath: the destination typed in a first run is remembered in the registry
under the Path value's name and offered by the next run; without SavePath the
registry is not used."""
import os
import unittest

from e2e_common import ARTIFACTS, UIDRIVER, drive, fresh_dir, main, need_win32
from script_actions_common import build_installer, offered_destination, reg_delete, reg_query, win_path

KEY = r"HKCU\Software\Mosk SFX"


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class SavePath(unittest.TestCase):
    def test_typed_destination_is_offered_next_time(self):
        default = win_path(os.path.join(fresh_dir(), "default"))
        typed_host = os.path.join(fresh_dir(), "typed here")
        typed = win_path(typed_host)
        value_name = default.replace(":", "%").replace("\\", "%")
        self.addCleanup(reg_delete, KEY, value_name)
        remembering = build_installer(f"Path={default}\nSavePath\n")
        cwd = fresh_dir()

        first = drive(remembering, [], ["wait-dialog STARTDLG", "get 101", f"set 101 {typed}", "click 1", "wait-exit"],
                      cwd=cwd)
        self.assertEqual(first.code, 0, first.output)
        self.assertEqual(offered_destination(first), default)
        self.assertTrue(os.path.isfile(os.path.join(typed_host, "readme.txt")))
        self.assertEqual(reg_query(KEY, value_name), typed)

        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = win_path(os.path.join(ARTIFACTS, "savepath-second-run.bmp"))
        second = drive(remembering, [], ["wait-dialog STARTDLG", "get 101", f"screenshot {shot}", "click 2",
                                         "wait-exit"], cwd=cwd)
        self.assertEqual(offered_destination(second), typed, second.output)

        forgetting = build_installer(f"Path={default}\n")
        third = drive(forgetting, [], ["wait-dialog STARTDLG", "get 101", "click 2", "wait-exit"], cwd=cwd)
        self.assertEqual(offered_destination(third), default, third.output)


if __name__ == "__main__":
    main()
