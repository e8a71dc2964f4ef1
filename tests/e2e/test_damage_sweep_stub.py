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


@unittest.skipUnless(os.path.exists(e2e.UIDRIVER), "uidriver needed")
@e2e.need_win32
class StubDamageSweep(unittest.TestCase):
    def test_sweep(self):
        work = e2e.fresh_dir()
        installers = damage.make_installers(work)
        # The encrypted installer would ask for its password: a silent run cannot answer.
        installers.pop("encrypted")
        codes = {}
        for number, kind, what, data in damage.cases(installers, COUNT, SEED):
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
                codes[code] = codes.get(code, 0) + 1
        print("\nstub damage sweep: %d cases, exit codes %s" % (COUNT, dict(sorted(codes.items()))))


if __name__ == "__main__":
    e2e.main()
