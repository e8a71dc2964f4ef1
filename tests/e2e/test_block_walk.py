"""Crafted archives whose blocks could be walked in two ways: every reader (kez l,
kez t, kez x and the installer) must step over a block's data alike, so that what
the listing shows is what is installed; and an entry with fewer bytes than its
header claims is damage, never a file padded to the claimed size."""
import os
import sys
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402
from damage import listed_files as listed  # noqa: E402
from kez_archive_bytes import archive, folder_entry, header, stored_entry  # noqa: E402

SOLID = 0x0008
OLD_VERSION = 0x0800
AFTER = b"after the folder\r\n"
HIDDEN = stored_entry(b"hidden.txt", b"a file the listing never shows\r\n")
SHORT = bytes(range(256)) * 200  # 51,200 bytes

# name: (archive, files installed, exit code of x and t, text expected in the errors)
CASES = {
    "folder carrying a whole file block": (
        archive(folder_entry(b"sub", HIDDEN), stored_entry(b"after.txt", AFTER)),
        {"after.txt": AFTER}, 0, ""),
    "old-version folder with data, solid": (
        archive(folder_entry(b"old", b"\x00" * 40, flags=OLD_VERSION), stored_entry(b"after.txt", AFTER),
                main_flags=SOLID),
        {"after.txt": AFTER}, 0, ""),
    "file after an end mark": (
        archive(stored_entry(b"after.txt", AFTER), header(0x79, 0, b""), stored_entry(b"late.txt", AFTER)),
        {"after.txt": AFTER}, 0, ""),
    # Large enough that the file used to be given the claimed length before writing.
    "stored file claiming 100 MB, 51,200 bytes of data": (
        archive(stored_entry(b"short.bin", SHORT, size=100000000), stored_entry(b"after.txt", AFTER)),
        {"after.txt": AFTER}, 3, "short.bin\" header is corrupt"),
    "stored file claiming one byte more": (
        archive(stored_entry(b"short.bin", SHORT, size=len(SHORT) + 1)),
        {}, 3, "short.bin\" header is corrupt"),
}


class BlockWalk(unittest.TestCase):
    def setUp(self):
        self.work = e2e.fresh_dir("kez-walk-")

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_kez_list_test_extract_agree(self):
        for label, (data, files, code, error) in CASES.items():
            with self.subTest(label):
                path = self.write("a.kez", data)
                shown = listed(e2e.kez("l", path, check=False).stdout)
                self.assertNotIn("hidden.txt", shown)
                dest = os.path.join(self.work, "out-" + str(zlib.crc32(label.encode())))
                run = e2e.kez("x", "-o+", path, dest + "/", check=False)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                self.assertIn(error, run.stderr)
                got, _ = e2e.tree_files(dest)
                self.assertEqual(got, files)
                # What the listing shows is what is installed.
                if code == 0:
                    self.assertEqual(sorted(shown), sorted(got))
                for name in got:
                    self.assertIn(name, shown)
                test = e2e.kez("t", path, check=False)
                self.assertEqual(test.returncode, code, test.stdout + test.stderr)
                self.assertIn(error, test.stderr)
                if code != 0:
                    self.assertNotIn("All OK", test.stdout)

    @e2e.need_win32
    @unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
    def test_installer_agrees(self):
        with open(e2e.STUB, "rb") as f:
            stub = f.read()
        for label, (data, files, code, error) in CASES.items():
            with self.subTest(label):
                path = self.write("setup.exe", stub + data)
                dest = os.path.join(self.work, "inst-" + str(zlib.crc32(label.encode())))
                os.makedirs(dest)
                # A run with errors is driven by hand, so that its pane can be read.
                shot = os.path.join(e2e.ARTIFACTS, "block-walk-%08x" % zlib.crc32(label.encode()))
                os.makedirs(e2e.ARTIFACTS, exist_ok=True)
                commands = ["wait-dialog STARTDLG", "set 101 " + e2e.windows_path(dest), "click 1",
                            "wait-msgbox", "screenshot-msgbox " + e2e.windows_path(shot + "-box.bmp"), "answer 1",
                            "wait-dialog STARTDLG", "read-pane", "screenshot " + e2e.windows_path(shot + ".bmp"),
                            "click 1", "wait-exit"] if error else ["finish"]
                run = e2e.drive(path, [] if error else ["/s"], commands, cwd=dest, timeout=90, driver_timeout=40)
                self.assertEqual(run.code, code, run.output)
                got, _ = e2e.tree_files(dest)
                self.assertEqual(got, files, run.output)
                if error:
                    self.assertTrue(any(error in line for line in run.pane()), run.output)


if __name__ == "__main__":
    e2e.main()
