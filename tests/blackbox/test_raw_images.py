"""Raw CD images (.bin, .img): read as the data their sectors hold, so that
each converts as the .iso of the same disc does, and nothing of their sector
headers, error-correction bytes, subchannel data or non-data sectors reaches
an output. Checked against images made here and against the .iso that
bchunk makes of a .bin and its .cue."""
import shutil
import subprocess

import cdimage as cd
import seqdata as sd
from harness import ProgramTest, main

NOTES = b"\x00\x90\x3c\x64" b"\x60\x80\x3c\x00"
TEMPO = sd.tempo_event(400000)
TEMPO_MIDI = b"\x00\xff\x51\x03" + (400000).to_bytes(3, "big")


def long_sequence(size, end_at):
    """A sequence of notes and tempo changes of about size bytes, whose end
    of track starts at offset end_at of the stream it is placed at (mod
    2048), and the MIDI file made of it."""
    events, repaired = bytearray(), bytearray()
    while len(events) < size:
        events += NOTES + TEMPO
        repaired += NOTES + TEMPO_MIDI
    head = len(sd.header())
    while (head + len(events)) % cd.DATA != end_at:
        events += b"\x40"
        repaired += b"\x40"
    seq = sd.header() + bytes(events) + sd.END_OF_TRACK
    return seq, sd.expected_midi(bytes(events) + sd.END_OF_TRACK, repaired=bytes(repaired[1:]) + sd.END_OF_TRACK)


def filler_to(offset, at):
    """Plain bytes that bring a stream now offset bytes long to at (mod 2048)."""
    return b"\x20" * ((at - offset) % cd.DATA)


TUNE = sd.sequence(sd.TUNE_EVENTS)
TUNE_MIDI = sd.expected_midi(sd.TUNE_EVENTS, repaired=sd.TUNE_MIDI_EVENTS)


def disc_data():
    """What the disc holds: a 150 KiB sequence, longer than the program's
    128 KiB buffer, whose tempo events fall across sector edges and whose
    end of track is split by one (00 FF | 2F 00), then a tune whose
    signature is split by one (pQ | ES); and the MIDI files they give."""
    lead = b"\x20" * 1000
    seq, seq_midi = long_sequence(150 * 1024, (cd.DATA - 2 - len(lead)) % cd.DATA)
    data = lead + seq
    assert len(data) % cd.DATA == 2, "end of track split by a sector edge"
    data += filler_to(len(data), cd.DATA - 2)
    data += TUNE + b"\x20" * 100
    return data, [seq_midi, TUNE_MIDI]


LAYOUTS = {
    "mode 1": (("mode1",), False),
    "mode 2 form 1": (("form1",), False),
    "mixed with form 2, audio and mode 0": (("form1", "form2", "audio", "mode1", "mode0", "form2"), False),
    "2448-byte sectors": (("form1",), True),
    "2448-byte sectors, mixed": (("mode1", "form2", "form1", "audio"), True),
}


class RawImages(ProgramTest):
    def outputs(self, name, folder):
        """Converts name into folder/ and returns what is written there, in order."""
        self.mkdir(folder)
        r = self.run_program(name, folder + "/")
        self.assertEqual((r.status, r.stderr), (0, b""))
        files = self.files(folder)
        stem = name.rsplit(".", 1)[0]
        self.assertEqual(r.stdout, self.lines(f"convert start {name}", *(f"{folder}/{f}" for f in files)))
        self.assertEqual(files, [f"{stem}{n:02d}.mid" for n in range(len(files))])
        return [self.read(f"{folder}/{f}") for f in files]

    def test_each_kind_of_image_gives_what_its_iso_gives(self):
        data, expected = disc_data()
        self.put("disc.iso", cd.padded(data))
        self.assertEqual(self.outputs("disc.iso", "from_iso"), expected)
        for n, (what, (kinds, subchannel)) in enumerate(LAYOUTS.items()):
            with self.subTest(what):
                self.put("disc.bin", cd.image(data, kinds, subchannel))
                self.assertEqual(self.outputs("disc.bin", f"out{n}"), expected)

    def test_a_cut_short_image_gives_the_data_its_last_sector_holds(self):
        # The last sequence has no end of track: it runs to the end of the data.
        data = TUNE + sd.header() + bytes(range(0x20, 0x7f)) * 100
        image, iso = cd.image(data, ("form1",)), cd.padded(data)
        last, last_data = len(image) - cd.SECTOR, len(iso) - cd.DATA
        # Cut in the sync, in the subheader, in the data, in the error correction.
        for cut, kept in ((10, 0), (23, 0), (24 + 500, 500), (24 + cd.DATA + 100, cd.DATA)):
            with self.subTest(cut=cut):
                folder = f"cut{cut}"
                self.put(f"{folder}.bin", image[:last + cut])
                self.put(f"{folder}.iso", iso[:last_data + kept])
                self.assertEqual(self.outputs(f"{folder}.bin", folder + "_bin"),
                                 self.outputs(f"{folder}.iso", folder + "_iso"))

    def test_sync_with_mode_0_or_3_is_read_as_plain_bytes(self):
        image = bytearray(cd.image(TUNE, ("form1",)))
        image[0] = 0x01  # no sync: plain bytes, whose noise holds signatures
        self.put("plain.bin", bytes(image))
        plain = self.outputs("plain.bin", "plain")
        self.assertGreater(len(plain), 1)
        for mode in (0, 3):
            with self.subTest(mode=mode):
                image[0], image[15] = 0x00, mode
                self.put(f"mode{mode}.bin", bytes(image))
                self.assertEqual(self.outputs(f"mode{mode}.bin", f"mode{mode}"), plain)

    def test_a_bin_gives_what_the_iso_bchunk_makes_of_it_gives(self):
        if not shutil.which("bchunk"):
            self.fail("bchunk is not installed: apt-get install bchunk")
        data, expected = disc_data()
        for mode, kind in (("MODE1/2352", "mode1"), ("MODE2/2352", "form1")):
            with self.subTest(mode):
                stem = kind
                self.put(f"{stem}.bin", cd.image(data, (kind,)))
                self.put(f"{stem}.cue", cd.cue(f"{stem}.bin", mode))
                subprocess.run(["bchunk", f"{stem}.bin", f"{stem}.cue", stem], cwd=self.dir,
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
                # bchunk names the track's .iso after its number.
                shutil.move(self.path(f"{stem}01.iso"), self.path(f"{stem}.iso"))
                self.assertEqual(self.read(f"{stem}.iso"), cd.padded(data))
                from_iso = self.outputs(f"{stem}.iso", f"{stem}_iso")
                self.assertEqual(self.outputs(f"{stem}.bin", f"{stem}_bin"), from_iso)
                self.assertEqual(from_iso, expected)


if __name__ == "__main__":
    main()
