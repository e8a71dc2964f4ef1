#!/usr/bin/env python3
"""The start dialog worked through uidriver under Wine: destination set by hand,
Install, the pane's lines, Close; Cancel before installing ends with 255."""
import os
import unittest

from e2e_common import ARTIFACTS, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, windows_path


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class StartDialog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(os.path.join(cls.src, "sub"))
        for rel, data in {"a.txt": b"alpha\n", "sub/b.bin": bytes(range(200)) * 50}.items():
            with open(os.path.join(cls.src, rel), "wb") as f:
                f.write(data)
        cls.installer = os.path.join(cls.work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", cls.installer, cls.src + "/")
        os.makedirs(ARTIFACTS, exist_ok=True)

    def test_install_into_a_typed_destination(self):
        start = fresh_dir()
        dest = os.path.join(fresh_dir(), "new", "folder")
        shot = os.path.join(ARTIFACTS, "start-dialog.bmp")
        run = drive(self.installer, [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", f"screenshot {windows_path(shot)}",
            "click 1", "wait-exit"], cwd=start)
        # A run without errors closes the dialog by itself.
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])
        self.assertEqual(os.listdir(start), [])
        self.assertGreater(os.path.getsize(shot), 1000)

    def test_errors_stay_in_the_pane_until_close(self):
        damaged = os.path.join(fresh_dir(), "damaged.exe")
        with open(self.installer, "rb") as f:
            data = bytearray(f.read())
        data[data.index(bytes(range(200)))] ^= 1
        with open(damaged, "wb") as f:
            f.write(data)
        dest = fresh_dir()
        shot = os.path.join(ARTIFACTS, "start-dialog-errors.bmp")
        run = drive(damaged, [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", "click 1", "wait-msgbox", "answer 1",
            "read-pane", "get 1", f"screenshot {windows_path(shot)}", "click 1", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 3, run.output)
        pane = run.pane()
        self.assertIn("Extracting a.txt", pane, run.output)
        self.assertIn("CRC failed in sub\\b.bin", pane, run.output)
        self.assertIn("text 1: Close", run.lines, run.output)
        self.assertIn("Some installation files are corrupt", run.output)
        self.assertFalse(os.path.exists(os.path.join(dest, "sub", "b.bin")))

    def test_every_line_of_many_files_reaches_the_pane(self):
        # Lines are inserted into the pane in batches: none may be lost or reordered,
        # and an error line still comes after the lines before it.
        src = os.path.join(fresh_dir(), "many")
        names = ["f%03d.txt" % i for i in range(300)]
        for name in names:
            os.makedirs(src, exist_ok=True)
            with open(os.path.join(src, name), "wb") as f:
                f.write(name.encode() * 3)
        with open(os.path.join(src, "zz.bin"), "wb") as f:
            f.write(bytes(range(200)) * 50)
        installer = os.path.join(fresh_dir(), "many.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", installer, src + "/")
        with open(installer, "rb") as f:
            data = bytearray(f.read())
        data[data.index(bytes(range(200)))] ^= 1
        with open(installer, "wb") as f:
            f.write(data)
        dest = fresh_dir()
        shot = os.path.join(ARTIFACTS, "start-dialog-many-lines.bmp")
        run = drive(installer, [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", "click 1", "wait-msgbox", "answer 1",
            "read-pane", f"screenshot {windows_path(shot)}", "click 1", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 3, run.output)
        expected = ["Extracting " + name for name in names] + ["Extracting zz.bin", "CRC failed in zz.bin"]
        self.assertEqual([line for line in run.pane() if line], expected, run.output)

    def test_cancel_before_install_ends_with_255(self):
        dest = fresh_dir()
        run = drive(self.installer, [], ["wait-dialog STARTDLG", "click 2", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 255, run.output)
        self.assertEqual(os.listdir(dest), [])


if __name__ == "__main__":
    main()
