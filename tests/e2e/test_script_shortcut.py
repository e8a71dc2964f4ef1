#!/usr/bin/env python3
"""Shortcut: a program shortcut in a subfolder of the Start menu and one on the
desktop, each read back from its .lnk file: target, arguments, working folder,
description and icon (a relative one in the destination when it is there); a folder
field never leads out of the special folder."""
import os
import shutil
import unittest
import uuid

from e2e_common import fresh_dir, main, need_win32, wine
from script_actions_common import build_installer, read_link, user_folder, win_path


@need_win32
class Shortcuts(unittest.TestCase):
    def test_start_menu_and_desktop_links(self):
        tag = uuid.uuid4().hex[:8]
        programs = user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs")
        desktop = user_folder("Desktop")
        menu_folder = os.path.join(programs, f"Kez E2E {tag}")
        desk_link = os.path.join(desktop, f"Desk {tag}.lnk")
        self.addCleanup(shutil.rmtree, menu_folder, True)
        self.addCleanup(lambda: os.path.exists(desk_link) and os.remove(desk_link))
        script = (f"Shortcut=P, app.exe, Kez E2E {tag}, Tool description, Tool {tag}, app.ico\n"
                  f"Shortcut=D, app.exe -x --y, , , Desk {tag}, shell32.dll\n")
        installer = build_installer(script, files={"app.exe": b"MZ", "app.ico": b"\0\0\1\0"})
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 0, err)

        app = win_path(os.path.join(dest, "app.exe")).lower()
        menu = read_link(os.path.join(menu_folder, f"Tool {tag}.lnk"))
        self.assertEqual(menu.get("target", "").lower(), app, menu)
        self.assertEqual(menu.get("workdir", "").lower(), win_path(dest).lower())
        self.assertEqual(menu.get("description"), "Tool description")
        # A relative icon is found in the destination, as the target is.
        self.assertEqual(menu.get("icon", "").lower(), win_path(os.path.join(dest, "app.ico")).lower())
        self.assertNotIn("arguments", menu)

        desk = read_link(desk_link)
        self.assertEqual(desk.get("target", "").lower(), app, desk)
        self.assertEqual(desk.get("arguments"), "-x --y")
        self.assertEqual(desk.get("workdir", "").lower(), win_path(dest).lower())
        self.assertNotIn("description", desk)
        # One that is not there is left for the shell to find.
        self.assertEqual(desk.get("icon"), "shell32.dll")

    def test_folder_field_stays_in_the_special_folder(self):
        tag = uuid.uuid4().hex[:8]
        desktop = user_folder("Desktop")
        above = os.path.dirname(desktop)
        escaped = [os.path.join(above, f"ESC_{tag}"), os.path.join(os.path.dirname(above), f"ESC_{tag}")]
        for folder in escaped:
            self.addCleanup(shutil.rmtree, folder, True)
        script = (f"Shortcut=D, app.exe, ..\\ESC_{tag}, , esc\n"
                  f"Shortcut=D, app.exe, sub\\..\\..\\..\\ESC_{tag}, , esc\n")
        installer = build_installer(script, files={"app.exe": b"MZ"})
        code, out, err = wine(installer, "/s", cwd=fresh_dir())
        self.assertEqual(code, 0, err)
        for folder in escaped:
            self.assertFalse(os.path.exists(folder), folder)


if __name__ == "__main__":
    main()
