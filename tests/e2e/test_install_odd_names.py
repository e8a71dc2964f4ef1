#!/usr/bin/env python3
"""Archived names that Windows would fold together or that name the destination
itself: the installer gives each file a name of its own inside the destination."""
import os
import unittest

from e2e_common import STUB, fresh_dir, main, need_win32, tree_files, wine
from kez_archive_bytes import archive, stored_entry


@need_win32
class OddNames(unittest.TestCase):
    def test_each_file_keeps_a_name_of_its_own(self):
        work = fresh_dir()
        installer = os.path.join(work, "setup.exe")
        entries = [
            (b"x\\..", b"replaces the destination"),
            (b"COM1", b"one"),
            (b"COM2", b"two"),
            (b"dir.\\f.txt", b"in a folder with a trailing dot"),
            (b"sp \\g.txt", b"in a folder with a trailing space"),
        ]
        with open(STUB, "rb") as f:
            stub = f.read()
        with open(installer, "wb") as f:
            f.write(stub + archive(*(stored_entry(name, data) for name, data in entries)))
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 0, err)
        files, _ = tree_files(dest)
        self.assertEqual(files, {
            "COM1_": b"one",
            "COM2_": b"two",
            "dir_/f.txt": b"in a folder with a trailing dot",
            "sp_/g.txt": b"in a folder with a trailing space",
        })


if __name__ == "__main__":
    main()
