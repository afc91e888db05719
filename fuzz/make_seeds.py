#!/usr/bin/env python3
"""Writes fuzz/seeds/: small inputs that lead the fuzzer to each rule of the
conversion (sequences alone and in archives, cut-short headers, the tempo and
end-of-track patterns, near-signatures, packs of sequences and each way their
chain of entries ends), to raw disc images and CHD images, to the containers
read as their contents (gzip, zip, tar, ECM, PSF), cut short too, and the
formats refused by name. The fuzzer
takes the low seven bits of a seed's first byte as the buffer size less one
(127: the default size), so each seed is written with a few of them; with
the high bit set it wraps the rest in the sectors of a raw image, whose
layout the second byte chooses (bits: mode 2 form 1, 2448-byte sectors, a
sector holding no data after each data sector, the upper five the bytes cut
off the end in units of 75). CHD images of CDs (written here, with no need
of chdman) are seeds too. Seeds it did not write (inputs the fuzzer found
and kept) are left alone. Run from anywhere:
    python3 fuzz/make_seeds.py
"""
import gzip
import io
import os
import re
import sys
import tarfile
import zlib
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "blackbox"))
import cdimage as cd  # noqa: E402
import chdimage as chi  # noqa: E402
import ecm  # noqa: E402
from packing import tar_of, zipped  # noqa: E402
import seqdata as sd  # noqa: E402

FILLER = bytes(range(0x20, 0x60))
TUNE = sd.sequence(sd.TUNE_EVENTS)
NO_END = sd.sequence(b"\x00\x90\x3c\x64\x60\x80\x3c\x00")

TUNE_ENTRY_EVENTS = sd.TUNE_EVENTS
SHORT = b"\x00\x90\x3e\x64\x60\x80\x3e\x00" + sd.END_OF_TRACK


def entries(*ids, events=TUNE_ENTRY_EVENTS, **fields):
    return [sd.entry(i, events, **fields) for i in ids]


SEEDS = {
    "tune.seq": TUNE,
    "archive.bin": FILLER + TUNE + FILLER + sd.sequence(sd.TUNE_EVENTS, resolution=96) + FILLER,
    "no_end_of_track.bin": NO_END + FILLER + TUNE,
    "last_without_end_of_track.bin": FILLER + NO_END + FILLER,
    "signature_at_the_end.bin": FILLER + sd.SIGNATURE,
    "header_cut_short.bin": sd.SIGNATURE + b"\x00\x00\x00\x01\x01",
    "signature_inside_header.bin": sd.SIGNATURE + sd.SIGNATURE + bytes(8) + TUNE,
    "tempo_repairs.bin": sd.sequence(b"\x00\xff\x51\x07\xa1\x20\x00\xff\x51\x03\x07\xa1\x20"
                                     b"\x00\xff\xff\x51\x01\x02\x03" + sd.END_OF_TRACK),
    "zero_runs_before_end.bin": b"".join(
        sd.sequence(b"\x00\x3c" + b"\x00" * zeros + b"\xff\x2f\x00" + FILLER[:8]) for zeros in range(1, 5)),
    "near_signatures.bin": b"pp" + TUNE + b"pQEpQES" + sd.header() + b"\x00pQpQES" + sd.header(),
    "many_sequences.bin": TUNE * 12,
    "pack.bin": sd.pack(*entries(0, 1), sd.entry(2, SHORT, resolution=96)),
    "pack_from_id_5.bin": sd.pack(*entries(5, 6)),
    "pack_first_id_1.bin": sd.pack(*entries(1, 2)),
    "pack_chain_ends.bin": (sd.pack(*entries(0, 1, 3)) + sd.pack(*entries(0), sd.entry(1, SHORT, size=0))
                            + sd.pack(*entries(0), sd.entry(1, SHORT, resolution=0)) + FILLER + TUNE),
    "pack_entry_discarded.bin": (sd.pack(*entries(0), sd.entry(1, SHORT[:-4]), sd.entry(2, SHORT))
                                 + sd.pack(*entries(0), sd.entry(1, SHORT + b"\x00")) + TUNE),
    "pack_entry_cut_short.bin": sd.pack(*entries(0, 1), sd.entry(2, SHORT, size=len(SHORT) + 40)),
    "pack_signature_inside.bin": sd.pack(*entries(0), sd.entry(1, b"\x00\x90" + TUNE)) + FILLER,
    "pack_header_cut_short.bin": sd.SIGNATURE + b"\x00\x00\x00\x00\x01\xe0\x07",
    "pack_small_first_entries.bin": (sd.pack(sd.entry(0, b""), sd.entry(1, SHORT))
                                     + sd.pack(sd.entry(0, b"\x11"), sd.entry(1, b"\xff\x2f\x00"))),
    "packs.bin": (sd.pack(*entries(0, 1, 2)) + FILLER + sd.pack(*entries(0, 1)) + sd.pack(*entries(0))) * 4,
    # Several sectors' worth, with sequences across their edges.
    "sectors.bin": FILLER * 31 + TUNE + FILLER * 30 + NO_END + FILLER * 2 + TUNE * 40,
}


def cooked_frames(data):
    data = cd.padded(data)
    return [data[at:at + cd.DATA] + bytes(chi.FRAME - cd.DATA) for at in range(0, len(data), cd.DATA)]


def chd_seeds():
    """Small CHDs: tracks of three kinds in 1-frame hunks of each codec and
    copies; and an uncompressed image of one frame."""
    cooked = FILLER * 20 + TUNE + FILLER * 42 + TUNE[:20]
    raw = cd.image(TUNE[20:] + FILLER * 3 + TUNE + FILLER * 10 + NO_END, ("form1",))
    frames, texts = chi.layout([("MODE1", cooked_frames(cooked)), ("AUDIO", [cd.noise(chi.FRAME)]),
                                ("MODE2_RAW", chi.frames_of(raw))])
    frames = frames[:-(-len(chi.frames_of(raw)) % 4) or None]
    kinds = ["cdzl", "cdlz", "cdzl", ("copy", 2), "cdlz", "cdzl", ("copy", 2), ("copy", 6), "cdlz"]
    assert len(kinds) == len(frames), len(frames)
    one, one_text = chi.layout([("MODE1", cooked_frames(TUNE + FILLER + TUNE))])
    return {
        "codecs.chd": chi.image(frames, texts, 1, kinds),
        "uncompressed.chd": chi.image(one[:1], one_text, 1, compressors=()),
    }


def psf(program):
    packed = zlib.compress(program, 9)
    return (b"PSF\x01" + (4).to_bytes(4, "little") + len(packed).to_bytes(4, "little")
            + zlib.crc32(packed).to_bytes(4, "little") + b"rsvd" + packed + b"[TAG]title=x\n")


IMAGE = cd.image(FILLER + TUNE + FILLER, ("mode1", "form2", "form1"))
CONTAINERS = {
    "members.tar": tar_of([("a.seq", TUNE), ("b.seq", FILLER + NO_END), ("c.seq", TUNE)]),
    "long_name.tar": tar_of([("x" * 120, TUNE)]),
    "pax.tar": tar_of([("y" * 120, TUNE)], tarfile.PAX_FORMAT),
    "image.ecm": ecm.encode_image(IMAGE)[0],
    "literal.ecm": ecm.encode_literally(FILLER + TUNE + FILLER, (7, 60))[0],
    "program.psf": psf(b"PS-X EXE" + bytes(2040) + FILLER + TUNE),
    "ecm_in.tar": tar_of([("disc.ecm", ecm.encode_image(IMAGE)[0])]),
    "refused.7z": b"7z\xbc\xaf\x27\x1c" + TUNE,
    "refused.bz2": b"BZh91AY&SY" + TUNE,
}
for _name, _data in list(CONTAINERS.items()):
    stem, ext = os.path.splitext(_name)
    CONTAINERS[f"{stem}_cut{ext}"] = _data[:len(_data) * 2 // 3]
SEEDS.update(CONTAINERS)


def gzipped(data):
    return gzip.compress(data, mtime=0)


# gzip files and zips, read through the table of input kinds: their headers,
# members and checks (not wrapped in sectors, which would make them images).
ARCHIVES = {
    "tune.gz": gzipped(FILLER + TUNE + FILLER + NO_END),
    "members.gz": gzipped(TUNE[:7]) + gzipped(TUNE[7:] + FILLER) + bytes(4) + b"junk",
    "songs.zip": zipped([("a.seq", TUNE + FILLER, zipfile.ZIP_DEFLATED), ("dir/", b"", zipfile.ZIP_STORED),
                         ("b.seq", NO_END, zipfile.ZIP_STORED)]),
    "streamed.zip": zipped([("a.seq", TUNE, zipfile.ZIP_DEFLATED), ("b.seq", FILLER + TUNE, zipfile.ZIP_STORED)],
                           stream=True),
    "nested.zip": zipped([("t.gz", gzipped(TUNE * 3), zipfile.ZIP_STORED),
                          ("in.zip", zipped([("a.seq", TUNE, zipfile.ZIP_DEFLATED)]), zipfile.ZIP_DEFLATED)]),
}
SEEDS.update(ARCHIVES)


SIZE_BYTES = (0, 2, 15, 31, 127)
CHD_SIZE_BYTES = (0, 127)
RAW = ("archive.bin", "many_sequences.bin", "tempo_repairs.bin", "sectors.bin", "packs.bin")
RAW_SIZE_BYTES = (0, 127)
RAW_LAYOUTS = (0, 1, 3, 5, 6, 5 * 8 + 1)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    folder = os.path.join(HERE, "seeds")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        if re.search(r"\.b\d+\.\w+$", old):
            os.remove(os.path.join(folder, old))
    for name, data in SEEDS.items():
        stem, ext = os.path.splitext(name)
        for size_byte in SIZE_BYTES:
            write(folder, f"{stem}.b{size_byte}{ext}", bytes([size_byte]) + data)
        if name in RAW:
            for layout in RAW_LAYOUTS:
                for size_byte in RAW_SIZE_BYTES:
                    write(folder, f"{stem}.raw{layout}.b{size_byte}{ext}", bytes([0x80 | size_byte, layout]) + data)
    for name, data in chd_seeds().items():
        stem, ext = os.path.splitext(name)
        for size_byte in CHD_SIZE_BYTES:
            write(folder, f"{stem}.b{size_byte}{ext}", bytes([size_byte]) + data)
    print(folder)
