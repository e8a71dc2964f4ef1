#!/usr/bin/env python3
"""Security descriptors and alternate streams stored after files: kez.exe writes
them under Wine, the stub and kez.exe restore them, kez on Linux skips them with a
note. What Wine 8 offers: SetFileSecurity and GetFileSecurity work, the DACL
being kept as the file's Unix permission bits; the file system has no named
streams (the volume does not report them, and a stream path would only make a
file with a colon in its name), so kez.exe finds none to store and the stub
reports each stream it cannot create and goes on. Streams are put into the
installers here by hand."""
import os
import stat
import struct
import unittest
import zlib

from e2e_common import (ARTIFACTS, STUB, UIDRIVER, WIN32_DIR, drive, fresh_dir, kez, main, need_win32,
                        tree_files, windows_path, wine)

KEZ_EXE = os.path.join(WIN32_DIR, "kez.exe")
SIGNATURE = b"Kez!\x1a\x07\x00"


def stream_block(name, data):
    """An "STM" sub-block: stored data, the stream's name in UTF-16 in the header."""
    sub = name.encode("utf-16-le")
    size = 32 + 3 + len(sub)
    body = struct.pack("<BHHIIBIIBBHI", 0x7A, 0, size, len(data), len(data), 2, zlib.crc32(data), 0, 29,
                       ord("0"), 3, 0) + b"STM" + sub
    return struct.pack("<H", zlib.crc32(body) & 0xFFFF) + body + data


def with_stream_after(installer, entry_name, name, data):
    """A copy of the installer with an "STM" sub-block right after the entry."""
    with open(installer, "rb") as f:
        image = f.read()
    at = image.index(SIGNATURE) + 7
    at += struct.unpack_from("<H", image, at + 5)[0]  # past the main header
    while True:
        kind, flags, size = struct.unpack_from("<BHH", image, at + 2)
        packed = struct.unpack_from("<I", image, at + 7)[0] if kind in (0x74, 0x7A) else 0
        if kind == 0x74:
            name_size = struct.unpack_from("<H", image, at + 26)[0]
            offset = at + (40 if flags & 0x100 else 32)
            found = image[offset:offset + name_size].split(b"\0")[0].decode("utf-8", "replace")
        else:
            found = None
        at += size + packed
        if found == entry_name:
            break
    path = os.path.join(fresh_dir(), "streams.exe")
    with open(path, "wb") as f:
        f.write(image[:at] + stream_block(name, data) + image[at:])
    return path


def make_source(root):
    os.makedirs(root)
    for name, mode in (("a.txt", 0o644), ("private.txt", 0o600), ("z.txt", 0o644)):
        with open(os.path.join(root, name), "wb") as f:
            f.write(name.encode() + b" contents\n")
        os.chmod(os.path.join(root, name), mode)


def colon_names(root):
    return [name for name in os.listdir(root) if ":" in name]


@unittest.skipUnless(os.path.exists(UIDRIVER) and os.path.exists(KEZ_EXE), "uidriver and kez.exe needed")
@need_win32
class SecurityAndStreams(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = fresh_dir()
        make_source(os.path.join(cls.work, "src"))
        code, out, err = wine(KEZ_EXE, "a", "-sec", "-streams", "-m0", "-sfx=" + windows_path(STUB), "-ep1",
                              "with.exe", "src\\", cwd=cls.work)
        assert code == 0, out + err
        code, out, err = wine(KEZ_EXE, "a", "-m0", "-sfx=" + windows_path(STUB), "-ep1", "without.exe", "src\\",
                              cwd=cls.work)
        assert code == 0, out + err
        cls.with_sec = os.path.join(cls.work, "with.exe")
        cls.without_sec = os.path.join(cls.work, "without.exe")
        os.makedirs(ARTIFACTS, exist_ok=True)

    def others_may_read(self, folder):
        return bool(os.stat(os.path.join(folder, "private.txt")).st_mode & stat.S_IROTH)

    def test_stub_and_kez_exe_put_the_descriptor_back(self):
        for how in ("stub", "kez.exe"):
            dest = fresh_dir()
            if how == "stub":
                code, out, err = wine(self.with_sec, "/s", cwd=dest)
            else:
                code, out, err = wine(KEZ_EXE, "x", windows_path(self.with_sec), windows_path(dest) + "\\")
            self.assertEqual(code, 0, how + out + err)
            self.assertEqual(tree_files(dest)[0], tree_files(os.path.join(self.work, "src"))[0], how)
            # Wine keeps the DACL as permission bits: nobody else may read.
            self.assertFalse(self.others_may_read(dest), how)
        dest = fresh_dir()
        code, _, _ = wine(self.without_sec, "/s", cwd=dest)
        self.assertEqual(code, 0)
        self.assertTrue(self.others_may_read(dest), "without -sec the default permissions stay")

    def test_kez_on_linux_skips_them_with_a_note_and_refuses_to_store_them(self):
        installer = with_stream_after(self.with_sec, "a.txt", ":notes", b"stream data")
        dest = fresh_dir()
        proc = kez("x", installer, dest)
        self.assertIn("Not restored (only on Windows): the security descriptor of", proc.stdout)
        self.assertIn("Not restored (only on Windows): the alternate stream of", proc.stdout)
        self.assertEqual(sorted(os.listdir(dest)), ["a.txt", "private.txt", "z.txt"])
        for switch in ("-sec", "-streams"):
            proc = kez("a", switch, os.path.join(fresh_dir(), "o.kez"), os.path.join(self.work, "src"), check=False)
            self.assertEqual(proc.returncode, 7, switch)
            self.assertIn(switch + " is for kez.exe on Windows", proc.stderr)

    def test_stream_the_file_system_cannot_hold_is_reported_and_the_run_goes_on(self):
        installer = with_stream_after(self.without_sec, "a.txt", ":notes", b"stream data")
        dest = fresh_dir()
        shot = os.path.join(ARTIFACTS, "stream-not-created.bmp")
        run = drive(installer, [], [
            "wait-dialog STARTDLG", f"set 101 {windows_path(dest)}", "click 1", "wait-msgbox", "answer 1",
            "read-pane", f"screenshot {windows_path(shot)}", "click 1", "wait-exit"], cwd=dest)
        self.assertEqual(run.code, 9, run.output)
        self.assertTrue(any(line.startswith("Cannot create") and line.endswith("a.txt:notes")
                            for line in run.pane()), run.output)
        self.assertIn("Extracting z.txt", run.pane(), run.output)
        self.assertEqual(colon_names(dest), [])
        self.assertEqual(sorted(os.listdir(dest)), ["a.txt", "private.txt", "z.txt"])

    def test_hostile_stream_names_never_leave_the_destination(self):
        for name in ("\\..\\..\\evil.exe", ":x\\..\\..\\evil.exe"):
            installer = with_stream_after(self.without_sec, "a.txt", name, b"MZ not yours")
            outer = fresh_dir()
            # kez.exe shares the stub's code: one name is enough there.
            for how in ("stub", "kez.exe") if name.startswith(":") else ("stub",):
                dest = os.path.join(outer, how, "a", "b")
                os.makedirs(dest)
                if how == "stub":
                    # The driver would close anything left waiting.
                    code = drive(installer, ["/s"], ["finish"], cwd=dest).code
                else:
                    code = wine(KEZ_EXE, "x", windows_path(installer), windows_path(dest) + "\\")[0]
                self.assertEqual(code, 3, name + " " + how)
                self.assertIn("z.txt", os.listdir(dest), name + " " + how)
            found = [os.path.join(b, f) for b, _, fs in os.walk(outer) for f in fs if "evil" in f]
            self.assertEqual(found, [], name)


if __name__ == "__main__":
    main()
