#!/usr/bin/env python3
"""A DLL named like a system library, left beside the installer (as in a downloads
folder), must not be loaded. The load order set here makes Wine look for native
copies the way Windows does; a probe that loads by bare name shows that the planted
copy would indeed win there."""
import os
import shutil
import unittest

from e2e_common import STUB, WIN32_DIR, WINE_RUN, _run, fresh_dir, kez, load_pefile, main, need_win32, tree_files

pefile = load_pefile()

PLANTED = os.path.join(WIN32_DIR, "tests", "planted", "planted.dll")
PROBE = os.path.join(WIN32_DIR, "tests", "planted", "dllprobe.exe")
# The libraries the installer loads itself, the common controls (loaded at run time,
# not imported) and those the system's own DLLs load later by bare name. Wine's own
# user32 and display driver load uxtheme, version, imm32 and shlwapi while the
# process starts, before the installer's first instruction (Windows' user32 does
# not), so they cannot be tested here.
NAMES = ("riched20.dll", "riched32.dll", "comctl32.dll", "dwmapi.dll", "cryptbase.dll", "userenv.dll",
         "setupapi.dll", "apphelp.dll", "propsys.dll", "oleacc.dll", "clbcatq.dll", "ntmarta.dll", "profapi.dll",
         "sspicli.dll", "cryptsp.dll", "msimg32.dll", "winmm.dll")


# This test program's own Wine runs only.
os.environ["WINEDLLOVERRIDES"] = (os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml=") + ";" +
                                  ",".join(n[:-4] for n in NAMES) + "=n,b")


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


# Imports are resolved before any code runs, searching the program's folder first
# for a DLL that is not one of the system's known DLLs.
KNOWN_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
              "oleaut32.dll", "comdlg32.dll", "msvcrt.dll"}


@unittest.skipUnless(pefile is not None, "pefile needed")
@need_win32
class StubImports(unittest.TestCase):
    def test_only_known_system_dlls_are_imported(self):
        pe = pefile.PE(STUB, fast_load=True)
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                                               pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])
        imported = {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}
        imported |= {e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])}
        self.assertEqual(imported - KNOWN_DLLS, set())


if __name__ == "__main__":
    main()
