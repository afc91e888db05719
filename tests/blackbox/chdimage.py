"""A writer of small CHD images of CDs (version 5), for the cases chdman does
not make (a copy of a later hunk, a codec vantor does not read) and for the
fuzzer's seeds, which must not need chdman.

An image is made from its frames (2352 sector bytes and 96 subcode bytes
each) and its track list, cut into hunks of hunk_frames frames, each hunk
stored as asked: "cdzl" (deflate), "cdlz" (LZMA), "stored", or ("copy", n),
the bytes of hunk n. The map is compressed with a plain code (every hunk
type 4 bits), or, for an image of no codec, a list of the hunks' places.
"""
import lzma
import zlib

import cdimage as cd

FRAME = 2448
SUBCODE = 96
HEADER = 124


def crc16(data, crc=0xFFFF):
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def frames_of(image):
    """The frames of a raw image of 2352-byte sectors: each with 96 zero subcode bytes."""
    return [image[at:at + cd.SECTOR] + bytes(SUBCODE) for at in range(0, len(image), cd.SECTOR)]


def track_text(number, kind, frames):
    return (f"TRACK:{number} TYPE:{kind} SUBTYPE:NONE FRAMES:{frames} PREGAP:0 PGTYPE:MODE1 PGSUB:NONE "
            f"POSTGAP:0").encode()


def layout(tracks):
    """The frames of tracks [(type, frames of the track)] as a CHD lays them
    out, each track padded with zero frames to a multiple of 4, and its track
    list."""
    frames, texts = [], []
    for number, (kind, track) in enumerate(tracks, 1):
        frames += track + [bytes(FRAME)] * (-len(track) % 4)
        texts.append(track_text(number, kind, len(track)))
    return frames, texts


class _Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count - 1, -1, -1)]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def _cd_hunk(codec, hunk, frames):
    """A hunk in a CD codec: the ECC bitmap (none left out), the sector
    part's length, the sector part, the deflated subcode."""
    sectors = b"".join(hunk[i * FRAME:i * FRAME + cd.SECTOR] for i in range(frames))
    subcode = b"".join(hunk[i * FRAME + cd.SECTOR:(i + 1) * FRAME] for i in range(frames))
    if codec == "cdlz":
        filters = [{"id": lzma.FILTER_LZMA1, "lc": 3, "lp": 0, "pb": 2, "dict_size": max(4096, len(hunk))}]
        packed = lzma.compress(sectors, format=lzma.FORMAT_RAW, filters=filters)
    else:
        packed = _deflate(sectors)
    length_bytes = 2 if len(hunk) < 65536 else 3
    return bytes((frames + 7) // 8) + len(packed).to_bytes(length_bytes, "big") + packed + _deflate(subcode)


def _deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


CODEC_TAGS = {"cdzl": b"cdzl", "cdlz": b"cdlz", "cdzs": b"cdzs"}


def image(frames, texts, hunk_frames=2, kinds=None, compressors=("cdzl", "cdlz"), version=5):
    """The bytes of a CHD of frames (each FRAME bytes) with the track list
    texts, in hunks of hunk_frames frames stored as kinds says (one entry a
    hunk: a codec name, "stored" or ("copy", n); all cdzl by default).
    compressors: the codecs in the header's slots; empty for an uncompressed
    image (kinds are then ignored)."""
    hunk_bytes = hunk_frames * FRAME
    logical = len(frames) * FRAME
    data = b"".join(frames)
    hunks = [data[at:at + hunk_bytes].ljust(hunk_bytes, b"\0") for at in range(0, logical, hunk_bytes)]
    kinds = kinds or ["cdzl"] * len(hunks)

    meta = b""
    at = HEADER
    for n, text in enumerate(texts):
        body = text + b"\0"
        following = at + 16 + len(body) if n + 1 < len(texts) else 0
        meta += b"CHT2" + b"\x01" + len(body).to_bytes(3, "big") + following.to_bytes(8, "big") + body
        at += 16 + len(body)
    start = HEADER + len(meta)

    if not compressors:
        # Hunks at whole multiples of the hunk size; the map after the metadata.
        map_at = start
        first = -(-(map_at + 4 * len(hunks)) // hunk_bytes)
        places = [first + n for n in range(len(hunks))]
        body = bytearray(map_at + 4 * len(hunks))
        body[HEADER:start] = meta
        for n, place in enumerate(places):
            body[map_at + 4 * n:map_at + 4 * n + 4] = place.to_bytes(4, "big")
        body += bytes(first * hunk_bytes - len(body))
        body += b"".join(hunks)
        return _header(version, (), logical, map_at, HEADER, hunk_bytes) + bytes(body[HEADER:])

    slots = {name: slot for slot, name in enumerate(compressors)}
    stored, entries, offset = b"", [], start
    for index, (hunk, kind) in enumerate(zip(hunks, kinds)):
        if isinstance(kind, tuple):
            # A copy of an earlier hunk holds its bytes; one of itself or of a later one is damage.
            assert kind[1] >= index or hunks[kind[1]] == hunk, f"hunk {index} is not hunk {kind[1]}"
            entries.append((5, 0, kind[1], 0))
            continue
        if kind == "stored":
            packed, kind_type = hunk, 4
        else:
            packed, kind_type = _cd_hunk(kind, hunk, hunk_frames), slots[kind]
        entries.append((kind_type, len(packed), offset, crc16(hunk)))
        stored += packed
        offset += len(packed)
    length_bits = max([e[1] for e in entries if e[0] < 4] + [1]).bit_length()
    self_bits = max([e[2] for e in entries if e[0] == 5] + [1]).bit_length()
    bits = _Bits()
    bits.put(0b0001_0100_1101, 12)  # all 16 types: 4 bits, in order
    for e in entries:
        bits.put(e[0], 4)
    expanded = b""
    for kind_type, length, where, crc in entries:
        if kind_type < 4:
            bits.put(length, length_bits)
        if kind_type <= 4:
            bits.put(crc, 16)
        else:
            bits.put(where, self_bits)
        expanded += (bytes([kind_type]) + (length if kind_type < 5 else 0).to_bytes(3, "big") +
                     where.to_bytes(6, "big") + (crc if kind_type < 5 else 0).to_bytes(2, "big"))
    stream = bits.bytes()
    map_at = offset
    map_head = (len(stream).to_bytes(4, "big") + start.to_bytes(6, "big") + crc16(expanded).to_bytes(2, "big") +
                bytes([length_bits, self_bits, 0, 0]))
    return (_header(version, compressors, logical, map_at, HEADER, hunk_bytes) + meta + stored + map_head +
            stream)


def _header(version, compressors, logical, map_at, meta_at, hunk_bytes):
    tags = b"".join(CODEC_TAGS[c] for c in compressors).ljust(16, b"\0")
    return (b"MComprHD" + HEADER.to_bytes(4, "big") + version.to_bytes(4, "big") + tags +
            logical.to_bytes(8, "big") + map_at.to_bytes(8, "big") + meta_at.to_bytes(8, "big") +
            hunk_bytes.to_bytes(4, "big") + FRAME.to_bytes(4, "big") + bytes(60))
