#!/usr/bin/env python3
"""Encrypted installers under Wine: with encrypted headers the password dialog comes
up once, before the start dialog, and the installation needs no second prompt; with
encrypted data only it comes up at the first encrypted file. A wrong password is
reported and leaves nothing behind; a cancelled dialog ends the run with 255.
Natively: kez a -p/-hp against kez x, t and l, and where kez takes the password."""
import os
import subprocess
import unittest

from e2e_common import (KEZ, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, windows_path,
                        write_tree)

PASSWORD = "Installer pass phrase, 34 letters"


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class EncryptedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        write_tree(cls.src, {
            "readme.txt": b"An encrypted installer.\r\n" * 40,
            "sub/table.bin": bytes(range(256)) * 400,
            "sub/odd.txt": b"seventeen bytes!\n",
            "empty.txt": b"",
        })
        script = os.path.join(cls.work, "script.txt")
        with open(script, "w") as f:
            f.write("Title=Encrypted installer\n")
        # Headers encrypted (names and script hidden), compressed, newer key scheme.
        cls.hidden = os.path.join(cls.work, "hidden.exe")
        kez("a", f"-sfx={STUB}", "-ep1", "-m3", f"-hp{PASSWORD}", "-z", script, cls.hidden, cls.src + "/")
        # Data encrypted only, stored, older key scheme.
        cls.data_only = os.path.join(cls.work, "data-only.exe")
        kez("a", f"-sfx={STUB}", "-ep1", "-m0", "-ev29", f"-p{PASSWORD}", cls.data_only, cls.src + "/")

    def install(self, installer, commands):
        start = fresh_dir()
        dest = os.path.join(fresh_dir(), "target")
        run = drive(installer, [], [c.replace("DEST", windows_path(dest)) for c in commands], cwd=start)
        # Nothing may land in the folder the installer was started from.
        self.assertEqual(os.listdir(start), [], run.output)
        return run, dest

    def test_hidden_headers_ask_once_before_the_start_dialog(self):
        run, dest = self.install(self.hidden, [
            "wait-dialog GETPASSWORD1", "caption", f"set 101 {PASSWORD}", "click 1",
            "wait-dialog STARTDLG", "set 101 DEST", "click 1", "wait-exit"])
        self.assertEqual(run.code, 0, run.output)
        self.assertIn("caption: Enter password", run.lines, run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])

    def test_encrypted_data_asks_at_the_first_file_only(self):
        run, dest = self.install(self.data_only, [
            "wait-dialog STARTDLG", "set 101 DEST", "click 1",
            "wait-dialog GETPASSWORD1", "get 102", f"set 101 {PASSWORD}", "click 1", "wait-exit"])
        self.assertEqual(run.code, 0, run.output)
        self.assertTrue(any(line.startswith("text 102: ") and line.endswith(".txt") for line in run.lines), run.output)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])

    def test_wrong_password_reports_and_leaves_nothing(self):
        # Encrypted headers ask three times and then offer no Install, only Close.
        retry = ["wait-dialog GETPASSWORD1", "set 101 wrong", "click 1", "wait-closed"]
        cases = [
            (self.hidden, retry * 3 + ["wait-dialog STARTDLG"], "hidden.exe"),
            (self.data_only, ["wait-dialog STARTDLG", "set 101 DEST", "click 1",
                              "wait-dialog GETPASSWORD1", "set 101 wrong", "click 1",
                              "wait-msgbox", "answer 1", "wait-dialog STARTDLG"], "readme.txt"),
        ]
        for installer, commands, named in cases:
            with self.subTest(installer=os.path.basename(installer)):
                run, dest = self.install(installer, commands + ["read-pane", "click 1", "wait-exit"])
                self.assertEqual(run.code, 3, run.output)
                failures = [line for line in run.pane() if "(wrong password ?)" in line]
                self.assertTrue(failures, run.output)
                self.assertTrue(all(line.startswith("CRC failed in the encrypted file ") for line in failures))
                self.assertTrue(any(named in line for line in failures), run.output)
                self.assertNotIn(PASSWORD, run.output)
                files = tree_files(dest)[0] if os.path.isdir(dest) else {}
                # Only the empty file has no data to fail on.
                self.assertEqual(sorted(files), [] if installer == self.hidden else ["empty.txt"], run.output)

    def test_cancelled_dialog_ends_with_255(self):
        cases = [
            (self.hidden, ["wait-dialog GETPASSWORD1", "click 2", "finish"]),
            (self.data_only, ["wait-dialog STARTDLG", "set 101 DEST", "click 1",
                              "wait-dialog GETPASSWORD1", "click 2", "finish"]),
        ]
        for installer, commands in cases:
            with self.subTest(installer=os.path.basename(installer)):
                run, dest = self.install(installer, commands)
                self.assertEqual(run.code, 255, run.output)
                files = tree_files(dest)[0] if os.path.isdir(dest) else {}
                self.assertEqual(files, {}, run.output)

    def test_kez_reads_both_with_the_password(self):
        for installer in (self.hidden, self.data_only):
            with self.subTest(installer=os.path.basename(installer)):
                dest = fresh_dir()
                kez("x", f"-p{PASSWORD}", installer, dest)
                self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])
                proc = kez("t", installer, check=False, input="")
                self.assertNotEqual(proc.returncode, 0)
                self.assertIn("needs a password", proc.stderr)


def run_kez(*args, env_password=None):
    """kez without a terminal; KEZ_PASSWORD set only when given."""
    env = {k: v for k, v in os.environ.items() if k != "KEZ_PASSWORD"}
    if env_password is not None:
        env["KEZ_PASSWORD"] = env_password
    return subprocess.run([KEZ, *args], capture_output=True, text=True, input="", env=env, timeout=300)


class KezEncryption(unittest.TestCase):
    """kez a -p/-hp against kez x/t/l, natively."""

    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(cls.src)
        cls.text = b"Plain words that must not show in the archive.\n" * 50
        for name in ("same1.txt", "same2.txt"):
            with open(os.path.join(cls.src, name), "wb") as f:
                f.write(cls.text)

    def archive(self, *switches, env_password=None):
        path = os.path.join(fresh_dir(), "a.kez")
        proc = run_kez("a", "-ep1", *switches, path, self.src + "/", env_password=env_password)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(path, "rb") as f:
            return path, f.read()

    def test_round_trips_and_hides_the_data(self):
        for switches in (["-psecret"], ["-hpsecret"], ["-psecret", "-m3", "-s"], ["-hpsecret", "-m5", "-ev29"],
                         ["-psecret", "-ev29"]):
            with self.subTest(switches=switches):
                path, data = self.archive(*switches)
                self.assertNotIn(b"Plain words", data)
                self.assertEqual(b"same1.txt" in data, not switches[0].startswith("-hp"))
                dest = fresh_dir()
                proc = run_kez("x", "-psecret", path, dest)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])
                listing = run_kez("l", path, env_password="secret")
                self.assertEqual(listing.returncode, 0, listing.stderr)
                self.assertIn("same2.txt", listing.stdout)

    def test_wrong_password(self):
        for switch, message in (("-psecret", "CRC failed in the encrypted file same1.txt (wrong password ?)"),
                                ("-hpsecret", "(wrong password ?)")):
            with self.subTest(switch=switch):
                path, _ = self.archive(switch)
                dest = fresh_dir()
                proc = run_kez("x", "-pother", path, dest)
                self.assertEqual(proc.returncode, 3, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertEqual(os.listdir(dest), [])

    def test_password_sources(self):
        # From the environment for scripts; every salt is fresh, so two runs differ.
        path1, data1 = self.archive("-p", env_password="from env")
        _, data2 = self.archive("-p", env_password="from env")
        self.assertNotEqual(data1, data2)
        self.assertEqual(run_kez("t", path1, env_password="from env").returncode, 0)
        # Nothing to read it from: a clear error and no archive.
        for args in (["a", "-p"], ["a", "-hp"], ["a", "-p" + "x" * 127], ["a", "-ev30", "-psecret"]):
            with self.subTest(args=args):
                target = os.path.join(fresh_dir(), "none.kez")
                proc = run_kez(*args, target, self.src)
                self.assertEqual(proc.returncode, 7, proc.stderr)
                self.assertTrue(proc.stderr.startswith("kez: "), proc.stderr)
                self.assertFalse(os.path.exists(target))
        proc = run_kez("t", path1)
        self.assertEqual(proc.returncode, 7)
        self.assertIn("KEZ_PASSWORD", proc.stderr)


if __name__ == "__main__":
    main()
