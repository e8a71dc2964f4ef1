"""A destination that fills up: kez x reports and ends with 5; kez a names the
archive asked for (never its temporary name) and leaves the old one; the installer asks
Retry or Cancel, Cancel ends with 5 and removes the unfinished file, Retry after
space was freed completes; a silent run never waits. The destination is a small
tmpfs where the machine lets us mount one, otherwise a file-size limit on the
process stands in for the full disk (and the Retry case is skipped)."""
import contextlib
import os
import resource
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

BIG = bytes((i * 131 + (i >> 9)) & 0xFF for i in range(300 * 1024))
SMALL = b"small file\r\n"
LIMIT = 128 * 1024


@contextlib.contextmanager
def small_volume(kib):
    """A folder of about kib KiB; yields (path, mounted)."""
    path = os.path.join(e2e.fresh_dir("kez-full-"), "vol")
    os.makedirs(path)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % kib, "tmpfs", path],
                             capture_output=True).returncode == 0
    try:
        yield path, mounted
    finally:
        if mounted:
            subprocess.run(["umount", "-l", path], capture_output=True)


def file_size_limit():
    resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def run(argv, cwd, mounted, timeout=120):
    """Runs argv in a session of its own (a timeout ends every Wine process it
    started), under the file-size limit when there is no small volume."""
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            start_new_session=True, preexec_fn=None if mounted else file_size_limit)
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        out += b"\n(timed out)"
    return proc.returncode, out.decode("utf-8", "replace")


class WriteFailure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = e2e.fresh_dir()
        tree = os.path.join(work, "tree")
        os.makedirs(tree)
        for name, content in (("a-small.txt", SMALL), ("big.bin", BIG)):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(content)
        cls.tree = tree
        cls.archive = os.path.join(work, "files.kez")
        e2e.kez("a", "-m0", "-ep1", cls.archive, tree + "/")
        cls.installer = None
        if os.path.exists(e2e.STUB):
            cls.installer = os.path.join(work, "setup.exe")
            e2e.kez("a", "-m0", "-sfx=" + e2e.STUB, "-ep1", cls.installer, tree + "/")

    def assert_unfinished_removed(self, dest, output):
        self.assertEqual(sorted(os.listdir(dest)), ["a-small.txt"], output)

    def test_kez_x_reports_and_ends_with_5(self):
        with small_volume(256) as (dest, mounted):
            code, output = run([e2e.KEZ, "x", self.archive, dest + "/"], dest, mounted)
            self.assertEqual(code, 5, output)
            self.assertIn("Write error in the file", output)
            self.assert_unfinished_removed(dest, output)

    def test_kez_a_names_the_archive_and_keeps_the_old_one(self):
        # The file-size limit stands in for a full disk: the archive grows past it.
        for switches in ([], ["-v100k"]):
            with self.subTest(switches=switches):
                work = e2e.fresh_dir()
                target = os.path.join(work, "out.kez")
                e2e.kez("a", "-m0", target, os.path.join(self.tree, "a-small.txt"))
                with open(target, "rb") as f:
                    before = f.read()
                code, output = run([e2e.KEZ, "a", "-m0", *switches, target, self.tree + "/"], work, False)
                self.assertEqual(code, 5, output)
                self.assertIn("Write error in the file %s." % target, output)
                self.assertEqual(output.count("Write error"), 1, output)
                self.assertNotIn(".kez-", output)  # .kez-tmp, .kez-vol-tmp
                self.assertEqual(os.listdir(work), ["out.kez"], output)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), before)

    @e2e.need_win32
    def test_silent_installer_never_waits(self):
        with small_volume(256) as (dest, mounted):
            argv = [e2e.WINE_RUN, self.installer, "/s"]
            if "DISPLAY" not in os.environ:
                argv = ["xvfb-run", "-a", *argv]
            started = time.monotonic()
            code, output = run(argv, dest, mounted, timeout=60)
            self.assertEqual(code, 5, output)
            self.assertLess(time.monotonic() - started, 50, "the silent run waited")
            self.assert_unfinished_removed(dest, output)

    @e2e.need_win32
    @unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
    def test_installer_cancel_removes_the_unfinished_file(self):
        os.makedirs(e2e.ARTIFACTS, exist_ok=True)
        shot = os.path.join(e2e.ARTIFACTS, "write_error_retry_cancel.bmp")
        with small_volume(256) as (dest, mounted):
            commands = ["wait-dialog STARTDLG", "set 101 " + e2e.windows_path(dest), "click 1", "wait-msgbox",
                        "screenshot-msgbox " + e2e.windows_path(shot), "answer 2", "finish"]
            argv = [e2e.WINE_RUN, e2e.UIDRIVER, "--timeout", "60", "run", self.installer, "--", "; ".join(commands)]
            if "DISPLAY" not in os.environ:
                argv = ["xvfb-run", "-a", *argv]
            code, output = run(argv, dest, mounted)
            self.assertIn("msgbox: Error | Write error in the file", output)
            self.assertEqual(code, 5, output)
            self.assert_unfinished_removed(dest, output)

    @e2e.need_win32
    @unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
    def test_installer_retry_after_space_was_freed(self):
        with small_volume(480) as (dest, mounted):
            if not mounted:
                self.skipTest("no small file system to free space on")
            filler = os.path.join(dest, "filler")
            with open(filler, "wb") as f:
                f.write(bytes(240 * 1024))
            # While the question is up, free the space, then answer Retry.
            done = threading.Event()

            def free_when_stuck():
                big = os.path.join(dest, "big.bin")
                last, steady = -1, 0
                while not done.wait(0.2):
                    size = os.path.getsize(big) if os.path.exists(big) else -1
                    steady = steady + 1 if size == last and size > 0 else 0
                    last = size
                    if steady >= 5:
                        os.remove(filler)
                        return

            helper = threading.Thread(target=free_when_stuck)
            helper.start()
            commands = ["wait-dialog STARTDLG", "set 101 " + e2e.windows_path(dest), "click 1", "wait-msgbox",
                        "sleep 4000", "answer 4", "finish"]
            argv = [e2e.WINE_RUN, e2e.UIDRIVER, "--timeout", "60", "run", self.installer, "--", "; ".join(commands)]
            if "DISPLAY" not in os.environ:
                argv = ["xvfb-run", "-a", *argv]
            try:
                code, output = run(argv, dest, mounted)
            finally:
                done.set()
                helper.join()
            self.assertFalse(os.path.exists(filler), output)
            self.assertEqual(code, 0, output)
            files = e2e.tree_files(dest)[0]
            self.assertEqual(sorted(files), ["a-small.txt", "big.bin"])
            big = files["big.bin"]
            first = next((i for i in range(min(len(big), len(BIG))) if big[i] != BIG[i]), None)
            self.assertTrue(files["a-small.txt"] == SMALL and big == BIG,
                            "wrong content after Retry: %d bytes, first difference at %s" % (len(big), first))


if __name__ == "__main__":
    e2e.main()
