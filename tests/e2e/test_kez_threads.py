"""kez a on several threads: the archive is the same bytes whatever the thread count
(non-solid files packed in parallel, solid runs cut into groups), it tests clean,
and what a packing thread cannot read is reported as on one thread."""
import os
import random
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

KEZ_EXE = os.path.join(e2e.WIN32_DIR, "kez.exe")
MTIME = 1_700_000_000


def machine_code_like(rng, size):
    # Call-rich bytes: E8 with small targets among repeated instruction runs.
    snippets = [rng.randbytes(rng.randrange(3, 12)) for _ in range(200)]
    calls = [b"\xe8" + rng.randrange(1 << 16).to_bytes(4, "little") for _ in range(500)]
    picks = rng.choices(snippets, k=size // 6)
    out = bytearray()
    for i, p in enumerate(picks):
        out += p
        if i % 5 == 0:
            out += calls[(i * 7919) % len(calls)]
    return bytes(out[:size])


def make_tree(root, big):
    rng = random.Random(17)
    files = {
        "docs/lines.txt": b"".join(b"line %d of the notes, %s\n" % (i, b"abc" * (i % 7)) for i in range(60000)),
        "docs/prose.txt": b" ".join(rng.choice([b"the", b"archive", b"installer", b"files", b"of", b"and",
                                                b"packs", b"threads"]) for _ in range(200000)),
        "bin/tool.exe": machine_code_like(rng, 1_500_000),
        "bin/lib.dll": machine_code_like(rng, 900_000),
        "data/noise.bin": rng.randbytes(700_000),
        "data/empty.dat": b"",
    }
    if big:
        # Larger than a unit of a solid run: packed in pieces, which must meet.
        files["data/large.bin"] = machine_code_like(rng, 6_000_000) + rng.randbytes(2_000_000) + \
            b"".join(b"record %08d\n" % i for i in range(700_000))
    for name, content in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    os.makedirs(os.path.join(root, "empty folder"), exist_ok=True)
    for base, dirs, names in os.walk(root, topdown=False):
        for n in names + dirs:
            os.utime(os.path.join(base, n), (MTIME, MTIME))
    os.utime(root, (MTIME, MTIME))


CASES = [
    # switches, tree with the large file
    (["-m1"], False),
    ([], False),
    (["-m5"], False),
    (["-mc"], False),
    (["-s"], True),
    (["-m1", "-s"], True),
]


class KezThreads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = e2e.fresh_dir("kez-threads-")
        make_tree(os.path.join(cls.dir, "small"), False)
        make_tree(os.path.join(cls.dir, "large"), True)

    def pack(self, switches, tree, threads, name):
        out = os.path.join(self.dir, name)
        e2e.kez("a", *switches, "-mt%d" % threads, "-ep1", out, tree + "/", cwd=self.dir)
        with open(out, "rb") as f:
            return f.read()

    def test_same_bytes_for_every_thread_count(self):
        for switches, big in CASES:
            with self.subTest(switches=switches):
                tree = "large" if big else "small"
                name = "t%s" % "".join(switches).replace("-", "_")
                one = self.pack(switches, tree, 1, name + "_1.kez")
                self.assertEqual(self.pack(switches, tree, 3, name + "_3.kez"), one, "3 threads")
                # With -mc the noise before the text outgrows the file: a coder left
                # inside that entry once spoilt the next one.
                proc = e2e.kez("t", os.path.join(self.dir, name + "_1.kez"), check=False)
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    @e2e.need_win32
    def test_kez_exe_under_wine(self):
        if not os.path.exists(KEZ_EXE):
            self.skipTest("no kez.exe")
        outs = []
        for threads in (1, 3):
            name = "w%d.kez" % threads
            code, out, err = e2e.wine(KEZ_EXE, "a", "-mt%d" % threads, "-ep1", name, "small/", cwd=self.dir,
                                      timeout=300)
            self.assertEqual(code, 0, out + err)
            with open(os.path.join(self.dir, name), "rb") as f:
                outs.append(f.read())
        self.assertEqual(outs[0], outs[1])

    def test_break_stops_every_thread(self):
        for switches in ([], ["-s"]):
            with self.subTest(switches=switches):
                out = os.path.join(self.dir, "break%s.kez" % "".join(switches))
                proc = subprocess.Popen([e2e.KEZ, "a", *switches, "-m5", "-mt3", "-ep1", out, "large/"],
                                        cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL)
                time.sleep(1.0)
                proc.send_signal(signal.SIGINT)
                try:
                    proc.communicate(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    self.fail("kez a did not stop after Ctrl+C")
                self.assertEqual(proc.returncode, 255)
                self.assertEqual([n for n in os.listdir(self.dir) if n.startswith("break")], [])

    def test_unreadable_file_on_a_packing_thread(self):
        src = os.path.join(self.dir, "locked")
        os.makedirs(src, exist_ok=True)
        for i in range(6):
            with open(os.path.join(src, "f%d.txt" % i), "wb") as f:
                f.write(b"readable %d\n" % i * 500)
        os.chmod(os.path.join(src, "f3.txt"), 0o200)
        for d in (self.dir, src):
            os.chmod(d, 0o777)
        out = os.path.join(self.dir, "locked.kez")
        # Root reads everything: the run is made as nobody there.
        kwargs = {"user": 65534} if os.getuid() == 0 else {}
        proc = subprocess.run([e2e.KEZ, "a", "-mt3", out, "locked"], cwd=self.dir, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=120, **kwargs)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("kez: Cannot open locked/f3.txt: Permission denied; not added", proc.stderr)
        listing = e2e.kez("l", out).stdout
        self.assertIn("5 files", listing)
        self.assertNotIn("f3.txt", listing)


if __name__ == "__main__":
    e2e.main()
