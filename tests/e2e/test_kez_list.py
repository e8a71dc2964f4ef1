"""kez a builds archives and installers from a tree; kez l shows every field of
every entry. Also the exit codes and messages for bad input."""
import os
import re
import stat
import sys
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

ROW = re.compile(r"^(?P<attr>[D.][R.][H.][S.][A.])\s+(?P<size>\d+|\?)\s+(?P<packed>\d+)\s+(?P<ratio>\d+%|\?)\s+"
                 r"(?P<date>\d{4}-\d\d-\d\d) (?P<time>\d\d:\d\d:\d\d)\s+(?P<method>\w+)\s+(?P<crc>[0-9A-F]{8})\s+"
                 r"(?P<name>.+)$")

# name -> (content or None for a folder, modification time in ns, read-only)
TREE = {
    "readme.txt": (b"Read me first.\r\n", 1_700_000_001_250_000_000, False),
    "docs": (None, 1_690_000_000_000_000_000, False),
    "docs/changes.txt": (b"1.0 first release\n" * 40, 1_600_000_003_000_000_000, True),
    "docs/gr\u00fc\u00dfe.txt": ("Gr\u00fc\u00dfe".encode("utf-8"), 1_500_000_000_000_000_000, False),
    "empty": (None, 1_650_000_000_000_000_000, False),
    "bin": (None, 1_640_000_000_000_000_000, False),
    "bin/sample.dat": (bytes((i * 7 + 3) & 0xFF for i in range(20000)), 1_710_000_005_999_999_900, False),
    "bin/zero.bin": (b"", 1_720_000_000_000_000_000, False),
}
SCRIPT = b";installer script\r\nTitle=Test\r\nSilent=1\r\n"


def make_tree(root):
    for name in sorted(TREE):
        content, _, _ = TREE[name]
        path = os.path.join(root, name)
        if content is None:
            os.makedirs(path, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
    # Times last: writing into a folder changes its time.
    for name in sorted(TREE, reverse=True):
        content, mtime, readonly = TREE[name]
        path = os.path.join(root, name)
        os.utime(path, ns=(mtime, mtime))
        if readonly:
            os.chmod(path, stat.S_IRUSR | stat.S_IRGRP)


def list_rows(archive):
    proc = e2e.kez("l", archive)
    rows = {}
    for line in proc.stdout.splitlines():
        m = ROW.match(line)
        if m:
            rows[m.group("name")] = m.groupdict()
    return proc.stdout, rows


class KezListTest(unittest.TestCase):
    def setUp(self):
        self.dir = e2e.fresh_dir()
        self.tree = os.path.join(self.dir, "tree")
        os.makedirs(self.tree)
        make_tree(self.tree)
        self.script = os.path.join(self.dir, "script.txt")
        with open(self.script, "wb") as f:
            f.write(SCRIPT)

    def check_rows(self, rows):
        self.assertEqual(set(rows), set(TREE))
        for name, (content, mtime, readonly) in TREE.items():
            with self.subTest(name=name):
                row = rows[name]
                folder = content is None
                local = time.localtime(mtime // 1_000_000_000)
                self.assertEqual(row["date"], time.strftime("%Y-%m-%d", local))
                self.assertEqual(row["time"], time.strftime("%H:%M:%S", local))
                self.assertEqual(row["method"], "Store")
                self.assertEqual(row["attr"][0], "D" if folder else ".")
                self.assertEqual(row["attr"][1], "R" if readonly else ".")
                size = 0 if folder else len(content)
                self.assertEqual(int(row["size"]), size)
                self.assertEqual(int(row["packed"]), size)
                self.assertEqual(row["ratio"], "100%" if size else "0%")
                self.assertEqual(int(row["crc"], 16), 0 if folder else zlib.crc32(content))

    @e2e.need_win32
    def test_installer_lists_every_field(self):
        installer = os.path.join(self.dir, "setup.exe")
        e2e.kez("a", "-m0", "-sfx=" + e2e.STUB, "-z", self.script, "-ep1", installer, self.tree + os.sep)
        out, rows = list_rows(installer)
        self.check_rows(rows)
        # Right behind the program's sections (the installer's copy of the stub carries
        # the packager's resources, so its size is not the stub file's).
        with open(installer, "rb") as f:
            start = f.read().index(b"Kez!\x1a\x07\x00")
        self.assertGreaterEqual(start, os.path.getsize(e2e.STUB))
        self.assertIn("Installer: the archive starts at offset %d" % start, out)
        self.assertIn("Comment (installer script): %d bytes" % len(SCRIPT), out)
        self.assertRegex(out, r"\n\s+%d\s+%d\s+100%%\s+5 files, 3 folders" % (
            sum(len(c) for c, _, _ in TREE.values() if c), sum(len(c) for c, _, _ in TREE.values() if c)))
        with open(installer, "rb") as f:
            self.assertEqual(f.read(2), b"MZ")

    def test_plain_archive_names_and_determinism(self):
        first = os.path.join(self.dir, "one.kez")
        second = os.path.join(self.dir, "two.kez")
        e2e.kez("a", "-m0", first, "tree", cwd=self.dir)
        e2e.kez("a", "-m0", second, "tree/", cwd=self.dir)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read(), "same inputs must give the same bytes")
        out, rows = list_rows(first)
        self.assertEqual(set(rows), {"tree"} | {"tree/" + n for n in TREE})
        self.assertNotIn("Installer", out)
        self.assertNotIn("Comment", out)
        # Only the folder itself is left out with -ep1 and no trailing separator.
        e2e.kez("a", "-ep1", second, os.path.join(self.dir, "tree", "docs"))
        _, rows = list_rows(second)
        self.assertEqual(set(rows), {"docs", "docs/changes.txt", "docs/gr\u00fc\u00dfe.txt"})

    def test_compressed_entries_show_method_and_ratio(self):
        archive = os.path.join(self.dir, "packed.kez")
        e2e.kez("a", "-m5", "-ep1", archive, self.tree + os.sep)
        _, rows = list_rows(archive)
        # Text packs smaller with PPM, which shows as such; other data as its level.
        self.assertEqual(rows["bin/sample.dat"]["method"], "Best")
        row = rows["docs/changes.txt"]
        content = TREE["docs/changes.txt"][0]
        self.assertEqual(row["method"], "PPM")
        self.assertEqual(int(row["size"]), len(content))
        self.assertEqual(int(row["crc"], 16), zlib.crc32(content))
        packed = int(row["packed"])
        self.assertLess(packed, len(content))
        self.assertEqual(row["ratio"], "%d%%" % (packed * 100 // len(content)))

    def test_bad_input_gives_clear_errors_and_codes(self):
        archive = os.path.join(self.dir, "bad.kez")
        cases = [
            (["a", archive, os.path.join(self.dir, "missing")], 6, "Cannot open"),
            (["a", archive], 7, "no files to add"),
            (["a", "-w", archive, self.tree], 7, "unknown switch -w"),
            (["a", "-m9", archive, self.tree], 7, "-m takes a method from 0 to 5"),
            (["l", "-z", "x", archive], 7, "does not go with command l"),
            (["q", archive], 7, "unknown command"),
            (["a", "-z", os.path.join(self.dir, "noscript"), archive, self.tree], 6, "Cannot open"),
            (["a", "-sfx=" + os.path.join(self.dir, "nostub.exe"), archive, self.tree], 6, "installer stub"),
            (["l", os.path.join(self.dir, "missing.kez")], 6, "Cannot open"),
            (["l", self.script], 2, "unknown format or damaged"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                proc = e2e.kez(*args, check=False)
                self.assertEqual(proc.returncode, code, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(archive), "nothing may be left behind")
        proc = e2e.kez(check=False)
        self.assertEqual(proc.returncode, 7)
        proc = e2e.kez("--help")
        self.assertIn("kez a", proc.stdout)
        self.assertIn("-sfx", proc.stdout)

    def test_damaged_archive_is_reported(self):
        archive = os.path.join(self.dir, "damaged.kez")
        e2e.kez("a", archive, "tree", cwd=self.dir)
        with open(archive, "r+b") as f:
            data = bytearray(f.read())
            # The stored checksum of the first entry after the main header.
            data[20] ^= 0xFF
            f.seek(0)
            f.write(data)
        proc = e2e.kez("l", archive, check=False)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn('The file "tree" header is corrupt', proc.stderr)
        # The rest is still listed.
        self.assertIn("tree/readme.txt", proc.stdout)
        with open(archive, "r+b") as f:
            f.truncate(len(data) - 30)
        proc = e2e.kez("l", archive, check=False)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("Unexpected end of archive", proc.stderr)


if __name__ == "__main__":
    e2e.main()
