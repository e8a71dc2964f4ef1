#!/usr/bin/env python3
"""Silent installs of two installers under Wine, alternating (A B, B A, ...), each into
a fresh folder: wall time, the installer's CPU (user + system of the processes Wine
runs for it) and the CPU of the Wine server, which is kept running between runs so
that its start is in no figure. Prints each round and the medians, and the ratios
B/A taken round by round (pairing keeps them meaningful on a machine whose load
changes). Needs a display (xvfb-run) and the project's Wine prefix:

    source scripts/wine-env.sh
    xvfb-run -s "-screen 0 1024x768x24" bench/silent_install_pair.py OLD.exe NEW.exe [ROUNDS]
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    a, b = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    server = subprocess.Popen(["wineserver", "-f", "-p"])
    time.sleep(1)
    tick = os.sysconf("SC_CLK_TCK")
    work = tempfile.mkdtemp(prefix="silent-pair-")

    def server_cpu():
        with open("/proc/%d/stat" % server.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / tick

    def install(exe):
        dest = os.path.join(work, "dest")
        shutil.rmtree(dest, ignore_errors=True)
        os.makedirs(dest)
        r0, s0, t0 = resource.getrusage(resource.RUSAGE_CHILDREN), server_cpu(), time.monotonic()
        code = subprocess.call(["wine", exe, "/s"], cwd=dest, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        wall, r1 = time.monotonic() - t0, resource.getrusage(resource.RUSAGE_CHILDREN)
        if code != 0:
            sys.exit("%s /s exited with %d" % (exe, code))
        files = sum(len(names) for _, _, names in os.walk(dest))
        cpu = r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime
        return wall, cpu, server_cpu() - s0, files

    try:
        install(a), install(b)  # warm-up: Wine's own files into the page cache
        runs = {a: [], b: []}
        for i in range(rounds):
            for exe in (a, b) if i % 2 == 0 else (b, a):
                runs[exe].append(install(exe))
            ra, rb = runs[a][-1], runs[b][-1]
            if ra[3] != rb[3]:
                sys.exit("the installers put different numbers of files: %d, %d" % (ra[3], rb[3]))
            print("round %d: A %.2f s wall, %.2f + %.2f s CPU; B %.2f s wall, %.2f + %.2f s CPU" % (
                i + 1, ra[0], ra[1], ra[2], rb[0], rb[1], rb[2]), flush=True)
        for name, exe in (("A", a), ("B", b)):
            wall, cpu, srv, _ = zip(*runs[exe])
            print("%s %s: median wall %.2f s, installer CPU %.2f s, Wine server CPU %.2f s, both %.2f s" % (
                name, exe, statistics.median(wall), statistics.median(cpu), statistics.median(srv),
                statistics.median(c + s for c, s in zip(cpu, srv))))
        cpu = [(y[1] + y[2]) / (x[1] + x[2]) for x, y in zip(runs[a], runs[b])]
        wall = [y[0] / x[0] for x, y in zip(runs[a], runs[b])]
        print("B/A round by round: CPU (both) median %.2f (%s); wall median %.2f (%s)" % (
            statistics.median(cpu), " ".join("%.2f" % r for r in cpu), statistics.median(wall),
            " ".join("%.2f" % r for r in wall)))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
