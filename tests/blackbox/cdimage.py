"""Builders for raw CD images, as a disc dump (.bin, .img) holds them.

Each sector is 2352 bytes (2448 with 96 bytes of subchannel data after it):
12 sync bytes, a header of an address and a mode, in mode 2 an 8-byte
subheader, then the data and error-correction bytes. The error-correction
and subchannel bytes and the sectors that hold no data (mode 2 form 2, mode
0, audio) are filled here with NOISE, bytes that would start a sequence,
repair a tempo or end a track if they were ever taken as data.
"""

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"
SECTOR = 2352
SUBCHANNEL_SECTOR = 2448
DATA = 2048
NOISE_UNIT = b"pQES" b"\xff\x51" b"\x00\xff\x2f\x00"
DATA_KINDS = ("mode1", "form1")
# Form 2 realtime video; form 1 realtime data, so that only bit 5 of the
# submode tells them apart.
SUBMODES = {"form1": 0x48, "form2": 0x64}


def noise(n):
    return (NOISE_UNIT * (n // len(NOISE_UNIT) + 1))[:n]


def _bcd(value):
    return value // 10 * 16 + value % 10


def sector(kind, data=b"", index=0, subchannel=False):
    """Sector number index of a track: kind is mode1, form1, form2, mode0 or
    audio; data (2048 bytes) goes into a mode1 or form1 sector."""
    head = b""
    if kind != "audio":
        frame = index + 150  # the first data track starts two seconds in
        mode = {"mode1": 1, "mode0": 0}.get(kind, 2)
        head = SYNC + bytes([_bcd(frame // 75 // 60), _bcd(frame // 75 % 60), _bcd(frame % 75), mode])
        if kind in SUBMODES:
            head += bytes([1, 0, SUBMODES[kind], 0]) * 2
    if kind in DATA_KINDS:
        assert len(data) == DATA, len(data)
        head += data
    size = SUBCHANNEL_SECTOR if subchannel else SECTOR
    return head + noise(size - len(head))


def padded(data):
    """data with zeros up to whole sectors, as an image holds it."""
    return data + bytes(-len(data) % DATA)


def image(data, kinds=("form1",), subchannel=False):
    """An image of sectors of the given kinds, in turn and over again, the
    data sectors holding data (padded) one after another; it ends with the
    last data sector. kinds must hold a data kind."""
    data = padded(data)
    sectors, taken, index = [], 0, 0
    while taken < len(data):
        kind = kinds[index % len(kinds)]
        part = b""
        if kind in DATA_KINDS:
            part, taken = data[taken:taken + DATA], taken + DATA
        sectors.append(sector(kind, part, index, subchannel))
        index += 1
    return b"".join(sectors)


def cue(bin_name, mode):
    """A cue sheet of one data track, in mode MODE1/2352 or MODE2/2352."""
    return f'FILE "{bin_name}" BINARY\n  TRACK 01 {mode}\n    INDEX 01 00:00:00\n'.encode()


# The sectors' error detection and correction, for images whose data sectors
# must check as a real disc's do: the EDC, a CRC-32 of polynomial 0xD8018001
# (reflected), and the Reed-Solomon P and Q parity over GF(2^8).
def _edc_table():
    table = []
    for i in range(256):
        edc = i
        for _ in range(8):
            edc = (edc >> 1) ^ (0xD8018001 if edc & 1 else 0)
        table.append(edc)
    return table


_EDC = _edc_table()
_GF_DOUBLE = [((i << 1) ^ (0x11D if i & 0x80 else 0)) & 0xFF for i in range(256)]
_GF_BACK = [0] * 256
for _i in range(256):
    _GF_BACK[_i ^ _GF_DOUBLE[_i]] = _i


def edc_value(data, running=0):
    """The EDC of data, carried on from running (the EDC of what came before)."""
    for b in data:
        running = (running >> 8) ^ _EDC[(running ^ b) & 0xFF]
    return running


def edc(data):
    """The EDC of data as a sector stores it."""
    return edc_value(data).to_bytes(4, "little")


def _parity(block, majors, minors, major_step, minor_step):
    """P (86, 24, 2, 86) or Q (52, 43, 86, 88) of block, the sector from its header on."""
    size = majors * minors
    out = bytearray(2 * majors)
    for major in range(majors):
        index = (major >> 1) * major_step + (major & 1)
        a = b = 0
        for _ in range(minors):
            value = block[index]
            index += minor_step
            if index >= size:
                index -= size
            a = _GF_DOUBLE[a ^ value]
            b ^= value
        a = _GF_BACK[_GF_DOUBLE[a] ^ b]
        out[major], out[major + majors] = a, a ^ b
    return bytes(out)


def with_ecc(sector):
    """sector (2352 bytes, mode 1 or mode 2 form 1 or 2) with its EDC and, but
    in form 2, its P and Q."""
    s = bytearray(sector[:SECTOR])
    mode = s[15]
    if mode == 1:
        s[2064:2068] = edc(s[0:2064])
        s[2068:2076] = bytes(8)
    elif s[18] & 0x20:
        s[2348:2352] = edc(s[16:2348])
        return bytes(s)
    else:
        s[2072:2076] = edc(s[16:2072])
    add_parity(s, mode == 2)
    return bytes(s)


def add_parity(s, zero_header):
    """Fills in the P and Q of the 2352-byte sector s (a bytearray), computed
    with its 4 header bytes taken as zero where zero_header (mode 2 form 1)."""
    header = bytes(s[12:16])
    if zero_header:
        s[12:16] = bytes(4)
    s[2076:2248] = _parity(s[12:], 86, 24, 2, 86)
    s[2248:2352] = _parity(s[12:], 52, 43, 86, 88)
    s[12:16] = header
