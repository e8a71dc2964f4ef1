"""An installer of a few thousand files: the message pane keeps only its last lines
(every line costs the edit control kilobytes, so a pane of every file grew the
installer by hundreds of megabytes at 100,000 files), and the files are all there."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

COUNT = 2600
LIMIT = 2000  # lines the pane keeps at most


@e2e.need_win32
@unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
class ManyFiles(unittest.TestCase):
    def test_pane_keeps_its_last_lines(self):
        work = e2e.fresh_dir("kez-many-")
        tree = os.path.join(work, "tree")
        files = {"d%d/f%04d.txt" % (i // 1000, i): b"%d\n" % i for i in range(COUNT)}
        files["zz/last.bin"] = bytes(range(200))  # damaged below, so that the dialog stays open
        e2e.write_tree(tree, files)
        setup = os.path.join(work, "setup.exe")
        e2e.kez("a", "-sfx=" + e2e.STUB, "-m0", "-ep1", setup, tree + "/")
        with open(setup, "rb") as f:
            data = bytearray(f.read())
        data[data.index(bytes(range(200)))] ^= 1
        with open(setup, "wb") as f:
            f.write(data)
        dest = os.path.join(work, "dest")
        os.makedirs(dest)
        shot = os.path.join(e2e.ARTIFACTS, "many-files.bmp")
        os.makedirs(e2e.ARTIFACTS, exist_ok=True)
        run = e2e.drive(setup, [], ["wait-dialog STARTDLG", "set 101 " + e2e.windows_path(dest), "click 1",
                                    "wait-msgbox", "answer 1", "read-pane", "screenshot " + e2e.windows_path(shot), "click 1",
                                    "wait-exit"], cwd=dest, timeout=240, driver_timeout=200)
        self.assertEqual(run.code, 3, run.output[-2000:])
        pane = run.pane()
        self.assertLessEqual(len(pane), LIMIT + 1, pane[:3])
        self.assertGreater(len(pane), LIMIT // 2)
        # The end of the run is there, its error too; the start has gone.
        self.assertEqual(pane[-1], "CRC failed in zz\\last.bin")
        self.assertIn("Extracting d2\\f%04d.txt" % (COUNT - 1), pane)
        self.assertNotIn("Extracting d0\\f0000.txt", pane)
        files, _ = e2e.tree_files(dest)
        self.assertEqual(len(files), COUNT)


if __name__ == "__main__":
    e2e.main()
