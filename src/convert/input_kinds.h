// The kinds of input vantor reads, told apart by their first bytes, in one
// table: adding a kind is a reader and a row.
#pragma once

#include <cstddef>

#include "fileio/byte_source.h"

class Scan;

// Whether a stream is of a kind, as far as its first bytes tell.
enum class Verdict { no, yes, undecided };

struct InputKind {
  // How a reason names it ("a CHD image").
  const char* name;
  // Whether a stream that starts with the n bytes at start is of this kind
  // (whole: the stream holds no more than them). Undecided only while the
  // bytes are too few: kProbeSize bytes, or a whole stream, always decide.
  Verdict (*recognises)(const unsigned char* start, std::size_t n, bool whole);
  // Reads such a stream from its start to its end, handing what it holds on
  // through scan.
  void (*read)(ByteSource& stream, Scan& scan);
  // A container holds streams of its own, read through the table again; how
  // many are nested is bounded.
  bool container;
};

// The most bytes of a stream's start a kind needs to be told: a raw image's
// second sector sync, with subchannel data.
constexpr std::size_t kProbeSize = 2448 + 12;

// Whether a stream that starts with the n bytes at start begins with the
// size bytes of mark: a kind told by a fixed mark at its start.
Verdict startsWithMark(const unsigned char* start, std::size_t n, bool whole, const unsigned char* mark,
                       std::size_t size);

// The kind of a stream that starts so: the first row that recognises it, in
// the table's order, once every row before it has said no; the last row, a
// plain input, takes every stream. Null while more bytes are needed.
const InputKind* kindOf(const unsigned char* start, std::size_t n, bool whole);
