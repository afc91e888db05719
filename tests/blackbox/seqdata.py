"""Builders for sequence-format inputs and the MIDI files vantor should make of them.

A sequence is "pQES", a 4-byte version, a 2-byte resolution, a 3-byte tempo,
one byte each of time-signature numerator and denominator, then the event
stream. Its first event byte (the first delta time) is replaced in the MIDI
output by the 00 that closes the fixed time-signature event.

A pack is "pQES", a 2-byte version 0, then entries back to back: a 2-byte
id, the same fields as a sequence's, a 4-byte data size, then that many
bytes of events.
"""

SIGNATURE = b"pQES"
END_OF_TRACK = b"\x00\xff\x2f\x00"


def header(resolution=480, tempo=500000, numerator=4, denominator=2, version=1):
    return (SIGNATURE + version.to_bytes(4, "big") + resolution.to_bytes(2, "big")
            + tempo.to_bytes(3, "big") + bytes([numerator, denominator]))


def sequence(events, **fields):
    """A whole sequence: header and event stream (events starts with a delta time)."""
    return header(**fields) + events


def entry(seq_id, events, resolution=480, tempo=500000, numerator=4, denominator=2, size=None):
    """One entry of a pack; size is that of events unless given."""
    size = len(events) if size is None else size
    return (seq_id.to_bytes(2, "big") + resolution.to_bytes(2, "big") + tempo.to_bytes(3, "big")
            + bytes([numerator, denominator]) + size.to_bytes(4, "big") + events)


def pack(*entries):
    return SIGNATURE + b"\x00\x00" + b"".join(entries)


def tempo_event(tempo, delta=0):
    """A tempo change as the sequence format writes it: no length byte."""
    return bytes([delta]) + b"\xff\x51" + tempo.to_bytes(3, "big")


def midi(header_body, tempo_and_delta, track_events):
    """The MIDI file for a sequence, from the 6 and 4 header bytes it takes
    positionally and the event bytes copied after the prologue."""
    track = (b"\x00\xff\x51\x03" + tempo_and_delta
             + b"\xff\x58\x04\x04\x02\x18\x0f\x00" + track_events)
    return (b"MThd\x00\x00\x00\x06" + header_body + b"MTrk"
            + len(track).to_bytes(4, "big") + track)


def expected_midi(events, resolution=480, tempo=500000, numerator=4, repaired=None):
    """The MIDI file for sequence(events, ...): events loses its first byte;
    repaired, when given, is the copied event stream after that byte."""
    body = b"\x00\x00\x00\x01" + resolution.to_bytes(2, "big")
    copied = events[1:] if repaired is None else repaired
    return midi(body, tempo.to_bytes(3, "big") + bytes([numerator]), copied)


# A short tune: two notes, a tempo change between them, end of track.
TUNE_EVENTS = (b"\x00\x90\x3c\x64" b"\x60\x80\x3c\x00"
               + tempo_event(400000)
               + b"\x00\x90\x3e\x64" b"\x60\x80\x3e\x00" + END_OF_TRACK)
# The same stream as written to MIDI: first byte dropped, tempo length inserted.
TUNE_MIDI_EVENTS = (b"\x90\x3c\x64" b"\x60\x80\x3c\x00"
                    b"\x00\xff\x51\x03" + (400000).to_bytes(3, "big")
                    + b"\x00\x90\x3e\x64" b"\x60\x80\x3e\x00" + END_OF_TRACK)
