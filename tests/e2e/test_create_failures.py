"""Entries that cannot be written as stored: a file that cannot be created leaves
none of the folders made for it (kez x and the installer), failures give the
system's reason and the closing line counts only what was done, and a stored time
that is no date leaves the file's time as extracted (never 1901 or 1601); a read-only
destination is an error with its reason."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402
from kez_archive_bytes import archive, stored_entry  # noqa: E402

TOO_LONG = b"x" * 300  # longer than a name may be on the file systems at hand
GOOD = stored_entry(b"good.txt", b"good\n")

# name: (archive, exit code, files left, folders left, text in the errors, closing line)
CASES = {
    "file name too long under new folders": (
        archive(stored_entry(b"d1/d2/" + TOO_LONG, b"data\n"), GOOD), 9, {"good.txt", "sub"}, set(),
        "File name too long", "Done: 1 entry, 1 error"),
    "folder name too long on a file's path": (
        archive(stored_entry(b"d1/" + TOO_LONG + b"/f.txt", b"data\n"), GOOD), 9, {"good.txt", "sub"}, set(),
        "File name too long", "Done: 1 entry, 1 error"),
    "whole name longer than a path may be": (
        archive(stored_entry(b"/".join([b"p" * 200] * 6), b"data\n"), GOOD), 9, {"good.txt", "sub"}, set(),
        "File name too long", "Done: 1 entry, 1 error"),
    "folder where a file is kept": (
        archive(stored_entry(b"sub", b"", attributes=0x10, flags=0x00E0), GOOD), 9, {"good.txt", "sub"}, set(),
        "Cannot create folder", "Done: 1 entry, 1 skipped (existing file kept), 1 error"),
}


class CreateFailures(unittest.TestCase):
    def setUp(self):
        self.work = e2e.fresh_dir("kez-create-")

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_kez_x(self):
        for number, (label, (data, code, files, folders, error, closing)) in enumerate(CASES.items()):
            with self.subTest(label):
                path = self.write("a.kez", data)
                dest = os.path.join(self.work, "out%d" % number)
                os.makedirs(dest)
                with open(os.path.join(dest, "sub"), "w") as f:  # stands where a folder entry wants to be
                    f.write("mine\n")
                run = e2e.kez("x", "-o-", path, dest + "/", check=False)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                self.assertIn(error, run.stderr)
                self.assertNotIn("Inappropriate ioctl", run.stderr)
                self.assertIn(closing, run.stdout)
                got, dirs = e2e.tree_files(dest)
                self.assertEqual(set(got), files)
                self.assertEqual(dirs, folders)

    def test_kez_x_into_a_read_only_file_system(self):
        # Root writes past permission bits: a read-only mount in a namespace of
        # the test's own says no to everyone.
        path = self.write("a.kez", archive(GOOD))
        ro = os.path.join(self.work, "ro")
        os.makedirs(ro)
        probe = subprocess.run(["unshare", "-rm", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no mount namespace here")
        for dest, error, closing in [(ro + "/", "Cannot create " + ro + "/good.txt: Read-only file system",
                                      "Done: 0 entries, 1 error"),
                                     (ro + "/sub/", "Cannot create folder " + ro + "/sub/: Read-only file system",
                                      None)]:
            with self.subTest(dest=dest):
                run = subprocess.run(["unshare", "-rm", "sh", "-c",
                                      'mount -t tmpfs -o ro none "$1" && exec "$2" x -o+ "$3" "$4"', "sh",
                                      ro, e2e.KEZ, path, dest], capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 9, run.stdout + run.stderr)
                self.assertIn(error, run.stderr)
                if closing:
                    self.assertIn(closing, run.stdout)

    def test_time_that_is_no_date(self):
        # DOS times with day 0, with day 31 of February, and a sound one.
        cases = [(0x5A806000, False), (0x5A5F6000, False), (0x5A8C6000, True)]
        for dos_time, sound in cases:
            with self.subTest(dos_time=hex(dos_time)):
                path = self.write("t.kez", archive(stored_entry(b"t.txt", b"t\n", dos_time=dos_time)))
                dest = os.path.join(self.work, "time-%x" % dos_time)
                before = time.time()
                e2e.kez("x", path, dest + "/")
                mtime = os.path.getmtime(os.path.join(dest, "t.txt"))
                if sound:
                    self.assertLess(mtime, before - 86400)
                    self.assertEqual(time.localtime(mtime)[:3], (2025, 4, 12))
                else:
                    self.assertGreaterEqual(mtime, before - 5)

    @e2e.need_win32
    @unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
    def test_installer_leaves_no_folders(self):
        with open(e2e.STUB, "rb") as f:
            stub = f.read()
        path = self.write("setup.exe", stub + CASES["file name too long under new folders"][0])
        dest = os.path.join(self.work, "inst")
        os.makedirs(dest)
        shot = os.path.join(e2e.ARTIFACTS, "create-failure")
        os.makedirs(e2e.ARTIFACTS, exist_ok=True)
        run = e2e.drive(path, [], ["wait-dialog STARTDLG", "set 101 " + e2e.windows_path(dest), "click 1",
                                   "wait-msgbox", "screenshot-msgbox " + e2e.windows_path(shot + "-box.bmp"),
                                   "answer 1", "wait-dialog STARTDLG", "read-pane",
                                   "screenshot " + e2e.windows_path(shot + ".bmp"), "click 1", "wait-exit"],
                        cwd=dest, timeout=90, driver_timeout=40)
        self.assertEqual(run.code, 9, run.output)
        self.assertTrue(any(line.startswith("Cannot create ") for line in run.pane()), run.output)
        got, dirs = e2e.tree_files(dest)
        self.assertEqual(set(got), {"good.txt"})
        self.assertEqual(dirs, set())


if __name__ == "__main__":
    e2e.main()
