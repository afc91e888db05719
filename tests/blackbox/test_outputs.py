"""Black-box cases of how outputs are written: each under a temporary name
and moved onto its own only when complete, so that a link, an interruption,
a full disk or a file-size limit never destroys data or leaves a file that
looks complete but is not, and a replacement keeps what the replaced file
had."""
import errno
import fcntl
import fnmatch
import os
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import termios
import threading
import time

import seqdata as sd
from harness import Config, ProgramTest, Result, cut_viewed, main, only_on, reason, system_faults, windows_path

TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
# A sequence of 200 KiB of events with no end of track.
BIG = sd.sequence(b"\x40" * (200 * 1024))
KiB, MiB = 1024, 1024 * 1024


# The signals that end a run from outside, each of which has it remove its
# temporary and end with 128 + the signal's number.
ENDING_SIGNALS = [getattr(signal, name) for name in (
    "SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGPIPE", "SIGXCPU", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM",
    "SIGPROF", "SIGIO", "SIGPWR") if hasattr(signal, name)]
# How a Windows program ends on a console event, and what of it Wine hands on.
STATUS_CONTROL_C_EXIT = 0xC000013A


def temporary_name(process, random):
    """The name of a temporary of the program's process whose random part is
    random: a number, or a text ("*" in a pattern): the one place the suite
    spells it."""
    part = random if isinstance(random, str) else f"{random:08x}"
    return f"vantor-{process}-{part}.tmp"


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


class OnAFuseMount:
    """Mixed into a class of cases, runs them again with the output folder
    out/ on a FUSE file system (bindfs), which, as USB sticks and network
    shares often do, has no files without a name."""

    def setUp(self):
        super().setUp()
        if not Config.is_on("linux") or not shutil.which("bindfs"):
            self.skipTest("needs bindfs, which mounts a folder through FUSE")
        self.mkdir("out.backing")
        self.mkdir("out")
        mounted = subprocess.run(["bindfs", self.path("out.backing"), self.path("out")],
                                 stdin=subprocess.DEVNULL, capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount through FUSE here: " + mounted.stderr.decode(errors="replace"))

    def tearDown(self):
        subprocess.run(["umount", self.path("out")], capture_output=True)
        super().tearDown()


def status_of_console_event():
    """The status a Windows program ended by a console event has; an
    emulator (Wine) hands on its low byte."""
    return STATUS_CONTROL_C_EXIT & 0xFF if Config.emulator() else STATUS_CONTROL_C_EXIT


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

    def wait_until_exists(self, name, program):
        """Waits until the program has made name."""
        deadline = time.monotonic() + 60
        while not os.path.exists(self.path(name)):
            if program.poll() is not None or time.monotonic() > deadline:
                self.fail(f"{name} was not written: {program.communicate()}")
            time.sleep(0.01)

    def wait_until_taken(self, pipe, program):
        """Waits until the program has read every byte written into the pipe:
        closed before, the pipe would lose them."""
        deadline = time.monotonic() + 60
        waiting = bytearray(4)
        while program.poll() is None and time.monotonic() < deadline:
            fcntl.ioctl(pipe.fileno(), termios.FIONREAD, waiting)
            if int.from_bytes(waiting, sys.byteorder) == 0:
                return
            time.sleep(0.01)


class Links(ProgramTest):
    def test_an_output_name_that_is_a_link_is_replaced_never_written_through(self):
        # Links to the input, to another file and to a folder; hard links on
        # every system, made on the host (on Windows the input is then held
        # open by the run under another of its names while its output
        # replaces this one).
        rows = [("hard", "x.bin"), ("hard", "other.bin")]
        if Config.is_on("posix"):
            rows += [("symbolic", "x.bin"), ("symbolic", "other.bin"), ("symbolic", "songs")]
        for kind, target in rows:
            with self.subTest(kind=kind, target=target):
                self.put("x.bin", TUNE + TUNE)
                self.put("other.bin", b"keep these bytes")
                self.put("songs/kept.seq", TUNE)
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
                if kind == "hard":
                    self.assertEqual(os.stat(self.path(target)).st_nlink, 1)  # the output is a file of its own
                self.assertEqual(self.files("songs"), ["kept.seq"])
                self.assertFalse(os.path.islink(self.path("out", "x00.mid")))
                self.assertEqual(self.files("out"), ["x00.mid", "x01.mid"])
                self.assertEqual(self.read("out/x00.mid"), TUNE_MIDI)
                self.assertEqual(self.read("out/x01.mid"), TUNE_MIDI)

    def test_a_folder_of_an_outputs_name_is_refused_and_kept(self):
        self.put("x.bin", TUNE + TUNE)
        self.put("out/x00.mid/kept.seq", TUNE)
        r = self.run_program("x.bin", "out/")
        self.assertEqual(r.stdout, self.lines("convert start x.bin"))
        self.assertEqual(r.stderr, self.lines("out/x00.mid: " + reason("directory")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["x00.mid"])
        self.assertEqual(self.files("out/x00.mid"), ["kept.seq"])


class Replacing(ProgramTest):
    @only_on("posix", "POSIX permissions and owners")
    def test_a_replacement_keeps_the_permissions_and_owner_as_cp_does(self):
        # How out/x00.mid stands before the run, and what it must be after:
        # its permissions and owner, beside what cp into it gives. The run's
        # umask is 027, so that a new file gets 0640 and a replaced file's
        # own permissions show. The owners are kept when root runs it, as cp
        # keeps them; a symbolic link is replaced by a new file (cp writes
        # through it instead).
        me = (os.geteuid(), os.getegid())
        try:
            nobody = pwd.getpwnam("nobody")
            other = (nobody.pw_uid, nobody.pw_gid)
        except KeyError:
            other = None
        root = os.geteuid() == 0 and other is not None and other != me
        group_only = (me[0], other[1]) if root and other[1] != me[1] else me
        # what, how it stands (None: no file), permissions after, owner after, kept by cp as well
        cases = [
            ("no file", None, 0o640, me, True),
            ("a private file", ("file", 0o600, me), 0o600, me, True),
            ("a file open to all, wider than the umask", ("file", 0o666, me), 0o666, me, True),
            ("a read-only file", ("file", 0o444, me), 0o444, me, root),
            ("another user's program", ("file", 0o755, other), 0o755, other, True),
            ("a file whose group alone is another's", ("file", 0o640, group_only), 0o640, group_only, True),
            ("another user's hard-linked file", ("hard link", 0o640, other), 0o640, other, True),
            ("a symbolic link to a private file", ("symbolic link", 0o600, me), 0o640, me, False),
        ]
        self.put("x.bin", TUNE)
        self.put("source.mid", TUNE_MIDI)
        os.chmod(self.path("source.mid"), 0o666)
        for what, before, permissions, owner, as_cp in cases:
            if owner != me and not root:
                continue  # only root passes another's owner on
            with self.subTest(what):
                for folder in ("out", "by-cp"):
                    shutil.rmtree(self.path(folder), ignore_errors=True)
                    self.mkdir(folder)
                    if before is not None:
                        self.make(folder, *before)
                r = self.run_with_umask(0o027, "x.bin", "out/")
                self.assertEqual((r.status, r.stderr), (0, b""))
                self.assertEqual(self.read("out/x00.mid"), TUNE_MIDI)
                mine = os.lstat(self.path("out/x00.mid"))
                self.assertTrue(stat.S_ISREG(mine.st_mode))
                self.assertEqual(oct(stat.S_IMODE(mine.st_mode)), oct(permissions))
                self.assertEqual((mine.st_uid, mine.st_gid), owner)
                self.assertEqual(mine.st_nlink, 1)
                if before is not None and before[0] != "file":
                    self.assertEqual(self.read("out/kept"), b"kept")  # what the link led to
                    self.assertEqual(oct(stat.S_IMODE(os.stat(self.path("out/kept")).st_mode)), oct(before[1]))
                if as_cp:
                    subprocess.run(["cp", "source.mid", "by-cp/x00.mid"], cwd=self.dir, check=True,
                                   preexec_fn=lambda: os.umask(0o027))
                    theirs = os.stat(self.path("by-cp/x00.mid"))
                    self.assertEqual((stat.S_IMODE(theirs.st_mode), theirs.st_uid, theirs.st_gid),
                                     (stat.S_IMODE(mine.st_mode), mine.st_uid, mine.st_gid))

    @only_on("posix", "POSIX owners and a folder that passes its group on")
    def test_a_folder_that_passes_its_group_on_gives_it_to_new_files_not_to_replacements(self):
        # A set-group-ID folder gives every file made in it its group: an
        # output new there has it, as cp gives it, and a replacement of a file
        # of another group keeps that group, which the new file had to be
        # given back. Each case twice in one run, the folder then held over.
        try:
            other = pwd.getpwnam("nobody").pw_gid
        except KeyError:
            self.skipTest("no user nobody")
        if os.geteuid() != 0 or other == os.getegid():
            self.skipTest("only root gives a file a group it is not in")
        me = (os.geteuid(), os.getegid())
        self.put("x.bin", TUNE + TUNE)
        for what, before, after in [("no file", None, (me[0], other)),
                                    ("a file of the run's own group", me, me)]:
            with self.subTest(what):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                self.mkdir("out")
                os.chown(self.path("out"), me[0], other)
                os.chmod(self.path("out"), 0o2775)
                for name in ("x00.mid", "x01.mid"):
                    if before is not None:
                        self.put(f"out/{name}", b"kept")
                        os.chown(self.path("out", name), *before)
                r = self.run_program("x.bin", "out/")
                self.assertEqual((r.status, r.stderr), (0, b""))
                for name in ("x00.mid", "x01.mid"):
                    self.assertEqual(self.read(f"out/{name}"), TUNE_MIDI)
                    mine = os.lstat(self.path("out", name))
                    self.assertEqual((mine.st_uid, mine.st_gid), after)

    def run_with_umask(self, mask, *args):
        """Runs the program with that umask, which it inherits."""
        before = os.umask(mask)
        try:
            return self.run_program(*args)
        finally:
            os.umask(before)

    def make(self, folder, kind, permissions, owner):
        """x00.mid in folder as a file, a hard link to one (kept) or a
        symbolic link to one, of those permissions and owner."""
        name = "x00.mid" if kind == "file" else "kept"
        self.put(f"{folder}/{name}", b"kept")
        os.chmod(self.path(folder, name), permissions)
        os.chown(self.path(folder, name), *owner)
        if kind == "hard link":
            os.link(self.path(folder, name), self.path(folder, "x00.mid"))
        elif kind == "symbolic link":
            os.symlink(name, self.path(folder, "x00.mid"))

    @only_on("linux", "Linux's limit of a path's length")
    def test_a_folder_path_of_4084_bytes_takes_an_output_and_replaces_it_twice(self):
        # A path may be 4,095 bytes: out/.../one00.mid is 4,093, and a
        # temporary's path beside it would not fit; made in the folder
        # itself, its name is short.
        folder = ("d" * 199 + "/") * 20 + "e" * 83 + "/"
        self.assertEqual(len(folder), 4084)
        self.put("one.seq", TUNE)
        deepest = self.make_folders(folder)
        self.addCleanup(os.close, deepest)
        for run, earlier in enumerate([None, b"from the first run", b"from the second run"]):
            with self.subTest(run=run + 1):
                if earlier is not None:
                    with open("one00.mid", "wb", opener=lambda name, flags: os.open(name, flags, dir_fd=deepest)) as f:
                        f.write(earlier)
                r = self.run_program("one.seq", folder)
                self.assertEqual(r.stdout, self.lines("convert start one.seq", folder + "one00.mid"))
                self.assertEqual((r.status, r.stderr), (0, b""))
                self.assertEqual(os.listdir(deepest), ["one00.mid"])
                with open("one00.mid", "rb", opener=lambda name, flags: os.open(name, flags, dir_fd=deepest)) as f:
                    self.assertEqual(f.read(), TUNE_MIDI)

    def make_folders(self, folder):
        """Makes the folders of a path longer than the system lets a call
        name whole, one inside the other; returns the deepest, open."""
        at = os.open(self.dir, os.O_RDONLY | os.O_DIRECTORY)
        for part in folder.rstrip("/").split("/"):
            os.mkdir(part, dir_fd=at)
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
            os.close(at)
            at = inner
        return at

    @only_on("win32", "the Windows limit of a path's length")
    def test_an_output_folder_without_room_for_a_temporary_fails_before_anything_is_written(self):
        # Each output is written under a temporary name of up to 30
        # characters in its folder first; a path Windows takes has at most
        # 259. A folder that leaves room for x00.mid but not for the
        # temporary fails the output before a byte is written, as a name too
        # long does; one with room for 30 takes it, and replaces it.
        self.put("x.seq", TUNE)
        here = len(windows_path(self.dir)) + 1
        for room, fits in ((12, False), (30, True)):
            with self.subTest(room=room):
                folder = "d" * (259 - room - here - 1) + "\\"
                self.assertEqual(here + len(folder) + room, 259)
                os.makedirs(self.path(folder.replace("\\", "/")), exist_ok=True)
                for run in range(2 if fits else 1):
                    r = self.run_program("x.seq", folder)
                    if fits:
                        self.assertEqual(r.stdout, self.lines("convert start x.seq", folder + "x00.mid"))
                        self.assertEqual((r.status, r.stderr), (0, b""))
                        self.assertEqual(self.files(folder.replace("\\", "/")), ["x00.mid"])
                    else:
                        self.assertEqual(r.stdout, self.lines("convert start x.seq"))
                        self.assertEqual(r.stderr, self.lines(folder + "x00.mid: " + reason("too long")))
                        self.assertEqual(r.status, 2)
                        self.assertEqual(self.files(folder.replace("\\", "/")), [])

    def test_a_signal_while_a_replacement_closes_leaves_the_earlier_file_or_the_new_one_whole(self):
        # The close is slowed, so that SIGTERM comes once the temporary has a
        # name and before it is moved onto out/a00.mid: no temporary is left,
        # and the name has the earlier file or the new one, whole.
        self.put("a.seq", TUNE)
        self.put("out/a00.mid", b"from an earlier run")
        process = subprocess.Popen(Config.program + ["a.seq", "out/"], cwd=self.dir,
                                   env=self._environment(system_faults(VANTOR_SLOW_CLOSE=1500)),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 60
            while not temporaries(self.files("out")) and process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(temporaries(self.files("out")), "no temporary was seen")
            process.send_signal(signal.SIGTERM)
            stdout, stderr = process.communicate(timeout=60)
        finally:
            process.kill()
            process.wait()
        self.assertEqual(process.returncode, -signal.SIGTERM, stderr)
        self.assertEqual(self.files("out"), ["a00.mid"])
        self.assertIn(self.read("out/a00.mid"), [b"from an earlier run", TUNE_MIDI])


class WindowsReplacing(ProgramTest):
    @only_on("win32", "Windows' read-only attribute")
    def test_a_read_only_file_at_an_outputs_name_is_refused_and_kept(self):
        self.put("x.bin", TUNE + TUNE)
        self.put("out/x00.mid", b"kept")
        self.set_attributes("out\\x00.mid", "+r")
        r = self.run_program("x.bin", "out/")
        self.assertEqual(r.stdout, self.lines("convert start x.bin"))
        self.assertEqual(r.stderr, self.lines("out/x00.mid: Permission denied"))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["x00.mid"])
        self.assertEqual(self.read("out/x00.mid"), b"kept")

    @only_on("win32", "Windows' sharing of open files")
    def test_a_move_onto_a_file_held_open_elsewhere_waits_about_a_second_for_it(self):
        # Held for a moment, as a scanner holds a file it reads, then let go:
        # the move is tried again until it goes. Held for longer: the output
        # fails, the file untouched. The file is one of its own, or a hard
        # link to the input, which the run holds too and so must move aside,
        # as the other's handle, not shared for deletion, refuses meanwhile.
        # A file of its own is never moved aside, even where the other's
        # handle would let it: only another name of an input ever is.
        for linked, shared, held_for, replaced in ((False, "", 400, True), (False, "", 5000, False),
                                                   (False, "delete", 5000, False),
                                                   (True, "", 400, True), (True, "", 5000, False)):
            with self.subTest(linked=linked, shared=shared, held_for=held_for):
                self.put("x.bin", TUNE)
                shutil.rmtree(self.path("out"), ignore_errors=True)
                if linked:
                    self.mkdir("out")
                    os.link(self.path("x.bin"), self.path("out", "x00.mid"))
                else:
                    self.put("out/x00.mid", b"kept")
                r = self._run(self._launched(), {"VANTOR_COMMAND_LINE": "vantor x.bin out/",
                                                 "VANTOR_LAUNCH_KEEP_OPEN": windows_path(self.path("out/x00.mid")),
                                                 "VANTOR_LAUNCH_KEEP_FOR": str(held_for),
                                                 "VANTOR_LAUNCH_KEEP_SHARED": shared})
                if replaced:
                    self.assertEqual((r.status, r.stdout, r.stderr),
                                     (0, self.lines("convert start x.bin", "out/x00.mid"), b""))
                    self.assertEqual(self.read("out/x00.mid"), TUNE_MIDI)
                    self.assertEqual(os.stat(self.path("x.bin")).st_nlink, 1)
                else:
                    self.assertEqual((r.status, r.stdout, r.stderr),
                                     (2, self.lines("convert start x.bin"), self.lines("out/x00.mid: Permission denied")))
                    self.assertEqual(self.read("out/x00.mid"), TUNE if linked else b"kept")
                    self.assertEqual(os.stat(self.path("x.bin")).st_nlink, 2 if linked else 1)
                self.assertEqual(self.read("x.bin"), TUNE)
                self.assertEqual(self.files("out"), ["x00.mid"])

    def test_runs_at_once_into_one_folder_all_write_every_output(self):
        # Each replaces the other's files of the same names as they come: on
        # Windows a move onto a file another process has open is refused for
        # that moment.
        for name in ("a", "b"):
            self.put(f"{name}/x.seq", TUNE * 20)
        self.mkdir("out")
        expected = self.lines("convert start x.seq", *(f"out/x{i:02d}.mid" for i in range(20)))
        for round in range(8):
            programs = [subprocess.Popen(Config.program + [f"{name}/x.seq", "out/"], cwd=self.dir,
                                         env=self._environment(), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE) for name in ("a", "b")]
            for program, name in zip(programs, ("a", "b")):
                stdout, stderr = program.communicate(timeout=120)
                with self.subTest(round=round, run=name):
                    self.assertEqual((program.returncode, stderr), (0, b""))
                    self.assertEqual(stdout, expected.replace(b"convert start ", b"convert start " + name.encode() + b"/"))
        self.assertEqual(self.files("out"), [f"x{i:02d}.mid" for i in range(20)])
        for i in range(20):
            self.assertEqual(self.read(f"out/x{i:02d}.mid"), TUNE_MIDI)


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


class RemadeFolder(PipedInput):
    def test_an_output_folder_removed_and_made_again_during_a_run_takes_the_next_output(self):
        # The folder of one output is held for the next: one removed and made
        # again under its path between them gets the next output where the
        # path leads now, and a file of the output's name there is replaced
        # as any other, its permissions kept.
        if not hasattr(os, "mkfifo"):
            self.skipTest("needs a FIFO")
        self.put("a.seq", TUNE)
        for what, earlier in [("empty", None), ("with a file of the output's name", 0o640)]:
            with self.subTest(what):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                self.mkdir("out")
                pipe = self.hold_fifo("b.fifo")
                program = self.start_program("a.seq", "b.fifo", "out/", stdout=subprocess.PIPE,
                                             stderr=subprocess.PIPE)
                try:
                    self.wait_until_exists("out/a00.mid", program)
                    shutil.rmtree(self.path("out"))
                    self.mkdir("out")
                    if earlier is not None:
                        self.put("out/b00.mid", b"from an earlier run")
                        os.chmod(self.path("out/b00.mid"), earlier)
                    self.feed(pipe, TUNE, program)
                    self.wait_until_taken(pipe, program)
                    pipe.close()
                    stdout, stderr = program.communicate(timeout=60)
                finally:
                    pipe.close()
                    program.kill()
                    program.wait()
                self.assertEqual((program.returncode, stderr), (0, b""))
                self.assertEqual(stdout, self.lines("convert start a.seq", "out/a00.mid",
                                                    "convert start b.fifo", "out/b00.mid"))
                self.assertEqual(self.files("out"), ["b00.mid"])
                self.assertEqual(self.read("out/b00.mid"), TUNE_MIDI)
                if earlier is not None and Config.platform != "win32":
                    self.assertEqual(oct(stat.S_IMODE(os.stat(self.path("out/b00.mid")).st_mode)), oct(earlier))


class Interruption(PipedInput):
    def make_big_input(self):
        """A signature, then gigabytes of zeros that read fast from a sparse file."""
        with open(self.path("big.bin"), "wb") as f:
            f.write(sd.sequence(b""))
            f.truncate(4 << 30)

    @only_on("linux", "sends POSIX signals and reads Linux's /proc")
    def test_an_interrupted_output_leaves_the_earlier_file_of_its_name(self):
        self.make_big_input()
        self.mkdir("out")
        for sig in ENDING_SIGNALS:
            with self.subTest(signal=sig.name):
                self.put("out/big00.mid", TUNE_MIDI)
                process = self.start_program("big.bin", "out/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    self.wait_until_it_has_written(process.pid, 1 << 20)
                    process.send_signal(sig)
                    stdout, stderr = process.communicate(timeout=60)
                finally:
                    process.kill()
                    process.wait()
                self.assertEqual(process.returncode, -sig, stderr)
                self.assertEqual(stdout, self.lines("convert start big.bin"))
                self.assertEqual(self.files("out"), ["big00.mid"])
                self.assertEqual(self.read("out/big00.mid"), TUNE_MIDI)

    @only_on("linux", "starts the program in a Linux PID namespace of its own")
    def test_sigterm_ends_a_run_that_is_the_first_process_of_its_namespace(self):
        # As PID 1 (in a container), the default action of SIGTERM does not
        # end a process: the run ends itself with 128 + 15, which unshare
        # hands on.
        if Config.qemu:
            self.skipTest("under qemu-user the first process is the emulator, which ends by signals of its own")
        if not shutil.which("unshare"):
            self.skipTest("needs unshare")
        self.make_big_input()
        self.mkdir("out")
        self.put("out/big00.mid", TUNE_MIDI)
        # The sanitizers' leak check, which _exit runs, cannot stop the
        # threads of a first process and fails now and then: it is not what
        # this case shows.
        env = self._environment()
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        unshare = subprocess.Popen(["unshare", "--fork", "--pid", "--mount-proc", *Config.program, "big.bin", "out/"],
                                   cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            first = self.child_of(unshare)
            self.wait_until_it_has_written(first, 1 << 20)
            os.kill(first, signal.SIGTERM)
            stdout, stderr = unshare.communicate(timeout=60)
        finally:
            unshare.kill()
            unshare.wait()
        self.assertEqual(unshare.returncode, 128 + signal.SIGTERM, stderr)
        self.assertEqual(stdout, self.lines("convert start big.bin"))
        self.assertEqual(self.files("out"), ["big00.mid"])
        self.assertEqual(self.read("out/big00.mid"), TUNE_MIDI)

    def child_of(self, process):
        """The process number, as this side of the namespace sees it, of the
        child process starts; skips when process could not start one."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{process.pid}/task/{process.pid}/children") as f:
                    children = f.read().split()
                if children:
                    return int(children[0])
            except OSError:
                pass
            if process.poll() is not None:
                self.skipTest("cannot start a PID namespace here: " + process.stderr.read().decode(errors="replace"))
            time.sleep(0.01)
        self.fail("no child process")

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
                self.assertEqual(program.returncode, self.status_after(interruption), stderr)
                written = [f"a{i:02d}.mid" for i in range(9)]
                self.assertEqual(stdout, self.lines("convert start a.seq", *("out/" + name for name in written),
                                                    "convert start " + piped))
                self.assertEqual(stderr, b"")
                self.assertEqual(self.files("out"), sorted(written + ["an-input-read-from-a-pipe00.mid"]))
                self.assertEqual(self.read("out/a08.mid"), TUNE_MIDI)
                self.assertEqual(self.read("out/an-input-read-from-a-pipe00.mid"), TUNE_MIDI)

    def test_interruptions_while_outputs_complete_leave_each_printed_file_whole(self):
        # Outputs complete one after another, each taking its name as the
        # interruption comes, again and again: whatever the interruption
        # meets, it ends the run with no error line and no temporary, and
        # every file there is complete (a file moved onto its name before
        # the interruption took its lock may not have been printed yet).
        self.put("many.seq", TUNE * 20000)
        self.mkdir("out")
        interruption = signal.SIGINT if Config.is_on("posix") else "c"
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                for name in self.files("out"):
                    os.remove(self.path("out", name))
                program = self.start_interruptible("many.seq", "out/")
                try:
                    self.wait_until_written(program, "out", 20 + 10 * attempt)
                    self.interrupt(program, interruption)
                    stdout, stderr = program.communicate(timeout=60)
                finally:
                    program.kill()
                    program.wait()
                self.assertEqual(program.returncode, self.status_after(interruption), stderr)
                self.assertEqual(stderr, b"")
                names = self.files("out")
                self.assertEqual(temporaries(names), [])
                lines = stdout.split(Config.eol())[1:-1]
                self.assertLess(len(lines), 20000, "the run was not interrupted")
                for line in lines:
                    self.assertIn(os.path.basename(line.decode()), names)
                for name in names:
                    self.assertEqual(self.read("out/" + name), TUNE_MIDI, name)

    def status_after(self, interruption):
        """The status of a run ended by the interruption: 128 + the signal's
        number (as Python shows it, killed by the signal), or on Windows
        that of a console event."""
        return -interruption if Config.is_on("posix") else status_of_console_event()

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

    def wait_until_written(self, program, folder, count):
        """Waits until folder holds count files (the program's output may
        reach the test only when it ends)."""
        deadline = time.monotonic() + 60
        while len(self.files(folder)) < count:
            if program.poll() is not None or time.monotonic() > deadline:
                self.fail(f"the outputs were not being written: {program.communicate()}")
            time.sleep(0.01)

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

    def wait_until_it_has_written(self, pid, size):
        """Waits until the process pid has written size bytes, as the system counts them."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                with open(f"/proc/{pid}/io") as f:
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

    @only_on("posix", "a pipe whose reader has gone ends a POSIX writer with SIGPIPE")
    def test_an_error_line_that_meets_a_closed_pipe_leaves_no_temporary(self):
        # As "vantor ... 2>&1 | head" does once head has gone: the line that
        # says the disk is full ends the run before the output is given up.
        self.mount_small_disk("out", 64 * 1024)
        self.put("a.seq", TUNE + BIG)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            program = self.start_program("a.seq", "out/", stdout=subprocess.DEVNULL, stderr=writer)
        finally:
            os.close(writer)
        program.wait(timeout=120)
        self.assertEqual(program.returncode, -signal.SIGPIPE)
        self.assertEqual(self.files("out"), ["a00.mid"])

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
    # Where the library of system faults fixes the random source, the random
    # part of the first temporary name a run tries; the next tries count up.
    FIRST = 0x5EED0000

    def test_temporary_names_taken_already_are_passed_over_up_to_a_thousand(self):
        # Files under the names the program's temporaries would take, with
        # its process number, as runs killed earlier leave them where process
        # numbers repeat (always 1 in a container) or as someone may make
        # them: the first (a stranger's file), the first 100, the first 999
        # are passed over; with 1,000 taken the output fails with the
        # system's reason and the rest of its input is skipped.
        if Config.platform == "win32":
            self.skipTest("the random part is fixed only by the library of system faults, on Linux; on Windows "
                          "the unit test TemporaryFilesTest.TakenTemporaryNamesArePassedOverUpToAThousand shows it")
        fixed = system_faults(VANTOR_RANDOM_FROM=self.FIRST)
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        stranger = b"not the program's own"
        for taken in (1, 100, 999, 1000):
            with self.subTest(taken=taken):
                for name in self.files("out"):
                    os.remove(self.path("out", name))
                self.put("out/a00.mid", b"from an earlier run")  # replaced through a temporary, on Linux too
                r, names = self.run_with_names_taken(
                    lambda pid: [temporary_name(pid, self.FIRST + n) for n in range(taken)], stranger,
                    "a.seq", "b.seq", "out/", env=fixed)
                if taken < 1000:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid", "out/a01.mid",
                                                          "convert start b.seq", "out/b00.mid"))
                    self.assertEqual((r.status, r.stderr), (0, b""))
                    self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)
                    written = ["a00.mid", "a01.mid", "b00.mid"]
                else:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq",
                                                          "out/b00.mid"))
                    self.assertEqual(r.stderr, self.lines("out/a00.mid: " + os.strerror(errno.EEXIST)))
                    self.assertEqual(r.status, 2)
                    self.assertEqual(self.read("out/a00.mid"), b"from an earlier run")
                    written = ["a00.mid", "b00.mid"]
                self.assertEqual(self.files("out"), sorted(written + names))
                self.assertEqual(self.read("out/" + names[-1]), stranger)

    def test_stale_temporaries_of_the_runs_process_number_are_left_alone(self):
        # 100 files with the run's process number, as runs of an earlier
        # version killed outright under the same number (always 1 in a
        # container, the same few under Wine) left them, counted from 0,
        # block nothing and stay.
        self.put("a.seq", TUNE + TUNE)
        self.mkdir("out")
        self.put("out/a00.mid", b"from an earlier run")
        stale = b"left by a run killed earlier"
        r, names = self.run_with_names_taken(lambda pid: [temporary_name(pid, str(n)) for n in range(100)], stale,
                                             "a.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid", "out/a01.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("out"), sorted(["a00.mid", "a01.mid"] + names))
        self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)
        self.assertEqual(self.read("out/" + names[0]), stale)

    def run_with_names_taken(self, names_of, data, *args, env=None):
        """Runs the program with a file of data in out/ under each of the
        names names_of gives for its process number, made before it runs: on
        POSIX in the child before it becomes the program, on Windows while
        the launcher holds it. Returns the result and the names."""
        names = []

        def take(pid):
            names.extend(names_of(pid))
            for name in names:
                with open(self.path("out", name), "wb") as f:
                    f.write(data)

        if Config.is_on("posix"):
            program = subprocess.Popen(Config.program + list(args), cwd=self.dir, env=self._environment(env),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       preexec_fn=lambda: take(os.getpid()))
            names = names_of(program.pid)
        else:
            hold = self.path("hold")
            program = self.start_launched(" ".join(["vantor", *args]),
                                          {**(env or {}), "VANTOR_LAUNCH_HOLD": windows_path(hold)},
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 120  # Wine's first start makes its prefix
            while not os.path.exists(hold):
                if program.poll() is not None or time.monotonic() > deadline:
                    self.fail(f"the launcher did not hold the program: {program.communicate()}")
                time.sleep(0.01)
            with open(hold) as f:
                take(int(f.read()))
            os.remove(hold)
        stdout, stderr = program.communicate(timeout=120)
        return Result(program.returncode, stdout, stderr), names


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


class InputCutShort(ProgramTest):
    def test_an_input_cut_short_while_read_fails_keeping_the_outputs_made_before(self):
        # A long input is read through views of it where the system lends
        # them; one cut short under them reads as zeros from there, which no
        # output is made of, and the run does not crash.
        unended = sd.SIGNATURE + sd.header() + b"\x40" * (2 << 20)
        self.put("long.seq", TUNE + bytes((512 << 10) - len(TUNE)) + unended)
        self.mkdir("out")
        r = self.run_program("long.seq", "out/", env=cut_viewed(1 << 20))
        if os.path.getsize(self.path("long.seq")) > 1 << 20:
            self.skipTest("no views lent here: the system does not tell where a page of one was lost")
        self.assertEqual(r.stdout, self.lines("convert start long.seq", "out/long00.mid"))
        self.assertEqual(r.stderr, self.lines("long.seq: cut short while it was read"))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files("out"), ["long00.mid"])
        self.assertEqual(self.read("out/long00.mid"), TUNE_MIDI)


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


    @only_on("linux", "files without a name are Linux's")
    def test_an_unnamed_output_is_named_through_proc_where_the_kernel_refuses_its_descriptor(self):
        # Kernels before 6.10 refuse a link by descriptor to a user without
        # CAP_DAC_READ_SEARCH in these ways; the name /proc gives the file
        # then links it. Any other failure is the output's own.
        cases = [(errno.ENOENT, True), (errno.EPERM, True), (errno.EINVAL, True), (errno.EIO, False)]
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        for error, falls_back in cases:
            with self.subTest(errno=errno.errorcode[error]):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                self.put("out/b00.mid", b"from an earlier run")  # replaced through a temporary
                r = self.run_program("a.seq", "b.seq", "out/",
                                     env=system_faults(VANTOR_FAIL_LINK_BY_DESCRIPTOR=error))
                if falls_back:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid", "out/a01.mid",
                                                          "convert start b.seq", "out/b00.mid"))
                    self.assertEqual((r.status, r.stderr), (0, b""))
                    self.assertEqual(self.files("out"), ["a00.mid", "a01.mid", "b00.mid"])
                    for name in self.files("out"):
                        self.assertEqual(self.read("out/" + name), TUNE_MIDI, name)
                else:
                    self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq"))
                    self.assertEqual(r.stderr, self.lines("out/a00.mid: " + os.strerror(error),
                                                          "out/b00.mid: " + os.strerror(error)))
                    self.assertEqual(r.status, 2)
                    self.assertEqual(self.files("out"), ["b00.mid"])
                    self.assertEqual(self.read("out/b00.mid"), b"from an earlier run")


class FailingMove(ProgramTest):
    # Whether an output of a free name is moved onto it too (a named
    # temporary), or linked to it straight (a file without a name).
    new_names_move = False

    def test_a_move_that_fails_keeps_the_earlier_file_and_leaves_no_temporary(self):
        # Refused as an append-only folder, a read-only share, another file
        # system or a full quota refuse it. a00.mid had no file of its name,
        # b00.mid had one.
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE)
        for error in (errno.EACCES, errno.EPERM, errno.EXDEV, errno.ENOSPC):
            with self.subTest(errno=errno.errorcode[error]):
                shutil.rmtree(self.path("out"), ignore_errors=True)
                self.put("out/b00.mid", b"from an earlier run")
                r = self.run_program("a.seq", "b.seq", "out/", env=system_faults(VANTOR_FAIL_RENAME=error))
                failed = ["a00.mid", "b00.mid"] if self.new_names_move else ["b00.mid"]
                written = [] if self.new_names_move else ["out/a00.mid"]
                self.assertEqual(r.stdout, self.lines("convert start a.seq", *written, "convert start b.seq"))
                self.assertEqual(r.stderr, self.lines(*("out/" + name + ": " + os.strerror(error) for name in failed)))
                self.assertEqual(r.status, 2)
                self.assertEqual(self.files("out"), ["b00.mid"] if self.new_names_move else ["a00.mid", "b00.mid"])
                self.assertEqual(self.read("out/b00.mid"), b"from an earlier run")

    def test_a_temporary_the_system_will_not_remove_is_named_in_the_reason(self):
        self.put("b.seq", TUNE)
        self.mkdir("out")
        self.put("out/b00.mid", b"from an earlier run")
        r = self.run_program("b.seq", "out/", env=system_faults(VANTOR_FAIL_RENAME=errno.EPERM,
                                                                 VANTOR_FAIL_REMOVE=errno.EPERM))
        self.assert_left(r, "b00.mid", os.strerror(errno.EPERM))

    @only_on("linux", "makes an append-only folder with chattr")
    def test_an_append_only_folder_keeps_the_earlier_file_and_names_the_temporary_left(self):
        # Nothing in it can be renamed or removed: a new name is linked to its
        # file straight where the system has files without a name, else its
        # temporary stays too.
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        self.put("out/b00.mid", b"from an earlier run")
        if not shutil.which("chattr"):
            self.skipTest("needs chattr (e2fsprogs)")
        made = subprocess.run(["chattr", "+a", self.path("out")], capture_output=True)
        if made.returncode != 0:
            self.skipTest("cannot make an append-only folder here: " + made.stderr.decode(errors="replace"))
        try:
            r = self.run_program("b.seq", "out/")
            self.assert_left(r, "b00.mid", os.strerror(errno.EPERM))
            if not self.new_names_move:
                r = self.run_program("a.seq", "out/")
                self.assertEqual((r.status, r.stdout, r.stderr), (0, self.lines("convert start a.seq", "out/a00.mid"), b""))
                self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)
        finally:
            subprocess.run(["chattr", "-a", self.path("out")], capture_output=True)

    def assert_left(self, r, name, why):
        """That the output name failed for why, keeping the earlier file, and
        that the one temporary left, holding the whole output, is named."""
        left = temporaries(self.files("out"))
        self.assertEqual(len(left), 1, self.files("out"))
        self.assertEqual(r.stdout, self.lines("convert start " + name[:-6] + ".seq"))
        self.assertEqual(r.stderr, self.lines(f"out/{name}: {why}; out/{left[0]} is left"))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.read("out/" + name), b"from an earlier run")
        self.assertEqual(self.read("out/" + left[0]), TUNE_MIDI)


class IgnoredSignals(PipedInput):
    @only_on("posix", "sends POSIX signals")
    def test_a_signal_ignored_at_start_stays_ignored(self):
        # As nohup starts it: the terminal's hang-up, and Ctrl-C for a job in
        # the background, must not end the run; nor any other ending signal
        # the caller ignores (SIGPIPE, as some servers start their children).
        ignored = ENDING_SIGNALS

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


class LinesOfQuickInputs(ProgramTest):
    @only_on("posix", "opens a FIFO that has no writer yet, which waits for one")
    def test_each_line_is_out_before_the_run_waits_on_its_next_input(self):
        # A small input's start line may wait for the path written after it,
        # never for the next input: here the run then waits for the FIFO's
        # writer, having printed nothing for it yet.
        self.put("one.seq", TUNE)
        self.put("none.seq", b"no sequence here")
        os.mkfifo(self.path("in.fifo"))
        self.mkdir("out")
        program = self.start_program("one.seq", "none.seq", "in.fifo", "out/",
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(program.stdout.readline() for _ in range(3)),
                                  daemon=True)
        try:
            reader.start()
            reader.join(timeout=30)
            self.assertEqual(b"".join(lines), self.lines("convert start one.seq", "out/one00.mid",
                                                         "convert start none.seq"))
            with open(self.path("in.fifo"), "wb") as pipe:
                pipe.write(TUNE)
            stdout, stderr = program.communicate(timeout=60)
        finally:
            program.kill()
            program.wait()
        self.assertEqual((program.returncode, stdout, stderr),
                         (0, self.lines("convert start in.fifo", "out/in00.mid"), b""))


class SignalDuringCleanup(PipedInput):
    @only_on("linux", "sends POSIX signals and reads Linux's /proc")
    def test_a_second_signal_during_the_cleanup_waits_and_the_first_ends_the_run(self):
        # The removal of the temporary is slowed, so that SIGTERM comes while
        # the handler of SIGINT is still at it.
        Interruption.make_big_input(self)
        self.mkdir("out")
        env = system_faults(VANTOR_REFUSE_UNNAMED=errno.EOPNOTSUPP, VANTOR_SLOW_REMOVE=1500)
        process = subprocess.Popen(Config.program + ["big.bin", "out/"], cwd=self.dir, env=self._environment(env),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            Interruption.wait_until_it_has_written(self, process.pid, 1 << 20)
            process.send_signal(signal.SIGINT)
            time.sleep(0.5)
            process.send_signal(signal.SIGTERM)
            stdout, stderr = process.communicate(timeout=60)
        finally:
            process.kill()
            process.wait()
        self.assertEqual(process.returncode, -signal.SIGINT, stderr)
        self.assertEqual(stdout, self.lines("convert start big.bin"))
        self.assertEqual(self.files("out"), [])


class FullDiskThroughNamedTemporaries(NamedTemporaries, FullDisk):
    pass


class InterruptionThroughNamedTemporaries(NamedTemporaries, Interruption):
    pass


class RemadeFolderThroughNamedTemporaries(NamedTemporaries, RemadeFolder):
    pass


class InterruptionOnAFuseMount(OnAFuseMount, Interruption):
    pass


class ReplacingThroughNamedTemporaries(NamedTemporaries, Replacing):
    pass


class TakenNamesThroughNamedTemporaries(NamedTemporaries, TakenNames):
    pass


class FailingCloseThroughNamedTemporaries(NamedTemporaries, FailingClose):
    pass


class FailingMoveThroughNamedTemporaries(NamedTemporaries, FailingMove):
    new_names_move = True


if __name__ == "__main__":
    main()
