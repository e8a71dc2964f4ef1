"""Helpers of the end-to-end tests of the script's actions: installers built from a
script, Windows names of host paths, the registry and the user's folders of the
Wine prefix, the log that argdump writes, and shell link files read back."""
import glob
import os
import shutil
import struct
import subprocess

from e2e_common import STUB, WIN32_DIR, WINE_RUN, SOURCE_DIR, fresh_dir, kez, write_tree
# The script tests take the Windows names of host paths from here.
from e2e_common import windows_path as win_path  # noqa: F401

ARGDUMP = os.path.join(WIN32_DIR, "tests", "argdump", "argdump.exe")
WINEPREFIX = os.environ.get("KEZ_WINEPREFIX", os.path.join(SOURCE_DIR, "build", "wineprefix"))

# Wine turns every shortcut saved into menu entries and desktop files in the home
# folder; the tests' shortcuts must stay inside the prefix.
os.environ["WINEDLLOVERRIDES"] = ";".join(
    part for part in (os.environ.get("WINEDLLOVERRIDES", "mscoree,mshtml="), "winemenubuilder.exe=d") if part)


def offered_destination(run):
    """The destination the start dialog showed (uidriver's "get 101")."""
    for line in run.lines:
        if line.startswith("text 101: "):
            return line[len("text 101: "):]
    raise AssertionError(run.output)


def host_path(windows_path):
    """The host path of a C: or Z: name of the prefix."""
    drive, rest = windows_path[:2].upper(), windows_path[2:].replace("\\", "/")
    if drive == "Z:":
        return rest
    if drive == "C:":
        return os.path.join(WINEPREFIX, "drive_c") + rest
    raise AssertionError(f"no host path for {windows_path}")


def build_installer(script, files=None, with_argdump=False):
    """An installer whose comment is script and whose archive holds files
    ({name: bytes}) and, when asked, argdump.exe. Returns its path."""
    work = fresh_dir()
    src = os.path.join(work, "src")
    os.makedirs(src)
    write_tree(src, files or {"readme.txt": b"read me\r\n"})
    if with_argdump:
        shutil.copy(ARGDUMP, os.path.join(src, "argdump.exe"))
    script_file = os.path.join(work, "script.txt")
    with open(script_file, "w", newline="") as f:
        f.write(script.replace("\n", "\r\n"))
    installer = os.path.join(work, "setup.exe")
    kez("a", f"-sfx={STUB}", "-z", script_file, "-ep1", installer, src + "/")
    return installer


def _wine_tool(*args):
    env = dict(os.environ)
    cmd = ["bash", "-c", 'source "$0"; kez_wine_prefix; wine "$@"',
           os.path.join(SOURCE_DIR, "scripts", "wine-env.sh"), *args]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, env=env)


def reg_query(key, value):
    """The data of a registry value of the prefix as `wine reg query` shows it, or None."""
    proc = _wine_tool("reg", "query", key, "/v", value)
    for line in proc.stdout.splitlines():
        parts = line.strip().split("    ")
        if len(parts) >= 3 and parts[0] == value:
            return parts[2]
        if len(parts) == 2 and parts[0] == value:
            return ""
    return None


def reg_add(key, value, data):
    args = ["reg", "add", key, "/f", "/d", data]
    args[3:3] = ["/ve"] if value is None else ["/v", value]
    if _wine_tool(*args).returncode != 0:
        raise AssertionError(f"reg add {key} failed")


def reg_delete(key, value=None):
    args = ["reg", "delete", key, "/f"]
    if value is not None:
        args[3:3] = ["/v", value]
    _wine_tool(*args)


def argdump_runs(log):
    """The runs argdump recorded in log: a list of {key: text}."""
    runs = []
    if not os.path.exists(log):
        return runs
    with open(log, "r", encoding="utf-8", errors="replace") as f:
        for line in f.read().splitlines():
            key, _, text = line.partition(" ")
            if key == "start":
                runs.append({})
            runs[-1][key] = text
    return runs


def argdump_env(log):
    """Environment for a Wine run whose argdump writes to log."""
    return {"KEZ_ARGDUMP": win_path(log)}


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
    """A folder of the prefix's user (not of Public), such as Desktop or Temp."""
    found = [p for p in glob.glob(os.path.join(WINEPREFIX, "drive_c", "users", "*", *parts))
             if "/Public/" not in p]
    if len(found) != 1:
        raise AssertionError(f"cannot find {parts} in the prefix: {found}")
    return found[0]
