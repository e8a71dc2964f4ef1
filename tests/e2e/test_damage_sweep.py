"""Damaged installers through kez x: a few hundred cases from a fixed seed (stored,
LZ with filters, PPM, solid and encrypted installers; flipped bytes, zeroed runs,
cut ends, stretches cut out or doubled). No crash, no hang, an exit code of the
table, nothing outside the destination, no file left with wrong content."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import damage  # noqa: E402
import e2e_common as e2e  # noqa: E402

SEED = 1616
COUNT = 300
STRUCTURAL_SEED = 2626
STRUCTURAL_COUNT = 200


def extract(test, path, label):
    root = e2e.fresh_dir("kez-dmg-")
    dest = os.path.join(root, "in", "dest")
    os.makedirs(dest)
    outside = os.path.join(root, "outside")
    os.makedirs(outside)
    env = dict(os.environ, KEZ_PASSWORD=damage.PASSWORD)
    try:
        proc = subprocess.run([e2e.KEZ, "x", "-o+", path, dest + "/"], cwd=outside, env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        test.fail(label + ": kez x hung")
    test.assertGreaterEqual(proc.returncode, 0, label + ": killed by signal %d" % -proc.returncode)
    test.assertEqual(sorted(os.listdir(root)), ["in", "outside"], label)
    test.assertEqual(os.listdir(os.path.join(root, "in")), ["dest"], label)
    damage.check_result(test, proc.returncode, dest, outside, label)
    return proc.returncode, dest


class DamageSweep(unittest.TestCase):
    def test_sweep(self):
        work = e2e.fresh_dir()
        installers = damage.make_installers(work)
        for kind, (data, _) in installers.items():
            with self.subTest(undamaged=kind):
                path = os.path.join(work, "whole-" + kind + ".exe")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(extract(self, path, kind)[0], 0)
        codes = {}
        for number, kind, what, data in damage.cases(installers, COUNT, SEED):
            label = "case %d (%s, %s)" % (number, kind, what)
            with self.subTest(case=label):
                path = os.path.join(work, "case.exe")
                with open(path, "wb") as f:
                    f.write(data)
                code, _ = extract(self, path, label)
                codes[code] = codes.get(code, 0) + 1
        print("\ndamage sweep: %d cases, exit codes %s" % (COUNT, dict(sorted(codes.items()))))

    def test_structural(self):
        # Headers that look sound (checksum made right) with a changed type or
        # size: besides the checks of every case, nothing is installed that
        # kez l does not show.
        work = e2e.fresh_dir()
        installers = damage.make_installers(work)
        codes = {}
        for number, kind, what, data in damage.cases(installers, STRUCTURAL_COUNT, STRUCTURAL_SEED,
                                                     damage.structural):
            label = "case %d (%s, %s)" % (number, kind, what)
            with self.subTest(case=label):
                path = os.path.join(work, "case.exe")
                with open(path, "wb") as f:
                    f.write(data)
                shown = damage.listed_files(e2e.kez("l", path, check=False).stdout)
                code, dest = extract(self, path, label)
                installed, _ = e2e.tree_files(dest)
                self.assertEqual(set(installed) - shown, set(), label + ": installed but not listed")
                codes[code] = codes.get(code, 0) + 1
        print("\nstructural sweep: %d cases, exit codes %s" % (STRUCTURAL_COUNT, dict(sorted(codes.items()))))


if __name__ == "__main__":
    e2e.main()
