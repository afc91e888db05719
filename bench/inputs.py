"""The benchmark's inputs: filler of each content kind, cleaned of anything
vantor acts on, with sequences set into it at fixed steps.

Text and binary filler is made from what ships with the system; a few MiB of
it is made once and written over and over, so making a 1 GiB input takes
seconds."""
import glob
import gzip
import io
import os
import random
import subprocess
import sysconfig
import tarfile
import zipfile

import cdimage as cd
import seqdata as sd

MiB = 1024 * 1024
NOTES = b"\x00\x90\x3c\x64" b"\x60\x80\x3c\x00"
SEQUENCE_SIZE = 4096
STEP = 8 * MiB  # one sequence in every STEP bytes of a scan input
SCAN_STEPS = 128  # 1 GiB
FILLER_SIZE = STEP - SEQUENCE_SIZE


def clean(data):
    """data with every signature and end of track broken, same length. The
    replacing is repeated because an end of track overlapping one just broken
    is skipped by a single pass. The last bytes are made plain, so no pattern
    spans two pieces written one after another."""
    data = bytearray(data)
    for found, broken in ((sd.SIGNATURE, b"pXES"), (sd.END_OF_TRACK, b"\x00\xfe\x2f\x00")):
        while found in data:
            data = data.replace(found, broken)
    data[-3:] = b"   "
    return bytes(data)


def filled(material, size):
    """size bytes of material, repeated as often as it takes."""
    if not material:
        raise SystemExit("no material found on this system for the filler")
    return (material * (size // len(material) + 1))[:size]


def random_filler(size):
    return clean(os.urandom(size))


def zero_filler(size):
    return bytes(size)


def _text_of(path):
    """The file's text, decompressed when it is gzipped; None unless it is
    UTF-8 without NUL bytes (images, PDFs and other archives are skipped)."""
    try:
        if os.path.islink(path) or not os.path.isfile(path):
            return None
        if path.endswith(".gz"):
            with gzip.open(path, "rb") as f:
                data = f.read(4 * MiB)
        else:
            with open(path, "rb") as f:
                data = f.read(4 * MiB)
        if b"\x00" in data:
            return None
        data.decode("utf-8")
        return data
    except (OSError, EOFError, UnicodeDecodeError, gzip.BadGzipFile):
        return None


def _text_from(roots, wanted, quota):
    """Up to quota bytes of the text files under roots that wanted(name)
    accepts, in a fixed order so every run scans the same text."""
    parts, total = [], 0
    for root in roots:
        for folder, subfolders, names in os.walk(root):
            subfolders.sort()
            for name in sorted(names):
                if not wanted(name):
                    continue
                data = _text_of(os.path.join(folder, name))
                if data:
                    parts.append(data)
                    total += len(data)
                    if total >= quota:
                        return b"".join(parts)[:quota]
    return b"".join(parts)


def text_filler(size):
    """C headers, documentation, manual pages and Python sources of the
    system, an equal share of each."""
    sources = [(["/usr/include"], lambda n: n.endswith(".h")),
               (["/usr/share/doc"], lambda n: True),
               (["/usr/share/man"], lambda n: True),
               (sorted(glob.glob("/usr/lib/python3*")), lambda n: n.endswith(".py"))]
    quota = size // len(sources) + 1
    return clean(filled(b"".join(_text_from(roots, wanted, quota) for roots, wanted in sources), size))


def _library_folder():
    arch = sysconfig.get_config_var("MULTIARCH") or ""
    for folder in (os.path.join("/usr/lib", arch), "/usr/lib64", "/usr/lib", "/lib"):
        if glob.glob(os.path.join(folder, "*.so*")):
            return folder
    raise SystemExit("no shared libraries found for the binary filler")


def binary_filler(size):
    """A tar of the system's shared libraries without its first block: code,
    tables and padding of real programs, read as plain bytes (a whole tar
    would be read as an archive, and the sequences put in it would damage
    it). Libraries above a quarter of size are left out so the filler holds
    several."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w") as tar:
        for path in sorted(glob.glob(os.path.join(_library_folder(), "*.so*"))):
            if os.path.islink(path) or not os.path.isfile(path) or os.path.getsize(path) > size // 4:
                continue
            try:
                tar.add(path, arcname=os.path.basename(path), recursive=False)
            except OSError:
                continue
            if buffer.tell() >= size:
                break
    return clean(filled(buffer.getvalue()[512:], size))


def sequence_of(size):
    """A sequence of exactly size bytes: notes, a tempo change, an end of track."""
    head = sd.header()
    body = sd.tempo_event(400000) + NOTES * (size // len(NOTES) + 1)
    return head + body[:size - len(head) - len(sd.END_OF_TRACK)] + sd.END_OF_TRACK


def make_scan(path, filler):
    """1 GiB of filler with a sequence at the end of every STEP; returns the
    number of sequences. One piece of filler is made and written again and
    again: the copies sit on pages of their own, so the scan gains nothing
    from the repeat."""
    piece, seq = filler(FILLER_SIZE), sequence_of(SEQUENCE_SIZE)
    with open(path, "wb") as f:
        for _ in range(SCAN_STEPS):
            f.write(piece)
            f.write(seq)
    return SCAN_STEPS


def raw_image(filler, size):
    """A raw disc image of about size bytes in mode 2 form 1 sectors, whose
    data is a scan input's: filler with a sequence at the end of every STEP.
    Yields it in pieces of STEP's sectors, and returns the number of
    sequences. STEP of data fills a whole number of sectors, made once and
    written again and again (their addresses repeat, which the scan does not
    look at)."""
    period = STEP // cd.DATA
    data = filler(FILLER_SIZE) + sequence_of(SEQUENCE_SIZE)
    # The error-correction bytes after each sector's data look as random as
    # a real disc's do (the tests' images fill them with patterns instead).
    head = cd.SECTOR - 280
    ecc = random_filler(period * 280)
    sectors = [cd.sector("form1", data[i * cd.DATA:(i + 1) * cd.DATA], i)[:head] + ecc[i * 280:(i + 1) * 280]
               for i in range(period)]
    total = size // cd.SECTOR
    sequence_sector = FILLER_SIZE // cd.DATA
    for start in range(0, total, period):
        yield b"".join(sectors[:min(period, total - start)])
    return sum(1 for start in range(0, total, period) if start + sequence_sector < total)


def write_all(pieces, f):
    """Writes what the generator yields to f; returns what it returns."""
    while True:
        try:
            f.write(next(pieces))
        except StopIteration as done:
            return done.value


def make_raw_scan(path, filler):
    """A raw disc image of about 1 GiB (see raw_image); returns the number of sequences."""
    with open(path, "wb") as f:
        return write_all(raw_image(filler, 1024 * MiB), f)


def make_gzip_image(path):
    """A 256 MiB raw image of the system's text, gzipped as gzip -6 does;
    returns the number of sequences."""
    with gzip.GzipFile(path, "wb", compresslevel=6, mtime=0) as f:
        return write_all(raw_image(text_filler, 256 * MiB), f)


def make_zip_image(path):
    """The same image as the one deflate member of a zip."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        with archive.open("game.bin", "w", force_zip64=True) as f:
            return write_all(raw_image(text_filler, 256 * MiB), f)


def make_ecm(path, floor):
    """An ECM image of a 256 MiB raw disc image in mode 1 sectors, whose data
    is random filler with a sequence at the end of every STEP, as one record
    of sectors (each its address and data); returns the number of sequences.
    Its final EDC, over the image with every sector's EDC and ECC made
    again, is the one the floor program (ecm_floor) prints."""
    period = STEP // cd.DATA
    data = random_filler(FILLER_SIZE) + sequence_of(SEQUENCE_SIZE)
    # Their addresses repeat each period, which the scan does not look at.
    pieces = b"".join(bytes([0x00, 0x02, i % 75]) + data[i * cd.DATA:(i + 1) * cd.DATA]
                      for i in range(period))
    total = 256 * MiB // cd.SECTOR
    n = total - 1
    header = [((n & 0x1F) << 2) | 1]
    n >>= 5
    while n:
        header[-1] |= 0x80
        header.append(n & 0x7F)
        n >>= 7
    piece = 3 + cd.DATA
    with open(path, "wb") as f:
        f.write(b"ECM\x00" + bytes(header))
        for start in range(0, total, period):
            f.write(pieces[:min(period, total - start) * piece])
        f.write(b"\xfc\xff\xff\xff\x3f" + bytes(4))
    edc = int(subprocess.run([floor, path], capture_output=True, check=True, text=True).stdout, 16)
    with open(path, "r+b") as f:
        f.seek(-4, os.SEEK_END)
        f.write(edc.to_bytes(4, "little"))
    sequence_sector = FILLER_SIZE // cd.DATA
    return sum(1 for start in range(0, total, period) if start + sequence_sector < total)


def make_copy(path):
    """256 MiB holding one sequence without an end of track: nearly every
    byte is copied to the output. Returns the number of outputs. The filler
    holds no tempo event either: each would add a byte to the output, so
    that the bytes copied stand at a new distance from where they came from;
    without, they keep the distance of a sequence at the start of a file."""
    with open(path, "wb") as f:
        f.write(sd.header())
        for _ in range(32):
            f.write(without_tempo(random_filler(8 * MiB)))
    return 1


def without_tempo(data):
    """data with every tempo event (FF 51) broken, same length."""
    return data.replace(b"\xff\x51", b"\xfe\x51")


def make_small(folder):
    """2,000 sequence files of 512 bytes to 4 KiB; returns their paths."""
    rng = random.Random(6)
    os.makedirs(folder)
    names = []
    for i in range(2000):
        name = os.path.join(folder, f"s{i:04d}.seq")
        with open(name, "wb") as f:
            f.write(sequence_of(rng.randrange(512, 4096)))
        names.append(name)
    return names


CHD_SECTORS = 256 * MiB // cd.SECTOR  # a 256 MiB image


def _msf(index):
    frame = index + 150  # the data track starts two seconds in
    return bytes(v // 10 * 16 + v % 10 for v in (frame // 75 // 60, frame // 75 % 60, frame % 75))


def make_chd_image(folder):
    """A raw MODE2 image of 256 MiB (mode 2 form 1 sectors with their real
    EDC and ECC, so that an image's encoder leaves those out as it does for
    a disc) and its .cue in folder; its data is the system's text with a
    sequence at the end of every STEP. Returns the .cue's path and the
    number of sequences. One STEP of sectors is made, its EDC and ECC
    computed once (in mode 2 they do not cover the address), and written
    again and again with each sector's own address."""
    period = STEP // cd.DATA
    data = text_filler(FILLER_SIZE) + sequence_of(SEQUENCE_SIZE)
    sectors = [cd.with_ecc(cd.sector("form1", data[i * cd.DATA:(i + 1) * cd.DATA], i)) for i in range(period)]
    image = os.path.join(folder, "disc.bin")
    with open(image, "wb") as f:
        for index in range(CHD_SECTORS):
            s = sectors[index % period]
            f.write(s[:12] + _msf(index) + s[15:])
    with open(os.path.join(folder, "disc.cue"), "w") as f:
        f.write('FILE "disc.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
    sequence_sector = FILLER_SIZE // cd.DATA
    return os.path.join(folder, "disc.cue"), sum(
        1 for start in range(0, CHD_SECTORS, period) if start + sequence_sector < CHD_SECTORS)
