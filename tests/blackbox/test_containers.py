"""Tar archives, ECM images and PSF rips are read as what they hold, so each
gives the outputs its contents give unpacked (named from the input's own name
and a running index), and read inside one another up to four containers deep;
packed formats vantor does not open are refused by name. Fixtures: Python's
tarfile and zlib, and the tests' own ECM encoder (ecm.py)."""
import bz2
import io
import lzma
import tarfile
import zlib

import cdimage as cd
import ecm
import seqdata as sd
from harness import ProgramTest, main
from packing import tar_of

TUNE = sd.sequence(sd.TUNE_EVENTS)
SLOW_TUNE = sd.sequence(sd.TUNE_EVENTS, resolution=96)
# Runs to the end of whatever holds it: its output is complete only there.
NO_END = sd.sequence(b"\x00\x90\x3c\x64\x60\x80\x3c\x00" * 20)
FILLER = bytes(range(0x20, 0x7f)) * 8


def disc_data():
    """A disc's data: sequences in its first sectors and across sector edges."""
    return FILLER * 3 + TUNE + FILLER * 5 + SLOW_TUNE + FILLER + TUNE


def header_checksum(header):
    header = bytearray(header)
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\x00 " % sum(header)
    return bytes(header)


def psf(program, reserved=b"", tags=b"", version=1):
    """A PSF rip of the program (zlib-compressed with its CRC-32)."""
    packed = zlib.compress(program, 9)
    return (b"PSF" + bytes([version]) + len(reserved).to_bytes(4, "little") + len(packed).to_bytes(4, "little")
            + zlib.crc32(packed).to_bytes(4, "little") + reserved + packed + tags)


def exe(text):
    """A PlayStation program: its 2048-byte header, then text."""
    header = bytearray(2048)
    header[0:8] = b"PS-X EXE"
    header[0x10:0x14] = (0x80010000).to_bytes(4, "little")  # entry point
    header[0x18:0x1C] = (0x80010000).to_bytes(4, "little")  # where text goes
    header[0x1C:0x20] = len(text).to_bytes(4, "little")
    header[0x30:0x34] = (0x801FFFF0).to_bytes(4, "little")  # stack
    header[0x4C:0x60] = b"Sony Computer Entertainment Inc. for North America area"[:20]
    return bytes(header) + text


PROGRAM = exe(FILLER + TUNE + FILLER * 40 + SLOW_TUNE + bytes(3000) + TUNE + FILLER)

REFUSED = {
    "game.7z": (b"7z\xbc\xaf\x27\x1c\x00\x04" + TUNE, "a 7z archive, which vantor does not open: extract it first"),
    "game.bin.xz": (lzma.compress(b"\x00" * 100) + TUNE, "an xz file, which vantor does not open: decompress it first"),
    "game.bin.bz2": (bz2.compress(b"\x00" * 100) + TUNE, "a bzip2 file, which vantor does not open: decompress it first"),
    "game.rar": (b"Rar!\x1a\x07\x01\x00" + TUNE, "a rar archive, which vantor does not open: extract it first"),
    "game.bin.zst": (b"\x28\xb5\x2f\xfd\x24\x00" + TUNE, "a zstd file, which vantor does not open: decompress it first"),
    "EBOOT.PBP": (b"\x00PBP\x00\x00\x01\x00" + TUNE,
                  "a PSP EBOOT, which vantor does not open: extract the disc image it holds first"),
}


class Containers(ProgramTest):
    def convert(self, name, folder, status=0):
        """Converts name into folder/; returns (outputs in order, error stream)."""
        self.mkdir(folder)
        r = self.run_program(name, folder + "/")
        self.assertEqual(r.status, status, r)
        files = self.files(folder)
        stem = name.split("/")[-1].rsplit(".", 1)[0]
        self.assertEqual(files, [f"{stem}{n:02d}.mid" for n in range(len(files))])
        self.assertEqual(r.stdout, self.lines(f"convert start {name}", *(f"{folder}/{f}" for f in files)))
        return [self.read(f"{folder}/{f}") for f in files], r.stderr

    def outputs(self, name, folder):
        outputs, errors = self.convert(name, folder)
        self.assertEqual(errors, b"")
        return outputs

    def failed(self, name, folder, reason):
        """Converts name, which fails with reason (status 2); returns its outputs."""
        outputs, errors = self.convert(name, folder, status=2)
        self.assertEqual(errors, self.lines(f"{name}: {reason}"))
        return outputs

    def unpacked(self, members, folder):
        """The outputs of each member converted alone, one after another."""
        got = []
        for n, (_, data) in enumerate(members):
            self.put(f"{folder}/m{n}.bin", data)
            got += self.outputs(f"{folder}/m{n}.bin", f"{folder}/out{n}")
        return got

    def members(self):
        """Sequence files, a raw image, an .iso, and two members that each
        hold half of a sequence."""
        data = disc_data()
        return [("songs/tune.seq", TUNE), ("songs/two.seq", FILLER + SLOW_TUNE + FILLER + TUNE),
                ("disc.bin", cd.image(data, ("form1", "form2", "mode1", "audio"))), ("disc.iso", cd.padded(data)),
                ("half1.seq", FILLER + TUNE[:30]), ("half2.seq", TUNE[30:] + FILLER), ("empty", b"")]

    # tar

    def test_a_tar_gives_what_its_members_give_unpacked(self):
        members = self.members()
        expected = self.unpacked(members, "unpacked")
        self.assertEqual(len(expected), 10)  # the first half of the sequence runs to its member's end
        for fmt, what in ((tarfile.GNU_FORMAT, "gnu"), (tarfile.PAX_FORMAT, "pax"), (tarfile.USTAR_FORMAT, "ustar")):
            with self.subTest(what):
                self.put(f"{what}.tar", tar_of(members, fmt))
                self.assertEqual(self.outputs(f"{what}.tar", what), expected)

    def test_long_names_pax_sizes_base_256_and_old_tars(self):
        long_name = "a/" + "long-folder-name/" * 12 + "tune.seq"
        members = [(long_name, FILLER + TUNE), ("next.seq", SLOW_TUNE)]
        expected = self.unpacked(members, "unpacked")
        gnu, pax = tar_of(members, tarfile.GNU_FORMAT), tar_of(members, tarfile.PAX_FORMAT)
        self.assertEqual(gnu[156:157], b"L")  # a GNU long name first
        self.assertEqual(pax[156:157], b"x")  # a pax header with the path first
        # A pax size over the header's own (here a size field of zero).
        plain = tar_of(members, tarfile.USTAR_FORMAT)
        record = b"%d size=%d\n" % (len(b"00 size=%d\n" % len(members[0][1])), len(members[0][1]))
        pax_header = bytearray(plain[:512])
        pax_header[0:100] = b"PaxHeader/tune".ljust(100, b"\0")
        pax_header[124:136] = b"%011o\x00" % len(record)
        pax_header[156] = ord("x")
        zero_size = bytearray(plain[:512])
        zero_size[124:136] = b"00000000000\x00"
        pax_sized = (header_checksum(pax_header) + record.ljust(512, b"\0") + header_checksum(zero_size)
                     + plain[512:])
        # The pax size is for the member, not for a long name's header between them.
        long_link = bytearray(plain[:512])
        long_link[0:100] = b"././@LongLink".ljust(100, b"\0")
        long_link[124:136] = b"%011o\x00" % (len(long_name) + 1)
        long_link[156] = ord("L")
        pax_then_long = (header_checksum(pax_header) + record.ljust(512, b"\0") + header_checksum(long_link)
                         + (long_name.encode() + b"\0").ljust(512, b"\0") + header_checksum(zero_size) + plain[512:])
        # The first member's size in base-256.
        base256 = bytearray(plain)
        base256[124:136] = b"\x80" + len(members[0][1]).to_bytes(11, "big")
        base256[:512] = header_checksum(base256[:512])
        # Without the ustar mark: told by the checksum alone.
        old = bytearray(plain)
        second = 512 + (len(members[0][1]) + 511) // 512 * 512
        for at in (0, second):
            old[at + 257:at + 265] = bytes(8)
            old[at:at + 512] = header_checksum(old[at:at + 512])
        for what, archive in (("gnu", gnu), ("pax", pax), ("pax_size", pax_sized), ("pax_then_long", pax_then_long),
                              ("base256", bytes(base256)),
                              ("old", bytes(old))):
            with self.subTest(what):
                self.put(f"{what}.tar", archive)
                self.assertEqual(self.outputs(f"{what}.tar", what), expected)

    def test_a_tar_cut_short_or_damaged_keeps_the_outputs_complete_before(self):
        members = [("a.seq", TUNE + FILLER + SLOW_TUNE), ("b.seq", FILLER * 20), ("last.seq", TUNE + FILLER + NO_END)]
        expected = self.unpacked(members, "unpacked")
        archive = tar_of(members)
        last_header = archive.index(b"last.seq")
        last_data = last_header + 512
        cut = self.put("cut.tar", archive[:last_data + len(TUNE) + len(FILLER) + 40])
        self.assertEqual(self.failed(cut, "cut", "tar archive cut short in member last.seq"), expected[:3])
        cut_in_header = self.put("cut_header.tar", archive[:last_header + 300])
        self.assertEqual(self.failed(cut_in_header, "cut_header", "tar archive cut short in a header"), expected[:2])
        flipped = bytearray(archive)
        flipped[last_header + 1] ^= 0x01
        self.put("flipped.tar", bytes(flipped))
        self.assertEqual(self.failed("flipped.tar", "flipped", "tar archive damaged: a header's checksum does not match"),
                         expected[:2])

    # ECM

    def test_an_ecm_image_gives_what_its_raw_image_gives(self):
        data = disc_data() + FILLER * 60 + TUNE
        raw = cd.image(data, ("form1", "form2", "mode1", "audio", "mode0", "form1", "form1"))
        encoded, decoded = ecm.encode_image(raw)
        kinds = {encoded[i] & 3 for i in range(4, len(encoded))}  # a rough look: every type is there
        self.assertTrue({0, 1, 2, 3} <= kinds)
        self.put("decoded.bin", decoded)
        self.put("disc.iso", cd.padded(data))
        expected = self.outputs("disc.iso", "iso")
        self.assertEqual(self.outputs("decoded.bin", "bin"), expected)
        self.put("disc.bin.ecm", encoded)
        self.assertEqual(self.outputs("disc.bin.ecm", "ecm"), expected)
        # Of one kind each, in records long enough for headers of several bytes.
        self.put("three.iso", cd.padded(data * 3))
        expected = self.outputs("three.iso", "three")
        for kind in ("mode1", "form1"):
            with self.subTest(kind):
                self.put(f"{kind}.ecm", ecm.encode_image(cd.image(data * 3, (kind,)))[0])
                self.assertEqual(self.outputs(f"{kind}.ecm", kind), expected)

    def test_an_ecm_of_literal_records_alone_gives_what_the_image_gives(self):
        raw = cd.image(disc_data(), ("mode1", "form2", "form1"))
        encoded, decoded = ecm.encode_literally(raw)
        self.assertEqual(decoded, raw)
        self.put("disc.bin", raw)
        self.put("disc.ecm", encoded)
        self.assertEqual(self.outputs("disc.ecm", "ecm"), self.outputs("disc.bin", "bin"))
        # Plain bytes, not an image, in an ECM.
        plain = FILLER + TUNE + FILLER + SLOW_TUNE
        self.put("plain.ecm", ecm.encode_literally(plain, (5, 100))[0])
        self.put("plain.bin", plain)
        self.assertEqual(self.outputs("plain.ecm", "plain_ecm"), self.outputs("plain.bin", "plain_bin"))

    def test_an_ecm_cut_short_or_damaged_fails_keeping_the_outputs_complete_before(self):
        # The last sequence alone in the last sectors, which the cuts reach.
        raw = cd.image(disc_data() + FILLER * 4 + NO_END, ("mode1", "form2", "form1"))
        encoded, decoded = ecm.encode_image(raw)
        self.put("decoded.bin", decoded)
        complete = self.outputs("decoded.bin", "decoded")[:-1]  # the last runs to the end of the image
        end = len(encoded) - 9
        self.assertEqual(encoded[end:end + 5], ecm.END_CODE)
        cases = {
            "in_record": (encoded[:end - 100], "ECM image cut short in a record"),
            "no_end_code": (encoded[:end], "ECM image cut short: no end code"),
            "in_end_code": (encoded[:end + 3], "ECM image cut short: no end code"),
            "in_checksum": (encoded[:end + 7], "ECM image cut short in its checksum"),
            "checksum": (encoded[:-1] + bytes([encoded[-1] ^ 0x80]), "ECM image damaged: its checksum does not match"),
            # A filler byte of the first data sector: only the checksum shows it.
            "data": (encoded[:300] + bytes([encoded[300] ^ 0x01]) + encoded[301:],
                     "ECM image damaged: its checksum does not match"),
            "header": (encoded[:end] + b"\xff\xff\xff\xff\xff" + encoded[end:],
                       "ECM image damaged: a record header is too long"),
        }
        for what, (image, reason) in cases.items():
            with self.subTest(what):
                self.put(f"{what}.ecm", image)
                self.assertEqual(self.failed(f"{what}.ecm", what, reason), complete)

    # PSF

    def test_a_psf_and_a_minipsf_give_what_their_programs_give(self):
        self.put("program.exe", PROGRAM)
        expected = self.outputs("program.exe", "exe")
        self.assertEqual(len(expected), 3)
        self.put("song.psf", psf(PROGRAM, reserved=b"\x01\x02" * 50, tags=b"[TAG]title=Song\ngame=Game\n"))
        self.assertEqual(self.outputs("song.psf", "psf"), expected)
        mini = exe(FILLER + TUNE)
        self.put("mini.exe", mini)
        self.put("song.minipsf", psf(mini, tags=b"[TAG]_lib=song.psflib\n"))
        self.assertEqual(self.outputs("song.minipsf", "minipsf"), self.outputs("mini.exe", "mini_exe"))
        # Another version is a plain input: its own bytes are scanned.
        other = psf(FILLER + TUNE, version=2)[:16] + TUNE
        self.put("song.psf2", other)
        self.put("other.bin", other)
        self.assertEqual(self.outputs("song.psf2", "psf2"), self.outputs("other.bin", "other"))

    def test_a_psf_cut_short_or_damaged_fails_keeping_the_outputs_complete_before(self):
        program = PROGRAM + NO_END
        self.put("program.exe", program)
        complete = self.outputs("program.exe", "exe")[:-1]
        rip = psf(program)
        crc_flipped = bytearray(rip)
        crc_flipped[12] ^= 0x01
        # The program's size leaves out the end of its zlib stream.
        packed = rip[16:-2]
        short_program = (rip[:8] + len(packed).to_bytes(4, "little") + zlib.crc32(packed).to_bytes(4, "little")
                         + packed)
        cases = {
            "cut": (rip[:-2], "PSF rip cut short in its program"),
            "short_program": (short_program, "PSF program does not inflate: its zlib stream is cut short"),
            "cut_in_header": (rip[:10], "PSF rip cut short in its header"),
            "crc": (bytes(crc_flipped), "PSF rip damaged: its program's CRC-32 does not match"),
            "adler": (rip[:-1] + bytes([rip[-1] ^ 0x01]), "PSF program does not inflate: incorrect data check"),
        }
        for what, (image, reason) in cases.items():
            with self.subTest(what):
                self.put(f"{what}.psf", image)
                self.assertEqual(self.failed(f"{what}.psf", what, reason), complete if what != "cut_in_header" else [])

    # refused formats

    def test_packed_formats_vantor_does_not_open_are_refused_by_name(self):
        for name, (data, reason) in REFUSED.items():
            with self.subTest(name):
                self.put(name, data)
                self.assertEqual(self.failed(name, name.replace(".", "_"), reason), [])
        # "BZh" alone is text.
        self.put("text.txt", b"BZh9 is how the words start" + TUNE)
        self.assertEqual(len(self.outputs("text.txt", "text")), 1)

    def test_a_refused_member_fails_alone(self):
        data, reason = REFUSED["game.7z"]
        self.put("mixed.tar", tar_of([("a.seq", TUNE), ("game.7z", data), ("b.seq", SLOW_TUNE)]))
        self.put("a.seq", TUNE)
        self.put("b.seq", SLOW_TUNE)
        self.assertEqual(self.failed("mixed.tar", "mixed", reason),
                         self.outputs("a.seq", "a") + self.outputs("b.seq", "b"))

    # nesting

    def test_containers_inside_one_another(self):
        raw = cd.image(disc_data(), ("mode1", "form2", "form1"))
        encoded, _ = ecm.encode_image(raw)
        self.put("disc.bin", raw)
        expected = self.outputs("disc.bin", "bin")
        self.put("ecm.tar", tar_of([("disc.bin.ecm", encoded)]))
        self.assertEqual(self.outputs("ecm.tar", "ecm_tar"), expected)
        self.put("program.exe", exe(FILLER + TUNE))
        self.put("psf.tar", tar_of([("song.psf", psf(exe(FILLER + TUNE)))]))
        self.assertEqual(self.outputs("psf.tar", "psf_tar"), self.outputs("program.exe", "exe"))
        self.put("tar.ecm", ecm.encode_literally(tar_of([("a.bin", raw)]))[0])
        self.assertEqual(self.outputs("tar.ecm", "tar_ecm"), expected)

    def test_four_containers_are_read_and_a_fifth_fails_its_member(self):
        self.put("tune.seq", TUNE)
        tune = self.outputs("tune.seq", "tune")
        nested = TUNE
        for depth in range(1, 6):
            nested = tar_of([(f"level{depth}", nested)])
            self.put(f"deep{depth}.tar", nested)
        self.assertEqual(self.outputs("deep4.tar", "deep4"), tune)
        self.assertEqual(self.failed("deep5.tar", "deep5", "a tar archive inside more containers than vantor opens"),
                         [])


if __name__ == "__main__":
    main()
