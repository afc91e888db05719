"""The status line and the summary: shown when the error stream is a
terminal (a pseudo-terminal here), and nothing at all added when it is a
file or a pipe. Each case makes its input last past the program's quiet
second for a reason of its own, not the machine's speed: a FIFO fed a
little at a time, or standard output let through a little at a time, until
the terminal shows the status line; where none may show, until the quiet
second is over.
"""
import fcntl
import io
import os
import pty
import re
import signal
import struct
import subprocess
import termios
import threading
import time
import zipfile

import seqdata as sd
from harness import Config, ProgramTest, main, reason, windows_path

TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
KiB, MiB = 1024, 1024 * 1024

# Every form the line takes, the narrower ones giving up the rate, the total,
# the name and words in turn; a figure is always whole.
BYTES = rb"[\d.]+ (?:B|[KMGTPE]iB)"
STATUS = re.compile(rb"(?:(?P<name>.+): )?(?:(?P<scanned>" + BYTES + rb")"
                    rb"(?: of (?P<size>" + BYTES + rb"))?(?: \((?P<percent>\d+)%\))?|(?P<alone>\d+)%)"
                    rb"(?P<rate>, " + BYTES + rb"/s)?, (?P<count>\d+)(?P<words> sequences?)? written")
UNITS = {b"B": 1, b"KiB": KiB, b"MiB": MiB, b"GiB": 1024 * MiB}


PIPE_SIZE = 4096
# The program draws no status line in an input's first second.
QUIET_SECONDS = 1.0
# How long a case lets the program go on between two looks at what it drew.
STEP_SECONDS = 0.02


def waiting_bytes(fd):
    """How many bytes wait to be read from the pipe."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def byte_count(text):
    value, unit = text.split(b" ")
    return float(value) * UNITS[unit]


def byte_unit(text):
    return UNITS[text.split(b" ")[1]]


def statuses(raw):
    """Every status line drawn: the pieces between carriage returns and line
    ends that read as one, without the blanks that pad them."""
    pieces = (piece.rstrip(b" ") for piece in re.split(rb"[\r\n]", raw))
    return [m for m in map(STATUS.fullmatch, pieces) if m]


def screen(raw):
    """The rows a terminal shows after these bytes: a carriage return goes
    back to the start of the row, a line end to a new row, any other byte
    takes the next column. Blanks at the end of a row do not show."""
    rows, row, column = [], bytearray(), 0
    for byte in raw:
        if byte == 0x0D:
            column = 0
        elif byte == 0x0A:
            rows.append(bytes(row).rstrip(b" "))
            row, column = bytearray(), 0
        else:
            row[column:column + 1] = bytes([byte])
            column += 1
    if row.rstrip(b" "):
        rows.append(bytes(row).rstrip(b" "))
    return rows


def console_rows(data):
    """The rows a Windows console shows, as the launcher wrote them, without
    the blank ones at the end (the cursor's row among them)."""
    rows = data.split(b"\n")[:-1]
    while rows and not rows[-1]:
        rows.pop()
    return rows


class Terminal:
    """A pseudo-terminal of the given width whose output is collected as it comes."""

    def __init__(self, columns=80):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.output = bytearray()
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._collect, daemon=True)
        self._reader.start()

    def _collect(self):
        while True:
            try:
                data = os.read(self.master, 4096)
            except OSError:  # the last holder of the other side closed it
                return
            if not data:
                return
            with self._changed:
                self.output += data
                self._changed.notify_all()

    def shows_status(self, timeout):
        """Waits up to timeout seconds for a status line; whether one was drawn."""
        with self._changed:
            return self._changed.wait_for(lambda: statuses(bytes(self.output)), timeout)

    def started(self):
        """The program holds the other side now; closing ours lets the end show."""
        os.close(self.slave)

    def close(self):
        self._reader.join(timeout=30)
        os.close(self.master)
        return bytes(self.output)


class ProgressTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.mkdir("out")

    def feed(self, fifo, chunks, until=None):
        """Writes the chunks into the FIFO from another thread. With until, a
        function of a timeout that says whether to go on, zeros come first, a
        page at a time, until it says so; so the input lasts as long as the
        case needs and no longer."""
        def write():
            with open(self.path(fifo), "wb") as f:
                if until is not None:
                    deadline = time.monotonic() + 60
                    while not until(STEP_SECONDS) and time.monotonic() < deadline:
                        f.write(bytes(PIPE_SIZE))
                        f.flush()
                for chunk in chunks:
                    f.write(chunk)
                    f.flush()
        feeder = threading.Thread(target=write, daemon=True)
        feeder.start()
        return feeder

    @staticmethod
    def quiet_second_over():
        """A function of a timeout, for feed and run_stalled, that says whether
        the quiet second of a program started now is over (waiting up to the
        timeout for it): for the cases where no status line may show."""
        over = time.monotonic() + QUIET_SECONDS + 10 * STEP_SECONDS

        def ask(timeout):
            time.sleep(min(timeout, max(0, over - time.monotonic())))
            return time.monotonic() >= over
        return ask

    def put_stalling_input(self, name, size, sequences):
        """A sparse file of size bytes with that many sequences in its middle:
        their output paths overflow a small pipe on standard output."""
        with open(self.path(name), "wb") as f:
            f.seek(size // 2)
            f.write(TUNE * sequences)
            f.truncate(size)

    def run_stalled(self, args, stderr, terminal=None):
        """Runs the program with standard output a pipe of one page that is
        held full, halfway through its input, until the program's quiet
        second is over; then, with a terminal as its error stream, let
        through a KiB at a time until the terminal shows the status line.
        Returns the status and what standard output got."""
        quiet_over = self.quiet_second_over()
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, getattr(fcntl, "F_SETPIPE_SZ", 1031), PIPE_SIZE)
        program = self.start_program(*args, stdout=write_end, stderr=stderr)
        os.close(write_end)
        stdout = bytearray()
        with os.fdopen(read_end, "rb", buffering=0) as f:
            # Full: less room left than one more output path takes.
            deadline = time.monotonic() + 60
            while (waiting_bytes(f.fileno()) < PIPE_SIZE - 32 and program.poll() is None
                   and time.monotonic() < deadline):
                time.sleep(STEP_SECONDS)
            while not quiet_over(STEP_SECONDS):
                pass
            while terminal is not None and not terminal.shows_status(STEP_SECONDS) and time.monotonic() < deadline:
                if waiting_bytes(f.fileno()) or program.poll() is not None:
                    stdout += f.read(KiB)
            while True:
                data = f.read(64 * KiB)
                if not data:
                    break
                stdout += data
        return program.wait(timeout=120), bytes(stdout)


class OnATerminal(ProgressTest):
    def setUp(self):
        if Config.platform == "win32":
            self.skipTest("a pseudo-terminal is no Windows console, and Wine offers none to drive")
        super().setUp()

    def test_slow_fifo_shows_the_status_line_and_leaves_the_lines_as_they_are(self):
        fifo = "a-slow-input-from-a-pipe.fifo"
        os.mkfifo(self.path(fifo))
        chunks = [bytes(64 * KiB) + TUNE] * 16
        args = [fifo, "missing.seq", "out/"]
        lines = [b"convert start " + fifo.encode()]
        lines += [f"out/a-slow-input-from-a-pipe{i:02d}.mid".encode() for i in range(16)]
        lines += [b"missing.seq: " + reason("missing").encode()]

        # As a file or pipe gets them, both streams in one.
        feeder = self.feed(fifo, chunks)
        program = self.start_program(*args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(program.communicate(timeout=120)[0], self.lines(*lines))
        feeder.join(timeout=30)

        terminal = Terminal(columns=60)
        feeder = self.feed(fifo, chunks, until=terminal.shows_status)
        program = self.start_program(*args, stdout=terminal.slave, stderr=terminal.slave)
        terminal.started()
        self.assertEqual(program.wait(timeout=120), 2)
        feeder.join(timeout=30)
        raw = terminal.close()

        drawn = statuses(raw)
        self.assertTrue(drawn, raw)
        for status in drawn:
            self.assertLessEqual(len(status[0]), 59, status[0])  # never wraps
            # Cut to its end: the figures leave at least eight bytes of it.
            self.assertTrue(status["name"].startswith(b"...") and status["name"].endswith(b".fifo"), status[0])
            self.assertIsNone(status["size"])  # a FIFO has none
        self.assertEqual(screen(raw), lines + [b"vantor: 1 input converted, 16 sequences written, 1 failed"])
        self.assertEqual(self.read("out/a-slow-input-from-a-pipe15.mid"), TUNE_MIDI)

    def test_large_file_shows_the_percent_and_a_narrow_terminal_gives_up_figures_whole(self):
        size = 256 * MiB
        self.put_stalling_input("big.bin", size, 600)
        # columns: what is shown of the total, the rate and the words.
        for columns, total, rate, words in ((80, b"256.0 MiB", True, True), (50, None, False, True),
                                            (40, None, False, False)):
            with self.subTest(columns=columns):
                terminal = Terminal(columns)
                status, stdout = self.run_stalled(["big.bin", "out/"], stderr=terminal.slave, terminal=terminal)
                terminal.started()
                raw = terminal.close()
                self.assertEqual(status, 0)
                self.assertEqual(stdout, self.lines("convert start big.bin",
                                                    *(f"out/big{i:02d}.mid" for i in range(600))))

                drawn = statuses(raw)
                self.assertTrue(drawn, raw)
                for status in drawn:
                    self.assertLessEqual(len(status[0]), columns - 1, status[0])
                    self.assertEqual((status["name"], status["size"]), (b"big.bin", total), status[0])
                    self.assertEqual((bool(status["rate"]), bool(status["words"])), (rate, words), status[0])
                    # The percent is rounded down from the bytes scanned, which
                    # are shown to the nearest tenth of their unit.
                    scanned, half = byte_count(status["scanned"]), 0.05 * byte_unit(status["scanned"])
                    self.assertIn(int(status["percent"]), range(int(100 * (scanned - half) / size),
                                                                int(100 * (scanned + half) / size) + 1), status[0])
                self.assertEqual(screen(raw), [b"vantor: 1 input converted, 600 sequences written, 0 failed"])

    def test_a_zip_shows_how_far_through_its_own_bytes_the_scan_is(self):
        # 64 MiB of member data, deflated to about 64 KiB: the line counts the zip's bytes.
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            archive.writestr("big.bin", bytes(32 * MiB) + TUNE * 600 + bytes(32 * MiB), zipfile.ZIP_DEFLATED)
        self.put("big.zip", buffer.getvalue())
        size = len(buffer.getvalue())
        terminal = Terminal(80)
        status, stdout = self.run_stalled(["big.zip", "out/"], stderr=terminal.slave)
        terminal.started()
        raw = terminal.close()
        self.assertEqual(status, 0)
        self.assertEqual(stdout, self.lines("convert start big.zip", *(f"out/big{i:02d}.mid" for i in range(600))))
        drawn = statuses(raw)
        self.assertTrue(drawn, raw)
        for status in drawn:
            scanned, total = byte_count(status["scanned"]), byte_count(status["size"])
            self.assertAlmostEqual(total, size, delta=size / 100, msg=status[0])
            self.assertLessEqual(scanned, total, status[0])
            half = 0.05 * byte_unit(status["scanned"])
            self.assertIn(int(status["percent"]), range(int(100 * (scanned - half) / size),
                                                        int(100 * (scanned + half) / size) + 1), status[0])

    def test_a_terminal_narrower_than_the_shortest_status_line_gets_none_but_the_summary(self):
        # A pipe's shortest, "0 B, 0 written", takes 14 columns, and one is
        # kept free: a wrapped line could not be drawn over again.
        fifo = "slow.fifo"
        os.mkfifo(self.path(fifo))
        for columns in (1, 2, 14):
            with self.subTest(columns=columns):
                terminal = Terminal(columns)
                feeder = self.feed(fifo, [bytes(64 * KiB) + TUNE] * 8, until=self.quiet_second_over())
                program = self.start_program(fifo, "out/", stdout=subprocess.DEVNULL, stderr=terminal.slave)
                terminal.started()
                self.assertEqual(program.wait(timeout=120), 0)
                feeder.join(timeout=30)
                raw = terminal.close()
                self.assertEqual(raw, b"vantor: 1 input converted, 8 sequences written, 0 failed\r\n")

    def test_a_run_where_every_input_fails_still_ends_with_the_summary(self):
        self.put("a.seq", TUNE)
        terminal = Terminal()
        program = self.start_program("missing.seq", "a.seq", "nowhere/", stdout=terminal.slave, stderr=terminal.slave)
        terminal.started()
        self.assertEqual(program.wait(timeout=120), 2)
        raw = terminal.close()
        self.assertEqual(screen(raw), [b"missing.seq: " + reason("missing").encode(),
                                       b"convert start a.seq",
                                       b"nowhere/a00.mid: " + reason("missing").encode(),
                                       b"vantor: nowhere/ does not exist; make it first (mkdir nowhere) "
                                       b"or name another folder",
                                       b"vantor: 0 inputs converted, 0 sequences written, 2 failed"])

    def test_lines_to_standard_output_in_a_file_leave_the_status_line_be(self):
        # They never reach the terminal, so the line is drawn over itself
        # and erased only once, when its input ends.
        fifo = "slow.fifo"
        os.mkfifo(self.path(fifo))
        terminal = Terminal()
        feeder = self.feed(fifo, [bytes(64 * KiB) + TUNE] * 16, until=terminal.shows_status)
        with open(self.path("stdout"), "wb") as stdout:
            program = self.start_program(fifo, "out/", stdout=stdout, stderr=terminal.slave)
            terminal.started()
            self.assertEqual(program.wait(timeout=120), 0)
        feeder.join(timeout=30)
        raw = terminal.close()
        self.assertEqual(self.read("stdout"),
                         self.lines("convert start " + fifo, *(f"out/slow{i:02d}.mid" for i in range(16))))
        self.assertTrue(statuses(raw), raw)
        self.assertEqual(len(re.findall(rb"\r +\r", raw)), 1, raw)
        self.assertEqual(screen(raw), [b"vantor: 1 input converted, 16 sequences written, 0 failed"])


class SteadyFeed:
    """Writes a chunk into a FIFO, held open from before the program starts
    (Wine reads a FIFO without a writer as empty), every tenth of a second
    until stopped or the program stops reading."""

    def __init__(self, path):
        if os.path.exists(path):
            os.remove(path)
        os.mkfifo(path)
        self.pipe = os.fdopen(os.open(path, os.O_RDWR), "wb")
        self._stop = threading.Event()
        self._written = threading.Event()  # the first chunk is in the FIFO
        self._writer = threading.Thread(target=self._write, daemon=True)

    def start(self):
        self._writer.start()

    def _write(self):
        try:
            while not self._stop.is_set():
                self.pipe.write(bytes(64 * KiB))
                self.pipe.flush()
                self._written.set()
                time.sleep(0.1)
        except OSError:
            pass

    def reading_started(self, timeout):
        """Waits until the program has taken the first chunk out of the FIFO:
        its input has started by then."""
        deadline = time.monotonic() + timeout
        self._written.wait(timeout)
        while waiting_bytes(self.pipe.fileno()) >= 64 * KiB and time.monotonic() < deadline:
            time.sleep(STEP_SECONDS)

    def stop(self):
        self._stop.set()
        self._writer.join(timeout=30)
        try:
            self.pipe.close()
        except OSError:
            pass


class Interrupted(ProgressTest):
    """A run ended from outside while its status line is shown erases it
    first, so that what comes next (the shell's prompt) starts a clean line."""

    def test_a_signal_leaves_the_terminal_without_the_status_line(self):
        if not Config.is_on("posix"):
            self.skipTest("sends POSIX signals")
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                feed = SteadyFeed(self.path("slow.fifo"))
                terminal = Terminal()
                program = self.start_program("slow.fifo", "out/", stdout=subprocess.DEVNULL, stderr=terminal.slave)
                terminal.started()
                feed.start()
                try:
                    terminal.shows_status(timeout=60)
                    program.send_signal(sig)
                    self.assertEqual(program.wait(timeout=60), -sig)
                finally:
                    program.kill()
                    program.wait()
                    feed.stop()
                raw = terminal.close()
                self.assertTrue(statuses(raw), raw)
                self.assertEqual(screen(raw), [], raw)
                self.assertTrue(raw.endswith(b"\r"), raw)  # the cursor back at the start of the row

    def test_ctrl_c_typed_on_the_terminal_takes_the_status_line_and_the_echoed_c_away(self):
        if not Config.is_on("posix"):
            self.skipTest("types Ctrl-C on a POSIX terminal")
        feed = SteadyFeed(self.path("slow.fifo"))
        terminal = Terminal()

        def on_the_terminal():
            # A session of its own, the terminal its controlling one: Ctrl-C
            # typed there is echoed as ^C and sends it SIGINT.
            os.setsid()
            fcntl.ioctl(terminal.slave, termios.TIOCSCTTY, 0)

        program = subprocess.Popen(Config.program + ["slow.fifo", "out/"], cwd=self.dir,
                                   env=self._environment(), stdin=terminal.slave, stdout=subprocess.DEVNULL,
                                   stderr=terminal.slave, preexec_fn=on_the_terminal)
        terminal.started()
        feed.start()
        try:
            terminal.shows_status(timeout=60)
            os.write(terminal.master, b"\x03")
            self.assertEqual(program.wait(timeout=60), -signal.SIGINT)
        finally:
            program.kill()
            program.wait()
            feed.stop()
        raw = terminal.close()
        self.assertTrue(statuses(raw.replace(b"^C", b"")), raw)
        self.assertIn(b"^C", raw)
        # The echo comes before the program hears of the signal, so it goes
        # with the line; were it ever to come after, it would start the row.
        self.assertIn(screen(raw), ([], [b"^C"]), raw)

    def test_ctrl_c_leaves_the_windows_console_without_the_status_line(self):
        if Config.platform != "win32":
            self.skipTest("sends a Windows console event")
        feed = SteadyFeed(self.path("slow.fifo"))
        terminal = Terminal()  # on which Wine makes the console
        rows, control = self.path("rows"), self.path("control")
        program = self.start_launched("vantor slow.fifo out\\", stdin=terminal.slave,
                                      env={"VANTOR_LAUNCH_CONTROL": windows_path(control),
                                           "VANTOR_LAUNCH_SCREEN": windows_path(rows)},
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        terminal.started()
        feed.start()
        try:
            # The line is drawn on the first read past the input's quiet
            # second, and again four times a second: the console shows no
            # more than its rows when it ends, so the case waits out the
            # quiet second from when the program began to read, and a redraw.
            feed.reading_started(timeout=60)
            time.sleep(QUIET_SECONDS + 0.25 + 10 * STEP_SECONDS)
            with open(control + ".part", "w") as f:
                f.write("c")
            os.replace(control + ".part", control)
            stdout, stderr = program.communicate(timeout=60)
        finally:
            program.kill()
            program.wait()
            feed.stop()
        terminal.close()
        self.assertEqual((program.returncode, stdout, stderr),
                         (0xC000013A & 0xFF, self.lines("convert start slow.fifo"), b""))
        before = console_rows(self.read("rows.event"))
        self.assertEqual(len(before), 1, before)
        # The launcher reads the screen as the event goes out, which may be
        # while a redraw writes the line over the last one.
        self.assertTrue(STATUS.fullmatch(before[0]) or before[0].startswith(b"slow.fifo: "), before)
        self.assertEqual(console_rows(self.read("rows")), [])


class HintCases(ProgressTest):
    """Arguments that most likely did not do what was meant: a terminal gets a
    hint line for each, a file or pipe nothing but what it always got."""

    def put_hint_fixtures(self):
        self.put("songs/a.seq", TUNE)
        self.mkdir("tree/sub")
        self.put("tree/sub/b.seq", TUNE)
        self.put("BGM.BIN", TUNE + TUNE)
        self.put("BGM.SEQ", TUNE)
        self.put("-file.seq", TUNE)

    def hint_cases(self):
        """arguments, status, the error stream's lines when redirected, the
        lines a terminal shows on top of them (the hint after the line it
        follows, or first)."""
        summary = "vantor: {} converted, {} written, {} failed"
        win = Config.platform == "win32"
        sep = "\\" if win else "/"
        return [
            (["songs/"], 0, [],
             [(0, "vantor: no input given: songs/ ends in /, so it names the output folder; "
                  "for the files in it: vantor 'songs/*'"),
              (None, summary.format("0 inputs", "0 sequences", 0))]),
            (["songs", "out/"], 2, ["songs: " + reason("directory")],
             [(1, "vantor: songs is a folder; for the files in it: vantor 'songs/*' out/, "
                  "for all below it: find songs -type f -exec vantor out/ {} +"),
              (None, summary.format("0 inputs", "0 sequences", 1))]),
            (["tree/*", "out/"], 2, ["tree/*: " + reason("pattern")],
             [(1, "vantor: tree/* matched only folders in tree/; for the files below it: "
                  "find tree/ -type f -exec vantor out/ {} +"),
              (None, summary.format("0 inputs", "0 sequences", 1))]),
            (["*.none", "missing/*.seq", "out/"], 2,
             ["*.none: " + reason("pattern"), "missing/*.seq: " + reason("pattern")],
             [(1, "vantor: *.none matched nothing in the current folder"),  # missing/ is no folder: no hint
              (None, summary.format("0 inputs", "0 sequences", 2))]),
            (["BGM.*", "out/"], 0, [],
             [(None, "vantor: 2 inputs converted, 3 sequences written "
                     "(1 replaced a file of the same name from this run), 0 failed")]),
            # Once, after the reason line of each input.
            (["songs/a.seq", "BGM.SEQ", "nodir/"], 2,
             ["nodir/a00.mid: " + reason("missing"), "nodir/BGM00.mid: " + reason("missing")],
             [(2, "vantor: nodir/ does not exist; make it first (mkdir nodir) or name another folder"),
              (None, summary.format("0 inputs", "0 sequences", 2))]),
            # Once, after the first; a file named so is no option.
            (["-q", "BGM.SEQ", "-v", "-file.seq", "out/"], 2,
             ["-q: " + reason("missing"), "-v: " + reason("missing")],
             [(1, "vantor: -q is no option; vantor takes only --help and --version, and reads "
                  + (".\\-q" if win else "./-q") + " as a file"),
              (None, summary.format("2 inputs", "2 sequences", 2))]),
            # Not a hint: on any error stream, and the run stops there.
            (["BGM.SEQ", "songs"], 2,
             [f"vantor: songs is a folder; to write into it, end it with a {sep}: vantor BGM.SEQ songs{sep}"], []),
        ] + ([] if win else [
            # Where only / separates, out\ is the start of a name.
            (["BGM.SEQ", "out\\"], 0, [],
             [(0, "vantor: out\\ is a name prefix here, since folders end in /: out/"),
              (None, summary.format("1 input", "1 sequence", 0))]),
        ])

    @staticmethod
    def with_hints(lines, hints):
        shown = list(lines)
        for after, hint in reversed(hints):
            shown.insert(len(shown) if after is None else after, hint)
        return shown


class HintsOnATerminal(HintCases):
    def setUp(self):
        if Config.platform == "win32":
            self.skipTest("a pseudo-terminal is no Windows console, and Wine offers none to drive")
        super().setUp()

    def test_a_terminal_gets_a_hint_where_an_argument_most_likely_missed(self):
        self.put_hint_fixtures()
        for args, status, errors, hints in self.hint_cases():
            with self.subTest(args=args):
                terminal = Terminal()
                program = self.start_program(*args, stdout=subprocess.DEVNULL, stderr=terminal.slave)
                terminal.started()
                self.assertEqual(program.wait(timeout=120), status)
                rows = [row.decode() for row in screen(terminal.close())]
                self.assertEqual(rows, self.with_hints(errors, hints))


class HintsOnAWindowsConsole(HintCases):
    def setUp(self):
        if Config.platform != "win32":
            self.skipTest("a Windows console, as Wine makes one on a terminal")
        super().setUp()

    def test_a_windows_console_gets_the_hints_and_the_stops(self):
        self.put_hint_fixtures()
        self.mkdir("my out")
        summary = "vantor: {} converted, {} written, {} failed"
        # command line, status, the rows of the console
        cases = [
            ("vantor songs\\a.seq BGM.SEQ nodir\\", 2,
             ["nodir\\a00.mid: " + reason("missing"), "nodir\\BGM00.mid: " + reason("missing"),
              "vantor: nodir\\ does not exist; make it first (mkdir nodir) or name another folder",
              summary.format("0 inputs", "0 sequences", 2)]),
            ("vantor -q BGM.SEQ out\\", 2,
             ["-q: " + reason("missing"),
              "vantor: -q is no option; vantor takes only --help and --version, and reads .\\-q as a file",
              summary.format("1 input", "1 sequence", 1)]),
            ('vantor BGM.SEQ "my out\\"', 2,
             ['vantor: "my out\\" ends in a quote here, since \\" is a quote; '
              'for a folder with blanks write "my out"\\']),
            ("vantor BGM.SEQ songs", 2,
             ["vantor: songs is a folder; to write into it, end it with a \\: vantor BGM.SEQ songs\\"]),
        ]
        for text, status, rows in cases:
            with self.subTest(text):
                terminal = Terminal(columns=200)  # rows as wide as a line
                program = self.start_launched(text, stdin=terminal.slave,
                                              env={"VANTOR_LAUNCH_SCREEN": windows_path(self.path("rows"))},
                                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                terminal.started()
                self.assertEqual((program.wait(timeout=120), program.stderr.read()), (status, b""))
                program.stderr.close()
                terminal.close()
                self.assertEqual([row.decode() for row in console_rows(self.read("rows"))], rows)


class Redirected(HintCases):
    def test_error_stream_to_a_file_or_pipe_gets_nothing_added(self):
        self.put_stalling_input("big.bin", 8 * MiB, 600)
        expected_stdout = self.lines("convert start big.bin", *(f"out/big{i:02d}.mid" for i in range(600)))
        args = ["big.bin", "missing.seq", "out/"]
        for target in ("file", "pipe"):
            with self.subTest(stderr=target):
                if target == "file":
                    with open(self.path("err"), "wb") as err:
                        status, stdout = self.run_stalled(args, stderr=err)
                    stderr = self.read("err")
                else:
                    read_end, write_end = os.pipe()
                    status, stdout = self.run_stalled(args, stderr=write_end)
                    os.close(write_end)
                    with os.fdopen(read_end, "rb") as f:
                        stderr = f.read()
                self.assertEqual((status, stdout), (2, expected_stdout))
                self.assertEqual(stderr, self.lines("missing.seq: " + reason("missing")))

    def test_no_hint_when_the_error_stream_is_a_file_or_pipe(self):
        self.put_hint_fixtures()
        for args, status, errors, _ in self.hint_cases():
            with self.subTest(args=args):
                r = self.run_program(*args)
                self.assertEqual((r.status, r.stderr), (status, self.lines(*errors)))


if __name__ == "__main__":
    main()
