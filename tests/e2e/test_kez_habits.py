"""kez as packagers use it: nothing replaced or left out silently, errors that say
why, names as the platform writes them, and the usual habits of archivers
(names to select entries, --help and --version, conflicting switches refused).
All native: kez against kez."""
import os
import pty
import re
import select
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402
from e2e_common import KEZ, fresh_dir, kez, write_tree  # noqa: E402

TREE = {
    "tree/docs/file1.txt": b"first file\n",
    "tree/docs/file2.log": b"second file\n",
    "tree/readme.txt": b"read me\n",
}


def make_tree(root, files=TREE):
    write_tree(root, files)


def run(*args, cwd=None, env=None, input=None, user=None):
    """kez without raising; optionally as another user (for permissions as root)."""
    full_env = dict(os.environ)
    full_env.pop("KEZ_PASSWORD", None)
    full_env.update(env or {})
    pre = (lambda: os.setuid(user)) if user is not None else None
    return subprocess.run([KEZ, *args], cwd=cwd, capture_output=True, text=True, env=full_env,
                          input=input if input is not None else "", timeout=120, preexec_fn=pre)


def run_on_terminal(args, answers, cwd=None):
    """kez with a terminal for standard input: answers are typed one line at a time
    when kez is waiting; an answer of None closes the input (Ctrl-D). Returns
    (exit code, everything written to the terminal and stderr)."""
    pid, fd = pty.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        os.environ.pop("KEZ_PASSWORD", None)
        os.execv(KEZ, [KEZ, *args])
    out = b""
    pending = list(answers)
    while True:
        ready, _, _ = select.select([fd], [], [], 0.5 if pending else 10)
        if not ready:
            if not pending:
                break
            answer = pending.pop(0)
            os.write(fd, b"\x04" if answer is None else answer.encode() + b"\n")
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out.decode("utf-8", "replace")


class KezHabits(unittest.TestCase):
    def setUp(self):
        self.dir = fresh_dir()
        make_tree(self.dir)
        self.archive = os.path.join(self.dir, "a.kez")
        kez("a", "-m3", self.archive, "tree", cwd=self.dir)

    # Point 2: only an archive or installer (or a volume of one) is replaced.
    def test_only_archives_are_replaced(self):
        notes = os.path.join(self.dir, "notes.txt")
        stub = os.path.join(self.dir, "mystub.exe")
        part = os.path.join(self.dir, "v.part2.kez")
        older = os.path.join(self.dir, "w.k01")
        for path, data in ((notes, b"my notes\n"), (stub, b"MZ not an archive" * 100), (part, b"my part two\n"),
                           (older, b"my k01\n"), (os.path.join(self.dir, "big.bin"), os.urandom(70000))):
            with open(path, "wb") as f:
                f.write(data)
        # A volume set takes three names here; any one of them may be someone's file.
        cases = [
            (["a", "notes.txt", "tree/readme.txt"], notes),
            (["a", "-sfx", "mystub.exe", "out.exe", "tree"], stub),
            (["a", "-m0", "-v30k", "v.kez", "big.bin"], part),
            (["a", "-m0", "-v30k", "-vo", "w.kez", "big.bin"], older),
        ]
        for args, victim in cases:
            with self.subTest(args=args):
                with open(victim, "rb") as f:
                    before = f.read()
                listed = sorted(os.listdir(self.dir))
                proc = run(*args, cwd=self.dir)
                self.assertEqual(proc.returncode, 9, proc.stderr)
                self.assertIn("%s exists and is not a Kez archive or installer" % os.path.basename(victim),
                              proc.stderr)
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(sorted(os.listdir(self.dir)), listed, "something was written")
        # Volumes of an earlier set are replaced.
        os.remove(part)
        for _ in range(2):
            proc = run("a", "-m0", "-v30k", "v.kez", "big.bin", cwd=self.dir)
            self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("3 volumes: v.part1.kez ... v.part3.kez", proc.stdout)
        # An archive is replaced whole.
        proc = run("a", self.archive, "tree/readme.txt", cwd=self.dir)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn("file1.txt", run("l", self.archive).stdout)

    # Point 3: whatever cannot be read is named, the rest is stored, code 1.
    def test_unreadable_input_is_named_and_left_out(self):
        src = os.path.join(self.dir, "src")
        make_tree(src, {"ok.txt": b"fine\n", "locked/inside.txt": b"hidden\n", "secret.txt": b"no\n"})
        os.symlink(os.path.join(src, "gone"), os.path.join(src, "dangling"))
        os.symlink(os.path.join(src, "locked"), os.path.join(src, "linkdir"))
        os.chmod(os.path.join(src, "locked"), 0o300)
        os.chmod(os.path.join(src, "secret.txt"), 0o200)
        for d in (self.dir, src):
            os.chmod(d, 0o777)
        out = os.path.join(self.dir, "u.kez")
        # Root reads everything: the run is made as nobody there.
        proc = run("a", "-m0", out, "src", cwd=self.dir, user=65534 if os.getuid() == 0 else None)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        for name, why in (("src/locked", "Cannot read the folder"), ("src/secret.txt", "Cannot open"),
                          ("src/dangling", "symbolic link to something missing")):
            with self.subTest(name=name):
                line = [l for l in proc.stderr.splitlines() if name in l and why in l]
                self.assertTrue(line, proc.stderr)
                self.assertTrue(line[0].startswith("kez: "))
        self.assertIn("kez: src/linkdir links to a folder", proc.stderr)
        listing = run("l", out).stdout
        self.assertIn("src/ok.txt", listing)
        self.assertNotIn("secret.txt", listing)
        # src, the unreadable src/locked and the linked folder, both empty.
        self.assertIn("1 file, 3 folders", listing)
        os.chmod(os.path.join(src, "locked"), 0o700)

    # Point 6: the system's reason, folders where files are needed, missing folders.
    def test_errors_say_why(self):
        blocked = os.path.join(self.dir, "blocked")
        with open(blocked, "w") as f:
            f.write("a file where a folder is needed")
        cases = [
            (["a", "o.kez", "nosuchfile"], 6, "Cannot open nosuchfile: No such file or directory"),
            (["l", "tree"], 6, "Cannot open tree: it is a folder"),
            (["x", "tree", "out/"], 6, "Cannot open tree: it is a folder"),
            (["a", "-z", "tree", "o.kez", "tree"], 6, "Cannot open tree: it is a folder"),
            (["a", "tree", "tree/readme.txt"], 9, "Cannot create tree: it is a folder"),
            (["a", "blocked/o.kez", "tree"], 9, "Cannot create blocked/o.kez: Not a directory"),
            (["x", self.archive, "blocked/"], 9, "Cannot create folder blocked"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                proc = run(*args, cwd=self.dir)
                self.assertEqual(proc.returncode, code, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertNotIn("kez-tmp", proc.stdout + proc.stderr)
        proc = run("a", "new/deeper/o.kez", "tree", cwd=self.dir)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "new", "deeper", "o.kez")))

    # Points 7 and 8: '/' in names, "Testing", "Skipping" once, the closing line.
    def test_notices_and_closing_line(self):
        proc = run("t", self.archive)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("Testing tree/docs/file1.txt", proc.stdout)
        self.assertNotIn("Extracting", proc.stdout)
        self.assertNotIn("\\", proc.stdout)
        dest = os.path.join(self.dir, "dest")
        self.assertEqual(run("x", self.archive, dest).returncode, 0)
        # An existing file kept, and a file where a folder must go (errors).
        with open(os.path.join(dest, "tree", "readme.txt"), "wb") as f:
            f.write(b"mine")
        docs = os.path.join(dest, "tree", "docs")
        for name in os.listdir(docs):
            os.remove(os.path.join(docs, name))
        os.rmdir(docs)
        with open(docs, "wb") as f:
            f.write(b"in the way")
        proc = run("x", "-o-", self.archive, dest)
        out = proc.stdout
        self.assertEqual(out.count("tree/readme.txt"), 1, out)
        self.assertRegex(out, r"Skipping \S*tree/readme.txt")
        self.assertIn("Cannot create", proc.stderr)
        self.assertNotIn("\\", out + proc.stderr)
        self.assertRegex(out.splitlines()[-1], r"^Done: .*2 skipped.*errors$")
        with open(os.path.join(dest, "tree", "readme.txt"), "rb") as f:
            self.assertEqual(f.read(), b"mine")

    # Point 9: one rule for a password that cannot be had, one message per file, -p with a space.
    def test_passwords(self):
        enc = os.path.join(self.dir, "enc.kez")
        henc = os.path.join(self.dir, "henc.kez")
        kez("a", "-psecret", enc, "tree", cwd=self.dir)
        kez("a", "-hpsecret", henc, "tree", cwd=self.dir)
        for args in (["a", "-p", "o.kez", "tree"], ["l", henc], ["t", enc], ["x", enc, "out/"]):
            with self.subTest(args=args):
                proc = run(*args, cwd=self.dir)
                self.assertEqual(proc.returncode, 7, proc.stderr)
                self.assertIn("-pPASSWORD", proc.stderr)
        proc = run("x", "-pwrong", enc, os.path.join(self.dir, "w") + "/")
        self.assertEqual(proc.returncode, 3)
        for name in ("file1.txt", "file2.log", "readme.txt"):
            self.assertEqual(proc.stderr.count(name), 1, proc.stderr)
        for args in (["x", "-p", "secret", "enc.kez"], ["a", "-p", "secret", "o.kez", "tree"]):
            with self.subTest(args=args):
                proc = run(*args, cwd=self.dir)
                self.assertEqual(proc.returncode, 7, proc.stderr)
                self.assertIn("the password is attached to its switch", proc.stderr)

    def test_encrypted_headers_ask_three_times_on_a_terminal(self):
        henc = os.path.join(self.dir, "henc.kez")
        kez("a", "-hpsecret", henc, "tree", cwd=self.dir)
        code, out = run_on_terminal(["l", henc], ["wrong", "secret"])
        self.assertEqual(code, 0, out)
        self.assertEqual(out.count("Password for"), 2, out)
        self.assertIn("tree/readme.txt", out)
        code, out = run_on_terminal(["t", henc], ["a", "b", "c"])
        self.assertEqual(code, 3, out)
        self.assertEqual(out.count("Password for"), 3, out)
        self.assertIn("wrong password 3 times", out)
        # Nothing typed at the prompt of an encrypted entry stops the run.
        enc = os.path.join(self.dir, "enc.kez")
        kez("a", "-psecret", enc, "tree", cwd=self.dir)
        code, out = run_on_terminal(["x", enc, fresh_dir() + "/"], [""])
        self.assertEqual(code, 255, out)
        self.assertIn("Password for tree/docs/file1.txt", out)

    # Point 10.
    def test_help_and_version(self):
        for args, expect in ((["--version"], r"^kez \d+\.\d+"), (["-h"], "kez a"), (["x", "--help"], "-o+"),
                             (["a", "-m3", "--help"], "-sfx")):
            with self.subTest(args=args):
                proc = run(*args)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertRegex(proc.stdout, expect)
        self.assertNotIn("-sfx", run("x", "--help").stdout)
        usage = [l for l in run("--help").stdout.splitlines() if l.startswith("  kez ")]
        for line in usage:
            if re.match(r"  kez [altx] ", line):
                self.assertIn("[switches]", line)
        # Continuation lines of the switch texts stand under the text.
        switch_lines = run("--help").stdout.split("Switches:\n")[1].split("\n\n")[0].splitlines()
        for line in switch_lines:
            self.assertTrue(line.startswith("  -") or line.startswith(" " * 15), line)

    # Point 11: names and wildcards choose entries for x, t and l.
    def test_names_select_entries(self):
        cases = [
            (["tree/readme.txt"], {"tree/readme.txt"}),
            (["*.log"], {"tree/docs/file2.log"}),
            (["tree/docs"], {"tree/docs", "tree/docs/file1.txt", "tree/docs/file2.log"}),
            (["tree/docs/*.txt", "tree/readme.txt"], {"tree/docs/file1.txt", "tree/readme.txt"}),
        ]
        for names, expected in cases:
            with self.subTest(names=names):
                listed = set(re.findall(r"\s(tree\S*)$", run("l", self.archive, *names).stdout, re.M))
                self.assertEqual(listed, expected)
                tested = set(re.findall(r"^Testing (\S+)$", run("t", self.archive, *names).stdout, re.M))
                self.assertEqual(tested, expected)
                dest = fresh_dir()
                self.assertEqual(run("x", self.archive, *names, dest + "/").returncode, 0)
                files, dirs = e2e.tree_files(dest)
                self.assertEqual(set(files) | {d for d in dirs if d in expected}, expected)
        proc = run("t", self.archive, "nothing*")
        self.assertEqual(proc.returncode, 1)
        self.assertIn("no entry matches", proc.stderr)

    # Point 12: the script on request, solid and encrypted, the method as it is.
    def test_list_tells_what_the_archive_is(self):
        script = os.path.join(self.dir, "script.txt")
        with open(script, "w") as f:
            f.write("Title=Listed\nSilent=1\n")
        text = os.path.join(self.dir, "text.txt")
        with open(text, "w") as f:
            f.write("".join("line %d of some text to pack\n" % i for i in range(3000)))
        solid = os.path.join(self.dir, "s.kez")
        kez("a", "-s", "-hpsecret", "-z", script, solid, "tree", cwd=self.dir)
        ppm = os.path.join(self.dir, "p.kez")
        kez("a", "-mc", ppm, text)
        out = run("l", "-c", "-psecret", solid).stdout
        self.assertIn("Solid: yes", out)
        self.assertIn("Headers encrypted: yes", out)
        self.assertIn("Title=Listed\nSilent=1\n", out)
        self.assertIn("* the data of 3 entries is encrypted", out)
        out = run("l", ppm).stdout
        self.assertIn("Solid: no", out)
        self.assertRegex(out, r"\sPPM\s+[0-9A-F]{8}\s+\S*text.txt")
        self.assertNotIn("Title=", run("l", self.archive).stdout)

    # Point 13: the script is checked as it is stored.
    def test_script_is_checked(self):
        script = os.path.join(self.dir, "script.txt")
        with open(script, "w") as f:
            f.write("Title=Fine\nPath = C:\\Apps\nFoo=bar\n; a comment\nSetup\nText\n{\nhello\n")
        proc = run("a", "-z", script, os.path.join(self.dir, "s.kez"), "tree", cwd=self.dir)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        for line, what in ((2, "spaces around the command name Path"), (3, "unknown command 'Foo'"),
                           (5, "Setup needs a value"), (8, "the text block after line 6 has no closing '}'")):
            self.assertIn("script.txt line %d: %s" % (line, what), proc.stderr)
        self.assertNotIn("line 1:", proc.stderr)
        self.assertNotIn("line 4:", proc.stderr)
        junk = os.path.join(self.dir, "junk.bin")
        with open(junk, "wb") as f:
            f.write(b"Title=x\n" + bytes(range(256)))
        target = os.path.join(self.dir, "j.kez")
        proc = run("a", "-z", junk, target, "tree", cwd=self.dir)
        self.assertEqual(proc.returncode, 7, proc.stderr)
        self.assertIn("is not an installer script", proc.stderr)
        self.assertFalse(os.path.exists(target))

    # Shortcut lines: the kind and the source are checked against the archive.
    def test_shortcuts_are_checked(self):
        script = os.path.join(self.dir, "links.txt")
        lines = ["Shortcut=P, docs\\file1.txt, Tree, , Notes",        # in the archive (other case below)
                 "Shortcut=Desktop, \"README.TXT\" --show",             # quoted, any case
                 "Shortcut=Q, readme.txt",                               # an unknown kind
                 "Shortcut=S, tools/run.exe -x",                         # not in the archive
                 "Shortcut=T, C:\\Windows\\notepad.exe",               # absolute: not the archive's
                 "Shortcut=D, %SystemRoot%\\notepad.exe"]              # from the environment
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        proc = run("a", "-z", script, "-ep1", os.path.join(self.dir, "l.kez"), "tree/", cwd=self.dir)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        warned = sorted(int(n) for n in re.findall(r"links\.txt line (\d+):", proc.stderr))
        self.assertEqual(warned, [3, 4], proc.stderr)
        self.assertIn("unknown Shortcut kind 'Q'", proc.stderr)
        self.assertIn("the Shortcut source tools/run.exe -x is not in the archive", proc.stderr)

    # Uninstall: the product's name is needed, TempMode leaves nothing to register,
    # and the uninstaller's own files must not be the archive's; kez l names it.
    def test_uninstall_is_checked_and_listed(self):
        script = os.path.join(self.dir, "u.txt")
        target = os.path.join(self.dir, "u.kez")
        cases = ((False, "Uninstall=Acme Tools,\"Acme, Ltd\",2.1\n", None),
                 (False, "Uninstall=\nUninstall=Acme\n", "line 1: Uninstall needs the product's name"),
                 (False, "TempMode\nUninstall=Acme\n", "line 2: Uninstall with TempMode"),
                 (True, "Uninstall=Acme\n", "line 1: the archive's uninstall.txt is replaced"))
        for own_record, body, warning in cases:
            with open(script, "w") as f:
                f.write(body)
            if own_record:
                with open(os.path.join(self.dir, "tree", "uninstall.txt"), "w") as f:
                    f.write("ours\n")
            proc = run("a", "-z", script, "-ep1", target, "tree/", cwd=self.dir)
            if warning:
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn("u.txt " + warning, proc.stderr)
            else:
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn('Uninstall: "Acme Tools" by Acme, Ltd, version 2.1',
                              run("l", target).stdout)

    # A script written in UTF-8 is converted to the installer's code page when a
    # translation names it (a character it lacks stops the run, by line and column);
    # kez l -c shows the script as UTF-8 whatever it was stored in.
    @e2e.need_win32
    def test_script_text_in_the_installers_code_page(self):
        german = os.path.join(self.dir, "de.txt")
        with open(german, "w", encoding="utf-8") as f:
            f.write('codepage 1252\n"Close" = "Schlie\u00dfen"\n')
        cases = [  # script bytes, -lang, exit code, stored bytes, shown lines
            ("\ufeffTitle=Gr\u00f6\u00dfe\r\n".encode("utf-8"), True, 0, b"Title=Gr\xf6\xdfe", ["Title=Gr\u00f6\u00dfe"]),
            ("Title=ok\r\nText=\u0416uk\r\n".encode("utf-8"), True, 7, None, []),
            ("Title=\u0416uk\r\n".encode("utf-8"), False, 0, "Title=\u0416uk".encode("utf-16-le"), ["Title=\u0416uk"]),
            (b"Title=Gr\xf6\xdfe\r\n", False, 0, b"Title=Gr\xf6\xdfe", ["Title=Gr\u00f6\u00dfe"]),
        ]
        for script_bytes, lang, code, stored, shown in cases:
            with self.subTest(script=script_bytes, lang=lang):
                script = os.path.join(self.dir, "u.txt")
                with open(script, "wb") as f:
                    f.write(script_bytes)
                target = os.path.join(fresh_dir(), "setup.exe")
                proc = run("a", "-m0", "-sfx=" + e2e.STUB, *(["-lang", german] if lang else []), "-z", script,
                           target, "tree", cwd=self.dir)
                self.assertEqual(proc.returncode, code, proc.stderr)
                if code != 0:
                    self.assertIn("u.txt line 2, column 6: the character \u0416 has no form in code page 1252",
                                  proc.stderr)
                    self.assertFalse(os.path.exists(target))
                    continue
                with open(target, "rb") as f:
                    self.assertIn(stored, f.read())
                listing = run("l", "-c", target).stdout.splitlines()
                for line in shown:
                    self.assertIn(line, listing)

    # Point 14: names an installer cannot create on Windows.
    def test_windows_names_are_warned_about(self):
        make_tree(self.dir, {"w/da/f.txt": b"1", "w/db/f.txt": b"2"})
        cases = [("a:b.txt", "the character ':'"), ("q?.txt", "the character '?'"), ("dot.", "a trailing dot"),
                 ("space ", "a trailing space"), ("CON.txt", "a device name"), ("lpt1", "a device name")]
        for i, (name, why) in enumerate(cases):
            with self.subTest(name=name):
                make_tree(self.dir, {"n%d/%s" % (i, name): b"x"})
                proc = run("a", os.path.join(self.dir, "n.kez"), "n%d" % i, cwd=self.dir)
                self.assertEqual(proc.returncode, 1, proc.stderr)
                self.assertIn("cannot be created on Windows (%s)" % why, proc.stderr)
        make_tree(self.dir, {"c/Read.txt": b"1", "c/read.txt": b"2"})
        proc = run("a", os.path.join(self.dir, "c.kez"), "c", cwd=self.dir)
        self.assertIn("differ only in case", proc.stderr)
        proc = run("a", "-ep1", os.path.join(self.dir, "d.kez"), "w/da/f.txt", "w/db/f.txt", cwd=self.dir)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("f.txt is stored twice", proc.stderr)
        self.assertEqual(run("a", os.path.join(self.dir, "ok.kez"), "tree", cwd=self.dir).stderr, "")

    # Point 15: conflicting switches.
    def test_conflicting_switches_are_refused(self):
        for args, message in ((["a", "-m0", "-mc"], "-m0 stores the files and -mc"),
                              (["a", "-ev29"], "-ev chooses how to encrypt: it needs -p or -hp"),
                              (["a", "-m0", "-s"], "-s needs compression"),
                              (["a", "-s", "-s-"], "-s and -s- contradict"),
                              (["x", "-o+", "-o-"], "-o+ and -o- contradict")):
            with self.subTest(args=args):
                target = os.path.join(fresh_dir(), "c.kez")
                proc = run(*args, target, "tree", cwd=self.dir)
                self.assertEqual(proc.returncode, 7, proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(target))

    # Installers are solid unless -s- or -m0 says otherwise; plain archives are not.
    @unittest.skipUnless(os.path.exists(e2e.STUB), "the stub is needed")
    def test_installers_are_solid_by_default(self):
        for switches, sfx, solid in (([], True, "yes"), (["-s-"], True, "no"), (["-m0"], True, "no"),
                                     (["-mc"], True, "yes"), ([], False, "no"), (["-s"], False, "yes")):
            with self.subTest(switches=switches, sfx=sfx):
                target = os.path.join(fresh_dir(), "s.exe" if sfx else "s.kez")
                extra = ["-sfx=" + e2e.STUB] if sfx else []
                proc = run("a", *switches, *extra, target, "tree", cwd=self.dir)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("Solid: " + solid, kez("l", target).stdout)

    # Point 16: the summary gives the archive's size, with plurals that fit.
    def test_summary(self):
        for args, counts in ((["tree/readme.txt"], "1 file, 0 folders"), (["tree/docs"], "2 files, 1 folder"),
                             (["tree"], "3 files, 2 folders")):
            with self.subTest(args=args):
                target = os.path.join(fresh_dir(), "s.kez")
                proc = run("a", target, *args, cwd=self.dir)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("%s: %s; %d bytes" % (target, counts, os.path.getsize(target)), proc.stdout)

    # -q: a CI log gets the warnings and errors, nothing else, also on a terminal.
    def test_quiet_keeps_only_warnings_and_errors(self):
        make_tree(self.dir, {"q/CON.txt": b"x", "q/ok.txt": b"fine"})
        target = os.path.join(fresh_dir(), "q.kez")
        code, out = run_on_terminal(["a", "-q", target, "q"], [], cwd=self.dir)
        self.assertEqual(code, 1, out)
        lines = [line for line in out.splitlines() if line.strip()]
        self.assertEqual(len(lines), 1, out)
        self.assertRegex(lines[0], r"^kez: .*CON.txt cannot be created on Windows \(a device name\)$")
        for command in ("t", "x"):
            with self.subTest(command=command):
                args = [command, "-q", target] + ([fresh_dir() + "/"] if command == "x" else [])
                proc = run(*args)
                self.assertEqual((proc.returncode, proc.stdout, proc.stderr), (0, "", ""))
        proc = run("x", "-q", target, "nothing*", os.path.join(self.dir, "missing-folder", ""))
        self.assertNotEqual(proc.returncode, 0)
        self.assertNotEqual(proc.stderr, "")

    # The progress line of x and t counts the bytes unpacked, not those read from
    # the archive. Every entry here has its own key to derive (a fresh salt), which
    # keeps the run past the second after which the line is drawn, while the data,
    # zeros, packs about 1700 to 1: counted by the archive the speed would be 0.0.
    def test_progress_speed_counts_unpacked_bytes(self):
        zeros = os.path.join(self.dir, "zeros")
        os.makedirs(zeros)
        for i in range(80):
            with open(os.path.join(zeros, "z%02d.bin" % i), "wb") as f:
                f.write(bytes(600_000))
        target = os.path.join(self.dir, "z.kez")
        kez("a", "-m1", "-hpsecret", target, "zeros", cwd=self.dir)
        archive_mb = os.path.getsize(target) / 1e6
        for command in ("t", "x"):
            with self.subTest(command=command):
                args = [command, "-psecret", target] + ([fresh_dir() + "/"] if command == "x" else [])
                code, out = run_on_terminal(args, [])
                self.assertEqual(code, 0, out)
                lines = re.findall(r"(\d+)%  ([\d.]+) MB/s  (\d+):(\d\d) left", out)
                if not lines:
                    self.skipTest("the run ended within a second: no progress line to check")
                for percent, speed, _, _ in lines:
                    self.assertLessEqual(int(percent), 100, out)
                    self.assertGreater(float(speed), 10 * archive_mb, out)


if __name__ == "__main__":
    e2e.main()
