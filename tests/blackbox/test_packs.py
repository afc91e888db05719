"""Sequence packs: each entry of a pack that vantor keeps becomes its own
output, in pack order, byte for byte the file it writes for the sequence file
of that one sequence, and a MIDI reader (mido) finds in it the notes the test
put in. A table of packs shows where a chain of entries ends and what is
discarded."""
import seqdata as sd
from harness import ProgramTest, main
from test_interop import mido, read_with_mido

FILLER = bytes(range(0x20, 0x60)) * 3  # holds no "p", so no signature


class Song:
    """The events of some notes, each held 96 ticks, with a tempo change
    after the first when given (written as the format writes it, without its
    length byte), then end, and the fields of the header it comes with."""

    def __init__(self, notes, resolution=480, tempo=500000, numerator=4, tempo_change=None, end=sd.END_OF_TRACK):
        self.notes, self.resolution, self.tempo, self.numerator = notes, resolution, tempo, numerator
        self.tempo_change, self.end = tempo_change, end
        events = b""
        for i, note in enumerate(notes):
            events += bytes([0x00, 0x90, note, 0x64, 0x60, 0x80, note, 0x00])
            if i == 0 and tempo_change:
                events += sd.tempo_event(tempo_change)
        self.events = events + end

    def fields(self):
        return {"resolution": self.resolution, "tempo": self.tempo, "numerator": self.numerator}

    def entry(self, seq_id, size=None):
        return sd.entry(seq_id, self.events, size=size, **self.fields())

    def sequence(self):
        return sd.sequence(self.events, **self.fields())

    def midi(self):
        """The output for it: the first event byte dropped, 03 after each FF 51."""
        repaired = self.events[1:].replace(b"\xff\x51", b"\xff\x51\x03")
        return sd.expected_midi(self.events, repaired=repaired, **self.fields())

    def as_read(self):
        """What mido should read of the output: (division, [(tick, event, value), ...])."""
        tick = self.numerator  # the delta time of the time signature
        events = [(0, "tempo", self.tempo), (tick, "time_signature", (4, 4, 24, 15))]
        for i, note in enumerate(self.notes):
            events.append((tick, "note_on", (note, 100)))
            tick += 0x60
            events.append((tick, "note_off", (note, 0)))
            if i == 0 and self.tempo_change:
                events.append((tick, "tempo", self.tempo_change))
        events.append((tick, "end_of_track", None))
        return self.resolution, events


A = Song([60])
B = Song([62, 64], resolution=96, tempo=600000, numerator=3)
C = Song([65, 67], resolution=240, tempo=400000, numerator=2, tempo_change=300000)
D = Song([69], resolution=960, tempo=450000, numerator=6, tempo_change=250000)
NO_END = Song([71], end=b"")

PACKS = [
    # (what, input, the songs of the outputs in order)
    ("one entry", sd.pack(A.entry(0)), [A]),
    ("three entries", sd.pack(A.entry(0), B.entry(1), C.entry(2)), [A, B, C]),
    ("ids from 5", sd.pack(A.entry(5), B.entry(6), C.entry(7)), [A, B, C]),
    ("a first entry whose size overruns the input", sd.pack(A.entry(0, size=len(A.events) + 50)), [A]),
    ("a later entry whose size overruns the input",
     sd.pack(A.entry(0), B.entry(1), C.entry(2, size=len(C.events) + 50)), [A, B]),
    ("a next header with size 0", sd.pack(A.entry(0), B.entry(1, size=0)), [A]),
    ("a next header with resolution 0", sd.pack(A.entry(0), Song([62], resolution=0).entry(1)), [A]),
    ("a next id that skips", sd.pack(A.entry(0), B.entry(2)), [A]),
    ("a next id that repeats", sd.pack(A.entry(0), B.entry(1), C.entry(1)), [A, B]),
    # Discarded, it uses no index: the sequence file after it is the second output.
    ("an entry without an end of track, then a sequence file",
     sd.pack(A.entry(0), NO_END.entry(1)) + FILLER + B.sequence(), [A, B]),
    ("an entry with bytes after its end of track, then a sequence file",
     sd.pack(A.entry(0), sd.entry(1, B.events + b"\x00\x00")) + C.sequence(), [A, C]),
    ("a pack followed by other data", sd.pack(A.entry(0), B.entry(1)) + FILLER + sd.END_OF_TRACK + FILLER, [A, B]),
    ("tempo events that need their length byte", sd.pack(C.entry(0), D.entry(1)), [C, D]),
    # The entry's data ends with an end of track, but holds a signature: that
    # starts a sequence, and the entry is discarded.
    ("a signature inside an entry's data",
     sd.pack(A.entry(0), sd.entry(1, b"\x00\x90\x3e\x64" + B.sequence())), [A, B]),
    ("a pack right after a pack", sd.pack(A.entry(0), B.entry(1)) + sd.pack(C.entry(0), D.entry(1)), [A, B, C, D]),
    ("a pack between sequence files", C.sequence() + FILLER + sd.pack(A.entry(0), B.entry(1)) + D.sequence(),
     [C, A, B, D]),
]


class Packs(ProgramTest):
    def converted(self, folder, *inputs):
        """Runs the program on the inputs into folder/; its stdout and the files written, by name."""
        self.mkdir(folder)
        r = self.run_program(*inputs, folder + "/")
        self.assertEqual((r.status, r.stderr), (0, b""))
        return r.stdout, {name: self.read(folder + "/" + name) for name in self.files(folder)}

    def test_each_entry_kept_is_written_as_its_own_sequence_file_would_be(self):
        for case, (what, data, songs) in enumerate(PACKS):
            with self.subTest(what):
                # Folders of its own, so that a case that fails leaves nothing in the way of the next.
                out, alone = f"out{case}", f"alone{case}"
                self.put("pack.bin", data)
                names = [f"pack{i:02d}.mid" for i in range(len(songs))]
                stdout, written = self.converted(out, "pack.bin")
                self.assertEqual(stdout, self.lines("convert start pack.bin", *(f"{out}/{n}" for n in names)))
                self.assertEqual(sorted(written), names)
                for name, song in zip(names, songs):
                    self.assertEqual(written[name], song.midi(), name)
                # The sequence file of each song alone, converted in one run.
                inputs = [self.put(f"alone{i}.seq", song.sequence()) for i, song in enumerate(songs)]
                _, reference = self.converted(alone, *inputs)
                self.assertEqual([written[n] for n in names], [reference[f"alone{i}00.mid"] for i in range(len(songs))])
                if mido:
                    self.assertEqual([read_with_mido(self.path(out, n)) for n in names],
                                     [song.as_read() for song in songs])

    def test_a_pack_whose_first_id_is_1_reads_as_a_sequence_file(self):
        # Its first bytes are then 00 00 00 01, a sequence file's version: the
        # old positional mapping holds, the size's first byte is taken as the
        # first event byte and its other three are copied as events; the
        # track ends at the entry's end of track, and the next entry, which
        # has no signature, is not found.
        size = len(A.events).to_bytes(4, "big")
        self.put("pack.bin", sd.pack(A.entry(1), B.entry(2)))
        stdout, written = self.converted("out", "pack.bin")
        self.assertEqual(stdout, self.lines("convert start pack.bin", "out/pack00.mid"))
        self.assertEqual(written, {"pack00.mid": sd.expected_midi(size + A.events, **A.fields())})


if __name__ == "__main__":
    main()
