"""The same tree and switches give the same installer, byte for byte: from
another folder, a little later, and from kez.exe under Wine."""
import os
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

KEZ_EXE = os.path.join(e2e.WIN32_DIR, "kez.exe")
FILES = {
    "readme.txt": b"Same bytes every time.\r\n" * 20,
    "bin/tool.dat": bytes((i * i) & 0xFF for i in range(40000)),
    "docs/notes.txt": b"".join(b"line %d\n" % i for i in range(3000)),
}
SCRIPT = b"Title=Reproducible\r\nSilent=1\r\n"
MTIME = 1_700_000_000


def make_tree(root):
    e2e.write_tree(root, FILES)
    for base, dirs, files in os.walk(root, topdown=False):
        for n in files + dirs:
            os.utime(os.path.join(base, n), (MTIME, MTIME))
    with open(os.path.join(root, "..", "script.txt"), "wb") as f:
        f.write(SCRIPT)


SWITCHES = [
    ["-m3", "-s"],
    ["-m5"],
    ["-mc6:8"],
    ["-m0"],
]


@e2e.need_win32
class ReproducibleInstallers(unittest.TestCase):
    def build(self, kez_run, work, switches):
        out = "setup.exe"
        kez_run("a", *switches, "-sfx=" + os.path.relpath(e2e.STUB, work), "-z", "script.txt", "-ep1", out, "tree/")
        with open(os.path.join(work, out), "rb") as f:
            return f.read()

    def test_same_bytes(self):
        works = [e2e.fresh_dir("kez-repro-a-"), e2e.fresh_dir("kez-repro-bb-")]
        for w in works:
            make_tree(os.path.join(w, "tree"))
        for switches in SWITCHES:
            with self.subTest(switches=switches):
                first = self.build(lambda *a: e2e.kez(*a, cwd=works[0]), works[0], switches)
                time.sleep(1.1)
                second = self.build(lambda *a: e2e.kez(*a, cwd=works[1]), works[1], switches)
                self.assertEqual(first, second, "another folder, a second later")
                if os.path.exists(KEZ_EXE):
                    def under_wine(*args):
                        code, out, err = e2e.wine(KEZ_EXE, *args, cwd=works[1], timeout=120)
                        self.assertEqual(code, 0, out + err)
                    self.assertEqual(self.build(under_wine, works[1], switches), first, "kez.exe under Wine")

    def test_volumes_same_bytes_nothing_left(self):
        # kez.exe once left the whole single archive beside the volumes under its
        # temporary name: Windows deletes no file still open.
        sets = []
        for run_kez in (e2e.kez, None):
            work = e2e.fresh_dir("kez-repro-vol-")
            make_tree(os.path.join(work, "tree"))
            args = ["a", "-m0", "-v150k", "-sfx=" + os.path.relpath(e2e.STUB, work), "-ep1", "setup.exe", "tree/"]
            if run_kez is not None:
                run_kez(*args, cwd=work)
            elif os.path.exists(KEZ_EXE):
                code, out, err = e2e.wine(KEZ_EXE, *args, cwd=work, timeout=120)
                self.assertEqual(code, 0, out + err)
            else:
                continue
            made = sorted(n for n in os.listdir(work) if n not in ("tree", "script.txt"))
            self.assertEqual(made, ["setup.part1.exe", "setup.part2.kez"])
            sets.append([open(os.path.join(work, n), "rb").read() for n in made])
        self.assertEqual(sets[0], sets[-1], "kez.exe under Wine")


if __name__ == "__main__":
    e2e.main()
