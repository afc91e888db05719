"""gzip files and zip archives: read as what they hold, so that each gives
the outputs its unpacked contents give, named from the archive's own name.
A zip's members are streams of their own; a member vantor cannot read fails
alone, named in the reason; damage fails the input after the outputs
completed before it. Fixtures are made here with Python's gzip and zipfile
modules, a zip64 archive by hand, and an encrypted member with zip -P."""
import fcntl
import gzip
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import termios
import threading
import time
import zipfile
import zlib

import cdimage as cd
import seqdata as sd
from harness import ProgramTest, Result, main
from packing import zipped

TUNE = sd.sequence(sd.TUNE_EVENTS)
SLOW = sd.sequence(sd.TUNE_EVENTS, resolution=96)
OPEN_ENDED = sd.sequence(b"\x00\x90\x3c\x64\x60\x80\x3c\x00" * 40)  # no end of track: runs to the stream's end
FILLER = bytes(range(0x20, 0x7f)) * 40
NOISE = random.Random(1).randbytes(30000).replace(b"pQ", b"qQ")  # holds no signature; deflate keeps its size


def songs():
    """Sequence files as a user keeps them, and what a disc holds."""
    return {"a.seq": TUNE, "b.seq": FILLER + SLOW + FILLER + TUNE, "c.seq": SLOW}


def disc_data():
    return FILLER * 10 + TUNE + FILLER * 30 + SLOW + FILLER + TUNE


def gzipped(data):
    return gzip.compress(data, mtime=0)


def zip64(members):
    """A zip whose every size and offset is in zip64 fields, with a zip64 end
    of directory: each member deflated."""
    out, directory = bytearray(), bytearray()
    for name, data in members:
        packed = zlib.compress(data)[2:-4]
        crc, offset = zlib.crc32(data), len(out)
        local_extra = struct.pack("<HHQQ", 1, 16, len(data), len(packed))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                           len(name), len(local_extra)) + name.encode() + local_extra + packed
        central_extra = struct.pack("<HHQQQ", 1, 24, len(data), len(packed), offset)
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF,
                                 0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0, 0xFFFFFFFF)
        directory += name.encode() + central_extra
    at, count = len(out), len(members)
    out += directory
    end64 = len(out)
    out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), at)
    out += struct.pack("<IIQI", 0x07064B50, 0, end64, 1)
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    return bytes(out)


def central_entries(archive):
    """The offsets of the central directory entries of a zip made by zipfile."""
    info = zipfile.ZipFile(io.BytesIO(archive)).infolist()
    end = archive.rindex(b"PK\x05\x06")
    at = struct.unpack_from("<I", archive, end + 16)[0]
    offsets = []
    for _ in info:
        offsets.append(at)
        n, m, k = struct.unpack_from("<HHH", archive, at + 28)
        at += 46 + n + m + k
    return offsets


class Archives(ProgramTest):
    def convert(self, name, folder, status=0, stderr=b""):
        """Converts name into folder/ and returns what is written there, in
        order, checking the status, the error stream and the output lines."""
        self.mkdir(folder)
        r = self.run_program(name, folder + "/")
        self.assertEqual((r.status, r.stderr), (status, stderr), name)
        return self.written(r, name, folder)

    def written(self, r, name, folder):
        files = self.files(folder)
        stem = os.path.basename(name).rsplit(".", 1)[0]
        self.assertEqual(files, [f"{stem}{n:02d}.mid" for n in range(len(files))])
        self.assertEqual(r.stdout, self.lines(f"convert start {name}", *(f"{folder}/{f}" for f in files)))
        return [self.read(f"{folder}/{f}") for f in files]

    def unpacked(self, contents, folder):
        """The outputs of each of contents ((name, data) pairs) converted alone, in order."""
        outputs = []
        for n, (name, data) in enumerate(contents):
            leaf = f"{folder}{n}.{name.rsplit('.', 1)[-1]}"
            self.put(leaf, data)
            outputs += self.convert(leaf, f"{folder}_{n}")
        return outputs

    def failed(self, name, *reasons):
        """The error stream of a run on name that reports these reasons."""
        return self.lines(*(f"{name}: {reason}" for reason in reasons))


class WhatArchivesHold(Archives):
    def contents(self):
        data = disc_data()
        return [("a.seq", TUNE), ("b.seq", songs()["b.seq"]), ("disc.iso", cd.padded(data)),
                ("disc.bin", cd.image(data, ("form1", "form2", "mode1"))), ("c.seq", SLOW)]

    def test_each_kind_gives_what_its_unpacked_contents_give(self):
        contents = self.contents()
        cases = {
            "songs.zip": zipped(contents),
            "stored.zip": zipped(contents, zipfile.ZIP_STORED),
            "streamed.zip": zipped(contents, stream=True),
            "zip64.zip": zip64(contents),
            "game.bin.gz": gzipped(contents[3][1]),
            "game.iso.gz": gzipped(contents[2][1]),
            "song.seq.gz": gzipped(TUNE + FILLER + SLOW),
        }
        expected = {name: self.unpacked(contents, "unpacked") for name in cases if name.endswith(".zip")}
        expected["game.bin.gz"] = self.unpacked(contents[3:4], "bin")
        expected["game.iso.gz"] = self.unpacked(contents[2:3], "iso")
        expected["song.seq.gz"] = self.unpacked([("s.seq", TUNE + FILLER + SLOW)], "seq")
        for n, (name, data) in enumerate(cases.items()):
            with self.subTest(name):
                self.put(name, data)
                outputs = self.convert(name, f"out{n}")
                self.assertGreater(len(outputs), 0)
                self.assertEqual(outputs, expected[name])

    def test_a_zip_that_stores_a_raw_image_gives_what_the_image_gives(self):
        # The image starts after the zip's local header: read as an image only as a member.
        image = cd.image(disc_data(), ("form1",))
        self.put("game.zip", zipped([("game.bin", image)], zipfile.ZIP_STORED))
        self.assertEqual(self.convert("game.zip", "out"), self.unpacked([("game.bin", image)], "bin"))

    def test_the_python_zip64_fixture_is_a_zip(self):
        archive = zipfile.ZipFile(io.BytesIO(zip64(self.contents())))
        self.assertIsNone(archive.testzip())
        self.assertEqual([i.filename for i in archive.infolist()], [n for n, _ in self.contents()])

    def test_folders_and_empty_members_are_passed_over(self):
        folder = zipfile.ZipInfo("songs/", (2024, 1, 1, 0, 0, 0))
        members = [(folder, b""), ("songs/empty.seq", b""), ("songs/a.seq", TUNE)]
        for n, stream in enumerate((False, True)):
            with self.subTest(stream=stream):
                self.put(f"songs{n}.zip", zipped(members, stream=stream))
                self.assertEqual(self.convert(f"songs{n}.zip", f"out{n}"), self.unpacked([("a.seq", TUNE)], f"u{n}"))

    def test_no_sequence_runs_from_one_member_into_the_next(self):
        # Each member holds half of one sequence; the file they make together holds it whole.
        whole = TUNE
        halves = [("head.bin", whole[:10]), ("tail.bin", whole[10:])]
        self.put("whole.seq", whole)
        self.assertEqual(len(self.convert("whole.seq", "joined")), 1)
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with self.subTest(method=method):
                self.put(f"halves{method}.zip", zipped(halves, method))
                outputs = self.convert(f"halves{method}.zip", f"out{method}")
                # The first half's signature and header start a sequence cut short
                # at the member's end; nothing of the second half is in it.
                self.assertEqual(outputs, self.unpacked(halves[:1], f"head{method}"))
                self.assertNotIn(whole[10:], b"".join(outputs))

    def test_a_zip_inside_a_gzip_and_a_gzip_inside_a_zip(self):
        inner = zipped(self.contents())
        expected = self.unpacked(self.contents(), "u")
        self.put("songs.zip.gz", gzipped(inner))
        self.assertEqual(self.convert("songs.zip.gz", "zip_in_gzip"), expected)
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with self.subTest(method=method):
                self.put(f"gz{method}.zip", zipped([("songs.zip.gz", gzipped(inner)), ("c.seq", SLOW)], method))
                self.assertEqual(self.convert(f"gz{method}.zip", f"gzip_in_zip{method}"),
                                 expected + self.unpacked([("c.seq", SLOW)], f"c{method}"))

    def test_four_containers_are_opened_and_a_fifth_fails_its_member(self):
        def nest(data, depth):
            for level in range(depth):
                data = gzipped(data) if level % 2 == 0 else zipped([(f"level{level}", data), ("c.seq", SLOW)])
            return data
        slow = self.unpacked([("c.seq", SLOW)], "slow")
        tune = self.unpacked([("a.seq", TUNE)], "tune")
        self.put("four.bin", nest(TUNE, 4))
        # The outermost zip's second member comes after the first, which holds the rest.
        self.assertEqual(self.convert("four.bin", "four"), tune + slow + slow)
        self.put("five.zip", zipped([("four.bin", nest(TUNE, 4)), ("c.seq", SLOW)]))
        outputs = self.convert("five.zip", "five", status=2,
                               stderr=self.failed("five.zip", "a gzip file inside more containers than vantor opens"))
        self.assertEqual(outputs, slow + slow + slow)


class Gzip(Archives):
    def test_the_members_of_a_multi_member_file_are_one_stream(self):
        # A sequence split across two members is read whole, as gzip -d writes it.
        data = FILLER + TUNE + FILLER + SLOW
        cut = len(FILLER) + 20
        self.put("joined.seq", data)
        expected = self.convert("joined.seq", "joined")
        self.put("parts.gz", gzipped(data[:cut]) + gzipped(b"") + gzipped(data[cut:]))
        self.assertEqual(self.convert("parts.gz", "parts"), expected)

    def test_trailing_bytes_are_reported_after_the_data_before_them(self):
        expected = self.unpacked([("s.seq", TUNE + SLOW)], "u")
        for n, trailing in enumerate((b"junk", b"\x1f", b"\x1f\x8c" + bytes(30), bytes(10) + b"x")):
            with self.subTest(trailing=trailing):
                self.put(f"t{n}.gz", gzipped(TUNE + SLOW) + trailing)
                self.assertEqual(self.convert(f"t{n}.gz", f"out{n}", status=2,
                                              stderr=self.failed(f"t{n}.gz", "trailing bytes ignored")), expected)

    def test_zero_bytes_after_the_last_member_are_passed_over_as_gzip_does(self):
        self.put("padded.gz", gzipped(TUNE) + bytes(512))
        self.assertEqual(self.convert("padded.gz", "out"), self.unpacked([("a.seq", TUNE)], "u"))
        if shutil.which("gzip"):
            done = subprocess.run(["gzip", "-dc", self.path("padded.gz")], capture_output=True)
            self.assertEqual((done.returncode, done.stdout), (0, TUNE))

    def test_damage_fails_the_input_after_the_outputs_completed_before_it(self):
        # The last sequence runs to the end of the data: never complete, never written.
        data = TUNE + FILLER + SLOW + FILLER + OPEN_ENDED
        complete = self.unpacked([("s.seq", TUNE + FILLER + SLOW)], "u")
        packed = gzipped(data)
        crc = bytearray(packed)
        crc[-8] ^= 1
        length = bytearray(packed)
        length[-2] ^= 1
        second = bytearray(gzipped(b"") + gzipped(data))
        second[-3] ^= 0x40
        cases = {
            "cut short": (packed[:-6], "gzip data cut short"),
            "crc": (bytes(crc), "gzip data damaged: its CRC-32 does not match"),
            "length": (bytes(length), "gzip data damaged: its length does not match"),
            "a second member's damage": (bytes(second), "gzip data damaged: its length does not match"),
            "a member's start alone": (packed + b"\x1f\x8b", "gzip data cut short"),
        }
        for n, (what, (damaged, reason)) in enumerate(cases.items()):
            with self.subTest(what):
                self.put(f"d{n}.gz", damaged)
                outputs = self.convert(f"d{n}.gz", f"out{n}", status=2, stderr=self.failed(f"d{n}.gz", reason))
                self.assertEqual(outputs, complete)

    def test_a_flipped_byte_in_the_deflate_data_fails_the_input(self):
        data = TUNE + FILLER * 50 + SLOW + FILLER + OPEN_ENDED
        complete = self.unpacked([("s.seq", TUNE)], "u")
        packed = bytearray(gzipped(data))
        packed[len(packed) // 2] ^= 0x55
        self.put("flipped.gz", bytes(packed))
        self.mkdir("out")
        r = self.run_program("flipped.gz", "out/")
        self.assertEqual(r.status, 2)
        self.assertRegex(r.stderr, rb"^flipped.gz: gzip data damaged: [^\r\n]+\r?\n$")
        outputs = self.written(r, "flipped.gz", "out")
        self.assertEqual(outputs[:1], complete)
        self.assertNotIn(OPEN_ENDED[20:60], b"".join(outputs))


class Zip(Archives):
    def test_members_in_other_methods_fail_alone_and_the_rest_are_converted(self):
        others = self.unpacked([("a.seq", TUNE), ("c.seq", SLOW)], "u")
        # The name's control bytes are escaped in the reason.
        for n, (method, name) in enumerate(((zipfile.ZIP_BZIP2, "bzip2"), (zipfile.ZIP_LZMA, "LZMA"))):
            with self.subTest(name):
                self.put(f"m{n}.zip", self.three_members(method))
                reason = f'zip member "\\x1B[2Jb.seq": compressed with {name}, which vantor does not read'
                self.assertEqual(self.convert(f"m{n}.zip", f"out{n}", status=2, stderr=self.failed(f"m{n}.zip", reason)),
                                 others)
                self.assertEqual(self.from_pipe(f"m{n}.zip", f"piped{n}", status=2,
                                                stderr=self.failed(f"piped{n}.fifo", reason)), others)

    @staticmethod
    def three_members(method):
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("a.seq", TUNE, zipfile.ZIP_DEFLATED)
            z.writestr("\x1b[2Jb.seq", SLOW, method)
            z.writestr("c.seq", SLOW, zipfile.ZIP_STORED)
        return archive.getvalue()

    def test_an_encrypted_member_fails_alone(self):
        if not shutil.which("zip"):
            self.fail("zip is not installed: apt-get install zip")
        self.put("a.seq", TUNE)
        self.put("secret.seq", SLOW)
        self.put("c.seq", SLOW)
        subprocess.run(["zip", "-q", "plain.zip", "a.seq"], cwd=self.dir, check=True)
        subprocess.run(["zip", "-q", "-P", "password", "plain.zip", "secret.seq"], cwd=self.dir, check=True)
        subprocess.run(["zip", "-q", "plain.zip", "c.seq"], cwd=self.dir, check=True)
        expected = self.unpacked([("a.seq", TUNE), ("c.seq", SLOW)], "u")
        reason = self.failed("plain.zip", 'zip member "secret.seq": encrypted, which vantor does not open')
        self.assertEqual(self.convert("plain.zip", "out", status=2, stderr=reason), expected)
        # From the local headers, the same.
        self.assertEqual(self.from_pipe("plain.zip", "piped", status=2,
                                        stderr=self.failed("piped.fifo", 'zip member "secret.seq": encrypted, '
                                                                         'which vantor does not open')),
                         expected)

    def test_a_member_whose_data_overlaps_another_fails_alone(self):
        members = [("a.seq", FILLER + TUNE), ("b.seq", SLOW), ("c.seq", SLOW + FILLER)]
        archive = bytearray(zipped(members, zipfile.ZIP_STORED))
        entries = central_entries(bytes(archive))
        first = struct.unpack_from("<I", archive, entries[0] + 42)[0]
        # b.seq's entry points into a.seq's data, c.seq's at a.seq's header: as the overlapping-entries bomb does.
        struct.pack_into("<I", archive, entries[1] + 42, first + 40)
        struct.pack_into("<I", archive, entries[2] + 42, first)
        self.put("bomb.zip", bytes(archive))
        stderr = self.failed("bomb.zip", 'zip member "b.seq": no local header where the central directory says',
                             'zip member "c.seq": its data overlaps another member\'s')
        self.assertEqual(self.convert("bomb.zip", "out", status=2, stderr=stderr),
                         self.unpacked(members[:1], "u"))

    def test_a_member_whose_crc_does_not_match_fails_alone(self):
        members = [("a.seq", TUNE + FILLER + OPEN_ENDED), ("c.seq", SLOW)]
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with self.subTest(method=method):
                archive = bytearray(zipped(members, method))
                entries = central_entries(bytes(archive))
                archive[entries[0] + 16] ^= 1
                self.put(f"crc{method}.zip", bytes(archive))
                stderr = self.failed(f"crc{method}.zip", 'zip member "a.seq": CRC-32 does not match')
                self.assertEqual(self.convert(f"crc{method}.zip", f"out{method}", status=2, stderr=stderr),
                                 self.unpacked([("a.seq", TUNE), ("c.seq", SLOW)], f"u{method}"))

    def test_a_flipped_byte_in_a_member_fails_it_alone(self):
        data = TUNE + NOISE + SLOW + FILLER + OPEN_ENDED
        complete = self.unpacked([("a.seq", TUNE + NOISE + SLOW)], "u")
        slow = self.unpacked([("c.seq", SLOW)], "slow")
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with self.subTest(method=method):
                archive = bytearray(zipped([("a.seq", data), ("c.seq", SLOW)], method))
                size = struct.unpack_from("<I", archive, 18)[0]
                archive[30 + len("a.seq") + size - 30] ^= 0x55  # in the open-ended sequence
                self.put(f"f{method}.zip", bytes(archive))
                self.mkdir(f"out{method}")
                r = self.run_program(f"f{method}.zip", f"out{method}/")
                self.assertEqual(r.status, 2)
                self.assertRegex(r.stderr, rb'^f\d+.zip: zip member "a.seq": [^\r\n]+\r?\n$')
                outputs = self.written(r, f"f{method}.zip", f"out{method}")
                if method == zipfile.ZIP_STORED:
                    self.assertEqual(outputs, complete + slow)
                else:  # what the damage gives before it shows is not known
                    self.assertEqual((outputs[:1], outputs[-1:]), (complete[:1], slow))
                self.assertNotIn(OPEN_ENDED[20:60], b"".join(outputs))

    def test_a_zip_cut_short_gives_the_members_before_the_cut(self):
        b_data = SLOW + NOISE + OPEN_ENDED
        members = [("a.seq", TUNE), ("b.seq", b_data), ("c.seq", SLOW)]
        before = self.unpacked([("a.seq", TUNE), ("b.seq", SLOW)], "before")
        whole_b = self.unpacked([("a.seq", TUNE), ("b.seq", b_data)], "whole")
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            archive = zipped(members, method)
            b_at = archive.index(b"b.seq") + 5
            c_at = archive.index(b"c.seq") - 30
            cases = (("in b.seq's data", b_at + len(SLOW) + len(NOISE) // 2, 'zip member "b.seq": cut short', before),
                     ("in c.seq's header", c_at + 10, "zip cut short", whole_b),
                     ("after c.seq", archive.index(b"PK\x01\x02"),
                      "zip cut short: it ends before its central directory", whole_b + before[1:]),
                     ("in the central directory", len(archive) - 30, "zip cut short", whole_b + before[1:]))
            for n, (what, cut, reason, expected) in enumerate(cases):
                with self.subTest(method=method, cut=what):
                    name = f"cut{method}_{n}.zip"
                    self.put(name, archive[:cut])
                    self.assertEqual(self.convert(name, f"out{method}_{n}", status=2, stderr=self.failed(name, reason)),
                                     expected)

    def test_a_damaged_end_record_is_reported_and_the_members_read_from_their_local_headers(self):
        contents = [("a.seq", TUNE), ("c.seq", SLOW)]
        archive = bytearray(zipped(contents))
        end = archive.rindex(b"PK\x05\x06")
        struct.pack_into("<I", archive, end + 16, len(archive))  # the directory after the end record
        self.put("end.zip", bytes(archive))
        reason = "the zip's central directory is damaged: its members are read from their local headers"
        self.assertEqual(self.convert("end.zip", "out", status=2, stderr=self.failed("end.zip", reason)),
                         self.unpacked(contents, "u"))

    def from_pipe(self, name, folder, status=0, stderr=b""):
        """Converts name as read from a pipe, the FIFO folder.fifo. The test
        holds it open for reading and writing before the program opens it
        (Wine reads a FIFO without a writer as empty), and closes it once
        the program has taken every byte."""
        if not hasattr(os, "mkfifo"):
            self.skipTest("needs a FIFO")
        fifo = f"{folder}.fifo"
        os.mkfifo(self.path(fifo))
        held = os.open(self.path(fifo), os.O_RDWR)
        self.mkdir(folder)
        data = self.read(name)
        program = self.start_program(fifo, folder + "/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def feed():
            os.write(held, data) if len(data) < 4096 else [os.write(held, data[i:i + 4096])
                                                            for i in range(0, len(data), 4096)]
            waiting = bytearray(4)
            while program.poll() is None:
                fcntl.ioctl(held, termios.FIONREAD, waiting)
                if int.from_bytes(waiting, sys.byteorder) == 0:
                    break
                time.sleep(0.01)
            os.close(held)

        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        out, err = program.communicate(timeout=120)
        writer.join()
        r = Result(program.returncode, out, err)
        self.assertEqual((r.status, r.stderr), (status, stderr), name)
        return self.written(r, fifo, folder)

    def test_a_zip_read_from_a_pipe_gives_what_it_gives_from_a_file(self):
        contents = [("a.seq", TUNE), ("disc.bin", cd.image(disc_data(), ("form1",))), ("c.seq", SLOW)]
        expected = self.unpacked(contents, "u")
        cases = {"deflated": zipped(contents), "stored": zipped(contents, zipfile.ZIP_STORED),
                 "zip64": zip64(contents), "deflated, sizes after the data": zipped(contents, stream=True)}
        for n, (what, archive) in enumerate(cases.items()):
            with self.subTest(what):
                self.put(f"z{n}.zip", archive)
                self.assertEqual(self.from_pipe(f"z{n}.zip", f"piped{n}"), expected)

    def test_from_a_pipe_a_stored_member_sized_only_after_its_data_fails_alone(self):
        # As a pipe's writer makes it: stored, each member's sizes in a descriptor after its data.
        # An empty one is known to be empty by then, and passed over.
        contents = [("a.seq", TUNE), ("empty.seq", b""), ("b.seq", SLOW), ("c.seq", SLOW)]
        self.put("s.zip", zipped(contents, zipfile.ZIP_STORED, stream=True))
        self.assertEqual(self.convert("s.zip", "from_file"), self.unpacked(contents[:1] + contents[2:], "u"))
        reason = ('zip member "{}": stored with its size after its data, which vantor reads only from a file it '
                  'can seek in')
        self.assertEqual(self.from_pipe("s.zip", "piped", status=2,
                                        stderr=self.failed("piped.fifo", *(reason.format(n) for n, d in contents if d))),
                         [])


if __name__ == "__main__":
    main()
