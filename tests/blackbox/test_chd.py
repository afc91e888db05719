"""CHD images of CDs (chdman createcd): read as the data their tracks hold,
so that each converts as the .bin that chdman extractcd writes of it does,
whatever the codecs (cdlz, cdzl, cdfl, none) and the hunk size; and an image
vantor cannot read (cut short, damaged in a hunk, the map or the track list,
needing its parent, of version 4, compressed with cdzs) fails with its reason
and status 2, keeping the outputs completed before it and no partial one.
The images are made here with real EDC and ECC in their data sectors, so that
chdman leaves those bytes out for the reader to make again."""
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import cdimage as cd
import chdimage as chi
import seqdata as sd
from harness import ProgramTest, main, only_on

FRAME = 2448  # a CD frame in a CHD: the sector and its 96 subcode bytes
NOTES = b"\x00\x90\x3c\x64" b"\x60\x80\x3c\x00"
TEMPO = sd.tempo_event(400000)
TEMPO_MIDI = b"\x00\xff\x51\x03" + (400000).to_bytes(3, "big")
TUNE = sd.sequence(sd.TUNE_EVENTS)


def long_sequence(size):
    """A sequence of notes and tempo changes of about size bytes."""
    events = bytearray()
    while len(events) < size:
        events += NOTES + TEMPO
    return sd.header() + bytes(events) + sd.END_OF_TRACK


def text_filler(n, seed):
    """n bytes of words, which the codecs compress as they would a disc's files."""
    words = [b"track", b"level", b"sound", b"bank", b"voice", b"tempo", b"loop", b"stage"]
    out = bytearray()
    state = seed
    while len(out) < n:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[state % len(words)] + b" "
    return bytes(out[:n])


def disc_data(sectors, seed=1):
    """About sectors x 2048 bytes of data: filler with tunes between, and
    one sequence long enough to pass many frames and hunks."""
    data = bytearray(text_filler(3000, seed) + long_sequence(60 * 1024))
    n = 0
    while len(data) < sectors * cd.DATA - 4000:
        data += text_filler(4000 + (n * 977) % 6000, seed + n) + TUNE
        n += 1
    return bytes(data)


def with_ecc(image):
    """image (2352-byte sectors) with the EDC and ECC a disc's data sectors carry."""
    return b"".join(cd.with_ecc(image[at:at + cd.SECTOR]) if image[at:at + 12] == cd.SYNC
                    else image[at:at + cd.SECTOR] for at in range(0, len(image), cd.SECTOR))


def sine_audio(frames, period=40.0):
    """CD audio that FLAC compresses well: two slow sines, little-endian."""
    out = bytearray()
    for i in range(frames * 588):
        left = int(12000 * math.sin(i / period))
        right = int(9000 * math.sin(i / (period * 1.4)))
        out += left.to_bytes(2, "little", signed=True) + right.to_bytes(2, "little", signed=True)
    return bytes(out)


def msf(frame):
    return f"{frame // 75 // 60:02d}:{frame // 75 % 60:02d}:{frame % 75:02d}"


def cue(bin_name, tracks):
    """A cue sheet of one file holding tracks [(mode, frames)] one after another."""
    text, at = f'FILE "{bin_name}" BINARY\n', 0
    for number, (mode, frames) in enumerate(tracks, 1):
        text += f"  TRACK {number:02d} {mode}\n    INDEX 01 {msf(at)}\n"
        at += frames
    return text.encode()


class Fixtures:
    """The images, each as its .bin and .cue, made once for every case. Each
    takes 10 hunks or more: Debian's chdman 0.251 writes a map that it cannot
    read back itself (nor can vantor) for some images of 3 to 9 hunks."""
    folder = None
    made = {}

    @classmethod
    def make(cls):
        if cls.folder:
            return
        cls.folder = tempfile.mkdtemp(prefix="vantor-chd-")
        # 460 sectors, half of them form 2: over 10 hunks of 40 frames.
        mode2 = cd.image(disc_data(230), ("form1", "form2"))
        cls.add("mode2", with_ecc(mode2), [("MODE2/2352", len(mode2) // cd.SECTOR)])
        mode1 = cd.image(disc_data(150, seed=7), ("mode1",))
        cls.add("mode1", with_ecc(mode1), [("MODE1/2352", len(mode1) // cd.SECTOR)])
        cooked = cd.padded(disc_data(151, seed=9))  # 151 sectors: the track ends inside a hunk
        cls.add("cooked", cooked, [("MODE1/2048", len(cooked) // cd.DATA)])
        # A data track of 297 frames, its last one holding a tune, then two
        # audio tracks: the hunk of frames 296-303 mixes data, padding and audio.
        data = disc_data(297, seed=3)[:296 * cd.DATA - 600]
        data += text_filler(296 * cd.DATA - len(data), 5) + text_filler(2000, 6) + TUNE
        mixed = cd.image(data, ("mode1",))
        assert len(mixed) // cd.SECTOR == 297
        cls.add("mixed", with_ecc(mixed) + sine_audio(100) + sine_audio(60, 23.0),
                [("MODE1/2352", 297), ("AUDIO", 100), ("AUDIO", 60)])
        # A sequence across the edge of two data tracks, then audio that
        # starts with silence: hunks of zeros, which an uncompressed image
        # does not store.
        first = cd.image(disc_data(90, seed=11) + long_sequence(8000)[:5000], ("mode1",))
        second = cd.image(long_sequence(8000)[5000:] + disc_data(45, seed=12), ("form1",))
        cls.add("two tracks", with_ecc(first) + with_ecc(second) + bytes(40 * cd.SECTOR) + sine_audio(20),
                [("MODE1/2352", len(first) // cd.SECTOR), ("MODE2/2352", len(second) // cd.SECTOR),
                 ("AUDIO", 60)])

    @classmethod
    def add(cls, name, image, tracks):
        stem = name.replace(" ", "_")
        with open(os.path.join(cls.folder, stem + ".bin"), "wb") as f:
            f.write(image)
        with open(os.path.join(cls.folder, stem + ".cue"), "wb") as f:
            f.write(cue(stem + ".bin", tracks))
        cls.made[name] = stem

    @classmethod
    def chd(cls, name, *options):
        """The CHD of image name made with chdman's options, and the .bin that
        chdman extractcd writes of it: their paths."""
        stem = cls.made[name]
        key = stem + "".join(o.replace("-", "_") for o in options)
        chd, bin_ = os.path.join(cls.folder, key + ".chd"), os.path.join(cls.folder, key + ".out.bin")
        if not os.path.exists(chd):
            chdman("createcd", "-i", stem + ".cue", "-o", key + ".chd", *options)
            chdman("extractcd", "-i", key + ".chd", "-o", key + ".out.cue", "-ob", key + ".out.bin")
        return chd, bin_

    @classmethod
    def clean(cls):
        if cls.folder:
            shutil.rmtree(cls.folder, ignore_errors=True)


def chdman(*args):
    done = subprocess.run(["chdman", *args, "-f"], cwd=Fixtures.folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    if done.returncode != 0:
        raise AssertionError(f"chdman {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode(errors="replace")


def codec_counts(chd):
    """How many hunks chdman info -v says each codec holds."""
    counts = {}
    for line in chdman("info", "-v", "-i", chd).splitlines():
        m = re.match(r"\s*(\d+)\s+[\d.]+%\s+(\S.*?)\s*$", line)
        if m:
            counts[m.group(2)] = int(m.group(1))
    return counts


@unittest.skipUnless(shutil.which("chdman"), "chdman is not installed (apt-get install mame-tools)")
class ChdImages(ProgramTest):
    @classmethod
    def setUpClass(cls):
        Fixtures.make()

    @classmethod
    def tearDownClass(cls):
        Fixtures.clean()

    def take(self, path, name):
        with open(path, "rb") as f:
            return self.put(name, f.read())

    def outputs(self, name, folder):
        """Converts name into folder/ and returns what is written there, in order."""
        self.mkdir(folder)
        r = self.run_program(name, folder + "/")
        self.assertEqual((r.status, r.stderr), (0, b""), name)
        files = self.files(folder)
        stem = name.rsplit(".", 1)[0]
        self.assertEqual(r.stdout, self.lines(f"convert start {name}", *(f"{folder}/{f}" for f in files)))
        self.assertEqual(files, [f"{stem}{n:02d}.mid" for n in range(len(files))])
        return [self.read(f"{folder}/{f}") for f in files]

    def test_each_chd_gives_what_the_bin_chdman_extracts_of_it_gives(self):
        cases = [
            ("mode2", ()), ("mode2", ("-c", "cdzl")), ("mode2", ("-c", "cdlz")), ("mode2", ("-c", "none")),
            ("mode2", ("-hs", str(4 * FRAME))), ("mode2", ("-hs", str(12 * FRAME))),
            ("mode2", ("-hs", str(40 * FRAME))),  # over 65,535 bytes: 3-byte lengths
            ("mode1", ()), ("mode1", ("-c", "none", "-hs", str(6 * FRAME))),
            ("cooked", ()), ("cooked", ("-c", "none")),
            ("mixed", ()), ("two tracks", ()), ("two tracks", ("-c", "cdzl")), ("two tracks", ("-c", "none")),
        ]
        for n, (name, options) in enumerate(cases):
            with self.subTest(image=name, options=" ".join(options)):
                chd, extracted = Fixtures.chd(name, *options)
                self.take(chd, f"disc{n}.chd")
                self.take(extracted, f"disc{n}.bin")
                from_bin = self.outputs(f"disc{n}.bin", f"bin{n}")
                self.assertGreater(len(from_bin), 3)
                self.assertEqual(self.outputs(f"disc{n}.chd", f"chd{n}"), from_bin)

    def test_the_chds_use_the_codecs_and_frames_asked_for(self):
        # The default codecs on a data track: mostly LZMA, and ECC left out.
        counts = codec_counts(Fixtures.chd("mode2")[0])
        self.assertGreater(counts.get("CD LZMA", 0), 0, counts)
        self.assertEqual(codec_counts(Fixtures.chd("mode2", "-c", "cdzl")[0]).keys(), {"CD Deflate"})
        # The mixed image's hunks of audio and padding alone are 38 to 57:
        # FLAC in one more hunk is the one that holds data frame 296.
        counts = codec_counts(Fixtures.chd("mixed")[0])
        audio_only = math.ceil((300 + 100 + 60) / 8) - 300 // 8 - 1
        self.assertEqual(counts.get("CD FLAC"), audio_only + 1, counts)
        # An uncompressed image stores no hunk of zeros: its map says 0.
        with open(Fixtures.chd("two tracks", "-c", "none")[0], "rb") as f:
            image = f.read()
        map_at, hunk_bytes = int.from_bytes(image[40:48], "big"), int.from_bytes(image[56:60], "big")
        hunks = -(-int.from_bytes(image[32:40], "big") // hunk_bytes)
        places = [int.from_bytes(image[map_at + 4 * n:map_at + 4 * n + 4], "big") for n in range(hunks)]
        self.assertIn(0, places)
        # ECC bits are set: the first hunk's bitmap (8 frames) is not empty.
        with open(Fixtures.chd("mode1", "-c", "cdzl")[0], "rb") as f:
            image = f.read()
        map_at = int.from_bytes(image[40:48], "big")
        first_hunk = int.from_bytes(image[map_at + 4:map_at + 10], "big")
        self.assertNotEqual(image[first_hunk], 0)

    def failing(self, name, data, reason, expected=None):
        """Converts name (data) and a good input after it: the CHD fails with
        reason (or a line its pattern matches), keeps the outputs of expected (outputs of the whole image)
        that it completed and no other, and the next input is converted."""
        self.put(name, data)
        self.put("next.bin", TUNE)
        folder = self.mkdir("out_" + name.replace(".", "_"))
        r = self.run_program(name, "next.bin", folder + "/")
        self.assertEqual(r.status, 2)
        stem = name.rsplit(".", 1)[0]
        written = [f for f in self.files(folder) if f.startswith(stem)]
        if isinstance(reason, str):
            self.assertEqual(r.stderr, self.lines(f"{name}: {reason}"))
        else:
            line = r.stderr.decode().rstrip("\r\n")
            self.assertTrue(line.startswith(f"{name}: ") and reason.fullmatch(line[len(name) + 2:]), r.stderr)
        self.assertEqual(r.stdout, self.lines(f"convert start {name}", *(f"{folder}/{f}" for f in written),
                                              "convert start next.bin", f"{folder}/next00.mid"))
        self.assertEqual(written, [f"{stem}{n:02d}.mid" for n in range(len(written))])
        outputs = [self.read(f"{folder}/{f}") for f in written]
        self.assertEqual(outputs, (expected or [])[:len(outputs)])
        return outputs

    def whole(self, name, *options):
        chd, _ = Fixtures.chd(name, *options)
        with open(chd, "rb") as f:
            image = bytearray(f.read())
        self.put("whole.chd", bytes(image))
        return image, self.outputs("whole.chd", "whole")

    def test_a_damaged_or_unreadable_chd_fails_with_its_reason(self):
        image, expected = self.whole("mode2")
        map_at = int.from_bytes(image[40:48], "big")
        first_hunk = int.from_bytes(image[map_at + 4:map_at + 10], "big")
        self.assertGreater(map_at, first_hunk)  # chdman writes the map after the hunks

        with self.subTest("cut short"):
            kept = self.failing("cut.chd", bytes(image[:(first_hunk + map_at) // 2]), "the CHD image is cut short")
            self.assertEqual(kept, [])  # the map is gone with the end
        with self.subTest("a byte of a hunk"):
            flipped = bytearray(image)
            flipped[(first_hunk * 1 + map_at * 3) // 4] ^= 0x10
            outputs = self.failing("hunk.chd", bytes(flipped), re.compile(r"hunk [1-9][0-9]* is damaged"), expected)
            self.assertGreater(len(outputs), 0)
        with self.subTest("a byte of the map"):
            flipped = bytearray(image)
            flipped[map_at + 16 + (len(image) - map_at - 16) // 2] ^= 0x04
            self.failing("map.chd", bytes(flipped), "the CHD image's map is damaged")
        for what, old, new, reason in (
                ("type", b"TYPE:MODE2_RAW", b"TYPE:MODE2_RAX",
                 "the CHD image's track 1 is of a type vantor does not know: MODE2_RAX"),
                ("frames", b"FRAMES:", b"FRAMES:9", "the CHD image's track list does not fit the image")):
            with self.subTest(f"the track's {what}"):
                at = image.index(old)
                changed = bytes(image[:at]) + new + bytes(image[at + len(new):])
                self.failing(f"{what}.chd", changed, reason)
        with self.subTest("version 4"):
            old = bytearray(image)
            old[12:16] = (4).to_bytes(4, "big")
            self.failing("v4.chd", bytes(old), "a CHD of version 4; vantor reads version 5")

    def test_a_chd_that_needs_its_parent_fails(self):
        parent, _ = Fixtures.chd("mode2")
        chdman("createcd", "-i", Fixtures.made["mode1"] + ".cue", "-o", "child.chd", "-op", parent)
        with open(os.path.join(Fixtures.folder, "child.chd"), "rb") as f:
            self.failing("child.chd", f.read(),
                         "needs its parent image; vantor reads CHD images that hold all their data")

    def test_a_hunk_of_a_codec_vantor_does_not_read_names_it(self):
        image, _ = self.whole("mode1", "-c", "cdzl")
        self.assertEqual(image[16:20], b"cdzl")
        image[16:20] = b"cdzs"
        self.failing("zstd.chd", bytes(image), "hunk 0 is compressed with cdzs, a codec vantor does not read")


def cooked_frame(data):
    """A frame of a track of 2048-byte sectors: the data, zeros to the frame's end."""
    return data + bytes(chi.FRAME - len(data))


def mode2_frame(sector):
    """A frame of a MODE2 (2336-byte) track: the sector after its sync and header."""
    return sector[16:] + bytes(16 + chi.SUBCODE)


def crafted_disc():
    """Tracks of each type that holds data, with audio between, in hunks of 2
    frames; and the data a scan should see of them, in order. The first
    track's hunks 2 and 3 hold the bytes of hunk 0, so that they can be
    stored as copies of it."""
    first = TUNE + text_filler(2 * cd.DATA - len(TUNE) - 40, 1) + TUNE[:40]
    second = TUNE[40:] + text_filler(2 * cd.DATA - len(TUNE) + 40, 2)
    cooked = first + second + first + first
    raw = cd.image(text_filler(3000, 3) + TUNE + text_filler(4000, 4) + TUNE + text_filler(2000, 5),
                   ("form1", "form2"))
    raw_data = cd.padded(text_filler(3000, 3) + TUNE + text_filler(4000, 4) + TUNE + text_filler(2000, 5))
    mode2 = cd.image(TUNE * 3 + text_filler(5000, 6), ("form2", "form1"))
    mode2_data = cd.padded(TUNE * 3 + text_filler(5000, 6))
    form1 = text_filler(1000, 7) + TUNE + text_filler(3 * cd.DATA, 8)
    form1 = form1[:3 * cd.DATA]
    tracks = [
        ("MODE1", [cooked_frame(cooked[at:at + cd.DATA]) for at in range(0, len(cooked), cd.DATA)]),
        ("AUDIO", [cd.noise(chi.FRAME)] * 3),
        ("MODE2_RAW", chi.frames_of(raw)),
        ("MODE2_FORM_MIX", [mode2_frame(mode2[at:at + cd.SECTOR]) for at in range(0, len(mode2), cd.SECTOR)]),
        ("MODE2_FORM1", [cooked_frame(form1[at:at + cd.DATA]) for at in range(0, len(form1), cd.DATA)]),
        ("MODE2_FORM2", [cd.noise(chi.FRAME)] * 2),
    ]
    frames, texts = chi.layout(tracks)
    return frames, texts, cooked + raw_data + mode2_data + form1


def crafted_kinds(hunks):
    """Hunks 2 and 3 copies of hunk 0 (one decoded again, one still held),
    the rest cdzl, cdlz and stored in turn."""
    kinds = [("cdzl", "cdlz", "stored")[n % 3] for n in range(hunks)]
    kinds[2], kinds[3] = ("copy", 0), ("copy", 2)
    return kinds


class CraftedChdImages(ProgramTest):
    """CHDs written here, with what chdman does not make on demand: every
    type of data track in one image, copies of hunks, damaged copies and a
    codec vantor does not read."""

    outputs = ChdImages.outputs
    failing = ChdImages.failing

    def test_every_track_type_gives_its_data(self):
        frames, texts, data = crafted_disc()
        hunks = (len(frames) + 1) // 2
        self.put("disc.iso", data)
        expected = self.outputs("disc.iso", "iso")
        self.assertEqual(len(expected), 12)
        for name, image in (("compressed", chi.image(frames, texts, 2, crafted_kinds(hunks))),
                            ("uncompressed", chi.image(frames, texts, 2, compressors=()))):
            with self.subTest(name):
                self.put(f"{name}.chd", image)
                self.assertEqual(self.outputs(f"{name}.chd", name), expected)

    def test_a_copy_of_itself_or_of_a_later_hunk_is_damage(self):
        frames, texts, data = crafted_disc()
        self.put("disc.iso", data)
        expected = self.outputs("disc.iso", "iso")
        kinds = crafted_kinds((len(frames) + 1) // 2)
        for copied in (5, 6):
            with self.subTest(copied=copied):
                damaged = list(kinds)
                damaged[5] = ("copy", copied)
                self.failing(f"copy{copied}.chd", chi.image(frames, texts, 2, damaged),
                             f"hunk 5 is damaged (a copy of hunk {copied}, which does not come before it)", expected)

    def test_a_hunk_of_a_codec_vantor_does_not_read_names_it(self):
        frames, texts, data = crafted_disc()
        self.put("disc.iso", data)
        expected = self.outputs("disc.iso", "iso")
        kinds = ["cdzl"] * ((len(frames) + 1) // 2)
        kinds[4] = "cdzs"
        image = chi.image(frames, texts, 2, kinds, compressors=("cdzl", "cdzs"))
        self.failing("zstd.chd", image, "hunk 4 is compressed with cdzs, a codec vantor does not read", expected)

    def test_a_chd_that_is_not_of_a_cd_or_lists_tracks_that_do_not_fit_fails(self):
        frames, texts, _ = crafted_disc()
        image = bytearray(chi.image(frames, texts, 2))
        cases = [
            ("disk", 60, (512).to_bytes(4, "big"), "a CHD image that is not of a CD"),
            ("long", 32, ((len(frames) - 3) * chi.FRAME).to_bytes(8, "big"),
             "the CHD image's track list does not fit the image"),
            ("none", 48, bytes(8), "a CHD image that is not of a CD (it lists no tracks)"),
            ("huge", 32, (1 << 40).to_bytes(8, "big"), "a CHD image of 1099511627776 bytes, more than a CD holds"),
            ("short", 0, b"MComprHD\0\0\0\x7c\0\0\0", "the CHD image is cut short"),
        ]
        for name, at, value, reason in cases:
            with self.subTest(name):
                changed = bytes(image[:at]) + value + bytes(image[at + len(value):])
                if name == "short":
                    changed = changed[:15]
                self.failing(f"{name}.chd", changed, reason)


    @only_on("posix", "a FIFO is a POSIX thing")
    def test_a_chd_read_from_a_fifo_fails_as_it_cannot_be_read_by_seeks(self):
        frames, texts, _ = crafted_disc()
        image = chi.image(frames, texts, 2)
        os.mkfifo(self.path("pipe.chd"))
        self.mkdir("out")
        program = self.start_program("pipe.chd", "out/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            with open(self.path("pipe.chd"), "wb") as fifo:
                fifo.write(image)
        except BrokenPipeError:
            pass  # the program has read what it needs and gone on
        stdout, stderr = program.communicate(timeout=120)
        self.assertEqual((program.returncode, stderr), (2, self.lines(
            "pipe.chd: a CHD image that cannot be read by seeks (a pipe); vantor reads it from a file")))
        self.assertEqual(self.files("out"), [])

if __name__ == "__main__":
    main()
