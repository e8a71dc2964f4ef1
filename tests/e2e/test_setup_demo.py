#!/usr/bin/env python3
"""The setup demo of examples/setup-demo: installed under Program Files with the
folder remembered, its two shortcuts made, and argdump run after installing."""
import os
import shutil
import unittest

from e2e_common import ARTIFACTS, SOURCE_DIR, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32
from script_actions_common import (ARGDUMP, argdump_runs, host_path, read_link, reg_delete, reg_query,
                                   user_folder, win_path)

DEMO = os.path.join(SOURCE_DIR, "examples", "setup-demo")
FOLDER = "Mosk SFX Setup Demo"


@unittest.skipUnless(os.path.exists(UIDRIVER) and os.path.exists(ARGDUMP), "uidriver and argdump needed")
@need_win32
class SetupDemo(unittest.TestCase):
    def test_demo_installs_remembers_links_and_runs_setup(self):
        os.environ.pop("KEZ_ARGDUMP", None)  # argdump writes argdump.log where it runs
        work = fresh_dir()
        files = os.path.join(work, "files")
        shutil.copytree(os.path.join(DEMO, "files"), files)
        shutil.copy(ARGDUMP, files)
        installer = os.path.join(work, "setup-demo.exe")
        kez("a", f"-sfx={STUB}", "-z", os.path.join(DEMO, "script.txt"), "-ep1", installer, files + "/")

        program_files = reg_query(r"HKLM\Software\Microsoft\Windows\CurrentVersion", "ProgramFilesDir")
        destination = program_files + "\\" + FOLDER
        installed = host_path(destination)
        menu_folder = os.path.join(user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                               "Programs"), FOLDER)
        desk_link = os.path.join(user_folder("Desktop"), "Setup demo.lnk")
        value_name = destination.replace(":", "%").replace("\\", "%")
        self.addCleanup(shutil.rmtree, installed, True)
        self.addCleanup(shutil.rmtree, menu_folder, True)
        self.addCleanup(lambda: os.path.exists(desk_link) and os.remove(desk_link))
        self.addCleanup(reg_delete, r"HKCU\Software\Mosk SFX", value_name)

        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "setup-demo-start.bmp")
        run = drive(installer, [], ["wait-dialog STARTDLG", "get 101", f"screenshot {win_path(shot)}", "click 1",
                                    "wait-exit"], cwd=fresh_dir())
        self.assertEqual(run.code, 0, run.output)
        self.assertIn(f"text 101: {destination}", run.lines)
        self.assertTrue(os.path.isfile(os.path.join(installed, "readme.txt")))
        self.assertEqual(reg_query(r"HKCU\Software\Mosk SFX", value_name), destination)

        runs = argdump_runs(os.path.join(installed, "argdump.log"))
        self.assertEqual([r["args"] for r in runs], ["--after-install"])
        notes = read_link(os.path.join(menu_folder, "Read me.lnk"))
        self.assertEqual(notes.get("target", "").lower(), (destination + "\\readme.txt").lower(), notes)
        self.assertEqual(notes.get("description"), "Notes of the setup demo")
        desk = read_link(desk_link)
        self.assertEqual(desk.get("target", "").lower(), (destination + "\\argdump.exe").lower(), desk)
        self.assertEqual(desk.get("arguments"), "--from-shortcut")


if __name__ == "__main__":
    main()
