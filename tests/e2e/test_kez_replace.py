#!/usr/bin/env python3
"""kez x over older copies of the files: the question on a terminal (a
pseudo-terminal here) answered with each choice, the end of input taken as quit,
and -o+, -o- and the default without a terminal."""
import os
import pty
import stat
import struct
import subprocess
import unittest
import zlib

from e2e_common import KEZ, fresh_dir, kez, main, tree_files, write_tree
from kez_archive_bytes import archive, header

NEW = {"a.txt": b"new a\n", "ro.txt": b"new ro\n", os.path.join("sub", "b.txt"): b"new b\n"}
OLD = {"a.txt": b"old a\n", "ro.txt": b"old ro\n", os.path.join("sub", "b.txt"): b"old b\n"}


def with_new(changes):
    return {**OLD, **changes}


class KezReplace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = fresh_dir()
        src = os.path.join(work, "src")
        write_tree(src, NEW)
        cls.archive = os.path.join(work, "new.kez")
        kez("a", "-m0", "-ep1", cls.archive, src + "/")

    def old_copies(self):
        dest = fresh_dir()
        write_tree(dest, OLD)
        os.chmod(os.path.join(dest, "ro.txt"), stat.S_IRUSR)
        return dest

    def on_terminal(self, dest, answers, archive=None):
        """kez x with a pseudo-terminal as standard input, typing the answers
        (None: end of input). Returns (exit code, stdout, stderr)."""
        master, slave = pty.openpty()
        proc = subprocess.Popen([KEZ, "x", archive or self.archive, dest], stdin=slave, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        os.close(slave)
        for answer in answers:
            os.write(master, b"\x04" if answer is None else answer.encode() + b"\n")
        out, err = proc.communicate(timeout=60)
        os.close(master)
        return proc.returncode, out.decode(), err.decode()

    def test_each_answer_does_what_it_says(self):
        cases = [
            ("yes each time, the read-only file included", ["y", "yes", "Y"], 0, dict(NEW), []),
            ("no each time", ["n", "no", "N"], 0, OLD, ["a.txt", "ro.txt", "sub/b.txt"]),
            ("all asks once", ["all"], 0, dict(NEW), []),
            ("never asks once", ["v"], 0, OLD, ["a.txt", "ro.txt", "sub/b.txt"]),
            ("yes, then never", ["y", "never"], 0, with_new({"a.txt": b"new a\n"}), ["ro.txt", "sub/b.txt"]),
            ("rename to a name that exists, then to a free one",
             ["r", "ro.txt", "r", "a2.txt", "n", "n"], 0, with_new({"a2.txt": b"new a\n"}),
             ["ro.txt", "sub/b.txt"]),
            ("rename with a folder part starts at the destination", ["n", "n", "r", "other/b.txt"], 0,
             with_new({os.path.join("other", "b.txt"): b"new b\n"}), ["a.txt", "ro.txt"]),
            ("an empty new name asks the question again", ["r", "", "y", "n", "n"], 0,
             with_new({"a.txt": b"new a\n"}), ["ro.txt", "sub/b.txt"]),
            ("an unknown answer asks again", ["maybe", "y", "n", "n"], 0, with_new({"a.txt": b"new a\n"}),
             ["ro.txt", "sub/b.txt"]),
        ]
        for what, answers, code, tree, skipped in cases:
            with self.subTest(what):
                dest = self.old_copies()
                rc, out, err = self.on_terminal(dest, answers)
                self.assertEqual(rc, code, out + err)
                self.assertEqual(tree_files(dest)[0], tree, out + err)
                kept = [os.path.relpath(l[len("Skipping "):], dest) for l in out.splitlines()
                        if l.startswith("Skipping ")]
                self.assertEqual(kept, [os.path.normpath(n) for n in skipped], out)
                self.assertNotIn("Cannot create", err)

    def test_refused_new_names_are_asked_again(self):
        dest = self.old_copies()
        rc, out, err = self.on_terminal(dest, ["r", "../up.txt", "r", "C:x.txt", "r", "a.txt:s", "r", "nul",
                                               "r", "/tmp/abs.txt", "r", "ok.txt", "n", "n"])
        self.assertEqual(rc, 0, out + err)
        self.assertEqual(err.count("cannot be the new name"), 5, err)
        self.assertEqual(tree_files(dest)[0], with_new({"ok.txt": b"new a\n"}))
        self.assertEqual(os.listdir(os.path.dirname(dest.rstrip("/"))).count("up.txt"), 0)

    def test_quit_and_end_of_input_stop_with_255(self):
        # End of input is quit, with one message instead of an error for every file.
        for what, answers, messages in [("quit", ["q"], 0), ("end of input", [None], 1),
                                        ("end of input after a yes", ["y", None], 1),
                                        ("end of input at the new name", ["r", None], 1)]:
            with self.subTest(what):
                dest = self.old_copies()
                rc, out, err = self.on_terminal(dest, answers)
                self.assertEqual(rc, 255, out + err)
                self.assertNotIn("Cannot create", err)
                self.assertEqual(err.count("kez:"), messages, err)
                expected = with_new({"a.txt": b"new a\n"}) if answers[0] == "y" else OLD
                self.assertEqual(tree_files(dest)[0], expected)

    def test_sizes_past_4_gib_are_shown_whole(self):
        # A stored entry whose header claims 5,000,000,000 bytes (sizes with high
        # parts); keeping the existing file never reads its data.
        name, data, claimed = b"big.bin", b"abc", 5_000_000_000
        fields = struct.pack("<IIBIIBBHIII", len(data), claimed & 0xFFFFFFFF, 2, zlib.crc32(data), 0x5A8C6000,
                             29, ord("0"), len(name), 0x20, 0, claimed >> 32)
        path = os.path.join(fresh_dir(), "big.kez")
        with open(path, "wb") as f:
            f.write(archive(header(0x74, 0x8000 | 0x100, fields + name) + data))
        dest = fresh_dir()
        write_tree(dest, {"big.bin": b"old"})
        rc, out, err = self.on_terminal(dest, ["n"], archive=path)
        self.assertEqual(rc, 0, out + err)
        self.assertIn("archived file (5000000000 bytes", err)
        self.assertEqual(tree_files(dest)[0], {"big.bin": b"old"})

    def test_switches_and_no_terminal(self):
        for what, args, tree in [("-o+ replaces without asking", ["-o+"], dict(NEW)),
                                 ("-o- keeps without asking", ["-o-"], OLD),
                                 ("no terminal keeps", [], OLD)]:
            with self.subTest(what):
                dest = self.old_copies()
                proc = subprocess.run([KEZ, "x", *args, self.archive, dest], stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
                self.assertEqual(tree_files(dest)[0], tree)
                # Without a terminal each kept file says how to replace it instead.
                self.assertEqual(proc.stdout.count("-o+"), 0 if args else 3, proc.stdout)


if __name__ == "__main__":
    main()
