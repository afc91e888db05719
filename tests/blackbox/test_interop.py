"""Real MIDI readers (mido, midicsv) read what vantor writes: the bundled
example and a tune with several events and a tempo change."""
import os
import shutil
import subprocess
import sys
import unittest

import seqdata as sd
from harness import ProgramTest, main

try:
    import mido
except ImportError:
    mido = None

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "example", "songs.bin")

# What each output holds: (division, [(absolute tick, event, value), ...]).
TUNE_EXPECTED = (480, [(0, "tempo", 500000), (4, "time_signature", (4, 4, 24, 15)),
                       (4, "note_on", (60, 100)), (100, "note_off", (60, 0)),
                       (100, "tempo", 400000), (100, "note_on", (62, 100)),
                       (196, "note_off", (62, 0)), (196, "end_of_track", None)])
SECOND_EXPECTED = (96, [(0, "tempo", 600000), (3, "time_signature", (4, 4, 24, 15)),
                        (3, "note_on", (64, 80)), (483, "note_off", (64, 0)),
                        (483, "end_of_track", None)])


def read_with_mido(path):
    song = mido.MidiFile(path)
    assert (song.type, len(song.tracks)) == (0, 1), (song.type, len(song.tracks))
    events, tick = [], 0
    for msg in song.tracks[0]:
        tick += msg.time
        if msg.type == "set_tempo":
            events.append((tick, "tempo", msg.tempo))
        elif msg.type == "time_signature":
            events.append((tick, "time_signature", (msg.numerator, msg.denominator, msg.clocks_per_click,
                                                   msg.notated_32nd_notes_per_beat)))
        elif msg.type in ("note_on", "note_off"):
            events.append((tick, msg.type, (msg.note, msg.velocity)))
        else:
            events.append((tick, msg.type, None))
    return song.ticks_per_beat, events


def read_with_midicsv(path):
    done = subprocess.run(["midicsv", path], capture_output=True, text=True, check=True)
    assert done.stderr == "", done.stderr
    division, events = None, []
    for row in done.stdout.splitlines():
        track, tick, kind, *fields = [f.strip() for f in row.split(",")]
        if kind == "Header":
            assert fields[:2] == ["0", "1"], fields
            division = int(fields[2])
        elif kind == "Tempo":
            events.append((int(tick), "tempo", int(fields[0])))
        elif kind == "Time_signature":
            num, den_power, clocks, notated = map(int, fields)
            events.append((int(tick), "time_signature", (num, 2 ** den_power, clocks, notated)))
        elif kind in ("Note_on_c", "Note_off_c"):
            events.append((int(tick), kind[:-2].lower(), (int(fields[1]), int(fields[2]))))
        elif kind == "End_track":
            events.append((int(tick), "end_of_track", None))
    return division, events


class Interop(ProgramTest):
    def converted(self, source_path):
        self.mkdir("out")
        shutil.copy(source_path, self.path("in.bin"))
        r = self.run_program("in.bin", "out/")
        self.assertEqual((r.status, r.stderr), (0, b""))
        return [self.path("out", f) for f in self.files("out")]

    def check_readers(self, outputs, expected):
        readers = [("midicsv", read_with_midicsv if shutil.which("midicsv") else None),
                   ("mido", read_with_mido if mido else None)]
        if not any(fn for _, fn in readers):
            self.fail("no MIDI reader found: install python3-mido or midicsv")
        for name, fn in readers:
            with self.subTest(reader=name):
                if fn is None:
                    self.skipTest(f"{name} is not installed")
                self.assertEqual([fn(p) for p in outputs], expected)

    def test_bundled_example(self):
        self.check_readers(self.converted(EXAMPLE), [TUNE_EXPECTED, SECOND_EXPECTED])

    def test_tune_with_tempo_change(self):
        self.put("tune.bin", sd.sequence(sd.TUNE_EVENTS))
        self.check_readers(self.converted(self.path("tune.bin")), [TUNE_EXPECTED])


if __name__ == "__main__":
    main()
