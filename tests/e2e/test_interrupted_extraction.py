"""An extraction killed in the middle of a large file leaves that file visibly
shorter than its entry, never at the entry's full length with a tail it never wrote."""
import os
import signal
import subprocess
import time
import unittest

from e2e_common import KEZ, fresh_dir, kez, main

# Large enough that the extraction takes a while, and past the size at which files
# were once given their full length before any byte was written.
SIZE = 120_000_000


class InterruptedExtraction(unittest.TestCase):
    def test_killed_kez_x_leaves_a_short_file(self):
        work = fresh_dir()
        source = os.path.join(work, "big.bin")
        with open(source, "wb") as f:
            f.truncate(SIZE)  # sparse: quick to make and to read
        archive = os.path.join(work, "big.kez")
        kez("a", "-m0", "-ep1", archive, source)
        os.remove(source)

        for attempt in range(3):
            out = os.path.join(work, "out%d" % attempt)
            target = os.path.join(out, "big.bin")
            proc = subprocess.Popen([KEZ, "x", "-o+", archive, out + "/"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # Stop it as soon as the file exists, look, then kill it as a crash would.
            while proc.poll() is None and not os.path.exists(target):
                time.sleep(0.0005)
            if proc.poll() is None:
                proc.send_signal(signal.SIGSTOP)
            finished = proc.poll() is not None
            proc.kill()
            proc.wait()
            if finished:
                continue  # done before it could be stopped: try again
            size = os.path.getsize(target)
            self.assertLess(size, SIZE, "the killed extraction left a file of the entry's full length")
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"\0" * size)
            return
        self.skipTest("the extraction finished before it could be stopped, three times")


if __name__ == "__main__":
    main()
