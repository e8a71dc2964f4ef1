#!/usr/bin/env python3
"""Names in any script: the installer started from a folder named in Cyrillic and
CJK opens itself, installs and hands its full name to the programs it starts.
Wine runs under a UTF-8 locale whose ANSI code page (1252) has none of these
characters."""
import os
import unittest

from e2e_common import fresh_dir, main, need_win32, wine
from script_actions_common import ARGDUMP, argdump_env, argdump_runs, build_installer, win_path

# Cyrillic and CJK: none of it is in code page 1252.
FOREIGN = "Установка 安装"


@unittest.skipUnless(os.path.exists(ARGDUMP), "argdump needed")
@need_win32
class UnicodePaths(unittest.TestCase):
    def setUp(self):
        # Host names in UTF-8 for Wine; its ANSI code page is then 1252.
        os.environ["LANG"] = "C.UTF-8"
        os.environ.pop("LC_ALL", None)
        with self.assertRaises(UnicodeEncodeError):
            FOREIGN.encode("cp1252")

    def test_started_from_a_foreign_folder_it_installs_and_names_itself(self):
        log = os.path.join(fresh_dir(), "argdump.log")
        os.environ.update(argdump_env(log))
        built = build_installer("Setup=argdump.exe after\n", with_argdump=True)
        folder = os.path.join(fresh_dir(), FOREIGN)
        os.makedirs(folder)
        installer = os.path.join(folder, "setup.exe")
        os.rename(built, installer)
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest, timeout=120)
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.isfile(os.path.join(dest, "readme.txt")))
        runs = argdump_runs(log)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["acp"], "1252", "Wine picked another ANSI code page: the names would not be foreign")
        self.assertEqual(runs[0]["sfxname"], win_path(installer))
        self.assertEqual(runs[0]["args"], "after /s")


if __name__ == "__main__":
    main()
