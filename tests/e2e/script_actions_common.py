"""Helpers of the end-to-end tests of the script's actions: installers built from a
script, Windows names of host paths, the registry of the Wine prefix, and the log
that argdump writes."""
import os
import shutil
import subprocess

from e2e_common import STUB, WIN32_DIR, WINE_RUN, SOURCE_DIR, fresh_dir, kez

ARGDUMP = os.path.join(WIN32_DIR, "tests", "argdump", "argdump.exe")
WINEPREFIX = os.environ.get("KEZ_WINEPREFIX", os.path.join(SOURCE_DIR, "build", "wineprefix"))


def win_path(path):
    """The Windows name of a host path (Wine maps the host's root to Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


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
    for name, data in (files or {"readme.txt": b"read me\r\n"}).items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    if with_argdump:
        shutil.copy(ARGDUMP, os.path.join(src, "argdump.exe"))
    script_file = os.path.join(work, "script.txt")
    with open(script_file, "w", newline="") as f:
        f.write(script.replace("\n", "\r\n"))
    installer = os.path.join(work, "setup.exe")
    kez("a", f"-sfx={STUB}", "-z", script_file, "-ep1", installer, src + "/")
    return installer


def _wine_tool(*args):
    env = dict(os.environ, WINEDLLOVERRIDES="mscoree,mshtml=")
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
    with open(log, "r", encoding="latin-1") as f:
        for line in f.read().splitlines():
            key, _, text = line.partition(" ")
            if key == "start":
                runs.append({})
            runs[-1][key] = text
    return runs


def argdump_env(log):
    """Environment for a Wine run whose argdump writes to log."""
    return {"KEZ_ARGDUMP": win_path(log)}
