"""An installer signed afterwards (Authenticode, a self-made certificate) still
lists, tests and installs, and kez l says that it is signed."""
import os
import shutil
import subprocess
import sys
import unittest
import uuid

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

FILES = {"readme.txt": b"Signed installer\r\n", "data/table.bin": bytes((i * 37) & 0xFF for i in range(30000))}


@unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode and openssl needed")
@e2e.need_win32
class SignedInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work = e2e.fresh_dir()
        tree = os.path.join(work, "tree")
        e2e.write_tree(tree, FILES)
        plain = os.path.join(work, "setup.exe")
        e2e.kez("a", "-m3", "-s", "-sfx=" + e2e.STUB, "-ep1", plain, tree + "/")
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "30", "-subj", "/CN=Mosk SFX test publisher"], check=True, capture_output=True)
        cls.signed = os.path.join(work, "signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Setup", "-in", plain,
                        "-out", cls.signed], check=True, capture_output=True)
        cls.plain = plain
        cls.key, cls.cert = key, cert

    def test_list_says_signed(self):
        self.assertIn("Signed: yes, a signature of", e2e.kez("l", self.signed).stdout)
        self.assertIn("Signed: no", e2e.kez("l", self.plain).stdout)

    def test_test_and_extract(self):
        self.assertIn("All OK", e2e.kez("t", self.signed).stdout)
        dest = e2e.fresh_dir()
        e2e.kez("x", self.signed, cwd=dest)
        self.assertEqual(e2e.tree_files(dest)[0], {os.path.normpath(k): v for k, v in FILES.items()})

    def test_stub_installs_silently(self):
        dest = e2e.fresh_dir()
        code, out, err = e2e.wine(self.signed, "/s", cwd=dest, timeout=120)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(e2e.tree_files(dest)[0], {os.path.normpath(k): v for k, v in FILES.items()})

    # The uninstaller is the installer up to its archive: the signature after the
    # archive is not in it, and its header no longer points to one.
    def test_uninstaller_leaves_the_signature_out(self):
        pefile = e2e.load_pefile()
        if pefile is None:
            self.skipTest("python3-pefile needed")
        work = e2e.fresh_dir()
        script = os.path.join(work, "script.txt")
        with open(script, "w") as f:
            f.write(f"Uninstall=Kez signed {uuid.uuid4().hex[:8]}\n")
        plain, signed = os.path.join(work, "u.exe"), os.path.join(work, "u-signed.exe")
        e2e.kez("a", "-sfx=" + e2e.STUB, "-z", script, "-ep1", plain, os.path.join(os.path.dirname(self.plain), "tree") + "/")
        subprocess.run(["osslsigncode", "sign", "-certs", self.cert, "-key", self.key, "-in", plain, "-out", signed],
                       check=True, capture_output=True)
        dest = os.path.join(work, "dest")
        code, out, err = e2e.wine(signed, "/s", "/D=" + e2e.windows_path(dest), timeout=120)
        self.assertEqual(code, 0, out + err)
        security = lambda path: pefile.PE(path, fast_load=True).OPTIONAL_HEADER.DATA_DIRECTORY[4]
        self.assertNotEqual(security(signed).Size, 0)
        entry = security(os.path.join(dest, "uninstall.exe"))
        self.assertEqual((entry.VirtualAddress, entry.Size), (0, 0))
        code, out, err = e2e.wine(os.path.join(dest, "uninstall.exe"), "/uninstall", "/s", timeout=120)
        self.assertEqual(code, 0, out + err)


if __name__ == "__main__":
    e2e.main()
