#!/usr/bin/env python3
"""Installers of compressed entries (kez a -m1..-m5, solid and not) run silently
under Wine: every file comes back byte for byte."""
import os
import random
import unittest

from e2e_common import STUB, fresh_dir, kez, main, need_win32, tree_files, wine


def make_tree(root):
    rng = random.Random(5)
    words = [b"window", b"decoder", b"match", b"table", b"solid", b"entry", b"the", b"of"]
    text = b" ".join(rng.choice(words) for _ in range(60000))
    files = {
        "text/a.txt": text,
        "text/b.txt": text[1000:] + text[:1000],  # all of it at long distances in a solid run
        "empty.txt": b"",
        "noise.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "runs.bin": b"\0" * 300000 + b"\xff" * 5000,
        "table.bin": b"".join((i * 2654435761 & 0xFFFFFFFF).to_bytes(4, "little") for i in range(40000)),
        "small.txt": b"x",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return files


@need_win32
class CompressedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(cls.src)
        cls.files = make_tree(cls.src)

    def build(self, *switches):
        installer = os.path.join(fresh_dir(), "setup.exe")
        kez("a", *switches, f"-sfx={STUB}", "-ep1", installer, self.src + "/")
        return installer

    def test_every_level_solid_and_not_installs_the_tree(self):
        stored = os.path.getsize(self.build("-m0"))
        for switches in (("-m1", "-s-"), ("-m3", "-s"), ("-m5", "-s"), ("-m2", "-s-"), ("-m3",)):
            with self.subTest(switches=switches):
                installer = self.build(*switches)
                self.assertLess(os.path.getsize(installer), stored * 0.6)
                dest = fresh_dir()
                code, _, _ = wine(installer, "/s", cwd=dest, timeout=180)
                self.assertEqual(code, 0)
                got = tree_files(dest)[0]
                self.assertEqual(sorted(got), sorted(self.files))
                for rel, data in self.files.items():
                    self.assertEqual(got[rel], data, rel)


if __name__ == "__main__":
    main()
