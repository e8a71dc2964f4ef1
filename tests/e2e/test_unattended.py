#!/usr/bin/env python3
"""Unattended installs under Wine: with /s every question has its answer and the run
ends by itself (a hang fails the driver's short timeout). A reinstall replaces the
files unless the script keeps them, and a damaged installer makes no shortcut."""
import glob
import os
import unittest
import uuid

from e2e_common import STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, write_tree
from script_actions_common import WINEPREFIX

# Long enough for Wine to start, short enough that a question left waiting fails.
DRIVER_TIMEOUT = 30


def build(files, script="", switches=(), check=True):
    """An installer of files ({name: bytes}) with the script; its path."""
    work = fresh_dir()
    src = os.path.join(work, "src")
    os.makedirs(src)
    write_tree(src, files)
    installer = os.path.join(work, "setup.exe")
    args = ["a", "-m0", f"-sfx={STUB}", "-ep1", *switches]
    if script:
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w", newline="") as f:
            f.write(script.replace("\n", "\r\n"))
        args += ["-z", script_file]
    kez(*args, installer, src + "/", check=check)
    return installer


def silent(installer, dest, *args):
    """Runs the installer with /s in dest; the driver only waits for the end."""
    return drive(installer, ["/s", *args], ["wait-auto"], cwd=dest, driver_timeout=DRIVER_TIMEOUT)


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class SilentReinstall(unittest.TestCase):
    V1 = {"app/readme.txt": b"version 1\r\n", "app/data.bin": b"\x01" * 3000, "only-v1.txt": b"old\r\n"}
    V2 = {"app/readme.txt": b"version 2, longer\r\n", "app/data.bin": b"\x02" * 2000}

    def test_second_run_into_the_same_folder(self):
        # (script of both installers, which version's files stay)
        cases = [("", "v2"), ("Overwrite=0\n", "v2"), ("Overwrite=1\n", "v2"), ("Overwrite=2\n", "v1")]
        for script, winner in cases:
            with self.subTest(script=script.strip() or "no Overwrite"):
                dest = fresh_dir()
                first = silent(build(self.V1, script), dest)
                self.assertEqual(first.code, 0, first.output)
                second = silent(build(self.V2, script), dest)
                self.assertIn("auto: exited", second.lines, second.output)
                self.assertEqual(second.code, 0, second.output)
                expected = dict(self.V1)
                if winner == "v2":
                    expected.update(self.V2)
                self.assertEqual(tree_files(dest)[0], {os.path.normpath(k): v for k, v in expected.items()})

    def test_names_differing_only_in_case(self):
        files = {"Notes.txt": b"first\r\n", "NOTES.txt": b"second\r\n", "other.txt": b"x"}
        for script, kept in (("", None), ("Overwrite=2\n", None)):
            with self.subTest(script=script.strip() or "no Overwrite"):
                # kez warns about the pair (code 1) and stores both.
                installer = build(files, script, check=False)
                dest = fresh_dir()
                run = silent(installer, dest)
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, 0, run.output)
                got = tree_files(dest)[0]
                self.assertEqual(got.pop("other.txt"), b"x")
                # One file of the pair stays: the later one replaced the earlier,
                # or with Overwrite=2 the earlier one was kept.
                self.assertEqual(len(got), 1, got)
                self.assertIn(list(got.values())[0], (b"first\r\n", b"second\r\n"))
                if script:
                    self.assertEqual(len(set(got.values())), 1)


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class DamagedInstaller(unittest.TestCase):
    def test_no_shortcut_after_errors(self):
        payload = b"PAYLOAD-" + b"z" * 600
        for damaged in (False, True):
            with self.subTest(damaged=damaged):
                tag = uuid.uuid4().hex[:8]
                installer = build({"app.exe": b"MZ", "big.txt": payload}, f"Shortcut=D, app.exe, , , Damaged {tag}\n")
                if damaged:
                    with open(installer, "rb") as f:
                        data = bytearray(f.read())
                    data[data.index(payload) + 300] ^= 0xFF
                    with open(installer, "wb") as f:
                        f.write(data)
                dest = fresh_dir()
                run = silent(installer, dest)
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, 3 if damaged else 0, run.output)
                links = glob.glob(os.path.join(WINEPREFIX, "drive_c", "users", "*", "Desktop", f"Damaged {tag}.lnk"))
                for link in links:
                    os.remove(link)
                self.assertEqual(len(links), 0 if damaged else 1, links)
                # The good file is there: the shortcut would have had a target.
                self.assertTrue(os.path.exists(os.path.join(dest, "app.exe")))


if __name__ == "__main__":
    main()
