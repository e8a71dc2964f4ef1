#!/usr/bin/env python3
"""kez a -sfx sets the installer's own resources in its copy of the stub: icon,
side picture, version texts and the execution level. Read back with an
independent PE reader (pefile), by Windows' own version functions under Wine,
after signing, and in the start dialog."""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zlib
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

pefile = e2e.load_pefile()

EPOCH = 1767225600  # 2026-01-01
VERSIONINFO = os.path.join(e2e.WIN32_DIR, "tests", "versioninfo", "versioninfo.exe")
KEZ_EXE = os.path.join(e2e.WIN32_DIR, "kez.exe")


def png_image(size):
    """An RGBA PNG of size x size: a diagonal blend, so each size has its own bytes."""
    rows = b"".join(b"\0" + bytes(v for x in range(size) for v in ((x * 255) // size, (y * 255) // size, 128, 255))
                    for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def dib_image(size, colour):
    """A 32-bit icon image: header, colour pixels, the mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bytes(colour) * (size * size) + mask


def icon_file(images):
    """images: (size, bytes); 256 is written as 0 in the directory."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def bmp_file(width, height):
    """A 24-bit picture: a blue to orange blend with white bands, easy to see."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        band = (y // 24) % 4 == 0
        row = b"".join(bytes((255, 255, 255)) if band and 8 < x < width - 8 else
                       bytes((200 - y * 200 // height, 90 + y * 60 // height, 30 + y * 225 // height))
                       for x in range(width))
        rows.append(row + bytes(stride - width * 3))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(bits), 0, 0, 14 + 40) + info + bits


ICON_IMAGES = [(16, dib_image(16, (0, 0, 255, 255))), (32, dib_image(32, (0, 255, 0, 255))),
               (48, dib_image(48, (255, 0, 0, 255))), (256, png_image(256))]
SCRIPT = b"Title=Zebra Tools\r\nText=Installs the Zebra tools.\r\n"
TEXTS = {"CompanyName": "Zebra Ltd", "ProductVersion": "2.5.1", "LegalCopyright": "\u00a9 2026 Zebra Ltd",
         "FileDescription": "Zebra Tools setup"}


def resources(pe, type_id):
    """{name or id: bytes} of one resource type."""
    out = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if t.id != type_id:
            continue
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                out[n.id if n.id is not None else str(n.name)] = pe.get_data(d.OffsetToData, d.Size)
    return out


SUPPORTED_OS = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   # Windows 7
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   # 8
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   # 8.1
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}   # 10 and 11


def manifest_settings(pe):
    """What the manifest asks of Windows, read as XML whatever the namespaces."""
    root = ElementTree.fromstring(resources(pe, 24)[1])
    found = {}
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        if tag == "supportedOS":
            found.setdefault("supportedOS", set()).add(element.get("Id"))
        elif tag == "requestedExecutionLevel":
            found["level"] = element.get("level")
        elif tag in ("dpiAware", "dpiAwareness", "longPathAware"):
            found[tag] = element.text.strip()
        elif tag == "assemblyIdentity" and element.get("name") == "Microsoft.Windows.Common-Controls":
            found["common-controls"] = element.get("version")
    return found


def version_texts(pe):
    texts = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            texts.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return texts


@e2e.need_win32
class InstallerResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = e2e.fresh_dir()
        cls.tree = os.path.join(cls.work, "tree")
        e2e.write_tree(cls.tree, {"readme.txt": b"Zebra\r\n", "bin/tool.dat": bytes(range(256)) * 20})
        cls.icon = os.path.join(cls.work, "zebra.ico")
        cls.picture = os.path.join(cls.work, "zebra.bmp")
        cls.script = os.path.join(cls.work, "script.txt")
        for path, data in ((cls.icon, icon_file(ICON_IMAGES)), (cls.picture, bmp_file(122, 372)),
                           (cls.script, SCRIPT)):
            with open(path, "wb") as f:
                f.write(data)
        cls.options = ["-m1", "-sfx=" + e2e.STUB, "-z", cls.script, "-icon=" + cls.icon, "-picture=" + cls.picture,
                       "-elevation=highest", "-ep1"] + ["-info:%s=%s" % kv for kv in TEXTS.items()]
        with open(e2e.STUB, "rb") as f:
            cls.stub_hash = hashlib.sha256(f.read()).hexdigest()
        cls.installer = cls.build("custom", "zebra-setup.exe", cls.options)

    @classmethod
    def build(cls, folder, name, options, code=0):
        out = os.path.join(cls.work, folder, name)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH))
        proc = subprocess.run([e2e.KEZ, "a", *options, out, cls.tree + "/"], capture_output=True, text=True, env=env)
        if proc.returncode != code:
            raise AssertionError(proc.stdout + proc.stderr)
        return out

    @unittest.skipUnless(pefile, "python3-pefile needed")
    def test_pe_reader_sees_every_resource(self):
        pe = pefile.PE(self.installer)
        self.assertEqual(pe.get_warnings(), [])  # headers, sections and directories agree
        self.assertTrue(pe.verify_checksum())
        self.assertEqual(pe.FILE_HEADER.TimeDateStamp, EPOCH)
        self.assertEqual(pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp, EPOCH)
        # The icon: the group lists every size, each image is the file's own bytes.
        group = resources(pe, 14)[100]
        count = struct.unpack_from("<H", group, 4)[0]
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        self.assertEqual([e[0] or 256 for e in entries], [s for s, _ in ICON_IMAGES])
        images = resources(pe, 3)
        self.assertEqual([images[e[7]] for e in entries], [d for _, d in ICON_IMAGES])
        with open(self.picture, "rb") as f:
            self.assertEqual(resources(pe, 2)[101], f.read()[14:])
        texts = version_texts(pe)
        self.assertEqual(texts, dict(TEXTS, ProductName="Zebra Tools", FileVersion="2.5.1",
                                     OriginalFilename="zebra-setup.exe"))
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x20005, 0x10000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x20005, 0x10000))
        self.assertEqual(manifest_settings(pe), {
            "level": "highestAvailable", "supportedOS": SUPPORTED_OS, "dpiAware": "true",
            "dpiAwareness": "PerMonitorV2, System", "longPathAware": "true", "common-controls": "6.0.0.0"})
        # The dialogs and strings of the stub are still there.
        self.assertIn("STARTDLG", resources(pe, 5))
        with open(e2e.STUB, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), self.stub_hash, "the stub file was changed")

    @unittest.skipUnless(pefile, "python3-pefile needed")
    def test_defaults_come_from_the_script_and_the_name(self):
        plain = self.build("plain", "tools.exe", ["-m1", "-sfx=" + e2e.STUB, "-z", self.script, "-ep1"])
        pe = pefile.PE(plain)
        self.assertTrue(pe.verify_checksum())
        self.assertEqual(version_texts(pe), {"ProductName": "Zebra Tools", "FileDescription": "Zebra Tools installer",
                                             "OriginalFilename": "tools.exe"})
        self.assertEqual(manifest_settings(pe)["level"], "requireAdministrator")
        with open(e2e.STUB, "rb") as f:
            stub = pefile.PE(data=f.read())
        # The stub alone asks for no more than its user's rights.
        self.assertEqual(manifest_settings(stub)["level"], "asInvoker")
        self.assertEqual(manifest_settings(stub)["supportedOS"], SUPPORTED_OS)
        # The stub's own icon and picture stay.
        self.assertEqual(resources(pe, 2), resources(stub, 2))
        self.assertEqual(resources(pe, 3), resources(stub, 3))

    @unittest.skipUnless(pefile, "python3-pefile needed")
    def test_stub_layout_is_one_windows_loads(self):
        # The stub is linked with a script of its own (cmake/stub.ld); Windows refuses an
        # image whose sections leave gaps, which Wine forgives.
        for path in (e2e.STUB, self.installer):
            pe = pefile.PE(path)
            opt = pe.OPTIONAL_HEADER
            align = lambda n, a: (n + a - 1) // a * a  # noqa: E731
            address, offset = align(opt.SizeOfHeaders, opt.SectionAlignment), opt.SizeOfHeaders
            for s in pe.sections:
                self.assertEqual(s.VirtualAddress, address, s.Name)
                if s.SizeOfRawData:
                    self.assertEqual(s.PointerToRawData, offset, s.Name)
                    offset += s.SizeOfRawData
                address += align(max(s.Misc_VirtualSize, s.SizeOfRawData), opt.SectionAlignment)
            self.assertEqual(opt.SizeOfImage, address)
            # A thread-local template and callback list, where there are any (the stub's own
            # entry makes none), lie in written sections.
            if not hasattr(pe, "DIRECTORY_ENTRY_TLS"):
                continue
            tls = pe.DIRECTORY_ENTRY_TLS.struct
            for va in (tls.StartAddressOfRawData, tls.AddressOfIndex, tls.AddressOfCallBacks):
                section = pe.get_section_by_rva(va - opt.ImageBase)
                self.assertTrue(section.Characteristics & 0x80000000, hex(va))  # writable

    @unittest.skipUnless(pefile, "python3-pefile needed")
    def test_first_volume_carries_its_own_checksum(self):
        size = os.path.getsize(e2e.STUB) + 4096  # the stub's copy and a part of the stored files
        first = self.build("volumes", "vol.exe", ["-m0", "-sfx=" + e2e.STUB, "-z", self.script, "-v%d" % size, "-ep1"])
        folder = os.path.dirname(first)
        self.assertTrue(os.path.exists(os.path.join(folder, "vol.part2.kez")))
        self.assertTrue(pefile.PE(os.path.join(folder, "vol.part1.exe")).verify_checksum())

    def test_same_bytes_from_kez_exe(self):
        if not os.path.exists(KEZ_EXE):
            self.skipTest("kez.exe needed")
        out = os.path.join(self.work, "windows", "zebra-setup.exe")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        args = [a.split("=", 1)[0] + "=" + e2e.windows_path(a.split("=", 1)[1]) if a.startswith(("-sfx=", "-icon=", "-picture="))
                else a for a in self.options]
        args = [e2e.windows_path(a) if a == self.script else a for a in args]
        os.environ["SOURCE_DATE_EPOCH"] = str(EPOCH)
        try:
            code, stdout, stderr = e2e.wine(KEZ_EXE, "a", *args, e2e.windows_path(out),
                                            e2e.windows_path(self.tree) + "\\", timeout=120)
        finally:
            del os.environ["SOURCE_DATE_EPOCH"]
        self.assertEqual(code, 0, stdout + stderr)
        with open(out, "rb") as a, open(self.installer, "rb") as b:
            self.assertTrue(a.read() == b.read(), "kez.exe wrote other bytes")

    @unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode and openssl needed")
    def test_signature_applied_afterwards_verifies(self):
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "30", "-subj", "/CN=Zebra test publisher"], check=True, capture_output=True)
        signed = os.path.join(self.work, "signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Zebra Tools", "-in",
                        self.installer, "-out", signed], check=True, capture_output=True)
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed], capture_output=True,
                                text=True)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertIn("Signature verification: ok", verify.stdout)
        if pefile:
            self.assertTrue(pefile.PE(signed).verify_checksum())
        self.assertIn("Signed: yes", e2e.kez("l", signed).stdout)

    def test_windows_reads_the_version_and_it_installs(self):
        code, out, err = e2e.wine(VERSIONINFO, e2e.windows_path(self.installer), timeout=60)
        self.assertEqual(code, 0, out + err)
        lines = set(out.replace("\r", "").splitlines())
        for name, value in dict(TEXTS, ProductName="Zebra Tools", OriginalFilename="zebra-setup.exe").items():
            self.assertIn("%s=%s" % (name, value), lines)
        self.assertIn("fixed 2.5.1.0 2.5.1.0", lines)
        dest = e2e.fresh_dir()
        code, out, err = e2e.wine(self.installer, "/s", cwd=dest, timeout=120)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(e2e.tree_files(dest)[0], e2e.tree_files(self.tree)[0])

    @unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
    def test_start_dialog_draws_the_packagers_picture_to_its_frame(self):
        # At 100 % and at 150 %: the frame grows with the display's DPI and the
        # picture (122 x 372 pixels, larger than the frame at 100 %) fills it, the
        # orange end at its top, the blue end at its bottom, nothing beyond it.
        os.makedirs(e2e.ARTIFACTS, exist_ok=True)
        frames = {}
        for dpi in (96, 144):
            with self.subTest(dpi=dpi):
                shot = os.path.join(e2e.ARTIFACTS, "start-dialog-picture-%d.bmp" % dpi)
                if dpi != 96:
                    e2e.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                             "/d", str(dpi), "/f", timeout=60)
                try:
                    run = e2e.drive(self.installer, [], ["wait-dialog STARTDLG", "caption", "winrect", "ctlrect 105",
                                                         "screenshot " + e2e.windows_path(shot), "click 2",
                                                         "wait-exit"], cwd=e2e.fresh_dir())
                finally:
                    if dpi != 96:
                        e2e.wine("reg", "delete", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/f",
                                 timeout=60)
                self.assertEqual(run.code, 255, run.output)
                self.assertIn("caption: Zebra Tools", run.lines)
                window = [int(v) for v in next(l for l in run.lines if l.startswith("winrect:")).split()[1:]]
                frame = [int(v) for v in next(l for l in run.lines if l.startswith("ctlrect 105:")).split()[2:]]
                frames[dpi] = frame
                with open(shot, "rb") as f:
                    data = f.read()
                width, height = struct.unpack_from("<ii", data, 18)
                offset = struct.unpack_from("<I", data, 10)[0]
                stride = (width * 3 + 3) & ~3

                def pixel(x, y):  # (red, green, blue) at a screen position
                    at = offset + (height - 1 - (y - window[1])) * stride + 3 * (x - window[0])
                    return data[at + 2], data[at + 1], data[at]
                left, top, right, bottom = frame
                red, _, blue = pixel(left + 4, top + 3)
                self.assertGreater(red, blue + 100, "orange at the frame's top")
                red, _, blue = pixel(left + 4, bottom - 3)
                self.assertGreater(blue, red + 100, "blue at the frame's bottom")
                red, green, blue = pixel(left + 4, bottom + 3)
                self.assertLess(abs(blue - red), 40, "dialog background below the frame")
        (l1, t1, r1, b1), (l2, t2, r2, b2) = frames[96], frames[144]
        self.assertAlmostEqual((r2 - l2) / (r1 - l1), 1.5, delta=0.1)
        self.assertAlmostEqual((b2 - t2) / (b1 - t1), 1.5, delta=0.1)

    def test_bad_input_names_the_file_and_writes_nothing(self):
        cases = [
            (["-icon=" + self.picture], 7, "not an icon file"),
            (["-picture=" + self.icon], 7, "not a BMP picture"),
            (["-icon=" + os.path.join(self.work, "missing.ico")], 6, "missing.ico"),
            (["-info:Version=1"], 7, "-info takes :NAME=VALUE"),
            (["-info:FileVersion=v2"], 7, "a version such as 1.2.3.4"),
            (["-elevation=root"], 7, "-elevation takes user, highest or admin"),
        ]
        for extra, code, message in cases:
            with self.subTest(extra=extra):
                out = os.path.join(self.work, "bad", "setup.exe")
                proc = e2e.kez("a", "-sfx=" + e2e.STUB, *extra, out, self.tree, check=False)
                self.assertEqual(proc.returncode, code, proc.stdout + proc.stderr)
                self.assertIn(message, proc.stderr)
                self.assertFalse(os.path.exists(out))
        proc = e2e.kez("a", "-icon=" + self.icon, os.path.join(self.work, "bad", "a.kez"), self.tree, check=False)
        self.assertEqual(proc.returncode, 7)
        self.assertIn("go with -sfx", proc.stderr)

    def test_user_level_warns_about_program_files(self):
        cases = [("Path=Zebra\\Tools", True), ("Path=%ProgramFiles%\\Zebra", True),
                 ("Path=C:\\Program Files\\Zebra", True), ("Path=.\\zebra", False), ("Path=C:\\Zebra", False)]
        for path, warned in cases:
            with self.subTest(path=path):
                script = os.path.join(self.work, "path.txt")
                with open(script, "w") as f:
                    f.write("Title=Zebra\n" + path + "\n")
                out = os.path.join(self.work, "user", "setup.exe")
                proc = e2e.kez("a", "-sfx=" + e2e.STUB, "-z", script, "-elevation=user", out, self.tree, check=False)
                self.assertEqual(proc.returncode, 1 if warned else 0, proc.stderr)
                self.assertEqual("VirtualStore" in proc.stderr, warned, proc.stderr)
                if warned:  # the level the packager chose is written all the same
                    self.assertTrue(os.path.exists(out))


if __name__ == "__main__":
    e2e.main()
