#!/usr/bin/env python3
"""Delete: before extraction, a wildcard removes the matching files, a folder goes
with its content, a read-only file is removed too; at a drive's root a wildcard
stops at the first folder it matches; a mask that leads out of the destination
deletes nothing."""
import os
import stat
import unittest

from e2e_common import fresh_dir, main, need_win32, wine
from script_actions_common import WINEPREFIX, build_installer


def put(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


@need_win32
class DeleteBeforeExtraction(unittest.TestCase):
    def test_wildcard_folder_and_read_only_file(self):
        dest = fresh_dir()
        for name in ("a.tmp", "b.TMP", "keep.txt", "old/inner/deep.txt", "old/top.txt", "locked.txt"):
            put(os.path.join(dest, name))
        os.chmod(os.path.join(dest, "locked.txt"), stat.S_IRUSR)
        # The archive brings a new a.tmp: deleting comes first, extraction after.
        installer = build_installer("Delete=*.tmp\nDelete=old\nDelete=locked.txt\n",
                                    files={"a.tmp": b"new", "readme.txt": b"r"})
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(os.listdir(dest)), ["a.tmp", "keep.txt", "readme.txt"])
        with open(os.path.join(dest, "a.tmp"), "rb") as f:
            self.assertEqual(f.read(), b"new")

    def test_masks_outside_the_destination_delete_nothing(self):
        parent = fresh_dir()
        dest = os.path.join(parent, "a", "dest")
        for name in ("outside.txt", "a/beside.txt", "a/dest/old.tmp", "a/dest/sub/x.txt"):
            put(os.path.join(parent, name))
        script = "".join(f"Delete={mask}\n" for mask in (
            "..\\*", "..\\..\\*", "sub\\..\\..\\beside.txt", "..", "\\*", "*\\x.txt", "*.tmp"))
        installer = build_installer(script)
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 1, err)
        self.assertTrue(os.path.isfile(os.path.join(parent, "outside.txt")))
        self.assertTrue(os.path.isfile(os.path.join(parent, "a", "beside.txt")))
        self.assertTrue(os.path.isfile(os.path.join(dest, "sub", "x.txt")))
        # The masks inside the destination still act.
        self.assertEqual(sorted(os.listdir(dest)), ["readme.txt", "sub"])

    def test_wildcard_at_a_drive_root_spares_folders(self):
        root = fresh_dir()
        put(os.path.join(root, "system", "file.dll"))
        # A drive letter of the prefix for this test only.
        dosdevices = os.path.join(WINEPREFIX, "dosdevices")
        letter = next(c for c in "kjihgfelmnopqrstuvwxy" if not os.path.lexists(os.path.join(dosdevices, c + ":")))
        link = os.path.join(dosdevices, letter + ":")
        os.symlink(root, link)
        self.addCleanup(os.remove, link)
        installer = build_installer(f"Path={letter.upper()}:\\\nDelete=*\n")
        code, out, err = wine(installer, "/s", cwd=fresh_dir())
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.isfile(os.path.join(root, "system", "file.dll")), "Delete=* emptied a drive")
        self.assertTrue(os.path.isfile(os.path.join(root, "readme.txt")))


if __name__ == "__main__":
    main()
