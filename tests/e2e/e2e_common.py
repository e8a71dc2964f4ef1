"""Shared helpers of the end-to-end tests: paths of the built programs, fresh
temporary folders, running Windows programs under the project's Wine prefix."""
import os
import signal
import subprocess
import sys
import tempfile
import unittest
import zlib


def _enter_lane():
    """Under the test runner's lanes, this test takes its lane's Wine prefix and
    display (CTest names the lane it gave in CTEST_RESOURCE_GROUP_0_WINE)."""
    group = os.environ.get("CTEST_RESOURCE_GROUP_0_WINE")
    if not group:
        return
    lane = dict(part.split(":", 1) for part in group.split(","))["id"]
    os.environ["KEZ_WINEPREFIX"] = os.environ["KEZ_LANE%s_PREFIX" % lane]
    os.environ["DISPLAY"] = os.environ["KEZ_LANE%s_DISPLAY" % lane]


_enter_lane()
SOURCE_DIR = os.environ.get("KEZ_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("KEZ_BUILD_DIR", os.path.join(SOURCE_DIR, "build", "host"))
WIN32_DIR = os.environ.get("KEZ_WIN32_DIR", os.path.join(SOURCE_DIR, "build", "win32"))
KEZ = os.environ.get("KEZ_HOST", os.path.join(BUILD_DIR, "kez"))
STUB = os.path.join(WIN32_DIR, "kezsfx.exe")
UIDRIVER = os.path.join(WIN32_DIR, "tests", "uidriver", "uidriver.exe")
WINE_RUN = os.path.join(SOURCE_DIR, "scripts", "wine-run.sh")
ARTIFACTS = os.path.join(BUILD_DIR, "e2e-artifacts")


def load_pefile():
    """Debian's python3-pefile (installed by scripts/bootstrap.sh, pure Python), also
    for another interpreter than Debian's; None when it is missing."""
    try:
        import pefile
    except ImportError:
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import pefile
        except ImportError:
            return None
    return pefile


def kez(*args, cwd=None, check=True, input=None):
    """Runs the host kez; returns the CompletedProcess (text output)."""
    proc = subprocess.run([KEZ, *args], cwd=cwd, capture_output=True, text=True,
                          input=input, timeout=300)
    if check and proc.returncode != 0:
        raise AssertionError(f"kez {' '.join(args)} failed ({proc.returncode}):\n{proc.stdout}\n{proc.stderr}")
    return proc


def _run(argv, cwd, timeout, merge_output=False):
    """Runs argv in a process group of its own, so that a timeout ends every Wine
    process it started rather than leaving them running."""
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT if merge_output else subprocess.PIPE,
                            start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.communicate()
        raise
    decode = lambda b: (b or b"").decode("utf-8", "replace")
    return proc.returncode, decode(out), decode(err)


def wine(exe, *args, cwd=None, timeout=300):
    """Runs a Windows program under Wine (a display must be set: the test runner
    provides one through xvfb-run). Returns (exit code, stdout, stderr)."""
    cmd = [WINE_RUN, exe, *args]
    if "DISPLAY" not in os.environ:
        cmd = ["xvfb-run", "-a", *cmd]
    return _run(cmd, cwd, timeout)


def windows_path(path):
    """The Windows name of a host path (Wine maps the host's root to Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def message_key(kind, prefix, text):
    """The key of a text in an installer's message block: "$" and the dialog's name
    for a dialog text, "s" and "" for a string-table text."""
    return "%08x" % zlib.crc32(kind.encode() + prefix.encode() + text.encode())


def write_tree(root, files):
    """Writes files ({relative path: bytes}) under root, making folders as needed."""
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def fresh_dir(prefix="kez-e2e-"):
    """A new temporary folder, removed when the test process ends."""
    d = tempfile.TemporaryDirectory(prefix=prefix)
    _keep.append(d)
    return d.name


_keep = []


def tree_files(root):
    """{relative path: bytes} of every file, and the set of folders, under root."""
    files, dirs = {}, set()
    for base, dnames, fnames in os.walk(root):
        rel = os.path.relpath(base, root)
        for d in dnames:
            dirs.add(os.path.normpath(os.path.join(rel, d)))
        for f in fnames:
            p = os.path.join(base, f)
            with open(p, "rb") as fh:
                files[os.path.normpath(os.path.join(rel, f))] = fh.read()
    return files, dirs


def need_win32(test):
    """Skips a test when the Windows build is missing."""
    return unittest.skipUnless(os.path.exists(STUB), f"no stub at {STUB}")(test)


def main():
    unittest.main(argv=[sys.argv[0], "-v"])


class Driven:
    """What uidriver printed and the installer's exit code."""

    def __init__(self, code, output):
        self.code = code
        self.output = output
        self.lines = output.splitlines()

    def pane(self):
        return [line[6:] for line in self.lines if line.startswith("pane| ")]


def drive(installer, args, commands, cwd, timeout=180, driver_timeout=60):
    """Runs the installer through uidriver under Wine with the given command line
    arguments and driver commands (a list, joined with ';')."""
    argv = [WINE_RUN, UIDRIVER, "--timeout", str(driver_timeout), "run", installer, *args,
            "--", "; ".join(commands)]
    if "DISPLAY" not in os.environ:
        argv = ["xvfb-run", "-a", *argv]
    code, out, _ = _run(argv, cwd, timeout, merge_output=True)
    return Driven(code, out)
