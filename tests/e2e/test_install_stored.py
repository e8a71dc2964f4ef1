#!/usr/bin/env python3
"""Installers of stored entries built by kez on Linux, run silently under Wine:
the installed tree matches the source byte for byte, with the times of files and
folders and the read-only attribute; damage and creation failures end with their exit codes."""
import os
import shutil
import stat
import unittest

from kez_archive_bytes import SIGNATURE
from e2e_common import STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, wine

# A fixed modification time with a sub-second part (2021-03-04 05:06:07.1234567 UTC).
STAMP_NS = 1614834367_123456700
FOLDER_STAMP_NS = 1577934245_000000000  # 2020-01-02 03:04:05 UTC


def make_tree(root):
    files = {
        "readme.txt": b"Read me first.\r\n" * 20,
        "empty.bin": b"",
        "nested/deeper/data.bin": bytes(range(256)) * 300,
        "nested/notes.txt": b"notes\n",
        "\u00fcnic\u00f8de/\u65e5\u672c.txt": "Unicode name \u2713".encode("utf-8"),
        "locked.txt": b"read-only contents\n",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, ns=(STAMP_NS, STAMP_NS))
    os.makedirs(os.path.join(root, "empty folder", "inner"))
    os.chmod(os.path.join(root, "locked.txt"), 0o444)
    # Folder times last, as the files written into them changed them.
    for rel in tree_files(root)[1]:
        os.utime(os.path.join(root, rel), ns=(FOLDER_STAMP_NS, FOLDER_STAMP_NS))
    return files


def assert_times(test, root, src):
    """Every file and folder under root has its time from src (to 1 µs)."""
    files, dirs = tree_files(src)
    for rel in sorted(files) + sorted(dirs):
        want = os.stat(os.path.join(src, rel)).st_mtime_ns
        got = os.stat(os.path.join(root, rel)).st_mtime_ns
        test.assertLess(abs(got - want), 1000, rel)


def run_silent(installer, dest):
    code, out, err = wine(installer, "/s", cwd=dest, timeout=180)
    return code


def run_with_errors(installer, dest):
    """A silent run that meets errors; the driver would answer any box and press
    Close, though with the switch the installer waits for nobody."""
    run = drive(installer, ["/s"], ["finish"], cwd=dest)
    return run.code


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class StoredInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(cls.src)
        cls.files = make_tree(cls.src)
        cls.installer = os.path.join(cls.work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", cls.installer, cls.src + "/")

    def test_silent_install_reproduces_the_tree(self):
        dest = fresh_dir()
        self.assertEqual(run_silent(self.installer, dest), 0)
        got_files, got_dirs = tree_files(dest)
        want_files, want_dirs = tree_files(self.src)
        self.assertEqual(sorted(got_files), sorted(want_files))
        for rel, data in want_files.items():
            self.assertEqual(got_files[rel], data, rel)
        self.assertTrue(want_dirs <= got_dirs, want_dirs - got_dirs)
        assert_times(self, dest, self.src)
        mode = os.stat(os.path.join(dest, "locked.txt")).st_mode
        self.assertEqual(mode & stat.S_IWUSR, 0, "read-only attribute lost")

    def test_kez_extracts_the_same_tree_natively(self):
        dest = fresh_dir()
        kez("x", self.installer, dest)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])
        assert_times(self, dest, self.src)

    def test_damaged_entry_gives_code_3_and_leaves_no_file(self):
        damaged = os.path.join(fresh_dir(), "damaged.exe")
        with open(self.installer, "rb") as f:
            data = bytearray(f.read())
        at = data.index(b"notes\n")
        data[at] ^= 0x20
        with open(damaged, "wb") as f:
            f.write(data)
        dest = fresh_dir()
        self.assertEqual(run_with_errors(damaged, dest), 3)
        self.assertFalse(os.path.exists(os.path.join(dest, "nested", "notes.txt")))
        self.assertTrue(os.path.exists(os.path.join(dest, "readme.txt")))

    def test_file_that_cannot_be_created_gives_code_9(self):
        dest = fresh_dir()
        # A file where the archive has a folder: with existing files kept, neither
        # the folder nor the files inside it can be created.
        with open(os.path.join(dest, "nested"), "w") as f:
            f.write("x")
        proc = kez("x", "-o-", self.installer, dest, check=False)
        self.assertEqual(proc.returncode, 9, proc.stdout + proc.stderr)
        self.assertIn("Cannot create folder", proc.stdout + proc.stderr)
        self.assertTrue(os.path.isfile(os.path.join(dest, "nested")))
        self.assertTrue(os.path.isfile(os.path.join(dest, "readme.txt")))

    def test_truncated_installer_never_hangs(self):
        with open(self.installer, "rb") as f:
            data = f.read()
        # Inside the first headers: the stub's own size varies with its resources.
        archive_at = data.index(SIGNATURE) + 100
        for cut in (archive_at, len(data) - 300, len(data) - 5):
            path = os.path.join(fresh_dir(), "cut.exe")
            with open(path, "wb") as f:
                f.write(data[:cut])
            dest = fresh_dir()
            code = run_with_errors(path, dest)
            self.assertIn(code, (1, 2, 3), f"cut at {cut}")


if __name__ == "__main__":
    main()
