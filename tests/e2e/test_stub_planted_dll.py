#!/usr/bin/env python3
"""A DLL named like a system library, left beside the installer (as in a downloads
folder), must not be loaded. The load order set here makes Wine look for native
copies the way Windows does; a probe that loads by bare name shows that the planted
copy would indeed win there."""
import os
import shutil
import unittest

from e2e_common import STUB, WIN32_DIR, WINE_RUN, _run, fresh_dir, kez, main, need_win32, tree_files

PLANTED = os.path.join(WIN32_DIR, "tests", "planted", "planted.dll")
PROBE = os.path.join(WIN32_DIR, "tests", "planted", "dllprobe.exe")
NAMES = ("riched20.dll", "riched32.dll")


# This test program's own Wine runs only.
os.environ["WINEDLLOVERRIDES"] = os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=") + ";riched20,riched32=n,b"


def run_wine(folder, exe, *args):
    argv = [WINE_RUN, exe, *args]
    if "DISPLAY" not in os.environ:
        argv = ["xvfb-run", "-a", *argv]
    return _run(argv, folder, 120)


def plant(folder):
    with open(PLANTED, "rb") as f:
        data = f.read()
    for name in NAMES:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def loaded_markers(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".loaded"))


@unittest.skipUnless(os.path.exists(PLANTED) and os.path.exists(PROBE), "planted DLL and probe needed")
@need_win32
class PlantedDll(unittest.TestCase):
    def test_probe_by_bare_name_loads_the_planted_copy(self):
        folder = fresh_dir()
        plant(folder)
        probe = os.path.join(folder, "dllprobe.exe")
        shutil.copy(PROBE, probe)
        code, out, err = run_wine(folder, probe, "riched20.dll")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(loaded_markers(folder), ["riched20.dll.loaded"], out + err)

    def test_installer_loads_only_from_the_system_folder(self):
        folder = fresh_dir()
        src = os.path.join(fresh_dir(), "src")
        os.makedirs(src)
        with open(os.path.join(src, "a.txt"), "wb") as f:
            f.write(b"alpha\r\n")
        installer = os.path.join(folder, "setup.exe")
        kez("a", "-m0", f"-sfx={STUB}", "-ep1", installer, src + "/")
        plant(folder)
        dest = fresh_dir()
        code, out, err = run_wine(dest, installer, "/s")
        self.assertEqual(code, 0, out + err)
        self.assertEqual(loaded_markers(folder), [], out + err)
        self.assertEqual(tree_files(dest)[0], {"a.txt": b"alpha\r\n"})


if __name__ == "__main__":
    main()
