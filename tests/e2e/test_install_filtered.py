#!/usr/bin/env python3
"""Compressed installers whose files make the writer send filters: machine code
with calls and jumps, 16-bit sound, 24-bit images (whole-pixel and padded rows)
and interleaved byte channels. kez t passes on the host and the installer puts
every file back byte for byte under Wine, solid and not."""
import math
import os
import random
import struct
import unittest

from e2e_common import STUB, fresh_dir, kez, main, need_win32, tree_files, wine


def machine_code(size, seed):
    rng = random.Random(seed)
    functions = [rng.randrange(size) for _ in range(64)]
    ops = [b"\x8b\x45\x08", b"\x89\x45\xfc", b"\x83\xc4\x04", b"\x50\x51\x52"]
    out = bytearray()
    while len(out) + 8 < size:
        out += rng.choice(ops)
        if rng.randrange(3) == 0:
            out.append(0xE9 if rng.randrange(5) == 0 else 0xE8)
            out += struct.pack("<i", rng.choice(functions) - (len(out) + 4))
    out += b"\x90" * (size - len(out))
    return bytes(out)


def wave(channels, frames):
    rng = random.Random(frames)
    samples = bytearray()
    for f in range(frames):
        for c in range(channels):
            v = int(9000 * math.sin(f * 0.013 * (c + 1))) + rng.randrange(64)
            samples += struct.pack("<h", v)
    align = channels * 2
    head = b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVEfmt "
    head += struct.pack("<IHHIIHH", 16, 1, channels, 44100, 44100 * align, align, 16)
    return head + b"data" + struct.pack("<I", len(samples)) + bytes(samples)


def bitmap(width, height):
    rng = random.Random(width)
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes(((x + y + rng.randrange(4)) & 255, (2 * x - y + rng.randrange(4)) & 255,
                             (100 + y // 2 + rng.randrange(4)) & 255))
        pixels += bytes(stride - width * 3)
    head = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    head += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return head + bytes(pixels)


def channels(size):
    rng = random.Random(9)
    out = bytearray(size)
    a, b = 0, 128
    for i in range(0, size, 2):
        a = (a + 3 + rng.randrange(5)) & 255
        b = (b - 1 - rng.randrange(7)) & 255
        out[i] = a
        if i + 1 < size:
            out[i + 1] = b
    return bytes(out)


@need_win32
class FilteredInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.src = os.path.join(fresh_dir(), "src")
        os.makedirs(cls.src)
        cls.files = {
            "bin/program.exe": machine_code(600000, 1),
            "bin/small.dll": machine_code(20000, 2),
            "media/sound.wav": wave(2, 90000),
            "media/mono.wav": wave(1, 40000),
            "media/picture.bmp": bitmap(240, 180),
            "media/padded.bmp": bitmap(101, 80),
            "data/channels.bin": channels(300000),
            "readme.txt": b"Filtered installer test.\r\n" * 50,
        }
        for rel, data in cls.files.items():
            path = os.path.join(cls.src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def test_filtered_entries_install_and_test(self):
        stored = os.path.getsize(self.build("-m0"))
        for switches in (("-m3", "-s-"), ("-m5", "-s"), ("-m1", "-s")):
            with self.subTest(switches=switches):
                installer = self.build(*switches)
                self.assertLess(os.path.getsize(installer), stored * 0.8)
                self.assertIn("All OK", kez("t", installer).stdout)
                dest = fresh_dir()
                code, _, _ = wine(installer, "/s", cwd=dest, timeout=240)
                self.assertEqual(code, 0)
                got = tree_files(dest)[0]
                self.assertEqual(sorted(got), sorted(os.path.normpath(r) for r in self.files))
                for rel, data in self.files.items():
                    self.assertEqual(got[os.path.normpath(rel)], data, rel)

    def build(self, *switches):
        installer = os.path.join(fresh_dir(), "setup.exe")
        kez("a", *switches, f"-sfx={STUB}", "-ep1", installer, self.src + "/")
        return installer


if __name__ == "__main__":
    main()
