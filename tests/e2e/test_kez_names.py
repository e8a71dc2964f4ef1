"""Names on Linux: narrow names stored in the OEM code page are shown and
extracted as UTF-8; names that are not UTF-8 are left out with a message, never
cut; entries that the installer does not extract are listed and marked."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402
from kez_archive_bytes import archive, stored_entry  # noqa: E402


class OemNames(unittest.TestCase):
    def test_narrow_names_through_the_code_page(self):
        # 0x82 is e-acute in both code pages; 0x9B is a cent sign in 437, o-slash in 850.
        data = archive(stored_entry(b"caf\x82.txt", b"one"), stored_entry(b"dir\\\x9b.txt", b"two"))
        cases = [
            ([], {"caf\u00e9.txt": b"one", "dir/\u00a2.txt": b"two"}),
            (["-oem850"], {"caf\u00e9.txt": b"one", "dir/\u00f8.txt": b"two"}),
        ]
        for switches, expected in cases:
            with self.subTest(switches=switches):
                work = e2e.fresh_dir()
                path = os.path.join(work, "oem.kez")
                with open(path, "wb") as f:
                    f.write(data)
                listing = e2e.kez("l", *switches, path).stdout
                for name in expected:
                    self.assertIn(name, listing)
                dest = os.path.join(work, "out")
                os.makedirs(dest)
                e2e.kez("x", *switches, path, cwd=dest)
                files, _ = e2e.tree_files(dest)
                self.assertEqual(files, expected)

    def test_unknown_code_page_is_refused(self):
        proc = e2e.kez("l", "-oem99999", "any.kez", check=False)
        self.assertEqual(proc.returncode, 7)
        self.assertIn("-oem takes a code page", proc.stderr)


class NamesThatAreNotUtf8(unittest.TestCase):
    def test_left_out_with_a_message_never_cut(self):
        work = e2e.fresh_dir()
        tree = os.path.join(work, "tree").encode()
        os.makedirs(os.path.join(tree, b"d\xff"))
        for name, content in ((b"caf\xe9.txt", b"latin"), (b"ok.txt", b"fine"), (b"d\xff/in.txt", b"inside")):
            with open(os.path.join(tree, name), "wb") as f:
                f.write(content)
        path = os.path.join(work, "names.kez")
        proc = e2e.kez("a", "-ep1", path, os.path.join(work, "tree") + "/", check=False)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("caf<E9>.txt: the name is not valid UTF-8: not added", proc.stderr)
        self.assertIn("d<FF>: the name is not valid UTF-8: not added", proc.stderr)
        dest = os.path.join(work, "out")
        os.makedirs(dest)
        e2e.kez("x", path, cwd=dest)
        files, dirs = e2e.tree_files(dest)
        self.assertEqual(files, {"ok.txt": b"fine"})
        self.assertEqual(dirs, set())


class EntriesNotExtracted(unittest.TestCase):
    def test_volume_labels_and_older_versions_are_listed_and_marked(self):
        work = e2e.fresh_dir()
        path = os.path.join(work, "marks.kez")
        with open(path, "wb") as f:
            f.write(archive(stored_entry(b"DISK1", b"", attributes=0x08),
                            stored_entry(b"old.txt", b"before", flags=0x0800),
                            stored_entry(b"new.txt", b"after")))
        listing = e2e.kez("l", path).stdout
        new_line = [line for line in listing.splitlines() if "new.txt" in line][0]
        self.assertIn("DISK1  (volume label, not extracted)", listing)
        self.assertIn("old.txt  (older version, not extracted)", listing)
        self.assertNotIn("not extracted", new_line)
        self.assertIn("1 file, 0 folders", listing)
        dest = os.path.join(work, "out")
        os.makedirs(dest)
        e2e.kez("x", path, cwd=dest)
        self.assertEqual(e2e.tree_files(dest)[0], {"new.txt": b"after"})


if __name__ == "__main__":
    e2e.main()
