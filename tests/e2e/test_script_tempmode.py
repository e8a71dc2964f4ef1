#!/usr/bin/env python3
"""TempMode: the installer extracts into the first free KezSFX<n> folder under the
user's temporary path, waits there for Setup and removes the folder at exit; the
question answered No ends the run as a user break with nothing left; /s asks nothing."""
import os
import unittest
from concurrent.futures import ThreadPoolExecutor

from e2e_common import ARTIFACTS, UIDRIVER, drive, fresh_dir, main, need_win32, wine
from script_actions_common import ARGDUMP, argdump_env, argdump_runs, build_installer, user_folder, win_path

SCRIPT = 'TempMode="Install the demo?\\nIt goes to a temporary folder.",Kez test\nSetup=argdump.exe --sleep=1500\n'


def kez_folders(temp):
    return sorted(n for n in os.listdir(temp) if n.startswith("KezSFX"))


@unittest.skipUnless(os.path.exists(UIDRIVER) and os.path.exists(ARGDUMP), "uidriver and argdump needed")
@need_win32
class TempMode(unittest.TestCase):
    def setUp(self):
        self.log = os.path.join(fresh_dir(), "argdump.log")
        os.environ.update(argdump_env(self.log))
        self.temp = user_folder("Temp")

    def test_silent_run_uses_the_next_free_folder_waits_and_removes_it(self):
        for n in (0, 1):
            earlier = os.path.join(self.temp, f"KezSFX{n}")
            if not os.path.exists(earlier):
                os.mkdir(earlier)
                self.addCleanup(os.rmdir, earlier)
        n = 0
        while os.path.exists(os.path.join(self.temp, f"KezSFX{n}")):
            n += 1
        expected = os.path.join(self.temp, f"KezSFX{n}")
        installer = build_installer(SCRIPT, with_argdump=True)
        start = fresh_dir()

        code, out, err = wine(installer, "/s", cwd=start)
        self.assertEqual(code, 0, err)
        runs = argdump_runs(self.log)
        self.assertEqual(len(runs), 1, runs)
        self.assertTrue(runs[0]["cwd"].endswith(f"\\Temp\\KezSFX{n}"), runs[0]["cwd"])
        self.assertEqual(runs[0]["args"], "--sleep=1500 /s")
        self.assertEqual(runs[0]["after"].split()[2], "1", "the folder went while Setup still ran")
        self.assertFalse(os.path.exists(expected), "the temporary folder is still there")
        for earlier in ("KezSFX0", "KezSFX1"):
            self.assertTrue(os.path.isdir(os.path.join(self.temp, earlier)), f"{earlier} of an earlier run was removed")
        self.assertEqual(os.listdir(start), [])

    def test_two_installers_started_together_get_a_folder_each(self):
        # Both wait at the question with their folders chosen, then both install.
        installer = build_installer(SCRIPT, with_argdump=True)
        starts = [fresh_dir(), fresh_dir()]
        commands = ["wait-msgbox", "sleep 4000", "answer 6", "wait-exit"]
        with ThreadPoolExecutor(2) as pool:
            runs = list(pool.map(lambda start: drive(installer, [], commands, cwd=start), starts))
        for run in runs:
            self.assertEqual(run.code, 0, run.output)
        # The two Setup programs write their lines in turn: read them line by line.
        with open(self.log, encoding="latin-1") as f:
            lines = f.read().splitlines()
        folders = [line[4:] for line in lines if line.startswith("cwd ")]
        self.assertEqual(len(folders), 2, lines)
        self.assertNotEqual(folders[0], folders[1], "both installers used one folder")
        after = [line for line in lines if line.startswith("after ")]
        self.assertEqual(len(after), 2, lines)
        for line in after:
            self.assertTrue(line.endswith("cwd-exists 1"), "a folder went while its Setup still ran")
        for folder in folders:
            self.assertFalse(os.path.exists(os.path.join(self.temp, folder.rsplit("\\", 1)[1])), folder)

    def test_question_answered_no_leaves_nothing(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "tempmode-question.bmp")
        before = kez_folders(self.temp)
        installer = build_installer(SCRIPT, with_argdump=True)
        start = fresh_dir()

        run = drive(installer, [], ["wait-msgbox", f"screenshot-msgbox {win_path(shot)}", "answer 7", "wait-exit"],
                    cwd=start)
        self.assertEqual(run.code, 255, run.output)
        self.assertIn("msgbox: Kez test | Install the demo? It goes to a temporary folder.", run.lines)
        self.assertTrue(os.path.exists(shot))
        self.assertEqual(kez_folders(self.temp), before)
        self.assertEqual(os.listdir(start), [])
        self.assertEqual(argdump_runs(self.log), [])


if __name__ == "__main__":
    main()
