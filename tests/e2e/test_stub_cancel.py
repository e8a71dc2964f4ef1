#!/usr/bin/env python3
"""Cancel pressed while the start dialog extracts: the run stops as a user break,
the file being written is removed, and the window goes away."""
import os
import unittest

from e2e_common import STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32

FILES = 100
SIZE = 1024 * 1024


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class CancelWhileExtracting(unittest.TestCase):
    def test_cancel_stops_the_extraction(self):
        work = fresh_dir()
        src = os.path.join(work, "src")
        os.makedirs(src)
        # Many files, so that the extraction is still running when Cancel arrives
        # however fast the machine. Cancel waits for the first entry's line: pressed
        # before the first entry, the run ends as "nothing extracted" instead.
        for i in range(FILES):
            with open(os.path.join(src, "f%03d.bin" % i), "wb") as f:
                f.write(bytes([i]) * SIZE)
        installer = os.path.join(work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", installer, src + "/")
        dest = fresh_dir()
        run = drive(installer, [], ["wait-dialog STARTDLG", "click 1", "wait-pane f000.bin", "click 2", "wait-exit"],
                    cwd=dest)
        self.assertNotIn("FAILED", run.output, run.output)
        self.assertEqual(run.code, 255, run.output)
        left = sorted(os.listdir(dest))
        self.assertLess(len(left), FILES, "the run went on to the end")
        for name in left:
            with open(os.path.join(dest, name), "rb") as f:
                data = f.read()
            i = int(name[1:4])
            self.assertEqual(data, bytes([i]) * SIZE, name + ": an unfinished file was left behind")


if __name__ == "__main__":
    main()
