#!/usr/bin/env python3
"""Installers split into volumes. Natively: kez a -v in both naming schemes, with
kez x, t and l following the volumes, and a missing volume without a terminal.
Under Wine: a 5 MB tree split into 1 MiB volumes installs silently byte for byte;
a volume moved to another folder brings up ASKNEXTVOL, the user browses to it and
the installation completes; Cancel in the prompt ends with 1 and "The required
volume is absent"."""
import os
import random
import shutil
import subprocess
import unittest

from e2e_common import (ARTIFACTS, KEZ, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32,
                        tree_files, windows_path)


def make_tree(root, megabytes):
    """Random data that does not shrink, text that does, machine code that is
    filtered, an empty file and a folder."""
    rng = random.Random(14)
    os.makedirs(os.path.join(root, "data", "empty-folder"))
    shutil.copy(STUB, os.path.join(root, "data", "program.exe"))
    with open(os.path.join(root, "data", "random.bin"), "wb") as f:
        f.write(rng.randbytes(megabytes * 700 * 1024))
    with open(os.path.join(root, "notes.txt"), "w") as f:
        for i in range(megabytes * 12000):
            f.write(f"note {rng.randrange(10 ** 6)} of the split installer\n")
    open(os.path.join(root, "empty.txt"), "wb").close()


def volumes(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("setup."))


@need_win32
class VolumeSets(unittest.TestCase):
    """The check that closes the work: -sfx -v1m on a 5 MB tree, both schemes."""

    @classmethod
    def setUpClass(cls):
        cls.src = os.path.join(fresh_dir(), "src")
        make_tree(cls.src, 5)
        cls.sets = {}
        for scheme, switches, first in (("part numbers", [], "setup.part1.exe"),
                                        ("older names", ["-vo"], "setup.exe")):
            work = fresh_dir()
            kez("a", f"-sfx={STUB}", "-ep1", "-v1m", *switches, os.path.join(work, "setup.exe"), cls.src + "/")
            cls.sets[scheme] = (work, first)

    def test_names_and_sizes(self):
        work, _ = self.sets["part numbers"]
        names = volumes(work)
        self.assertGreaterEqual(len(names), 4, names)
        self.assertEqual(names[0], "setup.part1.exe")
        self.assertEqual(names[1:], [f"setup.part{i}.kez" for i in range(2, len(names) + 1)])
        work, _ = self.sets["older names"]
        names = volumes(work)
        self.assertEqual(names, ["setup.exe"] + [f"setup.k{i:02d}" for i in range(len(names) - 1)])
        for scheme, (work, _) in self.sets.items():
            for name in volumes(work):
                self.assertLessEqual(os.path.getsize(os.path.join(work, name)), 1 << 20, name)
            # Nothing temporary is left beside the volumes.
            self.assertEqual(volumes(work), sorted(os.listdir(work)))

    def test_kez_follows_the_volumes(self):
        for scheme, (work, first) in self.sets.items():
            with self.subTest(scheme=scheme):
                dest = fresh_dir()
                proc = kez("x", os.path.join(work, first), dest)
                self.assertEqual(proc.stdout.count("Extracting from "), len(volumes(work)) - 1, proc.stdout)
                self.assertEqual(tree_files(dest), tree_files(self.src))
                self.assertEqual(kez("t", os.path.join(work, first)).returncode, 0)
                listing = kez("l", os.path.join(work, first)).stdout
                self.assertIn("4 files, 2 folders", listing)

    def test_kez_without_a_volume_and_a_terminal(self):
        work, first = self.sets["part numbers"]
        copy = fresh_dir()
        for name in volumes(work)[:2]:
            shutil.copy(os.path.join(work, name), copy)
        dest = fresh_dir()
        proc = subprocess.run([KEZ, "x", os.path.join(copy, first), dest], capture_output=True, text=True, input="")
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("The required volume is absent", proc.stderr)
        self.assertNotIn("CRC failed", proc.stderr)

    @unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
    def test_installs_silently_byte_for_byte(self):
        for scheme, (work, first) in self.sets.items():
            with self.subTest(scheme=scheme):
                dest = fresh_dir()
                run = drive(os.path.join(work, first), ["/s"], ["finish"], cwd=dest)
                self.assertEqual(run.code, 0, run.output)
                self.assertNotIn("shown: STARTDLG", run.lines, run.output)
                self.assertEqual(tree_files(dest), tree_files(self.src))


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class NextVolumePrompt(unittest.TestCase):
    """Four volumes, the last two moved to a folder "disk2" as if on a second disk."""

    @classmethod
    def setUpClass(cls):
        cls.src = os.path.join(fresh_dir(), "src")
        os.makedirs(cls.src)
        rng = random.Random(4)
        with open(os.path.join(cls.src, "payload.bin"), "wb") as f:
            f.write(rng.randbytes(400 * 1024))
        with open(os.path.join(cls.src, "readme.txt"), "wb") as f:
            f.write(b"Installed from four volumes.\r\n")
        cls.built = fresh_dir()
        kez("a", f"-sfx={STUB}", "-ep1", "-m0", "-v150k", os.path.join(cls.built, "setup.exe"), cls.src + "/")
        assert volumes(cls.built) == [f"setup.part{i}.{'exe' if i == 1 else 'kez'}" for i in range(1, 5)], \
            volumes(cls.built)

    def second_disk(self):
        work = fresh_dir()
        disk = os.path.join(work, "disk2")
        os.makedirs(disk)
        for i, name in enumerate(volumes(self.built)):
            shutil.copy(os.path.join(self.built, name), disk if i >= 2 else work)
        return work, disk

    def test_browse_to_the_moved_volume(self):
        work, disk = self.second_disk()
        dest = os.path.join(fresh_dir(), "target")
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "next-volume-dialog.bmp")
        browse_shot = os.path.join(ARTIFACTS, "next-volume-browse.bmp")
        run = drive(os.path.join(work, "setup.part1.exe"), [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", "click 1",
            "wait-dialog ASKNEXTVOL", "caption", "get 101", f"screenshot {windows_path(shot)}",
            # The open-file dialog: its file name box (1148) takes the path. The box
            # works on a new text after it has it (about one run in ten, Open pressed at
            # once read "...\\disk2\\setup.part"): a moment before Open.
            "click 102", "wait-window Next volume", f"screenshot {windows_path(browse_shot)}",
            f"set 1148 {windows_path(os.path.join(disk, 'setup.part3.kez'))}", "sleep 300", "click 1",
            "wait-dialog ASKNEXTVOL", "get 101", "click 1", "wait-exit"], cwd=fresh_dir())
        self.assertEqual(run.code, 0, run.output)
        self.assertIn("caption: Next volume is required", run.lines, run.output)
        self.assertIn(f"text 101: {windows_path(os.path.join(work, 'setup.part3.kez'))}", run.lines, run.output)
        self.assertIn(f"text 101: {windows_path(os.path.join(disk, 'setup.part3.kez'))}", run.lines, run.output)
        self.assertEqual(tree_files(dest), tree_files(self.src))

    def test_cancel_ends_with_1_and_119(self):
        work, _ = self.second_disk()
        dest = os.path.join(fresh_dir(), "target")
        run = drive(os.path.join(work, "setup.part1.exe"), [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", "click 1",
            "wait-dialog ASKNEXTVOL", "click 2", "wait-msgbox", "answer 1",
            "wait-dialog STARTDLG", "read-pane", "click 1", "wait-exit"], cwd=fresh_dir())
        self.assertEqual(run.code, 1, run.output)
        self.assertIn("The required volume is absent", run.pane(), run.output)
        self.assertIn("Extracting from setup.part2.kez", run.pane(), run.output)
        self.assertFalse(any(line.startswith("CRC failed") for line in run.pane()), run.output)
        # The file that needed the missing volume is not left half-written.
        self.assertNotIn("payload.bin", tree_files(dest)[0] if os.path.isdir(dest) else {})

    def test_silent_run_does_not_wait_for_a_volume(self):
        work, _ = self.second_disk()
        dest = fresh_dir()
        run = drive(os.path.join(work, "setup.part1.exe"), ["/s"], ["finish"], cwd=dest)
        self.assertEqual(run.code, 1, run.output)
        self.assertNotIn("payload.bin", tree_files(dest)[0])


if __name__ == "__main__":
    main()
