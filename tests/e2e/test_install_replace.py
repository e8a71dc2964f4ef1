#!/usr/bin/env python3
"""The installer run over a folder that holds older copies of its files (one of
them read-only), the replace and rename dialogs answered through uidriver under
Wine; the resulting tree is checked after each run. One run uses a stub with a
message block: the replace dialog is translated, rescaled and right to left."""
import os
import stat
import sys
import unittest

from e2e_common import (ARTIFACTS, STUB, UIDRIVER, drive, fresh_dir, kez, main, message_key, need_win32, tree_files,
                        windows_path, write_tree)

SUB_B = os.path.join("sub", "b.txt")
NEW = {"a.txt": b"new a " * 250, "ro.txt": b"new ro\r\n", SUB_B: b"new b\r\n"}
OLD = {"a.txt": b"old a\r\n", "ro.txt": b"old ro\r\n", SUB_B: b"old b\r\n"}


def shot(name):
    return "screenshot " + windows_path(os.path.join(ARTIFACTS, name))


def press(button):
    """Presses a button that closes the current dialog and waits until it has closed."""
    return [f"click {button}", "wait-closed"]


def rename_to(name):
    return [*press(110), "wait-dialog RENAMEDLG", f"set 102 {name}", *press(1)]


def rect_of(run):
    return [int(v) for v in next(l for l in run.lines if l.startswith("rect: ")).split()[1:]]


@unittest.skipUnless(os.path.exists(UIDRIVER), "uidriver needed")
@need_win32
class ReplaceDialogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = fresh_dir()
        src = os.path.join(work, "src")
        write_tree(src, NEW)
        cls.installer = os.path.join(work, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", cls.installer, src + "/")
        # The same installer on a stub that carries a message block.
        entries = [
            (message_key("$", "REPLACEFILEDLG", "Confirm file replace"), "Datei ersetzen"),
            (message_key("$", "REPLACEFILEDLG", "No to A&ll"), "&Keine"),
            (message_key("$", "REPLACEFILEDLG", ""), "90*115"),
            (message_key("$", "LTR", "LTR"), "RTL"),
            (message_key("s", "", "bytes"), "Byte"),
            (message_key("s", "", "modified on"), "geaendert am"),
        ]
        block = "\r\n".join(["***messages*** replace test"] + ['%s="%s"' % e for e in entries]) + "\r\n"
        local_stub = os.path.join(work, "local-stub.exe")
        with open(STUB, "rb") as f, open(local_stub, "wb") as out:
            out.write(f.read() + block.encode("latin-1"))
        cls.local_installer = os.path.join(work, "setup-local.exe")
        kez("a", "-m0", f"-sfx={local_stub}", "-ep1", cls.local_installer, src + "/")
        os.makedirs(ARTIFACTS, exist_ok=True)

    def old_copies(self):
        dest = fresh_dir()
        write_tree(dest, OLD)
        os.chmod(os.path.join(dest, "ro.txt"), stat.S_IRUSR)
        return dest

    def install(self, dest, commands, installer=None):
        run = drive(installer or self.installer, [], ["wait-dialog STARTDLG", f"set 101 {windows_path(dest)}",
                                                      "click 1", *commands], cwd=dest)
        self.assertNotIn("uidriver: FAILED", run.output, run.output)
        return run

    def expect_tree(self, dest, changed=None):
        self.assertEqual(tree_files(dest)[0], {**OLD, **(changed or {})})

    def test_rename_no_and_yes(self):
        dest = self.old_copies()
        run = self.install(dest, [
            # a.txt: a refused name, then one that exists (ro.txt), then a free one.
            "wait-dialog REPLACEFILEDLG", "get 101", "get 104", "get 105", "get 106", "get 107", "rect",
            shot("replace-dialog.bmp"), *press(110),
            "wait-dialog RENAMEDLG", "get 101", "get 102", "set 102 C:x.txt", shot("rename-dialog.bmp"), *press(1),
            "wait-msgbox", "answer 1",
            "wait-dialog REPLACEFILEDLG", *rename_to("ro.txt"),
            "wait-dialog REPLACEFILEDLG", "get 101", *rename_to("new/a2.txt"),
            # ro.txt: No. sub\b.txt: Yes.
            "wait-dialog REPLACEFILEDLG", "get 101", *press(109),
            "wait-dialog REPLACEFILEDLG", "get 101", *press(108),
            "wait-exit"])
        self.assertEqual(run.code, 0, run.output)
        self.expect_tree(dest, {os.path.join("new", "a2.txt"): NEW["a.txt"], SUB_B: NEW[SUB_B]})
        self.assertTrue(os.stat(os.path.join(dest, "ro.txt")).st_mode & stat.S_IWUSR == 0)
        names = [l[len("text 101: "):] for l in run.lines if l.startswith("text 101: ")]
        self.assertEqual(names[:4], ["a.txt", "a.txt", "ro.txt", "ro.txt"], run.output)
        self.assertEqual(names[4:], ["sub\\b.txt"], run.output)
        self.assertIn("text 102: a.txt", run.lines)
        self.assertIn("text 104: 7 bytes", run.lines, run.output)
        self.assertIn("text 105: 1,500 bytes", run.lines, run.output)
        for id in (106, 107):
            line = next(l for l in run.lines if l.startswith(f"text {id}: "))
            self.assertRegex(line, r"modified on \S+ \S+", run.output)
        self.assertTrue(any("cannot be the new name" in l for l in run.lines if l.startswith("msgbox:")), run.output)
        ReplaceDialogs.plain_rect = rect_of(run)

    def test_yes_to_all_replaces_every_file_read_only_too(self):
        dest = self.old_copies()
        run = self.install(dest, ["wait-dialog REPLACEFILEDLG", *press(111), "wait-exit"])
        self.assertEqual(run.code, 0, run.output)
        self.expect_tree(dest, {"a.txt": NEW["a.txt"], "ro.txt": NEW["ro.txt"], SUB_B: NEW[SUB_B]})

    def test_translated_right_to_left_dialog_no_to_all(self):
        dest = self.old_copies()
        run = self.install(dest, ["wait-dialog REPLACEFILEDLG", "caption", "get 112", "get 104", "exstyle", "rect",
                                  shot("replace-dialog-translated.bmp"), *press(112), "wait-exit"],
                           installer=self.local_installer)
        self.assertEqual(run.code, 0, run.output)
        self.expect_tree(dest)
        self.assertIn("caption: Datei ersetzen", run.lines, run.output)
        self.assertIn("text 112: &Keine", run.lines, run.output)
        self.assertIn("text 104: 7 Byte", run.lines, run.output)
        style = int(next(l for l in run.lines if l.startswith("exstyle: ")).split()[1], 16)
        self.assertEqual(style & 0x00400000, 0x00400000)
        plain = getattr(ReplaceDialogs, "plain_rect", None)
        if plain is not None:
            width, height = rect_of(run)
            self.assertAlmostEqual(width, plain[0] * 90 // 100, delta=2)
            self.assertAlmostEqual(height, plain[1] * 115 // 100, delta=2)

    def test_yes_no_then_cancel_ends_with_255(self):
        dest = self.old_copies()
        run = self.install(dest, [
            "wait-dialog REPLACEFILEDLG", *press(108), "wait-dialog REPLACEFILEDLG", *press(109),
            # Cancel in the rename dialog brings the replace dialog back for the same file.
            "wait-dialog REPLACEFILEDLG", *press(110), "wait-dialog RENAMEDLG", *press(2),
            "wait-dialog REPLACEFILEDLG", "get 101", *press(113),
            "wait-idle", "wait-dialog STARTDLG", "read-pane", "get 1", "click 1", "wait-exit"])
        self.assertEqual(run.code, 255, run.output)
        self.assertIn("text 101: sub\\b.txt", run.lines, run.output)
        self.assertIn("text 1: Close", run.lines, run.output)
        self.assertIn("Skipping ro.txt", run.pane(), run.output)
        self.expect_tree(dest, {"a.txt": NEW["a.txt"]})
        self.assertEqual(sorted(os.listdir(dest)), ["a.txt", "ro.txt", "sub"])


if __name__ == "__main__":
    main()
