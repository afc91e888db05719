#!/usr/bin/env python3
"""Times vantor against the plain tool that moves the same bytes, on inputs it
makes itself, and prints the ratios and vantor's peak memory:

  scan        1 GiB of random filler holding a 4 KiB sequence every 8 MiB,
              against cat FILE > /dev/null
  copy        256 MiB holding one sequence without an end of track (so nearly
              every byte is copied), against cp FILE OUT
  many small  2,000 small sequence files converted in one run, against one cp
              of all of them into a folder

Run it through the build:  cmake --preset default && cmake --build --preset default --target bench
or directly:               python3 bench/bench.py --program build/default/vantor
Each command runs in turn with its reference (A B A B ...) after one warm-up
each, from the page cache, into an emptied output folder; the figures are
medians. The inputs are removed afterwards.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import seqdata as sd  # noqa: E402

MiB = 1024 * 1024
NOTES = b"\x00\x90\x3c\x64" b"\x60\x80\x3c\x00"


def clean_filler(size):
    """Random bytes holding neither a signature nor an end of track; its last
    bytes are plain, so no pattern spans two pieces written one after another."""
    data = os.urandom(size)
    data = data.replace(sd.SIGNATURE, b"pXES").replace(sd.END_OF_TRACK, b"\x00\xfe\x2f\x00")
    return data[:-3] + b"   "


def sequence_of(size):
    """A sequence of exactly size bytes: notes, a tempo change, an end of track."""
    head = sd.header()
    body = sd.tempo_event(400000) + NOTES * (size // len(NOTES) + 1)
    return head + body[:size - len(head) - len(sd.END_OF_TRACK)] + sd.END_OF_TRACK


def make_scan(path):
    piece, seq = 8 * MiB, sequence_of(4096)
    with open(path, "wb") as f:
        for _ in range(128):
            f.write(clean_filler(piece - len(seq)))
            f.write(seq)
    return 128


def make_copy(path):
    with open(path, "wb") as f:
        f.write(sd.header())
        for _ in range(32):
            f.write(clean_filler(8 * MiB))
    return 1


def make_small(folder):
    rng = random.Random(6)
    os.makedirs(folder)
    names = []
    for i in range(2000):
        name = os.path.join(folder, f"s{i:04d}.seq")
        with open(name, "wb") as f:
            f.write(sequence_of(rng.randrange(512, 4096)))
        names.append(name)
    return names


def run(cmd, cwd):
    """Wall seconds and peak resident KiB of one run of cmd. The peak comes
    from /usr/bin/time, a small parent: a child of this Python process would
    be charged the interpreter's own size."""
    report = os.path.join(cwd, "peak.txt")
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, cwd=cwd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{cmd[0]} failed with status {done.returncode}")
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def empty(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the last run's writes must not be flushed during the next


def compare(work, vantor_cmd, reference_cmd, out, runs, expected_outputs):
    """Runs vantor and the reference in turn, into an emptied output folder
    each time; the first pair warms the page cache and is not counted.
    Returns the median times, the median of the pairs' ratios (which a drift
    in the machine's speed moves less) and vantor's largest peak."""
    times, ref_times, ratios, peaks = [], [], [], []
    for i in range(runs + 1):
        empty(out)
        seconds, peak = run(vantor_cmd, work)
        written = len(os.listdir(out))
        if written != expected_outputs:
            sys.exit(f"vantor wrote {written} files, expected {expected_outputs}")
        empty(out)
        ref_seconds, _ = run(reference_cmd, work)
        if i > 0:
            times.append(seconds)
            ref_times.append(ref_seconds)
            ratios.append(seconds / ref_seconds)
            peaks.append(peak)
    shutil.rmtree(out, ignore_errors=True)
    return statistics.median(times), statistics.median(ref_times), statistics.median(ratios), max(peaks)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the vantor executable")
    parser.add_argument("--work", help="folder in which to make the inputs (default: the system's temporary folder)")
    parser.add_argument("--runs", type=int, default=9, help="timed runs of each command")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("the benchmark needs /usr/bin/time for peak memory: apt-get install time")
    if args.work:
        os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vantor-bench-", dir=args.work)
    out = os.path.join(work, "out")

    rows = []
    try:
        print(f"making inputs in {work} ...", flush=True)
        scan_outputs = make_scan(os.path.join(work, "scan.bin"))
        copy_outputs = make_copy(os.path.join(work, "copy.bin"))
        small = make_small(os.path.join(work, "small"))
        cases = [
            ("scan 1 GiB", [program, "scan.bin", "out/"], ["cat", "scan.bin"],
             "cat FILE > /dev/null", 2.0, scan_outputs),
            ("copy 256 MiB", [program, "copy.bin", "out/"], ["cp", "copy.bin", "out/copy.out"],
             "cp FILE OUT", 2.0, copy_outputs),
            ("many small (2,000)", [program] + [os.path.relpath(n, work) for n in small] + ["out/"],
             ["cp"] + [os.path.relpath(n, work) for n in small] + ["out/"],
             "cp FILES... DIR", 1.5, len(small)),
        ]
        for name, vantor_cmd, ref_cmd, ref_name, target, outputs in cases:
            print(f"timing {name} ...", flush=True)
            mine, theirs, ratio, peak = compare(work, vantor_cmd, ref_cmd, out, args.runs, outputs)
            rows.append((name, mine, ref_name, theirs, ratio, target, peak))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"\n{len(os.sched_getaffinity(0))} cores; medians of {args.runs} runs; ratio: the median of the runs' ratios\n")
    print(f"{'case':<20} {'vantor':>9}  {'reference':<22} {'time':>9}  {'ratio':>6}  {'target':>7}  {'vantor peak (< 16 MiB)'}")
    met = True
    for name, mine, ref_name, theirs, ratio, target, peak in rows:
        ok = ratio <= target and peak < 16 * 1024
        met &= ok
        print(f"{name:<20} {mine:8.3f}s  {ref_name:<22} {theirs:8.3f}s  {ratio:6.2f}  {'<= ' + str(target):>7}"
              f"  {peak / 1024:8.1f} MiB{'' if ok else '  MISSED'}")
    print("\nall targets met" if met else "\nsome targets missed")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
