"""Black-box cases of how outputs are written: each under a temporary name
and moved onto its own only when complete, so that a link, an interruption,
a full disk or a file-size limit never destroys data or leaves a file that
looks complete but is not."""
import errno
import fnmatch
import os
import resource
import signal
import subprocess
import threading
import time

import seqdata as sd
from harness import Config, ProgramTest, Result, main, only_on, reason, system_faults, windows_path

TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
# A sequence of 200 KiB of events with no end of track.
BIG = sd.sequence(b"\x40" * (200 * 1024))
KiB, MiB = 1024, 1024 * 1024


def temporary_name(process, n):
    """The name of the program's n-th temporary: the one place the suite spells it."""
    return f"vantor-{process}-{n}.tmp"


def temporaries(names):
    return [name for name in names if fnmatch.fnmatchcase(name, temporary_name("*", "*"))]


class NamedTemporaries:
    """Mixed into a class of cases, runs them again with the system refusing
    files without a name, as a file system without them does, so that every
    output takes a named temporary."""

    def setUp(self):
        if Config.platform == "win32":
            self.skipTest("every output takes a named temporary on Windows: the cases without this show it")
        self.environment = system_faults(VANTOR_REFUSE_UNNAMED=errno.EOPNOTSUPP)
        super().setUp()


class PipedInput(ProgramTest):
    """Cases whose input is a FIFO that the test writes and holds open, so that
    the run waits for it and cannot end before the test lets it."""

    def hold_fifo(self, name):
        """Makes the FIFO and opens it for writing, to be done before the
        program opens it: Wine reads a FIFO that has no writer yet as empty.
        Opened for reading too, which lets the open return at once."""
        if os.path.exists(self.path(name)):
            os.remove(self.path(name))
        os.mkfifo(self.path(name))
        return os.fdopen(os.open(self.path(name), os.O_RDWR), "wb")

    def feed(self, pipe, data, program):
        """Writes data into the pipe, failing the case if the program stops
        reading it first."""
        writer = threading.Thread(target=lambda: (pipe.write(data), pipe.flush()), daemon=True)
        writer.start()
        while writer.is_alive():
            writer.join(timeout=0.05)
            if program.poll() is not None and writer.is_alive():
                self.fail(f"the program ended before it took its input: {program.communicate()}")


class Links(ProgramTest):
    @only_on("posix", "makes hard and symbolic links")
    def test_an_output_name_that_is_a_link_is_replaced_never_written_through(self):
        for kind in ("hard", "symbolic"):
            for target in ("x.bin", "other.bin"):
                with self.subTest(kind=kind, target=target):
                    self.put("x.bin", TUNE + TUNE)
                    self.put("other.bin", b"keep these bytes")
                    self.mkdir("out")
                    for leftover in os.listdir(self.path("out")):
                        os.remove(self.path("out", leftover))
                    if kind == "hard":
                        os.link(self.path(target), self.path("out", "x00.mid"))
                    else:
                        os.symlink(os.path.join("..", target), self.path("out", "x00.mid"))
                    r = self.run_program("x.bin", "out/")
                    self.assertEqual(r.stdout, self.lines("convert start x.bin", "out/x00.mid", "out/x01.mid"))
                    self.assertEqual((r.status, r.stderr), (0, b""))
                    self.assertEqual(self.read("x.bin"), TUNE + TUNE)
                    self.assertEqual(self.read("other.bin"), b"keep these bytes")
                    self.assertFalse(os.path.islink(self.path("out", "x00.mid")))
                    self.assertEqual(self.files("out"), ["x00.mid", "x01.mid"])
                    self.assertEqual(self.read("out/x00.mid"), TUNE_MIDI)
                    self.assertEqual(self.read("out/x01.mid"), TUNE_MIDI)


class Names(ProgramTest):
    @only_on("posix", "a backslash is a name character on POSIX")
    def test_an_output_folder_ending_in_a_backslash_names_files_here(self):
        # The output is made beside its name, wherever the system puts it:
        # "out\\a00.mid" is a file of the current folder here.
        self.put("a.seq", TUNE)
        r = self.run_program("a.seq", "out\\")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out\\a00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files(), ["a.seq", "out\\a00.mid"])
        self.assertEqual(self.read("out\\a00.mid"), TUNE_MIDI)


class Interruption(PipedInput):
    @only_on("linux", "sends POSIX signals and reads Linux's /proc")
    def test_an_interrupted_output_leaves_the_earlier_file_of_its_name(self):
        # A signature, then gigabytes of zeros that read fast from a sparse file.
        with open(self.path("big.bin"), "wb") as f:
            f.write(sd.sequence(b""))
            f.truncate(4 << 30)
        self.mkdir("out")
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.put("out/big00.mid", TUNE_MIDI)
                process = self.start_program("big.bin", "out/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    self.wait_until_it_has_written(process, 1 << 20)
                    process.send_signal(sig)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(process.returncode, -sig, stderr)
                self.assertEqual(stdout, self.lines("convert start big.bin"))
                self.assertEqual(self.files("out"), ["big00.mid"])
                self.assertEqual(self.read("out/big00.mid"), TUNE_MIDI)

    def test_an_interruption_after_more_than_eight_outputs_leaves_no_temporary(self):
        # Nine outputs are complete, each through a temporary name where the
        # system gives one (on Windows always), when the tenth is interrupted
        # as it is written. It comes from a second input, a pipe held open so
        # that only the interruption can end the run, whose long name takes
        # memory the earlier temporary names had: a watch left on one of
        # those cannot happen to name the tenth's.
        if Config.is_on("posix") and not Config.is_on("linux"):
            self.skipTest("finds the output being written in Linux's /proc")
        if Config.is_on("posix"):
            interruptions = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        else:
            interruptions = ["c", "break"]  # Ctrl-C, Ctrl-Break
        self.put("a.seq", TUNE * 9)
        piped = "an-input-read-from-a-pipe.fifo"
        self.mkdir("out")
        for interruption in interruptions:
            with self.subTest(interruption=getattr(interruption, "name", interruption)):
                for name in self.files("out"):
                    os.remove(self.path("out", name))
                self.put("out/an-input-read-from-a-pipe00.mid", TUNE_MIDI)  # from an earlier run: kept
                pipe = self.hold_fifo(piped)
                program = self.start_interruptible("a.seq", piped, "out/")
                try:
                    with pipe:
                        self.feed(pipe, sd.sequence(b"\x40" * MiB), program)
                        self.wait_until_writing(program, "out", 256 * KiB)
                        self.interrupt(program, interruption)
                        try:
                            stdout, stderr = program.communicate(timeout=60)
                        except subprocess.TimeoutExpired:
                            self.fail("the run went on after the interruption")
                finally:
                    program.kill()
                    program.wait()
                # Under Wine a run ended by a console event exits with 0, where
                # Windows gives STATUS_CONTROL_C_EXIT: that it ended is what counts.
                if Config.is_on("posix"):
                    self.assertEqual(program.returncode, -interruption, stderr)
                written = [f"a{i:02d}.mid" for i in range(9)]
                self.assertEqual(stdout, self.lines("convert start a.seq", *("out/" + name for name in written),
                                                    "convert start " + piped))
                self.assertEqual(stderr, b"")
                self.assertEqual(self.files("out"), sorted(written + ["an-input-read-from-a-pipe00.mid"]))
                self.assertEqual(self.read("out/a08.mid"), TUNE_MIDI)
                self.assertEqual(self.read("out/an-input-read-from-a-pipe00.mid"), TUNE_MIDI)

    def start_interruptible(self, *args):
        """Starts the program so that interrupt() reaches it: on Windows
        through the launcher, which sends it a console control event when
        told."""
        if Config.is_on("posix"):
            return self.start_program(*args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        control = self.path("control")
        if os.path.exists(control):
            os.remove(control)
        return self.start_launched(" ".join(["vantor", *args]), {"VANTOR_LAUNCH_CONTROL": windows_path(control)},
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def interrupt(self, program, interruption):
        """Sends the signal, or on Windows has the launcher send the console
        event ("c" or "break")."""
        if Config.is_on("posix"):
            program.send_signal(interruption)
            return
        with open(self.path("control.part"), "w") as f:
            f.write(interruption)
        os.replace(self.path("control.part"), self.path("control"))

    def wait_until_writing(self, program, folder, size):
        """Waits until the program has an output in folder open (on Windows,
        a temporary there) that has reached size bytes."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            for path in self.open_outputs(program, folder):
                try:
                    if os.stat(path).st_size >= size:
                        return
                except OSError:
                    pass
            if program.poll() is not None:
                break
            time.sleep(0.01)
        self.fail("the output was not being written")

    def open_outputs(self, program, folder):
        if Config.platform == "win32":
            return [self.path(folder, name) for name in temporaries(self.files(folder))]
        # Also a file with no name yet: the system still shows its folder.
        inside = os.path.realpath(self.path(folder)) + "/"
        fds = f"/proc/{program.pid}/fd"
        try:
            links = [(os.path.join(fds, fd), os.readlink(os.path.join(fds, fd))) for fd in os.listdir(fds)]
        except OSError:
            return []
        return [fd for fd, target in links if target.startswith(inside)]

    def wait_until_it_has_written(self, process, size):
        """Waits until the process has written size bytes, as the system counts them."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{process.pid}/io") as f:
                    written = dict(line.split(": ") for line in f.read().splitlines())
                if int(written["wchar"]) > size:
                    return
            except (OSError, KeyError, ValueError):
                pass
            time.sleep(0.01)
        self.fail("the output was not being written")


class FullDisk(ProgramTest):
    def mount_small_disk(self, name, size):
        """A file system of its own, of size bytes, at name; skips where none can be mounted."""
        self.mkdir(name)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", self.path(name)],
                                 stdin=subprocess.DEVNULL, capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", self.path(name)], capture_output=True)

    def test_a_full_disk_keeps_the_complete_outputs_and_no_temporary(self):
        self.mount_small_disk("out", 64 * 1024)
        self.put("a.seq", TUNE + BIG + TUNE)
        self.put("b.seq", TUNE)
        r = self.run_program("a.seq", "b.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                              "convert start b.seq", "out/b00.mid"))
        self.assertEqual(r.stderr, self.lines("out/a01.mid: " + reason("full")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["a00.mid", "b00.mid"])
        self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)

    @only_on("posix", "sets a POSIX resource limit")
    def test_a_file_size_limit_fails_the_write_and_the_run_goes_on(self):
        self.put("a.seq", TUNE + BIG + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        self.put("out/a01.mid", TUNE_MIDI)  # from an earlier run: kept
        limit = 64 * 1024
        done = subprocess.run(Config.program + ["a.seq", "b.seq", "out/"], cwd=self.dir, env=self._environment(),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(done.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                                 "convert start b.seq", "out/b00.mid"))
        self.assertEqual(done.stderr, self.lines("out/a01.mid: " + os.strerror(errno.EFBIG)))
        self.assertEqual(done.returncode, 2)
        self.assertEqual(self.files("out"), ["a00.mid", "a01.mid", "b00.mid"])
        self.assertEqual(self.read("out/a01.mid"), TUNE_MIDI)


class TakenNames(ProgramTest):
    def test_a_temporary_name_taken_already_is_passed_over(self):
        # A file of the name the program's first temporary would take, as a
        # run killed earlier leaves it where process numbers repeat (in a
        # container each run may start as the same number).
        self.put("a.seq", TUNE + TUNE)
        self.mkdir("out")
        self.put("out/a00.mid", b"from an earlier run")  # replaced through a temporary, on Linux too
        stranger = b"not the program's own"
        r, taken = self.run_with_a_temporary_taken(stranger, "a.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid", "out/a01.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("out"), sorted(["a00.mid", "a01.mid", taken]))
        self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)
        self.assertEqual(self.read("out/" + taken), stranger)

    def run_with_a_temporary_taken(self, data, *args):
        """Runs the program with a file of data under the name of its first
        temporary in out/, made before it starts: on POSIX by a shell that
        then becomes the program, on Windows while the launcher holds it.
        Returns the result and that name."""
        if Config.is_on("posix"):
            script = f'printf %s "$0" > "out/{temporary_name("$$", 0)}" && exec "$@"'
            program = subprocess.Popen(["sh", "-c", script, data, *Config.program, *args], cwd=self.dir,
                                       env=self._environment(), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            taken = temporary_name(program.pid, 0)
        else:
            hold = self.path("hold")
            program = self.start_launched(" ".join(["vantor", *args]), {"VANTOR_LAUNCH_HOLD": windows_path(hold)},
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 120  # Wine's first start makes its prefix
            while not os.path.exists(hold):
                if program.poll() is not None or time.monotonic() > deadline:
                    self.fail(f"the launcher did not hold the program: {program.communicate()}")
                time.sleep(0.01)
            with open(hold) as f:
                taken = temporary_name(int(f.read()), 0)
            self.put("out/" + taken, data)
            os.remove(hold)
        stdout, stderr = program.communicate(timeout=120)
        return Result(program.returncode, stdout, stderr), taken


class FailingClose(ProgramTest):
    def test_a_close_that_fails_leaves_no_file_and_keeps_an_earlier_one(self):
        # A write error that shows only when the file is closed, after every
        # byte was handed on (NFS, a quota): a00.mid had no file of its name,
        # b00.mid had one.
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        self.put("out/b00.mid", b"from an earlier run")
        r = self.run_program("a.seq", "b.seq", "out/", env=system_faults(VANTOR_FAIL_CLOSE=errno.EIO))
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq"))
        self.assertEqual(r.stderr, self.lines("out/a00.mid: " + os.strerror(errno.EIO),
                                              "out/b00.mid: " + os.strerror(errno.EIO)))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["b00.mid"])
        self.assertEqual(self.read("out/b00.mid"), b"from an earlier run")


class UnnamedFiles(ProgramTest):
    @only_on("linux", "files without a name are Linux's")
    def test_an_output_takes_a_named_temporary_where_the_system_has_no_unnamed_files(self):
        # How kernels and file systems without such files refuse them; any
        # other failure is the output's own.
        cases = [(errno.EOPNOTSUPP, True), (errno.EISDIR, True), (errno.EINVAL, True), (errno.EACCES, False)]
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        for error, falls_back in cases:
            with self.subTest(errno=errno.errorcode[error]):
                for name in self.files("out"):
                    os.remove(self.path("out", name))
                r = self.run_program("a.seq", "b.seq", "out/", env=system_faults(VANTOR_REFUSE_UNNAMED=error))
                if falls_back:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid", "out/a01.mid",
                                                          "convert start b.seq", "out/b00.mid"))
                    self.assertEqual((r.status, r.stderr), (0, b""))
                    self.assertEqual(self.files("out"), ["a00.mid", "a01.mid", "b00.mid"])
                    self.assertEqual(self.read("out/a01.mid"), TUNE_MIDI)
                else:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq"))
                    self.assertEqual(r.stderr, self.lines("out/a00.mid: " + os.strerror(error),
                                                          "out/b00.mid: " + os.strerror(error)))
                    self.assertEqual(r.status, 2)
                    self.assertEqual(self.files("out"), [])


class IgnoredSignals(PipedInput):
    @only_on("posix", "sends POSIX signals")
    def test_a_signal_ignored_at_start_stays_ignored(self):
        # As nohup starts it: the terminal's hang-up, and Ctrl-C for a job in
        # the background, must not end the run.
        ignored = (signal.SIGHUP, signal.SIGINT)

        def ignore():
            for sig in ignored:
                signal.signal(sig, signal.SIG_IGN)

        pipe = self.hold_fifo("in.fifo")
        self.mkdir("out")
        program = subprocess.Popen(Config.program + ["in.fifo", "out/"], cwd=self.dir, env=self._environment(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=ignore)
        try:
            with pipe:
                self.feed(pipe, TUNE, program)
                # Printed once the input is open, long after the handlers were set.
                self.assertEqual(program.stdout.readline(), self.lines("convert start in.fifo"))
                for sig in ignored:
                    program.send_signal(sig)
                pipe.write(TUNE)
            stdout, stderr = program.communicate(timeout=60)
        finally:
            program.kill()
            program.wait()
        self.assertEqual((program.returncode, stdout, stderr), (0, self.lines("out/in00.mid", "out/in01.mid"), b""))
        self.assertEqual(self.read("out/in01.mid"), TUNE_MIDI)


class FullDiskThroughNamedTemporaries(NamedTemporaries, FullDisk):
    pass


class InterruptionThroughNamedTemporaries(NamedTemporaries, Interruption):
    pass


class TakenNamesThroughNamedTemporaries(NamedTemporaries, TakenNames):
    pass


class FailingCloseThroughNamedTemporaries(NamedTemporaries, FailingClose):
    pass


if __name__ == "__main__":
    main()
