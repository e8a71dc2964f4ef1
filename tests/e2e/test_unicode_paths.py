#!/usr/bin/env python3
"""Names in any script and longer than MAX_PATH: the installer started from a
folder named in Cyrillic and CJK installs into a folder so named given with /D=
and hands its full name to the programs it starts; TempMode works under a
temporary path so named; a destination so named is typed, remembered and
offered again; a destination longer than 260 characters installs, and one that
cannot be made leaves no empty folders behind. Wine runs under a UTF-8 locale
whose ANSI code page (1252) has none of these characters."""
import os
import unittest

from e2e_common import ARTIFACTS, UIDRIVER, drive, fresh_dir, main, need_win32, wine
from script_actions_common import (ARGDUMP, argdump_env, argdump_runs, build_installer, reg_delete, reg_query,
                                   win_path)

# Cyrillic and CJK: none of it is in code page 1252.
FOREIGN = "Установка 安装"
KEY = r"HKCU\Software\Mosk SFX"


def unicode_locale():
    """The Wine runs of this test: host names in UTF-8, ANSI code page 1252."""
    os.environ["LANG"] = "C.UTF-8"
    os.environ.pop("LC_ALL", None)


def installed(dest, names=("readme.txt",)):
    return all(os.path.isfile(os.path.join(dest, n)) for n in names)


@need_win32
class UnicodePaths(unittest.TestCase):
    def setUp(self):
        unicode_locale()
        with self.assertRaises(UnicodeEncodeError):
            FOREIGN.encode("cp1252")

    @unittest.skipUnless(os.path.exists(ARGDUMP), "argdump needed")
    def test_started_from_a_foreign_folder_it_installs_and_names_itself(self):
        log = os.path.join(fresh_dir(), "argdump.log")
        os.environ.update(argdump_env(log))
        built = build_installer("Setup=argdump.exe after\n", with_argdump=True)
        folder = os.path.join(fresh_dir(), FOREIGN)
        os.makedirs(folder)
        installer = os.path.join(folder, "setup.exe")
        os.rename(built, installer)
        # The destination comes from /D= (no space in it: a quoted token is no switch).
        dest = os.path.join(fresh_dir(), "Цель_目标")
        code, out, err = wine(installer, "/s", "/D=" + win_path(dest), cwd=fresh_dir(), timeout=120)
        self.assertEqual(code, 0, err)
        self.assertTrue(installed(dest, ("readme.txt", "argdump.exe")))
        runs = argdump_runs(log)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["acp"], "1252", "Wine picked another ANSI code page: the names would not be foreign")
        self.assertEqual(runs[0]["sfxname"], win_path(installer))
        self.assertEqual(runs[0]["cwd"].lower(), win_path(dest).lower())
        self.assertEqual(runs[0]["args"], "after /s")

    @unittest.skipUnless(os.path.exists(ARGDUMP), "argdump needed")
    def test_temporary_folder_under_a_foreign_temp_path(self):
        # A user profile named in another script: TempMode extracts there, runs
        # Setup in its folder and removes it. Wine sets TMP itself, so a shell sets it.
        log = os.path.join(fresh_dir(), "argdump.log")
        os.environ.update(argdump_env(log))
        temp = os.path.join(fresh_dir(), FOREIGN)
        os.makedirs(temp)
        installer = build_installer("TempMode\nSetup=argdump.exe after\n", with_argdump=True)
        code, out, err = wine("cmd", "/c", f"set TMP={win_path(temp)}&& {win_path(installer)} /s", cwd=fresh_dir(),
                              timeout=120)
        self.assertEqual(code, 0, err)
        runs = argdump_runs(log)
        self.assertEqual(len(runs), 1, runs)
        self.assertEqual(runs[0]["cwd"], win_path(os.path.join(temp, "KezSFX0")))
        self.assertEqual(os.listdir(temp), [], "the temporary folder is still there")

    @unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
    def test_typed_foreign_destination_installs_and_is_remembered(self):
        default = win_path(os.path.join(fresh_dir(), "default"))
        typed_host = os.path.join(fresh_dir(), FOREIGN, "Программа 程序")
        typed = win_path(typed_host)
        value_name = default.replace(":", "%").replace("\\", "%")
        self.addCleanup(reg_delete, KEY, value_name)
        installer = build_installer(f"Path={default}\nSavePath\n")
        cwd = fresh_dir()
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = win_path(os.path.join(ARTIFACTS, "unicode-typed-destination.bmp"))
        first = drive(installer, [], ["wait-dialog STARTDLG", f"set 101 {typed}", f"screenshot {shot}", "click 1",
                                      "wait-exit"], cwd=cwd)
        self.assertEqual(first.code, 0, first.output)
        self.assertTrue(installed(typed_host), first.output)
        # reg.exe prints it in the code page, so only the next run can tell it is whole.
        self.assertIsNotNone(reg_query(KEY, value_name))

        # The next run offers it again, and installs there without a word.
        os.remove(os.path.join(typed_host, "readme.txt"))
        code, out, err = wine(installer, "/s", cwd=cwd, timeout=120)
        self.assertEqual(code, 0, err)
        self.assertTrue(installed(typed_host))

    def test_destination_longer_than_max_path(self):
        base = fresh_dir()
        # Each component well within a name's limit, the whole beyond 260 (a Path
        # value is text of the code page: no foreign characters here).
        long_host = os.path.join(base, *(["folder-" + "x" * 40] * 6))
        # A last component too long for any file system: the folders before it are
        # made, and must go again.
        refused_host = os.path.join(base, "made", "for", "nothing", "y" * 300)
        cases = [
            (long_host, 0, True),
            (refused_host, 1, False),
        ]
        for host, want_code, want_installed in cases:
            with self.subTest(length=len(win_path(host))):
                self.assertGreater(len(win_path(host)), 260)
                installer = build_installer(f"Path={win_path(host)}\n",
                                            files={"readme.txt": b"r\r\n", "sub/deeper/notes.txt": b"n\r\n"})
                code, out, err = wine(installer, "/s", cwd=fresh_dir(), timeout=120)
                self.assertEqual(code, want_code, err)
                self.assertEqual(installed(host, ("readme.txt", os.path.join("sub", "deeper", "notes.txt"))),
                                 want_installed)
        self.assertFalse(os.path.exists(os.path.join(base, "made")), "an empty folder chain was left behind")


if __name__ == "__main__":
    main()
