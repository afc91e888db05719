"""Black-box cases: the built program run on fixtures in a fresh folder.
Each checks the exit status, both streams exactly, and the bytes written."""
import os
import re
import shlex

import seqdata as sd
from harness import Config, ProgramTest, main, only_on, reason

FILLER = bytes(range(0x20, 0x60))  # holds no "p", so no signature
TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
USAGE = "usage : vantor seq_file [dir]"
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(vantor VERSION (\S+)", f.read()).group(1)


def man_page_section(title):
    """The source lines of one section of the manual page."""
    with open(os.path.join(SOURCE, "doc", "vantor.1.in")) as f:
        text = f.read()
    return text.split(f"\n.SH {title}\n", 1)[1].split("\n.SH ", 1)[0].splitlines()


def man_page_synopsis():
    """The synopsis as the manual page shows it: one string per form."""
    forms, words = [], []
    for line in man_page_section("SYNOPSIS") + [".br"]:
        macro, _, rest = line.partition(" ")
        if macro == ".br":
            forms.append(" ".join(words))
            words = []
            continue
        parts = shlex.split(rest.replace("\\-", "-"))
        # .B and .I set their words in one font; .BR, .RI, ... alternate
        # fonts between words written without a space.
        words.append(" ".join(parts) if len(macro) == 2 else "".join(parts))
    return forms


class CommandLine(ProgramTest):
    def test_no_arguments_prints_usage(self):
        r = self.run_program()
        self.assertEqual(r.stdout, self.lines(USAGE))
        self.assertEqual((r.status, r.stderr), (255, b""))

    def test_help_and_version_are_answered_only_as_the_only_argument(self):
        self.put("--help", TUNE)
        self.put("x", TUNE)
        cases = [
            (["--version"], 0, self.lines("vantor " + project_version()), b""),
            # With anything else on the line they are inputs like any other.
            (["--help", "x"], 0,
             self.lines("convert start --help", "--help00.mid", "convert start x", "x00.mid"), b""),
            (["x", "--version"], 2, self.lines("convert start x", "x00.mid"),
             self.lines("--version: " + reason("missing"))),
        ]
        for args, status, stdout, stderr in cases:
            r = self.run_program(*args)
            self.assertEqual((r.status, r.stdout, r.stderr), (status, stdout, stderr), args)

    def test_help_starts_with_the_synopsis_of_the_manual_page(self):
        r = self.run_program("--help")
        self.assertEqual((r.status, r.stderr), (0, b""))
        eol = Config.eol().decode()
        text = r.stdout.decode("ascii")
        self.assertTrue(text.endswith(eol), text)
        lines = text[:-len(eol)].split(eol)
        for line in lines:
            self.assertNotRegex(line, "[\r\n]")
            self.assertLess(len(line), 80, "wider than a console")

        # The usage line as it has always been, then the manual page's other
        # forms below its own.
        self.assertEqual(lines[0], USAGE)
        synopsis = man_page_synopsis()
        indent = " " * USAGE.index("vantor")
        self.assertEqual(lines[:len(synopsis)], ["usage : " + synopsis[0]] + [indent + f for f in synopsis[1:]])

        # Every exit status of the manual page is named, in the same order.
        section = man_page_section("EXIT STATUS")
        statuses = [section[i + 1].split()[1] for i, line in enumerate(section) if line == ".TP"]
        self.assertEqual(statuses, ["0", "1", "2", "3", "4", "255", "128+N"])
        exit_text = " ".join(lines[next(i for i, l in enumerate(lines) if l.startswith("Exit status")):])
        named = [m.group(2) for m in re.finditer(r"(^|[:;] )(\d+(?:\+N)?) ", exit_text)]
        # Windows has no signals that give a status of their own.
        self.assertEqual(named, statuses[:-1] if Config.platform == "win32" else statuses, exit_text)
        # Where the rest is written: the zip for Windows holds no manual page.
        more = "See README.md beside vantor.exe for more." if Config.platform == "win32" else "See man vantor for more."
        self.assertEqual(lines[-1], more)

    @only_on("win32", "no file can be named /? on Windows; elsewhere it is a pattern")
    def test_slash_question_mark_alone_asks_for_help(self):
        help_text = self.run_program("--help")
        r = self.run_program("/?")
        self.assertEqual((r.status, r.stdout, r.stderr), (0, help_text.stdout, b""))
        self.assertEqual(r.stdout.split(Config.eol())[0], USAGE.encode())
        # Beside anything else it is a pattern like any other.
        self.put("a.seq", TUNE)
        r = self.run_program("/?", "a.seq")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "a00.mid"))

    def test_directory_arguments_only_do_nothing(self):
        for args in (["out/"], ["out/", "other\\"]):
            r = self.run_program(*args)
            self.assertEqual((r.status, r.stdout, r.stderr), (0, b"", b""), args)

    def test_last_directory_argument_takes_all_outputs(self):
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("x")
        self.mkdir("y")
        r = self.run_program("a.seq", "x/", "b.seq", "y/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "y/a00.mid",
                                              "convert start b.seq", "y/b00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("x"), [])
        self.assertEqual(self.read("y/a00.mid"), TUNE_MIDI)

    def test_failed_inputs_are_reported_and_the_run_goes_on(self):
        self.put("first.seq", TUNE)
        self.put("last.seq", TUNE)
        self.mkdir("folder")
        r = self.run_program("first.seq", "missing.seq", "folder", "", "last.seq")
        self.assertEqual(r.stdout, self.lines("convert start first.seq", "first00.mid",
                                              "convert start last.seq", "last00.mid"))
        self.assertEqual(r.stderr, self.lines("missing.seq: " + reason("missing"),
                                              "folder: " + reason("directory"),
                                              reason("missing")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.read("last00.mid"), TUNE_MIDI)

    def test_progress_and_errors_keep_their_order_in_one_stream(self):
        # As in "> log 2>&1": each line is out before the next one is written.
        self.put("first.seq", TUNE)
        self.put("last.seq", TUNE)
        self.put("none.seq", b"no sequence here")
        r = self.run_merged("first.seq", "none.seq", "missing.seq", "last.seq")
        self.assertEqual(r.stdout, self.lines("convert start first.seq", "first00.mid", "convert start none.seq",
                                              "missing.seq: " + reason("missing"),
                                              "convert start last.seq", "last00.mid"))
        self.assertEqual(r.status, 2)
        # A start line, written once the first path is, comes before an
        # output's failure too.
        r = self.run_merged("first.seq", "last.seq", "nowhere/")
        self.assertEqual(r.stdout, self.lines("convert start first.seq", "nowhere/first00.mid: " + reason("missing"),
                                              "convert start last.seq", "nowhere/last00.mid: " + reason("missing")))

    def test_duplicate_inputs_are_converted_twice(self):
        self.put("a.seq", TUNE)
        r = self.run_program("a.seq", "a.seq")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "a00.mid") * 2)

    def test_missing_output_folder_abandons_that_input_only(self):
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        r = self.run_program("a.seq", "b.seq", "nowhere/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq"))
        self.assertEqual(r.stderr, self.lines("nowhere/a00.mid: " + reason("missing"),
                                              "nowhere/b00.mid: " + reason("missing")))
        self.assertEqual(r.status, 2)


def separator():
    """The separator the program's own messages end a folder with."""
    return "\\" if Config.platform == "win32" else "/"


def last_folder_stop(folder, command):
    """What stops a run whose last argument is a folder without its separator."""
    return f"vantor: {folder} is a folder; to write into it, end it with a {separator()}: {command}"


class LastFolder(ProgramTest):
    """Two or more arguments, none a directory argument, the last a folder:
    it was meant as the output folder, and nothing is converted."""

    def test_a_folder_named_last_without_its_separator_stops_the_run_before_anything_is_written(self):
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out1")
        self.mkdir("my out")
        self.mkdir("x")
        win = Config.platform == "win32"
        converted = ["convert start a.seq", "a00.mid"]
        # what, arguments, status, standard output, error stream; a status
        # of 2 with no standard output: nothing may have been written
        cases = [
            ("a folder after an input", ["a.seq", "out1"], 2, [],
             [last_folder_stop("out1", "vantor a.seq out1" + separator())]),
            ("after two, a blank in its name", ["a.seq", "b.seq", "my out"], 2, [],
             [last_folder_stop("my out", 'vantor a.seq b.seq "my out"\\' if win else "vantor a.seq b.seq 'my out/'")]),
            ("after a pattern, shown as typed", ["*.seq", "out1"], 2, [],
             [last_folder_stop("out1", "vantor *.seq out1\\" if win else "vantor '*.seq' out1/")]),
            ("the current folder", ["a.seq", "."], 2, [], [last_folder_stop(".", "vantor a.seq ." + separator())]),
            # Everything else as before: a lone folder is an input ...
            ("a folder alone", ["out1"], 2, [], ["out1: " + reason("directory")]),
            # ... and so is a folder anywhere but last, or with an output folder given.
            ("a folder first", ["out1", "a.seq"], 2, converted, ["out1: " + reason("directory")]),
            ("a folder last beside a directory argument", ["a.seq", "x/", "out1"], 2,
             ["convert start a.seq", "x/a00.mid"], ["out1: " + reason("directory")]),
            ("a file last", ["b.seq", "a.seq"], 0, ["convert start b.seq", "b00.mid", *converted], []),
        ]
        for what, args, status, stdout, stderr in cases:
            with self.subTest(what):
                for folder in (".", "out1", "my out", "x"):
                    for name in self.files(folder):
                        if name.endswith(".mid"):
                            os.remove(self.path(folder, name))
                self.put("a00.mid", b"from an earlier run")
                r = self.run_program(*args)
                self.assertEqual((r.status, r.stdout, r.stderr), (status, self.lines(*stdout), self.lines(*stderr)))
                if not stdout:
                    self.assertEqual(self.read("a00.mid"), b"from an earlier run")
                    self.assertEqual(self.files(), ["a.seq", "a00.mid", "b.seq", "my out", "out1", "x"])
                    self.assertEqual(self.files("out1") + self.files("my out") + self.files("x"), [])

    @only_on("win32", "the Windows command line reads \\\" as a quote")
    def test_a_last_folder_typed_with_a_backslash_before_its_closing_quote_stops_the_run(self):
        self.put("a.seq", TUNE)
        self.mkdir("my out")
        self.mkdir("out")
        stop = ('vantor: "my out\\" ends in a quote here, since \\" is a quote; '
                'for a folder with blanks write "my out"\\')
        cases = [
            (r'vantor a.seq "my out\"', 2, [], [stop]),
            (r'vantor *.seq "out\"',
             2, [], ['vantor: "out\\" ends in a quote here, since \\" is a quote; for a folder with blanks write out\\']),
            # No folder of that name: the input that it is fails as before.
            (r'vantor a.seq "nowhere\"', 2, ["convert start a.seq", "a00.mid"], ['nowhere": ' + reason("bad name")]),
            # Alone it is an input too.
            (r'vantor "my out\"', 2, [], ['my out": ' + reason("bad name")]),
        ]
        for text, status, stdout, stderr in cases:
            with self.subTest(text):
                if os.path.exists(self.path("a00.mid")):
                    os.remove(self.path("a00.mid"))
                r = self.run_command_line(text)
                self.assertEqual((r.status, r.stdout, r.stderr), (status, self.lines(*stdout), self.lines(*stderr)))
                self.assertEqual(self.files("my out") + self.files("out"), [])


class Extraction(ProgramTest):
    def convert(self, data, name="in.bin"):
        self.put(name, data)
        self.mkdir("out")
        r = self.run_program(name, "out/")
        self.assertEqual((r.status, r.stderr), (0, b""))
        return r

    def outputs(self):
        return [self.read("out/" + f) for f in self.files("out")]

    def test_input_without_signature_writes_nothing(self):
        r = self.convert(FILLER * 10)
        self.assertEqual(r.stdout, self.lines("convert start in.bin"))
        self.assertEqual(self.files("out"), [])

    def test_sequences_between_filler_end_at_their_end_of_track(self):
        r = self.convert(FILLER + TUNE + FILLER + TUNE + FILLER)
        self.assertEqual(r.stdout, self.lines("convert start in.bin", "out/in00.mid", "out/in01.mid"))
        self.assertEqual(self.outputs(), [TUNE_MIDI, TUNE_MIDI])

    def test_sequence_without_end_of_track_runs_to_the_next_signature(self):
        events = b"\x00\x90\x3c\x64\x60\x80\x3c\x00"
        self.convert(sd.sequence(events) + FILLER + TUNE)
        # The next signature's first three bytes were already copied.
        self.assertEqual(self.outputs(), [sd.expected_midi(events, repaired=events[1:] + FILLER + b"pQE"),
                                          TUNE_MIDI])

    def test_last_sequence_without_end_of_track_runs_to_the_end_of_input(self):
        events = b"\x00\x90\x3c\x64" + FILLER
        self.convert(FILLER + sd.sequence(events))
        self.assertEqual(self.outputs(), [sd.expected_midi(events)])

    def test_signature_at_the_very_end_gives_an_empty_track(self):
        self.convert(FILLER + b"pQES")
        [out] = self.outputs()
        # Header bytes the input does not supply are written as zeros.
        self.assertEqual(out, sd.midi(bytes(6), bytes(4), b""))
        self.assertEqual(out[18:22], b"\x00\x00\x00\x10")

    def test_header_cut_short_is_padded_with_zeros(self):
        self.convert(b"pQES\x00\x00\x00\x01\x01")
        [out] = self.outputs()
        self.assertEqual(out, sd.midi(b"\x00\x00\x00\x01\x01\x00", bytes(4), b""))

    def test_tempo_gets_its_length_byte_wherever_ff_51_is_written(self):
        events = (b"\x00\xff\x51\x07\xa1\x20"       # tempo event
                  b"\x00\xff\x51\x03\x07\xa1\x20"   # already has a length: gets another
                  b"\x00\xff\xff\x51\x01\x02\x03"   # FF 51 after a stray FF
                  + sd.END_OF_TRACK)
        self.convert(sd.sequence(events))
        repaired = (b"\xff\x51\x03\x07\xa1\x20"
                    b"\x00\xff\x51\x03\x03\x07\xa1\x20"
                    b"\x00\xff\xff\x51\x03\x01\x02\x03" + sd.END_OF_TRACK)
        self.assertEqual(self.outputs(), [sd.expected_midi(events, repaired=repaired)])

    def test_end_of_track_is_found_after_any_run_of_zeros(self):
        for zeros in range(1, 5):
            with self.subTest(zeros=zeros):
                events = b"\x00\x90\x3c\x64\x3c" + b"\x00" * zeros + b"\xff\x2f\x00"
                self.convert(sd.sequence(events) + FILLER, name=f"z{zeros}.bin")
                self.assertEqual(self.read(f"out/z{zeros}00.mid"), sd.expected_midi(events))

    def test_stray_p_before_signature_does_not_hide_it(self):
        r = self.convert(b"pp" + TUNE + b"xp" + TUNE)
        self.assertEqual(r.stdout, self.lines("convert start in.bin", "out/in00.mid", "out/in01.mid"))
        self.assertEqual(self.outputs(), [TUNE_MIDI, TUNE_MIDI])

    def test_signature_starting_in_the_header_of_the_one_before_is_not_one(self):
        # The 12 bytes after a signature are its header and are never searched.
        cases = [(name, b"pQES" + bytes(gap) + b"pQES" + FILLER, count)
                 for name, gap, count in (("inside", 0, 1), ("last_four", 8, 1),
                                          ("across_the_end", 11, 1), ("just_after", 12, 2))]
        cases.append(("in_a_row", b"pQES" * 8, 2))  # one sequence every 16 bytes
        for name, data, count in cases:
            with self.subTest(name):
                r = self.convert(data, name=f"{name}.bin")
                self.assertEqual(r.stdout, self.lines(f"convert start {name}.bin",
                                                      *(f"out/{name}{i:02d}.mid" for i in range(count))))

    def test_hundred_and_one_sequences_number_past_99(self):
        r = self.convert(TUNE * 101)
        names = [f"out/in{i:02d}.mid" for i in range(101)]
        self.assertEqual(r.stdout, self.lines("convert start in.bin", *names))
        self.assertEqual(self.files("out"), sorted(n[4:] for n in names))
        self.assertEqual(self.read("out/in100.mid"), TUNE_MIDI)

    def test_each_input_numbers_from_zero_and_replaces_same_names(self):
        self.mkdir("one")
        self.mkdir("two")
        self.put("one/s.seq", TUNE + TUNE)
        other = sd.sequence(sd.TUNE_EVENTS, resolution=96)
        self.put("two/s.seq", other)
        self.mkdir("out")
        r = self.run_program("one/s.seq", "two/s.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start one/s.seq", "out/s00.mid", "out/s01.mid",
                                              "convert start two/s.seq", "out/s00.mid"))
        self.assertEqual(self.read("out/s00.mid")[12:14], b"\x00\x60")

    def test_without_output_folder_files_land_in_the_current_one(self):
        self.mkdir("songs")
        self.put("songs/track.seq", TUNE)
        r = self.run_program("songs/track.seq")
        self.assertEqual(r.stdout, self.lines("convert start songs/track.seq", "track00.mid"))
        self.assertEqual(self.read("track00.mid"), TUNE_MIDI)


class Wildcards(ProgramTest):
    """Patterns reach the program unexpanded (no shell here) and it expands
    them itself. Both platforms' searches report names sorted, so the
    order of the lines is known."""

    def put_tunes(self, *names):
        for name in names:
            self.put(name, TUNE)

    def test_pattern_takes_the_matching_files_but_no_folder(self):
        self.put_tunes("b.seq", "a.seq", "a.bin")
        self.mkdir("c.seq")
        self.mkdir("out")
        r = self.run_program("*.seq", "out/")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                              "convert start b.seq", "out/b00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("out"), ["a00.mid", "b00.mid"])
        self.assertEqual(self.read("out/a00.mid"), TUNE_MIDI)

    def test_names_keep_the_folder_of_the_pattern(self):
        self.put_tunes("songs/x.bin", "songs/y.bin", "songs/long.bin", "x.bin")
        for pattern in ("songs/?.bin", "./songs/?.bin"):
            with self.subTest(pattern=pattern):
                folder = pattern[:-len("?.bin")]
                r = self.run_program(pattern)
                self.assertEqual(r.stdout, self.lines(f"convert start {folder}x.bin", "x00.mid",
                                                      f"convert start {folder}y.bin", "y00.mid"))
                self.assertEqual((r.status, r.stderr), (0, b""))

    def test_pattern_matching_nothing_is_an_input_that_fails_to_open(self):
        self.put_tunes("a.seq")
        self.mkdir("dir.none")
        r = self.run_program("*.none", "a.seq", "missing/*.seq")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "a00.mid"))
        self.assertEqual(r.stderr, self.lines("*.none: " + reason("pattern"),
                                              "missing/*.seq: " + reason("pattern")))
        self.assertEqual(r.status, 2)

    @only_on("posix", "hidden is a file attribute on Windows")
    def test_hidden_file_is_never_matched_but_can_be_named(self):
        self.put_tunes(".hidden.seq", "shown.seq")
        r = self.run_program("*.seq", ".*.seq")
        self.assertEqual(r.stdout, self.lines("convert start shown.seq", "shown00.mid"))
        self.assertEqual(r.stderr, self.lines(".*.seq: " + reason("pattern")))
        r = self.run_program(".hidden.seq")
        self.assertEqual(r.stdout, self.lines("convert start .hidden.seq", ".hidden00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))

    @only_on("win32", "hidden and system are file attributes on Windows")
    def test_hidden_and_system_files_are_never_matched_but_can_be_named(self):
        self.put_tunes("a.seq", "hidden.seq", "system.seq")
        self.set_attributes("hidden.seq", "+h")
        self.set_attributes("system.seq", "+s")
        r = self.run_program("*.seq")
        self.assertEqual(r.stdout, self.lines("convert start a.seq", "a00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))
        r = self.run_program("hidden.seq", "system.seq")
        self.assertEqual(r.stdout, self.lines("convert start hidden.seq", "hidden00.mid",
                                              "convert start system.seq", "system00.mid"))
        self.assertEqual((r.status, r.stderr), (0, b""))

    def test_pattern_and_output_folder_in_either_order(self):
        self.put_tunes("a.seq", "b.seq")
        self.mkdir("out")
        for args in (["*.seq", "out/"], ["out/", "*.seq"]):
            with self.subTest(args=args):
                r = self.run_program(*args)
                self.assertEqual(r.stdout, self.lines("convert start a.seq", "out/a00.mid",
                                                      "convert start b.seq", "out/b00.mid"))
                self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("out"), ["a00.mid", "b00.mid"])


class Faults(ProgramTest):
    def reason_for_creating(self, path):
        """The system's reason for refusing to create path; skips when it can be created."""
        try:
            with open(path, "wb"):
                pass
        except OSError as e:
            return e.strerror
        os.remove(path)
        self.skipTest(f"{path} can be created here")

    @only_on("posix", "uses a POSIX device")
    def test_full_standard_output_is_reported_once_and_every_file_is_still_written(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        self.put("a.seq", TUNE + TUNE)
        self.put("b.seq", TUNE)
        self.mkdir("out")
        for args, written in ((["--version"], []),
                              (["a.seq", "b.seq", "out/"], ["a00.mid", "a01.mid", "b00.mid"])):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                r = self.run_program(*args, stdout=full)
                self.assertEqual((r.status, r.stderr), (4, self.lines("stdout: " + reason("full"))))
                self.assertEqual(self.files("out"), written)
                for name in written:
                    self.assertEqual(self.read("out/" + name), TUNE_MIDI)

    @only_on("posix", "uses POSIX name limits")
    def test_output_folder_that_takes_no_file_abandons_each_input(self):
        # Permission bits do not stop root, so the unwritable folder is one the
        # kernel refuses files in; its reason is whatever the system says.
        long_dir = "d" * 200 + "/"
        cases = [("unwritable", "/sys/", None),
                 ("path too long", long_dir * 25, reason("too long"))]
        for what, folder, why in cases:
            with self.subTest(what):
                if why is None:
                    if not Config.is_on("linux"):
                        self.skipTest("uses a Linux kernel folder")
                    why = self.reason_for_creating(folder + "a00.mid")
                self.put("a.seq", TUNE + TUNE)
                self.put("b.seq", TUNE)
                r = self.run_program("a.seq", "b.seq", folder)
                self.assertEqual(r.stdout, self.lines("convert start a.seq", "convert start b.seq"))
                self.assertEqual(r.stderr, self.lines(folder + "a00.mid: " + why,
                                                      folder + "b00.mid: " + why))
                self.assertEqual(r.status, 2)
                self.assertEqual(self.files(), ["a.seq", "b.seq"])

    @only_on("posix", "uses POSIX name limits")
    def test_names_too_long_for_the_system_are_reported_and_skipped(self):
        stem = "s" * 250  # a name of 250 + ".seq" fits; 250 + "00.mid" does not
        self.put(stem + ".seq", TUNE)
        self.put("b.seq", TUNE)
        too_long_input = "n" * 300 + ".seq"
        too_long_path = "d/" * 2100 + "a.seq"
        r = self.run_program(too_long_input, too_long_path, stem + ".seq", "b.seq")
        self.assertEqual(r.stdout, self.lines("convert start " + stem + ".seq",
                                              "convert start b.seq", "b00.mid"))
        self.assertEqual(r.stderr, self.lines(too_long_input + ": " + reason("too long"),
                                              too_long_path + ": " + reason("too long"),
                                              stem + "00.mid: " + reason("too long")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.files(), sorted(["b.seq", "b00.mid", stem + ".seq"]))

    @only_on("linux", "reads Linux's /proc")
    def test_read_error_is_reported_naming_the_input(self):
        self.put("b.seq", TUNE)
        r = self.run_program("/proc/self/mem", "b.seq")
        self.assertEqual(r.stdout, self.lines("convert start /proc/self/mem", "convert start b.seq", "b00.mid"))
        self.assertEqual(r.stderr, self.lines("/proc/self/mem: " + reason("io")))
        self.assertEqual(r.status, 2)


class ExitStatus(ProgramTest):
    def test_status_two_says_a_file_failed_once_every_other_input_is_converted(self):
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE + TUNE)
        self.mkdir("folder")
        self.mkdir("out")
        converted = ("convert start a.seq", "out/a00.mid", "convert start b.seq", "out/b00.mid", "out/b01.mid")
        linux = Config.is_on("linux")
        # The kernel refuses files in /sys/ even to root, for a reason of its own.
        refused = Faults.reason_for_creating(self, "/sys/a00.mid") if linux else None
        read_error = reason("io") if linux else None
        # what, arguments, standard output, error stream, status, Linux only
        cases = [
            ("every file written", ["a.seq", "b.seq", "out/"], converted, [], 0, False),
            ("a missing input", ["missing.seq"], [], ["missing.seq: " + reason("missing")], 2, False),
            ("missing inputs among good ones", ["nosuch1", "a.seq", "nosuch2", "b.seq", "out/"], converted,
             ["nosuch1: " + reason("missing"), "nosuch2: " + reason("missing")], 2, False),
            ("a folder as input", ["a.seq", "folder", "b.seq", "out/"], converted,
             ["folder: " + reason("directory")], 2, False),
            ("a pattern that matches nothing", ["a.seq", "b.seq", "*.none", "out/"], converted,
             ["*.none: " + reason("pattern")], 2, False),
            ("an output folder that does not exist", ["a.seq", "newdir/"], ["convert start a.seq"],
             ["newdir/a00.mid: " + reason("missing")], 2, False),
            ("an output folder that takes no file", ["a.seq", "/sys/"], ["convert start a.seq"],
             [f"/sys/a00.mid: {refused}"], 2, True),
            ("a read error", ["a.seq", "/proc/self/mem", "b.seq", "out/"],
             converted[:2] + ("convert start /proc/self/mem",) + converted[2:],
             [f"/proc/self/mem: {read_error}"], 2, True),
        ]
        for what, args, stdout, stderr, status, linux_only in cases:
            with self.subTest(what):
                if linux_only and not linux:
                    self.skipTest("shown with a folder of Linux's /sys or /proc")
                r = self.run_program(*args)
                self.assertEqual((r.status, r.stdout, r.stderr), (status, self.lines(*stdout), self.lines(*stderr)))
        self.assertEqual(self.read("out/b01.mid"), TUNE_MIDI)

    @only_on("posix", "uses a POSIX device")
    def test_a_failed_file_comes_before_a_failed_standard_output(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full here")
        self.put("a.seq", TUNE)
        with open("/dev/full", "wb") as full:
            r = self.run_program("missing.seq", "a.seq", stdout=full)
        self.assertEqual(r.stderr, self.lines("missing.seq: " + reason("missing"), "stdout: " + reason("full")))
        self.assertEqual(r.status, 2)
        self.assertEqual(self.read("a00.mid"), TUNE_MIDI)


def cp932(text):
    return text.encode("cp932")


class WindowsConsole(ProgramTest):
    @only_on("win32", "CR LF is the Windows console's line end")
    def test_lines_end_in_cr_lf_on_both_streams(self):
        self.put("a.seq", TUNE)
        r = self.run_program("missing.seq", "a.seq")
        # Spelt out, not through lines(), which follows the platform.
        self.assertEqual(r.stdout, b"convert start a.seq\r\na00.mid\r\n")
        self.assertEqual(r.stderr, b"missing.seq: No such file or directory\r\n")

    @only_on("win32", "code page 932 is a Windows ANSI code page")
    def test_double_byte_characters_ending_in_5c_are_not_separators(self):
        # In code page 932 "表" is 95 5C and "ソ" 83 5C: that 5C is half a
        # character, not a '\'. "表" alone is an input, "能\" (94 5C 5C) the
        # output directory.
        self.put("表", TUNE)
        self.put("ソ.seq", TUNE)
        self.mkdir("能")
        r = self.run_program("表", "ソ.seq", "能\\", lang="ja_JP.UTF-8")
        self.assertEqual(r.stdout, self.lines(cp932("convert start 表"), cp932("能\\表00.mid"),
                                              cp932("convert start ソ.seq"), cp932("能\\ソ00.mid")))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.files("能"), sorted(["表00.mid", "ソ00.mid"]))
        self.assertEqual(self.read("能/ソ00.mid"), TUNE_MIDI)

    @only_on("win32", "code page 932 is a Windows ANSI code page")
    def test_a_second_byte_that_could_lead_a_character_is_still_a_second_byte(self):
        # "亜" is 88 9F and "ん" 82 F1: 9F and F1 also start characters, but
        # here the byte after each is a character of its own, the dot.
        self.put("亜.seq", TUNE)
        self.put("ん.bin", TUNE)
        r = self.run_program("亜.seq", "ん.bin", lang="ja_JP.UTF-8")
        self.assertEqual(r.stdout, self.lines(cp932("convert start 亜.seq"), cp932("亜00.mid"),
                                              cp932("convert start ん.bin"), cp932("ん00.mid")))
        self.assertEqual((r.status, r.stderr), (0, b""))
        self.assertEqual(self.read("亜00.mid"), TUNE_MIDI)

    @only_on("win32", "code page 932 is a Windows ANSI code page")
    def test_pattern_keeps_double_byte_characters_ending_in_5c_whole(self):
        # "表\ソ*.seq" is 95 5C 5C 83 5C 2A ...: only the middle 5C is a '\',
        # so the folder is "表\" and each match keeps its "ソ".
        self.put("表/ソa.seq", TUNE)
        self.put("表/x.seq", TUNE)
        r = self.run_program("表\\ソ*.seq", lang="ja_JP.UTF-8")
        self.assertEqual(r.stdout, self.lines(cp932("convert start 表\\ソa.seq"), cp932("ソa00.mid")))
        self.assertEqual((r.status, r.stderr), (0, b""))

    @only_on("win32", "code page 932 is a Windows ANSI code page")
    def test_quote_after_a_double_byte_character_ending_in_5c_closes(self):
        # Quoted, "表" is 22 95 5C 22: that 5C is half of "表", not a \ that
        # makes the closing quote a literal one. Wine writes no quotes round
        # such an argument, so only an exact command line brings them.
        self.put("表", TUNE)
        self.put("a.seq", TUNE)
        self.mkdir("能")
        a = ("convert start a.seq", "a00.mid")
        cases = [
            ('vantor "表" a.seq', [cp932("convert start 表"), cp932("表00.mid"), *a]),
            ('vantor a.seq "能"\\', [a[0], cp932("能\\a00.mid")]),
        ]
        for text, stdout in cases:
            r = self.run_command_line(text, lang="ja_JP.UTF-8")
            self.assertEqual((r.status, r.stdout, r.stderr), (0, self.lines(*stdout), b""), text)
        self.assertEqual(self.files("能"), ["a00.mid"])

    @only_on("win32", "the Windows program splits its own command line")
    def test_command_line_is_split_by_the_program(self):
        self.put("a.seq", TUNE)
        self.put("b.seq", TUNE)
        self.put("my songs/song.seq", TUNE)
        self.mkdir("out")
        self.mkdir("my out")
        a = ("convert start a.seq", "a00.mid")
        b = ("convert start b.seq", "b00.mid")
        song = ("convert start my songs\\song.seq", "song00.mid")
        cases = [
            # Blanks and tabs, in runs, separate arguments; inside double
            # quotes they belong to the argument.
            ("vantor \t a.seq\t\tb.seq", [*a, *b], []),
            (r'vantor "my songs\song.seq" b.seq', [*song, *b], []),
            (r'vantor "my out"\ a.seq', ["convert start a.seq", "my out\\a00.mid"], []),
            # \" is a literal quote and opens no quoted stretch ...
            (r'vantor a.seq\" b.seq', b, ['a.seq": ' + reason("bad name")]),
            # ... so a quoted folder written with \" before its closing quote
            # runs on to the end of the line, one input.
            (r'vantor "out\" a.seq', [], ['out" a.seq: ' + reason("bad name")]),
            # A quote never closed takes the rest of the line.
            (r'vantor "my songs\song.seq b.seq', [], ["my songs\\song.seq b.seq: " + reason("missing")]),
            # A wildcard inside quotes is none; outside them it is one.
            (r'vantor "*.seq"', [], ["*.seq: " + reason("pattern")]),
            (r'vantor "my songs"\*.seq', song, []),
            # The program's name ends at its closing quote, a backslash before
            # it or not, and what touches the quote is the first argument.
            (r'"C:\my tools\"a.seq b.seq', [*a, *b], []),
        ]
        for text, stdout, stderr in cases:
            r = self.run_command_line(text)
            # An input that fails, whatever its name became, gives status 2.
            self.assertEqual((r.status, r.stdout, r.stderr),
                             (2 if stderr else 0, self.lines(*stdout), self.lines(*stderr)), text)


if __name__ == "__main__":
    main()
