#!/usr/bin/env python3
"""Unattended installs under Wine: with /s every question has its answer and the run
ends by itself (a hang fails the driver's short timeout). A reinstall replaces the
files unless the script keeps them, and a damaged installer makes no shortcut."""
import glob
import os
import unittest
import uuid

from e2e_common import (ARTIFACTS, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files, windows_path, wine,
                        write_tree)
from script_actions_common import ARGDUMP, WINEPREFIX, argdump_runs

# Long enough for Wine to start, short enough that a question left waiting fails.
DRIVER_TIMEOUT = 30


def build(files, script="", switches=(), check=True):
    """An installer of files ({name: bytes}) with the script; its path."""
    work = fresh_dir()
    src = os.path.join(work, "src")
    os.makedirs(src)
    write_tree(src, files)
    installer = os.path.join(work, "setup.exe")
    args = ["a", "-m0", f"-sfx={STUB}", "-ep1", *switches]
    if script:
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w", newline="") as f:
            f.write(script.replace("\n", "\r\n"))
        args += ["-z", script_file]
    kez(*args, installer, src + "/", check=check)
    return installer


def silent(installer, dest, *args, env=None):
    """Runs the installer with /s in dest; the driver only waits for the end.
    env: variables set for this run only (None removes one)."""
    saved = {k: os.environ.get(k) for k in (env or {})}
    try:
        for k, v in (env or {}).items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v
        return drive(installer, ["/s", *args], ["wait-auto"], cwd=dest, driver_timeout=DRIVER_TIMEOUT)
    finally:
        for k, v in saved.items():
            if v is None:
                os.environ.pop(k, None)
            else:
                os.environ[k] = v


def read_log(test, path):
    """The lines of a run's log without their times, checking the form of each."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    test.assertTrue(text.endswith("\r\n"), text)
    lines = text[:-2].split("\r\n")
    for line in lines:
        test.assertRegex(line, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d ")
    return [line[20:] for line in lines]


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class SilentReinstall(unittest.TestCase):
    V1 = {"app/readme.txt": b"version 1\r\n", "app/data.bin": b"\x01" * 3000, "only-v1.txt": b"old\r\n"}
    V2 = {"app/readme.txt": b"version 2, longer\r\n", "app/data.bin": b"\x02" * 2000}

    def test_second_run_into_the_same_folder(self):
        # (script of both installers, which version's files stay)
        cases = [("", "v2"), ("Overwrite=0\n", "v2"), ("Overwrite=1\n", "v2"), ("Overwrite=2\n", "v1")]
        for script, winner in cases:
            with self.subTest(script=script.strip() or "no Overwrite"):
                dest = fresh_dir()
                first = silent(build(self.V1, script), dest)
                self.assertEqual(first.code, 0, first.output)
                second = silent(build(self.V2, script), dest)
                self.assertIn("auto: exited", second.lines, second.output)
                self.assertEqual(second.code, 0, second.output)
                expected = dict(self.V1)
                if winner == "v2":
                    expected.update(self.V2)
                self.assertEqual(tree_files(dest)[0], {os.path.normpath(k): v for k, v in expected.items()})

    def test_names_differing_only_in_case(self):
        files = {"Notes.txt": b"first\r\n", "NOTES.txt": b"second\r\n", "other.txt": b"x"}
        for script, kept in (("", None), ("Overwrite=2\n", None)):
            with self.subTest(script=script.strip() or "no Overwrite"):
                # kez warns about the pair (code 1) and stores both.
                installer = build(files, script, check=False)
                dest = fresh_dir()
                run = silent(installer, dest)
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, 0, run.output)
                got = tree_files(dest)[0]
                self.assertEqual(got.pop("other.txt"), b"x")
                # One file of the pair stays: the later one replaced the earlier,
                # or with Overwrite=2 the earlier one was kept.
                self.assertEqual(len(got), 1, got)
                self.assertIn(list(got.values())[0], (b"first\r\n", b"second\r\n"))
                if script:
                    self.assertEqual(len(set(got.values())), 1)


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class SilentQuestions(unittest.TestCase):
    def test_every_question_has_its_answer(self):
        # (script, what is left in the folder the run started in)
        cases = [
            ("License=Terms\n{\nYou agree.\n}\n", ["readme.txt"]),
            ("TempMode=Install now?@Question\n", []),
            ("TempMode=\"Go on?\",Question\nLicense\n{\nterms\n}\n", []),
        ]
        for script, left in cases:
            with self.subTest(script=script):
                dest = fresh_dir()
                run = silent(build({"readme.txt": b"r"}, script), dest)
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, 0, run.output)
                self.assertEqual(sorted(os.listdir(dest)), left)

    def test_missing_volume_is_not_asked_for(self):
        work = fresh_dir()
        src = os.path.join(work, "src")
        write_tree(src, {"a.bin": os.urandom(150000), "b.txt": b"b"})
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", f"-v{os.path.getsize(STUB) + 60000}", os.path.join(work, "setup.exe"),
            src + "/")
        os.remove(os.path.join(work, "setup.part2.kez"))
        dest = fresh_dir()
        run = silent(os.path.join(work, "setup.part1.exe"), dest)
        self.assertIn("auto: exited", run.lines, run.output)
        self.assertEqual(run.code, 1, run.output)


PASSWORD = "unattended pass"


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class Passwords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGDUMP, "rb") as f:
            argdump = f.read()
        cls.files = {"readme.txt": b"secret text\r\n" * 20, "argdump.exe": argdump}
        script = "Setup=argdump.exe first\n"
        cls.hidden = build(cls.files, script, ["-hp" + PASSWORD])
        cls.data_only = build(cls.files, script, ["-p" + PASSWORD])

    def test_silent_runs(self):
        # (installer, extra arguments, KEZ_PASSWORD, exit code, installed)
        cases = [
            ("hidden", [], None, 7, False),
            ("data_only", [], None, 7, False),
            ("hidden", ["/P=" + PASSWORD.replace(" ", "\" \""), "last"], None, 0, True),
            ("hidden", ['/P="' + PASSWORD + '"', "last"], "ignored, the switch wins", 0, True),
            ("data_only", ["last"], PASSWORD, 0, True),
            ("hidden", ["last"], PASSWORD, 0, True),
            ("hidden", ["/P=wrong"], None, 3, False),
            ("data_only", ["/P=wrong"], None, 3, False),
        ]
        for name, args, variable, code, installed in cases:
            with self.subTest(installer=name, args=args, variable=variable):
                dest = fresh_dir()
                log = os.path.join(dest, "argdump.log")
                run_log = os.path.join(fresh_dir(), "run.log")
                run = silent(getattr(self, name), dest, *args, "/LOG=" + windows_path(run_log),
                             env={"KEZ_PASSWORD": variable})
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, code, run.output)
                runs = argdump_runs(log)
                if installed:
                    self.assertEqual(tree_files(dest)[0]["readme.txt"], self.files["readme.txt"])
                    # Setup gets the other arguments, never the password.
                    self.assertEqual(len(runs), 1, runs)
                    self.assertEqual(runs[0]["args"], "first /s last")
                else:
                    self.assertEqual(runs, [])
                    self.assertNotIn("readme.txt", os.listdir(dest))
                lines = read_log(self, run_log)
                self.assertEqual(lines[-1], "exit code %d" % code)
                if code == 7:
                    self.assertIn("needs a password", lines[-2])
                self.assertNotIn(PASSWORD, "\n".join(lines))
                # The driver echoes its command line; nothing else may show the password.
                self.assertFalse([l for l in run.lines if PASSWORD in l and not l.startswith("started: ")], run.output)


    def test_wrong_password_typed_is_asked_again(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        # (passwords typed, exit code)
        for typed, code in ((["wrong 1", "wrong 2", PASSWORD], 0), (["wrong 1", "wrong 2", "wrong 3"], 3)):
            with self.subTest(typed=typed):
                start = fresh_dir()
                dest = os.path.join(fresh_dir(), "target")
                shot = os.path.join(ARTIFACTS, "unattended_password_%d.bmp" % code)
                commands = []
                for word in typed:
                    commands += ["wait-dialog GETPASSWORD1", "set 101 " + word, "click 1", "wait-closed"]
                commands += ["wait-dialog STARTDLG", "get 1", "read-pane", "screenshot " + windows_path(shot)]
                if code == 0:
                    commands += ["set 101 " + windows_path(dest), "click 1", "wait-exit"]
                else:
                    commands += ["click 1", "wait-exit"]
                run = drive(self.hidden, [], commands, cwd=start, driver_timeout=DRIVER_TIMEOUT)
                self.assertEqual(run.code, code, run.output)
                if code == 0:
                    self.assertIn("text 1: Install", run.lines, run.output)
                    self.assertEqual(tree_files(dest)[0]["readme.txt"], self.files["readme.txt"])
                    # The failed tries left nothing in the pane: it holds the notes.
                    self.assertFalse([line for line in run.pane() if "password" in line], run.output)
                    self.assertTrue(run.pane(), run.output)
                else:
                    # Install is never offered: the pane says why and the button closes.
                    self.assertIn("text 1: Close", run.lines, run.output)
                    self.assertTrue(any("(wrong password ?)" in line for line in run.pane()), run.output)
                    self.assertFalse(os.path.exists(dest))
                self.assertEqual(os.listdir(start), [])


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class Switches(unittest.TestCase):
    def test_destination_switch(self):
        root = fresh_dir()
        scripted = os.path.join(root, "scripted")
        wanted = os.path.join(root, "my programs", "sub folder")
        with open(ARGDUMP, "rb") as f:
            argdump = f.read()
        installer = build({"readme.txt": b"r", "argdump.exe": argdump},
                          f"Path={windows_path(scripted)}\nSetup=argdump.exe\n")
        start = fresh_dir()
        run = silent(installer, start, "/LOG=" + windows_path(os.path.join(root, "run.log")),
                     "/D=" + windows_path(wanted) + "  ")
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(tree_files(wanted)[0]["readme.txt"], b"r")
        self.assertFalse(os.path.exists(scripted))
        self.assertEqual(os.listdir(start), [])
        self.assertEqual(argdump_runs(os.path.join(wanted, "argdump.log"))[0]["args"], "/s")
        # Without /s the dialog offers it.
        run = drive(installer, ["/D=" + windows_path(wanted)], ["wait-dialog STARTDLG", "get 101", "click 2", "wait-exit"],
                    cwd=start, driver_timeout=DRIVER_TIMEOUT)
        self.assertIn("text 101: " + windows_path(wanted), run.lines, run.output)
        # Started as shells and scripting languages start it: a spaced argument
        # reaches the installer whole in quotes ("/D=...").
        quoted = os.path.join(root, "quoted dest")
        code, out, err = wine(installer, "/s", "/D=" + windows_path(quoted), cwd=start)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(tree_files(quoted)[0]["readme.txt"], b"r")
        self.assertFalse(os.path.exists(scripted))

    def test_log(self):
        files = {"caf\u00e9.txt": b"x", "big.txt": b"PAYLOAD-" + b"z" * 600}
        for damaged in (False, True):
            with self.subTest(damaged=damaged):
                installer = build(files)
                if damaged:
                    with open(installer, "rb") as f:
                        data = bytearray(f.read())
                    data[data.index(b"PAYLOAD-") + 300] ^= 0xFF
                    with open(installer, "wb") as f:
                        f.write(data)
                log = os.path.join(fresh_dir(), "my logs", "run.log")
                os.makedirs(os.path.dirname(log))
                dest = fresh_dir()
                # Quoted, for the space in its name.
                run = silent(installer, dest, '/LOG="%s"' % windows_path(log))
                self.assertEqual(run.code, 3 if damaged else 0, run.output)
                lines = read_log(self, log)
                self.assertEqual(lines[0], "start " + windows_path(installer))
                expected = ["Extracting big.txt", "Extracting caf\u00e9.txt"]
                if damaged:
                    expected.append("error: CRC failed in big.txt")
                self.assertEqual(sorted(lines[1:-1]), sorted(expected))
                self.assertEqual(lines[-1], "exit code %d" % run.code)
                self.assertEqual(os.listdir(dest) if damaged else sorted(os.listdir(dest)),
                                 ["caf\u00e9.txt"] if damaged else ["big.txt", "caf\u00e9.txt"])

    def test_help(self):
        installer = build({"readme.txt": b"r"})
        shot = os.path.join(ARTIFACTS, "unattended_help.bmp")
        os.makedirs(ARTIFACTS, exist_ok=True)
        dest = fresh_dir()
        run = drive(installer, ["/?"], ["wait-msgbox", "screenshot-msgbox " + windows_path(shot), "answer 1",
                                        "wait-exit"], cwd=dest, driver_timeout=DRIVER_TIMEOUT)
        self.assertEqual(run.code, 0, run.output)
        box = [line for line in run.lines if line.startswith("msgbox: ")]
        self.assertEqual(len(box), 1, run.output)
        self.assertTrue(box[0].startswith("msgbox: Command line | /S"), box[0])
        self.assertIn("7 no password", box[0])
        self.assertEqual(os.listdir(dest), [])
        # Silent: nothing shown, nothing installed.
        run = silent(installer, dest, "/?")
        self.assertIn("auto: exited", run.lines, run.output)
        self.assertEqual(run.code, 0, run.output)
        self.assertEqual(os.listdir(dest), [])


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class DamagedInstaller(unittest.TestCase):
    def test_no_shortcut_after_errors(self):
        payload = b"PAYLOAD-" + b"z" * 600
        for damaged in (False, True):
            with self.subTest(damaged=damaged):
                tag = uuid.uuid4().hex[:8]
                installer = build({"app.exe": b"MZ", "big.txt": payload}, f"Shortcut=D, app.exe, , , Damaged {tag}\n")
                if damaged:
                    with open(installer, "rb") as f:
                        data = bytearray(f.read())
                    data[data.index(payload) + 300] ^= 0xFF
                    with open(installer, "wb") as f:
                        f.write(data)
                dest = fresh_dir()
                run = silent(installer, dest)
                self.assertIn("auto: exited", run.lines, run.output)
                self.assertEqual(run.code, 3 if damaged else 0, run.output)
                links = glob.glob(os.path.join(WINEPREFIX, "drive_c", "users", "*", "Desktop", f"Damaged {tag}.lnk"))
                for link in links:
                    os.remove(link)
                self.assertEqual(len(links), 0 if damaged else 1, links)
                # The good file is there: the shortcut would have had a target.
                self.assertTrue(os.path.exists(os.path.join(dest, "app.exe")))


if __name__ == "__main__":
    main()
