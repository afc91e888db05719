"""An ECM encoder and decoder for the tests, written from the format's
description, with the CD EDC and ECC of cdimage.

An ECM image is "ECM" 00, then records: a header of 1 to 5 bytes (type in
bits 1-0 of the first, the count less one in bits 6-2 of it and 7 bits of
each further byte, bit 7 of each saying another follows), then the record's
bytes. Type 0: count literal bytes. Type 1: count mode 1 sectors, each its 3
address bytes and 2048 data bytes. Types 2 and 3: count mode 2 sectors from
their subheader on (form 1: 4 subheader bytes and 2048 data bytes; form 2: 4
and 2324), each standing for 2336 bytes. The end code FC FF FF FF 3F, then
the little-endian EDC of the whole decoded image.
"""
import cdimage as cd

SECTOR = 2352
END_CODE = b"\xfc\xff\xff\xff\x3f"
SYNC = b"\x00" + b"\xff" * 10 + b"\x00"


def edc(data, running=0):
    return cd.edc_value(data, running)


def mode1_sector(address, data):
    s = bytearray(SECTOR)
    s[0:12] = SYNC
    s[12:15] = address
    s[15] = 1
    s[16:2064] = data
    s[2064:2068] = cd.edc(s[0:2064])
    cd.add_parity(s, False)
    return bytes(s)


def mode2_tail(subheader, data):
    """What a form 1 (2048 data bytes) or form 2 (2324) record stands for:
    the sector from its subheader on, 2336 bytes."""
    s = bytearray(SECTOR)
    s[16:20] = s[20:24] = subheader
    s[24:24 + len(data)] = data
    if len(data) == 2048:
        s[2072:2076] = cd.edc(s[16:2072])
        cd.add_parity(s, True)
    else:
        s[2348:2352] = cd.edc(s[16:2348])
    return bytes(s[16:])


def record_header(kind, count):
    n = count - 1
    out = [((n & 0x1F) << 2) | kind]
    n >>= 5
    while n:
        out[-1] |= 0x80
        out.append(n & 0x7F)
        n >>= 7
    return bytes(out)


def encode(records):
    """records: (0, literal bytes), (1, [(address, data)...]), (2 or 3,
    [(subheader, data)...]). Returns the ECM image and the raw image it stands for."""
    ecm, image = bytearray(b"ECM\x00"), bytearray()
    for kind, body in records:
        if kind == 0:
            ecm += record_header(0, len(body)) + body
            image += body
            continue
        ecm += record_header(kind, len(body))
        for head, data in body:
            ecm += head + data
            image += mode1_sector(head, data) if kind == 1 else mode2_tail(head, data)
    ecm += END_CODE + edc(image).to_bytes(4, "little")
    return bytes(ecm), bytes(image)


def encode_image(raw):
    """The records of a raw image of 2352-byte sectors, each in the record
    its kind calls for (a run of sectors of one kind in one record); what is
    not a data sector, and each mode 2 sector's sync and header, as literals.
    Returns the ECM image and the raw image it stands for (its sectors' EDC
    and ECC made again)."""
    records = []

    def add(kind, item):
        if records and records[-1][0] == kind:
            if kind == 0:
                records[-1] = (0, records[-1][1] + item)
            else:
                records[-1][1].append(item)
        else:
            records.append((kind, item if kind == 0 else [item]))

    for at in range(0, len(raw), SECTOR):
        s = raw[at:at + SECTOR]
        if len(s) < SECTOR or s[:12] != SYNC or s[15] not in (1, 2):
            add(0, s)
        elif s[15] == 1:
            add(1, (s[12:15], s[16:2064]))
        else:
            add(0, s[:16])
            form2 = s[18] & 0x20
            add(3 if form2 else 2, (s[16:20], s[24:2348] if form2 else s[24:2072]))
    return encode(records)


def encode_literally(data, pieces=(1, 31, 32, 33, 4095, 4096, 70000)):
    """data as literal records alone, of the given lengths in turn (the last
    takes what is left): an encoding that needs no sector logic."""
    records, at, n = [], 0, 0
    while at < len(data):
        size = pieces[n % len(pieces)]
        records.append((0, data[at:at + size]))
        at, n = at + size, n + 1
    return encode(records)
