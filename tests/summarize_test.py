"""summarize.py counts every case once, in the right column, and names each
skip's reason, from ctest reports made up here:
    python3 summarize_test.py
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

SUMMARIZE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "summarize.py")

GTEST_PASSED = ("Matcher.Finds", "run", None, "[ RUN      ] Matcher.Finds\n[       OK ] Matcher.Finds (0 ms)\n")
# As the Windows build prints it under Wine: CR LF.
GTEST_SKIPPED = ("FileTest.FullDisk", "notrun", "SKIP_REGULAR_EXPRESSION_MATCHED",
                 "[ RUN      ] FileTest.FullDisk\r\nZ:\\src\\file_test.cpp:133: Skipped\r\n"
                 "no /dev/full here\r\n\r\n[  SKIPPED ] FileTest.FullDisk (0 ms)\r\n")
GTEST_FAILED = ("FileTest.Reads", "fail", None, "file_test.cpp:20: Failure\nExpected equality\n")
NOT_STARTED = ("Missing.Program", "notrun", "Unable to find executable: /x", "")
SUITE_PASSED = ("blackbox.cli", "run", None, """\
test_a (__main__.Cli.test_a) ... ok
test_b (__main__.Cli.test_b)
Its docstring. ... skipped 'needs "/dev/full"'
test_c (__main__.Cli.test_c) ...
  test_c (__main__.Cli.test_c) (reader='mido') ... skipped "mido's not installed"
test_d (__main__.Cli.test_d) ... ok

----------------------------------------------------------------------
Ran 4 tests in 0.1s

OK (skipped=2)
""")
SUITE_FAILED = ("blackbox.interop", "fail", None, """\
test_a (__main__.Interop.test_a) ... FAIL
test_b (__main__.Interop.test_b) ... ERROR
test_c (__main__.Interop.test_c) ... skipped 'no reader'
test_d (__main__.Interop.test_d) ... ok
======================================================================
FAIL: test_a (__main__.Interop.test_a)
AssertionError: 1 != 2
----------------------------------------------------------------------
Ran 4 tests in 0.1s

FAILED (failures=1, errors=1, skipped=1)
""")
# Its cases passed, but ctest stopped it (a time-out) or it crashed after.
SUITE_STOPPED = ("faults.memory", "fail", None, "Ran 2 tests in 9.0s\n\nOK\n")


def junit(cases):
    xml = ['<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="x" tests="%d">' % len(cases)]
    for name, status, skip, output in cases:
        xml.append(f'<testcase name="{name}" classname="{name}" time="0" status="{status}">')
        if skip is not None:
            xml.append(f'<skipped message="{escape(skip)}"/>')
        xml.append(f"<system-out>{escape(output)}</system-out></testcase>")
    return "\n".join(xml + ["</testsuite>\n"])


class Summary(unittest.TestCase):
    def setUp(self):
        self.build = tempfile.mkdtemp(prefix="vantor-summary-")
        self.addCleanup(shutil.rmtree, self.build, ignore_errors=True)

    def part(self, name, status, cases=None, log=""):
        """Leaves what run_all.sh leaves for one part; cases=None: no report."""
        path = os.path.join(self.build, name)
        with open(path + ".status", "w") as f:
            f.write(f"{status}\n")
        with open(path + ".log", "w") as f:
            f.write(log)
        if cases is not None:
            with open(path + ".junit.xml", "w") as f:
                f.write(junit(cases))

    def summarize(self, *parts):
        done = subprocess.run([sys.executable, SUMMARIZE, self.build, *parts],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.stderr, "")
        return done.returncode, done.stdout.splitlines()

    def test_passing_parts_count_each_case_and_list_each_skip_with_its_reason(self):
        self.part("test", 0, [GTEST_PASSED, GTEST_SKIPPED, SUITE_PASSED])
        self.part("fuzz", 0, [GTEST_PASSED])
        status, lines = self.summarize("test", "fuzz")
        self.assertEqual(status, 0)
        self.assertEqual(lines[lines.index("test: 3 passed, 0 failed, 3 skipped"):], [
            "test: 3 passed, 0 failed, 3 skipped",
            "fuzz: 1 passed, 0 failed, 0 skipped",
            "  skipped in test: FileTest.FullDisk: no /dev/full here",
            '  skipped in test: blackbox.cli Cli.test_b: needs "/dev/full"',
            "  skipped in test: blackbox.cli Cli.test_c (reader='mido'): mido's not installed",
            "total: 4 passed, 0 failed, 3 skipped",
        ])

    def test_failures_are_counted_shown_and_fail_the_run(self):
        cases = [
            ([GTEST_FAILED], "0 passed, 1 failed, 0 skipped", "Expected equality"),
            ([NOT_STARTED], "0 passed, 1 failed, 0 skipped", "Missing.Program"),
            ([SUITE_FAILED], "1 passed, 2 failed, 1 skipped", "AssertionError: 1 != 2"),
            ([SUITE_STOPPED], "2 passed, 1 failed, 0 skipped", "faults.memory"),
        ]
        for report, counts, shown in cases:
            with self.subTest(report[0][0]):
                self.part("test", 8, report)
                status, lines = self.summarize("test")
                self.assertEqual((status, lines[-1]), (1, "total: " + counts))
                self.assertIn("test: " + counts, lines)
                self.assertIn(shown, "\n".join(lines))

    def test_a_part_that_did_not_build_fails_and_shows_the_end_of_its_log(self):
        log = "".join(f"line {i}\n" for i in range(100)) + "make: *** [all] Error 2\n"
        self.part("test", 0, [GTEST_PASSED])
        self.part("sanitize", 2, log=log)  # no report: ctest never ran
        status, lines = self.summarize("test", "sanitize")
        self.assertEqual(status, 1)
        self.assertIn("make: *** [all] Error 2", lines)
        self.assertNotIn("line 0", lines)
        self.assertEqual(lines[-3:], ["test: 1 passed, 0 failed, 0 skipped",
                                      "sanitize: 0 passed, 1 failed, 0 skipped",
                                      "total: 1 passed, 1 failed, 0 skipped"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
