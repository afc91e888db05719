#!/usr/bin/env python3
"""Times vantor against the plain tool that moves the same bytes, on inputs it
makes itself, and prints the ratios and vantor's peak memory:

  scan-random   1 GiB of random bytes,
  scan-text     of the system's text files,
  scan-binary   of a tar of its shared libraries,
  scan-zeros    of zero bytes; each with a 4 KiB sequence every 8 MiB,
                against cat FILE > /dev/null and against the limit of one
                thread (scan_limit FILE: the same reads and the search for
                the pair that begins a signature, nothing else)
  scan-raw      a 1 GiB raw disc image (mode 2 form 1 sectors) whose data is
                random bytes with the same sequences, against the same two
  gzip          a 256 MiB raw disc image of the system's text with the same
                sequences, gzipped, against gzip -dc FILE > /dev/null
  zip           the same image as a deflate member of a zip, against
                unzip -p FILE > /dev/null
  copy          256 MiB holding one sequence without an end of track (so nearly
                every byte is copied), against cp FILE OUT, and beside it
                the floor of a copy that reads what it writes (copy_floor
                FILE OUT: the same reads and writes as vantor's, at the
                output's distance from its input, nothing searched), whose
                own ratio to cp is shown
  ecm           a 256 MiB raw disc image (mode 1) as an ECM image, against the
                floor of its decoding (ecm_floor FILE: the same reads, each
                sector's EDC and ECC rebuilt and the image's EDC, nothing else)
  many          2,000 small sequence files converted in one run into an
                emptied folder, against one cp of all of them into a folder
                and against the floor of replacing each whole (replace_floor
                FOLDER FILES...: the same calls as vantor's output folder,
                no conversion), whose own ratio to cp is shown beside
  many-again    the same over the outputs of an earlier run of the same
                command, which every output replaces (a user's second run)
  chd           a CHD (chdman createcd, its default codecs) of a 256 MiB
                MODE2 image of the system's text with a sequence every
                8 MiB of its data, against chdman extractcd of it into a RAM
                folder (/dev/shm), both on one core and on four (taskset);
                then vantor's LZMA decoder against liblzma's on its hunks
                (lzma_bench --chd, where the build made it)

The filler holds no signature and no end of track, so the outputs stay small
and a scan's time is the time to look at its bytes.

Run it through the build:  cmake --preset default && cmake --build --preset default --target bench
or directly:               python3 bench/bench.py --program build/default/vantor [--cases scan-text,copy] [--runs N]
Each command runs in turn with its references (A B A B ...) after one
warm-up each, from the page cache, into an emptied output folder (or, for
many-again, over the last run's outputs). One input exists at a time;
everything made is removed at the end, also on failure or Ctrl-C.
"""
import argparse
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
import inputs  # noqa: E402  (uses seqdata from tests/blackbox)

PEAK_LIMIT_KIB = 16 * 1024
CHD_PEAK_LIMIT_KIB = 64 * 1024
RAM_FOLDER = "/dev/shm"


LIMIT_REFERENCE = "the limit of one thread, `scan_limit FILE`"
LIMIT_TARGET = 1.1
FLOOR_REFERENCE = "the floor of replacing whole, `replace_floor DIR FILES...`"
FLOOR_TARGET = 1.05
COPY_FLOOR_REFERENCE = "the floor of a copy that reads, `copy_floor FILE OUT`"


class Case:
    """One comparison: what it is called, how its input is made and which
    commands run on it. A scan is also timed against the limit program on
    its input (the first of vantor's arguments), many small files against
    the floor program on the same inputs; a case that replaces runs over the
    outputs of the run before instead of into an emptied folder. A target of
    None: the reference is only shown, the second one decides."""

    def __init__(self, name, title, reference, target, prepare, limit=False, floor=False, replaces=False,
                 cores=None, peak_limit=PEAK_LIMIT_KIB, copy_floor=False):
        self.name, self.title, self.reference, self.target = name, title, reference, target
        self.prepare = prepare  # work folder -> (vantor args, reference command, outputs expected)
        self.limit, self.floor, self.replaces = limit, floor, replaces
        self.copy_floor = copy_floor  # shown beside the reference, which decides
        # {cores: target}: both commands run on that many cores (taskset) instead of any
        self.cores = cores
        self.peak_limit = peak_limit


def scan_case(kind, filler, what):
    def prepare(work):
        outputs = inputs.make_scan(os.path.join(work, "scan.bin"), filler)
        return ["scan.bin", "out/"], ["cat", "scan.bin"], outputs
    return Case(f"scan-{kind}", f"scan: 1 GiB of {what} with a 4 KiB sequence every 8 MiB",
                "`cat FILE > /dev/null`", 1.3, prepare, limit=True)


def prepare_raw(work):
    outputs = inputs.make_raw_scan(os.path.join(work, "scan.bin"), inputs.random_filler)
    return ["scan.bin", "out/"], ["cat", "scan.bin"], outputs


def prepare_gzip(work):
    outputs = inputs.make_gzip_image(os.path.join(work, "game.bin.gz"))
    return ["game.bin.gz", "out/"], ["gzip", "-dc", "game.bin.gz"], outputs


def prepare_zip(work):
    outputs = inputs.make_zip_image(os.path.join(work, "game.zip"))
    return ["game.zip", "out/"], ["unzip", "-p", "game.zip"], outputs


def prepare_copy(work):
    outputs = inputs.make_copy(os.path.join(work, "copy.bin"))
    return ["copy.bin", "out/"], ["cp", "copy.bin", "out/copy.out"], outputs


ECM_FLOOR = None  # the floor program of the ecm case, from --ecm-floor


def prepare_ecm(work):
    outputs = inputs.make_ecm(os.path.join(work, "image.ecm"), ECM_FLOOR)
    return ["image.ecm", "out/"], [ECM_FLOOR, "image.ecm"], outputs


def prepare_many(work):
    names = [os.path.relpath(n, work) for n in inputs.make_small(os.path.join(work, "small"))]
    return names + ["out/"], ["cp"] + names + ["out/"], len(names)


def codec_counts(chd):
    """Hunks per codec, as chdman info -v lists them."""
    done = subprocess.run(["chdman", "info", "-v", "-i", chd], capture_output=True, text=True, check=True)
    counts = {}
    for line in done.stdout.splitlines():
        m = re.match(r"\s*([\d,]+)\s+[\d.]+%\s+(\S.*?)\s*$", line)
        if m:
            counts[m.group(2)] = int(m.group(1).replace(",", ""))
    return counts


def prepare_chd(work):
    if not shutil.which("chdman"):
        sys.exit("the chd case needs chdman: apt-get install mame-tools")
    if not os.path.isdir(RAM_FOLDER):
        sys.exit(f"the chd case extracts into {RAM_FOLDER}, which this system lacks")
    cue, outputs = inputs.make_chd_image(work)
    subprocess.run(["chdman", "createcd", "-i", cue, "-o", "disc.chd", "-f"], cwd=work, check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(os.path.join(work, "disc.bin"))
    counts = codec_counts(os.path.join(work, "disc.chd"))
    total = sum(counts.values())
    print("  hunks by codec (chdman info -v): " + ", ".join(f"{n} {name}" for name, n in counts.items()), flush=True)
    if counts.get("CD LZMA", 0) * 2 < total:
        sys.exit("chdman chose cdlz for fewer than half of the hunks: the case would not time what it says")
    shm = tempfile.mkdtemp(prefix="vantor-bench-", dir=RAM_FOLDER)
    EXTRACTED.append(shm)
    return (["disc.chd", "out/"],
            ["chdman", "extractcd", "-i", "disc.chd", "-o", os.path.join(shm, "disc.cue"),
             "-ob", os.path.join(shm, "disc.bin"), "-f"], outputs)


EXTRACTED = []  # RAM folders to remove at the end


CASES = [
    scan_case("random", inputs.random_filler, "random bytes"),
    scan_case("text", inputs.text_filler, "the system's text (C headers, docs, manual pages, Python sources)"),
    scan_case("binary", inputs.binary_filler, "a tar of the system's shared libraries"),
    scan_case("zeros", inputs.zero_filler, "zero bytes"),
    Case("scan-raw", "scan: a 1 GiB raw disc image (mode 2 form 1) of random bytes, a 4 KiB sequence"
         " every 8 MiB of its data", "`cat FILE > /dev/null`", 1.3, prepare_raw, limit=True),
    Case("gzip", "gzip: a 256 MiB raw disc image (mode 2 form 1) of the system's text, a 4 KiB sequence every"
         " 8 MiB of its data, gzipped", "`gzip -dc FILE > /dev/null`", 1.1, prepare_gzip),
    Case("zip", "zip: the same image as a deflate member of a zip", "`unzip -p FILE > /dev/null`", 1.1, prepare_zip),
    Case("copy", "copy: 256 MiB, one sequence without an end of track", "`cp FILE OUT`", 1.2, prepare_copy,
         copy_floor=True),
    Case("ecm", "ECM: a 256 MiB raw disc image (mode 1) of random bytes as an ECM image, a 4 KiB sequence"
         " every 8 MiB of its data", "the floor of its decoding, `ecm_floor FILE`", 1.2, prepare_ecm),
    Case("many", "many small: 2,000 sequence files in one run", "`cp FILES... DIR`", None, prepare_many,
         floor=True),
    Case("many-again", "many small, again: the same run over its earlier outputs", "`cp FILES... DIR`, again",
         None, prepare_many, floor=True, replaces=True),
    Case("chd", "CHD of a 256 MiB MODE2 image of text (cdlz)", "`chdman extractcd` into /dev/shm", None,
         prepare_chd, cores={1: 1.1, 4: 0.5}, peak_limit=CHD_PEAK_LIMIT_KIB),
]


def run(cmd, cwd):
    """Wall seconds and peak resident KiB of one run of cmd, whose output
    goes to /dev/null. The peak comes from /usr/bin/time, a small parent: a
    child of this Python process would be charged the interpreter's size.
    The run has a process group of its own, so that a stopped benchmark can
    end it, command and all, before removing its files."""
    report = os.path.join(cwd, "peak.txt")
    errors = open(os.path.join(cwd, "errors.txt"), "w+")  # shown if it fails (chdman's progress goes there)
    start = time.perf_counter()
    timed = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, cwd=cwd,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                             start_new_session=True)
    try:
        status = timed.wait()
    except BaseException:
        try:
            os.killpg(timed.pid, signal.SIGKILL)
        except ProcessLookupError:  # it had ended already
            pass
        timed.wait()
        raise
    seconds = time.perf_counter() - start
    with errors:
        errors.seek(0)
        said = errors.read()
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed with status {status}:\n{said[-2000:]}")
    with open(report) as f:
        return seconds, int(f.read().split()[-1])


def empty(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the last run's writes must not be flushed during the next


def mark_outputs(folder):
    """Dates every file in folder back to 1970, so that one a run leaves
    unreplaced shows."""
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (0, 0))
    os.sync()


def check_outputs(folder, expected, replaced):
    mine = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".mid")]
    if len(mine) != expected:
        sys.exit(f"vantor wrote {len(mine)} files, expected {expected}")
    if replaced and any(os.stat(m).st_mtime == 0 for m in mine):
        sys.exit("vantor left an earlier output in place")


def compare(work, case, vantor_cmd, reference_cmds, runs, expected_outputs):
    """Runs vantor and each reference in turn, into an emptied output folder
    each time, or over the outputs of the round before when the case
    replaces; the first round warms the page cache (and makes the outputs
    to replace) and is not counted. Returns the counted rounds, each
    (vantor seconds, vantor peak KiB, [each reference's seconds])."""
    out = os.path.join(work, "out")
    prepare = mark_outputs if case.replaces else empty
    if case.replaces:
        empty(out)  # the warm-up round then makes the outputs to replace
    rounds = []
    for i in range(runs + 1):
        prepare(out)
        seconds, peak = run(vantor_cmd, work)
        check_outputs(out, expected_outputs, case.replaces and i > 0)
        reference_seconds = []
        for cmd in reference_cmds:
            prepare(out)
            reference_seconds.append(run(cmd, work)[0])
        if i > 0:
            rounds.append((seconds, peak, reference_seconds))
    return rounds


class Result:
    """vantor against one reference over the counted rounds."""

    def __init__(self, case, reference, target, rounds, k):
        self.case, self.reference, self.target = case, reference, target
        self.mine = statistics.median(r[0] for r in rounds)
        self.theirs = statistics.median(r[2][k] for r in rounds)
        # The verdict uses the median of the rounds' ratios: a drift in the
        # machine's speed moves both runs of a round alike.
        self.ratio, self.low, self.high = ratio_of(rounds, lambda r: r[0] / r[2][k])
        self.peak = max(r[1] for r in rounds)
        self.met = (target is None or self.ratio <= target) and self.peak < case.peak_limit
        # A floor's own ratio to the first reference (cp), in the same rounds.
        floors = (FLOOR_REFERENCE, COPY_FLOOR_REFERENCE)
        self.floor = ratio_of(rounds, lambda r: r[2][k] / r[2][0]) if reference in floors else None

    def target_text(self):
        if self.target is not None:
            return f"at most {self.target}x"
        return "none (shown; `cp` decides)" if self.reference == COPY_FLOOR_REFERENCE else "none (shown; the floor decides)"

    def line(self):
        floor = "" if not self.floor else ("  the floor against cp: {:.2f}x (spread {:.2f}-{:.2f}x)\n".format(*self.floor))
        return (f"  {self.reference.replace('`', '')}: {self.theirs:.3f} s   vantor: {self.mine:.3f} s\n"
                f"  ratio of medians {self.mine / self.theirs:.2f}x   median of pair ratios {self.ratio:.2f}x"
                f" (spread {self.low:.2f}-{self.high:.2f}x)\n{floor}"
                f"  vantor peak {self.peak / 1024:.1f} MiB\n"
                f"  target: {self.target_text()}, peak under {self.case.peak_limit // 1024} MiB:"
                f" {'met' if self.met else 'MISSED'}")

    def row(self):
        floor = "" if not self.floor else "; the floor itself {:.2f}x ({:.2f}-{:.2f}x) `cp`".format(*self.floor)
        return (f"| {self.case.title} | {self.reference} | {self.target_text()}"
                f" | {self.ratio:.2f}x ({self.low:.2f}-{self.high:.2f}x){floor} | {self.peak / 1024:.1f} MiB (under {self.case.peak_limit // 1024}) |")


def ratio_of(rounds, ratio):
    """The median of the rounds' ratios, and their lowest and highest."""
    ratios = [ratio(r) for r in rounds]
    return statistics.median(ratios), min(ratios), max(ratios)


def results_of(case, rounds, reference=None, target=None):
    results = [Result(case, reference or case.reference, target or case.target, rounds, 0)]
    if case.limit:
        results.append(Result(case, LIMIT_REFERENCE, LIMIT_TARGET, rounds, 1))
    if case.floor:
        results.append(Result(case, FLOOR_REFERENCE, FLOOR_TARGET, rounds, 1))
    if case.copy_floor:
        results.append(Result(case, COPY_FLOOR_REFERENCE, None, rounds, 1))
    return results


def processor():
    """The processor's model name, as /proc/cpuinfo gives it."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine() or "unknown processor"


def chosen_cases(names):
    if not names:
        return CASES
    by_name = {c.name: c for c in CASES}
    wanted = [n.strip() for n in names.split(",") if n.strip()]
    unknown = [n for n in wanted if n not in by_name]
    if unknown:
        sys.exit(f"unknown case {', '.join(unknown)}; the cases are {','.join(by_name)}")
    return [c for c in CASES if c.name in wanted]


def clear(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def remove(folder):
    """Removes folder; tries again while a command just ended still holds
    on to it."""
    for _ in range(20):
        shutil.rmtree(folder, ignore_errors=True)
        if not os.path.exists(folder):
            return
        time.sleep(0.1)
    print(f"could not remove {folder}", file=sys.stderr)


def lzma_figures(build, chd, runs):
    """vantor's LZMA decoder against liblzma's on the CHD's cdlz hunks, on one
    core, as lzma_bench prints them (not a target of this table)."""
    bench = os.path.join(build, "bench", "lzma_bench")
    if not os.access(bench, os.X_OK):
        print("  LZMA decoder alone: left out; build it with cmake --build --preset default --target lzma_bench")
        return
    on = ["taskset", "-c", str(sorted(os.sched_getaffinity(0))[0])] if shutil.which("taskset") else []
    print("  LZMA decoder alone, on one core (lzma_bench --chd):", flush=True)
    done = subprocess.run(on + [bench, "--chd", chd, str(runs)], capture_output=True, text=True)
    for line in (done.stdout + done.stderr).splitlines():
        print("    " + line, flush=True)


def stop(signum, frame):
    sys.exit(f"stopped by signal {signum}")  # unwinds through the clean-up


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the vantor executable")
    parser.add_argument("--limit", help="the limit program for the scans (default: bench/scan_limit beside"
                        " the program, as the build makes it)")
    parser.add_argument("--floor", help="the floor program for many small files (default: bench/replace_floor"
                        " beside the program, as the build makes it)")
    parser.add_argument("--copy-floor", help="the floor program of the copy case (default: bench/copy_floor beside"
                        " the program, as the build makes it)")
    parser.add_argument("--ecm-floor", help="the floor program of the ecm case (default: bench/ecm_floor beside"
                        " the program, as the build makes it)")
    parser.add_argument("--work", help="folder in which to make the inputs (default: the system's temporary folder)")
    parser.add_argument("--runs", type=int, default=9, help="counted runs of each command (default 9)")
    parser.add_argument("--cases", help="comma-separated cases to run (default all): "
                        + ",".join(c.name for c in CASES))
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    cases = chosen_cases(args.cases)
    program = os.path.abspath(args.program)
    limit = os.path.abspath(args.limit or os.path.join(os.path.dirname(program), "bench", "scan_limit"))
    if any(c.limit for c in cases) and not os.access(limit, os.X_OK):
        sys.exit(f"no limit program at {limit}: build it (cmake --build --preset default --target scan_limit)"
                 " or name it with --limit")
    floor = os.path.abspath(args.floor or os.path.join(os.path.dirname(program), "bench", "replace_floor"))
    if any(c.floor for c in cases) and not os.access(floor, os.X_OK):
        sys.exit(f"no floor program at {floor}: build it (cmake --build --preset default --target replace_floor)"
                 " or name it with --floor")
    copy_floor = os.path.abspath(args.copy_floor or os.path.join(os.path.dirname(program), "bench", "copy_floor"))
    if any(c.copy_floor for c in cases) and not os.access(copy_floor, os.X_OK):
        sys.exit(f"no floor program at {copy_floor}: build it (cmake --build --preset default --target copy_floor)"
                 " or name it with --copy-floor")
    global ECM_FLOOR
    ECM_FLOOR = os.path.abspath(args.ecm_floor or os.path.join(os.path.dirname(program), "bench", "ecm_floor"))
    if any(c.name == "ecm" for c in cases) and not os.access(ECM_FLOOR, os.X_OK):
        sys.exit(f"no floor program at {ECM_FLOOR}: build it (cmake --build --preset default --target ecm_floor)"
                 " or name it with --ecm-floor")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("the benchmark needs /usr/bin/time for peak memory: apt-get install time")
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, stop)
    if args.work:
        os.makedirs(args.work, exist_ok=True)
    began = time.monotonic()
    work = tempfile.mkdtemp(prefix="vantor-bench-", dir=args.work)
    cores = os.cpu_count()
    cpus = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else list(range(cores))
    usable = len(cpus)
    if any(c.cores for c in cases) and not shutil.which("taskset"):
        sys.exit("the chd case runs its commands on chosen cores with taskset: apt-get install util-linux")
    machine = f"{processor()}, {cores} cores" + (f" ({usable} usable by this process)" if usable != cores else "")
    print(f"{machine}; {args.runs} counted runs of each command; inputs in {work}", flush=True)

    results = []
    try:
        for case in cases:
            print(f"\n[{case.name}] {case.title}\n  making the input ...", flush=True)
            made = time.monotonic()
            vantor_args, reference_cmd, outputs = case.prepare(work)
            references = [reference_cmd] + ([[limit, vantor_args[0]]] if case.limit else [])
            if case.floor:  # vantor's arguments are the inputs, then the folder
                references.append([floor, vantor_args[-1]] + vantor_args[:-1])
            if case.copy_floor:  # the input, then cp's output
                references.append([copy_floor, vantor_args[0], reference_cmd[-1]])
            print(f"  made in {time.monotonic() - made:.1f} s; timing ...", flush=True)
            if case.cores:
                for count, target in case.cores.items():
                    if count > len(cpus):
                        print(f"  on {count} cores: left out, this process may use {len(cpus)}", flush=True)
                        continue
                    on = ["taskset", "-c", ",".join(map(str, cpus[:count]))]
                    rounds = compare(work, case, on + [program] + vantor_args, [on + c for c in references],
                                     args.runs, outputs)
                    named = f"{case.reference}, both on {count} core{'s' if count > 1 else ''} (`{' '.join(on)}`)"
                    for result in results_of(case, rounds, named, target):
                        print(result.line(), flush=True)
                        results.append(result)
            else:
                rounds = compare(work, case, [program] + vantor_args, references, args.runs, outputs)
                for result in results_of(case, rounds):
                    print(result.line(), flush=True)
                    results.append(result)
            if case.name == "chd":
                lzma_figures(os.path.dirname(program), os.path.join(work, "disc.chd"), args.runs)
            clear(work)  # only one input on disk at a time
    finally:
        remove(work)
        for folder in EXTRACTED:
            remove(folder)

    print(f"\n{machine}; medians of {args.runs} runs; ratio: the median of the runs' ratios (their spread)\n")
    print("| case | reference | target | measured median ratio (spread) | peak (target, MiB) |")
    print("|---|---|---|---|---|")
    for result in results:
        print(result.row())
    met = all(r.met for r in results)
    missed = sorted({r.case.name for r in results if not r.met}, key=[c.name for c in cases].index)
    print(f"\n{'all targets met' if met else 'some targets missed: ' + ', '.join(missed)}"
          f"; the benchmark took {time.monotonic() - began:.0f} s")
    return 0 if met else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit("stopped")
