#!/usr/bin/env python3
"""Shortcut: a program shortcut in a subfolder of the Start menu and one on the
desktop, each read back from its .lnk file: target, arguments, working folder,
description and icon."""
import glob
import os
import shutil
import struct
import unittest
import uuid

from e2e_common import fresh_dir, main, need_win32, wine
from script_actions_common import WINEPREFIX, build_installer, win_path

# Flags of the link header that say which parts follow.
HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80


def read_link(path):
    """The parts of a shell link file: target (from its link information),
    description, working folder, arguments and icon location."""
    with open(path, "rb") as f:
        data = f.read()
    header_size, = struct.unpack_from("<I", data, 0)
    if header_size != 0x4C:
        raise AssertionError(f"{path}: not a shell link")
    flags, = struct.unpack_from("<I", data, 0x14)
    pos = header_size
    if flags & HAS_ID_LIST:
        size, = struct.unpack_from("<H", data, pos)
        pos += 2 + size
    link = {}
    if flags & HAS_LINK_INFO:
        info_size, header, info_flags, volume_at, base_at = struct.unpack_from("<IIIII", data, pos)
        if info_flags & 1:
            start = pos + base_at
            link["target"] = data[start:data.index(b"\0", start)].decode("latin-1")
        pos += info_size
    for key, flag in (("description", HAS_NAME), ("relative", HAS_RELATIVE_PATH), ("workdir", HAS_WORKING_DIR),
                      ("arguments", HAS_ARGUMENTS), ("icon", HAS_ICON_LOCATION)):
        if flags & flag:
            count, = struct.unpack_from("<H", data, pos)
            pos += 2
            width = 2 if flags & IS_UNICODE else 1
            raw = data[pos:pos + count * width]
            # Some writers count a terminating zero as well.
            link[key] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            pos += count * width
    return link


def user_folder(*parts):
    found = [p for p in glob.glob(os.path.join(WINEPREFIX, "drive_c", "users", "*", *parts))
             if "/Public/" not in p]
    if len(found) != 1:
        raise AssertionError(f"cannot find {parts} in the prefix: {found}")
    return found[0]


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
                  f"Shortcut=D, app.exe -x --y, , , Desk {tag}\n")
        installer = build_installer(script, files={"app.exe": b"MZ", "app.ico": b"\0\0\1\0"})
        dest = fresh_dir()
        code, out, err = wine(installer, "/s", cwd=dest)
        self.assertEqual(code, 0, err)

        app = win_path(os.path.join(dest, "app.exe")).lower()
        menu = read_link(os.path.join(menu_folder, f"Tool {tag}.lnk"))
        self.assertEqual(menu.get("target", "").lower(), app, menu)
        self.assertEqual(menu.get("workdir", "").lower(), win_path(dest).lower())
        self.assertEqual(menu.get("description"), "Tool description")
        self.assertEqual(menu.get("icon"), "app.ico")
        self.assertNotIn("arguments", menu)

        desk = read_link(desk_link)
        self.assertEqual(desk.get("target", "").lower(), app, desk)
        self.assertEqual(desk.get("arguments"), "-x --y")
        self.assertEqual(desk.get("workdir", "").lower(), win_path(dest).lower())
        self.assertNotIn("description", desk)


if __name__ == "__main__":
    main()
