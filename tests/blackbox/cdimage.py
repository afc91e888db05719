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
