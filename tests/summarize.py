"""Sums up the parts of tests/run_all.sh from what each left in the build folder:
    python3 summarize.py BUILD_DIR PART...
For each PART it reads PART.status (the exit status of configure, build and
ctest), PART.log (their output) and PART.junit.xml (ctest's report). It
prints what failed, one line per part, each skipped case with its reason,
and last the total; it exits 1 if any part failed.

A ctest test counts as one case, except a Python suite, whose cases are
counted from unittest's closing lines. Skip reasons are GoogleTest's
GTEST_SKIP message and unittest's "skipped '...'".
"""
import ast
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

FAILURE_LINES = 60  # of a failed test's output, or of the log of a part that did not build

UNITTEST_RAN = re.compile(r"^Ran (\d+) tests? in ", re.M)
UNITTEST_OUTCOME = re.compile(r"^(OK|FAILED)(?: \((.*)\))?$", re.M)
UNITTEST_SKIP = re.compile(r"(?:(\w+) \((?:__main__\.)?([\w.]+)\)(.*?) )?\.\.\. skipped (.*)$")
UNITTEST_CASE = re.compile(r"^\s*(\w+) \((?:__main__\.)?([\w.]+)\)")
GTEST_SKIP_START = re.compile(r"(?::\d+:|\(\d+\):) Skipped$")  # file:line: or file(line):


class Part:
    def __init__(self, name):
        self.name = name
        self.passed = self.failed = self.skipped = 0
        self.skips = []     # (case, reason)
        self.failures = []  # (what, output)
        self.runs = 0       # inputs a fuzzer ran


# libFuzzer's closing statistics.
FUZZER_RUNS = re.compile(r"^stat::number_of_executed_units: (\d+)$", re.M)


def unittest_counts(output):
    """(passed, failed, skipped) from unittest's closing lines, or None."""
    ran, outcome = UNITTEST_RAN.findall(output), UNITTEST_OUTCOME.findall(output)
    if not ran or not outcome:
        return None
    counts = dict((k.strip(), int(v)) for k, v in
                  (item.split("=") for item in outcome[-1][1].split(",") if "=" in item))
    failed = counts.get("failures", 0) + counts.get("errors", 0) + counts.get("unexpected successes", 0)
    skipped = counts.get("skipped", 0)
    return int(ran[-1]) - failed - skipped, failed, skipped


def unittest_skips(output):
    """(case, reason) for each case unittest reported as skipped."""
    skips, case = [], "?"
    for line in output.splitlines():
        found = UNITTEST_CASE.match(line)
        if found:
            case = found.group(2)
        skip = UNITTEST_SKIP.search(line)
        if skip:
            # A docstring's line names no case: it is the one above it.
            if skip.group(2):
                case = skip.group(2) + skip.group(3)
            skips.append((case, ast.literal_eval(skip.group(4))))
    return skips


def gtest_skip_reason(output):
    """The message given to GTEST_SKIP(), from the lines after "file:line: Skipped"."""
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if GTEST_SKIP_START.search(line):
            reason = []
            for text in lines[i + 1:]:
                if text.startswith("[  SKIPPED ]"):
                    break
                if text:
                    reason.append(text)
            return " ".join(reason) or "no reason given"
    return "no reason given"


def last_lines(text, count=FAILURE_LINES):
    lines = text.rstrip("\n").splitlines()
    return "\n".join((["..."] if len(lines) > count else []) + lines[-count:])


def add_test(part, case):
    name, status = case.get("name"), case.get("status")
    output = (case.findtext("system-out") or "").replace("\r\n", "\n")
    part.runs += sum(int(n) for n in FUZZER_RUNS.findall(output))
    skip = case.find("skipped")
    # ctest reports a test it could not start as "notrun" too; only the
    # test's own skip (SKIP_REGULAR_EXPRESSION, SKIP_RETURN_CODE) or
    # DISABLED is a skip.
    if status == "disabled" or (status == "notrun" and skip is not None
                                and skip.get("message", "").startswith("SKIP_")):
        part.skipped += 1
        part.skips.append((name, gtest_skip_reason(output) if status == "notrun" else "disabled"))
        return
    cases = unittest_counts(output)
    if cases:
        passed, failed, skipped = cases
    else:
        passed, failed, skipped = (1, 0, 0) if status == "run" else (0, 1, 0)
    if status != "run" and failed == 0:
        failed = 1  # the suite passed its cases but ctest failed it (a time-out, a crash after)
    part.passed += passed
    part.failed += failed
    part.skipped += skipped
    part.skips += [(f"{name} {c}", reason) for c, reason in unittest_skips(output)]
    if failed:
        part.failures.append((name, last_lines(output)))


def read_part(build, name):
    part = Part(name)
    path = os.path.join(build, name)
    try:
        with open(path + ".status") as f:
            status = int(f.read().strip() or 1)
    except (OSError, ValueError):
        status = 1
    try:
        cases = ElementTree.parse(path + ".junit.xml").getroot().iter("testcase")
    except (OSError, ElementTree.ParseError):
        cases = None
    for case in cases or []:
        add_test(part, case)
    if status != 0 and part.failed == 0:
        # Configure or build failed, or ctest did without a failed test.
        try:
            with open(path + ".log", errors="replace") as f:
                log = f.read()
        except OSError:
            log = "(no log)"
        part.failed += 1
        part.failures.append(("configure, build or ctest", last_lines(log)))
    return part


def count_line(name, passed, failed, skipped):
    return f"{name}: {passed} passed, {failed} failed, {skipped} skipped"


def main():
    build, names = sys.argv[1], sys.argv[2:]
    parts = [read_part(build, name) for name in names]
    for part in parts:
        for what, output in part.failures:
            print(f"\n=== {part.name}: {what} failed (all of it in {os.path.join(build, part.name)}.log)")
            print(output)
    print()
    for part in parts:
        print(count_line(part.name, part.passed, part.failed, part.skipped))
    for part in parts:
        if part.runs:
            print(f"  {part.name}: the fuzzer ran {part.runs:,} inputs")
    for part in parts:
        for case, reason in part.skips:
            print(f"  skipped in {part.name}: {case}: {reason}")
    print(count_line("total", *(sum(getattr(p, k) for p in parts) for k in ("passed", "failed", "skipped"))))
    return 1 if any(p.failed for p in parts) else 0


if __name__ == "__main__":
    sys.exit(main())
