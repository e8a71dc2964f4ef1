#!/usr/bin/env python3
"""Installers whose text is coded with PPM (kez a -mc, solid and not) run silently
under Wine and give back every file; files that do not shrink, and empty files,
are stored."""
import os
import random
import unittest

from e2e_common import STUB, fresh_dir, kez, main, need_win32, tree_files, wine, write_tree


def english_like(rng, size):
    """Prose-like text: words of varied frequency, sentences, paragraphs."""
    syllables = ["ta", "ne", "ri", "so", "lo", "ma", "ke", "in", "er", "on", "al", "ve", "st", "th", "ou"]
    common = ["the", "of", "and", "to", "a", "in", "is", "that", "it", "was", "for", "on", "with"]
    rare = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(2500)]
    out, length = [], 0
    while length < size:
        words = []
        for _ in range(rng.randint(5, 22)):
            if rng.random() < 0.45:
                words.append(rng.choice(common))
            else:
                words.append(rare[int(rng.paretovariate(1.1)) % len(rare)])
        sentence = " ".join(words).capitalize() + rng.choice([".", ".", ".", "?", "!", ";"])
        if rng.random() < 0.08:
            sentence += "\n\n"
        else:
            sentence += " "
        out.append(sentence)
        length += len(sentence)
    return "".join(out).encode("ascii")[:size]


def make_tree(root):
    rng = random.Random(29)
    files = {
        "docs/guide.txt": english_like(rng, 160000),
        "docs/notes.txt": english_like(rng, 90000),
        "readme.txt": english_like(rng, 40000),
        "empty.txt": b"",
        "tool.bin": bytes(rng.getrandbits(8) for _ in range(3000)) + bytes(range(256)) * 8,
    }
    write_tree(root, files)
    return files


def methods(listing):
    """{name: method column} from a kez l listing."""
    found = {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[0].startswith("."):
            found[parts[-1].lstrip("*")] = parts[-3]  # "*": encrypted
    return found


def packed_sizes(listing):
    """{name: packed size} from a kez l listing."""
    return {line.split()[-1]: int(line.split()[2]) for line in listing.splitlines()
            if len(line.split()) >= 8 and line.split()[0].startswith(".")}


class PpmTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(cls.src)
        cls.files = make_tree(cls.src)

    def build(self, *switches, sfx=True):
        name = "setup.exe" if sfx else "pack.kez"
        target = os.path.join(fresh_dir(), name)
        extra = [f"-sfx={STUB}"] if sfx else []
        kez("a", *switches, *extra, "-ep1", target, self.src + "/")
        return target


@need_win32
class PpmInstaller(PpmTree):
    def test_ppm_installers_install_the_tree_and_beat_lz(self):
        # The LZ coder alone: a solid run, where no entry tries PPM.
        lz_solid = os.path.getsize(self.build("-m3", "-s"))
        for switches in (("-mc", "-s-"), ("-mc", "-s"), ("-mc8:24", "-s")):
            with self.subTest(switches=switches):
                installer = self.build(*switches)
                kez("t", installer)
                size = os.path.getsize(installer)
                self.assertLess(size, lz_solid * 0.9)
                dest = fresh_dir()
                code, _, _ = wine(installer, "/s", cwd=dest, timeout=180)
                self.assertEqual(code, 0)
                got = tree_files(dest)[0]
                self.assertEqual(sorted(got), sorted(self.files))
                for rel, data in self.files.items():
                    self.assertEqual(got[rel], data, rel)


class CoderChoice(unittest.TestCase):
    def test_text_is_never_much_larger_than_its_better_coder_gives(self):
        # kez a picks LZ or PPM for text mostly without coding both in full; the
        # pick may cost at most 0.5 % against the better of the two.
        rng = random.Random(17)
        prose = english_like(rng, 300000)
        cases = {
            "small.txt": english_like(rng, 40000),
            "large.txt": english_like(rng, 700000),
            # The first 256 KiB show no long repeats; the rest is one, five times.
            "repeats_later.txt": prose[:262144] + prose[:150000] * 5,
            "repeats_early.txt": prose[:20000] * 30,
        }
        for name, data in cases.items():
            with self.subTest(name=name):
                src = fresh_dir()
                with open(os.path.join(src, name), "wb") as f:
                    f.write(data)
                packed = {}
                for switches in (("-m3",), ("-m3", "-s"), ("-mc",)):
                    archive = os.path.join(fresh_dir(), "pack.kez")
                    kez("a", *switches, "-ep1", archive, src + "/")
                    packed[switches] = packed_sizes(kez("l", archive).stdout)[name]
                    dest = fresh_dir()
                    kez("x", archive, dest)
                    self.assertEqual(tree_files(dest)[0], {name: data})
                better = min(packed[("-m3", "-s")], packed[("-mc",)])  # LZ alone, PPM alone
                self.assertLessEqual(packed[("-m3",)], better * 1.005, packed)


class StoredWhenNothingGained(unittest.TestCase):
    def test_incompressible_and_empty_files_are_stored(self):
        rng = random.Random(3)
        src = os.path.join(fresh_dir(), "src")
        os.makedirs(src)
        files = {
            "noise.bin": bytes(rng.getrandbits(8) for _ in range(40000)),
            "tiny.txt": b"ab",
            "empty.txt": b"",
            "text.txt": english_like(rng, 30000),
        }
        for rel, data in files.items():
            with open(os.path.join(src, rel), "wb") as f:
                f.write(data)
        cases = [
            (("-m3",), {"noise.bin": "Store", "tiny.txt": "Store", "empty.txt": "Store"}),
            (("-mc",), {"noise.bin": "Store", "tiny.txt": "Store", "empty.txt": "Store"}),
            (("-m5", "-psecret"), {"noise.bin": "Store", "tiny.txt": "Store", "empty.txt": "Store"}),
            # A solid run keeps its coder going; only empty files are stored there.
            (("-m3", "-s"), {"empty.txt": "Store"}),
        ]
        for switches, stored in cases:
            with self.subTest(switches=switches):
                archive = os.path.join(fresh_dir(), "pack.kez")
                kez("a", *switches, "-ep1", archive, src + "/")
                password = [s for s in switches if s.startswith("-p")]
                listing = methods(kez("l", *password, archive).stdout)
                for name in files:
                    want = stored.get(name)
                    if want:
                        self.assertEqual(listing[name], want, name)
                    else:
                        self.assertNotEqual(listing[name], "Store", name)
                kez("t", *password, archive)
                dest = fresh_dir()
                kez("x", *password, archive, dest)
                self.assertEqual(tree_files(dest)[0], files)

    def test_bad_ppm_settings_are_refused(self):
        src = fresh_dir()
        for value in ("-mc1", "-mc65", "-mc6:0", "-mc6:256", "-mcx"):
            with self.subTest(value=value):
                proc = kez("a", value, os.path.join(fresh_dir(), "x.kez"), src, check=False)
                self.assertEqual(proc.returncode, 7)
                self.assertIn("-mc takes", proc.stderr + proc.stdout)


if __name__ == "__main__":
    main()
