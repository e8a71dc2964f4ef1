"""Damaged installers for the sweep: real installers made by kez, then bytes
flipped, runs zeroed, the end cut off, stretches cut out or doubled. Everything
comes from one seeded generator, so a case can be made again from its number."""
import os
import random
import struct

import e2e_common as e2e

PASSWORD = "sweep-secret"


def _files():
    rnd = random.Random(7)
    code = bytearray()
    for i in range(3000):
        # Calls and jumps with near targets, as machine code has them.
        code += bytes([0x55, 0x8B, 0xEC, 0xE8]) + struct.pack("<i", rnd.randint(-4000, 4000)) + bytes([0xC3])
    text = b"".join(b"line %d of the notes, with some words repeated\r\n" % i for i in range(1500))
    return {
        "readme.txt": b"Damage sweep\r\n",
        "bin/tool.exe": bytes(code),
        "docs/notes.txt": text,
        "data/noise.bin": bytes(rnd.getrandbits(8) for _ in range(6000)),
        "empty.txt": b"",
    }


FILES = _files()
KINDS = {
    "stored": ["-m0"],
    "lz": ["-m3"],
    "ppm": ["-mc6:8"],
    "solid": ["-m3", "-s"],
    "encrypted": ["-m3", "-p" + PASSWORD],
}


def make_installers(work):
    """{kind: (bytes of the installer, offset of the archive)}"""
    tree = os.path.join(work, "tree")
    e2e.write_tree(tree, FILES)
    out = {}
    stub_size = os.path.getsize(e2e.STUB) if os.path.exists(e2e.STUB) else 0
    for kind, switches in KINDS.items():
        path = os.path.join(work, kind + ".exe")
        sfx = ["-sfx=" + e2e.STUB] if stub_size else []
        e2e.kez("a", *switches, *sfx, "-ep1", path, tree + "/")
        with open(path, "rb") as f:
            out[kind] = (f.read(), stub_size)
    return out


def damage(data, start, rnd):
    """One damage to data[start:], described in words."""
    data = bytearray(data)
    size = len(data) - start
    how = rnd.choice(["flip", "flips", "zero", "truncate", "cut", "duplicate"])
    at = start + rnd.randrange(size)
    if how == "flip":
        data[at] ^= 1 << rnd.randrange(8)
        what = "flip a bit at %d" % at
    elif how == "flips":
        spots = sorted(start + rnd.randrange(size) for _ in range(rnd.randint(2, 12)))
        for p in spots:
            data[p] = rnd.randrange(256)
        what = "random bytes at %s" % spots
    elif how == "zero":
        n = rnd.randint(1, 64)
        data[at:at + n] = bytes(len(data[at:at + n]))
        what = "zero %d bytes at %d" % (n, at)
    elif how == "truncate":
        del data[at:]
        what = "cut off at %d" % at
    elif how == "cut":
        n = rnd.randint(1, 200)
        del data[at:at + n]
        what = "cut %d bytes at %d" % (n, at)
    else:
        n = rnd.randint(1, 200)
        data[at:at] = data[at:at + n]
        what = "double %d bytes at %d" % (n, at)
    return bytes(data), what


def cases(installers, count, seed):
    """count damaged installers: (number, kind, description, bytes)."""
    rnd = random.Random(seed)
    kinds = sorted(installers)
    for number in range(count):
        kind = kinds[number % len(kinds)]
        data, start = installers[kind]
        damaged, what = damage(data, start, rnd)
        yield number, kind, what, damaged


EXIT_CODES = {0, 1, 2, 3, 5, 6, 8, 9, 255}


def check_result(test, code, dest, outside, label):
    """The checks of every case: an exit code of the table, nothing outside the
    destination, and every file left equal to the original of that name."""
    test.assertIn(code, EXIT_CODES, label)
    test.assertEqual(os.listdir(outside), [], label + ": something was written outside the destination")
    files, _ = e2e.tree_files(dest)
    originals = {os.path.normpath(k): v for k, v in FILES.items()}
    for name, content in files.items():
        if name in originals:
            test.assertTrue(content == originals[name], label + ": wrong content left in " + name)
        else:
            # A damaged name in a header whose checksum failed (reported): the
            # data itself passed its CRC.
            test.assertNotEqual(code, 0, label + ": unknown file " + name + " and no error")
            test.assertTrue(content in originals.values(), label + ": unknown file " + name)
