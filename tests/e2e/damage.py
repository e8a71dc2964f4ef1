"""Damaged installers for the sweep: real installers made by kez, then bytes
flipped, runs zeroed, the end cut off, stretches cut out or doubled, or one
block's structure changed (its type, its data size, its unpacked size). Everything
comes from one seeded generator, so a case can be made again from its number."""
import os
import random
import struct
import zlib

import e2e_common as e2e

PASSWORD = "sweep-secret"
SIGNATURE = b"Kez!\x1a\x07\x00"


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
    "lz": ["-m3", "-s-"],
    "ppm": ["-mc6:8", "-s-"],
    "solid": ["-m3", "-s"],
    "encrypted": ["-m3", "-s-", "-p" + PASSWORD],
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
            data = f.read()
        # kez a writes its own copy of the stub (resources set): find where the archive starts.
        out[kind] = (data, data.index(SIGNATURE) if stub_size else 0)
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


def blocks(data, start):
    """(offset, type, flags, header size, data size) of each block after the main
    header, walked by the sizes as every reader walks them."""
    out = []
    at = start + len(SIGNATURE)
    at += struct.unpack_from("<H", data, at + 5)[0]  # the main header
    while at + 7 <= len(data):
        kind, flags, size = struct.unpack_from("<BHH", data, at + 2)
        if size < 7:
            break
        extra = 0
        if kind in (0x74, 0x7A) and at + 15 <= len(data):
            extra = struct.unpack_from("<I", data, at + 7)[0]
            if flags & 0x0100 and at + 36 <= len(data):
                extra += struct.unpack_from("<I", data, at + 32)[0] << 32
        elif flags & 0x8000 and at + 11 <= len(data):
            extra = struct.unpack_from("<I", data, at + 7)[0]
        out.append((at, kind, flags, size, extra))
        if kind == 0x7B:
            break
        at += size + extra
    return out


def structural(data, start, rnd):
    """One change to a block's structure, with the header's checksum made right
    again (most of the time), so that readers must cope with a header that looks
    sound: the type changed (a file made a folder or the other way round), the
    data size or the unpacked size inflated or shrunk."""
    data = bytearray(data)
    found = blocks(data, start)
    at, kind, flags, size, extra = rnd.choice(found)
    how = rnd.choice(["type", "folder", "packed", "unpacked"] if kind in (0x74, 0x7A) else ["type"])
    if how == "type":
        new = rnd.choice([0x74, 0x75, 0x76, 0x79, 0x7A, 0x7B, 0x7C, 0x73])
        data[at + 2] = new
        what = "type %02x -> %02x" % (kind, new)
    elif how == "folder":
        new = flags ^ 0x00E0 if flags & 0x00E0 in (0, 0x00E0) else flags | 0x00E0
        struct.pack_into("<H", data, at + 3, new)
        what = "flags %04x -> %04x" % (flags, new)
    else:
        offset = at + 7 if how == "packed" else at + 11
        old = struct.unpack_from("<I", data, offset)[0]
        new = rnd.choice([old + rnd.randint(1, 64), max(0, old - rnd.randint(1, 64)), old * 2 + 1, old // 2,
                          0xFFFFFFFF, 0])
        new &= 0xFFFFFFFF
        struct.pack_into("<I", data, offset, new)
        what = "%s size %d -> %d" % (how, old, new)
    what = "block at %d: %s" % (at, what)
    if rnd.random() < 0.85:
        struct.pack_into("<H", data, at, zlib.crc32(bytes(data[at + 2:at + size])) & 0xFFFF)
    else:
        what += ", checksum left wrong"
    return bytes(data), what


def cases(installers, count, seed, change=None):
    """count damaged installers: (number, kind, description, bytes)."""
    rnd = random.Random(seed)
    kinds = sorted(installers)
    for number in range(count):
        kind = kinds[number % len(kinds)]
        data, start = installers[kind]
        damaged, what = (change or damage)(data, start, rnd)
        yield number, kind, what, damaged


EXIT_CODES = {0, 1, 2, 3, 5, 6, 8, 9, 255}


def listed_files(output):
    """Names of the files kez l shows as extracted (folders and the entries marked
    "not extracted" left out)."""
    names, inside = set(), False
    for line in output.splitlines():
        if line.startswith("-----"):
            if inside:
                break
            inside = True
            continue
        if inside and "not extracted" not in line and not line.startswith("D"):
            fields = line.split(None, 8)
            if len(fields) == 9:
                names.add(os.path.normpath(fields[8].strip().lstrip("*")))  # * marks encrypted data
    return names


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
