"""Memory faults: the program built with an allocator that fails the n-th
allocation converts two inputs for n = 1, 2, ... until a run no longer reaches
the failure. Every run must end in one of the four designed ways, and every
output it names must be complete and correct, with nothing else left on disk:
    python3 test_memory_faults.py --program build/.../vantor_alloc_faults
"""
import itertools
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
import cdimage as cd  # noqa: E402
import chdimage as chi  # noqa: E402
import seqdata as sd  # noqa: E402
from harness import ProgramTest, main  # noqa: E402

FILLER = bytes(range(0x20, 0x60))
TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)
SHORT_EVENTS = b"\x00\x90\x40\x50\x83\x60\x80\x40\x00" + sd.END_OF_TRACK
SHORT = sd.sequence(SHORT_EVENTS, resolution=96)
SHORT_MIDI = sd.expected_midi(SHORT_EVENTS, resolution=96)

NO_SPACE_MESSAGES = ("No space for copy of command line", "No space for command line argument vector",
                     "No space for command line argument", "Out of memory in _setargv0")
ABORT_MESSAGE = b"\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7"
# A run with no runaway allocation somewhere makes far fewer than this.
MOST_ALLOCATIONS = 10000


def chd_image():
    """A small CHD of a CD (written here, without chdman): a cooked track in
    hunks of deflate, LZMA and a copy, then audio, then a raw track."""
    # Two whole sectors, the second ending in the first bytes of SHORT.
    head = FILLER * 20 + TUNE
    sectors = head + b" " * (2 * cd.DATA - 20 - len(head)) + SHORT[:20]
    raw = cd.image(SHORT[20:] + FILLER * 3 + TUNE, ("form1",))
    frames, texts = chi.layout([
        ("MODE1", [sectors[at:at + cd.DATA] + bytes(chi.FRAME - cd.DATA) for at in range(0, len(sectors), cd.DATA)]),
        ("AUDIO", [cd.noise(chi.FRAME)]), ("MODE2_RAW", chi.frames_of(raw))])
    kinds = ["cdzl", "cdlz", "cdzl", ("copy", 2), "cdlz", "cdzl", ("copy", 2), ("copy", 6)] + ["cdlz"] * 4
    return chi.image(frames, texts, 1, kinds[:len(frames)])


class MemoryFaults(ProgramTest):
    def test_every_failed_allocation_ends_in_a_designed_outcome(self):
        self.put("archive.bin", FILLER + TUNE + FILLER + SHORT + FILLER)
        self.walk("archive.bin", {"out/archive00.mid": TUNE_MIDI, "out/archive01.mid": SHORT_MIDI})

    def test_every_failed_allocation_in_reading_a_chd_ends_in_a_designed_outcome(self):
        self.put("disc.chd", chd_image())
        self.walk("disc.chd", {"out/disc00.mid": TUNE_MIDI, "out/disc01.mid": SHORT_MIDI,
                               "out/disc02.mid": TUNE_MIDI})

    def walk(self, first, first_outputs):
        """Converts first (whose outputs are first_outputs) and a song after it
        with the n-th allocation failed, for every n that is reached."""
        self.put("second-input-song.seq", TUNE)
        expected = dict(first_outputs)
        expected["out/second-input-song00.mid"] = TUNE_MIDI
        complete = self.lines(f"convert start {first}", *first_outputs,
                              "convert start second-input-song.seq", "out/second-input-song00.mid")
        endings = {self.lines(ABORT_MESSAGE): ("aborted", 255),
                   self.lines("", "Abnormal program termination"): ("escaped", 3)}
        # Memory that runs out while the arguments are being read or expanded.
        for message in NO_SPACE_MESSAGES:
            endings[self.lines("", message)] = ("no space", 1)
        marker = self.path("failed")
        seen = set()
        aligned_failed = False  # a File's buffer, which comes from the aligned allocation
        for n in itertools.count(1):
            self.assertLess(n, MOST_ALLOCATIONS, "the allocation failure is never reached")
            shutil.rmtree(self.path("out"), ignore_errors=True)
            self.mkdir("out")
            if os.path.exists(marker):
                os.remove(marker)
            r = self.run_program(first, "second-input-song.seq", "out/", timeout=30,
                                 env={"VANTOR_FAIL_ALLOC": str(n), "VANTOR_FAIL_MARKER": marker})
            failed = os.path.exists(marker)
            if failed:
                with open(marker) as f:
                    aligned_failed = aligned_failed or f.read() == "aligned"
            outcome = "undesigned"
            with self.subTest(n=n, result=r):
                if r.status == 0 and r.stderr == b"":
                    outcome = "complete"
                    self.assertEqual(r.stdout, complete)
                else:
                    self.assertIn(r.stderr, endings, "not a designed outcome")
                    outcome, status = endings[r.stderr]
                    self.assertEqual(r.status, status)
                    self.assertTrue(complete.startswith(r.stdout), "progress lines out of order")
                # Every output named is whole; no other is left behind.
                named = [line for line in r.stdout.decode("latin-1").splitlines()
                         if line.startswith("out/")]
                self.assertEqual(self.files("out"), sorted(p[4:] for p in named))
                for p in named:
                    self.assertEqual(self.read(p), expected[p], p)
                if not failed:
                    self.assertEqual(outcome, "complete", "a run without the failure went wrong")
            if not failed:
                break
            seen.add(outcome)
        # The walk must have gone through every failure path, not past them.
        self.assertLessEqual({"no space", "aborted", "escaped"}, seen)
        self.assertTrue(aligned_failed, "no aligned allocation was failed")


if __name__ == "__main__":
    main()
