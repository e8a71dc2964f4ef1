#!/usr/bin/env python3
"""Installers built with the shipped German and Hebrew translations: the start
dialog shows the translated texts, the Hebrew one laid out right to left, and both
still install."""
import os
import unittest

from e2e_common import (ARTIFACTS, SOURCE_DIR, STUB, UIDRIVER, drive, fresh_dir, kez, main, need_win32, tree_files,
                        windows_path)

WS_EX_LAYOUTRTL = 0x00400000


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class Translated(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        cls.src = os.path.join(cls.work, "src")
        os.makedirs(cls.src)
        with open(os.path.join(cls.src, "a.txt"), "wb") as f:
            f.write(b"alpha\n")
        os.makedirs(ARTIFACTS, exist_ok=True)

    def build(self, language):
        installer = os.path.join(self.work, f"setup-{language}.exe")
        translation = os.path.join(SOURCE_DIR, "examples", "translations", f"{language}.txt")
        kez("a", "-m0", f"-sfx={STUB}", "-lang", translation, "-ep1", installer, self.src + "/")
        return installer

    def start_dialog(self, language, locale, extra):
        """Shows the start dialog under the locale whose ANSI code page the
        translation is written in, saves a screenshot, then runs extra."""
        installer = self.build(language)
        shot = os.path.join(ARTIFACTS, f"start-dialog-{language}.bmp")
        old = os.environ.get("LC_ALL")
        os.environ["LC_ALL"] = locale
        try:
            run = drive(installer, [], ["wait-dialog STARTDLG", "exstyle", "get 1", "get 2",
                                        f"screenshot {windows_path(shot)}", *extra], cwd=self.work)
        finally:
            if old is None:
                del os.environ["LC_ALL"]
            else:
                os.environ["LC_ALL"] = old
        self.assertGreater(os.path.getsize(shot), 1000)
        exstyle = [int(line.split()[1], 16) for line in run.lines if line.startswith("exstyle: ")][0]
        return run, exstyle

    def test_german_installs(self):
        dest = fresh_dir()
        run, exstyle = self.start_dialog("de", "de_DE.UTF-8", [
            "read-pane", f"set 101 {windows_path(dest)}", "click 1", "wait-exit"])
        self.assertEqual(run.code, 0, run.output)
        self.assertIn("text 1: Installieren", run.lines, run.output)
        self.assertIn("text 2: Abbrechen", run.lines, run.output)
        self.assertIn("Klicken Sie auf Installieren, um das Entpacken zu starten.", [p.strip() for p in run.pane()])
        self.assertEqual(exstyle & WS_EX_LAYOUTRTL, 0)
        self.assertEqual(tree_files(dest)[0], tree_files(self.src)[0])

    def test_hebrew_is_right_to_left(self):
        run, exstyle = self.start_dialog("he", "he_IL.UTF-8", ["click 2", "wait-exit"])
        self.assertEqual(run.code, 255, run.output)
        self.assertEqual(exstyle & WS_EX_LAYOUTRTL, WS_EX_LAYOUTRTL, run.output)
        self.assertNotIn("text 1: Install", run.lines, run.output)

    def test_text_the_code_page_cannot_hold_writes_nothing(self):
        translation = os.path.join(self.work, "bad.txt")
        with open(translation, "w", encoding="utf-8") as f:
            f.write('codepage 1252\n"Close" = "\u05e1\u05d2\u05d5\u05e8"\n')
        installer = os.path.join(self.work, "bad.exe")
        proc = kez("a", "-m0", f"-sfx={STUB}", "-lang", translation, installer, self.src, check=False)
        self.assertEqual(proc.returncode, 2, proc.stderr)
        self.assertIn('line 2: "Close": the character \u05e1 has no form in code page 1252', proc.stderr)
        self.assertFalse(os.path.exists(installer))
        self.assertFalse(os.path.exists(installer + ".kez-tmp"))


if __name__ == "__main__":
    main()
