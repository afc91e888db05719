// Deflate streams and CRC-32, through zlib: the one-shot inflate of a stream
// whose expanded size is known (a compressed hunk of a disc image), a
// streaming Inflater for files and archive members of any size, and CRC-32's
// running value. zlib's own allocations go through operator new, so a failed
// one throws std::bad_alloc as every other allocation does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct z_stream_s;

namespace codec {

class Inflater {
 public:
  // Raw deflate (no header), zlib's 2-byte header and Adler-32 trailer, or a
  // gzip member (header, CRC-32 and length checked).
  enum class Framing { raw, zlib, gzip };
  enum class Status { going, ended, damaged };
  struct Step {
    Status status;
    std::size_t used;     // input bytes taken; at the end, up to the stream's last byte
    std::size_t written;  // output bytes written
  };

  explicit Inflater(Framing framing);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates from in[0..inSize) into out[0..outSize) until the input is used
  // up, the output is full or the stream ends. going: call again with the
  // rest of the input or more room; a stream whose input has run out while
  // still going is cut short. Once ended or damaged it stays so until reset.
  Step inflate(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize);

  // Inflates the whole stream at in[0..inSize) into exactly outSize bytes at
  // out, from a fresh start: how many input bytes it took, or nothing when it
  // is damaged, cut short, or holds fewer or more than outSize bytes (out may
  // then hold anything).
  std::optional<std::size_t> inflateExactly(const unsigned char* in, std::size_t inSize, unsigned char* out,
                                            std::size_t outSize);

  // Ready for the next stream of the same framing (the next gzip member).
  void reset();

  // What made the stream damaged: zlib's words ("invalid distance too far back").
  const char* reason() const { return reason_; }

 private:
  void damage(const char* reason);

  z_stream_s* stream_;
  Status status_ = Status::going;
  const char* reason_ = "";
};

// inflateExactly of a raw deflate stream, with an Inflater of its own.
std::optional<std::size_t> inflateRawExactly(const unsigned char* in, std::size_t inSize, unsigned char* out,
                                             std::size_t outSize);

// The running CRC-32 (as gzip and zip have it) of the bytes given so far.
class Crc32 {
 public:
  void update(const unsigned char* data, std::size_t n);
  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace codec
