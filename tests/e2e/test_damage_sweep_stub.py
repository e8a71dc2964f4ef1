"""Damaged installers run by the stub itself under Wine with /s (the UI driver
answers what the stub shows after errors): a few dozen cases
from a fixed seed, the same checks as the kez x sweep (no crash, no hang, an exit
code of the table, nothing outside the destination, no file with wrong content).
Only the archive is damaged: the program in front of it is the system's to load."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import damage  # noqa: E402
import e2e_common as e2e  # noqa: E402

SEED = 1617
COUNT = 24
STRUCTURAL_SEED = 2627
STRUCTURAL_COUNT = 10


@unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
@e2e.need_win32
class StubDamageSweep(unittest.TestCase):
    def run_cases(self, count, seed, change=None):
        work = e2e.fresh_dir()
        installers = damage.make_installers(work)
        # The encrypted installer would ask for its password: a silent run cannot answer.
        installers.pop("encrypted")
        codes = {}
        for number, kind, what, data in damage.cases(installers, count, seed, change):
            label = "case %d (%s, %s)" % (number, kind, what)
            with self.subTest(case=label):
                root = e2e.fresh_dir("kez-dmg-stub-")
                dest = os.path.join(root, "in", "dest")
                os.makedirs(dest)
                outside = os.path.join(root, "outside")
                os.makedirs(outside)
                path = os.path.join(outside, "..", "case.exe")
                with open(path, "wb") as f:
                    f.write(data)
                run = e2e.drive(path, ["/s"], ["finish"], cwd=dest, timeout=90, driver_timeout=40)
                self.assertNotIn("uidriver: FAILED", run.output, label + ": the stub hung")
                code = run.code
                self.assertEqual(sorted(os.listdir(root)), ["case.exe", "in", "outside"], label)
                damage.check_result(self, code, dest, outside, label)
                if change is not None:
                    shown = damage.listed_files(e2e.kez("l", path, check=False).stdout)
                    installed, _ = e2e.tree_files(dest)
                    self.assertEqual(set(installed) - shown, set(), label + ": installed but not listed")
                codes[code] = codes.get(code, 0) + 1
        return codes

    def test_sweep(self):
        codes = self.run_cases(COUNT, SEED)
        print("\nstub damage sweep: %d cases, exit codes %s" % (COUNT, dict(sorted(codes.items()))))

    def test_structural(self):
        # Sound-looking headers with a changed type or size (see damage.structural).
        codes = self.run_cases(STRUCTURAL_COUNT, STRUCTURAL_SEED, damage.structural)
        print("\nstub structural sweep: %d cases, exit codes %s" % (STRUCTURAL_COUNT, dict(sorted(codes.items()))))

if __name__ == "__main__":
    e2e.main()
