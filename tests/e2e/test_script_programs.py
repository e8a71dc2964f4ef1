#!/usr/bin/env python3
"""Presetup and Setup: the program starts in the destination with its arguments and
the installer's own switches, Presetup is waited for, a missing Presetup program
starts nothing, a missing Setup program stops no silent run, and a document keeps
the installer alive for its pause."""
import os
import unittest

from e2e_common import fresh_dir, main, need_win32, wine
from script_actions_common import (ARGDUMP, argdump_env, argdump_runs, build_installer, reg_add, reg_delete,
                                   win_path)


@unittest.skipUnless(os.path.exists(ARGDUMP), "argdump needed")
@need_win32
class Programs(unittest.TestCase):
    def setUp(self):
        self.log = os.path.join(fresh_dir(), "argdump.log")
        os.environ.update(argdump_env(self.log))

    def test_presetup_and_setup_get_arguments_and_switches(self):
        # Presetup runs before extraction, so it names a program outside the archive.
        script = (f'Presetup="{win_path(ARGDUMP)}" pre --sleep=1000\n'
                  "Presetup=missing-program\n"
                  'Setup=argdump.exe post "two words"\n'
                  # Started with /s: no error box of the shell may wait for an answer.
                  "Setup=missing-setup.exe /x\n")
        installer = build_installer(script, with_argdump=True)
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest, timeout=120)
        self.assertEqual(code, 0, err)
        runs = argdump_runs(self.log)
        self.assertEqual([r["args"] for r in runs], ["pre --sleep=1000 /s", 'post "two words" /s'],
                         "the missing Presetup program must start nothing")
        for run in runs:
            self.assertEqual(run["cwd"].lower(), win_path(dest).lower())
            self.assertEqual(run["sfxname"], win_path(installer))
        pre, post = runs
        self.assertEqual(pre["after"].split()[2], "1")
        self.assertGreaterEqual(int(post["start"]), int(pre["after"].split()[0]),
                                "Setup started before Presetup had ended")
        self.assertTrue(os.path.exists(os.path.join(dest, "readme.txt")))

    def test_document_is_opened_and_paused_for(self):
        # A fresh prefix associates nothing with documents: a type of our own.
        reg_add(r"HKCR\.kezdoc", None, "KezTest.Document")
        self.addCleanup(reg_delete, r"HKCR\.kezdoc")
        reg_add(r"HKCR\KezTest.Document\shell\open\command", None,
                f'"{win_path(ARGDUMP)}" --parent-alive=400 "%1"')
        self.addCleanup(reg_delete, r"HKCR\KezTest.Document")
        installer = build_installer("Setup=notes.kezdoc\n", files={"notes.kezdoc": b"notes\r\n"})
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 0, err)
        runs = argdump_runs(self.log)
        self.assertEqual(len(runs), 1, runs)
        self.assertIn(win_path(os.path.join(dest, "notes.kezdoc")), runs[0]["args"])
        self.assertEqual(runs[0].get("parent-alive"), "1", "the installer did not pause after opening a document")


if __name__ == "__main__":
    main()
