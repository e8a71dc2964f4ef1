"""kez x and symbolic links already in the destination: a link at an entry's name
is replaced as a name (or kept, as any existing file), never written through; a
linked folder inside the destination is not followed, neither on an entry's path
nor as a folder entry itself. Nothing outside the destination changes."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import e2e_common as e2e  # noqa: E402

FILES = {"a.txt": b"new a\n", "x.exe": b"new x\n", "sub/f.txt": b"new f\n"}

# name: (links made in the destination {name: target under outside/}, switches,
#        exit code, files left in the destination, text expected in the errors)
CASES = {
    "dangling link at a file's name, -o+": (
        {"x.exe": "x.exe"}, ["-o+"], 0, {"a.txt": b"new a\n", "x.exe": b"new x\n", "sub/f.txt": b"new f\n"}, ""),
    "dangling link at a file's name, kept": (
        {"x.exe": "x.exe"}, ["-o-"], 0, {"a.txt": b"new a\n", "sub/f.txt": b"new f\n"}, ""),
    "link to a file outside, -o+": (
        {"a.txt": "victim.txt"}, ["-o+"], 0, {"a.txt": b"new a\n", "x.exe": b"new x\n", "sub/f.txt": b"new f\n"}, ""),
    "link to a folder outside at a folder's name": (
        {"sub": "dir"}, ["-o+"], 9, {"a.txt": b"new a\n", "x.exe": b"new x\n"},
        "Cannot create folder %s/sub: a symbolic link is in the way (not followed)"),
}


class LinksInDestination(unittest.TestCase):
    def test_links_are_never_followed(self):
        work = e2e.fresh_dir("kez-links-")
        e2e.write_tree(os.path.join(work, "tree"), FILES)
        archive = os.path.join(work, "a.kez")
        e2e.kez("a", "-ep1", archive, os.path.join(work, "tree") + "/")
        for number, (label, (links, switches, code, left, error)) in enumerate(CASES.items()):
            with self.subTest(label):
                root = os.path.join(work, "case%d" % number)
                outside = os.path.join(root, "outside")
                dest = os.path.join(root, "dest")
                os.makedirs(os.path.join(outside, "dir"))
                os.makedirs(dest)
                with open(os.path.join(outside, "victim.txt"), "wb") as f:
                    f.write(b"victim\n")
                for name, target in links.items():
                    os.symlink(os.path.join(outside, target), os.path.join(dest, name))
                run = e2e.kez("x", *switches, archive, dest + "/", check=False)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                if error:
                    self.assertIn(error % dest, run.stderr)
                # Outside: as it was.
                files, dirs = e2e.tree_files(outside)
                self.assertEqual(files, {"victim.txt": b"victim\n"})
                self.assertEqual(dirs, {"dir"})
                # Inside: regular files where entries were written, links left as links.
                written = {}
                for base, _, names in os.walk(dest):
                    for name in names:
                        path = os.path.join(base, name)
                        if not os.path.islink(path):
                            with open(path, "rb") as f:
                                written[os.path.relpath(path, dest)] = f.read()
                self.assertEqual(written, left)
                for name in links:
                    if name not in left:
                        self.assertTrue(os.path.islink(os.path.join(dest, name)), name)


if __name__ == "__main__":
    e2e.main()
