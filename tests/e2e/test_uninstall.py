#!/usr/bin/env python3
"""Uninstall: an installer with Uninstall= registers the product (Wine's own list of
programs shows it) and leaves a record and an uninstaller; the uninstaller removes
exactly what was installed (files, emptied folders, shortcuts, keys, the remembered
destination) and then itself, keeps what was added by hand, removes the union after
an upgrade, and refuses a record that names something outside. Folders made for the
destination go when emptied; a destination that existed stays."""
import os
import shutil
import time
import unittest
import uuid

from e2e_common import ARTIFACTS, drive, fresh_dir, main, need_win32, wine
from script_actions_common import _wine_tool, build_installer, user_folder, win_path

UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"


def wait_gone(path, seconds=20):
    """The uninstaller's own file goes after it has ended, by a copy of it."""
    end = time.time() + seconds
    while os.path.exists(path) and time.time() < end:
        time.sleep(0.2)
    return not os.path.exists(path)


def reg_values(key):
    """{name: data} of a key of the prefix, in one run of reg (empty when it is missing)."""
    values = {}
    for line in _wine_tool("reg", "query", key).stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2] if len(parts) > 2 else ""
    return values


def record_of(dest):
    with open(os.path.join(dest, "uninstall.txt"), encoding="utf-8") as f:
        return f.read().splitlines()


@need_win32
class Uninstall(unittest.TestCase):
    def setUp(self):
        self.tag = uuid.uuid4().hex[:8]
        self.product = f"Kez E2E {self.tag}"
        self.dest = os.path.join(fresh_dir(), "Acme")

    def install(self, files, script_lines=(), expect=0, product=None):
        script = f"Uninstall={product or self.product},Kez Tests,1.0\n" + "".join(line + "\n" for line in script_lines)
        installer = build_installer(script, files=files)
        code, out, err = wine(installer, "/s", f"/D={win_path(self.dest)}", cwd=fresh_dir())
        self.assertEqual(code, expect, err)

    def uninstall(self, *args):
        return wine(os.path.join(self.dest, "uninstall.exe"), "/uninstall", *args, cwd=fresh_dir())

    def test_install_register_and_remove_silently(self):
        programs = user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        desktop = user_folder("Desktop")
        menu_folder = os.path.join(programs, f"Kez {self.tag}", "Tools")
        desk_link = os.path.join(desktop, f"Desk {self.tag}.lnk")
        self.addCleanup(shutil.rmtree, os.path.dirname(menu_folder), True)
        self.addCleanup(lambda: os.path.exists(desk_link) and os.remove(desk_link))
        path_value = f"C:\\kez-e2e-{self.tag}"
        self.install({"app.exe": b"MZ", "docs/a.txt": b"a", "docs/deep/b.txt": b"b"},
                     [f"Shortcut=P, app.exe, Kez {self.tag}\\Tools, , Tool", f"Shortcut=D, app.exe, , , Desk {self.tag}",
                      f"Path={path_value}", "SavePath"])
        key = UNINSTALL_KEY + self.product
        record = record_of(self.dest)
        self.assertEqual(record[0], "Mosk SFX uninstall record 1")
        for line in ("file app.exe", "file docs\\a.txt", "file docs\\deep\\b.txt", "folder docs", "folder docs\\deep",
                     f"key HKLM {self.product}", f"shortcut P Kez {self.tag}\\Tools\\Tool.lnk",
                     f"shortcut-folder P Kez {self.tag}", f"shortcut-folder P Kez {self.tag}\\Tools",
                     f"shortcut D Desk {self.tag}.lnk", "saved-path C%%kez-e2e-" + self.tag):
            self.assertIn(line, record)
        values = reg_values(key)
        uninstaller = win_path(self.dest) + "\\uninstall.exe"
        for value, data in (("DisplayName", self.product), ("Publisher", "Kez Tests"), ("DisplayVersion", "1.0"),
                            ("InstallLocation", win_path(self.dest)), ("DisplayIcon", uninstaller + ",0"),
                            ("UninstallString", f"\"{uninstaller}\" /uninstall"),
                            ("QuietUninstallString", f"\"{uninstaller}\" /uninstall /s"),
                            ("EstimatedSize", "0x1"), ("NoModify", "0x1"), ("NoRepair", "0x1")):
            self.assertEqual(values.get(value), data, value)
        self.assertRegex(values.get("InstallDate", ""), r"^20\d{6}$")
        self.assertIn(self.product, _wine_tool("uninstaller", "--list").stdout)
        self.assertTrue(os.path.exists(os.path.join(menu_folder, "Tool.lnk")))

        # Added by hand: stays, with the folder it is in.
        with open(os.path.join(self.dest, "docs", "mine.txt"), "w") as f:
            f.write("mine")
        code, out, err = self.uninstall("/s")
        self.assertEqual(code, 0, err)
        self.assertTrue(wait_gone(os.path.join(self.dest, "uninstall.exe")))
        left = sorted(os.path.relpath(os.path.join(b, n), self.dest) for b, ds, fs in os.walk(self.dest) for n in ds + fs)
        self.assertEqual(left, ["docs", "docs/mine.txt"])
        self.assertFalse(os.path.exists(os.path.dirname(menu_folder)))
        self.assertFalse(os.path.exists(desk_link))
        self.assertEqual(reg_values(key), {})
        self.assertNotIn("C%%kez-e2e-" + self.tag, reg_values("HKCU\\Software\\Mosk SFX"))

    def test_upgrade_then_uninstall_removes_the_union(self):
        # Names outside the ANSI code page, in the destination and in the files; the
        # folder above the destination is made too.
        above = os.path.dirname(self.dest)
        self.dest = os.path.join(above, "Vendor", "Программы")
        # The second version is registered under another name: listed once, as it.
        self.install({"both.txt": b"1", "old/only1.txt": b"1"}, product=self.product + " v1")
        self.install({"both.txt": b"2", "new.txt": b"2", "новый/файл.txt": b"2"})
        record = record_of(self.dest)
        self.assertEqual([line for line in record if line.startswith("key ")], [f"key HKLM {self.product}"])
        self.assertEqual(reg_values(UNINSTALL_KEY + self.product + " v1"), {})
        self.assertEqual(record.count("file both.txt"), 1)
        self.assertIn("file old\\only1.txt", record)
        self.assertIn("file new.txt", record)
        self.assertIn("file новый\\файл.txt", record)
        self.assertIn("destination-made 2", record)
        code, out, err = self.uninstall("/s")
        self.assertEqual(code, 0, err)
        # Nothing of either version is left, nor the emptied destination and the
        # folder made above it; the folder that was there stays.
        self.assertTrue(wait_gone(os.path.dirname(self.dest)), os.listdir(above))
        self.assertTrue(os.path.isdir(above))

    def test_destination_that_existed_stays(self):
        os.makedirs(self.dest)
        self.install({"app.exe": b"MZ"})
        self.assertNotIn("destination-made", " ".join(record_of(self.dest)))
        code, out, err = self.uninstall("/s")
        self.assertEqual(code, 0, err)
        self.assertTrue(wait_gone(os.path.join(self.dest, "uninstall.exe")))
        time.sleep(1)  # the copy would remove the folder right after its uninstaller
        self.assertEqual(os.listdir(self.dest), [])

    def test_record_naming_outside_removes_nothing(self):
        outside = os.path.join(os.path.dirname(self.dest), "victim.txt")
        with open(outside, "w") as f:
            f.write("keep me")
        self.install({"app.exe": b"MZ"})
        record = os.path.join(self.dest, "uninstall.txt")
        with open(record, encoding="utf-8") as f:
            made = f.read()
        added_line = len(made.splitlines()) + 1
        for line in ("file ..\\victim.txt", f"file {win_path(outside)}"):
            with self.subTest(line=line):
                with open(record, "w", encoding="utf-8") as f:
                    f.write(made + line + "\n")
                log = os.path.join(fresh_dir(), "u.log")
                code, out, err = self.uninstall("/s", f"/LOG={win_path(log)}")
                self.assertEqual(code, 3, err)
                with open(log, encoding="utf-8") as f:
                    self.assertIn(f"uninstall.txt is damaged at line {added_line}: nothing was removed", f.read())
                self.assertTrue(os.path.exists(outside))
                self.assertTrue(os.path.exists(os.path.join(self.dest, "app.exe")))
                self.assertTrue(os.path.exists(os.path.join(self.dest, "uninstall.exe")))
        self.assertEqual(reg_values(UNINSTALL_KEY + self.product).get("DisplayName"), self.product)

    def test_asks_once_and_no_keeps_everything(self):
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "uninstall-question.bmp")
        self.install({"app.exe": b"MZ"})
        exe = os.path.join(self.dest, "uninstall.exe")
        run = drive(exe, ["/uninstall"], ["wait-msgbox", f"screenshot-msgbox {win_path(shot)}", "answer 7",
                                           "wait-exit"], cwd=fresh_dir())
        self.assertEqual(run.code, 255, run.output)
        self.assertIn(f"msgbox: {self.product} | Remove {self.product} and all of its parts from this computer?",
                      run.lines)
        self.assertTrue(os.path.exists(shot))
        self.assertTrue(os.path.exists(os.path.join(self.dest, "app.exe")))
        run = drive(exe, ["/uninstall"], ["wait-msgbox", "answer 6", "wait-msgbox", "answer 1", "wait-exit"],
                    cwd=fresh_dir())
        self.assertEqual(run.code, 0, run.output)
        self.assertIn(f"msgbox: {self.product} | {self.product} has been removed from this computer", run.lines)
        self.assertTrue(wait_gone(self.dest))


if __name__ == "__main__":
    main()
