#!/usr/bin/env python3
"""Cancel pressed while the start dialog extracts: the run stops as a user break,
the file being written is removed, and the window goes away."""
import os
import unittest

from e2e_common import STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class CancelWhileExtracting(unittest.TestCase):
    def test_cancel_stops_the_extraction(self):
        work = fresh_dir()
        src = os.path.join(work, "src")
        os.makedirs(src)
        # Large enough that the extraction is still running when Cancel arrives. Cancel
        # waits for the entry's line in the pane: pressed before the first entry, it
        # ends the run as "nothing extracted" instead.
        with open(os.path.join(src, "big.bin"), "wb") as f:
            f.write(bytes(64 * 1024 * 1024))
        installer = os.path.join(work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", installer, src + "/")
        os.remove(os.path.join(src, "big.bin"))
        dest = fresh_dir()
        run = drive(installer, [], ["wait-dialog STARTDLG", "click 1", "wait-pane big.bin", "click 2", "wait-exit"],
                    cwd=dest)
        self.assertNotIn("FAILED", run.output, run.output)
        self.assertEqual(run.code, 255, run.output)
        self.assertEqual(os.listdir(dest), [], "an unfinished file was left behind")


if __name__ == "__main__":
    main()
