#!/usr/bin/env python3
"""Path: the destination offered in the start dialog for each form of the value,
and where Install puts the files."""
import os
import shutil
import unittest
import uuid

from e2e_common import ARTIFACTS, UIDRIVER, drive, fresh_dir, main, need_win32
from script_actions_common import build_installer, host_path, offered_destination, reg_query, win_path


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class PathForms(unittest.TestCase):
    def test_forms_of_the_path_value(self):
        program_files = reg_query(r"HKLM\Software\Microsoft\Windows\CurrentVersion", "ProgramFilesDir")
        self.assertTrue(program_files, "no ProgramFilesDir in the prefix")
        under_program_files = "KezE2E-" + uuid.uuid4().hex[:8]
        self.addCleanup(shutil.rmtree, host_path(program_files + "\\" + under_program_files), True)
        dest = fresh_dir()
        absolute = os.path.join(fresh_dir(), "quoted dir")
        cases = [
            # value, destination offered, host folder the files go to
            (under_program_files + "\\App", program_files + "\\" + under_program_files + "\\App",
             host_path(program_files + "\\" + under_program_files + "\\App")),
            (".\\sub", "sub", os.path.join(dest, "sub")),
            (".\\", ".", dest),
            (f'"{win_path(absolute)}"', win_path(absolute), absolute),
        ]
        os.makedirs(ARTIFACTS, exist_ok=True)
        for number, (value, shown, folder) in enumerate(cases):
            with self.subTest(value=value):
                installer = build_installer(f"Path={value}\n")
                shot = win_path(os.path.join(ARTIFACTS, f"path-form-{number}.bmp"))
                run = drive(installer, [], ["wait-dialog STARTDLG", "get 101", f"screenshot {shot}", "click 1",
                                            "wait-exit"], cwd=dest)
                self.assertEqual(run.code, 0, run.output)
                self.assertEqual(offered_destination(run), shown)
                self.assertTrue(os.path.isfile(os.path.join(folder, "readme.txt")), folder)


if __name__ == "__main__":
    main()
