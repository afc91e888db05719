"""Runs the program under test in a fresh folder and collects what it did.

The program is a command prefix, so the same cases run the native build and
the Windows build under an emulator:
    python3 test_cli.py --program "/path/to/vantor" [--platform linux|posix|win32] [Class[.test_case]...]
The platform is the program's: linux, another POSIX system, or Windows. Each
word of the prefix that names a file may be relative to the current folder.
--list-classes prints the suite's test classes, which ctest runs one by one.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest


class Config:
    program = []
    platform = "linux"
    launcher = None  # Windows: the program that starts another with an exact command line
    preload = None  # Linux: the library that makes the system fail on request (system_faults.cpp)
    qemu = False  # the program runs under qemu-user

    @classmethod
    def eol(cls):
        return b"\r\n" if cls.platform == "win32" else b"\n"

    @classmethod
    def is_on(cls, platform):
        """Whether the program runs on that platform; Linux is one of the POSIX systems."""
        return cls.platform == platform or (platform == "posix" and cls.platform == "linux")

    @classmethod
    def emulator(cls):
        """The part of the prefix that runs Windows programs (Wine's runner), or nothing."""
        return cls.program[:-1]


def system_faults(**errors):
    """The environment that preloads the library of system faults into the
    program, each of its variables given an errno value
    (VANTOR_REFUSE_UNNAMED=errno.EINVAL, ...); skips where there is none."""
    return _preloading(Config.preload, {name: str(error) for name, error in errors.items()})


def cut_viewed(length):
    """The environment that preloads the library beside the system faults'
    which cuts a file the program maps to length bytes; skips where there
    is none."""
    library = Config.preload and os.path.join(os.path.dirname(Config.preload), "libvantor_cut_viewed.so")
    return _preloading(library, {"VANTOR_CUT_VIEWED": str(length)})


def _preloading(library, env):
    if library is None:
        raise unittest.SkipTest("needs the library of system faults (--preload), built on Linux")
    if Config.qemu:
        # qemu's own loader would refuse the target's library: QEMU_SET_ENV
        # gives the variable to the emulated program alone.
        env["QEMU_SET_ENV"] = "LD_PRELOAD=" + library
    else:
        env["LD_PRELOAD"] = library
    # The sanitizers' runtime then comes second among the libraries loaded.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return env


def windows_path(path):
    """The path as the Windows program sees it: Wine's drive Z: is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def only_on(platform, why):
    """Runs the test on that platform only (see Config.is_on); elsewhere it is
    skipped, saying why."""
    def decorate(test):
        def wrapper(self):
            if not Config.is_on(platform):
                self.skipTest(why)
            test(self)
        wrapper.__name__ = test.__name__
        return wrapper
    return decorate


# The system's reasons, as its C runtime words them (Linux's are the POSIX ones).
# "pattern": opening a name that holds '*' or '?'; "bad name": one that holds '"'.
REASONS = {
    "posix": {"missing": "No such file or directory", "directory": "Is a directory",
              "full": "No space left on device", "io": "Input/output error",
              "too long": "File name too long", "pattern": "No such file or directory"},
    # A name too long for the system reads as a missing one in its runtime.
    "win32": {"missing": "No such file or directory", "directory": "Permission denied",
              "too long": "No such file or directory",
              "full": "Invalid argument",  # Wine's runtime says so for a write cut short by a full disk
              "pattern": "Invalid argument", "bad name": "Invalid argument"},
}


def reason(kind):
    return REASONS["win32" if Config.platform == "win32" else "posix"][kind]


class Result:
    def __init__(self, status, stdout, stderr):
        self.status, self.stdout, self.stderr = status, stdout, stderr

    def __repr__(self):
        return f"Result(status={self.status}, stdout={self.stdout!r}, stderr={self.stderr!r})"


class ProgramTest(unittest.TestCase):
    """Each test gets a fresh working folder, kept and named when the test fails."""
    environment = {}  # added to every run's environment, for a whole class of cases

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-")
        # Outputs of hundreds of KiB are compared by length and the first
        # offset where they part: assertEqual's diff of their text (difflib)
        # can take minutes.
        self.addTypeEqualityFunc(bytes, self.assertSameBytes)
        self.addTypeEqualityFunc(list, self.assertSameItems)
        self.addTypeEqualityFunc(tuple, self.assertSameItems)

    def assertSameBytes(self, first, second, msg=None):
        if first == second:
            return
        at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
        around = slice(max(0, at - 8), at + 24)
        self.fail(self._formatMessage(msg, f"{len(first)} bytes against {len(second)}, parting at offset {at}: "
                                           f"{first[around]!r} against {second[around]!r}"))

    def assertSameItems(self, first, second, msg=None):
        """Lists and tuples compared by their counts, then at the first item where they part."""
        if first == second:
            return
        at = next((i for i, (a, b) in enumerate(zip(first, second)) if a != b), min(len(first), len(second)))
        where = f"{len(first)} items against {len(second)}, parting at item {at}"
        if at < min(len(first), len(second)):
            self.assertEqual(first[at], second[at], self._formatMessage(msg, where))
        items = [repr(x)[:80] for x in (first[at:at + 1] or ["(none)"]) + (second[at:at + 1] or ["(none)"])]
        self.fail(self._formatMessage(msg, f"{where}: {items[0]} against {items[1]}"))

    def tearDown(self):
        result = self._outcome.result
        if any(test is self for test, _ in result.failures + result.errors):
            sys.stderr.write(f"\nkept test folder {self.dir}\n")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def put(self, name, data):
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return name

    def mkdir(self, name):
        os.makedirs(self.path(name), exist_ok=True)
        return name

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def files(self, folder="."):
        return sorted(os.listdir(self.path(folder)))

    def run_program(self, *args, env=None, lang="C.UTF-8", timeout=120, stdout=None):
        """Runs the program in the test folder; env adds to the environment.
        lang is the locale it runs in; under Wine it also picks the ANSI code
        page (ja_JP.UTF-8: 932). stdout, when given, is the file it writes
        its standard output to instead of a pipe (Result.stdout is then None)."""
        return self._run(Config.program + list(args), env, lang, timeout, stdout=stdout)

    def start_program(self, *args, stdout, stderr):
        """Starts the program in the test folder with its streams where given,
        and returns it running (a subprocess.Popen)."""
        return subprocess.Popen(Config.program + list(args), cwd=self.dir, env=self._environment(),
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)

    def start_launched(self, text, env, stdout, stderr, stdin=subprocess.DEVNULL):
        """Starts the Windows program through the launcher with exactly this
        command-line text, env adding the launcher's other variables, and
        returns it running (a subprocess.Popen). A terminal as stdin has
        Wine make a console for them."""
        return subprocess.Popen(self._launched(), cwd=self.dir,
                                env=self._environment({"VANTOR_COMMAND_LINE": text, **env}),
                                stdin=stdin, stdout=stdout, stderr=stderr)

    def run_merged(self, *args):
        """Runs the program with its error stream joined to its standard
        output, as "> log 2>&1" does; the result's stdout holds both."""
        if Config.platform == "win32":
            # Wine's runner keeps the two streams apart, so the Windows shell
            # joins them inside.
            command = Config.emulator() + ["cmd", "/c", windows_path(Config.program[-1]), *args, "2>&1"]
        else:
            command = Config.program + list(args)
        return self._run(command, merged=True)

    def run_command_line(self, text, lang="C.UTF-8"):
        """Runs the Windows program with exactly this command-line text, its
        own name first, where Wine would quote each argument it is given;
        lang as for run_program."""
        return self._run(self._launched(), {"VANTOR_COMMAND_LINE": text}, lang)

    @staticmethod
    def _launched():
        """The command that runs the launcher on the program; skips without one."""
        if Config.launcher is None:
            raise unittest.SkipTest("needs --launcher, the Windows program that starts another")
        return Config.emulator() + [Config.launcher, windows_path(Config.program[-1])]

    def _environment(self, env=None, lang="C.UTF-8"):
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        full_env["LANG"] = lang
        full_env.update(self.environment)
        full_env.update(env or {})
        return full_env

    def _run(self, command, env=None, lang="C.UTF-8", timeout=120, merged=False, stdout=None):
        done = subprocess.run(command, cwd=self.dir, env=self._environment(env, lang),
                              stdin=subprocess.DEVNULL, stdout=stdout or subprocess.PIPE,
                              stderr=subprocess.STDOUT if merged else subprocess.PIPE,
                              timeout=timeout)
        return Result(done.returncode, done.stdout, done.stderr or b"")

    def set_attributes(self, name, *flags):
        """Sets Windows file attributes ("+h", "+s", ...) with attrib under Wine."""
        if Config.platform != "win32":
            raise unittest.SkipTest("file attributes are a Windows thing")
        for flag in flags:  # Wine's attrib takes one flag per call
            subprocess.run(Config.emulator() + ["attrib", flag, name], cwd=self.dir,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)

    @staticmethod
    def lines(*texts):
        """The exact stream bytes for these lines, each with the platform's line end."""
        return b"".join(t.encode("latin-1") if isinstance(t, str) else t
                        for text in texts for t in (text, Config.eol()))


def absolute_prefix(words):
    """The command prefix with each word that names an existing file made
    absolute, since the program runs in a test folder of its own."""
    return [os.path.abspath(word) if os.path.isfile(word) else word for word in words]


def test_classes(module):
    """The names of the module's test classes that hold a case, in the order
    unittest runs them: each one ctest entry."""
    names = []

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
            elif type(test).__name__ not in names:
                names.append(type(test).__name__)
    walk(unittest.defaultTestLoader.loadTestsFromModule(module))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", help="command prefix that runs vantor (required but with --list-classes)")
    parser.add_argument("--platform", choices=["linux", "posix", "win32"], default="linux")
    parser.add_argument("--launcher", help="Windows: launch.exe, for run_command_line")
    parser.add_argument("--preload", help="Linux: the library of system faults, for system_faults")
    parser.add_argument("--qemu", action="store_true", help="the program runs under qemu-user")
    parser.add_argument("--list-classes", action="store_true", help="print the suite's test classes, one a line")
    args, rest = parser.parse_known_args()
    if args.list_classes:
        print("\n".join(test_classes(sys.modules["__main__"])))
        return
    if not args.program:
        parser.error("the following arguments are required: --program")
    Config.program = absolute_prefix(shlex.split(args.program))
    Config.platform = args.platform
    Config.launcher = args.launcher and os.path.abspath(args.launcher)
    Config.preload = args.preload and os.path.abspath(args.preload)
    Config.qemu = args.qemu
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
